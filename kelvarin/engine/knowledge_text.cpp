#include "knowledge_text.h"

#include <QSet>

namespace kelvarin {

namespace {

// Words that carry no question of their own: greetings, forms of address, fillers.
const QStringList kFillerWords = {
    QStringLiteral("请问一下"), QStringLiteral("请问"), QStringLiteral("你好"),
    QStringLiteral("您好"),     QStringLiteral("在吗"), QStringLiteral("在不在"),
    QStringLiteral("老板"),     QStringLiteral("掌柜"), QStringLiteral("客服"),
    QStringLiteral("亲亲"),     QStringLiteral("麻烦"), QStringLiteral("谢谢"),
    QStringLiteral("一下"),     QStringLiteral("想问"), QStringLiteral("问下"),
    QStringLiteral("这个"),     QStringLiteral("那个"), QStringLiteral("这款"),
};

// "会不会", "包不包邮", "有没有": a question asked as A-not-A means the same as A.
QString withoutAskingBothWays(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (i + 2 < text.size() &&
            (text.at(i + 1) == QChar(0x4E0D) || text.at(i + 1) == QChar(0x6CA1)) && // 不 没
            text.at(i) == text.at(i + 2) && text.at(i).unicode() >= 0x4E00) {
            out += text.at(i);
            i += 2;
            continue;
        }
        out += text.at(i);
    }
    return out;
}

// Sentence particles: they end a question in Chinese but say nothing about it.
const QString kParticles = QStringLiteral("吗呢啊呀吧哦嘛哈么啦哇嗯亲");
const QString kBeforeMe = QStringLiteral("什怎那这多要");

} // namespace

QStringList KnowledgeText::builtInSynonymGroups() {
    return {
        QStringLiteral("运费/邮费/快递费/包邮/免邮/免运费/邮资"),
        QStringLiteral("掉色/褪色/退色/串色/染色"),
        QStringLiteral("发票/开票/票据/专票/普票"),
        QStringLiteral("多久/几天/多长时间/多少天/什么时候/啥时候/何时"),
        QStringLiteral("发货/出货/寄出/发出/寄货"),
        QStringLiteral("快递/物流/邮寄"),
        QStringLiteral("退货/退换/换货/退掉/退回"),
        QStringLiteral("尺码/码数/尺寸/大小"),
        QStringLiteral("优惠/便宜/折扣/优惠券/减价/打折"),
        QStringLiteral("质量/品质/质地"),
        QStringLiteral("正品/正版/假货"),
        QStringLiteral("保修/质保/售后保障"),
        QStringLiteral("可以/能不能/能否/可不可以/行不行"),
        QStringLiteral("怎么/如何/咋/怎样"),
        QStringLiteral("多少钱/价格/价钱/什么价"),
        QStringLiteral("现货/有货/库存/缺货"),
        QStringLiteral("顺丰/顺风"),
        QStringLiteral("洗/清洗/水洗/洗涤"),
        QStringLiteral("缩水/变小/缩小"),
        QStringLiteral("材质/面料/布料/成分/材料"),
        QStringLiteral("偏远/新疆/西藏/青海/内蒙"),
        QStringLiteral("机洗/洗衣机"),
        QStringLiteral("熨烫/熨斗/熨"),
        QStringLiteral("孩子/宝宝/婴儿/小孩/儿童/婴幼儿"),
        QStringLiteral("异味/味道/气味/怪味"),
        QStringLiteral("图片/照片/图"),
        QStringLiteral("破损/破洞/坏了/损坏"),
        QStringLiteral("取消/不要了/不想要"),
        QStringLiteral("被套/被罩"),
        QStringLiteral("收到/送到/到货"),
    };
}

QStringList synonymWords(const QString& group) {
    QStringList words;
    for (const QString& w : group.split(QLatin1Char('/'))) {
        const QString t = w.trimmed();
        if (!t.isEmpty())
            words << t;
    }
    return words;
}

KnowledgeText::KnowledgeText(const QStringList& synonymGroups) {
    for (const QString& group : synonymGroups) {
        const QStringList words = synonymWords(group);
        if (words.size() < 2)
            continue;
        // Words are compared in normalized form, without the synonyms themselves.
        const QString canonical = KnowledgeText().normalize(words.first());
        for (const QString& word : words) {
            const QString w = KnowledgeText().normalize(word);
            if (w.isEmpty() || m_canonical.contains(w))
                continue; // a word in two groups belongs to the first
            m_canonical.insert(w, canonical);
            m_longestWord = qMax(m_longestWord, int(w.size()));
        }
    }
}

QString KnowledgeText::normalize(const QString& text) const {
    // NFKC folds full-width letters and digits to their plain forms.
    const QString folded = text.normalized(QString::NormalizationForm_KC).toLower();
    QString letters;
    letters.reserve(folded.size());
    for (const QChar c : folded) {
        if (c.isLetterOrNumber())
            letters.append(c);
    }
    for (const QString& filler : kFillerWords)
        letters.remove(filler);
    QString kept;
    kept.reserve(letters.size());
    const QString asked = withoutAskingBothWays(letters);
    for (int i = 0; i < asked.size(); ++i) {
        const QChar c = asked.at(i);
        // 么 ends a question as 吗 does, but is part of 什么, 怎么, 那么, 这么, 多么, 要么.
        const bool inWord = c == QChar(0x4E48) && i > 0 && kBeforeMe.contains(asked.at(i - 1));
        if (inWord || !kParticles.contains(c))
            kept.append(c);
    }
    if (m_canonical.isEmpty())
        return kept;

    // Longest word first at each position, left to right.
    QString out;
    out.reserve(kept.size());
    int i = 0;
    while (i < kept.size()) {
        bool replaced = false;
        for (int len = qMin(m_longestWord, int(kept.size()) - i); len >= 1 && !replaced; --len) {
            const auto it = m_canonical.constFind(kept.mid(i, len));
            if (it != m_canonical.constEnd()) {
                out += *it;
                i += len;
                replaced = true;
            }
        }
        if (!replaced)
            out += kept.at(i++);
    }
    return out;
}

QStringList KnowledgeText::pieces(const QString& normalized) {
    QStringList result;
    QSet<QString> seen;
    auto add = [&](const QString& piece) {
        if (!seen.contains(piece)) {
            seen.insert(piece);
            result << piece;
        }
    };
    for (int i = 0; i + 1 < normalized.size(); ++i)
        add(normalized.mid(i, 2));
    for (const QChar c : normalized)
        add(QString(c));
    return result;
}

} // namespace kelvarin

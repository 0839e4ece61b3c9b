/*
 * Holds a text against word lists and a delivery-time pattern and answers with a verdict: a
 * default one passes, any other carries its kind, a reason and the word found. Word checks go
 * through firstWordIn(), which folds both sides, while delivery times are searched in text that
 * keeps its punctuation. A promise stands only when the answers handed in with the reply hold
 * matching words. checkAiReply() chains the three reply checks and stops at the first objection;
 * checkHandOff() works apart from them, on the buyer's text.
 */
#include "reply_guardrails.h"

#include <QRegularExpression>

namespace kelvarin {

namespace {

// Case and width folded, everything but letters and digits left out: how words are compared.
QString folded(const QString& text) {
    // NFKC turns full-width forms into plain ones, so "ＶＸ" becomes "VX" and then "vx"; for "V.X"
    // the loop below drops the dot and ends at the same "vx".
    const QString f = text.normalized(QString::NormalizationForm_KC).toLower();
    QString out;
    out.reserve(f.size());
    for (const QChar c : f) {
        if (c.isLetterOrNumber())
            out.append(c);
    }
    return out;
}

// The first word of words that text holds, compared folded; empty when none.
QString firstWordIn(const QString& text, const QStringList& words) {
    const QString haystack = folded(text);
    // The order of the list decides, not the place in the text: "加我微信" yields "微信", which stands
    // before "加我" in the built-in list.
    for (const QString& word : words) {
        const QString needle = folded(word);
        // Every string contains the empty one, so a word made only of symbols, which folds to
        // nothing, would otherwise match any text.
        if (!needle.isEmpty() && haystack.contains(needle))
            return word;
    }
    return QString();
}

// A kind of promise: the words that make it, and the words a backing answer must hold for it.
struct PromiseKind {
    QString name;
    QStringList promising;
    QStringList backing;
};

// Built once, on the first call; checkPromises() goes through the kinds in this order. A backing
// word may be shorter than the promising ones: "赔" alone backs "赔付", "赔您" and "假一赔".
const QVector<PromiseKind>& promiseKinds() {
    static const QVector<PromiseKind> kinds = {
        {QStringLiteral("退款"),
         {QStringLiteral("退款"), QStringLiteral("退钱"), QStringLiteral("全额退"),
          QStringLiteral("退您"), QStringLiteral("退给您"), QStringLiteral("仅退款")},
         {QStringLiteral("退款"), QStringLiteral("退钱"), QStringLiteral("退回")}},
        {QStringLiteral("赔偿"),
         {QStringLiteral("赔偿"), QStringLiteral("补偿"), QStringLiteral("赔付"),
          QStringLiteral("赔您"), QStringLiteral("假一赔"), QStringLiteral("返现"),
          QStringLiteral("红包")},
         {QStringLiteral("赔"), QStringLiteral("补偿"), QStringLiteral("返现"),
          QStringLiteral("红包")}},
        {QStringLiteral("包邮"),
         {QStringLiteral("包邮"), QStringLiteral("免运费"), QStringLiteral("免邮"),
          QStringLiteral("运费我们出"), QStringLiteral("运费我们承担"),
          QStringLiteral("运费由我们")},
         {QStringLiteral("包邮"), QStringLiteral("免运费"), QStringLiteral("免邮"),
          QStringLiteral("运费我们"), QStringLiteral("运费由我们"), QStringLiteral("运费险")}},
    };
    return kinds;
}

// A delivery date or time span: "明天到", "3天内送达", "周五前发货", "保证今天发".
const QRegularExpression& deliveryPromise() {
    // A time, a few characters without punctuation, then a verb of sending or arriving. A
    // punctuation mark breaks the link, so in "今天有货，明天发货" the match is "明天发货".
    static const QRegularExpression re(QStringLiteral(
        "(今天|今日|明天|后天|当天|次日|隔天|周[一二三四五六日天]|星期[一二三四五六日天]|"
        "\\d+\\s*(天|日|小时|个工作日)|[一二两三四五六七八九十]+\\s*(天|日|小时|个工作日)|"
        "\\d+\\s*[月号])[^，。！？,.!?]{0,6}(内|前|之前)?[^，。！？,.!?]{0,4}"
        "(到|送达|发货|发出|寄出|收到)"));
    return re;
}

// Normalizing first matters for "３天内送达": without the Unicode option \d matches ASCII digits only.
// The span returned comes from the normalized text, so its width may differ from the reply's.
QString deliveryPromiseIn(const QString& text) {
    const QRegularExpressionMatch m =
        deliveryPromise().match(text.normalized(QString::NormalizationForm_KC));
    return m.hasMatch() ? m.captured(0) : QString();
}

GuardrailVerdict verdict(GuardrailVerdict::Kind kind, QString reason, QString word) {
    GuardrailVerdict v;
    v.kind = kind;
    v.reason = std::move(reason);
    v.word = std::move(word);
    return v;
}

} // namespace

QStringList GuardrailLists::builtInSensitiveWords() {
    return {QStringLiteral("微信"),   QStringLiteral("weixin"),   QStringLiteral("vx"),
            QStringLiteral("wx"),     QStringLiteral("v信"),      QStringLiteral("薇信"),
            QStringLiteral("威信"),   QStringLiteral("qq"),       QStringLiteral("扣扣"),
            QStringLiteral("支付宝"), QStringLiteral("淘宝"),     QStringLiteral("天猫"),
            QStringLiteral("京东"),   QStringLiteral("抖音"),     QStringLiteral("快手"),
            QStringLiteral("闲鱼"),   QStringLiteral("加我"),     QStringLiteral("加好友"),
            QStringLiteral("私聊"),   QStringLiteral("私下交易"), QStringLiteral("线下交易"),
            QStringLiteral("转账"),   QStringLiteral("好评返现"), QStringLiteral("刷单"),
            QStringLiteral("二维码"), QStringLiteral("手机号"),   QStringLiteral("电话号码")};
}

// "退款" is also a promising word above: said by a buyer it hands the conversation over, said in a
// reply it needs backing.
QStringList GuardrailLists::builtInHandOffWords() {
    return {QStringLiteral("投诉"),  QStringLiteral("人工"), QStringLiteral("真人"),
            QStringLiteral("退款"),  QStringLiteral("差评"), QStringLiteral("举报"),
            QStringLiteral("12315"), QStringLiteral("工商"), QStringLiteral("骗子"),
            QStringLiteral("报警"),  QStringLiteral("律师"), QStringLiteral("找你们领导")};
}

GuardrailLists GuardrailLists::builtIn() {
    GuardrailLists lists;
    lists.sensitiveWords = builtInSensitiveWords();
    lists.handOffWords = builtInHandOffWords();
    return lists;
}

ReplyGuardrails::ReplyGuardrails(GuardrailLists lists) : m_lists(std::move(lists)) {}

GuardrailVerdict ReplyGuardrails::checkSensitive(const QString& reply) const {
    const QString word = firstWordIn(reply, m_lists.sensitiveWords);
    if (word.isEmpty())
        return {};
    return verdict(GuardrailVerdict::Kind::SensitiveWord,
                   QStringLiteral("回复含敏感词“%1”，可能引导买家离开平台").arg(word), word);
}

GuardrailVerdict ReplyGuardrails::checkPromises(const QString& reply,
                                                const QStringList& backingAnswers) {
    const QString backing = backingAnswers.join(QLatin1Char('\n'));
    // Each kind needs its own backing: for "退款包邮" with answers that mention only "退款", the loop
    // passes the first kind and reports "包邮". With no answers, the first promise found fails.
    for (const PromiseKind& kind : promiseKinds()) {
        const QString word = firstWordIn(reply, kind.promising);
        if (!word.isEmpty() && firstWordIn(backing, kind.backing).isEmpty())
            return verdict(
                GuardrailVerdict::Kind::UnbackedPromise,
                QStringLiteral("回复承诺了%1（“%2”），但知识库中没有相应说明").arg(kind.name, word),
                word);
    }
    const QString promised = deliveryPromiseIn(reply);
    if (!promised.isEmpty() && deliveryPromiseIn(backing).isEmpty())
        return verdict(GuardrailVerdict::Kind::UnbackedPromise,
                       QStringLiteral("回复承诺了发货或到货时间（“%1”），但知识库中没有相应说明")
                           .arg(promised),
                       promised);
    return {};
}

GuardrailVerdict ReplyGuardrails::checkLength(const QString& reply) const {
    // The limit itself still passes: with 200, a reply of 200 goes through and one of 201 does
    // not. size() counts UTF-16 units, so most emoji count as two or more.
    if (reply.size() <= m_lists.maxReplyLength)
        return {};
    return verdict(GuardrailVerdict::Kind::TooLong,
                   QStringLiteral("回复有 %1 个字，超过上限 %2 个字")
                       .arg(reply.size())
                       .arg(m_lists.maxReplyLength),
                   QString());
}

GuardrailVerdict ReplyGuardrails::checkAiReply(const QString& reply,
                                               const QStringList& backingAnswers) const {
    if (GuardrailVerdict v = checkSensitive(reply); !v.passes())
        return v;
    if (GuardrailVerdict v = checkPromises(reply, backingAnswers); !v.passes())
        return v;
    // Length comes last, so an overlong reply that also holds a sensitive word is reported for the
    // word.
    return checkLength(reply);
}

GuardrailVerdict ReplyGuardrails::checkHandOff(const QString& buyerText) const {
    const QString word = firstWordIn(buyerText, m_lists.handOffWords);
    if (word.isEmpty())
        return {};
    return verdict(GuardrailVerdict::Kind::HandOff,
                   QStringLiteral("买家提到“%1”，转人工处理").arg(word), word);
}

} // namespace kelvarin

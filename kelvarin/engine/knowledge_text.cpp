#include "knowledge_text.h"

#include <QRegularExpression>
#include <QSet>

namespace kelvarin {

namespace {

// Words that carry no question of their own: greetings, forms of address, fillers. Longer
// forms first, so "请问一下" goes whole.
const QStringList kFillerWords = {
    QStringLiteral("请问一下"), QStringLiteral("咨询一下"), QStringLiteral("打扰一下"),
    QStringLiteral("亲爱的"),   QStringLiteral("小姐姐"),   QStringLiteral("你们家"),
    QStringLiteral("请问"),     QStringLiteral("你好"),     QStringLiteral("您好"),
    QStringLiteral("在吗"),     QStringLiteral("在不在"),   QStringLiteral("老板"),
    QStringLiteral("掌柜"),     QStringLiteral("客服"),     QStringLiteral("亲亲"),
    QStringLiteral("麻烦"),     QStringLiteral("谢谢"),     QStringLiteral("一下"),
    QStringLiteral("想问"),     QStringLiteral("问下"),     QStringLiteral("问问"),
    QStringLiteral("这个"),     QStringLiteral("那个"),     QStringLiteral("这款"),
    QStringLiteral("美女"),     QStringLiteral("帅哥"),     QStringLiteral("店家"),
    QStringLiteral("商家"),     QStringLiteral("你家"),     QStringLiteral("你们"),
    QStringLiteral("咨询"),     QStringLiteral("打扰"),
};

// When the buyer ordered says nothing of what they ask: "下单后多久到" asks when the goods
// arrive, "下单后多久发" when they are sent. Only the goods being sent ("发货后") tells the two
// apart. Longer forms first.
const QStringList kOrderedWords = {
    QStringLiteral("下单以后"), QStringLiteral("下单之后"), QStringLiteral("付款以后"),
    QStringLiteral("付款之后"), QStringLiteral("拍下以后"), QStringLiteral("下单后"),
    QStringLiteral("付款后"),   QStringLiteral("拍下后"),   QStringLiteral("付完款"),
    QStringLiteral("拍了以后"),
};

// Where a buyer lives says nothing about what they ask ("我在成都，要几天" asks what "要几天"
// asks): provinces and large cities of the mainland go like fillers, and one the goods go to
// leaves only their arriving. The remote regions stay, as words of their own (the shop answers
// about them), and so do places beyond the mainland.
const QStringList kPlaceNames = {
    QStringLiteral("黑龙江"), QStringLiteral("哈尔滨"), QStringLiteral("石家庄"),
    QStringLiteral("北京"),   QStringLiteral("上海"),   QStringLiteral("天津"),
    QStringLiteral("重庆"),   QStringLiteral("广东"),   QStringLiteral("广西"),
    QStringLiteral("江苏"),   QStringLiteral("浙江"),   QStringLiteral("山东"),
    QStringLiteral("河南"),   QStringLiteral("河北"),   QStringLiteral("湖南"),
    QStringLiteral("湖北"),   QStringLiteral("山西"),   QStringLiteral("陕西"),
    QStringLiteral("四川"),   QStringLiteral("云南"),   QStringLiteral("贵州"),
    QStringLiteral("福建"),   QStringLiteral("安徽"),   QStringLiteral("江西"),
    QStringLiteral("辽宁"),   QStringLiteral("吉林"),   QStringLiteral("海南"),
    QStringLiteral("广州"),   QStringLiteral("深圳"),   QStringLiteral("成都"),
    QStringLiteral("杭州"),   QStringLiteral("南京"),   QStringLiteral("武汉"),
    QStringLiteral("西安"),   QStringLiteral("苏州"),   QStringLiteral("长沙"),
    QStringLiteral("郑州"),   QStringLiteral("沈阳"),   QStringLiteral("青岛"),
    QStringLiteral("宁波"),   QStringLiteral("东莞"),   QStringLiteral("佛山"),
    QStringLiteral("合肥"),   QStringLiteral("福州"),   QStringLiteral("厦门"),
    QStringLiteral("济南"),   QStringLiteral("昆明"),   QStringLiteral("大连"),
    QStringLiteral("南昌"),   QStringLiteral("贵阳"),   QStringLiteral("南宁"),
    QStringLiteral("太原"),   QStringLiteral("兰州"),   QStringLiteral("长春"),
    QStringLiteral("温州"),   QStringLiteral("无锡"),   QStringLiteral("珠海"),
    QStringLiteral("海口"),   QStringLiteral("常州"),   QStringLiteral("徐州"),
};

// "会不会", "包不包邮", "有没有": a question asked as A-not-A means the same as A. The A starts
// what is asked, apart from who or what it is asked of ("床单|会掉色"): no piece joins them.
QString withoutAskingBothWays(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (i + 2 < text.size() &&
            (text.at(i + 1) == QChar(0x4E0D) || text.at(i + 1) == QChar(0x6CA1)) && // 不 没
            text.at(i) == text.at(i + 2) && text.at(i).unicode() >= 0x4E00) {
            if (!out.isEmpty() && !out.endsWith(KnowledgeText::kBreak))
                out += KnowledgeText::kBreak;
            out += text.at(i);
            i += 2;
            continue;
        }
        out += text.at(i);
    }
    return out;
}

// Sentence particles: they end a question in Chinese but say nothing about it.
const QString kParticles = QStringLiteral("吗呢啊呀吧哦嘛哈么啦哇嗯亲呗撒咯哟嘞喔噢呐哎诶唉");
const QString kBeforeMe = QStringLiteral("什怎那这多要");
// A question may end in "不", "没" or "没有" as it would in "吗": "包邮不", "发货了没有".
const QStringList kAskingEnds = {QStringLiteral("没有"), QStringLiteral("不"), QStringLiteral("没"),
                                 QStringLiteral("否")};

// Chinese numerals, written as buyers count goods, sizes and days.
const QString kNumerals = QStringLiteral("零一二两三四五六七八九十百");
// What a count is of: only before one of these is a numeral read as a number, so that
// "一起", "一样" and "一般" stay words.
const QString kMeasures = QStringLiteral("米件套个天斤元块次号单条床张只双对份箱包周年月岁层寸尺"
                                         "公厘码倍瓶盒袋");

int numeralValue(const QString& run) {
    int total = 0;
    int digit = -1;
    for (const QChar c : run) {
        const int d = QStringLiteral("零一二三四五六七八九").indexOf(c);
        if (d >= 0) {
            digit = d;
        } else if (c == QChar(0x4E24)) { // 两
            digit = 2;
        } else { // 十 or 百
            const int unit = c == QChar(0x5341) ? 10 : 100;
            total += (digit < 0 ? 1 : digit) * unit;
            digit = -1;
        }
    }
    return total + qMax(digit, 0);
}

// "两米二", "一米八", "1米8" and "1.8米" all become "1点8米"; "十套" becomes "10套".
QString withDigits(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size();) {
        if (!kNumerals.contains(text.at(i))) {
            out += text.at(i++);
            continue;
        }
        int end = i;
        while (end < text.size() && kNumerals.contains(text.at(end)))
            ++end;
        const bool counts = end < text.size() && kMeasures.contains(text.at(end));
        // The second half of a length: the "八" of "一米八".
        const bool afterMetre = out.size() >= 2 && out.endsWith(QChar(0x7C73)) &&
                                out.at(out.size() - 2).isDigit() && end - i == 1;
        if (counts || afterMetre)
            out += QString::number(numeralValue(text.mid(i, end - i)));
        else
            out += text.mid(i, end - i);
        i = end;
    }
    // "1米8" (not "1米80"): metres and a tenth.
    QString lengths;
    lengths.reserve(out.size());
    for (int i = 0; i < out.size(); ++i) {
        if (out.at(i) == QChar(0x7C73) && i > 0 && out.at(i - 1).isDigit() && i + 1 < out.size() &&
            out.at(i + 1).isDigit() && (i + 2 >= out.size() || !out.at(i + 2).isDigit())) {
            lengths += QChar(0x70B9); // 点
            lengths += out.at(i + 1);
            lengths += QChar(0x7C73);
            ++i;
            continue;
        }
        lengths += out.at(i);
    }
    return lengths;
}

} // namespace

QStringList KnowledgeText::builtInSynonymGroups() {
    return {
        QStringLiteral("运费/邮费/快递费/包邮/免邮/免运费/邮资"),
        QStringLiteral("运费险/退货险/退换险"),
        QStringLiteral("掉色/褪色/退色/串色/染色/掉颜色/褪颜色/落色"),
        QStringLiteral("发票/开票/票据/普票/电子发票"),
        QStringLiteral("专票/专用发票/增值税发票/增值税专用发票/增票"),
        QStringLiteral("多久/几天/多长时间/多少天/什么时候/啥时候/何时/哪天/多快/几号"),
        QStringLiteral("发货/出货/寄出/发出/寄货/发走/寄走/出库/发出去/寄出去"),
        QStringLiteral("快递/物流/邮寄/快递公司/物流公司"),
        QStringLiteral("退货/退换/退掉/退了/退回去/退回来/退回/寄回/寄回去"),
        QStringLiteral("换货/调换/更换/换个/换一个/换成"),
        QStringLiteral("不喜欢/不合适/不满意/不想用"),
        QStringLiteral("尺码/码数/尺寸/大小/多大/规格/码子/偏小/偏大/小了/大了"),
        QStringLiteral(
            "优惠/便宜/折扣/优惠券/减价/打折/券/少点/少一点/实惠/让利/最低价/最便宜/最低"),
        QStringLiteral("批发/团购/批量/量大/大量/多买/多件"),
        QStringLiteral("质量/品质/质地/做工"),
        QStringLiteral("正品/正版/假货/假的/高仿/仿的/山寨/保真"),
        QStringLiteral("保修/质保/售后保障"),
        QStringLiteral("可以/能否/可不可以/行不行"),
        QStringLiteral("怎么办/咋办/如何处理/怎么处理/咋整/怎么弄/咋弄"),
        QStringLiteral("怎么/如何/咋/怎样/方法/要注意/注意事项/注意什么/需要注意"),
        QStringLiteral("什么/啥/哪家/哪一家/哪种"),
        QStringLiteral("多少钱/价格/价钱/什么价/售价"),
        QStringLiteral("现货/有货/库存/缺货/没货/断货"),
        QStringLiteral("顺丰/顺风/sf"),
        QStringLiteral("洗/清洗/水洗/洗涤"),
        QStringLiteral("机洗/洗衣机"),
        QStringLiteral("缩水/变小/缩小/缩/缩短/变短"),
        QStringLiteral("材质/面料/布料/成分/材料/料子/用料"),
        QStringLiteral("纯棉/全棉/100%棉/百分百棉"),
        QStringLiteral("化纤/涤纶/聚酯纤维"),
        QStringLiteral(
            "偏远/新疆/西藏/青海/内蒙/内蒙古/甘肃/宁夏/乌鲁木齐/拉萨/西宁/银川/呼和浩特"),
        QStringLiteral("熨烫/熨斗/熨/烫/挂烫/挂烫机"),
        QStringLiteral("褶皱/皱/起皱/皱巴巴/折痕/褶子/折印"),
        QStringLiteral("起球/起毛球/起毛/毛球"),
        QStringLiteral("孩子/宝宝/婴儿/小孩/儿童/婴幼儿/小朋友"),
        QStringLiteral("孕妇/怀孕/孕期/准妈妈"),
        QStringLiteral("异味/味道/气味/怪味/臭味/刺鼻/味儿"),
        QStringLiteral("图案/花色/花型/花纹"),
        QStringLiteral("图片/照片/图/主图"),
        QStringLiteral("色差/颜色差别/颜色差异"),
        QStringLiteral(
            "破损/破洞/坏了/损坏/破了/烂了/洞/开线/脱线/线开了/坏的/破口/口子/裂开/裂了/开裂"),
        QStringLiteral("少发/漏发/少寄/缺件/少了/缺了/少件/不全/少东西/缺东西/少一样/少一件"),
        QStringLiteral("发错/错发/发成/寄错"),
        QStringLiteral("拍错/下错/买错/选错"),
        QStringLiteral("取消/不要了/不想要/撤销"),
        QStringLiteral("退款/退钱/退费/钱退"),
        QStringLiteral("到账/到帐/退到账"),
        QStringLiteral("地址/收货地址/收件地址/寄送地址"),
        QStringLiteral("修改/更改/改一下/改下/改"),
        QStringLiteral("催/催促/加急/快点"),
        QStringLiteral("不动/没更新/没有更新/不更新/没动静"),
        QStringLiteral("到哪/到哪了/到哪里/到哪儿"),
        QStringLiteral("合并/一起发/一起寄/放一起/合并发货/一个包裹/一块发/一块寄"),
        QStringLiteral("定做/定制/订做/订制"),
        QStringLiteral("包装/礼盒/礼品盒/礼品袋"),
        QStringLiteral("送人/送礼/送朋友"),
        QStringLiteral("预售/预定/预订"),
        QStringLiteral("重量/多重/几斤/分量"),
        QStringLiteral("厚度/多厚/厚薄/薄厚"),
        QStringLiteral("高度/高低"),
        QStringLiteral("软硬/硬度/软/硬"),
        QStringLiteral("夏天/夏季/热天"),
        QStringLiteral("冬天/冬季/冷天"),
        QStringLiteral("被套/被罩"),
        QStringLiteral("包含/包括/含有/里面有/里边有/里头有"),
        QStringLiteral("收到/送到/到货/到手/拿到/签收/送达"),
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

namespace {

bool isLatinOrDigit(QChar c) {
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// Punctuation, emoji and a space between Chinese words end a word: no piece is made across
// them. A space inside Latin letters ("P D F") is only spacing.
QString lettersAndBreaks(const QString& folded) {
    QString letters;
    letters.reserve(folded.size());
    for (int i = 0; i < folded.size(); ++i) {
        const QChar c = folded.at(i);
        const QChar before = i > 0 ? folded.at(i - 1) : QChar();
        const QChar after = i + 1 < folded.size() ? folded.at(i + 1) : QChar();
        if (c.isLetterOrNumber())
            letters.append(c);
        else if (c == QLatin1Char('.') && before.isDigit() && after.isDigit())
            letters.append(QChar(0x70B9)); // 点: "1.8米" and "1米8" meet
        else if (!(c.isSpace() && isLatinOrDigit(before) && isLatinOrDigit(after)))
            letters.append(KnowledgeText::kBreak);
    }
    return letters;
}

// A verb standing alone at the end of a clause, where no word of a group took it: "还没发",
// "发了没", "能退吗", "想换小1码", "几天能到". It says what the first word of its group says
// ("发" for 发货). Inside a longer word it stays (发热, 发霉, 头发, 退差价, 换地址); before 到
// or 来 the goods are arriving ("寄到我们这边", "发来是粉色"); money named before it in the
// clause is what goes back ("钱什么时候退"). "发到付" and "寄到付" send the goods carriage
// forward: the 到 stays with its 付.
struct LoneVerb {
    QChar verb;
    const char16_t* before;  // what may follow it besides a break or the end
    bool takesNext;          // the one character that follows is part of it
    const char16_t* word;    // a word of the group it stands for
    const char16_t* ofMoney; // the word instead after 钱 in the same clause, or null
};
const LoneVerb kLoneVerbs[] = {
    {QChar(0x53D1), u"到", true, u"送到", nullptr},        // 发到
    {QChar(0x53D1), u"来", true, u"收到", nullptr},        // 发来
    {QChar(0x53D1), u"了的", false, u"发出", nullptr},     // 发
    {QChar(0x5BC4), u"到", true, u"送到", nullptr},        // 寄到
    {QChar(0x5BC4), u"来", true, u"收到", nullptr},        // 寄来
    {QChar(0x5BC4), u"了的", false, u"发出", nullptr},     // 寄
    {QChar(0x9000), u"了的给", false, u"退货", u"退款"},   // 退
    {QChar(0x6362), u"了的大小", false, u"换货", nullptr}, // 换
    {QChar(0x5230), u"了的", false, u"收到", nullptr},     // 到
};

// The goods arriving, as normalize() leaves it with the built-in groups (收到, 送到, 到货, 签收).
const QString kArrival = QStringLiteral("收到");

} // namespace

QString KnowledgeText::loneVerb(const QString& kept, int i, int& used) const {
    const QChar next = i + 1 < kept.size() ? kept.at(i + 1) : kBreak;
    for (const LoneVerb& v : kLoneVerbs) {
        if (v.verb != kept.at(i))
            continue;
        const bool follows = QStringView(v.before).contains(next);
        if (v.takesNext ? !follows : !(follows || next == kBreak))
            continue;
        if (v.takesNext && i + 2 < kept.size() && kept.at(i + 2) == QChar(0x4ED8)) // 付
            continue;
        used = v.takesNext ? 2 : 1;
        const int clause = kept.lastIndexOf(kBreak, i) + 1;
        const bool afterMoney = v.ofMoney && kept.mid(clause, i - clause).contains(QChar(0x94B1));
        // Empty when the merchant's groups have no such word: the verb then stays as written.
        return m_canonical.value(QString::fromUtf16(afterMoney ? v.ofMoney : v.word));
    }
    return QString();
}

QString KnowledgeText::normalize(const QString& text) const {
    // NFKC folds full-width letters and digits to their plain forms.
    QString letters = lettersAndBreaks(text.normalized(QString::NormalizationForm_KC).toLower());
    for (const QStringList* words : {&kFillerWords, &kOrderedWords}) {
        for (const QString& filler : *words)
            letters.replace(filler, QString(kBreak));
    }
    // "到成都", "寄广东": a place the goods go to asks how long they take to arrive.
    static const QStringList kTowards = {QStringLiteral("寄到"), QStringLiteral("发到"),
                                         QStringLiteral("送到"), QStringLiteral("到"),
                                         QStringLiteral("寄"),   QStringLiteral("发")};
    for (const QString& place : kPlaceNames) {
        if (!letters.contains(place))
            continue;
        for (const QString& towards : kTowards)
            letters.replace(towards + place, QStringLiteral("送到"));
        letters.replace(place, QString(kBreak));
    }
    const QString asked = withoutAskingBothWays(withDigits(letters));
    QString kept;
    kept.reserve(asked.size());
    for (int i = 0; i < asked.size(); ++i) {
        const QChar c = asked.at(i);
        // 么 ends a question as 吗 does, but is part of 什么, 怎么, 那么, 这么, 多么, 要么.
        const bool inWord = c == QChar(0x4E48) && i > 0 && kBeforeMe.contains(asked.at(i - 1));
        if (inWord || !kParticles.contains(c))
            kept.append(c);
        else
            kept.append(kBreak);
    }
    // Each clause may end in "不" or "没有" as a question.
    QStringList clauses = kept.split(kBreak, Qt::SkipEmptyParts);
    for (QString& clause : clauses) {
        for (const QString& end : kAskingEnds) {
            if (clause.size() > end.size() + 1 && clause.endsWith(end)) {
                clause.chop(end.size());
                break;
            }
        }
        // "收到了", "发货了吗": a closing 了 marks the moment, not the subject.
        if (clause.size() > 2 && clause.endsWith(QChar(0x4E86)))
            clause.chop(1);
    }
    kept = clauses.join(kBreak);
    if (m_canonical.isEmpty())
        return kept;

    // Longest word first at each position, left to right; a replaced word stands apart, so
    // that no piece joins it to its neighbour ("可以开票" does not hold "以发").
    QString out;
    out.reserve(kept.size() + 8);
    auto breakBefore = [&] {
        if (!out.isEmpty() && !out.endsWith(kBreak))
            out += kBreak;
    };
    int i = 0;
    while (i < kept.size()) {
        bool replaced = false;
        for (int len = qMin(m_longestWord, int(kept.size()) - i); len >= 1 && !replaced; --len) {
            const auto it = m_canonical.constFind(kept.mid(i, len));
            if (it != m_canonical.constEnd()) {
                breakBefore();
                out += *it;
                out += kBreak;
                i += len;
                replaced = true;
            }
        }
        if (replaced)
            continue;
        // A word of the frame of a question is read whole, so that no synonym starts inside
        // it: "多少件" holds no "少件".
        const QString pair = kept.mid(i, 2);
        if (pair.size() == 2 && isGeneric(pair)) {
            out += pair;
            i += 2;
            continue;
        }
        int used = 0;
        const QString verbWord = loneVerb(kept, i, used);
        if (verbWord.isEmpty()) {
            out += kept.at(i++);
            continue;
        }
        breakBefore();
        out += verbWord;
        out += kBreak;
        i += used;
    }
    if (out.endsWith(kBreak))
        out.chop(1);
    return out;
}

bool KnowledgeText::isGeneric(const QString& piece) {
    // Pronouns, grammar and the frames of a question; the words as normalize() leaves them.
    static const QString characters =
        QStringLiteral("的了是我你您们他她它个都也还就这那能会可以要有在给把想用得着过么什怎哪啥"
                       "不没很太吗多少几一件只次份");
    static const QSet<QString> words = {
        QStringLiteral("可以"),
        QStringLiteral("什么"),
        QStringLiteral("怎么"),
        QStringLiteral("多少"),
        QStringLiteral("哪里"),
        QStringLiteral("哪个"),
        QStringLiteral("一般"),
        QStringLiteral("大概"),
        QStringLiteral("现在"),
        QStringLiteral("还是"),
        QStringLiteral("就是"),
        QStringLiteral("一个"),
        QStringLiteral("的话"),
        QStringLiteral("如果"),
        QStringLiteral("我们"),
        QStringLiteral("自己"),
        QStringLiteral("东西"),
        QStringLiteral("有点"),
        QStringLiteral("需要"),
        QStringLiteral("是否"),
        QStringLiteral("能够"),
        QStringLiteral("应该"),
        QStringLiteral("正常"),
        QStringLiteral("请帮"),
        QStringLiteral("帮我"),
        QStringLiteral("给我"),
        QStringLiteral("我的"),
        QStringLiteral("我想"),
        QStringLiteral("想要"),
        QStringLiteral("的吗"),
        QStringLiteral("是不"),
        QStringLiteral("有没"),
        QStringLiteral("要不"),
        // What buyers tell around a question: when, who, how urgent.
        QStringLiteral("今天"),
        QStringLiteral("明天"),
        QStringLiteral("昨天"),
        QStringLiteral("已经"),
        QStringLiteral("刚刚"),
        QStringLiteral("马上"),
        QStringLiteral("直接"),
        QStringLiteral("一直"),
        QStringLiteral("比较"),
        QStringLiteral("特别"),
        QStringLiteral("非常"),
        QStringLiteral("真的"),
        QStringLiteral("然后"),
        QStringLiteral("以后"),
        QStringLiteral("之后"),
        QStringLiteral("时候"),
        QStringLiteral("这边"),
        QStringLiteral("那边"),
        QStringLiteral("我们"),
        QStringLiteral("家里"),
        QStringLiteral("朋友"),
        QStringLiteral("急用"),
        QStringLiteral("着急"),
        QStringLiteral("好几"),
        QStringLiteral("几天"),
        QStringLiteral("怎么回事"),
        QStringLiteral("回事"),
        QStringLiteral("一点"),
        QStringLiteral("一样"),
        QStringLiteral("差不多"),
        QStringLiteral("打算"),
        QStringLiteral("准备"),
        QStringLiteral("发现"),
        QStringLiteral("觉得"),
        QStringLiteral("感觉"),
        QStringLiteral("知道"),
    };
    return piece.size() == 1 ? characters.contains(piece.at(0)) : words.contains(piece);
}

int KnowledgeText::askedFrames(const QString& normalized) {
    struct Asking {
        Frame frame;
        QStringList words; // as normalize() leaves them
    };
    static const QVector<Asking> askings = {
        {AsksWhen,
         {QStringLiteral("多久"), QStringLiteral("几点"), QStringLiteral("几个小时"),
          QStringLiteral("多少小时")}},
        {AsksPrice,
         {QStringLiteral("多少钱"), QStringLiteral("几块"), QStringLiteral("几元"),
          QStringLiteral("多钱")}},
        {AsksWhere,
         {QStringLiteral("哪里"), QStringLiteral("哪儿"), QStringLiteral("在哪"),
          QStringLiteral("到哪"), QStringLiteral("什么地方"), QStringLiteral("啥地方")}},
    };
    int frames = 0;
    for (const Asking& a : askings) {
        for (const QString& w : a.words) {
            if (normalized.contains(w))
                frames |= a.frame;
        }
    }
    // "下单后多久到广州" asks when the goods arrive, which the time of sending does not tell.
    if ((frames & AsksWhen) && normalized.contains(kArrival))
        frames |= AsksArrival;
    return frames;
}

int KnowledgeText::toldFrames(const QString& normalizedAnswer) {
    static const QRegularExpression when(
        QStringLiteral("\\d\\s*(天|小时|日|周|月|分钟|个工作日)|当天|今天|明天|当日|立即|马上|随时|"
                       "工作日|之内|以内"));
    static const QRegularExpression price(
        QStringLiteral("\\d\\s*(元|块)|免费|包邮|不收|不要钱|原价|差价|运费"));
    static const QRegularExpression where(
        QStringLiteral("在|地址|页面|订单|详情|首页|点击|仓库|发往"));
    int frames = 0;
    if (normalizedAnswer.contains(when))
        frames |= AsksWhen;
    if (normalizedAnswer.contains(price))
        frames |= AsksPrice;
    if (normalizedAnswer.contains(where))
        frames |= AsksWhere;
    if (normalizedAnswer.contains(kArrival))
        frames |= AsksArrival;
    return frames;
}

bool KnowledgeText::namesGoods(const QString& piece) {
    // Goods of the marketplace's common categories, two characters each: home, clothing,
    // shoes and bags, children, kitchen, phones, food, beauty.
    static const QSet<QString> names = [] {
        const QString all = QStringLiteral(
            "床单被套枕套枕头枕芯被子被芯床笠毛毯毯子凉席蚊帐窗帘地毯抱枕靠垫沙发桌布毛巾浴巾"
            "衣服衣裳上衣外套衬衫卫衣毛衣裤子裙子内衣袜子睡衣羽绒棉袄背心帽子围巾手套"
            "鞋子拖鞋凉鞋靴子包包背包书包钱包箱子"
            "玩具奶瓶尿裤纸尿童装"
            "杯子水杯碗筷盘子锅具刀具饭盒"
            "手机耳机充电数据支架电池"
            "零食茶叶水果大米坚果"
            "口红面膜香水护肤洗发牙膏"
            "商品宝贝产品东西物品货品");
        QSet<QString> set;
        for (int i = 0; i + 1 < all.size(); i += 2)
            set.insert(all.mid(i, 2));
        return set;
    }();
    return piece.size() == 2 && names.contains(piece);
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
    for (int i = 0; i + 1 < normalized.size(); ++i) {
        if (normalized.at(i) != kBreak && normalized.at(i + 1) != kBreak)
            add(normalized.mid(i, 2));
    }
    for (const QChar c : normalized) {
        if (c != kBreak)
            add(QString(c));
    }
    return result;
}

} // namespace kelvarin

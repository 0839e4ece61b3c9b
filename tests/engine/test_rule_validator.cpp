// The one set of checks a rule passes before it is stored: the editor's, the import's and the
// store's. Each refusal with its reason in the editor's words, and rules that pass.

#include "rule_validator.h"

#include <QTest>

using namespace kelvarin;

namespace {

// The refusals are spelled out in full here, so a change of wording in the validator shows up as a
// failing row.
const QString kNeedKey = QStringLiteral("请输入关键词和选择匹配规则！");
const QString kNeedReply = QStringLiteral("请输入回复内容、图片或表情任意之一！");
const QString kSortRange = QStringLiteral("请输入一个有效值在 1 - 999 之间！");
const QString kEmptyKeyword =
    QStringLiteral("关键词中有空的关键词：开头和结尾不要加“#”，两个关键词之间只用一个“#”！");

// One sentence covers two refusals, "###" anywhere in a field and "#" at its end. The argument is
// the field's name as the message shows it, such as 回复内容 or 图片地址.
QString shifts(const QString& field) {
    return field + QStringLiteral("不能含有“###”，也不能以“#”结尾！");
}

} // namespace

// Each row goes through two checks. validateRule judges the whole rule with its priority, while
// validateStoredForm judges only whether the text can be stored, so a rule can pass the second and
// still be refused by the first.
class RuleValidatorTest : public QObject {
    Q_OBJECT
private slots:
    // The six strings of a row are read by position in validateRule() below, so a new field has to
    // be added to all rows and to the indexes there.
    void validateRule_data() {
        // match type, keywords, reply (stored form), picture, emoji, action, priority
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("refusal"); // empty: valid
        // Where this is false, both checks must give the same refusal; where it is true beside a
        // refusal, as with priority 0, the fault is one the stored form does not care about.
        QTest::addColumn<bool>("storedFormOk");

        // The reply holds a backslash followed by an n, two characters, which is how a line break
        // is written in stored form.
        QTest::newRow("text rule")
            << QStringList{"包含", "价格#多少钱", "十元\\n包邮", "", "", ""} << 100 << "" << true;
        // A picture alone is enough to send, and 1 is the lowest priority accepted.
        QTest::newRow("exact, picture only")
            << QStringList{"精准", "发货", "", "a.jpg", "", ""} << 1 << "" << true;
        // An emoji alone is enough as well, and 999 is the highest priority accepted.
        QTest::newRow("emoji 15, transfer")
            << QStringList{"包含", "转人工", "", "", "15", "转移"} << 999 << "" << true;
        QTest::newRow("mark") << QStringList{"包含", "收藏", "已收藏", "", "0", "收藏"} << 5 << ""
                              << true;
        // Single "#" signs pass in a reply, even as its first character; "###" and a "#" at the
        // end are what is refused.
        QTest::newRow("# inside a reply")
            << QStringList{"包含", "链接", "#1号 和 #2号", "", "", ""} << 5 << "" << true;
        QTest::newRow("type outside the list is kept")
            << QStringList{"模糊", "k", "r", "", "", ""} << 5 << "" << true;
        // The length does not make the rule invalid; longKeywordWarning(), tested below, reports
        // it separately.
        QTest::newRow("long keyword is only warned about")
            << QStringList{"包含", QString(78, QChar(u'长')), "r", "", "", ""} << 5 << "" << true;

        QTest::newRow("no keyword")
            << QStringList{"包含", "", "r", "", "", ""} << 5 << kNeedKey << false;
        // Spaces alone count as no keyword at all, so the answer is kNeedKey and not the refusal
        // for an empty keyword between others.
        QTest::newRow("blank keyword")
            << QStringList{"包含", "  ", "r", "", "", ""} << 5 << kNeedKey << false;
        // Split at "#", "在吗#" gives 在吗 and an empty second keyword.
        QTest::newRow("trailing # from the separator button")
            << QStringList{"精准", "在吗#", "在的", "", "", ""} << 5 << kEmptyKeyword << false;
        QTest::newRow("leading #")
            << QStringList{"包含", "#在吗", "在的", "", "", ""} << 5 << kEmptyKeyword << false;
        QTest::newRow("doubled #")
            << QStringList{"包含", "a##b", "r", "", "", ""} << 5 << kEmptyKeyword << false;
        // In the keywords "###" is reported as empty keywords, not with the shifts() sentence that
        // the other fields get.
        QTest::newRow("### in keywords")
            << QStringList{"包含", "a###b", "r", "", "", ""} << 5 << kEmptyKeyword << false;
        // Spaces, a stored line break and a picture of one space all count as nothing to send. The
        // stored form still passes, since blanks do not disturb it.
        QTest::newRow("nothing to send")
            << QStringList{"包含", "k", " \\n ", " ", "", ""} << 5 << kNeedReply << true;
        QTest::newRow("priority 0")
            << QStringList{"包含", "k", "r", "", "", ""} << 0 << kSortRange << true;
        QTest::newRow("priority 1000")
            << QStringList{"包含", "k", "r", "", "", ""} << 1000 << kSortRange << true;
        // 14 lies between the accepted 0 and 15, so the check cannot be a plain range.
        QTest::newRow("emoji 14, which no picture writes")
            << QStringList{"包含", "k", "r", "", "14", ""} << 5
            << QStringLiteral(
                   "这个大表情在表情面板里没有，请用“快速选择”重新选择，或点 × 不发大表情！")
            << true;
        // A space is not taken as "no emoji": the row gets the emoji refusal and not kNeedReply,
        // although reply and picture are empty too.
        QTest::newRow("emoji of spaces") << QStringList{"包含", "k", "", "", " ", ""} << 5
                                         << QStringLiteral("这个大表情在表情面板里没有，请用“快速"
                                                           "选择”重新选择，或点 × 不发大表情！")
                                         << true;
        QTest::newRow("unknown action")
            << QStringList{"包含", "k", "r", "", "", "删除"} << 5
            << QStringLiteral("动作“删除”未知（应为空、“收藏”或“转移”）") << true;
        // "###双十二活动###" once became a picture reply, "全场包邮#" sent nothing.
        QTest::newRow("reply holding ###")
            << QStringList{"包含", "活动", "###双十二活动###", "", "", ""} << 5
            << shifts("回复内容") << false;
        QTest::newRow("reply ending in #") << QStringList{"包含", "包邮", "全场包邮#", "", "", ""}
                                           << 5 << shifts("回复内容") << false;
        QTest::newRow("picture ending in #")
            << QStringList{"包含", "图", "", "a.jpg#", "", ""} << 5 << shifts("图片地址") << false;
        QTest::newRow("match type holding ###")
            << QStringList{"包###含", "k", "r", "", "", ""} << 5 << shifts("匹配类型") << false;
        // The first refusal in the editor's order is the one given.
        QTest::newRow("keyword before reply")
            << QStringList{"包含", "", "", "", "", ""} << 0 << kNeedKey << false;
        // Nothing to send and priority 0 are both wrong; the reply is named first. Neither matters
        // to the stored form, hence true.
        QTest::newRow("reply before priority")
            << QStringList{"包含", "k", "", "", "", ""} << 0 << kNeedReply << true;
    }
    void validateRule() {
        QFETCH(QStringList, fields);
        QFETCH(int, priority);
        QFETCH(QString, refusal);
        QFETCH(bool, storedFormOk);
        // fields[1] is left out because the keywords are passed as an argument of their own. The
        // order here must follow the members of RuleFields.
        const RuleFields f{fields[0], fields[2], fields[3], fields[4], fields[5]};
        const Status status = kelvarin::validateRule(f, fields[1], priority);
        // An empty refusal stands for a valid rule, so the next line also requires the error text
        // of a valid rule to be empty.
        QCOMPARE(status.ok(), refusal.isEmpty());
        QCOMPARE(status.error(), refusal);
        // What the store holds every write to: only the stored form.
        const Status form = validateStoredForm(f, fields[1]);
        QCOMPARE(form.ok(), storedFormOk);
        if (!form.ok())
            QCOMPARE(form.error(), refusal);
    }

    void longKeywordsAreWarnedAbout_data() {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QStringList>("longOnes");
        // The limit is tested from both sides: 20 characters pass and 21 do not.
        const QString twenty(20, QChar(u'二'));
        const QString twentyOne(21, QChar(u'长'));
        QTest::newRow("short") << "价格#多少钱" << QStringList{};
        QTest::newRow("20 characters pass") << twenty << QStringList{};
        // The length is counted per keyword after the split at "#", so 价格 is not listed beside the
        // long one.
        QTest::newRow("21 characters") << "价格#" + twentyOne << QStringList{twentyOne};
        QTest::newRow("78 characters")
            << QString(78, QChar(u'长')) << QStringList{QString(78, QChar(u'长'))};
    }
    void longKeywordsAreWarnedAbout() {
        QFETCH(QString, keywords);
        QFETCH(QStringList, longOnes);
        QCOMPARE(longKeywords(keywords), longOnes);
        const QString warning = longKeywordWarning(keywords);
        // The warning and the list have to agree: no long keyword, no warning.
        QCOMPARE(warning.isEmpty(), longOnes.isEmpty());
        if (!warning.isEmpty()) {
            QVERIFY2(warning.contains(QStringLiteral("20")), qPrintable(warning));
            // Looking for the first eight characters leaves the warning free to shorten a keyword
            // of 78.
            QVERIFY2(warning.contains(longOnes.first().left(8)), qPrintable(warning));
        }
    }
};

QTEST_GUILESS_MAIN(RuleValidatorTest)
#include "test_rule_validator.moc"

// Rule export and import in both formats: exact round trips of awkward rules with their
// pictures, the encodings a spreadsheet program writes, every kind of invalid row, the two
// import choices, an import that fails half-way, and picture packages that must be refused.

#include "csv_codec.h"
#include "exchange_fixture.h"
#include "picture_package.h"
#include "rule_exchange.h"
#include "xlsx_reader.h"
#include "zip_writer.h"

#include <QSignalSpy>
#include <QStringEncoder>

using namespace kelvarin;
using namespace kelvarin::exchange;
using namespace kelvarin::test;
using kelvarin::testing::ZipWriter;

namespace {

// Besides heading the files built here, this is the exact header line an export writes, after its
// byte order mark, when no rule belongs to a shop.
const QByteArray kHeader = "匹配方式,关键词,回复内容,图片,大表情,动作,优先级\r\n";
// Tests append a few bytes to this picture to get one with different content under another name.
// The import still takes the result for a JPEG.
const QByteArray kJpeg = jpegBytes();

// In a stored reply a line break is the two characters backslash and n, which the table shows as a
// real line break. The rules are listed so that quotes, commas, breaks, blanks, emoji and the
// signs that start a formula each pass through export and import at least once.
QVector<Rule> awkwardRules() {
    QString longReply;
    // The loop stops at the first length of 10000 or more and the text is then cut to exactly
    // 10000. That is long for a reply, yet well below the 32767 characters a cell may have.
    for (int i = 0; longReply.size() < 10000; ++i)
        longReply += QStringLiteral("第%1段，\"引号\"与逗号,\\n").arg(i);
    longReply.truncate(10000);
    return {
        makeRule("包含", "价格#多少钱", "亲，\"特价\"，今天\\n下单, 立减10元", 500),
        // Keyword texts with empty parts and priorities outside 1 - 999 are refused by the
        // editor and the import alike: the awkward rules are ones the editor takes.
        makeRule("精准", "开头#中间#结尾", "逗号,引号\"换行\\n\\n结尾\\n", 999, {}, "15", "收藏"),
        makeRule("包含", "表情😀", "😀🎉 反斜杠\\\\n 和 \\t 原样", 1, {}, "0", "转移"),
        makeRule("包含", "长回复", longReply, 100),
        makeRule("包含", "图片#看图", "", 100, "20240506070809.jpg"),
        makeRule("精准", "样品", "看图\\n谢谢", 100, "样品 图.jpg", {}, "收藏"),
        makeRule("包含", "=SUM(1)", "  前后空格  ", 1),
        makeRule("包含", "同优先级", "-1", 100, {}, "13"),
        makeRule("包含", "@提醒#'=引号", "+86 电话\\n-_-", 100),
        makeRule("包含", "'撇号", "''=两个撇号", 100),
    };
}

// addRule() returns a number above zero for a stored rule, so a refused one is noticed here and
// not later as a puzzling difference.
void fill(Library& library, const QVector<Rule>& rules) {
    for (const Rule& r : rules)
        QVERIFY(library.store->addRule(r) > 0);
}

// Writes `csv` into the library's folder and plans its import.
RuleImportPlan planFor(Library& library, const QByteArray& csv,
                       const QString& name = QStringLiteral("rules.csv")) {
    // There are two levels of failure. A file that cannot be read or has a bad package fails in
    // planImport() and comes back from here as an empty plan with a logged warning; a file with a
    // wrong header yields a plan whose fileError() is set. Tests that expect the first kind call
    // planImport() themselves.
    writeFile(library.path(name), csv);
    auto planned = RuleExchange::planImport(library.path(name), *library.store, library.dir());
    if (!planned) {
        qWarning("%s", qPrintable(planned.error()));
        return RuleImportPlan();
    }
    return std::move(planned).value();
}

} // namespace

// Most tests follow one path: fill a library, write a table with a package beside it if needed,
// plan the import, look at the rows of the plan, apply it and compare the store. Planning does not
// write to the library, so what a test finds changed comes from apply().
class RuleExchangeTest : public QObject {
    Q_OBJECT

private slots:
    void roundTripIsExact_data() {
        QTest::addColumn<QString>("fileName");
        // The names hold Chinese characters and a blank, so the path and the package name derived
        // from it are tested as well.
        QTest::newRow("csv") << "规则 备份.csv";
        QTest::newRow("xlsx") << "规则 备份.xlsx";
    }

    // Exports from one library and imports into a second, empty one, then compares rules, pictures
    // and dictionary. The comparison goes through the whole chain, so a fault in writing and its
    // mirror image in reading could cancel out; the checks on the raw CSV bytes are there for
    // that.
    void roundTripIsExact() {
        QFETCH(QString, fileName);
        Library source;
        source.addPicture("20240506070809.jpg", kJpeg);
        source.addPicture("样品 图.jpg", kJpeg + "2");
        // No rule uses this picture, so it has to stay out of the package: two pictures are
        // counted and two arrive.
        source.addPicture("unused.jpg", "x");
        fill(source, awkwardRules());

        // The file goes outside both library folders, so the pictures can reach the target through
        // the package alone.
        QTemporaryDir outside;
        const QString file = outside.filePath(fileName);
        const auto exportedOrNot = RuleExchange::exportRules(*source.store, file, source.dir());
        QVERIFY2(exportedOrNot.ok(), qPrintable(exportedOrNot.error()));
        const RuleExchange::ExportResult exported = exportedOrNot.value();
        QCOMPARE(exported.rules, awkwardRules().size());
        QCOMPARE(exported.pictures, 2);
        QCOMPARE(exported.packagePath, PicturePackage::packagePathFor(file));
        QVERIFY(exported.packagePath.endsWith("规则 备份-图片.zip"));
        // A leading =, @ or + gets an apostrophe before it. A text whose own apostrophes lead up
        // to such a sign gets one more, so two become three, while '撇号 has no such sign and stays
        // unchanged. That keeps guarded and original apostrophes apart when the file is read back.
        // The reply -1 is a whole number and needs no guard.
        if (fileName.endsWith(".csv")) {
            const QByteArray bytes = readFile(file);
            // These three bytes are the UTF-8 byte order mark, by which spreadsheet programs
            // recognise the encoding.
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            // Nothing a spreadsheet program would run as a formula; whole numbers stay numbers.
            for (const char* guarded :
                 {"\r\n包含,'=SUM(1),", "\r\n包含,'@提醒#'=引号,\"'+86 电话\n-_-\",",
                  "\r\n包含,'撇号,'''=两个撇号,", ",-1,,13,,100\r\n"})
                QVERIFY2(bytes.contains(guarded), guarded);
        }

        Library target;
        const auto planned = RuleExchange::planImport(file, *target.store, target.dir());
        QVERIFY2(planned.ok(), qPrintable(planned.error()));
        const RuleImportPlan& plan = planned.value();
        QVERIFY2(plan.canApply(), qPrintable(plan.reportLines().join('\n')));
        QCOMPARE(plan.count(ImportRow::New), awkwardRules().size());
        // The spy has to exist before apply() runs. One signal for ten rules shows that listeners
        // hear of the import once, when it is complete, and not once per row.
        QSignalSpy changed(target.store.get(), &RuleStore::rulesChanged);
        // The target is empty, so nothing can be replaced and the two modes would write the same
        // rules.
        const Status applied = plan.apply(*target.store, RuleImportPlan::Mode::AddNewOnly);
        QVERIFY2(applied.ok(), qPrintable(applied.error()));
        QCOMPARE(changed.count(), 1);

        QCOMPARE(exchanged(target.store->rules()), exchanged(source.store->rules()));
        QCOMPARE(target.imgFiles(), QStringList({"20240506070809.jpg", "样品 图.jpg"}));
        QCOMPARE(readFile(target.path("img/样品 图.jpg")), kJpeg + "2");
        // The matcher sees the same library.
        QCOMPARE(target.store->dictionary().size(), source.store->dictionary().size());
        // Equal sizes do not prove equal content, so the fields the matcher gets for each keyword
        // text are compared as well.
        for (const Rule& r : source.store->rules())
            QCOMPARE(target.store->dictionary().fields(r.keywords),
                     source.store->dictionary().fields(r.keywords));

        // Exported again, the file is the same byte for byte (CSV; a workbook carries times).
        if (fileName.endsWith(".csv")) {
            // The second export reads from the target, so equal bytes show that the order of the
            // rules and the guards survive a full round.
            const QString again = outside.filePath("again.csv");
            QVERIFY(RuleExchange::exportRules(*target.store, again, target.dir()).ok());
            QCOMPARE(readFile(again), readFile(file));
        }
    }

    // What spreadsheet programs write: GB18030 on Chinese Windows, UTF-8 with or without the
    // mark, LF or CR LF, columns in another order, a number cell as "100.0"-like text.
    void readsTheEncodingsSpreadsheetsWrite_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        // The first reply is quoted because it holds a line break, and its doubled quotes stand
        // for single ones. The last priority has blanks around it, which the import has to trim
        // before reading the number.
        const QString text =
            QString::fromUtf8(kHeader) +
            QStringLiteral("包含,价格#多少钱,\"十元\r\n包邮，\"\"真的\"\"\",,3,收藏,200\r\n"
                           "精准,发货,今天发,,,, 7 \r\n");
        QStringEncoder gb18030("GB18030");
        QTest::newRow("gb18030") << QByteArray(gb18030.encode(text)) << "GB18030";
        QTest::newRow("utf-8 without mark") << text.toUtf8() << "UTF-8";
        QTest::newRow("utf-8 with mark") << "\xEF\xBB\xBF" + text.toUtf8() << "UTF-8（带 BOM）";
        QString lf = text;
        // This also changes the line break inside the quoted reply, so a cell with a bare line
        // feed is covered together with the row ends.
        lf.replace("\r\n", "\n");
        QTest::newRow("line feeds only") << lf.toUtf8() << "UTF-8";
        // The same two rules with the columns in reverse: cells have to be assigned by the names
        // in the header and not by position.
        QTest::newRow("columns reordered")
            << QStringLiteral("优先级,动作,大表情,图片,回复内容,关键词,匹配方式\n"
                              "200,收藏,3,,\"十元\n包邮，\"\"真的\"\"\",价格#多少钱,包含\n"
                              "7,,,,今天发,发货,精准")
                   .toUtf8()
            << "UTF-8";
    }

    void readsTheEncodingsSpreadsheetsWrite() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QString seen;
        // The encoding is checked on its own first. A wrong guess could otherwise show up much
        // later as odd text in a rule.
        CsvCodec::decodeText(bytes, &seen);
        QCOMPARE(seen, encoding);
        Library library;
        const RuleImportPlan plan = planFor(library, bytes);
        QVERIFY2(plan.canApply(), qPrintable(plan.reportLines().join('\n')));
        QVERIFY(plan.apply(*library.store, RuleImportPlan::Mode::AddNewOnly).ok());
        // One expected result serves the five files. Both kinds of line break inside the cell end
        // up as the same two characters in the stored reply, and the priority with blanks becomes
        // 7.
        QCOMPARE(exchanged(library.store->rules()),
                 exchanged({makeRule("包含", "价格#多少钱", "十元\\n包邮，\"真的\"", 200, {}, "3",
                                     "收藏"),
                            makeRule("精准", "发货", "今天发", 7)}));
    }

    // Every kind of invalid row is named with its row number and reason, and an import with
    // any invalid row writes nothing, the valid rows included.
    void invalidRowsAreReportedAndNothingIsWritten() {
        Library library;
        // Row 2 names this picture. It already lies in the img folder, so the row is valid without
        // a package.
        library.addPicture("有的.jpg", kJpeg);
        // One stored rule makes the later comparison meaningful: an import that emptied the store
        // would be caught too.
        fill(library, {makeRule("包含", "已有", "在", 100)});
        const QStringList before = library.storedRows();
        // The blank row is row 12. It yields neither a rule nor a problem but keeps its number,
        // which is why the last row is 13. Rows 3 to 11 and row 13 make the ten invalid ones.
        const QByteArray csv = kHeader + "包含,好的,回复,有的.jpg,15,转移,5\r\n" // 2: valid
                                         "模糊,价格,回复,,,,5\r\n"               // 3
                                         "包含,  ,回复,,,,5\r\n"                 // 4
                                         "包含,图,,没有.jpg,,,5\r\n"             // 5
                                         "包含,表情,,,14,,5\r\n"                 // 6
                                         "包含,排序,回复,,,,1.5\r\n"             // 7
                                         "包含,排序2,回复,,,,高\r\n"             // 8
                                         "包含,动作,回复,,,删除,5\r\n"           // 9
                                         "包含,路径,,../data.db,,,5\r\n"         // 10
                                         "包含,空,,,,,5\r\n"                     // 11
                                         ",,,,,,\r\n"                            // blank: skipped
                                         "精准,,,,99,收藏,x\r\n";                // 13: several
        const RuleImportPlan plan = planFor(library, csv);
        // Faults in rows are kept apart from faults in the file: the header is fine, so the plan
        // exists and can list the rows.
        QVERIFY(plan.fileError().isEmpty());
        QCOMPARE(plan.count(ImportRow::New), 1);
        QCOMPARE(plan.count(ImportRow::Invalid), 10);
        QVERIFY(!plan.canApply());
        const QStringList report = plan.reportLines();
        const QStringList expected = {"无效行：10 行",
                                      "第 3 行：匹配方式“模糊”未知",
                                      "第 4 行：关键词为空",
                                      "第 5 行：图片“没有.jpg”在 img 文件夹中不存在",
                                      "第 6 行：大表情编号“14”不存在",
                                      "第 7 行：优先级“1.5”不是整数",
                                      "第 8 行：优先级“高”不是整数",
                                      "第 9 行：动作“删除”未知",
                                      "第 10 行：图片“../data.db”不是 img 文件夹中的文件名",
                                      "第 11 行：回复内容、图片和大表情都为空",
                                      "第 13 行：关键词为空；大表情编号“99”不存在"};
        // The report lines are matched by their beginnings, because a row may have more problems
        // than the ones listed. Row 13 has a third, its priority, which is checked on its own
        // below.
        for (const QString& line : expected) {
            bool found = false;
            for (const QString& r : report)
                found = found || r.startsWith(line);
            QVERIFY2(found, qPrintable(line + " not in:\n" + report.join('\n')));
        }
        QVERIFY(report.join('\n').contains("优先级“x”不是整数"));
        // The mode that is allowed to do more is used here: even it must not write the valid row 2
        // beside the invalid ones.
        const Status applied = plan.apply(*library.store, RuleImportPlan::Mode::AddAndReplace);
        QVERIFY(!applied.ok());
        QVERIFY(applied.error().contains("未导入任何规则"));
        QCOMPARE(library.storedRows(), before);
    }

    // A rule kept for one shop goes out with its shop and comes back kept for it; a library
    // of rules for every shop is written without the column, as files always were.
    void shopsTravelWithTheirRules_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("csv") << "规则.csv";
        QTest::newRow("xlsx") << "规则.xlsx";
    }

    void shopsTravelWithTheirRules() {
        QFETCH(QString, fileName);
        Library source;
        // The three priorities differ, so the order of the rules is fixed and the comparison does
        // not depend on how ties are broken.
        Rule second = makeRule("包含", "发货", "二店今天发", 200);
        second.shop = "shop2";
        Rule first = makeRule("包含", "退货", "一店七天", 100);
        first.shop = "main";
        fill(source, {second, first, makeRule("包含", "价格", "全部店铺", 50)});

        QTemporaryDir outside;
        const QString file = outside.filePath(fileName);
        QVERIFY(RuleExchange::exportRules(*source.store, file, source.dir()).ok());
        if (fileName.endsWith(".csv")) {
            const QByteArray bytes = readFile(file);
            // The shop becomes the eighth and last column. The rule for every shop keeps an empty
            // cell there, so its row ends with a comma after the priority.
            QVERIFY(bytes.contains("优先级,店铺\r\n"));
            QVERIFY(bytes.contains(",200,shop2\r\n"));
            QVERIFY(bytes.contains(",50,\r\n"));
        }
        Library target;
        const auto planned = RuleExchange::planImport(file, *target.store, target.dir());
        QVERIFY2(planned.ok(), qPrintable(planned.error()));
        QVERIFY2(planned.value().canApply(), qPrintable(planned.value().reportLines().join('\n')));
        QVERIFY(planned.value().apply(*target.store, RuleImportPlan::Mode::AddNewOnly).ok());
        QCOMPARE(exchanged(target.store->rules()), exchanged(source.store->rules()));

        // Without any shop's rule the file is the one older releases wrote and read.
        Library plain;
        // A library of its own is needed, since one rule with a shop is enough to bring the column
        // into the file.
        fill(plain, {makeRule("包含", "价格", "全部店铺", 50)});
        const QString plainFile = outside.filePath("plain.csv");
        QVERIFY(RuleExchange::exportRules(*plain.store, plainFile, plain.dir()).ok());
        // kHeader ends with its line break, so a shop column after the priority would break this
        // match.
        QVERIFY(readFile(plainFile).startsWith("\xEF\xBB\xBF" + kHeader));
    }

    // The shop column may stand anywhere; a cell that cannot be a shop's id is refused, an
    // empty cell keeps the rule for every shop.
    void theShopColumnIsRead() {
        Library library;
        // With the header as row 1, the two refused shops are in rows 5 and 6: one is a name in
        // Chinese, the other looks like a path. The blanks around Shop3 are trimmed and its
        // capital letter is kept.
        const QByteArray csv = "店铺,匹配方式,关键词,回复内容,图片,大表情,动作,优先级\r\n"
                               "shop2,包含,发货,二店,,,,5\r\n"
                               ",包含,价格,全部,,,,5\r\n"
                               " Shop3 ,包含,退货,三店,,,,5\r\n"
                               "二店,包含,好评,返现,,,,5\r\n"
                               "../x,包含,差评,道歉,,,,5\r\n";
        const RuleImportPlan plan = planFor(library, csv);
        QVERIFY(plan.fileError().isEmpty());
        QCOMPARE(plan.count(ImportRow::Invalid), 2);
        const QString report = plan.reportLines().join('\n');
        QVERIFY2(report.contains("第 5 行：店铺“二店”不是店铺编号"), qPrintable(report));
        QVERIFY2(report.contains("第 6 行：店铺“../x”不是店铺编号"), qPrintable(report));
        // The valid rows can be read from the plan although it holds invalid ones as well. The
        // rows keep the order of the file, so index 0 is row 2.
        QCOMPARE(plan.rows().at(0).rule.shop, QStringLiteral("shop2"));
        QCOMPARE(plan.rows().at(1).rule.shop, QString());
        QCOMPARE(plan.rows().at(2).rule.shop, QStringLiteral("Shop3"));
    }

    void fileErrorsRefuseTheFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray() << "文件中没有内容";
        // A rule stands where the header should be. Its cells are no column names, so the file is
        // refused for its columns and the rule is not quietly taken for a heading.
        QTest::newRow("no header") << QByteArray("包含,价格,十元,,,,1\r\n") << "缺少";
        // The action column is left out and the message has to name it, even though the cells of
        // that column may be empty in a valid row.
        QTest::newRow("column missing")
            << QByteArray("匹配方式,关键词,回复内容,图片,大表情,优先级\r\n") << "缺少：动作";
    }

    void fileErrorsRefuseTheFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Library library;
        // These files can be read, so planImport() succeeds and the reason sits in the plan
        // itself. canApply() and apply() both have to honour it, since a caller might ask only one
        // of them.
        const RuleImportPlan plan = planFor(library, bytes);
        QVERIFY2(plan.fileError().contains(message), qPrintable(plan.fileError()));
        QVERIFY(!plan.canApply());
        QVERIFY(!plan.apply(*library.store, RuleImportPlan::Mode::AddNewOnly).ok());
        QCOMPARE(library.store->count(), 0);
    }

    // New rows, rows whose first keyword a stored rule has (replaced only when asked), and
    // rows whose keyword is part of a stored rule without one to replace (skipped).
    void theTwoChoices_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("add new only") << false;
        QTest::newRow("add and replace") << true;
    }

    void theTwoChoices() {
        QFETCH(bool, replace);
        Library library;
        // Two rules begin with the keyword 价格 and the third is 发货, which sets up a row that
        // replaces two rules at once and a row that merely overlaps.
        fill(library,
             {makeRule("包含", "价格#多少钱", "旧价", 300), makeRule("精准", "发货", "今天发", 200),
              makeRule("包含", "价格#贵不贵", "也旧", 100)});
        // Row 2 shares its first keyword 价格 with two stored rules and replaces both. Row 3 is new.
        // In row 4 the keyword 发 is part of 发货 but is not the first keyword of a stored rule, so
        // there is nothing to replace and it is skipped in either mode.
        const RuleImportPlan plan = planFor(library, kHeader + "包含,价格#便宜点,新价,,,,300\r\n"
                                                               "包含,退货,七天无理由,,,,50\r\n"
                                                               "包含,发,何时发,,,,50\r\n");
        QVERIFY(plan.canApply());
        QCOMPARE(plan.count(ImportRow::New), 1);
        QCOMPARE(plan.count(ImportRow::Replaces), 1);
        QCOMPARE(plan.count(ImportRow::Overlaps), 1);
        QCOMPARE(plan.rows().at(0).replaces.size(), 2); // both rules starting with 价格
        QVERIFY(plan.reportLines().join('\n').contains("第 4 行：关键词“发”已包含在已有规则中"));
        // ... and names the rule that blocks it.
        QCOMPARE(plan.rows().at(2).blockingRule, QStringLiteral("发货"));
        QVERIFY(plan.reportLines().join('\n').contains("该规则的关键词：发货"));

        QSignalSpy changed(library.store.get(), &RuleStore::rulesChanged);
        const auto mode =
            replace ? RuleImportPlan::Mode::AddAndReplace : RuleImportPlan::Mode::AddNewOnly;
        // With replacement rows 2 and 3 are written, without it row 3 alone. The plan can tell the
        // number before anything is written.
        QCOMPARE(plan.rulesWritten(mode), replace ? 2 : 1);
        const Status applied = plan.apply(*library.store, mode);
        QVERIFY2(applied.ok(), qPrintable(applied.error()));
        QCOMPARE(changed.count(), 1);
        QStringList keywords;
        for (const Rule& r : library.store->rules())
            keywords << r.keywords;
        // The rules come back by falling priority. Replacing leaves 300, 200 and 50; adding alone
        // leaves the old 300, 200 and 100 with the new 50 at the end.
        if (replace)
            QCOMPARE(keywords, QStringList({"价格#便宜点", "发货", "退货"}));
        else
            QCOMPARE(keywords, QStringList({"价格#多少钱", "发货", "价格#贵不贵", "退货"}));
        const RuleDictionary& dictionary = library.store->dictionary();
        // The dictionary is what the matcher searches, so it has to follow the store in both
        // directions: the replaced keyword text is gone and the added one is there.
        QCOMPARE(dictionary.size(), keywords.size());
        QCOMPARE(dictionary.contains("价格#多少钱"), !replace);
        QVERIFY(dictionary.contains("退货"));
    }

    // Whether a keyword counts as in use is the editor's duplicate check: part of a stored
    // keyword text, ASCII letters without case, "%" and "_" as wildcards.
    void overlapIsTheEditorsDuplicateCheck_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("inUse");
        // The stored keyword texts are VIP会员#价格, a%bc, xyz and ärger. The search runs over the
        // whole text, so a hit may lie in the middle of a keyword or in the second one.
        QTest::newRow("other case") << "vip" << true;
        QTest::newRow("part of a keyword") << "ip会" << true;
        QTest::newRow("second keyword") << "价" << true;
        // The percent sign of the new keyword matches any run of characters, so a%c finds the
        // stored a%bc; in the same way x_z finds xyz.
        QTest::newRow("percent") << "a%c" << true;
        QTest::newRow("underscore") << "x_z" << true;
        // Wildcards count in the new keyword only. The percent sign in the stored a%bc is an
        // ordinary character, so ABC does not match it.
        QTest::newRow("letters of a wildcard text") << "ABC" << false;
        QTest::newRow("unknown") << "不在" << false;
        // Folding the case covers A to Z alone, as with LIKE in SQLite, so Ä and ä remain
        // different letters.
        QTest::newRow("non-ASCII case stays") << "ÄRGER" << false;
    }

    void overlapIsTheEditorsDuplicateCheck() {
        QFETCH(QString, keyword);
        QFETCH(bool, inUse);
        Library library;
        fill(library, {makeRule("包含", "VIP会员#价格", "a", 1), makeRule("包含", "a%bc", "b", 1),
                       makeRule("包含", "xyz", "c", 1), makeRule("包含", "ärger", "d", 1)});
        // The store's own check and the plan have to agree, otherwise the import would let in what
        // the editor refuses or the other way round.
        QCOMPARE(library.store->firstKeywordInUse(keyword).has_value(), inUse);
        // The keyword under test comes second, behind 新词, which no stored rule has. A row replaces
        // a rule through its first keyword, so this row can be either new or overlapping but not a
        // replacement.
        const RuleImportPlan plan =
            planFor(library, kHeader + "包含,新词#" + keyword.toUtf8() + ",回复,,,,1\r\n");
        QCOMPARE(plan.rows().size(), 1);
        QCOMPARE(plan.rows().at(0).kind, inUse ? ImportRow::Overlaps : ImportRow::New);
        // The skipped row names the stored rule that holds the keyword, wildcards included.
        const QString blocking = plan.rows().at(0).blockingRule;
        QCOMPARE(!blocking.isEmpty(), inUse);
        if (inUse) {
            // A keyword with a wildcard need not appear literally in the rule it matches: x_z is
            // not part of xyz. Those cases are let through here, and the message is still checked
            // for the name of the rule.
            QVERIFY(blocking.toLower().contains(keyword.toLower()) || keyword.contains('%') ||
                    keyword.contains('_'));
            QVERIFY(RuleImportPlan::describe(plan.rows().at(0)).contains(blocking));
        }
    }

    // The blocking rule is the first one the matcher tries that holds the keyword; a long
    // keyword text is shortened in the message.
    void overlapNamesTheBlockingRule() {
        Library library;
        // Forty characters before the # push the keyword that matters beyond the 30 the message
        // shows. The plan keeps the full text; the shortening belongs to describe().
        const QString longKeywords = QString(40, QChar(u'长')) + "#包邮吗";
        fill(library,
             {makeRule("包含", "发货#快递", "a", 5), makeRule("包含", "什么时候发货", "b", 50),
              makeRule("包含", longKeywords, "c", 1)});
        // 发货时间 contains the stored 发货 but is not contained in any stored text, and the check looks
        // one way only, so the row is new. 发货 is the first keyword of a stored rule and replaces
        // it, although 什么时候发货 contains it too. 包邮 is found inside 包邮吗 and overlaps.
        const RuleImportPlan plan =
            planFor(library, kHeader + "包含,发货时间,回复,,,,1\r\n包含,发货,回复,,,,1\r\n"
                                       "包含,包邮,回复,,,,1\r\n");
        QCOMPARE(plan.rows().size(), 3);
        QCOMPARE(plan.rows().at(0).kind, ImportRow::New);
        QCOMPARE(plan.rows().at(1).kind, ImportRow::Replaces); // its first keyword: replaced
        const ImportRow& skipped = plan.rows().at(2);
        QCOMPARE(skipped.kind, ImportRow::Overlaps);
        QCOMPARE(skipped.blockingRule, longKeywords);
        QCOMPARE(RuleImportPlan::describe(skipped),
                 "第 4 行：关键词“包邮”已包含在已有规则中（该规则的关键词：" +
                     QString(30, QChar(u'长')) + "…），跳过");
        // The keywords of a row are tried in their own order. 发 would also match 什么时候发货, which has
        // the higher priority, but 快递 comes first in the row and decides which rule is named.
        const RuleImportPlan shipping =
            planFor(library, kHeader + "包含,时候,回复,,,,1\r\n包含,快递#发,回复,,,,1\r\n");
        QCOMPARE(shipping.rows().at(0).blockingRule, QStringLiteral("什么时候发货"));
        // "快递" is found first, in the rule that has it.
        QCOMPARE(shipping.rows().at(1).keywordInUse, QStringLiteral("快递"));
        QCOMPARE(shipping.rows().at(1).blockingRule, QStringLiteral("发货#快递"));
    }

    // A row the rule editor would refuse is refused with the editor's own words: a reply
    // holding "###" once shifted its rule's fields ("###双十二活动###" became a picture
    // reply, "全场包邮#" sent nothing), "在吗#" left an empty keyword.
    void rowsTheEditorRefusesAreRefusedInItsWords_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("reason");
        // Fields are joined by ### elsewhere, so such a text inside a reply, or a # at its end
        // that would run into the next separator, moves the fields behind it.
        const QString shifts = QStringLiteral("回复内容不能含有“###”，也不能以“#”结尾！");
        QTest::newRow("reply holding ###")
            << QByteArray("包含,活动,###双十二活动###,,,,5") << shifts;
        QTest::newRow("reply ending in #") << QByteArray("包含,包邮,全场包邮#,,,,5") << shifts;
        QTest::newRow("picture ending in #")
            << QByteArray("包含,图,,a.jpg#,,,5")
            << QStringLiteral("图片“a.jpg#”在 img 文件夹中不存在"); // the import's own check first
        // A # at the end leaves an empty part after it. The doubled case below has empty parts at
        // the start and at the end, and still gets one message.
        QTest::newRow("empty keyword part")
            << QByteArray("精准,在吗#,在的,,,,5")
            << QStringLiteral(
                   "关键词中有空的关键词：开头和结尾不要加“#”，两个关键词之间只用一个“#”！");
        QTest::newRow("doubled #") << QByteArray("包含,#退换##,换货,,,,50")
                                   << QStringLiteral("关键词中有空的关键词：开头和结尾不要加“#”，"
                                                     "两个关键词之间只用一个“#”！");
        // 0 and 1000 are the nearest values outside the permitted range of 1 to 999, so a limit
        // that is off by one would show.
        QTest::newRow("priority 0")
            << QByteArray("包含,零,r,,,,0") << QStringLiteral("请输入一个有效值在 1 - 999 之间！");
        QTest::newRow("priority 1000") << QByteArray("包含,千,r,,,,1000")
                                       << QStringLiteral("请输入一个有效值在 1 - 999 之间！");
    }
    void rowsTheEditorRefusesAreRefusedInItsWords() {
        QFETCH(QByteArray, row);
        QFETCH(QString, reason);
        Library library;
        fill(library, {makeRule("包含", "已有", "在", 100)});
        const QStringList before = library.storedRows();
        // The row under test is row 2, and a valid row follows it to show that a refusal does not
        // spill over to its neighbour.
        const RuleImportPlan plan = planFor(library, kHeader + row + "\r\n包含,好的,回复,,,,5\r\n");
        QCOMPARE(plan.rows().size(), 2);
        QCOMPARE(plan.rows().at(0).kind, ImportRow::Invalid);
        // The whole list is compared, so a second complaint about the same row would fail the test
        // just as a different wording would.
        QCOMPARE(plan.rows().at(0).problems, QStringList{reason});
        QCOMPARE(plan.rows().at(1).kind, ImportRow::New);
        QVERIFY(plan.reportLines().contains("第 2 行：" + reason));
        // The good row 3 is not written either, and the stored rows stay as they were.
        QVERIFY(!plan.apply(*library.store, RuleImportPlan::Mode::AddAndReplace).ok());
        QCOMPARE(library.storedRows(), before);
    }

    // A row the database refuses half-way (a trigger stands in for a full disk or a broken
    // row): the rows before it are taken back, replaced rules stay, pictures brought by the
    // import are removed again, the dictionary is untouched and nobody is told of a change.
    void aFailureHalfWayLeavesTheLibraryAsItWas() {
        Library library;
        fill(library, {makeRule("包含", "价格", "旧价", 300), makeRule("精准", "发货", "今天", 1)});
        // The trigger is created on the store's own connection and raises an error when the
        // keyword 坏 is inserted. Planning does not insert anything, so the failure comes during
        // apply() and not before.
        QSqlQuery trigger(library.store->database());
        QVERIFY(trigger.exec("CREATE TRIGGER refuse BEFORE INSERT ON rules WHEN NEW.sKey='坏' "
                             "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        const QStringList before = library.storedRows();
        // Taken before the import, since the first row is going to replace this very rule.
        const RuleFields dictionaryBefore = library.store->dictionary().fields("价格");

        {
            ZipWriter package(library.path("rules-图片.zip"));
            package.addFile("img/新图.jpg", kJpeg);
            QVERIFY(package.close());
        }
        // Each row has its part: the first replaces a stored rule, the second brings a picture,
        // the third fails and the fourth is not reached. Undoing the import therefore has to
        // restore a deleted rule, remove an added one and delete a file.
        const RuleImportPlan plan = planFor(library, kHeader + "包含,价格,新价,,,,300\r\n"
                                                               "包含,退货,七天,新图.jpg,,,50\r\n"
                                                               "包含,坏,这一行写不进去,,,,50\r\n"
                                                               "包含,最后,不会到这里,,,,50\r\n");
        QVERIFY(plan.canApply());
        QSignalSpy changed(library.store.get(), &RuleStore::rulesChanged);
        // Replacing is needed here, because with the other mode the first row would be skipped and
        // no old rule would be at risk.
        const Status applied = plan.apply(*library.store, RuleImportPlan::Mode::AddAndReplace);
        const QString error = applied.error();
        QVERIFY(!applied.ok());
        // The message has to carry both the assurance that the rules are unchanged and the reason
        // given by the database.
        QVERIFY2(error.contains("规则库未改变") && error.contains("disk full"), qPrintable(error));
        // The signal may be sent only after the commit; a listener told earlier would have read
        // rules that are then taken back.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(library.storedRows(), before);
        QCOMPARE(library.store->dictionary().size(), 2);
        QCOMPARE(library.store->dictionary().fields("价格"), dictionaryBefore);
        // Files take no part in a database transaction, so the import has to delete the unpacked
        // picture itself.
        QCOMPARE(library.imgFiles(), QStringList());

        // Opened afresh, the database holds the same.
        library.open();
        QCOMPARE(library.storedRows(), before);
    }

    // A picture that would overwrite a different one already in img/ is an invalid row; the
    // same picture is simply used.
    void aPictureIsNeverOverwritten() {
        Library library;
        // a.jpg is the same in the folder and in the package, b.jpg differs in its last bytes, so
        // a comparison by name or by the start of the file would not tell them apart.
        library.addPicture("a.jpg", kJpeg);
        library.addPicture("b.jpg", kJpeg + "old");
        {
            ZipWriter package(library.path("rules-图片.zip"));
            package.addFile("img/a.jpg", kJpeg);
            package.addFile("img/b.jpg", kJpeg + "new");
            QVERIFY(package.close());
        }
        const RuleImportPlan plan =
            planFor(library, kHeader + "包含,甲,,a.jpg,,,1\r\n包含,乙,,b.jpg,,,1\r\n");
        // The row for a.jpg stays valid and uses the picture that is there. The conflict over
        // b.jpg is found while planning, before the import could touch the file.
        QCOMPARE(plan.count(ImportRow::New), 1);
        QCOMPARE(plan.count(ImportRow::Invalid), 1);
        QVERIFY(plan.reportLines().join('\n').contains(
            "第 3 行：图片“b.jpg”与 img 文件夹中已有的同名图片不同"));
        QCOMPARE(readFile(library.path("img/b.jpg")), kJpeg + "old");
    }

    // Packages that reach outside img/ or are too large are refused as a whole, before
    // anything is written.
    void hostilePackagesAreRefused_data() {
        // The kind decides how the entry is put into the archive: as an ordinary file, as a
        // symbolic link or as a file one byte over the size limit.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("dot dot") << QByteArray("../evil.jpg") << "file"
                                 << "不在 img/ 中";
        // The name starts with img/ and still leads out of it, so looking at the prefix alone is
        // not enough.
        QTest::newRow("dot dot inside img") << QByteArray("img/../evil.jpg") << "file"
                                            << "不在 img/ 中";
        QTest::newRow("absolute") << QByteArray("/tmp/evil.jpg") << "file"
                                  << "不在 img/ 中";
        // On Windows a backslash separates folders, so it cannot be treated as an ordinary
        // character of a file name.
        QTest::newRow("backslashes") << QByteArray("img\\..\\evil.jpg") << "file"
                                     << "不在 img/ 中";
        // Pictures lie directly in img/, and a rule names them without a folder, so a folder below
        // it is refused as well.
        QTest::newRow("folder below img") << QByteArray("img/sub/evil.jpg") << "file"
                                          << "不在 img/ 中";
        QTest::newRow("hidden name") << QByteArray("img/.evil") << "file"
                                     << "不在 img/ 中";
        QTest::newRow("outside img") << QByteArray("data.db") << "file"
                                     << "不在 img/ 中";
        // The name is harmless here and the entry type is the danger: once unpacked, the link
        // would lead to a file outside the library.
        QTest::newRow("link") << QByteArray("img/link.jpg") << "link"
                              << "链接";
        QTest::newRow("too large") << QByteArray("img/big.jpg") << "large"
                                   << "超过 20 MB";
    }

    void hostilePackagesAreRefused() {
        QFETCH(QByteArray, name);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Library library;
        {
            ZipWriter package(library.path("rules-图片.zip"));
            package.addFile("img/ok.jpg", kJpeg);
            // The permitted size comes from PicturePackage itself, so the test stays at one byte
            // above the limit if the limit is changed. The content is generated, which saves
            // holding the whole picture in this function.
            if (kind == "link")
                package.addSymlink(name, "/etc/passwd");
            else if (kind == "large")
                package.addGeneratedFile(name, PicturePackage::kMaxPictureBytes + 1,
                                         [](char* buffer, qint64, qint64 length) {
                                             memset(buffer, 'x', size_t(length));
                                         });
            else
                package.addFile(name, kJpeg);
            QVERIFY(package.close());
        }
        // The rule refers to ok.jpg, a valid entry, and not to the bad one. The package has to be
        // refused all the same, so the check covers entries that no rule asks for.
        writeFile(library.path("rules.csv"), kHeader + "包含,甲,,ok.jpg,,,1\r\n");
        const auto planned =
            RuleExchange::planImport(library.path("rules.csv"), *library.store, library.dir());
        QVERIFY(!planned.ok());
        const QString error = planned.error();
        QVERIFY2(error.contains("不安全") && error.contains(message), qPrintable(error));
        QCOMPARE(library.imgFiles(), QStringList());
        QCOMPARE(library.store->count(), 0);
        // These are the two places where the entries would land if their names were followed:
        // beside the img folder for the relative ones, and under /tmp for the absolute one.
        QVERIFY(!QFile::exists(library.path("evil.jpg")));
        QVERIFY(!QFile::exists("/tmp/evil.jpg"));
    }

    // Workbooks as other programs write them: inline strings, rich text runs with phonetic
    // guides, numbers stored as "1E2", a skipped row, a line break written as _x000D_ and LF.
    void readsWorkbooksOfOtherWriters() {
        Library library;
        const QString path = library.path("other.xlsx");
        {
            ZipWriter book(path);
            // The sheet is found in two steps: the workbook names the relationship rId7, and the
            // relationship names the file, relative to xl/. The sheet is called first.xml, so a
            // reader that simply opened sheet1.xml would not find it.
            book.addFile("xl/workbook.xml",
                         "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
                         "2006/relationships\"><sheets><sheet name=\"规则\" sheetId=\"1\" "
                         "r:id=\"rId7\"/></sheets></workbook>");
            book.addFile("xl/_rels/workbook.xml.rels",
                         "<Relationships><Relationship Id=\"rId7\" Target=\"worksheets/"
                         "first.xml\"/></Relationships>");
            // Cells refer to these strings by position from 0. Entry 1 is made of two runs that
            // join to 价格 with a trailing blank, while its phonetic guide jia must not get into the
            // text. Entry 2 writes a carriage return as an escape before the line feed, and the
            // two together count as one line break.
            book.addFile("xl/sharedStrings.xml",
                         "<sst><si><t>关键词</t></si><si><r><t>价</t></r><r><t "
                         "xml:space=\"preserve\">格 </t></r><rPh><t>jia</t></rPh></si>"
                         "<si><t>一行_x000D_\n二行</t></si></sst>");
            // Row 2 does not exist, and row 3 has no cells for columns D and F. Cells therefore
            // have to be placed by their references: counting them in order would put the 3 from
            // column E into the picture column.
            QByteArray sheet =
                "<worksheet><sheetData>"
                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>匹配方式</t></is></c>"
                "<c r=\"B1\" t=\"s\"><v>0</v></c>"
                "<c r=\"C1\" t=\"inlineStr\"><is><t>回复内容</t></is></c>"
                "<c r=\"D1\" t=\"inlineStr\"><is><t>图片</t></is></c>"
                "<c r=\"E1\" t=\"inlineStr\"><is><t>大表情</t></is></c>"
                "<c r=\"F1\" t=\"inlineStr\"><is><t>动作</t></is></c>"
                "<c r=\"G1\" t=\"inlineStr\"><is><t>优先级</t></is></c></row>"
                "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>包含</t></is></c>"
                "<c r=\"B3\" t=\"s\"><v>1</v></c><c r=\"C3\" t=\"s\"><v>2</v></c>"
                "<c r=\"E3\"><v>3</v></c><c r=\"G3\"><v>1E2</v></c></row>"
                "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>天</t></is></c>"
                "<c r=\"B4\" t=\"inlineStr\"><is><t>x</t></is></c>"
                "<c r=\"C4\" t=\"inlineStr\"><is><t>y</t></is></c></row>"
                "</sheetData></worksheet>";
            book.addFile("xl/worksheets/first.xml", sheet);
            QVERIFY(book.close());
        }
        const auto planned = RuleExchange::planImport(path, *library.store, library.dir());
        QVERIFY2(planned.ok(), qPrintable(planned.error()));
        const RuleImportPlan& plan = planned.value();
        // The skipped row 2 yields no entry, so the rows 3 and 4 are at index 0 and 1.
        QCOMPARE(plan.rows().size(), 2);
        // The priority 1E2 is read as 100, and the emoji number 3 is taken from a numeric cell as
        // the text 3. The blank after 价格 is trimmed.
        QCOMPARE(exchanged(plan.rows().at(0).rule),
                 exchanged(makeRule("包含", "价格", "一行\\n二行", 100, {}, "3")));
        // The number comes from the sheet and not from counting rows, which would give 3 here.
        QCOMPARE(plan.rows().at(1).line, 4);
        QVERIFY(plan.rows().at(1).problems.join("").contains("匹配方式“天”未知"));
    }

    void aBrokenWorkbookIsReported() {
        Library library;
        // The extension promises a workbook but the content is no archive, so opening it has to
        // fail with a message about the file and not about columns that could not be found.
        writeFile(library.path("broken.xlsx"), "not a zip at all");
        const auto planned =
            RuleExchange::planImport(library.path("broken.xlsx"), *library.store, library.dir());
        QVERIFY(!planned.ok());
        const QString error = planned.error();
        QVERIFY2(error.contains("不是有效的 Excel 文件"), qPrintable(error));
    }
};

// No window is opened, so a QCoreApplication is enough for the SQL and file work. The include
// below supplies the moc code for the class defined in this .cpp file.
QTEST_GUILESS_MAIN(RuleExchangeTest)
#include "test_rule_exchange.moc"

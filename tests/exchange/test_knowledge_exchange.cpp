// The knowledge base's spreadsheet rows: what a row becomes, and the rows that refuse the whole
// file, each named by its row number.

#include "knowledge_exchange.h"

#include <QTest>

using namespace kelvarin;
using namespace kelvarin::exchange;

namespace {

// Numbers the rows from 1 as a spreadsheet does, so the first list, normally the header, is row 1.
SheetRows rowsOf(const QVector<QStringList>& cells) {
    SheetRows rows;
    for (int i = 0; i < cells.size(); ++i)
        rows.append({i + 1, cells[i]});
    return rows;
}

// The bad rows below give their cells in this order, so the date is the sixth cell and the stage
// the fifth.
const QStringList kHeader = {"问题", "答案", "图片", "商品ID", "阶段", "有效期至"};

} // namespace

// The rows are built in memory and handed straight to KnowledgeExchange, so these tests touch no
// file, encoding or database.
class KnowledgeExchangeTest : public QObject {
    Q_OBJECT

private slots:
    // Columns are found by their names in any order; phrasings split on line breaks, goods on
    // either comma; an optional column may be missing.
    void readsARow() {
        // The goods cell mixes a full-width and an ASCII comma and ends with an empty part, which
        // is dropped: two ids remain. The blank line between the phrasings goes the same way, and
        // blanks around the answer are trimmed.
        const Result<QVector<KnowledgeEntry>> read = KnowledgeExchange::entriesOf(rowsOf(
            {{"有效期至", "商品ID", "答案", "问题", "阶段"},
             {"2031-06-30", "1001，1002, ", " 99元 ", "活动价多少\r\n\n 现在多少钱", "售中"}}));
        QVERIFY2(read.ok(), qPrintable(read.error()));
        QCOMPARE(read.value().size(), 1);
        const KnowledgeEntry& e = read.value().first();
        QCOMPARE(e.questions, (QStringList{"活动价多少", "现在多少钱"}));
        QCOMPARE(e.answer, QStringLiteral("99元"));
        QCOMPARE(e.goodsIds, (QStringList{"1001", "1002"}));
        QCOMPARE(e.stage, QStringLiteral("售中"));
        QCOMPARE(e.validUntil, QDate(2031, 6, 30));
        // The sheet has no picture column, which leaves the field empty instead of refusing the
        // file.
        QVERIFY(e.picture.isEmpty());
        // And back: the cells a row is written with.
        QCOMPARE(KnowledgeExchange::cellsOf(e), (QStringList{"活动价多少\n现在多少钱", "99元", "",
                                                             "1001,1002", "售中", "2031-06-30"}));
    }

    void refusesTheFile_data() {
        QTest::addColumn<QStringList>("badRow");
        QTest::addColumn<QString>("reason");
        // The thirtieth of February has the right parts but is no date, and the message has to
        // quote the cell.
        QTest::newRow("date") << QStringList{"包邮吗", "包邮", "", "", "", "2024-2-30"}
                              << "2024-2-30";
        QTest::newRow("date written another way")
            << QStringList{"包邮吗", "包邮", "", "", "", "2024/06/01"} << "YYYY-MM-DD";
        QTest::newRow("stage") << QStringList{"包邮吗", "包邮", "", "", "售中后", ""} << "阶段";
        // A blank counts as no answer, since cells are trimmed before they are checked.
        QTest::newRow("no answer") << QStringList{"包邮吗", " ", "", "", "", ""} << "请填写答案";
        QTest::newRow("no phrasing") << QStringList{"", "包邮", "", "", "", ""} << "问法";
        QTest::newRow("greeting only") << QStringList{"你好！", "包邮", "", "", "", ""} << "问候语";
    }

    void refusesTheFile() {
        QFETCH(QStringList, badRow);
        QFETCH(QString, reason);
        // The bad row stands between two good ones. As row 3 it shows that the number is the
        // sheet's own, header included, and that neither good neighbour rescues the file.
        const Result<QVector<KnowledgeEntry>> read =
            KnowledgeExchange::entriesOf(rowsOf({kHeader,
                                                 {"多久发货", "48小时内", "", "", "", ""},
                                                 badRow,
                                                 {"能开发票吗", "可以", "", "", "", ""}}));
        QVERIFY(!read.ok());
        QVERIFY2(read.error().startsWith("第 3 行") && read.error().contains(reason),
                 qPrintable(read.error()));
    }

    void refusesAFileWithoutItsColumns() {
        // The second column is called 回复 instead of 答案. The message names the column that was
        // looked for.
        const Result<QVector<KnowledgeEntry>> read =
            KnowledgeExchange::entriesOf(rowsOf({{"问题", "回复"}, {"包邮吗", "包邮"}}));
        QVERIFY(!read.ok());
        QVERIFY2(read.error().contains("缺少“答案”列"), qPrintable(read.error()));
        // Without any row there is no header to read, which is an error and not an empty knowledge
        // base.
        QVERIFY(!KnowledgeExchange::entriesOf({}).ok());
    }
};

QTEST_GUILESS_MAIN(KnowledgeExchangeTest)
#include "test_knowledge_exchange.moc"

// Files that cannot lie and imports that cannot run away: exports onto a full disk, short
// writes, and CSV and XLSX files that are damaged, oversized or hostile.

#include "csv_codec.h"
#include "exchange_fixture.h"
#include "full_disk.h"
#include "picture_package.h"
#include "rule_exchange.h"
#include "whole_file.h"
#include "zip_writer.h"

#include <QBuffer>
#include <QStringEncoder>

#include <algorithm>

#include <sys/stat.h>

using namespace kelvarin;
using namespace kelvarin::exchange;
using namespace kelvarin::test;
using kelvarin::testing::ZipWriter;

namespace {

// Row numbers in the expected messages count this header as row 1, so a file made of the header,
// one good row and one damaged row is refused at row 3.
const QByteArray kHeader = "匹配方式,关键词,回复内容,图片,大表情,动作,优先级\r\n";

// A device that takes at most `step` bytes a call and fails once `capacity` is reached.
class NarrowDevice : public QBuffer {
public:
    // The two limits work apart from each other: a large capacity with a small step tests
    // continuation, a small capacity tests the failure. The step has to be above zero for a write
    // to get anywhere.
    NarrowDevice(qint64 step, qint64 capacity) : m_step(step), m_capacity(capacity) {}

protected:
    // QIODevice::write() ends up here. The room left is taken from the size of the buffer, which
    // equals the bytes accepted so far as long as the data is written from front to back. At the
    // limit the error string is set before -1 is returned, because the caller can read the reason
    // from the device only after the failed call.
    qint64 writeData(const char* data, qint64 size) override {
        const qint64 room = m_capacity - buffer().size();
        if (room <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        // The smallest of the three limits wins. With a step of 7 and a capacity of 5000, 714
        // calls take 7 bytes each, 4998 together, the next takes the last 2, and the one after
        // that fails.
        return QBuffer::writeData(data, std::min({size, m_step, room}));
    }

private:
    qint64 m_step;
    qint64 m_capacity;
};

// The Result is handed back unopened, so a test can look at either side of it: the error of a
// refused file or the plan of an accepted one.
Result<RuleImportPlan> planOf(Library& library, const QString& name) {
    return RuleExchange::planImport(library.path(name), *library.store, library.dir());
}

// Builds a sheet whose row 1 holds the seven column names as inline strings, so the workbook needs
// no shared string table. The caller's rows are pasted in unchanged and should start at row 2.
QByteArray sheetXml(const QByteArray& rows) {
    return "<worksheet><sheetData>"
           "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>匹配方式</t></is></c>"
           "<c r=\"B1\" t=\"inlineStr\"><is><t>关键词</t></is></c>"
           "<c r=\"C1\" t=\"inlineStr\"><is><t>回复内容</t></is></c>"
           "<c r=\"D1\" t=\"inlineStr\"><is><t>图片</t></is></c>"
           "<c r=\"E1\" t=\"inlineStr\"><is><t>大表情</t></is></c>"
           "<c r=\"F1\" t=\"inlineStr\"><is><t>动作</t></is></c>"
           "<c r=\"G1\" t=\"inlineStr\"><is><t>优先级</t></is></c></row>" +
           rows + "</sheetData></worksheet>";
}

// Fills columns A to C and leaves the other four out. The keyword is not escaped on purpose:
// markup such as an entity has to reach the XML reader as it is. The line number goes into the row
// and into its cell references alike, so the two agree even when the number is absurd.
QByteArray ruleRow(int line, const QByteArray& keyword) {
    const QByteArray n = QByteArray::number(line);
    return "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>包含</t></is></c>" +
           "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>" + keyword + "</t></is></c>" + "<c r=\"C" +
           n + "\" t=\"inlineStr\"><is><t>回复</t></is></c></row>";
}

// The book holds a single sheet part, with no workbook part, relationships or shared strings.
// Tests that rely on a shared string being absent depend on that. The function returns void
// because QVERIFY leaves it with a bare return.
void writeBook(const QString& path, const QByteArray& sheet) {
    ZipWriter book(path);
    book.addFile("xl/worksheets/sheet1.xml", sheet);
    QVERIFY(book.close());
}

} // namespace

// Qt Test runs the private slots; a slot ending in _data supplies the rows for the slot of the
// same name, which then runs once per row. Tests that need a library create it as a local, so no
// rule or picture carries over from one run to the next.
class HardeningTest : public QObject {
    Q_OBJECT

private slots:
    // Every byte reaches the device however little each write takes; when it takes none,
    // the failure says why in Chinese.
    void shortWritesAreContinued() {
        // The length of 100003 is no multiple of 7: 14286 full writes carry 100002 bytes and one
        // more write carries the last byte. The different ending makes a lost or repeated tail
        // visible among the equal letters.
        const QByteArray data = QByteArray(100000, 'a') + "end";
        // About a million bytes of capacity is far more than the data needs, so the step is the
        // one limit in play here.
        NarrowDevice roomy(7, 1 << 20);
        QVERIFY(roomy.open(QIODevice::WriteOnly));
        QVERIFY(WholeFile::writeAll(roomy, data).ok());
        QCOMPARE(roomy.data(), data);

        // Here the device fills up after 5000 of the 100003 bytes, so the failure comes in the
        // middle of the loop, after many writes that succeeded.
        NarrowDevice cramped(7, 5000);
        QVERIFY(cramped.open(QIODevice::WriteOnly));
        const Status status = WholeFile::writeAll(cramped, data);
        QVERIFY(!status.ok());
        // The device reports its reason in English, so this wording has to come from writeAll()
        // and not straight from the error string.
        QVERIFY2(status.error().contains(QStringLiteral("系统错误")), qPrintable(status.error()));
    }

    // Onto a full disk every export fails with the disk's reason, and the file that was
    // there before is left as it was.
    void exportsOnAFullDisk_data() {
        // The file name chooses both the format and the scenario: 图片.csv is compared by name in
        // the test and switches it to the picture package.
        QTest::addColumn<QString>("fileName");
        QTest::newRow("csv") << "规则.csv";
        QTest::newRow("xlsx") << "规则.xlsx";
        QTest::newRow("picture package") << "图片.csv";
    }

    void exportsOnAFullDisk() {
        QFETCH(QString, fileName);
        FullDisk disk;
        // Mounting needs rights that a build machine may not grant. The test is then skipped
        // instead of failing for a reason that has nothing to do with exports.
        if (!disk.isReady())
            QSKIP("mounting a small tmpfs is not allowed here");
        Library library;
        const bool pictures = fileName == QStringLiteral("图片.csv");
        if (pictures) {
            // One rule keeps the table tiny while its picture is large, so the package is the file
            // that has to run out of room.
            library.addPicture("big.jpg", jpegBytes(64 * 1024));
            QVERIFY(library.store->addRule(makeRule("包含", "图", "", 1, "big.jpg")) > 0);
        } else {
            // Two thousand rules with different keywords make the table itself too big for the
            // disk.
            QVector<Rule> rules;
            for (int i = 0; i < 2000; ++i)
                rules.append(
                    makeRule("包含", QStringLiteral("关键词%1").arg(i), "一条不太短的回复内容", 1));
            QVERIFY(library.store->replaceRules({}, rules)); // one transaction: quick
        }
        // The file under watch is the one that cannot be finished: the package when pictures are
        // exported, otherwise the table.
        const QString target =
            pictures ? PicturePackage::packagePathFor(disk.path(fileName)) : disk.path(fileName);
        // The old content is put there before the export. An export that opened the target
        // directly would already have truncated it by the time the disk filled up.
        writeFile(target, "old");
        const auto exported =
            RuleExchange::exportRules(*library.store, disk.path(fileName), library.dir());
        QVERIFY(!exported.ok());
        QVERIFY2(exported.error().contains(QStringLiteral("磁盘空间不足")),
                 qPrintable(exported.error()));
        QCOMPARE(readFile(target), QByteArray("old"));
        // No temporary file is left behind.
        QStringList left = disk.files();
        // Both permitted names are taken out: the table, which may or may not exist beside a
        // failed package, and the target. For the plain formats they are the same name and the
        // second removal finds nothing. Whatever remains would be a temporary file.
        left.removeAll(fileName);
        left.removeAll(QFileInfo(target).fileName());
        QCOMPARE(left, QStringList());
    }

    // Whatever breaks a CSV file refuses all of it, naming the row.
    void csvFilesAreReadWhollyOrRefused_data() {
        // The damaged row follows a header and a good row, so a reader that kept what it had
        // parsed before the damage would wrongly accept row 2. The UTF-16 case stands apart: it is
        // refused for its encoding and names no row.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray ok = kHeader + "包含,好,回复,,,,1\r\n";
        // The open quote swallows the line break and the good row behind it, up to the end of the
        // file. The message still has to name row 3, where the quote began, and not the place
        // where the text ran out.
        QTest::newRow("quote never closed") << ok + "包含,\"坏,回复,,,,1\r\n包含,后,回复,,,,1\r\n"
                                            << "第 3 行：引号没有结束";
        QTest::newRow("quote inside a cell") << ok + "包含,a\"b,回复,,,,1\r\n"
                                             << "第 3 行：引号出现在一格的中间";
        QTest::newRow("text after a quote") << ok + "包含,\"a\"b,回复,,,,1\r\n"
                                            << "第 3 行：引号结束后还有文字";
        // The NUL is added as a QByteArray of length one, because a string literal containing it
        // would be cut off at that point.
        QTest::newRow("NUL") << ok + "包含,a" + QByteArray(1, '\0') + "b,回复,,,,1\r\n"
                             << "第 3 行含有空字符";
        // The mark FF FE is followed by eight UTF-16 units, four characters, a comma and three
        // more, which makes 16 bytes. utf16() gives them in the order of the host, which agrees
        // with this mark on a little-endian machine.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE", 2) +
                                       QByteArray(reinterpret_cast<const char*>(
                                                      QStringLiteral("匹配方式,关键词").utf16()),
                                                  16)
                                << "UTF-16";
        // The byte FF cannot occur in UTF-8 at all. Everything around it is valid, so the file is
        // still recognised as UTF-8 and the message can point to the row instead of calling the
        // encoding unknown.
        QTest::newRow("one bad byte in UTF-8") << ok + "包含,价\xFF格,回复,,,,1\r\n"
                                               << "文件是 UTF-8 编码，但第 3 行有无效的字节";
        // Two commas before b and 70 after it make 73 cells, nine more than the limit of 64.
        QTest::newRow("too many columns") << ok + "包含,a,b" + QByteArray(70, ',') + "x\r\n"
                                          << "第 3 行超过 64 列";
        QTest::newRow("cell too long") << ok + "包含,a," + QByteArray(40000, 'x') + ",,,,1\r\n"
                                       << "第 3 行有一格超过 32767 个字符";
    }

    // Planning has to fail as a whole, with no partial plan for the good row, and the store has to
    // stay empty.
    void csvFilesAreReadWhollyOrRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Library library;
        writeFile(library.path("rules.csv"), bytes);
        const auto plan = planOf(library, "rules.csv");
        QVERIFY(!plan.ok());
        QVERIFY2(plan.error().contains(message), qPrintable(plan.error()));
        QCOMPARE(library.store->count(), 0);
    }

    // Megabytes of empty lines are counted, not kept: the row after them has its number.
    void emptyLinesCostNothing() {
        Library library;
        const int blank = 4 * 1024 * 1024 / 2;
        writeFile(library.path("rules.csv"),
                  QByteArray(blank, '\n') + kHeader + QByteArray(blank, '\n') +
                      "包含,价格,十元,,,,1\r\n" + QByteArray(10000, '\n'));
        // readSheet() returns the header as a row too, so the rule is at index 1 here, while the
        // plan below leaves the header out and has it at index 0. The 10000 trailing line breaks
        // add no row to either.
        const auto rows = RuleExchange::readSheet(library.path("rules.csv"));
        QVERIFY2(rows.ok(), qPrintable(rows.error()));
        QCOMPARE(rows->size(), 2);
        QCOMPARE(rows->at(1).line, 2 * blank + 2);
        const auto plan = planOf(library, "rules.csv");
        QVERIFY(plan.ok());
        QCOMPARE(plan->count(ImportRow::New), 1);
        QCOMPARE(plan->rows().at(0).line, 2 * blank + 2);
    }

    // Damaged or hostile sheets: the XML reader's errors, row numbers and cell references
    // out of range are refused before anything is allocated for them.
    void xlsxFilesAreReadWhollyOrRefused_data() {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QString>("message");
        QByteArray rows;
        // Rows 2 to 1001 make a thousand good rules. The damage is placed at row 502, after 500
        // rules have been read, so accepting the part before it would show.
        for (int i = 2; i <= 1001; ++i)
            rows += ruleRow(i, "词" + QByteArray::number(i));
        const QByteArray whole = sheetXml(rows);
        const int cut = whole.indexOf("<row r=\"502\"");
        // Forty characters past the start of row 502 is just behind the opening bracket of a tag
        // in its first cell, so the text ends inside markup.
        QTest::newRow("cut short") << whole.left(cut + 40) << "XML 错误";
        QTest::newRow("garbage") << whole.left(cut) + "<<<>>>&&" + whole.mid(cut) << "XML 错误";
        // XML itself defines five entities and nbsp is not among them, so without a declaration it
        // is an error. The added row carries the number 502 a second time, but the reader meets
        // the entity first.
        QTest::newRow("unknown entity")
            << whole.left(cut) + ruleRow(502, "&nbsp;") + whole.mid(cut) << "XML 错误";
        // Two thousand million still fits a signed 32-bit integer, so catching overflow is not
        // enough: the number has to be held against the largest row a workbook can have, 1048576.
        QTest::newRow("row number beyond a workbook")
            << sheetXml(ruleRow(2, "a") + ruleRow(2000000000, "b")) << "行号“2000000000”无效";
        // This one does not fit 64 bits either, and the message has to quote it as written instead
        // of a wrapped value.
        QTest::newRow("row number overflowing")
            << sheetXml("<row r=\"99999999999999999999\"/>") << "行号“99999999999999999999”无效";
        QTest::newRow("row number going back")
            << sheetXml(ruleRow(5, "a") + ruleRow(3, "b")) << "行号“3”无效";
        // Column letters are a number in base 26. This many of them outgrow a 32-bit integer, so
        // the conversion has to notice that before the result is used as an index.
        QTest::newRow("column name overflowing")
            << sheetXml("<row r=\"2\"><c r=\"ZZZZZZZZZZZZZZ2\" t=\"inlineStr\"><is><t>x</t>"
                        "</is></c></row>")
            << "第 2 行的单元格位置“ZZZZZZZZZZZZZZ2”无效";
        // CA is column 3 * 26 + 1 = 79. The last permitted column, 64, is BL.
        QTest::newRow("column past the limit")
            << sheetXml("<row r=\"2\"><c r=\"CA2\" t=\"inlineStr\"><is><t>x</t></is></c></row>")
            << "第 2 行超过 64 列";
        QTest::newRow("shared string that is not there")
            << sheetXml("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>7</v></c></row>")
            << "第 2 行引用了不存在的共享字符串";
        // The escape _x0000_ stands for a NUL in workbook text. The replacements turn the inline
        // keyword into a plain value cell, so the escape is tested on that path too. They run
        // before sheetXml() adds the header, whose cells stay inline.
        QTest::newRow("NUL written as _x0000_")
            << sheetXml(ruleRow(2, "a_x0000_b")
                            .replace("inlineStr", "str")
                            .replace("<is><t>a_x0000_b</t></is>", "<v>a_x0000_b</v>"))
            << "第 2 行含有空字符";
    }

    void xlsxFilesAreReadWhollyOrRefused() {
        QFETCH(QByteArray, sheet);
        QFETCH(QString, message);
        Library library;
        writeBook(library.path("rules.xlsx"), sheet);
        const auto plan = planOf(library, "rules.xlsx");
        // If the file is accepted by mistake, the message says how many rows the plan holds. The
        // plan is touched only behind the ok() check, since a failed Result has none.
        QVERIFY2(!plan.ok(), plan.ok() ? qPrintable(QString::number(plan->rows().size())) : "");
        QVERIFY2(plan.error().contains(message), qPrintable(plan.error()));
        QCOMPARE(library.store->count(), 0);
    }

    // Within one file a keyword given twice is a refused row, and so is a packed picture
    // that is no JPEG whatever its name says.
    void withinOneFile() {
        Library library;
        {
            // The package is found by its name alone: the table's base name followed by -图片.zip,
            // in the same folder. It has to be closed before the plan is made, or the archive
            // would be incomplete.
            ZipWriter package(library.path("rules-图片.zip"));
            package.addFile("img/real.jpg", jpegBytes());
            package.addFile("img/fake.jpg", "GIF89a not a jpeg at all");
            package.addFile("img/cut.jpg", jpegBytes().left(40));
            QVERIFY(package.close());
        }
        // Keywords are split at the # sign, so rows 2 and 3 clash over 发货 although their full
        // texts differ. Row 2 came first and stays new, as does row 4 with its real picture; rows
        // 3, 5 and 6 are invalid.
        writeFile(library.path("rules.csv"), kHeader + "包含,价格#发货,回复,,,,1\r\n"
                                                       "包含,退货#发货,回复,,,,1\r\n"
                                                       "包含,图,,real.jpg,,,1\r\n"
                                                       "包含,假图,,fake.jpg,,,1\r\n"
                                                       "包含,半图,,cut.jpg,,,1\r\n");
        const auto plan = planOf(library, "rules.csv");
        QVERIFY2(plan.ok(), qPrintable(plan.error()));
        QCOMPARE(plan->count(ImportRow::New), 2);
        QCOMPARE(plan->count(ImportRow::Invalid), 3);
        const QString report = plan->reportLines().join(u'\n');
        for (const QString& line : {QStringLiteral("第 3 行：关键词“发货”与第 2 行重复"),
                                    QStringLiteral("第 5 行：图片包中的“fake.jpg”不是 JPG 图片"),
                                    QStringLiteral("第 6 行：图片包中的“cut.jpg”不是 JPG 图片")})
            QVERIFY2(report.contains(line), qPrintable(report));
        // The two good rows are held back with the three bad ones, and real.jpg is not unpacked
        // either.
        QVERIFY(!plan->apply(*library.store, RuleImportPlan::Mode::AddNewOnly).ok());
        QCOMPARE(library.store->count(), 0);
        QCOMPARE(library.imgFiles(), QStringList());
    }

    // What is not a readable table is told apart from what is not there.
    void missingAndSpecialFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "文件不存在";
        QTest::newRow("folder") << "folder"
                                << "这是一个文件夹";
        QTest::newRow("pipe") << "pipe"
                              << "这不是普通文件";
        QTest::newRow("device") << "device"
                                << "这不是普通文件";
    }

    void missingAndSpecialFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Library library;
        // The name is the same in each case and ends in .csv, so the kind of file decides the
        // outcome and not its extension. For the missing kind no branch below applies and nothing
        // is created.
        const QString path = library.path("rules.csv");
        // The type has to be checked before reading: opening a pipe that has no writer blocks, and
        // /dev/zero never comes to an end. The device is reached through a symbolic link, so the
        // check has to look at what the link points to.
        if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "device")
            QVERIFY(QFile::link("/dev/zero", path));
        const auto plan = planOf(library, "rules.csv");
        QVERIFY(!plan.ok());
        QVERIFY2(plan.error().contains(message), qPrintable(plan.error()));
    }

    // A file in another encoding is told apart from one without its header.
    void encodingIsNotAMissingHeader() {
        Library library;
        QStringEncoder gb18030("GB18030");
        QByteArray bytes = gb18030.encode(QString::fromUtf8(kHeader + "包含,价格,十元,,,,1\r\n"));
        // The Chinese text in GB18030 is not valid UTF-8, and these two bytes spoil it as GB18030
        // too. With no encoding left, the file has to be refused for that reason and not for
        // columns that could not be recognised.
        bytes.append("\x80\x20", 2); // no GB18030 character
        writeFile(library.path("rules.csv"), bytes);
        const auto plan = planOf(library, "rules.csv");
        QVERIFY(!plan.ok());
        QVERIFY2(plan.error().contains("文件编码无法识别"), qPrintable(plan.error()));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(HardeningTest)
#include "test_hardening.moc"

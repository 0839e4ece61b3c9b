// "Kelvarin --export-rules" and "--import-rules" run as the real program, in a folder of
// their own, with no display at all.

#include "activity_record.h"
#include "exchange_fixture.h"
#include "full_disk.h"
#include "knowledge_store.h"
#include "program_run.h"
#include "single_instance.h"

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// Seven columns, without the shop. A row such as 包含,价格,新价,,,,300 leaves picture, emoji and action
// empty and has 300 as its priority.
const QByteArray kHeader = "匹配方式,关键词,回复内容,图片,大表情,动作,优先级\r\n";

} // namespace

// The slots prepare a folder, run the program in it, check exit code and output, and mostly look
// at the files afterwards. Qt Test runs a slot once per row of its _data partner. The exit codes
// expected here are 0 for success, 1 for a failed export, a missing file or library, or a
// malformed knowledge file, 2 for invalid rule rows, 3 for a folder in use and 64 for wrong
// arguments.
class CommandTest : public QObject {
    Q_OBJECT

private slots:
    // Onto a full disk the command says why and exits with a failure; nothing claims a
    // file that is not whole, and the file that was there stays.
    void exportsFailOnAFullDisk_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("rules csv") << "--export-rules"
                                   << "规则.csv";
        QTest::newRow("rules xlsx") << "--export-rules"
                                    << "规则.xlsx";
        QTest::newRow("statistics") << "--export-stats"
                                    << "统计.csv";
    }

    void exportsFailOnAFullDisk() {
        QFETCH(QString, option);
        QFETCH(QString, fileName);
        const bool stats = option == "--export-stats";
        // With pages of 4096 bytes, "old" leaves no room for the statistics and one page for the
        // rules. 2000 CSV rows of more than 20 bytes come to over 40000 bytes, far beyond that
        // page.
        FullDisk disk(stats ? 4096 : 8 * 1024); // "old" below takes a page of its own
        if (!disk.isReady())
            QSKIP("mounting a small tmpfs is not allowed here");
        Library library;
        if (stats) {
            // The record lives in this block only, so it is closed before the program starts on
            // the folder.
            ActivityRecord record(library.path("journal.db"));
            QVERIFY(record.open());
        } else {
            QVector<Rule> rules;
            for (int i = 0; i < 2000; ++i)
                rules.append(
                    makeRule("包含", QStringLiteral("关键词%1").arg(i), "一条不太短的回复内容", 1));
            QVERIFY(library.store->replaceRules({}, rules)); // one transaction: quick
        }
        // Only the store is given up. The Library stays, because it owns the folder the program is
        // about to run in.
        library.store.reset();
        const QString target = disk.path(fileName);
        writeFile(target, "old");
        QStringList args = {option, target};
        if (stats)
            args << "--days"
                 << "7";
        const ProgramRun run = runKelvarin(library.dir().path(), args);
        // QVERIFY2 instead of QCOMPARE, so that a failure prints what the program wrote.
        QVERIFY2(run.exitCode == 1, qPrintable(run.text() + run.err));
        QVERIFY2(run.err.contains("磁盘空间不足"), qPrintable(run.err));
        QVERIFY2(!run.text().contains("已导出"), qPrintable(run.text()));
        // This fails if the export writes straight into the target, as opening it for writing
        // would already have emptied it.
        QCOMPARE(readFile(target), QByteArray("old"));
    }

    void exportThenImportIntoAnEmptyFolder_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("csv") << "备份.csv";
        QTest::newRow("xlsx") << "备份.xlsx";
    }

    void exportThenImportIntoAnEmptyFolder() {
        QFETCH(QString, fileName);
        QVector<Rule> rules;
        QStringList expected;
        // Declared outside the block below, because the exported file has to outlive the source
        // library.
        QTemporaryDir shared;
        const QString file = shared.filePath(fileName);
        {
            Library source;
            source.addPicture("p.jpg", jpegBytes());
            // Between them the rules hold what a format could spoil: a backslash and n as two
            // characters, a comma and quotes, a picture, an action, an emoji index and empty
            // replies.
            for (const Rule& r : {makeRule("包含", "价格#多少钱", "十元\\n包邮,\"真\"", 300),
                                  makeRule("精准", "图", "", 5, "p.jpg", {}, "收藏"),
                                  makeRule("包含", "表情", "", 1, {}, "15")})
                QVERIFY(source.store->addRule(r) > 0);
            // Taken from the store and not from the literals, so the order and the values are the
            // stored ones and any difference later comes from the exchange.
            expected = exchanged(source.store->rules());
            source.store.reset(); // the program works on the folder alone

            const ProgramRun run = runKelvarin(source.dir().path(), {"--export-rules", file});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.text().contains("已导出 3 条规则"), qPrintable(run.text() + run.err));
            QVERIFY(run.text().contains("1 张图片已打包"));
        }
        // The source folder is gone by now, so the picture checked below can only come from what
        // the export wrote.
        QVERIFY(QFile::exists(file));

        QTemporaryDir empty; // no data.db, no img yet
        const ProgramRun run = runKelvarin(empty.path(), {"--import-rules", file});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.text().contains("新规则：3 条") && run.text().contains("已导入 3 条规则"),
                 qPrintable(run.text() + run.err));
        RuleStore imported(empty.filePath("data.db"));
        QVERIFY(imported.open());
        // Ids and times are not part of exchanged(), so the new library may have its own.
        QCOMPARE(exchanged(imported.rules()), expected);
        QCOMPARE(readFile(empty.filePath("img/p.jpg")), jpegBytes());
    }

    // Without --replace a row with a stored first keyword is left out; with it, it replaces.
    void replaceOnlyWhenAsked() {
        Library library;
        QVERIFY(library.store->addRule(makeRule("包含", "价格", "旧价", 300)) > 0);
        library.store.reset();
        writeFile(library.path("new.csv"),
                  kHeader + "包含,价格,新价,,,,300\r\n包含,退货,七天,,,,9\r\n");

        ProgramRun run = runKelvarin(library.dir().path(), {"--import-rules", "new.csv"});
        QCOMPARE(run.exitCode, 0);
        // Two rows are read. 价格 is already stored, so it is counted as a replacement and left out,
        // and only 退货 goes in: 1 imported. The output has to name --replace as the way to take the
        // other.
        QVERIFY2(run.text().contains("替换已有规则：1 条") &&
                     run.text().contains("已导入 1 条规则") && run.text().contains("--replace"),
                 qPrintable(run.text()));
        run = runKelvarin(library.dir().path(), {"--import-rules", "new.csv", "--replace"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.text().contains("已导入 2 条规则"), qPrintable(run.text()));
        library.open();
        QStringList replies;
        for (const Rule& r : library.store->rules())
            replies << r.keywords + "=" + r.replyText;
        // 退货 came in with the first run and is replaced by itself: importing twice adds
        // nothing twice.
        QCOMPARE(replies, QStringList({"价格=新价", "退货=七天"}));
    }

    // Any invalid row: the counts and every error are printed, nothing is written, and the
    // exit code says so.
    void invalidRowsWriteNothing() {
        Library library;
        QVERIFY(library.store->addRule(makeRule("包含", "价格", "旧价", 300)) > 0);
        // Read while the store is still open. The rows include id and sTime, so deleting a rule
        // and adding it again would show even if its text stayed the same.
        const QStringList before = library.storedRows();
        library.store.reset();
        writeFile(library.path("bad.csv"),
                  kHeader + "包含,好,好的,,,,1\r\n模糊,坏,回复,,,,1\r\n包含,图,,无.jpg,,,x\r\n");
        const ProgramRun run =
            runKelvarin(library.dir().path(), {"--import-rules", "bad.csv", "--replace"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.text().contains("无效行：2 行") &&
                     run.text().contains("第 3 行：匹配方式“模糊”未知") &&
                     run.text().contains(
                         "第 4 行：图片“无.jpg”在 img 文件夹中不存在；优先级“x”不是整数"),
                 qPrintable(run.text()));
        QVERIFY(run.err.contains("未导入任何规则"));
        library.open();
        QCOMPARE(library.storedRows(), before);

        // In a folder without a library none is left behind either.
        QTemporaryDir empty;
        // The rows have to be checked before a store is opened here, as opening one would create
        // data.db.
        QVERIFY(QFile::copy(library.path("bad.csv"), empty.filePath("bad.csv")));
        QCOMPARE(runKelvarin(empty.path(), {"--import-rules", "bad.csv"}).exitCode, 2);
        QVERIFY(!QFile::exists(empty.filePath("data.db")));
    }

    // While Kelvarin runs in the folder an import would go unseen by it: refused.
    void importRefusedWhileTheProgramRuns() {
        Library library;
        library.store.reset();
        writeFile(library.path("new.csv"), kHeader + "包含,退货,七天,,,,9\r\n");
        {
            // This test process holds the claim in place of a running program. The object ends
            // with the block, before the library is opened again.
            SingleInstance running(library.dir().path());
            QVERIFY(running.claim());
            const ProgramRun run = runKelvarin(library.dir().path(), {"--import-rules", "new.csv"});
            QCOMPARE(run.exitCode, 3);
            QVERIFY2(run.err.contains("正在此文件夹中运行"), qPrintable(run.err));
        }
        library.open();
        QCOMPARE(library.store->count(), 0);
        // The export only reads, so it goes ahead.
        library.store.reset();
        SingleInstance running(library.dir().path());
        // Claimed anew, because the first claim ended with its block. Without it the export would
        // succeed for want of a running program and prove nothing.
        QVERIFY(running.claim());
        QCOMPARE(runKelvarin(library.dir().path(), {"--export-rules", "out.xlsx"}).exitCode, 0);
    }

    // The knowledge base out of one folder and into another, through either format: every
    // field comes back, the phrasings' line breaks and the answer's commas and quotes too.
    void knowledgeExportThenImport_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("csv") << "知识.csv";
        QTest::newRow("xlsx") << "知识.xlsx";
    }

    // Three folders take part: the first stores the entries and reads them back, the second is
    // filled from those and exports, and the third holds an old entry and imports the file twice.
    void knowledgeExportThenImport() {
        QFETCH(QString, fileName);
        QTemporaryDir shared;
        const QString file = shared.filePath(fileName);
        QVector<KnowledgeEntry> expected;
        {
            Library source;
            // Rules and knowledge share data.db. The rule store is closed so that only the
            // KnowledgeStore works on the file.
            source.store.reset();
            KnowledgeStore store(source.path("data.db"));
            QVERIFY(store.open().ok());
            KnowledgeEntry shipping;
            shipping.questions = {"多久发货", "什么时候发货"};
            shipping.answer = "48小时内发货，\"现货\"秒发,偏远地区除外";
            shipping.stage = "售前";
            KnowledgeEntry sale;
            // Spreadsheets take a leading = for a formula; the question has to come back as the
            // same plain text.
            sale.questions = {"=活动价多少"};
            sale.answer = "活动价99元";
            sale.picture = "sale.jpg";
            sale.goodsIds = {"1001", "1002"};
            sale.stage = "售中";
            sale.validUntil = QDate(2031, 6, 30);
            QVERIFY(store.importEntries({shipping, sale}, false).ok());
            // Read back so that the later comparison starts from the stored form and the store's
            // own order.
            expected = store.entries().value();
        }
        {
            Library source; // the same entries written by a separate program run
            source.store.reset();
            KnowledgeStore store(source.path("data.db"));
            QVERIFY(store.open().ok());
            QVERIFY(store.importEntries(expected, false).ok());
            // The store is still open in this process and the export has to succeed all the same:
            // it is a SingleInstance claim that blocks it, not an open database.
            const ProgramRun run = runKelvarin(source.dir().path(), {"--export-knowledge", file});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.text().contains("已导出 2 条知识"), qPrintable(run.text() + run.err));
        }
        Library target;
        target.store.reset();
        {
            KnowledgeStore store(target.path("data.db"));
            QVERIFY(store.open().ok());
            // Shares no question with the file, yet --replace has to remove it. For knowledge the
            // whole base is replaced, while for rules only those with the same first keyword are.
            KnowledgeEntry old;
            old.questions = {"旧问题"};
            old.answer = "旧答案";
            QVERIFY(store.addEntry(old).ok());
        }
        ProgramRun run =
            runKelvarin(target.dir().path(), {"--import-knowledge", file, "--replace"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.text().contains("导入 2 条知识"), qPrintable(run.text() + run.err));
        // Without --replace the same entries are added a second time. The count goes from 1 to 2
        // with the first run and to 4 with this one; 5 would mean that the old entry had survived.
        run = runKelvarin(target.dir().path(), {"--import-knowledge", file});
        QCOMPARE(run.exitCode, 0);
        KnowledgeStore imported(target.path("data.db"));
        QVERIFY(imported.open().ok());
        const QVector<KnowledgeEntry> back = imported.entries().value();
        QCOMPARE(back.size(), 4); // replaced once, then added to
        for (int i = 0; i < back.size(); ++i) {
            const KnowledgeEntry& e = back[i];
            // The two entries are expected twice in the same order: 0 and 2 against expected[0], 1
            // and 3 against expected[1].
            const KnowledgeEntry& want = expected[i % 2];
            QCOMPARE(e.questions, want.questions);
            QCOMPARE(e.answer, want.answer);
            QCOMPARE(e.picture, want.picture);
            QCOMPARE(e.goodsIds, want.goodsIds);
            QCOMPARE(e.stage, want.stage);
            QCOMPARE(e.validUntil, want.validUntil);
        }
        // Asked without the leading = and with the second goods id, so the imported entry must
        // also be found by a lookup, not just have equal fields.
        QVERIFY(imported.lookup("活动价多少", "1002"));
    }

    // A row that cannot be stored refuses the whole file, naming the row; nothing is written
    // and a folder without data.db keeps none.
    void knowledgeMalformedRowRefusesTheFile() {
        QTemporaryDir folder;
        writeFile(folder.filePath("bad.csv"),
                  "问题,答案,图片,商品ID,阶段,有效期至\r\n包邮吗,包邮,,,,\r\n"
                  "多久发货,48小时,,,售前,2024/13/01\r\n");
        const ProgramRun run = runKelvarin(folder.path(), {"--import-knowledge", "bad.csv"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("第 3 行") && run.err.contains("2024/13/01"),
                 qPrintable(run.err));
        QVERIFY(!QFile::exists(folder.filePath("data.db")));
    }

    // Refused while Kelvarin runs in the folder: it answers from the knowledge base.
    void knowledgeRefusedWhileTheProgramRuns_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("import") << QStringList{"--import-knowledge", "new.csv"};
        // The export is refused too, unlike the export of rules, which goes ahead beside a running
        // program.
        QTest::newRow("export") << QStringList{"--export-knowledge", "out.csv"};
    }

    void knowledgeRefusedWhileTheProgramRuns() {
        QFETCH(QStringList, arguments);
        Library library;
        library.store.reset();
        // Written for both data rows, so that the import is refused for the claim and not for a
        // missing file, which would give 1 instead of 3.
        writeFile(library.path("new.csv"), "问题,答案\r\n包邮吗,包邮\r\n");
        {
            SingleInstance running(library.dir().path());
            QVERIFY(running.claim());
            const ProgramRun run = runKelvarin(library.dir().path(), arguments);
            QCOMPARE(run.exitCode, 3);
            QVERIFY2(run.err.contains("正在此文件夹中运行") && run.err.contains("知识库"),
                     qPrintable(run.err));
        }
        // The two checks after the run complement each other: the absent out.csv speaks for the
        // export, the count of 0 for the import.
        QVERIFY(!QFile::exists(library.path("out.csv")));
        KnowledgeStore store(library.path("data.db"));
        QVERIFY(store.open().ok());
        QCOMPARE(store.count(), 0);
    }

    // 64 comes with the usage text when the arguments themselves are wrong; 1 comes when they are
    // well formed but the file or database they need is not there.
    void misuseIsExplained_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QStringList{"--export-rules"} << 64 << "用法";
        QTest::newRow("other extension") << QStringList{"--export-rules", "a.txt"} << 64 << "用法";
        // The folder has no data.db either, yet 64 is expected and not 1: the arguments are
        // checked before the library is looked for.
        QTest::newRow("replace on export")
            << QStringList{"--export-rules", "a.csv", "--replace"} << 64 << "用法";
        QTest::newRow("missing file")
            << QStringList{"--import-rules", "none.csv"} << 1 << "文件不存在";
        QTest::newRow("export without data.db")
            << QStringList{"--export-rules", "a.csv"} << 1 << "没有规则库 data.db";
        QTest::newRow("knowledge: no file") << QStringList{"--import-knowledge"} << 64 << "用法";
        QTest::newRow("knowledge: replace on export")
            << QStringList{"--export-knowledge", "a.csv", "--replace"} << 64 << "用法";
        QTest::newRow("knowledge: missing file")
            << QStringList{"--import-knowledge", "none.csv"} << 1 << "文件不存在";
        QTest::newRow("knowledge: export without data.db")
            << QStringList{"--export-knowledge", "a.csv"} << 1 << "没有数据库 data.db";
    }

    void misuseIsExplained() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const ProgramRun run = runKelvarin(folder.path(), arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // a.csv is the name the export rows use. A refused export must leave neither that file nor
        // a new data.db, so the database has to be looked for before it is opened.
        QVERIFY(!QFile::exists(folder.filePath("a.csv")));
        QVERIFY(!QFile::exists(folder.filePath("data.db")));
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display itself. The moc file
// is included below because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(CommandTest)
#include "test_command.moc"

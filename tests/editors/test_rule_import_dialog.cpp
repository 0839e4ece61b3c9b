// The import preview on a real (Xvfb) display: the counts, the rows that need a word, the
// two choices, "导入" not offered while a row is invalid; a picture of it for a person.

#include "editor_test_support.h"
#include "rule_exchange.h"
#include "rule_exchange_actions.h"
#include "rule_import_dialog.h"
#include "rule_library_page.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBar>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// Seven columns, and the rows below must keep them even when empty: in "包含,退货,七天,,,,50" the
// picture, big emoji and action are blank and 50 is the priority. A dropped comma would move the
// priority into another column.
const QByteArray kHeader = "匹配方式,关键词,回复内容,图片,大表情,动作,优先级\r\n";

// Opening with WriteOnly empties an existing file, so a test can write the same path again. The
// QFile closes when the function returns, so the bytes are on disk before the import reads them. A
// failed QVERIFY here leaves this helper only, not the test that called it.
void write(const QString& path, const QByteArray& data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The plan is made against the rules the library holds at this moment, so a test must add its
// existing rules before calling this. If the planning fails, the reason goes to the test log and
// an empty plan comes back, which the caller's row counts then expose.
exchange::RuleImportPlan planOf(WorkDir& work, const QByteArray& csv) {
    write(work.path("rules.csv"), csv);
    auto planned =
        exchange::RuleExchange::planImport(work.path("rules.csv"), *work.data, QDir(work.path()));
    if (!planned) {
        qWarning("%s", qPrintable(planned.error()));
        return exchange::RuleImportPlan();
    }
    return std::move(planned).value();
}

// The bold tags are taken out so that a count can be compared as plain text. The callers use
// QStringList::contains, which matches a whole label, so "新规则：1 条" is not satisfied by a longer
// text that holds it.
QStringList labelTexts(QWidget* dialog) {
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts << QString(label->text()).remove("<b>").remove("</b>");
    return texts;
}

// The row must exist and have an item in every column, as item() returns null for an empty cell.
QStringList tableRow(QTableWidget* table, int row) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << table->item(row, c)->text();
    return cells;
}

} // namespace

class RuleImportDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initEditorResources(); }

    void addAndReplaceChosenByTheMerchant() {
        WorkDir work;
        work.addRule("包含", "价格#多少钱", "旧价", 300);
        work.addRule("精准", "发货", "今天", 200);
        RuleImportDialog dialog(planOf(work, kHeader + "包含,价格#便宜点,新价,,,,300\r\n"
                                                       "包含,退货,七天,,,,50\r\n"
                                                       "包含,发,何时,,,,50\r\n"),
                                *work.data, work.path("rules.csv"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QStringList labels = labelTexts(&dialog);
        QVERIFY2(labels.contains("新规则：1 条") && labels.contains("无效行：0 行") &&
                     labels.contains("替换已有规则（首个关键词相同）：1 条") &&
                     labels.contains("与已有关键词重叠，跳过：1 条"),
                 qPrintable(labels.join('\n')));
        auto* table = dialog.findChild<QTableWidget*>("importRows");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(tableRow(table, 0),
                 QStringList(
                     {"4", "跳过", "发", "关键词“发”已包含在已有规则中（该规则的关键词：发货）"}));
        QCOMPARE(tableRow(table, 1).mid(0, 3), QStringList({"2", "替换", "价格#便宜点"}));

        // Replacing stored rules has to be chosen; until then the dialog would only add.
        QCOMPARE(dialog.mode(), exchange::RuleImportPlan::Mode::AddNewOnly);
        QRadioButton* replace = nullptr;
        for (QRadioButton* b : dialog.findChildren<QRadioButton*>())
            if (b->text() == "添加新规则并替换已有规则")
                replace = b;
        QVERIFY(replace);
        QTest::mouseClick(replace, Qt::LeftButton);
        QCOMPARE(dialog.mode(), exchange::RuleImportPlan::Mode::AddAndReplace);
        auto* importButton = dialog.findChild<QPushButton*>("importButton");
        QVERIFY(importButton->isEnabled());
        QTest::mouseClick(importButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // One rule added and one replaced make 2; the skipped row is not counted.
        QCOMPARE(shownTexts(), QStringList({"已导入 2 条规则"}));
        QStringList keywords;
        for (const StoredRow& row : work.rows())
            keywords << row.keywords;
        // This order is not by priority, since "发货" with 200 stands before the replacing rule with
        // 300. The old "价格#多少钱" is gone and not kept beside its replacement.
        QCOMPARE(keywords, QStringList({"发货", "价格#便宜点", "退货"}));
        // The running dictionary has to follow the import without a restart. Its key is the whole
        // keyword field, so the old rule is looked up as "价格#多少钱" and not as "价格".
        QVERIFY(work.data->dictionary().contains("退货"));
        QVERIFY(!work.data->dictionary().contains("价格#多少钱"));
    }

    void invalidRowsComeFirstAndBlockTheImport() {
        WorkDir work;
        work.addRule("包含", "价格#多少钱", "旧价", 300);
        work.addRule("精准", "发货", "今天", 200);
        const auto before = work.rows().size();
        // The quoted reply of the first row holds a line break, yet "尺码" is expected as 5: the
        // numbers count records, not lines of text. The header is 1, "价格" 2, "退货" 3, "发" 4 and
        // "尺码" 5. "模糊" is not a match type, "样品.jpg" is not created in the folder, and "十" is no
        // number.
        RuleImportDialog dialog(planOf(work, kHeader + "包含,价格#便宜点,\"新价\n包邮\",,,,300\r\n"
                                                       "包含,退货,七天无理由,,,转移,50\r\n"
                                                       "包含,发,何时发货,,,,50\r\n"
                                                       "模糊,尺码,看详情,,,,10\r\n"
                                                       "包含,图,,样品.jpg,,,10\r\n"
                                                       "包含,表情,,,14,,十\r\n"),
                                *work.data, work.path("rules.csv"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* table = dialog.findChild<QTableWidget*>("importRows");
        // Six records give five rows, as the valid new rule "退货" is not listed. The three invalid
        // ones take rows 0 to 2, then come the skipped and the replacing one.
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(tableRow(table, 0).mid(0, 3), QStringList({"5", "无效", "尺码"}));
        QVERIFY(tableRow(table, 2).at(3).contains("优先级“十”不是整数"));
        QCOMPARE(tableRow(table, 3).at(1), QStringLiteral("跳过"));
        QCOMPARE(tableRow(table, 4).at(1), QStringLiteral("替换"));
        QVERIFY(labelTexts(&dialog).contains("无效行：3 行"));
        auto* importButton = dialog.findChild<QPushButton*>("importButton");
        // One invalid row is enough to hold back the valid ones too; an import is not done in
        // part.
        QVERIFY(!importButton->isEnabled());
        dialog.importRules(); // even when called, nothing is written
        QCOMPARE(work.rows().size(), before);

        const QString shots = qEnvironmentVariable(
            "KELVARIN_SHOTS_DIR", QCoreApplication::applicationDirPath() + "/shots");
        QVERIFY(QDir().mkpath(shots));
        // Pending layout and paint events are handled first, so the picture shows the finished
        // dialog.
        QApplication::processEvents();
        QVERIFY(dialog.grab().save(QDir(shots).filePath("rule-import-preview.png")));
    }

    // The rule library page offers both commands; the import opens the preview.
    void theRuleLibraryPageOffersImportAndExport() {
        WorkDir work;
        RuleLibraryPage page(*work.data);
        QStringList captions;
        for (QAction* action : page.findChild<QToolBar*>("ruleCommands")->actions())
            captions << action->text();
        QVERIFY2(captions.contains("导入") && captions.contains("导出"),
                 qPrintable(captions.join(',')));

        write(work.path("rules.csv"), kHeader + "包含,退货,七天,,,,50\r\n");
        bool seen = false;
        // The handler must be in place before importRulesFrom is called, because that call does
        // not return until the preview is closed. The handler runs inside it and presses the
        // button that ends it.
        whenModal<RuleImportDialog>([&seen](RuleImportDialog* dialog) {
            seen = true;
            dialog->findChild<QPushButton*>("importButton")->click();
        });
        importRulesFrom(&page, *work.data, work.path("rules.csv"));
        QVERIFY(seen);
        QCOMPARE(work.rows().size(), 1);

        // The import has left its own message; without clearing it the comparison after the export
        // would find two.
        MessageBox::clearShown();
        exportRulesTo(&page, *work.data, work.path("out.xlsx"));
        QCOMPARE(shownTexts(), QStringList({"已导出 1 条规则。"}));
        QVERIFY(QFile::exists(work.path("out.xlsx")));
    }

    // The page reads and checks a large file on another thread: a progress window with a
    // bar and "取消" is up while the event loop (and with it the assistant) runs on; cancel
    // stops the import with nothing written and nothing to confirm.
    void largeImportsRunBesideTheEventLoop_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("finished") << false;
        QTest::newRow("cancelled") << true;
    }

    void largeImportsRunBesideTheEventLoop() {
        QFETCH(bool, cancel);
        WorkDir work;
        RuleLibraryPage page(*work.data);
        QByteArray csv = kHeader;
        const int rows = 100000; // long enough to be cancelled while it is read
        // The closing "号" keeps the keywords apart: "词1" would be part of "词10", the kind of
        // overlap that is skipped as shown above, while "词1号" is not part of "词10号". So the full
        // 100000 rules are expected.
        for (int i = 0; i < rows; ++i)
            csv += "包含,词" + QByteArray::number(i) + "号,回复,,,,1\r\n";
        write(work.path("rules.csv"), csv);

        bool progressSeen = false;
        bool previewSeen = false;
        // Both handlers are set up before the import starts, as importRulesFrom returns only when
        // the whole run is over. A failed QVERIFY inside a handler leaves the handler and not the
        // test, so what was seen is recorded in flags and checked afterwards.
        whenModal<QProgressDialog>(
            [&](QProgressDialog* progress) {
                progressSeen = progress->findChild<QProgressBar*>() != nullptr;
                QPushButton* button = progress->findChild<QPushButton*>();
                QVERIFY(button && button->text() == QStringLiteral("取消"));
                if (cancel)
                    button->click();
            },
            30000);
        // A cancelled run opens no preview, so a handler is registered for it only when the run is
        // to finish.
        if (!cancel)
            whenModal<RuleImportDialog>(
                [&previewSeen](RuleImportDialog* dialog) {
                    previewSeen = true;
                    dialog->findChild<QPushButton*>("importButton")->click();
                },
                120000);
        MessageBox::clearShown();
        importRulesFrom(&page, *work.data, work.path("rules.csv"));
        QVERIFY(progressSeen);
        if (cancel) {
            QCOMPARE(work.data->count(), 0);
            QCOMPARE(shownTexts(), QStringList());
        } else {
            QVERIFY(previewSeen);
            QCOMPARE(work.data->count(), rows);
            QCOMPARE(work.data->dictionary().size(), rows); // the assistant answers from them
            QCOMPARE(shownTexts(), QStringList({QStringLiteral("已导入 %1 条规则").arg(rows)}));
        }
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included here after
// it.
QTEST_MAIN(RuleImportDialogTest)
#include "test_rule_import_dialog.moc"

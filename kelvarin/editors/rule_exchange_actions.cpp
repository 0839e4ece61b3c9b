/*
 * Writes the rule library to a table file and brings rules in from one, telling failures and
 * results in message boxes. The two chooser functions only settle a path and pass it to
 * exportRulesTo and importRulesFrom. Export is done within the call, while an import takes two
 * runs of one RuleImportRunner, plan() and then apply(), with RuleImportDialog between them to
 * accept the plan. Each run is waited for in a local event loop under a progress window, so other
 * events are handled before importRulesFrom returns.
 */
#include "rule_exchange_actions.h"

#include "message_box.h"
#include "rule_exchange.h"
#include "rule_import_dialog.h"
#include "rule_import_runner.h"
#include "rule_store.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QProgressDialog>

namespace kelvarin {

namespace {
const QString kExcelFilter = QStringLiteral("Excel 表格 (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV 文件 (*.csv)");
} // namespace

void exportRulesToChosenFile(QWidget* parent, RuleStore& store) {
    // Goes in as the preselected filter and comes back as the one the user picked, which decides
    // the suffix below.
    QString filter = kExcelFilter;
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("导出规则"),
        QDir(store.libraryFolder()).filePath(QStringLiteral("规则.xlsx")),
        kExcelFilter + QStringLiteral(";;") + kCsvFilter, &filter);
    if (path.isEmpty())
        return;
    // A typed name with a supported ending is kept, whatever the filter. Otherwise the filter
    // decides: "规则" saved under the CSV filter becomes "规则.csv".
    if (!exchange::RuleExchange::isSupported(path))
        path += filter == kCsvFilter ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    exportRulesTo(parent, store, path);
}

void importRulesFromChosenFile(QWidget* parent, RuleStore& store) {
    const QString path =
        QFileDialog::getOpenFileName(parent, QStringLiteral("导入规则"), store.libraryFolder(),
                                     QStringLiteral("规则表格 (*.xlsx *.csv)"));
    if (!path.isEmpty())
        importRulesFrom(parent, store, path);
}

void exportRulesTo(QWidget* parent, RuleStore& store, const QString& path) {
    const auto exported =
        exchange::RuleExchange::exportRules(store, path, QDir(store.libraryFolder()));
    if (!exported) {
        MessageBox::error(parent, QStringLiteral("导出失败：%1").arg(exported.error()));
        return;
    }
    const auto& result = exported.value();
    QString text = QStringLiteral("已导出 %1 条规则。").arg(result.rules);
    // An empty package path means no pictures were packed, so the sentence about them is left out.
    if (!result.packagePath.isEmpty())
        text += QStringLiteral("\n%1 张图片已打包到 %2，导入时请放在表格旁边。")
                    .arg(result.pictures)
                    .arg(QDir::toNativeSeparators(result.packagePath));
    if (!result.missingPictures.isEmpty())
        text += QStringLiteral("\nimg 文件夹中缺少这些图片，未打包：%1")
                    .arg(result.missingPictures.join(QStringLiteral("、")));
    MessageBox::show(parent, QStringLiteral("提示"), text, QMessageBox::Information);
}

namespace {

// A progress window over parent while the runner works; the local loop keeps the event
// loop, and with it the assistant, running. Cancel asks the runner to stop.
class ImportProgressWindow {
public:
    ImportProgressWindow(QWidget* parent, RuleImportRunner& runner, const QString& text,
                         bool cancellable)
        : m_dialog(text, cancellable ? QStringLiteral("取消") : QString(), 0, 100, parent) {
        m_dialog.setObjectName(QStringLiteral("importProgress"));
        m_dialog.setWindowTitle(QStringLiteral("导入规则"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0);
        // Without these two, reaching 100 would hide and reset the window although the runner has
        // not yet raised its finishing signal; waitFor() hides it instead.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        if (!cancellable)
            m_dialog.setCancelButton(nullptr);
        m_dialog.setValue(0);
        QObject::connect(&runner, &RuleImportRunner::progressed, &m_dialog,
                         &QProgressDialog::setValue);
        // Cancelling does not end the wait: the loop in waitFor() runs on until the runner raises
        // its signal.
        QObject::connect(&m_dialog, &QProgressDialog::canceled, &runner, [&runner, this] {
            runner.cancel();
            m_dialog.setLabelText(QStringLiteral("正在取消……"));
        });
    }

    // Runs the loop until signal of runner is raised.
    template <typename Signal> void waitFor(RuleImportRunner& runner, Signal signal) {
        // The signal must still be to come here: one raised before this connect is missed, and
        // exec() would not return.
        QEventLoop loop;
        QObject::connect(&runner, signal, &loop, &QEventLoop::quit);
        m_dialog.show();
        loop.exec();
        m_dialog.hide();
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

void importRulesFrom(QWidget* parent, RuleStore& store, const QString& path) {
    RuleImportRunner runner(store.database().databaseName(), QDir(store.libraryFolder()));
    {
        // The block ends the progress window's life before a message box or the import dialog
        // opens.
        ImportProgressWindow progress(parent, runner, QStringLiteral("正在读取和检查规则文件……"),
                                      true);
        runner.plan(path);
        progress.waitFor(runner, &RuleImportRunner::planned);
    }
    const Result<exchange::RuleImportPlan>& planned = runner.planResult();
    if (!planned) {
        // A cancelled plan comes back as an error too, but the user asked for it, so nothing is
        // shown.
        if (planned.error() != exchange::RuleImportPlan::kCancelled)
            MessageBox::error(parent, QStringLiteral("导入失败：%1").arg(planned.error()));
        return;
    }
    if (!planned->fileError().isEmpty()) {
        MessageBox::error(parent, QStringLiteral("导入失败：%1").arg(planned->fileError()));
        return;
    }
    // A copy of the runner's result under shared ownership: the dialog is built from it, apply()
    // is handed it, and its count is read for the final message.
    auto plan = std::make_shared<exchange::RuleImportPlan>(planned.value());
    RuleImportDialog dialog(*plan, store, path, parent);
    dialog.setDeferredApply(true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto mode = dialog.mode();
    QString error;
    {
        // One transaction: once begun it is written whole or not at all, never half.
        ImportProgressWindow progress(parent, runner, QStringLiteral("正在写入规则库……"), false);
        // Connected before waitFor() connects its quit, so the text is stored by the time the loop
        // ends. An empty text means the write succeeded.
        QObject::connect(&runner, &RuleImportRunner::applied,
                         [&error](const QString& text) { error = text; });
        runner.apply(plan, mode);
        progress.waitFor(runner, &RuleImportRunner::applied);
    }
    if (!error.isEmpty()) {
        MessageBox::error(parent, error);
        return;
    }
    // The library was written through another connection: the dictionary the assistant
    // answers from is read again.
    store.reloadDictionary();
    // Raised after the reload, so that listeners reading the store find the imported rules.
    emit store.rulesChanged();
    MessageBox::show(parent, QStringLiteral("提示"),
                     QStringLiteral("已导入 %1 条规则").arg(plan->rulesWritten(mode)),
                     QMessageBox::Information);
}

} // namespace kelvarin

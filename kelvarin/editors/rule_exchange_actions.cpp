#include "rule_exchange_actions.h"

#include "message_box.h"
#include "rule_exchange.h"
#include "rule_import_dialog.h"
#include "rule_store.h"

#include <QDir>
#include <QFileDialog>

namespace kelvarin {

namespace {
const QString kExcelFilter = QStringLiteral("Excel 表格 (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV 文件 (*.csv)");
} // namespace

void exportRulesToChosenFile(QWidget* parent, RuleStore& store) {
    QString filter = kExcelFilter;
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("导出规则"),
        QDir(store.libraryFolder()).filePath(QStringLiteral("规则.xlsx")),
        kExcelFilter + QStringLiteral(";;") + kCsvFilter, &filter);
    if (path.isEmpty())
        return;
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
    exchange::RuleExchange::ExportResult result;
    QString error;
    if (!exchange::RuleExchange::exportRules(store, path, QDir(store.libraryFolder()), &result,
                                             &error)) {
        MessageBox::error(parent, QStringLiteral("导出失败：%1").arg(error));
        return;
    }
    QString text = QStringLiteral("已导出 %1 条规则。").arg(result.rules);
    if (!result.packagePath.isEmpty())
        text += QStringLiteral("\n%1 张图片已打包到 %2，导入时请放在表格旁边。")
                    .arg(result.pictures)
                    .arg(QDir::toNativeSeparators(result.packagePath));
    if (!result.missingPictures.isEmpty())
        text += QStringLiteral("\nimg 文件夹中缺少这些图片，未打包：%1")
                    .arg(result.missingPictures.join(QStringLiteral("、")));
    MessageBox::show(parent, QStringLiteral("提示"), text, QMessageBox::Information);
}

void importRulesFrom(QWidget* parent, RuleStore& store, const QString& path) {
    exchange::RuleImportPlan plan;
    QString error;
    if (!exchange::RuleExchange::planImport(path, store, QDir(store.libraryFolder()), &plan,
                                            &error)) {
        MessageBox::error(parent, QStringLiteral("导入失败：%1").arg(error));
        return;
    }
    if (!plan.fileError().isEmpty()) {
        MessageBox::error(parent, QStringLiteral("导入失败：%1").arg(plan.fileError()));
        return;
    }
    RuleImportDialog dialog(std::move(plan), store, path, parent);
    dialog.exec();
}

} // namespace kelvarin

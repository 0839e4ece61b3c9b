#pragma once

#include <QString>

class QWidget;

namespace kelvarin {

class RuleStore;

// The rule library page's "导出" and "导入": a file chosen, the work done in the current
// folder, the outcome told in a message box (the import through RuleImportDialog).
void exportRulesToChosenFile(QWidget* parent, RuleStore& store);
void importRulesFromChosenFile(QWidget* parent, RuleStore& store);

void exportRulesTo(QWidget* parent, RuleStore& store, const QString& path);
void importRulesFrom(QWidget* parent, RuleStore& store, const QString& path);

} // namespace kelvarin

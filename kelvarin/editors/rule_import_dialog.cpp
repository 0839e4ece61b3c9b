/*
 * Shows a finished import plan as four counts and a table of the rows that need attention, then
 * either writes it to the store or only reports that the user accepted. The counts and rows all
 * come from m_plan, which stays as it was handed in while the dialog is open. The two radio
 * buttons are the one record of the chosen mode, read through mode() at the moment of import.
 * importRules() closes the dialog after a successful or deferred import and leaves it open when
 * the write fails.
 */
#include "rule_import_dialog.h"

#include "form_style.h"
#include "message_box.h"
#include "rule_store.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kelvarin {

using exchange::ImportRow;
using exchange::RuleImportPlan;

namespace {

// The number is set in bold with a tag, so the label depends on QLabel's automatic detection of
// rich text; a plain text format would show the tag itself. With alarm set, a count of 0 keeps the
// normal colour and a count of 3 turns the line red.
QLabel* countLabel(QWidget* parent, const QString& caption, int count, const QString& unit,
                   bool alarm = false) {
    auto* label =
        new QLabel(QStringLiteral("%1：<b>%2</b> %3").arg(caption).arg(count).arg(unit), parent);
    label->setFont(formFont(13));
    if (alarm && count > 0)
        label->setStyleSheet(QStringLiteral("color: #c00000;"));
    return label;
}

// There is no default label, so a compiler that warns about unhandled enum values can point here
// when a kind is added. Invalid shares the last return with values outside the enum.
QString kindText(ImportRow::Kind kind) {
    switch (kind) {
    case ImportRow::New:
        return QStringLiteral("新规则");
    case ImportRow::Replaces:
        return QStringLiteral("替换");
    case ImportRow::Overlaps:
        return QStringLiteral("跳过");
    case ImportRow::Invalid:
        break;
    }
    return QStringLiteral("无效");
}

// A different part of the row explains each kind: the problem list, the overlap wording of the
// plan, or the keyword already in use. Two problems of an invalid row are joined on one line as
// “a；b”. New rows give an empty string.
QString reasonText(const ImportRow& row) {
    switch (row.kind) {
    case ImportRow::Invalid:
        return row.problems.join(QStringLiteral("；"));
    case ImportRow::Overlaps:
        return RuleImportPlan::overlapReason(row);
    case ImportRow::Replaces:
        return QStringLiteral("已有首个关键词为“%1”的规则").arg(row.keywordInUse);
    case ImportRow::New:
        break;
    }
    return QString();
}

} // namespace

// The plan is moved in, so the dialog owns its rows. The store is held by reference and must
// outlive the dialog.
RuleImportDialog::RuleImportDialog(RuleImportPlan plan, RuleStore& store, const QString& fileName,
                                   QWidget* parent)
    : QDialog(parent), m_plan(std::move(plan)), m_store(store) {
    setWindowTitle(QStringLiteral("导入规则"));
    setFont(formFont(13));
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);

    auto* file = new QLabel(QStringLiteral("文件：%1").arg(QFileInfo(fileName).fileName()), this);
    // A file name may contain characters that look like markup; as plain text they are shown
    // unchanged.
    file->setTextFormat(Qt::PlainText);
    file->setFont(formFont(13, true));
    layout->addWidget(file);

    auto* counts = new QGridLayout;
    counts->addWidget(countLabel(this, QStringLiteral("新规则"), m_plan.count(ImportRow::New),
                                 QStringLiteral("条")),
                      0, 0);
    counts->addWidget(countLabel(this, QStringLiteral("替换已有规则（首个关键词相同）"),
                                 m_plan.count(ImportRow::Replaces), QStringLiteral("条")),
                      0, 1);
    counts->addWidget(countLabel(this, QStringLiteral("与已有关键词重叠，跳过"),
                                 m_plan.count(ImportRow::Overlaps), QStringLiteral("条")),
                      1, 0);
    // Only this count passes the alarm flag: invalid rows hold up the whole import, skipped ones
    // do not.
    counts->addWidget(countLabel(this, QStringLiteral("无效行"), m_plan.count(ImportRow::Invalid),
                                 QStringLiteral("行"), true),
                      1, 1);
    layout->addLayout(counts);

    m_rows = new QTableWidget(this);
    m_rows->setObjectName("importRows");
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->verticalHeader()->hide();
    layout->addWidget(m_rows, 1);
    showRows();

    auto* choice = new QHBoxLayout;
    m_newOnly = new QRadioButton(QStringLiteral("只添加新规则"), this);
    m_addAndReplace = new QRadioButton(QStringLiteral("添加新规则并替换已有规则"), this);
    // One button is checked from the start, so mode() has a definite answer before the user
    // touches anything. The default is the choice that leaves stored rules as they are.
    m_newOnly->setChecked(true);
    auto* group = new QButtonGroup(this);
    group->addButton(m_newOnly);
    group->addButton(m_addAndReplace);
    choice->addWidget(m_newOnly);
    choice->addWidget(m_addAndReplace);
    choice->addStretch(1);
    layout->addLayout(choice);

    if (!m_plan.canApply()) {
        auto* hint = new QLabel(
            QStringLiteral("有无效行：请在表格中改正后重新导入。改正之前不会导入任何规则。"), this);
        hint->setStyleSheet(QStringLiteral("color: #c00000;"));
        layout->addWidget(hint);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_importButton = new QPushButton(QStringLiteral("导入"), this);
    m_importButton->setObjectName("importButton");
    m_importButton->setFont(formFont(13, true));
    m_importButton->setMinimumSize(123, 36);
    // Set once, because the plan does not change while the dialog is open. importRules() tests the
    // same condition again, as it is a public slot and can be called without the button.
    m_importButton->setEnabled(m_plan.canApply());
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setFont(formFont(13, true));
    cancel->setMinimumSize(123, 36);
    buttons->addWidget(m_importButton);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_importButton, &QPushButton::clicked, this, &RuleImportDialog::importRules);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Invalid rows first, then skipped and replaced ones; new rows need no word.
void RuleImportDialog::showRows() {
    // These are pointers, not copies, so the plan's rows must stay where they are until the table
    // is filled.
    QVector<const ImportRow*> shown;
    // One pass per kind groups the rows without a sort and keeps the plan's order inside each
    // group: 2 New, 3 Replaces, 5 Invalid, 7 Replaces comes out as 5, 3, 7.
    for (ImportRow::Kind kind : {ImportRow::Invalid, ImportRow::Overlaps, ImportRow::Replaces})
        for (const ImportRow& row : m_plan.rows())
            if (row.kind == kind)
                shown.append(&row);
    m_rows->setColumnCount(4);
    m_rows->setHorizontalHeaderLabels({QStringLiteral("行"), QStringLiteral("处理"),
                                       QStringLiteral("关键词"), QStringLiteral("说明")});
    // The rows must exist before setItem() is called, since the table does not take an item for a
    // cell outside its range.
    m_rows->setRowCount(shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        const ImportRow& row = *shown.at(i);
        const QStringList cells = {QString::number(row.line), kindText(row.kind), row.rule.keywords,
                                   reasonText(row)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            item->setToolTip(cells.at(c));
            if (row.kind == ImportRow::Invalid)
                item->setForeground(QColor(0xc0, 0, 0));
            // The table owns the item from here on.
            m_rows->setItem(i, c, item);
        }
    }
    m_rows->setColumnWidth(0, 48);
    m_rows->setColumnWidth(1, 60);
    m_rows->setColumnWidth(2, 180);
    // The reason column takes the width the three fixed columns leave. Its change of size is also
    // what triggers the new row heights below.
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_rows->setWordWrap(true);
    // Long reasons wrap; the heights follow the width the last column gets when shown.
    connect(m_rows->horizontalHeader(), &QHeaderView::sectionResized, m_rows,
            &QTableWidget::resizeRowsToContents);
}

RuleImportPlan::Mode RuleImportDialog::mode() const {
    return m_addAndReplace->isChecked() ? RuleImportPlan::Mode::AddAndReplace
                                        : RuleImportPlan::Mode::AddNewOnly;
}

// Only the wanted button is checked; the button group unchecks the other.
void RuleImportDialog::setMode(RuleImportPlan::Mode mode) {
    (mode == RuleImportPlan::Mode::AddAndReplace ? m_addAndReplace : m_newOnly)->setChecked(true);
}

void RuleImportDialog::importRules() {
    if (!m_plan.canApply())
        return;
    // In deferred mode the store is left untouched. The caller can still read mode() after
    // accept() to learn what was chosen.
    if (m_deferredApply) {
        accept();
        return;
    }
    // A failed write keeps the dialog open with the choice intact, so the user can try again or
    // cancel.
    if (const Status applied = m_plan.apply(m_store, mode()); !applied) {
        MessageBox::error(this, applied.error());
        return;
    }
    // The count is asked for with the same mode as the write, because the two modes can write
    // different numbers of rules.
    MessageBox::show(this, QStringLiteral("提示"),
                     QStringLiteral("已导入 %1 条规则").arg(m_plan.rulesWritten(mode())),
                     QMessageBox::Information);
    accept();
}

} // namespace kelvarin

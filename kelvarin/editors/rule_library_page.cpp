/*
 * Ties a table of rules to the store, with commands to edit, delete, import and export them and a
 * tester underneath. The commands do not touch the table themselves: they work on the store, whose
 * rulesChanged signal runs refresh() to reload the model, size the rows, restore the selection and
 * test again. Search and shop filter act on the model alone. Whatever changes the rows shown must
 * be followed by applyRowHeights(), because the view keeps heights by row position and not by
 * rule.
 */
#include "rule_library_page.h"

#include "form_style.h"
#include "message_box.h"
#include "rule_editor.h"
#include "rule_exchange_actions.h"
#include "rule_grid_model.h"
#include "rule_matcher.h"
#include "rule_store.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvarin {

namespace {
const QString kTitle = QStringLiteral("提示");
// The least height of a one-line row. The constructor takes more when the font needs it: a line
// spacing of 20 gives 26.
constexpr int kRowHeight = 24;
// A reply of ten lines gets the height of four, so one long reply does not crowd out the rest of
// the list.
constexpr int kMostReplyLinesShown = 4;
constexpr int kShopColumnWidth = 90;
} // namespace

// The order of construction matters. The model must exist before the column widths are applied and
// before search or filter can signal, and the tester before refresh(), which ends by using it.
RuleLibraryPage::RuleLibraryPage(RuleStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setObjectName("ruleLibrary");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setObjectName("ruleCommands");
    bar->setFixedHeight(58);
    bar->setMovable(false);
    bar->setIconSize(QSize(32, 32));
    // Each entry carries its slot as a member pointer, so one more button takes one more entry in
    // the table below.
    struct Command {
        const char* name;
        const char* caption;
        const char* picture;
        void (RuleLibraryPage::*handler)();
    };
    const Command commands[] = {
        {"addButton", "       添  加       ", ":/rulelist/add.png", &RuleLibraryPage::addRule},
        {"changeButton", "       修  改       ", ":/rulelist/change.png",
         &RuleLibraryPage::changeRule},
        {"deleteButton", "       删  除      ", ":/rulelist/delete.png",
         &RuleLibraryPage::deleteRule},
        {"deleteAllButton", "     清空所有     ", ":/rulelist/deleteall.png",
         &RuleLibraryPage::deleteAllRules},
    };
    for (const Command& c : commands) {
        auto* button = new QToolButton(bar);
        button->setObjectName(c.name);
        button->setText(QString::fromUtf8(c.caption));
        button->setIcon(QIcon(QString::fromUtf8(c.picture)));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFont(formFont(13));
        button->setFixedSize(99, 56);
        bar->addWidget(button);
        connect(button, &QToolButton::clicked, this, c.handler);
    }
    bar->addSeparator();
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("导入"), this,
                   &RuleLibraryPage::importRules);
    bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("导出"), this,
                   &RuleLibraryPage::exportRules);
    // An empty widget that expands pushes the filter and the search box to the right end of the
    // bar.
    auto* gap = new QWidget(bar);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(gap);
    m_search = new QLineEdit(bar);
    m_search->setObjectName("ruleSearch");
    m_search->setFont(formFont(13));
    m_search->setPlaceholderText(QStringLiteral("搜索关键词或回复内容"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(280);
    m_shopFilter = new QComboBox(bar);
    m_shopFilter->setObjectName("ruleShopFilter");
    m_shopFilter->setFont(formFont(13));
    m_shopFilter->setToolTip(QStringLiteral("只显示在这个店铺回复的规则"));
    // Filled before its signal is connected, so this change does not reach m_grid, which is still
    // null here.
    shop_choice::fill(m_shopFilter, {});
    // A widget in a tool bar is shown and hidden through the action that addWidget() returns, not
    // through its own setVisible(); the action is kept for that.
    m_shopFilterAction = bar->addWidget(m_shopFilter);
    m_shopFilterAction->setVisible(false);
    bar->addWidget(m_search);
    layout->addWidget(bar);

    m_ruleTable = new QTableView(this);
    m_ruleTable->setObjectName("ruleTable");
    m_ruleTable->setFont(formFont(13));
    m_ruleTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ruleTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ruleTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // applyRowHeights() reads this default back as the height of a one-line row.
    m_ruleTable->verticalHeader()->setDefaultSectionSize(
        std::max(kRowHeight, m_ruleTable->fontMetrics().lineSpacing() + 6));
    m_ruleTable->setIconSize(QSize(RuleGridModel::kPictureSide, RuleGridModel::kPictureSide));
    m_ruleTable->verticalHeader()->setFixedWidth(12);
    m_ruleTable->horizontalHeader()->setHighlightSections(false);
    m_ruleTable->horizontalHeader()->setMinimumSectionSize(20);
    m_ruleTable->setWordWrap(false);
    m_ruleTable->setTextElideMode(Qt::ElideNone); // cells are cut, never marked
    m_grid = new RuleGridModel(this);
    m_grid->setLibraryFolder(m_store.libraryFolder());
    m_ruleTable->setModel(m_grid);
    applyColumnWidths();
    // A double click has already made its row the current one, so changeRule() finds it through
    // currentRow().
    connect(m_ruleTable, &QTableView::doubleClicked, this, &RuleLibraryPage::changeRule);
    connect(&m_store, &RuleStore::rulesChanged, this, &RuleLibraryPage::refresh);
    // The heights are redone because other rules now stand in the same rows. The selection goes to
    // the top, as the old position means little in a new result.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_grid->setSearchText(text);
        applyRowHeights();
        selectRow(0);
    });
    connect(m_shopFilter, &QComboBox::currentIndexChanged, this, [this] {
        m_grid->setShopFilter(shop_choice::chosenId(m_shopFilter));
        applyRowHeights();
        selectRow(0);
    });
    layout->addWidget(m_ruleTable, 1);

    // The page owns the matcher and the tester holds a plain pointer to it, so replacing the
    // matcher calls for another setMatcher().
    m_matcher = std::make_unique<RuleMatcher>(m_store.dictionary());
    m_tester =
        new RuleTesterPanel(QStringLiteral("规则测试（按已保存的规则库）"), Qt::Horizontal, this);
    m_tester->setFixedHeight(170);
    m_tester->setMatcher(m_matcher.get());
    m_tester->setLibraryFolder(m_store.libraryFolder());
    layout->addWidget(m_tester);
    // The first load; later ones come from rulesChanged.
    refresh();
}

// Defined here, where RuleMatcher is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
RuleLibraryPage::~RuleLibraryPage() = default;

void RuleLibraryPage::setTesterSettings(const TesterSettings& settings) {
    m_testerSettings = settings;
    m_tester->setSettings(settings);
    // The shop chosen now is handed back to fill(), so that the choice can survive a new list of
    // shops.
    shop_choice::fill(m_shopFilter, settings.shops, shop_choice::chosenId(m_shopFilter));
    m_shopFilterAction->setVisible(!settings.shops.isEmpty());
    m_grid->setShops(settings.shops);
    m_grid->setShopFilter(shop_choice::chosenId(m_shopFilter));
    // Done after the model has its shops, since applyColumnWidths() asks it whether there is a
    // shop column.
    applyColumnWidths();
    applyRowHeights();
}

void RuleLibraryPage::setHitCounts(QHash<qint64, int> hits) {
    m_grid->setHitCounts(std::move(hits));
}

// Replies keep their line breaks and pictures show: such rows grow to hold them.
void RuleLibraryPage::applyRowHeights() {
    QHeaderView* rows = m_ruleTable->verticalHeader();
    const int lineHeight = m_ruleTable->fontMetrics().lineSpacing();
    const int oneLine = rows->defaultSectionSize();
    // One repaint for the whole list, not one per row (a library can hold 100,000 rules).
    const QSignalBlocker quiet(rows);
    rows->setUpdatesEnabled(false); // else each resize walks every row before it
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const int lines = std::min(m_grid->replyLinesAt(row), kMostReplyLinesShown);
        // With a line spacing of 16 and a default height of 24, one line gives 24, three lines
        // give 54, and nine are capped at four and give 70. A picture can only raise the result.
        int height = lines > 1 ? std::max(oneLine, lines * lineHeight + 6) : oneLine;
        if (m_grid->hasPictureAt(row))
            height = std::max(height, RuleGridModel::kPictureSide + 6);
        if (height != rows->sectionSize(row))
            rows->resizeSection(row, height);
    }
    // The view heard nothing of the new sizes while the header's signals were blocked, so it is
    // laid out in full next.
    rows->setUpdatesEnabled(true);
    m_ruleTable->doItemsLayout(); // the scroll range and the rows where they now are
}

// A width of 0 in the model's list marks a hidden column. The shop column is not in that list and
// follows right after it: with five listed columns it has index 5.
void RuleLibraryPage::applyColumnWidths() {
    const auto& columns = RuleGridModel::columns();
    for (int i = 0; i < columns.size(); ++i) {
        m_ruleTable->setColumnHidden(i, columns[i].width == 0);
        if (columns[i].width > 0)
            m_ruleTable->setColumnWidth(i, columns[i].width);
    }
    if (m_grid->hasShopColumn())
        m_ruleTable->setColumnWidth(columns.size(), kShopColumnWidth);
}

// The list follows the library, keeping the selection on the same place.
void RuleLibraryPage::refresh() {
    // Read before the rules are replaced, as that can clear the current index. It is a position,
    // not a rule.
    const int row = currentRow();
    QString error;
    QVector<Rule> rules = m_store.rules(&error);
    // A store that is not open is passed over without a message, and the list shows whatever
    // rules() returned.
    if (!error.isEmpty() && m_store.isOpen())
        MessageBox::error(this, error);
    m_grid->setRules(std::move(rules));
    applyRowHeights();
    selectRow(row);
    m_tester->retest();
}

// The row is clamped to the list: after the last of five rows is deleted, a wish for row 4 selects
// row 3. An empty list is left without a selection.
void RuleLibraryPage::selectRow(int row) {
    const int count = m_grid->rowCount();
    if (count > 0)
        m_ruleTable->setCurrentIndex(m_grid->index(qBound(0, row, count - 1), 1));
}

// Gives 0 when nothing is current, even in an empty list, so callers test rowCount() before they
// ask for the rule.
int RuleLibraryPage::currentRow() const {
    const QModelIndex current = m_ruleTable->currentIndex();
    return current.isValid() ? current.row() : 0;
}

void RuleLibraryPage::refuse(const QString& text) {
    MessageBox::show(this, kTitle, text, QMessageBox::Warning);
}

// No rule means a new one. The result of exec() is not used, because a change to the store comes
// back through rulesChanged.
void RuleLibraryPage::openEditor(std::optional<Rule> rule) {
    RuleEditorDialog editor(m_store, std::move(rule), this);
    editor.setTesterSettings(m_testerSettings);
    editor.exec();
}

void RuleLibraryPage::addRule() {
    openEditor(std::nullopt);
}

void RuleLibraryPage::changeRule() {
    // Counts the rows left by search and filter, so a search without hits is refused too.
    if (m_grid->rowCount() <= 0)
        return refuse(QStringLiteral("无可修改的数据！"));
    openEditor(m_grid->ruleAt(currentRow()));
}

void RuleLibraryPage::deleteRule() {
    if (m_grid->rowCount() <= 0)
        return refuse(QStringLiteral("无可删除数据！"));
    if (MessageBox::question(this, QStringLiteral("是否删除"),
                             QStringLiteral("确定要删除该条规则？"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    QString error;
    // The rule is removed by its id and not by its row, since search and filter shift the rows.
    if (!m_store.removeRule(m_grid->ruleAt(currentRow()).id, &error))
        MessageBox::error(this, error);
}

void RuleLibraryPage::deleteAllRules() {
    if (m_grid->libraryCount() <= 0) // hidden by a search or not, every rule goes
        return refuse(QStringLiteral("无可删除数据！"));
    if (MessageBox::question(this, QStringLiteral("全部删除"),
                             QStringLiteral("确定要清空全部规则？"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    QString error;
    if (!m_store.removeAllRules(&error))
        MessageBox::error(this, error);
}

void RuleLibraryPage::exportRules() {
    exportRulesToChosenFile(this, m_store);
}

void RuleLibraryPage::importRules() {
    importRulesFromChosenFile(this, m_store);
}

} // namespace kelvarin

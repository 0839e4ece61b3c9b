#include "activity_view.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace kelvarin {

namespace {

// Words no rule answered can become the keywords of a new rule.
bool canBecomeRule(const ActivityEntry& e) {
    // A line without a message has no words to offer, so it is left out even when unmatched.
    return activity::isUnmatched(e.decision) && !e.message.isEmpty();
}

} // namespace

ActivityView::ActivityView(const ActivityRecord& record, QWidget* parent)
    : QWidget(parent), m_model(new ActivityModel(record, this)), m_show(new QComboBox),
      m_shop(new QComboBox), m_search(new QLineEdit),
      m_addRule(new QPushButton(QStringLiteral("添加为规则"))),
      m_addKnowledge(new QPushButton(QStringLiteral("添加为知识"))), m_table(new QTableView) {
    m_show->addItem(QStringLiteral("全部记录"), int(ActivityFilter::Show::All));
    m_show->addItem(QStringLiteral("仅未匹配"), int(ActivityFilter::Show::Unmatched));
    m_show->addItem(QStringLiteral("仅失败"), int(ActivityFilter::Show::Failures));
    m_shop->setObjectName(QStringLiteral("shopFilter"));
    m_shop->setToolTip(QStringLiteral("只看一个店铺的记录"));
    m_shop->hide();
    m_search->setPlaceholderText(QStringLiteral("搜索买家或内容"));
    m_search->setClearButtonEnabled(true);
    m_addRule->setToolTip(QStringLiteral("用这条买家消息新建一条规则"));
    m_addRule->setEnabled(false);
    m_addKnowledge->setObjectName(QStringLiteral("addKnowledgeButton"));
    m_addKnowledge->setToolTip(QStringLiteral("用这条买家消息新建一条知识"));
    m_addKnowledge->setEnabled(false);

    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(24);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Seven widths for columns 0 (Time) to 6 (Outcome); Detail, column 7, stretches over what is
    // left.
    const int widths[] = {110, 150, 240, 110, 140, 220, 80};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_table->setColumnWidth(column, widths[column]);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_shop);
    bar->addWidget(m_show);
    bar->addWidget(m_search, 1);
    bar->addWidget(m_addRule);
    bar->addWidget(m_addKnowledge);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(m_table);

    connect(m_show, &QComboBox::currentIndexChanged, this, &ActivityView::applyFilter);
    connect(m_shop, &QComboBox::currentIndexChanged, this,
            [this] { m_model->showShop(m_shop->currentData().toString()); });
    connect(m_search, &QLineEdit::textChanged, this, &ActivityView::applyFilter);
    connect(m_table, &QTableView::doubleClicked, this, &ActivityView::onActivated);
    // Must follow setModel, which makes the selection model connected here.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ActivityView::updateAddButton);
    // A model reset empties the selection without selectionChanged, so the buttons would stay
    // enabled with no line behind them.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ActivityView::updateAddButton);
    connect(m_addRule, &QPushButton::clicked, this, [this] {
        if (const ActivityEntry* e = selectedEntry())
            emit addRuleRequested(e->message, selectedShop());
    });
    connect(m_addKnowledge, &QPushButton::clicked, this, [this] {
        if (const ActivityEntry* e = selectedEntry())
            emit addKnowledgeRequested(e->message, selectedShop());
    });
    // The choosers were filled before their signals were connected, so the first filter is handed
    // over here.
    applyFilter();
}

void ActivityView::showOnly(ActivityFilter::Show show) {
    m_show->setCurrentIndex(m_show->findData(int(show)));
}

void ActivityView::search(const QString& words) {
    m_search->setText(words);
}

void ActivityView::setShops(const ShopJournals& shops) {
    const QSignalBlocker quiet(m_shop);
    m_shop->clear();
    m_shop->addItem(QStringLiteral("全部店铺"), QString());
    for (const ShopJournal& shop : shops) {
        m_shop->addItem(shop.name, shop.id);
        if (QColor::isValidColorName(shop.color))
            m_shop->setItemData(m_shop->count() - 1, QColor::fromString(shop.color),
                                Qt::ForegroundRole);
    }
    m_shop->setVisible(shops.size() > 1);
    m_model->setShops(shops);
    // The shop's name right after the time, where the eye looks first; its width comes from
    // the widest columns, so that the record still fits the window's width.
    if (m_model->showsSeveralShops()) {
        QHeaderView* header = m_table->horizontalHeader();
        header->moveSection(header->visualIndex(ActivityModel::ShopColumn), 1);
        m_table->setColumnWidth(ActivityModel::ShopColumn, 90);
        m_table->setColumnWidth(ActivityModel::Message, 200);
        m_table->setColumnWidth(ActivityModel::RuleColumn, 120);
        m_table->setColumnWidth(ActivityModel::Sent, 190);
    }
}

void ActivityView::showShop(const QString& id) {
    // findData gives -1 for an unknown id; qMax turns that into 0, the entry for all shops.
    m_shop->setCurrentIndex(qMax(0, m_shop->findData(id)));
}

QString ActivityView::selectedShop() const {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : m_model->shopAt(rows.first().row()).id;
}

void ActivityView::applyFilter() {
    ActivityFilter filter;
    filter.show = ActivityFilter::Show(m_show->currentData().toInt());
    filter.search = m_search->text();
    m_model->setFilter(filter);
}

// The pointer leads into the model's own rows, so it holds only until rows are added or the model
// is reset. Look the line up again for each use instead of keeping it.
const ActivityEntry* ActivityView::selectedEntry() const {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : &m_model->entryAt(rows.first().row());
}

void ActivityView::updateAddButton() {
    const ActivityEntry* e = selectedEntry();
    m_addRule->setEnabled(e && canBecomeRule(*e));
    m_addKnowledge->setEnabled(m_addRule->isEnabled());
}

void ActivityView::onActivated(const QModelIndex& index) {
    const ActivityEntry& e = m_model->entryAt(index.row());
    const QString shop = m_model->shopAt(index.row()).id;
    // With ruleId 7 rule 7 is opened; with 0 only an unmatched line that has a message asks for a
    // new rule, and other lines do nothing.
    if (e.ruleId)
        emit openRuleRequested(e.ruleId, shop);
    else if (canBecomeRule(e))
        emit addRuleRequested(e.message, shop);
}

} // namespace kelvarin

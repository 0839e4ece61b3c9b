/*
 * Shows the reply statistics of the chosen shops and period as figures, charts and tables, and
 * exports them as CSV. Both jobs run on a pool thread, each with a database connection of its own
 * and copies of the choices made in the widgets; QFutureWatchers bring the results back to the
 * view's thread. refresh starts a calculation, onFiguresReady stores its result in m_figures, and
 * the show functions draw from that. A refresh asked for during a calculation is remembered in
 * m_refreshAgain and replaces the result that is then out of date.
 */
#include "statistics_view.h"

#include "activity_entry.h"
#include "activity_record.h"
#include "message_box.h"
#include "plain_text.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPieSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent>
#include <type_traits>

namespace kelvarin {

namespace {

const QString kTitle = QStringLiteral("数据统计");

// Runs work on a connection of its own to the records' files (several read as one), closed
// when the work is done; the work gets the reason when the files cannot be read.
template <typename Work>
std::invoke_result_t<Work, const ActivityStatistics&, QString>
onOwnConnection(const QStringList& paths, const StatisticsShops& shops, Work work) {
    // The UUID gives every call its own connection, so a refresh and an export can run side by
    // side. Qt allows a connection to be used only in the thread that opened it, hence one per job
    // instead of a shared one.
    const QString name = QStringLiteral("statistics-") + QUuid::createUuid().toString(QUuid::Id128);
    std::invoke_result_t<Work, const ActivityStatistics&, QString> result;
    {
        QString error;
        const bool open = ActivityStatistics::openFiles(paths, name, &error);
        // The work runs even when the files did not open, then with an invalid database and the
        // reason in error, so it must check error before it asks for figures. The false keeps
        // database() from trying to open the connection again.
        const ActivityStatistics statistics(
            open ? QSqlDatabase::database(name, false) : QSqlDatabase(), 180, shops);
        result = work(statistics, error);
    }
    // The block above has ended the life of the statistics and of the database handle; removing
    // the connection while one is in use would make Qt warn and leave its queries broken.
    QSqlDatabase::removeDatabase(name);
    return result;
}

// A negative time means there is none and gives a dash. 1500 ms becomes "1.5秒"; from a minute on
// the fraction is dropped, so 125900 ms becomes "2分5秒".
QString duration(qint64 ms) {
    if (ms < 0)
        return QStringLiteral("—");
    if (ms < 60000)
        return QStringLiteral("%1秒").arg(QString::number(ms / 1000.0, 'f', 1));
    return QStringLiteral("%1分%2秒").arg(ms / 60000).arg((ms % 60000) / 1000);
}

// A dash stands for a share of nothing, which could not be divided. 45 of 60 gives "75.0%"; the
// factor 100.0 makes the division one of floating point numbers.
QString share(int part, int whole) {
    if (whole == 0)
        return QStringLiteral("—");
    return QString::number(100.0 * part / whole, 'f', 1) + QLatin1Char('%');
}

QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(2, 2, 2, 2));
    return chart;
}

QChartView* viewOf(QChart* chart) {
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 240);
    return view;
}

// Empties a chart for the next drawing. removeAllSeries deletes the series with their bar sets,
// but removeAxis gives the axis back to the caller, so it is deleted here; otherwise each refresh
// would leave two axes behind.
void clearChart(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

// Bars over categories, with a count axis that shows whole numbers. Horizontal bars keep
// long category names readable.
void showBars(QChart* chart, const QStringList& categories, const QList<QBarSet*>& sets,
              bool horizontal = false) {
    // The old series and axes go first, as a chart keeps what it has when new ones are added.
    // Ownership then passes along: the sets to the series, the series and both axes to the chart.
    clearChart(chart);
    QAbstractBarSeries* series =
        horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
    int highest = 0;
    for (QBarSet* set : sets) {
        series->append(set);
        for (int i = 0; i < set->count(); ++i)
            highest = qMax(highest, int(set->at(i)));
    }
    chart->addSeries(series);
    auto* names = new QBarCategoryAxis;
    names->append(categories);
    // Hours and days of a month: small labels, turned upright, so none is cut short.
    if (categories.size() > 12) {
        QFont small = names->labelsFont();
        small.setPointSize(7);
        names->setLabelsFont(small);
        if (!horizontal)
            names->setLabelsAngle(-90);
    }
    auto* counts = new QValueAxis;
    counts->setLabelFormat(QStringLiteral("%d"));
    // A tenth and one more leave room above the tallest bar: 50 gives 50 + 5 + 1 = 56, and the
    // five ticks stand at 0, 14, 28, 42 and 56. The lower bound of 4 gives an empty chart the
    // ticks 0 to 4 rather than an axis without height.
    counts->setRange(0, qMax(4, highest + highest / 10 + 1));
    counts->setTickCount(5);
    chart->addAxis(names, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(counts, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    // A series can be attached only to an axis of the same chart, so this comes after addSeries
    // and both addAxis calls.
    series->attachAxis(names);
    series->attachAxis(counts);
}

QTableWidget* newTable(const QStringList& headers) {
    auto* table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(26);
    table->setMinimumHeight(240);
    return table;
}

QTableWidgetItem* numberItem(qint64 n) {
    auto* item = new QTableWidgetItem(QString::number(n));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// Starts with one shop without id or name, so the view works for a single record before setShops
// is called: the shop box is still empty then, which chosenJournals reads as all shops. The record
// is kept as a pointer and must outlive its use here.
StatisticsView::StatisticsView(const ActivityRecord& record, QWidget* parent)
    : QWidget(parent), m_shops{{QString(), QString(), QString(), &record}}, m_period(new QComboBox),
      m_shop(new QComboBox), m_export(new QPushButton(QStringLiteral("导出表格"))),
      m_note(new QLabel), m_error(new QLabel), m_busy(new QLabel(QStringLiteral("正在统计…"))),
      m_skippedReasons(new QLabel), m_timeline(newChart(QString())),
      m_answeredBy(newChart(QStringLiteral("回复来源"))),
      m_replyTime(newChart(QStringLiteral("买家等待回复用时分布"))),
      m_topRules(newTable(
          {QStringLiteral("规则ID"), QStringLiteral("关键词"), QStringLiteral("命中次数")})),
      m_unanswered(newTable({QStringLiteral("买家消息（无规则回复）"), QStringLiteral("次数"),
                             QString(), QString()})),
      m_figureGrid(new QWidget) {
    m_period->addItem(QStringLiteral("今天"), int(Period::Today));
    m_period->addItem(QStringLiteral("昨天"), int(Period::Yesterday));
    m_period->addItem(QStringLiteral("近7天"), int(Period::Last7Days));
    m_period->addItem(QStringLiteral("近30天"), int(Period::Last30Days));
    m_shop->setObjectName(QStringLiteral("statisticsShop"));
    m_shop->hide();
    m_export->setToolTip(QStringLiteral("把所选时段的统计数据和运行记录导出为表格文件"));
    m_note->setWordWrap(true);
    // The explanation needs no records, so an object without a database is enough to ask for it.
    m_note->setText(ActivityStatistics(QSqlDatabase()).withinExplanation());
    m_busy->setStyleSheet(QStringLiteral("color:#666;"));
    m_busy->hide();
    m_note->setStyleSheet(QStringLiteral("color:#666;"));
    m_error->setStyleSheet(QStringLiteral("color:#c0392b;"));
    m_error->setTextFormat(Qt::PlainText);
    m_skippedReasons->setTextFormat(Qt::PlainText);
    m_error->hide();
    m_skippedReasons->setWordWrap(true);

    // Figures in two rows.
    auto* grid = new QGridLayout(m_figureGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    // The captions are also the keys of m_values. showFigures must use exactly the same strings,
    // since setValue ignores a caption it does not find and the figure would stay a dash.
    const QStringList first{QStringLiteral("买家消息"), QStringLiteral("规则回复"),
                            QStringLiteral("默认回复"), QStringLiteral("未知消息/图片回复"),
                            QStringLiteral("跳过"),     QStringLiteral("发送失败"),
                            QStringLiteral("未匹配")};
    const QStringList second{QStringLiteral("已送达回复"),      QStringLiteral("回复用时中位数"),
                             QStringLiteral("回复用时P90"),     QStringLiteral("3分钟内回复率"),
                             QStringLiteral("5分钟内回复率"),   QStringLiteral("发送未确认"),
                             QStringLiteral("未回复的买家消息")};
    // One loop fills two rows of figures, so both lists must have the same length. Each figure
    // takes two grid rows, the caption and the value under it, which is why the rows start at 0, 2
    // and 4.
    for (int i = 0; i < first.size(); ++i) {
        addFigure(first[i], 0, i);
        addFigure(second[i], 2, i);
    }
    // The answers beyond keywords and what the AI cost.
    const QStringList third{QStringLiteral("知识库回复"), QStringLiteral("AI 回复"),
                            QStringLiteral("转人工"),     QStringLiteral("AI 调用次数"),
                            QStringLiteral("AI 失败"),    QStringLiteral("AI 用量（token）"),
                            QStringLiteral("AI 平均用时")};
    for (int i = 0; i < third.size(); ++i)
        addFigure(third[i], 4, i);

    m_topRules->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_unanswered->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Buttons in cells do not widen their column. A temporary button with the same text gives the
    // width that the ones from showTopLists will need.
    m_unanswered->setColumnWidth(2,
                                 QPushButton(QStringLiteral("添加为规则")).sizeHint().width() + 8);
    m_unanswered->setColumnWidth(3,
                                 QPushButton(QStringLiteral("添加为知识")).sizeHint().width() + 8);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("时段：")));
    bar->addWidget(m_period);
    bar->addWidget(m_shop);
    bar->addWidget(m_busy);
    bar->addStretch(1);
    bar->addWidget(m_export);

    auto* charts = new QHBoxLayout;
    charts->addWidget(viewOf(m_timeline), 3);
    charts->addWidget(viewOf(m_answeredBy), 2);
    charts->addWidget(viewOf(m_replyTime), 2);

    auto* tables = new QHBoxLayout;
    auto* rulesBox = new QVBoxLayout;
    rulesBox->addWidget(new QLabel(QStringLiteral("命中最多的规则（前20）")));
    rulesBox->addWidget(m_topRules);
    auto* unansweredBox = new QVBoxLayout;
    unansweredBox->addWidget(new QLabel(QStringLiteral("未匹配最多的买家问题（前20）")));
    unansweredBox->addWidget(m_unanswered);
    tables->addLayout(rulesBox, 1);
    tables->addLayout(unansweredBox, 1);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addLayout(bar);
    column->addWidget(m_error);
    column->addWidget(m_figureGrid);
    column->addWidget(m_skippedReasons);
    column->addWidget(m_note);
    column->addLayout(charts);
    column->addLayout(tables);
    // The dock is low: the whole view scrolls instead of squeezing the charts.
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // While shown, the figures follow the record once a minute.
    m_refreshTimer.setInterval(kRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            refresh();
    });
    // Hidden, the view reads nothing: showing it reads the period chosen.
    connect(m_period, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    connect(m_shop, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    connect(m_export, &QPushButton::clicked, this, &StatisticsView::chooseExportFile);
    // Both watchers are connected before a future is set, so that a job finishing at once is not
    // missed. The slots run in the view's thread and may touch its widgets.
    connect(&m_figuresWork, &QFutureWatcher<Computed>::finished, this,
            &StatisticsView::onFiguresReady);
    connect(&m_exportWork, &QFutureWatcher<QString>::finished, this, &StatisticsView::onExportDone);
}

// The cast holds because the constructor gives m_figureGrid its grid layout before the first call.
// The layout makes that widget the labels' parent; m_values only points to them.
void StatisticsView::addFigure(const QString& caption, int row, int column) {
    auto* grid = static_cast<QGridLayout*>(m_figureGrid->layout());
    auto* name = new QLabel(caption);
    name->setStyleSheet(QStringLiteral("color:#666;"));
    auto* value = new QLabel(QStringLiteral("—"));
    value->setStyleSheet(QStringLiteral("font-size:18px; font-weight:bold;"));
    value->setTextFormat(Qt::PlainText);
    grid->addWidget(name, row, column);
    grid->addWidget(value, row + 1, column);
    m_values.insert(caption, value);
}

void StatisticsView::setValue(const QString& caption, const QString& text) {
    if (QLabel* label = m_values.value(caption))
        label->setText(text);
}

// Gives the text as shown: a dash before the first result, an empty string for a caption that does
// not exist.
QString StatisticsView::valueOf(const QString& caption) const {
    const QLabel* label = m_values.value(caption);
    return label ? label->text() : QString();
}

void StatisticsView::setShops(const ShopJournals& shops) {
    m_shops = shops;
    // Clearing and filling the box would report an index change and could start a refresh from a
    // half-filled list. With the signals blocked, the one refresh below sees the complete list.
    // The choice falls back to the first entry, all shops.
    const QSignalBlocker quiet(m_shop);
    m_shop->clear();
    m_shop->addItem(QStringLiteral("全部店铺"), QString());
    for (const ShopJournal& shop : shops)
        m_shop->addItem(shop.name, shop.id);
    m_shop->setVisible(shops.size() > 1);
    if (isVisible())
        refresh();
}

void StatisticsView::chooseShop(const QString& id) {
    // findData gives -1 for an id that is not in the list; that becomes index 0, the entry for all
    // shops.
    m_shop->setCurrentIndex(qMax(0, m_shop->findData(id)));
}

// An empty id stands for all shops; a box without entries gives the same.
QString StatisticsView::chosenShop() const {
    return m_shop->currentData().toString();
}

// Collects what a job needs to know of the shops, so that it never touches the records or widgets
// from its own thread. With A open and B not, all shops gives the path and merged name of A alone.
// B chosen by itself keeps its path but leaves open false, which refresh reports as a record that
// is not open.
StatisticsView::Chosen StatisticsView::chosenJournals() const {
    Chosen chosen;
    const QString id = chosenShop();
    const bool several = m_shops.size() > 1;
    for (const ShopJournal& shop : m_shops) {
        if (!id.isEmpty() && shop.id != id)
            continue;
        // A shop whose record could not be opened has nothing to add to the others'.
        if (!shop.record->isOpen() && id.isEmpty() && several)
            continue;
        chosen.open = chosen.open || shop.record->isOpen();
        chosen.paths << shop.record->path();
        if (id.isEmpty() && several)
            chosen.shops.merged << shop.name;
        else if (several)
            chosen.shops.caption = shop.name;
    }
    if (id.isEmpty() && several)
        chosen.shops.caption = QStringLiteral("全部店铺");
    return chosen;
}

void StatisticsView::setPeriod(Period period) {
    m_period->setCurrentIndex(m_period->findData(int(period)));
}

// The enum travels as the item's data and not as its index, so entries can be reordered without
// changing what they mean.
StatisticsView::Period StatisticsView::period() const {
    return Period(m_period->currentData().toInt());
}

StatisticsPeriod StatisticsView::currentPeriod() const {
    switch (period()) {
    case Period::Today:
        return StatisticsPeriod::today();
    case Period::Yesterday:
        return StatisticsPeriod::yesterday();
    case Period::Last7Days:
        return StatisticsPeriod::lastDays(7);
    case Period::Last30Days:
        return StatisticsPeriod::lastDays(30);
    }
    // Reached only by a number that is none of the enum's values; it counts as today.
    return StatisticsPeriod::today();
}

void StatisticsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Changes of period or shop made while hidden were not followed, so the figures are read again
    // at once; the timer then counts a full interval from here.
    refresh();
    m_refreshTimer.start();
}

void StatisticsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_refreshTimer.stop();
}

// Speaks of the figures only; a running export does not count.
bool StatisticsView::isBusy() const {
    return m_figuresWork.isRunning();
}

void StatisticsView::refresh() {
    if (m_figuresWork.isRunning()) {
        m_refreshAgain = true; // the period changed while the last one was worked out
        return;
    }
    m_busy->show();
    // The choices are read here, in the view's thread, and copied into the job, because widgets
    // must not be used from another one.
    const Chosen chosen = chosenJournals();
    const StatisticsPeriod period = currentPeriod();
    // Kept for showTimeline: by the time the result is drawn, the box may already show another
    // period.
    m_shownPeriod = period;
    m_figuresWork.setFuture(QtConcurrent::run([chosen, period] {
        if (!chosen.open)
            return Computed{{}, QStringLiteral("运行记录未打开（journal.db），没有可统计的数据。")};
        return onOwnConnection(chosen.paths, chosen.shops,
                               [&period](const ActivityStatistics& stats, QString error) {
                                   Computed c;
                                   if (error.isEmpty())
                                       c.figures = stats.figures(period, &error);
                                   // Copied last, since figures() may have put a reason of its own
                                   // into error.
                                   c.error = error;
                                   return c;
                               });
    }));
}

void StatisticsView::onFiguresReady() {
    // However many requests came during the calculation, they lead to one more. The flag is
    // cleared before that starts, and the outdated result is neither drawn nor announced by
    // refreshed.
    if (m_refreshAgain) {
        m_refreshAgain = false;
        refresh();
        return;
    }
    m_busy->hide();
    const Computed computed = m_figuresWork.result();
    // An error does not stop the drawing. If the files could not be opened, empty figures replace
    // the earlier ones, so no old numbers stand beside the message.
    m_figures = computed.figures;
    // The prefix is set even without an error; what decides is whether the label is visible.
    m_error->setText(QStringLiteral("统计失败：") + computed.error);
    m_error->setVisible(!computed.error.isEmpty());
    showFigures();
    showTimeline();
    showAnsweredBy();
    showReplyTimes();
    showTopLists();
    emit refreshed();
}

void StatisticsView::showFigures() {
    const ActivityFigures& f = m_figures;
    setValue(QStringLiteral("买家消息"), QString::number(f.messages));
    setValue(QStringLiteral("规则回复"), QString::number(f.byRule));
    setValue(QStringLiteral("默认回复"), QString::number(f.byDefault));
    setValue(QStringLiteral("未知消息/图片回复"), QString::number(f.byUnknownOrPicture));
    setValue(QStringLiteral("跳过"), QString::number(f.skipped));
    setValue(QStringLiteral("发送失败"), QString::number(f.failed));
    setValue(QStringLiteral("已送达回复"), QString::number(f.delivered));
    setValue(QStringLiteral("未匹配"), QString::number(f.unmatched));
    setValue(QStringLiteral("未回复的买家消息"), QString::number(f.unanswered));
    setValue(QStringLiteral("发送未确认"), QString::number(f.unconfirmed));
    setValue(QStringLiteral("回复用时中位数"), duration(f.medianWaitMs));
    setValue(QStringLiteral("回复用时P90"), duration(f.p90WaitMs));
    // Both shares are taken of f.messages, the same number shown as 买家消息; without messages they
    // show a dash.
    setValue(QStringLiteral("3分钟内回复率"), share(f.answeredWithin3Min, f.messages));
    setValue(QStringLiteral("5分钟内回复率"), share(f.answeredWithin5Min, f.messages));
    setValue(QStringLiteral("知识库回复"), QString::number(f.byKnowledge));
    setValue(QStringLiteral("AI 回复"), QString::number(f.byAi));
    setValue(QStringLiteral("转人工"), QString::number(f.handedOver));
    setValue(QStringLiteral("AI 调用次数"), QString::number(f.aiQuestions));
    setValue(QStringLiteral("AI 失败"), QString::number(f.aiFailures));
    setValue(QStringLiteral("AI 用量（token）"), QString::number(f.aiTokens));
    // The test avoids an integer division by zero, and -1 makes duration show a dash. 9000 ms over
    // 6 questions gives 1500, shown as "1.5秒".
    setValue(QStringLiteral("AI 平均用时"),
             f.aiQuestions ? duration(f.aiMs / f.aiQuestions) : duration(-1));
    QStringList reasons;
    // Builds one line such as "跳过原因：A 3次；未注明 1次", where the second entry had an empty reason.
    // Without reasons the label is hidden, so it takes no room in the column.
    for (const CountedText& r : f.skippedReasons)
        reasons << QStringLiteral("%1 %2次")
                       .arg(r.text.isEmpty() ? QStringLiteral("未注明") : r.text)
                       .arg(r.count);
    m_skippedReasons->setText(reasons.isEmpty() ? QString()
                                                : QStringLiteral("跳过原因：") +
                                                      reasons.join(QStringLiteral("；")));
    m_skippedReasons->setVisible(!reasons.isEmpty());
}

void StatisticsView::showTimeline() {
    const bool byHour = m_shownPeriod.byHour;
    m_timeline->setTitle(byHour ? QStringLiteral("每小时消息与回复")
                                : QStringLiteral("每天消息与回复"));
    QStringList categories;
    auto* messages = new QBarSet(QStringLiteral("买家消息"));
    auto* replies = new QBarSet(QStringLiteral("已送达回复"));
    // Every point adds one label and one value to each set, which keeps the bars over their own
    // time. The point at 14:00 is labelled "14" by hour; 5 March is labelled "3/5" by day.
    for (const TimelinePoint& p : m_figures.timeline) {
        categories << (byHour ? QString::number(p.start.time().hour())
                              : p.start.toString(QStringLiteral("M/d")));
        *messages << p.messages;
        *replies << p.replies;
    }
    showBars(m_timeline, categories, {messages, replies});
}

// The count is written into the slice's label, and so appears in the legend. A pie has no axes;
// clearChart is called for the series of the previous result.
void StatisticsView::showAnsweredBy() {
    clearChart(m_answeredBy);
    auto* series = new QPieSeries;
    for (const CountedText& c : m_figures.answeredBy)
        series->append(QStringLiteral("%1 %2").arg(activity::label(c.text)).arg(c.count), c.count);
    m_answeredBy->addSeries(series);
    m_answeredBy->legend()->setAlignment(Qt::AlignRight);
}

void StatisticsView::showReplyTimes() {
    QStringList categories;
    auto* replies = new QBarSet(QStringLiteral("已回复的买家消息"));
    for (int i = 0; i < m_figures.waitBuckets.size(); ++i) {
        // The label is fetched by the bucket's index, so waitBuckets and replyTimeBucketLabel must
        // agree on the order.
        categories << replyTimeBucketLabel(i);
        *replies << m_figures.waitBuckets[i];
    }
    showBars(m_replyTime, categories, {replies}, true);
    // With a single set of bars the legend would say nothing the title does not.
    m_replyTime->legend()->hide();
}

void StatisticsView::showTopLists() {
    // Going to zero rows deletes the old items, so each result builds the table from nothing; the
    // same is done below, where the buttons in the cells go too.
    m_topRules->setRowCount(0);
    for (const RuleHits& r : m_figures.topRules) {
        const int row = m_topRules->rowCount();
        m_topRules->insertRow(row);
        m_topRules->setItem(row, 0, numberItem(r.ruleId));
        m_topRules->setItem(row, 1, new QTableWidgetItem(r.keywords));
        m_topRules->setItem(row, 2, numberItem(r.hits));
    }
    m_unanswered->setRowCount(0);
    for (const CountedText& c : m_figures.topUnanswered) {
        const int row = m_unanswered->rowCount();
        m_unanswered->insertRow(row);
        auto* text = new QTableWidgetItem(c.text);
        // The column may be too narrow for a long question, so its text is also given as the tool
        // tip.
        text->setToolTip(plainToolTip(c.text));
        m_unanswered->setItem(row, 0, text);
        m_unanswered->setItem(row, 1, numberItem(c.count));
        auto* add = new QPushButton(QStringLiteral("添加为规则"));
        add->setToolTip(QStringLiteral("用这句买家问题新建一条规则"));
        // The question is copied into the handler because the next result replaces m_figures. The
        // shop is read at the click; an empty id then means that all shops are chosen.
        connect(add, &QPushButton::clicked, this,
                [this, words = c.text] { emit addRuleRequested(words, chosenShop()); });
        m_unanswered->setCellWidget(row, 2, add);
        auto* addKnowledge = new QPushButton(QStringLiteral("添加为知识"));
        addKnowledge->setToolTip(QStringLiteral("用这句买家问题新建一条知识"));
        connect(addKnowledge, &QPushButton::clicked, this,
                [this, words = c.text] { emit addKnowledgeRequested(words, chosenShop()); });
        m_unanswered->setCellWidget(row, 3, addKnowledge);
    }
}

void StatisticsView::exportTo(const QString& path) {
    // One export at a time: a further call is dropped without an exported signal, and m_exportPath
    // keeps belonging to the one that runs.
    if (m_exportWork.isRunning())
        return;
    m_exportPath = path;
    m_export->setEnabled(false);
    m_export->setText(QStringLiteral("正在导出…"));
    const Chosen chosen = chosenJournals();
    const StatisticsPeriod period = currentPeriod();
    m_exportWork.setFuture(QtConcurrent::run([chosen, period, path] {
        // This refuses only an empty list, which several shops give when none has an open record.
        // A single path is tried even if its record is not open, and the reason then comes from
        // openFiles.
        if (chosen.paths.isEmpty())
            return QStringLiteral("运行记录未打开（journal.db），没有可导出的数据。");
        // References are enough inside, as the work is finished before onOwnConnection returns.
        // Its result is the error text, empty when the file was written.
        return onOwnConnection(chosen.paths, chosen.shops,
                               [&](const ActivityStatistics& stats, QString error) {
                                   if (error.isEmpty())
                                       stats.exportCsv(period, path, &error);
                                   return error;
                               });
    }));
}

void StatisticsView::onExportDone() {
    m_export->setEnabled(true);
    m_export->setText(QStringLiteral("导出表格"));
    // The button is ready again before the signal, so whoever receives it may start the next
    // export straight away.
    emit exported(m_exportPath, m_exportWork.result());
}

void StatisticsView::chooseExportFile() {
    const StatisticsPeriod p = currentPeriod();
    // The end of a period is the first moment after it, so a millisecond is taken off to name its
    // last day: a period ending on 8 March at 00:00 gives "0307" and not "0308".
    const QString name = QStringLiteral("数据统计-%1-%2.csv")
                             .arg(p.from.toString(QStringLiteral("yyyyMMdd")),
                                  p.to.addMSecs(-1).toString(QStringLiteral("yyyyMMdd")));
    QFileDialog dialog(this, QStringLiteral("导出表格"), name, QStringLiteral("CSV 文件 (*.csv)"));
    dialog.setObjectName("exportDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an ending gets one: "report" becomes "report.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // Leaving before the connection below is made matters: after a cancelled dialog it would wait
    // for an export and show one message too many.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Told once, when the file is written.
    connect(
        this, &StatisticsView::exported, this,
        [this](const QString& path, const QString& error) {
            if (error.isEmpty())
                MessageBox::show(this, kTitle, QStringLiteral("已导出到 ") + path,
                                 QMessageBox::Information);
            else
                MessageBox::error(this, QStringLiteral("导出失败：") + error);
        },
        Qt::SingleShotConnection);
    // Started after the connection, which drops itself at the first exported signal; otherwise a
    // second export would be reported twice.
    exportTo(dialog.selectedFiles().constFirst());
}

} // namespace kelvarin

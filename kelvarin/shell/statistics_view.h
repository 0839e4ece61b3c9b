#pragma once

#include "activity_statistics.h"
#include "shop_journal.h"

#include <QFutureWatcher>
#include <QHash>
#include <QTimer>
#include <QWidget>

class QChart;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kelvarin {

class ActivityRecord;

// "数据统计": figures, charts and top lists of the activity record for a period, read anew
// when the view is shown, when the period changes and once a minute while it is shown (never
// on every line written). A month
// of a busy record takes seconds to add up, so figures and exports are worked out on a thread
// of their own with their own connection: the reply loop on this thread never waits for them.
// With several shops the figures are those of one shop or of all together ("全部店铺", the
// default), counted from the buyers' side as for one shop; the export follows the choice.
class StatisticsView : public QWidget {
    Q_OBJECT
public:
    enum class Period { Today, Yesterday, Last7Days, Last30Days };
    // While shown, the figures are read again this often.
    static constexpr int kRefreshMs = 60 * 1000;

    explicit StatisticsView(const ActivityRecord& record, QWidget* parent = nullptr);

    // Every shop's record, the first shop first; the chooser is shown while there are several.
    void setShops(const ShopJournals& shops);
    QComboBox* shopChooser() const { return m_shop; }
    // "全部店铺" (empty id) or one shop.
    void chooseShop(const QString& id);
    QString chosenShop() const;

    void setPeriod(Period period);
    Period period() const;
    StatisticsPeriod currentPeriod() const;
    // Reads the figures of the period anew; refreshed() when they are shown.
    void refresh();
    bool isBusy() const;
    const ActivityFigures& figures() const { return m_figures; }
    // The text shown for a figure, by its caption ("买家消息", "3分钟内回复率", ...).
    QString valueOf(const QString& caption) const;
    // Writes the period's figures and lines as a CSV file; exported() tells how it went.
    void exportTo(const QString& path);

    QChart* timelineChart() const { return m_timeline; }
    QChart* answeredByChart() const { return m_answeredBy; }
    QChart* replyTimeChart() const { return m_replyTime; }
    QTableWidget* topRulesTable() const { return m_topRules; }
    QTableWidget* unansweredTable() const { return m_unanswered; }
    QPushButton* exportButton() const { return m_export; }
    QLabel* helpText() const { return m_note; }
    const QTimer& refreshTimer() const { return m_refreshTimer; }

signals:
    // The merchant wants a rule for words no rule answered, in the shop chosen (empty: all).
    void addRuleRequested(const QString& words, const QString& shopId = QString());
    void addKnowledgeRequested(const QString& words, const QString& shopId = QString());
    void refreshed();
    // An empty error: the file was written.
    void exported(const QString& path, const QString& error);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void addFigure(const QString& caption, int row, int column);
    void setValue(const QString& caption, const QString& text);
    void showFigures();
    void showTimeline();
    void showAnsweredBy();
    void showReplyTimes();
    void showTopLists();
    void chooseExportFile();
    void onFiguresReady();
    void onExportDone();

    // The journals of the shop chosen (all of them, in order, for all shops) and how the
    // figures name their shops.
    struct Chosen {
        QStringList paths;
        StatisticsShops shops;
        bool open = false; // one of the records at least is open
    };
    Chosen chosenJournals() const;

    struct Computed {
        ActivityFigures figures;
        QString error;
    };

    ShopJournals m_shops;
    ActivityFigures m_figures;
    StatisticsPeriod m_shownPeriod;
    QFutureWatcher<Computed> m_figuresWork;
    QFutureWatcher<QString> m_exportWork;
    QString m_exportPath;
    bool m_refreshAgain = false;
    QTimer m_refreshTimer;
    QComboBox* m_period;
    QComboBox* m_shop;
    QPushButton* m_export;
    QLabel* m_note;
    QLabel* m_error;
    QLabel* m_busy;
    QLabel* m_skippedReasons;
    QHash<QString, QLabel*> m_values;
    QChart* m_timeline;
    QChart* m_answeredBy;
    QChart* m_replyTime;
    QTableWidget* m_topRules;
    QTableWidget* m_unanswered;
    QWidget* m_figureGrid;
};

} // namespace kelvarin

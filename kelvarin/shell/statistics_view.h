#pragma once

#include "activity_statistics.h"

#include <QHash>
#include <QWidget>

class QChart;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kelvarin {

class ActivityRecord;

// "数据统计": figures, charts and top lists of the activity record for a period, read anew
// when the view is shown and when the period changes (never on every line written).
class StatisticsView : public QWidget {
    Q_OBJECT
public:
    enum class Period { Today, Yesterday, Last7Days, Last30Days };

    explicit StatisticsView(const ActivityRecord& record, QWidget* parent = nullptr);

    void setPeriod(Period period);
    Period period() const;
    StatisticsPeriod currentPeriod() const;
    // Reads the figures of the period anew.
    void refresh();
    const ActivityFigures& figures() const { return m_figures; }
    // The text shown for a figure, by its caption ("买家消息", "3分钟内回复率", ...).
    QString valueOf(const QString& caption) const;
    // The period's figures and lines as a CSV file; false and the reason when it fails.
    bool exportTo(const QString& path, QString* errorText = nullptr) const;

    QChart* timelineChart() const { return m_timeline; }
    QChart* answeredByChart() const { return m_answeredBy; }
    QChart* replyTimeChart() const { return m_replyTime; }
    QTableWidget* topRulesTable() const { return m_topRules; }
    QTableWidget* unansweredTable() const { return m_unanswered; }
    QPushButton* exportButton() const { return m_export; }

signals:
    // The merchant wants a rule for words no rule answered.
    void addRuleRequested(const QString& words);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addFigure(const QString& caption, int row, int column);
    void setValue(const QString& caption, const QString& text);
    void showFigures();
    void showTimeline();
    void showAnsweredBy();
    void showReplyTimes();
    void showTopLists();
    void chooseExportFile();

    const ActivityRecord& m_record;
    ActivityStatistics m_statistics;
    ActivityFigures m_figures;
    QComboBox* m_period;
    QPushButton* m_export;
    QLabel* m_note;
    QLabel* m_error;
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

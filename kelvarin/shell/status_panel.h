#pragma once

#include "run_state.h"

#include <QWidget>

class QLabel;

namespace kelvarin {

// The status bar's reading: one light with the state it stands for, and today's counters.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    void setState(RunState state);
    void setCounts(int answered, int unmatched, int waiting);
    RunState state() const { return m_state; }
    QString stateText() const;
    QString countsText() const;

private:
    RunState m_state = RunState::NotLoggedIn;
    QLabel* m_light;
    QLabel* m_stateLabel;
    QLabel* m_counts;
};

} // namespace kelvarin

/*
 * Renders a run state and three counters into labels; the text getters read those same labels
 * back, so what they return is what is displayed.
 */
#include "status_panel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kelvarin {

// The labels start without a parent; adding them to the layout installed on this widget makes it
// their owner.
StatusPanel::StatusPanel(QWidget* parent)
    : QWidget(parent), m_light(new QLabel), m_stateLabel(new QLabel), m_counts(new QLabel) {
    // The 7px radius in setState is half this side, which makes the square a circle; change both
    // together.
    m_light->setFixedSize(14, 14);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(m_light);
    layout->addWidget(m_stateLabel);
    layout->addSpacing(24);
    layout->addWidget(m_counts);
    setState(RunState::NotLoggedIn);
    setCounts(0, 0, 0);
}

void StatusPanel::setState(RunState state) {
    m_state = state;
    const RunStateLook& look = lookOf(state);
    m_light->setStyleSheet(
        QStringLiteral("background:%1; border-radius:7px;").arg(QLatin1String(look.color)));
    m_stateLabel->setText(QString::fromUtf16(look.label));
    m_stateLabel->setStyleSheet(
        QStringLiteral("color:%1; font-weight:bold;").arg(QLatin1String(look.color)));
    // Reads the label back, so it has to follow setText or the tip would name the previous state.
    m_light->setToolTip(m_stateLabel->text());
}

void StatusPanel::setCounts(int answered, int unmatched, int waiting) {
    m_counts->setText(QStringLiteral("今日已回复 %1 · 未匹配 %2 · 当前等待 %3")
                          .arg(answered)
                          .arg(unmatched)
                          .arg(waiting));
}

QString StatusPanel::stateText() const {
    return m_stateLabel->text();
}

QString StatusPanel::countsText() const {
    return m_counts->text();
}

} // namespace kelvarin

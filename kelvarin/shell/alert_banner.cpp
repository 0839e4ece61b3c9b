/*
 * Shows one alert in a bar that stays hidden until showAlert and hides again when its button is
 * pressed. A new alert replaces the one before, and text() returns the last one with its time,
 * even while the bar is hidden.
 */
#include "alert_banner.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kelvarin {

AlertBanner::AlertBanner(QWidget* parent) : QFrame(parent), m_text(new QLabel) {
    setStyleSheet(QStringLiteral("AlertBanner { background:#fce8e6; border-bottom:1px solid "
                                 "#d93025; } QLabel { color:#a50e0e; font-weight:bold; }"));
    setFocusPolicy(Qt::NoFocus);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText); // buyers' nicknames and page texts are not markup
    auto* close = new QToolButton;
    close->setText(QStringLiteral("知道了"));
    // Tool buttons accept the focus by Tab by default.
    close->setFocusPolicy(Qt::NoFocus);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(m_text, 1);
    layout->addWidget(close);
    hide();
}

void AlertBanner::showAlert(const QString& text) {
    // At five past nine the text "x" reads "09:05 x".
    m_text->setText(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm ")) + text);
    show();
}

QString AlertBanner::text() const {
    return m_text->text();
}

} // namespace kelvarin

#include "tray_presence.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace kelvarin {

TrayPresence::TrayPresence(const QIcon& icon, const QString& toolTip, QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()), m_icon(new QSystemTrayIcon(icon, this)) {
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_icon->setToolTip(toolTip);
    m_icon->setContextMenu(m_menu.get());
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayPresence::refreshChecks);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // The context button opens the menu; only a click asks for the window.
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            emit restoreRequested();
    });
}

TrayPresence::~TrayPresence() {
    // The icon goes first: it must never point at a menu that is gone.
    m_icon->setContextMenu(nullptr);
    delete m_icon;
}

bool TrayPresence::isAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QAction* TrayPresence::addCommand(const QString& objectName, const QString& text,
                                  std::function<void()> run, std::function<bool()> checked) {
    QAction* action = m_menu->addAction(text);
    action->setObjectName(objectName);
    if (checked) {
        action->setCheckable(true);
        action->setChecked(checked());
        m_checks.emplace_back(action, std::move(checked));
    }
    // Queued: the menu finishes its own event before the command shows or hides windows.
    connect(
        action, &QAction::triggered, this, [run = std::move(run)] { run(); }, Qt::QueuedConnection);
    return action;
}

void TrayPresence::addSeparator() {
    m_menu->addSeparator();
}

void TrayPresence::refreshChecks() {
    for (auto& [action, checked] : m_checks)
        action->setChecked(checked());
}

void TrayPresence::show() {
    m_hidePending = false;
    m_icon->show();
}

void TrayPresence::hideLater() {
    if (m_hidePending)
        return;
    m_hidePending = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_hidePending)
            return; // shown again meanwhile
        m_hidePending = false;
        m_icon->hide();
    });
}

bool TrayPresence::isVisible() const {
    return m_icon->isVisible() && !m_hidePending;
}

void TrayPresence::showMessage(const QString& title, const QString& text) {
    m_icon->showMessage(title, text, QSystemTrayIcon::Warning);
}

} // namespace kelvarin

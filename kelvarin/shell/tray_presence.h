#pragma once

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kelvarin {

// The program's icon in the notification area and its menu. The icon's own mouse handling
// runs inside the icon's window: nothing done from there may destroy that window, so the icon
// is hidden only once the event has returned, and the menu lives as long as the icon.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    TrayPresence(const QIcon& icon, const QString& toolTip, QObject* parent = nullptr);
    ~TrayPresence() override;

    static bool isAvailable();

    // A menu entry; checked, when given, is asked each time the menu opens and makes the
    // entry a check box showing it.
    QAction* addCommand(const QString& objectName, const QString& text, std::function<void()> run,
                        std::function<bool()> checked = {});
    void addSeparator();

    void show();
    // Hidden once the current event has returned (the icon may be handling it now).
    void hideLater();
    bool isVisible() const;
    // A balloon message; the text is shown as it is, never as markup.
    void showMessage(const QString& title, const QString& text);

    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* icon() const { return m_icon; }

signals:
    // A click (not the menu's button) on the icon: the merchant wants the window.
    void restoreRequested();

private:
    void refreshChecks();

    std::unique_ptr<QMenu> m_menu; // outlives the icon that shows it
    QSystemTrayIcon* m_icon;
    std::vector<std::pair<QAction*, std::function<bool()>>> m_checks;
    bool m_hidePending = false;
};

} // namespace kelvarin

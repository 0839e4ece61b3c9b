#pragma once

#include "browser_view.h"
#include "build_settings.h"
#include "rule_matcher.h"
#include "settings.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace kelvarin {

class BrowserProfile;

class ChatDispatcher;
class NetworkWatchdog;
class RuleStore;

// The main window: tool bar over tabs of browser views. Takes the merchant from the
// back office home page to the chat workbench, where the dispatcher answers buyers.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(RuleStore& rules, BrowserProfile* browser, const BuildSettings& build,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Process-wide values of the running program.
    const QString& configPath() const { return m_configPath; }
    Settings& settings() { return m_settings; }
    RuleStore& rules() { return m_rules; }
    // The reply for unmatched messages: the away reply while away mode is on.
    const QString& defaultReplyInForce() const;
    bool isAwayMode() const { return m_awayMode; }
    bool quietClose() const { return m_quietClose; }
    ChatDispatcher* dispatcher() const { return m_dispatcher; }
    BrowserView* homeView() const { return m_homeView; }
    BrowserView* chatView() const;
    QTabWidget* tabs() const { return m_tabs; }
    QToolBar* toolBar() const { return m_toolBar; }
    QToolButton* toolButton(const QString& name) const;
    NetworkWatchdog* watchdog() const { return m_watchdog; }
    QString status() const { return m_status; }
    QUrl siteUrl(const QString& path) const;

    void setStatus(const QString& status);

    // Tool bar commands.
    void openSettings();   // settings dialog
    void toggleAwayMode(); // away mode
    void reloadChat();     // refresh the chat view
    void hideToTray();     // to the tray
    void startUpdate();    // upgrade
    void clearCache();     // cache cleaning
    void openVendorSite(); // vendor site
    void startCloudSync(); // cloud sync
    void restoreFromTray();
    void showDevTools();

    // A mouse press on the tab strip at pos (page control coordinates).
    void onTabStripPressed(Qt::MouseButton button, bool doubleClick, const QPoint& pos);
    QPoint rightClickMenuPosition(const QPoint& pos) const;

    double latestVersion = 0;

signals:
    void chatOpened(kelvarin::BrowserView* chatView);
    // The merchant was called (tray message, window alert): the page needs them.
    void merchantCalled(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpWindow();
    void buildToolBar();
    void onHomeLoaded();
    void onHomeAlert(const QString& text);
    void openChatWorkbench();
    void callMerchant(const QString& text);
    void offerAnnouncedRelease();
    BrowserView* openPopupTab();
    void askAndLaunch(const QString& title, const QString& question,
                      QMessageBox::StandardButtons buttons, const QString& companion);
    void launchAndClose(const QString& companion);

    RuleStore& m_rules;
    BrowserProfile* m_browser;
    BuildSettings m_build;
    QString m_configPath;
    Settings m_settings;
    RuleMatcher m_matcher;
    bool m_awayMode = false;
    bool m_quietClose = false;
    bool m_firstShow = true;
    QString m_status;

    QToolBar* m_toolBar = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_homeTab = nullptr;
    QPointer<BrowserView> m_homeView;
    QPointer<QWidget> m_chatTab;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_tabMenu = nullptr;
    ChatDispatcher* m_dispatcher = nullptr;
    NetworkWatchdog* m_watchdog = nullptr;
};

} // namespace kelvarin

#pragma once

#include "activity_entry.h"
#include "activity_record.h"
#include "browser_view.h"
#include "build_settings.h"
#include "rule_matcher.h"
#include "run_state.h"
#include "settings.h"

#include <QDate>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <memory>

class QDockWidget;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace kelvarin {

class ActivityView;
class AlertBanner;
class BrowserProfile;
class ChatDispatcher;
class Chime;
class StatisticsView;
class StatusPanel;
class TrayPresence;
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
    bool isAwayMode() const { return m_settings.awayMode; }
    bool isPaused() const { return m_settings.paused; }
    ActivityRecord* record() const { return m_record; }
    ActivityView* activityView() const { return m_activityView; }
    StatisticsView* statisticsView() const { return m_statisticsView; }
    StatusPanel* statusPanel() const { return m_statusPanel; }
    AlertBanner* alertBanner() const { return m_banner; }
    const RunConditions& runConditions() const { return m_conditions; }
    // How long the network may be down before the merchant is called (a minute).
    QTimer& networkAlertTimer() { return m_networkAlertTimer; }
    bool quietClose() const { return m_quietClose; }
    ChatDispatcher* dispatcher() const { return m_dispatcher; }
    BrowserView* homeView() const { return m_homeView; }
    BrowserView* chatView() const;
    QTabWidget* tabs() const { return m_tabs; }
    QToolBar* toolBar() const { return m_toolBar; }
    QToolButton* toolButton(const QString& name) const;
    NetworkWatchdog* watchdog() const { return m_watchdog; }
    TrayPresence* tray() const { return m_tray; }
    QString status() const { return m_status; }
    QUrl siteUrl(const QString& path) const;

    void setStatus(const QString& status);

    // Tool bar commands.
    void openSettings();         // settings dialog
    void toggleAwayMode();       // away mode
    void togglePause();          // pause the replies
    void toggleActivityRecord(); // show or hide the activity record
    void reloadChat();           // refresh the chat view
    void hideToTray();           // to the tray
    void startUpdate();          // upgrade
    void clearCache();           // cache cleaning
    void openVendorSite();       // vendor site
    void startCloudSync();       // cloud sync
    void restoreFromTray();
    void showDevTools();
    // The rule that answered a line of the record, in the rule editor.
    void openRule(qint64 ruleId);
    // A new rule in the rule editor, its keywords taken from words a buyer wrote.
    void addRuleFor(const QString& words);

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
    // Tray message (or, without a tray, the banner), the window's alert and the record.
    void callMerchant(const QString& text);
    void recordEvent(const QString& code, const QString& detail);
    void onActivity(const ActivityEntry& entry);
    void updateRunState();
    void countFromToday();
    void updateCounts();
    void saveSwitch(const char* key, bool on);
    void clearStaleProblemStatus();
    void setUpActivityRecord();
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
    ActivityRecord* m_record = nullptr;
    ActivityView* m_activityView = nullptr;
    QDockWidget* m_activityDock = nullptr;
    StatisticsView* m_statisticsView = nullptr;
    StatusPanel* m_statusPanel = nullptr;
    AlertBanner* m_banner = nullptr;
    Chime* m_alertChime = nullptr;
    RunConditions m_conditions;
    ActivityCounts m_today;
    QDate m_countedDay;
    QTimer m_networkAlertTimer; // the network down this long calls the merchant
    bool m_quietClose = false;
    bool m_firstShow = true;
    QString m_status;

    QToolBar* m_toolBar = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_homeTab = nullptr;
    QPointer<BrowserView> m_homeView;
    QPointer<QWidget> m_chatTab;
    TrayPresence* m_tray = nullptr;
    QMenu* m_tabMenu = nullptr;
    ChatDispatcher* m_dispatcher = nullptr;
    NetworkWatchdog* m_watchdog = nullptr;
};

} // namespace kelvarin

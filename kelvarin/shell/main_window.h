#pragma once

#include "browser_view.h"
#include "shop_choice.h"
#include "shop_session.h"

#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <memory>

class QDockWidget;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace kelvarin {

class ActivityView;
class RuleEditorDialog;
class KnowledgeStore;
class AlertBanner;
class ShopStrip;
class StatisticsView;
class StatusPanel;
class TrayPresence;

// The main window: tool bar over tabs of browser views, the record and statistics docks,
// the state light and the tray. It presents one shop's session, which does the work.
class MainWindow : public QMainWindow, private ShopViewHost {
    Q_OBJECT
public:
    MainWindow(ShopSession& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The first shop this window presents.
    ShopSession* session() const { return &m_session; }
    // Presents one more shop (several shops at once): its tabs, its light in the status bar.
    void addShop(ShopSession& session);
    // The shop the tool bar acts on: the one whose tab is shown.
    ShopSession* shownSession() const;
    // The shops a rule may be kept for; empty with one shop.
    ShopChoices shopChoices() const;
    // The lights of several shops; none while the window presents one.
    ShopStrip* shopStrip() const { return m_shopStrip; }
    ActivityView* activityView() const { return m_activityView; }
    StatisticsView* statisticsView() const { return m_statisticsView; }
    StatusPanel* statusPanel() const { return m_statusPanel; }
    AlertBanner* alertBanner() const { return m_banner; }
    bool quietClose() const { return m_quietClose; }
    // A companion started from here (update, Purgelet) is ready and asks Kelvarin to go:
    // closes without asking and returns true; false when no such companion was started.
    bool closeForCompanion();
    QTabWidget* tabs() const { return m_tabs; }
    QToolBar* toolBar() const { return m_toolBar; }
    QToolButton* toolButton(const QString& name) const;
    // The checkable action behind a switch's button (away mode, pause).
    QAction* switchAction(const QString& buttonName) const;
    TrayPresence* tray() const { return m_tray; }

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
    // The rule that answered a line of the record, in the rule editor, tested as the line's
    // shop (shopId; empty: the first) answers.
    void openRule(qint64 ruleId, const QString& shopId = QString());
    // A new rule in the rule editor, its keywords taken from words a buyer wrote in a shop.
    void addRuleFor(const QString& words, const QString& shopId = QString());
    // The knowledge base page; a new entry whose first phrasing is words a buyer wrote.
    void openKnowledge();
    void openShopManager();
    void addKnowledgeFor(const QString& words);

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
    QWidget* addPageTab(const QString& caption, bool current) override;
    void removePageTab(QWidget* tab) override;

    void setUpWindow();
    void buildToolBar();
    void setUpRecordDocks();
    // Asks the record dock for room for eight rows, measuring again passes times; asked is
    // the height asked for last (0 at first).
    void fitRecordDock(int passes, int asked);
    void presentSession();
    void presentSeveralShops();
    void followShownShop(ShopSession* shown);
    void followSwitches(ShopSession& session);
    // The record and statistics show every shop's lines, the added one's among them.
    void presentShopRecords(ShopSession& added);
    // The shop with this id; the first shop for an empty or unknown id.
    ShopSession& sessionOf(const QString& shopId);
    void testAsShopAnswers(RuleEditorDialog& dialog, ShopSession& shop);
    void forEachShop(const std::function<void(ShopSession&)>& act);
    void showStatus(const kelvarin::StatusLine& status);
    // Tray message (or, without a tray, the banner) and the window's alert.
    void callMerchant(const QString& text);
    void offerAnnouncedRelease();
    void askAndLaunch(const QString& title, const QString& question,
                      QMessageBox::StandardButtons buttons, const QString& companion);
    void launchAndClose(const QString& companion);
    KnowledgeStore* knowledge();

    ShopSession& m_session;
    ShopStrip* m_shopStrip = nullptr;
    ActivityView* m_activityView = nullptr;
    QDockWidget* m_activityDock = nullptr;
    StatisticsView* m_statisticsView = nullptr;
    StatusPanel* m_statusPanel = nullptr;
    AlertBanner* m_banner = nullptr;
    bool m_quietClose = false;
    bool m_companionWaiting = false; // started a companion that will ask us to close
    bool m_firstShow = true;

    QToolBar* m_toolBar = nullptr;
    QTabWidget* m_tabs = nullptr;
    TrayPresence* m_tray = nullptr;
    QMenu* m_tabMenu = nullptr;
};

} // namespace kelvarin

/*
 * Builds the main window around one or more shop sessions and keeps its title, switches, status
 * bar and records in step with them. It starts with a single session wired straight to the
 * widgets; the first addShop creates m_shopStrip, and from then on shop signals pass through
 * lambdas that compare the sender with shownSession. User actions go the other way: a button or
 * tray command calls a method here, which changes the session, and the session's signal then
 * updates the display. The widgets and docks must exist before a session is started, because its
 * signals are shown in them. Companion programs are launched from here too, and m_quietClose and
 * m_companionWaiting carry the agreement to close from the launch to closeEvent.
 */
#include "main_window.h"

#include "activity_view.h"
#include "alert_banner.h"
#include "answer_services.h"
#include "browser_profile.h"
#include "browser_view.h"
#include "chat_dispatcher.h"
#include "chime.h"
#include "companion_launcher.h"
#include "form_style.h"
#include "knowledge_entry_editor.h"
#include "knowledge_page.h"
#include "knowledge_store.h"
#include "message_box.h"
#include "network_watchdog.h"
#include "page_scripts.h"
#include "profile_file.h"
#include "rule_editor.h"
#include "rule_library_page.h"
#include "rule_store.h"
#include "settings_dialog.h"
#include "shop_journal.h"
#include "shop_manager_dialog.h"
#include "shop_strip.h"
#include "shop_tabs.h"
#include "statistics_view.h"
#include "status_panel.h"
#include "status_texts.h"
#include "tray_presence.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kelvarin {

namespace {

const QString kTitle = QStringLiteral("岚舟浏览器");
// The version of this program, which an announced release must exceed.
constexpr double kOwnVersion = 1.0;

// One tool button as data, read by buildToolBar. A null hint means no tooltip, image picks the
// numbered picture under :/toolbar, and a non-null onCaption turns the button into a switch with a
// QAction behind it. The last two members have defaults, so a row may end after its click method;
// a switch has to spell out the width to reach onCaption.
struct ToolButtonRow {
    const char* name;
    const char16_t* caption;
    const char16_t* hint;
    int image;
    bool enabled;
    void (MainWindow::*click)();
    int width = 124;
    // A switch: its caption while on (the caption above is the one while off).
    const char16_t* onCaption = nullptr;
};

// Left to right.
const ToolButtonRow kToolButtons[] = {
    {"settingsButton", u"      系统设置      ", u"系统及回复设置", 0, true,
     &MainWindow::openSettings},
    {"awayModeButton", u"离开模式（已关闭）", nullptr, 6, true, &MainWindow::toggleAwayMode, 124,
     u"离开模式（已开启）"},
    {"pauseButton", u"暂停自动回复", u"暂停后只记录，不发送任何消息", 9, true,
     &MainWindow::togglePause, 100, u"恢复自动回复"},
    {"reloadButton", u"      刷  新      ", u"刷新客服页面", 2, true, &MainWindow::reloadChat},
    {"trayButton", u"      托盘运行      ", u"隐藏运行", 3, true, &MainWindow::hideToTray},
    {"updateButton", u"软件升级", nullptr, 4, false, &MainWindow::startUpdate},
    {"clearCacheButton", u"清除缓存", nullptr, 7, true, &MainWindow::clearCache},
    {"vendorSiteButton", u"岚舟官网", u"打开岚舟教程", 5, true, &MainWindow::openVendorSite},
    {"cloudSyncButton", u"云同步", nullptr, 8, false, &MainWindow::startCloudSync},
    {"recordButton", u"运行记录", u"显示或隐藏运行记录", 10, true,
     &MainWindow::toggleActivityRecord, 84},
};

} // namespace

// The session is a QObject and cannot be copied: the window works on the caller's object, which
// has to outlive it. It stays the first shop even after others are added.
MainWindow::MainWindow(ShopSession& session, QWidget* parent)
    : QMainWindow(parent), m_session(session) {
    setUpWindow();
}

MainWindow::~MainWindow() {
    // The pages go with the tabs, and a page going may still answer a script of its shop's
    // session, which then reports to whoever follows it: no longer this window, half gone.
    forEachShop([this](ShopSession& shop) {
        // Naming the window as receiver also drops the lambdas that were connected with it as
        // their context, so nothing can call into members already destroyed.
        disconnect(&shop, nullptr, this, nullptr);
        if (m_shopStrip)
            disconnect(&shop, nullptr, m_shopStrip, nullptr);
    });
    // Taking pages out of the tab widget changes its current tab, and the strip would otherwise be
    // told of each change during the teardown.
    if (m_shopStrip)
        disconnect(m_tabs, nullptr, m_shopStrip, nullptr);
}

// The order matters: the tool bar comes first because later steps look up its buttons, the docks
// create m_statusPanel, and presentSession comes last because it uses all of them and starts the
// session.
void MainWindow::setUpWindow() {
    setWindowIcon(QIcon(QStringLiteral(":/app/icon.png")));
    buildToolBar();
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new AlertBanner(central);
    column->addWidget(m_banner);
    m_tabs = new QTabWidget(central);
    m_tabs->setFont(formFont(16));
    // The tab bar handles its own mouse presses, so the window sees them through eventFilter,
    // which passes them to onTabStripPressed.
    m_tabs->tabBar()->installEventFilter(this);
    column->addWidget(m_tabs, 1);
    setCentralWidget(central);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // This is the whole screen, task bar included; without a screen a size of 1920 by 1080 is
    // assumed.
    const QRect available = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    resize(1254, 842);
    // Either side being too small is enough: 1366 by 768 passes the width test but fails the
    // height test and opens maximized. On 1920 by 1080 the window is centred, with its corner at
    // (959, 539) minus (626, 420), which is (333, 119).
    if (available.width() < 1300 || available.height() < 900)
        setWindowState(Qt::WindowMaximized);
    else
        move(available.center() - rect().center());

    m_tray = new TrayPresence(windowIcon(), QStringLiteral("点这里可以呼唤我 \\(^o^)/~"), this);
    connect(m_tray, &TrayPresence::restoreRequested, this, &MainWindow::restoreFromTray);
    m_tray->addCommand(QStringLiteral("trayShowWindow"), QStringLiteral("显示主窗口"),
                       [this] { restoreFromTray(); });
    // The state is given as a function, not a value, so it is read from whichever shop is shown
    // when it is asked for.
    m_tray->addCommand(
        QStringLiteral("trayPause"), QStringLiteral("暂停自动回复"), [this] { togglePause(); },
        [this] { return shownSession()->isPaused(); });
    m_tray->addCommand(
        QStringLiteral("trayAway"), QStringLiteral("离开模式"), [this] { toggleAwayMode(); },
        [this] { return shownSession()->isAwayMode(); });
    m_tray->addSeparator();
    m_tray->addCommand(QStringLiteral("trayQuit"), QStringLiteral("退出"), [this] {
        // The closing question needs a window to stand on.
        restoreFromTray();
        close();
    });

    m_tabMenu = new QMenu(this);
    QAction* devTool = m_tabMenu->addAction(QStringLiteral("开发者工具"));
    devTool->setObjectName(QStringLiteral("DevTool1"));
    connect(devTool, &QAction::triggered, this, &MainWindow::showDevTools);
    auto* knowledgeBase = new QAction(QStringLiteral("知识库…"), this);
    knowledgeBase->setObjectName(QStringLiteral("knowledgeAction"));
    knowledgeBase->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(knowledgeBase, &QAction::triggered, this, &MainWindow::openKnowledge);
    // The action belongs to the window as well as to the tab menu, so that Ctrl+K works while the
    // menu is closed.
    addAction(knowledgeBase);
    m_tabMenu->addAction(knowledgeBase);
    QAction* shops = m_tabMenu->addAction(QStringLiteral("店铺管理…"));
    shops->setObjectName(QStringLiteral("shopManagerAction"));
    connect(shops, &QAction::triggered, this, &MainWindow::openShopManager);

    offerAnnouncedRelease();
    setUpRecordDocks();
    presentSession();
}

// Wires the first session directly to the widgets, which is right only while it is the sole shop:
// presentSeveralShops later takes most of these connections apart, so a connection added here may
// need its counterpart there.
void MainWindow::presentSession() {
    ShopSession* s = &m_session;
    connect(s, &ShopSession::statusChanged, this, &MainWindow::showStatus);
    connect(s, &ShopSession::runStateChanged, m_statusPanel, &StatusPanel::setState);
    connect(s, &ShopSession::countsChanged, m_statusPanel, &StatusPanel::setCounts);
    connect(s, &ShopSession::merchantNeeded, this, &MainWindow::callMerchant);
    connect(s, &ShopSession::chatOpened, this, &MainWindow::chatOpened);
    connect(s, &ShopSession::problem, this,
            [this](const QString& text) { statusBar()->showMessage(text, 10000); });
    // The switches show the session's state, whoever changed it.
    QAction* away = switchAction(QStringLiteral("awayModeButton"));
    QAction* pause = switchAction(QStringLiteral("pauseButton"));
    connect(s, &ShopSession::awayModeChanged, away, &QAction::setChecked);
    connect(s, &ShopSession::pausedChanged, pause, &QAction::setChecked);
    // The signals tell of changes only, so the present values are copied once by hand. Setting the
    // action, not the button, lets its toggled signal update both the button's pressed look and
    // its caption.
    away->setChecked(s->isAwayMode());
    pause->setChecked(s->isPaused());
    m_statusPanel->setState(s->runState());
    m_statusPanel->setCounts(s->today().answered, s->today().unmatched, s->waitingCount());
    showStatus(s->status());
    // Started last, so that whatever the session reports from its first moment finds the
    // connections made and is not overwritten by the initial values above.
    m_session.start(this);
}

// Fills the status bar and builds the two bottom docks. It runs before the session is started and
// dereferences its record, so the session must already have one by then.
void MainWindow::setUpRecordDocks() {
    m_statusPanel = new StatusPanel(this);
    statusBar()->addWidget(m_statusPanel, 1);
    statusBar()->setSizeGripEnabled(false);

    // A problem of the record is shown beside the light and the counters, never over them,
    // and goes when writing works again.
    auto* recordProblem = new QLabel(this);
    recordProblem->setObjectName(QStringLiteral("recordProblem"));
    recordProblem->setTextFormat(Qt::PlainText);
    recordProblem->setStyleSheet(QStringLiteral("color: #c00000;"));
    statusBar()->addPermanentWidget(recordProblem);
    const auto showRecordProblem = [recordProblem](const QString& text) {
        recordProblem->setText(text);
        recordProblem->setVisible(!text.isEmpty());
    };
    // A problem may have arisen before the window existed, so the current text is shown once
    // before changes are followed; an empty text hides the label.
    showRecordProblem(m_session.recordProblem());
    connect(&m_session, &ShopSession::recordProblemChanged, recordProblem, showRecordProblem);

    ActivityRecord& record = *m_session.record();
    m_activityView = new ActivityView(record, this);
    m_activityDock = new QDockWidget(QStringLiteral("运行记录"), this);
    m_activityDock->setObjectName(QStringLiteral("activityDock"));
    m_activityDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    m_activityDock->setWidget(m_activityView);
    addDockWidget(Qt::BottomDockWidgetArea, m_activityDock);
    // A provisional height: the rows cannot be measured before the window is laid out, and
    // fitRecordDock corrects it after the first show.
    resizeDocks({m_activityDock}, {200}, Qt::Vertical);
    connect(&record, &ActivityRecord::written, m_activityView->model(),
            &ActivityModel::takeNewLines);
    connect(m_activityView, &ActivityView::openRuleRequested, this, &MainWindow::openRule);
    connect(m_activityView, &ActivityView::addRuleRequested, this, &MainWindow::addRuleFor);
    connect(m_activityView, &ActivityView::addKnowledgeRequested, this,
            &MainWindow::addKnowledgeFor);

    // Statistics in a tab beside the record; read when shown, not on every line written.
    m_statisticsView = new StatisticsView(record, this);
    auto* statisticsDock = new QDockWidget(QStringLiteral("数据统计"), this);
    statisticsDock->setObjectName(QStringLiteral("statisticsDock"));
    statisticsDock->setFeatures(m_activityDock->features());
    statisticsDock->setWidget(m_statisticsView);
    tabifyDockWidget(m_activityDock, statisticsDock);
    // Tabifying puts the statistics on top of the record, so the record is brought to the front
    // again.
    m_activityDock->raise();
    // The tabs under the docks name them: a title bar would only repeat the name, in the
    // height of a row of the record.
    for (QDockWidget* dock : {m_activityDock, statisticsDock})
        dock->setTitleBarWidget(new QWidget(dock));
    connect(m_statisticsView, &StatisticsView::addRuleRequested, this, &MainWindow::addRuleFor);
    connect(m_statisticsView, &StatisticsView::addKnowledgeRequested, this,
            &MainWindow::addKnowledgeFor);
}

// Adds one more shop to the window, going over to the layout with a strip on the first call.
// Alerts and problems are shown for this shop even when another is in front, with its name before
// the text; state, counters, status and switches are shown only while it is the shown one.
void MainWindow::addShop(ShopSession& session) {
    if (!m_shopStrip)
        presentSeveralShops();
    ShopTabs* host = m_shopStrip->addShop(session);
    // The lambdas capture the session by reference. That holds because Qt ends a connection
    // together with its sender, so none of them runs after the session has gone.
    connect(&session, &ShopSession::merchantNeeded, this, [this, &session](const QString& text) {
        callMerchant(ShopTabs::captionOf(session.shopName(), text));
    });
    connect(&session, &ShopSession::runStateChanged, this, [this, &session](RunState state) {
        if (&session == shownSession())
            m_statusPanel->setState(state);
    });
    connect(&session, &ShopSession::countsChanged, this,
            [this, &session](int answered, int unmatched, int waiting) {
                if (&session == shownSession())
                    m_statusPanel->setCounts(answered, unmatched, waiting);
            });
    connect(&session, &ShopSession::statusChanged, this,
            [this, &session](const StatusLine& status) {
                if (&session == shownSession())
                    showStatus(status);
            });
    followSwitches(session);
    connect(&session, &ShopSession::problem, this, [this, &session](const QString& text) {
        statusBar()->showMessage(ShopTabs::captionOf(session.shopName(), text), 10000);
    });
    // Started after its signals are connected, as the first shop is, but with its own ShopTabs as
    // host instead of the window.
    session.start(host);
    presentShopRecords(session);
    // Shown already: its home page loads now, as the first shop's did when the window opened.
    if (!m_firstShow)
        if (BrowserView* home = session.homeView())
            home->load(session.siteUrl(session.homePath()));
}

// Runs once, on the way from one shop to several, since addShop calls it only while m_shopStrip is
// null. The direct connections have to go first: left in place, merchantNeeded would raise two
// alerts, and the first shop's counters would overwrite those of the shop being shown.
void MainWindow::presentSeveralShops() {
    // The first shop's signals now pass through its name, like every other shop's.
    disconnect(&m_session, &ShopSession::merchantNeeded, this, &MainWindow::callMerchant);
    disconnect(&m_session, &ShopSession::statusChanged, this, &MainWindow::showStatus);
    // With no signal named, this removes both the run state and the counts connections to the
    // panel in one call.
    disconnect(&m_session, nullptr, m_statusPanel, nullptr);
    disconnect(&m_session, &ShopSession::awayModeChanged,
               switchAction(QStringLiteral("awayModeButton")), nullptr);
    disconnect(&m_session, &ShopSession::pausedChanged, switchAction(QStringLiteral("pauseButton")),
               nullptr);
    // From here on shownSession, forEachShop and addPageTab go through the strip instead of using
    // m_session alone.
    m_shopStrip = new ShopStrip(m_tabs, m_session, this);
    statusBar()->insertWidget(0, m_shopStrip);
    ShopSession* first = &m_session;
    connect(first, &ShopSession::merchantNeeded, this, [this, first](const QString& text) {
        callMerchant(ShopTabs::captionOf(first->shopName(), text));
    });
    connect(first, &ShopSession::runStateChanged, this, [this, first](RunState state) {
        if (first == shownSession())
            m_statusPanel->setState(state);
    });
    connect(first, &ShopSession::countsChanged, this,
            [this, first](int answered, int unmatched, int waiting) {
                if (first == shownSession())
                    m_statusPanel->setCounts(answered, unmatched, waiting);
            });
    connect(first, &ShopSession::statusChanged, this, [this, first](const StatusLine& status) {
        if (first == shownSession())
            showStatus(status);
    });
    followSwitches(*first);
    // Signals of shops in the background are ignored by the filters above, so a change of shop has
    // to bring the display up to date in one go; followShownShop does that.
    connect(m_shopStrip, &ShopStrip::shownShopChanged, this, &MainWindow::followShownShop);
    connect(m_shopStrip, &ShopStrip::summaryChanged, this,
            [this](const QString& summary) { m_tray->icon()->setToolTip(summary); });
}

// Hands both views the complete list of shops, taken from the strip, so it must run after the new
// shop has been added there.
void MainWindow::presentShopRecords(ShopSession& added) {
    ShopJournals journals;
    forEachShop([&journals](ShopSession& shop) {
        journals.append({shop.shopId(), shop.shopName(), shop.shopColor(), shop.record()});
    });
    m_activityView->setShops(journals);
    m_statisticsView->setShops(journals);
    // Only the added shop's record is connected: the first was connected in setUpRecordDocks and
    // the others by their own addShop. Connecting them all again would run takeNewLines several
    // times for one written line.
    connect(added.record(), &ActivityRecord::written, m_activityView->model(),
            &ActivityModel::takeNewLines);
}

// Finds the shop a record line came from. An empty or unknown id gives the first shop, so callers
// get a usable session without checking.
ShopSession& MainWindow::sessionOf(const QString& shopId) {
    ShopSession* found = &m_session;
    forEachShop([&](ShopSession& shop) {
        if (!shopId.isEmpty() && shop.shopId() == shopId)
            found = &shop;
    });
    return *found;
}

// Makes the tool bar switches follow one session while it is shown. Setting an action does not
// reach back into the session, because toggled is tied only to the button's look, so no loop
// arises between the two.
void MainWindow::followSwitches(ShopSession& session) {
    // The switches show the shown shop's state, whoever changed it.
    connect(&session, &ShopSession::awayModeChanged, this, [this, &session](bool on) {
        if (&session == shownSession())
            switchAction(QStringLiteral("awayModeButton"))->setChecked(on);
    });
    connect(&session, &ShopSession::pausedChanged, this, [this, &session](bool on) {
        if (&session == shownSession())
            switchAction(QStringLiteral("pauseButton"))->setChecked(on);
    });
}

// Reads everything the shared widgets display from the given session, which must not be null. A
// new widget that shows per-shop state needs a line here as well as a filtered connection.
void MainWindow::followShownShop(ShopSession* shown) {
    switchAction(QStringLiteral("awayModeButton"))->setChecked(shown->isAwayMode());
    switchAction(QStringLiteral("pauseButton"))->setChecked(shown->isPaused());
    m_statusPanel->setState(shown->runState());
    m_statusPanel->setCounts(shown->today().answered, shown->today().unmatched,
                             shown->waitingCount());
    showStatus(shown->status());
}

// The shop that the tool bar, tray and title refer to; without a strip that is the one session
// there is.
ShopSession* MainWindow::shownSession() const {
    return m_shopStrip ? m_shopStrip->shownShop() : &m_session;
}

// Stays empty while there is no strip, so dialogs get no shops to choose from when there is only
// one.
ShopChoices MainWindow::shopChoices() const {
    ShopChoices choices;
    if (m_shopStrip)
        for (const ShopSession* shop : m_shopStrip->shops())
            choices.append({shop->shopId(), shop->shopName()});
    return choices;
}

void MainWindow::forEachShop(const std::function<void(ShopSession&)>& act) {
    if (!m_shopStrip) {
        act(m_session);
        return;
    }
    for (ShopSession* shop : m_shopStrip->shops())
        act(*shop);
}

// Resizes the record dock in up to the given number of passes. asked is the height requested by
// the previous pass, or 0 on the first, which then starts from the dock's present height.
void MainWindow::fitRecordDock(int passes, int asked) {
    // Eight rows of the record when the window is tall enough; the chat page keeps first the
    // room its panels need (the big-emoji panel opens above the reply box and must fit).
    constexpr int kRows = 8;
    constexpr int kChatRoom = 540;
    const QTableView* table = m_activityView->table();
    // The difference may be negative, in which case the dock shrinks. With rows of 24 the aim is
    // 192; a viewport of 130 is 62 short, so a dock of 200 asks for 262.
    const int shortBy =
        kRows * table->verticalHeader()->defaultSectionSize() - table->viewport()->height();
    // What surrounds the rows (header, the docks' tabs) is known only once laid out at the
    // height asked for: the shortfall is measured again then.
    const int request = (asked > 0 ? asked : m_activityDock->height()) + shortBy;
    // Dock and chat page share this height, so what one gains the other loses. Continuing with a
    // dock of 200 and a page of 560, 760 are shared, the page keeps 540, and the dock gets 220
    // instead of 262.
    const int shared = m_activityDock->height() + centralWidget()->height();
    const int chatRoom = std::max(kChatRoom, centralWidget()->minimumSizeHint().height());
    // The page's share may exceed the whole in a low window; the lower bound keeps the request
    // from going negative.
    const int fitted = std::max(0, std::min(request, shared - chatRoom));
    resizeDocks({m_activityDock}, {fitted}, Qt::Vertical);
    // The next pass waits for the event loop so that the new height has been laid out before it is
    // measured. It ends early once the rows fit exactly.
    if (passes > 1 && shortBy != 0)
        QTimer::singleShot(0, this, [this, passes, fitted] { fitRecordDock(passes - 1, fitted); });
}

// Gives the first shop an empty page to fill. Once there is a strip the page goes among that
// shop's own tabs; before that it goes straight into m_tabs, which takes ownership. With current
// false the tab in front stays there.
QWidget* MainWindow::addPageTab(const QString& caption, bool current) {
    if (m_shopStrip)
        return m_shopStrip->tabsOf(m_session)->addPageTab(caption, current);
    auto* tab = new QWidget;
    m_tabs->addTab(tab, caption);
    if (current)
        m_tabs->setCurrentWidget(tab);
    return tab;
}

void MainWindow::removePageTab(QWidget* tab) {
    // The page in it may still be inside its own event: remove it once that has returned.
    QPointer<QWidget> page = tab;
    QTimer::singleShot(0, this, [this, page] {
        if (!page)
            return;
        m_tabs->removeTab(m_tabs->indexOf(page));
        // removeTab only takes the page out of the widget and does not delete it, so that is done
        // separately.
        page->deleteLater();
    });
}

// Creates one button for each row of kToolButtons, in table order. The object names set here are
// what toolButton and switchAction search for, so renaming a row means changing those lookups too.
void MainWindow::buildToolBar() {
    m_toolBar = new QToolBar(QStringLiteral("工具栏"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Without this a right click would reach the main window, whose standard menu lets the user
    // hide the tool bar.
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    for (const ToolButtonRow& row : kToolButtons) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QString::fromLatin1(row.name));
        button->setText(QString::fromUtf16(row.caption));
        if (row.hint)
            button->setToolTip(QString::fromUtf16(row.hint));
        button->setIcon(QIcon(QStringLiteral(":/toolbar/%1.png").arg(row.image)));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedSize(row.width, 58);
        button->setFont(formFont(13, true));
        button->setEnabled(row.enabled);
        button->setAutoRaise(true);
        // The member pointer is copied into the lambda and called on this window, so every row's
        // method must take no arguments and return nothing.
        connect(button, &QToolButton::clicked, this,
                [this, click = row.click] { (this->*click)(); });
        m_toolBar->addWidget(button);
        if (row.onCaption) {
            // A switch: a checkable action holds its state, and the button shows it.
            auto* action = new QAction(QString::fromUtf16(row.caption), button);
            // The action is named after its button: awayModeButton gets awayModeAction.
            action->setObjectName(QString::fromLatin1(row.name).replace("Button", "Action"));
            action->setCheckable(true);
            button->setCheckable(true);
            connect(action, &QAction::toggled, button,
                    [button, off = QString::fromUtf16(row.caption),
                     on = QString::fromUtf16(row.onCaption)](bool checked) {
                        button->setChecked(checked);
                        button->setText(checked ? on : off);
                    });
            // Owned by the button, not added to it: an added action would give it a menu.
        }
    }
}

// Returns the action behind a switch, or null for an unknown name or an ordinary button. Callers
// use the result unchecked, so they must name a row that has an onCaption. The search takes the
// button's direct child of that type, which buildToolBar creates.
QAction* MainWindow::switchAction(const QString& buttonName) const {
    QToolButton* button = toolButton(buttonName);
    return button ? button->findChild<QAction*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QToolButton* MainWindow::toolButton(const QString& name) const {
    return m_toolBar->findChild<QToolButton*>(name);
}

// Writes the window title. With one shop the status goes into the caption itself; with several the
// caption is made with an empty status, and the shown shop's name and status text follow it.
void MainWindow::showStatus(const StatusLine& status) {
    if (m_shopStrip)
        setWindowTitle(windowCaption(m_session.build().vendor, StatusLine()) +
                       ShopTabs::captionOf(shownSession()->shopName(), status.text()));
    else
        setWindowTitle(windowCaption(m_session.build().vendor, status));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Coming back from the tray is a show event too; the flag keeps that from reloading the home
    // pages and resizing the dock again.
    if (m_firstShow) {
        m_firstShow = false;
        // Laid out once shown: then the record's rows can be measured.
        QTimer::singleShot(0, this, [this] { fitRecordDock(3, 0); });
        // Shops added before the window was first shown get their home page here, while addShop
        // loads it for those that come later. A shop without a home view is passed over.
        forEachShop([](ShopSession& shop) {
            if (BrowserView* home = shop.homeView())
                home->load(shop.siteUrl(shop.homePath()));
        });
    }
}

// Asks before closing unless m_quietClose says that the user has already agreed. The shops are
// stopped only after that, so a cancelled close leaves them running.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_quietClose &&
        MessageBox::question(this, QStringLiteral("关闭"),
                             QStringLiteral("确定要关闭岚舟浏览器吗？"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
        event->ignore();
        return;
    }
    forEachShop([](ShopSession& shop) { shop.stop(); });
    event->accept();
}

void MainWindow::offerAnnouncedRelease() {
    // The release that update would install is the one its UpdateConfig.ini announces.
    const QString config =
        QFileInfo(companionPath(QStringLiteral("update"))).dir().filePath("UpdateConfig.ini");
    bool number = false;
    // An absent key or a text that is not a number, such as 1.2.3, leaves the button disabled; so
    // does 1.0, which is not above kOwnVersion. Versions compare as decimals: 1.2 is offered, and
    // 1.10 counts as 1.1.
    const double announced =
        ProfileFile(config)
            .readString(QStringLiteral("setting"), QStringLiteral("versionPub"), QString())
            .toDouble(&number);
    if (number && announced > kOwnVersion) {
        latestVersion = announced;
        toolButton(QStringLiteral("updateButton"))->setEnabled(true);
    }
}

// Draws the merchant's attention by a tray message, or by the banner inside the window where there
// is no tray. The icon is shown first because a tray message needs a visible icon.
void MainWindow::callMerchant(const QString& text) {
    // Once per incident: callers tell only when an incident starts.
    if (TrayPresence::isAvailable()) {
        m_tray->show();
        m_tray->showMessage(QStringLiteral("岚舟浏览器"), text);
    } else {
        m_banner->showAlert(text);
    }
    // Marks the window in the task bar; Qt does this only when the window is not the active one.
    QApplication::alert(this);
    emit merchantCalled(text);
}

// Closes a tab on a left double click and opens the tab menu on a right click. The position is
// relative to m_tabs, not to the tab bar or the screen.
void MainWindow::onTabStripPressed(Qt::MouseButton button, bool doubleClick, const QPoint& pos) {
    if (button == Qt::LeftButton && doubleClick) {
        QTabBar* bar = m_tabs->tabBar();
        const int index = bar->tabAt(bar->mapFrom(m_tabs, pos));
        // The tab at index 0 cannot be closed this way, and a double click beside the tabs gives
        // -1; both end up as a null tab and return below.
        QWidget* tab = index >= 1 ? m_tabs->widget(index) : nullptr;
        // The chat tabs stay: the poll works on their views.
        bool chatTab = false;
        forEachShop([&](ShopSession& shop) { chatTab = chatTab || tab == shop.chatTab(); });
        if (!tab || chatTab)
            return;
        m_tabs->removeTab(index);
        tab->deleteLater();
    } else if (button == Qt::RightButton && !doubleClick) {
        // popup returns at once, unlike exec, so the event filter can go on and pass the press to
        // the tab bar.
        m_tabMenu->popup(rightClickMenuPosition(pos));
    }
}

// Turns a position within the tabs into a screen position, counted from the window frame's corner:
// with the frame at (100, 50), a click at (30, 10) opens the menu at (130, 145).
QPoint MainWindow::rightClickMenuPosition(const QPoint& pos) const {
    return QPoint(frameGeometry().left() + pos.x(), frameGeometry().top() + pos.y() + 85);
}

// Only looks at the presses and then passes them on, so the tab bar still selects tabs as usual. A
// double click arrives first as a single press, which does nothing here for the left button, and
// then as its own event type.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (m_tabs && watched == m_tabs->tabBar() &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        onTabStripPressed(mouse->button(), event->type() == QEvent::MouseButtonDblClick,
                          m_tabs->tabBar()->mapTo(m_tabs, mouse->position().toPoint()));
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showDevTools() {
    shownSession()->showDevTools();
}

// The dialog works on the first session's settings, rules and answers, whichever shop is shown.
// Everything is handed over before exec, which blocks until the dialog is closed.
void MainWindow::openSettings() {
    SettingsDialog dialog(m_session.settings(), m_session.rules(), this);
    dialog.setDefaultReplyInForce([this] { return m_session.defaultReplyInForce(); });
    dialog.setAiKeyStore(m_session.answers()->keyStore());
    dialog.setKnowledge(m_session.answers()->knowledge());
    dialog.rulePage()->setHitCounts(m_session.record()->ruleHits());
    dialog.setShops(shopChoices());
    dialog.exec();
}

// Changes only the session. The button and its caption follow through awayModeChanged, so a change
// from the tray looks the same as one from the tool bar.
void MainWindow::toggleAwayMode() {
    ShopSession& shop = *shownSession();
    shop.setAwayMode(!shop.isAwayMode());
}

void MainWindow::togglePause() {
    ShopSession& shop = *shownSession();
    shop.setPaused(!shop.isPaused());
}

void MainWindow::toggleActivityRecord() {
    // The record and the statistics beside it go and come back together.
    const bool show = !m_activityDock->toggleViewAction()->isChecked();
    // The statistics dock is not kept in a member; both docks are found as direct children of the
    // window, and any dock added later would be switched along with them.
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        dock->setVisible(show);
    if (show)
        m_activityDock->raise();
}

// The rule is read afresh by its id, since a record line can outlive the rule it names. Rules come
// from the first session for all shops; shopId only decides whose settings the tester uses.
void MainWindow::openRule(qint64 ruleId, const QString& shopId) {
    const std::optional<Rule> rule = m_session.rules().rule(ruleId);
    if (!rule) {
        MessageBox::show(this, kTitle, QStringLiteral("这条规则已被删除。"));
        return;
    }
    RuleEditorDialog dialog(m_session.rules(), rule, this);
    testAsShopAnswers(dialog, sessionOf(shopId));
    dialog.exec();
}

// The record line's words came from this shop's buyer: the editor's tester answers them as
// this shop does (its settings, default reply and scope).
void MainWindow::testAsShopAnswers(RuleEditorDialog& dialog, ShopSession& shop) {
    // The tester gets a pointer to the shop's settings and a function that refers to the shop, so
    // the shop must outlive the dialog. Both callers run the dialog with exec and destroy it on
    // return.
    dialog.setTesterSettings({&shop.settings().values(),
                              [&shop] { return shop.defaultReplyInForce(); },
                              shop.answers()->knowledge(), shopChoices()});
    if (!shop.shopId().isEmpty())
        dialog.tester()->setShop(shop.shopId());
}

void MainWindow::addRuleFor(const QString& words, const QString& shopId) {
    // No rule is passed, so the editor starts on a new one, with the buyer's words as keywords.
    RuleEditorDialog dialog(m_session.rules(), std::nullopt, this);
    testAsShopAnswers(dialog, sessionOf(shopId));
    dialog.prefillKeywords(words);
    dialog.exec();
}

// The answering's own store: what the merchant edits here is what the next buyer is answered
// from.
KnowledgeStore* MainWindow::knowledge() {
    KnowledgeStore* store = m_session.answers()->knowledge();
    // Without a store the reason is shown here, so callers only have to test for null and return.
    if (!store)
        MessageBox::error(this, m_session.answers()->problem());
    return store;
}

void MainWindow::openShopManager() {
    ShopManagerDialog dialog(m_session.folder().root(), this);
    dialog.exec();
}

// Shows the knowledge page in a dialog of its own. The page refers to the store and is a child of
// the dialog, so it is gone when this method returns.
void MainWindow::openKnowledge() {
    KnowledgeStore* store = knowledge();
    if (!store)
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("知识库"));
    dialog.resize(1000, 680);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new KnowledgePage(*store, QFileInfo(m_session.folder().dataDb()).absolutePath(), &dialog));
    dialog.exec();
}

// Opens the entry editor on a new entry with the words as its question. The entry goes into the
// first session's store, whichever shop the words came from.
void MainWindow::addKnowledgeFor(const QString& words) {
    KnowledgeStore* store = knowledge();
    if (!store)
        return;
    KnowledgeEntryEditor editor(*store, QFileInfo(m_session.folder().dataDb()).absolutePath(),
                                std::nullopt, this);
    editor.prefillQuestion(words);
    editor.exec();
}

void MainWindow::reloadChat() {
    shownSession()->reloadChat();
}

void MainWindow::hideToTray() {
    // Without a tray a hidden window could not be found again.
    if (!TrayPresence::isAvailable()) {
        showMinimized();
        return;
    }
    hide();
    m_tray->show();
}

void MainWindow::restoreFromTray() {
    // Only the minimized bit is cleared, so a window that was maximized comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    // Maybe called from the icon's own click: the icon goes once that has returned.
    m_tray->hideLater();
}

void MainWindow::startUpdate() {
    // A latestVersion that is not a number also goes ahead; it needs its own test because any
    // comparison with NaN is false.
    if (std::isnan(latestVersion) || latestVersion > kOwnVersion) {
        askAndLaunch(QStringLiteral("提问"),
                     QStringLiteral("发现新版本！ 点击确定将关闭主程序，并启动升级是否继续？"),
                     QMessageBox::Ok | QMessageBox::Cancel, QStringLiteral("update"));
        return;
    }
    MessageBox::show(this, kTitle, QStringLiteral("目前已经是最新版本，无需升级"));
}

void MainWindow::clearCache() {
    askAndLaunch(QStringLiteral("关闭"), QStringLiteral("清除缓存将会自动关闭软件，是否继续？"),
                 QMessageBox::Yes | QMessageBox::No, QStringLiteral("Purgelet"));
}

void MainWindow::openVendorSite() {
    const QString vendor = m_session.build().vendor;
    const QUrl url = vendor.contains(QStringLiteral("://"))
                         ? QUrl(vendor)
                         : QUrl(QStringLiteral("http://") + vendor);
    QDesktopServices::openUrl(url);
}

// Unlike the update and the cache cleaner, this companion is not waited for: launchAndClose closes
// the window as soon as it has started.
void MainWindow::startCloudSync() {
    askAndLaunch(QStringLiteral("关闭"), QStringLiteral("云同步将会自动关闭软件，是否继续？"),
                 QMessageBox::Yes | QMessageBox::No, QStringLiteral("Skysheaf"));
}

void MainWindow::askAndLaunch(const QString& title, const QString& question,
                              QMessageBox::StandardButtons buttons, const QString& companion) {
    // The first button (OK or Yes) is the one that goes ahead.
    const QMessageBox::StandardButton go =
        buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
    // Any other answer, including dismissing the question, launches nothing and leaves the window
    // as it was.
    if (MessageBox::question(this, title, question, buttons) == go)
        launchAndClose(companion);
}

// Starts the companion before anything is closed, so a failed start shows a warning and the shops
// go on working.
void MainWindow::launchAndClose(const QString& companion) {
    if (!launchCompanion(companion, m_session.folder().root())) {
        MessageBox::show(this, kTitle,
                         QStringLiteral("无法启动 %1，请确认它与主程序在同一目录。")
                             .arg(QDir::toNativeSeparators(companionPath(companion))),
                         QMessageBox::Warning);
        return;
    }
    // update asks Kelvarin to close once its package is downloaded and checked, and the
    // cache cleaner once it is about to delete what the browser holds: the shop keeps its
    // assistant until then, and each of them brings it back.
    if (companion == u"update" || companion == u"Purgelet") {
        // Lets closeForCompanion accept the request to close that arrives later.
        m_companionWaiting = true;
        statusBar()->showMessage(companion == u"update"
                                     ? QStringLiteral("升级助手已启动：升级包下载并校验完成后，"
                                                      "本软件将自动关闭以完成升级")
                                     : QStringLiteral("缓存清理已启动：清理前本软件将自动关闭"),
                                 60000);
        return;
    }
    // The user agreed in askAndLaunch already, so closeEvent must not ask a second time.
    m_quietClose = true;
    close();
}

// Answers a companion's request to close. It is refused with false unless launchAndClose started a
// companion that closes the window later; otherwise m_quietClose is set first, so closeEvent goes
// through without a question that nobody may be there to answer.
bool MainWindow::closeForCompanion() {
    if (!m_companionWaiting)
        return false;
    m_quietClose = true;
    close();
    return true;
}

} // namespace kelvarin

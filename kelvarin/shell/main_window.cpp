#include "main_window.h"

#include "page_profile.h"

#include "activity_view.h"
#include "alert_banner.h"
#include "browser_profile.h"
#include "browser_view.h"
#include "chat_dispatcher.h"
#include "chime.h"
#include "companion_launcher.h"
#include "form_style.h"
#include "message_box.h"
#include "network_watchdog.h"
#include "page_scripts.h"
#include "profile_file.h"
#include "rule_editor.h"
#include "rule_library_page.h"
#include "rule_store.h"
#include "settings_dialog.h"
#include "statistics_view.h"
#include "status_panel.h"
#include "status_texts.h"
#include "tray_presence.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kelvarin {

namespace {

const QString kTitle = QStringLiteral("岚舟浏览器");
// The version of this program, which an announced release must exceed.
constexpr double kOwnVersion = 1.0;

const QString kAwayOff = QStringLiteral("离开模式（已关闭）");
const QString kAwayOn = QStringLiteral("离开模式（已开启）");
const QString kPauseOff = QStringLiteral("暂停自动回复");
const QString kPauseOn = QStringLiteral("恢复自动回复");
const QString kChatTabCaption = QStringLiteral("客服聊天");
const QString kNewPageCaption = QStringLiteral("新开页面");

struct ToolButtonRow {
    const char* name;
    const char16_t* caption;
    const char16_t* hint;
    int image;
    bool enabled;
    void (MainWindow::*click)();
    int width = 124;
};

// Left to right.
const ToolButtonRow kToolButtons[] = {
    {"settingsButton", u"      系统设置      ", u"系统及回复设置", 0, true,
     &MainWindow::openSettings},
    {"awayModeButton", u"离开模式（已关闭）", nullptr, 6, true, &MainWindow::toggleAwayMode},
    {"pauseButton", u"暂停自动回复", u"暂停后只记录，不发送任何消息", 9, true,
     &MainWindow::togglePause, 100},
    {"reloadButton", u"      刷  新      ", u"刷新客服页面", 2, true, &MainWindow::reloadChat},
    {"trayButton", u"      托盘运行      ", u"隐藏运行", 3, true, &MainWindow::hideToTray},
    {"updateButton", u"软件升级", nullptr, 4, false, &MainWindow::startUpdate},
    {"clearCacheButton", u"清除缓存", nullptr, 7, true, &MainWindow::clearCache},
    {"vendorSiteButton", u"岚舟官网", u"打开岚舟教程", 5, true, &MainWindow::openVendorSite},
    {"cloudSyncButton", u"云同步", nullptr, 8, false, &MainWindow::startCloudSync},
    {"recordButton", u"运行记录", u"显示或隐藏运行记录", 10, true,
     &MainWindow::toggleActivityRecord, 84},
};

// Caption statuses of a problem at one moment: a reply that goes out proves it is over.
const QString* const kPassingProblems[] = {
    &status::kNetworkLost,       &status::kNetworkBack,         &status::kOffline,
    &status::kCannotAct,         &status::kConversationChanged, &status::kUnconfirmed,
    &status::kPictureUnreadable, &status::kEmojiIndexInvalid,   &status::kTransferTargetInvalid,
};

QString healthCode(PageHealth::State state) {
    switch (state) {
    case PageHealth::State::Healthy:
        return activity::kPageBack;
    case PageHealth::State::LoggedOut:
        return activity::kLoggedOut;
    case PageHealth::State::TakenOverElsewhere:
        return activity::kTakenOver;
    case PageHealth::State::PageChanged:
        return activity::kPageChanged;
    }
    return activity::kPageChanged;
}

QString readResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

MainWindow::MainWindow(RuleStore& rules, BrowserProfile* browser, const BuildSettings& build,
                       QWidget* parent)
    : QMainWindow(parent), m_rules(rules), m_browser(browser), m_build(build),
      m_matcher(rules.dictionary()) {
    setUpWindow();
}

MainWindow::~MainWindow() {
    // The chat view goes with the tabs, before the dispatcher: the dispatcher lets go first.
    if (m_dispatcher)
        m_dispatcher->detach();
}

void MainWindow::setUpWindow() {
    m_quietClose = false;
    m_firstShow = true;
    // The package the update assistant leaves behind.
    QFile::remove(QDir::current().absoluteFilePath(QStringLiteral("update.zip")));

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
    m_tabs->tabBar()->installEventFilter(this);
    column->addWidget(m_tabs, 1);
    setCentralWidget(central);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    resize(1254, 842);
    if (available.width() < 1300 || available.height() < 900)
        setWindowState(Qt::WindowMaximized);
    else
        move(available.center() - rect().center());

    m_configPath = configPathIn(QDir::currentPath());
    m_settings = Settings::load(m_configPath);
    // Values that could not be used are named once, until the first status of the chat.
    QString startStatus =
        m_settings.replacedKeys.isEmpty()
            ? QString()
            : status::kSettingsReplaced + m_settings.replacedKeys.join(QStringLiteral("、"));

    m_homeTab = new QWidget;
    m_tabs->addTab(m_homeTab, QStringLiteral("后台首页"));
    m_homeView = m_browser->createView(m_homeTab);
    connect(m_homeView, &BrowserView::loadFinished, this, [this] { onHomeLoaded(); });
    connect(m_homeView, &BrowserView::alertRaised, this,
            [this](BrowserView*, const QString& msg) { onHomeAlert(msg); });
    m_browser->setOwnSite(QUrl(m_build.site));
    m_browser->setNewWindowHandler([this](BrowserView*, const QUrl&) { return openPopupTab(); });

    m_dispatcher = new ChatDispatcher(
        m_settings, m_matcher, [this] { return defaultReplyInForce(); }, this);
    // The page profile: page-profile.json beside data.db when it is usable, else our own.
    const ProfileChoice profile = choosePageProfile(
        readResource(QStringLiteral(":/scripts/page-profile.json")).toUtf8(), QDir::currentPath());
    m_dispatcher->setProbeScript(scripts::withProfile(
        profile.profile.toJson(), readResource(QStringLiteral(":/scripts/probe.js"))));
    m_dispatcher->setWatchScript(scripts::withProfile(
        profile.profile.toJson(), readResource(QStringLiteral(":/scripts/page_actions.js")) +
                                      readResource(QStringLiteral(":/scripts/page_watch.js"))));
    m_dispatcher->setPictureByFile(profile.profile.texts(QStringLiteral("pictureRoute")) ==
                                   QStringList{QStringLiteral("file")});
    connect(m_dispatcher, &ChatDispatcher::statusChanged, this, &MainWindow::setStatus);
    connect(m_dispatcher, &ChatDispatcher::healthChanged, this,
            [this](PageHealth::State state, const QString& status) {
                m_conditions.health = state;
                updateRunState();
                recordEvent(healthCode(state), status.trimmed());
                if (state != PageHealth::State::Healthy)
                    callMerchant(status.trimmed());
            });
    connect(m_dispatcher, &ChatDispatcher::activity, this, &MainWindow::onActivity);
    connect(m_dispatcher, &ChatDispatcher::reportHandled, this, [this] { updateCounts(); });
    connect(m_dispatcher, &ChatDispatcher::buyerNeedsMerchant, this,
            [this](const QString& buyer, int secondsLeft) {
                m_alertChime->play();
                callMerchant(
                    secondsLeft > 0
                        ? QStringLiteral("买家 %1 还剩 %2 秒超时，自动回复未能回复，"
                                         "请人工处理")
                              .arg(buyer)
                              .arg(secondsLeft)
                        : QStringLiteral("买家 %1 已超时未回复，自动回复未能回复，请人工处理")
                              .arg(buyer));
            });
    m_alertChime = new Chime(this);

    m_tray = new TrayPresence(windowIcon(), QStringLiteral("点这里可以呼唤我 \\(^o^)/~"), this);
    connect(m_tray, &TrayPresence::restoreRequested, this, &MainWindow::restoreFromTray);
    m_tray->addCommand(QStringLiteral("trayShowWindow"), QStringLiteral("显示主窗口"),
                       [this] { restoreFromTray(); });
    m_tray->addCommand(
        QStringLiteral("trayPause"), QStringLiteral("暂停自动回复"), [this] { togglePause(); },
        [this] { return isPaused(); });
    m_tray->addCommand(
        QStringLiteral("trayAway"), QStringLiteral("离开模式"), [this] { toggleAwayMode(); },
        [this] { return isAwayMode(); });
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

    m_watchdog = new NetworkWatchdog(QUrl::fromUserInput(m_build.netProbe), this);
    m_networkAlertTimer.setSingleShot(true);
    m_networkAlertTimer.setInterval(60 * 1000);
    connect(&m_networkAlertTimer, &QTimer::timeout, this, [this] {
        m_alertChime->play();
        callMerchant(QStringLiteral("网络已断开超过一分钟，自动回复无法工作，请检查网络"));
    });
    connect(m_watchdog, &NetworkWatchdog::connectionLost, this, [this] {
        setStatus(status::kNetworkLost);
        m_conditions.networkDown = true;
        updateRunState();
        recordEvent(activity::kNetworkDown, status::kNetworkLost.trimmed());
        m_networkAlertTimer.start();
    });
    connect(m_watchdog, &NetworkWatchdog::connectionBack, this, [this] {
        setStatus(status::kNetworkBack);
        m_conditions.networkDown = false;
        m_networkAlertTimer.stop();
        updateRunState();
        recordEvent(activity::kNetworkBack, status::kNetworkBack.trimmed());
        if (BrowserView* chat = chatView())
            chat->reload();
    });
    m_watchdog->start();

    if (!profile.status.isEmpty())
        startStatus = profile.status;
    if (!m_settings.fileProblem.isEmpty())
        startStatus = status::kSettingsUnread + m_settings.fileProblem;
    ProfileFile::removeLeftoverSaves(m_configPath);
    offerAnnouncedRelease();
    setUpActivityRecord();
    if (!m_settings.replacedKeys.isEmpty())
        recordEvent(activity::kSettings, startStatus.trimmed());

    // The switches as the merchant left them.
    m_conditions.paused = m_settings.paused;
    m_conditions.away = m_settings.awayMode;
    m_dispatcher->setPaused(m_settings.paused);
    toolButton(QStringLiteral("awayModeButton"))->setText(m_settings.awayMode ? kAwayOn : kAwayOff);
    toolButton(QStringLiteral("pauseButton"))->setText(m_settings.paused ? kPauseOn : kPauseOff);
    if (m_settings.paused && startStatus.isEmpty())
        startStatus = status::kPaused;
    updateRunState();
    setStatus(startStatus);
}

void MainWindow::setUpActivityRecord() {
    m_statusPanel = new StatusPanel(this);
    statusBar()->addWidget(m_statusPanel, 1);
    statusBar()->setSizeGripEnabled(false);

    m_record =
        new ActivityRecord(QDir::current().absoluteFilePath(QStringLiteral("journal.db")), this);
    QString error;
    if (!m_record->open(&error))
        statusBar()->showMessage(QStringLiteral("运行记录无法打开（journal.db）：") + error);
    connect(m_record, &ActivityRecord::writeFailed, this, [this](const QString& why) {
        statusBar()->showMessage(QStringLiteral("运行记录无法写入（journal.db）：") + why);
    });

    m_activityView = new ActivityView(*m_record, this);
    m_activityDock = new QDockWidget(QStringLiteral("运行记录"), this);
    m_activityDock->setObjectName(QStringLiteral("activityDock"));
    m_activityDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    m_activityDock->setWidget(m_activityView);
    addDockWidget(Qt::BottomDockWidgetArea, m_activityDock);
    resizeDocks({m_activityDock}, {200}, Qt::Vertical);
    connect(m_record, &ActivityRecord::written, m_activityView->model(),
            &ActivityModel::takeNewLines);
    connect(m_activityView, &ActivityView::openRuleRequested, this, &MainWindow::openRule);
    connect(m_activityView, &ActivityView::addRuleRequested, this, &MainWindow::addRuleFor);

    // Statistics in a tab beside the record; read when shown, not on every line written.
    m_statisticsView = new StatisticsView(*m_record, this);
    auto* statisticsDock = new QDockWidget(QStringLiteral("数据统计"), this);
    statisticsDock->setObjectName(QStringLiteral("statisticsDock"));
    statisticsDock->setFeatures(m_activityDock->features());
    statisticsDock->setWidget(m_statisticsView);
    tabifyDockWidget(m_activityDock, statisticsDock);
    m_activityDock->raise();
    connect(m_statisticsView, &StatisticsView::addRuleRequested, this, &MainWindow::addRuleFor);
    updateCounts();
}

void MainWindow::recordEvent(const QString& code, const QString& detail) {
    ActivityEntry e;
    e.kind = ActivityEntry::Kind::Event;
    e.decision = code;
    e.detail = detail;
    m_record->append(e);
}

void MainWindow::onActivity(const ActivityEntry& entry) {
    m_record->append(entry);
    countFromToday();
    if (entry.outcome == activity::kDelivered) {
        ++m_today.answered;
        clearStaleProblemStatus();
    }
    if (activity::isUnmatched(entry.decision))
        ++m_today.unmatched;
    updateCounts();
}

void MainWindow::clearStaleProblemStatus() {
    for (const QString* problem : kPassingProblems) {
        if (m_status.startsWith(*problem)) {
            setStatus(QString());
            return;
        }
    }
}

void MainWindow::countFromToday() {
    // A new day starts the counters again, from what the record holds of it.
    const QDate today = QDate::currentDate();
    if (today != m_countedDay) {
        m_countedDay = today;
        m_today = m_record->countsSince(today.startOfDay().toMSecsSinceEpoch());
    }
}

void MainWindow::updateCounts() {
    countFromToday();
    m_statusPanel->setCounts(m_today.answered, m_today.unmatched,
                             m_dispatcher ? m_dispatcher->waitingCount() : 0);
}

void MainWindow::updateRunState() {
    m_statusPanel->setState(runStateOf(m_conditions));
}

void MainWindow::buildToolBar() {
    m_toolBar = new QToolBar(QStringLiteral("工具栏"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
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
        connect(button, &QToolButton::clicked, this,
                [this, click = row.click] { (this->*click)(); });
        m_toolBar->addWidget(button);
    }
}

QToolButton* MainWindow::toolButton(const QString& name) const {
    return m_toolBar->findChild<QToolButton*>(name);
}

BrowserView* MainWindow::chatView() const {
    return m_dispatcher ? m_dispatcher->chatView() : nullptr;
}

QUrl MainWindow::siteUrl(const QString& path) const {
    return QUrl(m_build.site + path);
}

void MainWindow::setStatus(const QString& status) {
    m_status = status;
    setWindowTitle(windowCaption(m_build.vendor, status));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        if (m_homeView)
            m_homeView->load(siteUrl(QStringLiteral("/home/")));
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_quietClose &&
        MessageBox::question(this, QStringLiteral("关闭"),
                             QStringLiteral("确定要关闭岚舟浏览器吗？"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
        event->ignore();
        return;
    }
    m_dispatcher->pollTimer().stop();
    event->accept();
}

void MainWindow::onHomeLoaded() {
    if (m_homeView)
        m_homeView->runScript(scripts::loginCheck());
}

void MainWindow::onHomeAlert(const QString& text) {
    if (text == QLatin1String("NO"))
        openChatWorkbench();
}

void MainWindow::offerAnnouncedRelease() {
    // The release that update would install is the one its UpdateConfig.ini announces.
    const QString config =
        QFileInfo(companionPath(QStringLiteral("update"))).dir().filePath("UpdateConfig.ini");
    bool number = false;
    const double announced =
        ProfileFile(config)
            .readString(QStringLiteral("setting"), QStringLiteral("versionPub"), QString())
            .toDouble(&number);
    if (number && announced > kOwnVersion) {
        latestVersion = announced;
        toolButton(QStringLiteral("updateButton"))->setEnabled(true);
    }
}

void MainWindow::callMerchant(const QString& text) {
    // Once per incident: callers tell only when an incident starts.
    if (TrayPresence::isAvailable()) {
        m_tray->show();
        m_tray->showMessage(QStringLiteral("岚舟浏览器"), text);
    } else {
        m_banner->showAlert(text);
    }
    QApplication::alert(this);
    recordEvent(activity::kAlert, text);
    emit merchantCalled(text);
}

void MainWindow::openChatWorkbench() {
    if (m_chatTab)
        return; // the chat workbench is opened once
    m_chatTab = new QWidget;
    m_tabs->addTab(m_chatTab, kChatTabCaption);
    m_tabs->setCurrentWidget(m_chatTab);
    m_conditions.chatOpen = true;
    updateRunState();
    BrowserView* chat = m_browser->createView(m_chatTab);
    chat->load(siteUrl(QStringLiteral("/chat-merchant/")));
    // The home view is still inside its own event: remove it once that has returned.
    QPointer<QWidget> home = m_homeTab;
    QTimer::singleShot(0, this, [this, home] {
        if (!home)
            return;
        m_tabs->removeTab(m_tabs->indexOf(home));
        home->deleteLater();
    });
    m_homeTab = nullptr;
    m_dispatcher->attach(chat);
    emit chatOpened(chat);
}

BrowserView* MainWindow::openPopupTab() {
    auto* tab = new QWidget;
    m_tabs->addTab(tab, kNewPageCaption);
    m_tabs->setCurrentWidget(tab);
    return m_browser->createView(tab);
}

void MainWindow::onTabStripPressed(Qt::MouseButton button, bool doubleClick, const QPoint& pos) {
    if (button == Qt::LeftButton && doubleClick) {
        QTabBar* bar = m_tabs->tabBar();
        const int index = bar->tabAt(bar->mapFrom(m_tabs, pos));
        QWidget* tab = index >= 1 ? m_tabs->widget(index) : nullptr;
        // The chat tab stays: the poll works on its view.
        if (!tab || tab == m_chatTab)
            return;
        m_tabs->removeTab(index);
        tab->deleteLater();
    } else if (button == Qt::RightButton && !doubleClick) {
        m_tabMenu->popup(rightClickMenuPosition(pos));
    }
}

QPoint MainWindow::rightClickMenuPosition(const QPoint& pos) const {
    return QPoint(frameGeometry().left() + pos.x(), frameGeometry().top() + pos.y() + 85);
}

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
    if (BrowserView* chat = chatView())
        chat->showDevTools();
}

void MainWindow::openSettings() {
    SettingsDialog dialog(m_settings, m_configPath, m_rules, this);
    dialog.setDefaultReplyInForce([this] { return defaultReplyInForce(); });
    dialog.rulePage()->setHitCounts(m_record->ruleHits());
    dialog.exec();
}

void MainWindow::toggleAwayMode() {
    m_settings.awayMode = !m_settings.awayMode;
    toolButton(QStringLiteral("awayModeButton"))->setText(m_settings.awayMode ? kAwayOn : kAwayOff);
    m_conditions.away = m_settings.awayMode;
    updateRunState();
    recordEvent(m_settings.awayMode ? activity::kAwayOn : activity::kAwayOff, QString());
    saveSwitch("awayMode", m_settings.awayMode);
}

void MainWindow::togglePause() {
    const bool paused = !m_settings.paused;
    m_settings.paused = paused;
    m_dispatcher->setPaused(paused);
    toolButton(QStringLiteral("pauseButton"))->setText(paused ? kPauseOn : kPauseOff);
    m_conditions.paused = paused;
    updateRunState();
    setStatus(paused ? status::kPaused : QString());
    recordEvent(paused ? activity::kPauseOn : activity::kPauseOff, QString());
    saveSwitch("paused", paused);
}

void MainWindow::saveSwitch(const char* key, bool on) {
    // Re-read, so that whatever else the file holds is kept.
    ProfileFile file(m_configPath);
    if (!file.problem().isEmpty())
        return; // a file that cannot be read safely is not overwritten either
    file.writeBool(QStringLiteral("STATE"), QString::fromLatin1(key), on);
    QString error;
    if (!file.save(&error))
        statusBar()->showMessage(QStringLiteral("config.ini 无法保存：") + error, 10000);
}

void MainWindow::toggleActivityRecord() {
    m_activityDock->setVisible(!m_activityDock->isVisible());
}

void MainWindow::openRule(qint64 ruleId) {
    const std::optional<Rule> rule = m_rules.rule(ruleId);
    if (!rule) {
        MessageBox::show(this, kTitle, QStringLiteral("这条规则已被删除。"));
        return;
    }
    RuleEditorDialog dialog(m_rules, rule, this);
    dialog.setTesterSettings({&m_settings, [this] { return defaultReplyInForce(); }});
    dialog.exec();
}

void MainWindow::addRuleFor(const QString& words) {
    RuleEditorDialog dialog(m_rules, std::nullopt, this);
    dialog.setTesterSettings({&m_settings, [this] { return defaultReplyInForce(); }});
    dialog.prefillKeywords(words);
    dialog.exec();
}

const QString& MainWindow::defaultReplyInForce() const {
    return m_settings.awayMode ? m_settings.awayReply : m_settings.defaultReply;
}

void MainWindow::reloadChat() {
    if (BrowserView* chat = chatView())
        chat->reload();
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
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    // Maybe called from the icon's own click: the icon goes once that has returned.
    m_tray->hideLater();
}

void MainWindow::startUpdate() {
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
    const QUrl url = m_build.vendor.contains(QStringLiteral("://"))
                         ? QUrl(m_build.vendor)
                         : QUrl(QStringLiteral("http://") + m_build.vendor);
    QDesktopServices::openUrl(url);
}

void MainWindow::startCloudSync() {
    askAndLaunch(QStringLiteral("关闭"), QStringLiteral("云同步将会自动关闭软件，是否继续？"),
                 QMessageBox::Yes | QMessageBox::No, QStringLiteral("Skysheaf"));
}

void MainWindow::askAndLaunch(const QString& title, const QString& question,
                              QMessageBox::StandardButtons buttons, const QString& companion) {
    // The first button (OK or Yes) is the one that goes ahead.
    const QMessageBox::StandardButton go =
        buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
    if (MessageBox::question(this, title, question, buttons) == go)
        launchAndClose(companion);
}

void MainWindow::launchAndClose(const QString& companion) {
    if (!launchCompanion(companion)) {
        MessageBox::show(this, kTitle,
                         QStringLiteral("无法启动 %1，请确认它与主程序在同一目录。")
                             .arg(QDir::toNativeSeparators(companionPath(companion))),
                         QMessageBox::Warning);
        return;
    }
    m_quietClose = true;
    close();
}

} // namespace kelvarin

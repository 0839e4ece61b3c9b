#include "main_window.h"

#include "page_profile.h"

#include "browser_profile.h"
#include "browser_view.h"
#include "chat_dispatcher.h"
#include "companion_launcher.h"
#include "form_style.h"
#include "message_box.h"
#include "network_watchdog.h"
#include "page_scripts.h"
#include "profile_file.h"
#include "rule_store.h"
#include "settings_dialog.h"
#include "status_texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

namespace kelvarin {

namespace {

const QString kTitle = QStringLiteral("岚舟浏览器");
// The version of this program, which an announced release must exceed.
constexpr double kOwnVersion = 1.0;

const QString kAwayOff = QStringLiteral("离开模式（已关闭）");
const QString kAwayOn = QStringLiteral("离开模式（已开启）");
const QString kChatTabCaption = QStringLiteral("客服聊天");
const QString kNewPageCaption = QStringLiteral("新开页面");

struct ToolButtonRow {
    const char* name;
    const char16_t* caption;
    const char16_t* hint;
    int image;
    bool enabled;
    void (MainWindow::*click)();
};

// Left to right.
const ToolButtonRow kToolButtons[] = {
    {"settingsButton", u"      系统设置      ", u"系统及回复设置", 0, true,
     &MainWindow::openSettings},
    {"awayModeButton", u"离开模式（已关闭）", nullptr, 6, true, &MainWindow::toggleAwayMode},
    {"reloadButton", u"      刷  新      ", u"刷新客服页面", 2, true, &MainWindow::reloadChat},
    {"trayButton", u"      托盘运行      ", u"隐藏运行", 3, true, &MainWindow::hideToTray},
    {"updateButton", u"软件升级", nullptr, 4, false, &MainWindow::startUpdate},
    {"clearCacheButton", u"清除缓存", nullptr, 7, true, &MainWindow::clearCache},
    {"vendorSiteButton", u"岚舟官网", u"打开岚舟教程", 5, true, &MainWindow::openVendorSite},
    {"cloudSyncButton", u"云同步", nullptr, 8, false, &MainWindow::startCloudSync},
};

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

MainWindow::~MainWindow() = default;

void MainWindow::setUpWindow() {
    m_quietClose = false;
    m_firstShow = true;
    // The package the update assistant leaves behind.
    QFile::remove(QDir::current().absoluteFilePath(QStringLiteral("update.zip")));

    setWindowIcon(QIcon(QStringLiteral(":/app/icon.png")));
    buildToolBar();
    m_tabs = new QTabWidget(this);
    m_tabs->setFont(formFont(16));
    m_tabs->tabBar()->installEventFilter(this);
    setCentralWidget(m_tabs);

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
                if (state != PageHealth::State::Healthy)
                    callMerchant(status.trimmed());
            });

    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setToolTip(QStringLiteral("点这里可以呼唤我 \\(^o^)/~"));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this] { restoreFromTray(); });

    m_tabMenu = new QMenu(this);
    QAction* devTool = m_tabMenu->addAction(QStringLiteral("开发者工具"));
    devTool->setObjectName(QStringLiteral("DevTool1"));
    connect(devTool, &QAction::triggered, this, &MainWindow::showDevTools);

    m_watchdog = new NetworkWatchdog(QUrl::fromUserInput(m_build.netProbe), this);
    connect(m_watchdog, &NetworkWatchdog::connectionLost, this,
            [this] { setStatus(status::kNetworkLost); });
    connect(m_watchdog, &NetworkWatchdog::connectionBack, this, [this] {
        setStatus(status::kNetworkBack);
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
    setStatus(startStatus);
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
        button->setFixedSize(124, 58);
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
    // Once per incident: the dispatcher tells only when the page's health changes.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayIcon->show();
        m_trayIcon->showMessage(QStringLiteral("岚舟浏览器"), text, QSystemTrayIcon::Warning);
    }
    QApplication::alert(this);
    emit merchantCalled(text);
}

void MainWindow::openChatWorkbench() {
    if (m_chatTab)
        return; // the chat workbench is opened once
    m_chatTab = new QWidget;
    m_tabs->addTab(m_chatTab, kChatTabCaption);
    m_tabs->setCurrentWidget(m_chatTab);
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
    dialog.exec();
}

void MainWindow::toggleAwayMode() {
    m_awayMode = !m_awayMode;
    toolButton(QStringLiteral("awayModeButton"))->setText(m_awayMode ? kAwayOn : kAwayOff);
}

const QString& MainWindow::defaultReplyInForce() const {
    return m_awayMode ? m_settings.awayReply : m_settings.defaultReply;
}

void MainWindow::reloadChat() {
    if (BrowserView* chat = chatView())
        chat->reload();
}

void MainWindow::hideToTray() {
    hide();
    m_trayIcon->show();
}

void MainWindow::restoreFromTray() {
    show();
    m_trayIcon->hide();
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

#include "shop_session.h"

#include "ai_client.h"
#include "answer_services.h"
#include "browser_profile.h"
#include "browser_view.h"
#include "chat_dispatcher.h"
#include "chime.h"
#include "network_watchdog.h"
#include "page_profile.h"
#include "page_scripts.h"
#include "profile_file.h"
#include "rule_store.h"
#include "status_texts.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

namespace kelvarin {

namespace {

const QString kChatTabCaption = QStringLiteral("客服聊天");
const QString kNewPageCaption = QStringLiteral("新开页面");
// The chat page's panels (the big emoji, the material library) open above the reply box: the
// chat view keeps the height they need, however tall the docks are made.
constexpr int kChatViewMinimumHeight = 560;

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
    case PageHealth::State::Covered:
        return activity::kPageCovered;
    }
    return activity::kPageChanged;
}

QString readResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

ShopSession::ShopSession(const WorkFolder& folder, RuleStore& rules, BrowserProfile* browser,
                         const BuildSettings& build, QObject* parent)
    : QObject(parent), m_folder(folder), m_rules(rules), m_browser(browser), m_build(build),
      m_settings(folder.configIni(), folder.baseConfigIni()), m_matcher(rules.dictionary()) {
    // The package the update assistant leaves behind.
    QFile::remove(m_folder.updatePackage());
    // Values that could not be used are named once, until the first status of the chat.
    const Settings& settings = m_settings.values();
    StatusLine startStatus =
        settings.replacedKeys.isEmpty()
            ? StatusLine()
            : status::kSettingsReplaced + settings.replacedKeys.join(QStringLiteral("、"));

    m_alertChime = new Chime(m_folder.chime(), this);
    setUpDispatcher();
    setUpWatchdog();
    // The page profile: page-profile.json in the folder when it is usable, else our own.
    const ProfileChoice profile = choosePageProfile(
        readResource(QStringLiteral(":/scripts/page-profile.json")).toUtf8(), m_folder.root());
    // Every script reads the page through the same helpers, placed before it.
    const QString common = readResource(QStringLiteral(":/scripts/page_common.js"));
    m_dispatcher->setProbeScript(scripts::withProfile(
        profile.profile.toJson(), common + readResource(QStringLiteral(":/scripts/probe.js"))));
    m_dispatcher->setWatchScript(
        scripts::withProfile(profile.profile.toJson(),
                             common + readResource(QStringLiteral(":/scripts/page_actions.js")) +
                                 readResource(QStringLiteral(":/scripts/merchant_input.js")) +
                                 readResource(QStringLiteral(":/scripts/page_watch.js"))));
    m_homePath = profile.profile.sitePath(QStringLiteral("homePath"));
    m_workbenchPath = profile.profile.sitePath(QStringLiteral("workbenchPath"));
    m_loginCheck = scripts::loginCheck(profile.profile.loggedInSelectors());
    m_dispatcher->setPictureByFile(profile.profile.texts(QStringLiteral("pictureRoute")) ==
                                   QStringList{QStringLiteral("file")});
    m_dispatcher->setClassicParts(ClassicParts(profile.profile));

    if (!profile.status.isEmpty())
        startStatus = profile.status;
    if (!settings.fileProblem.isEmpty())
        startStatus = status::kSettingsUnread + settings.fileProblem;
    ProfileFile::removeLeftoverSaves(m_settings.path());
    openRecord();
    // The AI calls already made today count towards today's cap.
    m_answers->aiClient()->gate().setCallsToday(
        QDate::currentDate(),
        m_record->aiRequestsSince(QDate::currentDate().startOfDay().toMSecsSinceEpoch()));
    if (!settings.replacedKeys.isEmpty())
        recordEvent(activity::kSettings, startStatus.text());

    // The switches as the merchant left them.
    m_conditions.paused = settings.paused;
    m_conditions.away = settings.awayMode;
    m_dispatcher->setPaused(settings.paused);
    m_dispatcher->setAway(settings.awayMode);
    if (settings.paused && startStatus.isEmpty())
        startStatus = status::kPaused;
    m_status = startStatus;
}

ShopSession::~ShopSession() {
    // The chat view may go with the window's tabs before the dispatcher: it lets go first.
    if (m_dispatcher)
        m_dispatcher->detach();
}

void ShopSession::setShop(const QString& id, const QString& name, const QString& color,
                          const ShopScope& scope) {
    m_shopId = id;
    m_shopName = name;
    m_shopColor = color;
    m_matcher.setShopScope(scope);
}

void ShopSession::setUpDispatcher() {
    m_dispatcher = new ChatDispatcher(
        m_settings.values(), m_matcher, [this] { return defaultReplyInForce(); }, this);
    m_dispatcher->setPictureDirectory(m_folder.pictures());
    m_dispatcher->setChimeFile(m_folder.chime());
    m_answers = new AnswerServices(m_folder, m_settings, this);
    m_dispatcher->setKnowledge(m_answers->knowledge());
    m_dispatcher->setAiClient(m_answers->aiClient());
    connect(m_answers, &AnswerServices::merchantNeeded, this, &ShopSession::callMerchant);
    connect(m_dispatcher, &ChatDispatcher::statusChanged, this, &ShopSession::setStatus);
    connect(m_dispatcher, &ChatDispatcher::healthChanged, this,
            [this](PageHealth::State state, const StatusLine& status) {
                m_conditions.health = state;
                updateRunState();
                recordEvent(healthCode(state), status.text());
                if (state != PageHealth::State::Healthy)
                    callMerchant(status.text());
            });
    connect(m_dispatcher, &ChatDispatcher::activity, this, &ShopSession::onActivity);
    connect(m_dispatcher, &ChatDispatcher::reportReceived, this, [this](const ChatReport& r) {
        // Only a page read in full says which shop it is logged in to.
        if (r.shape == PageShape::Unknown || r.shopName == m_marketplaceShop)
            return;
        m_marketplaceShop = r.shopName;
        emit marketplaceShopChanged(m_marketplaceShop);
    });
    connect(m_dispatcher, &ChatDispatcher::reportHandled, this, [this] { updateCounts(); });
    connect(m_dispatcher, &ChatDispatcher::buyerHandedOver, this,
            [this](const QString& uid, const QString& nickname, const QString& reason) {
                m_alertChime->play();
                callMerchant(QStringLiteral("买家 %1 已交给您处理（%2），请尽快回复")
                                 .arg(nickname.isEmpty() ? uid : nickname, reason));
            });
    // Replies that stop for whatever reason turn the light, and call the merchant once; looked
    // at every second, so that the light is not green for long while buyers wait.
    m_stallCheck.setInterval(1000);
    connect(&m_stallCheck, &QTimer::timeout, this, &ShopSession::checkProgress);
    m_stallCheck.start();
    connect(m_dispatcher, &ChatDispatcher::buyerNeedsMerchant, this,
            [this](const QString& buyer, int secondsLeft, const QString& nickname) {
                m_alertChime->play();
                // Named as the chat list shows the buyer; the uid tells apart masked names
                // that look alike.
                const QString who =
                    nickname.isEmpty() ? buyer : QStringLiteral("%1（%2）").arg(nickname, buyer);
                callMerchant(
                    secondsLeft > 0
                        ? QStringLiteral("买家 %1 还剩 %2 秒超时，自动回复未能回复，"
                                         "请人工处理")
                              .arg(who)
                              .arg(secondsLeft)
                        : QStringLiteral("买家 %1 已超时未回复，自动回复未能回复，请人工处理")
                              .arg(who));
            });
}

void ShopSession::setUpWatchdog() {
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
        recordEvent(activity::kNetworkDown, status::kNetworkLost.text());
        m_networkAlertTimer.start();
    });
    connect(m_watchdog, &NetworkWatchdog::connectionBack, this, [this] {
        setStatus(status::kNetworkBack);
        m_conditions.networkDown = false;
        m_networkAlertTimer.stop();
        updateRunState();
        recordEvent(activity::kNetworkBack, status::kNetworkBack.text());
        if (BrowserView* chat = chatView())
            chat->reload();
    });
    // No probe address: nothing outside to reach (the demo), the connection is never down.
    if (!m_build.netProbe.isEmpty())
        m_watchdog->start();
}

void ShopSession::openRecord() {
    m_record = new ActivityRecord(m_folder.journalDb(), this);
    QString error;
    if (!m_record->open(&error))
        m_recordProblem = QStringLiteral("运行记录无法打开（journal.db）：") + error;
    // Lines that cannot be written wait in memory and are tried again; the problem is
    // shown until writing works.
    connect(m_record, &ActivityRecord::writeFailed, this, [this](const QString& why) {
        m_recordProblem =
            QStringLiteral("运行记录暂时无法写入（journal.db），记录已留在内存中，稍后重试：") +
            why;
        emit recordProblemChanged(m_recordProblem);
    });
    connect(m_record, &ActivityRecord::writeRecovered, this, [this] {
        m_recordProblem.clear();
        emit recordProblemChanged(m_recordProblem);
    });
    // Once lines are stored, today's counts are read again by the query the statistics and
    // the CSV use, so that the three always agree.
    connect(m_record, &ActivityRecord::written, this, [this] {
        m_countedDay = QDate();
        updateCounts();
    });
}

void ShopSession::start(ShopViewHost* host) {
    m_host = host;
    m_browser->setOwnSite(QUrl(m_build.site));
    m_browser->setNewWindowHandler([this](BrowserView*, const QUrl&) { return openPopupTab(); });
    // A page that asks for windows beyond the shop's own few gets none; the record says so.
    connect(m_browser, &BrowserProfile::newWindowRefused, this,
            [this](const QUrl& url, const QString& reason) {
                // A page asking again and again is named once a minute, not at every try.
                const QDateTime now = QDateTime::currentDateTime();
                if (m_windowRefusedNamedAt.isValid() && m_windowRefusedNamedAt.secsTo(now) < 60)
                    return;
                m_windowRefusedNamedAt = now;
                recordEvent(activity::kAlert, QStringLiteral("页面要求打开新窗口，已拒绝（%1）：%2")
                                                  .arg(reason, url.toDisplayString()));
            });
    m_homeTab = m_host->addPageTab(QStringLiteral("后台首页"), false);
    m_homeView = m_browser->createView(m_homeTab);
    connect(m_homeView, &BrowserView::loadFinished, this, [this] { onHomeLoaded(); });
    connect(m_homeView, &BrowserView::alertRaised, this,
            [this](BrowserView*, const QString& msg) { onHomeAlert(msg); });
    updateRunState();
    updateCounts();
}

void ShopSession::stop() {
    m_dispatcher->pollTimer().stop();
}

void ShopSession::onHomeLoaded() {
    if (m_homeView)
        m_homeView->runScript(m_loginCheck);
}

void ShopSession::onHomeAlert(const QString& text) {
    if (text == QLatin1String("NO"))
        openChatWorkbench();
}

void ShopSession::openChatWorkbench() {
    if (m_chatTab || !m_host)
        return; // the chat workbench is opened once
    m_chatTab = m_host->addPageTab(kChatTabCaption, true);
    m_chatTab->setMinimumHeight(kChatViewMinimumHeight);
    m_conditions.chatOpen = true;
    updateRunState();
    BrowserView* chat = m_browser->createView(m_chatTab);
    chat->load(siteUrl(m_workbenchPath));
    // The home view is still inside its own event: the host removes it once that returned.
    if (m_homeTab)
        m_host->removePageTab(m_homeTab);
    m_homeTab = nullptr;
    m_dispatcher->attach(chat);
    connect(chat, &BrowserView::rendererGone, this, &ShopSession::onChatRendererGone);
    emit chatOpened(chat);
}

BrowserView* ShopSession::openPopupTab() {
    if (!m_host)
        return nullptr;
    return m_browser->createView(m_host->addPageTab(kNewPageCaption, true));
}

BrowserView* ShopSession::chatView() const {
    return m_dispatcher ? m_dispatcher->chatView() : nullptr;
}

int ShopSession::waitingCount() const {
    return m_dispatcher ? m_dispatcher->waitingCount() : 0;
}

QUrl ShopSession::siteUrl(const QString& path) const {
    return QUrl(m_build.site + path);
}

const QString& ShopSession::defaultReplyInForce() const {
    const Settings& settings = m_settings.values();
    return settings.awayMode ? settings.awayReply : settings.defaultReply;
}

void ShopSession::setStatus(const StatusLine& status) {
    m_status = status;
    emit statusChanged(status);
}

void ShopSession::callMerchant(const QString& text) {
    // Once per incident: callers tell only when an incident starts.
    recordEvent(activity::kAlert, text);
    emit merchantNeeded(text);
}

void ShopSession::recordEvent(const QString& code, const QString& detail) {
    ActivityEntry e;
    e.kind = ActivityEntry::Kind::Event;
    e.decision = code;
    e.detail = detail;
    m_record->append(e);
}

void ShopSession::onActivity(const ActivityEntry& entry) {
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

void ShopSession::clearStaleProblemStatus() {
    if (m_status.clearedByDelivery())
        setStatus(StatusLine());
}

void ShopSession::countFromToday() {
    // A new day starts the counters again, from what the record holds of it.
    const QDate today = QDate::currentDate();
    if (today != m_countedDay) {
        m_countedDay = today;
        m_today = m_record->countsSince(today.startOfDay().toMSecsSinceEpoch());
    }
}

void ShopSession::updateCounts() {
    countFromToday();
    emit countsChanged(m_today.answered, m_today.unmatched, waitingCount());
}

void ShopSession::updateRunState() {
    emit runStateChanged(runStateOf(m_conditions));
}

void ShopSession::setHeldBy(const QString& holder) {
    const bool held = !holder.isEmpty();
    if (held == m_conditions.sameShopElsewhere)
        return;
    m_conditions.sameShopElsewhere = held;
    m_dispatcher->setPaused(held || isPaused());
    updateRunState();
    if (held) {
        callMerchant(QStringLiteral("两个店铺登录了同一个拼多多店铺「%1」：%2 和 %3。%3 "
                                    "已停止自动回复，以免同一位买家收到两次回复；"
                                    "请让其中一个店铺登录其他拼多多店铺")
                         .arg(m_marketplaceShop, holder, m_shopName));
    } else {
        recordEvent(activity::kFlowing, QStringLiteral("已登录不同的拼多多店铺，恢复自动回复"));
    }
}

void ShopSession::setPaused(bool paused) {
    saveSwitch("paused", paused);
    m_dispatcher->setPaused(paused || m_conditions.sameShopElsewhere);
    m_conditions.paused = paused;
    updateRunState();
    setStatus(paused ? status::kPaused : StatusLine());
    // The merchant paused on purpose: a note of who waits, never an alert.
    const QString note = paused ? waitingNote(QStringLiteral("已暂停")) : QString();
    recordEvent(paused ? activity::kPauseOn : activity::kPauseOff, note);
    if (!note.isEmpty())
        emit problem(note);
    emit pausedChanged(paused);
}

void ShopSession::setAwayMode(bool away) {
    saveSwitch("awayMode", away);
    m_dispatcher->setAway(away);
    m_conditions.away = away;
    updateRunState();
    const QString note = away ? waitingNote(QStringLiteral("已开启离开模式")) : QString();
    recordEvent(away ? activity::kAwayOn : activity::kAwayOff, note);
    if (!note.isEmpty())
        emit problem(note);
    emit awayModeChanged(away);
}

QString ShopSession::waitingNote(const QString& what) const {
    const int waiting = waitingCount();
    return waiting > 0 ? QStringLiteral("%1，%2 位买家等待中").arg(what).arg(waiting) : QString();
}

void ShopSession::saveSwitch(const char* key, bool on) {
    // In force at once; a file that cannot be read safely or saved only loses the memory.
    const Status saved = m_settings.setSwitch(QString::fromLatin1(key), on);
    if (!saved)
        emit problem(QStringLiteral("config.ini 无法保存：") + saved.error());
}

void ShopSession::checkProgress() {
    const bool stalled = m_dispatcher->isStalled();
    if (stalled == m_conditions.stalled)
        return;
    m_conditions.stalled = stalled;
    updateRunState();
    if (!stalled) {
        recordEvent(activity::kFlowing, QString());
        return;
    }
    const QString why =
        QStringLiteral("回复受阻：有买家在等待，但一分钟内没有回复送达，也没有交给商家%1")
            .arg(m_status.isEmpty()
                     ? QString()
                     : QStringLiteral("（") + m_status.text() + QStringLiteral("）"));
    recordEvent(activity::kStalled, why);
    m_alertChime->play();
    callMerchant(why);
}

void ShopSession::onChatRendererGone() {
    // Reloaded once; a page that dies again soon after would only die again, and the merchant
    // must look at it rather than trust a light that flickers back to green.
    const QDateTime now = QDateTime::currentDateTime();
    const bool again = m_rendererReloadedAt.isValid() && m_rendererReloadedAt.secsTo(now) < 600;
    m_alertChime->play();
    if (again) {
        setStatus(status::kCannotAct + QStringLiteral("客服页面反复崩溃，已停止自动回复"));
        callMerchant(QStringLiteral("客服页面在十分钟内再次崩溃，未再自动重新加载，"
                                    "自动回复已停止，请检查后点击“刷新”"));
        return;
    }
    m_rendererReloadedAt = now;
    callMerchant(QStringLiteral("客服页面意外崩溃，已自动重新加载一次，请确认页面恢复正常"));
    // Not from inside the page's own signal.
    QTimer::singleShot(0, this, [this] { reloadChat(); });
}

void ShopSession::reloadChat() {
    if (BrowserView* chat = chatView())
        chat->reload();
}

void ShopSession::showDevTools() {
    if (BrowserView* chat = chatView())
        chat->showDevTools();
}

} // namespace kelvarin

#pragma once

#include "activity_record.h"
#include "build_settings.h"
#include "page_health.h"
#include "rule_matcher.h"
#include "run_state.h"
#include "settings_store.h"
#include "status_texts.h"
#include "work_folder.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QWidget;

namespace kelvarin {

class AnswerServices;
class BrowserProfile;
class BrowserView;
class ChatDispatcher;
class Chime;
class NetworkWatchdog;
class RuleStore;

// Where a session's pages are shown: the window gives each page a tab of its own.
class ShopViewHost {
public:
    virtual ~ShopViewHost() = default;
    // A new, empty tab with caption; shown at once when current is true.
    virtual QWidget* addPageTab(const QString& caption, bool current) = 0;
    // Takes the tab away (once the events under way have returned).
    virtual void removePageTab(QWidget* tab) = 0;
};

// One shop's autopilot: its settings, browser pages, chat dispatcher, page health, network
// watchdog, activity record, today's counters and the merchant's switches, made from one
// working folder. It holds no widgets of its own: whoever shows it follows its signals.
class ShopSession : public QObject {
    Q_OBJECT
public:
    ShopSession(const WorkFolder& folder, RuleStore& rules, BrowserProfile* browser,
                const BuildSettings& build, QObject* parent = nullptr);
    ~ShopSession() override;

    // Opens the back office home page in a tab of host; the chat workbench follows once
    // the merchant has logged in.
    void start(ShopViewHost* host);
    // Stops answering (the window is closing).
    void stop();

    const WorkFolder& folder() const { return m_folder; }
    // Which shop this is, among several: its id, name and colour, and the rules it answers
    // with. A session of a single shop keeps its id empty and answers with every rule.
    void setShop(const QString& id, const QString& name, const QString& color,
                 const ShopScope& scope);
    const QString& shopId() const { return m_shopId; }
    const QString& shopName() const { return m_shopName; }
    const QString& shopColor() const { return m_shopColor; }
    // The marketplace shop the chat workbench is logged in to, as it names it (empty: not
    // read yet, or the page does not show it).
    const QString& marketplaceShop() const { return m_marketplaceShop; }
    // Another of our shops, logged in to the same marketplace shop first, answers its buyers:
    // this one sends nothing and calls the merchant, naming both, until released (held
    // empty). holder: the other shop's name.
    void setHeldBy(const QString& holder);
    bool isHeld() const { return m_conditions.sameShopElsewhere; }
    BrowserProfile* browser() const { return m_browser; }
    const BuildSettings& build() const { return m_build; }
    const QString& configPath() const { return m_settings.path(); }
    // The one reader and writer of this shop's config.ini.
    SettingsStore& settings() { return m_settings; }
    RuleStore& rules() { return m_rules; }
    // The reply for unmatched messages: the away reply while away mode is on.
    const QString& defaultReplyInForce() const;
    bool isAwayMode() const { return m_settings.values().awayMode; }
    bool isPaused() const { return m_settings.values().paused; }
    ActivityRecord* record() const { return m_record; }
    ChatDispatcher* dispatcher() const { return m_dispatcher; }
    // The knowledge base, the AI client and its key store.
    AnswerServices* answers() const { return m_answers; }
    NetworkWatchdog* watchdog() const { return m_watchdog; }
    // How long the network may be down before the merchant is called (a minute).
    QTimer& networkAlertTimer() { return m_networkAlertTimer; }
    BrowserView* homeView() const { return m_homeView; }
    BrowserView* chatView() const;
    QWidget* chatTab() const { return m_chatTab; }
    const RunConditions& runConditions() const { return m_conditions; }
    RunState runState() const { return runStateOf(m_conditions); }
    const StatusLine& status() const { return m_status; }
    const ActivityCounts& today() const { return m_today; }
    int waitingCount() const;
    // What keeps the record from being written now (empty while it works).
    const QString& recordProblem() const { return m_recordProblem; }
    QUrl siteUrl(const QString& path) const;
    // The back office's home page, as the page profile names it.
    const QString& homePath() const { return m_homePath; }

    void setStatus(const kelvarin::StatusLine& status);
    void setPaused(bool paused);
    void setAwayMode(bool away);
    void reloadChat();
    void showDevTools();

signals:
    void statusChanged(const kelvarin::StatusLine& status);
    void runStateChanged(kelvarin::RunState state);
    // The merchant's switches, whoever turned them.
    void pausedChanged(bool paused);
    void awayModeChanged(bool away);
    // Today's replies, unanswered messages, and the buyers waiting now.
    void countsChanged(int answered, int unmatched, int waiting);
    // Something the merchant must see to at once (once per incident).
    void merchantNeeded(const QString& reason);
    // Something to show for a moment: a passing problem (config.ini could not be saved) or a
    // note (paused while buyers wait).
    void problem(const QString& text);
    // The record's problem came or went (empty: writing works again).
    void recordProblemChanged(const QString& text);
    void chatOpened(kelvarin::BrowserView* chatView);
    // The workbench names another marketplace shop (or none) than before.
    void marketplaceShopChanged(const QString& name);

private:
    void setUpDispatcher();
    void setUpWatchdog();
    void openRecord();
    void onHomeLoaded();
    void onHomeAlert(const QString& text);
    void openChatWorkbench();
    BrowserView* openPopupTab();
    void callMerchant(const QString& text);
    void recordEvent(const QString& code, const QString& detail);
    void onActivity(const ActivityEntry& entry);
    void updateRunState();
    void countFromToday();
    void updateCounts();
    void saveSwitch(const char* key, bool on);
    // "<what>，N 位买家等待中" when buyers wait, else empty.
    QString waitingNote(const QString& what) const;
    void clearStaleProblemStatus();
    void checkProgress();
    void onChatRendererGone();

    WorkFolder m_folder;
    QString m_shopId;
    QString m_shopName;
    QString m_shopColor;
    QString m_marketplaceShop;
    RuleStore& m_rules;
    BrowserProfile* m_browser;
    BuildSettings m_build;
    SettingsStore m_settings;
    // Where the back office's pages are and how a login shows: from the page profile.
    QString m_homePath;
    QString m_workbenchPath;
    QString m_loginCheck;
    RuleMatcher m_matcher;
    ShopViewHost* m_host = nullptr;
    ActivityRecord* m_record = nullptr;
    QString m_recordProblem;
    ChatDispatcher* m_dispatcher = nullptr;
    AnswerServices* m_answers = nullptr;
    NetworkWatchdog* m_watchdog = nullptr;
    Chime* m_alertChime = nullptr;
    RunConditions m_conditions;
    ActivityCounts m_today;
    QDate m_countedDay;
    QTimer m_networkAlertTimer;
    QTimer m_stallCheck;
    QDateTime m_windowRefusedNamedAt;
    QDateTime m_rendererReloadedAt;
    StatusLine m_status;
    QPointer<QWidget> m_homeTab;
    QPointer<BrowserView> m_homeView;
    QPointer<QWidget> m_chatTab;
};

} // namespace kelvarin

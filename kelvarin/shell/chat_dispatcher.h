#pragma once

#include "activity_entry.h"
#include "browser_view.h"
#include "chat_report.h"
#include "page_health.h"
#include "settings.h"
#include "turn_planner.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <optional>

namespace kelvarin {

class AiClient;
class ChatPage;
class Chime;
class KnowledgeStore;
class PageWatch;
class RuleMatcher;
class StepExecutor;
class WebChatPage;

// The main loop on the chat view. The probe runs every pollSeconds ticks and, sooner, when
// the page shows a new message or a new waiting buyer; its report is decided by the engine
// and carried out on the page. One probe at a time; the poll comes back on once the last
// page step has finished.
class ChatDispatcher : public QObject {
    Q_OBJECT
public:
    ChatDispatcher(const Settings& settings, RuleMatcher& matcher,
                   std::function<QString()> defaultReplyInForce, QObject* parent = nullptr);
    ~ChatDispatcher() override;

    // The probe with its page profile (scripts::probe).
    void setProbeScript(const QString& script) { m_probeScript = script; }
    // The page's change watcher with its page profile, run at every load of the chat view.
    void setWatchScript(const QString& script);
    // The chat view; its load-end events and page changes are bound here.
    void attach(BrowserView* chatView);
    // Lets go of the chat view before it is destroyed: whatever it still answers (a view
    // being destroyed answers its pending scripts) is ignored, nothing more is run on it.
    void detach();
    BrowserView* chatView() const { return m_chatView; }

    void onPollTick();
    void onChatLoaded();
    // Runs the probe now, or as soon as the one running or the reply under way is done.
    void probeSoon();
    // Handles one report of the probe.
    void handleReport(const ChatReport& report);

    QTimer& pollTimer() { return m_pollTimer; }
    qint32 pollTicks() const { return m_pollTicks; }
    qint32 waitingCount() const { return m_planner.waitingCount(); }
    const PageHealth& health() const { return m_planner.health(); }
    // A report's page steps are being carried out.
    bool isHandling() const;
    bool isProbing() const { return m_probing; }
    // Whether a change on the page asks for a probe at once (on by default); off, only the
    // poll probes.
    void setPageWatchEnabled(bool on) { m_pageWatchEnabled = on; }
    // The folder of the pictures that rules send.
    void setPictureDirectory(const QString& path) { m_pictureDirectory = path; }
    // Pictures go in through the page's file input instead of being pasted.
    void setPictureByFile(bool on) { m_pictureByFile = on; }
    // Where the older chat page keeps what the reply steps touch.
    void setClassicParts(const ClassicParts& parts) { m_classicParts = parts; }
    const ClassicParts& classicParts() const { return m_classicParts; }
    // The new-message sound (the working folder's dingdong.wav).
    void setChimeFile(const QString& file);
    // The knowledge base the answers look in; null: none.
    void setKnowledge(const KnowledgeStore* knowledge) { m_knowledge = knowledge; }
    // The AI asked where the stages want it (the settings switch it on); null: never asked.
    void setAiClient(AiClient* client);
    // An AI answer is awaited for the open conversation.
    bool isAskingAi() const { return m_aiRequest != 0; }
    // Paused, the page is still read and every decision recorded, but nothing is done on it.
    void setPaused(bool on);
    // Away, replies go out with the away text; buyers waiting then are no stall.
    void setAway(bool on) { m_away = on; }
    // Buyers have waited a minute with nothing delivered or handed over.
    bool isStalled() const;
    bool isPaused() const { return m_paused; }

signals:
    void statusChanged(const kelvarin::StatusLine& status);
    // The page can no longer be acted on (logged out, taken over, changed), or can again.
    void healthChanged(kelvarin::PageHealth::State state, const kelvarin::StatusLine& status);
    // The probe was started in the chat view.
    void probeStarted();
    // A probe's report has come back from the page.
    void reportReceived(const kelvarin::ChatReport& report);
    // A report's handling has ended (poll timer on again).
    void reportHandled(const kelvarin::ChatReport& report);
    // A decision about a buyer's message and how it ended, for the activity record.
    void activity(const kelvarin::ActivityEntry& entry);
    // Kelvarin leaves a buyer to the merchant (the reply would repeat itself, or could not
    // be carried out); the merchant is to be called.
    void buyerHandedOver(const QString& uid, const QString& nickname, const QString& reason);
    // A buyer is close to the reply limit (or over it) and nothing answers them.
    // nickname: as the page shows the buyer (empty when it shows none).
    void buyerNeedsMerchant(const QString& buyer, int secondsLeft, const QString& nickname);

private:
    void runProbe();
    void finishHandling();
    ChatPage* chatPage() const; // null while there is no chat view
    // Carries out a turn's steps on the chat page, then what its end asks for, then ends
    // the handling of report.
    void carryOut(const ChatReport& report, const Turn& turn);
    TurnPlanner::Context plannerContext() const;
    // Tells what a planned turn says (status, lines, calls), then carries it out or asks the AI.
    void takeTurn(const ChatReport& report, const Turn& turn);
    void askAi(const ChatReport& report, const Turn& turn);
    void onAiAnswered(quint64 requestId, const AiResult& result);
    void endReport(const ChatReport& report);

    const Settings& m_settings;
    RuleMatcher& m_matcher;
    std::function<QString()> m_defaultReply;
    QString m_probeScript;
    QString m_pictureDirectory;
    QPointer<BrowserView> m_chatView;
    std::unique_ptr<WebChatPage> m_page;
    PageWatch* m_watch = nullptr;
    StepExecutor* m_executor;
    Chime* m_chime;
    QTimer m_pollTimer;
    QTimer m_lookAgain; // a waiting buyer the spacing of switches kept from being opened
    quint64 m_lookAgainSerial = 0;
    qint32 m_pollTicks = 0;
    bool m_probing = false;
    bool m_probeWanted = false;
    bool m_pageWatchEnabled = true;
    bool m_pictureByFile = false;
    ClassicParts m_classicParts;
    bool m_paused = false;
    bool m_away = false;
    quint64 m_probeSerial = 0; // a result of an older probe (before a reload) is dropped
    TurnPlanner m_planner;
    const KnowledgeStore* m_knowledge = nullptr;
    QPointer<AiClient> m_ai;
    // The question under way: its id (0: none), and the report that asked it.
    quint64 m_aiRequest = 0;
    ChatReport m_aiReport;
    QTimer m_aiDeadline; // a client that never answers does not hold the loop
};

} // namespace kelvarin

#include "chat_dispatcher.h"

#include "ai_client.h"
#include "browser_view.h"
#include "chime.h"
#include "page_steps.h"
#include "page_watch.h"
#include "settings_schema.h"
#include "step_executor.h"
#include "web_chat_page.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace kelvarin {

ChatDispatcher::ChatDispatcher(const Settings& settings, RuleMatcher& matcher,
                               std::function<QString()> defaultReplyInForce, QObject* parent)
    : QObject(parent), m_settings(settings), m_matcher(matcher),
      m_defaultReply(std::move(defaultReplyInForce)), m_watch(new PageWatch(this)),
      m_executor(new StepExecutor(this)), m_chime(new Chime(QString(), this)) {
    m_pollTimer.setInterval(1000);
    connect(&m_pollTimer, &QTimer::timeout, this, &ChatDispatcher::onPollTick);
    // One look again at a time, however many turns wanted one.
    m_lookAgain.setSingleShot(true);
    // Only when the page has not been read since: a probe meanwhile planned anew.
    connect(&m_lookAgain, &QTimer::timeout, this, [this] {
        if (m_probeSerial == m_lookAgainSerial)
            probeSoon();
    });
    m_aiDeadline.setSingleShot(true);
    connect(&m_aiDeadline, &QTimer::timeout, this, [this] {
        if (m_aiRequest)
            onAiAnswered(m_aiRequest, AiResult{{}, aiFailureText(AiFailure::Timeout), 0, 0, 0});
    });
    connect(m_executor, &StepExecutor::statusChanged, this, &ChatDispatcher::statusChanged);
    connect(m_watch, &PageWatch::pageChanged, this, [this] {
        if (m_pageWatchEnabled)
            probeSoon();
    });
}

ChatDispatcher::~ChatDispatcher() = default;

void ChatDispatcher::setWatchScript(const QString& script) {
    m_watch->setScript(script);
}

void ChatDispatcher::attach(BrowserView* chatView) {
    m_chatView = chatView;
    m_page = std::make_unique<WebChatPage>(chatView);
    m_watch->attach(chatView);
    connect(chatView, &BrowserView::loadFinished, this, [this] { onChatLoaded(); });
}

void ChatDispatcher::detach() {
    ++m_probeSerial;
    m_probing = false;
    m_probeWanted = false;
    m_pollTimer.stop();
    m_lookAgain.stop();
    m_executor->abandon();
    m_aiRequest = 0;
    m_aiDeadline.stop();
    if (m_chatView)
        disconnect(m_chatView, nullptr, this, nullptr);
    m_chatView = nullptr;
    m_page.reset();
}

void ChatDispatcher::setChimeFile(const QString& file) {
    m_chime->setFile(file);
}

bool ChatDispatcher::isHandling() const {
    return m_executor->isBusy() || m_aiRequest != 0;
}

void ChatDispatcher::setAiClient(AiClient* client) {
    if (m_ai)
        disconnect(m_ai, nullptr, this, nullptr);
    m_ai = client;
    if (!client)
        return;
    connect(client, &AiClient::answered, this, [this](quint64 requestId, const AiOutcome& outcome) {
        AiResult result;
        result.answer = outcome.answer;
        if (!outcome.answer)
            result.failure = aiFailureText(outcome.failure);
        result.requests = outcome.requests;
        result.tokens = outcome.promptTokens + outcome.completionTokens;
        result.elapsedMs = outcome.elapsedMs;
        onAiAnswered(requestId, result);
    });
}

void ChatDispatcher::onPollTick() {
    if (m_probing)
        return; // the count goes on once this probe's report is in
    // Settings made in code may be outside the range a file can ask for: that range holds.
    static const SettingKey& poll = *settingKey(QStringLiteral("edCounter"));
    if (m_pollTicks < poll.bounded(m_settings.pollSeconds)) {
        ++m_pollTicks;
        return;
    }
    runProbe();
}

void ChatDispatcher::onChatLoaded() {
    m_pollTicks = 1;
    m_probing = false; // a probe of the page before the load has no result to wait for
    ++m_probeSerial;
    // While a reply is being carried out the poll stays off; it comes on at its end.
    if (!isHandling())
        m_pollTimer.start();
}

void ChatDispatcher::probeSoon() {
    if (m_probing || isHandling()) {
        m_probeWanted = true;
        return;
    }
    runProbe();
}

void ChatDispatcher::runProbe() {
    m_pollTicks = 1;
    m_probeWanted = false;
    if (!m_chatView || m_probing)
        return;
    m_probing = true;
    const quint64 serial = ++m_probeSerial;
    emit probeStarted();
    // The view may answer late, even while the dispatcher itself is being destroyed.
    QPointer<ChatDispatcher> self(this);
    m_chatView->evaluate(m_probeScript, [this, self, serial](const QVariant& result) {
        if (!self || serial != m_probeSerial)
            return;
        m_probing = false;
        // The view was let go of meanwhile: no page to act on.
        if (!m_chatView)
            return;
        const ChatReport report = ChatReport::fromScriptResult(result);
        emit reportReceived(report);
        handleReport(report);
    });
    // A page that never answers (hung, or navigating) must not stop the poll.
    QTimer::singleShot(StepExecutor::kScriptTimeoutMs, this, [this, serial] {
        if (serial != m_probeSerial || !m_probing)
            return;
        m_probing = false;
        ++m_probeSerial;
        finishHandling();
    });
}

void ChatDispatcher::handleReport(const ChatReport& report) {
    m_pollTicks = 1;
    m_pollTimer.stop();
    if (isHandling())
        return; // a report of the page as it was before this reply: stale

    takeTurn(report, m_planner.plan(report, plannerContext(), QDateTime::currentDateTime()));
}

TurnPlanner::Context ChatDispatcher::plannerContext() const {
    TurnPlanner::Context context;
    context.settings = &m_settings;
    context.matcher = &m_matcher;
    context.knowledge = m_knowledge;
    context.defaultReplyInForce = m_defaultReply();
    context.pictureDirectory = m_pictureDirectory;
    context.pictureByFile = m_pictureByFile;
    context.classicParts = m_classicParts;
    context.paused = m_paused;
    context.away = m_away;
    context.pacingDraw = QRandomGenerator::global()->generate();
    return context;
}

void ChatDispatcher::takeTurn(const ChatReport& report, const Turn& turn) {
    if (turn.healthChange) {
        const StatusLine status = PageHealth::statusOf(*turn.healthChange);
        emit statusChanged(status);
        if (*turn.healthChange != PageHealth::State::Healthy)
            m_chime->play();
        emit healthChanged(*turn.healthChange, status);
    }
    if (turn.chime)
        m_chime->play();
    if (!turn.status.isEmpty())
        emit statusChanged(turn.status);
    for (const ActivityEntry& line : turn.lines)
        emit activity(line);
    for (const UrgentBuyer& urgent : turn.urgentBuyers)
        emit buyerNeedsMerchant(urgent.buyer, urgent.secondsLeft, urgent.nickname);
    for (const HandOver& handOver : turn.handOvers)
        emit buyerHandedOver(handOver.uid, handOver.nickname, handOver.reason);
    // A waiting buyer could not be switched to yet: look again as soon as that is allowed.
    if (turn.lookAgainInMs >= 0) {
        m_lookAgainSerial = m_probeSerial;
        m_lookAgain.start(turn.lookAgainInMs + 10);
    }
    if (turn.asksAi)
        askAi(report, turn);
    else
        carryOut(report, turn);
}

// The question goes out and the loop waits for its answer without blocking anything: the
// poll stays off, reports meanwhile are stale, the answer plans the rest of the turn.
void ChatDispatcher::askAi(const ChatReport& report, const Turn& turn) {
    m_aiReport = report;
    if (!m_ai) {
        m_aiRequest = ~quint64(0);
        QTimer::singleShot(0, this, [this] {
            onAiAnswered(m_aiRequest,
                         AiResult{{}, aiFailureText(AiFailure::NotConfigured), 0, 0, 0});
        });
        return;
    }
    AiClientSettings limits = m_ai->settings();
    limits.timeoutMs = qBound(1, m_settings.aiTimeoutSeconds, 120) * 1000;
    limits.dailyCap = qMax(0, m_settings.aiDailyCap);
    m_ai->setSettings(limits);
    m_aiRequest = m_ai->ask(turn.stage->aiInput);
    // Every attempt's time-out and the pauses between them, and a little more.
    const qint64 backoff = qint64(limits.backoffMs) * ((1LL << qMax(0, limits.attempts - 1)) - 1);
    const qint64 deadline = qint64(limits.timeoutMs) * qMax(1, limits.attempts) + backoff + 5000;
    if (m_aiRequest)
        m_aiDeadline.start(int(qMin<qint64>(deadline, 10 * 60 * 1000)));
}

void ChatDispatcher::onAiAnswered(quint64 requestId, const AiResult& result) {
    if (requestId == 0 || requestId != m_aiRequest)
        return; // an answer for a question given up on
    m_aiRequest = 0;
    m_aiDeadline.stop();
    const ChatReport report = m_aiReport;
    if (!m_chatView)
        return;
    // The page is read again before anything is sent: a merchant who answered, or another
    // conversation opened meanwhile, is seen first.
    m_planner.keepAiAnswer(report, result);
    m_probeWanted = true;
    endReport(report);
}

bool ChatDispatcher::isStalled() const {
    return m_planner.isStalled(QDateTime::currentDateTime());
}

void ChatDispatcher::setPaused(bool on) {
    m_paused = on;
    // Nothing is filled, clicked or sent after the press; a send key already pressed is the
    // one thing that may still arrive, and the record says so.
    if (on)
        m_executor->interrupt();
}

void ChatDispatcher::carryOut(const ChatReport& report, const Turn& turn) {
    m_executor->run(chatPage(), turn.steps, [this, report, turn](int stoppedAt) {
        // The record says why a step failed as the page told it (which part, and why).
        Turn ran = turn;
        if (stoppedAt >= 0 && stoppedAt < ran.steps.size() && !m_executor->stoppedWith().isEmpty())
            ran.steps[stoppedAt].failStatus = m_executor->stoppedWith();
        const TurnEnd end =
            m_planner.finish(report, ran, stoppedAt, QDateTime::currentDateTime(), m_paused);
        for (const ActivityEntry& line : end.lines)
            emit activity(line);
        for (const HandOver& handOver : end.handOvers)
            emit buyerHandedOver(handOver.uid, handOver.nickname, handOver.reason);
        if (end.followUp.isEmpty() || m_paused)
            return endReport(report);
        m_executor->run(chatPage(), end.followUp, [this, report](int) { endReport(report); });
    });
}

ChatPage* ChatDispatcher::chatPage() const {
    return m_chatView ? m_page.get() : nullptr;
}

void ChatDispatcher::endReport(const ChatReport& report) {
    emit reportHandled(report);
    finishHandling();
}

void ChatDispatcher::finishHandling() {
    m_pollTicks = 1;
    m_pollTimer.start();
    // The page changed while the reply was under way: look again soon, from the event
    // loop, so that one report's end never runs the next one's handling on its stack.
    if (m_probeWanted)
        QTimer::singleShot(0, this, &ChatDispatcher::probeSoon);
}

} // namespace kelvarin

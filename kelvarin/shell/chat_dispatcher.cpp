#include "chat_dispatcher.h"

#include "browser_view.h"
#include "chime.h"
#include "dispatcher.h"
#include "page_steps.h"
#include "page_watch.h"
#include "settings_schema.h"
#include "status_texts.h"
#include "step_executor.h"
#include "today_steps.h"
#include "web_chat_page.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>

namespace kelvarin {

namespace {

// Why a step list stopped where it did, in the merchant's words.
QString failureOf(const PageStep& step) {
    return (step.kind == PageStep::Kind::Status ? step.text : step.failText).trimmed();
}

} // namespace

ChatDispatcher::ChatDispatcher(const Settings& settings, RuleMatcher& matcher,
                               std::function<QString()> defaultReplyInForce, QObject* parent)
    : QObject(parent), m_settings(settings), m_matcher(matcher),
      m_defaultReply(std::move(defaultReplyInForce)), m_watch(new PageWatch(this)),
      m_executor(new StepExecutor(this)), m_chime(new Chime(QString(), this)) {
    m_pollTimer.setInterval(1000);
    connect(&m_pollTimer, &QTimer::timeout, this, &ChatDispatcher::onPollTick);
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
    m_executor->abandon();
    if (m_chatView)
        disconnect(m_chatView, nullptr, this, nullptr);
    m_chatView = nullptr;
    m_page.reset();
}

void ChatDispatcher::setChimeFile(const QString& file) {
    m_chime->setFile(file);
}

bool ChatDispatcher::isHandling() const {
    return m_executor->isBusy();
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
        // A view being destroyed answers its pending scripts with nothing: no page to act on.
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

    const PageHealth::Change health = m_health.update(report);
    if (health.changed) {
        const QString status = PageHealth::statusOf(health.state);
        emit statusChanged(status);
        if (health.state != PageHealth::State::Healthy)
            m_chime->play();
        emit healthChanged(health.state, status);
    }
    const DispatchDecision d =
        m_health.isHealthy() ? decideChatReport(report, m_settings, m_matcher, m_defaultReply())
                             : DispatchDecision{};
    if (m_health.isHealthy())
        m_log.noteSeen(report, QDateTime::currentMSecsSinceEpoch());
    if (d.chime)
        m_chime->play();
    if (d.waitingCount)
        m_waitingCount = *d.waitingCount;

    if (m_paused) {
        // Read and recorded, nothing done: not even a switch of the merchant's conversation.
        record(report, d,
               {decisionCode(d.basis), activity::kNotSent, QString(),
                QStringLiteral("已暂停自动回复")});
        watchUrgentBuyers(report, false);
        return carryOut(report, {});
    }
    if (!d.status.isEmpty())
        emit statusChanged(d.status);

    if (report.shape == QStringLiteral("today"))
        return actOnToday(report, d);

    PageSteps steps;
    using Action = DispatchDecision::Action;
    switch (d.action) {
    case Action::None:
        break;
    case Action::NextConversation:
        steps = nextConversationSteps();
        break;
    case Action::PressRecommended:
        steps = pressRecommended();
        break;
    case Action::Reply:
        steps = replySteps(d.token, ReplyContext{m_settings.pageDelayMs, m_waitingCount,
                                                 m_settings.transferAgent,
                                                 QDir::current().absoluteFilePath("img")});
        break;
    }
    const bool replying = d.action == Action::Reply || d.action == Action::PressRecommended;
    watchUrgentBuyers(report, replying);
    m_executor->run(chatPage(), steps, [this, report, d, steps, replying](int stoppedAt) {
        const QString decision = decisionCode(d.basis);
        if (!replying)
            record(report, d, {decision, activity::kNotSent, QString(), d.status.trimmed()});
        else if (stoppedAt < 0)
            record(report, d, {decision, activity::kDelivered, describeReply(d.token), {}});
        else
            record(report, d,
                   {decision, activity::kFailed, describeReply(d.token),
                    failureOf(steps.at(stoppedAt))});
        endReport(report);
    });
}

// Today's page takes only real input, keys buyers by uid, and is answered under the guards.
void ChatDispatcher::actOnToday(const ChatReport& report, const DispatchDecision& d) {
    const QDateTime now = QDateTime::currentDateTime();
    m_guard.setMerchantPause(qBound(0, m_settings.pauseAfterMerchantMinutes, 1440) * 60);
    m_guard.observe(report, now);
    QString nextUid = nextWaitingUid(report, [this, now](const QString& uid) {
        return m_guard.isLeftToMerchant(uid, now) || m_guard.isUnconfirmed(uid, now);
    });

    // After so many conversations in a row, a break of one poll before the next.
    if (nextUid.isEmpty() || ++m_conversationsThisRound > m_settings.maxConversationsPerRound) {
        nextUid.clear();
        m_conversationsThisRound = 0;
    }

    using Action = DispatchDecision::Action;
    PageSteps steps;
    QString token;
    QString sentText;
    bool replying = false;
    if (d.action == Action::NextConversation) {
        steps = openConversationSteps(nextUid);
    } else if (d.action == Action::None) {
        // A stop mode: the merchant answers this one.
        record(report, d, {decisionCode(d.basis), activity::kNotSent, {}, d.status.trimmed()});
    } else if (d.action == Action::Reply || d.action == Action::PressRecommended) {
        token = d.action == Action::Reply ? d.token : QString();
        sentText = replyTextOf(token);
        ReplyGuard::Verdict verdict = m_guard.check(report, sentText, now);
        // A default reply with alternatives may say it another way instead of repeating.
        for (int tries = 0; verdict == ReplyGuard::Verdict::RepeatedText && tries < 8; ++tries) {
            const DispatchDecision again =
                decideChatReport(report, m_settings, m_matcher, m_defaultReply());
            if (again.action != Action::Reply)
                break;
            token = again.token;
            sentText = replyTextOf(token);
            verdict = m_guard.check(report, sentText, now);
        }
        if (verdict != ReplyGuard::Verdict::Send) {
            const QString why = ReplyGuard::statusOf(verdict);
            if (!why.isEmpty())
                emit statusChanged(why);
            // A message answered before is no news; every other refusal is.
            if (verdict != ReplyGuard::Verdict::AlreadyAnswered)
                record(
                    report, d,
                    {activity::kSkipped, activity::kNotSent, describeReply(token), why.trimmed()});
            steps = openConversationSteps(nextUid);
        } else if (d.action == Action::PressRecommended) {
            steps =
                PageSteps{{PageStep::Kind::Click,
                           QStringLiteral("return kelvarinActions.point(\"recommendButton\", 0);"),
                           0, status::kCannotAct}} +
                openConversationSteps(nextUid);
            replying = true;
        } else {
            const int low = qBound(0, m_settings.replyDelayMinMs, 60000);
            const int high = qBound(low, m_settings.replyDelayMaxMs, 60000);
            TodayReplyContext context;
            context.uid = report.uid;
            context.nextUid = nextUid;
            context.sendKey = sendKeyFrom(m_settings.sendKey);
            context.pageDelayMs = m_settings.pageDelayMs;
            context.transferAgent = m_settings.transferAgent;
            context.pictureDirectory = QDir::current().absoluteFilePath("img");
            context.pacingMs = low + int(QRandomGenerator::global()->bounded(high - low + 1));
            context.pictureByFile = m_pictureByFile;
            steps = todayReplySteps(token, context);
            replying = true;
        }
    }
    watchUrgentBuyers(report, replying);
    // Stopped at or after the first wait for the delivery, the reply may have gone out; past
    // the last one, it was seen on the page.
    int sentFrom = -1;
    int seenAfter = -1;
    for (int i = 0; i < steps.size(); ++i) {
        if (steps[i].kind != PageStep::Kind::AwaitTrue)
            continue;
        if (sentFrom < 0)
            sentFrom = i;
        seenAfter = i;
    }
    // A reply that cannot be carried out at all (a bad emoji number, a missing picture) is
    // one list of a single status step.
    const bool impossible = steps.size() == 1 && steps.first().kind == PageStep::Kind::Status;
    const bool opensNext = !nextUid.isEmpty() && !steps.isEmpty() &&
                           steps.last() == openConversationSteps(nextUid).last();
    const int lastStep = int(steps.size()) - 1;
    m_executor->run(chatPage(), steps, [=](int stoppedAt) {
        const QDateTime now = QDateTime::currentDateTime();
        // Sent, or perhaps sent (not seen in time): never again for this message.
        if (replying && (stoppedAt < 0 || (sentFrom >= 0 && stoppedAt >= sentFrom)))
            m_guard.recordSent(report, sentText, now, stoppedAt < 0);
        if (replying) {
            const QString sent = d.action == Action::Reply ? describeReply(token) : QString();
            const QString decision = decisionCode(d.basis);
            if (stoppedAt < 0 || stoppedAt > seenAfter)
                record(report, d, {decision, activity::kDelivered, sent, {}});
            else if (sentFrom >= 0 && stoppedAt >= sentFrom)
                record(report, d,
                       {decision, activity::kUnconfirmed, sent, failureOf(steps.at(stoppedAt))});
            else
                record(report, d,
                       {decision, activity::kFailed, sent, failureOf(steps.at(stoppedAt))});
        }
        if (replying && impossible) {
            // Skipped for good; the next buyer is not kept waiting behind it.
            m_guard.recordSent(report, QString(), now, true);
            return carryOut(report, openConversationSteps(nextUid));
        }
        if (opensNext && stoppedAt == lastStep) {
            // The next buyer's row could not be clicked: the page's own key
            // moves on.
            return carryOut(report, nextConversationByKeySteps());
        }
        endReport(report);
    });
}

ChatPage* ChatDispatcher::chatPage() const {
    return m_chatView ? m_page.get() : nullptr;
}

void ChatDispatcher::carryOut(const ChatReport& report, const PageSteps& steps) {
    m_executor->run(chatPage(), steps, [this, report](int) { endReport(report); });
}

void ChatDispatcher::record(const ChatReport& report, const DispatchDecision& d,
                            const DecisionLog::Outcome& outcome) {
    const std::optional<ActivityEntry> line =
        m_log.lineFor(report, d, outcome, QDateTime::currentMSecsSinceEpoch());
    if (line)
        emit activity(*line);
}

void ChatDispatcher::watchUrgentBuyers(const ChatReport& report, bool answeringOpenBuyer) {
    const int threshold = qBound(0, m_settings.alertBelowSeconds, 3600);
    if (threshold == 0)
        return;
    const auto urgent = [threshold](int secondsLeft) {
        return secondsLeft >= 0 && secondsLeft < threshold;
    };
    QSet<QString> stillWaiting;
    const auto call = [this, &stillWaiting](const QString& buyer, int secondsLeft) {
        stillWaiting.insert(buyer);
        if (m_urgentBuyersCalled.contains(buyer))
            return;
        if (m_urgentBuyersCalled.size() >= DecisionLog::kMaxRemembered)
            m_urgentBuyersCalled.clear();
        m_urgentBuyersCalled.insert(buyer);
        emit buyerNeedsMerchant(buyer, secondsLeft);
    };
    if (report.shape == QStringLiteral("today")) {
        for (const WaitingRow& row : report.waitingRows) {
            const int left = row.seconds >= 0 ? row.seconds : (row.overMinutes >= 0 ? 0 : -1);
            // Other buyers are next in line, unless nothing is answered at all.
            const bool unanswered = m_paused || (row.uid == report.uid && !answeringOpenBuyer);
            if (unanswered && urgent(left))
                call(row.uid, left);
            else if (m_urgentBuyersCalled.contains(row.uid))
                stillWaiting.insert(row.uid);
        }
        // A buyer no longer waiting (answered, or gone) may call again another time.
        m_urgentBuyersCalled.intersect(stillWaiting);
        return;
    }
    const int left = secondsLeftOf(report);
    if (report.isMessageReport() && !answeringOpenBuyer && urgent(left))
        call(report.nickname(), left);
    else if (report.isMessageReport() && answeringOpenBuyer)
        m_urgentBuyersCalled.remove(report.nickname());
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

#include "chat_dispatcher.h"

#include "browser_view.h"
#include "chime.h"
#include "dispatcher.h"
#include "page_steps.h"
#include "page_watch.h"
#include "step_executor.h"
#include "web_chat_page.h"

#include <QDir>

namespace kelvarin {

ChatDispatcher::ChatDispatcher(const Settings& settings, RuleMatcher& matcher,
                               std::function<QString()> defaultReplyInForce, QObject* parent)
    : QObject(parent), m_settings(settings), m_matcher(matcher),
      m_defaultReply(std::move(defaultReplyInForce)), m_watch(new PageWatch(this)),
      m_executor(new StepExecutor(this)), m_chime(new Chime(this)) {
    m_pollTimer.setInterval(1000);
    connect(&m_pollTimer, &QTimer::timeout, this, &ChatDispatcher::onPollTick);
    connect(m_executor, &StepExecutor::statusChanged, this, &ChatDispatcher::statusChanged);
    connect(m_watch, &PageWatch::pageChanged, this, &ChatDispatcher::probeSoon);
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

bool ChatDispatcher::isHandling() const {
    return m_executor->isBusy();
}

void ChatDispatcher::onPollTick() {
    if (m_probing)
        return; // the count goes on once this probe's report is in
    // A file may ask for less than one second or more than five minutes: neither is kept.
    if (m_pollTicks < qBound(1, m_settings.pollSeconds, 300)) {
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
    m_chatView->evaluate(m_probeScript, [this, serial](const QVariant& result) {
        if (serial != m_probeSerial)
            return;
        m_probing = false;
        handleReport(ChatReport::fromScriptResult(result));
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
    if (d.chime)
        m_chime->play();
    if (d.waitingCount)
        m_waitingCount = *d.waitingCount;
    if (!d.status.isEmpty())
        emit statusChanged(d.status);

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
    m_executor->run(m_chatView ? m_page.get() : nullptr, steps, [this, report] {
        emit reportHandled(report);
        finishHandling();
    });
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

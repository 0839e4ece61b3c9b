#include "chat_dispatcher.h"

#include "browser_view.h"
#include "chime.h"
#include "dispatcher.h"
#include "page_steps.h"
#include "step_executor.h"
#include "web_chat_page.h"

#include <QDir>

namespace kelvarin {

ChatDispatcher::ChatDispatcher(const Settings& settings, RuleMatcher& matcher,
                               std::function<QString()> defaultReplyInForce, QObject* parent)
    : QObject(parent), m_settings(settings), m_matcher(matcher),
      m_defaultReply(std::move(defaultReplyInForce)), m_executor(new StepExecutor(this)),
      m_chime(new Chime(this)) {
    m_pollTimer.setInterval(1000);
    connect(&m_pollTimer, &QTimer::timeout, this, &ChatDispatcher::onPollTick);
    connect(m_executor, &StepExecutor::statusChanged, this, &ChatDispatcher::statusChanged);
}

ChatDispatcher::~ChatDispatcher() = default;

void ChatDispatcher::attach(BrowserView* chatView) {
    m_chatView = chatView;
    m_page = std::make_unique<WebChatPage>(chatView);
    connect(chatView, &BrowserView::alertRaised, this,
            [this](BrowserView*, const QString& msg) { onChatAlert(msg); });
    connect(chatView, &BrowserView::loadFinished, this, [this] { onChatLoaded(); });
}

bool ChatDispatcher::isHandling() const {
    return m_executor->isBusy();
}

void ChatDispatcher::onPollTick() {
    if (m_pollTicks != m_settings.pollSeconds) {
        ++m_pollTicks;
        return;
    }
    if (m_chatView) {
        emit probeStarted();
        m_chatView->runScript(m_probeScript);
    }
}

void ChatDispatcher::onChatLoaded() {
    m_pollTicks = 1;
    // While a reply is being carried out the poll stays off; it comes on at its end.
    if (!isHandling())
        m_pollTimer.start();
}

void ChatDispatcher::onChatAlert(const QString& report) {
    m_pollTicks = 1;
    m_pollTimer.stop();
    m_pending.append(report);
    if (!isHandling())
        handleNext();
}

void ChatDispatcher::handleNext() {
    if (m_pending.isEmpty()) {
        m_pollTicks = 1;
        m_pollTimer.start();
        return;
    }
    const QString report = m_pending.takeFirst();
    const DispatchDecision d = decideChatAlert(report, m_settings, m_matcher, m_defaultReply());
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
        handleNext();
        emit alertHandled(report);
    });
}

} // namespace kelvarin

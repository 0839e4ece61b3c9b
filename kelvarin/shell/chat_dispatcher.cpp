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
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ChatDispatcher::Timer1Timer);
    connect(m_executor, &StepExecutor::statusChanged, this, &ChatDispatcher::statusChanged);
}

ChatDispatcher::~ChatDispatcher() = default;

void ChatDispatcher::attach(BrowserView* chatView) {
    m_chatView = chatView;
    m_page = std::make_unique<WebChatPage>(chatView);
    connect(chatView, &BrowserView::OnAlertBox, this,
            [this](BrowserView*, const QString& msg) { chatPageAlertBox(msg); });
    connect(chatView, &BrowserView::OnLoadEnd, this, [this] { chatPageLoadEnd(); });
}

bool ChatDispatcher::isHandling() const {
    return m_executor->isBusy();
}

void ChatDispatcher::Timer1Timer() {
    if (m_pollTicks != m_settings.edCounter) {
        ++m_pollTicks;
        return;
    }
    if (m_chatView) {
        emit probeStarted();
        m_chatView->ExecuteJavascript(m_probeScript);
    }
}

void ChatDispatcher::chatPageLoadEnd() {
    m_pollTicks = 1;
    // While a reply is being carried out the poll stays off; it comes on at its end.
    if (!isHandling())
        m_timer.start();
}

void ChatDispatcher::chatPageAlertBox(const QString& sMsg) {
    m_pollTicks = 1;
    m_timer.stop();
    m_pending.append(sMsg);
    if (!isHandling())
        handleNext();
}

void ChatDispatcher::handleNext() {
    if (m_pending.isEmpty()) {
        m_pollTicks = 1;
        m_timer.start();
        return;
    }
    const QString sMsg = m_pending.takeFirst();
    const DispatchDecision d = decideChatAlert(sMsg, m_settings, m_matcher, m_defaultReply());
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
        steps = getNewFocus();
        break;
    case Action::PressRecommended:
        steps = pressRecommended();
        break;
    case Action::Reply:
        steps =
            reply(d.token, ReplyContext{m_settings.delayTime, m_waitingCount, m_settings.shiftOn,
                                        QDir::current().absoluteFilePath("img")});
        break;
    }
    m_executor->run(m_chatView ? m_page.get() : nullptr, steps, [this, sMsg] {
        handleNext();
        emit alertHandled(sMsg);
    });
}

} // namespace kelvarin

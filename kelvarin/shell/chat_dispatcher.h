#pragma once

#include "browser_view.h"
#include "settings.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace kelvarin {

class Chime;
class RuleMatcher;
class StepExecutor;
class WebChatPage;

// The main loop on the chat view: the poll timer runs the probe every edCounter ticks,
// each alert of the chat view is decided by the engine and carried out on the page,
// and the poll timer comes back on once the last page step has finished.
class ChatDispatcher : public QObject {
    Q_OBJECT
public:
    ChatDispatcher(const Settings& settings, RuleMatcher& matcher,
                   std::function<QString()> defaultReplyInForce, QObject* parent = nullptr);
    ~ChatDispatcher() override;

    void setProbeScript(const QString& script) { m_probeScript = script; }
    // The chat view; its alert and load-end events are bound here.
    void attach(BrowserView* chatView);
    BrowserView* chatView() const { return m_chatView; }

    void onPollTick();
    void onChatLoaded();
    void onChatAlert(const QString& report);

    QTimer& pollTimer() { return m_pollTimer; }
    qint32 pollTicks() const { return m_pollTicks; }
    qint32 waitingCount() const { return m_waitingCount; }
    // A report's page steps are being carried out.
    bool isHandling() const;

signals:
    void statusChanged(const QString& status);
    // The probe was started in the chat view.
    void probeStarted();
    // A report's handling has ended (poll timer on again).
    void alertHandled(const QString& report);

private:
    void handleNext();

    const Settings& m_settings;
    RuleMatcher& m_matcher;
    std::function<QString()> m_defaultReply;
    QString m_probeScript;
    QPointer<BrowserView> m_chatView;
    std::unique_ptr<WebChatPage> m_page;
    StepExecutor* m_executor;
    Chime* m_chime;
    QTimer m_pollTimer;
    qint32 m_pollTicks = 0;
    qint32 m_waitingCount = 0;
    QStringList m_pending;
};

} // namespace kelvarin

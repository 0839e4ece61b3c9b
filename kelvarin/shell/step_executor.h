#pragma once

#include "page_steps.h"

#include <QObject>
#include <functional>

namespace kelvarin {

class ChatPage;

// Carries out a list of page steps in order: each step starts when the one before has
// finished, a script once its result has come back. One list at a time.
class StepExecutor : public QObject {
    Q_OBJECT
public:
    // A script whose result does not come back within this time counts as finished.
    static constexpr int kScriptTimeoutMs = 5000;

    explicit StepExecutor(QObject* parent = nullptr);

    // A step that stops the list reports where: finished gets its index, or -1 when every
    // step ran. page may be null (no chat view): then nothing is done on the page.
    using Finished = std::function<void(int stoppedAt)>;
    void run(ChatPage* page, const PageSteps& steps, Finished finished);
    // Drops the steps under way without finishing them: the page is going away, and
    // whatever it still answers is ignored.
    void abandon();
    // Stops the list before its next step begins (the step under way ends as it does);
    // finished gets the index of the first step not run.
    void interrupt() { m_interrupted = m_busy; }
    bool isBusy() const { return m_busy; }
    // Why the last list stopped before its end (empty when it ran to the end).
    const StatusLine& stoppedWith() const { return m_stoppedWith; }

signals:
    void statusChanged(const kelvarin::StatusLine& status);

private:
    void next();
    void resume(quint64 serial);
    void finish(int stoppedAt = -1);
    void stop(const StatusLine& status);
    // Checks (Require) in a row, and the click after them, are asked of the page in one call:
    // how many steps, from the one just started, go in it (1: the step alone).
    int checksAhead() const;
    QString checksScript(int run) const;
    // The answers of such a call, in step order, up to the first check that failed.
    void settleChecks(const QVariantList& answers, quint64 serial);
    // The answer of a check or a click's target, for the step just started.
    void settle(const QVariant& result, quint64 serial);
    void await(const QString& script, qint64 deadline, const StatusLine& failStatus,
               quint64 serial);

    ChatPage* m_page = nullptr;
    PageSteps m_steps;
    int m_index = 0;
    bool m_busy = false;
    bool m_interrupted = false;
    quint64 m_serial = 0; // raised by every step started; stale callbacks compare it
    Finished m_finished;
    StatusLine m_stoppedWith;
};

} // namespace kelvarin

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

    // page may be null (no chat view): then nothing is done on the page.
    void run(ChatPage* page, const PageSteps& steps, std::function<void()> finished);
    bool isBusy() const { return m_busy; }

signals:
    void statusChanged(const QString& status);

private:
    void next();
    void resume(quint64 serial);
    void finish();

    ChatPage* m_page = nullptr;
    PageSteps m_steps;
    int m_index = 0;
    bool m_busy = false;
    quint64 m_serial = 0; // raised by every step started; stale callbacks compare it
    std::function<void()> m_finished;
};

} // namespace kelvarin

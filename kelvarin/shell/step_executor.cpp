#include "step_executor.h"

#include "chat_page.h"
#include "status_texts.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

namespace kelvarin {

StepExecutor::StepExecutor(QObject* parent) : QObject(parent) {}

void StepExecutor::run(ChatPage* page, const PageSteps& steps, std::function<void()> finished) {
    m_page = page;
    m_steps = steps;
    m_index = 0;
    m_busy = true;
    ++m_serial;
    m_finished = std::move(finished);
    next();
}

void StepExecutor::finish() {
    m_busy = false;
    m_steps.clear();
    if (auto done = std::move(m_finished)) {
        m_finished = nullptr;
        done();
    }
}

void StepExecutor::resume(quint64 serial) {
    // A step left behind (its time-out came first, or the list was replaced) does nothing.
    if (m_busy && m_serial == serial)
        next();
}

void StepExecutor::next() {
    if (m_index >= m_steps.size())
        return finish();
    const PageStep step = m_steps.at(m_index++);
    using Kind = PageStep::Kind;
    const quint64 serial = ++m_serial;

    if (step.kind == Kind::Status) {
        emit statusChanged(step.text);
        return finish();
    }
    if (!m_page) {
        // No chat view: nothing to act on, but the list still ends.
        return next();
    }
    switch (step.kind) {
    case Kind::Focus:
        m_page->focus();
        return next();
    case Kind::Enter:
        m_page->pressEnter();
        return next();
    case Kind::ShiftTab:
        m_page->pressShiftTab();
        return next();
    case Kind::Wait:
        QTimer::singleShot(step.ms, this, [this, serial] { resume(serial); });
        return;
    case Kind::Script: {
        // Whichever comes first, the result or the time-out, moves on.
        QTimer::singleShot(kScriptTimeoutMs, this, [this, serial] { resume(serial); });
        QPointer<StepExecutor> self(this);
        m_page->runScript(step.text, [self, serial] {
            if (self)
                QTimer::singleShot(0, self, [self, serial] { self->resume(serial); });
        });
        return;
    }
    case Kind::PastePicture: {
        QImageReader reader(step.text, "jpeg");
        const QImage image = reader.read();
        if (image.isNull()) {
            emit statusChanged(status::kPictureUnreadable + QFileInfo(step.text).fileName());
            return finish();
        }
        m_page->pastePicture(image);
        return next();
    }
    case Kind::Status:
        break;
    }
}

} // namespace kelvarin

#include "step_executor.h"

#include "chat_page.h"
#include "page_role_names.h"
#include "status_texts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

namespace kelvarin {

StepExecutor::StepExecutor(QObject* parent) : QObject(parent) {}

void StepExecutor::run(ChatPage* page, const PageSteps& steps, Finished finished) {
    m_page = page;
    m_steps = steps;
    m_index = 0;
    m_busy = true;
    m_interrupted = false;
    m_stoppedWith = StatusLine();
    ++m_serial;
    m_finished = std::move(finished);
    next();
}

void StepExecutor::abandon() {
    ++m_serial;
    m_busy = false;
    m_steps.clear();
    m_finished = nullptr;
    m_page = nullptr;
}

void StepExecutor::finish(int stoppedAt) {
    m_busy = false;
    m_steps.clear();
    if (auto done = std::move(m_finished)) {
        m_finished = nullptr;
        done(stoppedAt);
    }
}

// The step just started could not be carried out: say why and leave the rest undone.
void StepExecutor::stop(const StatusLine& status) {
    m_stoppedWith = status;
    if (!status.isEmpty())
        emit statusChanged(status);
    finish(m_index - 1);
}

void StepExecutor::await(const QString& script, qint64 deadline, const StatusLine& failStatus,
                         quint64 serial) {
    QPointer<StepExecutor> self(this);
    m_page->evaluate(script, [self, script, deadline, failStatus, serial](const QVariant& result) {
        if (!self || !self->m_busy || self->m_serial != serial)
            return;
        if (result.toBool())
            return self->next();
        if (QDateTime::currentMSecsSinceEpoch() >= deadline)
            return self->stop(failStatus);
        QTimer::singleShot(100, self, [self, script, deadline, failStatus, serial] {
            if (self && self->m_busy && self->m_serial == serial)
                self->await(script, deadline, failStatus, serial);
        });
    });
}

void StepExecutor::resume(quint64 serial) {
    // A step left behind (its time-out came first, or the list was replaced) does nothing.
    if (m_busy && m_serial == serial)
        next();
}

void StepExecutor::next() {
    if (m_index >= m_steps.size())
        return finish();
    if (m_interrupted) {
        m_interrupted = false;
        return finish(m_index);
    }
    const PageStep step = m_steps.at(m_index++);
    using Kind = PageStep::Kind;
    const quint64 serial = ++m_serial;

    if (step.kind == Kind::Status)
        return stop(step.failStatus);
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
            return stop(status::kPictureUnreadable + QFileInfo(step.text).fileName());
        }
        m_page->pastePicture(image);
        return next();
    }
    case Kind::CtrlEnter:
        m_page->pressCtrlEnter();
        return next();
    case Kind::ArrowDown:
        m_page->pressArrowDown();
        return next();
    case Kind::OfferFile:
        m_page->offerFile(step.text);
        return next();
    case Kind::Require:
    case Kind::Click: {
        // A page that never answers counts as a step that could not be carried out.
        QTimer::singleShot(kScriptTimeoutMs, this, [this, serial, step] {
            if (m_busy && m_serial == serial)
                stop(step.failStatus);
        });
        QPointer<StepExecutor> self(this);
        m_page->evaluate(step.text, [self, serial, step](const QVariant& result) {
            if (!self || !self->m_busy || self->m_serial != serial)
                return;
            if (step.kind == Kind::Require)
                return result.toBool() ? self->next() : self->stop(step.failStatus);
            const QVariantMap at = result.toMap();
            if (at.value(QStringLiteral("skip")).toBool())
                return self->next(); // nothing there to click, and nothing needed
            if (!at.contains(QStringLiteral("x"))) {
                // The page says which part it could not click and why; named as the merchant
                // knows it.
                const QString blocked = at.value(QStringLiteral("blocked")).toString();
                StatusLine why = step.failStatus;
                if (!blocked.isEmpty())
                    why.detail = describeBlockedClick(blocked);
                return self->stop(why);
            }
            self->m_page->click(QPoint(at.value(QStringLiteral("x")).toInt(),
                                       at.value(QStringLiteral("y")).toInt()));
            // The page handles the click before the next script runs: one round through the
            // event loop lets the posted events go first.
            QTimer::singleShot(0, self, [self, serial] { self->resume(serial); });
        });
        return;
    }
    case Kind::AwaitTrue:
    case Kind::AwaitReady:
        return await(step.text, QDateTime::currentMSecsSinceEpoch() + step.ms, step.failStatus,
                     serial);
    case Kind::Status:
        break;
    }
}

} // namespace kelvarin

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

int StepExecutor::checksAhead() const {
    // The step just started is m_index - 1: checks in a row, and the click they lead to.
    int run = 0;
    for (int i = m_index - 1; i < m_steps.size(); ++i) {
        const PageStep::Kind kind = m_steps.at(i).kind;
        if (kind != PageStep::Kind::Require && kind != PageStep::Kind::Click)
            break;
        ++run;
        if (kind == PageStep::Kind::Click)
            break;
    }
    // A click alone, or first, is made as it always is.
    return m_steps.at(m_index - 1).kind == PageStep::Kind::Require ? run : 1;
}

QString StepExecutor::checksScript(int run) const {
    // Each step's body runs as it would on its own (its own function, an exception its own
    // null); the next one only after a check answered true. The answers made so far come back.
    QString script = QStringLiteral("var answers = [], answer;\n");
    for (int i = m_index - 1; i < m_index - 1 + run; ++i) {
        script += QStringLiteral("answer = (function(){try { ") + m_steps.at(i).text +
                  QStringLiteral("\n; } catch(err){ return null; }})();\nanswers.push(answer);\n");
        if (m_steps.at(i).kind == PageStep::Kind::Require)
            script += QStringLiteral("if (answer !== true) return answers;\n");
    }
    return script + QStringLiteral("return answers;");
}

void StepExecutor::settleChecks(const QVariantList& answers, quint64 serial) {
    if (answers.isEmpty())
        return settle(QVariant(), serial); // no answer at all: the page is gone, or broke
    for (int i = 0; i < answers.size(); ++i) {
        if (i > 0)
            m_serial = ++serial; // the next step of the run has been made
        const PageStep& step = m_steps.at(m_index - 1);
        if (step.kind == PageStep::Kind::Click || !answers.at(i).toBool())
            return settle(answers.at(i), serial);
        if (i + 1 < answers.size())
            ++m_index;
    }
    // Every check answered true, or the page stopped at one whose answer counts as true here:
    // the steps after the last answered one go on as usual.
    next();
}

void StepExecutor::settle(const QVariant& result, quint64 serial) {
    const PageStep& step = m_steps.at(m_index - 1);
    if (step.kind == PageStep::Kind::Require)
        return result.toBool() ? next() : stop(step.failStatus);
    const QVariantMap at = result.toMap();
    if (at.value(QStringLiteral("skip")).toBool())
        return next(); // nothing there to click, and nothing needed
    if (!at.contains(QStringLiteral("x"))) {
        // The page says which part it could not click and why; named as the merchant knows it.
        const QString blocked = at.value(QStringLiteral("blocked")).toString();
        StatusLine why = step.failStatus;
        if (!blocked.isEmpty())
            why.detail = describeBlockedClick(blocked);
        return stop(why);
    }
    m_page->click(
        QPoint(at.value(QStringLiteral("x")).toInt(), at.value(QStringLiteral("y")).toInt()));
    // The page handles the click before the next script runs: one round through the event
    // loop lets the posted events go first.
    QPointer<StepExecutor> self(this);
    QTimer::singleShot(0, this, [self, serial] {
        if (self)
            self->resume(serial);
    });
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
        // Keys and pastes posted to the view reach the page's focused element without the
        // keyboard focus, so it stays where the merchant put it (another shop's page, the
        // record's search, another program): taking it would send their typing behind.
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
        QTimer::singleShot(kScriptTimeoutMs, this, [this, serial] {
            if (m_busy && m_serial == serial)
                stop(m_steps.at(m_index - 1).failStatus);
        });
        const int run = checksAhead();
        QPointer<StepExecutor> self(this);
        if (run > 1) {
            m_page->evaluate(checksScript(run), [self, serial](const QVariant& result) {
                if (self && self->m_busy && self->m_serial == serial)
                    self->settleChecks(result.toList(), serial);
            });
            return;
        }
        m_page->evaluate(step.text, [self, serial](const QVariant& result) {
            if (self && self->m_busy && self->m_serial == serial)
                self->settle(result, serial);
        });
        return;
    }
    case Kind::AwaitTrue:
    case Kind::AwaitReady:
        // A page that stops answering altogether (its renderer gone) leaves the wait
        // unanswered: its deadline, and a script's time beyond it, end it as a failed wait.
        QTimer::singleShot(step.ms + kScriptTimeoutMs, this, [this, serial] {
            if (!m_busy || m_serial != serial)
                return;
            // Only the page can say its box kept the reply; one that said nothing may have
            // sent it.
            StatusLine why = m_steps.at(m_index - 1).failStatus;
            if (why.kind == ShopStatus::NotTaken)
                why.kind = ShopStatus::Unconfirmed;
            stop(why);
        });
        return await(step.text, QDateTime::currentMSecsSinceEpoch() + step.ms, step.failStatus,
                     serial);
    case Kind::Status:
        break;
    }
}

} // namespace kelvarin

/*
 * Runs the reading or writing of an import on a low-priority worker thread and brings the outcome
 * back through queued calls to the runner's own thread. m_thread doubles as the busy mark: start()
 * sets it and finishThread() clears it before planned() or applied() is emitted, so a listener can
 * start the next job from its slot. A plan() or apply() made while a job runs is dropped without a
 * signal.
 */
#include "rule_import_runner.h"

#include "rule_exchange.h"
#include "rule_store.h"

#include <QThread>

namespace kelvarin {

using exchange::RuleImportPlan;

// Starts as a failure, so planResult() has something to return before the first plan().
RuleImportRunner::RuleImportRunner(QString databasePath, QDir workDir, QObject* parent)
    : QObject(parent), m_databasePath(std::move(databasePath)), m_workDir(std::move(workDir)),
      m_planResult(std::make_unique<Result<RuleImportPlan>>(
          Result<RuleImportPlan>::failure(QStringLiteral("尚未读取文件")))) {}

RuleImportRunner::~RuleImportRunner() {
    // Set before the wait, so a planning job can stop at its next progress report. The wait is
    // needed because the job uses members of this object.
    m_cancelled = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void RuleImportRunner::start(std::function<void()> work) {
    // Cleared before the thread exists, so a cancel() meant for an earlier job does not stop this
    // one.
    m_cancelled = false;
    m_thread = QThread::create(std::move(work));
    m_thread->start(QThread::LowPriority);
}

// Called on this object's thread by the job's last word: the job has returned by then, or
// is about to.
void RuleImportRunner::finishThread() {
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void RuleImportRunner::plan(const QString& filePath) {
    if (isBusy())
        return;
    start([this, filePath] {
        auto result =
            std::make_shared<Result<RuleImportPlan>>(Result<RuleImportPlan>::failure(QString()));
        {
            // A connection of this thread's own: Qt's database handles stay on their thread.
            RuleStore store(m_databasePath);
            QString error;
            if (!store.open(&error)) {
                *result = Result<RuleImportPlan>::failure(error);
            } else {
                // Lies below any percentage, so a first report of 0 gets through; reports of 7, 7,
                // 8 then send only 7 and 8.
                int lastShown = -1;
                *result = exchange::RuleExchange::planImport(
                    filePath, store, m_workDir, [this, &lastShown](int percent) {
                        if (percent != lastShown) {
                            lastShown = percent;
                            QMetaObject::invokeMethod(
                                this, [this, percent] { emit progressed(percent); },
                                Qt::QueuedConnection);
                        }
                        return !m_cancelled.load();
                    });
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                finishThread();
                *m_planResult = std::move(*result);
                emit planned();
            },
            Qt::QueuedConnection);
    });
}

void RuleImportRunner::apply(std::shared_ptr<const RuleImportPlan> plan,
                             RuleImportPlan::Mode mode) {
    if (isBusy())
        return;
    // The captured shared pointer keeps the plan alive until the job is done, even if the caller
    // lets go of it.
    start([this, plan, mode] {
        QString error;
        {
            RuleStore store(m_databasePath);
            if (store.open(&error)) {
                if (const Status written = plan->apply(store, mode); !written)
                    error = written.error();
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                finishThread();
                emit applied(error);
            },
            Qt::QueuedConnection);
    });
}

} // namespace kelvarin

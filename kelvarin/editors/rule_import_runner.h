#pragma once

#include "result.h"
#include "rule_import_plan.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace kelvarin {

// Plans an import and writes it on a thread of its own, with its own connection to data.db,
// so that the assistant keeps answering while a large file is read. One job at a time; the
// outcome comes back on the thread that made the runner.
class RuleImportRunner : public QObject {
    Q_OBJECT
public:
    RuleImportRunner(QString databasePath, QDir workDir, QObject* parent = nullptr);
    ~RuleImportRunner() override; // cancels a job under way and waits for it

    // Reads and plans the file; planned() follows.
    void plan(const QString& filePath);
    // Writes the plan in one transaction; applied() follows. Not cancellable once begun.
    void apply(std::shared_ptr<const exchange::RuleImportPlan> plan,
               exchange::RuleImportPlan::Mode mode);
    void cancel() { m_cancelled = true; }
    bool isBusy() const { return m_thread != nullptr; }

    // The outcome of the last plan().
    const Result<exchange::RuleImportPlan>& planResult() const { return *m_planResult; }

signals:
    void progressed(int percent);
    void planned();
    void applied(const QString& error); // empty when written

private:
    void start(std::function<void()> work);
    void finishThread();

    QString m_databasePath;
    QDir m_workDir;
    std::atomic_bool m_cancelled{false};
    QThread* m_thread = nullptr;
    std::unique_ptr<Result<exchange::RuleImportPlan>> m_planResult;
};

} // namespace kelvarin

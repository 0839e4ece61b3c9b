/*
 * Completes or undoes an install that was cut off. recoverInterruptedInstall() looks for traces,
 * takes the lock and hands over to recoverWhileLocked(), which follows the journal: forward if
 * every file can still be accounted for, otherwise back. An unusable journal or a failed rollback
 * returns before the leftovers are removed.
 */
#include "install_recovery.h"

#include "install_journal.h"
#include "install_steps.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

namespace kelvarin::update {

namespace {

RecoveryResult failed(const QString& problem) {
    return {RecoveryResult::Outcome::Failed, problem};
}

} // namespace

// The caller must hold the install lock for the whole call.
RecoveryResult recoverWhileLocked(const QDir& root, const std::function<void()>& checkpoint) {
    InstallSteps steps(root, checkpoint);
    QString error;
    std::optional<InstallJournal> journal =
        InstallJournal::read(root.filePath(installNames::kJournal), &error);
    if (!journal) {
        if (!error.isEmpty())
            return failed(error);
        // Killed while unpacking: nothing in place was touched yet.
        steps.removeLeftovers();
        return {};
    }

    // Stays false for a journal already rolling back, so a rollback is never turned into an
    // install.
    bool complete = false;
    if (journal->state == InstallJournal::State::Installing) {
        // All files are checked before one is moved. If the third of three is neither staged nor
        // placed, nothing is placed and the rollback starts; a problem while placing leads there
        // too.
        const bool canComplete =
            std::all_of(journal->files.cbegin(), journal->files.cend(),
                        [&](const auto& f) { return steps.isStaged(f) || steps.isPlaced(f); });
        complete =
            canComplete && std::all_of(journal->files.cbegin(), journal->files.cend(),
                                       [&](const auto& f) { return steps.place(f).isEmpty(); });
    }
    if (!complete) {
        if (const QString problem = steps.rollBack(*journal); !problem.isEmpty())
            return failed(problem);
    }
    steps.removeLeftovers();
    return {complete ? RecoveryResult::Outcome::Completed : RecoveryResult::Outcome::RolledBack,
            QString()};
}

RecoveryResult recoverInterruptedInstall(const QString& installDir) {
    const QDir root(installDir);
    // Checked before locking, since taking the lock would create its file in a folder with nothing
    // to recover.
    const bool anything = root.exists(installNames::kJournal) ||
                          root.exists(installNames::kStaging) ||
                          root.exists(installNames::kBackup) ||
                          QFileInfo(root.filePath(installNames::kLock)).isFile();
    if (!anything)
        return {};
    QLockFile lock(root.filePath(installNames::kLock));
    lock.setStaleLockTime(0); // held as long as its process lives, however long that is
    // Does not wait. Only a lock held by someone else counts as busy; other errors, such as a
    // folder without write access, are failures.
    if (!lock.tryLock(0))
        return {lock.error() == QLockFile::LockFailedError ? RecoveryResult::Outcome::Busy
                                                           : RecoveryResult::Outcome::Failed,
                root.filePath(installNames::kLock)};
    // The lock is released on return, after the recovery has ended.
    return recoverWhileLocked(root, {});
}

} // namespace kelvarin::update

/*
 * Runs an install under a lock file: begin() takes the lock and makes the staging folder, the
 * caller fills it, and commit() journals the files and moves them into place. m_begun says whether
 * the destructor still has to remove the staging folder.
 */
#include "install_transaction.h"

#include "install_recovery.h"
#include "install_steps.h"

#include <QFileInfo>
#include <QSet>

namespace kelvarin::update {

InstallTransaction::InstallTransaction(const QString& installDir)
    : m_root(installDir), m_lock(QDir(installDir).filePath(installNames::kLock)) {
    m_lock.setStaleLockTime(0); // held as long as its process lives, however long that is
}

// Members are destroyed after this body, so the lock is still held while the staging folder goes.
InstallTransaction::~InstallTransaction() {
    if (m_begun)
        QDir(stagingPath()).removeRecursively();
}

QString InstallTransaction::stagingPath() const {
    return m_root.filePath(installNames::kStaging);
}

InstallTransaction::Outcome InstallTransaction::begin() {
    if (!m_lock.tryLock(0))
        return {m_lock.fileName(), true};
    const RecoveryResult recovered = recoverWhileLocked(m_root, m_checkpoint);
    if (recovered.outcome == RecoveryResult::Outcome::Failed)
        return {recovered.problem, false};
    // mkdir() fails on a folder that already exists, so success means an empty one; m_begun stays
    // false otherwise.
    if (!m_root.mkdir(installNames::kStaging))
        return {stagingPath(), true};
    m_begun = true;
    return {};
}

InstallJournal InstallTransaction::plan(const QStringList& files) const {
    InstallJournal journal;
    QSet<QString> dirs;
    for (const QString& file : files) {
        const QFileInfo target(m_root.filePath(file));
        const QFileInfo staged(m_root.filePath(installNames::kStaging + u'/' + file));
        journal.files.append({file, target.exists() || target.isSymLink(), staged.size()});
        const QStringList parts = file.split(u'/');
        QString dir;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            dir += parts.at(i);
            // For a/b/c.txt and a/d.txt with no folder a yet, the list becomes a, a/b; the set
            // keeps a from being added twice.
            if (!dirs.contains(dir) && !QFileInfo(m_root.filePath(dir)).exists() &&
                !QFileInfo(m_root.filePath(dir)).isSymLink()) {
                dirs.insert(dir);
                journal.createdDirs.append(dir); // a parent always before its children
            }
            dir += u'/';
        }
    }
    return journal;
}

InstallTransaction::Outcome InstallTransaction::commit(const QStringList& files) {
    InstallSteps steps(m_root, m_checkpoint);
    InstallJournal journal = plan(files);
    steps.syncToDisk(); // every staged file complete on disk before the journal says so
    QString error;
    if (!steps.writeJournal(journal, &error))
        return {error, true};
    m_begun = false; // from here on, the journal decides what happens to the staging folder

    for (const InstallJournal::File& file : journal.files) {
        // The roll-back covers the whole journal, including this half-placed file and those not
        // reached yet. If it fails, the backups and the journal are kept for the next recovery.
        if (const QString failedPath = steps.place(file); !failedPath.isEmpty()) {
            if (!steps.rollBack(journal).isEmpty())
                return {failedPath, false};
            steps.removeLeftovers();
            return {failedPath, true};
        }
    }
    steps.removeLeftovers();
    return {};
}

} // namespace kelvarin::update

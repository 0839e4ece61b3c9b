#pragma once

#include "install_journal.h"

#include <QDir>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>

namespace kelvarin::update {

// Installs a set of files into a folder as one change: the files are staged first, a
// journal is written, then each file replaces its predecessor. A failure undoes what
// was done; an interruption is completed or undone by recoverInterruptedInstall().
class InstallTransaction {
public:
    explicit InstallTransaction(const QString& installDir);
    // Without commit(), the staging folder goes; the lock is released.
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction&) = delete;
    InstallTransaction& operator=(const InstallTransaction&) = delete;

    // Runs after every change on disk (tests stop the process there).
    void setCheckpoint(std::function<void()> checkpoint) { m_checkpoint = std::move(checkpoint); }
    void checkpoint() const { m_checkpoint(); }

    struct Outcome {
        QString failedPath;   // what stood in the way; empty: done
        bool restored = true; // after a failure: the installation is whole (else the next
                              // start repairs it)
    };

    // Takes the installation's lock, repairs an interrupted install and makes an empty
    // staging folder.
    Outcome begin();
    QString stagingPath() const;

    // Moves the staged files (relative paths, all of them in the staging folder) into
    // place, or none of them.
    Outcome commit(const QStringList& files);

private:
    InstallJournal plan(const QStringList& files) const;

    const QDir m_root;
    QLockFile m_lock;
    std::function<void()> m_checkpoint = [] {};
    bool m_begun = false;
};

} // namespace kelvarin::update

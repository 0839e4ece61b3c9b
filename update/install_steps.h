#pragma once

#include "install_journal.h"

#include <QDir>
#include <QString>

#include <functional>

namespace kelvarin::update {

// The moves of an install, one file at a time, each of which can be repeated after an
// interruption at any point: placing a staged file (its predecessor goes to the backup
// folder) and undoing that.
class InstallSteps {
public:
    // checkpoint, if any, runs after every change on disk (tests stop the process there).
    InstallSteps(const QDir& root, std::function<void()> checkpoint);

    // The staged file goes into place; done already is fine. Returns the path that
    // could not be placed, or empty.
    QString place(const InstallJournal::File& file);
    // Whatever place() did to the file, undone. Returns the path, or empty.
    QString restore(const InstallJournal::File& file);
    // Every file of the journal restored, last first, and the folders the install made
    // removed; the journal says so first, so that an interrupted undoing is undone
    // again, never completed. Returns what stood in the way, or empty.
    QString rollBack(InstallJournal& journal);
    // Staging and backup folders, then the journal: the install is over.
    void removeLeftovers();
    bool writeJournal(const InstallJournal& journal, QString* error);

    // Whether the staged file is there as the journal recorded it.
    bool isStaged(const InstallJournal::File& file) const;
    bool isPlaced(const InstallJournal::File& file) const;

    // What was written below root reaches the disk before what is written next.
    void syncToDisk() const;

private:
    QString staged(const QString& path) const;
    QString backup(const QString& path) const;
    QString target(const QString& path) const;
    bool makeParents(const QString& relativePath) const;
    void removeCreatedDirs(const QStringList& dirs);

    const QDir m_root;
    const std::function<void()> m_checkpoint;
};

} // namespace kelvarin::update

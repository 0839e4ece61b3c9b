#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvarin::update {

// What the installation folder holds while an install is under way, by name.
namespace installNames {
inline const QString kStaging = QStringLiteral(".update-staging"); // the new files, unpacked
inline const QString kBackup = QStringLiteral(".update-backup");   // the files they replace
inline const QString kJournal = QStringLiteral(".update-journal"); // the plan, see InstallJournal
inline const QString kLock = QStringLiteral(".update-lock");       // one installer at a time
} // namespace installNames

// The plan of an install, written before the first installed file is touched so that
// an interrupted install can be completed or undone later. Every file of the package
// is in the staging folder, complete, when the journal is written.
struct InstallJournal {
    enum class State {
        Installing,  // files move from staging into place, their predecessors to backup
        RollingBack, // the install failed; the predecessors go back
    };
    struct File {
        QString path; // relative to the installation, "/"-separated
        bool existed; // something was at path before the install
        qint64 size;  // of the staged file
    };

    State state = State::Installing;
    QList<File> files;
    QStringList createdDirs; // folders the install makes, parents first

    // Atomic and on disk when it returns true.
    bool write(const QString& path, QString* error) const;
    // Nothing when the file is missing or unusable (unreadable, or naming a path outside
    // the installation); *error is then empty, or the path of the journal.
    static std::optional<InstallJournal> read(const QString& path, QString* error);
};

} // namespace kelvarin::update

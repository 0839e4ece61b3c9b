/*
 * Deletes a browser's cookie file and local storage, collecting failures instead of stopping at
 * the first. Folders are emptied depth first by removeTree, and each deletion goes through the
 * remove function passed in, whose error code reasonFor turns into text. An empty result means
 * nothing that was found had to stay.
 */
#include "browser_state_remover.h"

#include "cleaner_texts.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace kelvarin::purgelet {

namespace {

const QString kCookieFile = QStringLiteral("cookies.dat");
const QString kLocalStorage = QStringLiteral("LocalStorage");

// Removes what is inside folder, then folder; true when it is gone.
bool removeTree(const QString& folder, const QDir& base, const RemoveEntry& remove,
                QList<RemovalFailure>* failures) {
    // Compared again at the end to tell whether anything below this folder failed.
    const qsizetype failuresBefore = failures->size();
    const QDir dir(folder);
    // An unreadable folder would list as empty, so it is reported here and left alone.
    if (!dir.isReadable()) {
        failures->append({base.relativeFilePath(folder), texts::kReasonUnreadableFolder});
        return false;
    }
    // Hidden and system entries are listed too, as one left behind would keep the folder from
    // being deleted; "." and ".." would lead the recursion back to itself and its parent.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // isDir() follows links, so a link to a folder must be sorted out here and deleted as an
        // entry, or the target's contents would go.
        if (entry.isDir() && !entry.isSymLink()) {
            removeTree(entry.filePath(), base, remove, failures);
        } else if (const std::error_code error = remove(entry.filePath())) {
            failures->append({base.relativeFilePath(entry.filePath()), reasonFor(error)});
        }
    }
    // If LocalStorage/a/x is in use, deleting a and LocalStorage fails as well, but the list has
    // grown by then and names only x.
    const std::error_code error = remove(folder);
    // A folder that stays because something in it stayed is explained by that.
    if (error && failures->size() == failuresBefore)
        failures->append({base.relativeFilePath(folder), reasonFor(error)});
    return !error;
}

} // namespace

// Uses the overload that reports through error instead of throwing. A path that no longer exists
// gives no error, so it counts as deleted.
std::error_code removeEntry(const QString& path) {
    std::error_code error;
    std::filesystem::remove(QFileInfo(path).filesystemFilePath(), error);
    return error;
}

QString reasonFor(const std::error_code& error) {
    // std::errc values are portable conditions, so differing platform codes with the same meaning
    // match; the rest keep the system's own message.
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return texts::kReasonNoPermission;
    if (error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy)
        return texts::kReasonInUse;
    if (error == std::errc::read_only_file_system)
        return texts::kReasonReadOnlyDisk;
    return texts::kReasonSystem.arg(QString::fromLocal8Bit(error.message().c_str()));
}

QList<RemovalFailure> removeDirectory(const QString& path, const QDir& base,
                                      const RemoveEntry& remove) {
    QList<RemovalFailure> failures;
    // Checked before removeTree, which would list the target's entries through the link.
    if (QFileInfo(path).isSymLink()) {
        if (const std::error_code error = remove(path))
            failures.append({base.relativeFilePath(path), reasonFor(error)});
    } else {
        removeTree(path, base, remove, &failures);
    }
    return failures;
}

QList<RemovalFailure> removeBrowserState(const QDir& dir, const RemoveEntry& remove) {
    QList<RemovalFailure> failures;
    const QString cookies = dir.filePath(kCookieFile);
    if (QFileInfo(cookies).isFile()) {
        if (const std::error_code error = remove(cookies))
            failures.append({kCookieFile, reasonFor(error)});
    }
    const QString localStorage = dir.filePath(kLocalStorage);
    // A failed cookie file does not prevent this step. A link to a folder passes isDir() too, and
    // removeDirectory then deletes just the link.
    if (QFileInfo(localStorage).isDir())
        failures += removeDirectory(localStorage, dir, remove);
    return failures;
}

} // namespace kelvarin::purgelet

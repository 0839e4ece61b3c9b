#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <system_error>

class QDir;

namespace kelvarin::purgelet {

// Something that stayed, and why.
struct RemovalFailure {
    QString path;   // relative to the folder cleaned, "/"-separated
    QString reason; // for the merchant
};

// Deletes one file, link (never what it points to) or empty folder.
using RemoveEntry = std::function<std::error_code(const QString& path)>;
std::error_code removeEntry(const QString& path);

// Deletes the folder at path with everything in it, going on past what cannot be
// deleted; a link is removed as a link and never followed. Failures are named relative
// to base.
QList<RemovalFailure> removeDirectory(const QString& path, const QDir& base,
                                      const RemoveEntry& remove = removeEntry);

// Deletes the browser's cookie file and local storage from dir, when present.
QList<RemovalFailure> removeBrowserState(const QDir& dir, const RemoveEntry& remove = removeEntry);

// The reason shown for a failed deletion.
QString reasonFor(const std::error_code& error);

} // namespace kelvarin::purgelet

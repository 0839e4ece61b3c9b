#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace kelvarin::testing {

// Everything below root, hidden entries included and links not followed: relative
// path -> "file:" + content, "dir" or "link:" + target. Two equal snapshots mean the
// tree is byte-identical.
QMap<QString, QByteArray> snapshotTree(const QString& root);

// Writes a file, creating its folders.
void writeFile(const QString& path, const QByteArray& content);

} // namespace kelvarin::testing

/*
 * Walks a folder tree into a map from relative path to a tagged value, and writes files for tests
 * to compare. The tags keep an empty file, stored as "file:", distinct from a folder.
 */
#include "tree_snapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace kelvarin::testing {

QMap<QString, QByteArray> snapshotTree(const QString& root) {
    QMap<QString, QByteArray> tree;
    const QDir base(root);
    // System makes broken symbolic links show up as well.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = base.relativeFilePath(info.filePath());
        // Tested before isDir(), which follows links and would record a link to a folder as "dir".
        if (info.isSymLink()) {
            tree.insert(name, "link:" + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            tree.insert(name, "dir");
        } else {
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            tree.insert(name, "file:" + file.readAll());
        }
    }
    return tree;
}

// An existing file is replaced, not appended to.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

} // namespace kelvarin::testing

/*
 * Builds the paths of one shop's working folder, its own files under one root and the shared
 * library's under another.
 */
#include "work_folder.h"

#include <QDir>
#include <QFileInfo>

namespace kelvarin {

// Both roots are made absolute and cleaned because isAddedShop compares them as plain strings.
// m_root must stay declared before m_libraryRoot, which copies it when no library root is given.
WorkFolder::WorkFolder(const QString& root, const QString& libraryRoot)
    : m_root(QDir::cleanPath(QFileInfo(root).absoluteFilePath())),
      m_libraryRoot(libraryRoot.isEmpty()
                        ? m_root
                        : QDir::cleanPath(QFileInfo(libraryRoot).absoluteFilePath())) {}

QString WorkFolder::path(const QString& name) const {
    return QDir(m_root).filePath(name);
}

QString WorkFolder::baseConfigIni() const {
    return isAddedShop() ? libraryPath("config.ini") : QString();
}

QString WorkFolder::libraryPath(const char* name) const {
    return QDir(m_libraryRoot).filePath(QString::fromLatin1(name));
}

} // namespace kelvarin

/*
 * Moves the files of an install between the staging folder, their final paths and the backup
 * folder, all below one root. place() and restore() decide from what is on disk, so a repeated
 * call picks up where an interrupted one stopped. The journal must be written before the first
 * place(), since restore() relies on what it recorded. removeLeftovers() comes last, because it
 * deletes the backups that an undo needs.
 */
#include "install_steps.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvarin::update {

namespace {

// Moves a file or link itself (never what a link points to); a file at `to` is replaced
// in one step.
bool movePath(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

// exists() follows links and is false for a dangling one, which still occupies the path, so links
// are asked for separately.
bool existsOrIsLink(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

InstallSteps::InstallSteps(const QDir& root, std::function<void()> checkpoint)
    : m_root(root), m_checkpoint(checkpoint ? std::move(checkpoint) : [] {}) {}

QString InstallSteps::staged(const QString& path) const {
    return m_root.filePath(installNames::kStaging + u'/' + path);
}

QString InstallSteps::backup(const QString& path) const {
    return m_root.filePath(installNames::kBackup + u'/' + path);
}

QString InstallSteps::target(const QString& path) const {
    return m_root.filePath(path);
}

// isFile() is also true for a link to a file, hence the link test; the size tells a file cut short
// from a whole one.
bool InstallSteps::isStaged(const InstallJournal::File& file) const {
    const QFileInfo info(staged(file.path));
    return info.isFile() && !info.isSymLink() && info.size() == file.size;
}

bool InstallSteps::isPlaced(const InstallJournal::File& file) const {
    return !existsOrIsLink(staged(file.path)) && QFileInfo(target(file.path)).isFile();
}

// Creates the missing folders on the way to root/relativePath; none may be a link or a file.
bool InstallSteps::makeParents(const QString& relativePath) const {
    const QStringList parts = relativePath.split(u'/');
    QString dir;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        dir += parts.at(i);
        const QFileInfo info(m_root.filePath(dir));
        if (info.isSymLink())
            return false;
        if (!info.exists()) {
            if (!m_root.mkdir(dir))
                return false;
        } else if (!info.isDir()) {
            return false;
        }
        dir += u'/';
    }
    return true;
}

QString InstallSteps::place(const InstallJournal::File& file) {
    const QString from = staged(file.path);
    const QString to = target(file.path);
    // Nothing staged but something at the target counts as placed by an earlier call; with
    // neither, there is nothing to place.
    if (!existsOrIsLink(from))
        return existsOrIsLink(to) ? QString() : file.path;
    if (!makeParents(file.path))
        return file.path;
    const QFileInfo existing(to);
    if (existing.isDir() && !existing.isSymLink())
        return file.path;
    const QString old = backup(file.path);
    // A backup already there was saved by an earlier call and must not be overwritten. If the run
    // stopped right after this move, the target is empty and the next call goes straight on to the
    // second move.
    if (file.existed && existsOrIsLink(to) && !existsOrIsLink(old)) {
        if (!makeParents(installNames::kBackup + u'/' + file.path) || !movePath(to, old))
            return file.path;
        m_checkpoint();
    }
    if (!movePath(from, to))
        return file.path;
    m_checkpoint();
    return QString();
}

QString InstallSteps::restore(const InstallJournal::File& file) {
    const QString to = target(file.path);
    const QString old = backup(file.path);
    // Without a backup, the target is removed only if the journal calls it new and its staged copy
    // is gone. A file that existed before and has no backup is left alone, so a second restore()
    // does no harm.
    if (existsOrIsLink(old)) {
        if (!movePath(old, to))
            return file.path;
        m_checkpoint();
    } else if (!file.existed && !existsOrIsLink(staged(file.path)) && existsOrIsLink(to)) {
        if (!QFile::remove(to))
            return file.path;
        m_checkpoint();
    }
    return QString();
}

QString InstallSteps::rollBack(InstallJournal& journal) {
    if (journal.state != InstallJournal::State::RollingBack) {
        journal.state = InstallJournal::State::RollingBack;
        QString error;
        if (!writeJournal(journal, &error))
            return error;
    }
    for (auto file = journal.files.crbegin(); file != journal.files.crend(); ++file)
        if (const QString problem = restore(*file); !problem.isEmpty())
            return problem;
    removeCreatedDirs(journal.createdDirs);
    return QString();
}

void InstallSteps::removeCreatedDirs(const QStringList& dirs) {
    // Parents are listed before their children, so going backwards empties a folder before its own
    // turn. rmdir() refuses a folder that still holds something, and that one stays.
    for (auto dir = dirs.crbegin(); dir != dirs.crend(); ++dir)
        if (m_root.rmdir(*dir))
            m_checkpoint();
}

void InstallSteps::removeLeftovers() {
    syncToDisk(); // the files in place before the backup goes
    for (const QString& folder : {installNames::kBackup, installNames::kStaging}) {
        if (QDir(m_root.filePath(folder)).removeRecursively())
            m_checkpoint();
    }
    // The journal goes after both folders, so an interruption between these steps still leaves the
    // record of the install.
    if (QFile::remove(m_root.filePath(installNames::kJournal)))
        m_checkpoint();
    syncToDisk();
}

bool InstallSteps::writeJournal(const InstallJournal& journal, QString* error) {
    if (!journal.write(m_root.filePath(installNames::kJournal), error))
        return false;
    syncToDisk(); // the journal's name too
    m_checkpoint();
    return true;
}

void InstallSteps::syncToDisk() const {
#ifdef Q_OS_LINUX
    // syncfs() accepts any descriptor on the file system, so the root folder is opened; if that
    // fails, the sync is skipped without a report.
    const int fd = ::open(QFile::encodeName(m_root.absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
#endif
}

} // namespace kelvarin::update

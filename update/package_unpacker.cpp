#include "package_unpacker.h"

#include "update_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <memory>

namespace kelvarin::update {

namespace {

constexpr size_t kReadBlockSize = 1 << 20;
// libarchive's own guards, on top of the check of every entry before the first write.
constexpr int kExtractFlags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                              ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadFree>;
using Writer = std::unique_ptr<archive, WriteFree>;

QString errorOf(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("未知错误");
}

UnpackResult fail(const QString& message) {
    return {false, message};
}

// Opens the package as a ZIP archive; nullptr with *error set when it cannot be read.
Reader openPackage(const QString& path, QString* error) {
    Reader a(archive_read_new());
    archive_read_support_format_zip(a.get());
    // Names without the UTF-8 flag come from Chinese Windows tools in the GBK code page.
    archive_read_set_format_option(a.get(), "zip", "hdrcharset", "CP936");
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), kReadBlockSize) !=
        ARCHIVE_OK) {
        *error = errorOf(a.get());
        return nullptr;
    }
    return a;
}

// The relative path an entry is written to, or the reason it is refused.
struct EntryPath {
    QString path;    // normalised, "/"-separated, relative to the current directory
    QString refusal; // empty when the entry is acceptable
};

EntryPath checkEntry(archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    if (!utf8 || !*utf8)
        return {QString(), texts::kReasonBadName};
    const QString name = QString::fromUtf8(utf8);
    if (name.startsWith(u'/') || name.startsWith(u'\\') || (name.size() >= 2 && name.at(1) == u':'))
        return {QString(), texts::kReasonAbsolute.arg(name)};
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QStringList parts = name.split(separators, Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    if (parts.contains(QStringLiteral("..")))
        return {QString(), texts::kReasonDotDot.arg(name)};
    if (parts.isEmpty())
        return {QString(), texts::kReasonBadName};
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK)
        return {QString(), texts::kReasonLinkEntry.arg(name)};
    if (type != AE_IFREG && type != AE_IFDIR)
        return {QString(), texts::kReasonSpecialEntry.arg(name)};
    // A folder on the way that is a symbolic link in the installation would carry the
    // file somewhere else.
    QString prefix;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        prefix += parts.at(i);
        if (QFileInfo(prefix).isSymLink())
            return {QString(), texts::kReasonThroughLink.arg(name)};
        prefix += u'/';
    }
    return {parts.join(u'/'), QString()};
}

qint64 wholeMegabytes(qint64 bytes) {
    return (bytes + (1 << 20) - 1) >> 20;
}

// First pass: every entry is checked; the file entries come back in archive order with
// the sum of their declared sizes.
UnpackResult listFiles(const QString& packagePath, QStringList* files, qint64* declaredBytes) {
    QString error;
    const Reader a = openPackage(packagePath, &error);
    if (!a)
        return fail(texts::kBrokenPackage.arg(error));
    QSet<QString> seen;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            return fail(texts::kBrokenPackage.arg(errorOf(a.get())));
        const EntryPath checked = checkEntry(entry);
        if (!checked.refusal.isEmpty())
            return fail(texts::kUnsafePackage.arg(checked.refusal));
        if (archive_entry_filetype(entry) == AE_IFREG) {
            if (!archive_entry_size_is_set(entry))
                return fail(
                    texts::kBrokenPackage.arg(texts::kReasonSizeUndeclared.arg(checked.path)));
            *declaredBytes += archive_entry_size(entry);
            if (!seen.contains(checked.path)) {
                seen.insert(checked.path);
                files->append(checked.path);
            }
        }
        if (archive_read_data_skip(a.get()) != ARCHIVE_OK)
            return fail(texts::kBrokenPackage.arg(errorOf(a.get())));
    }
    return {true, QString()};
}

// Second pass: the file entries are written below stagingDir (relative to the current
// directory), where nothing of the installation lives.
UnpackResult extractTo(const QString& packagePath, const QString& stagingDir) {
    QString error;
    const Reader a = openPackage(packagePath, &error);
    if (!a)
        return fail(texts::kBrokenPackage.arg(error));
    const Writer w(archive_write_disk_new());
    archive_write_disk_set_options(w.get(), kExtractFlags);
    archive_entry* entry = nullptr;
    for (;;) {
        int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            return fail(texts::kBrokenPackage.arg(errorOf(a.get())));
        const EntryPath checked = checkEntry(entry);
        if (!checked.refusal.isEmpty()) // the package changed between the passes
            return fail(texts::kUnsafePackage.arg(checked.refusal));
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        archive_entry_set_pathname_utf8(entry,
                                        (stagingDir + u'/' + checked.path).toUtf8().constData());
        // Owner-writable plain files; only the executable bit is taken from the package.
        archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0111) ? 0755 : 0644);
        if (archive_write_header(w.get(), entry) != ARCHIVE_OK)
            return fail(texts::kInstallFailed.arg(errorOf(w.get())));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const qint64 declared = archive_entry_size(entry);
        qint64 written = 0;
        while ((r = archive_read_data_block(a.get(), &block, &size, &offset)) != ARCHIVE_EOF) {
            if (r != ARCHIVE_OK) // a bad checksum is only a warning to libarchive
                return fail(texts::kBrokenPackage.arg(errorOf(a.get())));
            written += static_cast<qint64>(size);
            if (written > declared)
                return fail(
                    texts::kPackageTooLarge.arg(texts::kReasonBeyondDeclared.arg(checked.path)));
            if (archive_write_data_block(w.get(), block, size, offset) != ARCHIVE_OK)
                return fail(texts::kInstallFailed.arg(errorOf(w.get())));
        }
        if (archive_write_finish_entry(w.get()) != ARCHIVE_OK)
            return fail(texts::kInstallFailed.arg(errorOf(w.get())));
    }
    if (archive_write_close(w.get()) != ARCHIVE_OK)
        return fail(texts::kInstallFailed.arg(errorOf(w.get())));
    return {true, QString()};
}

bool movePath(const QString& from, const QString& to) {
    // rename() moves a symbolic link itself and never follows it.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool existsOrIsLink(const QFileInfo& info) {
    return info.exists() || info.isSymLink();
}

// Moves the unpacked files into place, keeping what they replace in backupDir, and
// undoes every step when one of them fails.
class Installer {
public:
    Installer(QString stagingDir, QString backupDir)
        : m_staging(std::move(stagingDir)), m_backup(std::move(backupDir)) {}

    UnpackResult install(const QStringList& files) {
        for (const QString& file : files) {
            const QString problem = installOne(file);
            if (!problem.isEmpty()) {
                rollBack();
                return fail(texts::kInstallFailed.arg(problem));
            }
        }
        return {true, QString()};
    }

private:
    struct Step {
        QString file;
        bool replaced;
    };

    // Creates the missing folders of path's parents; no folder on the way may be a link.
    bool makeParents(const QString& path, bool record) {
        const QStringList parts = path.split(u'/');
        QString dir;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            dir += parts.at(i);
            const QFileInfo info(dir);
            if (info.isSymLink())
                return false;
            if (!info.exists()) {
                if (!QDir().mkdir(dir))
                    return false;
                if (record)
                    m_createdDirs.append(dir);
            } else if (!info.isDir()) {
                return false;
            }
            dir += u'/';
        }
        return true;
    }

    QString installOne(const QString& file) {
        if (!makeParents(file, true))
            return file;
        const QFileInfo target(file);
        if (target.isDir() && !target.isSymLink())
            return file;
        const bool replaced = existsOrIsLink(target);
        const QString backup = m_backup + u'/' + file;
        if (replaced && !(makeParents(backup, false) && movePath(file, backup)))
            return file;
        if (!movePath(m_staging + u'/' + file, file)) {
            if (replaced)
                movePath(backup, file);
            return file;
        }
        m_done.append({file, replaced});
        return QString();
    }

    void rollBack() {
        for (auto step = m_done.crbegin(); step != m_done.crend(); ++step) {
            QFile::remove(step->file);
            if (step->replaced)
                movePath(m_backup + u'/' + step->file, step->file);
        }
        for (auto dir = m_createdDirs.crbegin(); dir != m_createdDirs.crend(); ++dir)
            QDir().rmdir(*dir);
    }

    const QString m_staging;
    const QString m_backup;
    QList<Step> m_done;
    QStringList m_createdDirs;
};

} // namespace

qint64 spaceNeededToUnpack(qint64 unpackedBytes) {
    constexpr qint64 kMinimumMargin = 64 << 20;
    return unpackedBytes + qMax(kMinimumMargin, unpackedBytes / 10);
}

UnpackResult unpackIntoCurrentDirectory(const QString& packagePath, const UnpackLimits& limits) {
    QStringList files;
    qint64 declaredBytes = 0;
    UnpackResult result = listFiles(packagePath, &files, &declaredBytes);
    if (!result.ok)
        return result;

    const QDir here = QDir::current();
    if (declaredBytes > limits.maxUnpackedBytes)
        return fail(
            texts::kPackageTooLarge.arg(texts::kReasonOverLimit.arg(wholeMegabytes(declaredBytes))
                                            .arg(limits.maxUnpackedBytes >> 20)));
    const qint64 needed = spaceNeededToUnpack(declaredBytes);
    const qint64 available = limits.availableBytes ? limits.availableBytes(here.absolutePath())
                                                   : QStorageInfo(here).bytesAvailable();
    if (available >= 0 && needed > available)
        return fail(texts::kNotEnoughSpace.arg(wholeMegabytes(needed)).arg(available >> 20));
    QTemporaryDir staging(here.filePath(QStringLiteral(".update-new-XXXXXX")));
    QTemporaryDir backup(here.filePath(QStringLiteral(".update-old-XXXXXX")));
    if (!staging.isValid() || !backup.isValid())
        return fail(texts::kInstallFailed.arg(here.absolutePath()));
    const QString stagingDir = here.relativeFilePath(staging.path());
    const QString backupDir = here.relativeFilePath(backup.path());

    result = extractTo(packagePath, stagingDir);
    if (!result.ok)
        return result;
    return Installer(stagingDir, backupDir).install(files);
}

} // namespace kelvarin::update

#include "package_unpacker.h"

#include "install_transaction.h"
#include "update_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace kelvarin::update {

namespace {

constexpr size_t kReadBlockSize = 1 << 20;
// libarchive's own guards, on top of the check of every entry before the first write. Each
// entry's own path is checked as it is in the package (relative, no "..", no link on the
// way); it is then written to the staging folder's canonical path joined with it, which is
// absolute by design, so the guard against absolute names applies to the check, not here.
constexpr int kExtractFlags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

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

Status fail(const QString& message) {
    return Status::failure(message);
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
    QString path;    // normalised, "/"-separated, relative to the installation folder
    QString refusal; // empty when the entry is acceptable
};

EntryPath checkEntry(archive_entry* entry, const QDir& folder) {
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
        if (QFileInfo(folder.filePath(prefix)).isSymLink())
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
Status listFiles(const QDir& folder, const QString& packagePath, QStringList* files,
                 qint64* declaredBytes) {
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
        const EntryPath checked = checkEntry(entry, folder);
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
    return {};
}

// Second pass: the file entries are written below stagingDir (an absolute path inside the
// installation folder), where nothing of the installation lives.
Status extractTo(const QDir& folder, const QString& packagePath, const QString& stagingDir,
                 const InstallTransaction& transaction) {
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
        const EntryPath checked = checkEntry(entry, folder);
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
        transaction.checkpoint();
    }
    if (archive_write_close(w.get()) != ARCHIVE_OK)
        return fail(texts::kInstallFailed.arg(errorOf(w.get())));
    return {};
}

} // namespace

qint64 spaceNeededToUnpack(qint64 unpackedBytes) {
    constexpr qint64 kMinimumMargin = 64 << 20;
    return unpackedBytes + qMax(kMinimumMargin, unpackedBytes / 10);
}

Status unpackInto(const QString& folder, const QString& packagePath, const UnpackLimits& limits,
                  const std::function<void()>& afterEachStep) {
    // Symbolic links above the installation are the merchant's own: the canonical path has
    // none, so that libarchive's link guard looks only at what the package adds.
    // (A folder that is not there has no canonical path; an empty one would be ".".)
    const QString canonical = folder.isEmpty() ? QString() : QDir(folder).canonicalPath();
    if (canonical.isEmpty())
        return fail(texts::kInstallFailed.arg(folder));
    const QDir here(canonical);
    QStringList files;
    qint64 declaredBytes = 0;
    Status result = listFiles(here, packagePath, &files, &declaredBytes);
    if (!result.ok())
        return result;

    if (declaredBytes > limits.maxUnpackedBytes)
        return fail(
            texts::kPackageTooLarge.arg(texts::kReasonOverLimit.arg(wholeMegabytes(declaredBytes))
                                            .arg(limits.maxUnpackedBytes >> 20)));
    const qint64 needed = spaceNeededToUnpack(declaredBytes);
    const qint64 available = limits.availableBytes ? limits.availableBytes(here.absolutePath())
                                                   : QStorageInfo(here).bytesAvailable();
    if (available >= 0 && needed > available)
        return fail(texts::kNotEnoughSpace.arg(wholeMegabytes(needed)).arg(available >> 20));
    InstallTransaction transaction(here.absolutePath());
    if (afterEachStep)
        transaction.setCheckpoint(afterEachStep);
    const InstallTransaction::Outcome begun = transaction.begin();
    if (!begun.failedPath.isEmpty())
        return fail((begun.restored ? texts::kInstallFailed : texts::kInstallUnfinished)
                        .arg(begun.failedPath));
    result =
        extractTo(here, packagePath, here.absoluteFilePath(transaction.stagingPath()), transaction);
    if (!result.ok())
        return result;
    const InstallTransaction::Outcome installed = transaction.commit(files);
    if (installed.failedPath.isEmpty())
        return {};
    return fail((installed.restored ? texts::kInstallFailed : texts::kInstallUnfinished)
                    .arg(installed.failedPath));
}

} // namespace kelvarin::update

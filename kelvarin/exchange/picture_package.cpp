/*
 * Packs the pictures that rules use into a ZIP beside the sheet and reads such a ZIP back into
 * memory. Writing streams libarchive's output through a sink into a QSaveFile, so the package
 * replaces an old one at the final commit and a failure before that discards the new data. Reading
 * checks an entry's type, path and count before taking its data, and counts the bytes as they
 * unpack. Neither direction checks picture content: isJpeg is separate, for callers that have the
 * bytes.
 */
#include "picture_package.h"

#include "whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>

namespace kelvarin::exchange {

namespace {

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

// libarchive gives a null text when it has recorded no error, hence the fallback wording.
QString errorOf(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("未知错误");
}

// Both directions share this prefix: write puts it before each name, read demands it and cuts it
// off again.
const QString kFolder = QStringLiteral("img/");

} // namespace

// Only the last suffix goes, so "a.b.csv" gives "a.b-图片.zip". "a.csv" and "a.xlsx" in one folder
// therefore share one package.
QString PicturePackage::packagePathFor(const QString& sheetPath) {
    const QFileInfo sheet(sheetPath);
    return sheet.dir().filePath(sheet.completeBaseName() + QStringLiteral("-图片.zip"));
}

// Walks the marker segments from the one after the start mark, using their lengths to jump, and
// decodes no image data. Running out of bytes before a scan begins counts as not a JPEG.
bool PicturePackage::isJpeg(const QByteArray& data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    bool frame = false;
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return false;
        const unsigned char marker = p[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            i += 2;
            continue;
        }
        // The length is big-endian and counts its own two bytes but not the marker, so less than 2
        // is malformed. With i = 2 and bytes 00 10 it is 16, and the next marker is expected at 2
        // + 2 + 16 = 20.
        const int length = (p[i + 2] << 8) | p[i + 3];
        if (length < 2 || i + 2 + length > n)
            return false;
        // C0 to CF are frame headers except C4, C8 and CC, which hold Huffman tables, a reserved
        // code and arithmetic coding conditions.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            frame = true;
        if (marker == 0xDA) { // the scan: compressed data up to the end mark
            if (!frame)
                return false;
            // Some writers leave bytes after the end mark; decoders stop at it.
            const qsizetype scan = i + 2 + length;
            // The length check above keeps scan within data, so the slice is valid even when it is
            // empty. Any end mark after the scan header is enough.
            return QByteArrayView(data).sliced(scan).lastIndexOf(QByteArrayView("\xFF\xD9")) >= 0;
        }
        i += 2 + length;
    }
    return false;
}

// The leading dot test covers "." and ".." as well as hidden files; the colon test covers Windows
// drive prefixes. A null character would cut the name short once it is passed on as a C string.
bool PicturePackage::isPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(u':') && !name.startsWith(u'.') && !name.contains(QChar(0));
}

namespace {

// Where libarchive's output goes: a file written whole, through QSaveFile.
struct PackageSink {
    explicit PackageSink(const QString& path) : file(path) {}
    QSaveFile file;
    // Result of the latest write, kept so that PicturePackage::write can report the file's own
    // error rather than libarchive's.
    Status status;

    // libarchive's write callback: the number of bytes taken, or -1 to make the running archive
    // call fail. The error is also set on the archive so that errorOf finds it.
    static la_ssize_t write(archive* a, void* self, const void* data, size_t size) {
        auto* sink = static_cast<PackageSink*>(self);
        sink->status = WholeFile::writeAll(sink->file, static_cast<const char*>(data),
                                           static_cast<qint64>(size));
        if (sink->status.ok())
            return static_cast<la_ssize_t>(size);
        archive_set_error(a, EIO, "%s", qUtf8Printable(sink->status.error()));
        return -1;
    }
};

} // namespace

Status PicturePackage::write(const QString& zipPath, const QDir& imgDir, const QStringList& names) {
    // Declared before the archive, so it is destroyed after it: libarchive holds a pointer to the
    // sink, and freeing an archive that is still open may call it again.
    PackageSink sink(zipPath);
    if (Status opened = WholeFile::open(sink.file); !opened)
        return opened;
    // After cancelWriting, commit does not publish anything; it drops the temporary file and
    // leaves a package already at zipPath as it was.
    auto discard = [&sink](const QString& text) {
        sink.file.cancelWriting();
        sink.file.commit();
        return Status::failure(text);
    };
    std::unique_ptr<archive, WriteFree> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    // Stores the names as UTF-8 and flags them so, which keeps read from taking them for GBK.
    archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8");
    // Without this libarchive pads the last block with zeros up to its full block size.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open2(a.get(), &sink, nullptr, &PackageSink::write, nullptr, nullptr) !=
        ARCHIVE_OK)
        return discard(QStringLiteral("无法创建图片包：%1").arg(errorOf(a.get())));
    for (const QString& name : names) {
        QFile file(imgDir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return discard(QStringLiteral("无法读取图片：%1").arg(file.fileName()));
        // The picture is read whole first because the entry's size goes into the header, ahead of
        // the data.
        const QByteArray data = file.readAll();
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                       archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), (kFolder + name).toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), data.size());
        archive_entry_set_mtime(entry.get(), QFileInfo(file).lastModified().toSecsSinceEpoch(), 0);
        // A short count from archive_write_data is a failure too, not only a negative one.
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), data.constData(), data.size()) != data.size())
            return discard(QStringLiteral("写入图片包 %1 失败：%2").arg(zipPath, errorOf(a.get())));
    }
    // Closing writes the ZIP's central directory and flushes what is buffered, so a full disk may
    // show up only here.
    if (archive_write_close(a.get()) != ARCHIVE_OK || !sink.status.ok())
        return discard(
            QStringLiteral("写入图片包 %1 失败：%2")
                .arg(zipPath, sink.status.ok() ? errorOf(a.get()) : sink.status.error()));
    // The archive is freed before the commit, so it cannot call the sink once the file is in
    // place.
    a.reset();
    return WholeFile::commit(sink.file);
}

// All or nothing: the first bad entry fails the call, and the pictures found so far are dropped
// with it.
Result<QMap<QString, QByteArray>> PicturePackage::read(const QString& zipPath) {
    using Failure = Result<QMap<QString, QByteArray>>;
    QMap<QString, QByteArray> found;
    QMap<QString, QByteArray>* pictures = &found;
    const QString package = QFileInfo(zipPath).fileName();
    auto refused = [&package](const QString& reason) {
        return QStringLiteral("图片包 %1 不安全，已拒绝：%2").arg(package, reason);
    };
    std::unique_ptr<archive, ReadFree> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    // Names without the UTF-8 flag come from Chinese Windows tools in the GBK code page.
    archive_read_set_format_option(a.get(), "zip", "hdrcharset", "CP936");
    if (archive_read_open_filename(a.get(), QFile::encodeName(zipPath).constData(), 1 << 16) !=
        ARCHIVE_OK)
        return Failure::failure(QStringLiteral("无法打开图片包：%1").arg(errorOf(a.get())));
    // Unpacked bytes over all entries, held against kMaxPackageBytes.
    qint64 total = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            return found;
        // Warnings pass and the entry is still examined; only results worse than a warning end the
        // reading.
        if (r < ARCHIVE_WARN)
            return Failure::failure(QStringLiteral("图片包已损坏：%1").arg(errorOf(a.get())));
        // A name that cannot be converted comes back null and becomes an empty path, which the
        // checks below refuse.
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString path = utf8 ? QString::fromUtf8(utf8) : QString();
        const auto type = archive_entry_filetype(entry);
        // ZIP tools often store the folder itself as an entry; it holds no data and is skipped.
        if (type == AE_IFDIR && (path == kFolder || path == QStringLiteral("img")))
            continue;
        // A hard link is asked for separately, since its entry need not have a link's file type.
        if (type == AE_IFLNK || archive_entry_hardlink(entry))
            return Failure::failure(refused(QStringLiteral("链接 %1").arg(path)));
        if (type != AE_IFREG)
            return Failure::failure(refused(QStringLiteral("特殊文件 %1").arg(path)));
        // The rest after "img/" must be a plain name: "img/a/b.jpg" leaves "a/b.jpg" and
        // "img/../x" leaves "../x", both refused for the slash.
        if (!path.startsWith(kFolder) || !isPlainName(path.mid(kFolder.size())))
            return Failure::failure(refused(QStringLiteral("路径 %1 不在 img/ 中").arg(path)));
        if (pictures->size() >= kMaxPictures)
            return Failure::failure(refused(QStringLiteral("图片超过 %1 张").arg(kMaxPictures)));
        QByteArray data;
        char block[1 << 16];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), block, sizeof block);
            if (n < 0)
                return Failure::failure(QStringLiteral("图片包已损坏：%1").arg(errorOf(a.get())));
            if (n == 0)
                break;
            total += n;
            // Tested before the append, on bytes really unpacked and not on the size the header
            // claims, so data stays within 20 MB whatever the entry declares.
            if (data.size() + n > kMaxPictureBytes)
                return Failure::failure(
                    refused(QStringLiteral("图片 %1 超过 %2 MB")
                                .arg(path, QString::number(kMaxPictureBytes >> 20))));
            if (total > kMaxPackageBytes)
                return Failure::failure(
                    refused(QStringLiteral("解压后超过 %1 MB").arg(kMaxPackageBytes >> 20)));
            data.append(block, n);
        }
        // When a name occurs twice the later entry replaces the earlier, though the bytes of both
        // count towards total.
        pictures->insert(path.mid(kFolder.size()), data);
    }
}

} // namespace kelvarin::exchange

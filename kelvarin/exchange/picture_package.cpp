#include "picture_package.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace kelvarin::exchange {

namespace {

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

QString errorOf(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("未知错误");
}

const QString kFolder = QStringLiteral("img/");

bool fail(QString* errorText, const QString& text) {
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

QString PicturePackage::packagePathFor(const QString& sheetPath) {
    const QFileInfo sheet(sheetPath);
    return sheet.dir().filePath(sheet.completeBaseName() + QStringLiteral("-图片.zip"));
}

bool PicturePackage::isPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(u':') && !name.startsWith(u'.') && !name.contains(QChar(0));
}

bool PicturePackage::write(const QString& zipPath, const QDir& imgDir, const QStringList& names,
                           QString* errorText) {
    const QString partial = zipPath + QStringLiteral(".part");
    {
        std::unique_ptr<archive, WriteFree> a(archive_write_new());
        archive_write_set_format_zip(a.get());
        archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8");
        if (archive_write_open_filename(a.get(), QFile::encodeName(partial).constData()) !=
            ARCHIVE_OK)
            return fail(errorText, QStringLiteral("无法创建图片包：%1").arg(errorOf(a.get())));
        for (const QString& name : names) {
            QFile file(imgDir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                QFile::remove(partial);
                return fail(errorText, QStringLiteral("无法读取图片：%1").arg(file.fileName()));
            }
            const QByteArray data = file.readAll();
            std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                           archive_entry_free);
            archive_entry_set_pathname_utf8(entry.get(), (kFolder + name).toUtf8().constData());
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(), data.size());
            archive_entry_set_mtime(entry.get(), QFileInfo(file).lastModified().toSecsSinceEpoch(),
                                    0);
            if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
                archive_write_data(a.get(), data.constData(), data.size()) != data.size()) {
                const QString error = errorOf(a.get());
                a.reset();
                QFile::remove(partial);
                return fail(errorText, QStringLiteral("写入图片包失败：%1").arg(error));
            }
        }
        if (archive_write_close(a.get()) != ARCHIVE_OK) {
            const QString error = errorOf(a.get());
            a.reset();
            QFile::remove(partial);
            return fail(errorText, QStringLiteral("写入图片包失败：%1").arg(error));
        }
    }
    QFile::remove(zipPath);
    if (!QFile::rename(partial, zipPath)) {
        QFile::remove(partial);
        return fail(errorText, QStringLiteral("无法写入图片包：%1").arg(zipPath));
    }
    return true;
}

bool PicturePackage::read(const QString& zipPath, QMap<QString, QByteArray>* pictures,
                          QString* errorText) {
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
        return fail(errorText, QStringLiteral("无法打开图片包：%1").arg(errorOf(a.get())));
    qint64 total = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN)
            return fail(errorText, QStringLiteral("图片包已损坏：%1").arg(errorOf(a.get())));
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString path = utf8 ? QString::fromUtf8(utf8) : QString();
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFDIR && (path == kFolder || path == QStringLiteral("img")))
            continue;
        if (type == AE_IFLNK || archive_entry_hardlink(entry))
            return fail(errorText, refused(QStringLiteral("链接 %1").arg(path)));
        if (type != AE_IFREG)
            return fail(errorText, refused(QStringLiteral("特殊文件 %1").arg(path)));
        if (!path.startsWith(kFolder) || !isPlainName(path.mid(kFolder.size())))
            return fail(errorText, refused(QStringLiteral("路径 %1 不在 img/ 中").arg(path)));
        if (pictures->size() >= kMaxPictures)
            return fail(errorText, refused(QStringLiteral("图片超过 %1 张").arg(kMaxPictures)));
        QByteArray data;
        char block[1 << 16];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), block, sizeof block);
            if (n < 0)
                return fail(errorText, QStringLiteral("图片包已损坏：%1").arg(errorOf(a.get())));
            if (n == 0)
                break;
            total += n;
            if (data.size() + n > kMaxPictureBytes)
                return fail(errorText,
                            refused(QStringLiteral("图片 %1 超过 %2 MB")
                                        .arg(path, QString::number(kMaxPictureBytes >> 20))));
            if (total > kMaxPackageBytes)
                return fail(
                    errorText,
                    refused(QStringLiteral("解压后超过 %1 MB").arg(kMaxPackageBytes >> 20)));
            data.append(block, n);
        }
        pictures->insert(path.mid(kFolder.size()), data);
    }
}

} // namespace kelvarin::exchange

/*
 * Turns each write into a full result or a message in the merchant's words. The static helpers
 * share no state: write and copy open a QSaveFile, pass the bytes through writeAll and end in
 * commit, while a failure on the way cancels the file so the target keeps its old content. Each
 * system call is bracketed by errno, cleared before and read right after, and reason turns that
 * number, or failing that the device's own error, into text.
 */
#include "whole_file.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvarin {

namespace {

// 1,048,576 bytes: the most that copy asks for in one read, and the most that one write call is
// handed.
constexpr qint64 kBlockBytes = qint64(1) << 20;

// Gives an empty string for 0 and for codes not listed, which tells reason to ask the device
// instead.
QString systemReason(int errorNumber) {
    switch (errorNumber) {
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("磁盘配额已用完");
#endif
    case EFBIG:
        return QStringLiteral("文件超过了磁盘允许的大小");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被占用");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    default:
        return QString();
    }
}

QString deviceReason(const QIODevice& device) {
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (file) {
        switch (file->error()) {
        case QFileDevice::ResourceError:
            return QStringLiteral("磁盘空间不足或系统资源不够");
        case QFileDevice::PermissionsError:
            return QStringLiteral("没有写入权限");
        case QFileDevice::OpenError:
            return QStringLiteral("无法打开文件");
        case QFileDevice::RenameError:
            return QStringLiteral("无法用新文件替换原文件");
        default:
            break;
        }
    }
    // "Unknown error" is what Qt returns when no error text was set, so it is treated like an
    // empty one.
    const QString text = device.errorString();
    return text.isEmpty() || text == QLatin1String("Unknown error")
               ? QStringLiteral("系统未说明原因")
               : QStringLiteral("系统错误：%1").arg(text);
}

} // namespace

QString WholeFile::reason(const QIODevice& device, int errorNumber) {
    const QString known = systemReason(errorNumber);
    if (!known.isEmpty())
        return known;
    return deviceReason(device);
}

Status WholeFile::writeAll(QIODevice& device, const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        // A successful call need not reset errno, so without this an older failure could be
        // reported as the cause of this one.
        errno = 0;
        const qint64 n = device.write(data + done, std::min(size - done, kBlockBytes));
        // Zero counts as failure too: done would not advance and the loop would never end. A short
        // write is no failure; the next pass starts at data + done.
        if (n <= 0) {
            const int errorNumber = errno;
            return Status::failure(reason(device, errorNumber));
        }
        done += n;
    }
    return Status();
}

Status WholeFile::open(QSaveFile& file) {
    errno = 0;
    if (file.open(QIODevice::WriteOnly))
        return Status();
    const int errorNumber = errno;
    return Status::failure(
        QStringLiteral("无法写入文件 %1：%2").arg(file.fileName(), reason(file, errorNumber)));
}

Status WholeFile::commit(QSaveFile& file) {
    // Qt keeps a buffer: its last part reaches the disk only now.
    errno = 0;
    const bool flushed = file.flush();
    // Saved at once, because the calls that follow may overwrite errno.
    int errorNumber = errno;
    if (!flushed) {
        // The reason is taken before the file is cancelled, since cancelling and committing can
        // change the error the device reports.
        const QString why = reason(file, errorNumber);
        file.cancelWriting();
        file.commit(); // discards the temporary file
        return Status::failure(QStringLiteral("无法写入文件 %1：%2").arg(file.fileName(), why));
    }
    errno = 0;
    if (file.commit())
        return Status();
    errorNumber = errno;
    return Status::failure(
        QStringLiteral("无法写入文件 %1：%2").arg(file.fileName(), reason(file, errorNumber)));
}

Status WholeFile::write(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (Status opened = open(file); !opened)
        return opened;
    if (Status written = writeAll(file, bytes); !written) {
        // After cancelWriting, commit renames nothing and only removes the temporary file, so its
        // result is ignored. The file at path is left as it was.
        file.cancelWriting();
        file.commit();
        return Status::failure(QStringLiteral("无法写入文件 %1：%2").arg(path, written.error()));
    }
    return commit(file);
}

Status WholeFile::copy(const QString& source, const QString& target) {
    QFile in(source);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly)) {
        const int errorNumber = errno;
        return Status::failure(
            QStringLiteral("无法读取文件 %1：%2").arg(source, reason(in, errorNumber)));
    }
    QSaveFile out(target);
    if (Status opened = open(out); !opened)
        return opened;
    QByteArray block;
    for (;;) {
        errno = 0;
        block = in.read(kBlockBytes);
        if (block.isEmpty()) {
            // An empty block means either the end or a failed read. Only the end without an error
            // may lead to commit; otherwise a truncated copy would replace the target.
            if (in.atEnd() && in.error() == QFileDevice::NoError)
                break;
            const int errorNumber = errno;
            out.cancelWriting();
            out.commit();
            return Status::failure(
                QStringLiteral("无法读取文件 %1：%2").arg(source, reason(in, errorNumber)));
        }
        if (Status written = writeAll(out, block); !written) {
            out.cancelWriting();
            out.commit();
            return Status::failure(
                QStringLiteral("无法写入文件 %1：%2").arg(target, written.error()));
        }
    }
    return commit(out);
}

} // namespace kelvarin

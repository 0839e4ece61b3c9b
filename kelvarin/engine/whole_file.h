#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>

class QFileDevice;
class QIODevice;
class QSaveFile;

namespace kelvarin {

// Files written whole or not at all: through a temporary file beside the target that is
// renamed over it only when every byte is on disk (QSaveFile). A write that takes only part
// of the bytes is continued; one that takes none fails with the system's reason, in Chinese.
class WholeFile {
public:
    // Writes bytes as the whole content of path.
    static Status write(const QString& path, const QByteArray& bytes);

    // Copies the file at source to target, in blocks.
    static Status copy(const QString& source, const QString& target);

    // Hands every byte to device, continuing after short writes.
    static Status writeAll(QIODevice& device, const char* data, qint64 size);
    static Status writeAll(QIODevice& device, const QByteArray& bytes) {
        return writeAll(device, bytes.constData(), bytes.size());
    }

    // Opens file for writing; commits it (the rename) or says why not. The file is
    // discarded on failure.
    static Status open(QSaveFile& file);
    static Status commit(QSaveFile& file);

    // Why a file operation failed, in the merchant's words: the system's error code when
    // there is one (errorNumber, errno right after the failing call), else the device's.
    static QString reason(const QIODevice& device, int errorNumber = 0);
};

} // namespace kelvarin

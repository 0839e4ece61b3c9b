#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct archive;

namespace kelvarin::testing {

// Writes ZIP packages for tests and benchmarks with libarchive. Names are stored as
// given, so hostile packages ("../x", "/x", links) can be built as well.
class ZipWriter {
public:
    enum class Compression { Deflate, Store };

    // nameCharset: how names are stored; empty = UTF-8 (flagged), e.g. "CP936" = the way
    // Chinese Windows tools store them, unflagged.
    explicit ZipWriter(const QString& path, Compression compression = Compression::Deflate,
                       const char* nameCharset = nullptr);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void addFile(const QByteArray& name, const QByteArray& data, int perm = 0644);
    // A file of `size` bytes whose content `fill(buffer, offset, length)` produces.
    void addGeneratedFile(const QByteArray& name, qint64 size,
                          const std::function<void(char*, qint64, qint64)>& fill, int perm = 0644);
    void addDirectory(const QByteArray& name);
    void addSymlink(const QByteArray& name, const QByteArray& target);
    bool close(); // false when anything failed

private:
    archive* m_archive;
    bool m_ok = true;
    bool m_closed = false;
};

} // namespace kelvarin::testing

/*
 * Writes zip archives through libarchive, one entry at a time: a header, then the data. One
 * success flag runs through all steps; once it is false, later entries are skipped and close()
 * reports the failure. Closing completes the archive, so the file is to be read only after that.
 */
#include "zip_writer.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <vector>

namespace kelvarin::testing {

namespace {

// The caller owns the entry and has to free it.
archive_entry* newEntry(const QByteArray& name, unsigned type, int perm, qint64 size) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.constData());
    archive_entry_set_filetype(entry, type);
    archive_entry_set_perm(entry, perm);
    archive_entry_set_size(entry, size);
    // A fixed time keeps entries from differing between runs.
    archive_entry_set_mtime(entry, 1700000000, 0);
    return entry;
}

} // namespace

ZipWriter::ZipWriter(const QString& path, Compression compression, const char* nameCharset)
    : m_archive(archive_write_new()) {
    // The format has to be set before its options, and both before the file is opened.
    archive_write_set_format_zip(m_archive);
    if (nameCharset)
        archive_write_set_format_option(m_archive, "zip", "hdrcharset", nameCharset);
    if (compression == Compression::Store)
        archive_write_set_format_option(m_archive, "zip", "compression", "store");
    else
        archive_write_set_format_option(m_archive, "zip", "compression-level", "1");
    m_ok =
        archive_write_open_filename(m_archive, QFile::encodeName(path).constData()) == ARCHIVE_OK;
}

ZipWriter::~ZipWriter() {
    close();
    archive_write_free(m_archive);
}

void ZipWriter::addFile(const QByteArray& name, const QByteArray& data, int perm) {
    addGeneratedFile(
        name, data.size(),
        [&](char* buffer, qint64 offset, qint64 length) {
            std::copy_n(data.constData() + offset, length, buffer);
        },
        perm);
}

// The size goes into the header before any data, so fill has to supply exactly that many bytes,
// piece by piece in rising offsets.
void ZipWriter::addGeneratedFile(const QByteArray& name, qint64 size,
                                 const std::function<void(char*, qint64, qint64)>& fill, int perm) {
    archive_entry* entry = newEntry(name, AE_IFREG, perm, size);
    m_ok = m_ok && archive_write_header(m_archive, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    // Between 1 byte and 1 MiB: a 2.5 MiB file is filled in pieces of 1, 1 and 0.5 MiB, and an
    // empty one skips the loop.
    std::vector<char> buffer(std::clamp<qint64>(size, 1, 1 << 20)); // small files, small buffer
    for (qint64 offset = 0; m_ok && offset < size;) {
        const qint64 length = qMin<qint64>(buffer.size(), size - offset);
        fill(buffer.data(), offset, length);
        m_ok = archive_write_data(m_archive, buffer.data(), length) == length;
        offset += length;
    }
}

void ZipWriter::addDirectory(const QByteArray& name) {
    archive_entry* entry = newEntry(name, AE_IFDIR, 0755, 0);
    m_ok = m_ok && archive_write_header(m_archive, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
}

void ZipWriter::addSymlink(const QByteArray& name, const QByteArray& target) {
    archive_entry* entry = newEntry(name, AE_IFLNK, 0777, 0);
    archive_entry_set_symlink(entry, target.constData());
    m_ok = m_ok && archive_write_header(m_archive, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
}

bool ZipWriter::close() {
    if (m_archive && !m_closed) {
        m_closed = true;
        // The close call stands first so that it runs even after an earlier failure. A second
        // close() just returns the stored result.
        m_ok = archive_write_close(m_archive) == ARCHIVE_OK && m_ok;
    }
    return m_ok;
}

} // namespace kelvarin::testing

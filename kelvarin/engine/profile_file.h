#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kelvarin {

// A Windows-style profile (INI) file: [section] lines and key=value lines.
// Section and key names compare without regard to ASCII letter case, the first
// occurrence of a key wins, and values come back trimmed with one pair of
// surrounding quotes removed, as the Windows profile functions return them.
// Reading accepts UTF-8 (with or without BOM), UTF-16 with BOM, and falls back
// to GB18030 for bytes that are not valid UTF-8. Saving writes UTF-8 through a
// temporary file that replaces the old one only once it is complete.
class ProfileFile {
public:
    static constexpr int kMaxValueLength = 2047;
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    ProfileFile() = default;
    explicit ProfileFile(const QString& path);

    bool exists() const { return m_exists; }
    // Why a file that is there was not read (not a regular file, too large, unreadable);
    // empty when it was read or is missing. Unread, it gives the defaults.
    const QString& problem() const { return m_problem; }
    // Removes what interrupted saves of the file at path left beside it.
    static void removeLeftoverSaves(const QString& path);
    const QString& path() const { return m_path; }

    // The value under [section] key, cut to kMaxValueLength characters, or
    // defaultValue when the file, the section or the key is missing.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // Decimal, or hexadecimal after "0x"/"0X" when longer than two characters;
    // anything that is not a valid 32-bit integer yields defaultValue.
    qint32 readInt(const QString& section, const QString& key, qint32 defaultValue) const;
    // An integer: 0 is false, any other integer true; no integer yields defaultValue.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInt(const QString& section, const QString& key, qint32 value);
    void writeBool(const QString& section, const QString& key, bool value);

    // Writes the whole file atomically. On failure the file on disk is unchanged
    // and errorText (when given) says why.
    bool save(QString* errorText = nullptr) const;

    bool hasKey(const QString& section, const QString& key) const;

    // A 32-bit integer as readInt reads it; nullopt when text is none.
    static std::optional<qint32> toInt(const QString& text);
    static qint32 parseInt(const QString& text, qint32 defaultValue);
    static QString decode(const QByteArray& bytes);

private:
    struct Line {
        QString text;    // the line as read, or as composed by a write
        QString section; // lower-cased section this line belongs to
        QString key;     // lower-cased key when this is a key line
    };
    const Line* findKey(const QString& section, const QString& key) const;
    static QString encodeValue(const QString& value);

    QString m_path;
    bool m_exists = false;
    QString m_problem;
    QList<Line> m_lines;
};

} // namespace kelvarin

/*
 * Loads an INI file into a list of lines, answers lookups from that list and writes it back. The
 * constructor decodes the bytes once and tags each line with its lower-cased section and key;
 * later reads and writes work on these tags without going to the disk. Comments, blank lines and
 * lines without a key stay in the list as text, so a save carries them along in order. The integer
 * and boolean accessors go through the string ones, which keeps quoting and trimming in one place.
 * A write changes memory only, until save is called.
 */
#include "profile_file.h"

#include "whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace kelvarin {

namespace {

QString unquote(QString value) {
    value = value.trimmed();
    // The size test keeps a lone quote character, which both starts and ends with itself. What is
    // inside the quotes is not trimmed again, so quoted outer spaces survive.
    if (value.size() >= 2 && ((value.startsWith('"') && value.endsWith('"')) ||
                              (value.startsWith('\'') && value.endsWith('\''))))
        value = value.mid(1, value.size() - 2);
    return value;
}

// Text after the bracket is allowed: "[main] note" still opens a section.
bool isSectionLine(const QString& trimmed) {
    return trimmed.startsWith('[') && trimmed.contains(']');
}

} // namespace

QString ProfileFile::decode(const QByteArray& bytes) {
    // The marks are tested first and cut off, or the first line would not start with its "[".
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringConverter::Utf16LE);
        return d.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringConverter::Utf16BE);
        return d.decode(bytes.mid(2));
    }
    // Stateless makes a character cut off at the end of the bytes count as an error instead of
    // being held for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    if (gb.isValid())
        return gb.decode(bytes);
    // Without a GB18030 codec, invalid bytes become replacement characters and the valid text is
    // kept.
    return QString::fromUtf8(bytes);
}

ProfileFile::ProfileFile(const QString& path) : m_path(path) {
    // Only a regular file of a sensible size is read: a link to a device would never end,
    // a pipe would block the program's start for good.
    const QFileInfo info(path);
    // A missing file is no problem to report: m_problem stays empty and each read gives its
    // default.
    if (!info.exists())
        return;
    if (!info.isFile()) {
        m_problem = QStringLiteral("不是普通文件");
        return;
    }
    if (info.size() > kMaxFileBytes) {
        m_problem = QStringLiteral("文件大于 1 MB");
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_problem = file.errorString();
        return;
    }
    m_exists = true;
    const QString text = decode(file.read(kMaxFileBytes));
    QString section;
    for (QString raw : text.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        Line line{raw, QString(), QString()};
        const QString trimmed = raw.trimmed();
        if (isSectionLine(trimmed)) {
            // "[ Main ] x" gives "main": the part up to the first "]", trimmed and lower-cased.
            section = trimmed.mid(1, trimmed.indexOf(']') - 1).trimmed().toLower();
            line.section = section;
        } else {
            line.section = section;
            // Only the first "=" splits, and one in first place makes no key. Section lines keep
            // an empty key even when they contain "=".
            const int eq = raw.indexOf('=');
            if (eq > 0 && !trimmed.startsWith(';'))
                line.key = raw.left(eq).trimmed().toLower();
        }
        m_lines.append(line);
    }
    // A final newline leaves one empty line behind; it is not content.
    if (!m_lines.isEmpty() && m_lines.last().text.isEmpty())
        m_lines.removeLast();
}

const ProfileFile::Line* ProfileFile::findKey(const QString& section, const QString& key) const {
    const QString s = section.toLower(), k = key.toLower();
    // Section, comment and other keyless lines have an empty key; skipping them keeps a lookup of
    // an empty name from matching one.
    for (const Line& line : m_lines)
        if (!line.key.isEmpty() && line.key == k && line.section == s)
            return &line;
    return nullptr;
}

QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    const Line* line = findKey(section, key);
    if (!line)
        return defaultValue.left(kMaxValueLength);
    // The value is cut from the raw line, so its letter case is kept, and "a=b=c" yields "b=c".
    const QString value = unquote(line->text.mid(line->text.indexOf('=') + 1));
    return value.left(kMaxValueLength);
}

std::optional<qint32> ProfileFile::toInt(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    if (t.size() > 2 && (t.startsWith("0x") || t.startsWith("0X"))) {
        // Hexadecimal covers the full 32 bits: 0xFFFFFFFF reads as -1.
        const QString digits = t.mid(2);
        // A sign is accepted only in decimal: "-5" is read, "0x+5" is not.
        if (digits.startsWith('+') || digits.startsWith('-'))
            return std::nullopt;
        const quint32 v = digits.toUInt(&ok, 16);
        return ok ? std::optional<qint32>(static_cast<qint32>(v)) : std::nullopt;
    }
    const qint32 v = t.toInt(&ok, 10);
    return ok ? std::optional<qint32>(v) : std::nullopt;
}

qint32 ProfileFile::parseInt(const QString& text, qint32 defaultValue) {
    return toInt(text).value_or(defaultValue);
}

bool ProfileFile::hasKey(const QString& section, const QString& key) const {
    return findKey(section, key) != nullptr;
}

qint32 ProfileFile::readInt(const QString& section, const QString& key, qint32 defaultValue) const {
    const Line* line = findKey(section, key);
    return line ? parseInt(readString(section, key, QString()), defaultValue) : defaultValue;
}

bool ProfileFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    return readInt(section, key, defaultValue ? 1 : 0) != 0;
}

QString ProfileFile::encodeValue(const QString& value) {
    // A profile line cannot hold a line break; the readers would cut the value there.
    QString v = value;
    // The pair goes first, so that a Windows line break becomes one space and not two.
    v.replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
    // Quotes keep outer spaces and outer quote pairs through the trimming read.
    const bool needsQuotes = v != v.trimmed() || unquote(v) != v;
    return needsQuotes ? '"' + v + '"' : v;
}

// An existing key is replaced where it stands, at its first occurrence, the one findKey returns. A
// new key goes after the last non-blank line of its section, so blank lines before the next
// section stay below it.
void ProfileFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString s = section.toLower(), k = key.toLower();
    const QString text = key + '=' + encodeValue(value);
    int lastOfSection = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        Line& line = m_lines[i];
        if (line.section != s)
            continue;
        if (line.key == k) {
            line.text = text;
            return;
        }
        if (!line.text.trimmed().isEmpty())
            lastOfSection = i;
    }
    if (lastOfSection < 0) {
        // The blank separator is tagged with the section above it, as it would be if the file were
        // read again.
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
            m_lines.append({QString(), m_lines.last().section, QString()});
        m_lines.append({'[' + section + ']', s, QString()});
        lastOfSection = m_lines.size() - 1;
    }
    m_lines.insert(lastOfSection + 1, {text, s, k});
}

void ProfileFile::writeInt(const QString& section, const QString& key, qint32 value) {
    writeString(section, key, QString::number(value));
}

void ProfileFile::writeBool(const QString& section, const QString& key, bool value) {
    writeInt(section, key, value ? 1 : 0);
}

void ProfileFile::removeLeftoverSaves(const QString& path) {
    // A save cut short leaves its temporary file, named after the file and six characters.
    const QFileInfo info(path);
    // The name is escaped so its dot matches only a dot. The wildcard listing is broader than this
    // pattern: for shop.ini it also finds shop.ini.old, which stays.
    const QString pattern =
        QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}");
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(pattern));
    QDir dir = info.dir();
    const QStringList names = dir.entryList({info.fileName() + QStringLiteral(".*")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (leftover.match(name).hasMatch())
            dir.remove(name);
}

// The result is UTF-8 without a mark and with CRLF endings, whatever encoding and endings were
// read. Leftovers are cleared before the new write starts, and errorText is touched only on
// failure.
bool ProfileFile::save(QString* errorText) const {
    removeLeftoverSaves(m_path);
    QString text;
    for (const Line& line : m_lines)
        text += line.text + "\r\n";
    // Whole or not at all, every short write continued; a failure says why in Chinese.
    const Status written = WholeFile::write(m_path, text.toUtf8());
    if (!written && errorText)
        *errorText = written.error();
    return written.ok();
}

} // namespace kelvarin

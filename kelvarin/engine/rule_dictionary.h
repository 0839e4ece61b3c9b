#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kelvarin {

// The five rule fields as the dictionary keeps them.
struct RuleFields {
    QString matchType;
    QString replyText;
    QString pictureFile;
    QString emojiIndex;
    QString action;
};

// The in-memory rule library: sKey -> "sType###sReply###sReplyImg###bigEmm###sAction".
// Each entry also remembers the row's sort value and id, so that matching can try
// rules by priority: larger sort first, ties by smaller id.
class RuleDictionary {
public:
    struct Entry {
        QString key;
        QString value;
        qint32 sort = 0;
        qint64 id = 0;
    };

    static QString joinValue(const RuleFields& fields);
    // Whether a field text reads back in its own place: one that holds "###" or ends in "#"
    // moves a "#" (or more) into the fields after it.
    static bool staysInPlace(const QString& fieldText);
    // Splits a value at "###", keeping empty fields; missing fields read as empty.
    static RuleFields splitValue(const QString& value);

    void insertOrReplace(const QString& key, const QString& value, qint32 sort, qint64 id);
    void remove(const QString& key);
    void clear();

    int size() const { return m_entries.size(); }
    bool contains(const QString& key) const { return m_entries.contains(key); }
    QString value(const QString& key) const;

    // Entries in matching order: sort descending, then id ascending.
    QVector<const Entry*> entriesInPriorityOrder() const;

    // Raised by every change, so that derived indexes know when to rebuild.
    quint64 revision() const { return m_revision; }

private:
    QHash<QString, Entry> m_entries;
    quint64 m_revision = 0;
};

} // namespace kelvarin

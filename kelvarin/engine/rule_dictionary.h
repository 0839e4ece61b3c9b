#pragma once

#include <QHash>
#include <QObject>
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

    bool operator==(const RuleFields& o) const {
        return matchType == o.matchType && replyText == o.replyText &&
               pictureFile == o.pictureFile && emojiIndex == o.emojiIndex && action == o.action;
    }
};

// The in-memory rule library: the keyword text (sKey) and the shop it is kept for (sShop) ->
// the rule's five fields as they read back from the store. Each entry also remembers the row's
// sort value and id, so that matching can try rules by priority: larger sort first, ties by
// smaller id. A rule kept for one shop and a rule of the same keywords for every shop are two
// entries; the key and shop arguments below name one of them (shop empty: every shop).
class RuleDictionary : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString key;
        RuleFields fields;
        qint32 sort = 0;
        qint64 id = 0;
        QString shop; // trimmed sShop: empty for every shop
    };
    // The entries by key. Implicitly shared: a copy taken for another thread costs nothing
    // and is not touched by later changes to the dictionary.
    using Entries = QHash<QString, Entry>;

    // Whether a is tried before b: larger sort first, then smaller id.
    static bool triedBefore(const Entry& a, const Entry& b) {
        return a.sort != b.sort ? a.sort > b.sort : a.id < b.id;
    }
    // Pointers into entries, in matching order.
    static QVector<const Entry*> inPriorityOrder(const Entries& entries);

    // Where the entry of keywords kept for shop is filed.
    static QString slotOf(const QString& keywords, const QString& shop);

    void insertOrReplace(const QString& key, const RuleFields& fields, qint32 sort, qint64 id,
                         const QString& shop = QString());
    void remove(const QString& key, const QString& shop = QString());
    void clear();
    // All entries at once, as one change.
    void replaceAll(Entries entries);

    int size() const { return m_entries.size(); }
    bool contains(const QString& key, const QString& shop = QString()) const {
        return m_entries.contains(slotOf(key, shop));
    }
    // The fields of the entry for key; all empty when there is none.
    RuleFields fields(const QString& key, const QString& shop = QString()) const;

    // Entries in matching order: sort descending, then id ascending.
    QVector<const Entry*> entriesInPriorityOrder() const { return inPriorityOrder(m_entries); }
    // The entries as they are now, to be read on another thread.
    Entries snapshot() const { return m_entries; }

    // Raised by every change, so that derived indexes know when to rebuild.
    quint64 revision() const { return m_revision; }

signals:
    // Emitted after every change.
    void changed();

private:
    void bump();

    Entries m_entries;
    quint64 m_revision = 0;
};

} // namespace kelvarin

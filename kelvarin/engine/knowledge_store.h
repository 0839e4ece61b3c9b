#pragma once

#include "buyer_intents.h"
#include "knowledge_entry.h"
#include "knowledge_index.h"
#include "knowledge_text.h"
#include "result.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace kelvarin {

// The shop's knowledge base in data.db, in tables of its own beside rules: knowledge (the
// entries), knowledge_synonyms (the editable synonym groups), knowledge_search, a full-text
// index (SQLite FTS5, trigram tokenizer) derived from the two and rebuilt from them at will,
// and knowledge_meta (the form the index was written in).
// Lookups are local: no network, no account.
class KnowledgeStore : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultThreshold = 0.54;
    static constexpr double kAmbiguityMargin = 0.04;
    static constexpr int kMaxQuestions = 64; // phrasings per entry

    explicit KnowledgeStore(const QString& databasePath, QObject* parent = nullptr);
    ~KnowledgeStore() override;

    // Opens the database (created when missing) and creates the knowledge tables when they are
    // missing; the synonym table starts with the built-in groups. Other tables are not touched.
    // Fails when this system's SQLite has no FTS5 trigram tokenizer.
    Status open();
    bool isOpen() const { return m_open; }

    Result<QVector<KnowledgeEntry>> entries() const;
    std::optional<KnowledgeEntry> entry(qint64 id) const;
    // Entries whose last valid day lies before today: never answered, listed for the merchant.
    Result<QVector<KnowledgeEntry>> expiredEntries(const QDate& today = QDate::currentDate()) const;
    int count() const;

    // Checks entry and stores it as a new row; its id is ignored. The new id.
    Result<qint64> addEntry(const KnowledgeEntry& entry);
    Status updateEntry(const KnowledgeEntry& entry);
    Status removeEntry(qint64 id);
    // Stores entries as new rows, after removing every entry when replace is set: all or nothing.
    Status importEntries(const QVector<KnowledgeEntry>& entries, bool replace);

    // Why entry cannot be stored, in the merchant's words; empty when it can.
    static QString problemWith(const KnowledgeEntry& entry);

    QStringList synonymGroups() const { return m_synonymGroups; }
    // Replaces the synonym groups ("运费/邮费/包邮" each) and re-indexes every entry.
    Status setSynonymGroups(const QStringList& groups);

    double threshold() const { return m_threshold; }
    void setThreshold(double threshold) { m_threshold = threshold; }

    // The entries for question that apply to goodsId (empty: no goods in the conversation, only
    // entries for every goods) and are valid today, best first, at most limit.
    QVector<KnowledgeHit> rank(const QString& question, const QString& goodsId = QString(),
                               int limit = 5, const QDate& today = QDate::currentDate()) const;
    // The answer for question: the best entry when its score reaches the threshold and no other
    // entry with another answer for the same goods comes within kAmbiguityMargin of it.
    std::optional<KnowledgeHit> lookup(const QString& question, const QString& goodsId = QString(),
                                       const QDate& today = QDate::currentDate()) const;
    // Two answers of the same scope nearly as likely, first and second of hits: the buyer's words
    // do not tell which one they asked for, and a wrong answer sent word for word is worse than
    // none.
    static bool isAmbiguous(const QVector<KnowledgeHit>& hits);

    // The intent of the table all shops share (BuyerIntents) that question most likely asks,
    // and how close it comes to it; no name when it asks none clearly.
    struct SharedIntent {
        QString name;
        double closeness = 0;
    };
    SharedIntent askedIntent(const QString& question) const;

signals:
    void knowledgeChanged();

private:
    Status indexEntry(const KnowledgeEntry& entry);
    Status rebuildIndex();
    Status loadSynonyms() const;
    Status followTextForm();
    // Another connection (the page of the running program, a command) committed: the
    // synonyms and the index in memory are read again.
    void followOtherWriters() const;
    void loadIndex() const;
    Status inTransaction(const std::function<Status()>& work);
    Status failClosed() const;

    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_open = false;
    double m_threshold = kDefaultThreshold;
    mutable QStringList m_synonymGroups;
    mutable KnowledgeText m_text;
    mutable qint64 m_dataVersion = -1;
    // The phrasings in memory for ranking; read again after a change.
    mutable KnowledgeIndex m_index;
    mutable std::unique_ptr<BuyerIntents> m_intents;
    mutable QStringList m_intentsFolded; // the synonym groups m_intents folds by
    mutable QHash<QString, AskedIntent> m_intentOfPhrasings; // an entry's phrasings -> intent
    mutable bool m_indexStale = true;
};

} // namespace kelvarin

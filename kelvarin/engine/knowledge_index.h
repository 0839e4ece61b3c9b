#pragma once

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kelvarin {

// The knowledge base's phrasings held in memory for ranking: for every piece (pair or single
// character of a normalized text) the phrasings and entries that hold it. A lookup touches only
// the postings of the buyer's own pieces, so every entry sharing a piece is weighed, with no cut
// on the number of candidates, and in well under a millisecond at ten thousand entries.
class KnowledgeIndex {
public:
    struct Match {
        qint64 entryId = 0;
        double score = 0; // 0 to 1
        QString phrase;   // the entry's nearest phrasing, normalized
    };

    void clear();
    // phrases and answer normalized as KnowledgeText does; call finish() after the last.
    void addEntry(qint64 id, const QStringList& goodsIds, const QDate& validUntil,
                  const QStringList& phrases, const QString& answer);
    void finish();
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Entries that apply to goodsId (empty: only entries for every goods) and are valid on
    // today, best first, at most limit.
    QVector<Match> rank(const QString& normalizedQuestion, const QString& goodsId, int limit,
                        const QDate& today) const;

private:
    struct Entry {
        qint64 id = 0;
        QStringList goodsIds;
        QDate validUntil;
        int firstPhrase = 0;
        int phraseCount = 0;
    };
    struct Phrase {
        int entry = 0; // index into m_entries
        QString text;
        QStringList pieces;
        double norm = 0; // sum of its pieces' weights
    };
    double weight(const QString& piece) const;

    QVector<Entry> m_entries;
    QVector<Phrase> m_phrases;
    QHash<QString, QVector<int>> m_phrasesWith; // piece -> phrasings holding it
    QHash<QString, QVector<int>> m_entriesWith; // piece -> entries whose phrasings hold it
    QHash<QString, QVector<int>> m_answersWith; // piece -> entries whose answer holds it
    QHash<QString, double> m_weights;
    double m_documents = 1;
    mutable QVector<double> m_phraseShared; // per phrasing, zero between lookups
    mutable QVector<double> m_entryShared;  // per entry, zero between lookups
};

} // namespace kelvarin

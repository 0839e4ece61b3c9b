#pragma once

#include "knowledge_confidence.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kelvarin {

// An intent of the table all shops share (BuyerIntents) and how close a text comes to it;
// intent -1: none.
struct AskedIntent {
    int intent = -1;
    double closeness = 0;
};

// The knowledge base's phrasings held in memory for ranking: for every piece (pair or single
// character of a normalized text) the phrasings and entries that hold it. A lookup touches only
// the postings of the buyer's own pieces, so every entry sharing a piece is weighed, with no cut
// on the number of candidates, and in well under a millisecond at ten thousand entries.
class KnowledgeIndex {
public:
    // The closest entries weighed against each other for their confidence.
    static constexpr int kCandidates = 8;
    struct Match {
        qint64 entryId = 0;
        double score = 0;           // the confidence that it answers the question, 0 to 1
        QString phrase;             // the entry's nearest phrasing, normalized
        KnowledgeEvidence evidence; // what the confidence was reckoned from
    };

    void clear();
    // phrases and answer normalized as KnowledgeText does; call finish() after the last.
    // intent: the shared intent the entry's phrasings ask, with how clearly they ask it.
    void addEntry(qint64 id, const QStringList& goodsIds, const QDate& validUntil,
                  const QStringList& phrases, const QString& answer,
                  const AskedIntent& intent = AskedIntent());
    void finish();
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Entries that apply to goodsId (empty: only entries for every goods) and are valid on
    // today, the most likely answer first, at most limit (and at most kCandidates).
    // intents: the shared intents the question likely asks, the likeliest first.
    QVector<Match> rank(const QString& normalizedQuestion, const QString& goodsId, int limit,
                        const QDate& today, const QVector<AskedIntent>& intents = {}) const;

private:
    struct Entry {
        qint64 id = 0;
        QStringList goodsIds;
        QDate validUntil;
        int firstPhrase = 0;
        int phraseCount = 0;
        int frames =
            0; // what its phrasings ask for and its answer tells (a time, a price, a place)
        int intent = -1;
        double intentStrength = 0;
        QString answer; // normalized
    };
    struct Phrase {
        int entry = 0; // index into m_entries
        QString text;
        QStringList pieces;
        double norm = 0; // sum of its pieces' weights
        int length = 0;  // characters
    };
    double weight(const QString& piece) const;

    QVector<Entry> m_entries;
    QHash<int, QVector<int>> m_entriesOfIntent; // shared intent -> entries asking it
    QVector<Phrase> m_phrases;
    QHash<QString, QVector<int>> m_phrasesWith; // piece -> phrasings holding it
    QHash<QString, QVector<int>> m_entriesWith; // piece -> entries whose phrasings hold it
    QHash<QString, QVector<int>> m_answersWith; // piece -> entries whose answer holds it
    QHash<QString, double> m_weights;
    double m_documents = 1;
    mutable QVector<double> m_phraseShared; // per phrasing, zero between lookups
    mutable QVector<double> m_entryShared;  // per entry, zero between lookups
    mutable QVector<double> m_answerShared; // per entry, zero between lookups
};

} // namespace kelvarin

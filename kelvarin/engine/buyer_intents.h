#pragma once

#include "knowledge_index.h"
#include "knowledge_text.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kelvarin {

// The intents buyers of every shop share ("ship_time", "refund_time", "return_address", ...),
// each with dozens of buyer questions from many trades (":/knowledge/buyer_intents.json"). A
// merchant writes two or three phrasings of an entry; the table knows many more ways of asking
// the same thing, and it knows the intents a shop has no entry for: a question that clearly asks
// one of those is not answered by an entry that merely shares its words.
class BuyerIntents {
public:
    using Table = QVector<QPair<QString, QStringList>>; // intent, its buyer questions

    // Below this closeness a text asks no intent of the table clearly enough for the table's
    // questions to speak for it.
    static constexpr double kClearIntent = 0.45;

    static const Table& builtInTable();

    // The table folded by text, the shop's own rules (synonyms included), as buyers' words are.
    explicit BuyerIntents(const KnowledgeText& text, const Table& table = builtInTable());

    int count() const { return int(m_names.size()); }
    QString name(int intent) const { return m_names.value(intent); }

    // The intents a normalized question most likely asks, the likeliest first.
    QVector<AskedIntent> rank(const QString& normalized, int limit = 3) const;
    // The intent that the normalized phrasings of one entry ask, and how clearly (the mean
    // closeness of its phrasings to it); intent -1 when they do not clearly ask one.
    AskedIntent intentOf(const QStringList& normalizedPhrasings) const;

private:
    QStringList m_names;
    KnowledgeIndex m_index;
};

} // namespace kelvarin

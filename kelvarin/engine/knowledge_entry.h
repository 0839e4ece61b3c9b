#pragma once

#include "knowledge_confidence.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace kelvarin {

// One answer of the shop's knowledge base and the ways buyers ask for it.
struct KnowledgeEntry {
    qint64 id = 0;
    QStringList questions; // phrasings of one question
    QString answer;        // sent word for word
    QString picture;       // a file name in img/, optional
    QStringList goodsIds;  // empty: every goods
    QString stage;         // "售前", "售中", "售后" or ""
    QDate validUntil;      // the last day the answer holds; null: no end

    bool isExpiredOn(const QDate& today) const {
        return validUntil.isValid() && validUntil < today;
    }
    bool appliesTo(const QString& goodsId) const {
        return goodsIds.isEmpty() || (!goodsId.isEmpty() && goodsIds.contains(goodsId));
    }
};

// The stage tags an entry may carry.
inline QStringList knowledgeStages() {
    return {QStringLiteral("售前"), QStringLiteral("售中"), QStringLiteral("售后")};
}

// A ranked answer to a buyer's question: the entry, how sure the knowledge base is that it
// answers the question (0 to 1), its nearest phrasing and what the score was reckoned from.
struct KnowledgeHit {
    KnowledgeEntry entry;
    double score = 0;
    QString matchedQuestion;
    KnowledgeEvidence evidence;
};

} // namespace kelvarin

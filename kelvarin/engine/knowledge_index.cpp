#include "knowledge_index.h"

#include "knowledge_text.h"

#include <QScopeGuard>
#include <QtMath>
#include <algorithm>

namespace kelvarin {

namespace {

// Single characters count for less than pairs: a pair is most often a word.
constexpr double kCharacterWeight = 0.5;
// What a buyer's piece found only in an entry's answer counts for, beside one found in its
// phrasings: the answer names the subject ("破洞", "顺丰") in words the phrasings may lack.
constexpr double kAnswerWeight = 0.5;
// A pair of the buyer's that no phrasing holds: often two words' edges, but as often a word the
// shop has no answer about (香港, 蚊帐), so it counts, at less than a known pair.
constexpr double kUnknownPairWeight = 0.3;
// Pronouns and grammar that questions of every kind carry.
const QString kFunctionCharacters = QStringLiteral("的了是我你您们个都也还就这那");
// Of two equally close answers the one written for this goods comes first.
constexpr double kGoodsBonus = 0.05;
// A single character held by more than this share of the phrasings (and by more than a small
// base's handful) is common: alone it does not make an entry a candidate. Pairs always do.
constexpr double kCommonShare = 0.05;
constexpr int kFewPhrasings = 100;
// What a generic piece ("可以", "什么", "能") counts for beside a piece of the same rarity.
constexpr double kGenericWeight = 0.25;
// What a name of goods counts for beside a piece of the same rarity.
constexpr double kGoodsNameWeight = 0.5;

// "有没有睡袋", "抱枕有吗": a buyer asking whether the shop has a thing.
constexpr QChar kHave = QChar(0x6709); // 有
// What the score keeps when the thing asked for holds a character the shop never wrote.
constexpr double kUnheardThingFactor = 0.7;
// The highest score of a question that is not one of the phrasings word for word.
constexpr double kBelowExact = 0.99;

// The words after the 有 that opens a part of the question, or before the 有 that closes it;
// empty when the question does not ask for a thing.
QString thingAskedFor(const QString& normalized) {
    const QStringList words = normalized.split(KnowledgeText::kBreak, Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        if (words[i].startsWith(kHave)) {
            QStringList rest = words.mid(i);
            rest[0].remove(0, 1);
            return rest.join(KnowledgeText::kBreak).trimmed();
        }
    }
    if (normalized.endsWith(kHave))
        return normalized.chopped(1).trimmed();
    return QString();
}

bool holds(const QVector<int>& sorted, int value) {
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

} // namespace

void KnowledgeIndex::clear() {
    m_entries.clear();
    m_phrases.clear();
    m_phrasesWith.clear();
    m_entriesWith.clear();
    m_answersWith.clear();
    m_weights.clear();
    m_documents = 1;
}

void KnowledgeIndex::addEntry(qint64 id, const QStringList& goodsIds, const QDate& validUntil,
                              const QStringList& phrases, const QString& answer) {
    const int index = m_entries.size();
    Entry e{id, goodsIds, validUntil, int(m_phrases.size()), 0};
    QSet<QString> asked;
    for (const QString& text : phrases) {
        if (text.isEmpty())
            continue;
        Phrase p{index, text, KnowledgeText::pieces(text), 0};
        for (const QString& piece : p.pieces) {
            m_phrasesWith[piece].append(int(m_phrases.size()));
            if (!asked.contains(piece)) {
                asked.insert(piece);
                m_entriesWith[piece].append(index);
            }
        }
        m_phrases.append(p);
        ++e.phraseCount;
    }
    for (const QString& piece : KnowledgeText::pieces(answer))
        m_answersWith[piece].append(index);
    m_entries.append(e);
}

void KnowledgeIndex::finish() {
    m_documents = qMax(1, int(m_phrases.size()));
    m_weights.clear();
    for (auto it = m_phrasesWith.cbegin(); it != m_phrasesWith.cend(); ++it) {
        const double idf = qLn(1.0 + m_documents / it.value().size());
        const double kind = (it.key().size() == 1 ? kCharacterWeight : 1.0) *
                            (KnowledgeText::isGeneric(it.key()) ? kGenericWeight : 1.0) *
                            (KnowledgeText::namesGoods(it.key()) ? kGoodsNameWeight : 1.0);
        m_weights.insert(it.key(), idf * idf * kind);
    }
    for (Phrase& p : m_phrases) {
        p.norm = 0;
        for (const QString& piece : p.pieces)
            p.norm += m_weights.value(piece);
    }
}

// Rarer pieces say more: inverse document frequency over the phrasings, squared as in a cosine.
// A piece of the buyer's that no phrasing holds weighs as the rarest: it is something the shop
// has no answer about (凉 in "有没有凉席"), unless it is a pair across a function character.
double KnowledgeIndex::weight(const QString& piece) const {
    const auto it = m_weights.constFind(piece);
    if (it != m_weights.constEnd())
        return *it;
    if (KnowledgeText::isGeneric(piece))
        return 0;
    if (piece.size() > 1) {
        // A pair with a function character in it straddles two words.
        for (const QChar c : piece) {
            if (kFunctionCharacters.contains(c))
                return 0;
        }
    }
    const double idf = qLn(1.0 + m_documents);
    return idf * idf * (piece.size() > 1 ? kUnknownPairWeight : kCharacterWeight) *
           (KnowledgeText::namesGoods(piece) ? kGoodsNameWeight : 1.0);
}

QVector<KnowledgeIndex::Match> KnowledgeIndex::rank(const QString& normalizedQuestion,
                                                    const QString& goodsId, int limit,
                                                    const QDate& today) const {
    QVector<Match> matches;
    const QStringList queryPieces = KnowledgeText::pieces(normalizedQuestion);
    if (queryPieces.isEmpty() || limit <= 0)
        return matches;

    // Scratch sums, reset through the lists of what was touched.
    m_phraseShared.resize(m_phrases.size());
    m_entryShared.resize(m_entries.size());
    QVector<int> touched; // entries
    double queryNorm = 0;
    // Rare pieces first: they bring the candidates. A piece held by many phrasings only adds to
    // candidates already found, unless nothing rarer found any; a piece only in an answer never
    // brings one (the entry must share something with a phrasing to be close at all).
    QVector<QPair<int, QString>> known; // phrasings holding it, piece
    for (const QString& piece : queryPieces) {
        const double w = weight(piece);
        queryNorm += w;
        if (w > 0)
            known.append({int(m_phrasesWith.value(piece).size()), piece});
    }
    std::sort(known.begin(), known.end());
    const int common = qMax(kFewPhrasings, int(m_documents * kCommonShare));
    for (const auto& [df, piece] : known) {
        const auto phrases = m_phrasesWith.constFind(piece);
        if (phrases == m_phrasesWith.constEnd())
            continue;
        const double w = weight(piece);
        const bool bringsCandidates = piece.size() > 1 || df <= common || touched.isEmpty();
        for (int e : *m_entriesWith.constFind(piece)) {
            if (m_entryShared[e] == 0) {
                if (!bringsCandidates)
                    continue;
                touched.append(e);
            }
            m_entryShared[e] += w;
        }
        for (int p : *phrases) {
            if (m_entryShared[m_phrases[p].entry] > 0)
                m_phraseShared[p] += w;
        }
    }
    for (const auto& [df, piece] : known) {
        const auto answers = m_answersWith.constFind(piece);
        if (answers == m_answersWith.constEnd())
            continue;
        static const QVector<int> kNone;
        const auto asked = m_entriesWith.constFind(piece);
        const QVector<int>& inQuestions = asked == m_entriesWith.constEnd() ? kNone : *asked;
        const double w = kAnswerWeight * weight(piece);
        for (int e : *answers) {
            if (m_entryShared[e] > 0 && !holds(inQuestions, e))
                m_entryShared[e] += w;
        }
    }
    const auto reset = qScopeGuard([&] {
        for (int e : touched) {
            m_entryShared[e] = 0;
            const Entry& entry = m_entries[e];
            std::fill_n(m_phraseShared.begin() + entry.firstPhrase, entry.phraseCount, 0.0);
        }
    });
    if (queryNorm <= 0)
        return matches;
    // A thing of which the shop's phrasings and answers never wrote a character is a thing
    // no entry is about, however close the rest of the question comes.
    bool asksForUnheardThing = false;
    for (const QString& piece : KnowledgeText::pieces(thingAskedFor(normalizedQuestion))) {
        if (piece.size() != 2 || weight(piece) <= 0 || m_weights.contains(piece))
            continue;
        for (const QChar c : piece) {
            const QString character(c);
            if (!m_phrasesWith.contains(character) && !m_answersWith.contains(character) &&
                !KnowledgeText::isGeneric(character))
                asksForUnheardThing = true;
        }
    }

    // An entry is as close as its nearest phrasing, measured both ways: how much of that
    // phrasing the buyer said, and how much of what the buyer said the entry holds (buyers mix
    // the wordings of several phrasings).
    struct Scored {
        int entry;
        int phrase;
        double score;
        double order;
    };
    QVector<Scored> scored;
    scored.reserve(touched.size());
    for (int index : touched) {
        const Entry& e = m_entries[index];
        if (e.validUntil.isValid() && e.validUntil < today)
            continue;
        const bool forGoods = !e.goodsIds.isEmpty();
        if (forGoods && (goodsId.isEmpty() || !e.goodsIds.contains(goodsId)))
            continue;
        int nearest = -1;
        double phraseCoverage = 0;
        for (int p = e.firstPhrase; p < e.firstPhrase + e.phraseCount; ++p) {
            const double norm = m_phrases[p].norm;
            const double c = norm > 0 ? m_phraseShared[p] / norm : 0;
            if (nearest < 0 || c > phraseCoverage) {
                nearest = p;
                phraseCoverage = c;
            }
        }
        if (nearest < 0 || phraseCoverage <= 0)
            continue;
        // Only the very words of a phrasing score 1: a threshold of 100 % sends nothing else.
        const double ceiling = m_phrases[nearest].text == normalizedQuestion ? 1.0 : kBelowExact;
        const double score =
            qMin(ceiling, qSqrt(phraseCoverage * m_entryShared[index] / queryNorm)) *
            (asksForUnheardThing ? kUnheardThingFactor : 1.0);
        scored.append({index, nearest, score, score + (forGoods ? kGoodsBonus : 0)});
    }
    std::sort(scored.begin(), scored.end(), [this](const Scored& a, const Scored& b) {
        return a.order != b.order ? a.order > b.order
                                  : m_entries[a.entry].id < m_entries[b.entry].id;
    });
    for (const Scored& s : scored) {
        if (matches.size() >= limit)
            break;
        matches.append({m_entries[s.entry].id, s.score, m_phrases[s.phrase].text});
    }
    return matches;
}

} // namespace kelvarin

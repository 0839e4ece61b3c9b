#include "knowledge_index.h"

#include "knowledge_text.h"

#include <QScopeGuard>
#include <QtMath>
#include <algorithm>

namespace kelvarin {

namespace {

// What a buyer's piece found only in an entry's answer counts for, beside one found in its
// phrasings: the answer names the subject ("破洞", "顺丰") in words the phrasings may lack, and
// its words are the shop's own.
constexpr double kAnswerWeight = 1.0;
// What a piece of the buyer's that no phrasing holds counts for, beside the rarest known piece.
// A pair is often two words' edges, but as often a word the shop has no answer about (香港,
// 蚊帐); a single character the shop never wrote is more often a new thing than chatter.
constexpr double kUnknownPairWeight = 0.5;
constexpr double kUnknownCharacterWeight = 0.8;
// Pronouns and grammar that questions of every kind carry.
const QString kFunctionCharacters = QStringLiteral("的了是我你您们个都也还就这那");
// Of two equally close answers the one written for this goods comes first.
constexpr double kGoodsBonus = 0.05;
// A single character held by more than this share of the phrasings (and by more than a small
// base's handful) is common: alone it does not make an entry a candidate. Pairs always do.
constexpr double kCommonShare = 0.05;
constexpr int kFewPhrasings = 100;
// What a generic piece ("可以", "什么", "能") counts for beside a piece of the same rarity.
constexpr double kGenericWeight = 0.4;
// What a name of goods counts for beside a piece of the same rarity: buyers name the goods in
// questions of every kind.
constexpr double kGoodsNameWeight = 0.25;

// "有没有睡袋", "抱枕有吗": a buyer asking whether the shop has a thing.
constexpr QChar kHave = QChar(0x6709); // 有
// What the score keeps when the thing asked for holds a character the shop never wrote.
constexpr double kUnheardThingFactor = 0.7;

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
    m_entriesOfIntent.clear();
    m_phrases.clear();
    m_phrasesWith.clear();
    m_entriesWith.clear();
    m_answersWith.clear();
    m_weights.clear();
    m_documents = 1;
}

void KnowledgeIndex::addEntry(qint64 id, const QStringList& goodsIds, const QDate& validUntil,
                              const QStringList& phrases, const QString& answer,
                              const AskedIntent& intent) {
    const int index = m_entries.size();
    Entry e;
    e.id = id;
    e.goodsIds = goodsIds;
    e.validUntil = validUntil;
    e.firstPhrase = int(m_phrases.size());
    e.intent = intent.intent;
    e.intentStrength = intent.closeness;
    if (intent.intent >= 0)
        m_entriesOfIntent[intent.intent].append(index);
    QSet<QString> asked;
    for (const QString& text : phrases) {
        if (text.isEmpty())
            continue;
        Phrase p{index, text, KnowledgeText::pieces(text), 0,
                 int(QString(text).remove(KnowledgeText::kBreak).size())};
        e.frames |= KnowledgeText::askedFrames(text);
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
    e.frames |= KnowledgeText::toldFrames(answer);
    e.answer = answer;
    m_entries.append(e);
}

void KnowledgeIndex::finish() {
    m_documents = qMax(1, int(m_entries.size()));
    m_weights.clear();
    for (auto it = m_entriesWith.cbegin(); it != m_entriesWith.cend(); ++it) {
        const double idf = qLn(1.0 + m_documents / it.value().size());
        const double kind = (KnowledgeText::isGeneric(it.key()) ? kGenericWeight : 1.0) *
                            (KnowledgeText::namesGoods(it.key()) ? kGoodsNameWeight : 1.0);
        m_weights.insert(it.key(), idf * idf * kind);
    }
    for (Phrase& p : m_phrases) {
        p.norm = 0;
        for (const QString& piece : p.pieces)
            p.norm += m_weights.value(piece);
    }
}

// Rarer pieces say more: inverse document frequency over the shop's entries, squared as in a
// cosine. Counted by entry, not by phrasing, so that a piece all phrasings of one entry repeat
// still marks that entry, while one that many entries share ("发货", "颜色") weighs little; a
// single character is held by more entries than a pair and so weighs less by itself.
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
    return idf * idf * (piece.size() > 1 ? kUnknownPairWeight : kUnknownCharacterWeight) *
           (KnowledgeText::namesGoods(piece) ? kGoodsNameWeight : 1.0);
}

QVector<KnowledgeIndex::Match> KnowledgeIndex::rank(const QString& normalizedQuestion,
                                                    const QString& goodsId, int limit,
                                                    const QDate& today,
                                                    const QVector<AskedIntent>& intents) const {
    QVector<Match> matches;
    const QStringList queryPieces = KnowledgeText::pieces(normalizedQuestion);
    if (queryPieces.isEmpty() || limit <= 0)
        return matches;

    // Scratch sums, reset through the lists of what was touched.
    m_phraseShared.resize(m_phrases.size());
    m_entryShared.resize(m_entries.size());
    m_answerShared.resize(m_entries.size());
    QVector<int> touched; // entries
    double queryNorm = 0;
    double unheard = 0; // weight of the buyer's pieces that no phrasing holds
    // Rare pieces first: they bring the candidates. A piece held by many phrasings only adds to
    // candidates already found, unless nothing rarer found any; a piece only in an answer never
    // brings one (the entry must share something with a phrasing to be close at all).
    QVector<QPair<int, QString>> known; // phrasings holding it, piece
    for (const QString& piece : queryPieces) {
        const double w = weight(piece);
        queryNorm += w;
        if (w > 0 && !m_phrasesWith.contains(piece))
            unheard += w;
        if (w > 0)
            known.append({int(m_phrasesWith.value(piece).size()), piece});
    }
    std::sort(known.begin(), known.end());
    const int common = qMax(kFewPhrasings, int(m_phrases.size() * kCommonShare));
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
            if (m_entryShared[e] > 0 && !holds(inQuestions, e)) {
                m_entryShared[e] += w;
                m_answerShared[e] += w;
            }
        }
    }
    // The entries of the intent the buyer most likely asks are weighed too, however few of the
    // buyer's words their own phrasings hold.
    const AskedIntent topIntent = intents.isEmpty() ? AskedIntent{} : intents.first();
    if (topIntent.intent >= 0) {
        for (int e : m_entriesOfIntent.value(topIntent.intent)) {
            if (m_entryShared[e] == 0) // not yet touched
                touched.append(e);
        }
    }
    const auto reset = qScopeGuard([&] {
        for (int e : touched) {
            m_entryShared[e] = 0;
            m_answerShared[e] = 0;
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
        double order;
        KnowledgeEvidence evidence;
        double confidence;
    };
    // Buyers name the goods they look at in questions of every kind ("这个床单会不会掉色"): a name
    // of goods an entry does not hold is not held against it.
    QVector<QPair<QString, double>> goodsNamed;
    for (const QString& piece : queryPieces) {
        if (KnowledgeText::namesGoods(piece) && weight(piece) > 0)
            goodsNamed.append({piece, weight(piece)});
    }
    auto entryHolds = [this](int entry, const QString& piece) {
        for (const auto* postings : {&m_entriesWith, &m_answersWith}) {
            const auto it = postings->constFind(piece);
            if (it != postings->constEnd() && holds(*it, entry))
                return true;
        }
        return false;
    };
    const int questionLength =
        int(QString(normalizedQuestion).remove(KnowledgeText::kBreak).size());
    const int questionFrames = KnowledgeText::askedFrames(normalizedQuestion);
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
        const bool ofAskedIntent = e.intent >= 0 && e.intent == topIntent.intent;
        if (nearest < 0 || (phraseCoverage <= 0 && !ofAskedIntent))
            continue;
        KnowledgeEvidence ev;
        ev.phraseCoverage = phraseCoverage;
        double goodsNotHeld = 0;
        for (const auto& [piece, w] : goodsNamed) {
            if (!entryHolds(index, piece))
                goodsNotHeld += w;
        }
        ev.questionCoverage = m_entryShared[index] / qMax(1e-9, queryNorm - goodsNotHeld);
        ev.closeness =
            qMin(KnowledgeConfidence::kBelowExact, qSqrt(ev.phraseCoverage * ev.questionCoverage)) *
            (asksForUnheardThing ? kUnheardThingFactor : 1.0);
        ev.phraseShare = m_phraseShared[nearest] / queryNorm;
        ev.answerShare = m_answerShared[index] / queryNorm;
        ev.unheardShare = unheard / queryNorm;
        ev.asksOtherFrame = (questionFrames & ~e.frames) != 0;
        ev.asksUnheardThing = asksForUnheardThing;
        ev.questionLength = questionLength;
        ev.phraseLength = m_phrases[nearest].length;
        ev.forGoods = forGoods;
        ev.exact = m_phrases[nearest].text == normalizedQuestion;
        ev.intentStrength = e.intentStrength;
        for (const AskedIntent& a : intents) {
            if (a.intent == e.intent && e.intent >= 0)
                ev.intentCloseness = a.closeness;
        }
        ev.intentLead = topIntent.closeness - ev.intentCloseness;
        ev.intentFirst = ofAskedIntent;
        ev.unheldIntent = topIntent.intent >= 0 && !m_entriesOfIntent.contains(topIntent.intent)
                              ? topIntent.closeness
                              : 0;
        scored.append({index, nearest, ev.closeness + (forGoods ? kGoodsBonus : 0), ev, 0});
    }
    // Of two as likely, the one written for this goods comes first, then the older.
    auto before = [this](double a, double b, const Scored& x, const Scored& y) {
        if (a != b)
            return a > b;
        if (x.evidence.forGoods != y.evidence.forGoods)
            return x.evidence.forGoods;
        return m_entries[x.entry].id < m_entries[y.entry].id;
    };
    // The closest few are weighed against each other: how far the first leads says how clearly
    // the buyer asked for it.
    std::sort(scored.begin(), scored.end(),
              [&](const Scored& a, const Scored& b) { return before(a.order, b.order, a, b); });
    if (scored.size() > kCandidates)
        scored.resize(kCandidates);
    for (int i = 0; i < scored.size(); ++i) {
        // Against the closest other candidate that says something else: two entries with the
        // same answer do not compete.
        double other = 0;
        for (int j = 0; j < scored.size(); ++j) {
            if (j != i && m_entries[scored[j].entry].answer != m_entries[scored[i].entry].answer) {
                other = scored[j].evidence.closeness;
                break;
            }
        }
        scored[i].evidence.lead = scored[i].evidence.closeness - other;
        scored[i].confidence = KnowledgeConfidence::of(scored[i].evidence);
    }
    std::sort(scored.begin(), scored.end(), [&](const Scored& a, const Scored& b) {
        return before(a.confidence, b.confidence, a, b);
    });
    for (const Scored& s : scored) {
        if (matches.size() >= limit)
            break;
        matches.append({m_entries[s.entry].id, s.confidence, m_phrases[s.phrase].text, s.evidence});
    }
    return matches;
}

} // namespace kelvarin

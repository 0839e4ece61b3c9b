#include "buyer_intents.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvarin {

namespace {

// Below this mean closeness an entry's phrasings ask no intent of the table clearly enough
// for the table's questions to speak for it.
constexpr double kClearIntent = 0.45;

} // namespace

const BuyerIntents::Table& BuyerIntents::builtInTable() {
    static const Table table = [] {
        Table t;
        QFile f(QStringLiteral(":/knowledge/buyer_intents.json"));
        if (!f.open(QIODevice::ReadOnly))
            return t;
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
            const QJsonObject o = v.toObject();
            QStringList questions;
            for (const QJsonValue& q : o.value(QStringLiteral("questions")).toArray())
                questions << q.toString();
            t.append({o.value(QStringLiteral("intent")).toString(), questions});
        }
        return t;
    }();
    return table;
}

BuyerIntents::BuyerIntents(const KnowledgeText& text, const Table& table) {
    for (const auto& [name, questions] : table) {
        QStringList phrases;
        for (const QString& q : questions)
            phrases << text.normalize(q);
        m_index.addEntry(m_names.size(), {}, QDate(), phrases, QString());
        m_names << name;
    }
    m_index.finish();
}

QVector<AskedIntent> BuyerIntents::rank(const QString& normalized, int limit) const {
    QVector<AskedIntent> out;
    QVector<KnowledgeIndex::Match> matches =
        m_index.rank(normalized, QString(), KnowledgeIndex::kCandidates, QDate());
    // By closeness alone: the confidence model weighs a shop's entries, not the table's.
    std::stable_sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
        return a.evidence.closeness > b.evidence.closeness;
    });
    for (const KnowledgeIndex::Match& m : matches) {
        if (out.size() >= limit)
            break;
        out.append({int(m.entryId), m.evidence.closeness});
    }
    return out;
}

AskedIntent BuyerIntents::intentOf(const QStringList& normalizedPhrasings) const {
    QHash<int, double> votes;
    int asked = 0;
    for (const QString& p : normalizedPhrasings) {
        if (p.isEmpty())
            continue;
        ++asked;
        const QVector<AskedIntent> top = rank(p, 1);
        if (!top.isEmpty())
            votes[top.first().intent] += top.first().closeness;
    }
    AskedIntent best;
    for (auto it = votes.cbegin(); it != votes.cend(); ++it) {
        if (it.value() > best.closeness)
            best = {it.key(), it.value()};
    }
    if (asked == 0 || best.closeness / asked < kClearIntent)
        return {};
    return {best.intent, best.closeness / asked};
}

} // namespace kelvarin

#include "buyer_intents.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvarin {

namespace {

// What the closeness of an intent keeps when its questions never ask what the buyer asks for.
constexpr double kOtherFrame = 0.7;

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
    // By closeness alone (the confidence model weighs a shop's entries, not the table's), less
    // for an intent whose questions never ask what this one asks for (a time of arrival, a
    // price, a place).
    for (const KnowledgeIndex::Match& m :
         m_index.rank(normalized, QString(), KnowledgeIndex::kCandidates, QDate()))
        out.append({int(m.entryId),
                    m.evidence.closeness * (m.evidence.asksOtherFrame ? kOtherFrame : 1.0)});
    std::stable_sort(out.begin(), out.end(), [](const AskedIntent& a, const AskedIntent& b) {
        return a.closeness > b.closeness;
    });
    if (out.size() > limit)
        out.resize(limit);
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

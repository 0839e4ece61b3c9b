#pragma once

// The sample shop's knowledge base and buyer questions (tests/data/knowledge), loaded into a
// store and scored: shared by the quality test and the benchmark.

#include "knowledge_store.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace kelvarin::test {

struct EvalQuestion {
    QString expectedKey; // empty: the shop has no answer for it
    QString goodsId;
    QString text;
};

struct EvalResult {
    int answerable = 0;
    int answeredRight = 0; // top-1 at or above the threshold is the expected entry
    int answeredWrong = 0; // answered with another entry
    int unanswerable = 0;
    int unanswerableAnswered = 0; // something was answered where nothing should be
    QStringList failures;         // for reading when a floor is missed

    double rightRate() const { return answerable ? double(answeredRight) / answerable : 0; }
    double wrongOnUnanswerableRate() const {
        return unanswerable ? double(unanswerableAnswered) / unanswerable : 0;
    }
};

inline QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    for (const QString& l : QString::fromUtf8(f.readAll()).split('\n')) {
        if (!l.trimmed().isEmpty())
            lines << l;
    }
    return lines;
}

// Entries of shop_entries.json stored into store; the entry id of each key.
inline QHash<QString, qint64> loadSampleShop(KnowledgeStore& store, const QString& dataDir) {
    QHash<QString, qint64> ids;
    QFile f(dataDir + "/shop_entries.json");
    if (!f.open(QIODevice::ReadOnly))
        return ids;
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        KnowledgeEntry e;
        for (const QJsonValue& q : o["questions"].toArray())
            e.questions << q.toString();
        for (const QJsonValue& g : o["goods"].toArray())
            e.goodsIds << g.toString();
        e.answer = o["answer"].toString();
        e.stage = o["stage"].toString();
        const Result<qint64> id = store.addEntry(e);
        if (id)
            ids.insert(o["key"].toString(), id.value());
    }
    return ids;
}

// answerable.txt: key, goods id (may be empty) and question, tab-separated;
// unanswerable.txt: one question a line. The held-out set ("heldout_" before both names) is
// never tuned on: it shows whether a change helps beyond the questions it was made for.
inline QVector<EvalQuestion> loadQuestions(const QString& dataDir,
                                           const QString& prefix = QString()) {
    QVector<EvalQuestion> questions;
    for (const QString& line : readLines(dataDir + "/" + prefix + "answerable.txt")) {
        const QStringList f = line.split('\t');
        if (f.size() == 3)
            questions.append({f[0], f[1], f[2]});
    }
    for (const QString& line : readLines(dataDir + "/" + prefix + "unanswerable.txt"))
        questions.append({QString(), QString(), line.trimmed()});
    return questions;
}

// The further shops beside the sample shop: every folder of dataDir with entries of its own,
// each in another trade (clothing, phone accessories, snacks), written apart from the scoring
// and never tuned on one by one.
inline QStringList otherShops(const QString& dataDir) {
    QStringList shops;
    const QDir dir(dataDir);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFile::exists(dir.filePath(name + "/shop_entries.json")))
            shops << dir.filePath(name);
    }
    return shops;
}

inline EvalResult evaluate(const KnowledgeStore& store, const QHash<QString, qint64>& ids,
                           const QVector<EvalQuestion>& questions) {
    EvalResult r;
    for (const EvalQuestion& q : questions) {
        const std::optional<KnowledgeHit> hit = store.lookup(q.text, q.goodsId);
        const QString got = hit ? ids.key(hit->entry.id) : QString();
        const QVector<KnowledgeHit> nearest = store.rank(q.text, q.goodsId, 1);
        const QString shown =
            QStringLiteral("%1 -> %2 (nearest %3 %4) expected %5")
                .arg(q.text, got.isEmpty() ? QStringLiteral("-") : got,
                     nearest.isEmpty() ? QStringLiteral("-") : ids.key(nearest[0].entry.id))
                .arg(nearest.isEmpty() ? 0 : nearest[0].score, 0, 'f', 2)
                .arg(q.expectedKey.isEmpty() ? QStringLiteral("-") : q.expectedKey);
        if (q.expectedKey.isEmpty()) {
            ++r.unanswerable;
            if (hit) {
                ++r.unanswerableAnswered;
                r.failures << shown;
            }
        } else {
            ++r.answerable;
            if (got == q.expectedKey) {
                ++r.answeredRight;
            } else {
                if (hit)
                    ++r.answeredWrong;
                r.failures << shown;
            }
        }
    }
    return r;
}

} // namespace kelvarin::test

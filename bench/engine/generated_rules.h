#pragma once

// Generated rule libraries for the engine's benchmarks: contains and exact rules of 1-5
// keywords of 2-8 Chinese characters, written to a data.db as the editors would.

#include "reply.h"
#include "reply_notation.h"
#include "rule_store.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace kelvarin::bench {

constexpr char16_t kRuleAlphabet = 0x4E00; // rules draw from 3000 characters from here
constexpr int kRuleAlphabetSize = 3000;

struct RuleRow {
    QString type, key, reply;
    int sort;
};

class RuleGenerator {
public:
    explicit RuleGenerator(unsigned seed) : m_rng(seed) {}

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    QString text(int length, char16_t first, int alphabetSize) {
        QString s;
        s.reserve(length);
        for (int i = 0; i < length; ++i)
            s += QChar(char16_t(first + pick(0, alphabetSize - 1)));
        return s;
    }

    RuleRow rule() {
        QStringList keywords;
        for (int i = pick(1, 5); i > 0; --i)
            keywords << text(pick(2, 8), kRuleAlphabet, kRuleAlphabetSize);
        const QString type = pick(0, 9) < 7 ? QStringLiteral("包含") : kTypeExact;
        return RuleRow{type, keywords.join('#'), text(pick(10, 60), kRuleAlphabet, 500),
                       pick(1, 999)};
    }

private:
    std::mt19937 m_rng;
};

// Writes rows (ids from 1 in this order) into a new data.db at path; exits on failure.
inline void writeRulesDatabase(const QString& path, const std::vector<RuleRow>& rows) {
    const QString connection = QStringLiteral("bench-writer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(path);
        if (!db.open()) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
            std::exit(1);
        }
        RuleStore::ensureRulesTable(db);
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare("insert into rules (sType, sKey, sReply, sReplyImg, sShop, sort, sAction, "
                       "sTime, bigEmm) values (?, ?, ?, NULL, NULL, ?, NULL, ?, NULL)");
        for (const RuleRow& row : rows) {
            insert.addBindValue(row.type);
            insert.addBindValue(row.key);
            insert.addBindValue(row.reply);
            insert.addBindValue(row.sort);
            insert.addBindValue(QStringLiteral("2024-06-11 10:00:00"));
            insert.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace kelvarin::bench

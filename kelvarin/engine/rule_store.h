#pragma once

#include "rule_dictionary.h"

#include <QObject>
#include <QSqlDatabase>
#include <QVector>
#include <optional>

namespace kelvarin {

// One row of the table rules, NULL texts read as empty.
struct Rule {
    qint64 id = 0;
    QString matchType;   // sType: "包含" or "精准"
    QString keywords;    // sKey: one keyword or several joined by "#"
    QString replyText;   // sReply: line breaks stored as backslash and "n"
    QString pictureFile; // sReplyImg: a file name in img/
    QString shop;        // sShop: the id of the one shop it answers in, empty for all
    qint32 priority = 0; // sort: larger answers first
    QString action;      // sAction: "", "收藏" or "转移"
    QString createdAt;   // sTime
    QString emojiIndex;  // bigEmm: the big emoji's panel index

    RuleFields fields() const {
        return RuleFields{matchType, replyText, pictureFile, emojiIndex, action};
    }
};

// What saving rule does to a dictionary: the entry of its keyword text before the change
// (a changed rule's previousKeywords) goes, then the rule's own entry goes in.
// The five texts of a row as the library reads them back (see fieldStaysInPlace).
RuleFields fieldsAsStored(const RuleFields& columns);

void putSavedRule(RuleDictionary& dictionary, const Rule& rule,
                  const std::optional<QString>& previousKeywords = std::nullopt,
                  const QString& previousShop = QString());

// The rule library in data.db: the only place that speaks SQL to it. Every change keeps
// the rule dictionary in step and is announced by rulesChanged().
class RuleStore : public QObject {
    Q_OBJECT
public:
    explicit RuleStore(const QString& databasePath, QObject* parent = nullptr);
    ~RuleStore() override;

    // Opens the database (created empty when missing), creates the table rules when the
    // database has none, and fills the dictionary. False with errorText on failure; the
    // dictionary then stays empty and every other call fails.
    bool open(QString* errorText = nullptr);
    bool isOpen() const { return m_open; }
    QSqlDatabase database() const { return m_db; }
    // The folder of data.db: the rule library's pictures live in its img folder.
    QString libraryFolder() const;

    // The rules as the matcher tries them: priority descending, then id ascending.
    QVector<Rule> rules(QString* errorText = nullptr) const;
    std::optional<Rule> rule(qint64 id) const;
    int count() const;

    // Every write refuses a rule whose keywords have an empty part or whose field texts would
    // not read back in their places (validateStoredForm), with the reason in errorText.
    //
    // Stores rule as a new row (its id is ignored) stamped with createdAt when given, the
    // current time otherwise. The new id, or 0 on failure.
    qint64 addRule(const Rule& rule, QString* errorText = nullptr);
    // Writes the editable fields of rule over the row with its id.
    bool updateRule(const Rule& rule, QString* errorText = nullptr);
    bool removeRule(qint64 id, QString* errorText = nullptr);
    bool removeAllRules(QString* errorText = nullptr);
    // Removes the rows removeIds and stores newRules as new rows, in their order, as one
    // transaction: all of it or, on any failure, nothing. The dictionary is read again and
    // rulesChanged() raised once.
    bool replaceRules(const QVector<qint64>& removeIds, const QVector<Rule>& newRules,
                      QString* errorText = nullptr);

    // The first "#"-separated part of keywordText (as typed) that some stored keyword text
    // contains, "" for an empty part; nullopt when no part is in use or on error (errorText
    // set then).
    std::optional<QString> firstKeywordInUse(const QString& keywordText,
                                             QString* errorText = nullptr) const;

    // What the matcher reads: keyword text -> the rule's fields, one entry per keyword text
    // (of two rows with the same text the one tried last wins).
    const RuleDictionary& dictionary() const { return m_dictionary; }
    // Reads every row into the dictionary again.
    bool reloadDictionary(QString* errorText = nullptr);

    static void ensureRulesTable(QSqlDatabase db);

signals:
    void rulesChanged();

private:
    bool failClosed(QString* errorText) const;

    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_open = false;
    RuleDictionary m_dictionary;
};

} // namespace kelvarin

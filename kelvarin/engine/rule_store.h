#pragma once

#include "rule_dictionary.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QVariant>

namespace kelvarin {

// One row of the table rules, NULL texts read as empty.
struct RuleRow {
    qint64 id = 0;
    QString sType;
    QString sKey;
    QString sReply;
    QString sReplyImg;
    QString sShop;
    qint32 sort = 0;
    QString sAction;
    QString sTime;
    QString bigEmm;

    RuleFields fields() const { return RuleFields{sType, sReply, sReplyImg, bigEmm, sAction}; }
};

// The rule query: a statement over rules whose current result the rule list shows.
// Opening replaces the result; executing a statement that returns no rows closes it.
class RuleQuery {
public:
    explicit RuleQuery(QSqlDatabase db);

    static inline const QString kAllBySortDesc =
        QStringLiteral("select * from rules order by sort DESC");
    static inline const QString kAll = QStringLiteral("select * from rules");

    // Runs a select with positionally bound values and holds its rows.
    bool open(const QString& sql, const QVariantList& binds = {}, QString* errorText = nullptr);
    // Runs a statement with positionally bound values; the held result is closed.
    bool exec(const QString& sql, const QVariantList& binds = {}, QString* errorText = nullptr,
              QVariant* lastInsertId = nullptr);
    void close();
    // Runs the last opened select again (after a statement closed it).
    bool reopen(QString* errorText = nullptr);

    bool isOpen() const { return m_open; }
    // Rows held, all fetched; 0 when closed.
    int recordCount();
    RuleRow row(int index) const;
    QSqlQueryModel* model() { return &m_model; }

private:
    QSqlDatabase m_db;
    QSqlQueryModel m_model;
    bool m_open = false;
    QString m_openedSql; // the select last opened, with its values
    QVariantList m_openedBinds;
};

// Owns the connection to data.db and the rule query.
class TDataModule1 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule1(const QString& databasePath, QObject* parent = nullptr);
    ~TDataModule1() override;

    // Opens the database (created empty when missing), creates the table rules when the
    // database has none, and opens the rule query. False with errorText on failure.
    bool DataModuleCreate(QString* errorText);

    QSqlDatabase FDConnection1() const { return m_db; }
    RuleQuery& FDQuery1() { return *m_query; }

    // Fills dictionary from every row, highest sort first; a later row with the same
    // sKey replaces an earlier one.
    bool fillDictionary(RuleDictionary& dictionary, QString* errorText = nullptr);

    static void ensureRulesTable(QSqlDatabase db);

private:
    QString m_connectionName;
    QSqlDatabase m_db;
    std::unique_ptr<RuleQuery> m_query;
};

} // namespace kelvarin

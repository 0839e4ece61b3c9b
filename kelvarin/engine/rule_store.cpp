#include "rule_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace kelvarin {

namespace {

bool bindAndRun(QSqlQuery& q, const QString& sql, const QVariantList& binds, QString* errorText) {
    if (!q.prepare(sql)) {
        if (errorText)
            *errorText = q.lastError().text();
        return false;
    }
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        if (errorText)
            *errorText = q.lastError().text();
        return false;
    }
    return true;
}

QString text(const QSqlRecord& r, const char* name) {
    const QVariant v = r.value(QLatin1String(name));
    return v.isNull() ? QString() : v.toString();
}

RuleRow rowFrom(const QSqlRecord& r) {
    RuleRow row;
    row.id = r.value("id").toLongLong();
    row.sType = text(r, "sType");
    row.sKey = text(r, "sKey");
    row.sReply = text(r, "sReply");
    row.sReplyImg = text(r, "sReplyImg");
    row.sShop = text(r, "sShop");
    row.sort = r.value("sort").toInt();
    row.sAction = text(r, "sAction");
    row.sTime = text(r, "sTime");
    row.bigEmm = text(r, "bigEmm");
    return row;
}

} // namespace

RuleQuery::RuleQuery(QSqlDatabase db) : m_db(db) {}

bool RuleQuery::open(const QString& sql, const QVariantList& binds, QString* errorText) {
    QSqlQuery q(m_db);
    if (!bindAndRun(q, sql, binds, errorText)) {
        close();
        return false;
    }
    m_model.setQuery(std::move(q));
    while (m_model.canFetchMore())
        m_model.fetchMore();
    m_open = true;
    m_openedSql = sql;
    m_openedBinds = binds;
    return true;
}

bool RuleQuery::reopen(QString* errorText) {
    if (m_openedSql.isEmpty())
        return false;
    const QString sql = m_openedSql;
    const QVariantList binds = m_openedBinds;
    return open(sql, binds, errorText);
}

bool RuleQuery::exec(const QString& sql, const QVariantList& binds, QString* errorText,
                     QVariant* lastInsertId) {
    close();
    QSqlQuery q(m_db);
    if (!bindAndRun(q, sql, binds, errorText))
        return false;
    if (lastInsertId)
        *lastInsertId = q.lastInsertId();
    return true;
}

void RuleQuery::close() {
    m_model.clear();
    m_open = false;
}

int RuleQuery::recordCount() {
    if (!m_open)
        return 0;
    while (m_model.canFetchMore())
        m_model.fetchMore();
    return m_model.rowCount();
}

RuleRow RuleQuery::row(int index) const {
    return rowFrom(m_model.record(index));
}

TDataModule1::TDataModule1(const QString& databasePath, QObject* parent)
    : QObject(parent),
      m_connectionName("rules-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    m_db = QSqlDatabase::addDatabase("QSQLITE", m_connectionName);
    m_db.setDatabaseName(databasePath);
    m_query = std::make_unique<RuleQuery>(m_db);
}

TDataModule1::~TDataModule1() {
    m_query.reset();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void TDataModule1::ensureRulesTable(QSqlDatabase db) {
    QSqlQuery q(db);
    q.exec("CREATE TABLE IF NOT EXISTS rules ("
           "id INTEGER PRIMARY KEY AUTOINCREMENT, sType TEXT NOT NULL, sKey TEXT NOT NULL, "
           "sReply TEXT, sReplyImg TEXT, sShop TEXT, sort INTEGER, sAction TEXT, sTime TEXT, "
           "bigEmm TEXT)");
}

bool TDataModule1::DataModuleCreate(QString* errorText) {
    if (!m_db.open()) {
        if (errorText)
            *errorText = m_db.lastError().text();
        return false;
    }
    // Only a database without the table gets one; anything else is left as found.
    QSqlQuery probe(m_db);
    if (!probe.exec("select count(*) from sqlite_master")) {
        if (errorText)
            *errorText = probe.lastError().text();
        return false;
    }
    if (!m_db.tables().contains("rules", Qt::CaseInsensitive))
        ensureRulesTable(m_db);
    return m_query->open(RuleQuery::kAllBySortDesc, {}, errorText);
}

bool TDataModule1::fillDictionary(RuleDictionary& dictionary, QString* errorText) {
    // The rows the rule query fetched when it was opened, highest sort first.
    if (!m_query->isOpen()) {
        if (errorText)
            *errorText = QStringLiteral("rule query is not open");
        return false;
    }
    QSqlQueryModel* model = m_query->model();
    const int rows = m_query->recordCount();
    const QSqlRecord rec = model->record();
    const int iId = rec.indexOf("id"), iType = rec.indexOf("sType"), iKey = rec.indexOf("sKey"),
              iReply = rec.indexOf("sReply"), iImg = rec.indexOf("sReplyImg"),
              iEmm = rec.indexOf("bigEmm"), iAction = rec.indexOf("sAction"),
              iSort = rec.indexOf("sort");
    for (int row = 0; row < rows; ++row) {
        auto value = [&](int column) {
            return column < 0 ? QVariant() : model->data(model->index(row, column));
        };
        auto field = [&](int column) { return value(column).toString(); };
        const RuleFields f{field(iType), field(iReply), field(iImg), field(iEmm), field(iAction)};
        dictionary.insertOrReplace(field(iKey), RuleDictionary::joinValue(f), value(iSort).toInt(),
                                   value(iId).toLongLong());
    }
    return true;
}

} // namespace kelvarin

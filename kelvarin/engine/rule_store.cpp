#include "rule_store.h"

#include "rule_validator.h"
#include "sql_query.h"
#include "text_split.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace kelvarin {

namespace {

const QString kColumns =
    QStringLiteral("id,sType,sKey,sReply,sReplyImg,sShop,sort,sAction,sTime,bigEmm");

QString text(const QSqlQuery& q, int column) {
    const QVariant v = q.value(column);
    return v.isNull() ? QString() : v.toString();
}

// In the order of kColumns.
Rule ruleFrom(const QSqlQuery& q) {
    Rule r;
    r.id = q.value(0).toLongLong();
    r.matchType = text(q, 1);
    r.keywords = text(q, 2);
    r.replyText = text(q, 3);
    r.pictureFile = text(q, 4);
    r.shop = text(q, 5);
    r.priority = q.value(6).toInt();
    r.action = text(q, 7);
    r.createdAt = text(q, 8);
    r.emojiIndex = text(q, 9);
    return r;
}

// Texts are stored as empty text, never NULL, as a quoted literal would store them.
QVariant stored(const QString& value) {
    return QVariant(value.isNull() ? QStringLiteral("") : value);
}

// A rule for every shop keeps sShop NULL, as rows have always had it.
QVariant shopValue(const QString& shop) {
    const QString id = shop.trimmed();
    return id.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(id);
}

// The editable columns in the order both the insert and the update name them:
// sType, sKey, sReply, sReplyImg, sort, bigEmm, sAction, sShop.
QVariantList editableValues(const Rule& rule) {
    return {stored(rule.matchType),   stored(rule.keywords),   stored(rule.replyText),
            stored(rule.pictureFile), rule.priority,           stored(rule.emojiIndex),
            stored(rule.action),      shopValue(rule.shop)};
}

// A rule whose keywords or fields would not read back as written is never stored.
bool readsBackAsWritten(const Rule& rule, QString* errorText) {
    const Status form = validateStoredForm(rule.fields(), rule.keywords);
    if (!form && errorText)
        *errorText = form.error();
    return form.ok();
}

QString now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

RuleFields fieldsAsStored(const RuleFields& columns) {
    const QString* const texts[] = {&columns.matchType, &columns.replyText, &columns.pictureFile,
                                    &columns.emojiIndex, &columns.action};
    bool shifts = false;
    for (const QString* t : texts)
        shifts = shifts || (t->contains(u'#') && !fieldStaysInPlace(*t));
    if (!shifts)
        return columns;
    // The library has always kept a rule as its five texts joined by "###" and read them back
    // by position; a rule stored before the editor refused such texts reads back shifted.
    const QString joined = columns.matchType + "###" + columns.replyText + "###" +
                           columns.pictureFile + "###" + columns.emojiIndex + "###" +
                           columns.action;
    const QStringList parts = splitKeepEmpty(joined, "###");
    auto at = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    return RuleFields{at(0), at(1), at(2), at(3), at(4)};
}

void putSavedRule(RuleDictionary& dictionary, const Rule& rule,
                  const std::optional<QString>& previousKeywords, const QString& previousShop) {
    if (previousKeywords)
        dictionary.remove(*previousKeywords, previousShop);
    dictionary.insertOrReplace(rule.keywords, fieldsAsStored(rule.fields()), rule.priority,
                               rule.id, rule.shop);
}

QString RuleStore::libraryFolder() const {
    return QFileInfo(m_db.databaseName()).absolutePath();
}

RuleStore::RuleStore(const QString& databasePath, QObject* parent)
    : QObject(parent),
      m_connectionName("rules-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    m_db = QSqlDatabase::addDatabase("QSQLITE", m_connectionName);
    m_db.setDatabaseName(databasePath);
}

RuleStore::~RuleStore() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void RuleStore::ensureRulesTable(QSqlDatabase db) {
    QSqlQuery q(db);
    q.exec("CREATE TABLE IF NOT EXISTS rules ("
           "id INTEGER PRIMARY KEY AUTOINCREMENT, sType TEXT NOT NULL, sKey TEXT NOT NULL, "
           "sReply TEXT, sReplyImg TEXT, sShop TEXT, sort INTEGER, sAction TEXT, sTime TEXT, "
           "bigEmm TEXT)");
}

bool RuleStore::open(QString* errorText) {
    m_open = false;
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
    m_open = true;
    if (!reloadDictionary(errorText)) {
        m_open = false;
        return false;
    }
    return true;
}

bool RuleStore::failClosed(QString* errorText) const {
    if (errorText)
        *errorText = QStringLiteral("规则库未打开");
    return false;
}

QVector<Rule> RuleStore::rules(QString* errorText) const {
    QVector<Rule> result;
    if (!m_open) {
        failClosed(errorText);
        return result;
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!runSql(q, "select " + kColumns + " from rules order by sort DESC, id ASC", {}, errorText))
        return result;
    while (q.next())
        result.append(ruleFrom(q));
    return result;
}

std::optional<Rule> RuleStore::rule(qint64 id) const {
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(m_db);
    if (!runSql(q, "select " + kColumns + " from rules where id=?", {id}, nullptr) || !q.next())
        return std::nullopt;
    return ruleFrom(q);
}

int RuleStore::count() const {
    if (!m_open)
        return 0;
    QSqlQuery q(m_db);
    return runSql(q, QStringLiteral("select count(*) from rules"), {}, nullptr) && q.next()
               ? q.value(0).toInt()
               : 0;
}

qint64 RuleStore::addRule(const Rule& rule, QString* errorText) {
    if (!m_open)
        return failClosed(errorText);
    if (!readsBackAsWritten(rule, errorText))
        return 0;
    QSqlQuery q(m_db);
    if (!runSql(q,
                QStringLiteral("insert into rules(sType,sKey,sReply,sReplyImg,sort,bigEmm,sAction,"
                               "sShop,sTime) values(?,?,?,?,?,?,?,?,?)"),
                editableValues(rule) << stored(rule.createdAt.isEmpty() ? now() : rule.createdAt),
                errorText))
        return 0;
    Rule saved = rule;
    saved.id = q.lastInsertId().toLongLong();
    putSavedRule(m_dictionary, saved);
    emit rulesChanged();
    return saved.id;
}

bool RuleStore::updateRule(const Rule& rule, QString* errorText) {
    if (!m_open)
        return failClosed(errorText);
    if (!readsBackAsWritten(rule, errorText))
        return false;
    const std::optional<Rule> before = this->rule(rule.id);
    QSqlQuery q(m_db);
    if (!runSql(
            q,
            QStringLiteral("UPDATE rules SET sType=?,sKey=?,sReply=?,sReplyImg=?,sort=?,bigEmm=?,"
                           "sAction=?,sShop=? WHERE id=?"),
            editableValues(rule) << rule.id, errorText))
        return false;
    putSavedRule(m_dictionary, rule,
                 before ? std::optional<QString>(before->keywords) : std::nullopt,
                 before ? before->shop : QString());
    emit rulesChanged();
    return true;
}

bool RuleStore::removeRule(qint64 id, QString* errorText) {
    if (!m_open)
        return failClosed(errorText);
    const std::optional<Rule> before = rule(id);
    QSqlQuery q(m_db);
    if (!runSql(q, QStringLiteral("DELETE FROM rules WHERE id=?"), {id}, errorText))
        return false;
    if (before)
        m_dictionary.remove(before->keywords);
    emit rulesChanged();
    return true;
}

bool RuleStore::removeAllRules(QString* errorText) {
    if (!m_open)
        return failClosed(errorText);
    QSqlQuery q(m_db);
    if (!runSql(q, QStringLiteral("DELETE FROM rules"), {}, errorText))
        return false;
    m_dictionary.clear();
    emit rulesChanged();
    return true;
}

bool RuleStore::replaceRules(const QVector<qint64>& removeIds, const QVector<Rule>& newRules,
                             QString* errorText) {
    if (!m_open)
        return failClosed(errorText);
    for (const Rule& rule : newRules)
        if (!readsBackAsWritten(rule, errorText))
            return false;
    if (!m_db.transaction()) {
        if (errorText)
            *errorText = m_db.lastError().text();
        return false;
    }
    const QString createdAt = now();
    bool ok = true;
    {
        QSqlQuery q(m_db);
        for (qint64 id : removeIds) {
            if (!(ok = runSql(q, QStringLiteral("DELETE FROM rules WHERE id=?"), {id}, errorText)))
                break;
        }
        for (const Rule& rule : newRules) {
            if (!ok)
                break;
            ok = runSql(q,
                        QStringLiteral("insert into rules(sType,sKey,sReply,sReplyImg,sort,bigEmm,"
                                       "sAction,sShop,sTime) values(?,?,?,?,?,?,?,?,?)"),
                        editableValues(rule)
                            << stored(rule.createdAt.isEmpty() ? createdAt : rule.createdAt),
                        errorText);
        }
    }
    if (!ok || !m_db.commit()) {
        if (ok && errorText)
            *errorText = m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    reloadDictionary(errorText);
    emit rulesChanged();
    return true;
}

std::optional<QString> RuleStore::firstKeywordInUse(const QString& keywordText,
                                                    QString* errorText) const {
    if (!m_open) {
        failClosed(errorText);
        return std::nullopt;
    }
    const QStringList parts = splitKeepEmpty(keywordText, QStringLiteral("#"));
    for (const QString& part : parts) {
        QSqlQuery q(m_db);
        // LIKE as the merchant's editor has always checked: "%" and "_" typed in a keyword
        // act as wildcards, ASCII letters compare without case.
        if (!runSql(q, QStringLiteral("select 1 from rules where sKey LIKE '%'||?||'%' limit 1"),
                    {stored(part)}, errorText))
            return std::nullopt;
        if (q.next())
            return part;
    }
    return std::nullopt;
}

bool RuleStore::reloadDictionary(QString* errorText) {
    if (!m_open)
        return failClosed(errorText);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // Room for every row at once: growing the table on the way would hold it twice.
    RuleDictionary::Entries entries;
    if (!runSql(q, QStringLiteral("select count(*) from rules"), {}, errorText))
        return false;
    if (q.next())
        entries.reserve(q.value(0).toInt());
    // In the table's own order: sorting would cost time and a copy of every row, and the
    // dictionary keeps no order. Only which of two rows with one keyword text stays needs
    // the priority order, and that is settled row by row below.
    if (!runSql(
            q,
            QStringLiteral(
                "select id,sort,sKey,sType,sReply,sReplyImg,bigEmm,sAction,sShop from rules"),
            {}, errorText))
        return false;
    while (q.next()) {
        const QString key = text(q, 2);
        RuleDictionary::Entry entry{
            key, fieldsAsStored({text(q, 3), text(q, 4), text(q, 5), text(q, 6), text(q, 7)}),
            q.value(1).toInt(), q.value(0).toLongLong(), text(q, 8).trimmed()};
        // Of two rows with one keyword text for one shop the one tried last stays, as if the
        // rows had been read in priority order, each replacing the one before.
        const QString slot = RuleDictionary::slotOf(key, entry.shop);
        const auto it = entries.find(slot);
        if (it == entries.end())
            entries.insert(slot, std::move(entry));
        else if (RuleDictionary::triedBefore(*it, entry))
            *it = std::move(entry);
    }
    if (q.lastError().isValid()) {
        if (errorText)
            *errorText = q.lastError().text();
        return false;
    }
    m_dictionary.replaceAll(std::move(entries));
    return true;
}

} // namespace kelvarin

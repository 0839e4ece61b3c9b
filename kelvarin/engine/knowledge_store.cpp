/*
 * Keeps question-and-answer entries in SQLite and finds the entry that most likely answers a
 * buyer's question. Writes go through one transaction helper that changes the knowledge table and
 * its normalized phrasings together, then marks the in-memory index stale and signals the change.
 * Lookups rebuild that index when it is stale, rank the normalized question against it, and read
 * the winning entries back from the database. Normalization depends on the synonym groups, so
 * changing them means indexing the phrasings again. open() must succeed first; until then reads
 * come back empty or failed and writes are refused.
 */
#include "knowledge_store.h"

#include "sql_query.h"

#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtMath>
#include <algorithm>

namespace kelvarin {

namespace {

// Year first and zero-padded, so comparing the stored texts orders them as dates. The comparison
// in expiredEntries() relies on this.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// entryFrom() reads these by position, so a column added or moved here has to be matched there.
const QString kEntryColumns = QStringLiteral("id,questions,answer,picture,goods,stage,validUntil");

// A NULL column becomes a null QString, from which splitList() gives an empty list and
// QDate::fromString an invalid date.
QString text(const QSqlQuery& q, int column) {
    const QVariant v = q.value(column);
    return v.isNull() ? QString() : v.toString();
}

// Parts are trimmed and blank ones dropped, so "12, ,34" gives "12" and "34", and an empty value
// gives an empty list rather than one empty item.
QStringList splitList(const QString& value, QChar separator) {
    QStringList items;
    for (const QString& part : value.split(separator)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            items << t;
    }
    return items;
}

// In the order of kEntryColumns.
KnowledgeEntry entryFrom(const QSqlQuery& q) {
    KnowledgeEntry e;
    e.id = q.value(0).toLongLong();
    e.questions = splitList(text(q, 1), QLatin1Char('\n'));
    e.answer = text(q, 2);
    e.picture = text(q, 3);
    e.goodsIds = splitList(text(q, 4), QLatin1Char(','));
    e.stage = text(q, 5);
    // An empty or unreadable text gives an invalid date, which dateText() writes back as an empty
    // text.
    e.validUntil = QDate::fromString(text(q, 6), kDateFormat);
    return e;
}

// The empty literal is not a null QString, so an invalid date is bound as '' and not as NULL.
QString dateText(const QDate& date) {
    return date.isValid() ? date.toString(kDateFormat) : QStringLiteral("");
}

// questions, answer, picture, goods, stage, validUntil, updatedAt: as insert and update name them.
QVariantList storedValues(const KnowledgeEntry& e) {
    // Blank phrasings and goods ids are left out and the others trimmed before joining, so that
    // splitList() reads back the same items.
    QStringList questions;
    for (const QString& q : e.questions) {
        if (!q.trimmed().isEmpty())
            questions << q.trimmed();
    }
    QStringList goods;
    for (const QString& g : e.goodsIds) {
        if (!g.trimmed().isEmpty())
            goods << g.trimmed();
    }
    // The order must match the placeholders of the insert and update statements. Null strings are
    // replaced by empty ones because Qt binds a null QString as SQL NULL. updateEntry() appends
    // the id as an eighth value for its where clause.
    return {questions.join(QLatin1Char('\n')),
            e.answer,
            e.picture.isNull() ? QStringLiteral("") : e.picture,
            goods.join(QLatin1Char(',')),
            e.stage.isNull() ? QStringLiteral("") : e.stage,
            dateText(e.validUntil),
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))};
}

// A piece as the trigram index holds it, three characters that make one trigram of their own:
// a space and a pair, or a single character between two "#". So two-character words and single
// characters are found exactly, which plain trigrams cannot do.
QString indexToken(const QString& piece) {
    // The pair "运费" becomes " 运费" and the single character "码" becomes "#码#", each exactly three
    // characters long.
    return piece.size() == 1 ? QLatin1Char('#') + piece + QLatin1Char('#')
                             : QLatin1Char(' ') + piece;
}

// The tokens are joined without a separator, since each carries its own marks: "运费" and "码" give "
// 运费#码#".
QString gramsText(const QStringList& pieces) {
    QString grams;
    for (const QString& p : pieces)
        grams += indexToken(p);
    return grams;
}

Status sqlFailure(const QString& error) {
    return Status::failure(QStringLiteral("知识库读写失败：") + error);
}

// The synonym groups earlier releases seeded a new library with. A library still holding
// exactly these was never edited: it gets today's groups (which no longer make a VAT invoice
// the same as any invoice, nor an exchange the same as a return).
const QStringList kFirstBuiltInGroups = {
    QStringLiteral("运费/邮费/快递费/包邮/免邮/免运费/邮资"),
    QStringLiteral("掉色/褪色/退色/串色/染色"),
    QStringLiteral("发票/开票/票据/专票/普票"),
    QStringLiteral("多久/几天/多长时间/多少天/什么时候/啥时候/何时"),
    QStringLiteral("发货/出货/寄出/发出/寄货"),
    QStringLiteral("快递/物流/邮寄"),
    QStringLiteral("退货/退换/换货/退掉/退回"),
    QStringLiteral("尺码/码数/尺寸/大小"),
    QStringLiteral("优惠/便宜/折扣/优惠券/减价/打折"),
    QStringLiteral("质量/品质/质地"),
    QStringLiteral("正品/正版/假货"),
    QStringLiteral("保修/质保/售后保障"),
    QStringLiteral("可以/能不能/能否/可不可以/行不行"),
    QStringLiteral("怎么/如何/咋/怎样"),
    QStringLiteral("多少钱/价格/价钱/什么价"),
    QStringLiteral("现货/有货/库存/缺货"),
    QStringLiteral("顺丰/顺风"),
    QStringLiteral("洗/清洗/水洗/洗涤"),
    QStringLiteral("缩水/变小/缩小"),
    QStringLiteral("材质/面料/布料/成分/材料"),
    QStringLiteral("偏远/新疆/西藏/青海/内蒙"),
    QStringLiteral("机洗/洗衣机"),
    QStringLiteral("熨烫/熨斗/熨"),
    QStringLiteral("孩子/宝宝/婴儿/小孩/儿童/婴幼儿"),
    QStringLiteral("异味/味道/气味/怪味"),
    QStringLiteral("图片/照片/图"),
    QStringLiteral("破损/破洞/坏了/损坏"),
    QStringLiteral("取消/不要了/不想要"),
    QStringLiteral("被套/被罩"),
    QStringLiteral("收到/送到/到货"),
};

const QString kTextVersionName = QStringLiteral("textVersion");

} // namespace

// Qt keeps connections in a registry by name, and adding one under a name in use replaces the
// earlier one. The random name lets several stores exist side by side. The database is not opened
// here but in open().
KnowledgeStore::KnowledgeStore(const QString& databasePath, QObject* parent)
    : QObject(parent),
      m_connectionName("knowledge-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    m_db = QSqlDatabase::addDatabase("QSQLITE", m_connectionName);
    m_db.setDatabaseName(databasePath);
}

KnowledgeStore::~KnowledgeStore() {
    m_db.close();
    // The member must let go of the connection before removeDatabase(), or Qt warns that the
    // connection is still in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

Status KnowledgeStore::failClosed() const {
    return Status::failure(QStringLiteral("知识库未打开"));
}

// Opens the database, creates whatever tables are absent, seeds the synonyms of a new library and
// brings the stored phrasings up to the current text form. It can be called on an existing
// library: the tables are created only if they do not exist. On failure m_open stays or becomes
// false, so the other methods refuse to work.
Status KnowledgeStore::open() {
    m_open = false;
    if (!m_db.open())
        return sqlFailure(m_db.lastError().text());
    QString error;
    QSqlQuery q(m_db);
    // SQLite opens a file without reading it. This first query forces a read, so a file that is
    // not a database fails here rather than in the middle of the setup.
    if (!runSql(q, QStringLiteral("select count(*) from sqlite_master"), {}, &error))
        return sqlFailure(error);
    // Must be asked before the tables are created, as afterwards the table always exists. Going by
    // the table and not by its rows keeps a library whose groups were all removed from being
    // seeded again.
    const bool newSynonyms = !m_db.tables().contains(QStringLiteral("knowledge_synonyms"));
    const QStringList create = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS knowledge (id INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, questions TEXT NOT NULL, answer TEXT NOT NULL, picture "
                       "TEXT, goods TEXT, stage TEXT, validUntil TEXT, updatedAt TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS knowledge_synonyms (id INTEGER PRIMARY KEY "
                       "AUTOINCREMENT, words TEXT NOT NULL)"),
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS knowledge_search USING fts5(phrase, "
                       "grams, entry UNINDEXED, tokenize='trigram')"),
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS knowledge_vocab USING "
                       "fts5vocab(knowledge_search, 'col')"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS knowledge_meta (name TEXT PRIMARY KEY, value "
                       "TEXT)"),
    };
    for (const QString& sql : create) {
        if (!runSql(q, sql, {}, &error)) {
            // Only the statement for knowledge_search names the trigram tokenizer, so its failure
            // gets the message about the SQLite version needed.
            if (sql.contains(QStringLiteral("trigram")))
                return Status::failure(
                    QStringLiteral("本机的 SQLite 不支持全文检索（FTS5 trigram，需 3.34 或更新），"
                                   "知识库无法使用：") +
                    error);
            return sqlFailure(error);
        }
    }
    if (newSynonyms) {
        for (const QString& group : KnowledgeText::builtInSynonymGroups()) {
            if (!runSql(q, QStringLiteral("insert into knowledge_synonyms(words) values(?)"),
                        {group}, &error))
                return sqlFailure(error);
        }
    }
    // Set before the last steps because followTextForm() may rebuild the index, and that reads
    // through entries(), which refuses while the store is closed. It is taken back below if either
    // step fails.
    m_open = true;
    Status s = loadSynonyms();
    if (s)
        s = followTextForm();
    if (!s) {
        m_open = false;
        return s;
    }
    m_indexStale = true;
    return {};
}

// The phrasings are stored in the form KnowledgeText gives them; a library written by a
// release that formed them otherwise is indexed anew, or its entries would no longer meet the
// buyers' words.
Status KnowledgeStore::followTextForm() {
    QSqlQuery q(m_db);
    QString error;
    if (!runSql(q, QStringLiteral("select value from knowledge_meta where name=?"),
                {kTextVersionName}, &error))
        return sqlFailure(error);
    // A library without a version row, such as a new one, counts as outdated and is indexed once.
    const QString current = QString::number(KnowledgeText::kVersion);
    if (q.next() && q.value(0).toString() == current)
        return {};
    // Ends the select, so that it is no longer active on the connection while the transaction
    // runs.
    q.finish();
    if (!m_db.transaction())
        return sqlFailure(m_db.lastError().text());
    Status s;
    // The comparison is exact, order included, so a single changed word keeps the library's own
    // groups. It needs the groups already loaded, which open() does just before.
    if (m_synonymGroups == kFirstBuiltInGroups) {
        if (!runSql(q, QStringLiteral("delete from knowledge_synonyms"), {}, &error))
            s = sqlFailure(error);
        for (const QString& group : KnowledgeText::builtInSynonymGroups()) {
            if (s && !runSql(q, QStringLiteral("insert into knowledge_synonyms(words) values(?)"),
                             {group}, &error))
                s = sqlFailure(error);
        }
        // The rebuild below normalizes with m_text, so the new groups must be loaded first.
        if (s)
            s = loadSynonyms();
    }
    if (s)
        s = rebuildIndex();
    // Written in the same transaction as the rebuilt phrasings: if anything fails, the old version
    // stays and the next open() tries again.
    if (s && !runSql(q,
                     QStringLiteral("insert or replace into knowledge_meta(name,value) "
                                    "values(?,?)"),
                     {kTextVersionName, current}, &error))
        s = sqlFailure(error);
    if (s && !m_db.commit())
        s = sqlFailure(m_db.lastError().text());
    if (!s) {
        m_db.rollback();
        // The groups in memory may be the ones just rolled back, so they are read again from the
        // table.
        loadSynonyms();
    }
    return s;
}

// Replaces m_synonymGroups and m_text together, as the text form is built from the groups. If the
// query fails, both stay as they were. The order by id keeps the groups comparable with the
// built-in list and with m_intentsFolded.
Status KnowledgeStore::loadSynonyms() const {
    QSqlQuery q(m_db);
    QString error;
    if (!runSql(q, QStringLiteral("select words from knowledge_synonyms order by id"), {}, &error))
        return sqlFailure(error);
    m_synonymGroups.clear();
    while (q.next())
        m_synonymGroups << text(q, 0);
    m_text = KnowledgeText(m_synonymGroups);
    return {};
}

// Runs work between begin and commit; a failure from work or from the commit rolls everything back
// and is returned. work must not begin a transaction of its own, since SQLite does not nest them.
// Any state that work changes in memory is for the caller to restore, as setSynonymGroups() does.
Status KnowledgeStore::inTransaction(const std::function<Status()>& work) {
    if (!m_open)
        return failClosed();
    if (!m_db.transaction())
        return sqlFailure(m_db.lastError().text());
    Status s = work();
    if (s && !m_db.commit())
        s = sqlFailure(m_db.lastError().text());
    if (!s) {
        m_db.rollback();
        return s;
    }
    // Marked stale before the signal, so a directly connected slot that ranks at once already gets
    // the new contents. The mark is needed here because followOtherWriters() does not notice this
    // connection's own commits.
    m_indexStale = true;
    emit knowledgeChanged();
    return s;
}

// Returns the first problem found as a message for the user, or an empty string if the entry may
// be stored. Blank phrasings are ignored, also when counting against kMaxQuestions. That limit is
// what keeps each entry inside its own range of rowids in indexEntry().
QString KnowledgeStore::problemWith(const KnowledgeEntry& entry) {
    QStringList questions;
    for (const QString& q : entry.questions) {
        if (!q.trimmed().isEmpty())
            questions << q;
    }
    if (questions.isEmpty())
        return QStringLiteral("请至少填写一种问法");
    if (questions.size() > kMaxQuestions)
        return QStringLiteral("问法最多 %1 种").arg(kMaxQuestions);
    // Normalizes without the shop's synonyms. One phrasing with something left is enough; those
    // that come out empty are skipped by indexEntry().
    const KnowledgeText plain;
    if (std::all_of(questions.begin(), questions.end(),
                    [&](const QString& q) { return plain.normalize(q).isEmpty(); }))
        return QStringLiteral("问法只有问候语或标点，无法匹配买家的问题");
    if (entry.answer.trimmed().isEmpty())
        return QStringLiteral("请填写答案");
    if (!entry.stage.isEmpty() && !knowledgeStages().contains(entry.stage))
        return QStringLiteral("阶段只能是 售前、售中 或 售后");
    // Goods ids are stored joined by commas, so "12,34" would be read back as two goods.
    for (const QString& g : entry.goodsIds) {
        if (g.contains(QLatin1Char(',')))
            return QStringLiteral("商品ID 不能含逗号");
    }
    return QString();
}

// Replaces the indexed phrasings of one entry. Each entry owns the kMaxQuestions rowids from id *
// kMaxQuestions on; were the limit 20, entry 3 would own 60 to 79 and entry 4 would start at 80.
// The whole range is deleted first, so an update with fewer phrasings leaves no old rows behind.
// entry.id must already be the stored id, and the caller provides the transaction.
Status KnowledgeStore::indexEntry(const KnowledgeEntry& entry) {
    QSqlQuery q(m_db);
    QString error;
    const qint64 first = entry.id * kMaxQuestions;
    if (!runSql(q, QStringLiteral("delete from knowledge_search where rowid between ? and ?"),
                {first, first + kMaxQuestions - 1}, &error))
        return sqlFailure(error);
    int i = 0;
    for (const QString& question : entry.questions) {
        const QString phrase = m_text.normalize(question);
        if (phrase.isEmpty())
            continue;
        // i advances only for phrasings that are stored, so the rowids run without gaps from the
        // first one.
        if (!runSql(q,
                    QStringLiteral("insert into knowledge_search(rowid,phrase,grams,entry) "
                                   "values(?,?,?,?)"),
                    {first + i++, phrase, gramsText(KnowledgeText::pieces(phrase)), entry.id},
                    &error))
            return sqlFailure(error);
    }
    return {};
}

// Normalizes every entry's phrasings again with the current m_text. It empties the table first, so
// it belongs inside a transaction: otherwise a failure midway would leave entries without
// phrasings.
Status KnowledgeStore::rebuildIndex() {
    QSqlQuery q(m_db);
    QString error;
    if (!runSql(q, QStringLiteral("delete from knowledge_search"), {}, &error))
        return sqlFailure(error);
    Result<QVector<KnowledgeEntry>> all = entries();
    if (!all)
        return Status::failure(all.error());
    for (const KnowledgeEntry& e : all.value()) {
        if (Status s = indexEntry(e); !s)
            return s;
    }
    return {};
}

// A closed store or a failed query is returned as a failure, so callers can tell it from an empty
// library. rebuildIndex() counts on that difference.
Result<QVector<KnowledgeEntry>> KnowledgeStore::entries() const {
    if (!m_open)
        return Result<QVector<KnowledgeEntry>>::failure(failClosed().error());
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    QString error;
    if (!runSql(q, "select " + kEntryColumns + " from knowledge order by id", {}, &error))
        return Result<QVector<KnowledgeEntry>>::failure(sqlFailure(error).error());
    QVector<KnowledgeEntry> result;
    while (q.next())
        result.append(entryFrom(q));
    return result;
}

// A closed store, a failed query and an unknown id all give nullopt.
std::optional<KnowledgeEntry> KnowledgeStore::entry(qint64 id) const {
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(m_db);
    if (!runSql(q, "select " + kEntryColumns + " from knowledge where id=?", {id}, nullptr) ||
        !q.next())
        return std::nullopt;
    return entryFrom(q);
}

// An entry is still valid on its last day: with today 2024-05-10, one valid until 2024-05-09 is
// listed and one valid until 2024-05-10 is not. Entries without a date are left out by the first
// condition, which would otherwise count as expired because '' sorts before any date.
Result<QVector<KnowledgeEntry>> KnowledgeStore::expiredEntries(const QDate& today) const {
    if (!m_open)
        return Result<QVector<KnowledgeEntry>>::failure(failClosed().error());
    QSqlQuery q(m_db);
    QString error;
    if (!runSql(q,
                "select " + kEntryColumns +
                    " from knowledge where validUntil <> '' and validUntil < ? order by validUntil",
                {dateText(today)}, &error))
        return Result<QVector<KnowledgeEntry>>::failure(sqlFailure(error).error());
    QVector<KnowledgeEntry> result;
    while (q.next())
        result.append(entryFrom(q));
    return result;
}

int KnowledgeStore::count() const {
    if (!m_open)
        return 0;
    QSqlQuery q(m_db);
    return runSql(q, QStringLiteral("select count(*) from knowledge"), {}, nullptr) && q.next()
               ? q.value(0).toInt()
               : 0;
}

Result<qint64> KnowledgeStore::addEntry(const KnowledgeEntry& entry) {
    if (const QString problem = problemWith(entry); !problem.isEmpty())
        return Result<qint64>::failure(problem);
    qint64 id = 0;
    const Status s = inTransaction([&]() -> Status {
        QSqlQuery q(m_db);
        QString error;
        if (!runSql(q,
                    QStringLiteral("insert into knowledge(questions,answer,picture,goods,stage,"
                                   "validUntil,updatedAt) values(?,?,?,?,?,?,?)"),
                    storedValues(entry), &error))
            return sqlFailure(error);
        // Any id in the given entry is ignored. The copy takes the id SQLite assigned, which
        // indexEntry() needs for the rowid range.
        KnowledgeEntry saved = entry;
        saved.id = id = q.lastInsertId().toLongLong();
        return indexEntry(saved);
    });
    if (!s)
        return Result<qint64>::failure(s.error());
    return id;
}

Status KnowledgeStore::updateEntry(const KnowledgeEntry& entry) {
    if (const QString problem = problemWith(entry); !problem.isEmpty())
        return Status::failure(problem);
    return inTransaction([&]() -> Status {
        QSqlQuery q(m_db);
        QString error;
        if (!runSql(q,
                    QStringLiteral("update knowledge set questions=?,answer=?,picture=?,goods=?,"
                                   "stage=?,validUntil=?,updatedAt=? where id=?"),
                    storedValues(entry) << entry.id, &error))
            return sqlFailure(error);
        // An update that matches no row is not an SQL error, so it is checked here. The failure
        // rolls back before phrasings could be indexed for an entry that does not exist.
        if (q.numRowsAffected() != 1)
            return Status::failure(QStringLiteral("这条知识已不存在"));
        return indexEntry(entry);
    });
}

// Removes the entry together with its whole rowid range in the search table. An unknown id deletes
// nothing and still counts as success.
Status KnowledgeStore::removeEntry(qint64 id) {
    return inTransaction([&]() -> Status {
        QSqlQuery q(m_db);
        QString error;
        const qint64 first = id * kMaxQuestions;
        if (!runSql(q, QStringLiteral("delete from knowledge where id=?"), {id}, &error) ||
            !runSql(q, QStringLiteral("delete from knowledge_search where rowid between ? and ?"),
                    {first, first + kMaxQuestions - 1}, &error))
            return sqlFailure(error);
        return {};
    });
}

Status KnowledgeStore::importEntries(const QVector<KnowledgeEntry>& entries, bool replace) {
    // Everything is checked before the first write, so one bad entry refuses the whole import. The
    // message counts from 1: index 0 is reported as entry 1.
    for (int i = 0; i < entries.size(); ++i) {
        if (const QString problem = problemWith(entries[i]); !problem.isEmpty())
            return Status::failure(QStringLiteral("第 %1 条：%2").arg(i + 1).arg(problem));
    }
    return inTransaction([&]() -> Status {
        QSqlQuery q(m_db);
        QString error;
        // Deleted in the same transaction as the inserts, so a failed import brings the old
        // entries back. Without replace, the imported entries are added under new ids, even where
        // they repeat existing ones.
        if (replace && (!runSql(q, QStringLiteral("delete from knowledge"), {}, &error) ||
                        !runSql(q, QStringLiteral("delete from knowledge_search"), {}, &error)))
            return sqlFailure(error);
        for (const KnowledgeEntry& e : entries) {
            if (!runSql(q,
                        QStringLiteral("insert into knowledge(questions,answer,picture,goods,stage,"
                                       "validUntil,updatedAt) values(?,?,?,?,?,?,?)"),
                        storedValues(e), &error))
                return sqlFailure(error);
            KnowledgeEntry saved = e;
            saved.id = q.lastInsertId().toLongLong();
            if (Status s = indexEntry(saved); !s)
                return s;
        }
        return {};
    });
}

Status KnowledgeStore::setSynonymGroups(const QStringList& groups) {
    // Kept because loadSynonyms() changes the groups in memory inside the transaction, and a
    // rollback restores only the database.
    const QStringList before = m_synonymGroups;
    const Status s = inTransaction([&]() -> Status {
        QSqlQuery q(m_db);
        QString error;
        if (!runSql(q, QStringLiteral("delete from knowledge_synonyms"), {}, &error))
            return sqlFailure(error);
        for (const QString& group : groups) {
            // A group of fewer than two words relates nothing to anything, so it is not stored.
            if (synonymWords(group).size() < 2)
                continue;
            if (!runSql(q, QStringLiteral("insert into knowledge_synonyms(words) values(?)"),
                        {synonymWords(group).join(QLatin1Char('/'))}, &error))
                return sqlFailure(error);
        }
        // Reads the rows just written, visible on this connection before the commit, so that
        // rebuildIndex() normalizes with the new groups.
        if (Status loaded = loadSynonyms(); !loaded)
            return loaded;
        return rebuildIndex();
    });
    if (!s) {
        m_synonymGroups = before;
        m_text = KnowledgeText(before);
    }
    return s;
}

// SQLite's data_version changes when another connection commits, not when this one does. A new
// value therefore means that the groups and the index in memory may be out of date.
void KnowledgeStore::followOtherWriters() const {
    QSqlQuery q(m_db);
    if (!runSql(q, QStringLiteral("PRAGMA data_version"), {}, nullptr) || !q.next())
        return;
    const qint64 version = q.value(0).toLongLong();
    if (version == m_dataVersion)
        return;
    // While the value is still -1 there is nothing to compare with, so the version is only noted.
    if (m_dataVersion != -1) {
        loadSynonyms();
        m_indexStale = true;
    }
    m_dataVersion = version;
}

// Brings the in-memory index up to date, at little cost if nothing changed. It also makes sure
// m_intents exists, so rank() and askedIntent() call it before using that. Because it may reload
// the synonyms, a question must be normalized after this call, not before.
void KnowledgeStore::loadIndex() const {
    followOtherWriters();
    if (!m_indexStale)
        return;
    m_index.clear();
    // The shared intents folded by the shop's synonyms as they are now; the intent of each
    // entry's phrasings is kept while they stay, so that one edit does not weigh every entry
    // against the table again.
    if (!m_intents || m_intentsFolded != m_synonymGroups) {
        m_intents = std::make_unique<BuyerIntents>(m_text);
        m_intentsFolded = m_synonymGroups;
        m_intentOfPhrasings.clear();
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The phrasings as indexed (normalized), grouped by entry: their rowids run per entry.
    QHash<qint64, QStringList> phrases;
    if (runSql(q, QStringLiteral("select entry, phrase from knowledge_search order by rowid"), {},
               nullptr)) {
        while (q.next())
            phrases[q.value(0).toLongLong()] << q.value(1).toString();
    }
    if (runSql(q, QStringLiteral("select id, goods, validUntil, answer from knowledge order by id"),
               {}, nullptr)) {
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            const QStringList asked = phrases.value(id);
            // The key is the normalized phrasings themselves, not the id, so an edited phrasing
            // gets its intent reckoned anew while a changed answer or date reuses the one kept.
            const QString key = asked.join(QLatin1Char('\n'));
            auto intent = m_intentOfPhrasings.constFind(key);
            if (intent == m_intentOfPhrasings.constEnd())
                intent = m_intentOfPhrasings.insert(key, m_intents->intentOf(asked));
            m_index.addEntry(id, splitList(text(q, 1), QLatin1Char(',')),
                             QDate::fromString(text(q, 2), kDateFormat), asked,
                             m_text.normalize(text(q, 3)), *intent);
        }
    }
    m_index.finish();
    m_indexStale = false;
}

QVector<KnowledgeHit> KnowledgeStore::rank(const QString& question, const QString& goodsId,
                                           int limit, const QDate& today) const {
    QVector<KnowledgeHit> hits;
    if (!m_open || limit <= 0)
        return hits;
    loadIndex();
    const QString normalized = m_text.normalize(question);
    // The index gives only ids and scores; the full entry is read from the database, and a match
    // whose entry can no longer be read is dropped. Fewer hits than limit may therefore come back.
    for (const KnowledgeIndex::Match& m :
         m_index.rank(normalized, goodsId, limit, today, m_intents->rank(normalized))) {
        std::optional<KnowledgeEntry> e = entry(m.entryId);
        if (!e)
            continue;
        KnowledgeHit hit{*e, m.score, QString(), m.evidence};
        // The index knows only the normalized phrasing, so the wording as entered is found by
        // normalizing each one again. If two come out the same, the first is reported; if none
        // does, matchedQuestion stays empty.
        for (const QString& asked : e->questions) {
            if (m_text.normalize(asked) == m.phrase) {
                hit.matchedQuestion = asked;
                break;
            }
        }
        hits.append(hit);
    }
    return hits;
}

std::optional<KnowledgeHit> KnowledgeStore::lookup(const QString& question, const QString& goodsId,
                                                   const QDate& today) const {
    // Two hits are asked for because isAmbiguous() needs the runner-up to judge the best one.
    const QVector<KnowledgeHit> hits = rank(question, goodsId, 2, today);
    if (hits.isEmpty() || hits.first().score < m_threshold)
        return std::nullopt;
    if (isAmbiguous(hits))
        return std::nullopt;
    return hits.first();
}

// Returns an empty result unless the closest shared intent reaches kClearIntent; a closeness
// exactly equal to it is enough.
KnowledgeStore::SharedIntent KnowledgeStore::askedIntent(const QString& question) const {
    if (!m_open)
        return {};
    loadIndex();
    const QVector<AskedIntent> asked = m_intents->rank(m_text.normalize(question), 1);
    if (asked.isEmpty() || asked.first().closeness < BuyerIntents::kClearIntent)
        return {};
    return {m_intents->name(asked.first().intent), asked.first().closeness};
}

// Expects the hits best first. Two close scores are ambiguous only if both entries are tied to
// goods or both are general, and their answers differ. A goods entry just ahead of a general one
// is thus accepted, as are two entries giving the same answer.
bool KnowledgeStore::isAmbiguous(const QVector<KnowledgeHit>& hits) {
    return hits.size() > 1 && hits[0].score - hits[1].score < kAmbiguityMargin &&
           hits[0].entry.goodsIds.isEmpty() == hits[1].entry.goodsIds.isEmpty() &&
           hits[0].entry.answer != hits[1].entry.answer;
}

} // namespace kelvarin

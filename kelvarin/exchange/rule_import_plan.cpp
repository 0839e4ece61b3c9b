/*
 * Turns the rows of a sheet into a plan and then carries it out. build checks each row by itself,
 * compares it with the stored rules and marks it as invalid, replacing, overlapping or new;
 * refuseWithinFile then compares the rows with one another. Neither writes anything, so the plan
 * can be shown through reportLines first. apply copies the needed pictures into img/ and then
 * swaps the rules in one store call, removing its copies if that fails. The plan reflects the
 * store and img/ as they were when it was built.
 */
#include "rule_import_plan.h"

#include "emoji_panel.h"
#include "picture_package.h"
#include "reply.h"
#include "rule_validator.h"
#include "shop_directory.h"
#include "text_split.h"
#include "whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kelvarin::exchange {

namespace {

const QString kContains = QStringLiteral("包含");
// Used when the priority cell is empty or its column is absent.
constexpr qint32 kDefaultPriority = 100;

// The keywords of a keyword text: its "#"-separated parts that are not empty.
QStringList keywordsOf(const QString& keywordText) {
    // "#a##b" splits into "", "a", "", "b" and leaves "a" and "b". Parts are not trimmed, so
    // spaces around a keyword belong to it.
    QStringList parts = splitKeepEmpty(keywordText, QStringLiteral("#"));
    parts.removeAll(QString());
    return parts;
}

QString firstKeyword(const QString& keywordText) {
    // Empty when the text holds no keyword, as with "##".
    return keywordsOf(keywordText).value(0);
}

// The stored keyword texts' answer to "is this keyword part of one of them", as the
// editor's duplicate check (RuleStore::firstKeywordInUse, SQLite LIKE '%part%': ASCII letters
// without case) gives it, but in memory: asking the database once per row and keyword takes
// minutes for a large file against a large library. Parts with LIKE's wildcards are left to
// the store.
class KeywordsInUse {
public:
    // Joins all keyword texts into one string to search at once. "a#b" and "cd" give "a#b",
    // separator, "cd", separator, with starts 0 and 4.
    explicit KeywordsInUse(const QVector<Rule>& rules) : m_rules(rules) {
        for (const Rule& rule : rules) {
            m_starts.append(m_text.size());
            m_text += asciiLower(rule.keywords) + kSeparator;
        }
    }

    // Whether part occurs in a stored keyword text; nullopt means this index cannot tell and the
    // store must be asked.
    std::optional<bool> contains(const QString& part) const {
        // A part holding the separator could match across two rules, so it is not answered here
        // either.
        if (part.contains(u'%') || part.contains(u'_') || part.contains(kSeparator))
            return std::nullopt;
        // The separator keeps a match inside one rule: with "a#b" and "cd" stored, "bc" is not
        // found.
        return m_text.contains(asciiLower(part));
    }

    // The keywords of the first stored rule (in matching order) whose keyword text holds
    // part as LIKE finds it, to name the rule that blocks an import row.
    QString ruleHolding(const QString& part) const {
        if (!part.contains(u'%') && !part.contains(u'_')) {
            const qsizetype at = m_text.indexOf(asciiLower(part));
            if (at < 0)
                return QString();
            // The owner is the last rule that starts at or before the hit. With starts 0 and 4, a
            // hit at 1 gives rule 0 and a hit at 4 gives rule 1. The first start is 0, so stepping
            // back by one is valid for any hit.
            const auto rule = std::upper_bound(m_starts.begin(), m_starts.end(), at) - 1;
            return m_rules.at(int(rule - m_starts.begin())).keywords;
        }
        // Turns LIKE's wildcards into a regular expression: "%" becomes ".*", "_" becomes "." and
        // the rest is escaped, so "a_%" becomes "a..*". It is not anchored, which matches LIKE
        // with "%" on both sides.
        QString pattern;
        for (const QChar c : part)
            pattern += c == u'%'   ? QStringLiteral(".*")
                       : c == u'_' ? QStringLiteral(".")
                                   : QRegularExpression::escape(asciiLower(QString(c)));
        // LIKE's wildcards also match line breaks, which a plain "." does not.
        const QRegularExpression like(pattern, QRegularExpression::DotMatchesEverythingOption);
        for (const Rule& rule : m_rules)
            if (like.match(asciiLower(rule.keywords)).hasMatch())
                return rule.keywords;
        return QString();
    }

private:
    static constexpr QChar kSeparator = QChar(0x1);

    // Folds A to Z only, as SQLite's LIKE does by default; a full lower-casing would find matches
    // that the store does not. The text is taken by value, so the caller's stays as it was.
    static QString asciiLower(QString text) {
        for (QChar& c : text)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        return text;
    }

    // In the order of m_starts: the index found there is used directly here.
    QVector<Rule> m_rules;
    QVector<qsizetype> m_starts; // where each rule's keywords begin in m_text
    QString m_text;
};

// Comparing sizes first spares reading most files that differ. A file that cannot be opened counts
// as different.
bool sameBytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.size() == data.size() && file.open(QIODevice::ReadOnly) && file.readAll() == data;
}

// The header's columns by name, in whatever order the merchant left them.
QString columnsOf(const QStringList& header, QVector<int>* columnOfField) {
    QStringList missing;
    // Fills with -1 and sizes the vector in one step; -1 goes on to mean that the file has no such
    // column.
    columnOfField->fill(-1, RuleSheet::ColumnCount);
    for (int field = 0; field < RuleSheet::ColumnCount; ++field) {
        // Runs through the whole header, so of two columns with the same name the later one is
        // used.
        for (int c = 0; c < header.size(); ++c)
            if (header.at(c).trimmed() == RuleSheet::headers().at(field))
                (*columnOfField)[field] = c;
        // Only the first kRequiredColumns fields must be present; the others may stay at -1.
        if (columnOfField->at(field) < 0 && field < RuleSheet::kRequiredColumns)
            missing.append(RuleSheet::headers().at(field));
    }
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("第一行应为表头（%1），缺少：%2")
        .arg(RuleSheet::headers().mid(0, RuleSheet::kRequiredColumns).join(QStringLiteral("、")),
             missing.join(QStringLiteral("、")));
}

// A row without any cells is blank too.
bool blank(const QStringList& cells) {
    for (const QString& cell : cells)
        if (!cell.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

const QString RuleImportPlan::kCancelled = QStringLiteral("导入已取消");

// Plans the import without changing the store or img/. A problem with the whole file ends up in
// m_fileError; a problem with one row stays on that row, so that one run reports them all. The
// table is taken by value because its cells are released along the way.
RuleImportPlan RuleImportPlan::build(SheetRows table, const RuleStore& store, const QDir& workDir,
                                     const QMap<QString, QByteArray>& pictures,
                                     const ImportProgress& progress) {
    RuleImportPlan plan;
    plan.m_workDir = workDir;
    plan.m_pictures = pictures;
    // Readers keep only rows with text: the first is the header.
    const int headerRow = 0;
    if (table.isEmpty()) {
        plan.m_fileError = QStringLiteral("文件中没有内容");
        return plan;
    }
    QVector<int> column;
    plan.m_fileError = columnsOf(table.at(headerRow).cells, &column);
    if (!plan.m_fileError.isEmpty())
        return plan;

    // Stored rules by their first keyword: the ones a row with that first keyword replaces.
    QString error;
    // Several stored rules may begin with the same keyword, and a row that starts with it replaces
    // all of them.
    QHash<QString, QVector<qint64>> storedByFirstKeyword;
    const QVector<Rule> storedRules = store.rules(&error);
    for (const Rule& stored : storedRules)
        storedByFirstKeyword[firstKeyword(stored.keywords)].append(stored.id);
    // Built before the loop so that looking up a keyword is a search in memory and not a query.
    const KeywordsInUse inUseIndex(storedRules);
    if (!error.isEmpty()) {
        plan.m_fileError = error;
        return plan;
    }

    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QDir img(workDir.filePath(QStringLiteral("img")));
    for (int r = headerRow + 1; r < table.size(); ++r) {
        // Asked once per 4096 rows to keep the cost low. Row 4096 of 10000 reports 40; the 64-bit
        // product keeps r * 100 from overflowing in very large tables.
        if (progress && r % 4096 == 0 && !progress(int(qint64(r) * 100 / table.size()))) {
            plan.m_fileError = kCancelled;
            // A cancelled plan keeps no rows, so nothing half-planned can be shown as a result.
            plan.m_rows.clear();
            return plan;
        }
        const QStringList& cells = table.at(r).cells;
        if (blank(cells))
            continue;
        // A column the file lacks (the shop's) reads as empty.
        auto cell = [&](RuleSheet::Column field) { return cells.value(column.at(field)); };
        ImportRow row;
        // The reader's line number is kept for messages and not r, which would drift from the file
        // where the reader dropped empty rows.
        row.line = table.at(r).line;
        Rule& rule = row.rule;
        rule.matchType = cell(RuleSheet::MatchType);
        rule.keywords = cell(RuleSheet::Keywords).trimmed();
        rule.replyText = RuleSheet::replyForStore(cell(RuleSheet::ReplyText));
        rule.pictureFile = cell(RuleSheet::Picture).trimmed();
        rule.emojiIndex = cell(RuleSheet::Emoji).trimmed();
        rule.action = cell(RuleSheet::Action).trimmed();
        const QString priority = cell(RuleSheet::Priority).trimmed();
        rule.shop = cell(RuleSheet::Shop).trimmed();

        // From here on problems are collected and not returned at the first, so the user sees
        // everything wrong with a row together.
        if (rule.matchType != kContains && rule.matchType != kTypeExact)
            row.problems.append(
                QStringLiteral("匹配方式“%1”未知（应为“包含”或“精准”）").arg(rule.matchType));
        if (rule.keywords.isEmpty())
            row.problems.append(QStringLiteral("关键词为空"));
        // The text is trimmed for this test only; it is stored with its spaces.
        if (rule.replyText.trimmed().isEmpty() && rule.pictureFile.isEmpty() &&
            rule.emojiIndex.isEmpty())
            row.problems.append(QStringLiteral("回复内容、图片和大表情都为空"));
        // The name is checked first, then the package is consulted before img/. A picture from the
        // package need not exist in img/ yet, since apply copies it there.
        if (!rule.pictureFile.isEmpty()) {
            const QString path = img.filePath(rule.pictureFile);
            if (!PicturePackage::isPlainName(rule.pictureFile))
                row.problems.append(
                    QStringLiteral("图片“%1”不是 img 文件夹中的文件名").arg(rule.pictureFile));
            else if (pictures.contains(rule.pictureFile)) {
                // apply leaves existing files alone, so a different picture under the same name
                // would silently give the rule the old image; identical bytes are fine.
                if (QFileInfo::exists(path) && !sameBytes(path, pictures.value(rule.pictureFile)))
                    row.problems.append(QStringLiteral("图片“%1”与 img 文件夹中已有的同名图片不同")
                                            .arg(rule.pictureFile));
            } else if (!QFileInfo(path).isFile())
                row.problems.append(
                    QStringLiteral("图片“%1”在 img 文件夹中不存在").arg(rule.pictureFile));
        }
        if (!rule.emojiIndex.isEmpty() && !pickerEmojiIndexes().contains(rule.emojiIndex))
            row.problems.append(QStringLiteral("大表情编号“%1”不存在（可用：%2）")
                                    .arg(rule.emojiIndex, pickerEmojiIndexes().join(u',')));
        if (!rule.action.isEmpty() && rule.action != kActionMark && rule.action != kActionTransfer)
            row.problems.append(
                QStringLiteral("动作“%1”未知（应为空、“收藏”或“转移”）").arg(rule.action));
        // The first shop's id is accepted besides the valid ids, in any letter case.
        if (!rule.shop.isEmpty() && !ShopDirectory::isValidId(rule.shop) &&
            rule.shop.compare(ShopDirectory::kFirstShopId, Qt::CaseInsensitive) != 0)
            row.problems.append(
                QStringLiteral("店铺“%1”不是店铺编号（应为英文字母和数字，空为全部店铺）")
                    .arg(rule.shop));
        // The pattern checks the form and toInt the range: "+5" gives 5, "1.5" fails the pattern,
        // and "99999999999" passes it but overflows toInt, so it is reported as well.
        bool numberOk = true;
        rule.priority = kDefaultPriority;
        if (!priority.isEmpty()) {
            numberOk = wholeNumber.match(priority).hasMatch();
            if (numberOk)
                rule.priority = priority.toInt(&numberOk);
        }
        if (!numberOk)
            row.problems.append(QStringLiteral("优先级“%1”不是整数").arg(priority));

        // Whatever else the rule editor would refuse, refused in its words.
        if (row.problems.isEmpty()) {
            // Runs only on rows without problems so far, so the editor's check does not repeat
            // what was already reported.
            const Status valid = validateRule(rule.fields(), rule.keywords, rule.priority);
            if (!valid)
                row.problems.append(valid.error());
        }

        if (!row.problems.isEmpty()) {
            row.kind = ImportRow::Invalid;
        } else {
            const QString first = firstKeyword(rule.keywords);
            // An exact, case-sensitive match. Stored rules without any keyword sit under the empty
            // key, so without the isEmpty test a row lacking keywords would replace them all. A
            // replacing row skips the overlap search, which would find the very rule it replaces.
            if (!first.isEmpty() && storedByFirstKeyword.contains(first)) {
                row.kind = ImportRow::Replaces;
                row.replaces = storedByFirstKeyword.value(first);
                row.keywordInUse = first;
            } else {
                // Empty parts (a leading or doubled "#") are no keywords; the store would
                // find them in every rule.
                for (const QString& keyword : keywordsOf(rule.keywords)) {
                    // Only one direction counts: with "退货运费" stored, a row with "退货" overlaps,
                    // while a row with "退货运费险" does not.
                    std::optional<bool> used = inUseIndex.contains(keyword);
                    if (!used) {
                        // Wildcard keywords cost one query each. A failed query ends the planning,
                        // because the row could not be classified.
                        used = store.firstKeywordInUse(keyword, &error).has_value();
                        if (!error.isEmpty()) {
                            plan.m_fileError = error;
                            return plan;
                        }
                    }
                    if (*used) {
                        // The first keyword in use decides the row; the remaining ones are not
                        // looked at.
                        row.kind = ImportRow::Overlaps;
                        row.keywordInUse = keyword;
                        row.blockingRule = inUseIndex.ruleHolding(keyword);
                        break;
                    }
                }
            }
        }
        plan.m_rows.append(row);
        // Gives back the row's cells once the rule holds its text, so the table and the plan are
        // not both in memory in full.
        table[r].cells = QStringList();
    }
    // Needs the finished rows, and has the last word: it can still turn a replacing or new row
    // into an invalid one.
    plan.refuseWithinFile();
    return plan;
}

void RuleImportPlan::refuseWithinFile() {
    QHash<QString, int> lineOfKeyword;
    // Rows that are already invalid take part too, so their keywords still count as used and they
    // can gain further problems.
    for (ImportRow& row : m_rows) {
        QStringList problems;
        // A keyword repeated within one row is found as well and reported against the row's own
        // line.
        for (const QString& keyword : keywordsOf(row.rule.keywords)) {
            const auto seen = lineOfKeyword.constFind(keyword);
            if (seen != lineOfKeyword.constEnd())
                problems.append(
                    QStringLiteral("关键词“%1”与第 %2 行重复").arg(keyword).arg(seen.value()));
            else
                lineOfKeyword.insert(keyword, row.line);
        }
        const QString& picture = row.rule.pictureFile;
        // Tests just the package pictures that rows name. Pictures taken from img/ are not in
        // m_pictures and pass.
        if (m_pictures.contains(picture) && !PicturePackage::isJpeg(m_pictures.value(picture)))
            problems.append(QStringLiteral("图片包中的“%1”不是 JPG 图片").arg(picture));
        if (problems.isEmpty())
            continue;
        row.problems += problems;
        row.kind = ImportRow::Invalid;
        // An invalid row must not carry ids of rules to remove or a keyword that its description
        // could mention.
        row.replaces.clear();
        row.keywordInUse.clear();
    }
}

int RuleImportPlan::count(ImportRow::Kind kind) const {
    int n = 0;
    for (const ImportRow& row : m_rows)
        n += row.kind == kind;
    return n;
}

// Overlapping rows are skipped in both modes; replacing rows count only when the mode allows them,
// as in apply.
int RuleImportPlan::rulesWritten(Mode mode) const {
    return count(ImportRow::New) + (mode == Mode::AddAndReplace ? count(ImportRow::Replaces) : 0);
}

// Refuses the whole plan on a file error or when canApply says no. Otherwise the pictures go in
// before the rules, so no stored rule points at a picture still to be copied.
Status RuleImportPlan::apply(RuleStore& store, Mode mode) const {
    auto fail = [](const QString& text) { return Status::failure(text); };
    if (!m_fileError.isEmpty())
        return fail(m_fileError);
    if (!canApply())
        return fail(QStringLiteral("有 %1 行无效，未导入任何规则").arg(count(ImportRow::Invalid)));

    QVector<Rule> added;
    QVector<qint64> removed;
    QSet<QString> neededPictures;
    for (const ImportRow& row : m_rows) {
        const bool written = row.kind == ImportRow::New ||
                             (row.kind == ImportRow::Replaces && mode == Mode::AddAndReplace);
        if (!written)
            continue;
        added.append(row.rule);
        // Keeps each id once in the removal list.
        for (qint64 id : row.replaces)
            if (!removed.contains(id))
                removed.append(id);
        // Package pictures that no written row uses are left out of img/.
        if (m_pictures.contains(row.rule.pictureFile))
            neededPictures.insert(row.rule.pictureFile);
    }

    // Pictures first, only those not yet in img/; taken back when the rules cannot be stored.
    const QString imgPath = m_workDir.filePath(QStringLiteral("img"));
    // Checked before anything is written: through a link the pictures would land in some other
    // folder.
    if (QFileInfo(imgPath).isSymLink())
        return fail(QStringLiteral("img 文件夹是一个链接，不能导入图片"));
    QStringList copied;
    auto takeBack = [&copied] {
        for (const QString& path : copied)
            QFile::remove(path);
    };
    // mkpath(".") creates img itself with any missing parents, and succeeds if it is already
    // there.
    if (!neededPictures.isEmpty() && !QDir(imgPath).mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("无法创建 img 文件夹"));
    for (const QString& name : neededPictures) {
        const QString path = QDir(imgPath).filePath(name);
        // exists() is false for a broken link, so links are asked for separately; writing to that
        // path could follow the link.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue; // the same picture, checked while planning
        if (Status written = WholeFile::write(path, m_pictures.value(name)); !written) {
            takeBack();
            return fail(QStringLiteral("图片未能导入，规则库未改变：%1").arg(written.error()));
        }
        // Holds only files created by this call, so takeBack does not delete pictures that were
        // there before.
        copied.append(path);
    }
    QString error;
    // Removal and addition go to the store in one call, so the outcome is a single success or
    // failure. On failure the new pictures have no rule to use them and are removed.
    if (!store.replaceRules(removed, added, &error)) {
        takeBack();
        return fail(QStringLiteral("导入失败，规则库未改变：%1").arg(error));
    }
    return Status();
}

// One line of text for a row, led by its line number in the file. New rows leave the switch and
// use the last return.
QString RuleImportPlan::describe(const ImportRow& row) {
    switch (row.kind) {
    case ImportRow::Invalid:
        return QStringLiteral("第 %1 行：%2").arg(row.line).arg(row.problems.join(u'；'));
    case ImportRow::Overlaps:
        return QStringLiteral("第 %1 行：%2，跳过").arg(row.line).arg(overlapReason(row));
    case ImportRow::Replaces:
        return QStringLiteral("第 %1 行：替换首个关键词为“%2”的已有规则")
            .arg(row.line)
            .arg(row.keywordInUse);
    case ImportRow::New:
        break;
    }
    return QStringLiteral("第 %1 行：新规则").arg(row.line);
}

QString RuleImportPlan::overlapReason(const ImportRow& row) {
    const QString reason = QStringLiteral("关键词“%1”已包含在已有规则中").arg(row.keywordInUse);
    // The blocking rule may be unknown, and then the keyword alone has to explain the skip.
    if (row.blockingRule.isEmpty())
        return reason;
    constexpr int kShown = 30;
    // Keeps the line short: 30 characters are shown whole, and of 31 or more the first 30 with an
    // ellipsis.
    const QString rule = row.blockingRule.size() > kShown
                             ? row.blockingRule.left(kShown) + QStringLiteral("…")
                             : row.blockingRule;
    return reason + QStringLiteral("（该规则的关键词：%1）").arg(rule);
}

// A file error stands alone, since counts of unplanned rows would mislead. Otherwise four totals
// come first, then the invalid and overlapping rows in file order; new and replacing rows appear
// in the totals only.
QStringList RuleImportPlan::reportLines() const {
    if (!m_fileError.isEmpty())
        return {m_fileError};
    QStringList lines = {
        QStringLiteral("新规则：%1 条").arg(count(ImportRow::New)),
        QStringLiteral("替换已有规则：%1 条").arg(count(ImportRow::Replaces)),
        QStringLiteral("与已有关键词重叠（跳过）：%1 条").arg(count(ImportRow::Overlaps)),
        QStringLiteral("无效行：%1 行").arg(count(ImportRow::Invalid))};
    for (const ImportRow& row : m_rows)
        if (row.kind == ImportRow::Invalid || row.kind == ImportRow::Overlaps)
            lines.append(describe(row));
    return lines;
}

} // namespace kelvarin::exchange

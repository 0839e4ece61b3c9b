/*
 * Checks a rule's texts and priority and returns the first failure as a Status carrying a message
 * for the merchant. validateStoredForm asks only whether the keywords and field texts can be split
 * apart again; validateRule runs the same two checks with those on reply, priority, emoji and
 * action in between. Overlong keywords are handled apart: they lead to a warning text, not a
 * refusal. No state is kept between calls.
 */
#include "rule_validator.h"

#include "emoji_panel.h"

namespace kelvarin {

namespace {

const QString kNeedKey = QStringLiteral("请输入关键词和选择匹配规则！");
const QString kEmptyKeyword =
    QStringLiteral("关键词中有空的关键词：开头和结尾不要加“#”，两个关键词之间只用一个“#”！");
const QString kNeedReply = QStringLiteral("请输入回复内容、图片或表情任意之一！");
const QString kSortRange = QStringLiteral("请输入一个有效值在 1 - 999 之间！");
const QString kEmojiUnusable =
    QStringLiteral("这个大表情在表情面板里没有，请用“快速选择”重新选择，或点 × 不发大表情！");
const QString kUnknownAction = QStringLiteral("动作“%1”未知（应为空、“收藏”或“转移”）");
const QString kFieldShifts = QStringLiteral("%1不能含有“###”，也不能以“#”结尾！");
const QString kMark = QStringLiteral("收藏");
const QString kTransfer = QStringLiteral("转移");

// The reply as the merchant sees it: stored line breaks are backslash and "n".
bool replyIsBlank(const QString& storedReply) {
    // Works on a copy because replace changes the string in place. Two stored line breaks with a
    // space between them trim to nothing, so such a reply counts as blank.
    return QString(storedReply)
        .replace(QStringLiteral("\\n"), QStringLiteral("\n"))
        .trimmed()
        .isEmpty();
}

Status staysInPlace(const QString& text, const QString& fieldName) {
    if (!fieldStaysInPlace(text))
        return Status::failure(kFieldShifts.arg(fieldName));
    return {};
}

Status keywordsUsable(const QString& keywords) {
    // The blank check has to be made here because hasEmptyKeyword finds no "#" in an empty text
    // and would let it pass.
    if (keywords.trimmed().isEmpty())
        return Status::failure(kNeedKey);
    if (hasEmptyKeyword(keywords))
        return Status::failure(kEmptyKeyword);
    return {};
}

Status fieldsStayInPlace(const RuleFields& fields) {
    // This order decides which field the message names when several fail; it differs from the
    // order in which the texts are joined.
    for (const auto& [text, name] : {std::pair{&fields.replyText, QStringLiteral("回复内容")},
                                     std::pair{&fields.pictureFile, QStringLiteral("图片地址")},
                                     std::pair{&fields.matchType, QStringLiteral("匹配类型")},
                                     std::pair{&fields.emojiIndex, QStringLiteral("大表情")},
                                     std::pair{&fields.action, QStringLiteral("动作")}}) {
        if (Status s = staysInPlace(*text, name); !s)
            return s;
    }
    return {};
}

} // namespace

bool fieldStaysInPlace(const QString& fieldText) {
    // "a#" followed by "b" joins to "a####b", which splits from the left into "a" and "#b". A
    // leading "#" is harmless: "a" followed by "#b" joins to the same text and reads back right.
    return !fieldText.endsWith(u'#') && !fieldText.contains(QStringLiteral("###"));
}

bool hasEmptyKeyword(const QString& keywords) {
    return keywords.startsWith(u'#') || keywords.endsWith(u'#') ||
           keywords.contains(QStringLiteral("##"));
}

Status validateStoredForm(const RuleFields& fields, const QString& keywords) {
    if (Status s = keywordsUsable(keywords); !s)
        return s;
    return fieldsStayInPlace(fields);
}

Status validateRule(const RuleFields& fields, const QString& keywords, qint32 priority) {
    if (Status s = keywordsUsable(keywords); !s)
        return s;
    if (replyIsBlank(fields.replyText) && fields.pictureFile.trimmed().isEmpty() &&
        fields.emojiIndex.isEmpty())
        return Status::failure(kNeedReply);
    if (priority < 1 || priority > 999)
        return Status::failure(kSortRange);
    if (!fields.emojiIndex.isEmpty() && !pickerEmojiIndexes().contains(fields.emojiIndex))
        return Status::failure(kEmojiUnusable);
    if (!fields.action.isEmpty() && fields.action != kMark && fields.action != kTransfer)
        return Status::failure(kUnknownAction.arg(fields.action));
    return fieldsStayInPlace(fields);
}

QStringList longKeywords(const QString& keywords) {
    QStringList longOnes;
    for (const QString& keyword : keywords.split(u'#', Qt::SkipEmptyParts))
        if (keyword.size() > kLongKeywordLength)
            longOnes.append(keyword);
    return longOnes;
}

QString longKeywordWarning(const QString& keywords) {
    const QStringList longOnes = longKeywords(keywords);
    if (longOnes.isEmpty())
        return QString();
    // Only the first long keyword is named; one of 25 characters is shown as its first 8 and an
    // ellipsis.
    const QString first = longOnes.constFirst();
    return QStringLiteral("关键词“%1”超过 %2 个字：它包含的较短关键词以后无法再添加")
        .arg(first.size() > 8 ? first.left(8) + QStringLiteral("…") : first)
        .arg(kLongKeywordLength);
}

} // namespace kelvarin

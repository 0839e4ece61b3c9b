#pragma once

#include "result.h"
#include "rule_dictionary.h"

#include <QString>
#include <QStringList>

namespace kelvarin {

// The checks a rule passes before it is stored, in the rule editor's order and words: the
// editor, a spreadsheet import and the rule store refuse a rule for the same reason, and the
// rule list marks a stored rule that fails them.
//
// keywords: the keyword text as it is stored (trimmed); priority: the sort value; fields: the
// five texts the rule dictionary keeps, the reply with its line breaks in stored form.
Status validateRule(const RuleFields& fields, const QString& keywords, qint32 priority);

// The part of validateRule that keeps the stored form readable: a keyword text without empty
// parts, and field texts that read back in their own places once joined with "###". The rule
// store holds every rule it writes to these.
Status validateStoredForm(const RuleFields& fields, const QString& keywords);

// Whether a field text reads back in its own place: one that holds "###" or ends in "#"
// moves a "#" (or more) into the fields after it, the library having always kept a rule's
// five texts joined by "###".
bool fieldStaysInPlace(const QString& fieldText);

// Whether splitting the keyword text at "#" gives an empty keyword: a leading, trailing or
// doubled "#" (what the editor's "#" button leaves when nothing is typed after it).
bool hasEmptyKeyword(const QString& keywords);

// Longer keywords are allowed but hold many shorter ones: a stored keyword keeps any new
// keyword it contains from being added.
constexpr int kLongKeywordLength = 20;
// The keywords of the text longer than kLongKeywordLength, in their order.
QStringList longKeywords(const QString& keywords);
// The warning for them, empty when there are none.
QString longKeywordWarning(const QString& keywords);

} // namespace kelvarin

#pragma once

#include "result.h"

#include <QString>

namespace kelvarin {

// Checks of what a page profile hands to the page before the profile is used: a selector the
// browser would throw on, or a pattern that could hold the page's renderer for good, makes
// the whole profile unusable.
namespace profilecheck {

// A CSS selector list as the browser's querySelector takes it. Pseudo-elements and unknown
// pseudo-classes are refused: the first never finds an element, the second throws.
Status selector(const QString& text);

// A pattern the page scripts compile with RegExp and read the first group of: it compiles,
// has a group, and repeats no group that itself repeats or branches (such as "(\d+)+"), the
// form that makes a regular expression take exponential time on a text that almost matches.
Status pattern(const QString& text);

} // namespace profilecheck
} // namespace kelvarin

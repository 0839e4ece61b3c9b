/*
 * Checks selectors and patterns of a page profile before a page script uses them. selector() runs
 * a hand-written reader that walks the text once with a shared position, m_pos: lists hold complex
 * selectors, these hold compounds, and a pseudo-class such as :not() leads back to lists.
 * pattern() compiles the expression, then scans it for a repeated group that itself holds a repeat
 * or a branch. Both return an empty Status when the text passes, else the first fault found.
 */
#include "page_profile_check.h"

#include <QRegularExpression>
#include <QSet>
#include <QVector>

namespace kelvarin::profilecheck {

namespace {

// Accepted only without brackets. Names in these three sets must be in lower case, because
// readPseudo() lowers what it read before looking it up.
const QSet<QString>& plainPseudoClasses() {
    static const QSet<QString> names{"active",        "checked",
                                     "default",       "defined",
                                     "disabled",      "empty",
                                     "enabled",       "first-child",
                                     "first-of-type", "focus",
                                     "focus-visible", "focus-within",
                                     "hover",         "indeterminate",
                                     "invalid",       "last-child",
                                     "last-of-type",  "link",
                                     "only-child",    "only-of-type",
                                     "optional",      "placeholder-shown",
                                     "read-only",     "read-write",
                                     "required",      "root",
                                     "scope",         "target",
                                     "valid",         "visited"};
    return names;
}

// Their argument is itself a list of selectors and goes back through readList(), so they may be
// nested in one another.
const QSet<QString>& selectorListPseudoClasses() {
    static const QSet<QString> names{"not", "is", "where", "has"};
    return names;
}

// Their argument is no selector; readPlainArgument() looks only at which characters it holds.
const QSet<QString>& argumentPseudoClasses() {
    static const QSet<QString> names{"nth-child",        "nth-last-child", "nth-of-type",
                                     "nth-last-of-type", "lang",           "dir"};
    return names;
}

// A recursive-descent reader of the selector grammar; fails with the first fault it finds.
class SelectorReader {
public:
    explicit SelectorReader(const QString& text) : m_text(text) {}

    // readList() stops at the first character it cannot use, without complaint at the top level,
    // so the end must be tested here. For "a)" it stops before the bracket and the fault names
    // character 2.
    Status readAll() {
        Status list = readList(QChar());
        if (!list)
            return list;
        if (m_pos != m_text.size())
            return fault(QStringLiteral("多余的字符"));
        return {};
    }

private:
    // Gives a null character past the end, so callers can compare without testing the length
    // first, also when looking one ahead.
    QChar peek(int ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    Status fault(const QString& what) const {
        // Positions are counted from 1 for the reader of the message.
        return Status::failure(QStringLiteral("%1（第 %2 个字符）").arg(what).arg(m_pos + 1));
    }
    static bool isSpace(QChar c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    }
    static bool isNameStart(QChar c) { return c.isLetter() || c == '_' || c.unicode() >= 0x80; }
    static bool isNameChar(QChar c) { return isNameStart(c) || c.isDigit() || c == '-'; }
    void skipSpace() {
        while (!atEnd() && isSpace(peek()))
            ++m_pos;
    }

    // A backslash escape: hexadecimal digits (and one space after them) or one character.
    bool readEscape() {
        if (peek() != '\\' || atEnd())
            return false;
        ++m_pos;
        if (atEnd() || peek() == '\n')
            return false;
        int hex = 0;
        // At most six digits belong to one escape, and the space after them ends it without being
        // part of the name. In "\31 23" the escape takes "31" and the space, and "23" goes on as
        // ordinary name characters.
        while (hex < 6 && !atEnd() && isxdigit(peek().toLatin1()) && peek().unicode() < 0x80) {
            ++m_pos;
            ++hex;
        }
        // No digit followed, so the next character stands for itself, as the colon does in "\:".
        if (hex == 0)
            ++m_pos;
        else if (!atEnd() && isSpace(peek()))
            ++m_pos;
        return true;
    }

    bool readNameChars(bool mayStartWithDigit) {
        const int start = m_pos;
        // A leading hyphen needs a second hyphen, a letter or an escape after it: "-a" and "--x"
        // pass, "-1" and a lone "-" do not.
        if (peek() == '-' && !mayStartWithDigit) {
            ++m_pos;
            if (peek() == '-')
                ++m_pos;
            else if (!isNameStart(peek()) && peek() != '\\')
                return false;
        }
        while (!atEnd()) {
            if (peek() == '\\') {
                if (!readEscape())
                    return false;
            } else if (isNameChar(peek()) &&
                       (mayStartWithDigit || m_pos > start || !peek().isDigit())) {
                ++m_pos;
            } else {
                break;
            }
        }
        // Reading nothing counts as failure, which is how callers learn that no name stood here.
        return m_pos > start;
    }
    bool readIdent() { return readNameChars(false); }

    // Expects m_pos on the opening quote and leaves it after the closing one. A bare line break or
    // the end of the text means the string was never closed.
    bool readString() {
        const QChar quote = peek();
        ++m_pos;
        while (!atEnd()) {
            const QChar c = peek();
            if (c == quote) {
                ++m_pos;
                return true;
            }
            if (c == '\n')
                return false;
            if (c == '\\') {
                // Steps over the backslash, and the common step below takes the character after
                // it, so an escaped quote does not end the string.
                ++m_pos;
                if (atEnd())
                    return false;
            }
            ++m_pos;
        }
        return false;
    }

    // Expects m_pos on the opening bracket. For [data-id^="a" i] it takes the name, the
    // two-character operator, the quoted value, the flag and the closing bracket, with spaces
    // allowed between them.
    Status readAttribute() {
        ++m_pos; // [
        skipSpace();
        if (!readIdent())
            return fault(QStringLiteral("属性名无效"));
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            return {};
        }
        if (QStringLiteral("~|^$*").contains(peek()) && peek(1) == '=')
            m_pos += 2;
        else if (peek() == '=')
            ++m_pos;
        else
            return fault(QStringLiteral("属性比较符无效"));
        skipSpace();
        if (peek() == '"' || peek() == '\'') {
            if (!readString())
                return fault(QStringLiteral("引号未闭合"));
        } else if (!readIdent()) {
            return fault(QStringLiteral("属性值无效"));
        }
        skipSpace();
        // The case flag after the value. An unquoted value needs a space before it, since
        // readIdent() would otherwise have taken the letter as part of the value.
        if (peek() == 'i' || peek() == 's' || peek() == 'I' || peek() == 'S') {
            ++m_pos;
            skipSpace();
        }
        if (peek() != ']')
            return fault(QStringLiteral("属性选择缺少 ]"));
        ++m_pos;
        return {};
    }

    // The argument of :nth-child() and its kind: "2n+1", "odd", "en" ...; nested brackets
    // are not part of any of them.
    Status readPlainArgument() {
        skipSpace();
        const int start = m_pos;
        while (!atEnd() && peek() != ')') {
            const QChar c = peek();
            if (!(isNameChar(c) || c == '+' || isSpace(c)))
                return fault(QStringLiteral("伪类参数无效"));
            ++m_pos;
        }
        // start was set after the spaces were skipped, so "( )" counts as empty too.
        if (m_pos == start)
            return fault(QStringLiteral("伪类参数为空"));
        return {};
    }

    Status readPseudo() {
        ++m_pos; // :
        // Selector queries return elements and never pseudo-elements, so "::before" could find
        // nothing and is refused outright.
        if (peek() == ':')
            return fault(QStringLiteral("伪元素不会匹配任何元素"));
        const int start = m_pos;
        if (!readIdent())
            return fault(QStringLiteral("伪类名无效"));
        // Pseudo-class names ignore case in CSS, so ":HOVER" is looked up as "hover".
        const QString name = m_text.mid(start, m_pos - start).toLower();
        // The bracket decides which names are allowed: ":not" without one is unknown, and so is
        // ":hover(".
        if (peek() != '(') {
            if (!plainPseudoClasses().contains(name))
                return fault(QStringLiteral("未知伪类 :%1").arg(name));
            return {};
        }
        ++m_pos;
        Status inner;
        // The nested read stops before its closing bracket, which is taken further down for both
        // kinds of argument.
        if (selectorListPseudoClasses().contains(name))
            inner = readList(QChar(')'));
        else if (argumentPseudoClasses().contains(name))
            inner = readPlainArgument();
        else
            return fault(QStringLiteral("未知伪类 :%1()").arg(name));
        if (!inner)
            return inner;
        skipSpace();
        if (peek() != ')')
            return fault(QStringLiteral("缺少 )"));
        ++m_pos;
        return {};
    }

    // One element's worth of conditions, such as "div.row[open]:hover": an optional name or star
    // first, then ids, classes, attributes and pseudo-classes in whatever order they come.
    Status readCompound() {
        const int start = m_pos;
        if (peek() == '*')
            ++m_pos;
        else if (isNameStart(peek()) || peek() == '\\')
            readIdent();
        while (!atEnd()) {
            const QChar c = peek();
            Status part;
            if (c == '#') {
                ++m_pos;
                if (!readNameChars(true))
                    return fault(QStringLiteral("# 后缺少名称"));
            } else if (c == '.') {
                ++m_pos;
                if (!readIdent())
                    return fault(QStringLiteral(". 后缺少类名"));
            } else if (c == '[') {
                part = readAttribute();
            } else if (c == ':') {
                part = readPseudo();
            } else {
                break;
            }
            if (!part)
                return part;
        }
        // Nothing was read though a selector was due. In "a >" the text ends after the combinator
        // and is called incomplete; in ", a" the comma itself is named.
        if (m_pos == start)
            return fault(atEnd() ? QStringLiteral("选择器不完整")
                                 : QStringLiteral("无法识别的字符 “%1”").arg(peek()));
        return {};
    }

    Status readComplex(bool relativeAllowed) {
        skipSpace();
        if (relativeAllowed && (peek() == '>' || peek() == '+' || peek() == '~')) {
            ++m_pos;
            skipSpace();
        }
        Status first = readCompound();
        if (!first)
            return first;
        for (;;) {
            const int before = m_pos;
            skipSpace();
            // White space is a combinator only when another compound follows. In "a b" it joins
            // the two; in "a , b" or before a closing bracket it is mere padding and the selector
            // ends.
            const bool spaced = m_pos > before;
            if (peek() == '>' || peek() == '+' || peek() == '~') {
                ++m_pos;
                skipSpace();
            } else if (!spaced || atEnd() || peek() == ',' || peek() == ')') {
                return {};
            }
            Status next = readCompound();
            if (!next)
                return next;
        }
    }

    // Comma-separated selectors, up to the end or (inside a pseudo-class) the closing bracket.
    Status readList(QChar closing) {
        for (;;) {
            // Inside a pseudo-class a selector may begin with a combinator, as in ":has(> img)";
            // at the top level it may not.
            Status one = readComplex(!closing.isNull());
            if (!one)
                return one;
            skipSpace();
            if (peek() != ',')
                break;
            // After a comma another selector must follow, so "a," fails in readCompound().
            ++m_pos;
        }
        if (!closing.isNull() && peek() != closing)
            return fault(QStringLiteral("缺少 %1").arg(closing));
        return {};
    }

    const QString m_text;
    int m_pos = 0;
};

// Whether the quantifier at pos repeats what it follows more than once; its length in length.
bool readQuantifier(const QString& p, int pos, int* length, bool* repeats) {
    const QChar c = pos < p.size() ? p.at(pos) : QChar();
    *length = 0;
    if (c == '*' || c == '+' || c == '?') {
        *length = 1;
        *repeats = c != '?';
    } else if (c == '{') {
        static const QRegularExpression bounds(QStringLiteral("^\\{(\\d+)(,(\\d*))?\\}"));
        const QRegularExpressionMatch m = bounds.match(p.mid(pos));
        if (!m.hasMatch())
            return false;
        *length = m.capturedLength(0);
        // "{2,}" has a comma and no upper bound, so it is open; "{2,5}" has 5 as its high and
        // "{3}" has 3. "{0,1}" and "{1}" stay at 1 and do not count as repeating.
        const bool open = m.capturedLength(2) > 0 && m.capturedLength(3) == 0;
        const int high =
            m.capturedLength(2) > 0 && !open ? m.captured(3).toInt() : m.captured(1).toInt();
        *repeats = open || high > 1;
    } else {
        return false;
    }
    // A lazy or possessive mark belongs to the quantifier.
    if (pos + *length < p.size() && (p.at(pos + *length) == '?' || p.at(pos + *length) == '+'))
        ++*length;
    return true;
}

} // namespace

Status selector(const QString& text) {
    if (text.trimmed().isEmpty())
        return Status::failure(QStringLiteral("选择器为空"));
    return SelectorReader(text).readAll();
}

Status pattern(const QString& text) {
    const QRegularExpression compiled(text);
    if (!compiled.isValid())
        return Status::failure(QStringLiteral("无法编译：%1").arg(compiled.errorString()));
    // Groups that do not capture, such as (?:...), are not counted, so at least one plain or named
    // group must be there to hold the value.
    if (compiled.captureCount() < 1)
        return Status::failure(QStringLiteral("缺少用于取数字的括号分组"));
    // Per open group: whether something inside repeats or branches.
    struct Group {
        bool risky = false;
    };
    // The first entry stands for the pattern outside all groups, so open.last() has something to
    // mark from the start. A closing bracket that would remove it is reported as unpaired.
    QVector<Group> open{Group()};
    // Whether the item just before i is a closed group with a repeat or branch in it: the one case
    // where a repeating quantifier is refused.
    bool lastWasRiskyGroup = false;
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        bool riskyAtom = false;
        if (c == '\\') {
            if (i + 1 < text.size() && text.at(i + 1).isDigit() && text.at(i + 1) != '0')
                return Status::failure(QStringLiteral("不支持反向引用"));
            // An escape is one item of two characters, so "\(" opens no group and "\+" repeats
            // nothing.
            i += 2;
        } else if (c == '[') {
            // A character class, to its closing bracket (a leading ] is a member).
            ++i;
            if (i < text.size() && text.at(i) == '^')
                ++i;
            if (i < text.size() && text.at(i) == ']')
                ++i;
            // Brackets, bars and quantifiers within a class are plain members and are skipped; an
            // escape counts as two characters so that "\]" does not end the class.
            while (i < text.size() && text.at(i) != ']')
                i += text.at(i) == '\\' ? 2 : 1;
            ++i;
        } else if (c == '(') {
            open.append(Group());
            ++i;
            // The group's own marks: (?:, (?=, (?<name> ...
            if (i < text.size() && text.at(i) == '?') {
                ++i;
                // A named group is skipped up to its ">". The lookbehinds "(?<=" and "(?<!" also
                // begin with "<" but have no name, so they take the other branch.
                if (i < text.size() && text.at(i) == '<' && i + 1 < text.size() &&
                    text.at(i + 1) != '=' && text.at(i + 1) != '!')
                    i = text.indexOf('>', i) + 1;
                else
                    ++i;
            }
            lastWasRiskyGroup = false;
            continue;
        } else if (c == ')') {
            const Group closed = open.takeLast();
            if (open.isEmpty())
                return Status::failure(QStringLiteral("括号不配对"));
            riskyAtom = closed.risky;
            // The mark passes outward, so depth hides nothing: in "((a+))+" the inner group marks
            // the outer one, and the last "+" is refused.
            if (closed.risky)
                open.last().risky = true;
            ++i;
        } else if (c == '|') {
            // A branch marks its group just as a repeat does: "(a|b)" passes, "(a|b)+" is refused.
            open.last().risky = true;
            ++i;
            lastWasRiskyGroup = false;
            continue;
        } else {
            int length = 0;
            bool repeats = false;
            if (readQuantifier(text, i, &length, &repeats)) {
                // In "(\d+)" the "+" follows a plain item and only marks the group, so the pattern
                // passes. In "(\d+)+" the second "+" follows that marked group and is refused,
                // while "(\d+)?" passes because "?" does not repeat.
                if (repeats && lastWasRiskyGroup)
                    return Status::failure(
                        QStringLiteral("重复的分组内又有重复或分支，可能耗尽页面的处理能力"));
                if (repeats)
                    open.last().risky = true;
                i += length;
                lastWasRiskyGroup = false;
                continue;
            }
            ++i;
        }
        // Any other item clears the flag, so in "(\d+)a+" the last "+" belongs to "a" and is
        // allowed.
        lastWasRiskyGroup = riskyAtom;
    }
    return {};
}

} // namespace kelvarin::profilecheck

/*
 * Event filters that refuse characters before the watched widget sees them: returning true
 * swallows an event, false lets it through. Each install parents its filter to the widget, which
 * then deletes it. Text set from code causes no key press and is not examined.
 */
#include "key_filters.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace kelvarin {

namespace {

// The printable text a key press would insert; empty for keys that type nothing
// (cursor keys, Delete, Tab, Enter, Ctrl+C and the like).
QString typedText(const QKeyEvent* key) {
    const QString text = key->text();
    // Backspace yields "\b" and Ctrl+C yields "\x03", both control characters, so they count as
    // typing nothing.
    if (text.isEmpty() || text.at(0).category() == QChar::Other_Control)
        return {};
    return text;
}

// True for an empty text, so an input method event that commits nothing passes the digit filter.
bool allDigits(const QString& text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

void DigitKeyFilter::install(QWidget* widget) {
    widget->installEventFilter(new DigitKeyFilter(widget));
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    widget->setInputMethodHints(Qt::ImhDigitsOnly);
}

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod)
        return !allDigits(static_cast<QInputMethodEvent*>(event)->commitString());
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Tested by itself because Ctrl+V also yields a control character and would pass the digit
    // test below.
    if (key->matches(QKeySequence::Paste))
        return true;
    const QString text = typedText(key);
    return !text.isEmpty() && !allDigits(text);
}

void NoTypingFilter::install(QWidget* widget) {
    widget->installEventFilter(new NoTypingFilter(widget));
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool NoTypingFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod)
        return true;
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Backspace and paste are named explicitly because typedText is empty for both.
    return key->key() == Qt::Key_Backspace || key->matches(QKeySequence::Paste) ||
           !typedText(key).isEmpty();
}

} // namespace kelvarin

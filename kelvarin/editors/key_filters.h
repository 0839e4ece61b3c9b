#pragma once

#include <QObject>

class QWidget;

namespace kelvarin {

// Lets only the digits 0 to 9 and backspace through as typed characters; the paste shortcut
// is refused. Keys that type nothing (arrows, Delete, Tab, Ctrl+C, ...) still work. Input
// methods are switched off on the watched widget.
class DigitKeyFilter : public QObject {
public:
    // Installs a filter owned by the widget.
    static void install(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

// Discards every typed character, backspace and the paste shortcut included, so that an
// editable box can only be set from its list.
class NoTypingFilter : public QObject {
public:
    static void install(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace kelvarin

/*
 * Sends every box through run(), which records it and then looks for an answer in a fixed order: a
 * queued one, the automatic one, and last a real modal dialog. The queue, the switch and the
 * record are function-local statics, so they are shared by the whole process and last until
 * changed.
 */
#include "message_box.h"

namespace kelvarin {

namespace {

QList<QMessageBox::StandardButton>& queuedAnswers() {
    static QList<QMessageBox::StandardButton> answers;
    return answers;
}

bool& autoAnswer() {
    static bool on = false;
    return on;
}

QList<MessageBox::Shown>& shownList() {
    static QList<MessageBox::Shown> list;
    return list;
}

// Yes|No gives Yes and Ok|Cancel gives Ok; a set with neither falls back to Ok.
QMessageBox::StandardButton firstAffirmative(QMessageBox::StandardButtons buttons) {
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes})
        if (buttons & b)
            return b;
    return QMessageBox::Ok;
}

QMessageBox::StandardButton run(QWidget* parent, const QString& title, const QString& text,
                                QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
    // Recorded before any answer is looked for, so boxes that never reach the screen are listed
    // too.
    shownList().append({title, text, icon});
    // Answers go out in the order queued and win over the automatic one; they are not compared
    // with the buttons offered.
    if (!queuedAnswers().isEmpty())
        return queuedAnswers().takeFirst();
    if (autoAnswer())
        return firstAffirmative(buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText); // texts may quote a file, a page or a buyer
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

QMessageBox::StandardButton MessageBox::question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons) {
    return run(parent, title, text, QMessageBox::Question, buttons);
}

void MessageBox::show(QWidget* parent, const QString& title, const QString& text,
                      QMessageBox::Icon icon) {
    run(parent, title, text, icon, QMessageBox::Ok);
}

void MessageBox::error(QWidget* parent, const QString& text) {
    run(parent, QStringLiteral("错误"), text, QMessageBox::Critical, QMessageBox::Ok);
}

// Boxes from show() and error() use up a queued answer as well, although they return nothing.
void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    queuedAnswers().append(answer);
}

void MessageBox::setAutoAnswer(bool on) {
    autoAnswer() = on;
}

const QList<MessageBox::Shown>& MessageBox::shown() {
    return shownList();
}

// Empties the record only; queued answers and the automatic answer stay.
void MessageBox::clearShown() {
    shownList().clear();
}

} // namespace kelvarin

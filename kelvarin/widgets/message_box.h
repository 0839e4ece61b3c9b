#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace kelvarin {

// Every message box of the program goes through here, so that tests can answer the
// next box in advance instead of blocking on a modal dialog.
class MessageBox {
public:
    struct Shown {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    // A question; returns the button chosen.
    static QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons);
    // A message with an OK button and the given icon.
    static void show(QWidget* parent, const QString& title, const QString& text,
                     QMessageBox::Icon icon = QMessageBox::NoIcon);
    // An error report: the text with the error icon.
    static void error(QWidget* parent, const QString& text);

    // Test hooks: while answers are queued no box is shown; the queued answer is taken.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static void setAutoAnswer(bool on); // answer every box with its default (OK/Yes)
    static const QList<Shown>& shown();
    static void clearShown();
};

} // namespace kelvarin

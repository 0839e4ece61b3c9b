#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace kelvarin {

// The rule editor's big-emoji field: shows the chosen emoji's picture and takes only what
// the picker offers. It cannot be typed into; "×" (or Delete) clears it. A stored index the picker
// does not have is shown as such, so that the rule is not saved with it.
class EmojiField : public QWidget {
    Q_OBJECT
public:
    explicit EmojiField(QWidget* parent = nullptr);

    // Takes index when the picker offers it (or it is empty); false and no change otherwise.
    bool choose(const QString& index);
    // Shows a stored rule's index, whatever it holds.
    void showStored(const QString& index);
    void clear() { choose(QString()); }

    const QString& index() const { return m_index; }
    bool isEmpty() const { return m_index.isEmpty(); }
    // Empty, or an emoji the chat page's panel has.
    bool isUsable() const;

signals:
    void changed();

protected:
    // Delete or Backspace clears the field, as in an edit.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void display();

    QString m_index;
    QLabel* m_picture = nullptr;
    QLabel* m_note = nullptr;
    QToolButton* m_clear = nullptr;
};

} // namespace kelvarin

#pragma once

#include <QDialog>
#include <QLabel>
#include <QPoint>
#include <QString>

namespace kelvarin {

// A picture that reports a left click (on release, inside the picture).
class ClickablePicture : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

// The big-emoji picker ("表情选择"): a borderless window with the fifteen big emojis of the
// chat page's panel. Clicking one accepts the picker with that emoji's panel index; the "×"
// button closes it with nothing chosen.
class EmojiPicker : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPictureCount = 15;

    // Placed 200 pixels left of and 10 pixels below `point` (kept on the screen).
    explicit EmojiPicker(const QPoint& point, QWidget* parent = nullptr);

    // The panel index that Image<number> (1 to 15) writes: "0" to "13", then "15".
    static QString indexOfImage(int number);
    // The resource picture shown as Image<number>.
    static QString pictureOfImage(int number);
    // Whether one of the pictures writes index (so the chat page's panel has it).
    static bool offers(const QString& index);
    // The picture of the big emoji at a panel index; empty when no picture writes it.
    static QString pictureOfIndex(const QString& index);

    // The index of the picture clicked; empty when closed with "×".
    const QString& chosenIndex() const { return m_chosen; }

private:
    void placeNear(const QPoint& point);
    void choose(int number);

    QString m_chosen;
};

} // namespace kelvarin

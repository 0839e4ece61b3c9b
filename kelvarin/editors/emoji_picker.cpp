/*
 * Lays out fifteen clickable pictures in a fixed grid and translates between image numbers (from
 * 1), resource file numbers (from 0) and panel index strings. A click goes through choose, which
 * stores the index before accepting the dialog; the close button rejects it and leaves the index
 * empty. The static lookups work without a dialog, so other code can test or draw an index.
 */
#include "emoji_picker.h"

#include "emoji_panel.h"
#include "form_style.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace kelvarin {

namespace {

constexpr int kColumns = 5;
constexpr int kPitch = 80; // neighbours overlap by one pixel
constexpr int kPictureSide = 81;
// The width is four pitches plus one full picture: 4 * 80 + 81 = 401.
const QSize kClientSize(401, 262);
constexpr int kCloseHeight = 25;

} // namespace

void ClickablePicture::mousePressEvent(QMouseEvent* event) {
    // A press of another button resets the flag, so a click needs the latest press and the release
    // both to be of the left button.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ClickablePicture::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Emitted last, after the flag and the event are settled, because the slot may close the
    // window this picture belongs to.
    if (click)
        emit clicked();
}

EmojiPicker::EmojiPicker(const QPoint& point, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("emojiPicker");
    setWindowTitle(QStringLiteral("表情选择"));
    setFixedSize(kClientSize);
    setModal(true);

    for (int number = 1; number <= kPictureCount; ++number) {
        auto* picture = new ClickablePicture(this);
        picture->setObjectName(QStringLiteral("emoji%1").arg(number));
        const int slot = number - 1;
        // Image 7 has slot 6, which is column 1 and row 1, so it sits at (80, 80).
        picture->setGeometry(slot % kColumns * kPitch, slot / kColumns * kPitch, kPictureSide,
                             kPictureSide);
        picture->setScaledContents(true);
        picture->setPixmap(QPixmap(pictureOfImage(number)));
        picture->setCursor(Qt::PointingHandCursor);
        connect(picture, &ClickablePicture::clicked, this, [this, number] { choose(number); });
    }

    auto* closeButton = new QPushButton(QStringLiteral("×"), this);
    closeButton->setObjectName("closeButton");
    // A push button in a QDialog is auto-default, and Enter could otherwise close the picker.
    closeButton->setAutoDefault(false);
    closeButton->setFont(formFont(15, true));
    // The button starts at 262 - 25 = 237 while the third picture row ends at 241; being created
    // after the pictures, it lies on top of that strip.
    closeButton->setGeometry(0, kClientSize.height() - kCloseHeight, kClientSize.width(),
                             kCloseHeight);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    placeNear(point);
}

QString EmojiPicker::indexOfImage(int number) {
    return number >= 1 && number <= kPictureCount ? pickerEmojiIndexes().at(number - 1) : QString();
}

QString EmojiPicker::pictureOfImage(int number) {
    return QStringLiteral(":/emoji/%1.png").arg(number - 1);
}

bool EmojiPicker::offers(const QString& index) {
    return !pictureOfIndex(index).isEmpty();
}

QString EmojiPicker::pictureOfIndex(const QString& index) {
    const int at = pickerEmojiIndexes().indexOf(index);
    // A position in the list is one less than the image number: position 14 is image 15, whose
    // resource is 14.png. Positions past the last picture count as not offered.
    return at >= 0 && at < kPictureCount ? pictureOfImage(at + 1) : QString();
}

void EmojiPicker::placeNear(const QPoint& point) {
    QPoint topLeft(point.x() - 200, point.y() + 10);
    if (const QScreen* screen = QGuiApplication::screenAt(point)) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 the
        // largest x is 1920 - 401 = 1519. A point on no screen skips this and is used unadjusted.
        topLeft.setX(qBound(area.left(), topLeft.x(), area.right() + 1 - kClientSize.width()));
        topLeft.setY(qBound(area.top(), topLeft.y(), area.bottom() + 1 - kClientSize.height()));
    }
    move(topLeft);
}

void EmojiPicker::choose(int number) {
    m_chosen = indexOfImage(number);
    accept();
}

} // namespace kelvarin

/*
 * Holds one emoji index and shows it as a picture, a note and a clear button. choose admits an
 * empty or offered index and passes it to showStored, which accepts anything, redraws and emits
 * changed when the value differs. An index without a picture stays in the field with a red note
 * until it is cleared or replaced.
 */
#include "emoji_field.h"

#include "plain_text.h"

#include "emoji_picker.h"
#include "form_style.h"
#include "rule_pictures.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace kelvarin {

EmojiField::EmojiField(QWidget* parent) : QWidget(parent) {
    // A plain QWidget subclass does not paint a style sheet's background or border unless this
    // attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName("emoji");
    setFocusPolicy(Qt::StrongFocus);
    // Style sheet selectors write the namespace separator "::" as "--".
    setStyleSheet(QStringLiteral("kelvarin--EmojiField { background: white; "
                                 "border: 1px solid #a0a0a0; }"
                                 "kelvarin--EmojiField:focus { border: 1px solid #3070d0; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 1, 1);
    layout->setSpacing(4);
    m_picture = new QLabel(this);
    m_picture->setObjectName("emojiPicture");
    m_picture->setFixedSize(25, 25);
    m_picture->setAlignment(Qt::AlignCenter);
    m_note = new QLabel(this);
    m_note->setObjectName("emojiNote");
    m_note->setFont(formFont(12));
    m_note->setTextFormat(Qt::PlainText);
    m_clear = new QToolButton(this);
    m_clear->setObjectName("emojiClear");
    m_clear->setText(QStringLiteral("×"));
    m_clear->setToolTip(QStringLiteral("不发大表情"));
    m_clear->setAutoRaise(true);
    m_clear->setFixedSize(22, 23);
    // Clicking the button leaves the keyboard focus where it is, so the field can keep its focus
    // border and its Delete key.
    m_clear->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_picture);
    layout->addWidget(m_note, 1);
    layout->addWidget(m_clear);
    connect(m_clear, &QToolButton::clicked, this, &EmojiField::clear);
    display();
}

void EmojiField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        clear();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool EmojiField::isUsable() const {
    return m_index.isEmpty() || EmojiPicker::offers(m_index);
}

bool EmojiField::choose(const QString& index) {
    // An empty index skips the lookup, which is what lets clear() go through here and succeed.
    if (!index.isEmpty() && !EmojiPicker::offers(index))
        return false;
    showStored(index);
    return true;
}

void EmojiField::showStored(const QString& index) {
    // Compared before the assignment; afterwards the two would be equal and changed would not be
    // emitted.
    const bool same = index == m_index;
    m_index = index;
    // Redrawn before the signal, so a slot that looks at the field finds the new state.
    display();
    if (!same)
        emit changed();
}

void EmojiField::display() {
    const QPixmap sticker = stickerThumbnail(m_index, m_picture->width());
    m_picture->setPixmap(sticker);
    m_picture->setVisible(!sticker.isNull());
    m_clear->setVisible(!m_index.isEmpty());
    QPalette palette = m_note->palette();
    if (m_index.isEmpty()) {
        m_note->setText(QStringLiteral("未选择"));
        palette.setColor(QPalette::WindowText, Qt::gray);
        setToolTip(QStringLiteral("用“快速选择”挑一个大表情"));
    } else if (sticker.isNull()) {
        // A non-empty index with a null thumbnail lands here. The stored text goes into the
        // tooltip through plainToolTip, since it can be any string.
        m_note->setText(QStringLiteral("无效表情，请重选"));
        palette.setColor(QPalette::WindowText, Qt::red);
        setToolTip(
            plainToolTip(QStringLiteral("表情面板里没有这个表情（存的是“%1”）").arg(m_index)));
    } else {
        m_note->setText(QStringLiteral("已选大表情"));
        palette.setColor(QPalette::WindowText, Qt::black);
        setToolTip(QString());
    }
    m_note->setPalette(palette);
}

} // namespace kelvarin

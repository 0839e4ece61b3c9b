// Big-emoji stickers of the picker: a large colour emoji glyph on a soft rounded card, with a
// short caption. Glyphs come from the Noto Color Emoji font, captions from Noto Sans CJK.
#include "pictures.h"
#include "style.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>

namespace iconpainter {

namespace {

struct Sticker {
    const char* glyph; // UTF-8
    const char* caption;
    QColor card;
    QColor text;
};

const Sticker stickers[stickerCount] = {
    {"👌", "好的", {0xff, 0xf1, 0xc9}, {0xc0, 0x6a, 0x00}},
    {"🙏", "谢谢", {0xff, 0xe0, 0xe6}, {0xd0, 0x3a, 0x5c}},
    {"⏳", "稍等", {0xe3, 0xee, 0xff}, {0x1d, 0x4e, 0xc4}},
    {"🫡", "收到", {0xdc, 0xf5, 0xe6}, {0x17, 0x86, 0x4f}},
    {"😘", "亲亲", {0xff, 0xe0, 0xe6}, {0xd0, 0x3a, 0x5c}},
    {"👋", "在的", {0xff, 0xf1, 0xc9}, {0xc0, 0x6a, 0x00}},
    {"😅", "抱歉", {0xe3, 0xee, 0xff}, {0x1d, 0x4e, 0xc4}},
    {"💪", "加油", {0xff, 0xe6, 0xd3}, {0xd0, 0x5a, 0x10}},
    {"🌹", "欢迎", {0xff, 0xe0, 0xe6}, {0xd0, 0x3a, 0x5c}},
    {"🤗", "抱抱", {0xff, 0xf1, 0xc9}, {0xc0, 0x6a, 0x00}},
    {"😄", "哈哈", {0xff, 0xf1, 0xc9}, {0xc0, 0x6a, 0x00}},
    {"😍", "爱你", {0xff, 0xe0, 0xe6}, {0xd0, 0x3a, 0x5c}},
    {"🤔", "嗯？", {0xec, 0xe6, 0xff}, {0x5b, 0x45, 0xc8}},
    {"📦", "发货啦", {0xdc, 0xf5, 0xe6}, {0x17, 0x86, 0x4f}},
    {"🌙", "晚安", {0xec, 0xe6, 0xff}, {0x5b, 0x45, 0xc8}},
};

} // namespace

void paintSticker(QPainter& p, int size, int index) {
    const Sticker& s = stickers[index];
    p.scale(size / 240.0, size / 240.0);

    QLinearGradient fill(0, 8, 0, 232);
    fill.setColorAt(0, s.card.lighter(104));
    fill.setColorAt(1, s.card.darker(104));
    p.setPen(QPen(s.card.darker(112), 3));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(8, 8, 224, 224), 40, 40);

    QFont emoji(QStringLiteral("Noto Color Emoji"));
    emoji.setPixelSize(118);
    p.setFont(emoji);
    p.setPen(Qt::black);
    p.drawText(QRectF(8, 16, 224, 150), Qt::AlignCenter, QString::fromUtf8(s.glyph));

    QFont caption(QStringLiteral("Noto Sans CJK SC"));
    caption.setPixelSize(40);
    caption.setWeight(QFont::Black);
    p.setFont(caption);
    const QRectF captionBox(8, 160, 224, 60);
    // A white halo keeps the caption readable over any card colour.
    p.setPen(QPen(ink::white, 1));
    for (QPointF d : {QPointF(-2, 0), QPointF(2, 0), QPointF(0, -2), QPointF(0, 2)})
        p.drawText(captionBox.translated(d), Qt::AlignCenter, QString::fromUtf8(s.caption));
    p.setPen(s.text);
    p.drawText(captionBox, Qt::AlignCenter, QString::fromUtf8(s.caption));
}

} // namespace iconpainter

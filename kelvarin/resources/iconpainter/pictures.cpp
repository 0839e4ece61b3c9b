/*
 * Builds the table of pictures and turns a table entry into an image. The table is a fixed list of
 * icons and marks followed by one entry per sticker, each pairing a path and pixel size with a
 * paint function; it is built once, on first use. render() calls that function on a transparent
 * canvas of the entry's size.
 */
#include "pictures.h"

namespace iconpainter {

namespace {

// Fixes the sticker index at compile time, because a plain PaintFunction pointer has no room to
// carry it.
template <int Index> void paintStickerAt(QPainter& p, int size) {
    paintSticker(p, size, Index);
}

// The fold over the comma operator appends in index order, from emoji/0.png to emoji/14.png.
template <int... Indexes>
void addStickers(std::vector<Picture>& list, std::integer_sequence<int, Indexes...>) {
    (list.push_back({QStringLiteral("emoji/%1.png").arg(Indexes), 240, &paintStickerAt<Indexes>}),
     ...);
}

std::vector<Picture> buildTable() {
    std::vector<Picture> list = {
        {"toolbar/0.png", 32, paintSettings},
        {"toolbar/2.png", 32, paintRefresh},
        {"toolbar/3.png", 32, paintToTray},
        {"toolbar/4.png", 32, paintUpgrade},
        {"toolbar/5.png", 32, paintVendorSite},
        {"toolbar/6.png", 32, paintAwayMode},
        {"toolbar/7.png", 32, paintClearCache},
        {"toolbar/8.png", 32, paintCloudSync},
        {"toolbar/9.png", 32, paintPause},
        {"toolbar/10.png", 32, paintActivityRecord},
        {"rulelist/add.png", 32, paintRuleAdd},
        {"rulelist/change.png", 32, paintRuleChange},
        {"rulelist/delete.png", 32, paintRuleDelete},
        {"rulelist/deleteall.png", 32, paintRuleDeleteAll},
        {"app/icon.png", 64, paintAppMark},
        {"app/purgelet.png", 73, paintCleanerMark},
    };
    addStickers(list, std::make_integer_sequence<int, stickerCount>());
    return list;
}

} // namespace

const std::vector<Picture>& allPictures() {
    static const std::vector<Picture> table = buildTable();
    return table;
}

QImage render(const Picture& picture) {
    QImage image(picture.size, picture.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    picture.paint(painter, picture.size);
    painter.end();
    // Painting uses premultiplied alpha; callers get straight alpha instead.
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace iconpainter

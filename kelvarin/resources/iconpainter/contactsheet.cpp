/*
 * Draws the pictures from one folder onto a single image for checking by eye. Each picture goes to
 * one of three areas by its path and size: stickers, 32-pixel icons, or larger marks. Separate
 * counters place stickers and icons in their grids, while the marks advance a running x position
 * that finally places the dark panel.
 */
#include "contactsheet.h"

#include "pictures.h"

#include <QDir>
#include <QPainter>

namespace iconpainter {

QImage contactSheet(const QString& pictureDir) {
    const QDir dir(pictureDir);
    QImage sheet(1420, 1900, QImage::Format_ARGB32);
    sheet.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter p(&sheet);
    QFont label(QStringLiteral("Noto Sans CJK SC"));
    label.setPixelSize(13);
    p.setFont(label);
    p.setPen(Qt::black);

    // A tool-bar-like strip for the icons at their real size.
    p.fillRect(QRect(0, 0, 1420, 58), QColor(0xfa, 0xfa, 0xfa));
    int icons = 0;
    int stickers = 0;
    int markX = 20;
    for (const Picture& picture : allPictures()) {
        const QImage image(dir.filePath(picture.path));
        if (picture.path.startsWith(QLatin1String("emoji/"))) {
            // Full size in a 5-wide grid, and the picker's 81-pixel cells at an 80 pitch.
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // Sticker 7 is in column 2 of row 1, so it lands at x 520, y 950.
            p.drawImage(QRect(20 + stickers % 5 * 250, 700 + stickers / 5 * 250, 240, 240), image);
            // Cells of 81 pixels every 80 overlap by one, so neighbours share their border line.
            p.drawImage(QRect(20 + stickers % 5 * 80, 1480 + stickers / 5 * 80, 81, 81), image);
            // Switched off again so that the icons below are enlarged with hard pixel edges.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            ++stickers;
        } else if (picture.size == 32) {
            // Nine to a row: icon 10 lands at x 170, y 260.
            const int x = 20 + icons % 9 * 150;
            const int y = 80 + icons / 9 * 180;
            p.drawImage(QPoint(20 + icons * 62 + 15, 13), image);
            p.drawImage(QRect(x, y, 128, 128), image);
            p.drawText(QRect(x - 10, y + 132, 148, 20), Qt::AlignCenter, picture.path);
            ++icons;
        } else {
            // Shown doubled with the plain size beside it. A 64-pixel mark takes 128 + 20 + 64 =
            // 212 pixels and markX moves on by 252, leaving a gap of 40.
            const int size2 = picture.size * 2;
            p.drawImage(QRect(markX, 450, size2, size2), image);
            p.drawImage(QPoint(markX + size2 + 20, 450), image);
            p.drawText(QRect(markX, 450 + size2 + 4, 200, 20), Qt::AlignLeft, picture.path);
            markX += picture.size * 3 + 60;
        }
    }
    // The application mark on a dark panel at tray sizes.
    const QImage mark(dir.filePath(QStringLiteral("app/icon.png")));
    // markX now lies past the last mark, so the panel follows to its right.
    p.fillRect(QRect(markX, 450, 220, 150), QColor(0x20, 0x24, 0x2c));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(markX + 20, 470, 64, 64), mark);
    p.drawImage(QRect(markX + 110, 470, 24, 24), mark);
    p.drawImage(QRect(markX + 150, 470, 16, 16), mark);
    return sheet;
}

} // namespace iconpainter

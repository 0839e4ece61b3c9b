/*
 * Paints the icon with vector shapes on a 100 x 100 grid scaled to the size asked for, back to
 * front: tile, broom, sparkles. At size 50 the scale is 0.5, so the tile's edges at 4 and 96 land
 * on pixels 2 and 48.
 */
#include "cleaner_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kelvarin::purgelet {

namespace {

// Each of the four curves uses the centre as its control point, which pulls the sides inwards and
// leaves points at radius above, right, below and left.
void drawSparkle(QPainter& p, QPointF centre, qreal radius) {
    QPainterPath star;
    star.moveTo(centre.x(), centre.y() - radius);
    star.quadTo(centre, QPointF(centre.x() + radius, centre.y()));
    star.quadTo(centre, QPointF(centre.x(), centre.y() + radius));
    star.quadTo(centre, QPointF(centre.x() - radius, centre.y()));
    star.quadTo(centre, QPointF(centre.x(), centre.y() - radius));
    p.fillPath(star, Qt::white);
}

} // namespace

QPixmap drawCleanerIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0); // drawn on a 100 x 100 grid

    QLinearGradient tile(0, 0, 0, 100);
    tile.setColorAt(0, QColor(0x4f, 0xa8, 0xf0));
    tile.setColorAt(1, QColor(0x1e, 0x6f, 0xc8));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(4, 4, 92, 92), 18, 18);

    // The broom leans from the upper right to the lower left.
    p.save();
    // Moves the origin to where the binding meets the bristles, then turns clockwise around it:
    // the handle's top at (0, -50) ends near (88, 18).
    p.translate(56, 56);
    p.rotate(40);
    p.setBrush(QColor(0xf2, 0xc9, 0x7d)); // handle
    p.drawRoundedRect(QRectF(-4, -50, 8, 44), 4, 4);
    p.setBrush(QColor(0xc0, 0x39, 0x2b)); // binding
    p.drawRect(QRectF(-10, -8, 20, 8));
    QPainterPath bristles;
    bristles.moveTo(-10, 0);
    bristles.lineTo(10, 0);
    bristles.lineTo(18, 30);
    bristles.lineTo(-18, 30);
    bristles.closeSubpath();
    p.setBrush(QColor(0xf7, 0xd0, 0x4a));
    p.drawPath(bristles);
    p.setPen(QPen(QColor(0xd4, 0xa0, 0x17), 1.6));
    // Five strokes fan out with the bristles: the outermost runs from x = -7.2 at the top to -12
    // at the bottom, inside the yellow shape.
    for (int x = -12; x <= 12; x += 6)
        p.drawLine(QLineF(x * 0.6, 3, x, 28));
    // Back to the upright grid, which the sparkles' coordinates refer to.
    p.restore();

    drawSparkle(p, QPointF(24, 26), 10);
    drawSparkle(p, QPointF(36, 14), 5);
    drawSparkle(p, QPointF(78, 78), 7);
    return pixmap;
}

} // namespace kelvarin::purgelet

// The application mark (window and tray icon) and the cache cleaner's mark.
#include "pictures.h"
#include "style.h"

#include <QLinearGradient>

namespace iconpainter {

namespace {

// Rounded square tile with a vertical gradient, on a 64-unit grid.
void drawTile(QPainter& p, const QColor& top, const QColor& bottom) {
    // The gradient spans y 2 to 62, the same as the tile, so its two end colours land exactly on
    // the top and bottom edges.
    QLinearGradient fill(0, 2, 0, 62);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
}

} // namespace

// Draws in 64 units whatever the pixel size: at 64 the scale is 1, at 73 about 1.14. The scale
// stays on the painter afterwards, so a second picture needs a fresh painter.
void paintAppMark(QPainter& p, int size) {
    p.scale(size / 64.0, size / 64.0);
    drawTile(p, QColor(0x2a, 0x6d, 0xf0), QColor(0x16, 0xb8, 0xc4));
    // Misty hills behind the boat.
    QPainterPath hills;
    hills.moveTo(2, 40);
    hills.quadTo(14, 22, 26, 34);
    hills.quadTo(40, 16, 62, 36);
    hills.lineTo(62, 48);
    hills.lineTo(2, 48);
    hills.closeSubpath();
    // No pen is set here because drawTile() left it at NoPen; hills, sails and hull are plain
    // fills.
    p.setBrush(QColor(255, 255, 255, 46));
    p.drawPath(hills);
    // Main sail and fore sail.
    QPainterPath mainSail;
    mainSail.moveTo(33, 9);
    mainSail.quadTo(45, 24, 49, 41);
    mainSail.lineTo(33, 41);
    mainSail.closeSubpath();
    p.setBrush(ink::white);
    p.drawPath(mainSail);
    QPainterPath foreSail;
    foreSail.moveTo(30, 14);
    foreSail.lineTo(30, 41);
    foreSail.lineTo(16, 41);
    foreSail.quadTo(25, 30, 30, 14);
    foreSail.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 215));
    p.drawPath(foreSail);
    // Hull.
    QPainterPath hull;
    hull.moveTo(12, 44);
    hull.lineTo(53, 44);
    hull.quadTo(49, 52, 42, 52);
    hull.lineTo(22, 52);
    hull.quadTo(15, 52, 12, 44);
    hull.closeSubpath();
    p.setBrush(ink::orange);
    p.drawPath(hull);
    // Water.
    QPainterPath wave;
    wave.moveTo(10, 57);
    // Each pass adds one crest and one trough, 11 units wide: the first runs from x 10 over 15.5
    // to 21, the fourth ends at 54.
    for (int i = 0; i < 4; ++i) {
        const qreal x = 10 + i * 11;
        wave.quadTo(x + 2.75, 54.5, x + 5.5, 57);
        wave.quadTo(x + 8.25, 59.5, x + 11, 57);
    }
    p.setPen(roundPen(QColor(255, 255, 255, 190), 2.2));
    // Without this the open wave path would be filled with the hull's orange.
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
}

void paintCleanerMark(QPainter& p, int size) {
    p.scale(size / 64.0, size / 64.0);
    drawTile(p, QColor(0x2e, 0xc4, 0x8a), QColor(0x12, 0x9c, 0xb0));
    // Sparkles of a clean surface.
    auto sparkle = [&p](QPointF c, qreal r) {
        QPainterPath star;
        star.moveTo(c + QPointF(0, -r));
        // Taking the centre as control point of all four curves pulls the sides inwards, which
        // leaves four sharp points at distance r.
        star.quadTo(c, c + QPointF(r, 0));
        star.quadTo(c, c + QPointF(0, r));
        star.quadTo(c, c + QPointF(-r, 0));
        star.quadTo(c, c + QPointF(0, -r));
        p.drawPath(star);
    };
    p.setPen(Qt::NoPen);
    p.setBrush(ink::yellow);
    sparkle({47, 42}, 6.5);
    sparkle({54, 30}, 4);
    sparkle({40, 52}, 3.5);
    // Broom, handle up and to the right.
    p.save();
    // The origin becomes the joint of handle and bristles, with the handle along negative y.
    // Turned by 38 degrees, its end at (0, -26) lands near (43, 12.5) on the tile.
    p.translate(27, 33);
    p.rotate(38);
    p.setPen(roundPen(ink::white, 4.5));
    p.drawLine(QPointF(0, -26), QPointF(0, -6));
    QPainterPath bristles;
    bristles.moveTo(-8, 0);
    bristles.lineTo(8, 0);
    bristles.lineTo(15, 21);
    bristles.quadTo(0, 24, -15, 21);
    bristles.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink::white);
    p.drawPath(bristles);
    p.setPen(roundPen(QColor(0x1e, 0xa8, 0x9c), 1.8));
    // The slits fan out with the bristles: the left one goes from x -4 at the top to -8.5 at the
    // bottom.
    for (qreal x : {-5.0, 0.0, 5.0})
        p.drawLine(QPointF(x * 0.8, 6), QPointF(x * 1.7, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(ink::orange);
    // Painted last, from y -7 to 0.5, so that the band hides the handle's end at -6 and the
    // bristles' upper edge at 0.
    p.drawRoundedRect(QRectF(-9.5, -7, 19, 7.5), 2.5, 2.5);
    p.restore();
}

} // namespace iconpainter

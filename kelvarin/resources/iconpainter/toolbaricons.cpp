// Tool bar images of the main window: flat glyphs on a 32-unit grid, blue with orange accents.
#include "pictures.h"
#include "style.h"

#include <QTransform>

namespace iconpainter {

namespace {

// Lets the painters below think in 32 units. It must come first and only once per picture, because
// scales multiply.
void useGrid(QPainter& p, int size) {
    p.scale(size / 32.0, size / 32.0);
}

// Unites a disc with the teeth and cuts the hole last. In paintSettings() the teeth reach inwards
// to 2 units from the centre, inside the hole of radius 4.8, so cutting earlier would leave their
// ends showing in it.
QPainterPath gearPath(QPointF centre, qreal bodyRadius, qreal toothTip, qreal holeRadius,
                      int teeth) {
    QPainterPath gear = circlePath(centre, bodyRadius);
    const qreal toothWidth = bodyRadius * 0.55;
    for (int i = 0; i < teeth; ++i) {
        QPainterPath tooth;
        // The tooth is modelled pointing up from the origin; toothTip is the distance from the
        // gear's centre to its outer end.
        tooth.addRoundedRect(QRectF(-toothWidth / 2, -toothTip, toothWidth, toothTip - 2), 1.2,
                             1.2);
        QTransform t;
        // The transform called last applies first: a tooth is turned around the origin and then
        // moved to the centre. Swapped, the teeth would scatter. Eight teeth stand 45 degrees
        // apart.
        t.translate(centre.x(), centre.y());
        t.rotate(360.0 / teeth * i);
        gear = gear.united(t.map(tooth));
    }
    return gear.subtracted(circlePath(centre, holeRadius));
}

// Puffy cloud outline with a flat base, on the 32-unit grid.
QPainterPath cloudPath() {
    QPainterPath cloud = circlePath({10.5, 18.5}, 6.5);
    cloud = cloud.united(circlePath({17.0, 13.5}, 8.5));
    cloud = cloud.united(circlePath({24.0, 18.5}, 6.0));
    // Fills the notches under the puffs: it runs between the centres of the outer two and down to
    // y 25, the lowest point of the left one.
    QPainterPath base;
    base.addRoundedRect(QRectF(10.5, 15.0, 13.5, 10.0), 1.0, 1.0);
    return cloud.united(base);
}

} // namespace

void paintSettings(QPainter& p, int size) {
    useGrid(p, size);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::blue);
    p.drawPath(gearPath({16, 16}, 10.5, 14.5, 4.8, 8));
    p.setPen(roundPen(ink::orange, 2.4));
    p.setBrush(Qt::NoBrush);
    // The ring has the radius of the gear's hole, so its stroke covers the hole's edge while the
    // middle stays transparent.
    p.drawEllipse(QPointF(16, 16), 4.8, 4.8);
}

void paintRefresh(QPainter& p, int size) {
    useGrid(p, size);
    const QPointF c(16, 16);
    const qreal r = 10.5;
    // Two arcs, each sweeping clockwise and ending in an arrow head.
    for (qreal start : {160.0, -20.0}) {
        // Qt counts arc angles counter-clockwise, so a negative sweep runs clockwise. The arcs go
        // from 160 to 35 and from -20 to -145 degrees, leaving two gaps of 55 degrees for the
        // heads.
        const qreal sweep = -125.0;
        QPainterPath arc;
        arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start);
        arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start, sweep);
        p.setPen(roundPen(ink::blue, 3.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        const qreal end = start + sweep;
        const QPointF endPoint = onCircle(c, r, end);
        const qreal rad = qDegreesToRadians(end);
        const QPointF clockwise(std::sin(rad), std::cos(rad)); // tangent, screen coordinates
        p.setPen(roundPen(ink::blue, 1.0));
        p.setBrush(ink::blue);
        // The tip lies 4 units past the end of the arc and the head is 6.5 long, so its base sits
        // 2.5 units back and covers the arc's round cap.
        p.drawPath(arrowHead(endPoint + clockwise * 4.0, clockwise, 6.5, 4.6));
    }
}

void paintToTray(QPainter& p, int size) {
    useGrid(p, size);
    // The window, shrinking towards the notification area.
    QPainterPath frame;
    frame.addRoundedRect(QRectF(3, 3, 21, 16), 2.5, 2.5);
    p.setPen(roundPen(ink::blue, 2.2));
    p.setBrush(ink::white);
    p.drawPath(frame);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::blue);
    p.drawRoundedRect(QRectF(3, 3, 21, 5), 2.5, 2.5);
    // Squares off the lower corners of the title bar, which the rounded rectangle above would
    // leave open.
    p.drawRect(QRectF(3, 5.5, 21, 2.5));
    // Task bar with the tray slot at its right end.
    p.setBrush(ink::slate);
    p.drawRoundedRect(QRectF(2, 26, 28, 4), 1.5, 1.5);
    p.setBrush(ink::orange);
    p.drawRoundedRect(QRectF(22.5, 24.5, 6.5, 6.5), 1.5, 1.5);
    // Drawn last so that it lies over the window; the tip stops 3 units above the tray slot.
    drawArrow(p, {16.5, 12.5}, {24.5, 21.5}, ink::orange, 2.8, 6.0, 4.0);
}

void paintUpgrade(QPainter& p, int size) {
    useGrid(p, size);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::green);
    p.drawEllipse(QPointF(16, 16), 14, 14);
    p.setPen(roundPen(ink::white, 3.4));
    p.drawLine(QPointF(16, 23.5), QPointF(16, 9.5));
    // The open arrow head would otherwise be filled with green and hide the upper part of the
    // shaft.
    p.setBrush(Qt::NoBrush);
    QPainterPath head;
    head.moveTo(9.5, 15.5);
    head.lineTo(16, 9);
    head.lineTo(22.5, 15.5);
    p.drawPath(head);
}

void paintVendorSite(QPainter& p, int size) {
    useGrid(p, size);
    const QPointF c(16, 16);
    const qreal r = 13;
    p.setPen(Qt::NoPen);
    p.setBrush(ink::blue);
    p.drawEllipse(c, r, r);
    p.setPen(roundPen(ink::white, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 5.5, r - 0.5);
    p.drawLine(QPointF(16, 3.5), QPointF(16, 28.5));
    p.drawLine(QPointF(3.5, 16), QPointF(28.5, 16));
    // Parallels, bowed like on a globe.
    QPainterPath north;
    north.moveTo(6, 9.5);
    // A quadratic curve bows by half the distance of its control point: 3 units off the chord
    // brings the north line down to y 11 and, mirrored, the south line up to 21.
    north.quadTo(16, 12.5, 26, 9.5);
    QPainterPath south;
    south.moveTo(6, 22.5);
    south.quadTo(16, 19.5, 26, 22.5);
    p.drawPath(north);
    p.drawPath(south);
    // A small orange pointer: "go to the site".
    p.setPen(roundPen(ink::white, 1.2));
    p.setBrush(ink::orange);
    QPainterPath cursor;
    cursor.moveTo(20, 18);
    cursor.lineTo(29.5, 23);
    cursor.lineTo(25.5, 24.5);
    cursor.lineTo(27.5, 29);
    cursor.lineTo(25.5, 30);
    cursor.lineTo(23.5, 25.8);
    cursor.lineTo(20.5, 28.5);
    cursor.closeSubpath();
    p.drawPath(cursor);
}

void paintAwayMode(QPainter& p, int size) {
    useGrid(p, size);
    // The second disc bites off the upper right, which leaves a crescent and makes room for the
    // letters.
    const QPainterPath moon = circlePath({14, 18}, 12).subtracted(circlePath({21.5, 11.5}, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(ink::yellow);
    p.drawPath(moon);
    p.setPen(roundPen(ink::orange, 1.2));
    // Stays in force for drawZ() too, whose open paths must not be filled.
    p.setBrush(Qt::NoBrush);
    p.drawPath(moon);
    // Two sleepy z's.
    auto drawZ = [&p](QPointF topLeft, qreal w) {
        QPainterPath z;
        z.moveTo(topLeft);
        z.lineTo(topLeft + QPointF(w, 0));
        z.lineTo(topLeft + QPointF(0, w));
        z.lineTo(topLeft + QPointF(w, w));
        p.drawPath(z);
    };
    p.setPen(roundPen(ink::blue, 2.0));
    drawZ({19.5, 3}, 6);
    p.setPen(roundPen(ink::blue, 1.6));
    drawZ({26, 12}, 4);
}

void paintClearCache(QPainter& p, int size) {
    useGrid(p, size);
    // Sparkles where the broom has swept.
    p.setPen(roundPen(ink::sky, 1.6));
    for (QPointF s : {QPointF(25, 24), QPointF(29, 19)}) {
        p.drawLine(s + QPointF(-2, 0), s + QPointF(2, 0));
        p.drawLine(s + QPointF(0, -2), s + QPointF(0, 2));
    }
    p.save();
    // The origin becomes the joint of handle and bristles; after the turn the handle's end lies
    // near (24, 4.8).
    p.translate(14.5, 17);
    p.rotate(38); // handle up and to the right
    p.setPen(roundPen(ink::slate, 3.0));
    p.drawLine(QPointF(0, -15.5), QPointF(0, -3));
    // Bristles: a fan widening downwards, with dark slits.
    QPainterPath bristles;
    bristles.moveTo(-4.5, 0);
    bristles.lineTo(4.5, 0);
    bristles.lineTo(8.5, 12);
    bristles.quadTo(0, 14, -8.5, 12);
    bristles.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink::orange);
    p.drawPath(bristles);
    p.setPen(roundPen(ink::white, 1.1));
    for (qreal x : {-3.0, 0.0, 3.0})
        p.drawLine(QPointF(x * 0.7, 3.5), QPointF(x * 1.6, 11.5));
    p.setPen(Qt::NoPen);
    p.setBrush(ink::blue);
    // Painted last, from y -4 to 0.5, to hide the seam between handle and bristles.
    p.drawRoundedRect(QRectF(-5.5, -4, 11, 4.5), 1.5, 1.5);
    p.restore();
}

void paintCloudSync(QPainter& p, int size) {
    useGrid(p, size);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::blue);
    p.save();
    // Moves the cloud from x 4 to 30 and y 5 to 25 nearer the middle of the grid. The restore
    // below keeps the arrows in plain grid coordinates.
    p.translate(-1.5, 1.5);
    p.drawPath(cloudPath());
    p.restore();
    drawArrow(p, {12.5, 25}, {12.5, 13.5}, ink::white, 2.4, 4.5, 3.4);
    drawArrow(p, {19.5, 12.5}, {19.5, 24}, ink::white, 2.4, 4.5, 3.4);
}

void paintPause(QPainter& p, int size) {
    useGrid(p, size);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::orange);
    p.drawEllipse(QPointF(16, 16), 14, 14);
    p.setBrush(ink::white);
    // The bars span 10.5 to 14.5 and 17.5 to 21.5, so they mirror each other around x 16.
    p.drawRoundedRect(QRectF(10.5, 9, 4, 14), 1.2, 1.2);
    p.drawRoundedRect(QRectF(17.5, 9, 4, 14), 1.2, 1.2);
}

void paintActivityRecord(QPainter& p, int size) {
    useGrid(p, size);
    // A sheet with lines, and a clock: what happened when.
    p.setPen(roundPen(ink::blue, 2.2));
    p.setBrush(ink::white);
    p.drawRoundedRect(QRectF(4, 3, 19, 25), 2.5, 2.5);
    for (qreal y : {9.0, 14.0, 19.0})
        p.drawLine(QPointF(8.5, y), QPointF(18.5, y));
    p.setBrush(ink::orange);
    p.setPen(roundPen(ink::white, 1.6));
    // Painted over the sheet's lower right corner, with the white pen as a rim. Its right edge, 23
    // + 7.5 + 0.8 = 31.3, still fits the grid.
    p.drawEllipse(QPointF(23, 22), 7.5, 7.5);
    p.drawLine(QPointF(23, 22), QPointF(23, 17.5));
    p.drawLine(QPointF(23, 22), QPointF(26.5, 23.5));
}

} // namespace iconpainter

// Rule list tool bar images: add, change, delete, delete all (32-unit grid).
#include "pictures.h"
#include "style.h"

namespace iconpainter {

namespace {

// Call it once, before drawing: the scale multiplies with whatever the painter already has.
void useGrid(QPainter& p, int size) {
    p.scale(size / 32.0, size / 32.0);
}

// Nearly all measures are fractions of the area's width; its height only moves the bottom edge, so
// a taller area gives a longer body. The white slit pen is still set on return.
void drawBinBody(QPainter& p, const QRectF& area, const QColor& color) {
    // Lid with its handle, then the tapering body with three slits.
    const qreal w = area.width();
    const qreal x = area.left();
    const qreal y = area.top();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(x + w * 0.36, y, w * 0.28, w * 0.16), 1.2, 1.2);
    p.drawRoundedRect(QRectF(x, y + w * 0.11, w, w * 0.14), 1.2, 1.2);
    QPainterPath body;
    // For the 22 unit wide area at (5, 3) the lid ends at y 8.5 and the body begins at about 10,
    // which leaves a visible gap between them.
    body.moveTo(x + w * 0.08, y + w * 0.32);
    body.lineTo(x + w * 0.92, y + w * 0.32);
    body.lineTo(x + w * 0.84, area.bottom() - 1.5);
    body.quadTo(x + w * 0.83, area.bottom(), x + w * 0.7, area.bottom());
    body.lineTo(x + w * 0.3, area.bottom());
    body.quadTo(x + w * 0.17, area.bottom(), x + w * 0.16, area.bottom() - 1.5);
    body.closeSubpath();
    p.drawPath(body);
    p.setPen(roundPen(ink::white, 1.6));
    const qreal top = y + w * 0.45;
    const qreal bottom = area.bottom() - w * 0.12;
    for (qreal f : {0.34, 0.5, 0.66})
        p.drawLine(QPointF(x + w * f, top), QPointF(x + w * f, bottom));
}

} // namespace

void paintRuleAdd(QPainter& p, int size) {
    useGrid(p, size);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::green);
    p.drawEllipse(QPointF(16, 16), 14, 14);
    p.setPen(roundPen(ink::white, 3.6));
    // Both strokes are 14 units long and cross at the centre; the round caps add 1.8 at each end.
    p.drawLine(QPointF(16, 9), QPointF(16, 23));
    p.drawLine(QPointF(9, 16), QPointF(23, 16));
}

void paintRuleChange(QPainter& p, int size) {
    useGrid(p, size);
    // A line being written, under a pencil lying at 45 degrees.
    p.setPen(roundPen(ink::slate, 2.0));
    p.drawLine(QPointF(4, 29), QPointF(14, 29));
    p.save();
    // The pencil is drawn upright around this origin, eraser up and point down. The 45 degree turn
    // carries the point from (0, 14) to about (7.1, 24.9), just above the written line.
    p.translate(17, 15);
    p.rotate(45);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::orange);
    p.drawRect(QRectF(-4, -9, 8, 15));
    p.setBrush(ink::yellow);
    p.drawRect(QRectF(-1.2, -9, 2.4, 15));
    p.setBrush(ink::blue);
    // Order matters from here: the band covers the top edge of the body at y -9, and the eraser
    // then covers the upper unit of the band.
    p.drawRect(QRectF(-4, -11.5, 8, 3));
    p.setBrush(ink::red);
    p.drawRoundedRect(QRectF(-4, -16, 8, 5.5), 2, 2);
    QPainterPath wood;
    wood.moveTo(-4, 6);
    wood.lineTo(4, 6);
    wood.lineTo(0, 14);
    wood.closeSubpath();
    p.setBrush(QColor(0xf5, 0xd6, 0xa8));
    p.drawPath(wood);
    QPainterPath lead;
    // The wood narrows from half width 4 at y 6 to 0 at y 14, so at y 10.8 it is 1.6: the lead
    // continues the same slanted edges.
    lead.moveTo(-1.6, 10.8);
    lead.lineTo(1.6, 10.8);
    lead.lineTo(0, 14);
    lead.closeSubpath();
    p.setBrush(ink::slate);
    p.drawPath(lead);
    p.restore();
}

void paintRuleDelete(QPainter& p, int size) {
    useGrid(p, size);
    drawBinBody(p, QRectF(5, 3, 22, 27), ink::red);
}

void paintRuleDeleteAll(QPainter& p, int size) {
    useGrid(p, size);
    // A full list, struck out by a red badge.
    QPainterPath sheet;
    sheet.addRoundedRect(QRectF(3, 2.5, 20, 25), 3, 3);
    p.setPen(roundPen(ink::slate, 2.0));
    p.setBrush(ink::white);
    p.drawPath(sheet);
    // Pen and brush are set anew in each pass, since the dots are fills without outline and the
    // lines are strokes.
    for (qreal y : {9.0, 15.0, 21.0}) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink::blue);
        p.drawEllipse(QPointF(8, y), 1.6, 1.6);
        p.setPen(roundPen(ink::slate, 2.0));
        p.drawLine(QPointF(11.5, y), QPointF(18.5, y));
    }
    // The white rim sets the badge off from the sheet and the end of the last line, which it
    // overlaps. 23 + 8 + half the pen gives 31.9, just inside the grid.
    p.setPen(roundPen(ink::white, 1.8));
    p.setBrush(ink::red);
    p.drawEllipse(QPointF(23, 23), 8, 8);
    p.setPen(roundPen(ink::white, 2.6));
    p.drawLine(QPointF(19.8, 19.8), QPointF(26.2, 26.2));
    p.drawLine(QPointF(26.2, 19.8), QPointF(19.8, 26.2));
}

} // namespace iconpainter

/*
 * Works out points and arrow shapes in screen coordinates, where y grows downwards. drawArrow()
 * strokes a shaft and fills the head that arrowHead() builds; arrowHead() also serves pictures
 * that draw their own shaft.
 */
#include "style.h"

#include <QLineF>
#include <cmath>

namespace iconpainter {

QPointF onCircle(QPointF centre, qreal radius, qreal degrees) {
    const qreal rad = qDegreesToRadians(degrees);
    // The sine is negated to make angles run counter-clockwise on screen: 90 degrees with radius
    // 10 gives the point 10 units above the centre.
    return centre + QPointF(radius * std::cos(rad), -radius * std::sin(rad));
}

QPainterPath arrowHead(QPointF tip, QPointF direction, qreal length, qreal halfWidth) {
    const qreal norm = std::hypot(direction.x(), direction.y());
    // The direction must not be zero, as it is divided by its own length.
    const QPointF along = direction / norm;
    const QPointF across(-along.y(), along.x());
    const QPointF base = tip - along * length;
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(base + across * halfWidth);
    head.lineTo(base - across * halfWidth);
    head.closeSubpath();
    return head;
}

void drawArrow(QPainter& p, QPointF from, QPointF to, const QColor& color, qreal width,
               qreal headLength, qreal headHalfWidth) {
    const QPointF direction = to - from;
    const qreal norm = std::hypot(direction.x(), direction.y());
    // Stop the shaft inside the head so its round cap does not poke out of the tip.
    const QPointF shaftEnd = to - direction / norm * (headLength * 0.8);
    p.setPen(roundPen(color, width));
    p.drawLine(from, shaftEnd);
    p.setPen(roundPen(color, 1.0));
    p.setBrush(color);
    p.drawPath(arrowHead(to, direction, headLength, headHalfWidth));
}

} // namespace iconpainter

// Shared palette and drawing helpers, so every picture speaks the same visual language.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace iconpainter {

namespace ink {
inline const QColor blue{0x2f, 0x7c, 0xf6};
inline const QColor deepBlue{0x1d, 0x4e, 0xc4};
inline const QColor sky{0x5a, 0xc8, 0xfa};
inline const QColor teal{0x17, 0xb6, 0xb0};
inline const QColor orange{0xff, 0x9a, 0x1f};
inline const QColor yellow{0xff, 0xc9, 0x3c};
inline const QColor green{0x2e, 0xb8, 0x72};
inline const QColor red{0xf0, 0x4e, 0x5a};
inline const QColor slate{0x3a, 0x46, 0x5e};
inline const QColor mist{0xe8, 0xee, 0xf7};
inline const QColor white{0xff, 0xff, 0xff};
} // namespace ink

// A round-capped, round-joined pen: every line in the icons uses this shape.
inline QPen roundPen(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

inline QPainterPath circlePath(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// Point on a circle at an angle in degrees, counter-clockwise from 3 o'clock as seen on screen.
QPointF onCircle(QPointF centre, qreal radius, qreal degrees);

// A solid arrow head whose tip is at `tip`, pointing along `direction` (need not be unit length).
QPainterPath arrowHead(QPointF tip, QPointF direction, qreal length, qreal halfWidth);

// A straight arrow from `from` to `to`: a round-capped shaft and a solid head.
void drawArrow(QPainter& p, QPointF from, QPointF to, const QColor& color, qreal width,
               qreal headLength, qreal headHalfWidth);

} // namespace iconpainter

/*
 * Splits the text at its first run of two or more spaces and paints the parts on either side
 * separately, so that the second can be pushed clear of an input box. The constructor fixes the
 * split, keepBlankAcross supplies the box's right edge, and tailX combines the two for painting,
 * the size hint and the reported blank extent.
 */
#include "blank_stretch_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace kelvarin {

namespace {
constexpr int kGap = 3; // between the box and the text after it
}

BlankStretchLabel::BlankStretchLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // The offsets are worked out here and nowhere else, so they describe the text passed to the
    // constructor; -1 means there is no run to split at.
    m_blankStart = text.indexOf(QStringLiteral("  "));
    if (m_blankStart >= 0) {
        m_blankEnd = m_blankStart;
        while (m_blankEnd < text.size() && text.at(m_blankEnd) == u' ')
            ++m_blankEnd;
    }
}

void BlankStretchLabel::keepBlankAcross(int /*boxLeft*/, int boxRight) {
    m_boxRight = boxRight;
    updateGeometry();
    adjustSize();
    update();
}

QString BlankStretchLabel::head() const {
    return m_blankStart < 0 ? text() : text().left(m_blankStart);
}

QString BlankStretchLabel::tail() const {
    return m_blankStart < 0 ? QString() : text().mid(m_blankEnd);
}

int BlankStretchLabel::tailX() const {
    const QFontMetrics metrics(font());
    const int natural = metrics.horizontalAdvance(text().left(qMax(m_blankEnd, 0)));
    // Subtracting x() turns the parent's coordinate into the label's: a box ending at 223 and a
    // label at x 23 give 223 + 3 - 23 = 203, unless the text itself already reaches further.
    return qMax(natural, m_boxRight + kGap - x());
}

int BlankStretchLabel::blankLeft() const {
    return x() + QFontMetrics(font()).horizontalAdvance(head());
}

int BlankStretchLabel::blankRight() const {
    return x() + tailX();
}

QSize BlankStretchLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = m_blankStart < 0 ? metrics.horizontalAdvance(text())
                                       : tailX() + metrics.horizontalAdvance(tail());
    return QSize(width + 1, metrics.height());
}

void BlankStretchLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    const int split = m_blankStart < 0 ? width() : tailX();
    style()->drawItemText(&painter, QRect(0, 0, split, height()), align, palette(), isEnabled(),
                          head(), foregroundRole());
    if (m_blankStart >= 0)
        style()->drawItemText(&painter, QRect(split, 0, width() - split, height()), align,
                              palette(), isEnabled(), tail(), foregroundRole());
}

} // namespace kelvarin

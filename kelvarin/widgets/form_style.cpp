/*
 * Shared helpers for forms laid out by pixel coordinates instead of layouts: placeLabel takes its
 * font from formFont, and makeFixedDialog sets up the window around such labels.
 */
#include "form_style.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace kelvarin {

QFont formFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QLabel* placeLabel(QWidget* parent, const QString& text, int x, int y, LabelKind kind,
                   int pixelSize) {
    auto* label = new QLabel(text, parent);
    label->setFont(formFont(pixelSize, kind == LabelKind::Caption));
    if (kind == LabelKind::RedHint) {
        // Changes a copy of the label's own palette, so its other colours stay as they were.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(palette);
    }
    // Measured after the font is set, and only once: a later change of text needs another
    // adjustSize.
    label->adjustSize();
    label->move(x, y);
    return label;
}

void makeFixedDialog(QWidget* window, int clientWidth, int clientHeight) {
    // Changing the flags hides a window already on screen, so call this before show().
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    window->setFixedSize(clientWidth, clientHeight);
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // On an available area of 1920 x 1040 at (0, 0) the centre is (959, 519), so a 400 x 300
        // dialog goes to (759, 369); the frame is not counted.
        window->move(area.center() - QPoint(clientWidth / 2, clientHeight / 2));
    }
}

} // namespace kelvarin

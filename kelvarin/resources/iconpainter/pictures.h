// The table of every picture the program ships: resource path, pixel size and painter.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <vector>

namespace iconpainter {

// Paints one picture into a transparent square of `size` pixels.
using PaintFunction = void (*)(QPainter& painter, int size);

struct Picture {
    QString path; // relative to the resource root, e.g. "toolbar/0.png"
    int size;
    PaintFunction paint;
};

// All pictures, in resource order.
const std::vector<Picture>& allPictures();

// Renders one picture onto a fresh transparent ARGB image.
QImage render(const Picture& picture);

// Tool bar images, indexes 0 to 8 of the main window's image list.
void paintSettings(QPainter& p, int size);
void paintRefresh(QPainter& p, int size);
void paintToTray(QPainter& p, int size);
void paintUpgrade(QPainter& p, int size);
void paintVendorSite(QPainter& p, int size);
void paintAwayMode(QPainter& p, int size);
void paintClearCache(QPainter& p, int size);
void paintCloudSync(QPainter& p, int size);
void paintPause(QPainter& p, int size);
void paintActivityRecord(QPainter& p, int size);

// Rule list tool bar.
void paintRuleAdd(QPainter& p, int size);
void paintRuleChange(QPainter& p, int size);
void paintRuleDelete(QPainter& p, int size);
void paintRuleDeleteAll(QPainter& p, int size);

// Marks: the application (window and tray) and the cache cleaner.
void paintAppMark(QPainter& p, int size);
void paintCleanerMark(QPainter& p, int size);

// Big-emoji stickers of the picker, in panel order.
void paintSticker(QPainter& p, int size, int index);
constexpr int stickerCount = 15;

} // namespace iconpainter

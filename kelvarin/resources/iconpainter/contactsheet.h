// A review sheet of all generated pictures, so they can be checked by eye in one look.
#pragma once

#include <QImage>
#include <QString>

namespace iconpainter {

// Lays out the pictures found under `pictureDir`: 32-pixel icons at 1x on a tool-bar-like strip
// and enlarged 4x, the marks at 2x, the stickers at their picker size and at full size.
QImage contactSheet(const QString& pictureDir);

} // namespace iconpainter

#pragma once

#include <QPixmap>
#include <QString>

namespace kelvarin {

// The file a rule's picture field stands for: the name inside the img folder of the rule
// library's folder, else the text itself as a whole path (a picture chosen but not yet taken
// into img); empty when neither is a file.
QString rulePictureFile(const QString& libraryFolder, const QString& nameOrPath);

// A picture file scaled to fit a square of side pixels; null when it cannot be read.
// Thumbnails are kept while their file stays the same, so a long rule list stays quick.
QPixmap pictureThumbnail(const QString& file, int side);

// The big emoji at a panel index as the picker shows it, scaled to fit a square of side
// pixels; null when the picker has no such index.
QPixmap stickerThumbnail(const QString& index, int side);

} // namespace kelvarin

/*
 * Finds the file behind a rule's picture field and makes small pixmaps of picture files and
 * stickers, kept in Qt's application-wide pixmap cache. Failures come back as an empty path or a
 * null pixmap, for the caller to test. The cache has a size limit and may drop entries, so a
 * thumbnail can be made more than once.
 */
#include "rule_pictures.h"

#include "emoji_picker.h"
#include "picture_import.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmapCache>

namespace kelvarin {

namespace {

// Keeps the proportions: 400 by 200 into a side of 96 gives 96 by 48. A null pixmap is passed
// through, as scaling it would only print a warning.
QPixmap scaledInto(const QPixmap& picture, int side) {
    return picture.isNull()
               ? picture
               : picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QString rulePictureFile(const QString& libraryFolder, const QString& nameOrPath) {
    const QString name = nameOrPath.trimmed();
    if (name.isEmpty())
        return QString();
    const QFileInfo inImg(pictureInImgFolder(QDir(libraryFolder), name));
    if (inImg.isFile())
        return inImg.absoluteFilePath();
    // A picture chosen but not yet taken into img comes with its whole path.
    const QFileInfo path(name);
    // A relative path is turned down, since it would depend on the current working directory.
    return path.isAbsolute() && path.isFile() ? path.absoluteFilePath() : QString();
}

QPixmap pictureThumbnail(const QString& file, int side) {
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile())
        return QPixmap();
    // Change time and size are in the key, so a picture overwritten under the same name does not
    // find its old thumbnail.
    const QString key = QStringLiteral("rule-picture:%1:%2:%3:%4")
                            .arg(info.absoluteFilePath())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size())
                            .arg(side);
    QPixmap thumbnail;
    if (QPixmapCache::find(key, &thumbnail))
        return thumbnail;
    // Decoded at the size shown, so a large photo costs little.
    QImageReader reader(info.absoluteFilePath());
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The size is invalid when the format cannot tell it before decoding; the picture is then read
    // in full and reduced by scaledInto().
    if (full.isValid())
        reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    thumbnail = scaledInto(QPixmap::fromImage(image), side);
    QPixmapCache::insert(key, thumbnail);
    return thumbnail;
}

QPixmap stickerThumbnail(const QString& index, int side) {
    const QString picture = EmojiPicker::pictureOfIndex(index);
    if (picture.isEmpty())
        return QPixmap();
    const QString key = QStringLiteral("sticker:%1:%2").arg(picture).arg(side);
    QPixmap thumbnail;
    if (!QPixmapCache::find(key, &thumbnail)) {
        thumbnail = scaledInto(QPixmap(picture), side);
        QPixmapCache::insert(key, thumbnail);
    }
    return thumbnail;
}

} // namespace kelvarin

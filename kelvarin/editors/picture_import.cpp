/*
 * Turns the picture a rule names into the name the rule stores, copying a JPEG from elsewhere into
 * img when needed. importPicture looks in img first, then checks the source, makes the folder and
 * copies under a name freeStampedName found free. A failed step returns its error with the given
 * name unchanged.
 */
#include "picture_import.h"

#include "whole_file.h"

#include <QFileInfo>
#include <QImageReader>

namespace kelvarin {

namespace {

const QString kImgFolder = QStringLiteral("img");

bool isJpeg(const QString& path) {
    QImageReader reader(path);
    // Goes by the file's contents, so a PNG renamed to .jpg is refused.
    reader.setDecideFormatFromContent(true);
    return reader.format() == "jpeg";
}

QString freeStampedName(const QDir& img, QDateTime stamp) {
    for (;;) {
        const QString name = stamp.toString(QStringLiteral("yyyyMMddhhmmss")) + ".jpg";
        if (!QFileInfo::exists(img.filePath(name)))
            return name;
        // QDateTime carries over: after a taken name ending in 120959 comes 121000.
        stamp = stamp.addSecs(1);
    }
}

} // namespace

QString pictureInImgFolder(const QDir& workDir, const QString& name) {
    return workDir.absolutePath() + '/' + kImgFolder + '/' + name;
}

PictureImport importPicture(const QString& trimmedName, const QDir& workDir, const QDateTime& now) {
    PictureImport result{trimmedName, {}, {}};
    if (trimmedName.isEmpty())
        return result;
    const QString inImg = pictureInImgFolder(workDir, trimmedName);
    const QFileInfo source(trimmedName);
    if (QFileInfo::exists(inImg) || !source.isFile())
        return result;

    if (!source.isReadable() || !isJpeg(source.absoluteFilePath())) {
        result.error = QStringLiteral("所选图片不是有效的 JPG 图片，请重新选择！");
        return result;
    }
    if (!workDir.mkpath(kImgFolder)) {
        result.error = QStringLiteral("无法创建图片文件夹 img，规则未保存！");
        return result;
    }
    const QDir img(workDir.absoluteFilePath(kImgFolder));
    const QString name = freeStampedName(img, now);
    if (const Status copied = WholeFile::copy(source.absoluteFilePath(), img.filePath(name));
        !copied) {
        result.error =
            QStringLiteral("图片复制到 img 文件夹失败（%1），规则未保存！").arg(copied.error());
        return result;
    }
    // Set only once the copy succeeded, so copiedTo never names a missing copy.
    result.name = name;
    result.copiedTo = img.filePath(name);
    return result;
}

} // namespace kelvarin

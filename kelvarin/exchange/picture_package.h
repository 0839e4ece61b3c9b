#pragma once

#include "result.h"

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kelvarin::exchange {

// The rules' pictures beside a spreadsheet: a ZIP named after it ("规则.csv" ->
// "规则-图片.zip") whose entries are "img/<name>", the files of the img folder.
//
// Reading takes the same care as the updater: an entry that is not a plain file directly
// in "img/" (an absolute path, "..", a folder below img, a link, a device) refuses the whole
// package, as does a picture or a package over the size limits. Nothing is written to disk;
// the pictures come back in memory by name.
class PicturePackage {
public:
    static constexpr qint64 kMaxPictureBytes = qint64(20) << 20;
    static constexpr qint64 kMaxPackageBytes = qint64(512) << 20;
    static constexpr int kMaxPictures = 20000;

    static QString packagePathFor(const QString& sheetPath);

    // A picture name a rule may refer to: one file name, no folder, nothing hidden.
    static bool isPlainName(const QString& name);

    // Whether data is a JPEG picture by its content: the start-of-image mark, well-formed
    // segments up to a frame header and the scan, and the end-of-image mark.
    static bool isJpeg(const QByteArray& data);

    // Writes the named files of imgDir into a package at zipPath.
    static Status write(const QString& zipPath, const QDir& imgDir, const QStringList& names);
    static Result<QMap<QString, QByteArray>> read(const QString& zipPath);
};

} // namespace kelvarin::exchange

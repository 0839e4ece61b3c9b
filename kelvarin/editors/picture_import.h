#pragma once

#include <QDateTime>
#include <QDir>
#include <QString>

namespace kelvarin {

// The picture field of a rule on its way into the img folder.
struct PictureImport {
    QString name;     // what the rule stores
    QString copiedTo; // the new file in img, when one was made
    QString error;    // why the picture could not be taken; the rule must not be saved
    bool ok() const { return error.isEmpty(); }
};

// Where a rule's picture name points: <workDir>/img/<name>, joined as text (a chosen absolute
// path must not stand for itself inside img).
QString pictureInImgFolder(const QDir& workDir, const QString& name);

// A name that is already a file in <workDir>/img, or a name that is no existing file, is
// kept as it stands. An existing file elsewhere (a path chosen or typed) must be a JPEG; it
// is copied into <workDir>/img under the time-stamp name "yyyyMMddhhmmss.jpg" of `now`
// (a later second when that name is taken, so no other rule's picture is overwritten),
// and that name is stored.
PictureImport importPicture(const QString& trimmedName, const QDir& workDir, const QDateTime& now);

} // namespace kelvarin

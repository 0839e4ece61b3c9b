#pragma once

#include <QString>

namespace kelvarin::update {

struct UnpackResult {
    bool ok = false;
    QString message; // for the merchant when !ok
};

// Unpacks the ZIP package at packagePath into the current directory: every file entry
// becomes current directory + its relative path, parent folders are created and
// existing files replaced; directory entries create nothing by themselves.
//
// Every entry is checked before anything is written: an absolute path, a ".." element,
// a link entry, a special file or a path through a symbolic link already in the
// current directory refuses the whole package. The files are then unpacked into a
// fresh folder beside them and moved into place one by one; if anything fails, the
// files already moved are put back, so a failure leaves the installation as it was.
UnpackResult unpackIntoCurrentDirectory(const QString& packagePath);

} // namespace kelvarin::update

#pragma once

#include "result.h"

#include <QString>

#include <functional>

namespace kelvarin::update {

// How much a package may unpack to.
struct UnpackLimits {
    static constexpr qint64 kDefaultMaxUnpackedBytes = qint64(2048) << 20;

    qint64 maxUnpackedBytes = kDefaultMaxUnpackedBytes;
    // Free bytes on the disk of a folder; empty means the real figure (tests put others).
    std::function<qint64(const QString& dir)> availableBytes;
};

// What must be free on the disk to unpack this many bytes: the files and a margin.
qint64 spaceNeededToUnpack(qint64 unpackedBytes);

// Unpacks the ZIP package at packagePath into folder (the installation): every file entry
// becomes folder + its relative path, parent folders are created and existing files
// replaced; directory entries create nothing by themselves. The process's current
// directory plays no part.
//
// Every entry is checked before anything is written: an absolute path, a ".." element,
// a link entry, a special file or a path through a symbolic link already in the
// folder refuses the whole package, and so does a package whose declared
// unpacked size is over the limit or over what the disk has free; an entry that unpacks
// to more than it declared stops the unpacking with the same refusal. The files are
// then installed as one InstallTransaction: a failure leaves the installation as it
// was, an interruption is repaired at the next start. afterEachStep runs after every
// change on disk (tests stop the process there).
// The failure's message is for the merchant.
Status unpackInto(const QString& folder, const QString& packagePath,
                  const UnpackLimits& limits = UnpackLimits(),
                  const std::function<void()>& afterEachStep = {});

} // namespace kelvarin::update

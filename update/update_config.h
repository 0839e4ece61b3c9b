#pragma once

#include <QString>

namespace kelvarin::update {

// The settings of one release, read from UpdateConfig.ini (section [setting]).
// Every value is text, empty when missing, and trimmed, except maxUnpackMB.
struct UpdateConfig {
    QString targetExe;  // file name of the package in the current directory
    QString updateurl;  // address of the package (http or https)
    QString version;    // release date, shown after "发布日期："
    QString versionPub; // version number, shown after "版本号："
    QString pubtxt;     // release notes, items separated by "#"
    QString sha256;     // optional: expected SHA-256 of the package, hex digits
    // Optional: the most the package may unpack to, in MB; missing, not a number or not
    // above 0 gives the default.
    qint64 maxUnpackMB = kDefaultMaxUnpackMB;

    static constexpr qint64 kDefaultMaxUnpackMB = 2048;

    static UpdateConfig read(const QString& path);
};

} // namespace kelvarin::update

#pragma once

#include <QString>

namespace kelvarin {

// The values read once from config.ini at start-up. Field names are the keys.
struct Settings {
    QString edDefault;
    QString edImg;
    QString edUnknown;
    QString edNotNow;
    qint32 edCounter = 4;
    QString delayTime;
    qint32 edTimeOut = 150;
    bool cbInput = false;
    bool cbUnknown = false;
    bool cbAutoStart = false;
    bool cbSound = true;
    bool cbAutoAdd = false;
    QString shiftOn;
    bool cbF8Msg = false;

    // Every key at its program default, as when config.ini is missing.
    static Settings defaults();
    // Reads the fourteen keys from the file at path; never creates or changes it.
    static Settings load(const QString& path);
};

// The path of config.ini in the given directory (the current directory at start-up).
QString configPathIn(const QString& directory);

} // namespace kelvarin

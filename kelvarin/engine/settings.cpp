#include "settings.h"

#include "profile_file.h"
#include "settings_schema.h"

#include <QDir>

namespace kelvarin {

namespace {

// A value the program cannot use (no number, or a number outside its range) would stop
// the poll or the page steps; it is replaced by the default and named in replacedKeys.
Settings read(const ProfileFile& file) {
    Settings s; // every key at its default
    s.fileProblem = file.problem();
    for (const SettingKey& key : settingsSchema()) {
        if (!file.hasKey(key.sectionName(), key.keyName()))
            continue;
        const QString value =
            file.readString(key.sectionName(), key.keyName(), key.programDefaultText());
        if (!setSettingText(s, key, value))
            s.replacedKeys << key.keyName();
    }
    return s;
}

} // namespace

Settings::Settings() {
    applyProgramDefaults(*this);
}

Settings Settings::defaults() {
    return read(ProfileFile());
}

Settings Settings::load(const QString& path) {
    return read(ProfileFile(path));
}

QString configPathIn(const QString& directory) {
    return QDir(directory).absoluteFilePath("config.ini");
}

} // namespace kelvarin

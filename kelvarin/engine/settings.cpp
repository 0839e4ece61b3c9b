#include "settings.h"

#include "profile_file.h"
#include "settings_schema.h"

#include <QDir>

namespace kelvarin {

namespace {

// A value the program cannot use (no number, or a number outside its range) would stop
// the poll or the page steps; it is replaced by the default and named in replacedKeys.
Settings read(const ProfileFile& file, Settings s = Settings()) {
    s.replacedKeys.clear();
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

Settings Settings::load(const QString& path, const QString& basePath) {
    if (basePath.isEmpty())
        return load(path);
    // The shop's own values over the first shop's; a problem of either file is named.
    Settings base = load(basePath);
    // The tool bar's switches are each shop's own: pausing one shop pauses no other.
    for (const SettingKey& key : settingsSchema()) {
        if (key.sectionName() == QLatin1String("STATE"))
            setSettingText(base, key, key.programDefaultText());
    }
    Settings own = read(ProfileFile(path), base);
    for (const QString& key : base.replacedKeys) {
        if (!own.replacedKeys.contains(key))
            own.replacedKeys << key;
    }
    if (own.fileProblem.isEmpty())
        own.fileProblem = base.fileProblem;
    return own;
}

QString configPathIn(const QString& directory) {
    return QDir(directory).absoluteFilePath("config.ini");
}

} // namespace kelvarin

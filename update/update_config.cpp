#include "update_config.h"

#include "profile_file.h"

namespace kelvarin::update {

UpdateConfig UpdateConfig::read(const QString& path) {
    const ProfileFile file(path);
    const QString section = QStringLiteral("setting");
    auto value = [&](const char* key) {
        return file.readString(section, QLatin1String(key), QString()).trimmed();
    };
    UpdateConfig config;
    config.targetExe = value("targetExe");
    config.updateurl = value("updateurl");
    config.version = value("version");
    config.versionPub = value("versionPub");
    config.pubtxt = value("pubtxt");
    config.sha256 = value("sha256");
    return config;
}

} // namespace kelvarin::update

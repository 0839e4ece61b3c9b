/*
 * Reads a release's settings from one INI section, passing each key through the same lambda so
 * that text comes back trimmed and a missing key comes back empty.
 */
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
    bool isNumber = false;
    const qint64 maxUnpackMB = value("maxUnpackMB").toLongLong(&isNumber);
    // The ceiling of 2^40 MB keeps the later shift by 20 to bytes within qint64, at most 2^60.
    if (isNumber && maxUnpackMB > 0 && maxUnpackMB <= (qint64(1) << 40))
        config.maxUnpackMB = maxUnpackMB;
    return config;
}

} // namespace kelvarin::update

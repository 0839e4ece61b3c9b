/*
 * Takes each address from its environment variable, or from the value compiled in when the
 * variable is unset or empty, so an empty variable cannot blank an address.
 */
#include "build_settings.h"

#include <QtGlobal>

namespace kelvarin {

namespace {
QString fromEnv(const char* name, const char* builtIn) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(builtIn) : value;
}
} // namespace

BuildSettings BuildSettings::fromEnvironment() {
    return BuildSettings{fromEnv("KELVARIN_SITE", KELVARIN_BUILD_SITE),
                         fromEnv("KELVARIN_VENDOR_URL", KELVARIN_BUILD_VENDOR_URL),
                         fromEnv("KELVARIN_NETPROBE_URL", KELVARIN_BUILD_NETPROBE_URL)};
}

} // namespace kelvarin

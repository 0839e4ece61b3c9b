#pragma once

#include <QString>

namespace kelvarin {

// The three addresses fixed in the build, each overridable from the environment
// (KELVARIN_SITE, KELVARIN_VENDOR_URL, KELVARIN_NETPROBE_URL).
struct BuildSettings {
    QString site;     // scheme://host[:port] of the merchant site, or "demo"
    QString vendor;   // vendor site address, shown in the caption, opened over http
    QString netProbe; // address the network watchdog tests

    static BuildSettings fromEnvironment();
    bool isDemo() const { return site == QLatin1String("demo"); }
};

} // namespace kelvarin

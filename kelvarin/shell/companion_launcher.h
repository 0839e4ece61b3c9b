#pragma once

#include <QString>

namespace kelvarin {

// Starts a companion program from the main program's folder with the argument "velmora",
// working in the current directory (where data.db and the browser data live).
// Returns whether the process started.
bool launchCompanion(const QString& programName, const QString& workingFolder);

// The companion's file in the main program's folder ("update" -> ".../update[.exe]").
QString companionPath(const QString& programName);

} // namespace kelvarin

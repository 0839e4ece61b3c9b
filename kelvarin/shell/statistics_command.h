#pragma once

#include "work_folder.h"

#include <optional>

namespace kelvarin {

// "Kelvarin --export-stats FILE --days N": the statistics of the last N days (today
// included) of journal.db in the current directory, as a CSV file, without a display.
// Empty when the command line asks for something else; otherwise the exit code.
std::optional<int> runStatisticsCommand(int& argc, char** argv, const WorkFolder& folder);

} // namespace kelvarin

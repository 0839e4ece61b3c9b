#pragma once

#include "work_folder.h"

#include <optional>

namespace kelvarin {

// "Kelvarin --export-stats FILE --days N [--shop ID|all]": the statistics of the last N days
// (today included) of the shops in the current directory, as a CSV file, without a display:
// of every shop together (all, the default; with one shop, its journal.db) or of one shop.
// Empty when the command line asks for something else; otherwise the exit code.
std::optional<int> runStatisticsCommand(int& argc, char** argv, const WorkFolder& folder);

} // namespace kelvarin

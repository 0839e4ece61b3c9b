#pragma once

#include "work_folder.h"

#include <optional>

namespace kelvarin {

// "Kelvarin --export-rules FILE" and "Kelvarin --import-rules FILE [--replace]": the rule
// library of the folder's data.db to and from a spreadsheet, without a window.
// nullopt when the arguments ask for neither; otherwise the exit code, after the work is
// done and reported on the console. Runs before any application object exists.
std::optional<int> runRuleExchangeCommand(int argc, char* argv[], const WorkFolder& folder);

} // namespace kelvarin

#pragma once

#include "work_folder.h"

#include <optional>

namespace kelvarin {

// "Kelvarin --export-knowledge FILE" and "Kelvarin --import-knowledge FILE [--replace]": the
// knowledge base of the folder's data.db to and from a spreadsheet, without a window. Refused
// while Kelvarin runs in the folder. nullopt when the arguments ask for neither; otherwise the
// exit code, after the work is done and reported on the console.
std::optional<int> runKnowledgeExchangeCommand(int argc, char* argv[], const WorkFolder& folder);

} // namespace kelvarin

#pragma once

#include "work_folder.h"

#include <optional>

namespace kelvarin {

// "Kelvarin --explain 买家的话 [--goods ID]": which stage would answer a buyer's sentence in this
// folder (a hand-off word, a keyword rule, the knowledge base or the default reply), with the
// rule or entry, the score and the reply, printed as JSON without a display and without an AI.
// Empty when the command line asks for something else; otherwise the exit code.
std::optional<int> runExplainCommand(int& argc, char** argv, const WorkFolder& folder);

} // namespace kelvarin

#pragma once

#include <cstring>

namespace kelvarin {

// Whether the command line holds option (a command-line form that runs without a window).
inline bool hasCommandOption(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

} // namespace kelvarin

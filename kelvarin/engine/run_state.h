#pragma once

#include "page_health.h"

#include <QString>

namespace kelvarin {

// What holds right now; the state light shows the first state whose condition holds.
struct RunConditions {
    bool chatOpen = false; // the chat workbench is open: the merchant is logged in
    PageHealth::State health = PageHealth::State::Healthy;
    bool networkDown = false;
    bool paused = false;
    bool away = false;
    bool stalled = false; // buyers wait and nothing has gone out nor been handed over a while
    // Another of our shops is logged in to the same marketplace shop and answers its buyers.
    bool sameShopElsewhere = false;
};

enum class RunState {
    NetworkDown,
    TakenOver,
    NotLoggedIn,
    PageFault,
    PageCovered,
    SameShop,
    Paused,
    Stalled,
    Away,
    Running
};

struct RunStateLook {
    RunState state;
    const char16_t* label;
    const char* color; // of the light
    bool answering;    // whether replies go out in this state
};

RunState runStateOf(const RunConditions& conditions);
const RunStateLook& lookOf(RunState state);

} // namespace kelvarin

/*
 * Reduces a set of run conditions to one state and gives the label and colour that go with a
 * state. runStateOf walks one constant table from the top and stops at the first condition that
 * holds; lookOf searches a second table by state. Only the RunState value ties the two together,
 * so a new state needs a row in both.
 */
#include "run_state.h"

#include <iterator>

namespace kelvarin {

namespace {

using Health = PageHealth::State;

// In order: the first row whose condition holds is the state.
struct StateRule {
    RunState state;
    bool (*holds)(const RunConditions&);
};

// Row order is precedence. Paused with the network down gives NetworkDown, and a page taken over
// elsewhere gives TakenOver even when the chat is closed, which alone would give NotLoggedIn.
const StateRule kRules[] = {
    {RunState::NetworkDown, [](const RunConditions& c) { return c.networkDown; }},
    {RunState::TakenOver,
     [](const RunConditions& c) { return c.health == Health::TakenOverElsewhere; }},
    {RunState::NotLoggedIn,
     [](const RunConditions& c) { return !c.chatOpen || c.health == Health::LoggedOut; }},
    {RunState::PageFault, [](const RunConditions& c) { return c.health == Health::PageChanged; }},
    {RunState::PageCovered, [](const RunConditions& c) { return c.health == Health::Covered; }},
    {RunState::SameShop, [](const RunConditions& c) { return c.sameShopElsewhere; }},
    {RunState::Paused, [](const RunConditions& c) { return c.paused; }},
    {RunState::Stalled, [](const RunConditions& c) { return c.stalled; }},
    {RunState::Away, [](const RunConditions& c) { return c.away; }},
};

const RunStateLook kLooks[] = {
    {RunState::NetworkDown, u"网络异常", "#d93025", false},
    {RunState::TakenOver, u"账号在别处登录", "#d93025", false},
    {RunState::NotLoggedIn, u"未登录", "#d93025", false},
    {RunState::PageFault, u"页面异常", "#d93025", false},
    {RunState::PageCovered, u"页面被弹窗遮挡", "#d93025", false},
    {RunState::SameShop, u"与其他店铺登录了同一店铺", "#d93025", false},
    {RunState::Paused, u"已暂停", "#f29900", false},
    {RunState::Stalled, u"回复受阻", "#d93025", false},
    {RunState::Away, u"离开模式", "#1a73e8", true},
    {RunState::Running, u"运行中", "#188038", true},
};

} // namespace

RunState runStateOf(const RunConditions& conditions) {
    for (const StateRule& rule : kRules)
        if (rule.holds(conditions))
            return rule.state;
    return RunState::Running;
}

const RunStateLook& lookOf(RunState state) {
    for (const RunStateLook& look : kLooks)
        if (look.state == state)
            return look;
    // A state without a row gets the look of the last one, so Running has to stay at the end of
    // kLooks.
    return kLooks[std::size(kLooks) - 1];
}

} // namespace kelvarin

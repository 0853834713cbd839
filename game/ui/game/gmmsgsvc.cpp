// The least forms of the services the game view's messages and input call
// before their modules land: each writes its call to a list and answers the
// neutral value. The walking input takes its own keys, so that the view's
// key order can be followed without it.
#include "game/ui/game/gmmsgsvc.h"

#include "game/ui/game/gmkey.h"
#include "game/ui/uigamescreen.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <utility>

namespace {

// Entries stand in call order and stay until GmSvcRecordClear, so a test that doesn't clear first
// also reads the calls of earlier ones.
std::vector<std::string> s_record;
std::map<uint32_t, std::pair<uint32_t, bool>> s_startMenuKeys; // action -> item, available

// The walking input's key actions.
const uint32_t GMMSGSVC_WALK_KEYS[] = {145, 146, 162, 163, 172, 177, 173, 183};

void GmmsgsvcRecord(const char* format, ...)
{
    // vsnprintf cuts a longer line to 127 characters and its terminator, so the buffer can't
    // overflow.
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_record.emplace_back(line);
}

bool GmmsgsvcIsWalkKey(uint32_t action)
{
    for (uint32_t key : GMMSGSVC_WALK_KEYS) {
        if (key == action)
            return true;
    }
    return false;
}

} // namespace

// handled is written on both paths, so the caller needn't preset it. Action 145 gives true and the
// line "GmWalkOnKeyDown 145"; action 147 gives false and leaves no line.
void GmWalkOnKeyDown(uint32_t action, bool* handled)
{
    *handled = GmmsgsvcIsWalkKey(action);
    if (*handled)
        GmmsgsvcRecord("GmWalkOnKeyDown %u", action);
}
void GmWalkOnKeyUp(uint32_t action, bool* handled)
{
    *handled = GmmsgsvcIsWalkKey(action);
    if (*handled)
        GmmsgsvcRecord("GmWalkOnKeyUp %u", action);
}
void GmWalkMouseMove(float, float) {}
void GmWalkClickGround(float x, float y)
{
    // The casts drop the fraction towards zero: 12.9 is written as 12, and -0.5 as 0.
    GmmsgsvcRecord("GmWalkClickGround %d %d", int(x), int(y));
}
void GmWalkBeginBothButtons()
{
    GmmsgsvcRecord("GmWalkBeginBothButtons");
}
void GmWalkCancelAutoRun()
{
    GmmsgsvcRecord("GmWalkCancelAutoRun");
}
void GmWalkSuspendKeys()
{
    GmmsgsvcRecord("GmWalkSuspendKeys");
}
// Binds from the same table that GmmsgsvcIsWalkKey searches, so a key added there is both
// registered and handled.
void GmWalkBindKeys(uint32_t view)
{
    for (uint32_t key : GMMSGSVC_WALK_KEYS)
        FrameRegisterHotkey(view, key, 4);
}

// The map holds one item per action, so a caller that starts *iter at 0 gets the item once and
// *iter becomes 1; the next call answers GM_START_MENU_ITEMS. A miss leaves *iter as it was.
uint32_t StartMenuFindByKeyAction(uint32_t action, unsigned* iter)
{
    const auto found = s_startMenuKeys.find(action);
    if (found == s_startMenuKeys.end() || *iter > 0)
        return GM_START_MENU_ITEMS;
    ++*iter;
    return found->second.first;
}
bool StartMenuItemIsAvailable(uint32_t item)
{
    // The map is keyed by action, so finding an item means walking the entries. If two actions
    // hold the same item, the lower action's flag answers; an item under no action counts as
    // available.
    for (const auto& entry : s_startMenuKeys) {
        if (entry.second.first == item)
            return entry.second.second;
    }
    return true;
}

void GmLabelHideAll(uint32_t)
{
    GmmsgsvcRecord("GmLabelHideAll");
}

void CharCliRequestTrade(uint32_t agent)
{
    GmmsgsvcRecord("CharCliRequestTrade %u", agent);
}
void CharCliDropItem(uint32_t item)
{
    GmmsgsvcRecord("CharCliDropItem %u", item);
}
void CharCliDropItemCount(uint32_t item, uint32_t count)
{
    GmmsgsvcRecord("CharCliDropItemCount %u %u", item, count);
}
void CharCliDropGold(uint32_t amount)
{
    GmmsgsvcRecord("CharCliDropGold %u", amount);
}
void CharCliCancelAction()
{
    GmmsgsvcRecord("CharCliCancelAction");
}
void CharCliSelectPartyPlayer(uint32_t player)
{
    GmmsgsvcRecord("CharCliSelectPartyPlayer %u", player);
}
void CharCliSelectPartyAgent(uint32_t agent)
{
    GmmsgsvcRecord("CharCliSelectPartyAgent %u", agent);
}
bool CharCliAgentGetOwner(uint32_t, uint32_t*, uint32_t*)
{
    // Neither output is written, so callers must not read them after false.
    return false;
}

const std::vector<std::string>& GmSvcRecordGet()
{
    // This is the live list, not a copy: later calls add to it and GmSvcRecordClear empties it.
    return s_record;
}
void GmSvcRecordClear()
{
    s_record.clear();
}
void GmSvcSetStartMenuKey(uint32_t action, uint32_t item, bool available)
{
    // GM_START_MENU_ITEMS is the look-up's "none" answer, so it is never stored; passing it takes
    // the action's entry out.
    if (item == GM_START_MENU_ITEMS)
        s_startMenuKeys.erase(action);
    else
        s_startMenuKeys[action] = {item, available};
}
void GmSvcSetDefaultAction(uint32_t action)
{
    // The lambda captures nothing: the record is reached at file scope, and the line holds the
    // world action run, not the action given here.
    GmCoreActionSetTestHook(action, [](uint32_t world, uint32_t agent, bool suppressAnnounce) {
        GmmsgsvcRecord("GmCoreActionRunWorld %u %u %d", world, agent, int(suppressAnnounce));
    });
}

// The agent view's operations in their recording form: each call is written
// as one line, views are a table of id to type, and the deferred callbacks
// wait for the next update.
#include "game/agentview/agentview.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avrecord.h"

#include "engine/frame/frame.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Answers the agent view's calls without drawing anything, so that a caller can check which calls
// were made. Operations append a line to the call list through AvRecordAdd; the few that later
// queries depend on, such as creation, removal, targets and relations, also update the tables
// here. Positions, facing and velocity come from the agent module, while other queries return
// fixed values. AvUpdate advances the agents and then runs the queued callbacks. AvRecordClear
// forgets the lines and AvRecordReset the state, so a fresh start needs both.
struct AvRecordState
{
    // In call order. AvRecordReset leaves it alone, so the lines can still be read after
    // AvShutdown.
    std::vector<std::string> calls;
    // An ordered map, so enumerations give the agents by ascending id.
    std::map<uint32_t, uint32_t> views; // agent -> view type
    // Agent to player id, for characters made by AvCreatePlayerChar; an agent without an entry
    // reads as player 0.
    std::map<uint32_t, uint32_t> players;
    std::map<uint32_t, uint32_t> relations; // as set; none answers AV_RELATION_NONE
    std::vector<std::pair<AvCallbackProc, void*>> callbacks;
    uint32_t controlled = 0;
    uint32_t manualTarget = 0;
    uint32_t autoTarget = 0;
    uint32_t highlight = 0;
    uint32_t marker = 0;
    // Keeps its value through AvRecordReset, unlike the ids above.
    uint32_t pref = 0;
    bool cinematic = false;
    // Optional: while null, AvCharGetComposite answers with null pointers.
    AvRecordCompositeSource compositeSource = nullptr;
};

// Built on the first call, so code that runs during static initialization can use it too.
AvRecordState& AvRecordState_()
{
    static AvRecordState s_state;
    return s_state;
}

// A tagged number, which lets one braced list mix floats and integers. Integers are widened to
// long long, so an unsigned 0xFFFFFFFF prints as 4294967295 while an int of -1 prints as -1; a
// bool prints as 1 or 0.
struct AvRecordArg
{
    bool isFloat;
    double f;
    long long i;
    AvRecordArg(float v) : isFloat(true), f(v), i(0) {}
    AvRecordArg(double v) : isFloat(true), f(v), i(0) {}
    AvRecordArg(int v) : isFloat(false), f(0), i(v) {}
    AvRecordArg(unsigned v) : isFloat(false), f(0), i(v) {}
    AvRecordArg(bool v) : isFloat(false), f(0), i(v) {}
    AvRecordArg(uint8_t v) : isFloat(false), f(0), i(v) {}
};

// Writes the name and then each argument after one space, floats with three decimals.
// AvCreateChar(7, 3) becomes "AvCreateChar 7 3" and AvCharSetSkillTime(7, 1.5) becomes
// "AvCharSetSkillTime 7 1.500". Code that compares lines depends on this format, and floats that
// differ only beyond the third decimal look alike.
void AvRecordAdd(const char* name, std::initializer_list<AvRecordArg> args = {})
{
    std::string line = name;
    // Room for the longest float: a space, a sign, 39 digits and three decimals take 45
    // characters. A longer double would be cut, not overrun the buffer.
    char buffer[64];
    for (const AvRecordArg& arg : args) {
        if (arg.isFloat)
            std::snprintf(buffer, sizeof(buffer), " %.3f", arg.f);
        else
            std::snprintf(buffer, sizeof(buffer), " %lld", arg.i);
        line += buffer;
    }
    AvRecordState_().calls.push_back(std::move(line));
}

// Receivers get the address of this function's own copy of the value, so they must not keep the
// pointer.
void AvRecordBroadcast(uint32_t msgId, uint32_t value)
{
    FrameBroadcastMessage(msgId, &value, nullptr);
}

// Compares the whole type instead of testing a mask, so an agent with no view is not a character.
bool AvRecordIsChar(uint32_t agent)
{
    auto it = AvRecordState_().views.find(agent);
    return it != AvRecordState_().views.end() && it->second == AV_TYPE_CHAR;
}

// The view's check of what an operation needs, on the views recorded.
void AvRecordNeed(AvNeed need, uint32_t agent)
{
    // AvGetType gives 0 for an agent with no view, and the check gets that 0 as the type.
    AvNeedCheck(need, agent, AvGetType(agent));
}

} // namespace

// A reference to the live list: later calls add to it and AvRecordClear empties it, so copy it to
// compare before and after.
const std::vector<std::string>& AvRecordGet()
{
    return AvRecordState_().calls;
}

void AvRecordClear()
{
    AvRecordState_().calls.clear();
}

void AvRecordRunCallbacks()
{
    // A callback may queue another: that one waits for the next run.
    std::vector<std::pair<AvCallbackProc, void*>> due;
    // Swapping empties the queue before the first call, so a callback that queues another or
    // resets the state does not disturb the vector being walked. Callbacks run in the order they
    // were queued.
    due.swap(AvRecordState_().callbacks);
    for (const auto& [proc, param] : due)
        proc(param);
}

// Drops waiting callbacks without running them, so whatever their parameters point to is not
// released here.
void AvRecordReset()
{
    AvRecordState& s = AvRecordState_();
    s.views.clear();
    s.players.clear();
    s.relations.clear();
    s.callbacks.clear();
    s.controlled = s.manualTarget = s.autoTarget = s.highlight = s.marker = 0;
    s.cinematic = false;
    s.compositeSource = nullptr;
}

void AvRecordSetCompositeSource(AvRecordCompositeSource source)
{
    AvRecordState_().compositeSource = source;
}

void AvInit()
{
    AvRecordAdd("AvInit");
}

void AvShutdown()
{
    AvRecordAdd("AvShutdown");
    // Comes before the reset, so a view call made while the agents are cleared still finds the
    // recorded views.
    AgentClearAll(true);
    AvRecordReset();
}

void AvUpdate(float seconds)
{
    // A step of zero does nothing at all: queued callbacks stay queued as well.
    if (seconds == 0)
        return;
    // Rounds to the nearest millisecond: 0.0166 seconds gives 16.6 + 0.5, cut to 17. A step below
    // half a millisecond advances by 0 but still runs the callbacks. The step must not be
    // negative, as the result is unsigned.
    AgentAdvanceTime(uint32_t(seconds * 1000.0f + 0.5f));
    // Runs after the agents have advanced, so a callback queued during that step is called in the
    // same update.
    AvRecordRunCallbacks();
}

void AvRender(float, void*, unsigned* outFirst, unsigned* outCount)
{
    *outFirst = 0;
    *outCount = 0;
}

void AvCinematicBegin()
{
    AvRecordAdd("AvCinematicBegin");
    // A plain flag, not a count: one AvCinematicEnd closes it however many times it was begun.
    AvRecordState_().cinematic = true;
}

void AvCinematicEnd()
{
    AvRecordAdd("AvCinematicEnd");
    AvRecordState_().cinematic = false;
}

bool AvIsCinematic()
{
    return AvRecordState_().cinematic;
}

void AvSuspend()
{
    AvRecordAdd("AvSuspend");
}

void AvResume()
{
    AvRecordAdd("AvResume");
}

uint32_t AvGetPref(uint32_t pref)
{
    ASSERT_MSG(pref == 0, "No valid case for switch variable 'pref'");
    return AvRecordState_().pref;
}

// There is one slot, so 0 is the one valid preference. The change is stored but adds no line to
// the record.
void AvSetPref(uint32_t pref, uint32_t value)
{
    ASSERT_MSG(pref == 0, "No valid case for switch variable 'pref'");
    AvRecordState_().pref = value;
}

// The camera is neither stored nor recorded; no query here depends on it.
void AvSetCamera(const AvPoint3&, const AvPoint3&) {}

// The recording view draws no characters: their resolution is not kept.
void AvCharSetFullDetail(bool) {}

void AvSetSkillTextPref(uint32_t value)
{
    AvRecordAdd("AvSetSkillTextPref", {value});
}

void AvLogSaved()
{
    AvRecordAdd("AvLogSaved");
}

void AvLog(unsigned level, const char* format, ...)
{
    // Holds 256 characters and the terminator; vsnprintf cuts longer text.
    char text[257];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Built by hand because AvRecordAdd takes numbers only. The level comes first, then the
    // formatted text.
    AvRecordState_().calls.push_back(std::string("AvLog ") + std::to_string(level) + " " + text);
}

// The coded string is left out of the line; only the level and the formatted text are kept.
void AvLogCoded(unsigned level, const char16_t*, const char* format, ...)
{
    char text[257];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AvRecordState_().calls.push_back(std::string("AvLogCoded ") + std::to_string(level) + " " +
                                     text);
}

void AvCreateChar(uint32_t agent, uint32_t classId)
{
    AvRecordAdd("AvCreateChar", {agent, classId});
    AvRecordState_().views[agent] = AV_TYPE_CHAR;
    // An id used again for a character without a player must not keep the old player id, or
    // AvCharIsPlayer would still say yes.
    AvRecordState_().players.erase(agent);
    // Sent after the tables are written, so a receiver that asks for the agent already finds its
    // view.
    AvRecordBroadcast(AV_MSG_CHAR_CREATED, agent);
}

void AvCreatePlayerChar(uint32_t agent, uint32_t classId, uint32_t playerId)
{
    AvRecordAdd("AvCreatePlayerChar", {agent, classId, playerId});
    AvRecordState_().views[agent] = AV_TYPE_CHAR;
    AvRecordState_().players[agent] = playerId;
    AvRecordBroadcast(AV_MSG_CHAR_CREATED, agent);
}

void AvRemoveChar(uint32_t agent)
{
    AvRecordAdd("AvRemoveChar", {agent});
    // Removes the view only if it is a character's; a gadget or item under the same id stays. The
    // line, the player entry's removal and the message happen in either case.
    if (AvRecordIsChar(agent))
        AvRecordState_().views.erase(agent);
    AvRecordState_().players.erase(agent);
    // Sent after the removal, so receivers no longer find the character.
    AvRecordBroadcast(AV_MSG_CHAR_REMOVED, agent);
}

void AvCreateGadget(uint32_t agent, uint32_t gadgetIndex)
{
    AvRecordAdd("AvCreateGadget", {agent, gadgetIndex});
    AvRecordState_().views[agent] = AV_TYPE_GADGET;
}

void AvRemoveGadget(uint32_t agent)
{
    // Unlike AvRemoveChar, this expects a view to exist, though it does not check that the view is
    // a gadget. No message is sent for gadgets.
    ASSERT_MSG(AvRecordState_().views.count(agent), "ptr");
    AvRecordAdd("AvRemoveGadget", {agent});
    AvRecordState_().views.erase(agent);
}

// The item id goes into the line but not into the table, which holds the view type alone.
void AvCreateItem(uint32_t agent, uint32_t itemId)
{
    AvRecordAdd("AvCreateItem", {agent, itemId});
    AvRecordState_().views[agent] = AV_TYPE_ITEM;
}

bool AvValidate(uint32_t agent)
{
    // Both are needed: a view can stay in the table after its agent has stopped being valid.
    return AvRecordState_().views.count(agent) && AgentIsValid(agent);
}

uint32_t AvGetType(uint32_t agent)
{
    auto it = AvRecordState_().views.find(agent);
    // 0 stands for no view; it shares no bit with a mask, so AvMatchMask is false for unknown
    // agents.
    return it == AvRecordState_().views.end() ? 0 : it->second;
}

void AvGetPosition(AvPoint3* point, uint32_t agent)
{
    ASSERT_MSG(AvRecordState_().views.count(agent), "ptr");
    // The agent module gives a flat point, so z is always 0 here, in line with AvGetHeight.
    const AgentPoint p = AgentGetPoint(agent);
    *point = {p.x, p.y, 0.0f};
}

void AvGetFacing(float* x, float* y, uint32_t agent)
{
    ASSERT_MSG(AvRecordState_().views.count(agent), "ptr");
    AgentGetFacing(agent, x, y);
}

float AvGetHeight(uint32_t agent)
{
    ASSERT_MSG(AvRecordState_().views.count(agent), "ptr");
    return 0.0f;
}

void AvGetVelocity(AvPoint3* point, uint32_t agent)
{
    ASSERT_MSG(AvRecordState_().views.count(agent), "ptr");
    float vx, vy;
    AgentGetVelocity(agent, &vx, &vy);
    *point = {vx, vy, 0.0f};
}

void AvSetAlphaMax(uint32_t agent, uint8_t alpha)
{
    AvRecordAdd("AvSetAlphaMax", {agent, alpha});
}

bool AvMatchMask(uint32_t agent, uint32_t mask)
{
    return (AvGetType(agent) & mask) != 0;
}

// Returns the number of matches, which can exceed max; no more than max ids are written. With five
// matches and room for three, three are written and 5 is returned, so the caller must limit its
// loop to max. A max of 0 just counts.
unsigned AvEnumAgents(uint32_t mask, uint32_t* out, unsigned max)
{
    unsigned n = 0;
    for (const auto& [agent, type] : AvRecordState_().views)
        if (type & mask) {
            if (n < max)
                out[n] = agent;
            ++n;
        }
    return n;
}

unsigned AvQueryRect(const float rect[4], uint32_t mask, uint32_t* out, unsigned max)
{
    unsigned n = 0;
    for (const auto& [agent, type] : AvRecordState_().views) {
        // Validity is tested before the position is read, since the view table may still list an
        // agent that is gone.
        if (!(type & mask) || !AgentIsValid(agent))
            continue;
        const AgentPoint p = AgentGetPoint(agent);
        // The rectangle is minimum x, minimum y, maximum x, maximum y. Points on the low edges are
        // inside and those on the high edges are not, so rectangles laid side by side do not
        // report an agent twice.
        if (p.x < rect[0] || p.x >= rect[2] || p.y < rect[1] || p.y >= rect[3])
            continue;
        if (n < max)
            out[n] = agent;
        // Counts past max in the same way as AvEnumAgents.
        ++n;
    }
    return n;
}

// Nothing is drawn, so there is nothing to pick: the answer is always no agent.
uint32_t AvPickAgent(uint32_t, float, float)
{
    return 0;
}

uint32_t AvGetControlledAgent()
{
    return AvRecordState_().controlled;
}

void AvSetControlledAgent(uint32_t agent)
{
    AvRecordAdd("AvSetControlledAgent", {agent});
    AvRecordState_().controlled = agent;
    // Sent after the new id is stored, and also when the same agent is set again.
    AvRecordBroadcast(AV_MSG_CONTROLLED, agent);
}

void AvSetMarker(uint32_t marker)
{
    AvRecordAdd("AvSetMarker", {marker});
    AvRecordState_().marker = marker;
}

uint32_t AvGetMarker()
{
    return AvRecordState_().marker;
}

void AvSetFilterA(uint32_t mask)
{
    AvRecordAdd("AvSetFilterA", {mask});
}

void AvSetFilterB(uint32_t mask)
{
    AvRecordAdd("AvSetFilterB", {mask});
}

const uint16_t* AvGetVisitedGrid(unsigned* width, unsigned* height)
{
    *width = 0;
    *height = 0;
    return nullptr;
}

void AvMusicSetTheme(uint32_t theme, uint32_t value)
{
    AvRecordAdd("AvMusicSetTheme", {theme, value});
}

uint32_t AvGetTarget()
{
    const AvRecordState& s = AvRecordState_();
    // The manual target wins whenever it is set: manual 0 with automatic 12 gives 12, manual 5
    // with automatic 12 gives 5.
    return s.manualTarget ? s.manualTarget : s.autoTarget;
}

uint32_t AvGetAutoTarget()
{
    return AvRecordState_().autoTarget;
}

uint32_t AvGetManualTarget()
{
    return AvRecordState_().manualTarget;
}

uint32_t AvGetHighlight()
{
    return AvRecordState_().highlight;
}

void AvSetManualTarget(uint32_t agent)
{
    AvRecordAdd("AvSetManualTarget", {agent});
    // Stored without looking for a view, so any id is accepted; 0 means no manual target.
    AvRecordState_().manualTarget = agent;
}

void AvSetHighlight(uint32_t agent)
{
    AvRecordAdd("AvSetHighlight", {agent});
    AvRecordState_().highlight = agent;
}

void AvSelectSetModeA(uint32_t mode)
{
    AvRecordAdd("AvSelectSetModeA", {mode});
}

void AvSelectSetModeB(uint32_t mode)
{
    AvRecordAdd("AvSelectSetModeB", {mode});
}

void AvSetTargetCursor(float x, float y, uint32_t plane)
{
    AvRecordAdd("AvSetTargetCursor", {x, y, plane});
}

// The search is recorded but not carried out: it returns 0 and leaves the current target as it
// was. The next, previous, right and left searches behave alike.
uint32_t AvTargetNearest(uint32_t mask)
{
    AvRecordAdd("AvTargetNearest", {mask});
    return 0;
}

uint32_t AvTargetNext(uint32_t mask)
{
    AvRecordAdd("AvTargetNext", {mask});
    return 0;
}

uint32_t AvTargetPrevious(uint32_t mask)
{
    AvRecordAdd("AvTargetPrevious", {mask});
    return 0;
}

uint32_t AvTargetRight(uint32_t mask)
{
    AvRecordAdd("AvTargetRight", {mask});
    return 0;
}

uint32_t AvTargetLeft(uint32_t mask)
{
    AvRecordAdd("AvTargetLeft", {mask});
    return 0;
}

void AvTargetClear()
{
    AvRecordAdd("AvTargetClear");
    // Leaves the automatic target in place, so AvGetTarget falls back to it; the highlight is not
    // touched.
    AvRecordState_().manualTarget = 0;
}

void AvGadgetActivate(uint32_t agent, uint32_t value)
{
    // The requirement is checked before the call is written, an order shared by the other
    // operations that check one.
    AvRecordNeed(AV_NEED_GADGET_VIEW, agent);
    AvRecordAdd("AvGadgetActivate", {agent, value});
}

void AvGadgetSetIdle(uint32_t agent, uint32_t value)
{
    AvRecordNeed(AV_NEED_GADGET_VIEW, agent);
    AvRecordAdd("AvGadgetSetIdle", {agent, value});
}

uint32_t AvGadgetGetKind(uint32_t agent)
{
    AvRecordNeed(AV_NEED_GADGET_VIEW, agent);
    return 0;
}

void AvGadgetQueueProjectile(uint32_t agent, float x, float y, uint32_t plane, float seconds,
                             uint32_t effectId, uint32_t value)
{
    // x, y and the seconds are written as floats, the rest as integers, in the order of the
    // parameters.
    AvRecordAdd("AvGadgetQueueProjectile", {agent, x, y, plane, seconds, effectId, value});
}

void AvGadgetQueueHit(uint32_t agent, uint32_t a, uint32_t b)
{
    AvRecordAdd("AvGadgetQueueHit", {agent, a, b});
}

void AvGadgetLaunch(uint32_t agent, uint32_t value)
{
    AvRecordAdd("AvGadgetLaunch", {agent, value});
}

void AvGadgetSetTeamColour(uint32_t agent, uint32_t colour)
{
    AvRecordNeed(AV_NEED_GADGET_VIEW, agent);
    AvRecordAdd("AvGadgetSetTeamColour", {agent, colour});
}

void AvGadgetSetFromGameEntity(uint32_t agent, uint32_t entity)
{
    AvRecordNeed(AV_NEED_GADGET_VIEW, agent);
    AvRecordAdd("AvGadgetSetFromGameEntity", {agent, entity});
}

void AvGadgetSetUnselectable(uint32_t agent, bool unselectable)
{
    AvRecordAdd("AvGadgetSetUnselectable", {agent, unselectable});
}

void AvItemSetOwner(uint32_t agent, uint32_t owner)
{
    AvRecordAdd("AvItemSetOwner", {agent, owner});
}

uint32_t AvItemGetId(uint32_t)
{
    return 0;
}

void AvItemRefresh(uint32_t agent)
{
    AvRecordAdd("AvItemRefresh", {agent});
}

void AvItemRemove(uint32_t agent)
{
    AvRecordAdd("AvItemRemove", {agent});
    // The line is written even when nothing is removed; a view of another type under this id
    // stays.
    if (AvGetType(agent) == AV_TYPE_ITEM)
        AvRecordState_().views.erase(agent);
}

void AvItemPickUp(uint32_t agent, uint32_t picker)
{
    AvRecordAdd("AvItemPickUp", {agent, picker});
}

void AvItemHideUntilDropped(uint32_t itemAgent, uint32_t sourceAgent)
{
    AvRecordAdd("AvItemHideUntilDropped", {itemAgent, sourceAgent});
}

// Reads exactly three words and two point values, so the arrays must be at least that long. The
// point is written as raw unsigned integers, not as floats.
void AvMannequinPlace(uint32_t index, const uint32_t words[3], const uint32_t point[2])
{
    AvRecordAdd("AvMannequinPlace", {index, words[0], words[1], words[2], point[0], point[1]});
}

void AvMannequinDress(uint32_t index, const uint32_t* words, unsigned count)
{
    // The number of words varies, so the line is put together here in AvRecordAdd's format. A
    // count of 0 leaves just the index, and the words are then not read.
    std::string line = "AvMannequinDress " + std::to_string(index);
    for (unsigned i = 0; i < count; ++i)
        line += " " + std::to_string(words[i]);
    AvRecordState_().calls.push_back(line);
}

void AvMannequinClear(uint32_t index)
{
    AvRecordAdd("AvMannequinClear", {index});
}

void AvFlagSet(uint32_t flag, float x, float y, uint32_t plane)
{
    AvRecordAdd("AvFlagSet", {flag, x, y, plane});
}

void AvFlagClear(uint32_t flag)
{
    AvRecordAdd("AvFlagClear", {flag});
}

void AvCharEnableTint(uint32_t agent, bool on)
{
    AvRecordAdd("AvCharEnableTint", {agent, on});
}

int AvCharPlayScripted(uint32_t agent, uint32_t sequence, bool hold, uint32_t variant)
{
    AvRecordAdd("AvCharPlayScripted", {agent, sequence, hold, variant});
    // The result does not depend on the arguments, so it says nothing about whether the agent has
    // a view.
    return 0;
}

void AvCharEndScripted(uint32_t agent)
{
    AvRecordAdd("AvCharEndScripted", {agent});
}

void AvCharGetComposite(uint32_t agent, void** model, void** composite)
{
    *model = nullptr;
    *composite = nullptr;
    const AvRecordState& s = AvRecordState_();
    // The outputs are already null here, so a caller gets nulls for an agent that is not a
    // character, or when no source is set. The source may fill in either pointer.
    if (s.compositeSource && AvRecordIsChar(agent))
        s.compositeSource(agent, model, composite);
}

uint32_t AvCharStartLayer(uint32_t agent, uint32_t sequence, bool loop)
{
    AvRecordAdd("AvCharStartLayer", {agent, sequence, loop});
    return 0;
}

void AvCharStopLayer(uint32_t agent, uint32_t sequence)
{
    AvRecordAdd("AvCharStopLayer", {agent, sequence});
}

void AvCharSetLayerWeight(uint32_t agent, uint32_t sequence, float weight)
{
    AvRecordAdd("AvCharSetLayerWeight", {agent, sequence, weight});
}

uint8_t AvCharGetStatusDot(uint32_t agent)
{
    AvRecordNeed(AV_NEED_CHAR_VIEW, agent);
    // Needs a character's view, even though the answer is fixed.
    ASSERT_MSG(AvRecordIsChar(agent), "agentPtr");
    return 0;
}

void AvCharGetColor(uint32_t* colour, uint32_t agent, uint32_t)
{
    AvRecordNeed(AV_NEED_CHAR_VIEW, agent);
    ASSERT_MSG(AvRecordIsChar(agent), "agentPtr");
    *colour = 0xFFFFFFFF;
}

// Gives the same values for every agent without looking it up, as AvCharGetStat does. The
// operations that change stats are recorded but have no effect on these answers.
void AvCharGetEnergy(uint32_t, AvCharStat* stat)
{
    ASSERT_MSG(stat, "stat");
    *stat = {1.0f, 1.0f, 0.0f, 1.0f, 0};
}

void AvCharGetStat(uint32_t, AvCharStat* stat)
{
    ASSERT_MSG(stat, "stat");
    *stat = {1.0f, 1.0f, 0.0f, 1.0f, 0};
}

uint8_t AvCharGetLevel(uint32_t)
{
    return uint8_t(AV_LEVEL_NONE);
}

uint32_t AvCharGetPlayerId(uint32_t agent)
{
    auto it = AvRecordState_().players.find(agent);
    // 0 means not a player. AvCharIsPlayer relies on this, so a character created with player id 0
    // does not count as one.
    return it == AvRecordState_().players.end() ? 0 : it->second;
}

void AvCharGetProfessions(uint32_t, uint32_t* primary, uint32_t* secondary)
{
    *primary = 0;
    *secondary = 0;
}

uint8_t AvCharGetRelation(uint32_t agent)
{
    auto it = AvRecordState_().relations.find(agent);
    // Relations are stored in 32 bits and returned in 8, so a value must stay below 256 to be read
    // back unchanged: 256 would come back as 0.
    return uint8_t(it == AvRecordState_().relations.end() ? AV_RELATION_NONE : it->second);
}

uint32_t AvCharGetFlags(uint32_t)
{
    return 0;
}

uint8_t AvCharGetTeamColor(uint32_t agent)
{
    AvRecordNeed(AV_NEED_CHAR_VIEW, agent);
    ASSERT_MSG(AvRecordIsChar(agent), "agentPtr");
    return 0;
}

bool AvCharIsClassBit4(uint32_t)
{
    return false;
}

bool AvCharIsPlayer(uint32_t agent)
{
    return AvCharGetPlayerId(agent) != 0;
}

bool AvCharExists(uint32_t agent)
{
    return AvRecordIsChar(agent);
}

// Null even for a recorded character, so use AvCharExists to ask whether there is one.
void* AvCharGetView(uint32_t)
{
    return nullptr;
}

void AvCharStartLipSync(uint32_t agent, HSound sound)
{
    // The handle is a pointer: the record says only whether one was given.
    AvRecordAdd("AvCharStartLipSync", {agent, sound ? 1u : 0u});
}

void AvCharStopLipSync(uint32_t agent)
{
    AvRecordAdd("AvCharStopLipSync", {agent});
}

uint32_t AvCharRefreshComposite(uint32_t agent, uint32_t value)
{
    AvRecordAdd("AvCharRefreshComposite", {agent, value});
    return 0;
}

void AvCharAttackImpact(uint32_t agent)
{
    AvRecordAdd("AvCharAttackImpact", {agent});
}

void AvCharAttackImpactSecond(uint32_t agent)
{
    AvRecordAdd("AvCharAttackImpactSecond", {agent});
}

void AvCharAttackStop(uint32_t agent)
{
    AvRecordAdd("AvCharAttackStop", {agent});
}

void AvCharAttackStart(uint32_t agent, uint32_t source, uint32_t value)
{
    AvRecordAdd("AvCharAttackStart", {agent, source, value});
}

void AvCharMarkNextAttack(uint32_t agent)
{
    AvRecordAdd("AvCharMarkNextAttack", {agent});
}

void AvCharSetAura(uint32_t agent, uint32_t a, uint32_t b)
{
    AvRecordAdd("AvCharSetAura", {agent, a, b});
}

void AvCharShake(uint32_t agent)
{
    AvRecordAdd("AvCharShake", {agent});
}

void AvCharSetNpcBang(uint32_t agent, uint32_t bang)
{
    AvRecordAdd("AvCharSetNpcBang", {agent, bang});
}

void AvCharClearNpcBang(uint32_t agent)
{
    AvRecordAdd("AvCharClearNpcBang", {agent});
}

void AvCharSetStatusDot(uint32_t agent, uint32_t value)
{
    AvRecordAdd("AvCharSetStatusDot", {agent, value});
}

// The change goes into the line only, with three decimals: a delta of 0.0004 reads as 0.000.
void AvCharChangeHealth(uint32_t agent, uint32_t a, float delta, uint32_t b, uint32_t flags)
{
    AvRecordNeed(AV_NEED_ID, agent);
    AvRecordAdd("AvCharChangeHealth", {agent, a, delta, b, flags});
}

void AvCharShowEffectAt(float x, float y, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    AvRecordAdd("AvCharShowEffectAt", {x, y, a, b, c, d});
}

void AvCharShowEffect(uint32_t agent, uint32_t source, uint32_t value)
{
    AvRecordAdd("AvCharShowEffect", {agent, source, value});
}

void AvCharPlayEmote(uint32_t agent, uint32_t a, uint32_t b, uint32_t c)
{
    AvRecordAdd("AvCharPlayEmote", {agent, a, b, c});
}

void AvCharCelebrate(uint32_t agent, uint32_t a, uint32_t b)
{
    AvRecordAdd("AvCharCelebrate", {agent, a, b});
}

void AvCharPlaySequenceA(uint32_t agent, uint32_t a, uint32_t b)
{
    AvRecordAdd("AvCharPlaySequenceA", {agent, a, b});
}

void AvCharPlaySequenceB(uint32_t agent, uint32_t a, uint32_t b)
{
    AvRecordAdd("AvCharPlaySequenceB", {agent, a, b});
}

// Recorded when it is queued; nothing is put on later, and AvCharApplyEquipment adds a line of its
// own.
void AvCharQueueEquip(uint32_t agent, uint32_t hand, uint32_t item)
{
    AvRecordNeed(AV_NEED_CHAR_VIEW, agent);
    AvRecordAdd("AvCharQueueEquip", {agent, hand, item});
}

void AvCharShowNumberText(uint32_t agent, uint32_t a, uint32_t b)
{
    AvRecordAdd("AvCharShowNumberText", {agent, a, b});
}

void AvCharShowColouredText(uint32_t agent, uint32_t a)
{
    AvRecordAdd("AvCharShowColouredText", {agent, a});
}

void AvCharSetGlow(uint32_t agent, uint32_t glow)
{
    AvRecordAdd("AvCharSetGlow", {agent, glow});
}

void AvCharSetGuild(uint32_t agent, uint32_t guild)
{
    AvRecordAdd("AvCharSetGuild", {agent, guild});
}

void AvCharSetGuildForced(uint32_t agent, uint32_t guild)
{
    AvRecordAdd("AvCharSetGuildForced", {agent, guild});
}

void AvCharSetLevel(uint32_t agent, uint32_t level)
{
    AvRecordAdd("AvCharSetLevel", {agent, level});
}

void AvCharSetLevelSilent(uint32_t agent, uint32_t level)
{
    AvRecordAdd("AvCharSetLevelSilent", {agent, level});
}

void AvCharShowAttackResult(uint32_t agent, uint32_t source, uint32_t value)
{
    AvRecordAdd("AvCharShowAttackResult", {agent, source, value});
}

void AvCharLaunchProjectile(uint32_t agent, float x, float y, float seconds, uint32_t a, uint32_t b)
{
    AvRecordAdd("AvCharLaunchProjectile", {agent, x, y, seconds, a, b});
}

void AvCharProjectileImpact(uint32_t agent, uint32_t a, uint32_t b)
{
    AvRecordAdd("AvCharProjectileImpact", {agent, a, b});
}

void AvCharUpdateFlags(uint32_t agent)
{
    AvRecordAdd("AvCharUpdateFlags", {agent});
}

// Writes a single line for the whole request, not one per character.
void AvCharUpdateAllFlags()
{
    AvRecordAdd("AvCharUpdateAllFlags");
}

void AvCharPlayFlagAction(uint32_t agent, uint32_t value)
{
    AvRecordAdd("AvCharPlayFlagAction", {agent, value});
}

void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary)
{
    AvRecordNeed(AV_NEED_ID, agent);
    AvRecordAdd("AvCharSetProfessions", {agent, primary, secondary});
}

void AvCharQueueGeometryRefresh(uint32_t agent)
{
    AvRecordAdd("AvCharQueueGeometryRefresh", {agent});
}

void AvCharSetRelation(uint32_t agent, uint32_t relation)
{
    AvRecordAdd("AvCharSetRelation", {agent, relation});
    // Kept for AvCharGetRelation. The agent needs no view, and AvRemoveChar does not drop the
    // entry; it lasts until AvRecordReset.
    AvRecordState_().relations[agent] = relation;
}

void AvCharQueueCallback(AvCallbackProc proc, void* param)
{
    // The line leaves out the procedure and its parameter, since pointers differ from run to run.
    AvRecordAdd("AvCharQueueCallback");
    // The parameter is held as a bare pointer, so what it points to must live until the callbacks
    // next run. Queuing the same pair twice runs it twice.
    AvRecordState_().callbacks.emplace_back(proc, param);
}

void AvCharSkillImpact(uint32_t agent)
{
    AvRecordAdd("AvCharSkillImpact", {agent});
}

void AvCharSkillImpactSecond(uint32_t agent)
{
    AvRecordAdd("AvCharSkillImpactSecond", {agent});
}

void AvCharAttackSkillInterrupt(uint32_t agent)
{
    AvRecordAdd("AvCharAttackSkillInterrupt", {agent});
}

void AvCharAttackSkillStart(uint32_t agent, uint32_t source, uint32_t value)
{
    AvRecordAdd("AvCharAttackSkillStart", {agent, source, value});
}

void AvCharChangeStat(uint32_t agent, uint32_t a, uint32_t stat, int32_t delta, uint32_t b,
                      uint32_t c)
{
    AvRecordNeed(AV_NEED_ID, agent);
    // The delta stays signed on its way into the line, so a loss of 5 reads as -5.
    AvRecordAdd("AvCharChangeStat", {agent, a, stat, int(delta), b, c});
}

void AvCharSkillRelease(uint32_t agent)
{
    AvRecordAdd("AvCharSkillRelease", {agent});
}

void AvCharSkillInterrupt(uint32_t agent)
{
    AvRecordAdd("AvCharSkillInterrupt", {agent});
}

void AvCharSetSkillTime(uint32_t agent, float seconds)
{
    AvRecordAdd("AvCharSetSkillTime", {agent, seconds});
}

void AvCharSkillActivate(uint32_t agent, uint32_t source, uint32_t value)
{
    AvRecordAdd("AvCharSkillActivate", {agent, source, value});
}

// The cap and the rate are written with three decimals and not kept.
void AvCharSetStatCap(uint32_t agent, uint32_t stat, float cap, float rate)
{
    AvRecordNeed(AV_NEED_ID, agent);
    AvRecordAdd("AvCharSetStatCap", {agent, stat, cap, rate});
}

void AvCharShowNumber(uint32_t agent, uint32_t a, uint32_t b)
{
    AvRecordAdd("AvCharShowNumber", {agent, a, b});
}

void AvCharSetStatValue(uint32_t agent, uint32_t stat, float value)
{
    AvRecordNeed(AV_NEED_ID, agent);
    AvRecordAdd("AvCharSetStatValue", {agent, stat, value});
}

void AvCharSetStatMax(uint32_t agent, uint32_t stat, float maximum)
{
    AvRecordNeed(AV_NEED_ID, agent);
    AvRecordAdd("AvCharSetStatMax", {agent, stat, maximum});
}

void AvCharSetStatRate(uint32_t agent, uint32_t stat, float rate)
{
    AvRecordNeed(AV_NEED_ID, agent);
    AvRecordAdd("AvCharSetStatRate", {agent, stat, rate});
}

void AvCharChangeEnergy(uint32_t agent, uint32_t stat, float delta)
{
    // Energy is the one stat accepted here; AvCharChangeStat takes the stat as given.
    ASSERT_MSG(stat == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY");
    AvRecordAdd("AvCharChangeEnergy", {agent, stat, delta});
}

void AvCharSetStatus(uint32_t agent, uint32_t flags)
{
    AvRecordNeed(AV_NEED_ID, agent);
    AvRecordAdd("AvCharSetStatus", {agent, flags});
}

void AvCharChangeStatus(uint32_t agent, uint32_t flags)
{
    AvRecordNeed(AV_NEED_ID, agent);
    AvRecordAdd("AvCharChangeStatus", {agent, flags});
}

void AvCharStagger(uint32_t agent, uint32_t value)
{
    AvRecordAdd("AvCharStagger", {agent, value});
}

void AvCharSetTeamColor(uint32_t agent, uint32_t colour)
{
    AvRecordNeed(AV_NEED_ID, agent);
    AvRecordAdd("AvCharSetTeamColor", {agent, colour});
}

void AvCharQueueUnequip(uint32_t agent, uint32_t hand)
{
    AvRecordNeed(AV_NEED_CHAR_VIEW, agent);
    AvRecordAdd("AvCharQueueUnequip", {agent, hand});
}

void AvCharSetDownPose(uint32_t agent, uint32_t pose)
{
    AvRecordNeed(AV_NEED_ID, agent);
    AvRecordAdd("AvCharSetDownPose", {agent, pose});
}

// The composite is written as a number and not looked up; AvCharGetComposite does not change
// because of it.
void AvCharSetAppearance(uint32_t agent, uint32_t composite)
{
    AvRecordNeed(AV_NEED_CHAR_VIEW, agent);
    AvRecordAdd("AvCharSetAppearance", {agent, composite});
}

void AvCharRevertAppearance(uint32_t agent)
{
    AvRecordNeed(AV_NEED_CHAR_VIEW, agent);
    AvRecordAdd("AvCharRevertAppearance", {agent});
}

void AvCharPlayVoice(uint32_t agent, uint32_t sound, uint32_t flags)
{
    AvRecordAdd("AvCharPlayVoice", {agent, sound, flags});
}

void AvCharResetData(uint32_t agent)
{
    AvRecordAdd("AvCharResetData", {agent});
}

void AvCharSetAttackSpeed(uint32_t agent, float seconds, float modifier)
{
    AvRecordNeed(AV_NEED_CHAR_VIEW, agent);
    AvRecordAdd("AvCharSetAttackSpeed", {agent, seconds, modifier});
}

uint32_t AvCharFadeTo(uint32_t agent, float opacity, uint32_t ms)
{
    AvRecordAdd("AvCharFadeTo", {agent, opacity, ms});
    // No fade is started, so the result is 0 whatever the time asked for.
    return 0;
}

void AvCharApplyEquipment(uint32_t agent, bool unequip)
{
    // The flag is written as 1 for unequip and 0 for equip.
    AvRecordAdd("AvCharApplyEquipment", {agent, unequip});
}

// No views here, so no visited spots: the map view draws no footprints.
const uint16_t* AvFootprintGetVisitedGrid(unsigned* width, unsigned* height)
{
    *width = *height = 0;
    // Callers get a null grid with both sizes 0, so loops over the width and height do nothing.
    return nullptr;
}

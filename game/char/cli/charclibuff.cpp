// The buffs of each agent as the server reports them, sorted by agent and,
// within an agent, by buff id.
#include "game/char/cli/charclibuffint.h"
#include "game/char/cli/charclieventint.h"

#include "base/rtl/rtltime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Holds one agent's buffs in two independent lists, each sorted by buffId with no duplicates, as
// the sorted lookups need. The record outlives its last buff: removals only shorten the lists, and
// CharCliBuffForgetAgent or CharCliBuffReset takes the record itself away.
struct CharclibuffState
{
    uint32_t agent;
    std::vector<CharCliBuffSource> sources;
    std::vector<CharCliBuffTarget> targets;
};

struct CharclibuffStore
{
    // No two entries share an agent, because CharclibuffObtain inserts only after a failed search.
    std::vector<CharclibuffState> states; // by agent
};

std::vector<CharclibuffState>& CharclibuffStates()
{
    return CharCliStoreGet<CharclibuffStore>().states;
}

// The agent's buff state, or null when it has none.
CharclibuffState* CharclibuffFind(uint32_t agent)
{
    return CharCliSortedGet(CharclibuffStates(), &CharclibuffState::agent, agent);
}

// Returns the agent's record, inserting an empty one where the search ended, which keeps the list
// in order. The pointer is good only until the states next change, since an insert or erase can
// move the records.
CharclibuffState* CharclibuffObtain(uint32_t agent)
{
    std::vector<CharclibuffState>& states = CharclibuffStates();
    bool found;
    auto it = CharCliSortedFind(states, &CharclibuffState::agent, agent, &found);
    if (!found)
        it = states.insert(it, CharclibuffState{agent, {}, {}});
    return &*it;
}

// Walks a list through a cursor the caller keeps: it returns the entry at the cursor, then steps
// it. With two entries and a cursor of 0, the calls give entry 0, entry 1, then null with the
// cursor left at 2. The cursor is a plain index, so an insert or removal between calls shifts what
// comes next.
template <class T>
const T* CharclibuffEnum(const std::vector<T>* list, unsigned* cursor)
{
    if (!list || *cursor >= list->size())
        return nullptr;
    return &(*list)[(*cursor)++];
}

// Takes a buff off one of the agent's lists (sources or targets); false
// (logged as the operation) when the agent has no buffs or not this one.
template <class T>
bool CharclibuffRemove(uint32_t agent, uint32_t buffId, std::vector<T> CharclibuffState::*list,
                       const char* operation)
{
    CharclibuffState* state = CharclibuffFind(agent);
    if (!state) {
        CHAR_LOG_BAD("%s (agent %d, buffId %d): No BuffState exists for agent", operation, agent,
                     buffId);
        return false;
    }
    bool found;
    // The member pointer picks the list, so one body serves both kinds of buff; each entry type
    // must have a buffId.
    auto it = CharCliSortedFind(state->*list, &T::buffId, buffId, &found);
    if (!found) {
        CHAR_LOG_BAD("%s (agent %d, buffId %d): BuffId is not on agent", operation, agent, buffId);
        return false;
    }
    (state->*list).erase(it);
    return true;
}

// Sends the address of the entry inside its vector, not a copy of the entry. That address holds
// only until the list next changes.
void CharclibuffBroadcastEntry(uint32_t msgId, uint32_t agent, const void* entry)
{
    struct
    {
        uint32_t agent;
        const void* entry;
    } ui = {agent, entry};
    CharCliBroadcast(msgId, &ui, sizeof(ui));
}

// Copies the bits, since reading an integer through a float pointer would break the aliasing
// rules: 0x3f800000 becomes 1.0.
float CharclibuffFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

int CharCliOnBuffSourceAdd(const void* record, void*)
{
    const auto m = CharCliReadWords<5>(record);
    // The agent whose list grows is the second word here; the first is the agent at the other end
    // of the buff.
    const uint32_t other = m.w[0], agent = m.w[1], skill = m.w[2], value = m.w[3], buffId = m.w[4];
    std::vector<CharCliBuffSource>& sources = CharclibuffObtain(agent)->sources;
    bool found;
    auto it = CharCliSortedFind(sources, &CharCliBuffSource::buffId, buffId, &found);
    if (found) {
        CHAR_LOG_BAD("BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", agent,
                     skill);
        return 1;
    }
    it = sources.insert(it, {skill, value, buffId, other});
    CharclibuffBroadcastEntry(CHAR_UI_MSG_BUFF_SOURCE_ADDED, agent, &*it);
    return 1;
}

int CharCliOnBuffSourceRemove(const void* record, void*)
{
    const auto m = CharCliReadWords<2>(record);
    if (CharclibuffRemove(m.w[0], m.w[1], &CharclibuffState::sources, "BuffSourceRemove")) {
        // The message goes out only after an entry was really erased, so an unknown buff is logged
        // without reaching the UI.
        const uint32_t ui[2] = {m.w[0], m.w[1]};
        CharCliBroadcast(CHAR_UI_MSG_BUFF_SOURCE_REMOVED, ui, sizeof(ui));
    }
    return 1;
}

// Turns two record layouts into one kind of entry. Message 0x40 names a source agent and has no
// duration; the other layout has a duration and no source.
int CharCliOnBuffTargetAdd(const void* record, void*)
{
    const auto m = CharCliReadWords<5>(record);
    CharCliBuffTarget entry = {};
    uint32_t agent;
    if (m.id == 0x40) {
        agent = m.w[0];
        entry = {m.w[2], m.w[3], m.w[4], m.w[1], 0.0f, 0};
    } else {
        agent = m.w[0];
        const float duration = CharclibuffFloat(m.w[4]);
        // Tested before CharclibuffObtain runs, so a bad record does not leave an empty state
        // behind for the agent.
        if (!std::isfinite(duration)) {
            CHAR_LOG_BAD("BuffTargetAdd (agent %d, skill %d, buffId %d): duration of no number",
                         agent, m.w[1], m.w[3]);
            return 1;
        }
        // The source stays 0, which is how CharCliOnBuffTargetExtend tells a timed buff. The start
        // is the local clock on arrival.
        entry = {m.w[1], m.w[2], m.w[3], 0, duration, TimeGetMs()};
    }
    std::vector<CharCliBuffTarget>& targets = CharclibuffObtain(agent)->targets;
    bool found;
    auto it = CharCliSortedFind(targets, &CharCliBuffTarget::buffId, entry.buffId, &found);
    if (found) {
        CHAR_LOG_BAD("BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent "
                     "already",
                     agent, entry.skill, entry.buffId);
        return 1;
    }
    it = targets.insert(it, entry);
    CharclibuffBroadcastEntry(CHAR_UI_MSG_BUFF_ADDED, agent, &*it);
    return 1;
}

int CharCliOnBuffTargetExtend(const void* record, void*)
{
    const auto m = CharCliReadWords<4>(record);
    const uint32_t agent = m.w[0], value = m.w[1], buffId = m.w[2];
    const float duration = CharclibuffFloat(m.w[3]);
    CharclibuffState* state = CharclibuffFind(agent);
    if (!state) {
        CHAR_LOG_BAD("BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent",
                     agent, buffId);
        return 1;
    }
    bool found;
    auto it = CharCliSortedFind(state->targets, &CharCliBuffTarget::buffId, buffId, &found);
    if (!found) {
        CHAR_LOG_BAD("BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent",
                     agent, buffId);
        return 1;
    }
    // Only a timed buff has a duration to extend.
    if (it->sourceAgent || !std::isfinite(duration)) {
        CHAR_LOG_BAD("BuffTargetExtendTimed (agent %d, buffId %d): not a timed buff", agent,
                     buffId);
        return 1;
    }
    // The new duration replaces the old one and counts from now; nothing is added up. A buff
    // started with 10 and extended with 30 ends with duration 30 and a fresh startMs.
    it->duration = duration;
    it->startMs = TimeGetMs();
    struct
    {
        uint32_t buffId;
        // The value is only passed on to the UI; the stored entry keeps the one it was added with.
        uint32_t value;
        float duration;
    } ui = {buffId, value, duration};
    CharCliBroadcast(CHAR_UI_MSG_BUFF_EXTENDED, &ui, sizeof(ui));
    return 1;
}

int CharCliOnBuffTargetRemove(const void* record, void*)
{
    const auto m = CharCliReadWords<2>(record);
    if (CharclibuffRemove(m.w[0], m.w[1], &CharclibuffState::targets, "BuffTargetRemove"))
        CharCliBroadcastValue(CHAR_UI_MSG_BUFF_REMOVED, m.w[1]);
    return 1;
}

// Drops both lists at once and without a broadcast; an agent that has no state is no error here.
void CharCliBuffForgetAgent(uint32_t agent)
{
    std::vector<CharclibuffState>& states = CharclibuffStates();
    bool found;
    auto it = CharCliSortedFind(states, &CharclibuffState::agent, agent, &found);
    if (found)
        states.erase(it);
}

void CharCliBuffReset()
{
    CharclibuffStates().clear();
}

// An agent without a state gives null straight away and leaves the cursor alone, just like the end
// of a list.
const CharCliBuffSource* CharCliBuffEnumSources(uint32_t agent, unsigned* cursor)
{
    const CharclibuffState* state = CharclibuffFind(agent);
    return CharclibuffEnum(state ? &state->sources : nullptr, cursor);
}

const CharCliBuffTarget* CharCliBuffEnumTargets(uint32_t agent, unsigned* cursor)
{
    const CharclibuffState* state = CharclibuffFind(agent);
    return CharclibuffEnum(state ? &state->targets : nullptr, cursor);
}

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

struct CharclibuffState
{
    uint32_t agent;
    std::vector<CharCliBuffSource> sources;
    std::vector<CharCliBuffTarget> targets;
};

struct CharclibuffStore
{
    std::vector<CharclibuffState> states; // by agent
};

std::vector<CharclibuffState>& CharclibuffStates()
{
    return CharCliStoreGet<CharclibuffStore>().states;
}

std::vector<CharclibuffState>::iterator CharclibuffLowerBound(uint32_t agent)
{
    std::vector<CharclibuffState>& states = CharclibuffStates();
    return std::lower_bound(
        states.begin(), states.end(), agent,
        [](const CharclibuffState& s, uint32_t a) { return s.agent < a; });
}

// The agent's buff state, or null when it has none.
CharclibuffState* CharclibuffFind(uint32_t agent)
{
    auto it = CharclibuffLowerBound(agent);
    return it != CharclibuffStates().end() && it->agent == agent ? &*it : nullptr;
}

CharclibuffState* CharclibuffObtain(uint32_t agent)
{
    auto it = CharclibuffLowerBound(agent);
    if (it == CharclibuffStates().end() || it->agent != agent)
        it = CharclibuffStates().insert(it, CharclibuffState{agent, {}, {}});
    return &*it;
}

// The entry of a buff id in a list sorted by buff id: its place, and
// whether it is there.
template <class T>
typename std::vector<T>::iterator CharclibuffAt(std::vector<T>& list, uint32_t buffId, bool* found)
{
    auto it = std::lower_bound(list.begin(), list.end(), buffId,
                               [](const T& e, uint32_t id) { return e.buffId < id; });
    *found = it != list.end() && it->buffId == buffId;
    return it;
}

template <class T>
const T* CharclibuffEnum(const std::vector<T>* list, unsigned* cursor)
{
    if (!list || *cursor >= list->size())
        return nullptr;
    return &(*list)[(*cursor)++];
}

struct CharclibuffWords
{
    uint32_t id;
    uint32_t w[5];
};

CharclibuffWords CharclibuffRead(const void* record, unsigned words)
{
    CharclibuffWords m = {};
    std::memcpy(&m, record, 4 * (1 + words));
    return m;
}

void CharclibuffBroadcastEntry(uint32_t msgId, uint32_t agent, const void* entry)
{
    struct
    {
        uint32_t agent;
        const void* entry;
    } ui = {agent, entry};
    CharCliBroadcast(msgId, &ui, sizeof(ui));
}

float CharclibuffFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

int CharCliOnBuffSourceAdd(const void* record, void*)
{
    const CharclibuffWords m = CharclibuffRead(record, 5);
    const uint32_t other = m.w[0], agent = m.w[1], skill = m.w[2], value = m.w[3],
                   buffId = m.w[4];
    std::vector<CharCliBuffSource>& sources = CharclibuffObtain(agent)->sources;
    bool found;
    auto it = CharclibuffAt(sources, buffId, &found);
    if (found) {
        CHAR_LOG_BAD("BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", agent,
                     skill);
        return 1;
    }
    it = sources.insert(it, {skill, value, buffId, other});
    CharclibuffBroadcastEntry(0x10000062, agent, &*it);
    return 1;
}

int CharCliOnBuffSourceRemove(const void* record, void*)
{
    const CharclibuffWords m = CharclibuffRead(record, 2);
    const uint32_t agent = m.w[0], buffId = m.w[1];
    CharclibuffState* state = CharclibuffFind(agent);
    if (!state) {
        CHAR_LOG_BAD("BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent",
                     agent, buffId);
        return 1;
    }
    bool found;
    auto it = CharclibuffAt(state->sources, buffId, &found);
    if (!found) {
        CHAR_LOG_BAD("BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", agent,
                     buffId);
        return 1;
    }
    state->sources.erase(it);
    const uint32_t ui[2] = {agent, buffId};
    CharCliBroadcast(0x10000063, ui, sizeof(ui));
    return 1;
}

int CharCliOnBuffTargetAdd(const void* record, void*)
{
    const CharclibuffWords m = CharclibuffRead(record, 5);
    CharCliBuffTarget entry = {};
    uint32_t agent;
    if (m.id == 0x40) {
        agent = m.w[0];
        entry = {m.w[2], m.w[3], m.w[4], m.w[1], 0.0f, 0};
    } else {
        agent = m.w[0];
        const float duration = CharclibuffFloat(m.w[4]);
        if (!std::isfinite(duration)) {
            CHAR_LOG_BAD("BuffTargetAdd (agent %d, skill %d, buffId %d): duration of no number",
                         agent, m.w[1], m.w[3]);
            return 1;
        }
        entry = {m.w[1], m.w[2], m.w[3], 0, duration, TimeGetMs()};
    }
    std::vector<CharCliBuffTarget>& targets = CharclibuffObtain(agent)->targets;
    bool found;
    auto it = CharclibuffAt(targets, entry.buffId, &found);
    if (found) {
        CHAR_LOG_BAD("BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent "
                     "already",
                     agent, entry.skill, entry.buffId);
        return 1;
    }
    it = targets.insert(it, entry);
    CharclibuffBroadcastEntry(0x10000055, agent, &*it);
    return 1;
}

int CharCliOnBuffTargetExtend(const void* record, void*)
{
    const CharclibuffWords m = CharclibuffRead(record, 4);
    const uint32_t agent = m.w[0], value = m.w[1], buffId = m.w[2];
    const float duration = CharclibuffFloat(m.w[3]);
    CharclibuffState* state = CharclibuffFind(agent);
    if (!state) {
        CHAR_LOG_BAD("BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent",
                     agent, buffId);
        return 1;
    }
    bool found;
    auto it = CharclibuffAt(state->targets, buffId, &found);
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
    it->duration = duration;
    it->startMs = TimeGetMs();
    struct
    {
        uint32_t buffId;
        uint32_t value;
        float duration;
    } ui = {buffId, value, duration};
    CharCliBroadcast(0x10000056, &ui, sizeof(ui));
    return 1;
}

int CharCliOnBuffTargetRemove(const void* record, void*)
{
    const CharclibuffWords m = CharclibuffRead(record, 2);
    const uint32_t agent = m.w[0], buffId = m.w[1];
    CharclibuffState* state = CharclibuffFind(agent);
    if (!state) {
        CHAR_LOG_BAD("BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent",
                     agent, buffId);
        return 1;
    }
    bool found;
    auto it = CharclibuffAt(state->targets, buffId, &found);
    if (!found) {
        CHAR_LOG_BAD("BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", agent,
                     buffId);
        return 1;
    }
    state->targets.erase(it);
    CharCliBroadcastValue(0x10000057, buffId);
    return 1;
}

void CharCliBuffForgetAgent(uint32_t agent)
{
    auto it = CharclibuffLowerBound(agent);
    if (it != CharclibuffStates().end() && it->agent == agent)
        CharclibuffStates().erase(it);
}

void CharCliBuffReset()
{
    CharclibuffStates().clear();
}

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

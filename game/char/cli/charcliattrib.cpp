// The attributes of the characters: per character the ranks the server
// reports, the points available, a second summary value and the list of
// attributes shown for it. The player's raises and lowerings change the
// ranks and points at once and stay pending, numbered by a sequence the
// server acknowledges in order; every value the server sends later is
// shown with the pending changes on top.
#include "game/char/charcliattrib.h"
#include "game/char/charcliprof.h"
#include "game/char/chardata.h"
#include "game/char/cli/charcliattribint.h"
#include "game/char/cli/charcliint.h"

#include "game/const/constattrib.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each agent's state sits in s_states and is made by message 0x37; the other handlers look it up
// by agent and log a message that names none. A player's raise or lowering runs through
// CharcliattribRequest, which applies it, queues it in pending and sends it. The acknowledgement
// takes the front change back out, because the server's own value messages carry the lasting
// result. Messages 0x38 and 0x3b overwrite stored values and replay pending on top, while 0x3a
// drops pending first. After new entry values, the shown list is fitted to the agent's professions
// again.
const unsigned CHARCLIATTRIB_LIST_MAX = 48;

// The deltas are those really applied: clamping at 0 shrinks them, so that taking the change back
// restores the earlier rank and points.
struct CCharcliattribChange
{
    uint32_t sequence;
    uint32_t attrib;
    int32_t baseDelta;
    int32_t pointsDelta;
};

// The attrib table is indexed by attribute id and has an entry for hidden attributes too; shown
// holds ids, not positions.
struct CCharcliattribState
{
    uint32_t agent = 0;
    CharCliAttrib attrib[CHAR_ATTRIBS] = {};
    std::vector<CCharcliattribChange> pending; // oldest first
    std::vector<uint32_t> freeSequences;       // the last freed is used first
    uint32_t nextSequence = 0;
    std::vector<uint32_t> shown; // ascending
    // Includes the pending changes, unlike the level below, which they never touch.
    uint32_t points = 0;
    uint32_t level = 0;
};

// Sorted by agent; each state stays where it is while the UI holds a
// pointer to one of its entries.
std::vector<std::unique_ptr<CCharcliattribState>> s_states;

struct CCharcliattribMsgPoints
{
    uint32_t id;
    uint32_t agent;
    uint32_t points;
    uint32_t level;
};

// The values are three runs of equal length, not triples side by side: ids, base ranks, levels.
// With 48 values that is at most 16 attributes.
struct CCharcliattribMsgList
{
    uint32_t id;
    uint32_t agent;
    uint32_t count;
    uint32_t values[CHARCLIATTRIB_LIST_MAX];
};

struct CCharcliattribMsgEntry
{
    uint32_t id;
    uint32_t agent;
    uint32_t attrib;
    uint32_t base;
    uint32_t level;
};

// Copies the record out instead of casting the pointer, so the record needs no particular
// alignment. It must hold at least sizeof(T) bytes, and T must be trivially copyable.
template <class T>
T CharcliattribRead(const void* record)
{
    T msg;
    std::memcpy(&msg, record, sizeof(msg));
    return msg;
}

// Gives the insertion position when the agent is absent, so a caller must still compare the agent
// before using the result.
std::vector<std::unique_ptr<CCharcliattribState>>::iterator CharcliattribAt(uint32_t agent)
{
    return std::lower_bound(
        s_states.begin(), s_states.end(), agent,
        [](const std::unique_ptr<CCharcliattribState>& s, uint32_t a) { return s->agent < a; });
}

CCharcliattribState* CharcliattribFind(uint32_t agent)
{
    auto it = CharcliattribAt(agent);
    return it != s_states.end() && (*it)->agent == agent ? it->get() : nullptr;
}

// The state a server message names, or null (logged).
CCharcliattribState* CharcliattribNamed(uint32_t agent, unsigned msgId)
{
    CCharcliattribState* state = CharcliattribFind(agent);
    if (!state)
        CHAR_LOG_BAD("Character message 0x%x: agent %u has no attributes", msgId, agent);
    return state;
}

bool CharcliattribValid(uint32_t attrib, unsigned msgId)
{
    if (attrib < CHAR_ATTRIBS)
        return true;
    CHAR_LOG_BAD("Character message 0x%x: attribute %u outside the table", msgId, attrib);
    return false;
}

void CharcliattribBroadcastValue(uint32_t msgId, uint32_t agent, uint32_t value)
{
    const CharCliAttribUiValue ui = {agent, value};
    CharCliBroadcast(msgId, &ui, sizeof(ui));
}

// The message carries a pointer into the state, not a copy of the entry; it goes stale once
// CharCliAttribForget or CharCliAttribReset destroys the state.
void CharcliattribBroadcastEntry(const CCharcliattribState* state, uint32_t attrib)
{
    const CharCliAttribUiEntry ui = {state->agent, &state->attrib[attrib]};
    CharCliBroadcast(CHAR_UI_MSG_ATTRIB_ENTRY, &ui, sizeof(ui));
}

// Sums in 64 bits so that a negative result is seen and becomes 0: value 3 with delta -5 gives 0,
// not a huge unsigned number.
uint32_t CharcliattribAdd(uint32_t value, int32_t delta)
{
    const int64_t sum = int64_t(value) + delta;
    return sum > 0 ? uint32_t(sum) : 0;
}

// May the agent raise the attribute: a profession's attribute of its
// primary or secondary profession, and of its primary for a primary
// attribute.
bool CharcliattribRaisable(uint32_t agent, uint32_t attrib)
{
    const uint32_t profession = ConstAttribGetProfession(attrib);
    const uint32_t primary = CharCliAgentGetProfPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfSecondary(agent);
    // Profession 0 is turned away first; it would otherwise equal the secondary of an agent whose
    // secondary is 0.
    if (!profession || (profession != primary && profession != secondary))
        return false;
    return !ConstAttribIsPrimary(attrib) || profession == primary;
}

// Derives both prices from baseValue, so callers run it after the rank and the pending changes are
// in place. The attrib field must be set already, since the profession test reads it.
void CharcliattribCosts(const CCharcliattribState* state, CharCliAttrib* entry)
{
    // Ranks above the cost table's top cannot be raised further.
    const unsigned rank = std::min<uint32_t>(entry->baseValue, CHAR_ATTRIB_LEVELS - 1);
    entry->refund = uint32_t(CharDataAttribGetLevelCost(rank));
    // Tests the unclamped rank: one at or past CHAR_ATTRIB_LEVELS gets no raise, although rank
    // itself was cut to the last table row for the refund.
    entry->raiseCost = entry->baseValue < CHAR_ATTRIB_LEVELS
                           ? int32_t(CharDataAttribGetNextCost(rank))
                           : CHAR_ATTRIB_NO_RAISE;
    if (!CharcliattribRaisable(state->agent, entry->attrib))
        entry->raiseCost = CHAR_ATTRIB_NO_RAISE;
}

// A change's rank part, reduced where the rank would fall below 0.
void CharcliattribApplyBase(CharCliAttrib* entry, CCharcliattribChange* change)
{
    // Example: the server reports base 0 while a lowering is pending. The stored delta goes from
    // -1 to 0, the rank stays 0, and the later undo adds nothing.
    if (change->baseDelta < 0 && int64_t(entry->baseValue) + change->baseDelta < 0)
        change->baseDelta = -int32_t(entry->baseValue);
    entry->baseValue = CharcliattribAdd(entry->baseValue, change->baseDelta);
    entry->level = CharcliattribAdd(entry->level, change->baseDelta);
}

// Changes rank, level and points together and may shrink both deltas in the caller's change.
void CharcliattribApply(CCharcliattribState* state, CCharcliattribChange* change)
{
    CharcliattribApplyBase(&state->attrib[change->attrib], change);
    // With 5 points and a delta of -7 the change is stored as -5, leaving 0; undoing it gives the
    // 5 back.
    if (change->pointsDelta < 0 && int64_t(state->points) + change->pointsDelta < 0)
        change->pointsDelta = -int32_t(state->points);
    state->points = CharcliattribAdd(state->points, change->pointsDelta);
    CharcliattribBroadcastValue(CHAR_UI_MSG_ATTRIB_POINTS, state->agent, state->points);
}

// Takes a change back (the server has answered it).
void CharcliattribUndo(CCharcliattribState* state, const CCharcliattribChange& change)
{
    CharCliAttrib& entry = state->attrib[change.attrib];
    entry.baseValue = CharcliattribAdd(entry.baseValue, -change.baseDelta);
    entry.level = CharcliattribAdd(entry.level, -change.baseDelta);
    state->points = CharcliattribAdd(state->points, -change.pointsDelta);
    CharcliattribBroadcastValue(CHAR_UI_MSG_ATTRIB_POINTS, state->agent, state->points);
    // From here on the number may name a new request, so the callers take the change out of
    // pending first.
    state->freeSequences.push_back(change.sequence);
}

// The server's values of an entry with the pending changes on top.
void CharcliattribSetEntry(CCharcliattribState* state, uint32_t attrib, uint32_t base,
                           uint32_t level)
{
    CharCliAttrib& entry = state->attrib[attrib];
    entry.attrib = attrib;
    entry.baseValue = base;
    entry.level = level;
    // Replayed oldest first, as each clamp depends on the value the earlier changes left. Server
    // base 4 and level 5 with one pending raise become 5 and 6.
    for (CCharcliattribChange& change : state->pending)
        if (change.attrib == attrib)
            CharcliattribApplyBase(&entry, &change);
    CharcliattribCosts(state, &entry);
}

// Adds an attribute to the shown list; false when it was there.
bool CharcliattribShow(CCharcliattribState* state, uint32_t attrib)
{
    auto it = std::lower_bound(state->shown.begin(), state->shown.end(), attrib);
    if (it != state->shown.end() && *it == attrib)
        return false;
    state->shown.insert(it, attrib);
    return true;
}

void CharcliattribShowProfession(CCharcliattribState* state, uint32_t profession, bool primaries)
{
    unsigned cursor = 0;
    // The search ends when ConstAttribFind returns an id outside the table; cursor carries its
    // position between calls.
    for (uint32_t a; (a = ConstAttribFind(int(profession), &cursor)) < CHAR_ATTRIBS;) {
        // CharcliattribShow inserts as a side effect, so the test for primary attributes stands
        // before it. An attribute already shown is skipped and keeps its values instead of being
        // reset to 0.
        if ((!primaries && ConstAttribIsPrimary(a)) || !CharcliattribShow(state, a))
            continue;
        // Starts from 0, though pending changes of this attribute are still applied on top.
        CharcliattribSetEntry(state, a, 0, 0);
        CharcliattribBroadcastEntry(state, a);
    }
}

// Removes first, then adds. An attribute the agent cannot raise stays shown as long as its rank or
// level is not 0.
void CharcliattribRefresh(CCharcliattribState* state)
{
    const uint32_t primary = CharCliAgentGetProfPrimary(state->agent);
    const uint32_t secondary = CharCliAgentGetProfSecondary(state->agent);
    // Runs from the back so that erasing an element does not shift those still to be visited.
    for (size_t i = state->shown.size(); i-- > 0;) {
        const uint32_t a = state->shown[i];
        const CharCliAttrib& entry = state->attrib[a];
        if (CharcliattribRaisable(state->agent, a) || entry.baseValue || entry.level)
            continue;
        state->shown.erase(state->shown.begin() + ptrdiff_t(i));
        CharcliattribBroadcastValue(CHAR_UI_MSG_ATTRIB_HIDDEN, state->agent, a);
    }
    if (primary)
        CharcliattribShowProfession(state, primary, true);
    if (secondary)
        CharcliattribShowProfession(state, secondary, false);
}

// Numbers are reused: after requests 0 and 1, an acknowledged 0 is handed out again, and pending
// then reads 1, 0. The order therefore comes from the position in pending, not from the size of
// the number.
uint32_t CharcliattribNextSequence(CCharcliattribState* state)
{
    if (state->freeSequences.empty())
        return state->nextSequence++;
    const uint32_t sequence = state->freeSequences.back();
    state->freeSequences.pop_back();
    return sequence;
}

// A raise (+1) or lowering (-1) the player asked for: applied at once,
// then sent.
void CharcliattribRequest(CCharcliattribState* state, unsigned attrib, int32_t baseDelta,
                          int32_t pointsDelta)
{
    CCharcliattribChange change = {CharcliattribNextSequence(state), attrib, baseDelta,
                                   pointsDelta};
    // Applied before it is queued, because applying may shrink the deltas and pending must hold
    // the shrunk ones.
    CharcliattribApply(state, &change);
    state->pending.push_back(change);
    // The new rank has new prices, which the next request is checked against.
    CharcliattribCosts(state, &state->attrib[attrib]);
    CharcliattribBroadcastEntry(state, attrib);
    if (baseDelta > 0)
        CharMsgSendAttribIncrease(state->agent, change.sequence, attrib);
    else
        CharMsgSendAttribDecrease(state->agent, change.sequence, attrib);
}

} // namespace

// The cursor is a position in the shown list and starts at 0. A change of the list between two
// calls shifts what it points at.
const CharCliAttrib* CharCliAttribEnumShown(uint32_t agent, unsigned* cursor)
{
    const CCharcliattribState* state = CharcliattribFind(agent);
    if (!state || *cursor >= state->shown.size())
        return nullptr;
    return &state->attrib[state->shown[(*cursor)++]];
}

// Answers for hidden attributes too; null means the agent has no state. The pointer is valid as
// long as that state exists.
const CharCliAttrib* CharCliAttribGet(uint32_t agent, unsigned attrib)
{
    ASSERT_MSG(attrib < CHAR_ATTRIBS, "attrib < CHAR_ATTRIBS");
    const CCharcliattribState* state = CharcliattribFind(agent);
    return state ? &state->attrib[attrib] : nullptr;
}

uint32_t CharCliAttribGetPointsAvail(uint32_t agent)
{
    const CCharcliattribState* state = CharcliattribFind(agent);
    return state ? state->points : 0;
}

uint32_t CharCliAttribGetLevel(uint32_t agent)
{
    const CCharcliattribState* state = CharcliattribFind(agent);
    return state ? state->level : 0;
}

void CharCliAttribIncrease(uint32_t agent, unsigned attrib)
{
    ASSERT_MSG(attrib < CHAR_ATTRIBS, "attrib < arrsize(attribState->attrib)");
    CCharcliattribState* state = CharcliattribFind(agent);
    if (!state)
        return;
    // A price of 0 or less is refused, which covers an entry whose prices were never computed. It
    // also makes the cast to unsigned in the second test valid.
    const int32_t cost = state->attrib[attrib].raiseCost;
    if (cost <= 0 || uint32_t(cost) > state->points)
        return;
    CharcliattribRequest(state, attrib, 1, -cost);
}

void CharCliAttribDecrease(uint32_t agent, unsigned attrib)
{
    ASSERT_MSG(attrib < CHAR_ATTRIBS, "attrib < arrsize(attribState->attrib)");
    CCharcliattribState* state = CharcliattribFind(agent);
    // A rank of 0 cannot be lowered, so the -1 requested below is not clamped away.
    if (!state || !state->attrib[attrib].baseValue)
        return;
    CharcliattribRequest(state, attrib, -1, int32_t(state->attrib[attrib].refund));
}

// Changes no local state and queues nothing; the values here change when the server's messages
// arrive.
void CharCliAttribSetAll(uint32_t agent, unsigned count, const uint32_t* attributes,
                         const uint32_t* values)
{
    CharMsgSendAttribSet(agent, std::min(count, CHAR_MAX_ATTRIB_SET_COUNT), attributes, values);
}

void CharCliAttribRefreshShown(uint32_t agent)
{
    if (CCharcliattribState* state = CharcliattribFind(agent))
        CharcliattribRefresh(state);
}

// Destroys the pending changes and the number pool along with the values; entry pointers handed
// out earlier become invalid.
void CharCliAttribForget(uint32_t agent)
{
    auto it = CharcliattribAt(agent);
    if (it != s_states.end() && (*it)->agent == agent)
        s_states.erase(it);
}

void CharCliAttribReset()
{
    s_states.clear();
}

int CharCliOnAttribAck(const void* record, void*)
{
    const CharMsgAgentValue m = CharcliattribRead<CharMsgAgentValue>(record);
    CCharcliattribState* state = CharcliattribNamed(m.agent, 0x36);
    if (!state)
        return 1;
    // Just the front change can be acknowledged. Any other number is logged and leaves the queue
    // and the values as they were.
    if (state->pending.empty() || state->pending.front().sequence != m.value) {
        CHAR_LOG_BAD("Character message 0x36: agent %u acknowledges attribute change %u out of "
                     "order",
                     m.agent, m.value);
        return 1;
    }
    // Copied, since the erase destroys the element before the undo reads it.
    const CCharcliattribChange change = state->pending.front();
    state->pending.erase(state->pending.begin());
    CharcliattribUndo(state, change);
    return 1;
}

int CharCliOnAttribCreate(const void* record, void*)
{
    const CCharcliattribMsgPoints m = CharcliattribRead<CCharcliattribMsgPoints>(record);
    if (!m.agent || m.agent > AgentGetIdLimit()) {
        CHAR_LOG_BAD("Character message 0x37: agent id %u outside 1..%u", m.agent,
                     AgentGetIdLimit());
        return 1;
    }
    auto it = CharcliattribAt(m.agent);
    // A second create keeps the existing state, including its pending changes.
    if (it != s_states.end() && (*it)->agent == m.agent) {
        CHAR_LOG_BAD("Character message 0x37: agent %u has its attributes already", m.agent);
        return 1;
    }
    auto state = std::make_unique<CCharcliattribState>();
    state->agent = m.agent;
    // The ids are filled in at once because CharCliAttribGet can return an entry before the server
    // has sent values for it.
    for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a)
        state->attrib[a].attrib = a;
    state->points = m.points;
    state->level = m.level;
    // The position found above still holds, as s_states has not changed since.
    s_states.insert(it, std::move(state));
    return 1;
}

int CharCliOnAttribPoints(const void* record, void*)
{
    const CharMsgAgentValue m = CharcliattribRead<CharMsgAgentValue>(record);
    CCharcliattribState* state = CharcliattribNamed(m.agent, 0x38);
    if (!state)
        return 1;
    // The pending changes' points on top of the server's, none below 0.
    uint32_t points = m.value;
    // Example: the server says 5, with -3 and -4 pending. The first leaves 2, the second shrinks
    // to -2, and 0 is shown; undoing both later gives 5 again.
    for (CCharcliattribChange& change : state->pending) {
        if (change.pointsDelta < 0 && int64_t(points) + change.pointsDelta < 0)
            change.pointsDelta = -int32_t(points);
        points = CharcliattribAdd(points, change.pointsDelta);
    }
    state->points = points;
    CharcliattribBroadcastValue(CHAR_UI_MSG_ATTRIB_POINTS, m.agent, points);
    return 1;
}

int CharCliOnAttribLevel(const void* record, void*)
{
    const CharMsgAgentValue m = CharcliattribRead<CharMsgAgentValue>(record);
    CCharcliattribState* state = CharcliattribNamed(m.agent, 0x39);
    if (!state)
        return 1;
    state->level = m.value;
    CharcliattribBroadcastValue(CHAR_UI_MSG_ATTRIB_LEVEL, m.agent, m.value);
    return 1;
}

int CharCliOnAttribReplace(const void* record, void*)
{
    const CCharcliattribMsgList m = CharcliattribRead<CCharcliattribMsgList>(record);
    // The message layer holds the count to its definition's maximum.
    const unsigned count = std::min<unsigned>(m.count, CHARCLIATTRIB_LIST_MAX);
    // For n = 2, values[0..1] are ids, values[2..3] base ranks and values[4..5] levels.
    const unsigned n = count / 3;
    std::vector<uint32_t> args = {m.agent, n};
    args.insert(args.end(), m.values, m.values + 3 * n);
    // Reported before the checks, so a message for an unknown agent is reported too.
    CharCliStubReport(0x3a, args.data(), unsigned(args.size()));
    CCharcliattribState* state = CharcliattribNamed(m.agent, 0x3a);
    if (!state)
        return 1;
    if (count % 3) {
        CHAR_LOG_BAD("Character message 0x3a: %u values are no list of attribute triples", count);
        return 1;
    }
    // All ids are checked before anything is changed; one bad id leaves the state untouched.
    for (unsigned i = 0; i < n; ++i)
        if (!CharcliattribValid(m.values[i], 0x3a))
            return 1;
    // The new values replace the predictions. Undoing them, instead of just clearing the queue,
    // restores the points and returns the numbers to the pool.
    while (!state->pending.empty()) {
        const CCharcliattribChange change = state->pending.front();
        state->pending.erase(state->pending.begin());
        CharcliattribUndo(state, change);
    }
    for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a)
        state->attrib[a] = {a, 0, 0, 0, 0};
    state->shown.clear();
    for (unsigned i = 0; i < n; ++i) {
        const uint32_t a = m.values[i];
        CharcliattribShow(state, a);
        CharcliattribSetEntry(state, a, m.values[n + i], m.values[2 * n + i]);
        CharcliattribBroadcastEntry(state, a);
    }
    // Adds, at 0, the profession attributes the list left out and hides listed ones that are 0 and
    // not raisable.
    CharcliattribRefresh(state);
    return 1;
}

int CharCliOnAttribSet(const void* record, void*)
{
    const CCharcliattribMsgEntry m = CharcliattribRead<CCharcliattribMsgEntry>(record);
    CCharcliattribState* state = CharcliattribNamed(m.agent, 0x3b);
    if (!state || !CharcliattribValid(m.attrib, 0x3b))
        return 1;
    CharcliattribShow(state, m.attrib);
    CharcliattribSetEntry(state, m.attrib, m.base, m.level);
    CharcliattribBroadcastEntry(state, m.attrib);
    // Runs after the values are stored, because it reads them: an entry just set to 0 that the
    // agent cannot raise is hidden again.
    CharcliattribRefresh(state);
    return 1;
}

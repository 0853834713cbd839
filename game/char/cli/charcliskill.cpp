// The skill bars of the characters: per character the eight hot-key slots
// with their skill and copy, the adrenaline each has charged, when each
// slot's recharge ends, the disabled and active slots, and the skill copies
// whose uses the server has not answered yet.
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliskillint.h"

#include "game/agentview/agentview.h"
#include "game/const/constmisc.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"

#include "base/rtl/file.h"
#include "base/rtl/rtltime.h"
#include "engine/model/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

namespace {

// The adrenaline a strike on another slot costs.
const uint32_t CHARCLISKILL_SPEND = 25;
// The amount the UI message of an adrenaline gain carries; CharCliOnSkillAdrenalineGain sends this
// constant and keeps the server's own value for the slot sums.
const float CHARCLISKILL_GAIN_UNIT = 25.0f;
// Kept apart from real end times: CharcliskillRechargeEnd steps over this value, so finding it in
// a slot always means a recharge without an end.
const uint32_t CHARCLISKILL_NO_END = 0xFFFFFFFF;
// The longest fractional recharge the server may give (seconds): its end
// must stay a millisecond time.
const float CHARCLISKILL_MAX_SECONDS = 2000000.0f;

// Adrenaline is held twice: a gain raises the first field at once, while the second, which the UI
// reads, follows when CharcliskillPublish runs. The field order matters, since slots are written
// as {0, 0, 0, skill, copy} to start uncharged and ready.
struct CCharcliskillSlot
{
    uint32_t adrenaline;
    uint32_t shown;
    uint32_t rechargeEnd; // 0 ready; CHARCLISKILL_NO_END disabled with no end
    uint32_t skill;
    uint32_t copy;
};

// One {skill, copy} with uses still unanswered. An entry exists only while its count is above
// zero: it is inserted with 1 and erased when the count returns to 0.
struct CCharcliskillPending
{
    uint32_t skill;
    uint32_t copy;
    uint32_t refCount;
};

// The state of one agent. Bit i of the disabled mask belongs to slot i; the active field is a slot
// index or CHAR_SKILL_NO_SLOT. Bars lie by value in a sorted vector, so a pointer to one must not
// be kept across an insert or an erase.
struct CCharcliskillBar
{
    uint32_t agent;
    CCharcliskillSlot hotKey[CHAR_SKILL_HOTKEYS];
    uint32_t disabled;
    std::vector<CCharcliskillPending> pending; // sorted by skill, then copy
    unsigned active;
};

// Sorted by agent.
std::vector<CCharcliskillBar> s_bars;
// Agents whose adrenaline waits to be shown, oldest first.
std::deque<uint32_t> s_adrenalineUpdate;

// Copies the record's bytes into a local struct, so the record needs no particular alignment. T
// must be trivially copyable, match the record's layout field by field, and be no larger than the
// record.
template <class T>
T CharcliskillRead(const void* record)
{
    T msg;
    std::memcpy(&msg, record, sizeof(msg));
    return msg;
}

struct CCharcliskillMsgCopy
{
    uint32_t id;
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
};

struct CCharcliskillMsgCopyValue
{
    uint32_t id;
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    uint32_t value;
};

struct CCharcliskillMsgFraction
{
    uint32_t id;
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    uint32_t value;
    float seconds;
};

struct CCharcliskillMsgSlotFlag
{
    uint32_t id;
    uint32_t agent;
    uint32_t slot;
    uint32_t flag;
};

struct CCharcliskillMsgSlot
{
    uint32_t id;
    uint32_t agent;
    uint32_t slot;
    uint32_t skill;
    uint32_t copy;
};

// Both arrays have their full length in the record whatever the counts say; only the first
// skillCount and copyCount entries are meaningful.
struct CCharcliskillMsgLoad
{
    uint32_t id;
    uint32_t agent;
    uint32_t skillCount;
    uint32_t skills[CHAR_SKILL_HOTKEYS];
    uint32_t copyCount;
    uint32_t copies[CHAR_SKILL_HOTKEYS];
    uint32_t flag;
};

// Binary search, which relies on the bars staying sorted by agent. The pointer holds until a bar
// is next inserted or erased; null means the agent has no bar, which the handlers treat as a
// reason to ignore the message.
CCharcliskillBar* CharcliskillFind(uint32_t agent)
{
    auto it = std::lower_bound(s_bars.begin(), s_bars.end(), agent,
                               [](const CCharcliskillBar& b, uint32_t a) { return b.agent < a; });
    return it != s_bars.end() && it->agent == agent ? &*it : nullptr;
}

// Returns the existing bar or puts an empty one at the lower bound, which keeps the order
// CharcliskillFind needs. Inserting can move every bar, so pointers taken earlier are void.
CCharcliskillBar* CharcliskillInsert(uint32_t agent)
{
    auto it = std::lower_bound(s_bars.begin(), s_bars.end(), agent,
                               [](const CCharcliskillBar& b, uint32_t a) { return b.agent < a; });
    if (it != s_bars.end() && it->agent == agent)
        return &*it;
    // Value initialisation leaves all slots empty and ready, but 0 is a real slot index, so the
    // active field needs its own mark below.
    CCharcliskillBar bar = {};
    bar.agent = agent;
    bar.active = CHAR_SKILL_NO_SLOT;
    return &*s_bars.insert(it, std::move(bar));
}

// Holds the range check on the slot index for the getters; null stands for an agent without a bar.
const CCharcliskillSlot* CharcliskillSlotOf(uint32_t agent, unsigned hotKey)
{
    ASSERT_MSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    const CCharcliskillBar* bar = CharcliskillFind(agent);
    return bar ? &bar->hotKey[hotKey] : nullptr;
}

// The slot holding {skill, copy}, or CHAR_SKILL_HOTKEYS.
unsigned CharcliskillSlotFind(const CCharcliskillBar* bar, uint32_t skill, uint32_t copy)
{
    // The lowest matching slot wins. An empty slot holds skill 0 and copy 0, so a search for that
    // pair finds the first empty slot instead of failing.
    for (unsigned i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
        if (bar->hotKey[i].skill == skill && bar->hotKey[i].copy == copy)
            return i;
    return CHAR_SKILL_HOTKEYS;
}

// The bar and slot a {agent, skill, copy} message names, or false (the
// message is then ignored).
bool CharcliskillNamed(const CCharcliskillMsgCopy& m, CCharcliskillBar** bar, unsigned* slot)
{
    *bar = CharcliskillFind(m.agent);
    // The slot is left unwritten on this path, so callers may read it only after a true result.
    if (!*bar)
        return false;
    *slot = CharcliskillSlotFind(*bar, m.skill, m.copy);
    return *slot < CHAR_SKILL_HOTKEYS;
}

// Guards ConstSkillGet and the bar against ids past the table. Skill 0 passes, since it marks an
// empty slot.
bool CharcliskillSkillValid(uint32_t skill, unsigned msgId)
{
    if (skill < SKILLS)
        return true;
    CHAR_LOG_BAD("Character message 0x%x: skill %u outside the skill table", msgId, skill);
    return false;
}

void CharcliskillBroadcastAgent(uint32_t msgId, uint32_t agent)
{
    CharCliBroadcastValue(msgId, agent);
}

// The flag tells the UI which way the state went: 1 when the copy became pending or active, 0 when
// it stopped being so.
void CharcliskillBroadcastCopy(uint32_t msgId, uint32_t agent, uint32_t skill, uint32_t copy,
                               uint32_t flag)
{
    const CharCliSkillUiCopy ui = {agent, skill, copy, flag};
    CharCliBroadcast(msgId, &ui, sizeof(ui));
}

void CharcliskillBroadcastRecharge(uint32_t agent, uint32_t skill, uint32_t copy, float value,
                                   float seconds)
{
    const CharCliSkillUiRecharge ui = {agent, skill, copy, value, seconds};
    CharCliBroadcast(CHAR_UI_MSG_SKILL_RECHARGE, &ui, sizeof(ui));
}

void CharcliskillPreloadFile(uint32_t file)
{
    // 0 stands for no file, so callers can pass table fields unchecked.
    if (!file)
        return;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(file, name);
    ModelPreload(name);
}

// The skill's effect models, asked for ahead of its first use: the first
// five as the character view shows them (the explorable-area model there),
// the sixth by its own file.
void CharcliskillPreload(uint32_t skill)
{
    // The range test comes before the table lookup; skill 0, an empty slot, has nothing to load.
    const ConstSkill* row = skill && skill < SKILLS ? ConstSkillGet(skill) : nullptr;
    if (!row)
        return;
    for (unsigned i = 0; i < SKILL_EFFECTS; ++i) {
        const uint32_t effect = row->effects[i];
        if (!effect || effect >= EFFECTS)
            continue;
        const ConstEffect* e = ConstEffectGet(effect);
        // The alternative needs a nonzero value in the row, otherwise the normal file is used. The
        // test on i + 1 leaves out the last effect, which always takes its own file.
        const bool alternative = i + 1 < SKILL_EFFECTS && MissionCliIsExplorable() && e->value;
        CharcliskillPreloadFile(alternative ? e->value : e->file);
    }
}

void CharcliskillPreloadOnGameMap(uint32_t skill)
{
    if (MissionCliGetMap() == MISSION_MAP_GAME)
        CharcliskillPreload(skill);
}

// Zeroes a slot's adrenaline; the UI hears of it when it showed some.
void CharcliskillZeroAdrenaline(CCharcliskillBar* bar, unsigned slot)
{
    CCharcliskillSlot& s = bar->hotKey[slot];
    // Read before the line below clears it; a slot that showed nothing causes no UI message.
    const bool shown = s.shown != 0;
    s.adrenaline = s.shown = 0;
    if (shown)
        CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_ADRENALINE, bar->agent);
}

// A recharge end in ms: never 0 (ready) nor the mark of no end.
uint32_t CharcliskillRechargeEnd(uint32_t ms)
{
    // The sum may wrap with the millisecond clock, which the signed difference in
    // CharCliSkillBarGetRecharge allows for. When it lands on a reserved value the end moves on by
    // a millisecond or two: 0xFFFFFFF0 + 15 gives 0xFFFFFFFF, which steps to 0 and then to 1.
    uint32_t end = TimeGetMs() + ms;
    while (end == 0 || end == CHARCLISKILL_NO_END)
        ++end;
    return end;
}

// Runs as a queued callback, one for each agent pushed by CharCliOnSkillAdrenalineGain, and takes
// one agent from the front each time.
void CharcliskillPublish(void*)
{
    // A reset forgets the waiting agents; their steps then find none.
    if (s_adrenalineUpdate.empty())
        return;
    // The queue holds agent ids and not bar pointers, because bars can move or be erased before
    // the callback runs.
    const uint32_t agent = s_adrenalineUpdate.front();
    s_adrenalineUpdate.pop_front();
    CCharcliskillBar* bar = CharcliskillFind(agent);
    if (!bar)
        return;
    // Copies the current adrenaline, not the amount of one gain. If two gains arrived before the
    // first callback, that callback already shows both and the second changes nothing.
    for (CCharcliskillSlot& s : bar->hotKey)
        s.shown = s.adrenaline;
    CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_ADRENALINE, agent);
}

// Counts another use of a copy that is already pending, or adds it with a count of 1. The UI is
// told only at the first use; CharCliOnSkillPendingRelease sends the matching message at the last
// release.
void CharcliskillPendingAdd(CCharcliskillBar* bar, uint32_t skill, uint32_t copy)
{
    const CCharcliskillPending key = {skill, copy, 0};
    auto it = std::lower_bound(bar->pending.begin(), bar->pending.end(), key,
                               [](const CCharcliskillPending& a, const CCharcliskillPending& b) {
                                   return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy;
                               });
    // The lower bound is either the entry itself or the place where a new one keeps the list
    // sorted, so the same iterator serves the insert below.
    if (it != bar->pending.end() && it->skill == skill && it->copy == copy) {
        ++it->refCount;
        return;
    }
    bar->pending.insert(it, {skill, copy, 1});
    CharcliskillBroadcastCopy(CHAR_UI_MSG_SKILL_PENDING, bar->agent, skill, copy, 1);
}

std::vector<CCharcliskillPending>::iterator CharcliskillPendingFind(CCharcliskillBar* bar,
                                                                    uint32_t skill, uint32_t copy)
{
    return std::find_if(
        bar->pending.begin(), bar->pending.end(),
        [&](const CCharcliskillPending& p) { return p.skill == skill && p.copy == copy; });
}

// A request that sets the bar: refused on a game map unless the client has
// no views.
int CharcliskillSetRefused()
{
    // The map value doubles as the refusal code: callers take nonzero as refused and return it
    // unchanged, with 0 meaning the request went ahead.
    const uint32_t map = MissionCliGetMap();
    if (map == MISSION_MAP_GAME && !(CharCliContextGet()->clientFlags & CHAR_CLIENT_FLAG_SYNTH))
        return int(map);
    return 0;
}

// Orders by skill, then copy. CharCliOnSkillBarLoad sorts and searches with it, and both must use
// the same order for the search to work.
bool CharcliskillSlotLess(const CCharcliskillSlot& a, const CCharcliskillSlot& b)
{
    return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy;
}

} // namespace

void CharCliSkillBarGetSlot(uint32_t agent, unsigned hotKey, uint32_t* skill, uint32_t* copy)
{
    // Agent 0 is accepted only for a client with the synth flag. An agent without a bar reads as
    // skill 0, copy 0, the same as an empty slot.
    ASSERT_MSG(agent || (CharCliContextGet()->clientFlags & CHAR_CLIENT_FLAG_SYNTH),
               "agent || (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)");
    const CCharcliskillSlot* s = CharcliskillSlotOf(agent, hotKey);
    *skill = s ? s->skill : 0;
    *copy = s ? s->copy : 0;
}

uint32_t CharCliSkillBarGetAdrenaline(uint32_t agent, unsigned hotKey)
{
    const CCharcliskillSlot* s = CharcliskillSlotOf(agent, hotKey);
    // Returns the shown value, so a gain stays invisible here until its queued callback has run.
    return s ? s->shown : 0;
}

bool CharCliSkillBarIsDisabled(uint32_t agent, unsigned hotKey)
{
    // Called only for its range check on the slot index; the result is not needed. The shift below
    // depends on that range.
    CharcliskillSlotOf(agent, hotKey);
    const CCharcliskillBar* bar = CharcliskillFind(agent);
    return bar && (bar->disabled >> hotKey) & 1;
}

// Pending is tracked by skill and copy, not by slot, so the mark follows a skill that moves to
// another slot. A slot found above implies a bar, which is why the second lookup is not tested.
bool CharCliSkillBarIsPending(uint32_t agent, unsigned hotKey)
{
    const CCharcliskillSlot* s = CharcliskillSlotOf(agent, hotKey);
    if (!s)
        return false;
    CCharcliskillBar* bar = CharcliskillFind(agent);
    return CharcliskillPendingFind(bar, s->skill, s->copy) != bar->pending.end();
}

bool CharCliSkillBarIsActive(uint32_t agent, unsigned hotKey)
{
    CharcliskillSlotOf(agent, hotKey);
    const CCharcliskillBar* bar = CharcliskillFind(agent);
    return bar && bar->active == hotKey;
}

// Returns 0 for a ready slot or an agent without a bar, a separate mark for a recharge with no
// end, and otherwise the milliseconds left, at least 1.
uint32_t CharCliSkillBarGetRecharge(uint32_t agent, unsigned hotKey)
{
    const CCharcliskillSlot* s = CharcliskillSlotOf(agent, hotKey);
    if (!s || !s->rechargeEnd)
        return 0;
    if (s->rechargeEnd == CHARCLISKILL_NO_END)
        return CHAR_SKILL_RECHARGE_NO_END;
    // Past its end the slot stays recharging until the server says ready.
    const int32_t left = int32_t(s->rechargeEnd - TimeGetMs());
    // The signed difference stays right when the clock wraps: an end of 5 read at 0xFFFFFFFB
    // leaves 10 ms. It holds as long as the end lies less than 2^31 ms ahead.
    return left > 0 ? uint32_t(left) : 1;
}

void CharCliSkillBarAddPending(uint32_t agent, uint32_t skill, uint32_t copy)
{
    if (CCharcliskillBar* bar = CharcliskillFind(agent))
        CharcliskillPendingAdd(bar, skill, copy);
}

// Returns 0 once the request is sent, or the current map value when that is not the game map. The
// server is given the skill and copy in the slot, not the slot number.
int CharCliSkillBarUseOnTarget(uint32_t agent, unsigned hotKey, uint32_t target)
{
    const uint32_t map = MissionCliGetMap();
    if (map != MISSION_MAP_GAME)
        return int(map);
    uint32_t skill, copy;
    CharCliSkillBarGetSlot(agent, hotKey, &skill, &copy);
    CharMsgSendBarSkillUseOn(agent, skill, copy, target);
    return 0;
}

int CharCliSkillBarUse(uint32_t agent, unsigned hotKey)
{
    const uint32_t map = MissionCliGetMap();
    if (map != MISSION_MAP_GAME)
        return int(map);
    uint32_t skill, copy;
    CharCliSkillBarGetSlot(agent, hotKey, &skill, &copy);
    CharMsgSendBarSkillUse(agent, skill, copy);
    return 0;
}

// Sends the request and changes the local bar at once, without waiting for an answer, so the UI
// follows immediately. The request goes out even when the agent has no bar here.
int CharCliSkillBarSetSlot(uint32_t agent, unsigned hotKey, uint32_t skill, uint32_t copy)
{
    ASSERT_MSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    if (int refused = CharcliskillSetRefused())
        return refused;
    CharMsgSendBarSet(agent, hotKey, skill, copy);
    if (CCharcliskillBar* bar = CharcliskillFind(agent)) {
        // The new skill starts without adrenaline and ready; the old skill's charge, recharge and
        // disabled bit must not pass to it.
        bar->hotKey[hotKey] = {0, 0, 0, skill, copy};
        bar->disabled &= ~(1u << hotKey);
        CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_BAR, agent);
    }
    return 0;
}

int CharCliSkillBarLoad(uint32_t agent, unsigned count, const uint32_t* skills)
{
    if (int refused = CharcliskillSetRefused())
        return refused;
    // Bounds the copies array and the reads of the skills below; entries past the bar's size are
    // dropped.
    count = std::min(count, CHAR_SKILL_HOTKEYS);
    CharMsgSendBarLoad(agent, count, skills);
    if (CCharcliskillBar* bar = CharcliskillFind(agent)) {
        uint32_t copies[CHAR_SKILL_HOTKEYS];
        // Gives each listed skill its copy number, so that the slots hold the {skill, copy} pairs
        // by which later messages find them.
        CharMsgBarCopies(count, skills, copies);
        // The whole bar is rewritten: with a count of 3, slots 0 to 2 take the new skills and the
        // rest become empty.
        for (unsigned i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
            bar->hotKey[i] =
                i < count ? CCharcliskillSlot{0, 0, 0, skills[i], copies[i]} : CCharcliskillSlot{};
        bar->disabled = 0;
        CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_BAR, agent);
    }
    return 0;
}

void CharCliSkillBarSwap(uint32_t agent, unsigned first, unsigned second)
{
    ASSERT_MSG(first < CHAR_SKILL_HOTKEYS && second < CHAR_SKILL_HOTKEYS,
               "hotKey < arrsize(hotKeyState->hotKey)");
    CCharcliskillBar* bar = CharcliskillFind(agent);
    if (!bar)
        return;
    CCharcliskillSlot& a = bar->hotKey[first];
    CCharcliskillSlot& b = bar->hotKey[second];
    // Two filled slots need a swap; with one filled slot its skill moves to the other position;
    // two empty slots send nothing. This must come before the local swap, since a and b refer to
    // the slots themselves.
    if (a.skill && b.skill)
        CharMsgSendBarSwap(agent, a.skill, a.copy, b.skill, b.copy);
    else if (a.skill)
        CharMsgSendBarMove(agent, a.skill, a.copy, second);
    else if (b.skill)
        CharMsgSendBarMove(agent, b.skill, b.copy, first);
    // Swaps whole slots, so adrenaline and recharge travel with their skills.
    std::swap(a, b);
    // The disabled bits live outside the slots and have to be exchanged separately. With first 1,
    // second 4 and a mask of 0x02, both bits are cleared and bit 4 is set, giving 0x10.
    const uint32_t bitA = (bar->disabled >> first) & 1, bitB = (bar->disabled >> second) & 1;
    bar->disabled &= ~((1u << first) | (1u << second));
    bar->disabled |= (bitA << second) | (bitB << first);
    CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_BAR, agent);
}

// Puts the target skill in place of one copy of the source skill on the controlled character's
// bar, then renumbers the copies above it so the numbers stay without a gap. Replacing copy 1 of
// copies 0, 1 and 2 leaves copies 0 and 1.
void CharCliSkillBarReplaceCopy(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy)
{
    ASSERT_MSG(targetSkill != sourceSkill, "targetSkill != sourceSkill");
    const uint32_t agent = CharCliAgentGetControlled();
    CCharcliskillBar* bar = agent ? CharcliskillFind(agent) : nullptr;
    if (!bar)
        return;
    for (CCharcliskillSlot& s : bar->hotKey) {
        if (s.skill != sourceSkill)
            continue;
        if (s.copy == sourceCopy)
            s = {0, 0, 0, targetSkill, 0};
        else if (s.copy > sourceCopy)
            --s.copy;
    }
    CharcliskillPreloadOnGameMap(targetSkill);
    CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_BAR, agent);
}

// The bar's pending entries go with it. Ids still waiting in the adrenaline queue may stay,
// because CharcliskillPublish skips an agent it cannot find.
void CharCliSkillBarForget(uint32_t agent)
{
    auto it = std::lower_bound(s_bars.begin(), s_bars.end(), agent,
                               [](const CCharcliskillBar& b, uint32_t a) { return b.agent < a; });
    if (it != s_bars.end() && it->agent == agent)
        s_bars.erase(it);
}

void CharCliSkillBarReset()
{
    s_bars.clear();
    s_adrenalineUpdate.clear();
}

int CharCliOnSkillBarDisable(const void* record, void*)
{
    const CCharcliskillMsgSlotFlag m = CharcliskillRead<CCharcliskillMsgSlotFlag>(record);
    CCharcliskillBar* bar = CharcliskillFind(m.agent);
    if (!bar)
        return 1;
    // Must precede the shifts below, which use the slot as a bit number.
    if (m.slot >= CHAR_SKILL_HOTKEYS) {
        CHAR_LOG_BAD("Character message 0x63: slot %u outside the skill bar", m.slot);
        return 1;
    }
    // Any nonzero flag becomes 1, so the shift touches only the bit of this slot.
    const uint32_t flag = m.flag ? 1 : 0;
    bar->disabled = (bar->disabled & ~(1u << m.slot)) | (flag << m.slot);
    const CharCliSkillUiSlot ui = {m.agent, m.slot, flag};
    CharCliBroadcast(CHAR_UI_MSG_SKILL_DISABLED, &ui, sizeof(ui));
    return 1;
}

int CharCliOnSkillBarDisableMask(const void* record, void*)
{
    const CharMsgAgentValue m = CharcliskillRead<CharMsgAgentValue>(record);
    CCharcliskillBar* bar = CharcliskillFind(m.agent);
    if (!bar)
        return 1;
    // Keeps one bit for each of the eight slots.
    const uint32_t mask = m.value & 0xFF;
    // Only slots whose state differs are reported. Going from 0x05 to 0x06 gives 0x03: slot 0 is
    // announced as enabled, slot 1 as disabled, and slot 2 stays silent.
    const uint32_t changed = bar->disabled ^ mask;
    // Stored before the messages go out, so a listener that asks CharCliSkillBarIsDisabled gets
    // the new state.
    bar->disabled = mask;
    for (unsigned i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
        if ((changed >> i) & 1) {
            const CharCliSkillUiSlot ui = {m.agent, i, (mask >> i) & 1};
            CharCliBroadcast(CHAR_UI_MSG_SKILL_DISABLED, &ui, sizeof(ui));
        }
    return 1;
}

int CharCliOnSkillBarActive(const void* record, void*)
{
    const CCharcliskillMsgCopy m = CharcliskillRead<CCharcliskillMsgCopy>(record);
    CCharcliskillBar* bar;
    unsigned slot;
    // The order of the tests matters: the bar is set to something usable only when the first one
    // succeeds. A slot that is already active causes no message.
    if (!CharcliskillNamed(m, &bar, &slot) || bar->active == slot)
        return 1;
    const unsigned previous = bar->active;
    bar->active = slot;
    // At most one slot is active, so the previous one is reported as ended before the new one
    // starts. The bound also covers the mark for no active slot.
    if (previous < CHAR_SKILL_HOTKEYS)
        CharcliskillBroadcastCopy(CHAR_UI_MSG_SKILL_ACTIVE, m.agent, bar->hotKey[previous].skill,
                                  bar->hotKey[previous].copy, 0);
    CharcliskillBroadcastCopy(CHAR_UI_MSG_SKILL_ACTIVE, m.agent, m.skill, m.copy, 1);
    return 1;
}

int CharCliOnSkillBarInactive(const void* record, void*)
{
    const CharMsgAgent m = CharcliskillRead<CharMsgAgent>(record);
    CCharcliskillBar* bar = CharcliskillFind(m.agent);
    if (!bar || bar->active >= CHAR_SKILL_HOTKEYS)
        return 1;
    // Taken before the active field is cleared, because that index is the only record of which
    // slot was active.
    const CCharcliskillSlot& s = bar->hotKey[bar->active];
    bar->active = CHAR_SKILL_NO_SLOT;
    CharcliskillBroadcastCopy(CHAR_UI_MSG_SKILL_ACTIVE, m.agent, s.skill, s.copy, 0);
    return 1;
}

// Adds the gain to the slots that can charge, up to each skill's own limit. The UI hears of the
// gain at once, but the shown values change only when the queued callback runs.
int CharCliOnSkillAdrenalineGain(const void* record, void*)
{
    const CharMsgAgentValue m = CharcliskillRead<CharMsgAgentValue>(record);
    CCharcliskillBar* bar = CharcliskillFind(m.agent);
    if (!bar)
        return 1;
    bool changed = false;
    for (CCharcliskillSlot& s : bar->hotKey) {
        // Recharging slots do not charge, empty ones have nothing to charge, and the last test
        // keeps the table lookup in range.
        if (s.rechargeEnd || !s.skill || s.skill >= SKILLS)
            continue;
        const uint32_t most = ConstSkillGet(s.skill)->adrenaline;
        if (!most)
            continue;
        // Summed in 64 bits so that a large gain reaches the limit instead of wrapping to a small
        // number: 80 plus 50 with a limit of 100 gives 100.
        const uint32_t value = uint32_t(std::min<uint64_t>(uint64_t(s.adrenaline) + m.value, most));
        changed |= value != s.adrenaline;
        s.adrenaline = value;
    }
    // When no slot changed, as when all are full, nothing is announced or queued.
    if (!changed)
        return 1;
    const CharCliSkillUiGain ui = {m.agent, CHARCLISKILL_GAIN_UNIT};
    CharCliBroadcast(CHAR_UI_MSG_SKILL_ADRENALINE_GAIN, &ui, sizeof(ui));
    // Shown in order with the character's queued actions (the strike that
    // earned it).
    s_adrenalineUpdate.push_back(m.agent);
    // Queued after the push, so the agent is already waiting whenever the callback runs.
    AvCharQueueCallback(CharcliskillPublish, nullptr);
    return 1;
}

int CharCliOnSkillAdrenalineClear(const void* record, void*)
{
    const CharMsgAgent m = CharcliskillRead<CharMsgAgent>(record);
    CCharcliskillBar* bar = CharcliskillFind(m.agent);
    if (!bar)
        return 1;
    // Clears both values, so a publish still waiting in the queue cannot bring the old charge
    // back.
    for (CCharcliskillSlot& s : bar->hotKey)
        s.adrenaline = s.shown = 0;
    CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_ADRENALINE, m.agent);
    return 1;
}

int CharCliOnSkillAdrenalineSet(const void* record, void*)
{
    const CCharcliskillMsgCopyValue m = CharcliskillRead<CCharcliskillMsgCopyValue>(record);
    CCharcliskillBar* bar;
    unsigned slot;
    if (!CharcliskillNamed({m.id, m.agent, m.skill, m.copy}, &bar, &slot))
        return 1;
    // Writes both values directly, so the change shows at once and does not wait for queued
    // actions.
    bar->hotKey[slot].adrenaline = bar->hotKey[slot].shown = m.value;
    CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_ADRENALINE, m.agent);
    return 1;
}

int CharCliOnSkillAdrenalineSpend(const void* record, void*)
{
    const CCharcliskillMsgCopy m = CharcliskillRead<CCharcliskillMsgCopy>(record);
    // Rejected before the lookup, because skill 0 with copy 0 would match an empty slot and the
    // other slots would then be charged for it.
    if (!m.skill) {
        CHAR_LOG_BAD("Character message 0xd1: adrenaline spent on no skill");
        return 1;
    }
    CCharcliskillBar* bar;
    unsigned slot;
    if (!CharcliskillNamed(m, &bar, &slot))
        return 1;
    for (unsigned i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
        CCharcliskillSlot& s = bar->hotKey[i];
        if (!s.skill)
            continue;
        // The slot that was used loses all its adrenaline; the other filled slots lose the fixed
        // cost.
        if (i == slot) {
            s.adrenaline = s.shown = 0;
            continue;
        }
        // Compared before subtracting, as the values are unsigned: 60 becomes 35 and 20 becomes 0.
        // Both values are lowered separately because the shown one may lag: 100 charged and 75
        // shown become 75 and 50.
        s.adrenaline = s.adrenaline > CHARCLISKILL_SPEND ? s.adrenaline - CHARCLISKILL_SPEND : 0;
        s.shown = s.shown > CHARCLISKILL_SPEND ? s.shown - CHARCLISKILL_SPEND : 0;
    }
    CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_ADRENALINE, m.agent);
    return 1;
}

int CharCliOnSkillBarSlot(const void* record, void*)
{
    const CCharcliskillMsgSlot m = CharcliskillRead<CCharcliskillMsgSlot>(record);
    CCharcliskillBar* bar = CharcliskillFind(m.agent);
    if (!bar)
        return 1;
    if (m.slot >= CHAR_SKILL_HOTKEYS) {
        CHAR_LOG_BAD("Character message 0xd8: slot %u outside the skill bar", m.slot);
        return 1;
    }
    if (!CharcliskillSkillValid(m.skill, 0xd8))
        return 1;
    bar->hotKey[m.slot] = {0, 0, 0, m.skill, m.copy};
    CharcliskillPreloadOnGameMap(m.skill);
    CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_BAR, m.agent);
    return 1;
}

// Replaces the whole bar. A nonzero flag may create a missing bar and starts every slot fresh;
// with flag 0 an unknown agent is ignored and the slots keep the state of skills that were already
// there.
int CharCliOnSkillBarLoad(const void* record, void*)
{
    const CCharcliskillMsgLoad m = CharcliskillRead<CCharcliskillMsgLoad>(record);
    // The message layer holds both counts to the bar's size.
    const unsigned count = std::min<unsigned>(m.skillCount, CHAR_SKILL_HOTKEYS);
    const unsigned copyCount = std::min<unsigned>(m.copyCount, CHAR_SKILL_HOTKEYS);
    // All skills are checked before anything is changed, so a rejected message leaves the bar as
    // it was.
    for (unsigned i = 0; i < count; ++i)
        if (!CharcliskillSkillValid(m.skills[i], 0xd9))
            return 1;
    CCharcliskillBar* bar = CharcliskillFind(m.agent);
    if (!bar) {
        if (!m.flag)
            return 1;
        // Checked before a bar is created, so a bad id adds no entry to the list.
        if (!m.agent || m.agent > AgentGetIdLimit()) {
            CHAR_LOG_BAD("Character message 0xd9: agent id %u outside 1..%u", m.agent,
                         AgentGetIdLimit());
            return 1;
        }
        bar = CharcliskillInsert(m.agent);
    }
    // A bar loaded again keeps each skill's adrenaline and recharge.
    CCharcliskillSlot old[CHAR_SKILL_HOTKEYS];
    // The slots are overwritten in place below, so their old state is copied first. Sorting the
    // copy allows the binary search and leaves the bar's own order alone.
    std::copy(std::begin(bar->hotKey), std::end(bar->hotKey), old);
    std::sort(std::begin(old), std::end(old), CharcliskillSlotLess);
    bar->active = CHAR_SKILL_NO_SLOT;
    bar->disabled = 0;
    for (unsigned i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
        CCharcliskillSlot& s = bar->hotKey[i];
        s = {};
        if (i >= count)
            continue;
        s.skill = m.skills[i];
        // Skills beyond the copies received count as copy 0.
        s.copy = i < copyCount ? m.copies[i] : 0;
        if (!m.flag) {
            // At this point s holds only its skill and copy, which serve as the search key. A
            // match brings back adrenaline, shown value and recharge end even from another
            // position, so a skill moved from slot 2 to slot 5 goes on recharging.
            const CCharcliskillSlot* found =
                std::lower_bound(std::begin(old), std::end(old), s, CharcliskillSlotLess);
            if (found != std::end(old) && found->skill == s.skill && found->copy == s.copy)
                s = *found;
        }
        CharcliskillPreloadOnGameMap(s.skill);
    }
    CharcliskillBroadcastAgent(CHAR_UI_MSG_SKILL_BAR, m.agent);
    return 1;
}

int CharCliOnSkillPendingRelease(const void* record, void*)
{
    const CCharcliskillMsgCopy m = CharcliskillRead<CCharcliskillMsgCopy>(record);
    CCharcliskillBar* bar = CharcliskillFind(m.agent);
    if (!bar)
        return 1;
    auto it = CharcliskillPendingFind(bar, m.skill, m.copy);
    if (it == bar->pending.end()) {
        // A release without an entry changes nothing; it is only logged.
        LOG_AT(2, "Pending skill %u copy %d not found", m.skill, int32_t(m.copy));
        return 1;
    }
    // A count of 0 would wrap in the decrement below and the entry would stay pending.
    ASSERT_MSG(it->refCount, "pending->refCount");
    // After two uses of the same copy the first release only lowers the count to 1; the second
    // erases the entry and tells the UI.
    if (--it->refCount)
        return 1;
    bar->pending.erase(it);
    CharcliskillBroadcastCopy(CHAR_UI_MSG_SKILL_PENDING, m.agent, m.skill, m.copy, 0);
    return 1;
}

int CharCliOnSkillPendingAdd(const void* record, void*)
{
    const CCharcliskillMsgCopy m = CharcliskillRead<CCharcliskillMsgCopy>(record);
    // The controlled character's own uses were added when it asked.
    if (m.agent == CharCliAgentGetControlled())
        return 1;
    if (CCharcliskillBar* bar = CharcliskillFind(m.agent))
        CharcliskillPendingAdd(bar, m.skill, m.copy);
    return 1;
}

int CharCliOnSkillRecharge(const void* record, void*)
{
    const CCharcliskillMsgCopyValue m = CharcliskillRead<CCharcliskillMsgCopyValue>(record);
    CCharcliskillBar* bar;
    unsigned slot;
    if (!CharcliskillNamed({m.id, m.agent, m.skill, m.copy}, &bar, &slot))
        return 1;
    CharcliskillZeroAdrenaline(bar, slot);
    // The value is in seconds, so 8 gives an end 8000 ms from now; 0 makes the slot ready at once.
    bar->hotKey[slot].rechargeEnd = m.value ? CharcliskillRechargeEnd(m.value * 1000u) : 0;
    CharcliskillBroadcastRecharge(m.agent, m.skill, m.copy, float(m.value), float(m.value));
    return 1;
}

// Ends a recharge, including one with no end. No UI message is sent from here;
// CharCliSkillBarGetRecharge returns 0 from now on.
int CharCliOnSkillReady(const void* record, void*)
{
    const CCharcliskillMsgCopy m = CharcliskillRead<CCharcliskillMsgCopy>(record);
    CCharcliskillBar* bar;
    unsigned slot;
    if (CharcliskillNamed(m, &bar, &slot))
        bar->hotKey[slot].rechargeEnd = 0;
    return 1;
}

int CharCliOnSkillRechargeDisable(const void* record, void*)
{
    const CCharcliskillMsgCopy m = CharcliskillRead<CCharcliskillMsgCopy>(record);
    CCharcliskillBar* bar;
    unsigned slot;
    if (!CharcliskillNamed(m, &bar, &slot))
        return 1;
    CharcliskillZeroAdrenaline(bar, slot);
    // Stays until a ready message, a new recharge or a rewrite of the slot replaces it. The UI
    // gets infinity for both numbers instead of the mark.
    bar->hotKey[slot].rechargeEnd = CHARCLISKILL_NO_END;
    const float infinity = std::numeric_limits<float>::infinity();
    CharcliskillBroadcastRecharge(m.agent, m.skill, m.copy, infinity, infinity);
    return 1;
}

int CharCliOnSkillRechargeFraction(const void* record, void*)
{
    const CCharcliskillMsgFraction m = CharcliskillRead<CCharcliskillMsgFraction>(record);
    CCharcliskillBar* bar;
    unsigned slot;
    if (!CharcliskillNamed({m.id, m.agent, m.skill, m.copy}, &bar, &slot))
        return 1;
    // Written as a range that must hold, so NaN fails it too. The upper limit of 2000000 seconds
    // is 2000000000 ms, below the 2147483647 that the signed difference in
    // CharCliSkillBarGetRecharge can hold.
    if (!(m.seconds >= 0.0f && m.seconds <= CHARCLISKILL_MAX_SECONDS)) {
        CHAR_LOG_BAD("Character message 0xe7: recharge of %g seconds", double(m.seconds));
        return 1;
    }
    // Only the seconds decide the end: 2.5 gives 2500 ms. A tiny nonzero time may round to 0 ms,
    // yet the end is still a clock time, so the slot counts as recharging until the server says
    // ready. Adrenaline is left alone here.
    bar->hotKey[slot].rechargeEnd =
        m.seconds != 0.0f ? CharcliskillRechargeEnd(uint32_t(std::lround(m.seconds * 1000.0f))) : 0;
    CharcliskillBroadcastRecharge(m.agent, m.skill, m.copy, float(m.value), m.seconds);
    return 1;
}

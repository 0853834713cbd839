// Character data and stats: the stat records, the stored data of every
// character agent and the data operations of the character view. Every
// write goes to the stored record at once; the visible copy follows at once
// or through the effect that carries the change.
#include "game/agentview/avchar.h"

#include "base/rtl/array.h"
#include "base/rtl/blockpool.h"
#include "engine/agent/agent.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avselect.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/missioncli.h"
#include "game/agentview/agentview.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

using IAgentView::CCharData;
using IAgentView::CharStat;
using IAgentView::EffectChar;

namespace {

// One of these bits in a class record's flags is enough for GetProfession to fall back to the
// profession held in that record.
const uint32_t CLASS_FLAGS_DEFAULT_PROFESSION = 0x2030;
const uint32_t MAP_FLAG_TEAM_COLORS = 0x40000;

// The table is indexed by agent id and holds null where an agent has no record. The records
// themselves live in the pool, so growing the table moves only pointers and a record keeps its
// address until AvCharDataShutdown.
struct CharDataState
{
    TArray<CCharData*> table;
    CBlockPool pool;
};

CharDataState s_data;

// Rescales one fraction (paired with its rate) from m to n points, keeping
// the missing points.
void Rescale(float* fraction, float* rate, uint32_t m, uint32_t n)
{
    // n must not be 0; SetMax handles that case before it calls here. Half of 100 points going to
    // 120 gives e = 20, p = 50 and 70 / 120 = 0.583, so 50 points are still missing. Going to 80
    // gives 30 / 80 = 0.375. A low bar can drop below 0 when it shrinks: 0.1 of 100 going to 80
    // becomes -0.125. The rate is scaled to keep its points per second: 0.06 of 100 and 0.05 of
    // 120 are both 6.
    float e = float(n) - float(m);
    const float p = float(m) * *fraction;
    if (e > 0)
        e = std::min(e, float(n) - p);
    *fraction = (p + e) / float(n);
    *rate = *rate * float(m) / float(n);
}

// Guards the two-element stats array. The setters ask before touching the stored record or
// queueing an effect, so a bad index changes neither copy.
bool ValidStat(uint32_t stat)
{
    if (stat <= AV_CHAR_STAT_HEALTH)
        return true;
    AvLog(2, "Character stat %u out of range: dropped", stat);
    return false;
}

// The caps, cap rates and maxima stay, so the record still knows how many points a full bar has
// when the character returns.
void ZeroOnDeath(CCharData* data)
{
    for (CharStat& stat : data->stats) {
        stat.valueRate = 0;
        stat.value = 0;
    }
}

// Takes three quarters of each of the three low bytes and keeps the top one: 0xFF * 3 >> 2 is
// 0xBF, so 0xFFFF0000 becomes 0xFFBF0000.
uint32_t Darken(uint32_t colour)
{
    uint32_t out = colour & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8)
        out |= ((((colour >> shift) & 0xFF) * 3) >> 2) << shift;
    return out;
}

} // namespace

// From 0.3 a delta of -0.5 stops at 0 and reports -0.3 as applied. A value already at -0.125,
// which Rescale can leave behind, is its own lower limit: it cannot sink further, but a positive
// delta still lifts it from there.
float IAgentView::CharStatStep(float old, float delta, float* applied)
{
    float next = old + delta;
    const float lower = old > 0 ? 0.0f : old;
    if (next > 1.0f)
        next = 1.0f;
    if (next < lower)
        next = lower;
    if (applied)
        *applied = next - old;
    return next;
}

// Value and cap advance independently, so the value may run above the cap here. Readers take the
// smaller of the two, and Change starts from it.
void CharStat::Tick(float seconds)
{
    if (valueRate != 0)
        value = CharStatStep(value, valueRate * seconds, nullptr);
    if (capRate != 0)
        cap = CharStatStep(cap, capRate * seconds, nullptr);
}

// Starting from the smaller of cap and value makes a loss count from what the bar shows: with cap
// 0.8, value 1.0 and delta -0.1 the new value is 0.7, not 0.9. A gain is limited by 1 and not by
// the cap, and Fraction hides the excess.
float CharStat::Change(float delta)
{
    float applied = 0;
    value = CharStatStep(std::min(cap, value), delta, &applied);
    return applied;
}

// While the old maximum is 0 there is nothing to rescale from, so the first points are simply
// taken over and the fractions stay. Later calls rescale value and cap alike, which keeps a full
// bar full.
void CharStat::SetMax(uint32_t points)
{
    if (!points) {
        Reset();
        return;
    }
    if (max) {
        Rescale(&value, &valueRate, max, points);
        Rescale(&cap, &capRate, max, points);
    }
    max = points;
}

// The clamp also turns a negative value left by a shrinking maximum into an empty bar.
float CharStat::Fraction() const
{
    return std::clamp(std::min(cap, value), 0.0f, 1.0f);
}

void CCharData::Tick(float seconds)
{
    for (CharStat& stat : stats)
        stat.Tick(seconds);
}

void CCharData::Reset()
{
    // The pose has to be saved first, because the assignment overwrites the whole record.
    const uint8_t pose = downPose;
    *this = CCharData();
    downPose = pose;
}

// An id beyond the table and a gap inside it give the same answer, null.
CCharData* AvCharDataFind(uint32_t agent)
{
    return agent < s_data.table.Count() ? s_data.table[agent] : nullptr;
}

CCharData* AvCharDataObtain(uint32_t agent)
{
    if (CCharData* data = AvCharDataFind(agent))
        return data;
    // Checked before the table grows, so a wrong id cannot blow it up to its own size. Callers
    // must expect null.
    if (agent >= AgentGetIdLimit()) {
        AvLog(2, "Character data for agent %u beyond the agent id limit: dropped", agent);
        return nullptr;
    }
    const unsigned count = s_data.table.Count();
    // New slots must be cleared, since a non-null slot counts as a record. With 10 slots and agent
    // 14 the count becomes 15 and slots 10 to 14 are set to null.
    if (agent >= count) {
        s_data.table.SetCount(agent + 1);
        std::fill(s_data.table.Ptr() + count, s_data.table.Term(), nullptr);
    }
    void* block = BlockPoolAlloc(&s_data.pool, sizeof(CCharData), "IAgentView::CCharData");
    // Built in place inside a pool block, which is why AvCharDataShutdown calls the destructor
    // itself instead of using delete.
    s_data.table[agent] = new (block) CCharData;
    return s_data.table[agent];
}

void AvCharDataTickAll(float seconds)
{
    for (unsigned agent = 1; agent < s_data.table.Count(); ++agent)
        if (CCharData* data = s_data.table[agent])
            data->Tick(seconds);
}

// The order matters: the destructors need the table to find the records, and the pool can go only
// after they have run. Record pointers handed out earlier are invalid from here on.
void AvCharDataShutdown()
{
    for (unsigned agent = 0; agent < s_data.table.Count(); ++agent)
        if (CCharData* data = s_data.table[agent])
            data->~CCharData();
    s_data.table.Clear();
    BlockPoolDestroy(&s_data.pool);
}

void AvCharDataGetStat(const CCharData* data, uint32_t stat, bool fromView, AvCharStat* out)
{
    *out = {};
    if (!data) {
        out->fraction = 1.0f;
        return;
    }
    // A query with an index out of range reads health, unlike the setters, which drop the call.
    const CharStat& s = data->stats[stat <= AV_CHAR_STAT_HEALTH ? stat : AV_CHAR_STAT_HEALTH];
    out->fraction = s.Fraction();
    out->maximum = float(s.max);
    out->rate = s.valueRate;
    out->cap = std::max(s.cap, 0.0f);
    out->flags = data->status;
    // Overrides whatever the record holds, so a dead character reads as an empty, motionless bar
    // even if a value or rate was written after its death.
    if (data->TestStatus(CHAR_STATUS_DEAD)) {
        out->fraction = 0;
        out->rate = 0;
        if (fromView)
            out->cap = 1.0f;
    }
}

void AvCharDataSetStatus(uint32_t agent, uint32_t status, bool change)
{
    CCharData* data = AvCharDataObtain(agent);
    if (!data)
        return;
    const uint32_t old = data->status;
    data->status = status;
    // A plain set empties the bars whenever the dead bit is in the new status; a change does so
    // only if the bit was clear before. Going from dead to dead with another bit altered therefore
    // leaves the values alone when change is true.
    const bool died = (status & CHAR_STATUS_DEAD) && (!change || !(old & CHAR_STATUS_DEAD));
    if (died)
        ZeroOnDeath(data);
}

void AvCharDataNotifyStatus(uint32_t agent, uint32_t status, uint32_t changed)
{
    const uint32_t msg[3] = {agent, status & AV_CHAR_STATUS_UI_MASK,
                             changed & AV_CHAR_STATUS_UI_MASK};
    AvBroadcast(AV_MSG_CHAR_STATUS, msg, sizeof(msg));
}

// The early return needs a stored record to compare with. Without one the guild is applied on
// every call.
void AvChar::SetGuild(uint32_t guildId)
{
    if (m_data && m_data->guildId == guildId)
        return;
    SetGuildForced(guildId);
}

void AvChar::SetGuildForced(uint32_t guildId)
{
    if (m_data)
        m_data->guildId = uint16_t(guildId);
    m_dataVisible.guildId = uint16_t(guildId);
    ApplyTint();
}

void AvChar::SetProfessions(uint32_t primary, uint32_t secondary)
{
    // The stored record may be missing, but the visible copy is written in any case. No effect is
    // queued, so both change at once.
    for (CCharData* data : {m_data, &m_dataVisible}) {
        if (!data)
            continue;
        data->primary = uint8_t(primary);
        data->secondary = uint8_t(secondary);
    }
    const uint32_t msg[3] = {m_agentId, primary, secondary};
    AvBroadcast(AV_MSG_PROFESSIONS, msg, sizeof(msg));
}

// The stored level is current from here on, while the visible one waits for the queued effect to
// play. SetLevelSilent is the way to change both at once without the effect.
void AvChar::SetLevel(uint32_t level)
{
    if (m_data)
        m_data->level = uint8_t(level);
    AddEffect(6)->params[0].u = level;
}

void AvChar::SetLevelSilent(uint32_t level)
{
    if (m_data)
        m_data->level = uint8_t(level);
    m_dataVisible.level = uint8_t(level);
    const uint32_t msg[2] = {m_agentId, level};
    AvBroadcast(AV_MSG_LEVEL, msg, sizeof(msg));
}

void AvChar::SetTeamColor(uint32_t colourId)
{
    if (m_data && m_data->teamColor == colourId)
        return;
    if (m_data)
        m_data->teamColor = uint8_t(colourId);
    m_dataVisible.teamColor = uint8_t(colourId);
    ApplyTint();
}

void AvChar::SetDownPose(uint32_t index)
{
    // Both copies change at once, and this is the one field that CCharData::Reset carries over.
    if (m_data)
        m_data->downPose = uint8_t(index);
    m_dataVisible.downPose = uint8_t(index);
}

void AvChar::SetStatus(uint32_t status)
{
    AvCharDataSetStatus(m_agentId, status, false);
    // The dead flag and the lying orientation follow when the effect plays:
    // until the blow lands the character still stands and can be targeted.
    AddEffect(17)->params[0].u = status;
}

// Differs from SetStatus in passing true, so the stored bars are emptied only when the character
// newly dies, and in the effect code. EffectPlay treats the two status effects alike.
void AvChar::ChangeStatus(uint32_t status)
{
    AvCharDataSetStatus(m_agentId, status, true);
    AddEffect(18)->params[0].u = status;
}

void AvChar::SetStatMax(uint32_t stat, uint32_t points)
{
    if (!ValidStat(stat))
        return;
    if (m_data) {
        CharStat& s = m_data->stats[stat];
        // A dead character's bars are at 0 and must stay there. Rescaling 0 from 100 to 120 points
        // would give 20 / 120 = 0.167 and put health back on a corpse, so only the number is
        // replaced.
        if (m_data->TestStatus(CHAR_STATUS_DEAD))
            s.max = points;
        else
            s.SetMax(points);
        if (AvMapGetKind() == AV_MAP_OUTPOST)
            s.value = 1.0f;
    }
    // An unset visible maximum is filled in ahead of the effect, because ShowHealthChange
    // multiplies by it and would make every change 0 points. When the effect then sets the same
    // number, rescaling leaves the fraction as it is.
    if (!m_dataVisible.stats[stat].max)
        m_dataVisible.stats[stat].max = points;
    EffectChar* effect = AddEffect(14);
    effect->params[0].u = stat;
    effect->params[1].u = points;
}

void AvChar::SetStatCap(uint32_t stat, float cap, float capRate)
{
    if (!ValidStat(stat))
        return;
    if (m_data) {
        m_data->stats[stat].cap = cap;
        m_data->stats[stat].capRate = capRate;
    }
    EffectChar* effect = AddEffect(12);
    effect->params[0].u = stat;
    effect->params[1].f = cap;
    effect->params[2].f = capRate;
}

void AvChar::SetStatRate(uint32_t stat, float valueRate)
{
    if (!ValidStat(stat))
        return;
    if (m_data)
        m_data->stats[stat].valueRate = valueRate;
    EffectChar* effect = AddEffect(15);
    effect->params[0].u = stat;
    effect->params[1].f = valueRate;
}

// Queues no effect, so it does not wait its turn: changes still in the queue are applied on top of
// the new visible value.
void AvChar::SetStatValue(uint32_t stat, float value)
{
    if (!ValidStat(stat))
        return;
    if (m_data)
        m_data->stats[stat].value = value;
    m_dataVisible.stats[stat].value = value;
}

void AvChar::ChangeStat(uint32_t source, uint32_t stat, float delta, uint32_t skillId,
                        uint32_t flags)
{
    if (!ValidStat(stat))
        return;
    // Both amounts travel with the effect, delta for the number shown and applied for the bar.
    // With 0.1 left, a delta of -0.3 is applied as -0.1. Without a stored record applied is 0 and
    // the visible bar stays put.
    const float applied = m_data ? m_data->stats[stat].Change(delta) : 0.0f;
    EffectChar* effect = AddEffect(11);
    effect->params[0].u = source;
    effect->params[1].u = stat;
    effect->params[2].f = delta;
    effect->params[3].f = applied;
    effect->params[4].u = skillId;
    effect->params[5].u = flags;
}

void AvChar::ChangeHealth(uint32_t source, float delta, uint32_t skillId, uint32_t flags)
{
    float applied = 0;
    // Flag 0x2 leaves the stored health alone; EffectDamage tests the same bit and skips the bar
    // and the number.
    if (m_data && !(flags & 0x2))
        applied = m_data->stats[AV_CHAR_STAT_HEALTH].Change(delta);
    EffectChar* effect = AddEffect(2);
    effect->params[0].u = source;
    effect->params[1].f = delta;
    effect->params[2].f = applied;
    effect->params[3].u = skillId;
    effect->params[4].u = flags;
}

void AvChar::ChangeEnergy(uint32_t stat, float delta)
{
    ASSERT_MSG(stat == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY");
    if (m_data)
        m_data->stats[AV_CHAR_STAT_ENERGY].Change(delta);
    // Carries the raw delta, not the applied change: the visible copy does its own clamping when
    // the effect plays.
    EffectChar* effect = AddEffect(16);
    effect->params[0].u = stat;
    effect->params[1].f = delta;
}

// Answers from the visible copy, so the result trails the stored record while effects are still
// queued.
void AvChar::GetStat(uint32_t stat, AvCharStat* out) const
{
    AvCharDataGetStat(&m_dataVisible, stat, true, out);
}

uint32_t AvChar::GetProfession(unsigned index) const
{
    if (index)
        return m_dataVisible.secondary;
    // A primary profession of 0 counts as unset, and only then is the class record asked.
    if (m_dataVisible.primary)
        return m_dataVisible.primary;
    const CharCliClassRec* rec = CharCliClassFind(CharCliContextGet(), m_classId);
    if (rec && (rec->word[CHAR_CLASS_WORD_FLAGS] & CLASS_FLAGS_DEFAULT_PROFESSION))
        return rec->word[CHAR_CLASS_WORD_PROFESSION];
    return 0;
}

uint32_t AvChar::GetRelationColor(bool alternative) const
{
    // Later rules override earlier ones. Death outranks relation in the base colour, players in an
    // outpost get colours of their own whatever their state, and team colours count only on a game
    // map with the flag set.
    const bool dead = m_dataVisible.TestStatus(CHAR_STATUS_DEAD);
    uint32_t base = 0xFF00FF00;
    if (dead)
        base = 0xFFA0A0A0;
    else if (m_relation == 3)
        base = 0xFFFF0000;
    else if (m_relation == 6)
        base = 0xFFA0FF00;
    const uint32_t kind = AvMapGetKind();
    if (m_playerId && kind == AV_MAP_OUTPOST) {
        if (m_charFlags & CHAR_FLAG_OWN)
            return 0xFF40FF40;
        return CharCliPlayerGetLinked(m_playerId).value < 2 ? 0xFF9BBEFF : 0xFF6060FF;
    }
    if (kind != AV_MAP_GAME || !(AvMapGetFlags() & MAP_FLAG_TEAM_COLORS))
        return base;
    if (const uint32_t team = m_dataVisible.teamColor) {
        uint32_t colour = base;
        if (alternative)
            ConstColorTeamGetAlt(&colour, team);
        else
            ConstColorTeamGet(&colour, team);
        return dead ? Darken(colour) : colour;
    }
    // Reached only with team colour 0: a living character of relation 3 then turns grey if there
    // are at least two game entities.
    if (m_relation == 3 && !dead && MissionCliGetGameEntityCount() >= 2)
        return 0xFFA0A0A0;
    return base;
}

// Pulls the visible bars back to the stored ones. PlayPendingEffects calls it only with an empty
// queue, since a change still waiting there is already in the stored value and would count twice.
// Caps, rates and maxima are not copied.
void AvChar::RefreshVisibleStats()
{
    if (!m_data)
        return;
    for (unsigned stat = 0; stat < 2; ++stat) {
        const CharStat& stored = m_data->stats[stat];
        m_dataVisible.stats[stat].value = std::min(stored.cap, stored.value);
    }
}

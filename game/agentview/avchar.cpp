// The character view's base: the targeting filter, ring and plate colours,
// control and the focus point, and drawing the character's model.
#include "game/agentview/avchar.h"

#include "game/agentview/avapiint.h"
#include "game/agentview/avmgr.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"

namespace {

const uint32_t AVCHAR_CLASS_UNSELECTABLE = 0x10000;
const uint32_t AVCHAR_CLASS_HENCHMAN = 0x20;
const uint32_t AVCHAR_CLASS_DEAD_TARGETABLE = 0x8;
const uint32_t AVCHAR_STATUS_DEAD = 0x10;
const uint32_t AVAVCHAR_STATUS_DEAD_EXCLUDED = 0x4;

// Relation 1..6: its bit of the type masks, among the dead and the living.
const uint32_t RELATION_BITS[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
const uint32_t RELATION_DEAD_BITS[7] = {0, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000};
const uint32_t RELATION_LIVING_BITS[7] = {0,        0x40000,  0x80000, 0x100000,
                                          0x200000, 0x400000, 0x800000};
} // namespace

AvChar::AvChar(uint32_t agentId, uint32_t classId, uint32_t relation, uint32_t playerId)
    : AvAgent(agentId, AV_TYPE_CHAR), m_classId(classId), m_playerId(playerId),
      m_relation(uint8_t(relation))
{
    // Until the character's model comes, it stands as a figure of the
    // usual size on the ground.
    m_bounds[1][0] = 20.0f;
    m_bounds[1][1] = 120.0f;
}

AvChar::~AvChar() = default;

uint32_t AvChar::GetClassFlags() const
{
    const CharCliClassRec* rec = CharCliClassFind(CharCliContextGet(), m_classId);
    return rec ? rec->word[CHAR_CLASS_WORD_FLAGS] : 0;
}

bool AvChar::IsSelectable() const
{
    return !(GetClassFlags() & AVCHAR_CLASS_UNSELECTABLE);
}

void AvChar::GetSelectInfo(bool selected, AvSelectInfo* out)
{
    out->colour = (GetRelationColor() & 0xFFFFFF) | uint32_t(selected ? 192 : 96) << 24;
    // Maps that mark their foes so ring hostile characters with dashes.
    out->art = (AvMapGetFlags() & 0x40000) && m_relation == 3 ? 0 : 1;
}

void AvChar::GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second)
{
    *plate = {};
    plate->text = CharCliAgentGetName(m_agentId);
    plate->colour = GetRelationColor(true);
    plate->passiveColour = (plate->colour & 0xFFFFFF) | 0xC0000000;
    if (second)
        *second = {};
}

void AvChar::Update(float seconds)
{
    AvAgent::Update(seconds);
    if (IsControlled())
        ManagerSetFocusPoint(m_pos);
}

bool AvChar::Render(bool culled, float seconds, TArray<HGrModel>* out)
{
    Fade();
    if (!m_model || !ModelIsLoaded(m_model))
        return false;
    if (culled || !m_alpha) {
        ModelRender(m_model, seconds, nullptr, 0);
        return false;
    }
    ModelRender(m_model, seconds, out, 0);
    m_flags |= VIEW_FLAG_RENDERED;
    return true;
}

uint32_t AvChar::MatchMask(uint32_t mask, float* penalty)
{
    *penalty = 0;
    const uint32_t classFlags = GetClassFlags();
    if (classFlags & AVCHAR_CLASS_UNSELECTABLE)
        return 0;
    const uint32_t relation = m_relation <= 6 ? m_relation : 0;
    bool match = ((mask & 0x100) && m_playerId) ||
                 ((mask & 0x20) && (classFlags & AVCHAR_CLASS_HENCHMAN)) ||
                 ((mask & RELATION_BITS[relation]) && (mask & m_type));
    if (!match)
        return 0;
    const uint32_t status = CharCliAgentGetStatus(m_agentId);
    if (status & AVCHAR_STATUS_DEAD) {
        if (!(classFlags & AVCHAR_CLASS_DEAD_TARGETABLE) || (mask & RELATION_DEAD_BITS[relation]) ||
            ((mask & 0x20000) && (status & AVAVCHAR_STATUS_DEAD_EXCLUDED)))
            return 0;
        if (mask & 0x4000000)
            *penalty = 1.0f;
    } else if (mask & RELATION_LIVING_BITS[relation]) {
        return 0;
    }
    if ((mask & 0x2000000) && IsControlled())
        return 0;
    if ((mask & 0x8000000) && relation == 6)
        *penalty = 1.0f;
    return 1;
}

void AvChar::SetControlled(bool on)
{
    m_charFlags = on ? (m_charFlags | CHAR_FLAG_CONTROLLED) : (m_charFlags & ~CHAR_FLAG_CONTROLLED);
    if (on)
        ManagerSetFocusPoint(m_pos);
}

AvChar* AvCharFind(uint32_t agent)
{
    return static_cast<AvChar*>(ManagerFindChar(agent));
}

AvChar* AvCharRequire(uint32_t agent)
{
    ASSERT_MSG(agent, "agent");
    AvChar* view = AvCharFind(agent);
    ASSERT_MSG(view, "agentPtr");
    return view;
}

void AvChar::Flush() {}

bool AvChar::HitTest(const GrVec3& start, const GrVec3& dir, float* distance)
{
    return AvAgent::HitTest(start, dir, distance);
}

const char16_t* AvChar::GetDisplayName()
{
    return CharCliAgentGetName(m_agentId);
}

void AvChar::UpdateTracking() {}

uint32_t AvChar::FadeTo(float, uint32_t)
{
    return 0;
}

void AvChar::UpdateWater() {}
void AvChar::UpdateFade(float) {}
void AvChar::UpdateStatusBar() {}
void AvChar::RebuildStatusBar(float) {}
void AvChar::RenderStatusBar(TArray<HGrModel>*) {}
void AvChar::ColorStatusBar() {}

AvChar* AvCharWorld()
{
    return nullptr;
}

void AvCharInit() {}
void AvCharShutdown() {}
void AvCharTickStoredStats(float) {}
bool AvCharIsCongested()
{
    return false;
}
void AvCharFlushWorld() {}
void AvCharAdvanceBob(float) {}
float AvCharGetBobPhase()
{
    return 0;
}
void AvCharPrepareFrame() {}

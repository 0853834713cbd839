// The skill card describes one skill: its icon, name, an optional tag, the
// description at the character's rank and up to four stats (cost,
// activation, recharge, upkeep or sacrifice); it can start a skill drag.
// The skill stat is a small icon-and-number control for one stat of one
// skill, with a tooltip naming the stat.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/uitip.h"

#include <cstdint>

int32_t GmCtlSkillCardProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, void* msg, void* out);

enum : uint32_t
{
    GM_CTL_SKILL_CARD_MSG_SET_AGENT = 70, // msg: agent id
    GM_CTL_SKILL_CARD_MSG_SET_FLAGS = 71, // msg: card flags
    GM_CTL_SKILL_CARD_MSG_SET_SKILL = 72, // msg: skill id
};
// Card and entry flags.
const uint32_t GM_CTL_SKILL_FLAG_DESATURATED = 0x1;
const uint32_t GM_CTL_SKILL_FLAG_TAG_A = 0x2;
const uint32_t GM_CTL_SKILL_FLAG_TAG_B = 0x4;
// Whether the flags give a card or an entry a tag, and the tag's coded text.
bool GmCtlSkillHasTag(uint32_t flags);
const char16_t* GmCtlSkillTagText(uint32_t flags);

enum : uint32_t
{
    GM_CTL_SKILL_CARD_CHILD_ICON = 0,
    GM_CTL_SKILL_CARD_CHILD_STAT_COST = 1,
    GM_CTL_SKILL_CARD_CHILD_STAT_ACTIVATION = 2,
    GM_CTL_SKILL_CARD_CHILD_STAT_RECHARGE = 3,
    GM_CTL_SKILL_CARD_CHILD_STAT_UPKEEP = 4,
    GM_CTL_SKILL_CARD_CHILD_DESC = 5,
    GM_CTL_SKILL_CARD_CHILD_TAG = 6,
    GM_CTL_SKILL_CARD_CHILD_NAME = 7,
};

// Stat types.
enum : uint32_t
{
    GM_CTL_SKILL_STAT_NONE = 0,
    GM_CTL_SKILL_STAT_ADRENALINE = 1,
    GM_CTL_SKILL_STAT_CONSTANT = 2,
    GM_CTL_SKILL_STAT_ENERGY = 3,
    GM_CTL_SKILL_STAT_SACRIFICE = 4,
    GM_CTL_SKILL_STAT_ACTIVATION = 5,
    GM_CTL_SKILL_STAT_RECHARGE = 6,
    GM_CTL_SKILL_STAT_UPKEEP = 7,
    GM_CTL_SKILL_STAT_NONE2 = 8,
    GM_CTL_SKILL_STAT_EXTRA_COST = 9,
    GM_CTL_SKILL_STAT_TYPES = 10,
};
// The stat's create parameter (required).
struct GmCtlSkillStatCreate
{
    uint32_t skillId;
    uint32_t statType;
};
// The stats a skill shows in the four stat places (cost, activation,
// recharge, upkeep): each a stat type, or GM_CTL_SKILL_STAT_TYPES for none.
void GmCtlSkillGetStats(unsigned skillId, uint32_t stats[4]);
// Makes the skill's stat controls (of the styles) in the parent: place i as
// child firstCode + i, none where the place shows no stat. Without mouse the
// stats leave the mouse to the frames behind.
void GmCtlSkillMakeStats(uint32_t parent, unsigned skillId, uint32_t styles, uint32_t firstCode,
                         bool mouse);
// The stat's icon index, its number text and tooltip text id.
unsigned GmCtlSkillStatIcon(uint32_t statType);
const char16_t* GmCtlSkillStatText(unsigned skillId, uint32_t statType);
uint32_t GmCtlSkillStatTipTextId(uint32_t statType);

// The stat's tooltip content.
class GmCtlSkillStatTip : public IUiTipText
{
  public:
    GmCtlSkillStatTip(unsigned skillId, uint32_t statType) : m_skillId(skillId), m_statType(statType)
    {
    }
    void Destroy(uint32_t flags) override;
    const char16_t* GetCodedText() override;

    unsigned m_skillId;
    uint32_t m_statType;
};
IUiTipText* GmCtlSkillStatTipCreate(uintptr_t skillId, uintptr_t statType);

// The skill bar: the eight slots of one agent's skill bar, each a skill
// image with the slot's recharge, adrenaline, disabled, pending and active
// states, its key and the skill tooltip. Skills are dragged onto the bar and
// between its slots, used by pressing a slot in an explorable map, and in an
// outpost a press on the HUD's bar opens the deck builder. Also the use of a
// skill-bar slot on the chosen target (the skill hot keys).
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

int32_t SkillBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t SkillSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Styles of the bar (the first three pass to the slots).
const uint32_t SKILL_SLOT_STYLE_ALWAYS_TIP = 0x1000;
const uint32_t SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000;
const uint32_t SKILL_SLOT_STYLE_ACTIVATE = 0x4000;
const uint32_t SKILL_BAR_STYLE_BORDER = 0x8000;
const uint32_t SKILL_BAR_STYLE_SINGLE_ROW = 0x10000;
const uint32_t SKILL_SLOT_STYLES =
    SKILL_SLOT_STYLE_ALWAYS_TIP | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON | SKILL_SLOT_STYLE_ACTIVATE;

enum : uint32_t
{
    SKILL_BAR_MSG_GET_ICON_DIMS = 70, // out: FramePoint*
    SKILL_BAR_MSG_SET_AGENT = 71,     // msg: agent id
};
enum : uint32_t
{
    SKILL_SLOT_MSG_SET_AGENT = 70, // msg: agent id
    SKILL_SLOT_MSG_SET_MODE = 71,  // msg: const SkillSlotMode*
};
struct SkillSlotMode
{
    uint32_t modeEdge; // below MODE_EDGES
    uint32_t modeType; // below MODE_TYPES
};
const uint32_t SKILL_BAR_MODE_EDGES = 4;
const uint32_t SKILL_BAR_MODE_TYPES = 2;

// The slot children's codes are the hot keys 0..7; a slot's image is its
// child 2, its darkener (while darkened) child 0.
const uint32_t SKILL_SLOT_CHILD_DARKENER = 0;
const uint32_t SKILL_SLOT_CHILD_IMAGE = 2;

// UI messages the bar takes part in.
const uint32_t SKILL_BAR_UI_MSG_OPEN_DECK_BUILDER = 0x1000018d; // msg: agent

// The grid of a bar of width x height.
struct SkillBarGrid
{
    unsigned columns, rows;
    float size;
};
SkillBarGrid SkillBarGetGrid(float width, float height, bool singleRow);

// Placing a skill from outside the bar on slot `hotKey` of a bar holding
// skills[8] with copies[8], when `allowedCopies` copies may stand on it:
// the skill and copy to set, the slots to clear first, and of those the
// skills whose removal is told to the player. refused: nothing happens.
struct SkillBarPlacement
{
    bool refused;
    uint32_t skill;
    uint32_t copy;
    uint32_t clearMask;
    uint32_t noticeMask; // slots of cleared skills with flag 0x80000
};
SkillBarPlacement SkillBarPlanPlacement(uint32_t sourceSkill, unsigned hotKey,
                                        const uint32_t skills[8], const uint32_t copies[8],
                                        uint32_t allowedCopies);
// The skill a dragged skill places: its normal form for a PvP version, and
// skill 411 for 3068.
uint32_t SkillBarPlacedSkill(uint32_t sourceSkill);

// Uses the skill of slot hotkeyIndex of the controlled character's bar on
// the chosen target: the manual target when the skill takes it, else the
// character itself, else the automatic target (which then becomes the
// manual one), else the manual target or none. Nothing for an empty slot.
void GmSkillUseHotkey(uint32_t agentId, unsigned hotkeyIndex);
// The target of a skill that takes one, from the candidates: each with
// whether it is a valid agent view and whether the skill accepts it.
struct GmSkillTargetCandidate
{
    uint32_t agent; // 0: none
    bool valid;
    bool accepted;
};
struct GmSkillTargetChoice
{
    uint32_t target;      // 0: none
    bool becomesManual;   // the automatic target chosen becomes the manual one
};
GmSkillTargetChoice GmSkillChooseTarget(const GmSkillTargetCandidate& manual,
                                        const GmSkillTargetCandidate& self,
                                        const GmSkillTargetCandidate& automatic);

// What the skill controls use of the character, mission and item clients,
// of the game dialogs' skill texts and of the HUD's skill tooltip. The
// controls sit below those modules: the game installs the client queries
// (UiSkillSetEnv) when its UI starts, tests install their own; without an
// installation there is no controlled character, no target and no map.
#pragma once

#include "engine/frame/frame.h"
#include "game/const/constskill.h"

#include <cstdint>

// The fields of a skill row the controls read, under their own names.
struct GmSkillRow
{
    uint32_t chapter;
    uint32_t type;
    uint32_t flags;
    uint32_t requiredLinks; // low five bits
    uint32_t weaponReq;     // one bit per weapon kind
    uint32_t profession;
    uint32_t attribute; // 51 none
    uint32_t title;     // 48 none
    uint32_t providedLink;
    uint32_t extraCost;
    uint32_t energyIndex;
    uint32_t healthSacrifice;
    uint32_t adrenaline;
    float activation; // seconds
    uint32_t upkeep;  // 0x20000: energy upkeep
    uint32_t recharge; // seconds; 0x7FFFFFFF special
    uint32_t iconFile;
    uint32_t iconFileAlt;
    uint32_t nameText;
    uint32_t descriptionText;
};
const uint32_t GM_SKILL_UPKEEP_ENERGY = 0x20000;
const uint32_t GM_SKILL_RECHARGE_NONE = 0x7FFFFFFF;
const uint32_t GM_SKILL_FLAG_EXTRA_COST = 0x1;
const uint32_t GM_SKILL_FLAG_TYPE6_VARIANT = 0x800000;
const uint32_t GM_SKILL_FLAG_NAME_MARK = 0x2000000;

// True with the row of a skill id below SKILLS; false (a logged error, the
// row zeroed) for an id from outside the table.
bool GmSkillGetRow(unsigned skillId, GmSkillRow* row);
// Tests and tools replace the table's rows (null restores the table).
typedef bool (*GmSkillRowSource)(unsigned skillId, GmSkillRow* row);
void GmSkillSetRowSource(GmSkillRowSource source);
// The skill's energy cost (0 without one).
uint32_t GmSkillGetEnergyCost(const GmSkillRow& row);

// The client queries.
struct UiSkillEnv
{
    uint32_t (*controlledAgent)();
    // The hero index of an agent of the player's (38: no hero); false
    // without a hero record.
    bool (*heroIndexOf)(uint32_t agentId, unsigned* heroIndex);
    // The agent ids of the player's heroes in table order; their count.
    unsigned (*heroAgents)(uint32_t* agentIds, unsigned max);
    // The rank word of an agent's attribute state.
    uint32_t (*attributeRank)(uint32_t agentId, unsigned attribute);
    uint32_t (*profPrimary)(uint32_t agentId);
    uint32_t (*profSecondary)(uint32_t agentId);
    // The target and what the requirement markers read of it.
    uint32_t (*target)();
    bool (*targetHasView)(uint32_t agentId);
    uint32_t (*relation)(uint32_t agentId);
    uint32_t (*actionState)(uint32_t agentId);
    uint32_t (*charFlags)(uint32_t agentId);
    bool (*isObserver)();
    // The inventory of an agent (the player's own for the controlled one).
    uint32_t (*agentInventory)(uint32_t agentId);
    // The item type held in equip slot 0 of the agent's inventory; false
    // when the slot holds no item.
    bool (*equippedWeaponType)(uint32_t agentId, uint32_t* itemType);
    uint32_t (*mapId)();
    uint32_t (*playerId)();
    // Whether the skill may be used in the current map (null: every skill).
    bool (*skillUsableHere)(unsigned skillId);
    // The preference values of the skill lists; a change is broadcast as
    // UI message 0x10000140 {value id, value}.
    uint32_t (*prefGetValue)(unsigned pref);
    // The graphics device's capability flags (metric 19); null: none, and
    // icons are then held as 64 x 64 DXT1.
    uint32_t (*deviceCaps)();
    // Whether the archive holds a content file yet (null: every file is in).
    bool (*fileInArchive)(uint32_t fileId);
    void (*prefSetValue)(unsigned pref, uint32_t value);
};
// Null clears every query.
void UiSkillSetEnv(const UiSkillEnv* env);
const UiSkillEnv& UiSkillGetEnv();
bool UiSkillFileInArchive(uint32_t fileId);

// Skill texts (coded strings in the text context's buffers).
const char16_t* GmFormatFraction(float value);
const char16_t* GmSkillGetAttributeName(unsigned skillId);
uint32_t GmSkillGetAttributeRank(unsigned skillId, uint32_t agentId);
const char16_t* GmSkillGetDescriptionAtRank(unsigned skillId, uint32_t rank);
const char16_t* GmSkillGetDescriptionShort(unsigned skillId);
const char16_t* GmSkillGetTypeName(unsigned skillId);
bool GmSkillIsUsableHere(unsigned skillId);
// Preference flag of the concise descriptions.
const unsigned GM_SKILL_PREF_FLAG_CONCISE = 50;

// The skill tooltip: record {skill id, 0, 1 without an agent else 0, agent
// id when present, 0}.
struct GmSkillTipRec
{
    uint32_t skillId;
    uint32_t reserved;
    uint32_t noAgent;
    uint32_t agentId;
    uint32_t reserved2;
};
int32_t GmSkillTipProc(const FrameMsgHdr* hdr, void* msg, void* out);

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
    // What the skill texts read.
    uint32_t attackCompat; // weapon kinds of an attack skill
    uint32_t comboState;   // combo state an attack provides, 0 none
    uint32_t targetType;   // 0 none
    uint32_t variantSkill; // SKILLS none
    int32_t valueRanges[3][2]; // each at rank 0 and rank 15
    uint32_t conciseText;
    uint32_t fullText;
};
const uint32_t GM_SKILL_FLAG_TOUCH = 0x2;
const uint32_t GM_SKILL_FLAG_HALF_RANGE = 0x8;
const uint32_t GM_SKILL_FLAG_MAP_LIMITED = 0x80000;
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
    // Whether the current map is a PvP map (null: not).
    bool (*mapIsPvp)();
    // The track rank and divisor of the character's progress in a title;
    // false when the character has none (null: no titles).
    bool (*titleProgress)(uint32_t agentId, unsigned title, uint32_t* trackRank, uint32_t* divisor);
};
// Null clears every query.
void UiSkillSetEnv(const UiSkillEnv* env);
const UiSkillEnv& UiSkillGetEnv();
bool UiSkillFileInArchive(uint32_t fileId);

// Skill texts (coded strings in the text context's buffers).
// A non-negative value to the nearest quarter (any positive value shows at
// least a quarter); 0 is the empty text.
const char16_t* GmFormatFraction(float value);
const char16_t* GmSkillGetAttributeName(unsigned skillId);
// 0..15: the agent's rank in the skill's attribute, or for a title skill
// its rank in the title.
uint32_t GmSkillGetAttributeRank(unsigned skillId, uint32_t agentId);
// min(15, trackRank x 30 / divisor); a divisor of 0 gives 0.
uint32_t GmSkillTitleRank(uint32_t trackRank, uint32_t divisor);
// The description with each number shown from rankLow to rankHigh.
const char16_t* GmSkillGetDescription(unsigned skillId, uint32_t rankLow, uint32_t rankHigh,
                                      bool concise);
const char16_t* GmSkillGetDescriptionAtRank(unsigned skillId, uint32_t rank);
// From rank 0 to 12 (15 for a title skill).
const char16_t* GmSkillGetDescriptionShort(unsigned skillId);
// The string id of the skill's type line; 1 when it has none, 3 when no
// text describes it.
uint32_t GmSkillGetTypeTextId(unsigned skillId, bool plain);
const char16_t* GmSkillGetTypeName(unsigned skillId);
float GmSkillGetActivationTime(unsigned skillId);
bool GmSkillIsUsableHere(unsigned skillId);
// Preference flag of the concise descriptions and value of the sealed
// deck's seed.
const unsigned GM_SKILL_PREF_FLAG_CONCISE = 50;
const unsigned GM_SKILL_PREF_VALUE_DECK_SEED = 34;

// The skill tooltip's create record.
struct TipSkillMsgCreate
{
    enum : uint32_t
    {
        FLAG_SHOW_DISABLE_AI_HINT = 0x1,
        FLAG_SHOW_ENABLE_AI_HINT = 0x2,
    };
    enum : uint32_t
    {
        POWER_AGENT_RANK = 0, // at the rank the agent has
        POWER_RANGES = 1,
        POWER_AT_RANK = 2,
    };
    uint32_t skillId;
    uint32_t tipSkillFlags;
    uint32_t powerType;
    uint32_t agentId;
    uint32_t rank; // power type 2 only
};
// The tip: the name line (child 12) and the stat icons (child code = stat
// type) in one row, the icons right-aligned, the description (child 11)
// below it.
int32_t SkillTipProc(const FrameMsgHdr* hdr, void* msg, void* out);
const uint32_t SKILL_TIP_CHILD_DESCRIPTION = 11;
const uint32_t SKILL_TIP_CHILD_NAME = 12;
// The stats the tip shows of a skill, in the order they are made: the
// adrenaline, energy, sacrifice and extra cost, the recharge (not 0x7fffffff),
// the activation and the energy upkeep the skill has.
const unsigned SKILL_TIP_STATS_MAX = 7;
unsigned SkillTipGetStats(unsigned skillId, uint32_t stats[SKILL_TIP_STATS_MAX]);
// The description the tip shows for a record (with its AI hint).
const char16_t* SkillTipGetDescription(const TipSkillMsgCreate& rec);
// Key action whose key the AI hint names.
const unsigned SKILL_TIP_KEY_ACTION_AI = 208;

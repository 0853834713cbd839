// The help guide: a floating window of links to the game's help pages,
// grouped by what the player is doing (current challenges and map, guilds,
// maps recently entered, skills recently met, the character's professions
// and skill bar, fixed pages), with a search box for the help site. Its
// small context remembers the recent maps and skills while the character
// stays logged in.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>
#include <vector>

// Group types, in the order of their headers' texts.
enum : uint32_t
{
    HELP_GROUP_CURRENT = 0,
    HELP_GROUP_GUILDS = 1,
    HELP_GROUP_RECENT_MAPS = 2,
    HELP_GROUP_RECENT_SKILLS = 3,
    HELP_GROUP_CHARACTER = 4,
    HELP_GROUP_FIXED = 5,
    HELP_ENTRY_GROUP_TYPES = 6,
};

const unsigned HELP_GUIDE_RECENT_MAPS = 5;
const unsigned HELP_GUIDE_RECENT_SKILLS = 18;
// The most recent skills one group shows.
const unsigned HELP_GUIDE_SHOWN_SKILLS = 10;
// Broadcast when the recent maps or skills change (no record).
const uint32_t HELP_GUIDE_UI_MAPS_CHANGED = 0x10000194;
const uint32_t HELP_GUIDE_UI_SKILLS_CHANGED = 0x10000195;
// The help site's URL id (its search and its front page).
const unsigned HELP_GUIDE_URL_SITE = 20;

// Window children, content children and a group's children.
enum : uint32_t
{
    HELP_GUIDE_CHILD_SEARCH = 0,
    HELP_GUIDE_CHILD_EDIT = 1,
    HELP_GUIDE_CHILD_DECORATION = 2,
    HELP_GUIDE_CHILD_VIEW = 3,
};
enum : uint32_t
{
    HELP_CONTENT_CHILD_FIXED = 0,
    HELP_CONTENT_CHILD_GROUPS = 1,
    HELP_CONTENT_CHILD_FIXED_HEADING = 2,
    HELP_CONTENT_CHILD_GROUPS_HEADING = 3,
};
enum : uint32_t
{
    HELP_GROUP_CHILD_HEADER = 0,
    HELP_GROUP_CHILD_ENTRIES = 1,
};
// Group message: out uint32_t, whether any entry's page is available.
const uint32_t HELP_GROUP_MSG_HAS_PAGES = 70;
// Group frame style: with a collapsible header.
const uint32_t HELP_GROUP_STYLE_HEADER = 0x1000;

struct HelpGuideMap
{
    uint32_t mapId;   // below MISSIONS
    uint32_t mapKind; // 0 outpost, 1 game map
};

// Lifecycle of the context, with the game-UI context.
void HelpGuideCreate();
void HelpGuideDestroy();
void HelpGuideReset();
// The game view entered a map; the monitors met a skill. Ids out of the
// tables are logged and dropped; without a context nothing is noted.
void HelpGuideNoteMission(uint32_t mapId, uint32_t mapKind);
void HelpGuideNoteSkill(uint32_t skillId);
// Newest first.
std::vector<HelpGuideMap> HelpGuideGetRecentMaps();
std::vector<uint32_t> HelpGuideGetRecentSkills();

// The guild names of group 1: the known guilds', then the player's own
// guild's, each once.
std::vector<std::u16string> HelpGuideGetGuildNames();
// The address the search button opens for a text (empty: the site itself).
std::string HelpGuideGetSearchUrl(const char16_t* text);
// The text id naming a map entry's kind (3 when the table has none).
uint32_t HelpGuideGetMapTypeText(uint32_t mapType, uint32_t mapKind);

int32_t HelpGuideProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t HelpGuideContentProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Create parameter: the group type.
int32_t HelpGuideGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);

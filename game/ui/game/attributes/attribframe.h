// The character sheet of the controlled character (the attributes window):
// its doll, name and professions, the experience bar with two character
// statistics, and the summary, faction and title pages.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/game/view/gmmsg.h"

#include <cstdint>

// Children of the window.
enum : uint32_t
{
    ATTRIB_CHILD_STATS = 0,
    ATTRIB_CHILD_DOLL = 1,
    ATTRIB_CHILD_TABS = 2,
    ATTRIB_CHILD_NAME = 3,
    ATTRIB_CHILD_PROFESSIONS = 4,
};

// The pages of the tabs.
enum : uint32_t
{
    ATTRIB_PAGE_SUMMARY = 0,
    ATTRIB_PAGE_FACTIONS = 1,
    ATTRIB_PAGE_TITLES = 2,
};

// Children of the statistics panel: the experience bar and the two
// statistics beside each other below it.
enum : uint32_t
{
    ATTRIB_STATS_CHILD_BAR = 0,
    ATTRIB_STATS_CHILD_LEVEL = 1,
    ATTRIB_STATS_CHILD_PAIR = 2,
};

// Character statistics the sheet shows.
const unsigned ATTRIB_STAT_EXPERIENCE = 0;
const unsigned ATTRIB_STAT_LEVEL = 9;
const unsigned ATTRIB_STAT_PAIR = 13;
const unsigned ATTRIB_STAT_PAIR_MAX = 14;

int32_t AttributesProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AttribStatsProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AttribSummaryProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Makes the character sheet's procedures known by their dialog names.
void AttributesRegister();

// The page the window opens on (the one shown when it was last closed).
uint32_t AttributesGetLastPage();
void AttributesSetLastPage(uint32_t page);

// The experience bar of experience x in the level [levelStart, levelTerm)
// (levelTerm CHAR_LEVEL_TERM_LAST at the last level, which shows full):
// false, with nothing set, for an experience outside the level.
bool AttribExpBar(uint32_t x, uint32_t levelStart, uint32_t levelTerm, uint32_t* value,
                  uint32_t* maximum);
// The experience tooltip's coded text: the experience still needed for the
// next level (one text up to level 19, another from 20 on); only the level
// line for an experience outside the level's bounds or at the last level.
const char16_t* AttribExpTipText(uint32_t x, uint32_t level, uint32_t levelStart,
                                 uint32_t levelTerm);

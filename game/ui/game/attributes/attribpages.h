// The faction and title pages of the character sheet: scrolling lists of
// entries that draw a divider between neighbours. A press on a title's row
// works its display button. Runs on the event context's thread.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

const unsigned CHAR_FACTIONS = 4;

// Entry message 70: the entry's flags (first, last).
const uint32_t ATTRIB_ENTRY_MSG_FLAGS = 70;
const uint32_t ATTRIB_ENTRY_FIRST = 0x1;
const uint32_t ATTRIB_ENTRY_LAST = 0x2;
// Entry message 71: show the client's values again.
const uint32_t ATTRIB_ENTRY_MSG_UPDATE = 71;

// The page's scrolling list is its child 0; the list's items are the
// entries, coded by faction or by title index.
const uint32_t ATTRIB_PAGE_CHILD_LIST = 0;

// Children of a faction entry.
enum : uint32_t
{
    ATTRIB_FACTION_CHILD_SEPARATOR = 0,
    ATTRIB_FACTION_CHILD_ICON = 1,
    ATTRIB_FACTION_CHILD_BAR = 2,
    ATTRIB_FACTION_CHILD_NAME = 3,
};

// Children of a title entry.
enum : uint32_t
{
    ATTRIB_TITLE_CHILD_BUTTON = 0,
    ATTRIB_TITLE_CHILD_SEPARATOR = 1,
    ATTRIB_TITLE_CHILD_BAR = 2,
    ATTRIB_TITLE_CHILD_NAME = 3,
};

int32_t AttribFactionsProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AttribTitlesProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The faction statistics: current, total and the tooltip's text.
struct AttribFactionRow
{
    unsigned current;
    unsigned total;
    uint32_t tipText;
};
const AttribFactionRow& AttribFactionGetRow(unsigned faction);

// Which factions the page shows, in order (faction 2 first): factions 0, 1
// and 3 only on a map of the world that has them or once one of their
// totals is not 0. Returns the count written to order.
unsigned AttribFactionArrange(bool mapShowsAll, const uint32_t totals[CHAR_FACTIONS],
                              uint32_t order[CHAR_FACTIONS]);

// What orders the titles: whether maxed, the class (2 a tier without rank,
// else the points-based flag), the tier's rank and the progress fraction.
struct AttribTitleKey
{
    bool maxed;
    uint32_t cls;
    uint32_t rank;
    float fraction;
};
// True when p goes after q (maxed titles first, then by class, higher ranks
// first, then the greater fraction first).
bool AttribTitleSortsAfter(const AttribTitleKey& p, const AttribTitleKey& q);
// The key of a title the character client holds.
AttribTitleKey AttribTitleGetKey(unsigned title);
// The bar of a title: value of maximum.
void AttribTitleGetBar(unsigned title, uint32_t* value, uint32_t* maximum);
// The title's tooltip as coded text.
const char16_t* AttribTitleTipText(unsigned title);

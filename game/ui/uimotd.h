// The message of the day: the announcement panel of the log-in page. Its
// announcements come from the sections of the message-of-the-day file the
// log-in server sends (archive file 10, a profile whose sections carry flag
// tokens for languages and territories), from a calendar of seasonal
// announcements and from the two announcements of the week. Each is a
// collapsible item: a title with an expand button over its body.
#pragma once

#include "engine/frame/frame.h"
#include "game/const/const.h"

#include <cstdint>
#include <string>
#include <vector>

// Children of the panel.
const uint32_t ACT_MOTD_CHILD_ANNOUNCE = 0; // "Announce"
const uint32_t ACT_MOTD_CHILD_LIST = 1;     // "List"
// Children of an item.
const uint32_t ACT_MOTD_ITEM_BUTTON = 0;
const uint32_t ACT_MOTD_ITEM_TITLE = 1;
const uint32_t ACT_MOTD_ITEM_BODY = 2;

// The string id of an item's text that is shown as it stands (the file's).
const uint32_t ACT_MOTD_TEXT_AS_IS = CONST_TEXT_NONE;
// Flag token bits: languages from bit 0, territories from bit 16.
const uint32_t ACT_MOTD_LANGUAGES = 11;
const uint32_t ACT_MOTD_TERRITORIES = 7;
const uint32_t ACT_MOTD_TERRITORY_BIT = 0x10000;

const unsigned ACT_MOTD_CALENDAR_ROWS = 14;

struct ActMotdItem
{
    std::u16string header, body; // the file's texts (ids ACT_MOTD_TEXT_AS_IS)
    uint32_t headerId, bodyId;
    bool expanded; // the first item starts expanded
};

// Parses a value of flag tokens (separated by spaces or tabs, any case) into
// their bits; an unknown token is logged and fails the whole value. An
// empty value gives 0.
bool ActMotdParseFlags(const char16_t* text, uint32_t* mask);
// The client's mask: its territory's bit and its text language's bit.
// False for a territory outside 0..6 or a language outside 0..10 (logged):
// no bit beyond the table, no language bit on a territory bit.
bool ActMotdClientMask(int32_t territory, unsigned language, uint32_t* mask);
// The window of a calendar row in the year, in seconds since 2001-01-01 UTC.
void ActMotdCalendarWindow(unsigned row, unsigned year, uint32_t* start, uint32_t* end);
// The UTC year of a time in seconds since 2001-01-01.
unsigned ActMotdYearOf(uint32_t seconds);
// The announcements for a mask at a time: the file's sections (fileText may
// be null: no file), the calendar rows whose window holds the time
// (exclusive bounds), then the rows of the two weekly picks.
void ActMotdCollect(const char16_t* fileText, uint32_t mask, uint32_t now, uint32_t pickA,
                    uint32_t pickB, std::vector<ActMotdItem>* items);

// The panel ("Motd", form "Motd") and one announcement.
int32_t ActMotdProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActMotdItemProc(const FrameMsgHdr* hdr, void* msg, void* out);

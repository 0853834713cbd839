// The feat board: a mission's hall of records in three ranked lists, each
// entry with its place, score and party name; the lists are asked for again
// every 30 seconds while the board is open.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"
#include "game/mission/missionfeat.h"

#include <cstdint>

const unsigned FEAT_BOARDS = 13;
const unsigned FEAT_PAGES = 3;
const float FEAT_REQUEST_SECONDS = 30;
// The text of a place on a board (its number).
const uint32_t FEAT_TEXT_PLACE = 27505;

enum : uint32_t
{
    FEAT_CHILD_DESCRIPTION = 0,
    FEAT_CHILD_PAGES = 1,
};
// Children of an entry.
enum : uint32_t
{
    FEAT_ENTRY_CHILD_PLACE = 0,
    FEAT_ENTRY_CHILD_SCORE = 1,
    FEAT_ENTRY_CHILD_NAME = 2,
    FEAT_ENTRY_CHILD_MEDAL = 3,
};

int32_t FeatBoardProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The tooltip of an entry with details: the medal, the mission, the place
// and score, and the names of the party's members.
struct FeatDetailKey
{
    uint32_t board;
    uint32_t page;
    uint32_t index;
};
int32_t FeatDetailProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Children of the tooltip: the medal, the place and score, the mission name,
// then a name for each member (3 ..) and a bullet between two names (11 ..).
enum : uint32_t
{
    FEAT_DETAIL_CHILD_MEDAL = 0,
    FEAT_DETAIL_CHILD_PLACE = 1,
    FEAT_DETAIL_CHILD_MISSION = 2,
    FEAT_DETAIL_CHILD_NAME_FIRST = 3,
    FEAT_DETAIL_CHILD_BULLET_FIRST = 11,
};
const float FEAT_DETAIL_MIN_WIDTH = 224;
const float FEAT_DETAIL_MIN_HEIGHT = 96;

// A medal of the place (0-based; 3 and above the plain one).
uint32_t FeatMedalCreate(uint32_t parent, uint32_t code, uint32_t place);
void FeatBoardRegister();

// The description text of a board (100298 for none or a board outside the
// table).
uint32_t FeatBoardGetDescription(uint32_t board);
// The tab title of a page (100298 outside the three).
uint32_t FeatBoardGetTabText(uint32_t page);
// The text style of a place (0-based): 8 the first, 7 the second and third,
// 0 the others.
int32_t FeatEntryTextStyle(uint32_t place);
// The entry list of a page of the board window (0 without one).
uint32_t FeatBoardGetList(uint32_t window, uint32_t page);

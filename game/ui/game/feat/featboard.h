// The feat board: a mission's hall of records in three ranked lists, each
// entry with its place, score and party name; the lists are asked for again
// every 30 seconds while the board is open.
#pragma once

#include "engine/frame/frame.h"
#include "game/mission/missionfeat.h"

#include <cstdint>

const unsigned FEAT_BOARDS = 13;
const unsigned FEAT_PAGES = 3;
const float FEAT_REQUEST_SECONDS = 30;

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
void FeatBoardRegister();

// The description text of a board (100298 for none or a board outside the
// table).
uint32_t FeatBoardGetDescription(uint32_t board);
// The text style of a place (0-based): 8 the first, 7 the second and third,
// 0 the others.
int32_t FeatEntryTextStyle(uint32_t place);
// The entry list of a page of the board window (0 without one).
uint32_t FeatBoardGetList(uint32_t window, uint32_t page);

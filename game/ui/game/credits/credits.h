// The credits: the people who made each chapter, by category, either browsed
// in a dialog with a chapter list (style CREDITS_STYLE_BROWSE) or rolled up
// the screen by themselves until the last category has passed.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>
#include <vector>

const uint32_t CREDITS_STYLE_BROWSE = 0x1000;
// Message 70: show a chapter (msg: pointer to the chapter).
const uint32_t CREDITS_MSG_SHOW_CHAPTER = 70;
const unsigned CREDITS_CHAPTERS = 5;
// The roll's speed in units a second.
const float CREDITS_ROLL_SPEED = 16;

// Children of the window: the list of categories and, browsing, the
// chapter drop list.
enum : uint32_t
{
    CREDITS_CHILD_LIST = 0,
    CREDITS_CHILD_CHAPTERS = 1,
};
// Children of a category: heading, title, the name entries from code 2 and
// the pair cells from CREDITS_CODE_PAIRS (odd codes left, even codes right).
const uint32_t CREDITS_CODE_HEADING = 0;
const uint32_t CREDITS_CODE_TITLE = 1;
const uint32_t CREDITS_CODE_NAMES = 2;
const uint32_t CREDITS_CODE_NAMES_TERM = 0x1000002;
const uint32_t CREDITS_CODE_PAIRS = 0x1000003;
const uint32_t CREDITS_CODE_PAIRS_TERM = 0x11000003;

int32_t CreditsProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CreditsCategoryProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Makes the credits' procedure known by its name.
void CreditsRegister();

// The entries of a decoded names or pairs text (";" separates them).
std::vector<std::u16string> CreditsSplit(const std::u16string& text);
// The first child code of a decoded text: the names' (code 2) or the
// pairs' (CREDITS_CODE_PAIRS), except that a category without names shows a
// single pairs entry as a name.
uint32_t CreditsFirstCode(bool pairs, bool hasNames, size_t entries);

// The roll's clock in milliseconds (tests set their own; null restores it).
typedef uint32_t (*CreditsClock)();
void CreditsSetClock(CreditsClock clock);

// The hero unlock page of the vendor window: the heroes a character offers
// for the account, with their costs in reward points, a preview of the
// selected hero (its figure, name, profession and description) and the
// unlock request.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/cli/charcliapi.h"

#include <cstdint>
#include <vector>

enum : uint32_t
{
    VN_UNLOCK_HERO_TXT_INTRO = 0,
    VN_UNLOCK_HERO_TXT_POINTS = 1,
    VN_UNLOCK_HERO_TXT_STATUS = 2,
    VN_UNLOCK_HERO_LIST = 3,
    VN_UNLOCK_HERO_BTN_UNLOCK = 4,
    VN_UNLOCK_HERO_BTN_DONE = 5,
    VN_UNLOCK_HERO_ERROR = 6,
};
// Hero list children.
enum : uint32_t
{
    VN_HERO_LIST_PREVIEW = 0,
    VN_HERO_LIST_VIEW = 1,
};
// Hero entry children.
enum : uint32_t
{
    VN_HERO_ENTRY_NAME = 0,
    VN_HERO_ENTRY_STATUS = 2,
    VN_HERO_ENTRY_SELECTION = 3,
};
// Hero preview children.
enum : uint32_t
{
    VN_HERO_PREVIEW_DOLL = 0,
    VN_HERO_PREVIEW_NAME = 1,
    VN_HERO_PREVIEW_PROFESSION = 2,
    VN_HERO_PREVIEW_DESC = 3,
};
// The hero offers (0x100000b5): {first word, count, entries of 30 words}.
const unsigned VN_HERO_OFFER_WORDS = 30;
struct VnHeroOffersUi
{
    uint32_t value;
    uint32_t count;
    const uint32_t* entries;
};
// A hero of the list: {hero id, profession, second and first appearance
// word, cost, flags}.
struct VnHeroDef
{
    uint32_t hero, profession, appearance2, appearance1, cost, flags;
};
const uint32_t VN_HERO_FLAG_UNLOCKED = 0x2;
// The hero whose unlock is out (out uint32_t, 0 none); the selection.
const uint32_t VN_UNLOCK_HERO_MSG_GET_PENDING = 90;
const uint32_t VN_UNLOCK_HERO_MSG_GET_SELECTION = 91;

// A hero offer as the list keeps it; false (logged) for a hero id beyond
// the hero table.
bool VnHeroDefFromOffer(const uint32_t* entry, VnHeroDef* def);

int32_t VnUnlockHeroProc(const FrameMsgHdr* hdr, void* msg, void* out);

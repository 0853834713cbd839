// Location tags and labels of the world map. A tag is the stack of images
// that marks one location: chosen from the location's world (its chapter),
// display type, the player's progress there, the party's mode and the
// faction holding it; images of locations not yet visited pulse. A label
// holds a tag and, below it, the location's name.
//
// The images come from LOCATION_IMAGE_LISTS shared image lists, built when
// the first tag frame appears and released with the last.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

const unsigned LOCATION_IMAGE_LISTS = 58;
const unsigned LOCATION_IMAGE_LAYOUTS = 23;
// The content file of list 0; list n has the file of its art index (lists
// 27, 28 and 46 reuse the art of 25, 26 and 45).
const uint32_t MAP_TAG_FILE_FIRST = 593940;

// Child codes of a tag's images and of a label's parts.
const uint32_t MAP_TAG_CHILD_IMAGE_FIRST = 0x1000000;
const uint32_t MAP_LABEL_CHILD_TAG = 0;
const uint32_t MAP_LABEL_CHILD_NAME = 1;

// Messages of both frames: 70 answers the mission (out: uint32_t*), 71 sets
// the state (msg: uint32_t*, 0 or 1; 1 the overview's selected look).
const uint32_t MAP_TAG_MSG_GET_MISSION = 70;
const uint32_t MAP_TAG_MSG_SET_STATE = 71;
// Notifications to the parent: a click and a double click.
const uint32_t MAP_TAG_NOTIFY_CLICK = 6;
const uint32_t MAP_TAG_NOTIFY_DOUBLE_CLICK = 7;

// The name's colour while the location is the active challenge's.
const uint32_t MAP_LABEL_CHALLENGE_COLOR = 0xFF00FF00;

enum : uint32_t
{
    IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND = 0,
    IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM = 1,
    IMAGE_TOKEN_TYPE_PLACEHOLDER = 2,
    IMAGE_TOKEN_TYPE_IMAGE_LIST = 3,
};

struct MapTagToken
{
    uint32_t imageTokenType;
    uint32_t imageListIndex;
    uint32_t imageIndex;
    uint32_t glow;
    bool operator==(const MapTagToken&) const = default;
};

// Geometry of a layout: sheet, image, count, margins (l, t, r, b), anchor.
struct MapTagLayout
{
    uint32_t sheetW, sheetH, imageW, imageH, count;
    uint32_t margins[4];
    uint32_t anchorX, anchorY;
};
inline constexpr MapTagLayout MAP_TAG_LAYOUTS[LOCATION_IMAGE_LAYOUTS] = {
    {256, 128, 128, 128, 2, {40, 27, 40, 27}, 64, 64},
    {128, 64, 64, 64, 2, {8, 2, 8, 2}, 30, 40},
    {128, 128, 32, 32, 16, {2, 0, 2, 0}, 16, 2},
    {64, 32, 32, 32, 2, {3, 2, 3, 2}, 15, 20},
    {256, 128, 128, 128, 2, {15, 23, 23, 15}, 64, 64},
    {128, 64, 64, 64, 2, {10, 10, 10, 10}, 32, 32},
    {128, 64, 64, 64, 2, {16, 13, 16, 13}, 32, 32},
    {256, 128, 128, 128, 2, {30, 30, 30, 30}, 64, 64},
    {256, 128, 128, 128, 2, {28, 22, 28, 22}, 64, 64},
    {128, 64, 64, 64, 2, {7, 2, 7, 2}, 32, 32},
    {256, 128, 128, 128, 2, {21, 21, 21, 21}, 64, 64},
    {256, 128, 128, 128, 2, {23, 16, 23, 16}, 64, 64},
    {256, 128, 128, 128, 2, {18, 18, 18, 18}, 64, 64},
    {256, 128, 128, 128, 2, {17, 17, 17, 17}, 64, 64},
    {128, 64, 64, 64, 2, {8, 8, 8, 8}, 32, 32},
    {256, 128, 128, 128, 2, {36, 36, 36, 36}, 64, 64},
    {256, 128, 128, 128, 2, {20, 20, 20, 20}, 64, 64},
    {128, 64, 64, 64, 2, {0, 0, 0, 0}, 32, 32},
    {64, 32, 32, 32, 2, {0, 0, 0, 0}, 16, 16},
    {128, 64, 64, 64, 2, {16, 9, 16, 9}, 32, 32},
    {128, 64, 64, 64, 2, {12, 12, 12, 12}, 32, 32},
    {256, 128, 128, 128, 2, {18, 18, 18, 18}, 64, 64},
    {256, 128, 256, 64, 2, {0, 0, 0, 0}, 128, 56},
};
// Per list: its layout; MAP_TAG_LIST_ONE marks a list whose art is one
// image (the sheet is the image).
inline constexpr uint8_t MAP_TAG_LIST_ONE = 0x80;
inline constexpr uint8_t MAP_TAG_LISTS[LOCATION_IMAGE_LISTS] = {
    1,    2,    2,    4,    5,    0,    1,    0,    0x80, 0x80, // 0-9
    0x80, 1,    3,    1,    6,    8,    7,    0x87, 0x87, 0x87, // 10-19
    0x87, 8,    9,    7,    0x8c, 0x8d, 13,   0x8e, 14,   11,   // 20-29
    12,   0x8c, 0x8c, 0x8c, 12,   15,   16,   10,   11,   12,   // 30-39
    0x8c, 0x8c, 0x8c, 15,   16,   17,   18,   19,   20,   22,   // 40-49
    21,   0x95, 0x95, 0x95, 0x95, 21,   19,   20,              // 50-57
};
// The content file of a list's art: lists 27, 28 and 46 share the art of
// 25, 26 and 45.
inline constexpr uint32_t MapTagListFile(unsigned list)
{
    return MAP_TAG_FILE_FIRST + (list == 27 ? 25 : list == 28 ? 26 : list == 46 ? 45 : list);
}
const MapTagLayout& MapTagGetLayout(unsigned layout);
// A list's layout, and whether its art is one image (the sheet the image).
unsigned MapTagListLayout(unsigned list, bool* single);

// What chooses a tag's images.
struct MapTagInputs
{
    uint32_t mission = 0;
    uint32_t chapter = 0;     // the location's world
    uint32_t displayType = 0; // GmMissionGetDisplayType
    uint32_t flags = 0;       // the mission row's flags
    bool hover = false;       // the tag has the mouse
    bool selected = false;    // state 1
    bool mode = false;        // the party's mode flag
    uint32_t progress = 0;    // 0..3 in the current mode: c = bit 1, e = bit 0
    bool typeTwoBit = false;  // the mission's bit in the display-type-2 set
    uint32_t faction = 4;     // MapGetLocationFaction (4: none)
};
// The image set of a tag, bottom first.
std::vector<MapTagToken> MapLocationTagBuildImageSet(const MapTagInputs& in);
bool MapLocationTagNeedsVisit(const MapTagInputs& in);
// The inputs of a mission as the client state gives them.
MapTagInputs MapLocationTagGetInputs(uint32_t mission, bool hover, bool selected);

// Where the glow's random start delay comes from (null: RandGet).
typedef uint32_t (*MapTagRandomFunc)();
void MapLocationTagSetRandom(MapTagRandomFunc func);
// Whether the shared lists exist (tests).
bool MapLocationTagListsExist();

// Tag: create parameter the mission id; label likewise.
int32_t MapLocationTagProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t MapLocationLabelProc(const FrameMsgHdr* hdr, void* msg, void* out);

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
const MapTagLayout& MapTagGetLayout(unsigned layout);
// A list's layout, and whether its art is one image (the sheet the image).
unsigned MapTagListLayout(unsigned list, bool* single);
// The content file of a list's art.
uint32_t MapTagListFile(unsigned list);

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

// The info panel the world map opens beside a location: its name, picture
// and description, a district selector, and Cancel and Travel buttons, with
// a translucent wedge pointing from the panel at the location.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t
{
    MAP_INFO_CHILD_BORDER_THUMB = 0,
    MAP_INFO_CHILD_CANCEL = 1,
    MAP_INFO_CHILD_TRAVEL = 2,
    MAP_INFO_CHILD_DISTRICT = 3,
    MAP_INFO_CHILD_GAP_PORTS = 4,
    MAP_INFO_CHILD_LIST_PORTS = 5,
    MAP_INFO_CHILD_IMAGE = 6,
    MAP_INFO_CHILD_TABARD = 7,
    MAP_INFO_CHILD_DESCRIPTION = 8,
    MAP_INFO_CHILD_TEXT_PORTS = 9,
    MAP_INFO_CHILD_TITLE = 10,
};

// Create parameter: a pointer to this record.
struct MapInfoCreate
{
    uint32_t mission;
    float anchorX, anchorY; // the location, in the parent's coordinates
};

// Message 70 fills the destination (out: MapInfoTravelDestination*).
const uint32_t MAP_INFO_MSG_GET_DESTINATION = 70;
struct MapInfoTravelDestination
{
    uint32_t language;
    uint32_t district;
    uint32_t mission;
    int32_t territory;
};
// The Travel button's notification to the parent.
const uint32_t MAP_INFO_NOTIFY_TRAVEL = 6;

// The form a location's panel takes.
const char16_t* MapInfoFormName(uint32_t mission);
// The description of a location: its own text, or for a contested location
// the holder's line (or text 693 without a holder) before it.
const char16_t* MapInfoDescription(uint32_t mission);

int32_t MapInfoProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The holder's tabard on the panel: a tabard control inside a border.
int32_t MapInfoTabardProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Names, party texts and speech bubbles over agents: the texts that keep
// clear of each other.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>

// The record of a name (UI messages 0x10000019 and 0x1000001b).
struct AtNameRec
{
    uint32_t agent;
    uint32_t background;
    uint32_t selectable;
    const char16_t* name;
    int32_t depth;
    uint32_t nameColor;
    uint32_t nameTextStyle;
    uint32_t nameMarkupStyle;
    const char16_t* desc;
    uint32_t descColor;
    uint32_t descTextStyle;
};

const uint32_t AT_NAME_UI_MSG_UPDATE = 0x1000001c;
// Names fade with distance unless this preference flag is set.
const unsigned AT_NAME_PREF_OPAQUE = 60;

int32_t AtNameProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AtPartyProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AtMonologProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The opacity of a name at the squared distance from the camera.
float AtNameOpacity(float distanceSquared);
// A bubble's text cleaned of link codes and paragraph tags, passed through
// the chat filter at the level and, when truncating, cut to 31 characters.
void AtMonologFilter(std::u16string* text, unsigned filterLevel, bool truncate);
void AtMonologStripParagraphs(std::u16string* text);

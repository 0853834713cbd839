// Guild tabard images: a control that draws a guild's cape (emblem and
// colours) as a flat 1 : 2 image in any window. Painting a cape is costly,
// so every control showing the same cape with the same styles shares one
// cached material through a reference-counted table of tabards, each named
// by a small tabard id (0: none).
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/grtypes.h"

#include <cstdint>

struct GuildCliCape;

// Styles: show the player's own guild's cape and follow its changes; full
// resolution (else half); the overlay pass.
const uint32_t UI_CTL_TABARD_STYLE_OWN_GUILD = 0x1000;
const uint32_t UI_CTL_TABARD_STYLE_FULL = 0x2000;
const uint32_t UI_CTL_TABARD_STYLE_OVERLAY = 0x4000;
// Control message: show a UiTabardRecord.
const uint32_t UI_CTL_TABARD_MSG_SET = 70;
// Control message: the tabard id shown (out: uint32_t).
const uint32_t UI_CTL_TABARD_MSG_GET_ID = 71;
// The guild client's message: the own guild's cape changed.
// The overlay texture of the overlay style.
const uint32_t UI_TABARD_OVERLAY_FILE = 107270;

// What a control shows: a team value (0 for the player's own guild) and a
// cape (null: none).
struct UiTabardRecord
{
    uint32_t team;
    const GuildCliCape* cape;
};

// The key of a tabard: the team value, the flags and the 28 cape bytes
// (zero without a cape); compared whole.
const uint32_t UI_TABARD_KEY_NO_CAPE = 0x1;
const uint32_t UI_TABARD_KEY_FULL = 0x2;
const uint32_t UI_TABARD_KEY_OVERLAY = 0x4;
const unsigned UI_TABARD_CAPE_BYTES = 28;
struct UiTabardKey
{
    uint32_t team = 0;
    uint32_t flags = 0;
    uint8_t cape[UI_TABARD_CAPE_BYTES] = {};
};
UiTabardKey UiTabardMakeKey(const UiTabardRecord& record, uint32_t styles);
uint32_t UiTabardHashKey(const UiTabardKey& key);

// The table: the id of a key's entry (made when missing), one reference
// more; Release drops one (the entry and its material go with the last).
uint32_t UiTabardAcquire(const UiTabardKey& key);
void UiTabardRelease(uint32_t tabardId);
// The references of an id (0 for a free one).
unsigned UiTabardGetRefCount(uint32_t tabardId);
// A new reference of the tabard's material, painted on first use; null when
// there is nothing to paint (no cape and no team).
HGrMaterial UiTabardGetMaterial(uint32_t tabardId);

// The image size for a size offered: 64 x 128, narrower keeping 1 : 2, and
// no taller than offered.
void UiTabardMeasure(float width, float height, float* outWidth, float* outHeight);

// The control's procedure; its instance holds the tabard id shown.
int32_t UiTabardProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The id a control holds (0: none).
uint32_t UiTabardGetId(uint32_t frameId);

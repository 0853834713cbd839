// Icons of the windows that show many small pictures (inventory, effect
// monitors, weapon bar, the game view's agent texts, character creation):
// four bounded caches of icon textures that drop the least recently shown
// icon when full, and skill icons composed with their frame overlays into
// 56 x 56 image-list slots.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

#include <cstdint>

struct UiIconCache;

// The texture of a key, made when it is not cached (null when it cannot be).
typedef HGrTexture (*UiIconCreateFunc)(uint32_t key);
// A cache of at most `capacity` textures (non-zero); the tests and the
// benchmark make their own.
UiIconCache* UiIconCacheCreate(unsigned capacity, UiIconCreateFunc create);
void UiIconCacheDestroy(UiIconCache* cache);
// The key's texture (key non-zero), now the most recently shown; the cache
// keeps the reference (callers that keep it duplicate it).
HGrTexture UiIconCacheGet(UiIconCache* cache, uint32_t key);
// Drops the key's entry (nothing when absent).
void UiIconCacheForget(UiIconCache* cache, uint32_t key);
// Drops every entry.
void UiIconCacheEmpty(UiIconCache* cache);
unsigned UiIconCacheGetCount(const UiIconCache* cache);
// The cached keys, least recently shown first.
void UiIconCacheGetKeys(const UiIconCache* cache, TArray<uint32_t>* keys);

// The caches of the program.
const unsigned UI_ICON_ITEMS = 54;
const unsigned UI_ICON_SKILLS = 64;
const unsigned UI_ICON_PVP_KEY_STRIDE = 340;
UiIconCache* UiIconGetItemCache();
UiIconCache* UiIconGetPvpItemCache();
UiIconCache* UiIconGetUnlockCache();
UiIconCache* UiIconGetSkillCache();

// How the item-like caches make their textures: installed by the composite
// client (none: no texture).
struct UiIconEnv
{
    HGrTexture (*itemIconTexture)(uint32_t itemId);
    HGrTexture (*pvpItemIconTexture)(unsigned pvpIndex, unsigned variant);
    HGrTexture (*unlockIconTexture)(unsigned unlockIndex);
};
void UiIconSetEnv(const UiIconEnv& env);

// New references (the caller closes them); null when there is no icon.
HGrTexture UiIconGetItemTexture(uint32_t itemId);
HGrTexture UiIconGetPvpItemTexture(unsigned pvpIndex, unsigned variant);
HGrTexture UiIconGetUnlockTexture(unsigned unlockIndex);
HGrTexture UiIconGetSkillTexture(unsigned skillId);

// A changed item's icon is made again; UI_MSG_ITEM_ICON_CHANGED tells the
// windows (msg: pointer to the item id).
const uint32_t UI_MSG_ITEM_ICON_CHANGED = 0x10000172;
void UiIconItemChanged(uint32_t itemId);
void UiIconForgetItem(uint32_t itemId);
// Forgets the skill icons (the UI trims them when a map is left).
void UiIconTrimSkills();

// The skill overlays: made by the first screen that composes skills.
const float UI_ICON_SIZE = 56;
const uint32_t UI_ICON_ART_OVERLAYS = 200110; // 256 x 128: five 56 x 56 images
const uint32_t UI_ICON_ART_SPECIAL = 200111;  // the picture of a hidden skill
void UiIconInitialize();
// Closes the overlays and empties the four caches.
void UiIconDestroy();
bool UiIconIsInitialized();

// Flags of UiIconComposeSkill.
const uint32_t UI_ICON_DIMMED = 0x1;  // the composed image faded
const uint32_t UI_ICON_SPECIAL = 0x4; // the special picture instead of the skill's
const uint32_t UI_ICON_MARK_A = 0x8;  // overlay 3
const uint32_t UI_ICON_MARK_B = 0x10; // overlay 4
// Overlays.
enum : unsigned
{
    UI_ICON_OVERLAY_FRAME = 0,
    UI_ICON_OVERLAY_EMPTY = 1,
    UI_ICON_OVERLAY_ELITE = 2,
    UI_ICON_OVERLAY_MARK_A = 3,
    UI_ICON_OVERLAY_MARK_B = 4,
    UI_ICON_OVERLAYS = 5,
};
// A 56 x 56 image list; flags bit 0: blended images.
HFrameImageList UiIconCreateImage(uint32_t flags);
// The overlays composed over a skill (0: an empty slot), in order; their
// count.
unsigned UiIconSkillOverlays(unsigned skillId, uint32_t flags, unsigned overlays[4]);
// Composes the skill (0: an empty slot) into the slot of the list.
void UiIconComposeSkill(HFrameImageList list, unsigned slot, unsigned skillId, uint32_t flags);
// The file's picture (flags 80) in the slot with the frame overlay.
void UiIconSetFile(HFrameImageList list, unsigned slot, const char16_t* fileName);

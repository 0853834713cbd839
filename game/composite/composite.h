// Character appearance composites: the one model that shows a character.
// A player composite is put together from the appearance (race, sex,
// profession, face, hair, colours, height) and the equipped items, whose
// armour is painted into the composite's own skin, armour and emblem
// textures; weapons and other items hang at four link points. A monster
// composite is its class's model with a hue-shifted skin. Guild capes and
// team colours are painted from tabard records.
//
// Everything here runs on the client's event thread; only the reference
// counts of the composite objects are atomic. Changes only mark a composite:
// CompositeProcessPending rebuilds each marked one at most once per call, and
// keeps those whose texture files are still downloading.
#pragma once

#include "engine/gr/grtypes.h"
#include "game/composite/compositecheck.h"
#include "game/composite/compositemodel.h"

#include <cstdint>
#include <map>

struct GuildCliCape;

const unsigned COMPOSITE_EQUIP_SLOTS = 9; // ITEM_EQUIP_SLOTS
const unsigned COMPOSITE_LINKS = 4;
const unsigned COMPOSITE_SLOT_NONE = 9;
// The component count of a player composite and the blit ids of its
// textures: 0 skin, 1 armour, 2 emblem.
const unsigned COMPOSITE_COMPONENT_COUNT = 8;
const unsigned COMPOSITE_BLIT_SKIN = 0;
const unsigned COMPOSITE_BLIT_ARMOR = 1;
const unsigned COMPOSITE_BLIT_EMBLEM = 2;
// Creation flags of a player composite: the alternate skeleton, model flag
// 0x10, and links that wait until their model is loaded.
const uint32_t COMPOSITE_CREATE_ALT_SKELETON = 0x1;
const uint32_t COMPOSITE_CREATE_MODEL_FLAG = 0x2;
const uint32_t COMPOSITE_CREATE_WAIT_LINKS = 0x4;
// Resolutions: full, and half (every dimension and rectangle halved).
const unsigned COMPOSITE_RES_FULL = 0;
const unsigned COMPOSITE_RES_HALF = 1;

// Loads the composite data file; a missing or corrupt one is shown in an
// alert and ends the program (false).
bool CompositeInit();
// Empties the texture caches and releases the current player composite.
void CompositeShutdown();

// ---------------------------------------------------------------------------
// Player composites

// A player composite of a packed appearance; a combination of race, sex and
// profession without assets is replaced by the nearest one that has them
// (logged "Substituting"), and composite data without any player assets
// gets the plain player model (logged). *model receives a new handle of its
// model, *scale the body scale.
HCompositePlayer CompositePlayerCreate(uint32_t flags, unsigned resolution, uint32_t appearance,
                                       const float position[3], HModel* model, float* scale);
// Puts a composite item on the composite (null: the current player
// composite); a non-zero dye mode also marks the dye as a custom colour.
void CompositeSetItem(HComposite composite, uint32_t compositeId, uint32_t dye, uint32_t dyeMode);
// Takes every item component off.
void CompositeClearItems(HComposite composite);
// Changes which components may show their base part or their item (bit per
// component): mask = (mask & ~clear) | set.
void CompositeSetVisibility(HComposite composite, uint32_t baseSet, uint32_t baseClear,
                            uint32_t itemSet, uint32_t itemClear);
// Takes a new appearance in place: 1 when applied or unchanged, 0 when race,
// sex or profession differ (the caller makes a new composite). *scale
// receives the body scale.
int CompositeSetAppearance(HComposite composite, uint32_t appearance, float* scale);
// Shows only the components whose bits are set in the mask (base parts and
// items alike).
void CompositeSetPartMask(HComposite composite, uint32_t mask);
// Clears the emblem component.
void CompositeClearEmblem(HComposite composite);

// What a player composite wears, in equip slots 4, 2, 6, 3, 5.
struct CompositeSummary
{
    uint32_t appearance;
    uint32_t count; // 0 to 5
    uint32_t ids[5];
    uint32_t dyes[5];
    uint32_t dyeModes[5];
};
// False (and zeroed) when there is no composite.
bool CompositeGetSummary(HComposite composite, CompositeSummary* summary);
// A new model of a composite item alone (a preview).
HModel CompositeCreateItemModel(uint32_t itemId, const float position[3]);
// The geometry file of a composite item for the current player composite's
// sex; 0 when it has none.
uint32_t CompositeGetItemGeometry(uint32_t compositeId);

// ---------------------------------------------------------------------------
// All composites

// Re-reads the item's data into every composite that wears it.
void CompositeRefreshItem(uint32_t itemId);
// Rebuilds the composites that have work left, each at most once.
void CompositeProcessPending();
// The number of composites alive and of those waiting.
unsigned CompositeGetCount();
unsigned CompositeGetPendingCount();

// ---------------------------------------------------------------------------
// Textures

// Cache flags of CompositeTextureGet.
const uint32_t COMPOSITE_CACHE_HALF = 0x1;
const uint32_t COMPOSITE_CACHE_PLACEHOLDER = 0x2;
// A new handle of a component texture file, shared through the cache. With
// COMPOSITE_CACHE_PLACEHOLDER a full-size file still downloading is stood in
// for by its half-size file enlarged (*placeholder true).
HGrTexture CompositeTextureGet(uint32_t fileId, uint32_t flags, bool* placeholder);
// Empties the texture cache and the monster skin cache.
void CompositeCacheClear();
// An empty texture of a blit id's format and size at the resolution.
HGrTexture CompositeTextureCreate(unsigned blitId, unsigned resolution, uint32_t flags);
HGrTexture CompositeCreateEmblemTexture(unsigned resolution);
// Paints a component's source texture into a composite's blit texture of
// the blit id, at the component's rectangles for the profession and sex.
void CompositeTextureBlit(HGrTexture target, HGrTexture source, unsigned profession, unsigned sex,
                          unsigned blitId, unsigned component, unsigned resolution,
                          uint32_t blitFlags);
// A new handle of a composite's own blit texture (0 skin, 1 armour, 2
// emblem), null when it has none.
HGrTexture CompositeGetBlitTexture(HComposite composite, unsigned blitId);
// Paints a team colour (id 1 to 7, 0 none) and a tabard (null none) into
// the target; one of them is required.
void CompositeApplyTeamTexture(HGrTexture target, unsigned resolution, const GuildCliCape* tabard,
                               uint32_t teamColorId);

// A monster's model: the class's model with the agent's composite geometry
// and its hue-shifted skin (the first agent of a class decides the skin).
HModel CompositeMonsterModelCreate(uint32_t agent, uint32_t classIndex, const float position[3]);

// Interface textures of composite items (new handles).
HGrTexture CompositeLoadUiTexture(uint32_t fileId);
HGrTexture CompositeLoadItemUiTexture(uint32_t fileId, uint32_t itemFlags);
HGrTexture CompositeLoadDyedUiTexture(uint32_t fileId, uint32_t itemFlags, uint32_t dye,
                                      uint32_t dyeMode);
HGrTexture CompositeItemLoadUiTexture(uint32_t itemId);
// A model file's interface texture and mask: streams 1 and 12 of a file-id
// name, or chunk 4003 of a model file read by path. Outputs may be null.
void UiTextureLoadFromModel(const char16_t* name, HGrTexture* texture, uint32_t textureFlags,
                            HGrTexture* mask, uint32_t maskFlags);

// ---------------------------------------------------------------------------
// Equip slots, links and monsters (any composite)

// A creature composite for an agent of a class: the class's model (words 0
// and 1 of the class record name the model and skin files; the
// placeholders' file when the class names none) with the agent's geometry
// and hue-shifted skin, scaled by byte 3 of the agent's appearance in
// percent unless that is 100 (0 is taken as 100); *scale receives the
// percentage times 0.01 either way.
HComposite CompositeMonsterCreateForAgent(uint32_t agent, uint32_t classIndex,
                                          const float position[3], HModel* model, float* scale);
// Equipment slot `slot` (below 9) holds the item (0: empty), with a dye
// override (0: the item's own).
void CompositeSetSlotItem(HComposite composite, unsigned slot, uint32_t itemId, uint16_t dye);
uint32_t CompositeGetSlotItem(HComposite composite, unsigned slot);
// A new handle of the model linked for the slot's item; null when none.
HModel CompositeGetEquipSlotModel(HComposite composite, unsigned slot);
// The material class flags of what the slot shows; 0 for an empty slot.
uint32_t CompositeGetSlotClassFlags(HComposite composite, unsigned slot);
// Re-reads the extra composite geometry the character client holds for the
// agent, for classes with flag 0x4 (at most 7 pieces; more are logged).
void CompositeApplyAgentGeometry(HComposite composite, uint32_t agentId);
void CompositeSetTeamColor(HComposite composite, uint32_t colour);
// The guild cape and emblem (null: none) in the team colour.
void CompositeSetGuildData(HComposite composite, const GuildCliCape* cape, uint32_t colour);
// Rebuilds the composite's model from its items and colours.
void CompositeRebuild(HComposite composite);

// Content the character client does not give yet (class models, agents'
// scales and appearances, item class flags), settable by tests and tools.
struct CompositePlaceholders
{
    // The model file of a creature composite, by class index, and the one
    // of classes not listed.
    std::map<uint32_t, uint32_t> classModelFile;
    uint32_t monsterModelFile = COMPOSITE_PLAYER_MODEL_FILE;
    // An agent's scale percentage (byte 3 of its appearance); 100 unlisted.
    std::map<uint32_t, uint32_t> agentScalePercent;
    // An agent's whole appearance word (hue, saturation and value shifts in
    // bytes 0 to 2, the scale in byte 3), before the character client's.
    std::map<uint32_t, uint32_t> agentAppearance;
    // The material class flags of an item, by item id (0 unlisted).
    std::map<uint32_t, uint32_t> itemClassFlags;
};
CompositePlaceholders* CompositeGetPlaceholders();

// What a composite was told, for tests and traces.
struct CompositeApplied
{
    uint32_t teamColor = 0;
    const GuildCliCape* cape = nullptr;
    uint32_t capeColor = 0;
    unsigned geometryCount = 0;
    unsigned rebuilds = 0;
};
// The record of a composite (created on first use).
const CompositeApplied* CompositeGetApplied(HComposite composite);
// Drops the record of a composite being closed.
void CompositeAgentForget(HComposite composite);

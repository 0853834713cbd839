// Character appearance composites: the composite data file and the cache
// of composed appearances. Until the composite client exists there is no
// data to load and nothing cached to release.
#pragma once

#include "game/composite/compositemodel.h"

#include <cstdint>
#include <map>

struct GuildCliCape;

// Loads the composite data file; a missing or corrupt one is shown in an
// alert and ends the program (false).
bool CompositeInit();
// Releases the current player composite and the composite cache.
inline void CompositeShutdown() {}

// ---------------------------------------------------------------------------
// What the character views ask of composites, in its least form
// (compositeagent.cpp): a creature composite is one placeholder model, the
// equipment slots only remember their items, and team colours, guild capes
// and extra geometry are noted on the composite without changing the model.

// A creature composite for an agent of a class: the class's placeholder
// model, scaled by the agent's scale percentage unless that is 100; *scale
// receives the percentage times 0.01 either way.
HComposite CompositeMonsterCreateForAgent(uint32_t agent, uint32_t classIndex,
                                          const float position[3], HModel* model, float* scale);
// Equipment slot `slot` (below 9) holds the item (0: empty), with a dye
// override (0: the item's own).
void CompositeSetSlotItem(HComposite composite, unsigned slot, uint32_t itemId, uint16_t dye);
uint32_t CompositeGetSlotItem(HComposite composite, unsigned slot);
// A new handle of the model linked for the slot's item; null while this
// form links no slot models.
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

// The content the least form stands in for, settable by tests and tools.
struct CompositePlaceholders
{
    // The model file of a creature composite, by class index, and the one
    // of classes not listed.
    std::map<uint32_t, uint32_t> classModelFile;
    uint32_t monsterModelFile = COMPOSITE_PLAYER_MODEL_FILE;
    // An agent's scale percentage (byte 3 of its appearance); 100 unlisted.
    std::map<uint32_t, uint32_t> agentScalePercent;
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

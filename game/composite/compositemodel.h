// Player and item composites in their least form: a player composite is the
// fixture's plain character model, and an item composite put on it is the
// model of the composite's first content file, linked to the character.
// The full composites (textured pieces, dyes, guild capes) replace this.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/model/model.h"

#include <cstdint>

// A composite: a reference-counted object in the handle table (type names
// "HComposite" and "HCompositePlayer", access key "comp"); the creator
// closes it with CompositeClose.
HANDLE_DECLARE(HComposite);
typedef HComposite HCompositePlayer;

// The player model file every player composite shows.
const uint32_t COMPOSITE_PLAYER_MODEL_FILE = 301100;
// Composite kinds the pre-game scene tells apart.
const uint32_t COMPOSITE_KIND_NONE = 20;
const uint32_t COMPOSITE_KIND_LINKED = 17;
const uint32_t COMPOSITE_KIND_19 = 19;
// The key of the character's point that items hang on.
const uint32_t COMPOSITE_ITEM_POINT_KEY = 0x4B3D1A05;

// Loads a model file by archive file id (an instance that is not loaded
// when the file is missing or broken).
HModel CompositeLoadModelFile(uint32_t fileId, const float position[3], uint32_t flags);

// Creates a player composite (type 3) with its model at the position; *model
// receives a new handle of the composite's model, *scale its scale.
HComposite CompositePlayerCreate(uint32_t type, uint32_t appearance, const float position[3],
                                 HModel* model, float* scale);
void CompositeClose(HComposite composite);
// A creature composite of a model file (the geometry file is not used by
// this form); *scale receives 1.
HComposite CompositeMonsterCreate(uint32_t modelFile, uint32_t geometryFile, const float position[3],
                                  HModel* model, float* scale);
// A new handle of the composite's model.
HModel CompositeGetModel(HComposite composite);
// Takes the appearance in place (true), measuring it into *scale; false
// when the composite must be made again.
bool CompositePlayerSetAppearance(HComposite composite, uint32_t appearance, float* scale);
// The current player composite (null: none).
void CompositeSetCurrent(HComposite composite);
HComposite CompositeGetCurrent();
// Puts an item composite on the composite.
void CompositeSetItem(HComposite composite, uint32_t compositeId, uint32_t dye, uint32_t flags);
// Equipment slot `slot` (0..8) holds `item` (0: nothing) in `color`.
void CompositeSetComponent(HComposite composite, unsigned slot, uint32_t item, uint32_t color);
uint32_t CompositeGetComponent(HComposite composite, unsigned slot);
// Re-applies the composite's items and components.
void CompositeRefresh(HComposite composite);
// The item composite ids put on the composite, in order.
void CompositeGetItems(HComposite composite, TArray<uint32_t>* ids);
// Completes pending composite work (nothing is pending in this form).
void CompositeProcessPending(float seconds);
// The body scale of an appearance: 1 + 1/40 per step of the signed body
// height field.
float CompositeAppearanceScale(uint32_t appearance);
// At most this many item models hang on one composite.
const unsigned COMPOSITE_MAX_ITEMS = 16;

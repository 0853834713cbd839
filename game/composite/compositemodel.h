// Composite handles and the calls every kind of composite takes. Without
// player assets in the composite data file (content still being made, or a
// broken file) a player composite is the plain player model, and an item
// composite put on it is the model of the composite's first content file,
// linked to the character.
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

// The player model shown when the composite data has no player assets.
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

// Closes the creator's handle (null is allowed).
void CompositeClose(HComposite composite);
// A creature composite of a model file, on whose skeleton the geometry file
// (0: none) is put; *scale receives 1.
HComposite CompositeMonsterCreate(uint32_t modelFile, uint32_t geometryFile,
                                  const float position[3], HModel* model, float* scale);
// A new handle of the composite's model.
HModel CompositeGetModel(HComposite composite);
// The current player composite (null: none).
void CompositeSetCurrent(HComposite composite);
HComposite CompositeGetCurrent();
// Re-applies the composite's items and components.
void CompositeRefresh(HComposite composite);
// The item composite ids put on the composite (the worn item parts of a
// player composite, by component), in order.
void CompositeGetItems(HComposite composite, TArray<uint32_t>* ids);
// At most this many item models hang on a player composite made without
// composite content.
const unsigned COMPOSITE_MAX_ITEMS = 16;

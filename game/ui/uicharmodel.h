// Services shared by the character models the UI shows outside the world:
// a pair of fixed lights in one light zone, made while anybody holds a
// reference, and the dressing of one equipment slot of a composite with the
// idle stance that follows the weapon held.
#pragma once

#include "engine/gr/grgeom.h"
#include "engine/model/model.h"
#include "game/composite/compositemodel.h"

#include <cstdint>

// Flags of UiCharModelSetEquipment.
const uint32_t UI_CHARMODEL_HIDE_SLOT4 = 0x1;
const uint32_t UI_CHARMODEL_STANCE_VARIANT = 0x2;
const uint32_t UI_CHARMODEL_HIDE_SLOT7 = 0x4;
const uint32_t UI_CHARMODEL_HIDE_SLOT8 = 0x8;

// The item kind counted for an empty hand.
const uint32_t UI_CHARMODEL_KIND_NONE = 46;
// The key of anything that is no small letter.
const uint32_t UI_CHARMODEL_KEY_NONE = 0x33E46F23;

// The seed of a figure's random look or idle: the -seed option when given
// (a scripted run's figures are the same every run), else a random number.
uint32_t UiCharModelSeed();

// The character lights: the first reference makes them, the last release
// frees them. Releasing more often than adding is fatal.
void UiCharModelAddLights();
void UiCharModelReleaseLights();
unsigned UiCharModelGetLightRefs();
// Puts the graphics models into the lights' zone (the lights must exist).
void UiCharModelApplyLights(unsigned count, const HGrModel* models);

// The sequence key of a stance letter.
uint32_t UiCharModelStanceKey(uint8_t letter);
// The stance letters (7, zero padded to 12) of an item kind.
const char* UiCharModelStanceLetters(uint32_t itemKind);
// The index of the idle sequence for the item held (0: none): the first
// stance letter of the item's kind whose key the model has, else 0.
uint32_t UiCharModelFindStance(HModel model, uint32_t item);
// Plays the idle stance for the item held (0: none) on the model; the
// variant plays it with flags 18 instead of 16.
void UiCharModelSetStance(HModel model, uint32_t item, bool variant);

// Sets equipment slot `slot` (0..8) of the composite from items[9] and
// colours[9] (or null) by the flags above, and the stance for the hands.
// Items the item client does not know count as none.
void UiCharModelSetEquipment(HComposite composite, HModel model, const uint32_t* items,
                             const uint32_t* colors, unsigned slot, uint32_t flags);

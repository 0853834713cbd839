// The stylist: the controlled character's face, hair style, hair colour,
// skin colour, height and, optionally, sex chosen with four pickers and a
// slider, shown on a preview, and sent as one packed appearance after a
// confirmation.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t
{
    STYLIST_CHILD_APPLY = 0,
    STYLIST_CHILD_CANCEL = 1,
    STYLIST_CHILD_RANDOM = 3,
    STYLIST_CHILD_PREVIEW = 4,
    STYLIST_CHILD_GENDER = 12,
    STYLIST_CHILD_HELM = 13,
    STYLIST_CHILD_HAIR_STYLE = 14,
    STYLIST_CHILD_HAIR_COLOR = 15,
    STYLIST_CHILD_FACE = 16,
    STYLIST_CHILD_SKIN_COLOR = 17,
    STYLIST_CHILD_SIZE = 18,
    STYLIST_CHILD_CONFIRM = 19,
};
// The values a stylist shows: indexes of face, hair colour, hair style,
// skin colour and height, and the highest of each.
struct StylistValues
{
    uint32_t face, hairColor, hairStyle, skinColor, height;
};
// Control messages of the window (tests and the session read them): out:
// StylistValues of the selections, or of the highest indexes.
const uint32_t STYLIST_MSG_GET_VALUES = 70;
const uint32_t STYLIST_MSG_GET_LIMITS = 71;
// Picker messages: the base word (msg: the word as a value), the selected
// index, the highest index (one icon per index), the field shown; refresh
// the icons and scroll the selection into view; the word icon n shows (msg:
// n as a value, out: uint32_t, 0 without such an icon). Icon n is child n.
enum : uint32_t
{
    STYLIST_PICKER_MSG_BASE = 84,
    STYLIST_PICKER_MSG_SELECT = 85,
    STYLIST_PICKER_MSG_HIGHEST = 86,
    STYLIST_PICKER_MSG_FIELD = 87,
    STYLIST_PICKER_MSG_REFRESH = 88,
    STYLIST_PICKER_MSG_ICON_WORD = 89,
};
const uint32_t STYLIST_NOTIFY_PICKED = 8;
// Preview messages (msg: the value): the look's face, the sex flipped or
// not, hair colour, hair style, height (no new fade-in) and skin colour,
// and whether head items show; the word the doll shows (out: uint32_t).
enum : uint32_t
{
    STYLIST_PREVIEW_MSG_FACE = 85,
    STYLIST_PREVIEW_MSG_GENDER = 86,
    STYLIST_PREVIEW_MSG_HAIR_COLOR = 87,
    STYLIST_PREVIEW_MSG_HAIR_STYLE = 88,
    STYLIST_PREVIEW_MSG_HEIGHT = 89,
    STYLIST_PREVIEW_MSG_SKIN_COLOR = 90,
    STYLIST_PREVIEW_MSG_HEAD_ITEMS = 91,
    STYLIST_PREVIEW_MSG_GET_WORD = 92,
};

// A value one above the highest index wraps to 0; anything larger (-1
// included) becomes the highest index.
uint32_t StylistClamp(uint32_t value, uint32_t highest);
// The highest indexes for a profession and sex.
StylistValues StylistGetLimits(uint32_t profession, uint32_t sex);
// The current word with the given fields replaced (out-of-range values keep
// the current field) and, with flip, the other sex.
uint32_t StylistComposeAppearance(uint32_t current, uint32_t hairStyle, uint32_t hairColor,
                                  uint32_t skinColor, uint32_t face, uint32_t height, bool flip);
// The word a hair-colour icon shows: some hair styles hide the colour and
// show another style in their place.
uint32_t StylistHairColorIconStyle(uint32_t word);
// The word a picker's icon n shows.
uint32_t StylistPickerIconWord(uint32_t base, unsigned field, uint32_t index);
// A random look for a profession and sex; the height is kept.
StylistValues StylistRandom(const StylistValues& current, uint32_t profession, uint32_t sex,
                            uint32_t (*random)());

int32_t HairStyleProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StylistPickerProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The preview: a doll of the character in its visible equipment with the
// chosen look, fading in on each change. Create parameter: const uint32_t*
// the current appearance word (null: the player composite's).
int32_t StylistPreviewAnimProc(const FrameMsgHdr* hdr, void* msg, void* out);

/*
 * Holds the wire layout of the defined cinematic statements and answers lookups by number or by
 * name. Small constexpr helpers build the field entries of a constant array, and a static object
 * then indexes that array by statement number during start-up. A lookup by number is one array
 * read, while a lookup by name scans the array. The colour table beside it is plain data that a
 * script addresses by row.
 */
#include "game/cinematic/cinecommand.h"

#include "base/rtl/rtlcore.h"

#include <cstring>

namespace {

// The argument slot is given apart from the field's place in the list, because a statement may
// fill slots out of step with the wire. "angle-base" carries a single byte, yet it lands in slot
// 3, the slot that "angle" fills with its fourth field.
constexpr CineField Arg(CineWire wire, uint8_t arg, CineConv conv = CINE_CONV_INT)
{
    return {wire, CINE_TARGET_ARG, arg, conv};
}

constexpr CineField I8(uint8_t arg)
{
    return Arg(CINE_WIRE_8, arg);
}
constexpr CineField I16(uint8_t arg)
{
    return Arg(CINE_WIRE_16, arg);
}
constexpr CineField I32(uint8_t arg)
{
    return Arg(CINE_WIRE_32, arg);
}
// The wire holds a signed integer that is converted by value, not the bit pattern of a float: the
// four bytes of -100 become -100.0f.
constexpr CineField F32(uint8_t arg)
{
    return Arg(CINE_WIRE_32, arg, CINE_CONV_FLOAT);
}
// The argument slot receives the text's index in the string pool, since a slot is too small for
// the text itself.
constexpr CineField Txt(uint8_t arg)
{
    return Arg(CINE_WIRE_TEXT, arg, CINE_CONV_TEXT);
}

// The defined statements; A1 is argument 0.
const CineCommandDef CINECOMMAND_DEFS[CINE_DEFINED_STATEMENTS] = {
    {CINE_ST_MARKER, "marker", true, 1, {I32(0)}},
    {CINE_ST_POSITION, "position", false, 4, {I8(0), F32(1), F32(2), F32(3)}},
    {CINE_ST_POSITION_GROUND, "position-ground", false, 3, {I8(0), F32(1), F32(2)}},
    {CINE_ST_OVERLAY_FADE, "overlay-fade", true, 1, {I16(0)}},
    {CINE_ST_FADE_BLACK, "fade-black", true, 1, {I16(0)}},
    {CINE_ST_FADE_COLOUR, "fade-colour", true, 2, {I16(0), I8(1)}},
    {CINE_ST_SOUND_SCALE, "sound-scale", true, 3, {I8(0), I8(1), I16(2)}},
    {CINE_ST_SOUND, "sound", true, 2, {I32(0), I8(1)}},
    {CINE_ST_SOUND_AT_CHAR, "sound-at-char", true, 3, {I32(0), I32(1), I8(2)}},
    {CINE_ST_SOUND_2, "sound-2", true, 2, {I32(0), I8(1)}},
    {CINE_ST_SOUND_AT_POSITION, "sound-at-position", true, 3, {I32(0), I32(1), I8(2)}},
    {CINE_ST_SOUND_4, "sound-4", true, 2, {I32(0), I8(1)}},
    {CINE_ST_SOUND_ATTACHED, "sound-attached", true, 3, {I32(0), I32(1), I8(2)}},
    {CINE_ST_ENV_FADE, "env-fade", true, 3, {I16(0), I16(1), I16(2)}},
    {CINE_ST_JITTER, "jitter", true, 2, {I8(0), I32(1)}},
    {CINE_ST_SHAKE, "shake", true, 3, {I8(0), I8(1), I32(2)}},
    {CINE_ST_ANGLE,
     "angle",
     true,
     4,
     {Arg(CINE_WIRE_16, 0, CINE_CONV_FLOAT), Arg(CINE_WIRE_16, 1, CINE_CONV_DEG16),
      Arg(CINE_WIRE_8, 2, CINE_CONV_DEG8), I8(3)}},
    {CINE_ST_ANGLE_BASE, "angle-base", true, 1, {I8(3)}},
    {CINE_ST_FOV, "fov", true, 2, {Arg(CINE_WIRE_8, 0, CINE_CONV_DEG8), I8(1)}},
    {CINE_ST_FOV_BASE, "fov-base", true, 1, {I8(1)}},
    {CINE_ST_HEIGHT_CHAR, "height-char", true, 1, {I32(0)}},
    {CINE_ST_HEIGHT_RESET, "height-reset", true, 0, {}},
    {CINE_ST_LOOK_CHAR, "look-char", true, 2, {I8(0), I8(1)}},
    {CINE_ST_LOOK_POSITION, "look-position", true, 2, {I8(0), I8(1)}},
    {CINE_ST_LOOK_POSITION_RAISED, "look-position-raised", true, 3, {I8(0), I8(1), I8(2)}},
    {CINE_ST_LOOK_BASE, "look-base", true, 1, {I8(1)}},
    {CINE_ST_LOOK_FOLLOW, "look-follow", true, 1, {I8(0)}},
    {CINE_ST_SUBTITLE, "subtitle", true, 2, {Txt(0), I8(1)}},
    {CINE_ST_OPACITY, "opacity", true, 3, {I32(0), I8(1), I16(2)}},
    {CINE_ST_SPEAK, "speak", true, 2, {I32(0), Txt(1)}},
    {CINE_ST_SPEAK_TWO, "speak-two", true, 3, {I32(0), Txt(1), Txt(2)}},
    {CINE_ST_HELD_ITEMS, "held-items", true, 2, {I32(0), I8(1)}},
    {CINE_ST_ANIMATE, "animate", true, 2, {I32(0), I32(1)}},
    {CINE_ST_ANIMATE_LOOP, "animate-loop", true, 2, {I32(0), I32(1)}},
    {CINE_ST_ANIMATE_OFFSET, "animate-offset", true, 3, {I32(0), I32(1), I32(2)}},
    {CINE_ST_ANIMATE_LOOP_OFFSET, "animate-loop-offset", true, 3, {I32(0), I32(1), I32(2)}},
    {CINE_ST_ANIMATE_LOOP_END, "animate-loop-end", true, 1, {I32(0)}},
    {CINE_ST_SEQUENCE_PLAY, "sequence-play", true, 2, {I32(0), I32(1)}},
    {CINE_ST_SEQUENCE_STOP, "sequence-stop", true, 2, {I32(0), I32(1)}},
    {CINE_ST_SEQUENCE_VALUE, "sequence-value", true, 3, {I32(0), I32(1), I8(2)}},
    {CINE_ST_SEQUENCE_LOOP, "sequence-loop", true, 2, {I32(0), I32(1)}},
    {CINE_ST_CAPTION, "caption", true, 3, {Txt(0), Txt(1), I16(2)}},
    {CINE_ST_EFFECT_FADE_TIME, "effect-fade-time", true, 1, {I16(0)}},
    {CINE_ST_EFFECT_AMOUNT, "effect-amount", true, 1, {I8(0)}},
    {CINE_ST_EFFECT_PAIR, "effect-pair", true, 2, {I8(0), I8(1)}},
    {CINE_ST_EFFECT_SCALE, "effect-scale", true, 1, {I16(0)}},
    {CINE_ST_EFFECT_TINT, "effect-tint", true, 3, {I8(0), I8(1), I8(2)}},
    {CINE_ST_TERRAIN_UPDATE, "terrain-update", true, 1, {I8(0)}},
    {CINE_ST_REPEAT, "repeat", true, 1, {I8(0)}},
};

// The table by statement number, filled before the main function runs.
struct CCineCommandTable
{
    // Starts all null, so a statement number without an entry in the array stays null and the
    // lookup reports it as undefined.
    const CineCommandDef* defs[CINE_STATEMENTS] = {};
    CCineCommandTable()
    {
        // The stored pointers stay valid because the array lives as long as the program. Two
        // entries with one type would leave the later one in the slot.
        for (const CineCommandDef& def : CINECOMMAND_DEFS)
            defs[def.type] = &def;
    }
} s_cineCommandTable;

} // namespace

// Scripts name a colour by its row number, so moving or inserting rows changes what existing
// scripts show. New rows belong at the end, together with a larger CINE_FADE_COLOURS.
const CineFadeColour CINE_FADE_COLOUR_TABLE[CINE_FADE_COLOURS] = {
    {0, 0, 0, 255, 7},       {0, 24, 3, 140, 7},      {0, 0, 0, 85, 7},    {40, 140, 255, 35, 4},
    {0, 5, 30, 70, 7},       {255, 85, 0, 20, 4},     {240, 0, 80, 90, 4}, {94, 38, 18, 255, 7},
    {255, 255, 255, 240, 4}, {255, 255, 255, 255, 4},
};

const CineCommandDef* CineCommandFind(const char* name)
{
    // The match is exact and case-sensitive, and the name must not be null because strcmp reads
    // it.
    for (const CineCommandDef& def : CINECOMMAND_DEFS)
        if (std::strcmp(def.name, name) == 0)
            return &def;
    return nullptr;
}

const CineCommandDef* CineCommandGetDef(unsigned statement)
{
    // A number inside the range can still have no definition: 2 passes this check and yields null,
    // so callers have to test the result.
    ASSERT_MSG(statement < CINE_STATEMENTS, "statement < CINE_STATEMENTS");
    return s_cineCommandTable.defs[statement];
}

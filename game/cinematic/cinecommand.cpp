#include "game/cinematic/cinecommand.h"

#include "base/rtl/rtlcore.h"

namespace {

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
constexpr CineField F32(uint8_t arg)
{
    return Arg(CINE_WIRE_32, arg, CINE_CONV_FLOAT);
}
constexpr CineField Txt(uint8_t arg)
{
    return Arg(CINE_WIRE_TEXT, arg, CINE_CONV_TEXT);
}

// The defined statements; A1 is argument 0.
const CineCommandDef CINECOMMAND_DEFS[CINE_DEFINED_STATEMENTS] = {
    {CINE_ST_MARKER, true, 1, {I32(0)}},
    {CINE_ST_POSITION, false, 4, {I8(0), F32(1), F32(2), F32(3)}},
    {CINE_ST_POSITION_GROUND, false, 3, {I8(0), F32(1), F32(2)}},
    {CINE_ST_OVERLAY_FADE, true, 1, {I16(0)}},
    {CINE_ST_FADE_BLACK, true, 1, {I16(0)}},
    {CINE_ST_FADE_COLOUR, true, 2, {I16(0), I8(1)}},
    {CINE_ST_SOUND_SCALE, true, 3, {I8(0), I8(1), I16(2)}},
    {CINE_ST_SOUND, true, 2, {I32(0), I8(1)}},
    {CINE_ST_SOUND_AT_CHAR, true, 3, {I32(0), I32(1), I8(2)}},
    {CINE_ST_SOUND_2, true, 2, {I32(0), I8(1)}},
    {CINE_ST_SOUND_AT_POSITION, true, 3, {I32(0), I32(1), I8(2)}},
    {CINE_ST_SOUND_4, true, 2, {I32(0), I8(1)}},
    {CINE_ST_SOUND_ATTACHED, true, 3, {I32(0), I32(1), I8(2)}},
    {CINE_ST_ENV_FADE, true, 3, {I16(0), I16(1), I16(2)}},
    {CINE_ST_JITTER, true, 2, {I8(0), I32(1)}},
    {CINE_ST_SHAKE, true, 3, {I8(0), I8(1), I32(2)}},
    {CINE_ST_ANGLE,
     true,
     4,
     {Arg(CINE_WIRE_16, 0, CINE_CONV_FLOAT), Arg(CINE_WIRE_16, 1, CINE_CONV_DEG16),
      Arg(CINE_WIRE_8, 2, CINE_CONV_DEG8), I8(3)}},
    {CINE_ST_ANGLE_BASE, true, 1, {I8(3)}},
    {CINE_ST_FOV, true, 2, {Arg(CINE_WIRE_8, 0, CINE_CONV_DEG8), I8(1)}},
    {CINE_ST_FOV_BASE, true, 1, {I8(1)}},
    {CINE_ST_HEIGHT_CHAR, true, 1, {I32(0)}},
    {CINE_ST_HEIGHT_RESET, true, 0, {}},
    {CINE_ST_LOOK_CHAR, true, 2, {I8(0), I8(1)}},
    {CINE_ST_LOOK_POSITION, true, 2, {I8(0), I8(1)}},
    {CINE_ST_LOOK_POSITION_RAISED, true, 3, {I8(0), I8(1), I8(2)}},
    {CINE_ST_LOOK_BASE, true, 1, {I8(1)}},
    {CINE_ST_LOOK_FOLLOW, true, 1, {I8(0)}},
    {CINE_ST_SUBTITLE, true, 2, {Txt(0), I8(1)}},
    {CINE_ST_OPACITY, true, 3, {I32(0), I8(1), I16(2)}},
    {CINE_ST_SPEAK, true, 2, {I32(0), Txt(1)}},
    {CINE_ST_SPEAK_TWO, true, 3, {I32(0), Txt(1), Txt(2)}},
    {CINE_ST_HELD_ITEMS, true, 2, {I32(0), I8(1)}},
    {CINE_ST_ANIMATE, true, 2, {I32(0), I32(1)}},
    {CINE_ST_ANIMATE_LOOP, true, 2, {I32(0), I32(1)}},
    {CINE_ST_ANIMATE_OFFSET, true, 3, {I32(0), I32(1), I32(2)}},
    {CINE_ST_ANIMATE_LOOP_OFFSET, true, 3, {I32(0), I32(1), I32(2)}},
    {CINE_ST_ANIMATE_LOOP_END, true, 1, {I32(0)}},
    {CINE_ST_SEQUENCE_PLAY, true, 2, {I32(0), I32(1)}},
    {CINE_ST_SEQUENCE_STOP, true, 2, {I32(0), I32(1)}},
    {CINE_ST_SEQUENCE_VALUE, true, 3, {I32(0), I32(1), I8(2)}},
    {CINE_ST_SEQUENCE_LOOP, true, 2, {I32(0), I32(1)}},
    {CINE_ST_CAPTION, true, 3, {Txt(0), Txt(1), I16(2)}},
    {CINE_ST_EFFECT_FADE_TIME, true, 1, {I16(0)}},
    {CINE_ST_EFFECT_AMOUNT, true, 1, {I8(0)}},
    {CINE_ST_EFFECT_PAIR, true, 2, {I8(0), I8(1)}},
    {CINE_ST_EFFECT_SCALE, true, 1, {I16(0)}},
    {CINE_ST_EFFECT_TINT, true, 3, {I8(0), I8(1), I8(2)}},
    {CINE_ST_TERRAIN_UPDATE, true, 1, {I8(0)}},
    {CINE_ST_REPEAT, true, 1, {I8(0)}},
};

// The table by statement number, filled before the main function runs.
struct CCineCommandTable
{
    const CineCommandDef* defs[CINE_STATEMENTS] = {};
    CCineCommandTable()
    {
        for (const CineCommandDef& def : CINECOMMAND_DEFS)
            defs[def.type] = &def;
    }
} s_cineCommandTable;

} // namespace

const CineFadeColour CINE_FADE_COLOUR_TABLE[CINE_FADE_COLOURS] = {
    {0, 0, 0, 255, 7},      {0, 24, 3, 140, 7},   {0, 0, 0, 85, 7},       {40, 140, 255, 35, 4},
    {0, 5, 30, 70, 7},      {255, 85, 0, 20, 4},  {240, 0, 80, 90, 4},    {94, 38, 18, 255, 7},
    {255, 255, 255, 240, 4}, {255, 255, 255, 255, 4},
};

const CineCommandDef* CineCommandGetDef(unsigned statement)
{
    ASSERT_MSG(statement < CINE_STATEMENTS, "statement < CINE_STATEMENTS");
    return s_cineCommandTable.defs[statement];
}

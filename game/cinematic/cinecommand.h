// The cinematic script language: the statement numbers, and for each defined
// statement the fields it carries on the wire, in order. The table is filled
// before the main function runs and only read afterwards.
#pragma once

#include <cstdint>

const unsigned CINE_STATEMENTS = 95;
// Statements defined by the table (the others have no definition).
const unsigned CINE_DEFINED_STATEMENTS = 49;
const unsigned CINE_ARGS = 4;
const unsigned CINE_FIELDS_MAX = 8;

// Wire types of a field.
enum CineWire : uint8_t
{
    CINE_WIRE_8 = 1,
    CINE_WIRE_16 = 2,
    CINE_WIRE_32 = 4,
    CINE_WIRE_TEXT = 5, // UTF-16 units up to and including a terminating 0
};

// Where a field's value goes and how it is converted.
enum CineTarget : uint8_t
{
    CINE_TARGET_TYPE,  // the statement type (always the first field)
    CINE_TARGET_GROUP, // only present when the script's format flag is set
    CINE_TARGET_SCENE,
    CINE_TARGET_TIME, // milliseconds, stored as seconds
    CINE_TARGET_ARG,  // an argument A1..A4
};

enum CineConv : uint8_t
{
    CINE_CONV_INT,   // the value as it is (8 and 16-bit fields unsigned)
    CINE_CONV_FLOAT, // numerically to a float (32-bit fields signed)
    CINE_CONV_DEG16, // signed 16-bit degrees to radians in [-pi, pi]
    CINE_CONV_DEG8,  // signed 8-bit degrees to radians in [-pi, pi]
    CINE_CONV_TEXT,  // the string pool index of the text
};

struct CineField
{
    CineWire wire;
    CineTarget target;
    uint8_t arg; // 0..3 for CINE_TARGET_ARG
    CineConv conv;
};

struct CineCommandDef
{
    uint8_t type;
    const char* name; // the statement's name in script text
    bool header;      // type, group, scene and time precede the arguments
    uint8_t argCount;
    CineField args[CINE_ARGS]; // the argument fields, in wire order
};

// The definition of a statement type, or null when the type has none.
// Precondition: statement < CINE_STATEMENTS.
const CineCommandDef* CineCommandGetDef(unsigned statement);

// The definition of a statement by its name in script text, or null.
const CineCommandDef* CineCommandFind(const char* name);

// Statement numbers.
const uint8_t CINE_ST_MARKER = 1;
const uint8_t CINE_ST_POSITION = 8;
const uint8_t CINE_ST_POSITION_GROUND = 9;
const uint8_t CINE_ST_OVERLAY_FADE = 10;
const uint8_t CINE_ST_FADE_BLACK = 11;
const uint8_t CINE_ST_FADE_COLOUR = 12;
const uint8_t CINE_ST_SOUND_SCALE = 13;
const uint8_t CINE_ST_SOUND = 14;
const uint8_t CINE_ST_SOUND_AT_CHAR = 15;
const uint8_t CINE_ST_SOUND_2 = 16;
const uint8_t CINE_ST_SOUND_AT_POSITION = 17;
const uint8_t CINE_ST_SOUND_4 = 18;
const uint8_t CINE_ST_SOUND_ATTACHED = 19;
const uint8_t CINE_ST_ENV_FADE = 20;
const uint8_t CINE_ST_JITTER = 21;
const uint8_t CINE_ST_SHAKE = 22;
const uint8_t CINE_ST_ANGLE = 23;
const uint8_t CINE_ST_ANGLE_BASE = 24;
const uint8_t CINE_ST_FOV = 25;
const uint8_t CINE_ST_FOV_BASE = 26;
const uint8_t CINE_ST_HEIGHT_CHAR = 27;
const uint8_t CINE_ST_HEIGHT_RESET = 28;
const uint8_t CINE_ST_LOOK_CHAR = 29;
const uint8_t CINE_ST_LOOK_POSITION = 30;
const uint8_t CINE_ST_LOOK_POSITION_RAISED = 31;
const uint8_t CINE_ST_LOOK_BASE = 32;
const uint8_t CINE_ST_LOOK_FOLLOW = 33;
const uint8_t CINE_ST_SUBTITLE = 34;
const uint8_t CINE_ST_OPACITY = 37;
const uint8_t CINE_ST_SPEAK = 40;
const uint8_t CINE_ST_SPEAK_TWO = 41;
const uint8_t CINE_ST_HELD_ITEMS = 44;
const uint8_t CINE_ST_ANIMATE = 50;
const uint8_t CINE_ST_ANIMATE_LOOP = 51;
const uint8_t CINE_ST_ANIMATE_OFFSET = 52;
const uint8_t CINE_ST_ANIMATE_LOOP_OFFSET = 53;
const uint8_t CINE_ST_ANIMATE_LOOP_END = 54;
const uint8_t CINE_ST_SEQUENCE_PLAY = 55;
const uint8_t CINE_ST_SEQUENCE_STOP = 56;
const uint8_t CINE_ST_SEQUENCE_VALUE = 57;
const uint8_t CINE_ST_SEQUENCE_LOOP = 58;
const uint8_t CINE_ST_CAPTION = 76;
const uint8_t CINE_ST_EFFECT_FADE_TIME = 82;
const uint8_t CINE_ST_EFFECT_AMOUNT = 83;
const uint8_t CINE_ST_EFFECT_PAIR = 84;
const uint8_t CINE_ST_EFFECT_SCALE = 85;
const uint8_t CINE_ST_EFFECT_TINT = 86;
const uint8_t CINE_ST_TERRAIN_UPDATE = 89;
const uint8_t CINE_ST_REPEAT = 90;

// Fade colours of statements 12 and 86: {red, green, blue, alpha, style}.
const unsigned CINE_FADE_COLOURS = 10;
struct CineFadeColour
{
    uint8_t r, g, b, a, style;
};
extern const CineFadeColour CINE_FADE_COLOUR_TABLE[CINE_FADE_COLOURS];

// Colour records, team and guild colours, hair and skin colour lists and item
// dyes.
#include "game/const/programmer/constcolor.h"
#include "base/rtl/rtlmath.h"
#include "base/services/color.h"
#include "game/const/constitem.h"

#include <algorithm>

#include "game/const/data/color.inc"

// Turns stored colour encodings into the five adjustment values and looks up the fixed colours of
// teams, guilds, hair, skin and item dyes. A 5-byte record is decoded directly, while a guild byte
// is first split into a table row and a brightness that is interpolated. An item dye word takes
// one of two paths, chosen by ITEM_FLAG_DYE_COLORS: packed fields scaled by steps that are
// computed once at start-up, or up to four colour nibbles whose records are blended through RGB
// into a new record. Apart from that step table the code keeps no changing state.
static const float CONST_PI = 3.1415927f;

// The bytes are fixed point, each with its own neutral value: 128 gives offset 0, 64 gives factor
// 1 in bytes 1 and 3, 0 gives no hue rotation and 128 gives value factor 1. The hue byte spans one
// turn in radians, so 64 becomes a quarter turn, about 1.571.
void ConstColorDecodeAdjust(const uint8_t* record, float* values)
{
    ASSERT(record && values);
    values[0] = float(int(record[0]) - 128) / 255.0f;
    values[1] = float(record[1] * 4) / 256.0f;
    values[2] = float(record[2] * 2) * CONST_PI / 256.0f;
    values[3] = float(record[3] * 4) / 256.0f;
    values[4] = float(record[4] * 2) / 256.0f;
}

static uint8_t ConstColorToByte(float value)
{
    // Clamping the float first keeps a huge value from overflowing the int; the second clamp fits
    // the result to a byte. 300.0 becomes 255 and -3.2 becomes 0.
    const int v = MathRoundToInt(std::clamp(value, -1000.0f, 1000.0f));
    return uint8_t(std::clamp(v, 0, 255));
}

void ConstColorAdjustToRgb(const uint8_t* record, uint8_t* rgb)
{
    ASSERT(record && rgb);
    // Bytes 0 and 1 play no part in the colour. Saturation is already full at byte 64, the neutral
    // factor, and lightness is squeezed into 0.25 to 0.75, so no record comes out pure black or
    // white; byte 128 gives about 0.501.
    const float hue = float(record[2]) / 255.0f;
    const float saturation = std::min(float(record[3]) * 0.015625f, 1.0f);
    const float lightness = float(record[4]) / 510.0f + 0.25f;
    float r, g, b;
    ColorHslToRgb(hue, saturation, lightness, &r, &g, &b);
    // Blue goes first and red last; ConstItemColorBlend relies on this order when it reads the
    // bytes back.
    rgb[2] = ConstColorToByte(r * 255.0f);
    rgb[1] = ConstColorToByte(g * 255.0f);
    rgb[0] = ConstColorToByte(b * 255.0f);
}

void ConstColorDecodeHsv(int8_t hue, int8_t saturation, int8_t value, float* out)
{
    ASSERT(out);
    // Hue counts hundredths of a turn, and a negative one is moved up by a whole turn: -25 becomes
    // 75, and 75 * 0.06283186 is about 4.712 radians.
    const int8_t h = hue < 0 ? int8_t(int(hue) + 100) : hue;
    out[0] = float(h) * 0.06283186f;
    // Saturation and value are signed percentages around factor 1: 20 gives 1.2 and -50 gives 0.5.
    out[1] = 1.0f + float(saturation) * 0.01f;
    out[2] = 1.0f + float(value) * 0.01f;
}

//============================================================================
// Hair and skin colours
//============================================================================

namespace {

struct ConstColorList
{
    // Counted in 5-byte records, not in bytes; ConstColorListGet does the scaling.
    uint32_t offset;
    uint32_t count;
};

} // namespace

// [race][profession] lists into the record arrays.
static const ConstColorList s_hairInfo[4][CHAR_PROFESSIONS] = {
    {{0, 0}, {0, 8}, {8, 7}, {15, 5}, {20, 11}, {31, 8}, {39, 10}},
    {{0, 0}, {49, 8}, {57, 8}, {65, 5}, {70, 11}, {81, 8}, {89, 10}, {99, 7}, {106, 7}},
    {{0, 0},
     {113, 16},
     {129, 16},
     {145, 16},
     {161, 16},
     {177, 16},
     {193, 16},
     {0, 0},
     {0, 0},
     {209, 16},
     {225, 16}},
    {{0, 0}, {241, 2}},
};
// As in the hair table, professions left out of a row are zero-filled and so have an empty list.
// Offsets run on from list to list, so lengthening one shifts all later ones: 88 + 7 gives the 95
// at which race 2 starts.
static const ConstColorList s_skinInfo[4][CHAR_PROFESSIONS] = {
    {{0, 0}, {0, 8}, {8, 7}, {15, 7}, {22, 7}, {29, 6}, {35, 9}},
    {{0, 0}, {44, 7}, {51, 7}, {58, 6}, {64, 6}, {70, 6}, {76, 6}, {82, 6}, {88, 7}},
    {{0, 0},
     {95, 8},
     {103, 8},
     {111, 8},
     {119, 8},
     {127, 8},
     {135, 8},
     {0, 0},
     {0, 0},
     {143, 8},
     {151, 8}},
    {{0, 0}, {159, 2}},
};

static const uint8_t* ConstColorListGet(const ConstColorList (&s_colorInfo)[4][CHAR_PROFESSIONS],
                                        const uint8_t* records, unsigned race, unsigned profession,
                                        unsigned* count)
{
    ASSERT_MSG(race < arrsize(s_colorInfo), "race < arrsize(s_colorInfo)");
    ASSERT_MSG(profession < arrsize(s_colorInfo[0]), "profession < arrsize(s_colorInfo[0])");
    ASSERT(count);
    const ConstColorList& list = s_colorInfo[race][profession];
    *count = list.count;
    // An empty list still yields a pointer, to record 0, so callers must go by the count. Race 1,
    // profession 2 of the skin table has offset 51, which is byte 255, and 7 records.
    return records + size_t(list.offset) * 5;
}

const uint8_t* ConstColorHairGetInfo(unsigned race, unsigned sex, unsigned profession,
                                     unsigned* count)
{
    // One offset table serves both sexes, so the two record arrays must keep the same list layout.
    return ConstColorListGet(s_hairInfo, s_hairColor[sex ? 1 : 0][0], race, profession, count);
}

const uint8_t* ConstColorSkinGetInfo(unsigned race, unsigned sex, unsigned profession,
                                     unsigned* count)
{
    return ConstColorListGet(s_skinInfo, s_skinColor[sex ? 1 : 0][0], race, profession, count);
}

uint32_t ConstColorHairGetFlags(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_hairFlags), "index < arrsize(s_flags)");
    return s_hairFlags[index];
}

uint32_t ConstColorSkinGetFlags(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_skinFlags), "index < arrsize(s_flags)");
    return s_skinFlags[index];
}

//============================================================================
// Team and guild colours
//============================================================================

namespace {

// Row 0 belongs to team id 1. The adjust values stand in the order that ConstColorDecodeAdjust
// writes.
struct ConstTeamColor
{
    uint32_t color;
    uint32_t light;
    uint32_t text;
    float adjust[CONST_COLOR_ADJUST_VALUES];
};

struct ConstGuildColor
{
    float values[4]; // adjustment values 1 to 4
    float low, high; // range of value 0
};

} // namespace

static const ConstTeamColor s_teamColor[COLOR_COUNT_TEAM] = {
    {0xFF0000FF, 0xFF99CCFF, 2174, {0, 1, 3.89f, 0.59f, 1}},
    {0xFFFF0000, 0xFFFF9999, 2175, {0, 1, 0, 1.01f, 1}},
    {0xFFFFFF00, 0xFFFFFF99, 2176, {0, 1, 1.05f, 1.18f, 1.08f}},
    {0xFF00FFFF, 0xFF99FFFF, 2177, {0, 1, 3.0f, 0.73f, 1}},
    {0xFFFF00FF, 0xFFFF99FF, 2178, {0, 1, 4.68f, 0.66f, 1.09f}},
    {0xFF00FF00, 0xFF99FF99, 2179, {0, 1, 1.89f, 0.73f, 1}},
    {0xFF606060, 0xFFCCCCCC, 2180, {0, 1, 0, 0, 1}},
};

static const ConstGuildColor s_guildColor[COLOR_COUNT_GUILD] = {
    {{1, 0, 1, 1}, -0.4f, 0.4f},
    {{1, 0.6f, 1, 1}, -0.1f, 0.3f},
    {{1, 0.73f, 0.8f, 0.7f}, -0.15f, 0.3f},
    {{1, 0.96f, 1, 0.5f}, -0.1f, 0.7f},
    {{1, 1.41f, 1, 0.2f}, -1.0f, 0.1f},
    {{1, 1.8f, 0.6f, 1}, -0.1f, 0.3f},
    {{1, 0.9f, 1, 1}, 0.1f, 0.5f},
    {{1, 2.78f, 0.8f, 0.8f}, -0.1f, 0.35f},
    {{1, 4.16f, 1, 1}, -0.3f, 0.3f},
    {{1, 3.84f, 0.9f, 0.8f}, -0.5f, 0.0f},
    {{1, 3.42f, 1, 1}, -0.1f, 0.6f},
    {{1, 5.32f, 0.8f, 0.4f}, -0.3f, 0.3f},
    {{1, 4.83f, 0.8f, 0.69f}, -0.1f, 0.5f},
    {{1, 5.55f, 1, 0.15f}, -0.4f, 0.7f},
    {{1, 5.9f, 0.8f, 0.6f}, -0.05f, 0.5f},
    {{1, 0, 0, 1}, -0.2f, 0.6f},
};

static const ConstTeamColor& ConstColorTeam(unsigned colorId)
{
    ASSERT_MSG(colorId, "colorId");
    // Id 0 is no team, and the subtraction would wrap it to a huge index, hence the assert. Ids
    // past the table share its last row: 12 is cut to 7 and reads row 6.
    return s_teamColor[std::min(colorId, COLOR_COUNT_TEAM) - 1];
}

void ConstColorTeamGet(uint32_t* out, unsigned colorId)
{
    ASSERT(out);
    *out = ConstColorTeam(colorId).color;
}

void ConstColorTeamGetAlt(uint32_t* out, unsigned colorId)
{
    ASSERT(out);
    *out = ConstColorTeam(colorId).light;
}

uint32_t ConstColorTeamGetText(unsigned colorId)
{
    return ConstColorTeam(colorId).text;
}

const float* ConstColorTeamGetAdjust(unsigned colorId)
{
    return ConstColorTeam(colorId).adjust;
}

uint8_t ConstColorGuildPack(const ConstColorGuild& colorGuild)
{
    ASSERT_MSG(colorGuild.colorId < COLOR_COUNT_GUILD, "colorGuild.colorId < COLOR_COUNT_GUILD");
    ASSERT_MSG(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS,
               "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    // Both parts have 16 steps, so a pair fills the byte exactly: colour 3 with brightness 5 packs
    // to 3 * 16 + 5 = 53, which ConstColorGuildUnpack splits back into 3 and 5.
    return uint8_t(colorGuild.colorId * COLOR_COUNT_GUILD_BRIGHTNESS + colorGuild.brightness);
}

ConstColorGuild ConstColorGuildUnpack(unsigned packed)
{
    ASSERT_MSG(packed < 256, "packed < 256");
    return {packed / COLOR_COUNT_GUILD_BRIGHTNESS, packed % COLOR_COUNT_GUILD_BRIGHTNESS};
}

void ConstColorGuildGetAdjust(const ConstColorGuild& color, float* result)
{
    ASSERT_MSG(color.colorId < COLOR_COUNT_GUILD, "color.colorId < COLOR_COUNT_GUILD");
    ASSERT_MSG(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS,
               "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    ASSERT_MSG(result, "result");
    const ConstGuildColor& row = s_guildColor[color.colorId];
    // Brightness moves only value 0, in a straight line from low at 0 to high at 15, the highest
    // brightness. Colour 0 at brightness 5 gives -0.4 + 5/15 * 0.8, about -0.133.
    result[0] = row.low + (float(color.brightness) / 15.0f) * (row.high - row.low);
    for (unsigned i = 0; i < 4; ++i)
        result[i + 1] = row.values[i];
}

void ConstColorGuildUnpackAdjust(unsigned packed, float* result)
{
    ConstColorGuildGetAdjust(ConstColorGuildUnpack(packed), result);
}

//============================================================================
// Item colours and dyes
//============================================================================

const uint8_t* ConstItemGetColorMaterial(unsigned color, unsigned material)
{
    ASSERT_MSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    ASSERT_MSG(material < ITEM_MATERIALS, "material < ITEM_MATERIALS");
    return s_itemColorMaterial[color][material];
}

static const uint32_t s_dyeChoice[] = {9, 2, 3, 4, 5, 6, 7, 8};

uint32_t ConstItemColorGetChoice(unsigned index)
{
    // No entry of the table is 0, so a result of 0 marks the end of the choices.
    return index < arrsize(s_dyeChoice) ? s_dyeChoice[index] : 0;
}

// The neutral word depends on the form: 0 means undyed in the colour form, but in the channel form
// 0 would set each value to its low bound.
bool ConstItemColorIsIdentity(uint32_t dye, uint32_t itemFlags)
{
    if (itemFlags & ITEM_FLAG_DYE_COLORS)
        return dye == ITEM_COLOR_IDENTITY;
    return dye == ITEM_COLOR_CHANNEL_IDENTITY;
}

namespace {

// One adjustment value of the channel form of a dye word.
struct ConstDyeChannel
{
    unsigned shift;
    unsigned bits;
    float low;
    float high;
};

// The fields fill the low 16 bits without a gap or overlap. The rows must stay in the order of the
// adjustment values, because the row index is also the index of the output value.
const ConstDyeChannel s_dyeChannel[CONST_COLOR_ADJUST_VALUES] = {
    {14, 2, -0.25f, 0.0f}, {12, 2, 0.5f, 1.25f}, {7, 5, 0.0f, 6.283185f},
    {2, 5, 0.0f, 2.214f},  {0, 2, 1.0f, 1.3f},
};

} // namespace

static float s_dyeStep[CONST_COLOR_ADJUST_VALUES];

static bool ConstColorInit()
{
    for (unsigned i = 0; i < CONST_COLOR_ADJUST_VALUES; ++i) {
        const ConstDyeChannel& channel = s_dyeChannel[i];
        // Dividing by the highest field value, not by the number of field values, makes the top
        // field land on high: value 1 has the step 0.75 / 3 = 0.25 and so takes 0.5, 0.75, 1.0 or
        // 1.25.
        s_dyeStep[i] = (channel.high - channel.low) / float((1u << channel.bits) - 1);
    }
    return true;
}

// The initialiser exists to fill s_dyeStep at start-up. Until it has run the steps are zero and
// fields decode to their low bounds, so channel dyes must not be decoded from static initialisers
// that may run earlier.
static const bool s_colorInit = ConstColorInit();

void ConstItemColorBlend(uint32_t dye, unsigned material, float* values)
{
    // Callers must deal with the undyed case beforehand, for instance through
    // ConstItemColorIsIdentity.
    ASSERT_MSG(dye != ITEM_COLOR_IDENTITY, "packed != ITEM_COLOR_IDENTITY");
    ASSERT(values);
    if (material >= ITEM_MATERIALS)
        material = 1;
    // A single colour in the lowest nibble uses its record unchanged. The same colour in a higher
    // nibble, such as 0x30, goes through the blend below and picks up its small increases.
    if (dye < ITEM_COLORS) {
        ConstColorDecodeAdjust(s_itemColorMaterial[dye][material], values);
        return;
    }
    // Colours 14 and 15 do not exist: as single words they count as no colour.
    uint8_t colors[4][3];
    unsigned colorCount = 0;
    unsigned sum0 = 0, sum1 = 0;
    // At most four nibbles are visited, so colors cannot overflow. Empty nibbles are skipped and
    // repeated ones count again: 0x0232 weighs colour 2 twice and colour 3 once.
    for (uint32_t rest = dye & 0xFFFF; rest; rest >>= 4) {
        const unsigned nibble = rest & 15;
        if (nibble < 1 || nibble >= ITEM_COLORS)
            continue;
        ASSERT_MSG(colorCount < arrsize(colors), "colorCount < arrsize(colors)");
        const uint8_t* record = s_itemColorMaterial[nibble][material];
        // Bytes 0 and 1 are not part of the RGB colour, so they are averaged on their own.
        sum0 += record[0];
        sum1 += record[1];
        ConstColorAdjustToRgb(record, colors[colorCount++]);
    }
    if (!colorCount) {
        // Nothing to blend: no recolouring.
        static const uint8_t s_neutral[5] = {128, 64, 0, 64, 128};
        ConstColorDecodeAdjust(s_neutral, values);
        return;
    }
    uint8_t average[3];
    ColorAverageInverted(colorCount, colors[0], average);
    float h, s, l;
    ColorRgbToHsl(float(average[2]) / 255.0f, float(average[1]) / 255.0f,
                  float(average[0]) / 255.0f, &h, &s, &l);
    // The average is packed back into a record so that one decoder serves all cases. Byte 1 gains
    // 10: 64 and 70 average to 67 and become 77, a factor of about 1.2; the average must stay at
    // or below 245 to fit the byte. Saturation gains 0.1 before scaling, so 1.0 gives 70 and 0
    // gives 6.
    const uint8_t record[5] = {
        uint8_t(sum0 / colorCount),   uint8_t(10 + sum1 / colorCount),
        ConstColorToByte(h * 255.0f), ConstColorToByte((s + 0.1f) * 255.0f * 0.25f),
        ConstColorToByte(l * 255.0f),
    };
    ConstColorDecodeAdjust(record, values);
}

void ConstItemColorDecode(uint32_t dye, uint32_t itemFlags, unsigned material, float* values)
{
    (void)s_colorInit;
    ASSERT(values);
    if (itemFlags & ITEM_FLAG_DYE_COLORS) {
        ConstItemColorBlend(dye, material, values);
        return;
    }
    for (unsigned i = 0; i < CONST_COLOR_ADJUST_VALUES; ++i) {
        const ConstDyeChannel& channel = s_dyeChannel[i];
        // ITEM_COLOR_CHANNEL_IDENTITY shows the scheme: 57400 holds the fields 3, 2, 0, 14 and 0,
        // which decode to 0, 1, 0, about 1 and 1.
        const uint32_t field = (dye >> channel.shift) & ((1u << channel.bits) - 1);
        values[i] = channel.low + float(field) * s_dyeStep[i];
    }
}

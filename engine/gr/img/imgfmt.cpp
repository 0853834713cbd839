/*
 * Answers questions about a pixel format by indexing two parallel constant tables, one of layouts
 * and one of class flags, with the format number. Bit positions of channels are not stored: the
 * masks and the pixel conversion both derive them by adding up the widths from c0 upwards, so
 * changing one width moves the channels after it. Conversion goes through four 8-bit channels,
 * widened from the source and then narrowed into the destination.
 */
#include "engine/gr/img/imgfmt.h"

#include "base/rtl/rtlcore.h"
#include "engine/gr/img/imgprec.h"

// The start-up check of the precision table sits beside the table; the
// formats refer to it so that it is in every program that uses them.
extern const uint8_t g_imgPrecAnchor;

namespace {

// Nothing reads this pointer; the attribute stops the compiler from dropping it, and with it the
// reference that the link depends on.
[[gnu::used]] const void* const s_precCheck = &g_imgPrecAnchor;

struct FormatInfo
{
    const char16_t* name;
    uint32_t bitCount;
    uint32_t alphaBits;
    // A width of 0 marks an absent channel, which a conversion reads as 255. All four are 0 for
    // formats that are not packed pixels, except "R 32F".
    uint8_t width[4]; // c0 to c3
};

const FormatInfo s_formats[GR_FORMATS] = {
    {u"ARGB 8888", 32, 8, {8, 8, 8, 8}}, {u"XRGB 8888", 32, 8, {8, 8, 8, 0}},
    {u"ARGB 4444", 16, 4, {4, 4, 4, 4}}, {u"ARGB 1555", 16, 1, {5, 5, 5, 1}},
    {u"RGB 888", 24, 0, {8, 8, 8, 0}},   {u"RGB 565", 16, 0, {5, 6, 5, 0}},
    {u"RGB 555", 16, 0, {5, 5, 5, 0}},   {u"R 32F", 32, 0, {0, 0, 32, 0}},
    {u"AL 88", 16, 8, {0, 0, 8, 8}},     {u"AL 44", 8, 4, {0, 0, 4, 4}},
    {u"AL 8", 8, 8, {0, 0, 8, 0}},       {u"L 8", 8, 0, {0, 0, 8, 0}},
    {u"A 8", 8, 8, {0, 0, 0, 8}},        {u"P 8", 8, 1, {0, 0, 0, 0}},
    {u"VU 88", 16, 0, {0, 0, 0, 0}},     {u"DXT1", 4, 1, {0, 0, 0, 0}},
    {u"DXT2", 8, 4, {0, 0, 0, 0}},       {u"DXT3", 8, 4, {0, 0, 0, 0}},
    {u"DXT4", 8, 4, {0, 0, 0, 0}},       {u"DXT5", 8, 4, {0, 0, 0, 0}},
    {u"DXTA", 4, 4, {0, 0, 0, 0}},       {u"DXTL", 8, 0, {0, 0, 0, 0}},
    {u"DXTN", 8, 0, {0, 0, 0, 0}},
};

// Indexed like s_formats, so a new format needs an entry at the same place in both. For example
// 0x0B2 is 0x080 + 0x020 + 0x010 + 0x002: several alpha levels, alpha, colour, packed colour.
const uint32_t s_flags[GR_FORMATS] = {
    0x0B2, 0x012, 0x0B2, 0x072, 0x012, 0x012, 0x012, 0x100, 0x1A4, 0x1A4, 0x1A4, 0x104,
    0x0A2, 0x078, 0x400, 0x071, 0x0B1, 0x0B1, 0x0B1, 0x0B1, 0x0A1, 0x011, 0x201,
};

const uint32_t PACKED = IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE;

// Segment of g_imgPrecTable that widens a channel of this width to 8 bits,
// and the one that narrows 8 bits to it (4, 5 and 6 bits).
uint32_t WidenSegment(uint32_t width)
{
    // Widths other than 4 and 5 fall to the 6-bit segment, so the caller must handle 0, 1 and 8
    // first.
    return width == 4 ? IMG_PREC_UP_8_4 : width == 5 ? IMG_PREC_UP_8_5 : IMG_PREC_UP_8_6;
}
uint32_t NarrowSegment(uint32_t width)
{
    return width == 4 ? IMG_PREC_DN_4_8 : width == 5 ? IMG_PREC_DN_5_8 : IMG_PREC_DN_6_8;
}

} // namespace

uint32_t ImgFmtClassify(uint32_t format)
{
    ASSERT(format < GR_FORMATS);
    return s_flags[format];
}

uint32_t ImgFmtGetBitCount(uint32_t format)
{
    ASSERT(format < GR_FORMATS);
    return s_formats[format].bitCount;
}

uint32_t ImgFmtGetAlphaBits(uint32_t format)
{
    ASSERT(format < GR_FORMATS);
    return s_formats[format].alphaBits;
}

ImgDims* ImgFmtGetBlockSize(ImgDims* blockSize, uint32_t format)
{
    ASSERT(format < GR_FORMATS);
    blockSize->x = blockSize->y = (s_flags[format] & IMG_FMT_COMPRESSED) ? 4 : 1;
    return blockSize;
}

ImgMasks* ImgFmtGetMasks(ImgMasks* masks, uint32_t format)
{
    ASSERT(format < GR_FORMATS);
    // Both masks cover the same byte, which widths laid end to end cannot express. The second one
    // also tells "AL 8" from "L 8" in a search by masks.
    if (format == GR_FORMAT_AL8) {
        *masks = {{0, 0, 0xFF, 0xFF}};
        return masks;
    }
    if (format == GR_FORMAT_VU88) {
        *masks = {{0, 0xFF00, 0xFF, 0}};
        return masks;
    }
    uint32_t shift = 0;
    for (unsigned k = 0; k < 4; ++k) {
        uint32_t w = s_formats[format].width[k];
        // The test against 32 keeps the shift defined for "R 32F", which gets no mask. Widths 5,
        // 6, 5, 0 give 0x1F, 0x7E0, 0xF800 and 0.
        masks->mask[k] = (w && w < 32) ? ((1u << w) - 1) << shift : 0;
        shift += w;
    }
    return masks;
}

uint32_t ImgFmtFindByMasks(const ImgMasks& masks, uint32_t luminance)
{
    const uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        if (!(s_flags[format] & wanted))
            continue;
        ImgMasks m;
        ImgFmtGetMasks(&m, format);
        // "XRGB 8888" and "RGB 888" have equal masks, so the ascending search returns the 32-bit
        // one.
        if (ImgMasksEqual(m, masks))
            return format;
    }
    return GR_FORMATS;
}

const char16_t* ImgFmtGetName(uint32_t format)
{
    ASSERT(format < GR_FORMATS);
    return s_formats[format].name;
}

uint32_t ImgFmtConvertPixel(uint32_t destFormat, uint32_t sourceFormat, uint32_t value)
{
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));
    ASSERT(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));

    // Widen every source channel to 8 bits (c0 to c3).
    uint32_t c[4];
    const FormatInfo& src = s_formats[sourceFormat];
    uint32_t shift = 0;
    for (unsigned k = 0; k < 4; ++k) {
        uint32_t w = src.width[k];
        uint32_t field = w ? (value >> shift) & ((1u << w) - 1) : 0;
        if (!w)
            c[k] = 255;
        else if (w == 1)
            c[k] = field ? 255 : 0;
        else if (w == 8)
            c[k] = field;
        else
            c[k] = g_imgPrecTable[WidenSegment(w) + field];
        shift += w;
    }
    // The table gives "AL 8" a width for c2 alone, so c3 holds the default 255 until the shared
    // byte is copied here.
    if (sourceFormat == GR_FORMAT_AL8)
        c[3] = c[2];

    const bool srcLum = s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE;
    const bool dstLum = s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE;
    if (srcLum && !dstLum) {
        c[0] = c[1] = c[2];
    } else if (!srcLum && dstLum) {
        // An unweighted mean, rounded down: channels 255, 0, 0 become 85.
        c[0] = c[1] = c[2] = (c[0] + c[1] + c[2]) / 3;
    }

    // Narrow into the destination's channels.
    const FormatInfo& dst = s_formats[destFormat];
    uint32_t result = 0;
    shift = 0;
    for (unsigned k = 0; k < 4; ++k) {
        uint32_t w = dst.width[k], v = c[k], field;
        if (!w)
            continue;
        // One-bit channels split at the middle: 127 gives 0 and 128 gives 1.
        if (w == 1)
            field = v >> 7;
        else if (w == 8)
            field = v;
        else
            field = g_imgPrecTable[NarrowSegment(w) + v];
        result |= field << shift;
        shift += w;
    }
    return result;
}

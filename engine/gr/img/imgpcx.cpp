/*
 * Recognises, decodes and encodes run-length coded PCX images held in memory, and can also hand
 * out a level's bare pixels. ImgPcxProbe settles the format and dimensions from the header;
 * ImgPcxRead takes them as given and repeats almost none of the checks, so it needs data the probe
 * has accepted. A file row is stored plane by plane, red first, while pixels in memory are
 * interleaved with blue first, and reader and writer map planes to bytes by the same rule. No
 * state is kept between calls.
 */
#include "engine/gr/img/imgpcx.h"

#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgrtl.h"

namespace {

const uint8_t PCX_MANUFACTURER = 10;
const uint8_t PCX_VERSION = 5;
const uint8_t PCX_ENCODING_RLE = 1;
const uint8_t PCX_PALETTE_SIGNATURE = 12;
const uint32_t PCX_PALETTE_INFO_COLOR = 1;
const uint32_t PCX_PALETTE_INFO_GREY = 2;
// The low six bits of a run byte hold the count, so 63 is the longest run: 0xC0 + 63 = 0xFF.
const uint32_t PCX_RUN_MAX = 63;
const uint32_t PCX_RUN_FLAG = 0xC0;

// Header fields.
const uint32_t PCX_OFS_MANUFACTURER = 0;
const uint32_t PCX_OFS_VERSION = 1;
const uint32_t PCX_OFS_ENCODING = 2;
const uint32_t PCX_OFS_BITS = 3;
const uint32_t PCX_OFS_XMIN = 4;
const uint32_t PCX_OFS_YMIN = 6;
const uint32_t PCX_OFS_XMAX = 8;
const uint32_t PCX_OFS_YMAX = 10;
const uint32_t PCX_OFS_HRES = 12;
const uint32_t PCX_OFS_VRES = 14;
const uint32_t PCX_OFS_PALETTE16 = 16;
const uint32_t PCX_OFS_RESERVED = 64;
const uint32_t PCX_OFS_PLANES = 65;
const uint32_t PCX_OFS_BYTES_PER_LINE = 66;
const uint32_t PCX_OFS_PALETTE_INFO = 68;

} // namespace

bool ImgPcxProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount)
{
    if (byteCount < PCX_HEADER_BYTES)
        return false;
    if (data[PCX_OFS_MANUFACTURER] != PCX_MANUFACTURER || data[PCX_OFS_VERSION] < PCX_VERSION ||
        data[PCX_OFS_ENCODING] != PCX_ENCODING_RLE || data[PCX_OFS_BITS] != 8 ||
        data[PCX_OFS_RESERVED] != 0)
        return false;
    const uint32_t xmin = ImgLoadLe16(data + PCX_OFS_XMIN), ymin = ImgLoadLe16(data + PCX_OFS_YMIN);
    const uint32_t xmax = ImgLoadLe16(data + PCX_OFS_XMAX), ymax = ImgLoadLe16(data + PCX_OFS_YMAX);
    if (xmax < xmin || ymax < ymin)
        return false;
    // Both corners are inclusive, hence the + 1: xmin 0 and xmax 639 give a width of 640.
    const ImgDims d = {xmax - xmin + 1, ymax - ymin + 1};
    const uint32_t planes = data[PCX_OFS_PLANES];
    const uint32_t paletteInfo = ImgLoadLe16(data + PCX_OFS_PALETTE_INFO);
    // The line length must equal the width, so files with padded lines are refused and the reader
    // has no padding to skip. The field has 16 bits, so a width of 65,536 fails here too.
    if ((planes != 1 && planes != 3) || ImgLoadLe16(data + PCX_OFS_BYTES_PER_LINE) != d.x ||
        (paletteInfo != PCX_PALETTE_INFO_COLOR && paletteInfo != PCX_PALETTE_INFO_GREY))
        return false;
    uint32_t f;
    // Only a lower bound: a coded plane row takes at least one byte, so 3 planes of 100 rows need
    // 128 + 300 = 428 bytes.
    uint64_t minBytes = PCX_HEADER_BYTES + uint64_t(planes) * d.y;
    if (planes == 3) {
        f = GR_FORMAT_RGB888;
    } else if (paletteInfo == PCX_PALETTE_INFO_GREY) {
        f = GR_FORMAT_L8;
    } else {
        // The size test comes first so that byteCount - PCX_PALETTE_BYTES cannot wrap.
        if (byteCount < PCX_HEADER_BYTES + PCX_PALETTE_BYTES ||
            data[byteCount - PCX_PALETTE_BYTES] != PCX_PALETTE_SIGNATURE)
            return false;
        f = GR_FORMAT_P8;
        minBytes += PCX_PALETTE_BYTES;
    }
    if (byteCount < minBytes)
        return false;
    *format = f;
    *dims = d;
    *levelCount = 1;
    return true;
}

uint32_t ImgPcxRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette)
{
    ASSERT_MSG(levelCount == 1, "levels == 1");
    const uint32_t planes = format == GR_FORMAT_RGB888 ? 3 : 1;
    // Leaves the palette out of the coded data, so its bytes cannot be decoded as pixels when the
    // rows run short.
    const uint32_t end = format == GR_FORMAT_P8 ? byteCount - PCX_PALETTE_BYTES : byteCount;
    uint64_t src = PCX_HEADER_BYTES;
    // The 0 returned past the end is below the run flag and so counts as one literal pixel; x
    // still advances and the row loop ends on truncated data.
    auto next = [&]() -> uint32_t { return src < end ? data[src++] : (src++, 0u); };
    uint8_t* row = levelBits[0];
    for (uint32_t y = 0; y < dims.y; ++y, row += size_t(dims.x) * planes)
        for (uint32_t p = 0; p < planes; ++p) {
            // Plane 0 (red) fills byte 2 of each pixel, plane 1 byte 1 and plane 2 byte 0.
            uint8_t* out = row + (planes == 3 ? 2 - p : 0);
            for (uint32_t x = 0; x < dims.x;) {
                uint32_t b = next(), count = 1;
                if (b >= PCX_RUN_FLAG) {
                    // The bytes 0xC5 0x07 give five pixels of 7, while 0x40 is itself one pixel. A
                    // count of 0 (0xC0) uses up two bytes and writes nothing.
                    count = b & PCX_RUN_MAX;
                    b = next();
                }
                // A run ends with its plane's row.
                for (; count && x < dims.x; --count, ++x)
                    out[size_t(x) * planes] = uint8_t(b);
            }
            // Past the end every byte reads as 0; keep the position bounded.
            if (src > end)
                src = end;
        }
    if (format == GR_FORMAT_P8 && palette) {
        const uint8_t* pal = data + byteCount - PCX_PALETTE_BYTES;
        ASSERT_MSG(pal[0] == PCX_PALETTE_SIGNATURE, "footer.signature2 == SIGNATURE2");
        // Colour i starts at byte 1 + 3i, after the signature: colour 2 is bytes 7, 8 and 9.
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000 | (uint32_t(pal[1 + 3 * i]) << 16) |
                         (uint32_t(pal[2 + 3 * i]) << 8) | pal[3 + 3 * i];
    }
    return 0;
}

bool ImgPcxWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    if (levelCount != 1 ||
        (format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 && format != GR_FORMAT_P8))
        return false;
    // The header holds the last column and row and the line length in 16 bits.
    if (!dims.x || !dims.y || dims.x >= 0x10000 || dims.y >= 0x10000)
        return false;
    const uint32_t planes = format == GR_FORMAT_RGB888 ? 3 : 1;
    const uint64_t pixelBytes = uint64_t(dims.x) * dims.y * planes;
    // No pixel codes to more than two bytes, the cost of a lone value of 0xC0 or above. The sum is
    // 64-bit because the largest dimensions allowed overflow 32 bits.
    const uint64_t worst = PCX_HEADER_BYTES + 2 * pixelBytes + PCX_PALETTE_BYTES;
    if (worst > MAX_ALLOC)
        return false;
    outBytes->SetCount(uint32_t(worst));
    uint8_t* out = outBytes->Ptr();
    MemZero(out, PCX_HEADER_BYTES);
    out[PCX_OFS_MANUFACTURER] = PCX_MANUFACTURER;
    out[PCX_OFS_VERSION] = PCX_VERSION;
    out[PCX_OFS_ENCODING] = PCX_ENCODING_RLE;
    out[PCX_OFS_BITS] = 8;
    // The first column and row stay 0 from the clearing above, so the last ones are the size less
    // 1.
    ImgStoreLe16(out + PCX_OFS_XMAX, dims.x - 1);
    ImgStoreLe16(out + PCX_OFS_YMAX, dims.y - 1);
    ImgStoreLe16(out + PCX_OFS_HRES, 72);
    ImgStoreLe16(out + PCX_OFS_VRES, 72);
    out[PCX_OFS_PLANES] = uint8_t(planes);
    ImgStoreLe16(out + PCX_OFS_BYTES_PER_LINE, dims.x);
    ImgStoreLe16(out + PCX_OFS_PALETTE_INFO,
                 format == GR_FORMAT_L8 ? PCX_PALETTE_INFO_GREY : PCX_PALETTE_INFO_COLOR);

    size_t pos = PCX_HEADER_BYTES;
    const uint8_t* row = levelBits[0];
    for (uint32_t y = 0; y < dims.y; ++y, row += size_t(dims.x) * planes)
        for (uint32_t p = 0; p < planes; ++p) {
            const uint8_t* in = row + (planes == 3 ? 2 - p : 0);
            for (uint32_t x = 0; x < dims.x;) {
                const uint8_t v = in[size_t(x) * planes];
                uint32_t run = 1;
                // A run must stop at the end of its plane's row, because the reader drops whatever
                // is left of it there.
                while (run < PCX_RUN_MAX && x + run < dims.x && in[size_t(x + run) * planes] == v)
                    ++run;
                // A lone value of 0xC0 or more would be taken for a run header, so it is written
                // as a run of one: 0xC8 becomes 0xC1 0xC8.
                if (run > 1 || v >= PCX_RUN_FLAG)
                    out[pos++] = uint8_t(PCX_RUN_FLAG + run);
                out[pos++] = v;
                x += run;
            }
        }

    // Grey images get the trailer too, as a ramp in which entry 200 is 0xC8C8C8. Signature and
    // colours make 1 + 3 x 256 = 769 bytes, so the probe finds the signature by counting back from
    // the end.
    if (planes == 1) {
        ASSERT(format != GR_FORMAT_P8 || palette);
        out[pos++] = PCX_PALETTE_SIGNATURE;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t c = format == GR_FORMAT_P8 ? palette[i] : i * 0x010101u;
            uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
            MemCopy(out + pos, rgb, 3);
            // The last 16 colours also fill header bytes 16 to 63, ending just before the reserved
            // byte 64.
            if (i >= 240)
                MemCopy(out + PCX_OFS_PALETTE16 + 3 * (i - 240), rgb, 3);
            pos += 3;
        }
    }
    outBytes->Truncate(uint32_t(pos));
    return true;
}

bool ImgRawWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    (void)palette;
    // The output has no place for a palette, so paletted pixels would lose their colours.
    if (levelCount != 1 || (ImgFmtClassify(format) & IMG_FMT_PALETTED))
        return false;
    // Plain formats give width x height x bytes a pixel; compressed ones
    // their whole blocks.
    ImgDims blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    const uint64_t bytes = ImgCalcLevelSize64(ImgFmtGetBitCount(format), blockSize, dims, 0);
    if (bytes > MAX_ALLOC)
        return false;
    outBytes->Assign(levelBits[0], uint32_t(bytes));
    return true;
}

/*
 * Reads and writes Windows bitmaps of 8, 16, 24 and 32 bits, with a coder and a decoder for 8-bit
 * run-length data. ImgBmpProbe and ImgBmpRead both go through BmpParse, which checks the headers,
 * picks the pixel format and finds the palette and the pixels. A caller probes first and then
 * reads with the same format and size, since the reader asserts that they match. Bitmap rows
 * normally run bottom up and are padded to 4 bytes, while a level here is top down without
 * padding, so both directions flip the rows. The writer keeps run-length data only when it makes
 * the file smaller.
 */
#include "engine/gr/img/imgbmp.h"

#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgrtl.h"

namespace {

const uint32_t BMP_SIGNATURE = 0x4D42; // "BM"
const uint32_t BI_RGB = 0;
const uint32_t BI_RLE8 = 1;
const uint32_t BI_BITFIELDS = 3;
const uint32_t BMP_MASK_BYTES = 12;
// 256 entries of 4 bytes: blue, green, red and one that carries no colour.
const uint32_t BMP_TABLE_BYTES = 1024;
// The alpha mask fills bytes 66 to 69 of the file; a header that starts at 14 covers them once it
// is 56 bytes long, as 14 + 56 = 70.
const uint32_t BMP_ALPHA_MASK_HEADER_BYTES = 56;
// The shortest header that still holds the bit count, whose last byte is 29: 14 + 16 = 30. The old
// 12-byte header with 16-bit sizes is thereby refused.
const uint32_t BMP_MIN_HEADER_BYTES = 16;

// Field offsets from the start of the file.
const uint32_t BMP_OFS_FILE_SIZE = 2;
const uint32_t BMP_OFS_RESERVED = 6;
const uint32_t BMP_OFS_DATA = 10;
const uint32_t BMP_OFS_HEADER_SIZE = 14;
const uint32_t BMP_OFS_WIDTH = 18;
const uint32_t BMP_OFS_HEIGHT = 22;
const uint32_t BMP_OFS_PLANES = 26;
const uint32_t BMP_OFS_BIT_COUNT = 28;
const uint32_t BMP_OFS_COMPRESSION = 30;
const uint32_t BMP_OFS_IMAGE_SIZE = 34;
const uint32_t BMP_OFS_COLORS_USED = 46;
const uint32_t BMP_OFS_COLORS_IMPORTANT = 50;
const uint32_t BMP_OFS_MASKS = 54; // red, green, blue, then alpha at 66

// RLE8 escapes (a count of 0 followed by one of these).
const uint32_t RLE8_END_OF_LINE = 0;
const uint32_t RLE8_END_OF_BITMAP = 1;
const uint32_t RLE8_DELTA = 2;
const uint32_t RLE8_RUN_MAX = 255;
// The largest even count that fits a byte, so a full group needs no padding byte.
const uint32_t RLE8_GROUP_MAX = 254;
// A run costs 2 bytes but also breaks up the literal group around it, so shorter runs stay in the
// group.
const uint32_t RLE8_RUN_MIN = 4;
// The palette index for pixels that an end of line or end of bitmap leaves uncovered; those jumped
// over by a delta get 0.
const uint8_t RLE8_UNWRITTEN = 255;

// What the probe learns and the reader uses.
struct BmpInfo
{
    uint32_t headerBytes;
    uint32_t compression; // BI_RGB for headers shorter than 40 bytes
    uint32_t bitCount;
    uint32_t dataOffset;
    uint32_t format;
    ImgDims dims;
    // Set for a negative height in the file; dims holds the height without its sign.
    bool topDown;
    uint64_t rowBytes;   // a file row, padded to 4 bytes
    uint32_t tableStart; // first byte after the headers and masks
};

// Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes.
uint64_t PaddedRow(uint32_t width, uint32_t bitCount)
{
    return ((uint64_t(width) * bitCount + 31) / 32) * 4;
}

// The checks are ordered so that an earlier test of byteCount covers the fields read after it.
// info is filled in at the very end and stays untouched when the result is false.
bool BmpParse(const uint8_t* data, uint32_t byteCount, BmpInfo* info)
{
    if (byteCount < 30 || ImgLoadLe16(data) != BMP_SIGNATURE)
        return false;
    const uint32_t headerBytes = ImgLoadLe32(data + BMP_OFS_HEADER_SIZE);
    // The sum is taken in 64 bits because a header size near 2^32 would wrap round and pass.
    if (headerBytes < BMP_MIN_HEADER_BYTES ||
        uint64_t(headerBytes) + BMP_FILE_HEADER_BYTES > byteCount)
        return false;
    const uint32_t dataOffset = ImgLoadLe32(data + BMP_OFS_DATA);
    const uint32_t bitCount = ImgLoadLe16(data + BMP_OFS_BIT_COUNT);
    // The size field has to match exactly, so extra bytes after the image are refused just as
    // missing ones are.
    if (ImgLoadLe32(data + BMP_OFS_FILE_SIZE) != byteCount ||
        ImgLoadLe32(data + BMP_OFS_RESERVED) != 0 ||
        dataOffset < uint64_t(headerBytes) + BMP_FILE_HEADER_BYTES ||
        ImgLoadLe16(data + BMP_OFS_PLANES) != 1 ||
        (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32))
        return false;
    // A shorter header ends before the compression field, and the bytes there may belong to
    // something else, so those fields count as 0.
    const bool infoHeader = headerBytes >= BMP_INFO_HEADER_BYTES;
    const uint32_t compression = infoHeader ? ImgLoadLe32(data + BMP_OFS_COMPRESSION) : BI_RGB;
    if (compression != BI_RGB && compression != BI_BITFIELDS &&
        !(compression == BI_RLE8 && bitCount == 8))
        return false;
    const uint32_t colorsUsed = infoHeader ? ImgLoadLe32(data + BMP_OFS_COLORS_USED) : 0;

    uint32_t format;
    // The three colour masks end at byte 65, so reading them takes a file of at least 66 bytes.
    if (infoHeader && compression == BI_BITFIELDS && byteCount > 65) {
        // The file lists red, green, blue, while ImgMasks runs blue, green, red, alpha; hence the
        // falling offsets.
        ImgMasks masks = {{ImgLoadLe32(data + BMP_OFS_MASKS + 8),
                           ImgLoadLe32(data + BMP_OFS_MASKS + 4), ImgLoadLe32(data + BMP_OFS_MASKS),
                           0}};
        if (headerBytes >= BMP_ALPHA_MASK_HEADER_BYTES)
            masks.mask[3] = ImgLoadLe32(data + BMP_OFS_MASKS + 12);
        // Empty masks with a colour count mean a palette image despite BI_BITFIELDS, so this is
        // settled before any search by masks.
        if (bitCount == 8 && !masks.mask[0] && !masks.mask[1] && !masks.mask[2] && !masks.mask[3] &&
            colorsUsed) {
            format = GR_FORMAT_P8;
        } else {
            // The format may be narrower than the file's pixel: 5-6-5 masks in a 32-bit file give
            // a 16-bit format, and the reader keeps the low 2 of 4 bytes. A wider one is refused,
            // as the reader would copy more than a pixel holds.
            format = ImgFmtFindByMasks(masks, 0);
            if (format == GR_FORMATS || ImgFmtGetBitCount(format) > bitCount)
                return false;
        }
    } else {
        format = bitCount == 8    ? GR_FORMAT_P8
                 : bitCount == 16 ? GR_FORMAT_RGB555
                                  : GR_FORMAT_RGB888;
    }

    // Masks follow a 40-byte header as 12 extra bytes, so the table starts at 14 + 40 + 12 = 66
    // there; longer headers are taken to contain them.
    const uint32_t tableStart =
        BMP_FILE_HEADER_BYTES + headerBytes +
        (headerBytes == BMP_INFO_HEADER_BYTES && compression == BI_BITFIELDS ? BMP_MASK_BYTES : 0);
    // The comparison with tableStart must come before the subtraction, which would wrap round
    // otherwise. A colour count of 0 passes, and the reader then goes by the space in front of the
    // pixels.
    if (format == GR_FORMAT_P8 &&
        (!infoHeader || dataOffset < tableStart || (dataOffset - tableStart) / 4 < colorsUsed))
        return false;

    // Width and height are signed; a negative height is a top-down file,
    // which cannot be compressed.
    const int32_t width = int32_t(ImgLoadLe32(data + BMP_OFS_WIDTH));
    const int32_t height = int32_t(ImgLoadLe32(data + BMP_OFS_HEIGHT));
    if (width <= 0 || height == 0 || (height < 0 && compression == BI_RLE8))
        return false;
    // Negating as unsigned also covers the lowest int32_t, whose positive value that type cannot
    // hold: -2 gives 2, and 0x80000000 gives 2147483648.
    const ImgDims dims = {uint32_t(width), height < 0 ? 0u - uint32_t(height) : uint32_t(height)};

    const uint32_t imageSize = infoHeader ? ImgLoadLe32(data + BMP_OFS_IMAGE_SIZE) : 0;
    if (uint64_t(dataOffset) + imageSize > byteCount)
        return false;
    const uint64_t rowBytes = PaddedRow(dims.x, bitCount);
    // Run-length data has no length that follows from the size of the image, so the decoder has to
    // cope with data that ends early.
    if (compression != BI_RLE8) {
        // An image size of 0 means that the file does not state it. The product fits 64 bits: at
        // most 2^31 rows of less than 2^33 bytes.
        if (imageSize && imageSize < dims.y * rowBytes)
            return false;
        // The reader needs every row, whatever the image-size field says.
        if (dataOffset + dims.y * rowBytes > byteCount)
            return false;
    }
    *info = {headerBytes, compression, bitCount, dataOffset, format,
             dims,        height < 0,  rowBytes, tableStart};
    return true;
}

} // namespace

// The outputs are set on success alone. A bitmap holds one image, hence the level count of 1.
bool ImgBmpProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount)
{
    BmpInfo info;
    if (!BmpParse(data, byteCount, &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levelCount = 1;
    return true;
}

// Parses the headers again instead of taking anything over from the probe. levelBits[0] must have
// room for dims.y rows of dims.x pixels without padding.
uint32_t ImgBmpRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette)
{
    ASSERT_MSG(levelCount == 1, "levels == 1");
    BmpInfo info;
    const bool parsed = BmpParse(data, byteCount, &info);
    ASSERT(parsed && info.format == format && info.dims.x == dims.x && info.dims.y == dims.y);
    if (palette) {
        const uint32_t gap = info.dataOffset - info.tableStart;
        // The number of entries comes from the space between table and pixels, not from the colour
        // count: a gap of 64 bytes gives 16 entries, and the remaining 240 become opaque black.
        // The fourth byte of an entry is ignored, and alpha is set to 255.
        const uint32_t entries = gap / 4 < 256 ? gap / 4 : 256;
        const uint8_t* table = data + info.tableStart;
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = i < entries ? 0xFF000000 | (uint32_t(table[4 * i + 2]) << 16) |
                                           (uint32_t(table[4 * i + 1]) << 8) | table[4 * i]
                                     : 0xFF000000;
    }
    const uint32_t destBpp = ImgFmtGetBitCount(format) / 8;
    const size_t destRow = size_t(dims.x) * destBpp;
    uint8_t* bits = levelBits[0];
    if (info.compression == BI_RLE8) {
        ASSERT_MSG(info.bitCount == 8, "sourceBpp == 1");
        ASSERT_MSG(destBpp == 1, "destBpp == 1");
        // Run-length rows run bottom up, so the decoder is given the level's last row; BmpParse
        // refuses a negative height for this compression.
        ImgBmpDecodeRle8(bits + (dims.y - 1) * destRow, data + info.dataOffset, data + byteCount,
                         dims);
        return 0;
    }
    const uint32_t sourceBpp = info.bitCount / 8;
    const uint8_t* src = data + info.dataOffset;
    for (uint32_t y = 0; y < dims.y; ++y, src += info.rowBytes) {
        // In a bottom-up file of 4 rows, file row 0 goes to level row 3.
        uint8_t* dst = bits + (info.topDown ? y : dims.y - 1 - y) * destRow;
        if (sourceBpp == destBpp) {
            MemCopy(dst, src, destRow);
            continue;
        }
        // The file's pixel is wider than the format's, so its low bytes are taken one pixel at a
        // time, such as 3 of 4 for a 32-bit file read as RGB888.
        for (uint32_t x = 0; x < dims.x; ++x)
            MemCopy(dst + size_t(x) * destBpp, src + size_t(x) * sourceBpp, destBpp);
    }
    return 0;
}

// Works on byte pairs: a nonzero count repeats its value, and a count of 0 makes the second byte
// an escape or the length of a literal group. x may rest at w, which means a full row still
// waiting for its end of line.
void ImgBmpDecodeRle8(uint8_t* destRow, const uint8_t* data, const uint8_t* dataEnd,
                      const ImgDims& dims)
{
    const uint32_t w = dims.x, h = dims.y;
    // Past the end of the data this yields 0, so a cut-off file reads as pairs of zeros. Such a
    // pair ends a line, so the loop still finishes and the missing pixels become RLE8_UNWRITTEN.
    auto next = [&]() -> uint32_t { return data < dataEnd ? *data++ : 0u; };
    // Rows go upwards from destRow, the level's last row.
    auto at = [&](uint32_t x, uint32_t y) -> uint8_t& {
        // The offsets have to be signed: with w 10, pixel (3, 1) lies at 3 - 10 = -7 from destRow.
        return destRow[ptrdiff_t(x) - ptrdiff_t(y) * ptrdiff_t(w)];
    };
    // Fills from (x, y) for count pixels, row after row, with value; a full
    // row that waits for its end of line is left first.
    auto fill = [&](uint32_t& x, uint32_t& y, uint64_t count, uint8_t value) {
        if (x == w) {
            x = 0;
            ++y;
        }
        for (; count && y < h; --count) {
            at(x, y) = value;
            if (++x == w) {
                x = 0;
                ++y;
            }
        }
    };
    uint32_t x = 0, y = 0;
    while (y < h) {
        // The two initialisers run from left to right, so count gets the first byte of the pair.
        const uint32_t count = next(), value = next();
        if (count) {
            // Pixels past a full row are dropped until its end of line.
            for (uint32_t i = 0; i < count; ++i)
                if (x < w)
                    at(x++, y) = uint8_t(value);
        } else if (value == RLE8_END_OF_LINE) {
            for (; x < w; ++x)
                at(x, y) = RLE8_UNWRITTEN;
            x = 0;
            ++y;
        } else if (value == RLE8_END_OF_BITMAP) {
            // w * h pixels are enough from any position, and fill stops by itself at row h.
            fill(x, y, uint64_t(w) * h, RLE8_UNWRITTEN);
            return;
        } else if (value == RLE8_DELTA) {
            const uint32_t dx = next(), dy = next();
            // Moving dx across and dy rows on equals dx + dy * w pixels in reading order: with w
            // 10, going from (8, 0) by 1 and 1 fills 11 pixels and ends at (9, 1).
            fill(x, y, dx + uint64_t(dy) * w, 0);
        } else {
            // value is 3 or more here, as the smaller ones are escapes. Bytes past a full row are
            // still read, or the pairs after them would be out of step.
            for (uint32_t i = 0; i < value; ++i) {
                const uint32_t v = next();
                if (x < w)
                    at(x++, y) = uint8_t(v);
            }
            // A literal group of odd length is followed by one padding byte.
            if (value & 1)
                next();
        }
        // The last row ends the image as soon as it is full.
        if (y == h - 1 && x == w)
            return;
    }
}

// Returns the number of bytes, or room + 1 when they do not fit; dest then holds an unfinished
// stream that must not be used.
uint32_t ImgBmpEncodeRle8(uint8_t* dest, const uint8_t* destEnd, const uint8_t* source,
                          const ImgDims& dims)
{
    const size_t room = size_t(destEnd - dest);
    size_t pos = 0;
    bool full = false;
    auto put = [&](uint32_t b) {
        if (pos < room)
            dest[pos] = uint8_t(b);
        else
            full = true;
        // pos goes on counting past the end without a write.
        ++pos;
    };
    const uint32_t w = dims.x;
    // Goes from the last row up, as the file wants it. The decrement in the condition leaves y as
    // the index of the row in hand, and a full buffer ends the loop after that row.
    for (uint32_t y = dims.y; y-- > 0 && !full;) {
        const uint8_t* row = source + size_t(y) * w;
        uint32_t groupStart = 0, groupCount = 0;
        auto flush = [&]() {
            // Lengths 0 to 2 after a zero byte are escapes, so one or two pending pixels go out as
            // runs of 1 instead.
            if (groupCount >= 3) {
                put(0);
                put(groupCount);
                for (uint32_t i = 0; i < groupCount; ++i)
                    put(row[groupStart + i]);
                if (groupCount & 1)
                    put(0);
            } else {
                for (uint32_t i = 0; i < groupCount; ++i) {
                    put(1);
                    put(row[groupStart + i]);
                }
            }
            groupCount = 0;
        };
        for (uint32_t x = 0; x < w;) {
            uint32_t run = 1;
            while (run < RLE8_RUN_MAX && x + run < w && row[x + run] == row[x])
                ++run;
            // A row of 5 5 5 5 7 8 9 becomes 4 5, then 0 3 7 8 9 0 with its padding byte, then the
            // end of line.
            if (run >= RLE8_RUN_MIN) {
                // The pending literals lie to the left of the run, so they must be written before
                // it.
                flush();
                put(run);
                put(row[x]);
                x += run;
                continue;
            }
            if (!groupCount)
                groupStart = x;
            ++groupCount;
            ++x;
            if (groupCount == RLE8_GROUP_MAX || x == w)
                flush();
        }
        put(0);
        // Row 0 is the last one in the file and closes the bitmap instead of a line.
        put(y ? RLE8_END_OF_LINE : RLE8_END_OF_BITMAP);
    }
    if (full || pos > room)
        return uint32_t(room + 1);
    return uint32_t(pos);
}

// Takes one level in one of five formats; outBytes is left alone when the result is false.
bool ImgBmpWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, bool rle, TArray<uint8_t>* outBytes)
{
    if (levelCount != 1)
        return false;
    // These two need masks in the file: without them BmpParse takes 16 bits for RGB555 and 32 bits
    // for RGB888.
    const bool bitFields = format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB565;
    if (!bitFields && format != GR_FORMAT_RGB888 && format != GR_FORMAT_RGB555 &&
        format != GR_FORMAT_P8)
        return false;
    const bool table = format == GR_FORMAT_P8;
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    const uint32_t headerBytes = BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES +
                                 (bitFields ? BMP_MASK_BYTES : 0) + (table ? BMP_TABLE_BYTES : 0);
    // Raw rows start at a multiple of 4: with a palette, 14 + 40 + 1024 = 1078 is raised to 1080.
    // Run-length data starts at 1078 itself.
    const uint32_t alignedOffset = (headerBytes + 3) & ~3u;
    const uint64_t rowBytes = PaddedRow(dims.x, bitCount);
    const uint64_t total = alignedOffset + rowBytes * dims.y;
    if (total > MAX_ALLOC)
        return false;
    outBytes->SetCount(uint32_t(total));
    uint8_t* out = outBytes->Ptr();
    // Header fields that are not set below stay 0, among them the reserved ones, which BmpParse
    // requires to be 0.
    MemZero(out, alignedOffset);
    ImgStoreLe16(out, BMP_SIGNATURE);
    ImgStoreLe32(out + BMP_OFS_HEADER_SIZE, BMP_INFO_HEADER_BYTES);
    ImgStoreLe32(out + BMP_OFS_WIDTH, dims.x);
    ImgStoreLe32(out + BMP_OFS_HEIGHT, dims.y);
    ImgStoreLe16(out + BMP_OFS_PLANES, 1);
    ImgStoreLe16(out + BMP_OFS_BIT_COUNT, bitCount);
    if (table) {
        ImgStoreLe32(out + BMP_OFS_COLORS_USED, 256);
        ImgStoreLe32(out + BMP_OFS_COLORS_IMPORTANT, 256);
    }
    uint32_t pos = BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES;
    if (bitFields) {
        ImgMasks masks;
        ImgFmtGetMasks(&masks, format);
        ImgStoreLe32(out + pos, masks.mask[2]);
        ImgStoreLe32(out + pos + 4, masks.mask[1]);
        ImgStoreLe32(out + pos + 8, masks.mask[0]);
        pos += BMP_MASK_BYTES;
    }
    if (table) {
        ASSERT(palette);
        for (uint32_t i = 0; i < 256; ++i) {
            out[pos + 4 * i] = uint8_t(palette[i]);
            out[pos + 4 * i + 1] = uint8_t(palette[i] >> 8);
            out[pos + 4 * i + 2] = uint8_t(palette[i] >> 16);
            out[pos + 4 * i + 3] = 0;
        }
        pos += BMP_TABLE_BYTES;
    }
    ASSERT(pos == headerBytes);

    uint32_t compression = bitFields ? BI_BITFIELDS : BI_RGB;
    uint32_t dataOffset = alignedOffset, fileSize = uint32_t(total);
    if (table && rle) {
        // Kept only when the whole file comes out smaller.
        const uint32_t coded =
            ImgBmpEncodeRle8(out + headerBytes, out + total - 1, levelBits[0], dims);
        // The room ended one byte short of the raw size, so a result that fits saves at least one
        // byte, and the encoder's room + 1 fails this test.
        if (coded <= total - 1 - headerBytes) {
            compression = BI_RLE8;
            dataOffset = headerBytes;
            fileSize = headerBytes + coded;
        }
    }
    // Also reached when run-length coding was tried and did not pay; the raw rows then go over its
    // output from alignedOffset on.
    if (compression != BI_RLE8) {
        const size_t levelRow = size_t(dims.x) * bitCount / 8;
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint8_t* dst = out + alignedOffset + y * rowBytes;
            MemCopy(dst, levelBits[0] + (dims.y - 1 - y) * levelRow, levelRow);
            // Fills the row up to its multiple of 4: 5 palette pixels take 8 bytes, the last 3 of
            // them zero.
            MemZero(dst + levelRow, rowBytes - levelRow);
        }
    }
    outBytes->Truncate(fileSize);
    // This field and the three after it depend on whether run-length data was kept, so they are
    // set last.
    ImgStoreLe32(out + BMP_OFS_FILE_SIZE, fileSize);
    ImgStoreLe32(out + BMP_OFS_DATA, dataOffset);
    ImgStoreLe32(out + BMP_OFS_IMAGE_SIZE, fileSize - dataOffset);
    ImgStoreLe32(out + BMP_OFS_COMPRESSION, compression);
    return true;
}

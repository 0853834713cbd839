/*
 * Reads, probes and writes TGA images held in memory. Both ImgTgaProbe and ImgTgaRead go through
 * TgaParse, which checks the header, colour map and footer against the byte count and works out
 * where the pixels begin and where they must end. The reader then places pixels one at a time
 * according to the orientation flags, padding run-length data that ends early with zeros. The
 * writer sizes its buffer for raw pixels, tries ImgTgaEncodeRle in that space, falls back to plain
 * rows when coding gains nothing, and cuts the buffer to the bytes used.
 */
#include "engine/gr/img/imgtga.h"

#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgrtl.h"

namespace {

const uint32_t TGA_TYPE_MAPPED = 1;
const uint32_t TGA_TYPE_TRUE_COLOR = 2;
const uint32_t TGA_TYPE_GREY = 3;
// A bit on top of the three types above: 10 is run-length coded true colour.
const uint32_t TGA_TYPE_RLE = 8;
const uint32_t TGA_DESC_ALPHA_BITS = 0x0F;
const uint32_t TGA_DESC_RIGHT_TO_LEFT = 0x10;
const uint32_t TGA_DESC_TOP_DOWN = 0x20;
const uint32_t TGA_PACKET_RUN = 0x80;
// Both the mask of a packet header's count and its largest value. The stored count is one less
// than the pixels coded, so a packet holds up to 128.
const uint32_t TGA_PACKET_MAX = 127;
const char TGA_SIGNATURE[] = "TRUEVISION-XFILE."; // stored with its terminating 0
const uint32_t TGA_SIGNATURE_BYTES = 18;

// Byte offsets in the header; the map range and the dims are 16-bit little-endian fields, the
// others single bytes.
const uint32_t TGA_OFS_ID_LENGTH = 0;
const uint32_t TGA_OFS_MAP_TYPE = 1;
const uint32_t TGA_OFS_IMAGE_TYPE = 2;
const uint32_t TGA_OFS_MAP_FIRST = 3;
const uint32_t TGA_OFS_MAP_LENGTH = 5;
const uint32_t TGA_OFS_MAP_ENTRY_BITS = 7;
const uint32_t TGA_OFS_WIDTH = 12;
const uint32_t TGA_OFS_HEIGHT = 14;
const uint32_t TGA_OFS_DEPTH = 16;
const uint32_t TGA_OFS_DESCRIPTOR = 17;

// What TgaParse has checked and worked out; it is filled in only when the parse succeeds.
struct TgaInfo
{
    uint32_t format;
    ImgDims dims;
    bool rle;
    bool mapPresent;
    uint32_t mapFirst, mapLength, mapEntryBits;
    uint32_t descriptor;
    uint64_t mapStart;   // after the header and the ID
    uint64_t pixelStart; // after the colour map
    uint64_t termOffset; // nothing at or after it is pixel data
};

// Rounds up to whole bytes, so 15 bits take 2.
inline uint32_t EntryBytes(uint32_t bits)
{
    return (bits + 7) / 8;
}

// Whether the data ends with the footer's signature (ASCII case ignored).
bool HasFooter(const uint8_t* data, uint32_t byteCount)
{
    if (byteCount < TGA_FOOTER_BYTES)
        return false;
    // The signature is the last thing in the file; the length test above keeps this pointer inside
    // the data.
    const uint8_t* sig = data + byteCount - TGA_SIGNATURE_BYTES;
    for (uint32_t i = 0; i < TGA_SIGNATURE_BYTES; ++i) {
        uint8_t c = sig[i];
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        if (c != uint8_t(TGA_SIGNATURE[i]))
            return false;
    }
    return true;
}

// Relies on TgaParse having limited the type and depth, so the default case is 32 bits. At 8 bits
// only the alpha count tells A 8 from L 8, which is why ImgTgaWrite stores 8 for the one and 0 for
// the other.
uint32_t TgaFormat(uint32_t type, uint32_t depth, uint32_t alphaBits)
{
    if (type == TGA_TYPE_MAPPED)
        return GR_FORMAT_P8;
    switch (depth) {
        case 8:
            return alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8;
        case 15:
            return GR_FORMAT_RGB555;
        case 16:
            return alphaBits ? GR_FORMAT_ARGB1555 : GR_FORMAT_RGB555;
        case 24:
            return GR_FORMAT_RGB888;
        default:
            return GR_FORMAT_ARGB8888;
    }
}

// Accepts or refuses a file as a whole and leaves *info alone on refusal. Sizes and offsets are
// summed in 64 bits, because 65535 x 65535 pixels of 4 bytes do not fit in 32.
bool TgaParse(const uint8_t* data, uint32_t byteCount, TgaInfo* info)
{
    if (byteCount < TGA_HEADER_BYTES)
        return false;
    const uint32_t imageType = data[TGA_OFS_IMAGE_TYPE];
    const uint32_t type = imageType & ~TGA_TYPE_RLE;
    const uint32_t depth = data[TGA_OFS_DEPTH];
    const bool mapPresent = data[TGA_OFS_MAP_TYPE] & 1;
    if (!((type == TGA_TYPE_MAPPED && mapPresent && depth == 8) ||
          (type == TGA_TYPE_TRUE_COLOR &&
           (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32)) ||
          (type == TGA_TYPE_GREY && depth == 8)))
        return false;
    const uint32_t descriptor = data[TGA_OFS_DESCRIPTOR];
    const uint32_t alphaBits = descriptor & TGA_DESC_ALPHA_BITS;
    // An 8 or 32-bit image may declare up to 8 alpha bits, the depths between them at most 1.
    if (alphaBits > depth || alphaBits > 8 ||
        ((depth == 15 || depth == 16 || depth == 24) && alphaBits > 1))
        return false;
    const uint32_t mapFirst = ImgLoadLe16(data + TGA_OFS_MAP_FIRST);
    const uint32_t mapLength = ImgLoadLe16(data + TGA_OFS_MAP_LENGTH);
    const uint32_t mapEntryBits = data[TGA_OFS_MAP_ENTRY_BITS];
    uint64_t mapBytes = 0;
    // A map is checked even when the image is not colour-mapped, since its bytes must be skipped
    // to find the pixels. Keeping the range within 256 entries is also what ImgTgaReadColorMap
    // asserts.
    if (mapPresent) {
        if (!mapLength || mapFirst + mapLength > 256 ||
            (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32))
            return false;
        mapBytes = uint64_t(mapLength) * EntryBytes(mapEntryBits);
    }
    const ImgDims dims = {ImgLoadLe16(data + TGA_OFS_WIDTH), ImgLoadLe16(data + TGA_OFS_HEIGHT)};
    if (!dims.x || !dims.y)
        return false;
    const bool rle = imageType & TGA_TYPE_RLE;
    const uint64_t mapStart = TGA_HEADER_BYTES + uint64_t(data[TGA_OFS_ID_LENGTH]);
    const uint64_t pixelStart = mapStart + mapBytes;
    // The coded size of run-length data is not known yet, so for it this is only the least
    // possible end.
    const uint64_t imageEnd =
        pixelStart + (rle ? 0 : uint64_t(dims.x) * dims.y * EntryBytes(depth));
    if (imageEnd > byteCount)
        return false;
    uint64_t termOffset = byteCount;
    if (HasFooter(data, byteCount)) {
        const uint64_t footerStart = byteCount - TGA_FOOTER_BYTES;
        // Raw pixels may not run into the footer.
        if (imageEnd > footerStart)
            return false;
        termOffset = footerStart;
        const uint8_t* footer = data + footerStart;
        // The footer starts with two file offsets, 0 meaning none. The nearer one ends the pixel
        // data: in a 6000-byte file with offsets 0 and 5000, termOffset drops from 5974 to 5000.
        // An offset that points into the image or its header refuses the file.
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t offset = ImgLoadLe32(footer + 4 * k);
            if (offset > byteCount || (offset && offset < imageEnd))
                return false;
            if (offset && offset < termOffset)
                termOffset = offset;
        }
    }
    // Every pixel is coded and one packet codes at most 128 of them, so run-
    // length data shorter than a header and a pixel per 128 pixels cannot
    // hold the image: refused before its dims make anyone allocate for it.
    if (rle) {
        // Rounds up: 100 x 100 pixels need at least 79 packets, which at 24 bits is 79 * 4 = 316
        // bytes.
        const uint64_t packets =
            (uint64_t(dims.x) * dims.y + TGA_PACKET_MAX) / (TGA_PACKET_MAX + 1);
        if (termOffset < pixelStart || termOffset - pixelStart < packets * (1 + EntryBytes(depth)))
            return false;
    }
    *info = {TgaFormat(type, depth, alphaBits),
             dims,
             rle,
             mapPresent,
             mapFirst,
             mapLength,
             mapEntryBits,
             descriptor,
             mapStart,
             pixelStart,
             termOffset};
    return true;
}

} // namespace

// The outputs are written only on success.
bool ImgTgaProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount)
{
    TgaInfo info;
    if (!TgaParse(data, byteCount, &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levelCount = 1;
    return true;
}

void ImgTgaReadColorMap(uint32_t* palette, const uint8_t* map, uint32_t first, uint32_t entryCount,
                        uint32_t entryBits)
{
    ASSERT(first + entryCount <= 256);
    // Entries the map does not cover keep this value, so an index outside the map still gives a
    // defined colour.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000;
    const uint32_t bytes = EntryBytes(entryBits);
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint8_t* e = map + size_t(i) * bytes;
        uint32_t c;
        switch (entryBits) {
            case 15:
            case 16: {
                const uint32_t v = ImgLoadLe16(e);
                // Widens 5 bits to 8 by repeating the top bits below, so the ends of the range are
                // reached: 31 becomes 255, 16 becomes 132 and 0 stays 0.
                auto expand = [](uint32_t x) { return (x << 3) | (x >> 2); };
                // 15-bit entries are opaque; a 16-bit entry is opaque when its top bit is set and
                // fully transparent otherwise.
                const uint32_t alpha = entryBits == 15 || (v & 0x8000) ? 0xFF : 0;
                c = (alpha << 24) | (expand((v >> 10) & 31) << 16) | (expand((v >> 5) & 31) << 8) |
                    expand(v & 31);
                break;
            }
            case 24:
                // The bytes are stored blue, green, red, and the missing alpha becomes 255.
                c = 0xFF000000 | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
                break;
            case 32:
                c = ImgLoadLe32(e);
                break;
                DEFAULT_FATAL(depth);
        }
        palette[first + i] = c;
    }
}

// The format and dims must be those ImgTgaProbe reports for the same data: the file is parsed
// again and they are asserted to match. levelBits[0] must have room for dims.x * dims.y pixels.
uint32_t ImgTgaRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette)
{
    ASSERT_MSG(levelCount == 1, "levels == 1");
    TgaInfo info;
    const bool parsed = TgaParse(data, byteCount, &info);
    ASSERT(parsed && info.format == format && info.dims.x == dims.x && info.dims.y == dims.y);
    // Without a palette argument the map is passed over. With one, it is filled from any map in
    // the file, even when the pixels do not index it.
    if (palette && info.mapPresent)
        ImgTgaReadColorMap(palette, data + info.mapStart, info.mapFirst, info.mapLength,
                           info.mapEntryBits);
    const uint32_t bpp = ImgFmtGetBitCount(format) / 8;
    const bool topDown = info.descriptor & TGA_DESC_TOP_DOWN;
    const bool rightToLeft = info.descriptor & TGA_DESC_RIGHT_TO_LEFT;
    const size_t rowBytes = size_t(dims.x) * bpp;
    uint8_t* bits = levelBits[0];
    // The place of the i-th pixel of the file.
    uint32_t x = 0, y = 0;
    // Each call also steps to the next pixel, so it must be called exactly once per pixel and in
    // file order. Rows are stored bottom-up unless the flag says otherwise: in a 4 x 3 image
    // without flags the first pixel goes to row 2, column 0.
    auto place = [&]() -> uint8_t* {
        uint8_t* p = bits + (topDown ? y : dims.y - 1 - y) * rowBytes +
                     size_t(rightToLeft ? dims.x - 1 - x : x) * bpp;
        if (++x == dims.x) {
            x = 0;
            ++y;
        }
        return p;
    };
    const uint64_t total = uint64_t(dims.x) * dims.y;
    uint64_t src = info.pixelStart;
    if (!info.rle) {
        ASSERT_MSG(src + dims.y * rowBytes <= info.termOffset,
                   "offset + dims.y * bytesPerScanLine <= termOffset");
        // Copied by the pixel rather than by the row, because a right-to-left file reverses each
        // row.
        for (uint64_t i = 0; i < total; ++i, src += bpp)
            MemCopy(place(), data + src, bpp);
        return 0;
    }
    // Nothing is read at or beyond the terminal offset: a header there
    // reads as 0 and a pixel is cut short.
    auto readPixel = [&](uint8_t pixel[4]) {
        // src moves on even where a zero is supplied, so it can pass the terminal offset until the
        // end of the packet.
        for (uint32_t k = 0; k < bpp; ++k, ++src)
            pixel[k] = src < info.termOffset ? data[src] : 0;
    };
    for (uint64_t i = 0; i < total;) {
        // A header read as 0 is a raw packet of one pixel. Data that ends early therefore still
        // advances i by one each round, and the rest of the image is filled with zero bytes
        // instead of staying unset.
        const uint32_t header = src < info.termOffset ? data[src] : 0;
        ++src;
        // The low seven bits hold the count less one: 0x85 is a run of 6 pixels.
        uint64_t count = (header & TGA_PACKET_MAX) + 1;
        // A packet may claim more pixels than are left; cutting it here keeps place() inside the
        // image.
        if (count > total - i)
            count = total - i;
        uint8_t pixel[4];
        if (header & TGA_PACKET_RUN) {
            readPixel(pixel);
            for (uint64_t k = 0; k < count; ++k)
                MemCopy(place(), pixel, bpp);
        } else {
            for (uint64_t k = 0; k < count; ++k) {
                readPixel(pixel);
                MemCopy(place(), pixel, bpp);
            }
        }
        i += count;
        // After a packet cut short, later packets start again from the terminal offset and read as
        // zeros.
        if (src > info.termOffset)
            src = info.termOffset;
    }
    return 0;
}

// Greedy coder: two or more equal pixels in a row become a run packet, and any other pixel joins
// the open raw packet or starts one.
uint32_t ImgTgaEncodeRle(uint8_t* dest, const uint8_t* destEnd, const uint8_t* source,
                         uint32_t bytesPerPixel, const ImgDims& dims)
{
    const size_t room = size_t(destEnd - dest);
    const size_t rowBytes = size_t(dims.x) * bytesPerPixel;
    const uint64_t total = uint64_t(dims.x) * dims.y;
    // Maps a position in the file to the source, bottom row first: with 4 x 3 pixels, i = 5 is
    // column 1 of row 1.
    auto pixel = [&](uint64_t i) -> const uint8_t* {
        return source + (dims.y - 1 - i / dims.x) * rowBytes + size_t(i % dims.x) * bytesPerPixel;
    };
    auto equal = [&](uint64_t a, uint64_t b) {
        return MemCmp(pixel(a), pixel(b), bytesPerPixel) == 0;
    };
    size_t pos = 0;
    // Counts the bytes even when they are not stored, so pos > room records the overflow and ends
    // the main loop.
    auto put = [&](const uint8_t* bytes, uint32_t count) {
        if (pos + count <= room)
            MemCopy(dest + pos, bytes, count);
        pos += count;
    };
    size_t rawHeader = 0;
    uint32_t rawCount = 0; // pixels in the open raw packet, 0 when none is open
    for (uint64_t i = 0; i < total && pos <= room;) {
        uint32_t count = 0;
        // Counts the pixels after i that equal it, at most 127 and not beyond the last pixel.
        while (count < TGA_PACKET_MAX && i + 1 + count < total && equal(i + 1 + count, i))
            ++count;
        if (count) {
            // count already excludes the first pixel, as the packet header wants: 5 equal pixels
            // give 0x84 followed by one pixel.
            const uint8_t header = uint8_t(TGA_PACKET_RUN | count);
            put(&header, 1);
            put(pixel(i), bytesPerPixel);
            i += count + 1;
            // Closes the raw packet, since its pixels would no longer be contiguous after a run.
            rawCount = 0;
            continue;
        }
        if (rawCount && rawCount <= TGA_PACKET_MAX) {
            // rawCount is written before it is raised because the header stores the pixels less
            // one: the second pixel sets it to 1, the 128th to 127. After that a new packet is
            // opened.
            if (rawHeader < room)
                dest[rawHeader] = uint8_t(rawCount);
            ++rawCount;
        } else {
            const uint8_t header = 0;
            // Remembered so that later pixels can patch the count; the 0 stored now already
            // describes one pixel.
            rawHeader = pos;
            put(&header, 1);
            rawCount = 1;
        }
        put(pixel(i), bytesPerPixel);
        ++i;
    }
    return pos > room ? uint32_t(room + 1) : uint32_t(pos);
}

// Refused formats, dims and sizes return false before outBytes is touched.
bool ImgTgaWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    if (levelCount != 1)
        return false;
    // Goes into the descriptor's low bits and lets TgaFormat find the same format again. The
    // direction bits stay 0, which means bottom-up and left to right.
    uint32_t alphaBits;
    switch (format) {
        case GR_FORMAT_ARGB8888:
        case GR_FORMAT_A8:
        case GR_FORMAT_P8:
            alphaBits = 8;
            break;
        case GR_FORMAT_ARGB1555:
            alphaBits = 1;
            break;
        case GR_FORMAT_RGB888:
        case GR_FORMAT_RGB555:
        case GR_FORMAT_L8:
            alphaBits = 0;
            break;
        default:
            return false;
    }
    // The header holds the dims in 16 bits.
    if (!dims.x || !dims.y || dims.x >= 0x10000 || dims.y >= 0x10000)
        return false;
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    const uint32_t bpp = bitCount / 8;
    const bool mapped = format == GR_FORMAT_P8;
    uint32_t mapEntryBits = 0;
    if (mapped) {
        ASSERT(palette);
        // 24-bit entries leave out the alpha byte, which ImgTgaReadColorMap sets to 255 again.
        mapEntryBits = ImgPalHasAlpha(palette) ? 32 : 24;
    }
    const uint32_t mapBytes = mapped ? 256 * mapEntryBits / 8 : 0;
    const uint64_t pixelBytes = uint64_t(dims.x) * dims.y * bpp;
    // The size with raw pixels, the largest form written. It is compared in 64 bits before being
    // narrowed.
    const uint64_t total = TGA_HEADER_BYTES + mapBytes + pixelBytes + TGA_FOOTER_BYTES;
    if (total > MAX_ALLOC)
        return false;
    outBytes->SetCount(uint32_t(total));
    uint8_t* out = outBytes->Ptr();
    MemZero(out, TGA_HEADER_BYTES);
    uint32_t imageType = mapped ? TGA_TYPE_MAPPED : bpp == 1 ? TGA_TYPE_GREY : TGA_TYPE_TRUE_COLOR;
    if (mapped) {
        out[TGA_OFS_MAP_TYPE] = 1;
        ImgStoreLe16(out + TGA_OFS_MAP_LENGTH, 256);
        out[TGA_OFS_MAP_ENTRY_BITS] = uint8_t(mapEntryBits);
    }
    ImgStoreLe16(out + TGA_OFS_WIDTH, dims.x);
    ImgStoreLe16(out + TGA_OFS_HEIGHT, dims.y);
    out[TGA_OFS_DEPTH] = uint8_t(bitCount);
    out[TGA_OFS_DESCRIPTOR] = uint8_t(alphaBits);
    size_t pos = TGA_HEADER_BYTES;
    for (uint32_t i = 0; mapped && i < 256; ++i) {
        if (mapEntryBits == 32) {
            ImgStoreLe32(out + pos, palette[i]);
        } else {
            out[pos] = uint8_t(palette[i]);
            out[pos + 1] = uint8_t(palette[i] >> 8);
            out[pos + 2] = uint8_t(palette[i] >> 16);
        }
        pos += mapEntryBits / 8;
    }
    // Run-length coding is kept when it is smaller than the raw pixels.
    const uint32_t coded =
        ImgTgaEncodeRle(out + pos, out + pos + pixelBytes - 1, levelBits[0], bpp, dims);
    if (coded <= pixelBytes - 1) {
        imageType |= TGA_TYPE_RLE;
        pos += coded;
    } else {
        const size_t rowBytes = size_t(dims.x) * bpp;
        // Overwrites whatever the abandoned coding left here, last row first to match the
        // descriptor.
        for (uint32_t y = dims.y; y-- > 0; pos += rowBytes)
            MemCopy(out + pos, levelBits[0] + y * rowBytes, rowBytes);
    }
    // Stored only now, because the run-length bit depends on how the coding went.
    out[TGA_OFS_IMAGE_TYPE] = uint8_t(imageType);
    // Both footer offsets are 0, which TgaParse takes as no further areas.
    MemZero(out + pos, 8);
    MemCopy(out + pos + 8, TGA_SIGNATURE, TGA_SIGNATURE_BYTES);
    pos += TGA_FOOTER_BYTES;
    outBytes->Truncate(uint32_t(pos));
    return true;
}

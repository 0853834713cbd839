/*
 * Recognises, decodes and encodes Photoshop images of 8 bits a channel held in memory. PsdWalk
 * finds the parts of a file for both ImgPsdProbe and ImgPsdRead; the probe then proves the pixel
 * data complete, and the reader only asserts what the probe established, so it must be given data
 * that passed. Run-length rows go through the same walk and decoder in both, first without output
 * as a check and then into the image. The file keeps each channel as a separate plane, so reading
 * interleaves the planes and writing, which is uncompressed, separates them again.
 */
#include "engine/gr/img/imgpsd.h"

#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgrtl.h"

namespace {

const uint32_t PSD_SIGNATURE = 0x38425053; // "8BPS" read big-endian
const uint32_t PSD_VERSION = 1;
const uint32_t PSD_DEPTH = 8;
const uint32_t PSD_MODE_GREY = 1;
const uint32_t PSD_MODE_INDEXED = 2;
const uint32_t PSD_MODE_RGB = 3;
const uint32_t PSD_COMP_RAW = 0;
const uint32_t PSD_COMP_RLE = 1;
const uint32_t PSD_PALETTE_BYTES = 0x300;
const uint32_t PSD_PACKBITS_NOOP = 128;

const uint32_t PSD_OFS_VERSION = 4;
const uint32_t PSD_OFS_CHANNELS = 12;
const uint32_t PSD_OFS_HEIGHT = 14;
const uint32_t PSD_OFS_WIDTH = 18;
const uint32_t PSD_OFS_DEPTH = 22;
const uint32_t PSD_OFS_MODE = 24;

// Where the parts of a file lie.
struct PsdLayout
{
    uint32_t format;
    ImgDims dims;
    uint32_t channels;     // in the file
    // Channels beyond the fourth are skipped, yet they still count in the size of the run-length
    // count table, which is why both numbers are kept.
    uint32_t readChannels; // read: at most 4
    uint64_t colorModeOffset;
    uint32_t colorModeLength;
    // Stored as found; PsdWalk does not judge it, and the probe refuses values other than raw and
    // run-length.
    uint32_t compression;
    uint64_t imageOffset; // after the compression field
};

// The header and the three length-prefixed sections; false when any runs
// past the data.
bool PsdWalk(const uint8_t* data, uint32_t byteCount, PsdLayout* layout)
{
    if (byteCount < PSD_HEADER_BYTES)
        return false;
    if (ImgLoadBe32(data) != PSD_SIGNATURE || ImgLoadBe16(data + PSD_OFS_VERSION) != PSD_VERSION ||
        ImgLoadBe16(data + PSD_OFS_DEPTH) != PSD_DEPTH)
        return false;
    const uint32_t channels = ImgLoadBe16(data + PSD_OFS_CHANNELS);
    const uint32_t mode = ImgLoadBe16(data + PSD_OFS_MODE);
    // Grey and indexed images must have exactly one channel; RGB takes any number from 3 up, the
    // fourth becoming alpha.
    if (mode == PSD_MODE_GREY && channels == 1)
        layout->format = GR_FORMAT_L8;
    else if (mode == PSD_MODE_INDEXED && channels == 1)
        layout->format = GR_FORMAT_P8;
    else if (mode == PSD_MODE_RGB && channels == 3)
        layout->format = GR_FORMAT_RGB888;
    else if (mode == PSD_MODE_RGB && channels >= 4)
        layout->format = GR_FORMAT_ARGB8888;
    else
        return false;
    layout->channels = channels;
    layout->readChannels = channels < 4 ? channels : 4;
    // Height comes before width in the file. A zero size passes here and is refused by the probe.
    layout->dims = {ImgLoadBe32(data + PSD_OFS_WIDTH), ImgLoadBe32(data + PSD_OFS_HEIGHT)};

    // Kept in 64 bits so that adding a length near 4 GB cannot wrap. At the top of each pass
    // offset is at most byteCount, so the subtraction below cannot wrap either.
    uint64_t offset = PSD_HEADER_BYTES;
    for (unsigned section = 0; section < 3; ++section) {
        if (byteCount - offset < 4)
            return false;
        const uint32_t length = ImgLoadBe32(data + offset);
        // Only the first section, the colour data, is remembered, as it holds the palette of an
        // indexed image; the other two are stepped over.
        if (section == 0) {
            layout->colorModeOffset = offset + 4;
            layout->colorModeLength = length;
        }
        offset += 4 + uint64_t(length);
        // Reaching the end exactly is a failure too, since another length or the compression field
        // must follow.
        if (offset >= byteCount)
            return false;
    }
    if (byteCount - offset < 2)
        return false;
    layout->compression = ImgLoadBe16(data + offset);
    layout->imageOffset = offset + 2;
    return true;
}

// Decodes one run-length (PackBits) row of width bytes from rowBytes bytes
// into out (every pixelBytes-th byte), or only checks it when out is null.
// True when the row comes out exactly width bytes long using all its bytes.
// A header of 128 codes nothing (many writers end every row with one); one
// of 129 to 255 repeats the next byte 257 - h times.
bool PsdUnpackRow(const uint8_t* src, uint32_t rowBytes, uint8_t* out, uint32_t pixelBytes,
                  uint32_t width)
{
    // i never passes rowBytes and x never passes width, because each step is checked before it is
    // taken; the unsigned differences below rely on this.
    uint32_t i = 0, x = 0;
    while (i < rowBytes) {
        const uint32_t h = src[i++];
        // A header of 4 copies the next 5 bytes as they are.
        if (h < 128) {
            const uint32_t n = h + 1;
            if (rowBytes - i < n || width - x < n)
                return false;
            if (out)
                for (uint32_t k = 0; k < n; ++k)
                    out[size_t(x + k) * pixelBytes] = src[i + k];
            i += n;
            x += n;
        } else if (h == PSD_PACKBITS_NOOP) {
            continue;
        } else {
            // A header of 254 repeats the next byte 3 times, and 129 gives the longest run, 128.
            const uint32_t n = (256 - h) + 1;
            if (i >= rowBytes || width - x < n)
                return false;
            const uint8_t v = src[i++];
            if (out)
                for (uint32_t k = 0; k < n; ++k)
                    out[size_t(x + k) * pixelBytes] = v;
            x += n;
        }
    }
    // Input used up before the row is full is an error, just like a row that would run over.
    return x == width;
}

// Byte of a pixel that channel c fills.
inline uint32_t ChannelByte(uint32_t channel, uint32_t readChannels)
{
    // The file's order is red, green, blue, alpha; in memory a pixel is blue, green, red, alpha. A
    // single channel is byte 0.
    static const uint8_t s_place[4] = {2, 1, 0, 3};
    return readChannels == 1 ? 0 : s_place[channel];
}

// Calls row(channel, y, source, bytes) for each run-length row of the
// channels read; false when the count table or a row runs past the data.
template <class ROW>
bool PsdForEachRleRow(const uint8_t* data, uint32_t byteCount, const PsdLayout& layout, ROW row)
{
    // The table has a 16-bit byte count for every row of every channel in the file, read or not.
    // With 5 channels of 100 rows it takes 1,000 bytes, of which the first 800 are used.
    const uint64_t tableBytes = 2 * uint64_t(layout.channels) * layout.dims.y;
    if (byteCount - layout.imageOffset < tableBytes)
        return false;
    const uint8_t* table = data + layout.imageOffset;
    uint64_t offset = layout.imageOffset + tableBytes;
    // Rows are stored channel after channel, so the channels read come first and the loop can stop
    // before the others. Each row is found only by adding up the counts before it, hence the fixed
    // order.
    for (uint32_t c = 0; c < layout.readChannels; ++c)
        for (uint32_t y = 0; y < layout.dims.y; ++y) {
            const uint32_t bytes = ImgLoadBe16(table + 2 * (size_t(c) * layout.dims.y + y));
            // offset stays at or below byteCount, so this difference cannot wrap, and the callback
            // gets only bytes inside the data.
            if (byteCount - offset < bytes)
                return false;
            if (!row(c, y, data + offset, bytes))
                return false;
            offset += bytes;
        }
    return true;
}

} // namespace

bool ImgPsdProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format, ImgDims* dims,
                 uint32_t* levelCount)
{
    PsdLayout layout;
    if (!PsdWalk(data, byteCount, &layout) || !layout.dims.x || !layout.dims.y)
        return false;
    // The walk has shown that the section lies inside the data; the exact length lets the reader
    // take 256 entries unchecked.
    if (layout.format == GR_FORMAT_P8 && layout.colorModeLength != PSD_PALETTE_BYTES)
        return false;
    if (layout.compression == PSD_COMP_RAW) {
        const uint64_t planeBytes = uint64_t(layout.dims.x) * layout.dims.y;
        // Dividing avoids a product that could overflow 64 bits. A 2 x 2 image with 4 channels
        // needs 16 bytes: with 15 left, 15 / 4 = 3 is less than 4 and the file is refused.
        if ((byteCount - layout.imageOffset) / layout.readChannels < planeBytes)
            return false;
    } else if (layout.compression == PSD_COMP_RLE) {
        const uint32_t width = layout.dims.x;
        // A trial decode of each row with no output, so the reader's own pass over the same data
        // cannot fail.
        if (!PsdForEachRleRow(data, byteCount, layout,
                              [&](uint32_t, uint32_t, const uint8_t* src, uint32_t bytes) {
                                  return PsdUnpackRow(src, bytes, nullptr, 1, width);
                              }))
            return false;
    } else {
        return false;
    }
    *format = layout.format;
    *dims = layout.dims;
    *levelCount = 1;
    return true;
}

uint32_t ImgPsdRead(const uint8_t* data, uint32_t byteCount, uint32_t format, const ImgDims& dims,
                    uint32_t levelCount, uint8_t* const* levelBits, uint32_t* palette)
{
    ASSERT_MSG(levelCount == 1, "levels == 1");
    PsdLayout layout;
    const bool walked = PsdWalk(data, byteCount, &layout);
    ASSERT_MSG(walked, "offset < bytes");
    // The caller's buffer is sized by its own format and dimensions, so they must agree with the
    // file's.
    ASSERT(layout.format == format && layout.dims.x == dims.x && layout.dims.y == dims.y);
    if (format == GR_FORMAT_P8 && palette) {
        ASSERT_MSG(layout.colorModeLength == PSD_PALETTE_BYTES, "colorModeLength == 0x300");
        const uint8_t* pal = data + layout.colorModeOffset;
        // The palette is stored as 256 reds, then 256 greens, then 256 blues: colour 10 is bytes
        // 10, 266 and 522. Alpha is set to opaque.
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000 | (uint32_t(pal[i]) << 16) | (uint32_t(pal[256 + i]) << 8) |
                         pal[512 + i];
    }
    // One byte a channel, so the channels read are also the bytes of a pixel: 1, 3 or 4.
    const uint32_t pixelBytes = layout.readChannels;
    const size_t rowBytes = size_t(dims.x) * pixelBytes;
    uint8_t* bits = levelBits[0];
    if (layout.compression == PSD_COMP_RAW) {
        const size_t planeBytes = size_t(dims.x) * dims.y;
        for (uint32_t c = 0; c < layout.readChannels; ++c) {
            // Raw planes follow each other without gaps; each is spread over every pixelBytes-th
            // byte of the image.
            const uint8_t* src = data + layout.imageOffset + c * planeBytes;
            uint8_t* dst = bits + ChannelByte(c, pixelBytes);
            for (size_t i = 0; i < planeBytes; ++i)
                dst[i * pixelBytes] = src[i];
        }
        return 0;
    }
    ASSERT_MSG(layout.compression == PSD_COMP_RLE,
               "(compression == PSD_COMP_RAW) || (compression == PSD_COMP_RLE)");
    const bool read = PsdForEachRleRow(
        data, byteCount, layout, [&](uint32_t c, uint32_t y, const uint8_t* src, uint32_t bytes) {
            uint8_t* dst = bits + y * rowBytes + ChannelByte(c, pixelBytes);
            return PsdUnpackRow(src, bytes, dst, pixelBytes, dims.x);
        });
    ASSERT_MSG(read, "currSource == rowTerm");
    return 0;
}

bool ImgPsdWrite(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    if (levelCount != 1)
        return false;
    // The channel count serves also as the bytes of a source pixel when the planes are separated
    // below.
    uint32_t channels, mode;
    switch (format) {
        case GR_FORMAT_ARGB8888:
            channels = 4;
            mode = PSD_MODE_RGB;
            break;
        case GR_FORMAT_RGB888:
            channels = 3;
            mode = PSD_MODE_RGB;
            break;
        case GR_FORMAT_L8:
            channels = 1;
            mode = PSD_MODE_GREY;
            break;
        case GR_FORMAT_P8:
            channels = 1;
            mode = PSD_MODE_INDEXED;
            break;
        default:
            return false;
    }
    const uint32_t colorModeLength = format == GR_FORMAT_P8 ? PSD_PALETTE_BYTES : 0;
    const uint64_t planeBytes = uint64_t(dims.x) * dims.y;
    // Header, three section lengths and the compression field make 40 bytes; a 16 x 16 indexed
    // image takes 40 + 768 + 256 = 1,064.
    const uint64_t total =
        PSD_HEADER_BYTES + 4 + colorModeLength + 4 + 4 + 2 + channels * planeBytes;
    if (total > MAX_ALLOC)
        return false;
    outBytes->SetCount(uint32_t(total));
    uint8_t* out = outBytes->Ptr();
    // Clears bytes 6 to 11 between version and channel count, which nothing below sets.
    MemZero(out, PSD_HEADER_BYTES);
    ImgStoreBe32(out, PSD_SIGNATURE);
    ImgStoreBe16(out + PSD_OFS_VERSION, PSD_VERSION);
    ImgStoreBe16(out + PSD_OFS_CHANNELS, channels);
    ImgStoreBe32(out + PSD_OFS_HEIGHT, dims.y);
    ImgStoreBe32(out + PSD_OFS_WIDTH, dims.x);
    ImgStoreBe16(out + PSD_OFS_DEPTH, PSD_DEPTH);
    ImgStoreBe16(out + PSD_OFS_MODE, mode);
    size_t pos = PSD_HEADER_BYTES;
    // The length is written even when it is 0, because a reader steps through all three sections
    // by their lengths.
    ImgStoreBe32(out + pos, colorModeLength);
    pos += 4;
    if (colorModeLength) {
        ASSERT(palette);
        // Split into three runs of 256 as the reader expects; the alpha of the entries is not
        // stored.
        for (uint32_t i = 0; i < 256; ++i) {
            out[pos + i] = uint8_t(palette[i] >> 16);
            out[pos + 256 + i] = uint8_t(palette[i] >> 8);
            out[pos + 512 + i] = uint8_t(palette[i]);
        }
        pos += colorModeLength;
    }
    ImgStoreBe32(out + pos, 0);     // image resources
    ImgStoreBe32(out + pos + 4, 0); // layer and mask information
    ImgStoreBe16(out + pos + 8, PSD_COMP_RAW);
    pos += 10;
    for (uint32_t c = 0; c < channels; ++c) {
        // Uses the same channel placement as reading, so the planes come out red, green, blue,
        // alpha.
        const uint8_t* src = levelBits[0] + ChannelByte(c, channels);
        for (size_t i = 0; i < planeBytes; ++i)
            out[pos + i] = src[i * channels];
        pos += planeBytes;
    }
    // Ties the size computed in advance to the bytes laid down; a field added to one must be added
    // to the other.
    ASSERT(pos == total);
    return true;
}

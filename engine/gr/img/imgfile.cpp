/*
 * Two constant tables drive this code: one pairs a probe with a reader, the other maps an
 * extension to a writer. Loading runs the probes in table order, checks the probed size against
 * the pixel budget and the allocation limit, and only then allocates image memory for the matching
 * reader to fill. Saving empties the output array, finds the writer by extension and hands the
 * image on. The small Write functions adapt encoders that take one more argument to the common
 * writer signature.
 */
#include "engine/gr/img/imgfile.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgrtl.h"
#include "engine/gr/img/imgtga.h"
#include "engine/gr/img/imgttex.h"

namespace {

// FourCCs of GR_FORMAT_DXT1 to GR_FORMAT_DXTN.
const uint32_t s_fourCCs[] = {
    0x31545844, // "DXT1"
    0x32545844, // "DXT2"
    0x33545844, // "DXT3"
    0x34545844, // "DXT4"
    0x35545844, // "DXT5"
    0x41545844, // "DXTA"
    0x4C545844, // "DXTL"
    0x4E545844, // "DXTN"
};

// The saver's byte arrays grow by this much.
const unsigned IMG_FILE_GROW_BYTES = 65536;

bool WriteTtex(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
               const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    // TTEX and TTTX share one encoder; only this magic differs between the two wrappers.
    return ImgTtexWrite(levelBits, palette, format, dims, levelCount, TTEX_MAGIC_TTEX, outBytes);
}

bool WriteTttx(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
               const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    return ImgTtexWrite(levelBits, palette, format, dims, levelCount, TTEX_MAGIC_TTTX, outBytes);
}

bool WriteBmp(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
              const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    return ImgBmpWrite(levelBits, palette, format, dims, levelCount, false, outBytes);
}

bool WriteBmpRle(const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount, TArray<uint8_t>* outBytes)
{
    return ImgBmpWrite(levelBits, palette, format, dims, levelCount, true, outBytes);
}

// Whether image memory with the full chain can hold the image: every size
// computed in 64 bits, so that no dimension wraps a level size.
bool FitsImageMemory(uint32_t format, const ImgDims& dims, bool palette)
{
    ImgDims blockSize;
    ImgFmtGetBlockSize(&blockSize, format);
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    const uint32_t chain = ImgCalcLevelCount(dims);
    // Counts the memory besides the pixels: chain + 12 pointers, so 176 bytes for 10 levels with
    // 8-byte pointers, and the palette area if there is one.
    uint64_t total = uint64_t(chain + 12) * sizeof(void*) + (palette ? IMG_MEM_PALETTE_BYTES : 0);
    for (uint32_t n = 0; n < chain; ++n) {
        const ImgDims d = ImgCalcLevelDims(dims, n);
        // Rounds up to whole blocks: 5 pixels become 8 with blocks 4 wide. The cast comes first
        // because a width near 2^32 would wrap in a 32-bit addition.
        const uint64_t w = (uint64_t(d.x) + blockSize.x - 1) / blockSize.x * blockSize.x;
        const uint64_t h = (uint64_t(d.y) + blockSize.y - 1) / blockSize.y * blockSize.y;
        // A level is padded to a multiple of 4 bytes: 3 x 1 pixels of 24 bits are 9 bytes and
        // count as 12.
        total += (w * h * bitCount / 8 + 3) & ~uint64_t(3);
        if (total >= MAX_ALLOC)
            return false;
    }
    return true;
}

inline char16_t LowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

// Order matters: ImgFileProbe stops at the first probe that accepts, so moving a row can change
// which reader gets a file that two probes would accept. TGA, a format without a signature at its
// start, stands last.
const ImgFileCodec g_imgFileCodecs[] = {
    {"ttex", ImgTtexProbe, ImgTtexRead}, {"dds", ImgDdsProbeImage, ImgDdsRead},
    {"bmp", ImgBmpProbe, ImgBmpRead},    {"dcx", ImgDcxProbe, ImgDcxRead},
    {"pcx", ImgPcxProbe, ImgPcxRead},    {"psd", ImgPsdProbe, ImgPsdRead},
    {"tga", ImgTgaProbe, ImgTgaRead},
};
const uint32_t IMG_FILE_CODECS = arrsize(g_imgFileCodecs);

// Extensions must be lower case here, since ImgFileFindWriter folds only the caller's text.
const ImgFileWriter g_imgFileWriters[] = {
    {"ttex", WriteTtex},  {"tttx", WriteTttx},   {"bmp", WriteBmp},    {"dcx", ImgDcxWrite},
    {"dds", ImgDdsWrite}, {"jpg", ImgJpegWrite}, {"pcx", ImgPcxWrite}, {"psd", ImgPsdWrite},
    {"raw", ImgRawWrite}, {"rle", WriteBmpRle},  {"tga", ImgTgaWrite},
};
const uint32_t IMG_FILE_WRITERS = arrsize(g_imgFileWriters);

uint32_t ImgFileFourCCFromFormat(uint32_t format)
{
    ASSERT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    // Needs the DXT formats to be consecutive and in the order of s_fourCCs; the reverse lookup
    // relies on the same order.
    return s_fourCCs[format - GR_FORMAT_DXT1];
}

uint32_t ImgFileFormatFromFourCC(uint32_t fourCC)
{
    for (uint32_t i = 0; i < arrsize(s_fourCCs); ++i)
        if (s_fourCCs[i] == fourCC)
            return GR_FORMAT_DXT1 + i;
    return GR_FORMATS;
}

const ImgFileCodec* ImgFileProbe(const uint8_t* data, uint32_t byteCount, uint32_t* format,
                                 ImgDims* dims, uint32_t* levelCount)
{
    if (!data)
        return nullptr;
    for (uint32_t i = 0; i < IMG_FILE_CODECS; ++i)
        if (g_imgFileCodecs[i].probe(data, byteCount, format, dims, levelCount))
            return &g_imgFileCodecs[i];
    return nullptr;
}

// The caller's variables are set only after the image has been read, so they keep their values
// when the result is false.
bool ImgFileLoadFromMemory(uint32_t byteCount, const uint8_t* data, ImgLevels* levelBits,
                           uint32_t** palette, uint32_t* format, ImgDims* dims,
                           uint32_t* levelCount, uint64_t pixelBudget)
{
    uint32_t f, levels;
    ImgDims d;
    const ImgFileCodec* codec = ImgFileProbe(data, byteCount, &f, &d, &levels);
    if (!codec)
        return false;
    // Multiplied in 64 bits, as 65536 x 65536 would wrap to 0 in 32 and pass. Exactly 8192 x 8192
    // is still within the default budget.
    if (uint64_t(d.x) * d.y > pixelBudget) {
        LOG_AT(2, "Image file (%s) of %u x %u pixels is over the budget of %llu pixels",
               codec->name, d.x, d.y, static_cast<unsigned long long>(pixelBudget));
        return false;
    }
    const bool paletted = palette && (ImgFmtClassify(f) & IMG_FMT_PALETTED);
    if (!FitsImageMemory(f, d, paletted)) {
        LOG_AT(2, "Image file (%s) of %u x %u pixels is too large to load", codec->name, d.x, d.y);
        return false;
    }
    uint32_t* pal = nullptr;
    ImgLevels bits = ImgMemAllocFormat(f, d, 0, palette ? &pal : nullptr);
    codec->read(data, byteCount, f, d, levels, bits, pal);
    *levelBits = bits;
    if (palette)
        *palette = pal;
    *format = f;
    *dims = d;
    *levelCount = levels;
    return true;
}

const ImgFileWriter* ImgFileFindWriter(const char16_t* extensionOrName)
{
    const char16_t* ext = extensionOrName;
    // The last dot wins: "a.b.BMP" gives "BMP". Text without a dot is compared whole, and a
    // trailing dot leaves an empty extension that matches no writer.
    for (const char16_t* p = extensionOrName; *p; ++p)
        if (*p == u'.')
            ext = p + 1;
    for (uint32_t i = 0; i < IMG_FILE_WRITERS; ++i) {
        const char* want = g_imgFileWriters[i].extension;
        uint32_t k = 0;
        while (want[k] && LowerAscii(ext[k]) == char16_t(want[k]))
            ++k;
        // Both strings must end together, so neither "bm" nor "bmpx" finds "bmp".
        if (!want[k] && !ext[k])
            return &g_imgFileWriters[i];
    }
    return nullptr;
}

bool ImgFileSave(TArray<uint8_t>* outBytes, const char16_t* extensionOrName,
                 const uint8_t* const* levelBits, const uint32_t* palette, uint32_t format,
                 const ImgDims& dims, uint32_t levelCount)
{
    outBytes->SetGrowStep(IMG_FILE_GROW_BYTES);
    // Done before the lookup, so the array is left empty even when no writer is found.
    outBytes->SetCount(0);
    const ImgFileWriter* writer = ImgFileFindWriter(extensionOrName);
    if (!writer)
        return false;
    return writer->write(levelBits, palette, format, dims, levelCount, outBytes);
}

// The image front end over the image library. This file sees the image
// library's format constants and so not the public graphics header.
#include "engine/gr/grimage.h"

#include <algorithm>

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgscale.h"
#include "engine/gr/img/imgttex.h"

// The slow-conversion report of the performance counters.
void GrPerfReportSlowBlit(const char* file, unsigned line, const char* label, unsigned sourceFormat,
                          unsigned destFormat, uint32_t bltFlags);

namespace {

inline ImgDims ToImg(GrDims d)
{
    return {d.x, d.y};
}

inline ImgLevels Levels(GrImageBits bits)
{
    return reinterpret_cast<ImgLevels>(bits);
}

// A limit of 0 means the whole chain. For a chain of 5 levels, a limit of 3 gives 3, while 0 and 9
// both give 5.
unsigned ChainLimit(GrDims dims, unsigned maxLevels)
{
    unsigned levels = ImgCalcLevelCount(ToImg(dims));
    return maxLevels && maxLevels < levels ? maxLevels : levels;
}

// True when the format needs a palette and none was given; the entry points refuse such calls
// before converting.
bool PalettedWithout(unsigned format, const void* palette)
{
    return !palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
}

// Conversions done in a single pass are not reported. The file and line passed on are those of
// this function, so the label is what tells the callers apart.
void ReportSlow(uint32_t passes, const char* label, unsigned sourceFormat, unsigned destFormat,
                unsigned bltFlags)
{
    if (passes > 1)
        GrPerfReportSlowBlit(__FILE__, __LINE__, label, sourceFormat, destFormat, bltFlags);
}

// A 32-bit ARGB copy of `levels` levels of an image (the rest of the table
// allocated for `wanted` levels).
ImgLevels ToArgb(GrImageBits bits, const uint32_t* palette, unsigned format, GrDims dims,
                 unsigned levels, unsigned wanted)
{
    // The table gets room for the wanted levels though only the first ones are filled, so
    // GrImageBuildMips can generate the rest in place. The caller frees the result with MEM_FREE.
    ImgLevels temp = ImgMemAllocFormat(GR_FORMAT_ARGB8888, ToImg(dims), wanted, nullptr);
    uint32_t passes = 0;
    ImgBlt(temp, nullptr, GR_FORMAT_ARGB8888, nullptr, Levels(bits), palette, format, nullptr,
           ToImg(dims), levels, 0, &passes);
    return temp;
}

} // namespace

// Release the result with GrImageFree, which frees the image with a single call.
GrImageBits GrImageAlloc(unsigned format, GrDims dims, unsigned levels, uint32_t** paletteOut)
{
    return reinterpret_cast<GrImageBits>(
        ImgMemAllocFormat(format, ToImg(dims), levels, paletteOut));
}

void GrImageFree(GrImageBits bits)
{
    if (bits)
        MEM_FREE(bits);
}

unsigned GrImageCalcLevelCount(GrDims dims)
{
    return ImgCalcLevelCount(ToImg(dims));
}

// Converts whole levels between images of equal size. A missing palette asserts and then returns,
// so the destination stays untouched if the assertion lets the program go on.
void GrImageBlt(GrImageBits destBits, uint32_t* destPalette, unsigned destFormat,
                GrImageBits sourceBits, const uint32_t* sourcePalette, unsigned sourceFormat,
                GrDims dims, unsigned maxLevels, unsigned bltFlags)
{
    if (PalettedWithout(destFormat, destPalette)) {
        ASSERT_MSG(false, "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
        return;
    }
    if (PalettedWithout(sourceFormat, sourcePalette)) {
        ASSERT_MSG(false, "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
        return;
    }
    uint32_t passes = 0;
    ImgBlt(Levels(destBits), destPalette, destFormat, nullptr, Levels(sourceBits), sourcePalette,
           sourceFormat, nullptr, ToImg(dims), ChainLimit(dims, maxLevels), bltFlags, &passes);
    ReportSlow(passes, "GrImageBlt()", sourceFormat, destFormat, bltFlags);
}

// Copies a rectangle between two images that may differ in size and format. All conditions are
// tested before the first write, so a refused call leaves the destination as it was.
void GrImageBltRect(GrImageBits destBits, uint32_t* destPalette, unsigned destFormat, GrPos destPos,
                    GrDims destDims, GrImageBits sourceBits, const uint32_t* sourcePalette,
                    unsigned sourceFormat, const GrTexRect& sourceRect, GrDims sourceDims,
                    unsigned maxLevels, unsigned bltFlags)
{
    // Compressed formats store blocks of 4 x 4 pixels, so edges must lie on multiples of 4. The
    // destination's block size is applied to the source rectangle as well.
    const uint32_t block = (ImgFmtClassify(destFormat) & IMG_FMT_COMPRESSED) ? 4 : 1;
    const uint32_t m = block - 1;
    // Joining the values with OR tests them together: 8 | 64 leaves no low bits and passes, while
    // 6 | 64 is 70, and 70 & 3 is 2, so it is refused. For uncompressed destinations m is 0 and
    // everything passes.
    if ((destPos.x | destDims.x) & m) {
        ASSERT_MSG(false, "!((destPos.x | destDims.x) & (destBlock.x - 1))");
        return;
    }
    if ((destPos.y | destDims.y) & m) {
        ASSERT_MSG(false, "!((destPos.y | destDims.y) & (destBlock.y - 1))");
        return;
    }
    if ((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & m) {
        ASSERT_MSG(false, "!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1))");
        return;
    }
    if ((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & m) {
        ASSERT_MSG(false, "!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1))");
        return;
    }
    if (!MathIsPow2(destDims.x) || !MathIsPow2(destDims.y) || !MathIsPow2(sourceDims.x) ||
        !MathIsPow2(sourceDims.y)) {
        ASSERT_MSG(false, "MathIsPow2(dims)");
        return;
    }
    if (PalettedWithout(destFormat, destPalette)) {
        ASSERT_MSG(false, "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
        return;
    }
    if (PalettedWithout(sourceFormat, sourcePalette)) {
        ASSERT_MSG(false, "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
        return;
    }
    unsigned levels = ImgCalcLevelCount(ToImg(destDims));
    // A level must exist in both images, so the shorter chain sets the limit, and maxLevels can
    // only lower it further.
    levels = std::min(levels, ImgCalcLevelCount(ToImg(sourceDims)));
    if (maxLevels && maxLevels < levels)
        levels = maxLevels;
    uint32_t passes = 0;
    ImgBltRect(Levels(destBits), destPalette, destFormat, {destPos.x, destPos.y}, ToImg(destDims),
               nullptr, Levels(sourceBits), sourcePalette, sourceFormat,
               {sourceRect.x0, sourceRect.y0, sourceRect.x1, sourceRect.y1}, ToImg(sourceDims),
               nullptr, levels, bltFlags, &passes);
    ReportSlow(passes, "GrImageBltRect()", sourceFormat, destFormat, bltFlags);
}

// Generates the missing levels from the last one supplied. The caller's table must already have
// memory for all wanted levels, since this function only fills it in.
void GrImageBuildMips(GrImageBits bits, uint32_t* palette, unsigned format, GrDims dims,
                      unsigned levelsProvided, unsigned levelsWanted, float filter)
{
    if (format >= GR_FORMATS) {
        ASSERT_MSG(false, "format < GR_FORMATS");
        return;
    }
    // The first new level is made from the one before it, so at least one must be present.
    if (!levelsProvided) {
        ASSERT_MSG(false, "levelsProvided");
        return;
    }
    const unsigned chain = ImgCalcLevelCount(ToImg(dims));
    // Zero or too large a number means the full chain.
    if (!levelsWanted || levelsWanted > chain)
        levelsWanted = chain;
    if (levelsProvided >= levelsWanted)
        return;
    // Resampling works on 32-bit ARGB. An image already in that format is extended in place;
    // others go through a temporary copy.
    ImgLevels argb = format == GR_FORMAT_ARGB8888
                         ? Levels(bits)
                         : ToArgb(bits, palette, format, dims, levelsProvided, levelsWanted);
    // Each level is made from its predecessor, so the order is fixed: with one level supplied and
    // three wanted, level 0 gives 1, then 1 gives 2.
    for (unsigned l = levelsProvided; l < levelsWanted; ++l) {
        ImgDims from = ImgCalcLevelDims(ToImg(dims), l - 1);
        ImgDims to = ImgCalcLevelDims(ToImg(dims), l);
        ImgScaleResample(argb[l], to, argb[l - 1], from, filter);
    }
    // The pointers differ only when a temporary copy was made; freeing in the other case would
    // destroy the caller's image.
    if (argb != Levels(bits)) {
        // Back into the caller's format, level by level from the first new one.
        for (unsigned l = levelsProvided; l < levelsWanted; ++l) {
            ImgDims d = ImgCalcLevelDims(ToImg(dims), l);
            // Converting just the new levels, each as an image of one level, leaves the supplied
            // ones exactly as they were, with no loss from a round trip.
            uint8_t* dest[1] = {Levels(bits)[l]};
            const uint8_t* source[1] = {argb[l]};
            ImgBlt(dest, palette, format, nullptr, source, nullptr, GR_FORMAT_ARGB8888, nullptr, d,
                   1, 0, nullptr);
        }
        MEM_FREE(argb);
    }
}

// Resizes one level, going through 32-bit ARGB on either side that has another format. In the
// worst case that takes two temporary images, one for each side.
void GrImageScale(void* destLevel, uint32_t* destPalette, unsigned destFormat, GrDims destDims,
                  const void* sourceLevel, const uint32_t* sourcePalette, unsigned sourceFormat,
                  GrDims sourceDims, float filter)
{
    // Unknown formats and empty sizes are refused before anything is allocated.
    if (destFormat >= GR_FORMATS || !destDims.x || !destDims.y || sourceFormat >= GR_FORMATS ||
        !sourceDims.x || !sourceDims.y) {
        ASSERT_MSG(false, "destFormat < GR_FORMATS && destDims && sourceFormat < GR_FORMATS && "
                          "sourceDims");
        return;
    }
    ImgLevels sourceTemp = nullptr;
    const uint8_t* source = static_cast<const uint8_t*>(sourceLevel);
    if (sourceFormat != GR_FORMAT_ARGB8888) {
        sourceTemp = ImgMemAllocFormat(GR_FORMAT_ARGB8888, ToImg(sourceDims), 1, nullptr);
        const uint8_t* from[1] = {source};
        ImgBlt(sourceTemp, nullptr, GR_FORMAT_ARGB8888, nullptr, from, sourcePalette, sourceFormat,
               nullptr, ToImg(sourceDims), 1, 0, nullptr);
        source = sourceTemp[0];
    }
    // An ARGB destination receives the result directly and needs no second buffer.
    if (destFormat == GR_FORMAT_ARGB8888) {
        ImgScaleResample(static_cast<uint8_t*>(destLevel), ToImg(destDims), source,
                         ToImg(sourceDims), filter);
    } else {
        ImgLevels destTemp = ImgMemAllocFormat(GR_FORMAT_ARGB8888, ToImg(destDims), 1, nullptr);
        ImgScaleResample(destTemp[0], ToImg(destDims), source, ToImg(sourceDims), filter);
        uint8_t* to[1] = {static_cast<uint8_t*>(destLevel)};
        ImgBlt(to, destPalette, destFormat, nullptr, destTemp, nullptr, GR_FORMAT_ARGB8888, nullptr,
               ToImg(destDims), 1, 0, nullptr);
        MEM_FREE(destTemp);
    }
    // source may point into this block, so it has to live until the resampling above is done.
    if (sourceTemp)
        MEM_FREE(sourceTemp);
}

// Reads an image, or just its description when bitsOut is null. The outputs are optional, but a
// palette can be had only together with the bits. On success the caller owns the bits and frees
// them with GrImageFree.
bool GrImageLoadFromMemory(uint32_t byteCount, const void* data, GrImageBits* bitsOut,
                           uint32_t** paletteOut, unsigned* formatOut, GrDims* dimsOut,
                           unsigned* levelsOut)
{
    if (paletteOut && !bitsOut) {
        ASSERT_MSG(false, "bits || !palette");
        return false;
    }
    // From here on the outputs hold empty values, with GR_FORMATS for the format, so callers see a
    // defined state however the load fails.
    if (bitsOut)
        *bitsOut = nullptr;
    if (paletteOut)
        *paletteOut = nullptr;
    if (formatOut)
        *formatOut = GR_FORMATS;
    if (dimsOut)
        *dimsOut = {0, 0};
    if (levelsOut)
        *levelsOut = 0;
    if (!byteCount || !data)
        return false;

    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t format, levels;
    ImgDims dims;
    // The probe supplies the size before any pixels are decoded, so the budget below can turn down
    // an image without allocating for it.
    const ImgFileCodec* codec = ImgFileProbe(bytes, byteCount, &format, &dims, &levels);
    if (!codec)
        return false;
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass.
    if (uint64_t(dims.x) * dims.y > GR_IMAGE_PIXEL_BUDGET) {
        LOG_AT(2, "Image of %u x %u pixels is over the budget of %llu pixels", dims.x, dims.y,
               static_cast<unsigned long long>(GR_IMAGE_PIXEL_BUDGET));
        return false;
    }
    const bool paletted = (ImgFmtClassify(format) & IMG_FMT_PALETTED) != 0;
    ImgLevels decoded = nullptr;
    uint32_t* palette = nullptr;
    // A paletted image is decoded even when only its format is asked for, because the format
    // reported below depends on whether its palette has alpha.
    if (bitsOut || (paletted && formatOut)) {
        if (!ImgFileLoadFromMemory(byteCount, bytes, &decoded, paletted ? &palette : nullptr,
                                   &format, &dims, &levels, GR_IMAGE_PIXEL_BUDGET))
            return false;
    }
    // A caller that takes no palette cannot use paletted bits, so it is given a direct-color
    // format instead: ARGB8888 when the palette has alpha, otherwise RGB888. When only the
    // description is wanted, the format is still changed but no pixels are converted.
    if (paletted && !paletteOut && decoded) {
        const unsigned depal =
            palette && ImgPalHasAlpha(palette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
        if (bitsOut) {
            ImgLevels converted = ImgMemAllocFormat(depal, dims, 0, nullptr);
            uint32_t passes = 0;
            ImgBlt(converted, nullptr, depal, nullptr, decoded, palette, format, nullptr, dims,
                   levels, 0, &passes);
            ReportSlow(passes, "Depalettize()", format, depal, 0);
            // The conversion above read both the decoded bits and the palette, so this cannot come
            // earlier.
            MEM_FREE(decoded);
            decoded = converted;
            palette = nullptr;
        }
        format = depal;
    }
    if (bitsOut) {
        *bitsOut = reinterpret_cast<GrImageBits>(decoded);
        if (paletteOut)
            *paletteOut = palette;
    } else if (decoded) {
        // Here the image was decoded only to look at its palette.
        MEM_FREE(decoded);
    }
    if (formatOut)
        *formatOut = format;
    if (dimsOut)
        *dimsOut = {dims.x, dims.y};
    if (levelsOut)
        *levelsOut = levels;
    return true;
}

// Loads the whole file and passes it to GrImageLoadFromMemory, so the outputs and ownership follow
// the rules there.
bool GrImageLoadFromFile(const char16_t* name, GrImageBits* bitsOut, uint32_t** paletteOut,
                         unsigned* formatOut, GrDims* dimsOut, unsigned* levelsOut)
{
    unsigned error = 0;
    HFile file = FileOpen(name, FILE_OPEN_READ, &error);
    // Passing empty input resets the outputs and returns false, so a file that will not open looks
    // to the caller like one that cannot be read as an image.
    if (!file)
        return GrImageLoadFromMemory(0, nullptr, bitsOut, paletteOut, formatOut, dimsOut,
                                     levelsOut);
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    bool result =
        GrImageLoadFromMemory(bytes, data, bitsOut, paletteOut, formatOut, dimsOut, levelsOut);
    // The loader reads from this buffer until it returns, so it is released only now, and before
    // the file it came from is closed.
    FileRelease(file, data);
    HandleClose(file);
    return result;
}

// Accepts only DDS data that holds a cube map. As above, the outputs are reset first, and without
// facesOut only the description is read.
bool GrImageLoadCubeDds(uint32_t byteCount, const void* data, void**** facesOut,
                        unsigned* formatOut, GrDims* dimsOut, unsigned* levelsOut)
{
    if (facesOut)
        *facesOut = nullptr;
    if (formatOut)
        *formatOut = GR_FORMATS;
    if (dimsOut)
        *dimsOut = {0, 0};
    if (levelsOut)
        *levelsOut = 0;
    if (!byteCount || !data)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t format, levels, kind;
    ImgDims dims;
    // The kind is looked at only after the probe has succeeded, since it is not set before.
    if (!ImgDdsProbe(bytes, byteCount, &format, &dims, &levels, &kind) || kind != DDS_KIND_CUBE)
        return false;
    // Width times height is widened to 64 bits here too, so large sizes cannot wrap below the
    // budget.
    if (uint64_t(dims.x) * dims.y > GR_IMAGE_PIXEL_BUDGET) {
        LOG_AT(2, "Cube image of %u x %u pixels is over the budget", dims.x, dims.y);
        return false;
    }
    if (facesOut) {
        ImgCubeLevels faces = ImgMemAllocCubeFormat(format, dims, levels);
        ImgDdsReadCube(bytes, byteCount, format, dims, levels, faces);
        *facesOut = reinterpret_cast<void***>(faces);
    }
    if (formatOut)
        *formatOut = format;
    if (dimsOut)
        *dimsOut = {dims.x, dims.y};
    if (levelsOut)
        *levelsOut = levels;
    return true;
}

// Encodes the image into buffer in the file type that fileName selects; nothing is written to
// disk, and the name need not exist.
bool GrImageSaveToMemory(TArray<uint8_t>* buffer, const char16_t* fileName, GrImageBits bits,
                         const uint32_t* palette, unsigned format, GrDims dims, unsigned maxLevels)
{
    ASSERT_MSG(buffer, "fileData");
    if (PalettedWithout(format, palette)) {
        ASSERT_MSG(false, "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
        return false;
    }
    // The file-name part decides; a name without a dot is compared whole.
    const char16_t* base = fileName;
    // Moves base past each slash of either kind, so "maps/a/sky.dds" ends as "sky.dds" and dots in
    // folder names play no part.
    for (const char16_t* p = fileName; *p; ++p)
        if (*p == u'/' || *p == u'\\')
            base = p + 1;
    // Drops one leading dot, so a bare ".dds" is treated like "dds".
    if (*base == u'.')
        ++base;
    return ImgFileSave(buffer, base, Levels(bits), palette, format, ToImg(dims),
                       ChainLimit(dims, maxLevels));
}

// Encodes in memory first and opens the file only when that worked, so an image that cannot be
// encoded does not touch an existing file of that name.
bool GrImageSave(const char16_t* path, GrImageBits bits, const uint32_t* palette, unsigned format,
                 GrDims dims, unsigned maxLevels)
{
    if (PalettedWithout(format, palette)) {
        ASSERT_MSG(false, "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
        return false;
    }
    TArray<uint8_t> buffer(256);
    // The path doubles as the name from which the file type is chosen.
    if (!GrImageSaveToMemory(&buffer, path, bits, palette, format, dims, maxLevels))
        return false;
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;
    FileWrite(file, buffer.Ptr(), buffer.Count());
    HandleClose(file);
    return true;
}

bool GrImageExpandTtex(uint32_t byteCount, const void* data, TArray<uint8_t>* outBytes,
                       ImgTtexBloatState** state)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The length is tested first so that the four tag bytes can be read; data that is too short,
    // null or differently tagged returns false, with outBytes and state untouched.
    if (byteCount <= 3 || !bytes || bytes[0] != 'T' || bytes[1] != 'T' || bytes[2] != 'E' ||
        bytes[3] != 'X')
        return false;
    return ImgTtexBloat(byteCount, bytes, outBytes, state);
}

// Image files: every probe and the reader of each probe that accepts, the
// loader, the DDS cube reader and the texture rebuild (in one call and step
// by step, which must give the same file).
#include "base/os/win32/exe/exeheap.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgttex.h"
#include "fuzz/fuzzcommon.h"

#include <cmath>
#include <cstring>

namespace {

// Images above this are probed, not read: a header may ask for gigabytes,
// which the loader grants up to what image memory can hold.
const double READ_LIMIT_BYTES = 1 << 20;

// Bytes of the full level chain, in floating point so that no header wraps it.
double ImageBytes(uint32_t format, ImgDims dims)
{
    if (format >= GR_FORMATS || !dims.x || !dims.y)
        return 0;
    const double block = (ImgFmtClassify(format) & IMG_FMT_COMPRESSED) ? 4 : 1;
    double total = 0;
    for (uint32_t n = 0; n < ImgCalcLevelCount(dims); ++n) {
        const ImgDims d = ImgCalcLevelDims(dims, n);
        total += std::ceil(d.x / block) * block * std::ceil(d.y / block) * block *
                 ImgFmtGetBitCount(format) / 8;
    }
    return total;
}

// Known fault, mended separately: RLE8 bitmaps step between rows with a
// wrapping unsigned offset (undefined behaviour on every such file).
bool IsRle8Bitmap(const uint8_t* data, uint32_t bytes)
{
    return bytes >= 34 && data[0] == 'B' && data[1] == 'M' && data[30] == 1 && !data[31] &&
           !data[32] && !data[33];
}

// Known fault, mended separately: cube faces whose block size is not a
// multiple of 8 leave the level tables of odd faces misaligned.
bool CubeFacesMisaligned(uint32_t format, const ImgDims& dims)
{
    uint32_t header, palette, data;
    const uint32_t block = (ImgFmtClassify(format) & IMG_FMT_COMPRESSED) ? 4 : 1;
    const uint32_t levels = ImgCalcLevelCount(dims);
    const uint32_t slots = levels + 5 > 12 ? levels + 5 : 12; // as the cube allocation
    ImgMemCalcLayout(ImgFmtGetBitCount(format), ImgDims{block, block}, dims, levels, slots, false,
                     &header, &palette, &data);
    return (uint64_t(header) + data) % 8 != 0;
}

void Rebuild(const uint8_t* data, uint32_t bytes)
{
    TArray<uint8_t> whole;
    const bool done = ImgTtexBloat(bytes, data, &whole, nullptr);
    TArray<uint8_t> stepped;
    ImgTtexBloatState* state = nullptr;
    bool result = ImgTtexBloat(bytes, data, &stepped, &state);
    while (state)
        result = ImgTtexBloat(bytes, data, &stepped, &state);
    FUZZ_CHECK(result == done);
    if (done) {
        FUZZ_CHECK(whole.Count() == stepped.Count());
        FUZZ_CHECK(!whole.Count() || !memcmp(whole.Ptr(), stepped.Ptr(), whole.Count()));
        // The rebuilt file is one the loader reads.
        uint32_t format, levels;
        ImgDims dims;
        FUZZ_CHECK(ImgFileProbe(whole.Ptr(), whole.Count(), &format, &dims, &levels));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size || size > (1u << 24))
        return 0;
    const uint32_t bytes = uint32_t(size);
    uint32_t format = 0, levels = 0, kind = 0;
    ImgDims dims{};

    // Every probe on its own, and the reader of each that accepts, into
    // image memory allocated as the loader allocates it.
    const ImgFileCodec* first = nullptr;
    for (uint32_t i = 0; i < IMG_FILE_CODECS; ++i) {
        const ImgFileCodec& codec = g_imgFileCodecs[i];
        if (!codec.probe(data, bytes, &format, &dims, &levels))
            continue;
        first = first ? first : &codec;
        if (ImageBytes(format, dims) > READ_LIMIT_BYTES ||
            (codec.probe == ImgBmpProbe && IsRle8Bitmap(data, bytes) && !FuzzStrict()))
            continue;
        uint32_t* palette = nullptr;
        const bool paletted = (ImgFmtClassify(format) & IMG_FMT_PALETTED) != 0;
        ImgLevels image = ImgMemAllocFormat(format, dims, 0, paletted ? &palette : nullptr);
        codec.read(data, bytes, format, dims, levels, image, palette);
        MEM_FREE(image);
    }

    // The loader, and the rebuild of a texture file.
    const bool guarded = !FuzzStrict() && IsRle8Bitmap(data, bytes);
    if (first && !guarded) {
        FUZZ_CHECK(ImgFileProbe(data, bytes, &format, &dims, &levels) == first);
        if (ImageBytes(format, dims) <= READ_LIMIT_BYTES) {
            ImgLevels image = nullptr;
            uint32_t* palette = nullptr;
            if (ImgFileLoadFromMemory(bytes, data, &image, &palette, &format, &dims, &levels))
                MEM_FREE(image);
            Rebuild(data, bytes);
        }
    }

    if (ImgDdsProbe(data, bytes, &format, &dims, &levels, &kind) && kind == DDS_KIND_CUBE &&
        6 * ImageBytes(format, dims) <= READ_LIMIT_BYTES &&
        (FuzzStrict() || !CubeFacesMisaligned(format, dims))) {
        ImgCubeLevels cube = ImgMemAllocCubeFormat(format, dims, 0);
        ImgDdsReadCube(data, bytes, format, dims, levels, cube);
        MEM_FREE(cube);
    }
    return 0;
}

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
        if (ImageBytes(format, dims) > READ_LIMIT_BYTES)
            continue;
        uint32_t* palette = nullptr;
        const bool paletted = (ImgFmtClassify(format) & IMG_FMT_PALETTED) != 0;
        ImgLevels image = ImgMemAllocFormat(format, dims, 0, paletted ? &palette : nullptr);
        codec.read(data, bytes, format, dims, levels, image, palette);
        MEM_FREE(image);
    }

    // The loader, and the rebuild of a texture file.
    if (first) {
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
        6 * ImageBytes(format, dims) <= READ_LIMIT_BYTES) {
        ImgCubeLevels cube = ImgMemAllocCubeFormat(format, dims, 0);
        ImgDdsReadCube(data, bytes, format, dims, levels, cube);
        MEM_FREE(cube);
    }
    return 0;
}

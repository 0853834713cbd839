// Material files: the first byte gives the collage's texture count (0 to 7,
// the low three bits), the rest is the file. The material is made from the
// bytes and resolved; every pass is planned for stage limits 2 to 8 and the
// chunks the back end reads are looked up. Records name textures of the
// collage only, and no pass holds more records than allowed.
#include "engine/gr/grimage.h"
#include "engine/gr/grmatint.h"
#include "fuzz/fuzzcommon.h"

#include <climits>
#include <vector>

namespace {

std::vector<HGrTexture> s_textures;

void MakeTextures()
{
    if (!s_textures.empty())
        return;
    GrImageBits bits = GrImageAlloc(0, {4, 4}, 1, nullptr);
    for (unsigned i = 0; i < 16; ++i)
        static_cast<uint32_t*>(bits[0])[i] = 0xFF000000u;
    for (unsigned i = 0; i < 7; ++i)
        s_textures.push_back(GrTextureCreate(bits, 0, {4, 4}, 1, 0));
    GrImageFree(bits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    MakeTextures();
    const unsigned textures = data[0] & 7;
    HGrMaterial material = GrMaterialCreateFromData(uint32_t(size - 1), data + 1, textures,
                                                    s_textures.data(), 0, nullptr, 0);
    CIGrMaterial* ptr = IGrMaterialFromHandle(material);
    GrMaterialDrawInfo info;
    if (IGrMaterialGetDrawInfo(ptr, &info)) {
        for (unsigned limit = 2; limit <= 8; ++limit) {
            std::vector<unsigned> counts;
            for (unsigned pass = 0; pass < 64; ++pass) {
                counts.push_back(limit);
                std::vector<DdiStageDef> records(limit);
                uint32_t flags;
                bool last = false;
                const bool ok = DdiShaderGetPass(info.shaderId, pass, counts.data(), records.data(),
                                                 &flags, &last);
                FUZZ_CHECK(counts[pass] <= limit);
                for (unsigned r = 0; r < counts[pass]; ++r)
                    FUZZ_CHECK(records[r].texLayer < int(textures));
                if (!ok || last)
                    break;
            }
        }
        uint32_t bytes, flags;
        unsigned transforms;
        const int32_t* list;
        for (uint32_t tag : {0x48434554u, 0x53534150u}) // "TECH", "PASS"
            if (DdiShaderGetChunk(info.shaderId, tag, &bytes, &flags, &transforms, &list))
                FUZZ_CHECK(bytes + 8 < size); // a chunk lies inside the file
    }
    HandleClose(material);
    return 0;
}

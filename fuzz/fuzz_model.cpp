// Stored model files: the chunks of a stored file rebuilt into their runtime
// and collision forms as a download is, and the runtime geometry and
// skeleton chunks read back by the loader's parsers; the input's own
// runtime chunks (a damaged stream in the archive) go through the parsers
// too. Every runtime chunk the rebuild writes is one the loader parses.
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "fuzz/fuzzcommon.h"

namespace {

const uint32_t MODEL_FUZZ_FILE_ID = 0x1800;

// The loader's parse of the geometry and skeleton chunks of a runtime file:
// the first refusal's code of a chunk of the right version, MDL_LOAD_OK when
// none refuses.
unsigned ParseRuntime(const char16_t* name, HRiff riff)
{
    unsigned code = MDL_LOAD_OK;
    unsigned bytes = 0;
    if (const auto* chunk =
            static_cast<const uint8_t*>(RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &bytes))) {
        if (bytes > 3 && MdlRead<uint32_t>(chunk) == MDL_FORMAT_VERSION) {
            CModelGeom* geom = new CModelGeom(name);
            code = MdlParseGeometry(geom, chunk, bytes);
            geom->FreeContents();
            delete geom;
        }
        RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
    }
    if (const auto* chunk =
            static_cast<const uint8_t*>(RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes))) {
        if (bytes > 3 && MdlRead<uint32_t>(chunk) == MDL_FORMAT_VERSION) {
            CModelSkel* skel = new CModelSkel(name);
            const unsigned skelCode = MdlParseSkeleton(skel, chunk, bytes);
            code = code ? code : skelCode;
            skel->FreeContents();
            delete skel;
        }
        RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
    }
    return code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size || size > (1u << 20))
        return 0;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(MODEL_FUZZ_FILE_ID, name);
    HRiff stored = RiffOpen(0, unsigned(size), data);
    if (!stored)
        return 0;
    ParseRuntime(name, stored);

    HRiff runtime = RiffCreate(2), collision = RiffCreate(2);
    MdlBloatChunks(name, stored, runtime, collision);
    TArray<uint8_t> image;
    RiffSerialize(runtime, &image);
    HRiff reread = RiffOpen(0, image.Count(), image.Ptr());
    FUZZ_CHECK(reread);
    const unsigned code = ParseRuntime(name, reread);
    FUZZ_CHECK(code == MDL_LOAD_OK);
    HandleClose(reread);
    HandleClose(stored);
    HandleClose(runtime);
    HandleClose(collision);
    return 0;
}

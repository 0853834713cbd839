// mattrace: runs a small demo of textures and materials over the recording
// back end and prints what the back end sees: the texture and material
// commands of each flush (preloads, texture updates, id releases), each
// texture as the back end reads it (dims, levels, format candidates) and the
// passes of each material for a stage limit.
//
// Usage: mattrace [--stages N]   (records a pass may hold, 2 to 8; 3 by default)
//
// The demo: a texture read from an image file, one made in memory and a
// modifiable one blitted into; a layered material of five added layers, one
// of a load and a modulate, a multi-pass material, and binary materials from
// a whole and a broken material file (written by the matwrite library).
// Exit code 0 when the back end saw only well-formed records, 1 otherwise,
// 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/record/grddirecord.h"
#include "engine/gr/grmatwrite.h"

namespace {

size_t s_printed;

bool IsTextureOrMaterial(uint32_t type)
{
    return type == DDI_CMD_FREE_ID || type == DDI_CMD_PRELOAD_TEXTURES ||
           type == DDI_CMD_UPDATE_TEXTURE || type == DDI_CMD_VALIDATE_SHADER ||
           type == DDI_CMD_COPY_BACK_BUFFER || type == DDI_CMD_SET_RENDER_TARGET;
}

// The texture and material commands recorded since the last print.
void PrintCommands(const char* step)
{
    printf("%s\n", step);
    const std::vector<DdiRecord::Call>& calls = DdiRecord::Calls();
    unsigned shown = 0;
    for (size_t i = s_printed; i < calls.size(); ++i)
        for (const DdiRecord::Record& record : calls[i].records)
            if (IsTextureOrMaterial(record.type)) {
                printf("  queue %d: %s\n", calls[i].queue, DdiRecord::FormatRecord(record).c_str());
                ++shown;
            }
    if (!shown)
        printf("  (no texture or material commands)\n");
    s_printed = calls.size();
}

void PrintTexture(const char* name, HGrTexture texture)
{
    const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(texture));
    uint32_t w, h, flags;
    unsigned levels;
    DdiTextureGetInfo(id, &w, &h, &levels, &flags);
    printf("texture %s: id %u, %ux%u, %u levels, flags 0x%x, formats", name, id, w, h, levels,
           flags);
    unsigned format, bits;
    for (unsigned i = 0; DdiTextureGetFormatCandidate(id, i, &format, &bits); ++i)
        printf(" %u/%u", format, bits);
    printf("\n");
}

void PrintMaterial(const char* name, HGrMaterial material, unsigned stages)
{
    CIGrMaterial* ptr = IGrMaterialFromHandle(material);
    GrMaterialDrawInfo info;
    if (!IGrMaterialGetDrawInfo(ptr, &info)) {
        printf("material %s: invalid, draws nothing\n", name);
        return;
    }
    printf("material %s: shader %u flags 0x%08x, collage %u, sort %u%s\n", name, info.shaderId,
           info.shaderFlags, info.collageId, info.sortOrder,
           DdiShaderIsBinary(info.shaderId) ? ", binary" : "");
    std::vector<unsigned> counts;
    for (unsigned p = 0; p < 16; ++p) {
        counts.push_back(stages);
        std::vector<DdiStageDef> records(std::max(stages, 2u));
        uint32_t flags;
        bool last = false;
        const bool ok =
            DdiShaderGetPass(info.shaderId, p, counts.data(), records.data(), &flags, &last);
        printf("  pass %u%s:\n", p, ok ? "" : " (fallback)");
        for (unsigned r = 0; r < counts[p]; ++r) {
            const DdiStageDef& s = records[r];
            if (s.alphaOp == int32_t(GR_TEXOPS))
                printf("    end    blend %d flags 0x%x\n", s.colorOp, unsigned(s.texFlags));
            else
                printf("    stage  color %d alpha %d inputs 0x%x texture %d set %d\n", s.colorOp,
                       s.alphaOp, unsigned(s.inputs), s.texLayer, s.texArray);
        }
        if (last || !ok)
            break;
    }
}

HGrTexture SolidTexture(GrDims dims, uint32_t color, uint32_t flags)
{
    GrImageBits bits = GrImageAlloc(0, dims, 1, nullptr);
    for (uint32_t i = 0; i < dims.x * dims.y; ++i)
        static_cast<uint32_t*>(bits[0])[i] = color;
    HGrTexture texture = GrTextureCreate(bits, 0, dims, 1, flags);
    GrImageFree(bits);
    return texture;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned stages = 3;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--stages") && i + 1 < argc) {
            char* end;
            unsigned long n = strtoul(argv[++i], &end, 10);
            if (*end || n < 2 || n > 8) {
                fprintf(stderr, "mattrace: --stages takes a number from 2 to 8\n");
                return 2;
            }
            stages = unsigned(n);
        } else {
            fprintf(stderr, "usage: mattrace [--stages N]\n");
            return 2;
        }
    }

    DdiRecord::Install();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (!device) {
        fprintf(stderr, "mattrace: the device could not be created\n");
        return 1;
    }
    GrDeviceValidate(device);
    const uint32_t deviceId = IGrDeviceFromHandle(device)->m_id;
    s_printed = DdiRecord::Calls().size();

    // Textures: an image file, pixels in memory, a modifiable surface.
    char folder[] = "/tmp/mattraceXXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "mattrace: no temporary folder\n");
        return 1;
    }
    std::string narrow = std::string(folder) + "/wall.tga";
    std::u16string path(narrow.begin(), narrow.end());
    GrImageBits bits = GrImageAlloc(0, {16, 16}, 1, nullptr);
    for (unsigned i = 0; i < 256; ++i)
        static_cast<uint32_t*>(bits[0])[i] = 0xFF804020u;
    GrImageSave(path.c_str(), bits, nullptr, 0, {16, 16}, 1);
    GrImageFree(bits);
    HGrTexture file = GrTextureCreateFromFile(path.c_str(), 0);
    HGrTexture solid = SolidTexture({8, 8}, 0xFF00FF00u, 0);
    HGrTexture surface = GrTextureCreateEmpty(0, {32, 32}, 0, 0);
    GrTextureCopy(surface, {0, 0}, solid, 0);
    PrintTexture("file", file);
    PrintTexture("solid", solid);
    PrintTexture("surface", surface);

    // The back end builds the surface and both are preloaded; a blit then
    // sends the changed rectangle.
    DdiIdMarkResident(deviceId, DDI_ID_TEXTURE, IGrTextureGetId(IGrTextureFromHandle(surface)));
    HGrTexture preload[] = {file, surface};
    GrDevicePreloadTextures(device, 2, preload);
    PrintCommands("preload textures");
    GrTextureBlt(surface, {8, 8}, solid, {0, 0, 4, 4}, 0, 0);
    GrDeviceFlush(device);
    PrintCommands("blit into the surface");

    // Materials.
    std::vector<HGrTexture> five(5, solid);
    std::vector<unsigned> adds(5, GR_TEXOP_ADD);
    HGrMaterial added =
        GrMaterialCreate(5, five.data(), adds.data(), nullptr, nullptr, nullptr, 0, 0);
    HGrTexture pair[] = {file, surface};
    const unsigned modulate[] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE};
    HGrMaterial modulated = GrMaterialCreate(2, pair, modulate, nullptr, nullptr, nullptr, 0, 0);
    const unsigned bufferOp[] = {GR_TEXOP_LOAD, GR_TEXOP_ADD};
    const unsigned stageCount[] = {2, 1};
    const uint32_t inputs[] = {1, 1, 1};
    HGrTexture multiTextures[] = {file, surface, solid};
    const unsigned colorOp[] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE, GR_TEXOP_LOAD};
    const unsigned alphaOp[] = {GR_TEXOP_KEEP, GR_TEXOP_KEEP, GR_TEXOP_KEEP};
    HGrMaterial multi =
        GrMaterialCreateMultiPass(2, bufferOp, stageCount, 3, inputs, multiTextures, colorOp,
                                  alphaOp, nullptr, nullptr, nullptr, 0, 0);
    MatWrite::Material whole;
    whole.textureCount = 2;
    whole.layers.resize(2);
    whole.layers[1].op = 12;
    whole.layers[1].texture = 1;
    std::vector<uint8_t> wholeBytes = MatWrite::Build(whole);
    HGrMaterial binary = GrMaterialCreateFromData(uint32_t(wholeBytes.size()), wholeBytes.data(), 2,
                                                  pair, 0, nullptr, 0);
    MatWrite::Material broken = whole;
    broken.broken = MatWrite::Break::ARRAY_OUTSIDE_CHUNK;
    std::vector<uint8_t> brokenBytes = MatWrite::Build(broken);
    HGrMaterial bad = GrMaterialCreateFromData(uint32_t(brokenBytes.size()), brokenBytes.data(), 2,
                                               pair, 0, nullptr, 0);
    printf("stage limit %u\n", stages);
    PrintMaterial("five adds", added, stages);
    PrintMaterial("load and modulate", modulated, stages);
    PrintMaterial("multi-pass", multi, stages);
    PrintMaterial("file", binary, stages);
    PrintMaterial("broken file", bad, stages);

    for (HGrMaterial m : {added, modulated, multi, binary, bad})
        HandleClose(m);
    HandleClose(surface);
    GrDeviceFlush(device);
    PrintCommands("release the surface");
    for (HGrTexture t : {file, solid})
        HandleClose(t);
    HandleClose(device);
    unlink(narrow.c_str());
    rmdir(folder);

    const std::vector<std::string>& errors = DdiRecord::Errors();
    if (!errors.empty()) {
        printf("back-end problems:\n");
        for (const std::string& e : errors)
            printf("  %s\n", e.c_str());
        return 1;
    }
    return 0;
}

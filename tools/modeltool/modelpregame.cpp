// The pre-game scene's placeholder models.
#include "tools/modeltool/modelpregame.h"

#include "base/rtl/file.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/img/imgfmt.h"

#include <cstring>
#include <string>

namespace {

const uint32_t MWPREGAME_BACKDROP_FILES[9] = {301007, 301072, 300852, 300851, 229360,
                                              164377, 301069, 301016, 301026};

struct MwpregameBox
{
    float centre[3];
    float half[3];
    uint32_t color; // 0xRRGGBB of its texture
};

// The flat-coloured textures, one file each from this id on.
const uint32_t MWPREGAME_TEXTURE_FILE = 301120;

} // namespace

MwBytes MwMakeFlatTexture(uint32_t rgb)
{
    const GrDims dims = {8, 8};
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto* pixels = static_cast<uint32_t*>(bits[0]);
    for (unsigned i = 0; i < 64; ++i)
        pixels[i] = 0xff000000u | rgb;
    TArray<uint8_t> out;
    GrImageSaveToMemory(&out, u"flat.dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1);
    GrImageFree(bits);
    return MwBytes(out.Ptr(), out.Ptr() + out.Count());
}

namespace {

std::u16string MwpregameName(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return name;
}

// A still block whose cube is stretched and moved to the box, wearing the
// texture file given and lit through its vertices; its bounding cylinder
// reaches `top`.
MwFile MwpregameBlock(const MwpregameBox& box, float top, uint32_t texture)
{
    MwFile file = MwMakeBlock(1.0f, top);
    file.m_textures = {MwpregameName(texture)};
    file.m_geometry.m_layeredMaterials[0].m_layers[0].m_flags |=
        GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX;
    file.m_sounds.clear();
    file.m_skeleton.m_soundEvents.clear();
    file.m_skeleton.m_soundKeys.clear();
    for (MwGeoset& g : file.m_geometry.m_geosets) {
        for (size_t v = 0; v < g.m_positions.size(); v += 3)
            for (unsigned a = 0; a < 3; ++a)
                g.m_positions[v + a] = g.m_positions[v + a] * box.half[a] + box.centre[a];
    }
    return file;
}

// The action points hang on bone 0, which counts them in bits 8 and up of
// its flags.
void MwpregameSetPoints(MwFile* file, std::vector<std::array<uint8_t, 24>> points)
{
    MwGeoAnim& bone = file->m_skeleton.m_geoAnims.at(0);
    bone.m_flags = (bone.m_flags & 0xff) | uint32_t(points.size() << 8);
    file->m_skeleton.m_actionPoints = std::move(points);
}

std::array<uint8_t, 24> MwpregamePoint(uint32_t key, float x, float y, float z)
{
    std::array<uint8_t, 24> point{};
    const float position[3] = {x, y, z};
    std::memcpy(point.data(), &key, 4);
    std::memcpy(point.data() + 4, position, 12);
    return point;
}

} // namespace

MwFile MwMakePregamePlayer()
{
    // Up is -z: the body stands from the ground (0) to -70.
    MwFile file = MwpregameBlock({{0, 0, -35}, {12, 8, 35}, 0}, MW_PREGAME_PLAYER_HEIGHT,
                                 MWPREGAME_TEXTURE_FILE + 9);
    MwSkeleton& s = file.m_skeleton;
    MwpregameSetPoints(&file, {MwpregamePoint(MW_PREGAME_ATTACH_KEY, 0, 20, -2),
                               MwpregamePoint(MW_PREGAME_ITEM_KEY, 16, 0, -40)});
    s.m_seqTimes = {{0, 1}, {50000, 2}, {100000, 3}};
    s.m_sequences = {{MW_PREGAME_IDLE_KEY, 0, 50000, 0, 1, 1.0f, 0},
                     {MW_PREGAME_SWORD_KEY, 50000, 100000, 1, 2, 1.0f, 0}};
    return file;
}

std::vector<MwContentFile> MwMakePregameContent()
{
    const MwpregameBox boxes[11] = {
        {{0, 0, 20}, {900, 900, 20}, 0x5a6b4a},     // 0 the ground, the stand point in the middle
        // 1 the attachment, hung at the character's face point: a small
        // block inside the head (a plate over the head read as the hair
        // standing clear of it)
        {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0xd0a040},
        {{-160, -220, -20}, {20, 20, 20}, 0x807060}, // 2 detail (plain devices)
        {{-160, -220, -30}, {20, 20, 30}, 0x807060}, // 3 detail (capable devices)
        {{0, -700, -200}, {600, 20, 200}, 0x606878}, // 4 the wall behind the stand point, seen from the camera
        {{0, 0, 2}, {40, 40, 4}, 0xb0a890},         // 5 the base under the character
        {{0, 0, -3000}, {30000, 30000, 50}, 0x5080c0}, // 6 the sky
        {{-260, -300, -120}, {30, 30, 120}, 0x9090a0},  // 7 a pillar
        {{260, -300, -120}, {30, 30, 120}, 0x9090a0},   // 8 a pillar
        {{0, 0, 0}, {0, 0, 0}, 0xc86432},              // 9 the player's colour
        {{0, 0, 0}, {0, 0, 0}, 0xd8d8e0},              // 10 the items' colour
    };
    std::vector<MwContentFile> files;
    for (unsigned i = 0; i < 11; ++i)
        files.push_back({MWPREGAME_TEXTURE_FILE + i, MwMakeFlatTexture(boxes[i].color)});
    for (unsigned i = 0; i < 9; ++i) {
        MwFile file = MwpregameBlock(boxes[i], boxes[i].half[2] * 2, MWPREGAME_TEXTURE_FILE + i);
        if (i == 0)
            MwpregameSetPoints(&file, {MwpregamePoint(MW_PREGAME_STAND_KEY, 0, 0, 0)});
        files.push_back({MWPREGAME_BACKDROP_FILES[i], MwBuildFile(file)});
    }
    files.push_back({MW_PREGAME_PLAYER_FILE, MwBuildFile(MwMakePregamePlayer())});
    files.push_back(
        {MW_PREGAME_ITEM_FILES[0], MwBuildFile(MwpregameBlock({{0, 0, -10}, {2, 2, 20}, 0}, 20,
                                                              MWPREGAME_TEXTURE_FILE + 10))});
    files.push_back(
        {MW_PREGAME_ITEM_FILES[1], MwBuildFile(MwpregameBlock({{0, -6, -4}, {10, 2, 10}, 0}, 10,
                                                              MWPREGAME_TEXTURE_FILE + 10))});
    return files;
}

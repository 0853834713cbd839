// The pre-game scene's placeholder models.
#include "tools/modeltool/modelpregame.h"

#include <cstring>

namespace {

const uint32_t MWPREGAME_BACKDROP_FILES[9] = {301007, 301072, 300852, 300851, 229360,
                                              164377, 301069, 301016, 301026};

struct MwpregameBox
{
    float centre[3];
    float half[3];
};

// A still block whose cube is stretched and moved to the box; its bounding
// cylinder reaches `top`.
MwFile MwpregameBlock(const MwpregameBox& box, float top)
{
    MwFile file = MwMakeBlock(1.0f, top);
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
    MwFile file = MwpregameBlock({{0, 0, -35}, {12, 8, 35}}, MW_PREGAME_PLAYER_HEIGHT);
    MwSkeleton& s = file.m_skeleton;
    MwpregameSetPoints(&file, {MwpregamePoint(MW_PREGAME_ATTACH_KEY, 0, 20, -2),
                               MwpregamePoint(MW_PREGAME_ITEM_KEY, 16, 0, -40)});
    s.m_seqTimes = {{0, 1}, {50000, 2}, {100000, 3}};
    s.m_sequences = {{MW_PREGAME_IDLE_KEY, 0, 50000, 0, 1, 1.0f, 0},
                     {MW_PREGAME_SWORD_KEY, 50000, 100000, 1, 2, 1.0f, 0}};
    s.m_soundEvents.clear();
    return file;
}

std::vector<MwContentFile> MwMakePregameContent()
{
    const MwpregameBox boxes[9] = {
        {{0, 0, 20}, {900, 900, 20}},       // 0 the ground, the stand point at its middle
        {{0, 0, -3}, {6, 6, 3}},            // 1 a marker beside the character
        {{-160, 120, -20}, {20, 20, 20}},   // 2 detail (plain devices)
        {{-160, 120, -30}, {20, 20, 30}},   // 3 detail (capable devices)
        {{0, 700, -200}, {600, 20, 200}},   // 4 the wall behind
        {{0, 0, 2}, {40, 40, 4}},           // 5 the base under the character
        {{0, 0, -3000}, {30000, 30000, 50}}, // 6 the sky
        {{-260, 260, -120}, {30, 30, 120}}, // 7 a pillar
        {{260, 260, -120}, {30, 30, 120}},  // 8 a pillar
    };
    std::vector<MwContentFile> files;
    for (unsigned i = 0; i < 9; ++i) {
        MwFile file = MwpregameBlock(boxes[i], boxes[i].half[2] * 2);
        if (i == 0)
            MwpregameSetPoints(&file, {MwpregamePoint(MW_PREGAME_STAND_KEY, 0, 0, 0)});
        files.push_back({MWPREGAME_BACKDROP_FILES[i], MwBuildFile(file)});
    }
    files.push_back({MW_PREGAME_PLAYER_FILE, MwBuildFile(MwMakePregamePlayer())});
    files.push_back(
        {MW_PREGAME_ITEM_FILES[0], MwBuildFile(MwpregameBlock({{0, 0, -10}, {2, 2, 20}}, 20))});
    files.push_back(
        {MW_PREGAME_ITEM_FILES[1], MwBuildFile(MwpregameBlock({{0, -6, -4}, {10, 2, 10}}, 10))});
    return files;
}

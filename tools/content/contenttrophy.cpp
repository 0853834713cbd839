/*
 * Builds the trophies as ready files, a flat texture and a box model for each. A table kept by
 * ContentTrophies pairs a model's file id with its colour, boxes and sequence keys, and
 * ContentTrophyBuild walks that table, giving each entry a texture id that the entry's model then
 * names. ContentTrophyBoxModel does the geometry: it takes a ready-made block, strips what a
 * window has no use for, and stamps one stretched copy of the block's first geoset for each box.
 */
#include "tools/content/contenttrophy.h"

#include "base/rtl/file.h"
#include "tools/mapfile/mapworld.h"
#include "tools/modeltool/modelwriter.h"

namespace {

struct ContentTrophy
{
    uint32_t fileId;
    uint32_t color; // 0xRRGGBB of its texture
    std::vector<ContentTrophyBox> boxes;
    std::vector<uint32_t> sequences;
};

const float CONTENTTROPHY_SECONDS = 4.0f;

// A cup: a foot, a stem, a bowl and two handles.
std::vector<ContentTrophyBox> ContentTrophyCup(float scale)
{
    // Up is -z, so the parts stack without gaps: the foot spans 32 to 40, the stem 12 to 32, the
    // bowl -28 to 12 and the rim -32 to -28.
    const std::vector<ContentTrophyBox> cup = {
        {{0, 0, 36}, {18, 18, 4}},   {{0, 0, 22}, {5, 5, 10}},   {{0, 0, -8}, {22, 22, 20}},
        {{-28, 0, -10}, {6, 4, 10}}, {{28, 0, -10}, {6, 4, 10}}, {{0, 0, -30}, {24, 24, 2}},
    };
    std::vector<ContentTrophyBox> boxes = cup;
    // Centres and half sizes scale together, so touching parts still touch: at 1.2 the bowl's top
    // edge goes from -28 to -33.6, and so does the rim's lower edge.
    for (ContentTrophyBox& b : boxes)
        for (unsigned a = 0; a < 3; ++a) {
            b.centre[a] *= scale;
            b.half[a] *= scale;
        }
    return boxes;
}

// A medal: a ribbon above a square disc standing towards the camera.
const std::vector<ContentTrophyBox> CONTENTTROPHY_MEDAL = {
    {{0, 0, -30}, {8, 2, 14}}, {{0, 0, 8}, {26, 3, 26}}, {{0, 2, 8}, {18, 4, 18}}};

// A star: two crossed bars and two diagonal-looking blocks on a point.
const std::vector<ContentTrophyBox> CONTENTTROPHY_STAR = {
    {{0, 0, 0}, {40, 4, 8}}, {{0, 0, 0}, {8, 4, 40}}, {{0, 0, 0}, {20, 5, 20}}};

const std::vector<ContentTrophy>& ContentTrophies()
{
    // Built on the first call and kept. An entry's position decides its texture id, so inserting
    // one in the middle shifts the ids of the textures after it.
    static const std::vector<ContentTrophy> trophies = {
        // The quest cups.
        {301094, 0xE0B848, ContentTrophyCup(1.0f), {0x35e6ae29}},
        {301107, 0xC8CCD4, ContentTrophyCup(1.2f), {0x35e6ae29}},
        // The party mission's shield with its medal sequences and the
        // other completions'.
        {293044,
         0xD8A040,
         {{{0, 0, 0}, {30, 4, 36}}, {{0, 2, 0}, {20, 4, 26}}, {{0, 0, 40}, {12, 6, 4}}},
         {0xeed59343, 0x36375250, 0x3000a470, 0xeffc3528, 0xd08981e2}},
        // The solo missions' medals.
        {175190, 0xB87838, CONTENTTROPHY_MEDAL, {0x31e4da33, 0x36375250, 0x3000a470}},
        {229493, 0xB0B8C8, CONTENTTROPHY_MEDAL, {0x31e4da33, 0x36375250, 0x3000a470}},
        // The mission star.
        {9179, 0xF0D060, CONTENTTROPHY_STAR, {0xcb8a2e7f, 0xeed59343, 0xb23844d1, 0xeffc3528}},
    };
    return trophies;
}

MwBytes ContentTrophyModel(const ContentTrophy& trophy, uint32_t textureFileId)
{
    return ContentTrophyBoxModel(trophy.boxes, textureFileId, trophy.sequences,
                                 CONTENTTROPHY_SECONDS);
}

} // namespace

MwBytes ContentTrophyBoxModel(const std::vector<ContentTrophyBox>& boxes, uint32_t textureFileId,
                              const std::vector<uint32_t>& sequences, float seconds)
{
    MwFile file = MwMakeBlock(1.0f, 1.0f);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(textureFileId, name);
    file.m_textures = {name};
    // Shown in a window: nothing to stand on, hit or hear.
    file.m_sounds.clear();
    file.m_skeleton.m_soundEvents.clear();
    file.m_skeleton.m_soundKeys.clear();
    file.m_skeleton.m_cylinders.clear();
    // Copied out before the list is cleared, as every box starts from this geoset.
    const MwGeoset cube = file.m_geometry.m_geosets.at(0);
    file.m_geometry.m_geosets.clear();
    for (const ContentTrophyBox& box : boxes) {
        MwGeoset g = cube;
        // Positions are a flat run of x, y, z. With half size 4 and centre 36, a coordinate of 1
        // becomes 40 and one of -1 becomes 32.
        for (size_t v = 0; v < g.m_positions.size(); v += 3)
            for (unsigned a = 0; a < 3; ++a)
                g.m_positions[v + a] = g.m_positions[v + a] * box.half[a] + box.centre[a];
        file.m_geometry.m_geosets.push_back(std::move(g));
    }
    std::vector<MwSequenceDesc> descs;
    for (uint32_t key : sequences)
        descs.push_back({key, seconds, {}});
    MwSetSequences(&file.m_skeleton, descs);
    return MwBuildFile(file);
}

std::vector<ContentArtFile> ContentTrophyBuild()
{
    std::vector<ContentArtFile> files;
    const std::vector<ContentTrophy>& trophies = ContentTrophies();
    for (size_t i = 0; i < trophies.size(); ++i) {
        // The third entry, index 2, gets 0x7A13A; the same id goes into its model below, which
        // ties the two files together.
        const uint32_t texture = CONTENT_TROPHY_TEXTURES + uint32_t(i);
        files.push_back({texture, MapFileFlatTexture(trophies[i].color)});
        files.push_back({trophies[i].fileId, ContentTrophyModel(trophies[i], texture)});
    }
    return files;
}

#include "tools/content/contentstore.h"
#include "game/const/conststore.h"

#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "tools/content/contentcanvas.h"
#include "tools/mapfile/mapworld.h"
#include "tools/modeltool/modelwriter.h"

#include <set>

namespace {

const uint32_t CONTENTSTORE_GOLD = 0xFFC8A860;
const uint32_t CONTENTSTORE_PALE = 0xFFE8E0D0;
const uint32_t CONTENTSTORE_DARK = 0xE0182028;

// A box of the backdrop: centre and half sizes (x runs away from the
// store's camera, y to the right, z down).
struct ContentStoreBox
{
    float centre[3];
    float half[3];
};

struct ContentStoreBackdrop
{
    uint32_t color; // 0xRRGGBB of its texture
    std::vector<ContentStoreBox> boxes;
};

// Plain panels and bars far behind the origin, each backdrop its own
// arrangement, so that a cross-fade shows which one the theme chose; their
// colours are muted, as the backdrop is meant to be seen through.
const ContentStoreBackdrop CONTENTSTORE_BACKDROPS[5] = {
    {0x34507C, {{{140, 0, 0}, {4, 90, 14}}, {{140, 0, -40}, {4, 90, 5}}, {{140, 0, 40}, {4, 90, 5}}}},
    {0x7C6838, {{{140, -70, 0}, {4, 14, 70}}, {{140, 0, 0}, {4, 14, 70}}, {{140, 70, 0}, {4, 14, 70}}}},
    {0x6C3848, {{{140, -50, -30}, {4, 30, 30}}, {{140, 50, 30}, {4, 30, 30}}}},
    {0x5C4478, {{{140, 0, 0}, {4, 40, 40}}, {{140, 0, 0}, {4, 90, 6}}, {{140, 0, 0}, {4, 6, 70}}}},
    {0x3C6448, {{{140, 0, 50}, {4, 100, 20}}, {{140, -80, -20}, {4, 14, 30}}, {{140, 80, -20}, {4, 14, 30}}}},
};

const uint32_t CONTENTSTORE_SEQUENCE = 0x5707E0;
// The backdrop layer's blend (the texture over the frame by its alpha) and
// flags (its alpha modulated by the constant colour's alpha).
const uint8_t CONTENTSTORE_BLEND_ALPHA = 7;
const uint16_t CONTENTSTORE_ALPHA_BY_COLOUR = 0x12;

MwBytes ContentStoreModel(const ContentStoreBackdrop& backdrop, uint32_t textureFileId)
{
    MwFile file = MwMakeBlock(1.0f, 1.0f);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(textureFileId, name);
    file.m_textures = {name};
    file.m_sounds.clear();
    file.m_skeleton.m_soundEvents.clear();
    file.m_skeleton.m_soundKeys.clear();
    file.m_skeleton.m_cylinders.clear();
    const MwGeoset cube = file.m_geometry.m_geosets.at(0);
    file.m_geometry.m_geosets.clear();
    for (const ContentStoreBox& box : backdrop.boxes) {
        MwGeoset g = cube;
        for (size_t v = 0; v < g.m_positions.size(); v += 3)
            for (unsigned a = 0; a < 3; ++a)
                g.m_positions[v + a] = g.m_positions[v + a] * box.half[a] + box.centre[a];
        file.m_geometry.m_geosets.push_back(std::move(g));
    }
    // The store draws each backdrop at a share of full opacity through the
    // model colour's alpha: the texture blends over what lies behind
    // (op 7), its alpha modulated by the constant colour's (flags 0x2 and
    // 0x10). Sort order 0: translucent materials draw late, back to front.
    MwLayeredMaterial& material = file.m_geometry.m_layeredMaterials.at(0);
    material.m_shader = 0;
    material.m_layers.at(0).m_op = CONTENTSTORE_BLEND_ALPHA;
    material.m_layers.at(0).m_flags = CONTENTSTORE_ALPHA_BY_COLOUR;
    MwSetSequences(&file.m_skeleton, {{CONTENTSTORE_SEQUENCE, 4.0f, {}}});
    return MwBuildFile(file);
}

// Four 64 x 64 images: plain, under the mouse, selected, glow.
std::vector<uint8_t> ContentStoreButtons(uint32_t face)
{
    CArtCanvas art(128, 128);
    const uint32_t faces[4] = {face, 0xFF5A6A7A, 0xFF7A6A3A, 0x80FFE080};
    for (unsigned i = 0; i < 4; ++i) {
        const int x = int(i % 2) * 64, y = int(i / 2) * 64;
        art.Fill(x + 8, y + 8, x + 56, y + 56, faces[i]);
        art.Outline(x + 8, y + 8, x + 56, y + 56, 3, CONTENTSTORE_GOLD);
    }
    return art.Tga();
}

std::vector<uint8_t> ContentStoreBorder(unsigned size, uint32_t fill, uint32_t rim, int width)
{
    CArtCanvas art(size, size);
    art.Fill(0, 0, int(size), int(size), fill);
    art.Outline(0, 0, int(size), int(size), width, rim);
    return art.Tga();
}

// The phone payment page's pictures: the two method tiles (a handset with
// its keys for calling, a speech bubble for a text message), the number
// panels' banner and the provider's two logos, and the help's six steps
// in one strip (83 x 60 cuts, each numbered).
void ContentStorePhoneArt(std::vector<ContentArtFile>* files)
{
    CArtCanvas call(128, 128);
    call.Fill(40, 12, 88, 116, 0xFF202830);
    call.Outline(40, 12, 88, 116, 4, CONTENTSTORE_GOLD);
    call.Fill(48, 22, 80, 52, 0xFF5A8AB0);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            call.Fill(50 + col * 10, 60 + row * 12, 58 + col * 10, 68 + row * 12,
                      CONTENTSTORE_PALE);
    files->push_back({329731, call.Tga()});
    CArtCanvas text(128, 128);
    text.Fill(14, 24, 114, 88, CONTENTSTORE_PALE);
    text.Outline(14, 24, 114, 88, 4, CONTENTSTORE_GOLD);
    text.Fill(30, 88, 50, 108, CONTENTSTORE_PALE);
    for (int line = 0; line < 3; ++line)
        text.Fill(28, 38 + line * 16, line == 2 ? 76 : 100, 46 + line * 16, 0xFF303840);
    files->push_back({329733, text.Tga()});
    // The banner uses the top 44 rows of its art, the "GB" logo the top left
    // 222 x 27.
    CArtCanvas banner(128, 64);
    banner.Fill(0, 0, 128, 44, CONTENTSTORE_DARK);
    banner.Outline(0, 0, 128, 44, 3, CONTENTSTORE_GOLD);
    banner.Fill(12, 18, 116, 26, CONTENTSTORE_GOLD);
    files->push_back({329735, banner.Tga()});
    CArtCanvas country(256, 32);
    country.Fill(0, 0, 222, 27, 0xFF24385C);
    country.Outline(0, 0, 222, 27, 2, CONTENTSTORE_PALE);
    country.Fill(8, 11, 214, 16, 0xFFB03030);
    files->push_back({329737, country.Tga()});
    CArtCanvas logo(128, 128);
    logo.Fill(8, 8, 120, 120, 0xFF1A2230);
    logo.Outline(8, 8, 120, 120, 4, CONTENTSTORE_GOLD);
    logo.Outline(32, 32, 96, 96, 6, CONTENTSTORE_PALE);
    files->push_back({329739, logo.Tga()});
    CArtCanvas steps(512, 64);
    for (int i = 0; i < 6; ++i) {
        const int x = i * 83;
        steps.Fill(x + 2, 2, x + 81, 58, 0xFF202830);
        steps.Outline(x + 2, 2, x + 81, 58, 2, CONTENTSTORE_GOLD);
        steps.Digit(unsigned(i + 1), x + 33, 15, 6, CONTENTSTORE_PALE, 0xFF202830);
    }
    files->push_back({327195, steps.Tga()});
}

} // namespace

std::vector<ContentArtFile> ContentStoreBuild()
{
    std::vector<ContentArtFile> files;
    for (unsigned i = 0; i < 5; ++i) {
        files.push_back({CONTENT_STORE_TEXTURES + i,
                         MapFileFlatTexture(CONTENTSTORE_BACKDROPS[i].color)});
        files.push_back({CONTENT_STORE_BACKDROPS[i],
                         ContentStoreModel(CONTENTSTORE_BACKDROPS[i], CONTENT_STORE_TEXTURES + i)});
    }
    const uint32_t faces[5] = {0xFF2E4A62, 0xFF3E5A3A, 0xFF5E4A2E, 0xFF4A3A5E, 0xFF2E5A58};
    const uint32_t buttons[5] = {200541, 200542, 200543, 200544, 200547};
    for (unsigned i = 0; i < 5; ++i)
        files.push_back({buttons[i], ContentStoreButtons(faces[i])});
    files.push_back({200552, ContentStoreBorder(128, CONTENTSTORE_DARK, CONTENTSTORE_GOLD, 6)});
    files.push_back({200554, ContentStoreBorder(128, CONTENTSTORE_DARK, CONTENTSTORE_PALE, 6)});
    // The hover border and the badge (the status line's icons are the
    // game controls' art).
    files.push_back({296963, ContentStoreBorder(32, 0x00000000, CONTENTSTORE_GOLD, 3)});
    files.push_back({366331, ContentStoreBorder(128, 0xE0803020, CONTENTSTORE_GOLD, 8)});
    CArtCanvas bar(256, 8);
    bar.Fill(0, 0, 256, 8, CONTENTSTORE_GOLD);
    files.push_back({200563, bar.Tga()});
    CArtCanvas tabs(256, 64);
    tabs.Fill(0, 40, 256, 64, 0x80101010);
    files.push_back({200548, tabs.Tga()});
    CArtCanvas strip(16, 16);
    strip.Fill(0, 0, 16, 2, CONTENTSTORE_GOLD);
    files.push_back({200559, strip.Tga()});
    // The background picture: a veil over the backdrop, lighter at its top.
    CArtCanvas veil(256, 256);
    veil.Fill(0, 0, 256, 256, 0x60101820);
    veil.Fill(0, 0, 256, 4, 0xA0C8A860);
    files.push_back({200556, veil.Tga()});
    // Pictures of the realm's catalogue rows (realmsrv/store.conf) and of
    // the skill packs: a framed panel with a band of the row's own colour,
    // under each row's first and fourth file (the tile and the pack picture).
    std::set<uint32_t> pictured;
    const uint32_t rows[] = {17, 27, 28, 29, 49, 50, 51, 52, 53, 63, 84};
    for (uint32_t row : rows) {
        const ConstStoreEntry* entry = ConstStoreGet(row);
        const uint32_t band = 0xFF000000 | ((row * 0x3D5A17u) & 0x00FFFFFF) | 0x00404040;
        for (uint32_t file : {entry->files[0], entry->files[3]}) {
            if (!file || !pictured.insert(file).second)
                continue;
            CArtCanvas picture(64, 64);
            picture.Fill(0, 0, 64, 64, 0xFF1A2230);
            picture.Fill(6, 20, 58, 44, band);
            picture.Outline(0, 0, 64, 64, 3, CONTENTSTORE_GOLD);
            picture.Digit(row / 10, 20, 26, 2, 0xFFFFFFFF, 0xFF1A2230);
            picture.Digit(row % 10, 34, 26, 2, 0xFFFFFFFF, 0xFF1A2230);
            files.push_back({file, picture.Tga()});
        }
    }
    ContentStorePhoneArt(&files);
    return files;
}

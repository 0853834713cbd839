#include "tools/content/contentmap.h"

#include "base/os/win32/exe/exeheap.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgtga.h"
#include "game/const/constmission.h"
#include "game/ui/game/map/gmmaptag.h"
#include "tools/content/contentcanvas.h"

#include <algorithm>
#include <cmath>

namespace {

// Art the map windows draw, by content file id.
const uint32_t CONTENTMAP_FLAGS = 256682;           // 128 x 64: four flags, two rows
const uint32_t CONTENTMAP_ARROW = 23867;            // the player arrow
const uint32_t CONTENTMAP_ARROW_OBSERVING = 158487; // the observer's camera arrow
const uint32_t CONTENTMAP_HIGHLIGHT = 191421;       // the targeted marker's ring
const uint32_t CONTENTMAP_DOTS = 50465;             // two dot kinds side by side
const uint32_t CONTENTMAP_AGENT_ARROW = 50466;
const uint32_t CONTENTMAP_GRAB = 89821;             // the cursor of a map being dragged
// The world map's cursors: zoom in (overview) and zoom out (detail).
const uint32_t CONTENTMAP_ZOOM_IN = 52793;
const uint32_t CONTENTMAP_ZOOM_OUT = 52795;
// The compass's flag-drag cursors (party, hero 1 and 4 to 7, hero 2, hero
// 3) and the cursor of a drop refused.
const uint32_t CONTENTMAP_FLAG_CURSORS[] = {265536, 265538, 265540, 265542};
const uint32_t CONTENTMAP_NO_DROP = 89820;
const uint32_t CONTENTMAP_FOG = 593920;             // alpha by the revealed share (u = v)
// Overlay A's two stages (a haze), overlays B and C (grains the map is
// multiplied by the inverse of).
const uint32_t CONTENTMAP_OVERLAYS[] = {593921, 593922, 593923, 593924};
const uint32_t CONTENTMAP_FOOTPRINT = 593925;
const uint32_t CONTENTMAP_MARKERS = 593926; // the spinning marker left, the aimed one right
// The bands of the two factions' frontiers: u along the line, v from the
// line (0) into the faction's own side (1).
const uint32_t CONTENTMAP_FRONTIERS[] = {593927, 593928};
// The compass: its face (a rim with the north mark), the quest marker (a
// star left, an arrow pointing right on the right) and the ping's dot and
// ring.
const uint32_t CONTENTMAP_COMPASS_FACE = 143016;
const uint32_t CONTENTMAP_COMPASS_QUEST = 111829;
const uint32_t CONTENTMAP_QUEST_GLOW = 111831;
const uint32_t CONTENTMAP_PING_DOT = 50468;
const uint32_t CONTENTMAP_PING_RING = 49225;
// The flag selector: its backdrop over the compass square and its button
// sheet (256 x 512: rows of four 64 x 64 buttons: normal, hovered, placed,
// placed and hovered, armed, unavailable; then clear-all normal, hovered
// and unavailable).
const uint32_t CONTENTMAP_SELECTOR_BACKDROP = 256680;
const uint32_t CONTENTMAP_SELECTOR_BUTTONS = 256681;
// The divided world, whose frontiers the map view draws.
const uint32_t CONTENTMAP_FRONTIER_WORLD = 2;
const uint32_t CONTENTMAP_MAP_IMAGE = 0x7A210; // the image of map 102 (constgen)
const unsigned CONTENTMAP_CHUNK_PIXELS = 512;

// The run command's map (the realm's world scenario).
const unsigned CONTENTMAP_RUN_MAP = 100;

// A location's picture (64 x 64): a landscape of a hill under a sky, the
// location's number on it.
std::vector<uint8_t> ContentmapLocationPicture(unsigned mission)
{
    CArtCanvas c(64, 64);
    c.Fill(0, 0, 64, 64, 0xFF6A8CB0);
    for (int x = 0; x < 64; ++x) {
        const int top = 40 - (x - 32) * (x - 32) / 80;
        c.Fill(x, top, x + 1, 64, 0xFF4A7A40);
    }
    c.Outline(0, 0, 64, 64, 2, 0xFFD8D0B8);
    const unsigned digits[3] = {mission / 100 % 10, mission / 10 % 10, mission % 10};
    for (int i = 0; i < 3; ++i)
        c.Digit(digits[i], 12 + i * 14, 8, 3, 0xFFF0E8D0, 0xFF202830);
    return c.Tga();
}

// The random mission's picture (128 x 128), mission 0's file: a die
// showing five on a plain field, so that the entry left to chance reads
// apart from any location's landscape.
std::vector<uint8_t> ContentmapRandomMissionPicture()
{
    const int size = 128;
    CArtCanvas c(size, size);
    c.Fill(0, 0, size, size, 0xFF5A4A78);
    c.Outline(0, 0, size, size, 3, 0xFFD8D0B8);
    const int die0 = 28, die1 = size - 28;
    c.Fill(die0, die0, die1, die1, 0xFFF0E8D0);
    c.Outline(die0, die0, die1, die1, 3, 0xFF202830);
    // Five pips: the four corners and the middle.
    const int pip = 10, lo = die0 + 16, hi = die1 - 16 - pip, mid = (size - pip) / 2;
    const int pips[5][2] = {{lo, lo}, {hi, lo}, {mid, mid}, {lo, hi}, {hi, hi}};
    for (const auto& at : pips)
        c.Fill(at[0], at[1], at[0] + pip, at[1] + pip, 0xFF202830);
    return c.Tga();
}

// A picture as ARGB words, row by row from the top.
struct CContentmapPicture
{
    unsigned w, h;
    std::vector<uint32_t> px;
};

CContentmapPicture ContentmapPicture(unsigned w, unsigned h,
                                     uint32_t (*color)(unsigned, unsigned, unsigned, unsigned))
{
    CContentmapPicture p{w, h, std::vector<uint32_t>(size_t(w) * h)};
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            p.px[size_t(y) * w + x] = color(x, y, w, h);
    return p;
}

// The picture written as a DDS of the DXT format through the image
// library's converters: one level, or with mips the whole chain, each level
// shrunk from the one above by the image library's filter.
std::vector<uint8_t> ContentmapDds(const CContentmapPicture& p, uint32_t format, bool mips = false)
{
    const ImgDims dims = {p.w, p.h};
    const uint32_t levels = mips ? ImgCalcLevelCount(dims) : 1;
    ImgLevels argb = ImgMemAllocFormat(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    std::copy(p.px.begin(), p.px.end(), reinterpret_cast<uint32_t*>(argb[0]));
    if (levels > 1)
        ImgMipGenerate(argb, GR_FORMAT_ARGB8888, dims, nullptr, 1, levels);
    ImgLevels dxt = ImgMemAllocFormat(format, dims, levels, nullptr);
    uint32_t passes = 0;
    ImgBlt(dxt, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, levels,
           0, &passes);
    TArray<uint8_t> out;
    ImgDdsWrite(dxt, nullptr, format, dims, levels, &out);
    MEM_FREE(dxt);
    MEM_FREE(argb);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

std::vector<uint8_t> ContentmapTga(const CContentmapPicture& p)
{
    const uint8_t* levels[1] = {reinterpret_cast<const uint8_t*>(p.px.data())};
    TArray<uint8_t> out(p.px.size() * 4 + 64);
    ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{p.w, p.h}, 1, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

uint32_t ContentmapArgb(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Terrain of a chunk: green land with darker fields and a road grid.
uint32_t ContentmapChunk(unsigned x, unsigned y, unsigned, unsigned)
{
    if (x % 128 < 6 || y % 128 < 6)
        return ContentmapArgb(255, 150, 120, 80);
    const bool field = ((x / 64) + (y / 64)) % 2;
    return field ? ContentmapArgb(255, 60, 130, 60) : ContentmapArgb(255, 90, 160, 80);
}

// Parchment: light brown with faint lines.
uint32_t ContentmapParchment(unsigned x, unsigned y, unsigned, unsigned)
{
    const unsigned shade = (x * 7 + y * 13) % 23;
    return ContentmapArgb(255, 220 - shade, 200 - shade, 150 - shade);
}

// Satellite: blue-grey relief; the fog writes its alpha.
uint32_t ContentmapSatellite(unsigned x, unsigned y, unsigned, unsigned)
{
    const unsigned v = 80 + unsigned(40 * (1 + std::sin(x * 0.07) * std::cos(y * 0.05)));
    return ContentmapArgb(255, v / 2, v, v + 20);
}

// The map's own image: a floor plan of rooms with walls.
uint32_t ContentmapMapImage(unsigned x, unsigned y, unsigned, unsigned)
{
    if (x % 60 < 4 || y % 60 < 4)
        return ContentmapArgb(255, 40, 30, 20);
    return ContentmapArgb(255, 200, 180, 140);
}

uint32_t ContentmapDisc(unsigned x, unsigned y, unsigned w, unsigned h, uint32_t color, float inner)
{
    const float dx = (float(x) + 0.5f) / float(w) * 2 - 1,
                dy = (float(y) + 0.5f) / float(h) * 2 - 1;
    const float d = std::sqrt(dx * dx + dy * dy);
    return d < 0.9f && d >= inner ? color : 0;
}

uint32_t ContentmapMarkerIcon(unsigned x, unsigned y, unsigned w, unsigned h)
{
    const uint32_t disc = ContentmapDisc(x, y, w, h, ContentmapArgb(255, 240, 220, 60), 0);
    return ContentmapDisc(x, y, w, h, 0xFF000000, 0.7f) ? 0xFF000000 : disc;
}

uint32_t ContentmapHighlight(unsigned x, unsigned y, unsigned w, unsigned h)
{
    return ContentmapDisc(x, y, w, h, ContentmapArgb(200, 255, 255, 255), 0.75f);
}

// An arrow pointing up (north when the map is not turned).
uint32_t ContentmapArrow(unsigned x, unsigned y, unsigned w, unsigned h)
{
    const float u = (float(x) + 0.5f) / float(w) - 0.5f, v = (float(y) + 0.5f) / float(h);
    return std::fabs(u) < v * 0.45f && v > 0.1f && v < 0.9f ? ContentmapArgb(255, 255, 255, 255)
                                                            : 0;
}

// Four flags in a row; the lower row the same flags with a light edge.
uint32_t ContentmapFlags(unsigned x, unsigned y, unsigned, unsigned)
{
    static const uint32_t colors[4] = {0xFF3060E0, 0xFFE04030, 0xFF30C050, 0xFFE0C030};
    const unsigned cx = x % 32, cy = y % 32;
    if (cx >= 6 && cx < 9 && cy >= 4 && cy < 30)
        return 0xFF302010; // the pole
    if (cx >= 9 && cx < 26 && cy >= 4 && cy < 16)
        return y >= 32 && (cy == 4 || cy == 15 || cx == 25) ? 0xFFFFFFFF : colors[x / 32];
    return 0;
}

// Two dot kinds side by side in the upper half (the lower half is left
// for other marks): the layers draw v 0 to 0.484375.
uint32_t ContentmapDots(unsigned x, unsigned y, unsigned w, unsigned h)
{
    const unsigned half = w / 2;
    if (y >= h / 2)
        return 0;
    return ContentmapDisc(x % half, y, half, h / 2, 0xFFFFFFFF, 0);
}

// The compass face over a 256 x 256 square: a dark rim from the disc's
// edge (radius 0.40625 of the side) out to 0.5, ticks at the four
// quarters and a red north mark at the top.
uint32_t ContentmapCompassFace(unsigned x, unsigned y, unsigned w, unsigned h)
{
    const float u = (float(x) + 0.5f) / float(w) - 0.5f, v = 0.5f - (float(y) + 0.5f) / float(h);
    const float d = std::sqrt(u * u + v * v);
    if (d > 0.5f)
        return 0;
    if (v > 0.40f && v < 0.49f && std::fabs(u) < (0.49f - v) * 0.9f)
        return ContentmapArgb(255, 220, 40, 30); // north
    const bool tick = (std::fabs(u) < 0.008f || std::fabs(v) < 0.008f) && d > 0.37f;
    if (tick)
        return ContentmapArgb(255, 230, 220, 180);
    if (d >= 0.40625f)
        return d < 0.415f ? ContentmapArgb(255, 200, 180, 120) : ContentmapArgb(230, 40, 36, 30);
    return 0;
}

// The quest marker: a gold star (left half) and a gold arrow pointing
// right (right half).
uint32_t ContentmapCompassQuest(unsigned x, unsigned y, unsigned w, unsigned h)
{
    const unsigned half = w / 2;
    const float u = (float(x % half) + 0.5f) / float(half) - 0.5f;
    const float v = (float(y) + 0.5f) / float(h) - 0.5f;
    const uint32_t gold = ContentmapArgb(255, 250, 200, 40);
    if (x < half)
        return std::fabs(u) + std::fabs(v) < 0.42f || (std::fabs(u) < 0.08f && std::fabs(v) < 0.48f) ||
                       (std::fabs(v) < 0.08f && std::fabs(u) < 0.48f)
                   ? gold
                   : 0;
    return u > -0.4f && u < 0.4f && std::fabs(v) < (0.4f - u) * 0.55f ? gold : 0;
}

// The quest's arrival glow: a soft ring with four rays.
uint32_t ContentmapQuestGlow(unsigned x, unsigned y, unsigned w, unsigned h)
{
    const float u = (float(x) + 0.5f) / float(w) - 0.5f, v = (float(y) + 0.5f) / float(h) - 0.5f;
    const float d = std::sqrt(u * u + v * v);
    const bool ray = (std::fabs(u) < 0.03f || std::fabs(v) < 0.03f) && d < 0.48f;
    const float ring = std::max(0.0f, 1 - std::fabs(d - 0.35f) / 0.1f);
    const unsigned alpha = ray ? 255 : unsigned(ring * 255);
    return ContentmapArgb(alpha, 255, 255, 255);
}

uint32_t ContentmapPingDot(unsigned x, unsigned y, unsigned w, unsigned h)
{
    return ContentmapDisc(x, y, w, h, 0xFFFFFFFF, 0);
}

uint32_t ContentmapPingRing(unsigned x, unsigned y, unsigned w, unsigned h)
{
    return ContentmapDisc(x, y, w, h, 0xFFFFFFFF, 0.75f);
}

// The selector's backdrop: a dark band along the upper rim.
uint32_t ContentmapSelectorBackdrop(unsigned x, unsigned y, unsigned w, unsigned h)
{
    const float u = (float(x) + 0.5f) / float(w) - 0.5f, v = 0.5f - (float(y) + 0.5f) / float(h);
    const float d = std::sqrt(u * u + v * v);
    return v > 0.08f && d > 0.36f && d < 0.49f ? ContentmapArgb(160, 20, 18, 14) : 0;
}

// A selector button: a disc in the flag's colour with a rim telling its
// state, or the clear-all cross.
uint32_t ContentmapSelectorButtons(unsigned x, unsigned y, unsigned, unsigned)
{
    static const uint32_t colors[4] = {0xFF3060E0, 0xFFE04030, 0xFF30C050, 0xFFE0C030};
    const unsigned column = x / 64, row = y / 64;
    const float u = (float(x % 64) + 0.5f) / 64 - 0.5f, v = (float(y % 64) + 0.5f) / 64 - 0.5f;
    const float d = std::sqrt(u * u + v * v);
    if (d > 0.3f)
        return 0;
    const bool rim = d > 0.22f;
    if (row == 6) {
        if (column > 2)
            return 0;
        const bool cross = std::fabs(std::fabs(u) - std::fabs(v)) < 0.05f && d < 0.18f;
        const uint32_t grey = column == 2 ? 0xFF606060 : column == 1 ? 0xFFFFFFFF : 0xFFD0D0D0;
        return cross || rim ? grey : 0xFF302A24;
    }
    if (row > 5)
        return 0;
    if (row == 5)
        return rim ? 0xFF505050 : 0xFF808080;
    static const uint32_t rims[5] = {0xFF202020, 0xFFD0D0D0, 0xFF202020, 0xFFD0D0D0, 0xFFFFE040};
    if (rim)
        return rims[row];
    if ((row == 2 || row == 3) && d < 0.07f)
        return 0xFFFFFFFF; // placed: a white dot
    return colors[column];
}

// The drifting haze of the world map (blended by its alpha).
uint32_t ContentmapOverlay(unsigned x, unsigned y, unsigned, unsigned)
{
    return ContentmapArgb((x * 3 + y * 5) % 40, 255, 255, 255);
}

// A grain the map view multiplies the map by the inverse of: black leaves
// the map as it is, so the grain stays dark (at most 40 of 255 taken away).
uint32_t ContentmapGrain(unsigned x, unsigned y, unsigned, unsigned)
{
    const unsigned g = (x * 3 + y * 5) % 40;
    return ContentmapArgb(255, g, g, g);
}

// Overlay B's grain, which drifts with the clock over the world map: a
// softer grain (at most 20 of 255 taken away), so that the map looks the
// same to a screenshot's tolerance whenever it is taken.
uint32_t ContentmapDriftGrain(unsigned x, unsigned y, unsigned, unsigned)
{
    const unsigned g = (x * 3 + y * 5) % 20;
    return ContentmapArgb(255, g, g, g);
}

uint32_t ContentmapFootprint(unsigned x, unsigned y, unsigned w, unsigned h)
{
    return ContentmapDisc(x, y, w, h, ContentmapArgb(220, 120, 60, 20), 0);
}

uint32_t ContentmapMarkers(unsigned x, unsigned y, unsigned w, unsigned h)
{
    const unsigned half = w / 2;
    return ContentmapDisc(x % half, y, half, h,
                          x < half ? 0xFF40E0E0 : ContentmapArgb(255, 240, 60, 60), 0.5f);
}

// The fog texture, sampled at (share, share) of the revealed blocks: white,
// its alpha the share.
uint32_t ContentmapFog(unsigned x, unsigned y, unsigned w, unsigned h)
{
    const float share = (float(x) / float(w - 1) + float(y) / float(h - 1)) / 2;
    return ContentmapArgb(unsigned(std::lround(share * 255)), 255, 255, 255);
}

// A frontier band: strongest on the line (top row), fading into the
// faction's side, with a dash every quarter along the line.
uint32_t ContentmapFrontier(unsigned x, unsigned y, unsigned w, unsigned h, uint32_t rgb)
{
    const float v = (float(y) + 0.5f) / float(h);
    const bool dash = (x * 4 / w) % 2 == 0 && v < 0.2f;
    const unsigned alpha = dash ? 255 : unsigned(std::lround(220 * (1 - v) * (1 - v)));
    return uint32_t(alpha) << 24 | (dash ? 0xFFFFFF : rgb);
}

uint32_t ContentmapFrontier0(unsigned x, unsigned y, unsigned w, unsigned h)
{
    return ContentmapFrontier(x, y, w, h, 0x3060E0);
}

uint32_t ContentmapFrontier1(unsigned x, unsigned y, unsigned w, unsigned h)
{
    return ContentmapFrontier(x, y, w, h, 0xE04030);
}

// The grab cursor: an open white ring with a dark edge, its hot spot at (6, 6).
uint32_t ContentmapGrab(unsigned x, unsigned y, unsigned, unsigned)
{
    const float dx = float(x) - 6, dy = float(y) - 6, d = std::sqrt(dx * dx + dy * dy);
    if (d < 4)
        return 0xFF202020;
    return d < 6 ? 0xFFFFFFFF : 0;
}

// The parchment, satellite and (with chunk images) chunk files of a world.
void ContentmapWorld(uint32_t worldIndex, const std::vector<ConstWorldChunk>& chunks,
                     std::vector<ContentArtFile>* files)
{
    const ConstWorldData* world = ConstWorldGet(worldIndex);
    if (!chunks.empty()) {
        const std::vector<uint8_t> chunkDds = ContentmapDds(
            ContentmapPicture(CONTENTMAP_CHUNK_PIXELS, CONTENTMAP_CHUNK_PIXELS, ContentmapChunk),
            GR_FORMAT_DXT1, true);
        for (const ConstWorldChunk& c : chunks)
            files->push_back({ConstWorldMapGetChunkFile(worldIndex, c), chunkDds});
    }
    const CContentmapPicture parchment =
        ContentmapPicture(world->value2, world->value2, ContentmapParchment);
    const std::vector<uint8_t> parchmentDds = ContentmapDds(parchment, GR_FORMAT_DXT1, true);
    for (uint32_t y = 0; y < world->parchmentCY; ++y)
        for (uint32_t x = 0; x < world->parchmentCX; ++x)
            files->push_back(
                {ConstWorldMapGetParchmentFile(worldIndex, ConstWorldChunk{x, y}), parchmentDds});
    // Satellite textures of (chunkCX x 512 / 8) / satelliteCX texels.
    const unsigned satellite = world->chunkCX * CONTENTMAP_CHUNK_PIXELS / 8 / world->satelliteCX;
    const std::vector<uint8_t> satDds = ContentmapDds(
        ContentmapPicture(satellite, satellite, ContentmapSatellite), GR_FORMAT_DXT3);
    for (uint32_t y = 0; y < world->satelliteCY; ++y)
        for (uint32_t x = 0; x < world->satelliteCX; ++x)
            files->push_back(
                {ConstWorldMapGetSatelliteFile(worldIndex, ConstWorldChunk{x, y}), satDds});
}

// The world map's location tags: each image of a list's sheet a disc in
// the list's own hue, the second image (under the mouse) lighter; a
// single-image list (a progress mark or a glow) a ring.
CContentmapPicture ContentmapTagSheet(unsigned list)
{
    const uint8_t entry = MAP_TAG_LISTS[list];
    const bool single = entry & MAP_TAG_LIST_ONE;
    const MapTagLayout& l = MAP_TAG_LAYOUTS[entry & ~MAP_TAG_LIST_ONE];
    const unsigned w = single ? l.imageW : l.sheetW, h = single ? l.imageH : l.sheetH;
    CContentmapPicture p{w, h, std::vector<uint32_t>(size_t(w) * h)};
    const unsigned hue = list * 47 % 360;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const unsigned column = x / l.imageW, row = y / l.imageH;
            const unsigned image = row * (w / l.imageW) + column;
            const unsigned ix = x % l.imageW, iy = y % l.imageH;
            // The disc fills the image inside its margins.
            const float left = float(l.margins[0]), top = float(l.margins[1]);
            const float iw = float(l.imageW) - left - float(l.margins[2]);
            const float ih = float(l.imageH) - top - float(l.margins[3]);
            const float side = std::min(iw, ih);
            const float dx = (float(ix) + 0.5f - left - (iw - side) / 2) / side * 2 - 1;
            const float dy = (float(iy) + 0.5f - top - (ih - side) / 2) / side * 2 - 1;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d >= 1 || (single && d < 0.7f))
                continue;
            const unsigned light = image % 2 ? 80 : 0;
            const float k = float(hue % 120) / 120;
            const unsigned r = std::min(255u, unsigned(120 + 120 * k) + light);
            const unsigned g = std::min(255u, unsigned(200 - 100 * k) + light);
            const unsigned b = std::min(255u, unsigned(60 + hue / 3) + light);
            p.px[size_t(y) * w + x] = d > 0.8f ? 0xFF201810 : ContentmapArgb(255, r, g, b);
        }
    return p;
}

// A lens around (11, 11) with a handle; the zoom-in lens has a cross.
uint32_t ContentmapLens(unsigned x, unsigned y, bool plus)
{
    const float dx = float(x) - 11, dy = float(y) - 11, d = std::sqrt(dx * dx + dy * dy);
    if (d >= 7 && d < 9)
        return 0xFFFFFFFF;
    if (x > 16 && y > 16 && x < 28 && y < 28 && (x + 1 >= y && x <= y + 1))
        return 0xFF604020;
    if (d < 5 && ((std::fabs(dy) < 1) || (plus && std::fabs(dx) < 1)))
        return 0xFFFFFFFF;
    return 0;
}

uint32_t ContentmapZoomIn(unsigned x, unsigned y, unsigned, unsigned)
{
    return ContentmapLens(x, y, true);
}

uint32_t ContentmapZoomOut(unsigned x, unsigned y, unsigned, unsigned)
{
    return ContentmapLens(x, y, false);
}

// A flag cursor: a dark pole from the hot spot (2, 30) up and a pennant in
// the flag's colour.
uint32_t ContentmapFlagCursor(unsigned x, unsigned y, uint32_t color)
{
    if (x >= 2 && x <= 3 && y >= 4 && y <= 30)
        return 0xFF202020;
    if (x >= 4 && y >= 4 && y <= 16 && x <= 4 + (16 - y) * 2 && x <= 4 + (y - 4) * 2)
        return color;
    return 0;
}

uint32_t ContentmapFlagCursor0(unsigned x, unsigned y, unsigned, unsigned)
{
    return ContentmapFlagCursor(x, y, 0xFFE0C040);
}

uint32_t ContentmapFlagCursor1(unsigned x, unsigned y, unsigned, unsigned)
{
    return ContentmapFlagCursor(x, y, 0xFF40A0E0);
}

uint32_t ContentmapFlagCursor2(unsigned x, unsigned y, unsigned, unsigned)
{
    return ContentmapFlagCursor(x, y, 0xFF60C060);
}

uint32_t ContentmapFlagCursor3(unsigned x, unsigned y, unsigned, unsigned)
{
    return ContentmapFlagCursor(x, y, 0xFFC060C0);
}

// The refused drop: a red ring with a bar across.
uint32_t ContentmapNoDrop(unsigned x, unsigned y, unsigned, unsigned)
{
    const float dx = float(x) - 15.5f, dy = float(y) - 15.5f, d = std::sqrt(dx * dx + dy * dy);
    if (d >= 10 && d < 14)
        return 0xFFD03030;
    return d < 10 && std::fabs(dx + dy) < 2.5f ? 0xFFD03030 : 0;
}

} // namespace

std::vector<ContentArtFile> ContentMapBuild()
{
    std::vector<ContentArtFile> files;
    // Two chunks under the test map (row 1, columns 0 and 1).
    ContentmapWorld(CONTENT_MAP_WORLD, {{0, 1}, {1, 1}}, &files);
    // The divided world: its parchment and satellite, no chunks.
    ContentmapWorld(CONTENTMAP_FRONTIER_WORLD, {}, &files);
    files.push_back({CONTENTMAP_MAP_IMAGE,
                     ContentmapDds(ContentmapPicture(CONTENT_MAP_IMAGE_PIXELS,
                                                     CONTENT_MAP_IMAGE_PIXELS, ContentmapMapImage),
                                   GR_FORMAT_DXT1)});
    const struct
    {
        uint32_t fileId;
        unsigned w, h;
        uint32_t (*color)(unsigned, unsigned, unsigned, unsigned);
    } art[] = {
        {CONTENT_MAP_MARKER_ICON, 32, 32, ContentmapMarkerIcon},
        {CONTENTMAP_FLAGS, 128, 64, ContentmapFlags},
        {CONTENTMAP_ARROW, 32, 32, ContentmapArrow},
        {CONTENTMAP_ARROW_OBSERVING, 32, 32, ContentmapArrow},
        {CONTENTMAP_HIGHLIGHT, 32, 32, ContentmapHighlight},
        {CONTENTMAP_DOTS, 64, 64, ContentmapDots},
        {CONTENTMAP_AGENT_ARROW, 32, 32, ContentmapArrow},
        {CONTENTMAP_OVERLAYS[0], 64, 64, ContentmapOverlay},
        {CONTENTMAP_OVERLAYS[1], 64, 64, ContentmapOverlay},
        {CONTENTMAP_OVERLAYS[2], 64, 64, ContentmapDriftGrain},
        {CONTENTMAP_OVERLAYS[3], 64, 64, ContentmapGrain},
        {CONTENTMAP_FOOTPRINT, 16, 16, ContentmapFootprint},
        {CONTENTMAP_MARKERS, 64, 32, ContentmapMarkers},
        {CONTENTMAP_GRAB, 32, 32, ContentmapGrab},
        {CONTENTMAP_ZOOM_IN, 32, 32, ContentmapZoomIn},
        {CONTENTMAP_ZOOM_OUT, 32, 32, ContentmapZoomOut},
        {CONTENTMAP_FLAG_CURSORS[0], 32, 32, ContentmapFlagCursor0},
        {CONTENTMAP_FLAG_CURSORS[1], 32, 32, ContentmapFlagCursor1},
        {CONTENTMAP_FLAG_CURSORS[2], 32, 32, ContentmapFlagCursor2},
        {CONTENTMAP_FLAG_CURSORS[3], 32, 32, ContentmapFlagCursor3},
        {CONTENTMAP_NO_DROP, 32, 32, ContentmapNoDrop},
        {CONTENTMAP_FOG, 64, 64, ContentmapFog},
        {CONTENTMAP_FRONTIERS[0], 64, 64, ContentmapFrontier0},
        {CONTENTMAP_FRONTIERS[1], 64, 64, ContentmapFrontier1},
        {CONTENTMAP_COMPASS_FACE, 256, 256, ContentmapCompassFace},
        {CONTENTMAP_COMPASS_QUEST, 64, 32, ContentmapCompassQuest},
        {CONTENTMAP_PING_DOT, 16, 16, ContentmapPingDot},
        {CONTENTMAP_QUEST_GLOW, 64, 64, ContentmapQuestGlow},
        {CONTENTMAP_PING_RING, 64, 64, ContentmapPingRing},
        {CONTENTMAP_SELECTOR_BACKDROP, 256, 256, ContentmapSelectorBackdrop},
        {CONTENTMAP_SELECTOR_BUTTONS, 256, 512, ContentmapSelectorButtons},
    };
    for (const auto& a : art)
        files.push_back({a.fileId, ContentmapTga(ContentmapPicture(a.w, a.h, a.color))});
    for (unsigned list = 0; list < LOCATION_IMAGE_LISTS; ++list)
        if (MapTagListFile(list) == MAP_TAG_FILE_FIRST + list)
            files.push_back({MapTagListFile(list), ContentmapTga(ContentmapTagSheet(list))});
    for (ContentArtFile& file : ContentMapMissionPictures())
        files.push_back(std::move(file));
    return files;
}

std::vector<ContentArtFile> ContentMapMissionPictures()
{
    // The random mission's picture, then the pictures of the test world's
    // locations, which the world map's panel shows, but the run command's
    // map's: its row names the realm's map file there.
    std::vector<ContentArtFile> files = {
        {CONTENT_MAP_RANDOM_MISSION_PICTURE, ContentmapRandomMissionPicture()}};
    for (unsigned mission = 1; mission < MISSIONS; ++mission) {
        const ConstMissionClientData* row = ConstMissionGetClientData(mission);
        if (row && row->world == CONTENT_MAP_WORLD && row->mapFile &&
            mission != CONTENTMAP_RUN_MAP)
            files.push_back({row->mapFile, ContentmapLocationPicture(mission)});
    }
    return files;
}

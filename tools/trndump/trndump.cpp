// trndump: prints a map's terrain header and tile tables, and writes PGM
// images of its heights, its intensities and the blocks the visibility grid
// sees from a camera.
//
//   trndump ARCHIVE FILEID [--stream N] [--pgm PREFIX] [--eye X Y Z]
//
// The map is read from stream 0 (as mapfile writes it) unless --stream names
// another. A Stripped map is bloated first; a Bloated one is read as it is. With --pgm,
// PREFIX-heights.pgm (higher ground brighter), PREFIX-intensity.pgm and PREFIX-vis.pgm (one pixel
// per 192-unit block, white where seen from the eye, default above the map's centre) are written.
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtlprop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "tools/arctool/arclib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Turns one archived map into a text report and, on request, three grey images. Control runs
// straight through main: the arguments are parsed, the map's bytes are copied out of the archive,
// brought to the Bloat stage if they lack that terrain chunk, and loaded into a CMap. PrintTerrain
// then reads the loaded terrain, and the image part samples its grids and queries the visibility
// grid. That grid works through global state, so the map sits in the property slot only while it
// is used.
typedef std::vector<uint8_t> MapBytes;

// Returns 2 so that main can pass it on as the exit status, which keeps bad arguments apart from
// the 1 of a failed run.
int Usage()
{
    std::fprintf(stderr,
                 "usage: trndump ARCHIVE FILEID [--stream N] [--pgm PREFIX] [--eye X Y Z]\n");
    return 2;
}

// Base 0 lets strtoul take decimal, 0x hex and leading-zero octal. The whole text must be
// consumed: "0x10" gives 16, while "12x" and the empty string fail.
bool ParseUnsigned(const char* text, unsigned long* out)
{
    char* end;
    *out = std::strtoul(text, &end, 0);
    return *text && !*end;
}

// The finite test also turns away "inf", "nan" and values too large for a float, such as "1e99".
bool ParseFloat(const char* text, float* out)
{
    char* end;
    *out = std::strtof(text, &end);
    return *text && !*end && std::isfinite(*out);
}

// The caller must pass exactly width * height bytes, rows from the top; the count is not checked
// against the header.
bool WritePgm(const std::string& path, unsigned width, unsigned height,
              const std::vector<uint8_t>& pixels)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fprintf(file, "P5\n%u %u\n255\n", width, height);
    bool ok = std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    // fclose stands first so that the file is closed even after a short write, and its result
    // catches errors that show up only when buffered data is flushed.
    return std::fclose(file) == 0 && ok;
}

// Whether the map file holds the chunk (read as the RIFF reader reads it,
// odd lengths padded).
bool HasChunk(const MapBytes& bytes, uint32_t id)
{
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(bytes.size()), bytes.data());
    if (!riff)
        return false;
    unsigned size = 0;
    const bool found = RiffChunkLock(riff, id, &size) != nullptr;
    if (found)
        RiffChunkUnlock(riff, id);
    HandleClose(riff);
    return found;
}

void PrintTerrain(const CTerrain* t)
{
    const CMapMgr& map = t->mapMgr;
    std::printf("terrain %u x %u samples, %u x %u chunks\n", t->dims.x, t->dims.y, t->m_gridDims.x,
                t->m_gridDims.y);
    std::printf("world %g %g %g %g\n", t->worldRect.x0, t->worldRect.y0, t->worldRect.x1,
                t->worldRect.y1);
    std::printf("view range %u chunks\n", t->updateMgr.m_viewRange);
    // The mask keeps the low 16 bits, to match the four hex digits printed.
    std::printf("light elevation %.4f rad, ambient %.4f, diffuse %.4f, shadow colour 0x%04x\n",
                t->texMgr.elevation, t->texMgr.ambient, t->texMgr.diffuse,
                t->texMgr.shadowColor & 0xFFFF);
    if (t->texMgr.haveShiny)
        std::printf("shiny %g %g %g %g\n", t->texMgr.shiny[0], t->texMgr.shiny[1],
                    t->texMgr.shiny[2], t->texMgr.shiny[3]);
    std::printf("tiles %u\n", map.GetTileCount());
    for (unsigned i = 0; i < map.GetTileCount(); ++i)
        std::printf("  tile %u type %u surface %#x\n", i, unsigned(map.tileTypes[i]),
                    map.tileValues[i]);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    unsigned long fileId, stream = 0;
    // The range is checked while the id is still an unsigned long, before it is narrowed to 32
    // bits below.
    if (!ParseUnsigned(argv[2], &fileId) || !fileId || fileId > FILE_ID_NAME_MAX)
        return Usage();
    std::string prefix;
    bool haveEye = false;
    float eye[3] = {};
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        // A bad number has already advanced i, but arg still holds "--stream", so the later
        // branches do not match and the run ends in Usage.
        if (arg == "--stream" && i + 1 < argc && ParseUnsigned(argv[++i], &stream) &&
            stream < 256) {
        } else if (arg == "--pgm" && i + 1 < argc) {
            prefix = argv[++i];
        } else if (arg == "--eye" && i + 3 < argc && ParseFloat(argv[i + 1], &eye[0]) &&
                   ParseFloat(argv[i + 2], &eye[1]) && ParseFloat(argv[i + 3], &eye[2])) {
            haveEye = true;
            i += 3;
        } else {
            return Usage();
        }
    }
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(argv[1], false, &error);
    if (!archive) {
        std::fprintf(stderr, "trndump: cannot open %s (error %u)\n", argv[1], error);
        return 1;
    }
    MapBytes bytes;
    bool found = ArcLibGet(archive, uint32_t(fileId), unsigned(stream), &bytes);
    // The bytes are in our own vector by now, so the archive can be closed before the result is
    // looked at.
    ArcLibClose(archive);
    if (!found) {
        std::fprintf(stderr,
                     "trndump: no stream %lu of %#lx (name the map's stream with --stream N)\n",
                     stream, fileId);
        return 1;
    }
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(uint32_t(fileId), name);
    // Bytes that do not open as RIFF also count as lacking the chunk, so they go to the converter
    // and its failure is what gets reported.
    if (!HasChunk(bytes, MapChunkId(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT))) {
        TArray<uint8_t> out;
        if (!MapDataConvert(name, unsigned(bytes.size()), bytes.data(), MAP_TYPE_CLIENT,
                            MAP_STAGE_BLOAT, nullptr, &out, nullptr, nullptr)) {
            std::fprintf(stderr, "trndump: the map cannot be bloated\n");
            return 1;
        }
        // The converted data is copied because out ends with this block, while bytes lasts until
        // main returns.
        bytes.assign(out.Ptr(), out.Term());
    }
    CMap* map =
        MapDataLoad(MAP_TYPE_CLIENT, name, 0, unsigned(bytes.size()), bytes.data(), nullptr);
    // A map can load without a terrain; it must still be destroyed before leaving.
    if (!map || !map->terrain) {
        std::fprintf(stderr, "trndump: the map does not load\n");
        if (map)
            MapDataDestroy(map);
        return 1;
    }
    const CTerrain* t = map->terrain;
    PrintTerrain(t);

    // A failed image write is kept here instead of returning at once, so the map is still
    // destroyed.
    int result = 0;
    if (!prefix.empty()) {
        unsigned w = t->dims.x, h = t->dims.y;
        std::vector<uint8_t> heights(size_t(w) * h), intensity(size_t(w) * h);
        float low = INFINITY, high = -INFINITY;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                low = std::min(low, t->mapMgr.heights.Cell(x, y));
                high = std::max(high, t->mapMgr.heights.Cell(x, y));
            }
        // Level ground would divide by zero; with a range of 1 every pixel comes out 0.
        float range = high > low ? high - low : 1;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                // z grows downwards: the highest ground (lowest z) is white.
                float f = (high - t->mapMgr.heights.Cell(x, y)) / range;
                // With low -900 and high 100, a sample at -400 gives f = 0.5 and the grey level
                // 128.
                heights[size_t(y) * w + x] = uint8_t(std::lround(255 * f));
                intensity[size_t(y) * w + x] = t->mapMgr.intensities.Cell(x, y);
            }

        PropContextSetSlot(PROP_SLOT_MAP, map);
        MapVisReset();
        const MapParams& p = map->params;
        if (!haveEye) {
            eye[0] = (p.x0 + p.x1) / 2;
            eye[1] = (p.y0 + p.y1) / 2;
            // Lower z is higher up, so this is 500 units above the highest sample.
            eye[2] = low - 500;
        }
        MapVisUpdate(eye[0], eye[1], eye[2], MAP_NO_WATER_Z, nullptr, nullptr);
        // The window block of the map's first block.
        float ex = std::clamp(eye[0], p.x0, p.x1), ey = std::clamp(eye[1], p.y0, p.y1);
        // The map's size in 96-unit cells, rounded so that float error cannot lose one: 3072 units
        // give 32.
        int cellsX = int(std::lround((p.x1 - p.x0) / 96)),
            cellsY = int(std::lround((p.y1 - p.y0) / 96));
        // An eye on the far edge would give index cellsX, one past the last cell, hence the clamp.
        int cx = std::clamp(int(std::floor((ex - p.x0) / 96)), 0, cellsX - 1);
        // Rows count from the top edge, so y is measured down from y1.
        int cy = std::clamp(int(std::floor((p.y1 - ey) / 96)), 0, cellsY - 1);
        // The window starts 12 chunks of 32 cells before the eye's chunk, and two cells make a
        // block. For cx = 100 the chunk is 3, the start is cell -288, and the map's first block
        // lies at window column 144. For cx = 640 it lies at -128, so the map's first 128 columns
        // fall outside the window.
        int firstX = -((cx / 32 - 12) * 32) / 2, firstY = -((cy / 32 - 12) * 32) / 2;
        unsigned bw = w / 2, bh = h / 2;
        std::vector<uint8_t> vis(size_t(bw) * bh, 0);
        const uint32_t* words = MapVisGetLevel(MAP_VIS_NORMAL, 0, nullptr);
        for (unsigned j = 0; j < bh; ++j)
            for (unsigned i = 0; i < bw; ++i) {
                int x = firstX + int(i), y = firstY + int(j);
                // Blocks outside the window have no bit to read and stay black.
                if (x < 0 || y < 0 || x >= int(MAP_CX) || y >= int(MAP_CY))
                    continue;
                // Each row is MAP_CX_DWORDS words with one bit per block, lowest bit first: x = 70
                // is bit 6 of word 2.
                if ((words[unsigned(y) * MAP_CX_DWORDS + unsigned(x) / 32] >> (x % 32)) & 1)
                    vis[size_t(j) * bw + i] = 255;
            }
        // Cleared after the last read of the visibility words and before the map is destroyed, so
        // the slot does not keep a dead pointer.
        PropContextSetSlot(PROP_SLOT_MAP, nullptr);
        // The first failure stops the chain; images written before it stay on disk.
        if (!WritePgm(prefix + "-heights.pgm", w, h, heights) ||
            !WritePgm(prefix + "-intensity.pgm", w, h, intensity) ||
            !WritePgm(prefix + "-vis.pgm", bw, bh, vis)) {
            std::fprintf(stderr, "trndump: cannot write %s-*.pgm\n", prefix.c_str());
            result = 1;
        } else {
            std::printf("eye %g %g %g\n", eye[0], eye[1], eye[2]);
        }
    }
    MapDataDestroy(map);
    return result;
}

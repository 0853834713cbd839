// trnmesh: builds the terrain chunks around a camera over a generated height
// field and writes a top-down BMP of the triangulation of the active window,
// so that the detail can be seen falling off with the distance; prints the
// window and the mean triangle count per ring of chunks around the camera.
//
//   trnmesh OUT.bmp [--eye X Y Z] [--chunks N] [--seed N] [--quality Q]
//                   [--lod SCALE] [--size PIXELS]
//
// The terrain is N x N chunks (default 32) with its top-left corner at the
// world origin (y grows upwards, so the ground lies at negative y); the eye
// defaults to the middle of the terrain 2000 units above the ground. Lines
// are black on the ground shaded by height, chunk edges red, the camera a
// yellow cross. Quality is the terrain texture quality (default 1; from 2
// the chunks at the camera use the high-resolution form, drawn as the full
// grid).
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "tools/trnmesh/trngen.h"
#include "tools/trnmesh/trnmeshbmp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: trnmesh OUT.bmp [--eye X Y Z] [--chunks N] [--seed N] "
                         "[--quality Q] [--lod SCALE] [--size PIXELS]\n");
    return 2;
}

bool ParseUnsigned(const char* text, unsigned long* out)
{
    char* end;
    *out = std::strtoul(text, &end, 0);
    return *text && *text != '-' && !*end;
}

bool ParseFloat(const char* text, float* out)
{
    char* end;
    *out = std::strtof(text, &end);
    return *text && !*end && std::isfinite(*out);
}

// An image over a rectangle of samples, x to the right and rows from the top
// as the terrain counts them.
struct TrnMeshImage
{
    unsigned size;
    float x0, y0, scale; // sample at pixel 0 and pixels per sample
    std::vector<uint32_t> pixels;

    void Set(int px, int py, uint32_t color)
    {
        if (px >= 0 && py >= 0 && px < int(size) && py < int(size))
            pixels[size_t(py) * size + size_t(px)] = color;
    }
    void Line(float ax, float ay, float bx, float by, uint32_t color)
    {
        const float pax = (ax - x0) * scale, pay = (ay - y0) * scale;
        const float pbx = (bx - x0) * scale, pby = (by - y0) * scale;
        const int steps = int(std::max(std::fabs(pbx - pax), std::fabs(pby - pay))) + 1;
        for (int s = 0; s <= steps; ++s) {
            const float f = float(s) / float(steps);
            Set(int(std::floor(pax + (pbx - pax) * f)), int(std::floor(pay + (pby - pay) * f)),
                color);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string out = argv[1];
    unsigned long chunks = 32, seed = 1, quality = 1, size = 1024;
    float lod = 1;
    bool haveEye = false;
    float eye[3] = {};
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--eye" && i + 3 < argc) {
            if (!ParseFloat(argv[i + 1], &eye[0]) || !ParseFloat(argv[i + 2], &eye[1]) ||
                !ParseFloat(argv[i + 3], &eye[2]))
                return Usage();
            haveEye = true;
            i += 3;
        } else if (a == "--chunks" && i + 1 < argc) {
            if (!ParseUnsigned(argv[++i], &chunks) || !chunks || chunks > 128)
                return Usage();
        } else if (a == "--seed" && i + 1 < argc) {
            if (!ParseUnsigned(argv[++i], &seed))
                return Usage();
        } else if (a == "--quality" && i + 1 < argc) {
            if (!ParseUnsigned(argv[++i], &quality) || quality >= TRN_PREF_TEX_QUALITY_TERM)
                return Usage();
        } else if (a == "--lod" && i + 1 < argc) {
            if (!ParseFloat(argv[++i], &lod) || lod <= 0)
                return Usage();
        } else if (a == "--size" && i + 1 < argc) {
            if (!ParseUnsigned(argv[++i], &size) || size < 64 || size > 4096)
                return Usage();
        } else {
            return Usage();
        }
    }

    TrnSetPref(TRN_PREF_TEX_QUALITY, unsigned(quality));
    CTerrain* t = TrnGenCreate(unsigned(chunks), uint32_t(seed));
    TrnApplyPrefs(t);
    TrnSetLodScale(t, lod);
    const float side = 3072.0f * float(chunks);
    if (!haveEye) {
        eye[0] = side / 2 + 100;
        eye[1] = -side / 2 - 100;
        eye[2] = t->mapMgr.heights.Cell(16 * unsigned(chunks), 16 * unsigned(chunks)) - 2000;
    }
    // Every queued task runs: the whole window is built for this camera.
    TrnSetBudget(t, 2);
    const float target[3] = {eye[0], eye[1], eye[2] + 1};
    TrnUpdate(t, eye, target, 1);
    TrnUpdate(t, eye, target, 1);

    const TrnRect r = t->updateMgr.m_activeRect;
    std::printf("terrain %u x %u chunks\n", t->m_gridDims.x, t->m_gridDims.y);
    std::printf("eye %g %g %g\n", eye[0], eye[1], eye[2]);
    std::printf("window %u %u %u %u\n", r.x0, r.y0, r.x1, r.y1);
    if (r.x1 <= r.x0 || r.y1 <= r.y0) {
        std::printf("empty window\n");
        TrnDestroy(t);
        return 0;
    }

    const unsigned spanX = 32 * (r.x1 - r.x0), spanY = 32 * (r.y1 - r.y0);
    TrnMeshImage image;
    image.size = unsigned(size);
    image.scale = float(size) / float(std::max(spanX, spanY));
    image.x0 = float(32 * r.x0);
    image.y0 = float(32 * r.y0);
    image.pixels.assign(size_t(size) * size, 0xFF202020u);
    // The ground, brighter where it is higher.
    float lo = 1e30f, hi = -1e30f;
    for (unsigned j = 32 * r.y0; j <= 32 * r.y1; ++j)
        for (unsigned i = 32 * r.x0; i <= 32 * r.x1; ++i) {
            const float h = t->mapMgr.heights.Cell(i, j);
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    for (unsigned py = 0; py < size; ++py)
        for (unsigned px = 0; px < size; ++px) {
            const unsigned i = unsigned(image.x0 + float(px) / image.scale);
            const unsigned j = unsigned(image.y0 + float(py) / image.scale);
            if (i > 32 * r.x1 || j > 32 * r.y1)
                continue;
            const float h = t->mapMgr.heights.Cell(i, j);
            const uint32_t level = uint32_t(200 - 140 * (h - lo) / std::max(1.0f, hi - lo));
            image.pixels[size_t(py) * size + px] = 0xFF000000u | level << 16 | level << 8 | level;
        }

    // Triangles per chunk, and their mean per ring of chunks around the
    // camera's chunk.
    const int camX = t->updateMgr.m_cameraChunk[0], camY = t->updateMgr.m_cameraChunk[1];
    std::vector<unsigned> ringTriangles(32), ringChunks(32);
    unsigned total = 0, hires = 0;
    for (uint32_t cy = r.y0; cy < r.y1; ++cy)
        for (uint32_t cx = r.x0; cx < r.x1; ++cx) {
            const CChunk* c = t->chunkMgr.GetChunk({cx, cy});
            if (!c || !c->m_installed)
                continue;
            const float ox = float(32 * cx), oy = float(32 * cy);
            unsigned triangles;
            if (c->FlagTest(CHUNK_FLAG_HIRES)) {
                ++hires;
                triangles = 2048;
                for (unsigned k = 0; k <= 32; ++k) {
                    image.Line(ox, oy + float(k), ox + 32, oy + float(k), 0xFF000000u);
                    image.Line(ox + float(k), oy, ox + float(k), oy + 32, 0xFF000000u);
                }
                for (unsigned a = 0; a < 32; ++a)
                    for (unsigned b = 0; b < 32; ++b)
                        image.Line(ox + float(b + 1), oy + float(a), ox + float(b),
                                   oy + float(a + 1), 0xFF000000u);
            } else {
                const TArray<uint16_t>& idx = c->m_indices;
                triangles = idx.Count() / 3;
                for (unsigned n = 0; n + 2 < idx.Count(); n += 3)
                    for (unsigned e = 0; e < 3; ++e) {
                        const uint8_t* p = g_trnLod.vertexPos[idx[n + e]];
                        const uint8_t* q = g_trnLod.vertexPos[idx[n + (e + 1) % 3]];
                        image.Line(ox + p[0], oy + p[1], ox + q[0], oy + q[1], 0xFF000000u);
                    }
            }
            total += triangles;
            const unsigned ring =
                unsigned(std::max(std::abs(int(cx) - camX), std::abs(int(cy) - camY)));
            if (ring < ringTriangles.size()) {
                ringTriangles[ring] += triangles;
                ++ringChunks[ring];
            }
        }
    for (uint32_t cy = r.y0; cy <= r.y1; ++cy)
        image.Line(float(32 * r.x0), float(32 * cy), float(32 * r.x1), float(32 * cy), 0xFFE02020u);
    for (uint32_t cx = r.x0; cx <= r.x1; ++cx)
        image.Line(float(32 * cx), float(32 * r.y0), float(32 * cx), float(32 * r.y1), 0xFFE02020u);
    const float ex = (eye[0] - t->worldRect.x0) / XY_DIST,
                ey = (t->worldRect.y1 - eye[1]) / XY_DIST;
    const float arm = 6 / image.scale;
    image.Line(ex - arm, ey, ex + arm, ey, 0xFFFFE000u);
    image.Line(ex, ey - arm, ex, ey + arm, 0xFFFFE000u);

    std::printf("triangles %u, %u high-resolution chunks\n", total, hires);
    for (size_t ring = 0; ring < ringChunks.size(); ++ring)
        if (ringChunks[ring])
            std::printf("ring %zu: %u chunks, %u triangles each\n", ring, ringChunks[ring],
                        ringTriangles[ring] / ringChunks[ring]);

    const bool ok = TrnToolWriteBmp(out, unsigned(size), unsigned(size), image.pixels);
    TrnDestroy(t);
    if (!ok) {
        std::fprintf(stderr, "trnmesh: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

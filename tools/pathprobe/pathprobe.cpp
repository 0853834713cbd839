// pathprobe: draws a top-down BMP of a path chunk's ground trapezoids, the
// obstacles and a path walked between two points.
//
//   pathprobe OUT.bmp [CHUNK] [FROMX FROMY TOX TOY]
//
// Without a chunk file the map tool's sample (two rooms joined by a bridge
// on map index 1, with an obstacle) is drawn. The path's points are printed,
// one "x y map" line each.
#include "engine/map/path/pathint.h"
#include "tools/mapfile/mappath.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Shows what the path code makes of a chunk by asking it directly. main reads a chunk or builds
// ProbeSample, imports it, and colours each pixel according to whether FindTrapezoid finds a
// trapezoid at its centre. Edges, obstacles and the result of PathQueryFind are then drawn on top
// in that order, through CImage. The exit code is 0 when the query returned points, 3 when it
// returned none, 2 for missing arguments and 1 when the chunk or the output file fails.
const int PROBE_SIZE = 512;

struct CImage
{
    std::vector<uint8_t> bgr = std::vector<uint8_t>(size_t(PROBE_SIZE) * PROBE_SIZE * 3, 32);
    // The lowest x and y, then the highest. It has no initial value, so it must be filled before
    // Map or Line is used.
    float rect[4];

    // Writes px and py even when it returns false; Line ignores the result and leaves the clipping
    // to Set. With a rectangle of 0 to 5000, x = 2500 gives 0.5 * 512 = 256.
    bool Map(float x, float y, int* px, int* py) const
    {
        *px = int((x - rect[0]) / (rect[2] - rect[0]) * PROBE_SIZE);
        *py = int((y - rect[1]) / (rect[3] - rect[1]) * PROBE_SIZE);
        return *px >= 0 && *py >= 0 && *px < PROBE_SIZE && *py < PROBE_SIZE;
    }
    void Set(int px, int py, uint8_t r, uint8_t g, uint8_t b)
    {
        if (px < 0 || py < 0 || px >= PROBE_SIZE || py >= PROBE_SIZE)
            return;
        uint8_t* p = &bgr[(size_t(py) * PROBE_SIZE + px) * 3];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    void Line(float x0, float y0, float x1, float y1, uint8_t r, uint8_t g, uint8_t b)
    {
        const float len = std::hypot(x1 - x0, y1 - y0);
        // Takes about two samples per pixel of the picture's width, so that slanted lines have no
        // gaps. A length of 1000 across a width of 5000 gives 204.8, cut to 204, plus 1.
        const int steps = int(len / (rect[2] - rect[0]) * PROBE_SIZE * 2) + 1;
        for (int i = 0; i <= steps; ++i) {
            int px, py;
            Map(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, &px, &py);
            Set(px, py, r, g, b);
        }
    }
    // Rows from the bottom, as BMP stores them: y grows upwards.
    bool Write(const std::string& name) const
    {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        if (!f)
            return false;
        // A row is 1536 bytes, already a multiple of four as BMP demands, so no padding is
        // written. Another PROBE_SIZE has to keep that.
        const uint32_t row = PROBE_SIZE * 3, size = 54 + row * PROBE_SIZE;
        uint8_t h[54] = {'B', 'M'};
        auto put = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                h[at + i] = uint8_t(v >> (8 * i));
        };
        put(2, size);
        put(10, 54);
        put(14, 40);
        put(18, PROBE_SIZE);
        put(22, PROBE_SIZE);
        h[26] = 1;
        h[28] = 24;
        put(34, row * PROBE_SIZE);
        bool ok = std::fwrite(h, 1, 54, f) == 54 &&
                  std::fwrite(bgr.data(), 1, bgr.size(), f) == bgr.size();
        return std::fclose(f) == 0 && ok;
    }
};

MapFilePathDesc ProbeSample()
{
    MapFilePathDesc d;
    d.rect[0] = d.rect[1] = 0;
    d.rect[2] = d.rect[3] = 5000;
    d.maps.resize(2);
    // The first two rectangles touch at y = 2000 and form one area; the third stands apart, with a
    // gap from x = 2000 to 3000 that the rectangle of map 1 fills.
    d.maps[0].rects = {
        {1000, 1000, 2000, 2000}, {1000, 2000, 1300, 3500}, {3000, 1000, 4000, 3000}};
    // Each portal has a partner on the other map with the same number, 1 or 2, and the opposite
    // flag. Change both halves together.
    d.maps[0].portals = {{{0}, true, 1, 1, 0}, {{2}, false, 1, 2, 0}};
    d.maps[1].rects = {{2000, 1400, 3000, 1600}};
    d.maps[1].portals = {{{0}, false, 0, 1, 0}, {{0}, true, 0, 2, 0}};
    d.maps[1].prop = 1;
    d.obstacles = {{3500, 2000, 120}};
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pathprobe OUT.bmp [CHUNK] [FROMX FROMY TOX TOY]\n");
        return 2;
    }
    MapBytes bytes;
    int next = 2;
    float rect[4] = {0, 0, 5000, 5000};
    if (argc == 3 || argc == 7) {
        std::ifstream in(argv[2], std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        next = 3;
    } else {
        bytes = MapFilePathPayload(ProbeSample());
    }
    float pts[4] = {1150, 3300, 3800, 2800};
    // True for argc 6 with the sample and for argc 7 with a chunk. Otherwise the default points
    // stay, which lie in the sample's second and third rectangles.
    if (argc - next == 4)
        for (int i = 0; i < 4; ++i)
            pts[i] = std::strtof(argv[next + i], nullptr);
    PathState* path = PathImport(bytes.data(), unsigned(bytes.size()), nullptr);
    if (!path) {
        std::fprintf(stderr, "pathprobe: not a path chunk\n");
        return 1;
    }
    CImage image;
    if (argc == 3 || argc == 7) {
        // A chunk of its own: fit the drawing to its ground trapezoids.
        rect[0] = rect[1] = INFINITY;
        // The inverted start lets the first trapezoid set all four bounds. With no trapezoids the
        // bounds stay inverted, and the test below puts in a unit square to keep the divisions by
        // width and height valid.
        rect[2] = rect[3] = -INFINITY;
        for (const PathTrap& t : path->staticData.map.empty() ? std::vector<PathTrap>()
                                                              : path->staticData.map[0]->traps) {
            rect[0] = std::fmin(rect[0], std::fmin(t.topLeftX, t.bottomLeftX));
            rect[2] = std::fmax(rect[2], std::fmax(t.topRightX, t.bottomRightX));
            rect[1] = std::fmin(rect[1], t.bottomY);
            rect[3] = std::fmax(rect[3], t.topY);
        }
        if (!(rect[2] > rect[0] && rect[3] > rect[1])) {
            rect[0] = rect[1] = 0;
            rect[2] = rect[3] = 1;
        }
    }
    std::copy(rect, rect + 4, image.rect);
    PathSetMapInfo(path, rect, 0);

    // Walkable pixels in grey (green on prop maps), walls in white.
    for (int py = 0; py < PROBE_SIZE; ++py)
        for (int px = 0; px < PROBE_SIZE; ++px) {
            const float x = rect[0] + (px + 0.5f) * (rect[2] - rect[0]) / PROBE_SIZE;
            const float y = rect[1] + (py + 0.5f) * (rect[3] - rect[1]) / PROBE_SIZE;
            // Goes from the highest map index down and stops at the first hit, so a bridge hides
            // the ground beneath it. The test before the decrement ends the unsigned loop
            // correctly, even with no maps.
            for (unsigned m = PathGetMapCount(path); m-- > 0;)
                if (FindTrapezoid(path, PathPoint{x, y, m, nullptr})) {
                    if (m)
                        image.Set(px, py, 60, 140, 60);
                    else
                        image.Set(px, py, 110, 110, 110);
                    break;
                }
        }
    for (const auto& m : path->staticData.map)
        for (const PathTrap& t : m->traps) {
            image.Line(t.topLeftX, t.topY, t.topRightX, t.topY, 230, 230, 230);
            image.Line(t.bottomLeftX, t.bottomY, t.bottomRightX, t.bottomY, 230, 230, 230);
            image.Line(t.topLeftX, t.topY, t.bottomLeftX, t.bottomY, 230, 230, 230);
            image.Line(t.topRightX, t.topY, t.bottomRightX, t.bottomY, 230, 230, 230);
        }
    for (const PathObstacle& o : path->staticData.obstacles)
        for (int a = 0; a < 64; ++a) {
            // 64 chords stand in for the circle. For the sample's radius of 120 each is about 11.8
            // units long, little more than a pixel.
            const float t0 = a * 6.2831853f / 64, t1 = (a + 1) * 6.2831853f / 64;
            image.Line(o.x + o.radius * std::cos(t0), o.y + o.radius * std::sin(t0),
                       o.x + o.radius * std::cos(t1), o.y + o.radius * std::sin(t1), 220, 60, 60);
        }

    // The array size and the limit of 64 passed to PathQueryFind must agree.
    PathPoint points[64];
    unsigned count = 0;
    const PathPoint from{pts[0], pts[1], 0, nullptr}, to{pts[2], pts[3], 0, nullptr};
    PathQueryFind(path, from, to, 1e9f, 64, &count, points);
    // The first stroke runs from the start to the first returned point; the start itself is not
    // printed separately.
    float x = from.x, y = from.y;
    for (unsigned i = 0; i < count; ++i) {
        image.Line(x, y, points[i].x, points[i].y, 250, 220, 40);
        x = points[i].x;
        y = points[i].y;
        std::printf("%g %g %u\n", double(x), double(y), points[i].map);
    }
    PathDestroy(path);
    if (!image.Write(argv[1])) {
        std::fprintf(stderr, "pathprobe: cannot write %s\n", argv[1]);
        return 1;
    }
    return count ? 0 : 3;
}

// pathbake: bloats a delivered map's path chunk and draws a top-down BMP of
// the traced outlines and the trapezoids of one map index.
//
//   pathbake OUT.bmp [ARCHIVE FILEID] [--stream N] [--map N] [--size PX]
//
// The map (stream 0 of the file by default, as mapfile writes it) is
// converted to the Bloated stage by the map pipeline when it is a Stripped
// map, as the client does when a map is delivered; a Bloated map is read as
// it is. The pipeline's log lines go to standard error. Without an archive the map tool's sample is
// used: hills with a ridge and a pit, the small kinds' collision outline and four start points. The
// trapezoids are filled in alternating shades with their edges in white; the input segments of the
// map index (for the ground: the terrain's traced outline and the collision outlines) are drawn in
// red, the start points in yellow. Prints the map count, the trapezoids and segments of the map
// index, and the rebuilt checksum.
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/collision/collision.h"
#include "engine/map/mapkind.h"
#include "engine/map/path/pathinputs.h"
#include "engine/map/path/pathint.h"
#include "engine/map/services/mstag.h"
#include "engine/map/terrain/terrain.h"
#include "tools/arctool/arclib.h"
#include "tools/mapfile/mapfilelib.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mapterrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Turns one map into a picture of its path data. main gets the map bytes from the sample or an
// archive, brings them to the Bloated stage if needed, and locks the chunks it needs through
// CBakeChunk. From these it builds the terrain, collision and path objects, and PathDataGather
// derives the input segments from the same data so that both can be drawn over each other in a
// CBakeImage. Later drawing covers earlier drawing, so the order of the passes matters. The exit
// code is 2 for bad usage, 3 for a map index out of range and 1 for other failures.
int BakeUsage()
{
    std::fprintf(stderr, "usage: pathbake OUT.bmp [ARCHIVE FILEID] [--stream N] [--map N] "
                         "[--size PX]\n");
    return 2;
}

// Base 0 lets strtoul take decimal, 0x hexadecimal and leading-zero octal, so 0x10 and 16 are the
// same. Empty text and trailing characters such as "12x" are refused, but out is written even
// then.
bool BakeParse(const char* text, unsigned long* out)
{
    char* end;
    *out = std::strtoul(text, &end, 0);
    return *text && !*end;
}

// A square 24-bit picture of a map rectangle. Callers pass map coordinates to Line and Fill, and
// pixel coordinates to Set, with row 0 at the lowest y.
class CBakeImage
{
  public:
    CBakeImage(int size, const float rect[4]) : m_size(size), m_bgr(size_t(size) * size * 3, 24)
    {
        std::copy(rect, rect + 4, m_rect);
    }
    // The result is a fraction of a pixel and is not clamped. With a rectangle from -3072 to 3072
    // and a size of 1024, x = 1536 gives 4608 / 6144 * 1024 = 768.
    float PixelX(float x) const { return (x - m_rect[0]) / (m_rect[2] - m_rect[0]) * m_size; }
    float PixelY(float y) const { return (y - m_rect[1]) / (m_rect[3] - m_rect[1]) * m_size; }
    void Set(int px, int py, uint8_t r, uint8_t g, uint8_t b)
    {
        // Clipping happens here, so Line and the start marks may pass positions outside the
        // picture.
        if (px < 0 || py < 0 || px >= m_size || py >= m_size)
            return;
        uint8_t* p = &m_bgr[(size_t(py) * m_size + size_t(px)) * 3];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    void Line(float x0, float y0, float x1, float y1, uint8_t r, uint8_t g, uint8_t b)
    {
        const float ax = PixelX(x0), ay = PixelY(y0), bx = PixelX(x1), by = PixelY(y1);
        // The longer axis sets the number of steps, which keeps neighbouring samples within one
        // pixel of each other. A line from pixel (10, 10) to (14, 12) has len 4 and takes 5 steps,
        // or 6 samples.
        const float len = std::max(std::fabs(bx - ax), std::fabs(by - ay));
        if (!std::isfinite(len))
            return;
        // The cap bounds the work for segments that reach far beyond the picture, and the added 1
        // keeps the division by steps valid for a line of zero length.
        const int steps = int(std::min(len, 1e5f)) + 1;
        for (int i = 0; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            Set(int(std::floor(ax + (bx - ax) * t)), int(std::floor(ay + (by - ay) * t)), r, g, b);
        }
    }
    // Fills the pixels whose centres lie inside the trapezoid.
    void Fill(const PathTrap& t, uint8_t r, uint8_t g, uint8_t b)
    {
        // Written as !(h > 0) so that a NaN height is refused along with flat and inverted
        // trapezoids; h is a divisor below.
        const float h = t.topY - t.bottomY;
        if (!(h > 0) || !std::isfinite(h))
            return;
        // A pixel centre lies at py + 0.5, hence the half taken off before rounding. A bottom at
        // 10.2 gives ceil(9.7) = 10 and a top at 12.4 gives floor(11.9) = 11, so rows 10 and 11
        // are filled.
        const int row0 = std::max(int(std::ceil(PixelY(t.bottomY) - 0.5f)), 0);
        const int row1 = std::min(int(std::floor(PixelY(t.topY) - 0.5f)), m_size - 1);
        for (int py = row0; py <= row1; ++py) {
            // Undoes PixelY for the row's centre. f then runs from 0 at the bottom edge to 1 at
            // the top and blends the slanted left and right sides.
            const float y = m_rect[1] + (float(py) + 0.5f) * (m_rect[3] - m_rect[1]) / m_size;
            const float f = (y - t.bottomY) / h;
            const float l = t.bottomLeftX + (t.topLeftX - t.bottomLeftX) * f;
            const float rr = t.bottomRightX + (t.topRightX - t.bottomRightX) * f;
            const int col0 = std::max(int(std::ceil(PixelX(l) - 0.5f)), 0);
            const int col1 = std::min(int(std::floor(PixelX(rr) - 0.5f)), m_size - 1);
            for (int px = col0; px <= col1; ++px)
                Set(px, py, r, g, b);
        }
    }
    // Rows from the bottom, as BMP stores them: y grows upwards.
    bool Write(const std::string& name) const
    {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        if (!f)
            return false;
        const uint32_t row = uint32_t(m_size) * 3, size = 54 + row * uint32_t(m_size);
        uint8_t h[54] = {'B', 'M'};
        // Stores the value low byte first, as BMP requires, whatever the byte order of the host.
        auto put = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                h[at + i] = uint8_t(v >> (8 * i));
        };
        put(2, size);
        // The pixels start after the 14-byte file header and the 40-byte info header, 54 bytes in.
        put(10, 54);
        put(14, 40);
        put(18, uint32_t(m_size));
        put(22, uint32_t(m_size));
        h[26] = 1;
        h[28] = 24;
        put(34, row * uint32_t(m_size));
        bool ok = std::fwrite(h, 1, 54, f) == 54 &&
                  std::fwrite(m_bgr.data(), 1, m_bgr.size(), f) == m_bgr.size();
        // fclose comes first in the expression so that the file is closed even after a failed
        // write, and an error while flushing also counts as failure.
        return std::fclose(f) == 0 && ok;
    }

  private:
    int m_size;
    // Three bytes per pixel in the order blue, green, red, lowest row first, so Write can put the
    // buffer out in one piece.
    std::vector<uint8_t> m_bgr;
    float m_rect[4];
};

// The map tool's sample as a delivered map.
MapBytes BakeSample(const std::u16string& name)
{
    CMapFile file = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 3, name);
    // Terrain and path go in at the strip stage, so the sample takes the same way through
    // MapDataConvert in main as a Stripped map from an archive.
    file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_STRIP,
             MapFileTerrainStripped(MapFileTerrainHills(64, 64)));
    MapFilePathDesc desc;
    // Pairs of x and y: the eight numbers are four points, the first at (-2500, 2500).
    desc.starts = {-2500, 2500, 2500, 2000, 0, -1500, 2400, -2400};
    file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFilePathStripPayload(desc));
    return file.Serialize();
}

// A locked chunk of the converted map, unlocked when it goes.
class CBakeChunk
{
  public:
    CBakeChunk(HRiff riff, unsigned kind) : m_riff(riff)
    {
        m_id = MapChunkId(kind, MAP_CHUNK_DATA, MAP_STAGE_BLOAT);
        // A null result means the chunk could not be locked. Callers test Data() for this, and the
        // destructor then skips the unlock.
        m_data = static_cast<const uint8_t*>(RiffChunkLock(riff, m_id, &m_bytes));
    }
    ~CBakeChunk()
    {
        if (m_data)
            RiffChunkUnlock(m_riff, m_id);
    }
    const uint8_t* Data() const { return m_data; }
    unsigned Bytes() const { return m_bytes; }

  private:
    HRiff m_riff;
    uint32_t m_id;
    const uint8_t* m_data = nullptr;
    unsigned m_bytes = 0;
};

// The start points of a Bloated path chunk's record 7.
bool BakeStarts(const uint8_t* data, unsigned bytes, std::vector<float>* starts)
{
    const uint8_t* p = data + 12;
    const uint8_t* end = data + bytes;
    uint32_t length;
    if (bytes < 12 || !MsChunkReadTag(MAP_STAGE_BLOAT, &p, end, PATH_TAG_STARTS, &length) ||
        length < 2)
        return false;
    // The record is a 16-bit count followed by two floats per point, so four starts need exactly 2
    // + 8 * 4 = 34 bytes. Any other length is refused before a point is added.
    const unsigned count = MsGetU16(p);
    if (length != 2 + 8 * size_t(count))
        return false;
    for (unsigned i = 0; i < 2 * count; ++i)
        starts->push_back(MsGetF32(p + 2 + 4 * size_t(i)));
    return true;
}

} // namespace

// The map pipeline's log lines, on standard error.
static void BakeLog(int severity, const char16_t* text)
{
    char line[1024];
    StrToUtf8(line, text, sizeof(line));
    std::fprintf(stderr, "pathbake: [%d] %s\n", severity, line);
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return BakeUsage();
    // Added before any map work, since the message for a failed conversion refers the user to
    // these lines.
    LogAddSink(BakeLog);
    const std::string out = argv[1];
    std::vector<std::string> positional;
    unsigned long stream = 0, mapIndex = 0, size = 1024;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned long* value = arg == "--stream" ? &stream
                               : arg == "--map"  ? &mapIndex
                               : arg == "--size" ? &size
                                                 : nullptr;
        if (value) {
            if (i + 1 >= argc || !BakeParse(argv[++i], value))
                return BakeUsage();
        } else if (arg.rfind("--", 0) == 0) {
            return BakeUsage();
        } else {
            positional.push_back(arg);
        }
    }
    // An archive and a file id must come together or not at all. At the largest size the pixels
    // take 8192 * 8192 * 3 = 201326592 bytes, which still fits the 32-bit fields of the BMP
    // header.
    if ((positional.size() != 0 && positional.size() != 2) || size < 16 || size > 8192)
        return BakeUsage();

    std::u16string name = u"pathbake";
    MapBytes stripped;
    if (positional.empty()) {
        stripped = BakeSample(name);
    } else {
        unsigned long fileId;
        if (!BakeParse(positional[1].c_str(), &fileId) || !fileId || fileId > FILE_ID_NAME_MAX)
            return BakeUsage();
        unsigned error = 0;
        CArcFileObj* archive = ArcLibOpen(positional[0], false, &error);
        if (!archive) {
            std::fprintf(stderr, "pathbake: cannot open %s (error %u)\n", positional[0].c_str(),
                         error);
            return 1;
        }
        const bool got = ArcLibGet(archive, uint32_t(fileId), unsigned(stream), &stripped);
        // Closed before got is looked at, so that both outcomes release the archive.
        ArcLibClose(archive);
        if (!got) {
            std::fprintf(stderr, "pathbake: no stream %lu of %#lx\n", stream, fileId);
            return 1;
        }
        char16_t idName[FILE_ID_NAME_CHARS];
        FileIdToName(uint32_t(fileId), idName);
        name = idName;
    }

    // A map already at the Bloated stage (mapfile's default) is read as it is.
    TArray<uint8_t> bloated;
    HRiff given = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(stripped.size()), stripped.data());
    bool isBloated = false;
    if (given) {
        // The temporary lives until the end of this statement, so the chunk is unlocked before the
        // handle is closed. Only the path chunk decides the stage; the other chunks are checked
        // further down.
        isBloated = CBakeChunk(given, MAP_KIND_PATH).Data() != nullptr;
        HandleClose(given);
    }
    if (isBloated) {
        // Copied so that the code below reads from bloated whichever way the map came.
        bloated.Assign(stripped.data(), unsigned(stripped.size()));
    } else if (!MapDataConvert(name.c_str(), unsigned(stripped.size()), stripped.data(),
                               MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &bloated, nullptr,
                               nullptr)) {
        std::fprintf(stderr, "pathbake: the map could not be bloated (see the log above)\n");
        return 1;
    }
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bloated.Count(), bloated.Ptr());
    if (!riff)
        return 1;
    int result = 0;
    // Declared outside the block because they are destroyed after it. The block's end unlocks the
    // chunks, which has to happen before riff is closed.
    PathState* path = nullptr;
    CTerrain* terrain = nullptr;
    MapCollision* collision = nullptr;
    {
        CBakeChunk params(riff, MAP_KIND_PARAMS), trn(riff, MAP_KIND_TERRAIN);
        CBakeChunk coll(riff, MAP_KIND_COLLISION), pathChunk(riff, MAP_KIND_PATH);
        PathBloatInputs in;
        MapParams mp = {};
        std::vector<float> starts;
        // The data pointers are tested before MapParamsRead and BakeStarts use them. Collision is
        // left out on purpose of the test: a map without that chunk goes on with a null collision.
        if (!pathChunk.Data() || !params.Data() || !trn.Data() ||
            !MapParamsRead(params.Bytes(), params.Data(), name.c_str(), &mp) ||
            !BakeStarts(pathChunk.Data(), pathChunk.Bytes(), &starts)) {
            std::fprintf(stderr, "pathbake: the map has no path, parameters or terrain\n");
            result = 1;
        } else {
            in.paramsFlags = mp.flags;
            in.rect[0] = mp.x0, in.rect[1] = mp.y0, in.rect[2] = mp.x1, in.rect[3] = mp.y1;
            static const char16_t noDeps[1] = {0};
            Progress progress;
            progress.Init(nullptr, nullptr);
            terrain = TrnCreate({mp.x0, mp.y0, mp.x1, mp.y1}, mp.flags, trn.Bytes(), trn.Data(),
                                noDeps, &progress, true);
            if (coll.Data())
                collision = CollisionParse(coll.Bytes(), coll.Data());
            in.terrain = terrain;
            in.collision = collision;
            path = PathImport(pathChunk.Data(), pathChunk.Bytes(), nullptr);
            uint32_t checksum = 0;
            PathBloatChecksum(pathChunk.Data(), pathChunk.Bytes(), &checksum);

            std::vector<IPath::IBuild::Segment> segments;
            std::vector<IPath::IBuild::PortalInput> portals;
            std::vector<IPath::IBuild::SeedRecord> seeds;
            std::vector<uint16_t> props;
            if (!path || !terrain ||
                !PathDataGather(in, unsigned(starts.size() / 2), starts.data(), &segments, &portals,
                                &seeds, &props)) {
                std::fprintf(stderr, "pathbake: the rebuilt path chunk does not read back\n");
                result = 1;
            } else if (mapIndex >= PathGetMapCount(path)) {
                // Valid indexes run from 0 to the count less one; path is known to be non-null by
                // this point.
                std::fprintf(stderr, "pathbake: the map has %u map indexes\n",
                             PathGetMapCount(path));
                result = 3;
            } else {
                CBakeImage image(int(size), in.rect);
                const PathMap& m = *path->staticData.map[mapIndex];
                for (const PathTrap& t : m.traps) {
                    // Gives 80, 120 or 160 by serial number, with blue 30 higher; the largest
                    // value, 190, stays within a byte.
                    const uint8_t shade = uint8_t(80 + 40 * (t.serial % 3));
                    image.Fill(t, shade, shade, uint8_t(shade + 30));
                }
                // A second pass, because a fill drawn later would otherwise cover the edges of its
                // neighbours.
                for (const PathTrap& t : m.traps) {
                    image.Line(t.topLeftX, t.topY, t.topRightX, t.topY, 235, 235, 235);
                    image.Line(t.bottomLeftX, t.bottomY, t.bottomRightX, t.bottomY, 235, 235, 235);
                    image.Line(t.topLeftX, t.topY, t.bottomLeftX, t.bottomY, 235, 235, 235);
                    image.Line(t.topRightX, t.topY, t.bottomRightX, t.bottomY, 235, 235, 235);
                }
                unsigned drawn = 0;
                for (const IPath::IBuild::Segment& s : segments)
                    if (s.mapIndex == mapIndex) {
                        image.Line(float(s.startX), float(s.startY), float(s.endX), float(s.endY),
                                   230, 40, 40);
                        ++drawn;
                    }
                // The start points are marked on the ground map only. Each becomes a plus sign
                // reaching 3 pixels either way, drawn last so that it stays visible.
                if (mapIndex == 0)
                    for (size_t i = 0; i + 1 < starts.size(); i += 2)
                        for (int d = -3; d <= 3; ++d) {
                            const float px = image.PixelX(starts[i]),
                                        py = image.PixelY(starts[i + 1]);
                            image.Set(int(px) + d, int(py), 250, 220, 40);
                            image.Set(int(px), int(py) + d, 250, 220, 40);
                        }
                std::printf("maps %u\n", PathGetMapCount(path));
                std::printf("map %lu: %zu trapezoids, %u segments\n", mapIndex, m.traps.size(),
                            drawn);
                std::printf("checksum %08x %s\n", checksum,
                            PathIsInSync(path) ? "in sync" : "differs from the delivered one");
                // The figures are printed before this, so they appear even when the picture cannot
                // be written.
                if (!image.Write(out)) {
                    std::fprintf(stderr, "pathbake: cannot write %s\n", out.c_str());
                    result = 1;
                }
            }
        }
    }
    if (path)
        PathDestroy(path);
    if (terrain)
        TrnDestroy(terrain);
    if (collision)
        CollisionDestroy(collision);
    HandleClose(riff);
    return result;
}

// mapfile: writes sample map files into archives and lists map files.
//
//   mapfile write ARCHIVE FILEID [--stream N] [--stage strip|bloat]
//                 [--size W H] [--detail N] [--riff-type T] [--omit KIND]...
//                 [--corrupt KIND]... [--deps KIND NAME[,NAME...]]... [--terrain]
//                 [--paths] [--props MODELID] [--zones] [--navmesh]
//   mapfile dump ARCHIVE FILEID [--stream N]
//
// `write` stores the sample map of the small kinds (header, parameters,
// mission, light, collision, locations) in the stage, read under the file
// id's name; --omit drops a kind's Data chunk, --corrupt replaces it with
// bytes no reader accepts, --deps adds a Dependencies chunk, --terrain adds
// a terrain of hills covering the map (the size must be whole 3072-unit
// chunks), --paths adds path maps of two rooms joined by a bridge, --props
// adds a row of eight props of the model file id with their sight chunk,
// --zones a meadow and a forest zone with their model list, --navmesh the
// outside path library's sample mesh (a ring of squares around a pillar).
// Kinds are numbers. `dump` prints each chunk and the decoded small kinds.
#include "base/rtl/file.h"
#include "engine/map/mapdata.h"
#include "tools/mapfile/mapfilelib.h"
#include "tools/mapfile/mappath.h"
#include "tools/mapfile/mappathext.h"
#include "tools/mapfile/mapprops.h"
#include "tools/mapfile/mapterrain.h"
#include "tools/mapfile/mapzones.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: mapfile write|dump ARCHIVE FILEID [options]\n");
    return 2;
}

bool ParseUnsigned(const char* text, unsigned long* out)
{
    char* end;
    *out = std::strtoul(text, &end, 0);
    return *text && !*end;
}

std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    std::string command = argv[1];
    std::string archivePath = argv[2];
    unsigned long fileId;
    if (!ParseUnsigned(argv[3], &fileId) || !fileId || fileId > FILE_ID_NAME_MAX)
        return Usage();
    unsigned long stream = 0, riffType = 3, detail = 3;
    unsigned stage = MAP_STAGE_BLOAT;
    float width = 6144, height = 6144;
    std::vector<unsigned long> omit, corrupt;
    bool terrain = false;
    bool paths = false;
    unsigned long propsModel = 0;
    bool zones = false;
    bool navMesh = false;
    std::vector<std::pair<unsigned long, std::vector<std::u16string>>> deps;
    for (int i = 4; i < argc; ++i) {
        std::string arg = argv[i];
        bool more = i + 1 < argc;
        unsigned long value;
        if (arg == "--stream" && more && ParseUnsigned(argv[++i], &stream)) {
        } else if (arg == "--stage" && more) {
            std::string name = argv[++i];
            if (name == "strip")
                stage = MAP_STAGE_STRIP;
            else if (name == "bloat")
                stage = MAP_STAGE_BLOAT;
            else
                return Usage();
        } else if (arg == "--size" && i + 2 < argc) {
            width = std::strtof(argv[++i], nullptr);
            height = std::strtof(argv[++i], nullptr);
        } else if (arg == "--terrain") {
            terrain = true;
        } else if (arg == "--props" && more && ParseUnsigned(argv[++i], &propsModel) &&
                   propsModel && propsModel <= FILE_ID_NAME_MAX) {
        } else if (arg == "--paths") {
            paths = true;
        } else if (arg == "--zones") {
            zones = true;
        } else if (arg == "--navmesh") {
            navMesh = true;
        } else if (arg == "--detail" && more && ParseUnsigned(argv[++i], &detail)) {
        } else if (arg == "--riff-type" && more && ParseUnsigned(argv[++i], &riffType)) {
        } else if (arg == "--omit" && more && ParseUnsigned(argv[++i], &value)) {
            omit.push_back(value);
        } else if (arg == "--corrupt" && more && ParseUnsigned(argv[++i], &value)) {
            corrupt.push_back(value);
        } else if (arg == "--deps" && i + 2 < argc && ParseUnsigned(argv[i + 1], &value)) {
            std::vector<std::u16string> names;
            std::string list = argv[i + 2];
            for (size_t start = 0; start <= list.size();) {
                size_t comma = list.find(',', start);
                if (comma == std::string::npos)
                    comma = list.size();
                if (comma > start)
                    names.push_back(Widen(list.substr(start, comma - start)));
                start = comma + 1;
            }
            deps.push_back({value, names});
            i += 2;
        } else {
            return Usage();
        }
    }
    for (unsigned long kind : omit)
        if (kind >= MAP_KINDS)
            return Usage();
    for (unsigned long kind : corrupt)
        if (kind >= MAP_KINDS)
            return Usage();
    for (const auto& dep : deps)
        if (dep.first >= MAP_KINDS)
            return Usage();
    if (stream > 255 || riffType < 1 || riffType > 8 || detail > 255)
        return Usage();
    if (terrain &&
        (!(width >= 3072 && width <= 4096 * 96) || !(height >= 3072 && height <= 4096 * 96) ||
         std::fmod(width, 3072) != 0 || std::fmod(height, 3072) != 0))
        return Usage();

    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(archivePath, command == "write", &error);
    if (!archive) {
        std::fprintf(stderr, "mapfile: cannot open %s (error %u)\n", archivePath.c_str(), error);
        return 1;
    }
    int result = 0;
    if (command == "write") {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(uint32_t(fileId), name);
        CMapFile file = MapFileSample(stage, width, height, unsigned(detail), std::u16string(name));
        if (paths) {
            const MapFilePathDesc desc =
                MapFilePathSample(-width / 2, -height / 2, width / 2, height / 2);
            file.Add(MAP_KIND_PATH, MAP_CHUNK_DATA, stage,
                     stage == MAP_STAGE_BLOAT ? MapFilePathPayload(desc)
                                              : MapFilePathStripPayload(desc));
        }
        if (propsModel) {
            // A row of props of the model file across the map, and the
            // line-of-sight chunk built from them when the map is bloated.
            MapFilePropsDesc desc;
            for (unsigned i = 0; i < 8; ++i) {
                MapFileProp prop;
                prop.position[0] = -width / 2 + width * (float(i) + 0.5f) / 8;
                prop.angles[2] = uint8_t(i * 32);
                desc.props.push_back(prop);
            }
            desc.ids = {{1, 0}};
            char16_t modelName[FILE_ID_NAME_CHARS];
            FileIdToName(uint32_t(propsModel), modelName);
            const bool bloated = stage == MAP_STAGE_BLOAT;
            file.Add(MAP_KIND_PROPS, MAP_CHUNK_DATA, stage,
                     bloated ? MapFilePropsBloatPayload(desc) : MapFilePropsStripPayload(desc));
            file.Add(MAP_KIND_PROPS, MAP_CHUNK_DEPENDENCIES, stage,
                     MapFileDepsPayload({std::u16string(modelName)}));
            file.Add(MAP_KIND_SIGHT, MAP_CHUNK_DATA, stage,
                     bloated ? MapFileSightBloatPayload({}, {}, {}) : MapFileSightStripPayload());
        }
        if (zones) {
            const float rect[4] = {-width / 2, -height / 2, width / 2, height / 2};
            const MapFileZonesDesc desc = MapFileZonesSample(rect[0], rect[1], rect[2], rect[3]);
            file.Add(MAP_KIND_ZONES, MAP_CHUNK_DATA, stage,
                     stage == MAP_STAGE_BLOAT ? MapFileZonesBloatPayload(desc, rect)
                                              : MapFileZonesStripPayload(desc));
            file.Add(MAP_KIND_ZONES, MAP_CHUNK_DEPENDENCIES, stage,
                     MapFileDepsPayload(MapFileZonesNames(desc)));
        }
        if (navMesh)
            file.Add(MAP_KIND_PATHENGINE, MAP_CHUNK_DATA, stage,
                     MapFileNavMeshPayload(
                         MapFileNavMeshSample(-width / 2, -height / 2, width / 2, height / 2)));
        for (unsigned long kind : omit)
            file.Remove(unsigned(kind), MAP_CHUNK_DATA, stage);
        for (unsigned long kind : corrupt)
            file.Add(unsigned(kind), MAP_CHUNK_DATA, stage, {0xBA, 0xD0});
        if (terrain) {
            MapFileTerrain hills = MapFileTerrainHills(uint32_t(width / 96), uint32_t(height / 96));
            file.Add(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, stage,
                     stage == MAP_STAGE_STRIP ? MapFileTerrainStripped(hills)
                                              : MapFileTerrainBloated(hills));
        }
        for (const auto& [kind, names] : deps)
            file.Add(unsigned(kind), MAP_CHUNK_DEPENDENCIES, stage, MapFileDepsPayload(names));
        MapBytes bytes = file.Serialize();
        bytes[4] = uint8_t(riffType);
        ArcLibPut(archive, uint32_t(fileId), unsigned(stream), bytes);
    } else if (command == "dump") {
        MapBytes bytes;
        std::string text;
        if (!ArcLibGet(archive, uint32_t(fileId), unsigned(stream), &bytes)) {
            std::fprintf(stderr, "mapfile: no stream %lu of %#lx\n", stream, fileId);
            result = 1;
        } else if (!MapFileDump(bytes, &text)) {
            std::fprintf(stderr, "mapfile: not a map file\n");
            result = 1;
        }
        std::fputs(text.c_str(), stdout);
    } else {
        result = Usage();
    }
    ArcLibClose(archive);
    return result;
}

// Map files made by the project's own writer: chunk files of map kinds in a
// stage, with the payloads of the small kinds in their stored forms and
// dependency lists, written into archives and dumped as text. Tests and the
// demo build their maps with it.
#pragma once

#include "tools/arctool/arclib.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

typedef std::vector<uint8_t> MapBytes;

// Little-endian fields appended to a payload.
void MapFilePutU8(MapBytes* out, uint8_t v);
void MapFilePutU16(MapBytes* out, uint16_t v);
void MapFilePutU32(MapBytes* out, uint32_t v);
void MapFilePutF32(MapBytes* out, float v);

struct MapFileStart
{
    int32_t x, y;
    int8_t angle;
    uint32_t value;
};

struct MapFileLight
{
    int32_t x, y, z;
    uint32_t rangeStart, rangeEnd;
    uint8_t color[3];
    uint8_t intensityCode;
};

struct MapFileCollisionPoint
{
    int32_t x, y;
    uint8_t flags;
};

struct MapFileLocation
{
    float x, y;
    uint8_t angleCode;  // Stripped stage
    uint16_t valueCode; // Stripped stage
    float value, angle; // Bloated stage
};

// Payloads of the small kinds.
MapBytes MapFileHeaderPayload(uint32_t version = 3);
// The identity words are combined with the key of `fileName`, the name the
// loader will read the map under (a file id's encoded name for archive maps).
MapBytes MapFileParamsPayload(float x0, float y0, float x1, float y1, uint32_t flags,
                              const uint32_t identity[4], const std::u16string& fileName);
MapBytes MapFileMissionPayload(const float eye[3], const float target[3],
                               const std::vector<MapFileStart> lists[2],
                               const std::vector<std::pair<uint32_t, uint32_t>>* list2);
MapBytes MapFileLightPayload(const std::vector<MapFileLight>& lights);
MapBytes MapFileCollisionPayload(const std::vector<std::vector<MapFileCollisionPoint>>& outlines);
// Locations in the Stripped or the Bloated stage; lists 0 and 1.
MapBytes MapFileLocationsPayload(unsigned stage, const std::vector<MapFileLocation> lists[2]);
struct MapFileOccluder
{
    uint32_t id;
    std::vector<float> points; // x, y, z per point
};
MapBytes MapFileOccludersPayload(const std::vector<MapFileOccluder>& occluders);
struct MapFileEmitter
{
    uint16_t mix, solo; // name indexes, 0xFFFF for none
    float x, y;
    uint32_t inner, outer, middle;
};
MapBytes MapFileSoundPayload(uint16_t defaultMix, uint16_t defaultSolo,
                             const std::vector<MapFileEmitter>& emitters);
// A DDS file of a 4 x 4 cube texture (32-bit ARGB, one level) of one colour.
MapBytes MapFileDdsCube(uint32_t color);
struct MapFileCubeSample
{
    float x, y, z;
    uint32_t flags;
    MapBytes dds;
};
MapBytes MapFileCubeMapPayload(const std::vector<MapFileCubeSample>& samples);
MapBytes MapFileDepsPayload(const std::vector<std::u16string>& names);
// The Water chunk: version and reflection quality (0 low, other high).
MapBytes MapFileWaterPayload(uint32_t version = 1, uint8_t quality = 1);

// A map file being built: chunks in the order they are added.
class CMapFile
{
  public:
    explicit CMapFile(unsigned riffType = 3) : m_riffType(riffType) {}
    void Add(unsigned kind, unsigned chunkType, unsigned stage, const MapBytes& payload);
    void Remove(unsigned kind, unsigned chunkType, unsigned stage);
    // The whole chunk file.
    MapBytes Serialize() const;

  private:
    unsigned m_riffType;
    std::vector<std::pair<uint32_t, MapBytes>> m_chunks;
};

// The sample map of the small kinds (header, parameters for width x height
// with the detail level, mission, light, collision, locations, cube maps,
// occluders, sound
// with its dependency list) in the
// Stripped or the Bloated stage, read under `fileName`.
CMapFile MapFileSample(unsigned stage, float width, float height, unsigned detail,
                       const std::u16string& fileName);

// A text listing of a map file: each chunk's kind, stage, type and size, and
// the decoded fields of the small kinds; false when the bytes are no chunk
// file.
bool MapFileDump(const MapBytes& file, std::string* text);

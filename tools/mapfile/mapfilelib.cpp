/*
 * Builds the chunk payloads of a map file field by field, packs them into a RIFF image, and turns
 * such an image back into a text listing. The payload builders append little-endian fields to a
 * byte buffer and return it. CMapFile holds these buffers under an id made from kind, chunk type
 * and stage, and Serialize writes them in the order held. MapFileSample runs this path with fixed
 * data. MapFileDump goes the other way, and its helper DumpPayload reads fields at fixed offsets,
 * so a layout change in a builder has to be matched there.
 */
#include "tools/mapfile/mapfilelib.h"

#include "base/rtl/riff.h"
#include "engine/map/collision/collision.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/locations/locations.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapsmall.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/sound/mapsound.h"

#include "base/rtl/rtlstr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Little-endian field writers shared by the map tool's chunk writers.
void MapFilePutU8(MapBytes* out, uint8_t v)
{
    out->push_back(v);
}
// The low byte goes first whatever the host's byte order: 0x1234 is stored as 34 12.
void MapFilePutU16(MapBytes* out, uint16_t v)
{
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void MapFilePutU32(MapBytes* out, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}
// Stores the float's bit pattern, not a converted number: 1.0f has the bits 0x3F800000 and becomes
// 00 00 80 3F. The memcpy gets the bits without breaking the aliasing rules, which a pointer cast
// would.
void MapFilePutF32(MapBytes* out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    MapFilePutU32(out, bits);
}

namespace {

// Makes names printable as ASCII. Each UTF-16 unit of 0x80 or more becomes one '?', so a surrogate
// pair shows as two. The input must end with a null unit.
std::string Narrow(const char16_t* s)
{
    std::string out;
    for (; *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

// The format attribute has the compiler check the arguments against the format string, which is
// parameter 2, with the values starting at parameter 3.
void Appendf(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string* text, const char* format, ...)
{
    // One call adds at most 511 characters, since vsnprintf cuts longer output to the buffer and
    // still ends it with a null.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    *text += line;
}

// Prints a few fields of the kinds it knows. Each size test covers the last byte read in its
// branch: the mission's final float starts at 25, hence 29. A shorter payload or another kind adds
// no text and is not reported as an error. Offsets start at 5 after a signature and a one-byte
// version, or at 8 after a four-byte version, with a tag byte before the first record.
void DumpPayload(unsigned kind, unsigned stage, const uint8_t* p, unsigned bytes, std::string* text)
{
    if (kind == MAP_KIND_HEADER && bytes >= 8) {
        Appendf(text, "  signature %#x version %u\n", MsGetU32(p), MsGetU32(p + 4));
    } else if (kind == MAP_KIND_PARAMS && bytes >= 41) {
        Appendf(text, "  rect %g %g %g %g flags %#x\n", MsGetF32(p + 5), MsGetF32(p + 9),
                MsGetF32(p + 13), MsGetF32(p + 17), MsGetU32(p + 21));
    } else if (kind == MAP_KIND_MISSION && bytes >= 29) {
        Appendf(text, "  eye %g %g %g target %g %g %g\n", MsGetF32(p + 5), MsGetF32(p + 9),
                MsGetF32(p + 13), MsGetF32(p + 17), MsGetF32(p + 21), MsGetF32(p + 25));
    } else if (kind == MAP_KIND_LIGHT && bytes >= 7) {
        Appendf(text, "  lights %u\n", MsGetU16(p + 5));
    } else if (kind == MAP_KIND_COLLISION && bytes >= 9) {
        Appendf(text, "  outlines %u points %u\n", MsGetU16(p + 5), MsGetU16(p + 7));
    } else if (kind == MAP_KIND_CUBEMAP && bytes >= 11) {
        Appendf(text, "  samples %u\n", MsGetU16(p + 9));
    } else if (kind == MAP_KIND_SOUND && bytes >= 16) {
        Appendf(text, "  emitters %u\n", MsGetU16(p + 14));
    } else if (kind == MAP_KIND_OCCLUDERS && bytes >= 11) {
        Appendf(text, "  occluders %u\n", MsGetU16(p + 9));
    } else if (kind == MAP_KIND_LOCATIONS && bytes >= 8) {
        const uint8_t* q = p + 8;
        const uint8_t* end = p + bytes;
        unsigned tag;
        // Stripped lists carry no byte length, so null is passed for it in that stage and the step
        // is worked out from the entry count instead.
        uint32_t recordBytes = 0;
        while (MsChunkReadAnyTag(stage, &q, end, &tag,
                                 stage == MAP_STAGE_STRIP ? nullptr : &recordBytes)) {
            // Besides the end tag, fewer than two remaining bytes stop the walk, because the count
            // read next needs both.
            if (tag == MS_TAG_END || end - q < 2)
                break;
            unsigned count = MsGetU16(q);
            Appendf(text, "  list %u entries %u\n", tag, count);
            // q still points at the count here. The stripped step therefore adds 2 for it, while
            // recordBytes already includes it, as MapFileLocationsPayload measures the length from
            // just after the length field.
            q += stage == MAP_STAGE_STRIP ? 2 + count * MAP_LOCATION_STRIP_BYTES : recordBytes;
            if (q > end)
                break;
        }
    }
}

} // namespace

MapBytes MapFileHeaderPayload(uint32_t version)
{
    MapBytes out;
    MapFilePutU32(&out, MAP_HEADER_SIGNATURE);
    MapFilePutU32(&out, version);
    return out;
}

// Writes 41 bytes: signature and version (5), rectangle (16), flags (4) and identity (16). The
// corners are stored as given, without sorting or checking.
MapBytes MapFileParamsPayload(float x0, float y0, float x1, float y1, uint32_t flags,
                              const uint32_t identity[4], const std::u16string& fileName)
{
    MapBytes out;
    MapFilePutU32(&out, MAP_PARAMS_SIGNATURE);
    MapFilePutU8(&out, MAP_PARAMS_VERSION);
    MapFilePutF32(&out, x0);
    MapFilePutF32(&out, y0);
    MapFilePutF32(&out, x1);
    MapFilePutF32(&out, y1);
    MapFilePutU32(&out, flags);
    // The identity words are stored XORed with a key derived from the file name, so getting them
    // back takes the same key. The name passed here must be the one the map is read under.
    uint32_t key = MapParamsFileKey(fileName.c_str());
    for (unsigned i = 0; i < 4; ++i)
        MapFilePutU32(&out, identity[i] ^ key);
    return out;
}

// Both start lists are written even when empty, as a zero count. The third list differs: a null
// list2 leaves out its count too and ends the payload early, while an empty vector still writes a
// zero count.
MapBytes MapFileMissionPayload(const float eye[3], const float target[3],
                               const std::vector<MapFileStart> lists[2],
                               const std::vector<std::pair<uint32_t, uint32_t>>* list2)
{
    MapBytes out;
    MapFilePutU32(&out, MAP_MISSION_SIGNATURE);
    MapFilePutU8(&out, MAP_MISSION_VERSION);
    for (unsigned i = 0; i < 3; ++i)
        MapFilePutF32(&out, eye[i]);
    for (unsigned i = 0; i < 3; ++i)
        MapFilePutF32(&out, target[i]);
    for (unsigned l = 0; l < 2; ++l) {
        MapFilePutU16(&out, uint16_t(lists[l].size()));
        for (const MapFileStart& s : lists[l]) {
            MapFilePutU32(&out, uint32_t(s.x));
            MapFilePutU32(&out, uint32_t(s.y));
            // The angle is kept as its low eight bits, so -64 is stored as 0xC0. Each start takes
            // 13 bytes.
            MapFilePutU8(&out, uint8_t(s.angle));
            MapFilePutU32(&out, s.value);
        }
    }
    if (list2) {
        MapFilePutU16(&out, uint16_t(list2->size()));
        for (const auto& [x, y] : *list2) {
            MapFilePutU32(&out, x);
            MapFilePutU32(&out, y);
        }
    }
    return out;
}

MapBytes MapFileLightPayload(const std::vector<MapFileLight>& lights)
{
    MapBytes out;
    MapFilePutU32(&out, MAP_LIGHT_SIGNATURE);
    MapFilePutU8(&out, MAP_LIGHT_VERSION);
    MapFilePutU16(&out, uint16_t(lights.size()));
    for (const MapFileLight& l : lights) {
        MapFilePutU32(&out, uint32_t(l.x));
        MapFilePutU32(&out, uint32_t(l.y));
        MapFilePutU32(&out, uint32_t(l.z));
        MapFilePutU32(&out, l.rangeStart);
        MapFilePutU32(&out, l.rangeEnd);
        for (uint8_t c : l.color)
            MapFilePutU8(&out, c);
        MapFilePutU8(&out, l.intensityCode);
    }
    return out;
}

// The header gives the point total of all outlines ahead of the first one, so the sizes are summed
// before anything is written. Each outline then repeats its own count in one byte, which limits it
// to 255 points. One outline of four points takes 9 + 1 + 4 * 9 = 46 bytes.
MapBytes MapFileCollisionPayload(const std::vector<std::vector<MapFileCollisionPoint>>& outlines)
{
    MapBytes out;
    size_t total = 0;
    for (const auto& outline : outlines)
        total += outline.size();
    MapFilePutU32(&out, MAP_COLLISION_SIGNATURE);
    MapFilePutU8(&out, MAP_COLLISION_VERSION);
    MapFilePutU16(&out, uint16_t(outlines.size()));
    MapFilePutU16(&out, uint16_t(total));
    for (const auto& outline : outlines) {
        MapFilePutU8(&out, uint8_t(outline.size()));
        for (const MapFileCollisionPoint& p : outline) {
            MapFilePutU32(&out, uint32_t(p.x));
            MapFilePutU32(&out, uint32_t(p.y));
            MapFilePutU8(&out, p.flags);
        }
    }
    return out;
}

// Writes a tagged record for each list that has entries, then an end tag. The tag is the list's
// index, so when list 0 is empty the first record has tag 1. Outside the strip stage each tag is
// followed by a byte length.
MapBytes MapFileLocationsPayload(unsigned stage, const std::vector<MapFileLocation> lists[2])
{
    MapBytes out;
    MapFilePutU32(&out, MAP_LOCATIONS_SIGNATURE);
    MapFilePutU32(&out, MAP_LOCATIONS_VERSION);
    for (unsigned l = 0; l < 2; ++l) {
        if (lists[l].empty())
            continue;
        MapFilePutU8(&out, uint8_t(l));
        // Remembers where the length goes; the zero written there holds its place until the
        // entries are done.
        size_t lengthPos = out.size();
        if (stage != MAP_STAGE_STRIP)
            MapFilePutU32(&out, 0);
        MapFilePutU16(&out, uint16_t(lists[l].size()));
        for (const MapFileLocation& e : lists[l]) {
            MapFilePutF32(&out, e.x);
            MapFilePutF32(&out, e.y);
            // The two forms differ in order as well as width: stripped entries hold the angle code
            // before the value code, 11 bytes in all, while the others hold the value before the
            // angle, as floats, 16 bytes in all.
            if (stage == MAP_STAGE_STRIP) {
                MapFilePutU8(&out, e.angleCode);
                MapFilePutU16(&out, e.valueCode);
            } else {
                MapFilePutF32(&out, e.value);
                MapFilePutF32(&out, e.angle);
            }
        }
        if (stage != MAP_STAGE_STRIP) {
            // The 4 takes off the length field itself, leaving the count and the entries. Two
            // entries give 2 + 2 * 16 = 34, stored as 22 00 00 00.
            uint32_t length = uint32_t(out.size() - lengthPos - 4);
            for (unsigned i = 0; i < 4; ++i)
                out[lengthPos + i] = uint8_t(length >> (8 * i));
        }
    }
    // The end tag has the same frame as a list, so outside the strip stage it needs a length too,
    // which is zero.
    MapFilePutU8(&out, MS_TAG_END);
    if (stage != MAP_STAGE_STRIP)
        MapFilePutU32(&out, 0);
    return out;
}

// The layout is the same in every stage, without a record length. An empty list still gets its tag
// and a zero count.
MapBytes MapFileOccludersPayload(const std::vector<MapFileOccluder>& occluders)
{
    MapBytes out;
    MapFilePutU32(&out, OCCLUDERS_SIGNATURE);
    MapFilePutU32(&out, OCCLUDERS_VERSION);
    MapFilePutU8(&out, 0);
    MapFilePutU16(&out, uint16_t(occluders.size()));
    for (const MapFileOccluder& o : occluders) {
        // points is a flat list of coordinates, three to a point: 12 floats give a count of 4. All
        // floats are written below, so the size must be a multiple of three for the count to
        // match, and the byte holds up to 255 points.
        MapFilePutU8(&out, uint8_t(o.points.size() / 3));
        MapFilePutU32(&out, o.id);
        for (float v : o.points)
            MapFilePutF32(&out, v);
    }
    MapFilePutU8(&out, MS_TAG_END);
    return out;
}

// Writes two tagged records, the defaults under 0 and the emitters under 1, then the end tag. The
// emitter count lands at offset 14 (4 + 4 + 1 + 2 + 2 + 1), where DumpPayload reads it.
MapBytes MapFileSoundPayload(uint16_t defaultMix, uint16_t defaultSolo,
                             const std::vector<MapFileEmitter>& emitters)
{
    MapBytes out;
    MapFilePutU32(&out, MAP_SOUND_SIGNATURE);
    MapFilePutU32(&out, MAP_SOUND_VERSION);
    MapFilePutU8(&out, 0);
    MapFilePutU16(&out, defaultMix);
    MapFilePutU16(&out, defaultSolo);
    MapFilePutU8(&out, 1);
    MapFilePutU16(&out, uint16_t(emitters.size()));
    for (const MapFileEmitter& e : emitters) {
        MapFilePutU16(&out, e.mix);
        MapFilePutU16(&out, e.solo);
        MapFilePutF32(&out, e.x);
        MapFilePutF32(&out, e.y);
        MapFilePutU32(&out, e.inner);
        MapFilePutU32(&out, e.outer);
        // The middle distance comes after the outer one in the stored record.
        MapFilePutU32(&out, e.middle);
    }
    MapFilePutU8(&out, MS_TAG_END);
    return out;
}

// Makes a cube map with every pixel of one colour: 128 bytes of magic and header, then 126 pixels
// of 4 bytes, 632 bytes in all. The masks put alpha in the top byte, then red, green and blue, so
// 0xFF336699 is opaque with red 0x33 and is stored as 99 66 33 FF.
MapBytes MapFileDdsCube(uint32_t color)
{
    MapBytes out;
    MapFilePutU32(&out, 0x20534444); // "DDS "
    MapFilePutU32(&out, 124);
    // Caps, height, width, pitch, pixel format and the level count: the
    // whole chain of 4 x 4, 2 x 2 and 1 x 1 levels, which a texture of the
    // graphics layer takes as it is.
    MapFilePutU32(&out, 0x2100F);
    MapFilePutU32(&out, 4);
    MapFilePutU32(&out, 4);
    // The pitch is the bytes in one row of the top level: 4 pixels of 4 bytes.
    MapFilePutU32(&out, 16);
    MapFilePutU32(&out, 0);
    MapFilePutU32(&out, 3);
    // Eleven reserved words keep the pixel format at its fixed place in the header.
    for (unsigned i = 0; i < 11; ++i)
        MapFilePutU32(&out, 0);
    MapFilePutU32(&out, 32);
    MapFilePutU32(&out, 0x41); // RGB with alpha
    MapFilePutU32(&out, 0);
    MapFilePutU32(&out, 32);
    MapFilePutU32(&out, 0x00FF0000);
    MapFilePutU32(&out, 0x0000FF00);
    MapFilePutU32(&out, 0x000000FF);
    MapFilePutU32(&out, 0xFF000000);
    MapFilePutU32(&out, 0x401008); // complex texture with mip levels
    MapFilePutU32(&out, 0xFE00);   // cube map with all six faces
    for (unsigned i = 0; i < 3; ++i)
        MapFilePutU32(&out, 0);
    // Each of the six faces has 16 + 4 + 1 pixels over its three levels. Since all pixels are
    // equal, the order of faces and levels does not show in the bytes.
    for (unsigned i = 0; i < 6 * (16 + 4 + 1); ++i)
        MapFilePutU32(&out, color);
    return out;
}

MapBytes MapFileCubeMapPayload(const std::vector<MapFileCubeSample>& samples)
{
    MapBytes out;
    MapFilePutU32(&out, CUBEMAP_SIGNATURE);
    MapFilePutU32(&out, CUBEMAP_VERSION);
    MapFilePutU8(&out, 0);
    MapFilePutU16(&out, uint16_t(samples.size()));
    for (const MapFileCubeSample& s : samples) {
        // The length covers the image alone, not the 16 bytes of position and flags between it and
        // the image. A 632-byte image makes a 652-byte record.
        MapFilePutU32(&out, uint32_t(s.dds.size()));
        MapFilePutF32(&out, s.x);
        MapFilePutF32(&out, s.y);
        MapFilePutF32(&out, s.z);
        MapFilePutU32(&out, s.flags);
        out.insert(out.end(), s.dds.begin(), s.dds.end());
    }
    MapFilePutU8(&out, MS_TAG_END);
    return out;
}

// Stores the names back to back as UTF-16, each closed by a null unit, with no count: "wind.wav"
// takes 18 bytes. A null inside a name would split it in two. MapFileDump reads the list back
// through MapPathRead.
MapBytes MapFileDepsPayload(const std::vector<std::u16string>& names)
{
    MapBytes out;
    MapFilePutU32(&out, MAP_PATH_SIGNATURE);
    MapFilePutU8(&out, MAP_PATH_VERSION);
    for (const std::u16string& name : names) {
        for (char16_t c : name)
            MapFilePutU16(&out, c);
        MapFilePutU16(&out, 0);
    }
    return out;
}

void CMapFile::Add(unsigned kind, unsigned chunkType, unsigned stage, const MapBytes& payload)
{
    uint32_t id = MapChunkId(kind, chunkType, stage);
    // Taking out the old chunk first keeps one chunk per id. A replaced chunk moves to the end,
    // which also changes its place in the file Serialize writes.
    Remove(kind, chunkType, stage);
    m_chunks.push_back({id, payload});
}

// Does nothing when no chunk has the id. It can stop at the first match because Add does not leave
// two chunks with the same id.
void CMapFile::Remove(unsigned kind, unsigned chunkType, unsigned stage)
{
    uint32_t id = MapChunkId(kind, chunkType, stage);
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        if (m_chunks[i].first == id) {
            m_chunks.erase(m_chunks.begin() + long(i));
            return;
        }
    }
}

MapBytes CMapFile::Serialize() const
{
    HRiff riff = RiffCreate(m_riffType);
    for (const auto& [id, payload] : m_chunks) {
        // The array belongs to the chunk being written, so it is filled between the begin and end
        // calls for the same id.
        TArray<uint8_t>* out = RiffChunkBeginWrite(riff, id);
        out->Append(payload.data(), unsigned(payload.size()));
        RiffChunkEndWrite(riff, id);
    }
    TArray<uint8_t> image;
    RiffSerialize(riff, &image);
    // The image is already in its own array, so the handle can be closed before the bytes are
    // copied into the result.
    HandleClose(riff);
    return MapBytes(image.Ptr(), image.Ptr() + image.Count());
}

MapBytes MapFileWaterPayload(uint32_t version, uint8_t quality)
{
    MapBytes out;
    MapFilePutU32(&out, version);
    MapFilePutU8(&out, quality);
    return out;
}

// Builds one Data chunk for each small kind, plus the dependency list of the sound chunk, all
// under the given stage. Of these payloads, the locations alone change their layout with the
// stage.
CMapFile MapFileSample(unsigned stage, float width, float height, unsigned detail,
                       const std::u16string& fileName)
{
    CMapFile file;
    file.Add(MAP_KIND_HEADER, MAP_CHUNK_DATA, stage, MapFileHeaderPayload());
    const uint32_t identity[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    // The rectangle is centred on the origin: a width of 6144 runs from -3072 to 3072. Detail goes
    // into the top byte of the flags, so 3 becomes 0x03000000 and values above 255 do not fit.
    float x0 = -width / 2, y0 = -height / 2;
    file.Add(
        MAP_KIND_PARAMS, MAP_CHUNK_DATA, stage,
        MapFileParamsPayload(x0, y0, x0 + width, y0 + height, detail << 24, identity, fileName));
    const float eye[3] = {100, 200, -3000};
    const float target[3] = {100, 300, 0};
    std::vector<MapFileStart> starts[2] = {{{10, 20, 127, 7}, {-30, 40, -64, 8}}, {{50, 60, 0, 9}}};
    file.Add(MAP_KIND_MISSION, MAP_CHUNK_DATA, stage,
             MapFileMissionPayload(eye, target, starts, nullptr));
    file.Add(MAP_KIND_LIGHT, MAP_CHUNK_DATA, stage,
             MapFileLightPayload({{1, 2, -3, 100, 900, {10, 20, 30}, 128}}));
    file.Add(MAP_KIND_COLLISION, MAP_CHUNK_DATA, stage,
             MapFileCollisionPayload({{{0, 0, 0}, {100, 0, 3}, {100, 100, 0}, {0, 100, 0}}}));
    std::vector<MapFileLocation> locations[2] = {
        {{1.5f, 2.5f, 4, 32768, 0.5f, 0.1f}, {3, 4, 255, 65535, 1, 6}},
        {{-7, 8, 64, 1, 0.25f, 1.5f}}};
    file.Add(MAP_KIND_LOCATIONS, MAP_CHUNK_DATA, stage, MapFileLocationsPayload(stage, locations));
    file.Add(MAP_KIND_OCCLUDERS, MAP_CHUNK_DATA, stage,
             MapFileOccludersPayload({{5, {0, 0, 0, 100, 0, 0, 100, 0, -100, 0, 0, -100}}}));
    file.Add(MAP_KIND_CUBEMAP, MAP_CHUNK_DATA, stage,
             MapFileCubeMapPayload({{0, 0, 0, 1, MapFileDdsCube(0xFF336699)}}));
    file.Add(MAP_KIND_SOUND, MAP_CHUNK_DATA, stage,
             MapFileSoundPayload(0, 1, {{2, MAP_SOUND_NONE, 500, 500, 100, 400, 200}}));
    file.Add(MAP_KIND_SOUND, MAP_CHUNK_DEPENDENCIES, stage,
             MapFileDepsPayload({u"wind.wav", u"town.wav", u"river.wav"}));
    return file;
}

// Returns false with no text added when the image has no valid type, and false after a partial
// listing when a chunk claims more bytes than remain. The caller can therefore still print the
// text after a failure.
bool MapFileDump(const MapBytes& file, std::string* text)
{
    unsigned riffType = RiffGetType(unsigned(file.size()), file.data());
    if (riffType == RIFF_TYPE_INVALID)
        return false;
    Appendf(text, "map file type %u, %zu bytes\n", riffType, file.size());
    // Walk the chunks in file order.
    size_t at = RIFF_HEADER_BYTES;
    // Leftover bytes too few for a chunk header end the walk without an error.
    while (file.size() - at >= RIFF_CHUNK_HEADER_BYTES) {
        uint32_t id = MsGetU32(&file[at]);
        uint32_t bytes = MsGetU32(&file[at + 4]);
        at += RIFF_CHUNK_HEADER_BYTES;
        // Checking the size before moving on keeps the position within the file, so the unsigned
        // subtraction in the loop test does not wrap around after a chunk.
        if (file.size() - at < bytes) {
            Appendf(text, "chunk %#010x runs past the end\n", id);
            return false;
        }
        // The low 24 bits are the kind, the next four the chunk type and the top four the stage:
        // 0x21000005 splits into kind 5, type 1 and stage 2.
        unsigned kind = id & 0xFFFFFF, chunkType = (id >> 24) & 0xF, stage = id >> 28;
        // The ranges are checked before the name lookups use the values. A chunk outside them is
        // listed by its raw id and size, and the walk goes on.
        if (kind < MAP_KINDS && stage < MAP_STAGES && chunkType <= MAP_CHUNK_DEPENDENCIES) {
            Appendf(text, "%s %s %s: %u bytes\n", Narrow(MapGetKindName(kind)).c_str(),
                    Narrow(MapGetStageName(stage)).c_str(),
                    chunkType == MAP_CHUNK_DATA ? "Data" : "Dependencies", bytes);
            if (chunkType == MAP_CHUNK_DATA) {
                DumpPayload(kind, stage, &file[at], bytes, text);
            } else {
                TArray<char16_t> names;
                if (MapPathRead(bytes, &file[at], &names)) {
                    const char16_t* cursor = names.Ptr();
                    while (const char16_t* name = StrListNext(&cursor, names.Term()))
                        Appendf(text, "  needs %s\n", Narrow(name).c_str());
                } else {
                    // A bad dependency list gets a line of its own but does not fail the dump,
                    // since the chunk's size still tells where the next one starts.
                    Appendf(text, "  invalid dependency list\n");
                }
            }
        } else {
            Appendf(text, "chunk %#010x: %u bytes\n", id, bytes);
        }
        at += bytes;
    }
    return true;
}

// Material files written in memory: a "TMAT" header, the header chunk
// ("GRMT"), the layer table ("GRSN") and any further chunks (technique and
// pass chunks are opaque bytes here). The built-in materials with programs,
// the terrain's stored material records and the zones' cluster materials are
// written with it; so are the material files of tests and fuzz seeds, with
// switches that break the file in the ways downloaded content can be broken.
// Plain functions over their arguments: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace MatWrite {

struct Layer
{
    uint32_t op = 0;        // the file's op numbers (0 to 15)
    int32_t texArray = 0;   // texture-coordinate set
    int32_t transform = -1; // index into the material's transform list
    uint32_t flags = 0;     // the file's layer flag bits
    uint32_t texture = 0;   // collage texture index
};

struct Chunk
{
    std::string tag; // four characters
    std::vector<uint8_t> body;
};

// Ways to break a file.
enum class Break
{
    NONE,
    ARRAY_OUTSIDE_CHUNK, // the layer table's flag array starts beyond its chunk
    CHUNK_PAST_END,      // the last chunk's size reaches beyond the data
    TEXTURE_INDEX,       // a layer names collage texture 200
    SHORT_HEADER,        // the header chunk stops after its ranges
};

struct Material
{
    char magic[4] = {'T', 'M', 'A', 'T'};
    uint32_t version = 4;
    bool header = true;
    uint8_t texArrayRange = 1;
    uint8_t textureCount = 1;
    uint8_t texTransformRange = 0;
    uint8_t sortClass = 1;
    uint16_t flags = 0;
    uint16_t cubeMask = 0;
    uint32_t headerValues[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    bool layerTable = true;
    std::vector<Layer> layers{Layer{}};
    std::vector<Chunk> extra;
    Break broken = Break::NONE;
};

std::vector<uint8_t> Build(const Material& material);

// Kinds a caller can name: "none", "offset", "size", "texindex", "header".
bool ParseBreak(const std::string& name, Break* out);

} // namespace MatWrite

/*
 * Builds a material file as a byte vector, writing numbers low byte first whatever the host's byte
 * order. Build puts down magic and version, then appends the chunks in a fixed order; each body is
 * gathered in its own vector so that its size can be written ahead of it. The selected break is
 * applied while the affected part is written, and ParseBreak turns a name into that selection.
 */
#include "engine/gr/grmatwrite.h"

namespace MatWrite {

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>* out, uint16_t v)
{
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

// Overwrites four bytes in place; at + 4 must not exceed the current size.
void Set32(std::vector<uint8_t>* out, size_t at, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        (*out)[at + i] = uint8_t(v >> (8 * i));
}

// Shorter tags are padded with spaces and longer ones cut to four characters, so the chunk head is
// 8 bytes.
void PutChunk(std::vector<uint8_t>* out, const std::string& tag, const std::vector<uint8_t>& body)
{
    for (unsigned i = 0; i < 4; ++i)
        out->push_back(i < tag.size() ? uint8_t(tag[i]) : uint8_t(' '));
    Put32(out, uint32_t(body.size()));
    out->insert(out->end(), body.begin(), body.end());
}

} // namespace

std::vector<uint8_t> Build(const Material& m)
{
    std::vector<uint8_t> out(m.magic, m.magic + 4);
    Put32(&out, m.version);
    if (m.header) {
        std::vector<uint8_t> body{m.texArrayRange, m.textureCount, m.texTransformRange,
                                  m.sortClass};
        if (m.broken != Break::SHORT_HEADER) {
            Put16(&body, m.flags);
            Put16(&body, m.cubeMask);
            for (uint32_t v : m.headerValues)
                Put32(&body, v);
        }
        PutChunk(&out, "GRMT", body);
    }
    if (m.layerTable) {
        // Layer count, five offsets (each from its own position, which is
        // 12 + 4k bytes from the tag), then the five arrays.
        const uint32_t n = uint32_t(m.layers.size());
        std::vector<uint8_t> body;
        Put32(&body, n);
        for (unsigned k = 0; k < 5; ++k) {
            const uint32_t position = 12 + 4 * k;      // from the tag
            // 8 bytes of chunk head, then 24 for the count and offsets. With n = 2 and k = 3 the
            // array is at 56 and the offset word at 24, so 32 is stored.
            const uint32_t array = 8 + 24 + 4 * n * k; // from the tag
            int32_t offset = int32_t(array) - int32_t(position);
            if (k == 3 && m.broken == Break::ARRAY_OUTSIDE_CHUNK)
                offset += 4096;
            Put32(&body, uint32_t(offset));
        }
        for (const Layer& l : m.layers)
            Put32(&body, l.op);
        for (const Layer& l : m.layers)
            Put32(&body, uint32_t(l.texArray));
        for (const Layer& l : m.layers)
            Put32(&body, uint32_t(l.transform));
        for (const Layer& l : m.layers)
            Put32(&body, l.flags);
        for (size_t i = 0; i < m.layers.size(); ++i)
            Put32(&body, m.broken == Break::TEXTURE_INDEX && i == 0 ? 200u : m.layers[i].texture);
        PutChunk(&out, "GRSN", body);
    }
    for (const Chunk& c : m.extra)
        PutChunk(&out, c.tag, c.body);
    if (m.broken == Break::CHUNK_PAST_END) {
        // A last chunk whose size word promises far more than follows.
        PutChunk(&out, "PASS", {1, 2, 3, 4});
        // The body is 4 bytes, so its size word begins 8 bytes before the end.
        Set32(&out, out.size() - 8, 0x7FFFFFF0);
    }
    return out;
}

// Matches the exact spelling; an unknown name returns false and leaves out untouched.
bool ParseBreak(const std::string& name, Break* out)
{
    static const struct
    {
        const char* name;
        Break value;
    } names[] = {{"none", Break::NONE},
                 {"offset", Break::ARRAY_OUTSIDE_CHUNK},
                 {"size", Break::CHUNK_PAST_END},
                 {"texindex", Break::TEXTURE_INDEX},
                 {"header", Break::SHORT_HEADER}};
    for (const auto& n : names)
        if (name == n.name) {
            *out = n.value;
            return true;
        }
    return false;
}

} // namespace MatWrite

/*
 * Builds shader programs as 32-bit tokens and packs them, with sampler, technique and pass
 * records, into a material's shader chunk. CWriter gathers the tokens of one program, from the
 * version given to its constructor to the end token added by Finish. Finished programs are
 * referenced from a MaterialDesc, which CChunkWriter lays out in a single word vector whose parts
 * are linked by relative byte offsets. AddShaderChunk turns those words into bytes, and
 * MaterialData wraps the result in a complete material.
 */
#include "engine/gr/grprogwrite.h"

#include <cstring>

#include "engine/gr/grmatwrite.h"

namespace GrProg {

namespace {

// The tags are four ASCII characters with the first in the lowest byte: 0x53395844 is stored as 44
// 58 39 53, the same DX9S that AddShaderChunk gives as the chunk's tag.
const uint32_t TAG_DX9S = 0x53395844;
const uint32_t TAG_TECHNIQUE = 0x48434554;
const uint32_t TAG_PASS = 0x53534150;

// Lays out the shader chunk in 32-bit words.
class CChunkWriter
{
  public:
    std::vector<uint32_t> Write(const MaterialDesc& m)
    {
        const unsigned textures = m.textures;
        std::vector<PassDesc> passes = m.passes;
        // A material without explicit passes is its own single pass; push_back keeps just the
        // PassDesc part of m.
        if (passes.empty())
            passes.push_back(m);
        // A pass that names no samplers gets all textures in order. This changes the local copy,
        // not the caller's description.
        for (PassDesc& p : passes)
            if (p.samplers.empty())
                for (unsigned k = 0; k < textures; ++k)
                    p.samplers.push_back(k);
        // The program records, each once, in the order the passes name them.
        std::vector<const Program*> programs;
        // Returns a program's index, adding it on first use. Programs are matched by address, so
        // two equal ones at different addresses give two records.
        auto record = [&programs](const Program* p) {
            if (!p)
                return uint32_t(0xFFFFFFFF); // a generated vertex program
            for (size_t i = 0; i < programs.size(); ++i)
                if (programs[i] == p)
                    return uint32_t(i);
            programs.push_back(p);
            return uint32_t(programs.size() - 1);
        };
        std::vector<uint32_t> pixelIndex, vertexIndex;
        for (const PassDesc& p : passes) {
            pixelIndex.push_back(record(p.pixel));
            vertexIndex.push_back(record(p.vertex));
        }
        // Words 2, 4 and 6 are the counts of textures, programs and techniques; each is followed
        // by the offset of its array, filled in below. Word 1 receives the size at the end.
        w = {TAG_DX9S, 0, textures, 0, uint32_t(programs.size()), 0, 1, 0};
        // The three offset arrays are reserved before any record is written. With 3 textures and 2
        // programs they start at words 8, 11 and 13.
        const unsigned blockArray = Array(3, textures);
        const unsigned shaderArray = Array(5, unsigned(programs.size()));
        const unsigned techArray = Array(7, 1);
        // Sampler blocks: collage texture k with the material's states.
        for (unsigned k = 0; k < textures; ++k) {
            // A texture's own state list replaces the shared one entirely, even when it is empty;
            // the two are not merged.
            const std::vector<uint32_t>& states =
                k < m.textureSamplerStates.size() ? m.textureSamplerStates[k] : m.samplerStates;
            Patch(blockArray + k, Here());
            const unsigned b = Here();
            w.insert(w.end(), {k, uint32_t(states.size()), 0});
            Patch(b + 2, Here());
            w.insert(w.end(), states.begin(), states.end());
        }
        for (unsigned i = 0; i < programs.size(); ++i) {
            Patch(shaderArray + i, Here());
            const Program& r = *programs[i];
            const unsigned at = Here();
            w.insert(w.end(),
                     {0, 0, uint32_t(r.tokens.size()), 0, uint32_t(r.constants.size()), 0, 0});
            Patch(at + 3, Here());
            w.insert(w.end(), r.tokens.begin(), r.tokens.end());
            Patch(at + 5, Here());
            // Register in the low half, row count in the high half: register 4 with 3 rows gives
            // 0x00030004. A register above 0xFFFF would run into the rows.
            for (const Const& k : r.constants)
                w.push_back(k.reg | k.rows << 16);
            const unsigned names = Here();
            Patch(at + 6, names);
            w.resize(w.size() + r.constants.size());
            for (size_t k = 0; k < r.constants.size(); ++k) {
                Patch(names + unsigned(k), Here());
                Text(r.constants[k].name);
            }
            // The size in bytes without the record's first two words: 7 fixed words and 10 tokens,
            // with no constants, give 17 * 4 - 8 = 60.
            w[at + 1] = (Here() - at) * 4 - 8;
        }
        Patch(techArray, Here());
        const unsigned t = Here();
        w.insert(w.end(), {TAG_TECHNIQUE, 0, 0, 0, uint32_t(passes.size()), 0,
                           uint32_t(m.pixelModel) | uint32_t(m.vertexModel) << 16});
        Patch(t + 2, Here());
        Text(m.technique);
        const unsigned passArray = Array(t + 5, unsigned(passes.size()));
        for (size_t j = 0; j < passes.size(); ++j) {
            const PassDesc& p = passes[j];
            Patch(passArray + unsigned(j), Here());
            const unsigned q = Here();
            const uint32_t coords = uint32_t(p.texGen.size());
            // Words 3, 5, 9 and 10 are offsets patched as each list is appended. coords counts
            // texGen; texSources is written without a count of its own.
            w.insert(w.end(),
                     {TAG_PASS, 0, uint32_t(p.renderStates.size()), 0, uint32_t(p.samplers.size()),
                      0, pixelIndex[j], vertexIndex[j], coords, 0, 0, p.lighting, p.passFlags});
            Patch(q + 3, Here());
            w.insert(w.end(), p.renderStates.begin(), p.renderStates.end());
            Patch(q + 5, Here());
            w.insert(w.end(), p.samplers.begin(), p.samplers.end());
            Patch(q + 9, Here());
            w.insert(w.end(), p.texGen.begin(), p.texGen.end());
            Patch(q + 10, Here());
            w.insert(w.end(), p.texSources.begin(), p.texSources.end());
        }
        // Set last, when the final length is known; like a program's size it leaves out the first
        // two words.
        w[1] = uint32_t(w.size() * 4 - 8);
        return std::move(w);
    }

  private:
    unsigned Here() const { return unsigned(w.size()); }
    // Offsets are in bytes and count from the field that holds them, so the chunk can be moved as
    // a whole. Field 3 pointing at word 8 stores (8 - 3) * 4 = 20.
    void Patch(unsigned field, unsigned target)
    {
        w[field] = uint32_t(int32_t(target - field) * 4);
    }
    // Reserves zeroed entries and points the field at them; the caller patches each entry when its
    // record is written.
    unsigned Array(unsigned field, unsigned count)
    {
        const unsigned at = Here();
        Patch(field, at);
        w.resize(w.size() + count);
        return at;
    }
    void Text(const char* s)
    {
        const size_t n = strlen(s);
        // Rounds up with room for at least one zero byte: 3 characters take one word, 4 take two.
        std::vector<uint32_t> words((n + 4) / 4, 0);
        memcpy(words.data(), s, n);
        w.insert(w.end(), words.begin(), words.end());
    }
    // Positions are kept as indexes, not pointers, because each append may move the storage.
    std::vector<uint32_t> w;
};

} // namespace

// Splits the register type: its low three bits go to bits 28 to 30, the next two to bits 11 and
// 12. Type 10 with number 3 gives 0x20000803. The number must stay below 0x800 to keep clear of
// the type.
uint32_t RegBits(uint32_t type, uint32_t number)
{
    return (type & 7) << 28 | (type & 0x18) << 8 | number;
}

// Direct3D 9 instruction tokens carry their length from shader model 2 on; the low half of the
// version holds the model, as 0x0200 for 2.0.
CWriter::CWriter(uint32_t version) : m_sized((version & 0xFFFF) >= 0x0200)
{
    m_tokens.push_back(version);
}

// following counts the words after the instruction token, so a destination and two sources give 3
// in the top byte. It must match what the caller then pushes.
uint32_t CWriter::Head(uint32_t op, unsigned following) const
{
    return m_sized ? op | uint32_t(following) << 24 : op;
}

void CWriter::Op(uint32_t op, Dst d, std::initializer_list<Src> sources)
{
    m_tokens.push_back(Head(op, unsigned(1 + sources.size())));
    m_tokens.push_back(d.Token());
    for (const Src& s : sources)
        m_tokens.push_back(s.Token());
}

void CWriter::Tex(uint32_t n)
{
    m_tokens.push_back(Head(OP_TEX, 1));
    m_tokens.push_back(D(REG_TEXTURE, n).Token());
}

void CWriter::Def(uint32_t reg, float a, float b, float c, float d)
{
    m_tokens.push_back(Head(OP_DEF, 5));
    m_tokens.push_back(D(REG_CONST, reg).Token());
    for (float f : {a, b, c, d}) {
        uint32_t word;
        // Copies the float's bits unchanged: 1.0f becomes 0x3F800000.
        memcpy(&word, &f, 4);
        m_tokens.push_back(word);
    }
}

void CWriter::Dcl(uint32_t declaration, Dst reg)
{
    m_tokens.push_back(Head(OP_DCL, 2));
    m_tokens.push_back(0x80000000 | declaration);
    m_tokens.push_back(reg.Token());
}

// Call it last: the tokens are moved out, and the version pushed by the constructor goes with
// them.
std::vector<uint32_t> CWriter::Finish()
{
    m_tokens.push_back(END_TOKEN);
    return std::move(m_tokens);
}

std::vector<uint32_t> ShaderChunk(const MaterialDesc& desc)
{
    return CChunkWriter().Write(desc);
}

void AddShaderChunk(const MaterialDesc& desc, MatWrite::Material* file)
{
    // The chunk's body repeats its tag and size: the back end reads the
    // words from the body's start.
    const std::vector<uint32_t> words = ShaderChunk(desc);
    MatWrite::Chunk chunk;
    chunk.tag = "DX9S";
    // Writes the lowest byte first by shifting, so the result does not depend on the host's byte
    // order.
    for (size_t i = 0; i < words.size(); ++i)
        for (unsigned b = 0; b < 4; ++b)
            chunk.body.push_back(uint8_t(words[i] >> (8 * b)));
    file->extra.push_back(std::move(chunk));
}

std::vector<uint8_t> MaterialData(const MaterialDesc& desc)
{
    MatWrite::Material m;
    m.texArrayRange = 1;
    m.textureCount = uint8_t(desc.textures);
    m.texTransformRange = desc.texTransformRange;
    m.sortClass = desc.sortClass;
    m.flags = desc.headerFlags;
    m.layerTable = false;
    m.layers.clear();
    AddShaderChunk(desc, &m);
    return MatWrite::Build(m);
}

} // namespace GrProg

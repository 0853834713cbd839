// Compiled material shaders: the "DX9S" chunk of a material's data carries
// sampler-state blocks, shader records and techniques of passes. The chunk
// comes from downloaded content, so every offset, range, index, list and
// token stream is checked before anything is read from it; a chunk that
// fails, or a program the device refuses, leaves the material without a
// technique and it is drawn with its stage shader.
#include <cstring>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Turns a material's chunk into a list of passes and binds one of them on demand. The constructor
// fetches the chunk, validates it whole, picks one technique and loads it: programs go into the
// shader cache, sampler lists are precomputed, and the device is asked for the programs. ApplyPass
// later sets a pass's states and pixel program, while GetPassInfo hands out its vertex side data.
// After validation the code reads through unchecked accessors, so a newly used field first needs a
// check in the Validate functions. The chunk is kept by pointer and read again on later calls.
const uint32_t TAG_DX9S = 0x53395844;
const uint32_t TMAT_DATA_CHUNK_TECHNIQUE = 0x48434554;
const uint32_t TMAT_DATA_CHUNK_PASS = 0x53534150;
const uint32_t DX9SHADERBINARY_SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7, SAMP_MAXANISOTROPY = 10;
const uint32_t DX9SHADERBINARY_TEXF_NONE = 0, DX9SHADERBINARY_TEXF_POINT = 1, TEXF_LINEAR = 2,
               TEXF_ANISOTROPIC = 3;
const uint32_t RS_CULLMODE = 22, RS_FOGCOLOR = 34;
const uint32_t CULL_NONE = 1, CULL_CW = 2, DX9SHADERBINARY_CULL_CCW = 3;
const uint32_t TSS_TEXTURETRANSFORMFLAGS = 24, TTFF_PROJECTED = 0x100;
const unsigned MAX_COORDS = 7;

// Bounded reads of a chunk: every position is a byte offset from the chunk's
// first byte and is checked against the chunk's end.
class CChunk
{
  public:
    CChunk(const uint8_t* base, uint32_t end) : m_base(base), m_end(end) {}

    // The order matters: m_end - at is only computed once at <= m_end is known, so the unsigned
    // difference cannot wrap.
    bool Has(uint32_t at, uint64_t bytes) const { return at <= m_end && bytes <= m_end - at; }
    bool Word(uint32_t at, uint32_t* value) const
    {
        if (!Has(at, 4))
            return false;
        memcpy(value, m_base + at, 4);
        return true;
    }
    // The target of the offset field at `at`, which must leave room for
    // `bytes` bytes before `limit` (the chunk end or a record's end).
    bool Target(uint32_t at, uint64_t bytes, uint32_t* target, uint32_t limit) const
    {
        uint32_t raw;
        if (!Word(at, &raw))
            return false;
        // Offsets are signed and relative to the field that holds them, so a target may lie before
        // its field. A field at 0x14 holding 0x10 leads to 0x24. The 64-bit sum keeps a large or
        // negative offset from wrapping back into range.
        int64_t t = int64_t(at) + int32_t(raw);
        // A target equal to limit is refused even when bytes is 0, so an empty array that is
        // checked here still needs an offset landing inside the range.
        if (t < 0 || t >= int64_t(limit) || uint64_t(t) + bytes > limit)
            return false;
        *target = uint32_t(t);
        return true;
    }
    // The same for an array of 32-bit words, which must be 4-byte aligned.
    bool Words(uint32_t at, uint64_t count, uint32_t* target, uint32_t limit) const
    {
        // The 64-bit count cannot wrap when a 32-bit count from the chunk is multiplied by 4.
        // Alignment is tested on the real address because WordPtr results are dereferenced
        // directly as words.
        return Target(at, count * 4, target, limit) && !(uintptr_t(m_base + *target) & 3);
    }
    // A zero-terminated name inside [target, limit).
    bool Name(uint32_t at, uint32_t* target, uint32_t limit) const
    {
        if (!Target(at, 1, target, limit))
            return false;
        // The search stops at limit, so a name that runs on without a terminator fails here and
        // later readers may treat it as a C string.
        return memchr(m_base + *target, 0, limit - *target) != nullptr;
    }
    // Ptr, WordPtr and At check nothing; call them only for positions that Has, Target or Words
    // has already covered.
    const uint8_t* Ptr(uint32_t at) const { return m_base + at; }
    const uint32_t* WordPtr(uint32_t at) const
    {
        return reinterpret_cast<const uint32_t*>(m_base + at);
    }
    uint32_t End() const { return m_end; }
    uint32_t At(uint32_t at) const
    {
        uint32_t v;
        // Copying the bytes allows a field at an unaligned position, which matters because
        // technique records are not required to be aligned.
        memcpy(&v, m_base + at, 4);
        return v;
    }

  private:
    const uint8_t* m_base;
    uint32_t m_end;
};

unsigned Dx9shaderbinaryBits(uint32_t mask)
{
    return unsigned(__builtin_popcount(mask));
}

bool SamplerStatesManaged(uint32_t mask)
{
    // Each round handles the lowest set bit and then clears it, so a zero mask passes at once. One
    // state number outside the list rejects the whole mask.
    for (uint32_t m = mask; m; m &= m - 1) {
        unsigned state = unsigned(__builtin_ctz(m));
        if (state != 1 && state != 2 && state != 5 && state != 6 && state != 7 && state != 8 &&
            state != 10)
            return false;
    }
    return true;
}

bool RenderStatesManaged(uint32_t low, uint32_t high)
{
    // A render state list starts with two mask words: bit n of the first stands for state n, bit n
    // of the second for state 32 + n. Any bit outside these two sets makes the pass invalid.
    const uint32_t lowManaged =
        1u << 8 | 1u << 15 | 1u << 19 | 1u << 20 | 1u << 22 | 1u << 24 | 1u << 25 | 1u << 27;
    const uint32_t highManaged = 1u << (34 - 32) | 1u << (55 - 32) | 1u << (56 - 32);
    return !(low & ~lowManaged) && !(high & ~highManaged);
}

// A token stream: a version token of a shader model the device can know,
// instructions whose parameters are register tokens (or literals after a
// definition), comments skipped by their length, and the end token as the
// last token.
bool CheckTokens(const uint32_t* tokens, uint32_t count)
{
    // The shortest stream that can pass is a version token followed directly by the end token.
    if (count < 2)
        return false;
    uint32_t version = tokens[0];
    uint32_t kind = version & 0xFFFF0000;
    uint32_t model = version & 0xFFFF;
    if ((kind != 0xFFFE0000 && kind != 0xFFFF0000) || model < 0x0101 || model > 0x0300)
        return false;
    // From model 2.0 on an instruction token carries its own parameter count in bits 24 to 27.
    // Earlier models do not, so there the parameters have to be found by their top bit.
    bool sized = model >= 0x0200;
    uint32_t i = 1;
    while (i < count) {
        uint32_t token = tokens[i];
        // An end token before the last word fails too, so the stated token count and the real end
        // of the program agree.
        if (token == 0x0000FFFF)
            return i == count - 1;
        // Register tokens have the top bit set and instruction tokens do not, so a set bit here
        // means that a parameter stands where an instruction should begin.
        if (token & 0x80000000)
            return false;
        uint32_t opcode = token & 0xFFFF;
        if (opcode == 0xFFFE) {
            uint32_t length = (token >> 16) & 0x7FFF;
            // i < count holds here, so count - i - 1 cannot wrap. With count 10 and i 4, a length
            // of 5 is the largest accepted; it moves i to 10 and the loop then ends in failure, as
            // no end token was met.
            if (length > count - i - 1)
                return false;
            i += 1 + length;
            continue;
        }
        if (sized) {
            uint32_t length = (token >> 24) & 0xF;
            if (length > count - i - 1)
                return false;
            i += 1 + length;
            continue;
        }
        ++i;
        // The literals are raw floats whose top bit is just their sign, so the scan below could
        // stop in the middle of them; they are skipped by count instead.
        if (opcode == 0x51) { // def: a register and four literal floats
            if (count - i < 5)
                return false;
            i += 5;
            continue;
        }
        // The end token has its top bit clear, so this scan stops in front of it and leaves it to
        // the test at the top of the loop.
        while (i < count && (tokens[i] & 0x80000000))
            ++i;
    }
    return false;
}

// What is worked out once per pass at load time. The remaining fields of a pass are read from the
// chunk when they are needed.
struct Pass
{
    uint32_t cull = CULL_NONE;
    uint32_t pixelData = DX_NO_DATA_ID;
    uint32_t vertexData = DX_NO_DATA_ID;
    uint32_t lighting = 0;
    // The first word of each sampler block the pass names, in sampler order.
    TArray<int32_t> samplerLayers;
    // One entry per texture coordinate: the mapped transform with flag bit 0x100 kept, or all ones
    // when there is none.
    TArray<uint32_t> coordSources;
    // One flat array: the sampler count, then one start index per sampler, then for each sampler a
    // state mask followed by its values. BuildSamplerLists writes it and ApplyPass walks it.
    TArray<uint32_t> samplerLists;
};

// Owns its Pass objects and the cache entries they name, but not the chunk. The passes and the
// chosen technique go together: the constructor resets m_technique when no pass could be loaded,
// so IsUsable also tells whether there is anything to apply.
class DxShaderBinary final : public DxShader
{
  public:
    DxShaderBinary(DxContext* context, uint32_t shaderId);
    ~DxShaderBinary() override;
    unsigned ApplyPass(unsigned pass, DxPassOut* out) override;
    unsigned GetPassCount() override { return m_passes.Count(); }
    void GetPassInfo(unsigned pass, uint32_t* dataId, uint32_t* lighting, unsigned* texCoordCount,
                     const uint32_t** texGen) override;
    bool IsUsable() override { return m_technique != uint32_t(-1); }

  private:
    bool Validate(const CChunk& c) const;
    bool ValidateRecord(const CChunk& c, uint32_t r) const;
    bool ValidatePass(const CChunk& c, uint32_t p) const;
    bool RecordIsPixel(const CChunk& c, uint32_t index) const;
    uint32_t RecordAt(const CChunk& c, uint32_t index) const;
    uint32_t PassAt(uint32_t index) const;
    uint32_t AddRecord(uint32_t index);
    void LoadTechnique(uint32_t flags, unsigned transformCount, const int32_t* transforms);
    void BuildSamplerLists(uint32_t p, Pass* pass);
    void ReleasePasses();

    DxContext* m_context;
    // Borrowed from the layer's callback and never freed here. It has to stay in place as long as
    // this object is used, because ApplyPass hands out pointers into it.
    const uint8_t* m_data = nullptr;
    uint32_t m_end = 0;
    TArray<Pass*> m_passes;
    uint32_t m_shaderId;
    uint32_t m_technique = uint32_t(-1);
    uint32_t m_techniqueAt = 0;
};

uint32_t DxShaderBinary::RecordAt(const CChunk& c, uint32_t index) const
{
    // Adding a negative offset in unsigned arithmetic wraps to the right position, so the plain
    // 32-bit sum is enough once Target has accepted the field.
    uint32_t array = 0x14 + int32_t(c.At(0x14));
    uint32_t at = array + 4 * index;
    return at + int32_t(c.At(at));
}

bool DxShaderBinary::RecordIsPixel(const CChunk& c, uint32_t index) const
{
    uint32_t r = RecordAt(c, index);
    // Reads the version token, whose upper half is 0xFFFF for a pixel program. The record must
    // have passed ValidateRecord, which guarantees that at least two tokens exist.
    uint32_t tokens = r + 0x0C + int32_t(c.At(r + 0x0C));
    return (c.At(tokens) & 0xFFFF0000) == 0xFFFF0000;
}

bool DxShaderBinary::ValidateRecord(const CChunk& c, uint32_t r) const
{
    uint32_t size, tokenCount, constCount, at;
    // The size field counts the bytes after the first 8, so size 0x14 is the smallest that covers
    // the fixed fields of 0x1C bytes. The 64-bit sum comes first, so that size + 8 cannot wrap in
    // the last test.
    if (!c.Has(r, 0x1C) || !c.Word(r + 4, &size) || uint64_t(size) + 8 > c.End() - r ||
        size + 8 < 0x1C)
        return false;
    uint32_t end = r + 8 + size;
    tokenCount = c.At(r + 8);
    constCount = c.At(r + 0x10);
    // From here on limits are the record's own end and not the chunk's, so tokens, registers and
    // names cannot reach past their record.
    if (!c.Words(r + 0x0C, tokenCount, &at, end) || !CheckTokens(c.WordPtr(at), tokenCount))
        return false;
    if (!constCount)
        return true;
    uint32_t regs, names;
    if (!c.Words(r + 0x14, constCount, &regs, end) || !c.Words(r + 0x18, constCount, &names, end))
        return false;
    for (uint32_t i = 0; i < constCount; ++i) {
        uint32_t word = c.At(regs + 4 * i), name;
        // Register runs stay inside the largest constant file of a model.
        if (!(word >> 16) || (word & 0xFFFF) + (word >> 16) > 256)
            return false;
        if (!c.Name(names + 4 * i, &name, end))
            return false;
    }
    return true;
}

bool DxShaderBinary::ValidatePass(const CChunk& c, uint32_t p) const
{
    uint32_t shaderCount = c.At(0x10), blockCount = c.At(0x08), at;
    if (!c.Has(p, 0x34) || c.At(p) != TMAT_DATA_CHUNK_PASS)
        return false;
    uint32_t rsLength = c.At(p + 0x08);
    if (rsLength) {
        // Two mask words are read next, so a length of 1 is refused as well.
        if (!c.Words(p + 0x0C, rsLength, &at, c.End()) || rsLength < 2)
            return false;
        uint32_t low = c.At(at), high = c.At(at + 4);
        // The length must equal the two masks plus one value per set bit, because ApplyPass finds
        // a value by counting bits and copies the list by this length.
        if (rsLength != 2 + Dx9shaderbinaryBits(low) + Dx9shaderbinaryBits(high) ||
            !RenderStatesManaged(low, high))
            return false;
    }
    uint32_t samplers = c.At(p + 0x10);
    if (samplers > SHADER_MAX_STAGES)
        return false;
    if (samplers) {
        if (!c.Words(p + 0x14, samplers, &at, c.End()))
            return false;
        for (uint32_t i = 0; i < samplers; ++i)
            if (c.At(at + 4 * i) >= blockCount)
                return false;
    }
    uint32_t pixel = c.At(p + 0x18), vertex = c.At(p + 0x1C);
    // The pixel program is required. RecordIsPixel reads the record without checks, so Validate
    // must have gone through the shader records before it reaches a pass.
    if (pixel >= shaderCount || !RecordIsPixel(c, pixel))
        return false;
    // A vertex index at or above shaderCount is valid and means that the pass brings no vertex
    // program of its own.
    if (vertex < shaderCount && RecordIsPixel(c, vertex))
        return false;
    uint32_t coords = c.At(p + 0x20);
    if (coords > MAX_COORDS)
        return false;
    if (coords) {
        // The source entries are only checked for room; LoadTechnique tests their values against
        // the number of transforms.
        uint32_t sources;
        if (!c.Words(p + 0x24, coords, &at, c.End()) ||
            !c.Words(p + 0x28, coords, &sources, c.End()))
            return false;
        for (uint32_t i = 0; i < coords; ++i) {
            uint32_t entry = c.At(at + 4 * i);
            if (entry != DX_TEXGEN_BLANK && (entry & 0xF) > 13)
                return false;
        }
    }
    return true;
}

bool DxShaderBinary::Validate(const CChunk& c) const
{
    if (!c.Has(0, 0x20) || c.At(0) != TAG_DX9S)
        return false;
    uint32_t blocks = c.At(0x08), shaders = c.At(0x10), techniques = c.At(0x18), array;
    if (!c.Words(0x0C, blocks, &array, c.End()))
        return false;
    for (uint32_t i = 0; i < blocks; ++i) {
        uint32_t b, list;
        // A block is 12 bytes: layer, list length and list offset. The chunk base is aligned, so
        // testing the offset is enough for its alignment.
        if (!c.Target(array + 4 * i, 12, &b, c.End()) || (b & 3))
            return false;
        uint32_t length = c.At(b + 4);
        if (!length)
            continue;
        // One mask word plus at most 32 values gives the limit of 33. Mask 0x60, for example, has
        // two bits set and needs a length of 3.
        if (length > 33 || !c.Words(b + 8, length, &list, c.End()))
            return false;
        uint32_t mask = c.At(list);
        if (length != 1 + Dx9shaderbinaryBits(mask) || !SamplerStatesManaged(mask))
            return false;
    }
    if (shaders) {
        if (!c.Words(0x14, shaders, &array, c.End()))
            return false;
        for (uint32_t i = 0; i < shaders; ++i) {
            uint32_t r;
            if (!c.Target(array + 4 * i, 0x1C, &r, c.End()) || !ValidateRecord(c, r))
                return false;
        }
    }
    if (!c.Words(0x1C, techniques, &array, c.End()))
        return false;
    for (uint32_t i = 0; i < techniques; ++i) {
        uint32_t t, name, passes;
        // The name only has to end inside the chunk, not inside the 0x1C bytes of the technique
        // record.
        if (!c.Target(array + 4 * i, 0x1C, &t, c.End()) || c.At(t) != TMAT_DATA_CHUNK_TECHNIQUE ||
            !c.Name(t + 0x08, &name, c.End()))
            return false;
        uint32_t passCount = c.At(t + 0x10);
        if (!c.Words(t + 0x14, passCount, &passes, c.End()))
            return false;
        for (uint32_t j = 0; j < passCount; ++j) {
            uint32_t p;
            if (!c.Target(passes + 4 * j, 0x34, &p, c.End()) || (p & 3) || !ValidatePass(c, p))
                return false;
        }
    }
    return true;
}

DxShaderBinary::DxShaderBinary(DxContext* context, uint32_t shaderId)
    : m_context(context), m_shaderId(shaderId)
{
    // The object enters its slot before the chunk is examined, so it is registered even if it
    // turns out unusable.
    context->shaderArray[shaderId] = this;
    const DdiCallbacks& cb = DxCallbacks();
    uint32_t bytes = 0, flags = 0;
    unsigned transformCount = 0;
    const int32_t* transforms = nullptr;
    const auto* chunk = static_cast<const uint8_t*>(
        cb.shaderGetChunk
            ? cb.shaderGetChunk(shaderId, TAG_DX9S, &bytes, &flags, &transformCount, &transforms)
            : nullptr);
    if (chunk) {
        // The chunk ends at its size field's end, never past what the layer
        // holds.
        uint32_t size = 0;
        bool ok = bytes >= 8 && !(uintptr_t(chunk) & 3);
        if (ok) {
            memcpy(&size, chunk + 4, 4);
            // bytes >= 8 was tested first, so the subtraction cannot wrap, and a size that passes
            // cannot make size + 8 wrap either.
            ok = size <= bytes - 8;
        }
        CChunk c(chunk, ok ? size + 8 : 0);
        if (!ok || !Validate(c)) {
            LogMsg(2, "Invalid shader data for %u.", shaderId);
        } else {
            m_data = chunk;
            m_end = size + 8;
            // Technique choice: the first fitting technique of the quality
            // level, else the last fitting one.
            unsigned level = context->techniqueLevel;
            uint32_t psVersion = context->adapter.pixelShaderVersion & 0xFFFF;
            uint32_t vsVersion = context->adapter.vertexShaderVersion & 0xFFFF;
            uint32_t count = c.At(0x18), array = 0x1C + int32_t(c.At(0x1C));
            uint32_t chosen = uint32_t(-1), chosenAt = 0;
            // At level 0 the loop does not run, so no technique is chosen and the material counts
            // as unusable.
            for (uint32_t i = 0; level && i < count; ++i) {
                uint32_t t = array + 4 * i + int32_t(c.At(array + 4 * i));
                uint32_t versions = c.At(t + 0x18);
                // The low half is the required pixel shader version and the high half the vertex
                // shader version; both must be within what the adapter offers.
                if ((versions & 0xFFFF) > psVersion || (versions >> 16) > vsVersion)
                    continue;
                // Recorded before the quality test, so that the last fitting technique remains if
                // none suits the level. With level 2 and names starting h, m, l the first needs 3
                // and is passed over, the second needs 2 and ends the search.
                chosen = i;
                chosenAt = t;
                char tier = char(*c.Ptr(t + 8 + int32_t(c.At(t + 8))));
                if (tier == 'h' || tier == 'm' || tier == 'l') {
                    unsigned need = tier == 'h' ? 3 : tier == 'm' ? 2 : 1;
                    if (level >= need)
                        break;
                } else {
                    // A name with another first letter, or an empty one, ends the search with this
                    // technique still chosen.
                    LogMsg(2, "Invalid shader technique name for %u.", shaderId);
                    break;
                }
            }
            if (chosen != uint32_t(-1)) {
                m_technique = chosen;
                m_techniqueAt = chosenAt;
                LoadTechnique(flags, transformCount, transforms);
            }
        }
    }
    // The list is empty when nothing was chosen, the technique has no passes or a program was
    // refused. These cases all reset the state that IsUsable reports.
    if (m_passes.Count()) {
        if (cb.idMarkResident)
            cb.idMarkResident(context->deviceIndex, DDI_ID_SHADER, shaderId);
    } else {
        m_data = nullptr;
        m_technique = uint32_t(-1);
    }
}

uint32_t DxShaderBinary::PassAt(uint32_t index) const
{
    CChunk c(m_data, m_end);
    uint32_t array = m_techniqueAt + 0x14 + int32_t(c.At(m_techniqueAt + 0x14));
    uint32_t at = array + 4 * index;
    return at + int32_t(c.At(at));
}

uint32_t DxShaderBinary::AddRecord(uint32_t index)
{
    CChunk c(m_data, m_end);
    uint32_t r = RecordAt(c, index);
    DxShaderRecordView view = {};
    view.tokenCount = c.At(r + 8);
    view.tokens = c.WordPtr(r + 0x0C + int32_t(c.At(r + 0x0C)));
    view.constCount = c.At(r + 0x10);
    TArray<const char*> names;
    // With no constants constRegs and constNames keep their zero values, as the offsets of an
    // empty table were never validated.
    if (view.constCount) {
        view.constRegs = c.WordPtr(r + 0x14 + int32_t(c.At(r + 0x14)));
        uint32_t offsets = r + 0x18 + int32_t(c.At(r + 0x18));
        for (uint32_t i = 0; i < view.constCount; ++i) {
            uint32_t at = offsets + 4 * i;
            names.Push(reinterpret_cast<const char*>(c.Ptr(at + int32_t(c.At(at)))));
        }
        // Taken after the last Push, because growing the array may move its storage. The array
        // itself ends with this function.
        view.constNames = names.Ptr();
    }
    return IDxShaderCacheAddData(m_context->shaderCache, view);
}

void DxShaderBinary::LoadTechnique(uint32_t flags, unsigned transformCount,
                                   const int32_t* transforms)
{
    CChunk c(m_data, m_end);
    ASSERT_MSG(c.At(m_techniqueAt) == TMAT_DATA_CHUNK_TECHNIQUE,
               "technique->id == TMAT_DATA_CHUNK_TECHNIQUE");
    uint32_t passCount = c.At(m_techniqueAt + 0x10);
    uint32_t shaderCount = c.At(0x10);
    bool refused = false;
    for (uint32_t j = 0; j < passCount; ++j) {
        uint32_t p = PassAt(j);
        ASSERT_MSG(c.At(p) == TMAT_DATA_CHUNK_PASS, "passData->id == TMAT_DATA_CHUNK_PASS");
        Pass* pass = MEM_NEW(Pass);
        // Added to the list before it is filled, so that ReleasePasses can find whatever the pass
        // has acquired.
        m_passes.Push(pass);
        uint32_t passFlags = c.At(p + 0x30);
        // The material's flags override the pass's own cull bits, and among them the lower bit
        // wins: 0x4, then 0x8, then 0x10.
        if (flags & 0x4)
            pass->cull = DX9SHADERBINARY_CULL_CCW;
        else if (flags & 0x8)
            pass->cull = CULL_CW;
        else if (flags & 0x10)
            pass->cull = CULL_NONE;
        else
            pass->cull = (passFlags & 1)   ? DX9SHADERBINARY_CULL_CCW
                         : (passFlags & 2) ? CULL_CW
                                           : CULL_NONE;

        uint32_t samplers = c.At(p + 0x10);
        if (samplers) {
            uint32_t array = p + 0x14 + int32_t(c.At(p + 0x14));
            uint32_t blocks = 0x0C + int32_t(c.At(0x0C));
            for (uint32_t i = 0; i < samplers; ++i) {
                uint32_t index = c.At(array + 4 * i);
                uint32_t at = blocks + 4 * index;
                uint32_t b = at + int32_t(c.At(at));
                pass->samplerLayers.Push(int32_t(c.At(b)));
            }
        }
        uint32_t coords = c.At(p + 0x20);
        if (coords) {
            uint32_t sources = p + 0x28 + int32_t(c.At(p + 0x28));
            for (uint32_t i = 0; i < coords; ++i) {
                uint32_t entry = c.At(sources + 4 * i);
                uint32_t mapped = uint32_t(-1);
                // The low byte selects a transform and bit 0x100 is carried over. Entry 0x102 with
                // transforms[2] equal to 5 gives 0x105; an index past the supplied transforms
                // stays at all ones.
                if (entry != uint32_t(-1) && (entry & 0xFF) < transformCount)
                    mapped = uint32_t(transforms[entry & 0xFF]) | (entry & 0x100);
                pass->coordSources.Push(mapped);
            }
        }
        ASSERT_MSG(c.At(p + 0x18) < shaderCount, "passData->pixelShader < m_data->shaderCount");
        pass->pixelData = AddRecord(c.At(p + 0x18));
        uint32_t vertex = c.At(p + 0x1C);
        if (vertex < shaderCount)
            pass->vertexData = AddRecord(vertex);
        pass->lighting = c.At(p + 0x2C) & 0x1F;
        if (flags & 0x1000)
            pass->lighting |= 0x10;
        BuildSamplerLists(p, pass);

        // Programs come from content: one the device refuses makes the
        // technique unusable.
        const TArray<uint32_t>* layout = nullptr;
        // The returned shader is not kept; the call is made to learn whether the device accepts
        // the program. ApplyPass asks the cache for it again.
        if (!IDxShaderCacheGetPixelShader(m_context->shaderCache, &layout, pass->pixelData))
            refused = true;
        if (pass->vertexData != DX_NO_DATA_ID &&
            !IDxShaderCacheGetVertexShader(m_context->shaderCache, &layout, pass->vertexData, 0, 0,
                                           0, nullptr, m_context->boneMatrixCount))
            refused = true;
    }
    // Released only after the loop, so one refused program drops the passes loaded before and
    // after it as well, and the constructor then finds an empty list.
    if (refused) {
        LogMsg(2, "The device refused a program of shader %u.", m_shaderId);
        ReleasePasses();
    }
}

void DxShaderBinary::BuildSamplerLists(uint32_t p, Pass* pass)
{
    CChunk c(m_data, m_end);
    uint32_t n = c.At(p + 0x10);
    if (!n)
        return;
    uint32_t level = 0, metric = 0;
    // The level is baked into the lists when the material is loaded, so a later change of the
    // filter setting has no effect on this object. It stays 0, meaning no upgrade, unless both
    // metrics can be read and the filter metric is 1.
    if (IDxDeviceGetMetric(m_context, GR_METRIC_TEXTURE_FILTER, &metric) && metric == 1 &&
        IDxDeviceGetMetric(m_context, GR_METRIC_CAPS, &metric))
        level = (metric & 8) ? 16 : (metric & 4) ? 8 : (metric & 2) ? 4 : 0;
    const uint32_t upgradeMask =
        1u << DX9SHADERBINARY_SAMP_MINFILTER | 1u << SAMP_MIPFILTER | 1u << SAMP_MAXANISOTROPY;
    uint32_t array = p + 0x14 + int32_t(c.At(p + 0x14));
    uint32_t blocks = 0x0C + int32_t(c.At(0x0C));
    TArray<uint32_t>& out = pass->samplerLists;
    out.Push(n);
    // Reserves the start indices, which are filled in as the lists are appended. With two samplers
    // the first list starts at 3; if it holds one mask and one value, the second starts at 5.
    for (uint32_t i = 0; i < n; ++i)
        out.Push(0);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t at = blocks + 4 * c.At(array + 4 * i);
        uint32_t b = at + int32_t(c.At(at));
        uint32_t length = c.At(b + 4);
        uint32_t mask = 0;
        const uint32_t* values = nullptr;
        if (length) {
            const uint32_t* list = c.WordPtr(b + 8 + int32_t(c.At(b + 8)));
            mask = list[0];
            values = list + 1;
        }
        auto valueOf = [&](unsigned state) {
            // Values are stored in ascending state order, so the number of set bits below a state
            // is its index. With mask 0x60, state 6 has one bit below it and reads values[1]. Call
            // it only for a state set in mask, since an empty block has no values.
            unsigned index = Dx9shaderbinaryBits(mask & ((1u << state) - 1));
            return values[index];
        };
        // A sampler is upgraded to anisotropic filtering unless its block asks for point sampling,
        // for no mipmaps, or for more anisotropy than the level allows. States the block leaves
        // out do not prevent it.
        bool upgrade = level != 0;
        if (upgrade && (mask & (1u << DX9SHADERBINARY_SAMP_MINFILTER)) &&
            valueOf(DX9SHADERBINARY_SAMP_MINFILTER) == DX9SHADERBINARY_TEXF_POINT)
            upgrade = false;
        if (upgrade && (mask & (1u << SAMP_MIPFILTER)) &&
            (valueOf(SAMP_MIPFILTER) == DX9SHADERBINARY_TEXF_NONE ||
             valueOf(SAMP_MIPFILTER) == DX9SHADERBINARY_TEXF_POINT))
            upgrade = false;
        if (upgrade && (mask & (1u << SAMP_MAXANISOTROPY)) && valueOf(SAMP_MAXANISOTROPY) > level)
            upgrade = false;
        // An upgrade adds the three filter states even if the block did not set them, so an empty
        // block still gets a list of one mask and three values.
        uint32_t newMask = upgrade ? mask | upgradeMask : mask;
        out[1 + i] = out.Count();
        out.Push(newMask);
        for (uint32_t m = newMask; m; m &= m - 1) {
            unsigned state = unsigned(__builtin_ctz(m));
            uint32_t value;
            if (upgrade && state == DX9SHADERBINARY_SAMP_MINFILTER)
                value = TEXF_ANISOTROPIC;
            else if (upgrade && state == SAMP_MIPFILTER)
                value = TEXF_LINEAR;
            else if (upgrade && state == SAMP_MAXANISOTROPY)
                value = level;
            else
                value = valueOf(state);
            out.Push(value);
        }
    }
}

void DxShaderBinary::ReleasePasses()
{
    for (unsigned i = 0; i < m_passes.Count(); ++i) {
        Pass* pass = m_passes[i];
        // Each pass gives back the ids it got from its own AddRecord calls, even when two passes
        // name the same record.
        if (pass->pixelData != DX_NO_DATA_ID)
            IDxShaderCacheReleaseData(m_context->shaderCache, pass->pixelData);
        if (pass->vertexData != DX_NO_DATA_ID)
            IDxShaderCacheReleaseData(m_context->shaderCache, pass->vertexData);
        MEM_DELETE(pass);
    }
    // Clearing the list lets the destructor call this again after a refused load without releasing
    // anything twice.
    m_passes.Clear();
}

DxShaderBinary::~DxShaderBinary()
{
    // The slot must still hold this object, so an old shader has to be destroyed before a new one
    // is created for the same id. The shader cache must also still exist, as ReleasePasses uses
    // it.
    ASSERT_MSG(m_context->shaderArray[m_shaderId] == this,
               "m_context->shaderArray[m_shaderId] == this");
    m_context->shaderArray[m_shaderId] = nullptr;
    ReleasePasses();
}

unsigned DxShaderBinary::ApplyPass(unsigned index, DxPassOut* out)
{
    if (index >= m_passes.Count())
        return 0;
    ASSERT_MSG(m_data, "m_data");
    ASSERT_MSG(m_technique != uint32_t(-1), "m_technique != (unsigned)-1");
    CChunk c(m_data, m_end);
    ASSERT_MSG(index < c.At(m_techniqueAt + 0x10), "index < technique->passCount");
    const Pass* pass = m_passes[index];
    uint32_t p = PassAt(index);
    uint32_t coords = c.At(p + 0x20);
    const uint32_t* texGen = coords ? c.WordPtr(p + 0x24 + int32_t(c.At(p + 0x24))) : nullptr;
    // The pointers stored in out refer to this object's arrays and to the chunk, so they are good
    // only while both exist.
    out->samplerCount = pass->samplerLayers.Count();
    out->samplerLayers = pass->samplerLayers.Ptr();
    out->texCoordCount = coords;
    out->texGen = texGen;
    out->transforms = pass->coordSources.Ptr();
    out->passFlags = c.At(p + 0x30);

    DxContext* context = m_context;
    // The pass's render states with its cull mode folded in, so that the
    // cull mode is not first returned to its default and then set again.
    uint32_t rsLength = c.At(p + 0x08);
    uint32_t states[2 + SHADER_RS_COUNT] = {0, 0};
    unsigned count = 2;
    if (rsLength) {
        memcpy(states, c.WordPtr(p + 0x0C + int32_t(c.At(p + 0x0C))), rsLength * 4);
        count = rsLength;
    }
    // Finds where the cull value belongs: after the two masks and one value for each lower state.
    // With states 8 and 27 set this is 3, so the value of 27 moves from 3 to 4 and the count grows
    // from 4 to 5.
    unsigned at = 2 + Dx9shaderbinaryBits(states[0] & ((1u << RS_CULLMODE) - 1));
    if (states[0] & (1u << RS_CULLMODE)) {
        // Replaces the value listed in the chunk, since pass->cull already takes the material's
        // flags into account.
        states[at] = pass->cull;
    } else {
        memmove(states + at + 1, states + at, (count - at) * 4);
        states[at] = pass->cull;
        states[0] |= 1u << RS_CULLMODE;
        ++count;
    }
    IDxShaderApplyRenderStates(context, count, states);

    static const uint32_t s_noStates[1] = {0};
    static const uint32_t s_projected[2] = {1u << TSS_TEXTURETRANSFORMFLAGS, TTFF_PROJECTED};
    const uint32_t* lists = pass->samplerLists.Ptr();
    for (unsigned i = 0; i < out->samplerCount; ++i) {
        if (i < coords && texGen[i] != DX_TEXGEN_BLANK && (texGen[i] & DX_TEXGEN_WRITE4))
            IDxShaderApplyStageStates(context, i, 2, s_projected);
        else
            IDxShaderApplyStageStates(context, i, 1, s_noStates);
        // The start index counts from the front of samplerLists, and the length follows from the
        // mask. Validation and BuildSamplerLists keep one value per set bit.
        const uint32_t* list = lists + lists[1 + i];
        IDxShaderApplySamplerStates(context, i, 1 + Dx9shaderbinaryBits(list[0]), list);
    }

    const TArray<uint32_t>* layout = nullptr;
    ID3d9PixelShader* ps =
        IDxShaderCacheGetPixelShader(context->shaderCache, &layout, pass->pixelData);
    IDxShaderSetPixelShader(context, ps);
    // Comes after the render states because a pass's list may itself contain the fog colour. The
    // first matching flag wins, and without one the context's own colour is used.
    if (context->fogEnabled) {
        uint32_t fog = context->fogColorWord;
        if (out->passFlags & 0x80)
            fog = 0x00000000;
        else if (out->passFlags & 0x100)
            fog = 0xFF7F7F7F;
        else if (out->passFlags & 0x200)
            fog = 0xFFFFFFFF;
        // The context's copy of the state spares a device call when the colour is already set, so
        // both must be updated together.
        if (fog != context->renderStates[RS_FOGCOLOR]) {
            context->renderStates[RS_FOGCOLOR] = fog;
            context->device->SetRenderState(RS_FOGCOLOR, fog);
        }
    }
    out->psConstants = layout;
    return 1;
}

void DxShaderBinary::GetPassInfo(unsigned index, uint32_t* dataId, uint32_t* lighting,
                                 unsigned* texCoordCount, const uint32_t** texGen)
{
    // Unlike ApplyPass, which returns 0 for an index out of range, this expects a valid index and
    // a usable shader.
    ASSERT_MSG(index < m_passes.Count(), "passIndex < m_passes.Count()");
    ASSERT_MSG(m_technique != uint32_t(-1), "m_technique != (unsigned)-1");
    CChunk c(m_data, m_end);
    ASSERT_MSG(index < c.At(m_techniqueAt + 0x10), "passIndex < technique->passCount");
    uint32_t p = PassAt(index);
    *dataId = m_passes[index]->vertexData;
    *lighting = m_passes[index]->lighting;
    *texCoordCount = c.At(p + 0x20);
    *texGen = *texCoordCount ? c.WordPtr(p + 0x24 + int32_t(c.At(p + 0x24))) : nullptr;
}

} // namespace

DxShader* IDx9::IDxShaderBinaryCreate(DxContext* context, uint32_t shaderId)
{
    // The caller gets an object even when the chunk is absent or invalid and should ask IsUsable
    // before applying passes. Construction also stores it in the context's shaderArray.
    return MEM_NEW(DxShaderBinary, context, shaderId);
}

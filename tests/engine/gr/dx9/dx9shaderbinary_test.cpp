// Compiled material shaders: the "DX9S" chunk written field by field by a
// small writer, technique choice, pass records, sampler upgrades, fog
// colours, shared shader records, and chunks that are damaged in every
// word and length.
#include <algorithm>

#include "engine/gr/grprogwrite.h"
#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

// Plain structures describing a material are flattened into 32-bit words, by Writer or in one test
// by the graphics layer's program writer, stored in the fixture's material data under an id and
// loaded through IDxShaderGet. The tests then query the loaded passes, apply them and compare the
// Direct3D 9 calls that the recorder keeps as text. Chunk and stage passes go into the material
// data before the shader is fetched. Device state carries over from one apply to the next, while
// the call list is cleared around each. The last test feeds pseudo-random keys straight to the
// vertex program generator.
typedef std::vector<std::string> Calls;

// As Direct3D tokens: version vs_1_1, a mov with its destination oPos and source v0, then the end
// token. VS_B differs only in its source, v1, which is enough to make it another program.
const std::vector<uint32_t> VS_A = {0xFFFE0101, 0x00000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
const std::vector<uint32_t> VS_B = {0xFFFE0101, 0x00000001, 0xC00F0000, 0x90E40001, 0x0000FFFF};
// The pixel counterpart, ps_1_1 with mov r0, t0. The high half of the version word, 0xFFFF here
// and 0xFFFE above, is what tells the two kinds of program apart.
const std::vector<uint32_t> PS_A = {0xFFFF0101, 0x00000001, 0x800F0000, 0xB0E40000, 0x0000FFFF};

struct Record
{
    std::vector<uint32_t> tokens;
    // In the register word the low half is the first register and the high half the register
    // count, so 4 | 4 << 16 covers c4 to c7.
    std::vector<std::pair<uint32_t, std::string>> consts; // register word, name
};

struct Pass
{
    std::vector<uint32_t> renderStates; // the whole list, masks first
    std::vector<uint32_t> samplers;     // state block indexes
    uint32_t pixelShader = 0;
    // An index into Chunk::shaders. Both this default and an index equal to the shader count leave
    // the pass without a program of its own, and it then reports DX_NO_DATA_ID.
    uint32_t vertexShader = uint32_t(-1);
    std::vector<uint32_t> texGen;
    // Runs parallel to texGen: Write stores one count, taken from texGen, for both lists, so they
    // need the same length.
    std::vector<uint32_t> sources;
    uint32_t lighting = 0;
    uint32_t flags = 0;
};

struct Technique
{
    std::string name;
    uint16_t psVersion = 0x0101, vsVersion = 0x0101;
    std::vector<Pass> passes;
};

struct Block
{
    int32_t layer;
    // Each set bit of the mask names a sampler state and takes a value: {1 << 1, 3} ends as
    // SetSamplerState(n, 1, 3).
    std::vector<uint32_t> list; // mask, then values
};

struct Chunk
{
    std::vector<Block> blocks;
    std::vector<Record> shaders;
    std::vector<Technique> techniques;
};

// Lays the chunk out as the material data holds it: offsets are byte
// distances from each offset field.
class Writer
{
  public:
    // Everything is appended at the end of w, so each pointer array is reserved before the records
    // it leads to, and its slots are patched as those records get their place.
    std::vector<uint32_t> Write(const Chunk& c)
    {
        // The first word is "DX9S" in little-endian bytes. Then come the size and three pairs of
        // count and offset; the zeros are filled in once the targets are known. Assigning w afresh
        // drops the words of an earlier Write.
        w = {0x53395844,
             0,
             uint32_t(c.blocks.size()),
             0,
             uint32_t(c.shaders.size()),
             0,
             uint32_t(c.techniques.size()),
             0};
        unsigned blockArray = Array(3, c.blocks.size());
        unsigned shaderArray = Array(5, c.shaders.size());
        unsigned techArray = Array(7, c.techniques.size());
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            Patch(blockArray + unsigned(i), Here());
            unsigned b = Here();
            w.insert(w.end(), {uint32_t(c.blocks[i].layer), uint32_t(c.blocks[i].list.size()), 0});
            // The list follows its three-word head directly, so the offset held in the head's last
            // word comes out as 4.
            Patch(b + 2, Here());
            w.insert(w.end(), c.blocks[i].list.begin(), c.blocks[i].list.end());
        }
        for (size_t i = 0; i < c.shaders.size(); ++i) {
            Patch(shaderArray + unsigned(i), Here());
            const Record& r = c.shaders[i];
            unsigned at = Here();
            // Word 1 takes the record size, words 2 and 3 the token count and offset, word 4 the
            // constant count, and words 5 and 6 the offsets of the registers and of the names.
            w.insert(w.end(),
                     {0, 0, uint32_t(r.tokens.size()), 0, uint32_t(r.consts.size()), 0, 0});
            Patch(at + 3, Here());
            w.insert(w.end(), r.tokens.begin(), r.tokens.end());
            Patch(at + 5, Here());
            for (const auto& k : r.consts)
                w.push_back(k.first);
            unsigned names = Here();
            Patch(at + 6, names);
            // Room for all the name offsets is made first, because the texts are appended behind
            // the whole array and each slot is patched just before its text is written.
            w.resize(w.size() + r.consts.size());
            for (size_t k = 0; k < r.consts.size(); ++k) {
                Patch(names + unsigned(k), Here());
                Text(r.consts[k].second);
            }
            // Counts the bytes after the record's first two words: PS_A without constants takes 7
            // + 5 = 12 words, giving 48 - 8 = 40.
            w[at + 1] = (Here() - at) * 4 - 8;
        }
        for (size_t i = 0; i < c.techniques.size(); ++i) {
            Patch(techArray + unsigned(i), Here());
            const Technique& t = c.techniques[i];
            unsigned at = Here();
            // Opens with "TECH" in little-endian bytes. Word 2 is the name offset, words 4 and 5
            // the pass count and pass array offset, and word 6 has the pixel version in its low
            // half and the vertex version in its high half.
            w.insert(w.end(), {0x48434554, 0, 0, 0, uint32_t(t.passes.size()), 0,
                               uint32_t(t.psVersion) | uint32_t(t.vsVersion) << 16});
            Patch(at + 2, Here());
            Text(t.name);
            unsigned passArray = Array(at + 5, t.passes.size());
            for (size_t j = 0; j < t.passes.size(); ++j) {
                Patch(passArray + unsigned(j), Here());
                const Pass& p = t.passes[j];
                unsigned q = Here();
                // Opens with "PASS" in little-endian bytes. Words 3, 5, 9 and 10 are offsets
                // patched below; word 8 is the one count that serves both texGen and sources.
                w.insert(w.end(), {0x53534150, 0, uint32_t(p.renderStates.size()), 0,
                                   uint32_t(p.samplers.size()), 0, p.pixelShader, p.vertexShader,
                                   uint32_t(p.texGen.size()), 0, 0, p.lighting, p.flags});
                Patch(q + 3, Here());
                w.insert(w.end(), p.renderStates.begin(), p.renderStates.end());
                Patch(q + 5, Here());
                w.insert(w.end(), p.samplers.begin(), p.samplers.end());
                Patch(q + 9, Here());
                w.insert(w.end(), p.texGen.begin(), p.texGen.end());
                Patch(q + 10, Here());
                w.insert(w.end(), p.sources.begin(), p.sources.end());
            }
        }
        // Has to come last, when the full length is known. Like the size in a shader record it
        // leaves out the first two words.
        w[1] = uint32_t(w.size() * 4 - 8);
        return w;
    }

  private:
    unsigned Here() const { return unsigned(w.size()); }
    // The distance is measured from the field itself and not from the start of the chunk: header
    // word 3 leading to an array at word 8 holds (8 - 3) * 4 = 20.
    void Patch(unsigned field, unsigned target)
    {
        w[field] = uint32_t(int32_t(target - field) * 4);
    }
    // The field is patched before w grows, since the array begins at the present end. An index is
    // returned because a pointer would not survive w reallocating. A count of zero adds no words,
    // and the field then leads to whatever is written next.
    unsigned Array(unsigned field, size_t count)
    {
        unsigned at = Here();
        Patch(field, at);
        w.resize(w.size() + count);
        return at;
    }
    // Rounding up from size + 4 leaves room for at least one zero byte: "low" fits in one word,
    // while "high" needs a second for its terminator.
    void Text(const std::string& s)
    {
        std::vector<uint32_t> words((s.size() + 4) / 4, 0);
        memcpy(words.data(), s.c_str(), s.size());
        w.insert(w.end(), words.begin(), words.end());
    }
    std::vector<uint32_t> w;
};

// Uses shader 0 and sampler block 0 of the chunk it is put in, and names no vertex shader, so one
// is generated for it.
Pass SimpleBinaryPass(uint32_t flags = 0)
{
    Pass p;
    // Bit 27 of the first mask word picks render state 27, D3DRS_ALPHABLENDENABLE; the second mask
    // word is empty and the last word is the value 1.
    p.renderStates = {1u << 27, 0, 1}; // blending on
    p.samplers = {0};
    p.flags = flags;
    return p;
}

// Tests rely on the order of the two shaders: index 0 is the pixel program and index 1 the vertex
// program, which makes 2 the first index past the end.
Chunk OneTechnique(std::vector<Pass> passes, const std::string& name = "high")
{
    Chunk c;
    c.blocks = {{0, {1u << 1, 3}}}; // layer 0, clamp U
    c.shaders = {{PS_A, {}}, {VS_A, {{4 | 4 << 16, "grWorldViewProj"}}}};
    c.techniques = {{name, 0x0101, 0x0101, std::move(passes)}};
    return c;
}

class Dx9BinaryShader : public Fixture
{
  protected:
    void SetUp() override
    {
        Fixture::SetUp();
        m_context = MakeDevice();
        // These limits decide which techniques fit: pixel version 0x0104 is just within reach and
        // 0x0200 is not. They are set before a test fetches its first shader.
        m_context->adapter.pixelShaderVersion = D3d9PsVersion(1, 4);
        m_context->adapter.vertexShaderVersion = D3d9VsVersion(1, 1);
        // Drops the calls made while creating the device, so that call counts start from zero.
        D3d9Record::ClearCalls();
    }
    void TearDown() override
    {
        DestroyDevice();
        Fixture::TearDown();
    }
    DxShader* Get(uint32_t id, const Chunk& c)
    {
        L().chunks[id] = Writer().Write(c);
        return IDxShaderGet(m_context, id);
    }
    // Clearing on both sides means the result holds this apply's calls alone. The device state is
    // not reset, so a state that already has its value does not show up again.
    Calls Apply(uint32_t id, unsigned pass = 0, DxPassOut* out = nullptr)
    {
        D3d9Record::ClearCalls();
        DxPassOut local = {};
        bool last = false;
        EXPECT_EQ(IDxShaderApplyPass(m_context, id, pass, out ? out : &local, &last), 1u);
        Calls calls = D3d9Record::Calls();
        D3d9Record::ClearCalls();
        return calls;
    }
    // Compares whole lines, so arguments have to be spelled as the recorder prints them, colours
    // in decimal included.
    static bool Has(const Calls& calls, const std::string& line)
    {
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
    DxContext* m_context = nullptr;
};

TEST_F(Dx9BinaryShader, TechniqueChoice)
{
    // Techniques tell themselves apart by their pass counts.
    auto make = [](std::vector<std::pair<std::string, unsigned>> list) {
        Chunk c = OneTechnique({});
        c.techniques.clear();
        for (auto& [name, passes] : list)
            c.techniques.push_back(
                {name, 0x0101, 0x0101, std::vector<Pass>(passes, SimpleBinaryPass())});
        return c;
    };
    // Level 3 asks for "high", 2 for "medium" and 1 for "low"; passes is the pass count of the
    // technique that should win, so level 2 over the full list expects 2.
    struct Case
    {
        unsigned level;
        std::vector<std::pair<std::string, unsigned>> techniques;
        unsigned passes;
    } cases[] = {
        {2, {{"high", 1}, {"medium", 2}, {"low", 3}}, 2},
        {3, {{"high", 1}, {"medium", 2}, {"low", 3}}, 1},
        {1, {{"high", 1}, {"medium", 2}, {"low", 3}}, 3},
        {1, {{"high", 1}, {"medium", 2}}, 2}, // none by name: the last fitting
        {3, {{"xtra", 4}, {"high", 1}}, 4},   // another letter: taken at once
    };
    uint32_t id = 20;
    for (const Case& c : cases) {
        m_context->techniqueLevel = c.level;
        DxShader* shader = Get(id, make(c.techniques));
        EXPECT_EQ(shader->GetPassCount(), c.passes) << id;
        EXPECT_TRUE(shader->IsUsable());
        ++id;
    }
    // Level 0: no technique; the stage shader draws the material.
    m_context->techniqueLevel = 0;
    L().passes[id] = {SimplePass(0)};
    DxShader* fallback = Get(id, make({{"high", 1}}));
    EXPECT_EQ(fallback->GetPassCount(), 1u);
    uint32_t dataId = 0, lighting = 0;
    unsigned count = 0;
    const uint32_t* texGen = nullptr;
    fallback->GetPassInfo(0, &dataId, &lighting, &count, &texGen);
    // The pass count cannot tell the two apart here, as "high" has one pass too. Its pass has no
    // texGen entries though and would report 0.
    EXPECT_EQ(count, 1u); // the stage shader's one texture stage
}

TEST_F(Dx9BinaryShader, TechniquesAboveTheDeviceAreSkipped)
{
    Chunk c = OneTechnique({SimpleBinaryPass()});
    // Pixel version 2.0 is above the 1.4 set in SetUp, so "high" drops out and the two-pass
    // "medium", exactly at the limit, is taken.
    c.techniques[0].psVersion = 0x0200;
    c.techniques.push_back({"medium", 0x0104, 0x0101, {SimpleBinaryPass(), SimpleBinaryPass()}});
    EXPECT_EQ(Get(1, c)->GetPassCount(), 2u);
}

TEST_F(Dx9BinaryShader, PassRecords)
{
    // The low part of a source word indexes this table and bit 0x100 is carried over: 0x102
    // becomes 12 | 0x100.
    L().coordTable = {10, 11, 12, 13};
    // Belongs to shader id 1. It adds bit 0x10 to the lighting word of the pass, turning 0x3 into
    // 0x13.
    L().shaderFlags[1] = 0x1000;
    Pass p = SimpleBinaryPass();
    p.texGen = {0x100 | 1, DX_TEXGEN_BLANK};
    p.sources = {0x102, 0x105};
    p.lighting = 0x3;
    p.flags = 0x2;
    Pass q = SimpleBinaryPass();
    q.vertexShader = 2; // the shader count: a generated vertex shader
    DxShader* shader = Get(1, OneTechnique({p, q}));
    ASSERT_EQ(shader->GetPassCount(), 2u);
    uint32_t dataId = 0, lighting = 0;
    unsigned count = 0;
    const uint32_t* texGen = nullptr;
    shader->GetPassInfo(0, &dataId, &lighting, &count, &texGen);
    EXPECT_EQ(dataId, DX_NO_DATA_ID);
    EXPECT_EQ(lighting, 0x13u); // halved colours from the material flags
    EXPECT_EQ(count, 2u);
    shader->GetPassInfo(1, &dataId, &lighting, &count, &texGen);
    EXPECT_EQ(dataId, DX_NO_DATA_ID);

    DxPassOut out = {};
    Calls calls = Apply(1, 0, &out);
    EXPECT_EQ(out.transforms[0], 12u | 0x100);
    // A blank entry comes through as it is. Its source 0x105, which points past the four table
    // entries, leaves no trace.
    EXPECT_EQ(out.transforms[1], DX_TEXGEN_BLANK);
    EXPECT_EQ(out.samplerCount, 1u);
    EXPECT_EQ(out.samplerLayers[0], 0);
    EXPECT_TRUE(Has(calls, "SetRenderState(27, 1)"));
    EXPECT_TRUE(Has(calls, "SetRenderState(22, 2)"));            // pass flag bit 1: clockwise
    EXPECT_TRUE(Has(calls, "SetTextureStageState(0, 24, 256)")); // four components
    EXPECT_TRUE(Has(calls, "SetSamplerState(0, 1, 3)"));
    // rfind with position 0 matches only at the start of the line, so this counts the lines that
    // begin with SetPixelShader.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const std::string& c) { return c.rfind("SetPixelShader(", 0) == 0; }),
        1);
    // Applied again: nothing reaches the device.
    Calls again = Apply(1, 0);
    EXPECT_TRUE(again.empty());
}

TEST_F(Dx9BinaryShader, OwnVertexShaderAndItsLayout)
{
    Pass p = SimpleBinaryPass();
    p.vertexShader = 1;
    DxShader* shader = Get(1, OneTechnique({p}));
    uint32_t dataId = 0, lighting = 0;
    unsigned count = 0;
    const uint32_t* texGen = nullptr;
    shader->GetPassInfo(0, &dataId, &lighting, &count, &texGen);
    ASSERT_NE(dataId, DX_NO_DATA_ID);
    const TArray<uint32_t>* layout = nullptr;
    EXPECT_NE(IDxShaderCacheGetVertexShader(m_context->shaderCache, &layout, dataId, 0x55, 0x12, 1,
                                            texGen, 0),
              nullptr);
    ASSERT_EQ(layout->Count(), 2u);
    // The layout is pairs of slot and register word. The name grWorldViewProj has become an engine
    // slot, and the register word is the one from the record.
    EXPECT_EQ((*layout)[0], uint32_t(DX_SLOT_WORLD_VIEW_PROJ));
    EXPECT_EQ((*layout)[1], 4u | 4u << 16);
}

TEST_F(Dx9BinaryShader, AnisotropicUpgradeJudgesEachSampler)
{
    L().Set(L().mode, GR_METRIC_TEXTURE_FILTER, 1);
    L().Set(L().mode, GR_METRIC_CAPS, 0x8);
    Chunk c = OneTechnique({});
    // Block 1 sets state 6, D3DSAMP_MINFILTER, to 1, which is point filtering. Block 0 says
    // nothing about filters and stays open to the upgrade.
    c.blocks = {{0, {1u << 1, 3}}, {1, {1u << 6, 1}}};
    Pass p = SimpleBinaryPass();
    // Samplers 0 and 2 share block 0, so the upgrade must show on both while sampler 1 between
    // them keeps its filter.
    p.samplers = {0, 1, 0};
    c.techniques[0].passes = {p};
    Get(1, c);
    Calls calls = Apply(1);
    // State 6 set to 3 is anisotropic minification, 7 set to 2 linear mip filtering, and 10 the
    // maximum anisotropy of 16.
    for (const char* line :
         {"SetSamplerState(0, 1, 3)", "SetSamplerState(0, 6, 3)", "SetSamplerState(0, 7, 2)",
          "SetSamplerState(0, 10, 16)", "SetSamplerState(2, 6, 3)", "SetSamplerState(2, 10, 16)"})
        EXPECT_TRUE(Has(calls, line)) << line;
    // Sampler 1 asked for point filtering: left alone.
    EXPECT_FALSE(Has(calls, "SetSamplerState(1, 10, 16)"));
    EXPECT_FALSE(Has(calls, "SetSamplerState(1, 7, 2)"));
}

// The graphics layer's program writer lays out a technique of several
// passes: each pass with its own programs, samplers over its own material
// layers and its coordinate sets; a program two passes share is one record.
TEST_F(Dx9BinaryShader, WrittenPassesKeepTheirProgramsAndSamplers)
{
    L().coordTable = {10, 11, 12, 13};
    GrProg::Program pixelA{PS_A, {}}, vertexA{VS_A, {{0, 4, "grWorldViewProj"}}},
        vertexB{VS_B, {{0, 4, "grWorldViewProj"}}};
    GrProg::MaterialDesc m;
    m.pixelModel = m.vertexModel = 0x0101;
    m.textures = 4;
    m.samplerStates = {1u << 1, 3};
    // Three entries for four textures: texture 3 has none of its own and takes the shared
    // samplerStates.
    m.textureSamplerStates = {{1u << 1, 3}, {1u << 2, 3}, {1u << 1, 1}};
    GrProg::PassDesc first;
    first.pixel = &pixelA;
    first.vertex = &vertexA;
    first.samplers = {0, 1};
    first.texGen = {0x10000, 0x10000};
    first.texSources = {3, 1 | 0x100};
    first.renderStates = {1u << 27, 0, 1};
    // Copies the pointer to pixelA as well, so both passes name the same pixel program and it ends
    // up as one record.
    GrProg::PassDesc second = first;
    second.vertex = &vertexB;
    second.samplers = {2, 3};
    second.texSources = {0};
    second.texGen = {0x10000};
    m.passes = {first, second};
    L().chunks[1] = GrProg::ShaderChunk(m);
    DxShader* shader = IDxShaderGet(m_context, 1);
    ASSERT_TRUE(shader->IsUsable());
    ASSERT_EQ(shader->GetPassCount(), 2u);
    EXPECT_EQ(IDxShaderCacheDataCount(m_context->shaderCache), 3u); // one pixel, two vertex
    uint32_t ids[2] = {}, lighting = 0;
    unsigned count = 0;
    const uint32_t* texGen = nullptr;
    shader->GetPassInfo(0, &ids[0], &lighting, &count, &texGen);
    EXPECT_EQ(count, 2u);
    shader->GetPassInfo(1, &ids[1], &lighting, &count, &texGen);
    EXPECT_EQ(count, 1u);
    EXPECT_NE(ids[0], DX_NO_DATA_ID);
    EXPECT_NE(ids[1], DX_NO_DATA_ID);
    EXPECT_NE(ids[0], ids[1]);
    DxPassOut out = {};
    Calls calls = Apply(1, 0, &out);
    ASSERT_EQ(out.samplerCount, 2u);
    EXPECT_EQ(out.samplerLayers[1], 1);
    EXPECT_EQ(out.transforms[0], 13u);
    EXPECT_EQ(out.transforms[1], 11u | 0x100);
    EXPECT_TRUE(Has(calls, "SetSamplerState(1, 2, 3)")); // texture 1's own states
    out = {};
    calls = Apply(1, 1, &out);
    ASSERT_EQ(out.samplerCount, 2u);
    EXPECT_EQ(out.samplerLayers[0], 2);
    EXPECT_EQ(out.samplerLayers[1], 3);
    EXPECT_EQ(out.transforms[0], 10u);
    // Sampler 0 now shows texture 2, whose own states ask for wrap (1) where texture 0 had left
    // clamp (3).
    EXPECT_TRUE(Has(calls, "SetSamplerState(0, 1, 1)"));
    EXPECT_TRUE(Has(calls, "SetSamplerState(1, 1, 3)")); // the shared states
}

TEST_F(Dx9BinaryShader, FogColourFlags)
{
    Get(1, OneTechnique({SimpleBinaryPass(0x100)}));
    EXPECT_FALSE(Has(Apply(1), "SetRenderState(34, 4286545791)"));
    // The command carries 0xFF000000, yet pass flag 0x100 makes the mid grey below reach
    // D3DRS_FOGCOLOR (34). Before fog is set, the same pass sends no such colour.
    DdiCmdSetFog fog = {{sizeof(DdiCmdSetFog), DDI_CMD_SET_FOG}, 0xFF000000, 1.0f, 9.0f, 0};
    EXPECT_EQ(Run1(1, fog), DDI_RESULT_OK);
    EXPECT_TRUE(Has(Apply(1), "SetRenderState(34, 4286545791)")); // 0xFF7F7F7F
}

TEST_F(Dx9BinaryShader, EqualRecordsAreShared)
{
    Get(1, OneTechnique({SimpleBinaryPass()}));
    Get(2, OneTechnique({SimpleBinaryPass()}));
    // One and not two: the chunk also holds a vertex program, but no pass refers to it.
    EXPECT_EQ(IDxShaderCacheDataCount(m_context->shaderCache), 1u);
    EXPECT_EQ(D3d9Record::CountCalls("CreatePixelShader"), 1u);
    DdiCmdFreeId free = {{sizeof(DdiCmdFreeId), DDI_CMD_FREE_ID}, DDI_ID_SHADER, 1};
    EXPECT_EQ(Run1(1, free), DDI_RESULT_OK);
    EXPECT_EQ(IDxShaderCacheDataCount(m_context->shaderCache), 1u);
    // Shader 1 is gone by now, so this shows that the shared record still serves the shader that
    // is left.
    Apply(2);
    free.id = 2;
    EXPECT_EQ(Run1(1, free), DDI_RESULT_OK);
    EXPECT_EQ(IDxShaderCacheDataCount(m_context->shaderCache), 0u);
    // The freed id is the next one handed out.
    Chunk other = OneTechnique({SimpleBinaryPass()});
    // Token 3 is the source of the mov. Reading t1 in place of t0 makes the record differ from the
    // earlier one.
    other.shaders[0].tokens[3] = 0xB0E40001;
    Get(3, other);
    EXPECT_EQ(IDxShaderCacheDataCount(m_context->shaderCache), 1u);
}

TEST_F(Dx9BinaryShader, RefusedProgramsFallBackToTheStageShader)
{
    // Two stage passes against the chunk's single pass, so a pass count of 2 can only come from
    // the fallback.
    L().passes[1] = {SimplePass(0), SimplePass(3)};
    // Refuses pixel programs by the high half of their version word and lets vertex programs
    // through.
    D3d9Record::SetShaderCheck([](const uint32_t* tokens) {
        return (tokens[0] >> 16) == 0xFFFF ? D3D9_ERR_INVALID_CALL : D3D9_OK;
    });
    DxShader* shader = Get(1, OneTechnique({SimpleBinaryPass()}));
    EXPECT_EQ(shader->GetPassCount(), 2u);
    EXPECT_EQ(IDxShaderCacheDataCount(m_context->shaderCache), 0u);
    // This class's TearDown does not remove the check, so the test does it.
    D3d9Record::SetShaderCheck(nullptr);
}

TEST_F(Dx9BinaryShader, MissingMaterialConstantsAreZerosAndReported)
{
    Chunk c = OneTechnique({SimpleBinaryPass()});
    // One register each: c2 for a material constant the device does not have yet and c3 for the
    // model colour, which the engine supplies.
    c.shaders[0].consts = {{2 | 1 << 16, "matGlow"}, {3 | 1 << 16, "grModelColor"}};
    L().chunks[7] = Writer().Write(c);
    AddGeoset(1, GR_FVF_POSITION, 3, {0, 1, 2});
    Buffer body;
    DxCmdDrawItem item = GeosetItem(1);
    // Opaque green, which is why the second component of c3 is expected to be 1.
    item.color = 0xFF00FF00;
    body.Add(ShaderCmd(7)).Add(MaterialCmd(9)).Add(item);
    Buffer batch;
    batch.Add(BatchCmd(body.Size())).AddBytes(body.Data(), body.Size());
    EXPECT_EQ(Exec(1, batch), DDI_RESULT_OK);
    ASSERT_EQ(L().reports.size(), 1u);
    EXPECT_EQ(L().reports[0], "Shader constant 0 (\"matGlow\") has not been set (model=0x0.");
    EXPECT_EQ(m_context->psConstants[2][0], 0.0f);
    EXPECT_EQ(m_context->psConstants[3][1], 1.0f);

    // With the constant on the device it is uploaded.
    L().deviceConstants = {0.5f, 0.25f, 0, 1};
    EXPECT_EQ(Exec(1, batch), DDI_RESULT_OK);
    EXPECT_EQ(m_context->psConstants[2][0], 0.5f);
    // Still the one report from the first run; the second run found the constant and added none.
    EXPECT_EQ(L().reports.size(), 1u);
}

// Every word of a valid chunk replaced by hostile values, and every length
// of it: each is either a usable technique or the stage shader, never a
// crash or a read outside the chunk.
TEST_F(Dx9BinaryShader, DamagedChunksNeverCrash)
{
    Chunk c = OneTechnique({SimpleBinaryPass(), SimpleBinaryPass()});
    c.techniques[0].passes[0].vertexShader = 1;
    c.techniques[0].passes[0].texGen = {0x100, 0x0};
    c.techniques[0].passes[0].sources = {0, 1};
    c.shaders[0].consts = {{0 | 1 << 16, "matA"}};
    const std::vector<uint32_t> good = Writer().Write(c);
    // The values aim at counts and offsets alike: 0xFFFFFFFC is -4, an offset to the word before
    // its own field, 0x7FFFFFFF and 0x80000000 are the signed extremes, and the last is the
    // chunk's full length in bytes.
    const uint32_t hostile[] = {0,
                                1,
                                3,
                                4,
                                0xFFFFFFFC,
                                0x7FFFFFFF,
                                0x80000000,
                                0xFFFFFFFF,
                                0x0000FFFF,
                                0x1000,
                                uint32_t(good.size() * 4)};
    uint32_t id = 100;
    unsigned usable = 0, fallback = 0;
    auto check = [&](std::vector<uint32_t> words) {
        L().chunks[id] = std::move(words);
        // Gives each damaged chunk a stage shader of one pass to fall back on, against the two
        // passes of the chunk's technique.
        L().passes[id] = {SimplePass(0)};
        DxShader* shader = IDxShaderGet(m_context, id);
        ASSERT_TRUE(shader->IsUsable());
        bool last = false;
        for (unsigned pass = 0; pass < shader->GetPassCount(); ++pass) {
            DxPassOut out = {};
            EXPECT_EQ(IDxShaderApplyPass(m_context, id, pass, &out, &last), 1u);
        }
        // Two passes mean the technique was still accepted despite the damage; the stage shader
        // would have one.
        if (L().chunks[id].size() > 1 && shader->GetPassCount() == 2)
            ++usable;
        else
            ++fallback;
        // Frees the shader after each variant, so that the record count at the end shows whether a
        // refused chunk left anything behind.
        IDxShaderFree(m_context, id);
        ++id;
    };
    // Starts at 1, leaving the leading "DX9S" word intact so that the damage lies behind it.
    for (size_t word = 1; word < good.size(); ++word)
        for (uint32_t value : hostile) {
            std::vector<uint32_t> bad = good;
            bad[word] = value;
            check(bad);
        }
    // Shorter size fields than the chunk needs.
    for (uint32_t size = 0; size + 8 < good.size() * 4; size += 4) {
        std::vector<uint32_t> bad = good;
        bad[1] = size;
        check(bad);
    }
    // Both outcomes have to occur, or the sweep would have exercised just one of the two paths.
    EXPECT_GT(usable, 0u);
    EXPECT_GT(fallback, 0u);
    EXPECT_EQ(IDxShaderCacheDataCount(m_context->shaderCache), 0u);
}

} // namespace

namespace {

// Generation entries and lighting options of a pass come from content:
// every entry the checks let through builds a program.
TEST(Dx9BinaryContent, CheckedGenerationEntriesAlwaysBuild)
{
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so each run repeats the same sequence.
    // The low bits of such a generator have short periods and are shifted out, leaving 24 bits.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const uint32_t formats[] = {
        0x2, 0x12, 0x52, 0x112, 0x252, 0x6 | 0x8000 | 0x10 | 0x100, 0x12 | 0x70000 | 0x200};
    TArray<uint32_t> tokens, layout;
    for (unsigned i = 0; i < 3000; ++i) {
        uint32_t entries[7];
        // At most 7, which is the size of entries.
        unsigned count = next() % 8;
        for (unsigned k = 0; k < count; ++k) {
            uint32_t e = next() & 0x7FFFF;
            // Values 14 and 15 in the low four bits are replaced by 0: 0x2E becomes 0x20.
            if ((e & 0xF) > 13)
                e &= ~0xFu;
            entries[k] = next() % 9 ? e : DX_TEXGEN_BLANK;
        }
        // Five flag bits from bit 8, a haze mode of 0 to 2 in bits 6 and 7, and two light counts
        // of 0 to 7 in the low six bits.
        uint32_t lighting = (next() & 0x1F) << 8 | (next() % 3) << 6 | (next() & 0x3F);
        uint32_t fvf = formats[next() % arrsize(formats)];
        tokens.SetCount(0);
        layout.SetCount(0);
        IDxShaderGenBuild(&tokens, &layout, lighting, fvf, count, entries, 8);
    }
}

} // namespace

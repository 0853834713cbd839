// Draw batches: the draw list's order, passes run by run, the cached states
// and constants, lights and the recorded trace of a whole frame.
#include <algorithm>

#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

// One string per recorded device call, in the order the calls were made.
typedef std::vector<std::string> Calls;

// Fixture for tests that need a device. A test calls Context() first, runs commands, then reads
// what reached the device through Take(). m_context stays null in a test that never asks for a
// device.
class Dx9Draw : public Fixture
{
  protected:
    // The device goes before the base fixture is torn down, and just when Context() has made one.
    void TearDown() override
    {
        if (m_context)
            DestroyDevice();
        Fixture::TearDown();
    }
    // Creating the device records calls of its own. They are cleared here so that a test's trace
    // starts with its first command.
    DxContext* Context()
    {
        m_context = MakeDevice();
        D3d9Record::ClearCalls();
        return m_context;
    }
    // A batch of items, each with its shader and material record when they
    // change.
    struct Item
    {
        uint32_t shader;
        uint32_t material;
        DxCmdDrawItem item;
    };
    // Builds a complete batch: a header, then the records. A shader or material record is written
    // when the id differs from the previous item's, so {7, 9}, {7, 9}, {8, 9} gives shader 7,
    // material 9, two items, shader 8 and the third item. The material isn't repeated after a
    // shader change.
    static Buffer Batch(const std::vector<Item>& items, uint32_t ambient = 0)
    {
        Buffer body;
        // Starting from the invalid id makes the first item write both its shader and its material
        // record.
        uint32_t shader = DDI_INVALID_ID, material = DDI_INVALID_ID;
        for (const Item& i : items) {
            if (i.shader != shader)
                body.Add(ShaderCmd(i.shader));
            if (i.material != material)
                body.Add(MaterialCmd(i.material));
            shader = i.shader;
            material = i.material;
            body.Add(i.item);
        }
        // The header carries the size of the records, so the body has to be finished before the
        // header can be made.
        DdiCmdDrawBatch header = BatchCmd(body.Size());
        header.lightSlots = ambient;
        Buffer batch;
        batch.Add(header).AddBytes(body.Data(), body.Size());
        return batch;
    }
    // Returns the recorded calls that start with the prefix; the empty default matches any call.
    // The whole record is then cleared, including calls that didn't match, so a second Take() sees
    // just what was recorded after the first.
    static Calls Take(const std::string& prefix = "")
    {
        Calls calls;
        for (const std::string& c : D3d9Record::Calls())
            if (c.rfind(prefix, 0) == 0)
                calls.push_back(c);
        D3d9Record::ClearCalls();
        return calls;
    }
    DxContext* m_context = nullptr;
};

// Pointers vary from run to run: they read as "P" in a trace.
Calls Normalise(const Calls& calls)
{
    Calls out;
    for (std::string c : calls) {
        size_t at;
        // Hex numbers starting with 0x6 are taken for pointers; flags such as 0x2 and the colour
        // 0xff102030 stay readable. The replacement text contains no 0x6, so the search moves on
        // to the next pointer and the loop ends.
        while ((at = c.find("0x6")) != std::string::npos) {
            size_t end = at + 2;
            while (end < c.size() && isxdigit(static_cast<unsigned char>(c[end])))
                ++end;
            c.replace(at, end - at, "P");
        }
        // rfind(name, 0) returns 0, which is false, when the call starts with that name. A call is
        // therefore kept if it starts with none of the four: filling and creating buffers is left
        // out of the trace.
        if (c.rfind("Lock", 0) && c.rfind("Unlock", 0) && c.rfind("CreateVertexBuffer", 0) &&
            c.rfind("CreateIndexBuffer", 0))
            out.push_back(c);
    }
    return out;
}

// Clear, a batch of three items of one geoset format with a two-pass
// shader (the second pass adds), present: each pass draws the three items,
// and only changed states reach the device.
TEST_F(Dx9Draw, FrameTrace)
{
    DxContext* context = Context();
    L().passes[7] = {SimplePass(0), SimplePass(3)};
    L().materials[9] = {40};
    L().textures[40] = Texture{};
    // Three geosets of one format, each with three vertices and three indices, end up in shared
    // buffers. In the trace the base vertex and the start index go 0, 3, 6 with a single
    // SetStreamSource and SetIndices for both passes.
    for (uint32_t g = 1; g <= 3; ++g)
        AddGeoset(g, GR_FVF_POSITION, 3, {0, 1, 2});
    Buffer frame;
    frame.Add(ClearCmd());
    Buffer batch = Batch({{7, 9, GeosetItem(1)}, {7, 9, GeosetItem(2)}, {7, 9, GeosetItem(3)}});
    frame.AddBytes(batch.Data(), batch.Size());
    frame.Add(PresentCmd());
    EXPECT_EQ(Exec(1, frame), DDI_RESULT_OK);
    // The numbers are those of Direct3D 9: render state 22 is the cull mode, 55 the stencil pass
    // operation, 168 the colour write mask, 20 the destination blend, 27 alpha blending and 23 the
    // depth function. A draw lists primitive type, base vertex, lowest index, vertex count, start
    // index and triangle count. A constant upload shows the first register, the first float and
    // the number of vectors. The bindings are released before EndScene.
    const Calls expected = {
        "BeginScene()",
        "Clear(0x3, 0xff102030)",
        // Pass 0: stage 0 modulates the texture with the current alpha,
        // the final stage culls nothing and replaces stencil.
        "SetTextureStageState(0, 4, 4)",
        "SetTextureStageState(0, 5, 1)",
        "SetSamplerState(0, 5, 2)",
        "SetSamplerState(0, 6, 2)",
        "SetSamplerState(0, 7, 1)",
        "SetRenderState(22, 1)",
        "SetRenderState(55, 3)",
        "CreateTexture(4, 4, 1, 0x0, 0x2, 1)",
        "SetTexture(0, P)",
        "CreateVertexShader(18)",
        "SetVertexShader(P)",
        "SetFVF(0x2)",
        "SetRenderState(168, 15)",
        "SetVertexShaderConstantF(0, 1, 4)",
        "SetStreamSource(0, P, 0, 12)",
        "SetIndices(P)",
        "DrawIndexedPrimitive(4, 0, 0, 3, 0, 1)",
        "DrawIndexedPrimitive(4, 3, 0, 3, 3, 1)",
        "DrawIndexedPrimitive(4, 6, 0, 3, 6, 1)",
        // Pass 1 over the same run: additive blending, depth test EQUAL.
        "SetRenderState(20, 2)",
        "SetRenderState(27, 1)",
        "SetRenderState(23, 3)",
        "DrawIndexedPrimitive(4, 0, 0, 3, 0, 1)",
        "DrawIndexedPrimitive(4, 3, 0, 3, 3, 1)",
        "DrawIndexedPrimitive(4, 6, 0, 3, 6, 1)",
        "SetStreamSource(0, (nil), 0, 0)",
        "SetIndices((nil))",
        "SetTexture(0, (nil))",
        "SetVertexShader((nil))",
        "EndScene()",
        "Present()",
        "InputSwapBuffers()",
    };
    EXPECT_EQ(Normalise(Take()), expected);
    // Three items times two passes.
    EXPECT_EQ(L().counters[GR_COUNTER_DRAW_CALLS], 6u);
    // Materials and passes are counted once for the run of three items, not once per item: one
    // material, two passes.
    EXPECT_EQ(L().counters[GR_COUNTER_MATERIALS], 1u);
    EXPECT_EQ(L().counters[GR_COUNTER_MATERIAL_PASSES], 2u);
    EXPECT_EQ(context->drawInBatch, 0u);

    // The same frame again: the states, shader and texture are in place.
    EXPECT_EQ(Exec(1, frame), DDI_RESULT_OK);
    // The end of the first frame released the stream, indices, texture and vertex shader, so
    // binding calls may come again and aren't in the list. What must not come again is the
    // creation of resources and the states that already hold their value.
    Calls again = Normalise(Take());
    for (const char* prefix : {"SetTextureStageState", "SetSamplerState", "CreateTexture",
                               "CreateVertexShader", "SetRenderState(168", "SetRenderState(28"})
        EXPECT_EQ(std::count_if(again.begin(), again.end(),
                                [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }),
                  0)
            << prefix;
    EXPECT_EQ(std::count_if(again.begin(), again.end(),
                            [](const std::string& c) { return c.rfind("DrawIndexed", 0) == 0; }),
              6);
}

// Items are identified by their index counts (3, 6, 9, ... indices).
std::vector<unsigned> DrawnTriangleCounts(const Calls& calls)
{
    std::vector<unsigned> out;
    for (const std::string& c : calls) {
        // The last argument of a draw is its triangle count. A call of another kind doesn't fill
        // the six fields and is passed over.
        unsigned type, base, min, count, start, tris;
        if (sscanf(c.c_str(), "DrawIndexedPrimitive(%u, %u, %u, %u, %u, %u)", &type, &base, &min,
                   &count, &start, &tris) == 6)
            out.push_back(tris);
    }
    return out;
}

// Repeats one triangle n times. A geoset made with Triangles(5) is drawn as 5 triangles, which
// lets a test recognise it in the trace while using just three vertices.
std::vector<uint16_t> Triangles(unsigned n)
{
    std::vector<uint16_t> indices;
    for (unsigned i = 0; i < n; ++i)
        indices.insert(indices.end(), {0, 1, 2});
    return indices;
}

// Items are drawn chain by chain within an order group, and order groups in ascending order.
// Geosets 1 to 7 have as many triangles as their number, so the expected list can be read as
// geoset numbers: chain A draws 1 and 3, B draws 2 and 7, C draws 4, and the last chain draws 5
// and 6.
TEST_F(Dx9Draw, ItemsGroupByFormatWithinOrderGroups)
{
    Context();
    L().passes[7] = {SimplePass(0)};
    // Five different formats, one more than there are chains, so that two of them have to share.
    const uint32_t formats[5] = {
        GR_FVF_POSITION, GR_FVF_POSITION | GR_FVF_NORMAL, GR_FVF_POSITION | GR_FVF_DIFFUSE,
        GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE, GR_FVF_POSITION | 0x100};
    // Group 0: formats A B A C D E B; group 1: format E then A.
    const unsigned order[7] = {0, 1, 0, 2, 3, 4, 1};
    std::vector<Item> items;
    for (unsigned i = 0; i < 7; ++i) {
        AddGeoset(i + 1, formats[order[i]], 3, Triangles(i + 1));
        items.push_back({7, 9, GeosetItem(i + 1)});
    }
    AddGeoset(20, formats[4], 3, Triangles(20));
    AddGeoset(21, formats[0], 3, Triangles(21));
    // In group 1 format E comes before A. The expected 20, 21 shows that the chains are handed out
    // anew for each group: had A kept the first chain from group 0, 21 would come first.
    DxCmdDrawItem late = GeosetItem(20), later = GeosetItem(21);
    late.orderGroup = later.orderGroup = 1;
    items.push_back({7, 9, late});
    items.push_back({7, 9, later});
    EXPECT_EQ(Exec(1, Batch(items)), DDI_RESULT_OK);
    // Chains 0-2 take A, B, C; D and E share chain 3 in batch order.
    EXPECT_EQ(DrawnTriangleCounts(Take()), (std::vector<unsigned>{1, 3, 2, 7, 4, 5, 6, 20, 21}));
}

// A run is a stretch of items with the same shader. Both passes of shader 7 go over items 1 and 2
// before shader 8 draws item 3, hence 1, 2, 1, 2, 3 and not 1, 1, 2, 2, 3.
TEST_F(Dx9Draw, TwoPassShaderDrawsRunByRun)
{
    DxContext* context = Context();
    L().passes[7] = {SimplePass(0), SimplePass(3)};
    L().passes[8] = {SimplePass(0)};
    for (uint32_t g = 1; g <= 3; ++g)
        AddGeoset(g, GR_FVF_POSITION, 3, Triangles(g));
    DxCmdDrawItem keep = GeosetItem(2, 0x40);
    EXPECT_EQ(Exec(1, Batch({{7, 9, GeosetItem(1)}, {7, 9, keep}, {8, 9, GeosetItem(3)}})),
              DDI_RESULT_OK);
    Calls calls = Take();
    EXPECT_EQ(DrawnTriangleCounts(calls), (std::vector<unsigned>{1, 2, 1, 2, 3}));
    // The second pass tests EQUAL but the item flagged 0x40 keeps LESSEQUAL.
    Calls depth;
    // Cutting each call three characters after the bracket leaves "SetRenderState(23," and
    // "DrawIndexedPrimitive(4, ". The values are gone; what is compared is where the depth
    // function changes between draws.
    for (const std::string& c : calls)
        if (c.rfind("SetRenderState(23,", 0) == 0 || c.rfind("DrawIndexed", 0) == 0)
            depth.push_back(c.substr(0, c.find('(') + 4));
    const std::string draw = "DrawIndexedPrimitive(4, ", zfunc = "SetRenderState(23,";
    // Pass 0 draws items 1 and 2 without a change. Pass 1 switches to EQUAL for item 1 and back to
    // LESSEQUAL for item 2, and item 3 finds LESSEQUAL already in place.
    EXPECT_EQ(depth, (Calls{draw, draw, zfunc, draw, zfunc, draw, draw}));
    // 4 is D3DCMP_LESSEQUAL.
    EXPECT_EQ(context->drawState.depthFunc, 4u);
}

// Covers how a light command is stored, how an item's mask picks lights, and that a geoset with
// its own vertex colours gets none.
TEST_F(Dx9Draw, LightsOfTheMask)
{
    DxContext* context = Context();
    // A stage that reads the vertex colour: the vertex shader lights.
    L().passes[7] = {{Stage(1, 13, 13, 0x20, 0, 0), Stage(0, 0, 0)}};
    for (uint32_t slot = 0; slot < 12; ++slot) {
        DxCmdSetLight light = {};
        light.hdr = {sizeof(light), DDI_CMD_SET_LIGHT};
        light.slot = slot;
        light.type = slot == 11 ? GR_LIGHT_OMNI : GR_LIGHT_DIRECTIONAL;
        light.diffuse[0] = 0.5f; // blue
        light.ambient[2] = 1.0f; // red
        light.range = 64.0f;
        EXPECT_EQ(Run1(1, light), DDI_RESULT_OK);
    }
    // The command holds colours in the order blue, green, red and the context in the order red,
    // green, blue, so element 0 arrives as element 2.
    EXPECT_EQ(context->lights[3].diffuse[2], 0.5f);
    // A range of 64 is stored as 0.5, not as 1/64.
    EXPECT_EQ(context->lights[3].invRange, 0.5f);
    AddGeoset(1, GR_FVF_POSITION | GR_FVF_NORMAL, 3, Triangles(1));
    AddGeoset(2, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE, 3, Triangles(1));
    DxCmdDrawItem item = GeosetItem(1);
    // Slots 0 to 9 and slot 11; slot 10 is set as a light but not asked for.
    item.lightMask = 0x3FF | 1u << 11; // ten directional lights and a point light
    Buffer body;
    // The batch is put together by hand because Batch() makes its shader records without flags.
    body.Add(ShaderCmd(7, 0x80000)).Add(MaterialCmd(9)).Add(item);
    DdiCmdDrawBatch header = BatchCmd(body.Size());
    Buffer batch;
    batch.Add(header).AddBytes(body.Data(), body.Size());
    EXPECT_EQ(Exec(1, batch), DDI_RESULT_OK);
    // A reference, so the checks after the second batch read the state which that batch left
    // behind.
    const DxDrawState& ds = context->drawState;
    // Ten directional lights are asked for and eight are kept. Slots are taken from the highest
    // down: 9 comes first, 2 is the eighth, and slots 0 and 1 drop out.
    EXPECT_EQ(ds.dirCount, 8u);
    EXPECT_EQ(ds.dirSlots[0], 9u);
    EXPECT_EQ(ds.dirSlots[7], 2u);
    EXPECT_EQ(ds.pointCount, 1u);
    // Each light has a red ambient of 1. The sum covers the eleven lights of the mask, including
    // the two directional ones that were dropped and the point light.
    EXPECT_EQ(ds.ambient[0], 11.0f);
    // The low 16 bits of a slot's entry are the register number, which is why it is masked before
    // it indexes the constants. The invalid id means the shader has no use for the slot.
    uint32_t ambient = ds.registers[DX_SLOT_LIGHT_AMBIENT];
    ASSERT_NE(ambient, DDI_INVALID_ID);
    EXPECT_EQ(context->vsConstants[ambient & 0xFFFF][0], 11.0f);

    // Vertex colours: no lights at all.
    Buffer body2;
    // Geoset 2 differs by its vertex colours. Shader, material and light mask stay the same, so
    // the missing lights are due to the format.
    item.geometryId = 2;
    body2.Add(ShaderCmd(7, 0x80000)).Add(MaterialCmd(9)).Add(item);
    Buffer batch2;
    batch2.Add(BatchCmd(body2.Size())).AddBytes(body2.Data(), body2.Size());
    EXPECT_EQ(Exec(1, batch2), DDI_RESULT_OK);
    EXPECT_EQ(ds.dirCount, 0u);
    EXPECT_EQ(ds.pointCount, 0u);
    EXPECT_EQ(ds.registers[DX_SLOT_LIGHT_AMBIENT], DDI_INVALID_ID);
}

TEST_F(Dx9Draw, OneClipPlaneRidesOnTheProjectionWithoutUserPlanes)
{
    DxContext* context = Context();
    context->adapter.compatFlags |= COMPAT_NO_CLIP_PLANES;
    L().passes[7] = {SimplePass(0)};
    AddGeoset(1, GR_FVF_POSITION, 3, Triangles(1));
    // The plane's floats follow the command directly. The size in the header is that of the whole
    // struct, so the plane counts as part of the record; the command's last field is the number of
    // planes.
    struct
    {
        DdiCmdSetClipRects cmd;
        float plane[4];
    } clip = {{{sizeof(clip), DDI_CMD_SET_CLIP_RECTS}, 1, 1}, {0, 0, 1, -5}};
    EXPECT_EQ(Run1(1, clip), DDI_RESULT_OK);
    EXPECT_EQ(context->clipPlanes, 1u);
    EXPECT_EQ(D3d9Record::CountCalls("SetClipPlane"), 0u);
    EXPECT_EQ(Exec(1, Batch({{7, 9, GeosetItem(1)}})), DDI_RESULT_OK);
    // Identity view and projection: the plane becomes the depth column.
    const float* column = &context->drawState.projection[0][2];
    EXPECT_EQ(column[0], 0.0f);
    EXPECT_EQ(column[4], 0.0f);
    EXPECT_EQ(column[8], 1.0f);
    EXPECT_EQ(column[12], -5.0f);
}

TEST_F(Dx9Draw, UserClipPlanesFollowTheView)
{
    DxContext* context = Context();
    context->adapter.compatFlags &= ~COMPAT_NO_CLIP_PLANES;
    L().passes[7] = {SimplePass(0)};
    AddGeoset(1, GR_FVF_POSITION, 3, Triangles(1));
    struct
    {
        DdiCmdSetClipRects cmd;
        float plane[8];
    } clip = {{{sizeof(clip), DDI_CMD_SET_CLIP_RECTS}, 1, 2}, {0, 0, 1, -5, 1, 0, 0, 0}};
    EXPECT_EQ(Run1(1, clip), DDI_RESULT_OK);
    // The command itself sends both planes. Taking them here empties the record, so the next check
    // sees just the planes sent again while drawing.
    EXPECT_EQ(Take("SetClipPlane").size(), 2u);
    EXPECT_EQ(Exec(1, Batch({{7, 9, GeosetItem(1)}})), DDI_RESULT_OK);
    // With an identity view the planes arrive unchanged, each under its index.
    EXPECT_EQ(Take("SetClipPlane"),
              (Calls{"SetClipPlane(0, 0, 0, 1, -5)", "SetClipPlane(1, 1, 0, 0, 0)"}));
    EXPECT_EQ(context->frustumId, 0u);
}

TEST_F(Dx9Draw, EmptyBatchDrawsNothing)
{
    DxContext* context = Context();
    EXPECT_EQ(Exec(1, Batch({})), DDI_RESULT_OK);
    EXPECT_EQ(context->drawInBatch, 0u);
    EXPECT_EQ(Take("Draw").size(), 0u);
    EXPECT_EQ(Take("SetStreamSource").size(), 0u);
}

// A register argument packs the first register in the low 16 bits and the number of vectors above
// them. The cache of the vertex constants ends after register 52, so a range starting at 51 is
// split there.
TEST_F(Dx9Draw, ConstantRegistersAreSentOnChange)
{
    DxContext* context = Context();
    const float a[12] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8};
    IDxDrawSetVsConstants(context, 51 | 3 << 16, a); // two cached, one direct
    // Registers 51 and 52 go out as one call of two vectors. Register 53 goes separately; its
    // first float is a[8], which is 5.
    EXPECT_EQ(Take(),
              (Calls{"SetVertexShaderConstantF(51, 1, 2)", "SetVertexShaderConstantF(53, 5, 1)"}));
    // The cached pair still matches and is left out. Register 53 isn't compared with anything and
    // is sent again.
    IDxDrawSetVsConstants(context, 51 | 3 << 16, a);
    EXPECT_EQ(Take(), (Calls{"SetVertexShaderConstantF(53, 5, 1)"}));
    IDxDrawSetPsConstant(context, 2, a);
    IDxDrawSetPsConstant(context, 2, a);
    IDxDrawSetPsConstant(context, 20, a); // beyond the cache: always sent
    EXPECT_EQ(Take(),
              (Calls{"SetPixelShaderConstantF(2, 1, 1)", "SetPixelShaderConstantF(20, 1, 1)"}));
}

// ---- frame commands

TEST_F(Dx9Draw, ClearFlags)
{
    DxContext* context = Context();
    DdiCmdClear clear = ClearCmd();
    clear.flags = 0;
    EXPECT_EQ(Run1(1, clear), DDI_RESULT_OK);
    // With this bit a clear without flags reaches the device with flag 1, D3DCLEAR_TARGET; without
    // it the 0 is passed on.
    context->adapter.compatFlags |= 0x80000;
    EXPECT_EQ(Run1(1, clear), DDI_RESULT_OK);
    EXPECT_EQ(Take("Clear"), (Calls{"Clear(0x0, 0xff102030)", "Clear(0x1, 0xff102030)"}));
}

TEST_F(Dx9Draw, FogAndHazeParameters)
{
    DxContext* context = Context();
    DdiCmdSetFog fog = {{sizeof(DdiCmdSetFog), DDI_CMD_SET_FOG}, 0xFF0080FF, 10.0f, 30.0f, 0};
    EXPECT_EQ(Run1(1, fog), DDI_RESULT_OK);
    EXPECT_EQ(context->fogEnabled, 1u);
    // From start 10 and end 30: 1 / (30 - 10) = 0.05 and 30 / (30 - 10) = 1.5. Then 1.5 - 0.05 *
    // distance is 1 at the start of the fog and 0 at its end.
    EXPECT_EQ(context->fogParams[2], 0.05f);
    EXPECT_EQ(context->fogParams[3], 1.5f);
    EXPECT_FLOAT_EQ(context->fogColor[1], 128 / 255.0f);
    EXPECT_EQ(context->fogColor[3], 1.0f);
    // Start 100, end 0: off, the parameters stay.
    fog.start = 100;
    fog.end = 0;
    EXPECT_EQ(Run1(1, fog), DDI_RESULT_OK);
    EXPECT_EQ(context->fogEnabled, 0u);
    EXPECT_EQ(context->fogParams[0], 10.0f);

    DdiCmdSetFogRange haze = {{sizeof(DdiCmdSetFogRange), DDI_CMD_SET_FOG_RANGE}, 0, 4, 0};
    EXPECT_EQ(Run1(1, haze), DDI_RESULT_OK);
    EXPECT_EQ(context->hazeEnabled, 1u);
    EXPECT_EQ(context->hazeParams[1], 0.125f);
    // A range of no length switches haze off, and the 7 isn't taken over as a parameter.
    haze.start = haze.end = 7;
    EXPECT_EQ(Run1(1, haze), DDI_RESULT_OK);
    EXPECT_EQ(context->hazeEnabled, 0u);
    EXPECT_EQ(context->hazeParams[0], 0.0f);
    // Adapters without haze ignore the command.
    context->adapter.compatFlags |= COMPAT_NO_HAZE;
    // 0 to 7 would be a valid range, so haze staying off is due to the adapter flag alone.
    haze.start = 0;
    EXPECT_EQ(Run1(1, haze), DDI_RESULT_OK);
    EXPECT_EQ(context->hazeEnabled, 0u);
}

// The device starts without fog: the first item drawn while fog is on
// switches it on, and an item without fog after it switches it off.
TEST_F(Dx9Draw, FirstItemUnderFogSwitchesFogOn)
{
    Context();
    L().passes[7] = {SimplePass(0)};
    L().materials[9] = {40};
    L().textures[40] = Texture{};
    AddGeoset(1, GR_FVF_POSITION, 3, {0, 1, 2});
    DdiCmdSetFog fog = {{sizeof(DdiCmdSetFog), DDI_CMD_SET_FOG}, 0xFF0080FF, 10.0f, 30.0f, 0};
    EXPECT_EQ(Run1(1, fog), DDI_RESULT_OK);
    Buffer frame;
    frame.Add(ClearCmd());
    Buffer batch = Batch({{7, 9, GeosetItem(1)}});
    frame.AddBytes(batch.Data(), batch.Size());
    frame.Add(PresentCmd());
    // Drops the calls recorded so far, leaving the frame's own.
    Take();
    EXPECT_EQ(Exec(1, frame), DDI_RESULT_OK);
    // 28 is the render state D3DRS_FOGENABLE. It is sent once, with the value 1.
    EXPECT_EQ(Take("SetRenderState(28"), Calls{"SetRenderState(28, 1)"});
    // An end below the start of 10 turns fog off. The same frame is then run again, so the one
    // difference is the fog.
    fog.end = 0;
    EXPECT_EQ(Run1(1, fog), DDI_RESULT_OK);
    EXPECT_EQ(Exec(1, frame), DDI_RESULT_OK);
    EXPECT_EQ(Take("SetRenderState(28"), Calls{"SetRenderState(28, 0)"});
}

TEST_F(Dx9Draw, ClipPlanesWithoutUserPlanesOnlyCount)
{
    DxContext* context = Context();
    context->adapter.compatFlags |= COMPAT_NO_CLIP_PLANES;
    struct
    {
        DdiCmdSetClipRects cmd;
        float plane[8];
    } clip = {{{sizeof(clip), DDI_CMD_SET_CLIP_RECTS}, 1, 2}, {}};
    EXPECT_EQ(Run1(1, clip), DDI_RESULT_OK);
    // The count is stored although two planes can't be given to this device.
    EXPECT_EQ(context->clipPlanes, 2u);
    EXPECT_EQ(Take("SetClipPlane").size(), 0u);
    EXPECT_EQ(Take("SetRenderState(152").size(), 0u);
}

TEST_F(Dx9Draw, ViewportRunsUpFromTheBottom)
{
    DxContext* context = Context();
    context->backBufferDesc.width = 1024;
    context->backBufferDesc.height = 768;
    DdiCmdSetViewport vp = {{sizeof(DdiCmdSetViewport), DDI_CMD_SET_VIEWPORT}, 0, 0, 1, 1, 1};
    EXPECT_EQ(Run1(1, vp), DDI_RESULT_OK);
    // Viewport edges are fractions measured from the bottom left, while Direct3D counts rows from
    // the top. The lower half of 768 rows therefore starts at row 768 - 384 = 384.
    vp.x1 = vp.y1 = 0.5f;
    EXPECT_EQ(Run1(1, vp), DDI_RESULT_OK);
    // With appliedNow at 0 the command sends no viewport, so the list ends after two calls.
    vp.appliedNow = 0;
    EXPECT_EQ(Run1(1, vp), DDI_RESULT_OK);
    EXPECT_EQ(Take("SetViewport"),
              (Calls{"SetViewport(0, 0, 1024, 768)", "SetViewport(0, 384, 512, 384)"}));
}

TEST_F(Dx9Draw, SkippedPresentStillEndsTheFrame)
{
    DxContext* context = Context();
    uint32_t frame = context->frameNumber;
    DdiCmdPresent present = PresentCmd();
    // With a reset pending the device's Present is left out, but the frame number still advances
    // and the video memory counter is still filled in.
    present.resetPending = 1;
    EXPECT_EQ(Run1(1, present), DDI_RESULT_OK);
    EXPECT_EQ(context->frameNumber, frame + 1);
    EXPECT_EQ(Take("Present").size(), 0u);
    EXPECT_GT(L().counters[GR_COUNTER_VIDMEM_TOTAL], 0u);
}

// What the last read-back delivered. It is shared by the tests, so each one that uses it resets it
// first. Format 99 and pitch -1 are values the tests don't expect, which shows up a callback that
// never ran.
struct Delivery
{
    unsigned calls = 0;
    bool bits = false;
    uint32_t format = 99, width = 0, height = 0;
    int32_t pitch = -1;
} s_delivery;

// The read-back callback. It notes whether there were any bits but not their contents, as the
// pointer isn't kept after the call.
void Deliver(void*, uint32_t, uint32_t, uint32_t, const void* bits, uint32_t format, uint32_t width,
             uint32_t height, int32_t pitch)
{
    ++s_delivery.calls;
    s_delivery.bits = bits != nullptr;
    s_delivery.format = format;
    s_delivery.width = width;
    s_delivery.height = height;
    s_delivery.pitch = pitch;
}

TEST_F(Dx9Draw, ReadBackOfTheBackBuffer)
{
    DxContext* context = Context();
    s_delivery = {};
    uint32_t pixels[4] = {};
    DdiCmdReadBack cmd = {{sizeof(cmd), DDI_CMD_READ_BACK}, Deliver, 0, 2, 2, pixels};
    EXPECT_EQ(Run1(1, cmd), DDI_RESULT_OK);
    EXPECT_EQ(s_delivery.calls, 1u);
    EXPECT_TRUE(s_delivery.bits);
    EXPECT_EQ(s_delivery.format, 0u); // X8R8G8B8
    EXPECT_EQ(s_delivery.width, context->backBufferDesc.width);
    // The read-back surface is kept for the next one of the same size.
    D3d9Record::Fail("LockSurface", D3D9_ERR_INVALID_CALL, 1);
    // When the lock fails the command still succeeds and the callback still runs, with null bits
    // and a pitch of 0. A receiver has to check the bits before reading them.
    EXPECT_EQ(Run1(1, cmd), DDI_RESULT_OK);
    EXPECT_EQ(s_delivery.calls, 2u);
    EXPECT_FALSE(s_delivery.bits);
    EXPECT_EQ(s_delivery.pitch, 0);
    // One surface was created for the two read-backs.
    EXPECT_EQ(Take("CreateOffscreenPlainSurface").size(), 1u);
    // Lost: nothing is delivered.
    context->devLost = 1;
    uint32_t advance = 0;
    // On a lost device the result says so and the callback isn't called: the count stays at 2.
    EXPECT_EQ(IDx9DdiDispatch(1, context, &cmd.hdr, &advance), DDI_RESULT_DEVICE_LOST);
    EXPECT_EQ(s_delivery.calls, 2u);
    context->devLost = 0;
}

TEST_F(Dx9Draw, RenderTargetsAndDepthSurfaces)
{
    DxContext* context = Context();
    Texture plain;
    L().textures[1] = plain;
    Texture target;
    target.flags = DDI_TEXTURE_RENDER_TARGET;
    target.width = target.height = 64;
    L().textures[2] = target;
    target.width = 4096;
    L().textures[3] = target;
    DdiCmdSetRenderTarget cmd = {{sizeof(cmd), DDI_CMD_SET_RENDER_TARGET}, 1, 1};
    // Texture 1 lacks the render target flag and is refused.
    EXPECT_EQ(Run1(1, cmd), DDI_RESULT_UNSUPPORTED);
    cmd.textureId = 2;
    EXPECT_EQ(Run1(1, cmd), DDI_RESULT_OK);
    EXPECT_EQ(context->devRenderTarget, 2u);
    EXPECT_EQ(context->depthDisabled, 0u);
    Calls calls = Take();
    auto count = [&](const std::string& prefix) {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    // The refused texture was created all the same: the command makes the texture before it turns
    // it down.
    EXPECT_EQ(count("CreateTexture(4, 4, 1, 0x0, 0x2, 1)"), 1);
    // Usage 0x1 is D3DUSAGE_RENDERTARGET. Such a texture has to live in the default pool, 0, where
    // the plain one uses the managed pool, 1.
    EXPECT_EQ(count("CreateTexture(64, 64, 1, 0x1, 0x2, 0)"), 1);
    EXPECT_EQ(count("SetDepthStencilSurface"), 1);
    // Wider than the back buffer: a depth surface of its own.
    cmd.textureId = 3;
    // Direct3D 9 needs a depth surface at least as large as the target, so the back buffer's can't
    // serve a target 4096 wide.
    EXPECT_EQ(Run1(1, cmd), DDI_RESULT_OK);
    EXPECT_EQ(Take("CreateDepthStencilSurface"), (Calls{"CreateDepthStencilSurface(4096, 64)"}));
    // Without depth.
    cmd.useDepthBuffer = 0;
    cmd.textureId = 2;
    EXPECT_EQ(Run1(1, cmd), DDI_RESULT_OK);
    EXPECT_EQ(context->depthDisabled, 1u);
    // The read-back of a texture target goes through its system-memory copy.
    s_delivery = {};
    DdiCmdReadBack read = {{sizeof(read), DDI_CMD_READ_BACK}, Deliver, 0, 1, 1, nullptr};
    EXPECT_EQ(Run1(1, read), DDI_RESULT_OK);
    EXPECT_EQ(s_delivery.calls, 1u);
    EXPECT_EQ(Take("GetRenderTargetData").size(), 1u);
    // Back to the back buffer.
    cmd.textureId = DDI_INVALID_ID;
    // useDepthBuffer is still 0 from the step before, yet depth is on again: for the back buffer
    // the field doesn't count.
    EXPECT_EQ(Run1(1, cmd), DDI_RESULT_OK);
    EXPECT_EQ(context->depthDisabled, 0u);
    EXPECT_EQ(Take("SetRenderTarget").size(), 1u);
    // A copy of the back buffer into a texture of its size.
    Texture same;
    same.flags = DDI_TEXTURE_RENDER_TARGET;
    same.width = context->backBufferDesc.width;
    same.height = context->backBufferDesc.height;
    L().textures[4] = same;
    DdiCmdCopyBackBuffer copy = {{sizeof(copy), DDI_CMD_COPY_BACK_BUFFER}, 4};
    EXPECT_EQ(Run1(1, copy), DDI_RESULT_OK);
    EXPECT_EQ(Take("StretchRect"), (Calls{"StretchRect(0)"}));
    Run1(1, PresentCmd());
}

TEST_F(Dx9Draw, ItemsWithoutAVertexShaderAreSkipped)
{
    Context();
    L().passes[7] = {SimplePass(0)};
    AddGeoset(1, GR_FVF_POSITION, 3, Triangles(1));
    // Makes the creation of any shader fail. The batch still succeeds; the item without a vertex
    // shader is left out of the draws.
    D3d9Record::SetShaderCheck([](const uint32_t*) { return D3D9_ERR_INVALID_CALL; });
    EXPECT_EQ(Exec(1, Batch({{7, 9, GeosetItem(1)}})), DDI_RESULT_OK);
    D3d9Record::SetShaderCheck(nullptr);
    EXPECT_EQ(Take("DrawIndexed").size(), 0u);
}

} // namespace

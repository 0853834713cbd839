// Draw batches: the items of a batch are ordered into a draw list (order
// groups kept, items of one vertex format grouped), then walked pass by pass
// through each shader's passes; every item binds its textures, vertex
// shader, layout and buffers, sets its depth, fog, colour-write and bias
// states, uploads the engine's named constants and the material's, and is
// drawn as one triangle list. Every value is cached, so repeated values cost
// no device call.
#include <cmath>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Direct3D 9's own numbers for these render states; they go straight to SetRenderState, so they
// must match the API.
const uint32_t RS_ZENABLE = 7, RS_ZWRITEENABLE = 14, RS_ZFUNC = 23, RS_FOGENABLE = 28,
               RS_TEXTUREFACTOR = 60, RS_AMBIENT = 139, RS_MULTISAMPLEANTIALIAS = 161,
               RS_COLORWRITEENABLE = 168, RS_DEPTHBIAS = 195;
const uint32_t CMP_EQUAL = 3, CMP_LESSEQUAL = 4, CMP_ALWAYS = 8;
// First of four consecutive texture stage states, 7 to 10, that hold a stage's 2 x 2 bump matrix;
// PerturbationMatrices adds 0 to 3 to it.
const uint32_t TSS_BUMPENVMAT00 = 7;
// 1/255, so that a colour byte of 255 becomes 1.0.
const float COLOR_SCALE = 0.003921568859368563f;

// One item to draw. The three command pointers refer into the batch's own memory, so the batch
// must stay in place until its last pass is drawn.
struct DxDrawEntry
{
    const DxCmdDrawItem* item;
    const DxCmdDrawMaterial* material;
    const DxCmdDrawShader* shader;
    uint32_t software;
    uint32_t fvf;
    DxBufferAlloc* vertex;
    // Null for an item without indices, which is then drawn from its vertices in order.
    DxBufferAlloc* index;
    uint32_t vertexCount;
    // Position in s_entries of the entry drawn after this one, -1 at the end. Unlike a pointer, it
    // stays valid if Push moves the array.
    int32_t next;
};

// Refilled for each batch and read by the draw loop, so one batch must be finished before the next
// is built.
TArray<DxDrawEntry> s_entries;
int32_t s_head = -1;

// A run of entries linked through `next` that is still being collected. A negative `first` means
// empty, and `key` then has no meaning.
struct Chain
{
    uint32_t key;
    int32_t first, last;
};

// Appends the chains that hold entries to the draw list in slot order and empties them. `tail` is
// the last entry of the list so far, or -1 while the list is empty, in which case the first chain
// found becomes the head.
void CloseGroup(Chain* chains, int32_t* tail)
{
    for (unsigned c = 0; c < 4; ++c) {
        if (chains[c].first < 0)
            continue;
        if (*tail < 0)
            s_head = chains[c].first;
        else
            s_entries[unsigned(*tail)].next = chains[c].first;
        *tail = chains[c].last;
        chains[c] = {0, -1, -1};
    }
}

// Walks the commands after the batch header. A shader or material command stays in force for the
// items that follow until another replaces it; items before the first material command get a null
// material. Geometry is prepared here for the whole batch, before the first draw call.
void BuildDrawList(DxContext* context, const DdiCmdDrawBatch& cmd)
{
    s_entries.SetCount(0);
    s_head = -1;
    Chain chains[4] = {{0, -1, -1}, {0, -1, -1}, {0, -1, -1}, {0, -1, -1}};
    int32_t tail = -1;
    const auto* at = reinterpret_cast<const uint8_t*>(&cmd) + cmd.hdr.size;
    const auto* end = reinterpret_cast<const uint8_t*>(&cmd) + cmd.batchBytes;
    const DxCmdDrawShader* shader = nullptr;
    const DxCmdDrawMaterial* material = nullptr;
    bool haveGroup = false;
    uint32_t group = 0;
    while (at < end) {
        const auto* header = reinterpret_cast<const DdiCmdHeader*>(at);
        // The walk advances by this size, so a size of zero would keep it on the same command for
        // ever.
        ASSERT_MSG(header->size >= sizeof(DdiCmdHeader), "cmd.size");
        if (header->type == DDI_CMD_SET_MATERIAL) {
            shader = reinterpret_cast<const DxCmdDrawShader*>(at);
            at += header->size;
            ASSERT_MSG(at < end, "curr != term");
            continue;
        }
        if (header->type == DDI_CMD_SET_COLLAGE) {
            material = reinterpret_cast<const DxCmdDrawMaterial*>(at);
            at += header->size;
            ASSERT_MSG(at < end, "curr != term");
            continue;
        }
        ASSERT_MSG((header->type == DDI_CMD_DRAW_STATIC || header->type == DDI_CMD_DRAW_DYNAMIC) &&
                       header->size >= sizeof(DxCmdDrawItem),
                   "item");
        ASSERT_MSG(shader, "shader");
        const auto& item = *reinterpret_cast<const DxCmdDrawItem*>(at);
        // Groups are told apart by a change between neighbours, not sorted by value: items of
        // groups 1, 2, 1 give three separate runs in that order. The old chains must be closed
        // before the new item is linked, or it would join the earlier group.
        if (haveGroup && item.orderGroup != group)
            CloseGroup(chains, &tail);
        haveGroup = true;
        group = item.orderGroup;

        DxBufferPrepared ranges = {};
        if (header->type == DDI_CMD_DRAW_STATIC)
            IDxBufferPrepareGeoset(context, shader->flags, item, &ranges);
        else
            IDxBufferPrepareDynamic(context, item, &ranges);
        int32_t index = int32_t(s_entries.Count());
        s_entries.Push({&item, material, shader, ranges.software, ranges.fvf, ranges.vertex,
                        ranges.index, ranges.vertexCount, -1});
        // The first three chains each take one vertex format; the fourth takes whatever is left,
        // mixed and in arrival order. Formats A B A C D E D give the chains A A, B, C and D E D,
        // so the items are drawn as A A B C D E D.
        unsigned c = 0;
        while (c < 3 && chains[c].first >= 0 && chains[c].key != ranges.fvf)
            ++c;
        Chain& chain = chains[c];
        chain.key = ranges.fvf;
        if (chain.last < 0)
            chain.first = index;
        else
            s_entries[unsigned(chain.last)].next = index;
        chain.last = index;
        at += header->size;
    }
    CloseGroup(chains, &tail);
}

void Identity(float m[4][4])
{
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            m[i][j] = i == j ? 1.0f : 0.0f;
}

// An engine constant, when the current vertex shader uses it; `registers`
// is how many registers `values` holds.
void SetEngine(DxContext* context, unsigned slot, const float* values, unsigned registers)
{
    // The low 16 bits are the first register and the high 16 bits the register count.
    uint32_t word = context->drawState.registers[slot];
    if (word == DDI_INVALID_ID)
        return;
    // Cuts the count to what `values` holds, so that the upload does not read past it: 0x0004000A
    // with 3 registers becomes 0x0003000A.
    if ((word >> 16) > registers)
        word = (word & 0xFFFF) | registers << 16;
    IDxDrawSetVsConstants(context, word, values);
}

// The matrices here multiply row vectors, so after the transpose each register holds one column,
// ready for a dot product with the vertex. A shader that declares three registers gets the first
// three columns.
void SetEngineMatrix(DxContext* context, unsigned slot, const float m[4][4])
{
    float t[4][4];
    IDxMatrixTranspose(m, t);
    SetEngine(context, slot, &t[0][0], 4);
}

// Derives the four depth states from the pass, the shader flags `s` and the item flags `i`, and
// sends the device those that differ from the cached ones.
void SetDepthStates(DxContext* context, unsigned pass, uint32_t passFlags, uint32_t s, uint32_t i)
{
    DxDrawState& ds = context->drawState;
    ID3d9Device* device = context->device;
    uint32_t func;
    // An item with flag 0x4 compares for equality even while depth is disabled. Otherwise the
    // first pass uses less-or-equal, and later passes use equal, so that they touch just the
    // pixels whose depth the item already laid down, unless a pass or item flag asks for
    // less-or-equal.
    if (i & 0x4)
        func = CMP_EQUAL;
    else if (context->depthDisabled)
        func = CMP_ALWAYS;
    else if (pass == 0 || (passFlags & DX_PASS_DEPTH_LESSEQUAL) || (i & 0x40))
        func = CMP_LESSEQUAL;
    else
        func = CMP_EQUAL;
    if (func != ds.depthFunc) {
        ds.depthFunc = func;
        device->SetRenderState(RS_ZFUNC, func);
    }
    uint32_t write;
    if (context->depthDisabled)
        write = 0;
    else {
        // Some shader flags rule out depth writes outright. With 0x4000000, writes survive if
        // 0x400000 is also set and the item has none of the 0xE0000 bits: s = 0x4400000 writes
        // with i = 0 but not with i = 0x20000, and s = 0x4000000 does not write at all.
        write = !((s & 0x3800000) || ((s & 0x4000000) && (!(s & 0x400000) || (i & 0xE0000))));
        if ((s & 0x100) || (passFlags & DX_PASS_NO_DEPTH_WRITE))
            write = 0;
    }
    if (write != ds.depthWrite) {
        ds.depthWrite = write;
        device->SetRenderState(RS_ZWRITEENABLE, write);
    }
    // context->depthDisabled plays no part here: it leaves the test on, but makes it pass with
    // CMP_ALWAYS and turns writes off.
    uint32_t test = !((s & 0x80) || (passFlags & DX_PASS_NO_DEPTH_TEST));
    if (test != ds.depthTest) {
        ds.depthTest = test;
        device->SetRenderState(RS_ZENABLE, test);
    }
    // Moves later passes a little nearer to the viewer, by 1/65535 per pass: pass 2 gets about
    // -0.0000305. SetRenderState takes an integer, so the float's bits are copied rather than its
    // value converted.
    uint32_t bias = 0;
    if (pass > 0 && (s & 0x40000000)) {
        float f = -float(pass) / 65535.0f;
        memcpy(&bias, &f, 4);
    }
    if (bias != ds.depthBias) {
        ds.depthBias = bias;
        device->SetRenderState(RS_DEPTHBIAS, bias);
    }
}

// Fills the light lists and the ambient sum for one item from its mask, where bit n stands for
// light slot n. The counts help choose the vertex shader, so this has to run before the shader is
// bound.
void CollectLights(DxContext* context, const DxCmdDrawItem& item)
{
    DxDrawState& ds = context->drawState;
    ds.dirCount = ds.pointCount = 0;
    for (float& a : ds.ambient)
        a = 0;
    // Goes from the highest slot down, so when more than eight lights of a kind are set, the
    // lowest slots are dropped. The first directional light found also becomes the one
    // PixelConstants uses.
    for (int slot = 31; slot >= 0; --slot) {
        if (!((item.lightMask >> slot) & 1))
            continue;
        const DxLight& light = context->lights[slot];
        ASSERT_MSG(light.type == GR_LIGHT_DIRECTIONAL || light.type == GR_LIGHT_OMNI,
                   "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        if (light.type == GR_LIGHT_DIRECTIONAL) {
            if (ds.dirCount < 8 && !(item.flags & 0x1000))
                ds.dirSlots[ds.dirCount++] = unsigned(slot);
        } else if (ds.pointCount < 8) {
            ds.pointSlots[ds.pointCount++] = unsigned(slot);
        }
        // Ambient is added even for a light left out of the lists, whether by the limit of eight
        // or by item flag 0x1000.
        for (unsigned k = 0; k < 4; ++k)
            ds.ambient[k] += light.ambient[k];
    }
}

// Sends what CollectLights gathered. It must follow the binding of the vertex shader, because
// SetEngine looks up that shader's registers.
void UploadLights(DxContext* context)
{
    DxDrawState& ds = context->drawState;
    SetEngine(context, DX_SLOT_LIGHT_AMBIENT, ds.ambient, 1);
    for (unsigned n = 0; n < ds.dirCount; ++n) {
        ASSERT_MSG(ds.dirSlots[n] < arrsize(context->lights),
                   "lightIndex < arrsize(context->lights)");
        const DxLight& light = context->lights[ds.dirSlots[n]];
        float dir[4] = {light.position[0], light.position[1], light.position[2], 0};
        SetEngine(context, DX_SLOT_LIGHT_DIR_DIR0 + n, dir, 1);
        SetEngine(context, DX_SLOT_LIGHT_DIR_DIFFUSE0 + n, light.diffuse, 1);
    }
    for (unsigned n = 0; n < ds.pointCount; ++n) {
        const DxLight& light = context->lights[ds.pointSlots[n]];
        // The fourth component is range / 32, since IDxDrawSetLight stores 32 / range: a range of
        // 64 is stored as 0.5 and sent as 2. The range itself travels in the diffuse colour's
        // fourth component.
        float pos[4] = {light.position[0], light.position[1], light.position[2],
                        1.0f / light.invRange};
        float diffuse[4] = {light.diffuse[0], light.diffuse[1], light.diffuse[2], light.range};
        SetEngine(context, DX_SLOT_LIGHT_PT_POS0 + n, pos, 1);
        SetEngine(context, DX_SLOT_LIGHT_PT_DIFFUSE0 + n, diffuse, 1);
    }
    // Constants outlive a draw, so a shader that reads the first directional light would otherwise
    // see the one left by an earlier item.
    if (!ds.dirCount) {
        const float zero[4] = {};
        SetEngine(context, DX_SLOT_LIGHT_DIR_DIR0, zero, 1);
        SetEngine(context, DX_SLOT_LIGHT_DIR_DIFFUSE0, zero, 1);
    }
}

// Unpacks a colour with alpha in the top byte into red, green, blue, alpha: 0x80FF0000 becomes 1,
// 0, 0 and about 0.502.
void ItemColor(uint32_t color, float out[4])
{
    out[0] = float((color >> 16) & 0xFF) * COLOR_SCALE;
    out[1] = float((color >> 8) & 0xFF) * COLOR_SCALE;
    out[2] = float(color & 0xFF) * COLOR_SCALE;
    out[3] = float(color >> 24) * COLOR_SCALE;
}

// Sends the camera, world and combined matrices for one item. View data is fetched again just when
// the view changes, but it is uploaded for each item, since another shader may keep it in other
// registers; the constant cache drops the repeats.
void Transforms(DxContext* context, const DxDrawEntry& entry)
{
    DxDrawState& ds = context->drawState;
    const DxCmdDrawItem& item = *entry.item;
    const DdiCallbacks& cb = DxCallbacks();
    if (item.viewId != ds.viewId) {
        ds.viewId = item.viewId;
        float eye[3] = {};
        cb.transformGetViewProjection(item.viewId, &ds.view[0][0], &ds.projection[0][0], eye);
        ds.camera[0] = eye[0];
        ds.camera[1] = eye[1];
        ds.camera[2] = eye[2];
        ds.camera[3] = 1.0f;
        bool noUserPlanes = context->adapter.compatFlags & COMPAT_NO_CLIP_PLANES;
        if (context->clipPlanes && noUserPlanes) {
            // The plane is carried into the projected depth, so that the
            // near clipping clips against it.
            ASSERT_MSG(context->clipPlanes == 1, "context->clipPlanes == 1");
            // The inverse transpose of view times projection carries the plane from world to clip
            // space. With the result as the third column of `n`, a vertex's new clip z equals its
            // signed distance from the plane (scaled by the normal's length), so the z >= 0 clip
            // keeps the plane's positive side.
            float vp[4][4], inv[4][4], m[4][4];
            IDxMatrixMultiply(ds.view, ds.projection, vp);
            IDxMatrixInvert(vp, inv);
            IDxMatrixTranspose(inv, m);
            const float* p = context->clipPlaneArray.Ptr();
            float n[4][4];
            Identity(n);
            for (unsigned j = 0; j < 4; ++j)
                n[j][2] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + p[3] * m[3][j];
            IDxMatrixMultiply(ds.projection, n, ds.projection);
        }
        // Comes after the plane is worked in, so that the combined matrix carries the changed
        // projection too.
        IDxMatrixMultiply(ds.view, ds.projection, ds.viewProj);
        // Where the adapter has user clip planes, Direct3D 9 expects them in clip space while a
        // vertex shader is in use, so the frame code is given the matrix that takes planes there.
        if (context->clipPlanes && !noUserPlanes && context->frustumId != item.viewId) {
            float inv[4][4], m[4][4];
            IDxMatrixInvert(ds.viewProj, inv);
            IDxMatrixTranspose(inv, m);
            IDxFrameSetFrustum(context, item.viewId, m);
        }
    }
    SetEngineMatrix(context, DX_SLOT_VIEW, ds.view);
    SetEngineMatrix(context, DX_SLOT_PROJECTION, ds.projection);
    SetEngineMatrix(context, DX_SLOT_VIEW_PROJ, ds.viewProj);

    // Items marked as software keep the identity, so their vertices go to the view matrix as they
    // stand.
    float world[4][4];
    Identity(world);
    if (!entry.software) {
        unsigned count = 0;
        const float* mats = nullptr;
        if (cb.modelGetTransformMatrices)
            mats = reinterpret_cast<DdiModelGetMatricesProc>(cb.modelGetTransformMatrices)(
                item.modelId, item.submodel, &count);
        ASSERT_MSG(count && mats, "groupCount");
        // The count comes from the model and replaces the shader's: each matrix fills three
        // registers, so 20 matrices send 60 registers from the bone register on. They are already
        // in register layout and need no transpose.
        uint32_t bones = ds.registers[DX_SLOT_BONES];
        if (bones != DDI_INVALID_ID)
            IDxDrawSetVsConstants(context, (bones & 0xFFFF) | (3 * count) << 16, mats);
        // The first matrix also serves as the world matrix. It is stored as three rows of four
        // with the translation last in each row; swapping the indices moves the translation to row
        // 3, and the last column stays 0, 0, 0, 1 from Identity.
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 4; ++c)
                world[c][r] = mats[4 * r + c];
    }
    SetEngine(context, DX_SLOT_CAMERA_POSITION, ds.camera, 1);
    SetEngineMatrix(context, DX_SLOT_WORLD, world);
    float m[4][4];
    IDxMatrixMultiply(world, ds.view, m);
    SetEngineMatrix(context, DX_SLOT_WORLD_VIEW, m);
    IDxMatrixMultiply(world, ds.viewProj, m);
    SetEngineMatrix(context, DX_SLOT_WORLD_VIEW_PROJ, m);
}

// `list` holds pairs of a slot and a register; an odd value at the end is ignored. Slots from
// DX_SLOT_ENGINE_COUNT up are material constants, numbered from zero after the subtraction. The
// light cases depend on what CollectLights left for this item.
void PixelConstants(DxContext* context, const DxCmdDrawItem& item, const TArray<uint32_t>* list)
{
    if (!list)
        return;
    DxDrawState& ds = context->drawState;
    for (unsigned i = 0; i + 1 < list->Count(); i += 2) {
        uint32_t slot = (*list)[i];
        unsigned reg = (*list)[i + 1] & 0xFFFF;
        float value[4] = {};
        bool firstDir = ds.dirCount && !(item.flags & 0x1000);
        switch (slot) {
            case DX_SLOT_LIGHT_AMBIENT:
                memcpy(value, ds.ambient, 16);
                break;
            case DX_SLOT_LIGHT_DIR_DIFFUSE0:
                // Copies three components, so the fourth stays zero; without a directional light
                // the whole constant is zero.
                if (firstDir)
                    memcpy(value, context->lights[ds.dirSlots[0]].diffuse, 12);
                break;
            case DX_SLOT_LIGHT_DIR_DIR0:
                if (firstDir)
                    memcpy(value, context->lights[ds.dirSlots[0]].position, 12);
                break;
            case DX_SLOT_MODEL_COLOR:
                ItemColor(item.color, value);
                break;
            case DX_SLOT_HAZE_COLOR:
                memcpy(value, context->fogColor, 16);
                break;
            default:
                // An engine slot with no case above is skipped by the loop, so its register keeps
                // what it had.
                if (slot < DX_SLOT_ENGINE_COUNT)
                    continue;
                // A constant that is not found is reported, but the draw goes on and `value` is
                // uploaded, zero unless the lookup wrote to it.
                if (!IDxShaderFindMaterialConstant(context, slot - DX_SLOT_ENGINE_COUNT,
                                                   item.overrides, item.overrideCount, value)) {
                    const DdiCallbacks& cb = DxCallbacks();
                    char text[256];
                    snprintf(text, sizeof(text),
                             "Shader constant %u (\"%s\") has not been set (model=0x%x.",
                             slot - DX_SLOT_ENGINE_COUNT,
                             cb.matConstGetName ? cb.matConstGetName(slot - DX_SLOT_ENGINE_COUNT)
                                                : "",
                             item.modelId);
                    if (cb.report)
                        cb.report(text);
                }
                break;
        }
        IDxDrawSetPsConstant(context, reg, value);
    }
}

// Asks the game for all the matrices of the pass in one call, then uploads those whose coordinate
// names a transform. The local arrays hold seven, which is the limit the assertion checks.
void TextureMatrices(DxContext* context, const DxCmdDrawItem& item, const DxPassOut& pass)
{
    ASSERT_MSG(pass.texCoordCount <= 7, "selected->texCoordCount <= arrsize(sourceCoords3d)");
    const DdiCallbacks& cb = DxCallbacks();
    if (!cb.modelGetTextureMatrices || !pass.texCoordCount)
        return;
    uint32_t threeD[7] = {};
    // Tells the callback which coordinates need a three-component transform; a blank one counts as
    // not needing it, whatever its bits.
    for (unsigned i = 0; i < pass.texCoordCount; ++i)
        threeD[i] = pass.texGen[i] != DX_TEXGEN_BLANK && (pass.texGen[i] & DX_TEXGEN_TRANSFORM3);
    float mats[7][4][4] = {};
    reinterpret_cast<DdiModelGetTexMatricesProc>(cb.modelGetTextureMatrices)(
        item.modelId, pass.texCoordCount, pass.transforms, threeD, &mats[0][0][0]);
    for (unsigned i = 0; i < pass.texCoordCount; ++i)
        if (pass.transforms[i] != DDI_INVALID_ID)
            SetEngineMatrix(context, DX_SLOT_TEX_TRANS0 + i, mats[i]);
}

void PerturbationMatrices(DxContext* context, const DxCmdDrawItem& item, const DxPassOut& pass)
{
    const DdiCallbacks& cb = DxCallbacks();
    if (!cb.modelGetTextureTransforms2D || !pass.texCoordCount)
        return;
    unsigned count = pass.texCoordCount < 7 ? pass.texCoordCount : 7;
    float mats[7][4] = {};
    reinterpret_cast<DdiModelGetPerturbationsProc>(cb.modelGetTextureTransforms2D)(
        item.modelId, count, pass.transforms, &mats[0][0]);
    for (unsigned i = 0; i < count; ++i) {
        // Stages without a transform, or whose transform id lacks bit 0x100, are left alone.
        if (pass.transforms[i] == DDI_INVALID_ID || !(pass.transforms[i] & 0x100))
            continue;
        // Animated transforms can reach here with any value: a matrix outside
        // the bump range is left out for this draw.
        bool ok = true;
        for (float v : mats[i])
            ok = ok && std::isfinite(v) && std::fabs(v) <= 1.0f;
        // The stage keeps the matrix it had, and the item is still drawn.
        if (!ok) {
            LogMsg(2, "Perturbation matrix %u of model 0x%x is out of range.", i, item.modelId);
            continue;
        }
        // The stage state takes an integer, so the float's bits are handed over unchanged. These
        // values are not compared with a cache here.
        for (unsigned k = 0; k < 4; ++k) {
            uint32_t bits;
            memcpy(&bits, &mats[i][k], 4);
            context->device->SetTextureStageState(i, TSS_BUMPENVMAT00 + k, bits);
        }
    }
}

} // namespace

// Sets the cache to the state a fresh device is taken to have. It has to agree with the device: a
// wrong value here would make a later comparison skip a call that is needed.
void IDx9::IDxDrawResetState(DxContext* context)
{
    DxDrawState& ds = context->drawState;
    ds = {};
    ds.camera[3] = 1.0f;
    // The draw loop uses just 0, 8 and 15, so this value forces the first item to set the state.
    ds.colorWrite = uint32_t(-1);
    ds.textureFactor = uint32_t(-1);
    ds.depthFunc = CMP_LESSEQUAL;
    ds.depthWrite = 1;
    ds.depthTest = 1;
    // The device starts without fog (and with multisampling on): the first
    // item drawn with fog switches it on.
    ds.fogFlags = 0x100;
    ds.viewId = DDI_INVALID_ID;
    // Until a vertex shader is bound there are no registers, and SetEngine uploads nothing.
    for (uint32_t& r : ds.registers)
        r = DDI_INVALID_ID;
}

void IDx9::IDxDrawForgetFormat(DxContext* context)
{
    context->drawState.fvf = 0;
}

// Stores a light for later draws without a device call; CollectLights picks it up through an
// item's mask. The slot keeps its light until it is set again.
unsigned IDx9::IDxDrawSetLight(DxContext* context, const DxCmdSetLight& cmd)
{
    ASSERT_MSG(cmd.slot < arrsize(context->lights), "slot < arrsize(context->lights)");
    DxLight& light = context->lights[cmd.slot];
    light.type = cmd.type;
    for (unsigned k = 0; k < 3; ++k) {
        light.position[k] = cmd.position[k];
        // Colours arrive in blue, green, red order and are stored as red, green, blue: 0.1, 0.2,
        // 0.9 becomes 0.9, 0.2, 0.1.
        light.diffuse[k] = cmd.diffuse[2 - k];
        light.ambient[k] = cmd.ambient[2 - k];
    }
    light.diffuse[3] = light.ambient[3] = 0;
    light.invRange = 32.0f / cmd.range;
    // The cap keeps the square of the range, 1e38, within what a float can hold (about 3.4e38).
    light.range = cmd.range < 1e19f ? cmd.range : 1e19f;
    return DDI_RESULT_OK;
}

void IDx9::IDxDrawSetVsConstant(DxContext* context, unsigned reg, const float value[4])
{
    IDxDrawSetVsConstants(context, reg | 1u << 16, value);
}

// `word` is packed as in SetEngine. `values` must hold four floats for each register counted.
// Uploads have to come through here, since one made directly would leave the cache out of step
// with the device.
void IDx9::IDxDrawSetVsConstants(DxContext* context, uint32_t word, const float* values)
{
    unsigned reg = word & 0xFFFF, count = word >> 16;
    if (!count)
        return;
    // Number of registers from `reg` on that the cache covers; the rest are sent each time. If the
    // cache held 96 registers, four from register 94 would split into two compared and two sent
    // directly.
    unsigned cached = reg < SHADER_MAX_VS_CONST ? SHADER_MAX_VS_CONST - reg : 0;
    if (cached > count)
        cached = count;
    if (cached) {
        // Compares bits, not numbers, so 0.0 and -0.0 count as different. One changed register
        // sends the whole cached part again.
        if (memcmp(context->vsConstants[reg], values, cached * 16)) {
            memcpy(context->vsConstants[reg], values, cached * 16);
            context->device->SetVertexShaderConstantF(reg, values, cached);
        }
    }
    if (count > cached)
        context->device->SetVertexShaderConstantF(reg + cached, values + 4 * cached,
                                                  count - cached);
}

// Registers beyond the cache skip the comparison and go to the device on each call.
void IDx9::IDxDrawSetPsConstant(DxContext* context, unsigned reg, const float value[4])
{
    if (reg < arrsize(context->psConstants)) {
        if (!memcmp(context->psConstants[reg], value, 16))
            return;
        memcpy(context->psConstants[reg], value, 16);
    }
    context->device->SetPixelShaderConstantF(reg, value, 1);
}

// Draws a whole batch. Consecutive entries under one shader command form a run, and the run is
// walked once for each pass: with a two-pass shader on A1 A2 and then B1, the order is A1 A2, A1
// A2 again, B1. The early returns all come before drawInBatch is set; after that the loop is left
// by break alone, so the clean-up at the end runs.
unsigned IDx9::DxCmdDrawBatch(DxContext* context, const DdiCmdDrawBatch& cmd)
{
    ASSERT_MSG(context->device, "context->device");
    unsigned result = IDxDeviceBeginScene(context);
    if (result)
        return result;
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    ID3d9Device* device = context->device;
    // The batch header's first word is the ambient colour.
    if (cmd.lightSlots != context->ambient) {
        context->ambient = cmd.lightSlots;
        device->SetRenderState(RS_AMBIENT, cmd.lightSlots);
    }
    BuildDrawList(context, cmd);
    if (s_head < 0)
        return DDI_RESULT_OK;
    // Preparing the geometry while the list was built may have failed in the driver.
    if (context->devInternalError)
        return DDI_RESULT_DRIVER_FAILURE;

    const DdiCallbacks& cb = DxCallbacks();
    DxDrawState& ds = context->drawState;
    context->drawInBatch = 1;
    uint32_t drawCalls = 0, materials = 0, passes = 0;
    unsigned pass = 0;
    bool lastPassDone = true;
    int32_t cur = s_head, runStart = -1;
    DxPassOut out = {};
    for (;;) {
        if (context->devLost || context->devInternalError)
            break;
        bool newShader = false;
        // Reached at the end of a run or of the list. Shaders are compared by command pointer, so
        // two commands naming the same shader id start two runs.
        if (cur < 0 || s_entries[unsigned(cur)].shader != ds.shader) {
            newShader = true;
            if (lastPassDone) {
                if (cur < 0)
                    break;
                ds.shader = s_entries[unsigned(cur)].shader;
                pass = 0;
                runStart = cur;
            } else {
                // Passes remain, so go back to the run's first entry. This also happens at the end
                // of the list, which is why `cur` may be negative above.
                cur = runStart;
                ++pass;
            }
            const DxDrawEntry& e = s_entries[unsigned(cur)];
            ds.item = e.item;
            DxShader* shader = IDxShaderGet(context, e.shader->shaderId);
            bool last = true;
            out = {};
            if (!shader->GetPassCount() ||
                !IDxShaderApplyPass(context, e.shader->shaderId, pass, &out, &last)) {
                // Gives up on this entry. Marking the passes as done prevents a rewind, and
                // clearing ds.shader makes the next entry start a run of its own at pass 0.
                lastPassDone = true;
                ds.shader = nullptr;
                cur = e.next;
                continue;
            }
            lastPassDone = last;
            ds.samplerCount = out.samplerCount;
            ds.texCoordCount = out.texCoordCount;
        }
        const DxDrawEntry& e = s_entries[unsigned(cur)];
        const DxCmdDrawItem& item = *e.item;
        ds.item = e.item;
        int32_t next = e.next;
        // Without its memory the item cannot be drawn; a null index allocation is fine and means
        // an unindexed draw.
        if (!e.vertex || !e.vertex->buffer || (e.index && !e.index->buffer)) {
            cur = next;
            continue;
        }
        // The layers to sample depend on both the pass and the material, so a change of either
        // binds the textures again.
        if (newShader || e.material != ds.material || pass != ds.pass) {
            ds.material = e.material;
            ds.pass = pass;
            unsigned layerCount = 0;
            const uint32_t* layers = nullptr;
            if (e.material && cb.collageGetTextures)
                cb.collageGetTextures(e.material->materialId, &layerCount, &layers);
            uint32_t ids[SHADER_MAX_STAGES];
            unsigned samplers =
                out.samplerCount < SHADER_MAX_STAGES ? out.samplerCount : SHADER_MAX_STAGES;
            for (unsigned i = 0; i < samplers; ++i) {
                int32_t layer = out.samplerLayers[i];
                // Material data names layers by number: one the material
                // lacks samples nothing.
                ids[i] =
                    layer >= 0 && unsigned(layer) < layerCount ? layers[layer] : DDI_INVALID_ID;
            }
            IDxTextureBindSamplers(context, samplers, ids,
                                   e.material ? e.material->parameter : 0.0f);
            ++passes;
            // Counted in pass 0 alone, so a material drawn in two passes adds one to the materials
            // and two to the passes.
            if (!pass)
                ++materials;
        }
        uint32_t shaderFlags = e.shader->flags;
        // Vertices that carry their own diffuse colour are not lit, even if the shader asks for
        // lighting.
        bool lit = (shaderFlags & 0x80000) && !(e.fvf & D3D9_FVF_DIFFUSE);
        if (lit) {
            CollectLights(context, item);
        } else {
            // The counts go into the choice of vertex shader, so those of the previous item must
            // not remain.
            ds.dirCount = ds.pointCount = 0;
        }
        // Receives ds.registers, the table SetEngine reads, so the engine constants for this item
        // have to be sent after it.
        if (!IDxShaderBindVertexShader(context, e.shader->shaderId, item.flags, pass, e.fvf,
                                       ds.dirCount, ds.pointCount, item.overrides,
                                       item.overrideCount, ds.registers)) {
            cur = next;
            continue;
        }
        if (lit)
            UploadLights(context);

        // Bits 1, 2, 4 and 8 enable red, green, blue and alpha. A pass with both flags writes
        // nothing.
        uint32_t colorWrite = (out.passFlags & DX_PASS_NO_COLOR)     ? 0
                              : (out.passFlags & DX_PASS_ALPHA_ONLY) ? 8
                                                                     : 15;
        if (colorWrite != ds.colorWrite) {
            ds.colorWrite = colorWrite;
            device->SetRenderState(RS_COLORWRITEENABLE, colorWrite);
        }
        // Flag 0x40000 forces the factor to zero and wins over 0x20000, which takes the item's
        // colour; with neither, the factor stays as it was.
        if (shaderFlags & 0x40000) {
            if (ds.textureFactor != 0) {
                ds.textureFactor = 0;
                device->SetRenderState(RS_TEXTUREFACTOR, 0);
            }
        } else if ((shaderFlags & 0x20000) && ds.textureFactor != item.color) {
            ds.textureFactor = item.color;
            device->SetRenderState(RS_TEXTUREFACTOR, item.color);
        }
        float color[4];
        ItemColor(item.color, color);
        SetEngine(context, DX_SLOT_MODEL_COLOR, color, 1);

        // Bit 0x100 means no fog, from the item or the context, and 0x200 means no multisampling.
        // The exclusive-or finds what changed: going from 0x100 to 0x200 switches fog on and, on a
        // multisampled target, multisampling off.
        uint32_t fogFlags = item.flags | (context->fogEnabled ? 0 : 0x100);
        if (fogFlags != ds.fogFlags) {
            uint32_t changed = fogFlags ^ ds.fogFlags;
            if (changed & 0x100)
                device->SetRenderState(RS_FOGENABLE, !(fogFlags & 0x100));
            if ((changed & 0x200) && context->multisampleType)
                device->SetRenderState(RS_MULTISAMPLEANTIALIAS, !(fogFlags & 0x200));
            ds.fogFlags = fogFlags;
        }
        SetDepthStates(context, pass, out.passFlags, shaderFlags, item.flags);
        SetEngine(context, DX_SLOT_HAZE_COLOR, context->fogColor, 1);
        SetEngine(context, DX_SLOT_HAZE_HEIGHT, context->hazeParams, 1);
        SetEngine(context, DX_SLOT_HAZE_PARAMS, context->fogParams, 1);
        Transforms(context, e);
        PixelConstants(context, item, out.psConstants);
        // The shaders' animation time is the game's clock (a replay or a
        // fixed frame step shows the same phase at the same frame).
        float t = float(double(TimeGet() % 288000000000ull) / 10000000.0);
        const float time[4] = {t, t, t, t};
        SetEngine(context, DX_SLOT_TIME, time, 1);
        if (out.passFlags & DX_PASS_TEX_TRANSFORMS)
            TextureMatrices(context, item, out);
        if (out.passFlags & DX_PASS_BUMP_MATRICES)
            PerturbationMatrices(context, item, out);

        IDxBufferSetStreamSource(context, &ds, e.vertex);
        uint32_t first = 0, count = 0;
        IDxBufferGetRange(e.vertex, &first, &count);
        D3d9Result r;
        if (e.index) {
            IDxBufferSetIndices(context, &ds, e.index);
            uint32_t indexFirst = 0, indexCount = 0;
            IDxBufferGetRange(e.index, &indexFirst, &indexCount);
            // `first` is added to each index by the device, so the indices count from the start of
            // the item's own vertices. Indices beyond a multiple of three are dropped: 10 give 3
            // triangles.
            r = device->DrawIndexedPrimitive(D3D9_PT_TRIANGLELIST, int32_t(first), 0, e.vertexCount,
                                             indexFirst, indexCount / 3);
        } else {
            r = device->DrawPrimitive(D3D9_PT_TRIANGLELIST, first, e.vertexCount / 3);
        }
        if (r == D3D9_ERR_DRIVER_INTERNAL)
            IDxDeviceRaiseInternalError(context);
        ++drawCalls;
        cur = next;
    }

    // Unbinds the buffers and clears the cached pointers with them; otherwise the next batch could
    // take a buffer for bound and skip setting it.
    DX_CHECK(device->SetStreamSource(0, nullptr, 0, 0));
    DX_CHECK(device->SetIndices(nullptr));
    ds.vertexBuffer = nullptr;
    ds.indexBuffer = nullptr;
    context->drawInBatch = 0;
    IDxTextureUnbindAll(context);
    IDxShaderSetPixelShader(context, nullptr);
    device->SetVertexShader(nullptr);
    context->vertexShader = nullptr;
    // The material and shader point into this batch's memory. A later batch at the same address
    // could compare equal and skip its set-up, so both are cleared. The view id goes too, since
    // the game may give new matrices under the same id.
    ds.material = nullptr;
    ds.viewId = DDI_INVALID_ID;
    ds.shader = nullptr;
    if (cb.perfAddCounter) {
        cb.perfAddCounter(GR_COUNTER_DRAW_CALLS, drawCalls);
        cb.perfAddCounter(GR_COUNTER_MATERIALS, materials);
        cb.perfAddCounter(GR_COUNTER_MATERIAL_PASSES, passes);
    }
    return context->devInternalError ? DDI_RESULT_DRIVER_FAILURE : DDI_RESULT_OK;
}

// With row vectors, `a` is applied first and `b` second. The result is built in a local, so `out`
// may be the same matrix as `a` or `b`, as Transforms relies on for the projection.
void IDx9::IDxMatrixMultiply(const float a[4][4], const float b[4][4], float out[4][4])
{
    float r[4][4];
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            out[i][j] = r[i][j];
}

// Goes through a local so that `out` may be `m` itself.
void IDx9::IDxMatrixTranspose(const float m[4][4], float out[4][4])
{
    float r[4][4];
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            r[j][i] = m[i][j];
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            out[i][j] = r[i][j];
}

namespace {

// Determinant of the 3 x 3 minor of `m` without row `row` and column `col`.
float Minor(const float m[4][4], unsigned row, unsigned col)
{
    float e[3][3];
    // `r` and `c` advance on kept rows and columns alone: leaving out row 1 and column 2 packs
    // rows 0, 2, 3 and columns 0, 1, 3 into `e`.
    for (unsigned i = 0, r = 0; i < 4; ++i) {
        if (i == row)
            continue;
        for (unsigned j = 0, c = 0; j < 4; ++j)
            if (j != col)
                e[r][c++] = m[i][j];
        ++r;
    }
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
           e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

} // namespace

// Divides the transposed cofactors by the determinant. The cofactors and determinant are complete
// before `out` is written, so `out` may be `m`.
void IDx9::IDxMatrixInvert(const float m[4][4], float out[4][4])
{
    float cof[4][4];
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            cof[i][j] = ((i + j) & 1 ? -1.0f : 1.0f) * Minor(m, i, j);
    float det =
        m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2] + m[0][3] * cof[0][3];
    // By its size: a mirrored camera has a negative determinant.
    float size = det < 0 ? -det : det;
    // A matrix that is singular, or nearly so, gives all zeros, and the caller gets no other sign
    // of it. The limit is absolute: a uniform scale of 0.01 has determinant 1e-6 and is inverted,
    // while 0.001 has 1e-9 and gives zeros.
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            out[j][i] = size > 1e-8f ? cof[i][j] / det : 0.0f;
}

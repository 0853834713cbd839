// CPU cost of the Direct3D 9 layer over OpenGL itself (Mesa's llvmpipe when
// there is no GPU): frames of 1,000 small draws from one vertex buffer, with
// no state change between draws and with a blend state and a texture changed
// before every draw, each with the layer's state caches on (argument 1) and
// off (0: every draw applies all state anew). A headless GL 3.3 core context
// is needed; without one the benchmarks report why and skip.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9gl.h"

namespace {

const unsigned GLB_DRAWS = 1000;
const unsigned GLB_SIZE = 64;

struct GlbVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
const uint32_t GLB_FVF = D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | (1u << D3D9_FVF_TEXCOUNT_SHIFT);

// Render-state numbers of the layer's interface.
const uint32_t GLB_RS_ZENABLE = 7;
const uint32_t GLB_RS_CULLMODE = 22;
const uint32_t GLB_RS_ALPHABLENDENABLE = 27;

struct GlbScene
{
    ID3d9* d3d = nullptr;
    ID3d9Device* device = nullptr;
    ID3d9VertexBuffer* vertices = nullptr;
    ID3d9Texture* textures[2] = {};

    ~GlbScene()
    {
        for (ID3d9Texture* t : textures)
            if (t)
                t->Release();
        if (vertices)
            vertices->Release();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        D3d9GlSetStateCaching(true);
    }
};

// The device, a strip of one-pixel quads along the target's rows and two
// textures; an error text, empty when everything was made.
std::string GlbMake(GlbScene* s)
{
    std::string why;
    if (!D3d9GlHeadlessAvailable(&why)) {
        std::string text = "no headless OpenGL 3.3 core context: ";
        text += why;
        return text;
    }
    s->d3d = D3d9GlCreate(D3D9_VERSION);
    if (!s->d3d)
        return "no Direct3D object";
    D3d9PresentParams params = {};
    params.backBufferWidth = params.backBufferHeight = GLB_SIZE;
    params.backBufferFormat = D3D9_FMT_X8R8G8B8;
    params.backBufferCount = 1;
    params.swapEffect = D3D9_SWAPEFFECT_DISCARD;
    params.windowed = 1;
    if (s->d3d->CreateDevice(0, D3D9_DEVTYPE_HAL, nullptr, D3D9_CREATE_HARDWARE_VERTEXPROCESSING,
                             &params, &s->device) != D3D9_OK)
        return "no device";
    const uint32_t bytes = GLB_DRAWS * 4 * sizeof(GlbVertex);
    void* data = nullptr;
    if (s->device->CreateVertexBuffer(bytes, D3D9_USAGE_WRITEONLY, GLB_FVF, D3D9_POOL_MANAGED,
                                      &s->vertices) != D3D9_OK ||
        s->vertices->Lock(0, bytes, &data, 0) != D3D9_OK)
        return "no vertex buffer";
    auto* v = static_cast<GlbVertex*>(data);
    for (unsigned i = 0; i < GLB_DRAWS; ++i) {
        const float x = float(i % GLB_SIZE), y = float(i / GLB_SIZE % GLB_SIZE);
        const uint32_t color = 0xFF000000u | i * 2654435761u >> 8;
        v[4 * i + 0] = {x, y, 0.5f, 1, color, 0, 0};
        v[4 * i + 1] = {x + 1, y, 0.5f, 1, color, 1, 0};
        v[4 * i + 2] = {x, y + 1, 0.5f, 1, color, 0, 1};
        v[4 * i + 3] = {x + 1, y + 1, 0.5f, 1, color, 1, 1};
    }
    if (s->vertices->Unlock() != D3D9_OK)
        return "no vertex buffer";
    for (ID3d9Texture*& t : s->textures) {
        if (s->device->CreateTexture(8, 8, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &t) !=
            D3D9_OK)
            return "no texture";
    }
    if (s->device->SetRenderState(GLB_RS_CULLMODE, 1) != D3D9_OK ||
        s->device->SetRenderState(GLB_RS_ZENABLE, 0) != D3D9_OK ||
        s->device->SetFVF(GLB_FVF) != D3D9_OK ||
        s->device->SetStreamSource(0, s->vertices, 0, sizeof(GlbVertex)) != D3D9_OK ||
        s->device->SetTexture(0, s->textures[0]) != D3D9_OK)
        return "the device refused its state";
    return std::string();
}

// One frame: clear, the draws (changing state before each when asked),
// present. False when the layer refused a call.
bool GlbFrame(ID3d9Device* device, ID3d9Texture* const textures[2], bool changeState)
{
    bool ok = device->Clear(D3D9_CLEAR_TARGET, 0xFF000000u, 1.0f, 0) == D3D9_OK &&
              device->BeginScene() == D3D9_OK;
    for (unsigned i = 0; i < GLB_DRAWS && ok; ++i) {
        if (changeState) {
            ok = device->SetRenderState(GLB_RS_ALPHABLENDENABLE, i & 1) == D3D9_OK &&
                 device->SetTexture(0, textures[i & 1]) == D3D9_OK;
        }
        ok = ok && device->DrawPrimitive(D3D9_PT_TRIANGLESTRIP, 4 * i, 2) == D3D9_OK;
    }
    return ok && device->EndScene() == D3D9_OK && device->Present() == D3D9_OK;
}

void GlbRun(benchmark::State& state, bool changeState)
{
    GlbScene scene;
    const std::string why = GlbMake(&scene);
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    D3d9GlSetStateCaching(state.range(0) != 0);
    // The frame must go through (its programs made) before timing.
    if (!GlbFrame(scene.device, scene.textures, changeState)) {
        state.SkipWithError("the layer refused the frame");
        return;
    }
    for (auto _ : state) {
        if (!GlbFrame(scene.device, scene.textures, changeState)) {
            state.SkipWithError("the layer refused the frame");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * GLB_DRAWS);
    state.SetLabel(state.range(0) ? "per 1,000 draws, caches on" : "per 1,000 draws, caches off");
}

void BM_GlDrawCalls(benchmark::State& state)
{
    GlbRun(state, false);
}
BENCHMARK(BM_GlDrawCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_GlStateChanges(benchmark::State& state)
{
    GlbRun(state, true);
}
BENCHMARK(BM_GlStateChanges)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

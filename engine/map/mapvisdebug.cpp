// The visibility grid's developer display: a 256 x 256 image of the window
// around the camera block (one pixel per block) drawn on a quad in the lower
// left of the screen, and slabs on the block tops near the camera.
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct DebugVertex
{
    float x, y, z, u, v;
};

// The image library's "RGB 565" format number.
const unsigned DEBUG_FORMAT_RGB565 = 5;
const uint32_t DEBUG_TEXTURE_FLAGS = GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL;
const uint32_t DEBUG_MATERIAL_FLAGS = GR_MATERIAL_DISABLE_CULLING;
const uint32_t DEBUG_BOX_COLOR = 0xFF30C030;
// Thickness of a slab below its block's top, and the gap left between slabs.
const float DEBUG_BOX_THICKNESS = 16.0f;
const float DEBUG_BOX_GAP = 8.0f;
// The quad: its distance in front of the eye and its place on the screen,
// in the -1..1 units of the view (left, bottom, right, top).
const float DEBUG_QUAD_DEPTH = 16.0f;
const float DEBUG_QUAD_RECT[4] = {-0.98f, -0.98f, -0.38f, -0.18f};
// Blocks below this top are the walls beyond the map's edge.
const float DEBUG_WALL_TOP = -1e37f;

struct DebugState
{
    GrImageBits bits = nullptr;
    HGrTexture texture = nullptr;
    HGrMaterial imageMaterial = nullptr;
    HGrModel imageModel = nullptr;
    float slopes[2] = {0, 0}; // the view's field the quad was sized for
    HGrMaterial boxMaterial = nullptr;
    HGrModel boxModel = nullptr;
    unsigned boxCount = 0;
    // The reset and cast the boxes were built for (the grid changes only
    // with a cast, and the cast count restarts with each reset).
    unsigned boxReset = ~0u, boxCast = ~0u;
};
DebugState s_debug;

bool LevelBit(unsigned type, unsigned level, unsigned x, unsigned y)
{
    const uint32_t* words = MapVisGetLevel(type, level, nullptr);
    const unsigned cx = x >> level, cy = y >> level;
    return (words[cy * MapVisLevelRowWords(level) + cx / 32] >> (cx % 32)) & 1;
}

void CloseHandle(auto& handle)
{
    if (handle)
        HandleClose(handle);
    handle = nullptr;
}

void BuildImage(int cameraX, int cameraY)
{
    if (!s_debug.bits)
        s_debug.bits = GrImageAlloc(DEBUG_FORMAT_RGB565, GrDims{DEBUG_CX, DEBUG_CY}, 1, nullptr);
    auto* pixels = static_cast<uint16_t*>(s_debug.bits[0]);
    // The camera block stays within the middle chunk, so the image never
    // reaches past the window.
    const int left = cameraX - int(DEBUG_CX / 2), top = cameraY - int(DEBUG_CY / 2);
    ASSERT(left >= 0 && left + int(DEBUG_CX) <= int(MAP_CX));
    ASSERT(top >= 0 && top + int(DEBUG_CY) <= int(MAP_CY));
    for (unsigned py = 0; py < DEBUG_CY; ++py) {
        for (unsigned px = 0; px < DEBUG_CX; ++px) {
            const unsigned x = unsigned(left) + px, y = unsigned(top) + py;
            uint16_t color = MAP_VIS_DEBUG_BACKGROUND;
            if (LevelBit(MAP_VIS_NORMAL, 0, x, y)) {
                float blockTop, bottom;
                MapVisGetBlockHeights(x, y, &blockTop, &bottom);
                color = MapVisDebugTerrainColor(bottom);
            } else if (LevelBit(MAP_VIS_REFLECT, 0, x, y)) {
                color = MAP_VIS_DEBUG_REFLECT;
            } else if (LevelBit(MAP_VIS_NORMAL, MAP_VIS_MIP_LEVELS - 1, x, y)) {
                color = MAP_VIS_DEBUG_LEVEL4;
            }
            if (int(x) == cameraX && int(y) == cameraY)
                color = MAP_VIS_DEBUG_CAMERA;
            pixels[py * DEBUG_CX + px] = color;
        }
    }

    const GrDims dims{DEBUG_CX, DEBUG_CY};
    if (!s_debug.texture) {
        s_debug.texture = GrTextureCreate(s_debug.bits, DEBUG_FORMAT_RGB565, dims, 1,
                                          DEBUG_TEXTURE_FLAGS | GR_TEXTURE_ENABLE_MODIFICATION);
    } else {
        HGrTexture source = GrTextureCreate(s_debug.bits, DEBUG_FORMAT_RGB565, dims, 1,
                                            DEBUG_TEXTURE_FLAGS | GR_TEXTURE_BLIT_SOURCE);
        GrTextureCopy(s_debug.texture, GrPos{0, 0}, source, 0);
        HandleClose(source);
    }
    if (!s_debug.imageMaterial) {
        const unsigned texOp = GR_TEXOP_LOAD;
        const uint32_t layerFlags = 0;
        s_debug.imageMaterial = GrMaterialCreate(1, &s_debug.texture, &texOp, &layerFlags, nullptr,
                                                 nullptr, DEBUG_MATERIAL_FLAGS, 0);
    }
}

// The quad lies in the eye's own space; its transform is set when drawn.
// It is made again when the view's field changes (a new aspect or angle).
void BuildImageModel()
{
    float slopes[2];
    GrTransformGetProjectionSlopes(slopes);
    for (float& slope : slopes)
        if (!std::isfinite(slope) || slope <= 0)
            slope = 1;
    if (s_debug.imageModel && slopes[0] == s_debug.slopes[0] && slopes[1] == s_debug.slopes[1])
        return;
    CloseHandle(s_debug.imageModel);
    s_debug.slopes[0] = slopes[0];
    s_debug.slopes[1] = slopes[1];
    const float d = DEBUG_QUAD_DEPTH;
    const float l = DEBUG_QUAD_RECT[0] * slopes[0] * d, b = DEBUG_QUAD_RECT[1] * slopes[1] * d;
    const float r = DEBUG_QUAD_RECT[2] * slopes[0] * d, t = DEBUG_QUAD_RECT[3] * slopes[1] * d;
    const DebugVertex vertices[4] = {
        {l, b, d, 0, 1}, {r, b, d, 1, 1}, {l, t, d, 0, 0}, {r, t, d, 1, 0}};
    static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, indices, 0);
    s_debug.imageModel = GrModelCreate(1, &geoset, &s_debug.imageMaterial, nullptr, nullptr);
    HandleClose(geoset);
}

void BuildBoxes(int cameraX, int cameraY)
{
    const unsigned reset = MapVisGetResetCount(), cast = MapVisGetCastCount();
    if (s_debug.boxReset == reset && s_debug.boxCast == cast)
        return;
    s_debug.boxReset = reset;
    s_debug.boxCast = cast;
    CloseHandle(s_debug.boxModel);
    s_debug.boxCount = 0;

    CMap* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    int originX, originY;
    MapVisGetWindowOrigin(&originX, &originY);
    const float worldX = map->params.x0 + 96.0f * float(originX);
    const float worldY = map->params.y1 - 96.0f * float(originY);

    std::vector<DebugVertex> vertices;
    std::vector<uint16_t> indices;
    const int radius = int(MAP_VIS_DEBUG_BOX_RADIUS);
    const unsigned side = 2 * MAP_VIS_DEBUG_BOX_RADIUS + 1;
    vertices.reserve(side * side * 8);
    indices.reserve(side * side * 36);
    static const uint16_t BOX_INDICES[36] = {0, 1, 2, 2, 1, 3, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5,
                                             2, 3, 6, 6, 3, 7, 0, 2, 4, 4, 2, 6, 1, 5, 3, 3, 5, 7};
    for (int y = cameraY - radius; y <= cameraY + radius; ++y) {
        for (int x = cameraX - radius; x <= cameraX + radius; ++x) {
            if (x < 0 || y < 0 || x >= int(MAP_CX) || y >= int(MAP_CY))
                continue;
            float top, bottom;
            MapVisGetBlockHeights(unsigned(x), unsigned(y), &top, &bottom);
            if (!std::isfinite(top) || top < DEBUG_WALL_TOP)
                continue;
            const float x0 = worldX + MAP_VIS_BLOCK_UNITS * float(x) + DEBUG_BOX_GAP;
            const float x1 = x0 + MAP_VIS_BLOCK_UNITS - 2 * DEBUG_BOX_GAP;
            const float y1 = worldY - MAP_VIS_BLOCK_UNITS * float(y) - DEBUG_BOX_GAP;
            const float y0 = y1 - MAP_VIS_BLOCK_UNITS + 2 * DEBUG_BOX_GAP;
            const float z0 = top, z1 = top + DEBUG_BOX_THICKNESS;
            const auto first = uint16_t(vertices.size());
            for (unsigned corner = 0; corner < 8; ++corner)
                vertices.push_back(DebugVertex{(corner & 1) ? x1 : x0, (corner & 2) ? y1 : y0,
                                               (corner & 4) ? z1 : z0, 0, 0});
            for (uint16_t i : BOX_INDICES)
                indices.push_back(uint16_t(first + i));
            ++s_debug.boxCount;
        }
    }
    if (!s_debug.boxCount)
        return;
    if (!s_debug.boxMaterial)
        s_debug.boxMaterial = GrBuildColorMaterialEx(DEBUG_BOX_COLOR, DEBUG_MATERIAL_FLAGS, 0);
    HGrGeoset geoset = GrGeosetCreate(unsigned(vertices.size()), GR_FVF_POSITION_TEX1,
                                      vertices.data(), unsigned(indices.size()), indices.data(), 0);
    s_debug.boxModel = GrModelCreate(1, &geoset, &s_debug.boxMaterial, nullptr, nullptr);
    HandleClose(geoset);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(s_debug.boxModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

} // namespace

uint16_t MapVisDebugTerrainColor(float bottom)
{
    // Green, brighter the higher the ground (z points down).
    const int green = std::clamp(24 + int(-bottom / 64.0f), 12, 63);
    const int red = green >> 2, blue = green >> 3;
    return uint16_t((red << 11) | (green << 5) | blue);
}

void MapVisDebugBuild()
{
    int cameraX, cameraY;
    MapVisGetCameraBlock(&cameraX, &cameraY);
    if (cameraX < 0 || cameraY < 0)
        return; // no update yet
    BuildImage(cameraX, cameraY);
    BuildImageModel();
    BuildBoxes(cameraX, cameraY);
}

void MapVisDebugRenderImage(TArray<HGrModel>* models)
{
    ASSERT_MSG(models, "models");
    if (!s_debug.imageModel)
        return;
    // Keep the quad fixed in front of the eye.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyInverseView(GR_TRANSFORM_WORLD);
    GrModelSetTransform(s_debug.imageModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    models->Push(s_debug.imageModel);
}

void MapVisDebugRender3d(TArray<HGrModel>* models)
{
    ASSERT_MSG(models, "models");
    if (s_debug.boxModel)
        models->Push(s_debug.boxModel);
}

void MapVisDebugDestroy()
{
    CloseHandle(s_debug.imageModel);
    CloseHandle(s_debug.imageMaterial);
    CloseHandle(s_debug.texture);
    CloseHandle(s_debug.boxModel);
    CloseHandle(s_debug.boxMaterial);
    if (s_debug.bits)
        GrImageFree(s_debug.bits);
    s_debug = DebugState();
}

const uint16_t* MapVisDebugGetImage()
{
    return s_debug.bits ? static_cast<const uint16_t*>(s_debug.bits[0]) : nullptr;
}

unsigned MapVisDebugGetBoxCount()
{
    return s_debug.boxCount;
}

HGrTexture MapVisDebugGetTexture()
{
    return s_debug.texture;
}

// Terrain texturing: the tile texture files and the texture set with its
// tile atlas, the tile blending of chunk quads, the light and shadow
// textures, and the texture manager's parameters, display modes, materials
// and the steps of a chunk's Texture and Light tasks.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtlrandom.h"
#include "engine/gr/gr.h"
#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trntask.h"

#include <cstdint>

struct CTerrain;
struct CTrnTexMgr;
class CChunk;

// Image formats of the tile and chunk textures (the image library's numbers).
const unsigned TRN_FORMAT_DXT1 = 15;
const unsigned TRN_FORMAT_DXT3 = 17;
const unsigned TRN_FORMAT_DXT5 = 19;

const unsigned LTILE_TEXEL_CX = 128, LTILE_TEXEL_CY = 128;
const unsigned HTILE_TEXEL_CX = 256, HTILE_TEXEL_CY = 256;
const unsigned LTILE_LEVELS = 4;
const unsigned HTILE_LEVELS = 9;
const unsigned TILE_LEVELS = 4;
const unsigned TRN_ATLAS_LEVELS = 6;
// Atlas layers a high-resolution chunk's vertices carry coordinates for.
const unsigned TRN_ATLAS_LAYERS = 3;
const unsigned MAP_TILE_MAX_COUNT = 63;
// Chunk-file type and chunk ids of a bloated tile texture file.
const unsigned TRN_TEX_RIFF_TYPE = 7;
const uint32_t TRN_TEX_CHUNK_DXT = 1;
const uint32_t TRN_TEX_CHUNK_SOLID = 2;
// The last word of a bloated file: "TTTX", first character highest.
const uint32_t TRN_TEX_MAGIC = 0x54545458;
const unsigned TRN_TEX_TRAILER_BYTES = 12;
// Colour of every block of the atlas's blank tile.
const uint16_t TRN_BLANK_COLOR = 0x8410;

// Blend shape table: the first and second quarter word of each corner
// mask; bit 0 right half, bit 1 lower half, bit 15 turned by 180 degrees.
const uint16_t TRN_QUARTER_NONE = 0xFFFF;
const uint16_t TRN_QUARTER_ROTATED = 0x8000;
extern const uint16_t g_trnBlendShapes[16][2];
// Cells of the low-resolution tile that serve as the base variants 0..3.
extern const uint8_t g_trnBaseCells[4];

// ---------------------------------------------------------------------------
// Tile texture files and the texture set

struct CTrnTexture
{
    CTrnTexture() = default;
    CTrnTexture(const CTrnTexture&) = delete;
    CTrnTexture& operator=(const CTrnTexture&) = delete;
    ~CTrnTexture();

    TArray<char16_t> path;
    // 128 x 128 DXT3, 4 levels, blocks in cell order.
    GrImageBits loRes = nullptr;
    // 256 x 256 DXT3, 9 levels, until it has been copied into the atlas.
    GrImageBits hiRes = nullptr;
    uint16_t solidColor = 0;
    // Tile position in the atlas, in tiles.
    GrPos atlasPos = {};
};

struct CTrnTexSet
{
    CTrnTexSet() = default;
    CTrnTexSet(const CTrnTexSet&) = delete;
    CTrnTexSet& operator=(const CTrnTexSet&) = delete;
    ~CTrnTexSet();

    // Every record ever loaded, found by path without regard to case.
    TArray<CTrnTexture*> records;
    // The records and their solid colours in tile-id order.
    TArray<CTrnTexture*> tiles;
    TArray<uint16_t> colors;
    // The atlas: tiles across and down, its image and its texture.
    GrDims atlasTiles = {};
    GrImageBits atlasBits = nullptr;
    HGrTexture atlas = nullptr;
};

// Tiles across and down of the atlas for n textures (with the blank tile).
GrDims TrnTexAtlasLayout(unsigned count);
// The bloated form of a downloaded tile texture (a 256 x 256 DXT3 image):
// the full mip chain as a "tttx" image, the chunk file with the
// low-resolution tile and the solid colour, and the trailer. False, with the
// output empty, for any other image.
bool TrnTexBloatImage(uint32_t bytes, const void* data, TArray<uint8_t>* out);
// Chunk 1 (the low-resolution tile in cell order) and chunk 2 (the solid
// colour) from a 256 x 256 DXT3 image with all its levels.
void TrnTexBloatDds(HRiff riff, GrImageBits image);
void TrnTexBloatSolid(HRiff riff, GrImageBits image);
// Whether file bytes end with the bloated trailer.
bool TrnTexIsBloated(uint32_t bytes, const void* data);
// Fills the record from an open tile file, bloating it first when needed
// (the file is rewritten only when `writable`). Returns true on success,
// false when the solid-white substitute was used.
bool TrnTexLoad(CTrnTexture* record, HFile file, bool writable);
void TrnTexMakeSolidWhite(CTrnTexture* record);
// (Re)builds the texture set for the tile paths (each ended by 0) in tile-id
// order. False when there are more than MAP_TILE_MAX_COUNT.
bool TrnTexSetBuild(CTrnTexMgr* mgr, unsigned count, const char16_t* paths);
void TrnTexSetFree(CTrnTexMgr* mgr);

// ---------------------------------------------------------------------------
// Tile blending

// A quad's layers: the base and up to two more, each a tile and the mask of
// the corners it covers.
struct TrnQuadLayers
{
    unsigned count;
    uint8_t tile[3];
    uint8_t mask[3];
};

// The corner order byte of a quad from its corner tile ids.
uint8_t TrnQuadOrderByte(const uint8_t tileIds[4], const uint8_t* tileTypes);
// Layers of a quad; a quad of four different types keeps three (logged).
TrnQuadLayers TrnQuadBuildLayers(const uint8_t tileIds[4], uint8_t order, const uint8_t* tileTypes);
// Composites the DXT3 source blocks (null: a transparent layer) into one DXT1
// block.
void TrnBlendBlock(const uint8_t* layers[3], uint8_t out[8]);
// Encodes 16 texels of 5:6:5 channels (r, g, b arrays) as a DXT1 block.
void TrnEncodeDxt1(const uint8_t r[16], const uint8_t g[16], const uint8_t b[16], uint8_t out[8]);
// Decodes a 4-colour block's colours into 5:6:5 channels.
void TrnDecodeColors(const uint8_t block[8], uint8_t r[16], uint8_t g[16], uint8_t b[16]);

void TrnComputeQuadOrder(CTrnTexMgr* mgr, CTerrain* terrain, TrnCoord coord);
// Returns false when the allowance does not cover the step.
bool TrnBlendLoStep(CTrnTexMgr* mgr, CTerrain* terrain, TrnTask* task, CChunk* chunk,
                    int64_t* allowance);
bool TrnBlendLoFinish(CTrnTexMgr* mgr, CTerrain* terrain, TrnTask* task, CChunk* chunk,
                      int64_t* allowance);
// Returns the atlas layers the quad uses (1..3); the others map into the
// atlas's blank tile, whose alpha is 0.
unsigned TrnBlendHiQuad(CTrnTexMgr* mgr, CTerrain* terrain, const uint8_t tileIds[4],
                        uint8_t order, unsigned variant, TrnHiResVertex* vertices);
// The blend words of every quad of a high-resolution chunk. Returns the most
// atlas layers any of its quads uses: the layers above it are blank over the
// whole chunk (3 when the terrain has nothing to texture with).
unsigned TrnBlendHiChunk(CTerrain* terrain, unsigned cx, unsigned cy,
                         TrnHiResVertex vertices[TRN_HIRES_VERTICES]);
// The variant (0..3) of a quad: stored, or drawn from the generator, which
// advances once per quad either way.
unsigned TrnQuadVariant(RandLcg* random, const CTerrain* terrain, unsigned x, unsigned y);

// ---------------------------------------------------------------------------
// Intensity, shadow and light textures

// Intensity of a sample from its height and its four neighbours' (up, left,
// right, down).
uint8_t TrnSampleIntensity(float h, float up, float left, float right, float down,
                           const float lightDir[3]);
void TrnRelightRect(CTerrain* terrain, const TrnRect& rect);
// A DXT5 light block from 16 light values and the shadow colour word.
void TrnEncodeLightBlock(const uint8_t values[16], uint32_t shadowColor, uint8_t out[16]);
bool TrnShadowStep(CTrnTexMgr* mgr, CTerrain* terrain, TrnTask* task, CChunk* chunk,
                   int64_t* allowance);
bool TrnLightStep(CTrnTexMgr* mgr, CTerrain* terrain, TrnTask* task, CChunk* chunk,
                  int64_t* allowance);
// A duplicate of the light texture of the chunk holding the sample (the
// caller closes it), and its band.
HGrTexture TrnGetLightTexture(CTerrain* terrain, TrnCoord sample, unsigned* band);

// ---------------------------------------------------------------------------
// The texture manager

const unsigned TRN_ADVANCED_FAMILIES = 3;
const uint32_t TRN_ADVANCED_TRY = 0x1;
const uint32_t TRN_ADVANCED_ACCEPTED = 0x2;
// Capability bits of the graphics layer's capability word (metric 19).
const uint32_t TRN_CAP_PROGRAMS = 0x200;
const uint32_t TRN_CAP_PS_LOW = 0x8000;
const uint32_t TRN_CAP_FAMILY = 0x400000;
const uint32_t TRN_CAP_PS_HIGH = 0x800000;

// The sampling flags of every terrain material stage.
uint32_t TrnTexSamplingFlags();

void TrnTexInit(CTerrain* terrain);
void TrnTexDestroy(CTerrain* terrain);
void TrnSetDisplayMode(CTerrain* terrain, uint32_t mode);
void TrnSetOverlayTexture(CTerrain* terrain, HGrTexture texture);
void TrnSetAltMaterials(CTerrain* terrain, bool on);
void TrnSetAmbientLevel(CTerrain* terrain, float level);
void TrnSetLightElevation(CTerrain* terrain, float elevation);
void TrnSetShadowColor(CTerrain* terrain, uint16_t color);
void TrnSetShadowColorRgb(CTerrain* terrain, const uint8_t bgr[3]);
void TrnSetDiffuseLevel(CTerrain* terrain, float level);
void TrnSetShiny(CTerrain* terrain, const char16_t* path, float strength, float scale,
                 float normalScale, float height);
void TrnSetLightConstants(CTerrain* terrain, const uint8_t sunColor[3], float sunIntensity,
                          const uint8_t ambientColor[3], float ambientIntensity,
                          const float sunDirection[3]);
// The two light constants for the given light (for tests and the setter).
void TrnComputeLightConstants(const uint8_t sunColor[3], float sunIntensity,
                              const uint8_t ambientColor[3], float ambientIntensity,
                              const float sunDirection[3], float ambient[4],
                              float diffusePlusAmbient[4]);
void TrnSetTexQuality(CTrnTexMgr* mgr, unsigned quality);
const uint16_t* TrnGetTileColors(CTerrain* terrain, unsigned* count);
void TrnReleaseTaskImages(CTrnTexMgr* mgr);
void TrnToggleDebugGeometry(CTerrain* terrain);
// Whether the chunk is drawn shiny (shine on and its lowest ground deep
// enough).
bool TrnChunkIsShiny(const CTrnTexMgr* mgr, const CChunk* chunk);

// The material families a chunk's normal material is tried with, in order.
enum class ETrnMaterialKind
{
    STORED,     // the stored material record
    PROGRAM,    // shader programs (first family)
    MULTI_PASS, // explicit passes (second family, high resolution only)
    LAYERED,    // plain texture layers
};
// The next family to try for the capability word and the families' states.
ETrnMaterialKind TrnChooseMaterialKind(uint32_t caps, const uint32_t advanced[3], bool hires,
                                       unsigned skip);

// Texture task steps by phase: false when the allowance does not cover the
// step; *finished when the task is done (the caller installs and pops).
bool TrnTextureTaskStep(CTerrain* terrain, TrnTask* task, int64_t* allowance, bool* finished);
// One Light task (cost 1000): false when the allowance does not cover it.
bool TrnLightTaskStep(CTerrain* terrain, TrnTask* task, int64_t* allowance);

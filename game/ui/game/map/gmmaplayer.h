// The map window's layers: each knows the window's camera and answers the
// window's updates, clicks, hovers, UI messages, zoom changes and two draw
// passes. The base is the map's own image (CMapImageLayer) or the world-map
// tiles (CMapTilesLayer); over it the party and hero flags
// (CMapFlagLayer), the character's map markers (CMapMarkerLayer) and, while
// observing, the agents (CMapAgentLayer). Layer geometry is in map pixels
// with y negated: a map point (x, y) lies at (x, -y).
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CMapWindowCamera;
struct CMapView;

class CMapLayer
{
  public:
    explicit CMapLayer(CMapWindowCamera* camera) : m_camera(camera) {}
    virtual ~CMapLayer() = default;
    virtual void Update(float) {}
    // True when the click was consumed.
    virtual bool Click(const FrameMouseRec&, float, float) { return false; }
    // The pointer's normalised point (a, b) comes with the record.
    virtual void Hover(const FrameMouseRec&, float, float) {}
    virtual void UiMessage(uint32_t, const void*) {}
    virtual void ZoomChanged() {}
    virtual void DrawPass1() {}
    virtual void DrawPass2() {}

  protected:
    CMapWindowCamera* m_camera;
};

// The image layer's tiles: 256 x 256 pixels, 64 x 64 DXT1 blocks of 8 bytes.
const unsigned MAP_IMAGE_TILE_PIXELS = 256;
const unsigned MAP_IMAGE_TILE_BLOCKS = 64;
const unsigned MAP_IMAGE_BLOCK_BYTES = 8;

// Fills one DXT1 tile (64 x 64 blocks) from a DXT1 image of width x height
// pixels; blocks beyond the image's right or bottom edge are zero bytes.
void MapImageCutTile(const uint8_t* image, unsigned width, unsigned height, unsigned column,
                     unsigned row, uint8_t* tile);
// The tile columns and rows of an image.
unsigned MapImageTileCount(unsigned pixels);

class CMapImageLayer : public CMapLayer
{
  public:
    CMapImageLayer(CMapWindowCamera* camera, uint32_t imageFile);
    ~CMapImageLayer() override;
    void Update(float seconds) override;
    void DrawPass1() override;

    HGrModel m_border = nullptr;
    float m_cachedRect[4] = {};
    HGrModel m_tiles = nullptr;
    unsigned m_columns = 0, m_rows = 0;

  private:
    void BuildTiles(const uint8_t* image, GrDims dims);
};

class CMapTilesLayer : public CMapLayer
{
  public:
    explicit CMapTilesLayer(CMapWindowCamera* camera);
    ~CMapTilesLayer() override;
    void Update(float seconds) override;
    void UiMessage(uint32_t msgId, const void* record) override;
    void DrawPass1() override;
    void DrawPass2() override;

    void SetChallengeMarker(uint32_t id, float x, float y);

    CMapView* m_view = nullptr;
};

const unsigned MAP_FLAGS = 4;

class CMapFlagLayer : public CMapLayer
{
  public:
    explicit CMapFlagLayer(CMapWindowCamera* camera);
    ~CMapFlagLayer() override;
    void UiMessage(uint32_t msgId, const void* record) override;
    void ZoomChanged() override;
    void DrawPass1() override;

    // Flag i at the game point (+infinity: hidden).
    void SetFlag(unsigned i, float x, float y);

    struct CFlag
    {
        HGrModel model = nullptr;
        float point[2];
        bool near = false;
    };
    CFlag m_flags[MAP_FLAGS];
    HFrameImageList m_images = nullptr;
};

// Flag word bit of a marker that always shows.
const uint32_t MAP_MARKER_FLAG_ALWAYS = 0x1;
// Marker icons share atlas pages of 16 cells of 32 x 32 on 128 x 128.
const unsigned MARKER_PAGE_IMAGE_COUNT = 16;

class CMapMarkerLayer : public CMapLayer
{
  public:
    explicit CMapMarkerLayer(CMapWindowCamera* camera);
    ~CMapMarkerLayer() override;
    void Update(float seconds) override;
    bool Click(const FrameMouseRec& rec, float a, float b) override;
    void Hover(const FrameMouseRec& rec, float a, float b) override;
    void UiMessage(uint32_t msgId, const void* record) override;
    void ZoomChanged() override;
    void DrawPass1() override;

    void MarkerChanged(uint32_t id);
    // The nearest shown marker within 13 / zoom map pixels; 0 when none.
    uint32_t Find(float a, float b) const;

    struct CRecord
    {
        uint32_t slot;
        bool shown;
        float x, y;           // the marker's last map point
        uint32_t icon, color; // copied into the cell
    };
    struct CPage
    {
        HGrGeoset geoset = nullptr;
        HGrMaterial material = nullptr;
        HGrTexture texture = nullptr;
    };
    // Records by marker id: a hash map, so that a huge id from the server
    // costs one entry.
    std::unordered_map<uint32_t, CRecord> m_records;
    std::vector<uint32_t> m_slotIds; // marker id by slot
    std::vector<CPage> m_pages;
    HGrModel m_model = nullptr;
    bool m_pagesChanged = false;
    HGrModel m_highlight = nullptr;
    uint32_t m_hovered = 0;
    bool m_tooltip = false;

  private:
    void BuildPage(unsigned page);
    void ReleaseGeoset(unsigned page);
};

class CMapAgentLayer : public CMapLayer
{
  public:
    explicit CMapAgentLayer(CMapWindowCamera* camera);
    ~CMapAgentLayer() override;
    void Update(float seconds) override;
    bool Click(const FrameMouseRec& rec, float a, float b) override;
    void Hover(const FrameMouseRec& rec, float a, float b) override;
    void UiMessage(uint32_t msgId, const void* record) override;
    void DrawPass1() override;

    // The nearest collected agent within 7 / zoom map pixels with a valid
    // view; 0 when none.
    uint32_t Find(float a, float b) const;

    struct CAgent
    {
        uint32_t id;
        float x, y; // y negated
    };
    std::vector<CAgent> m_agents;
    HGrDynaset m_dots = nullptr;
    HGrModel m_dotsModel = nullptr;
    unsigned m_vertexCount = 0; // written by the last update
    float m_boundsMin[2] = {}, m_boundsMax[2] = {};
    uint32_t m_controlled = 0;
    HGrModel m_arrow = nullptr;
    bool m_justClicked = false;
    uint32_t m_hovered = 0;
    bool m_tooltip = false;
};

// Vertices of the layers' quads (vertex format 265: position, colour,
// texture coordinates) and their two triangles.
struct MapLayerVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
const uint32_t MAP_LAYER_FVF = 265;
const uint16_t MAP_LAYER_QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};

// One-layer materials (null without a texture) and models of one geoset
// (the handles given are closed).
HGrMaterial MapLayerMaterial(HGrTexture texture, unsigned op, uint32_t layerFlags);
HGrMaterial MapLayerMaterialFromFile(uint32_t fileId, uint32_t textureFlags, unsigned op,
                                     uint32_t layerFlags);
HGrModel MapLayerModel(HGrGeoset geoset, HGrMaterial material);
HGrGeoset MapLayerQuadGeoset(const MapLayerVertex vertices[4]);
// A square of half-size `half` around (x, y) of the layers' space, in one
// colour, showing the texture rectangle (u0, v0) to (u1, v1): its corners
// top-left, top-right, bottom-left, bottom-right, as MAP_LAYER_QUAD_INDICES
// takes them.
struct MapLayerTexRect
{
    float u0, v0, u1, v1;
};
const MapLayerTexRect MAP_LAYER_WHOLE_TEXTURE = {0, 0, 1, 1};
void MapLayerDot(MapLayerVertex out[4], float x, float y, float half, uint32_t color,
                 const MapLayerTexRect& tex);
// A unit square (-0.5 to 0.5) of the whole texture, in white.
HGrGeoset MapLayerUnitQuadGeoset();

// The agents' dots of the map and the compass. Their categories in drawing
// order: the agent view's filter mask and the dot's style (bit 0 dimmed,
// bit 1 the dot sheet's right half).
struct MapLayerAgentCategory
{
    uint32_t mask;
    uint32_t style;
};
inline constexpr MapLayerAgentCategory MAP_LAYER_AGENT_CATEGORIES[] = {
    {0xFC0008, 1}, {0x140900, 1}, {0x40001, 1}, {0x1F8D0, 2},
    {0x1F808, 0},  {0x5F900, 0},  {0x801, 0}};
// 16-bit indices: four vertices a dot.
const unsigned MAP_LAYER_AGENT_DOTS_MAX = 65536 / 4 - 1;
// An agent's dot of that style around (x, y): a character's own colour
// (white for other agents), halved when dimmed, from its half of the sheet.
void MapLayerAgentDot(MapLayerVertex out[4], uint32_t agent, uint32_t style, float x, float y,
                      float half);
// False (logged) when an image passes the device's texture limit.
bool MapLayerImageFits(GrDims dims, const char* what, uint32_t fileId);
// Whether a map marker shows: always-shown flag, a fully revealed map, or
// its block of the accumulated map explored.
struct CharCliMarker;
bool MapLayerMarkerShown(const CMapWindowCamera& camera, const CharCliMarker& marker);
// A map point in the layers' space scaled and placed as a model transform.
void MapLayerPlaceModel(HGrModel model, float x, float y, float scale);
// The camera's draw set-up, the models bound to it and drawn.
void MapLayerRender(const CMapWindowCamera* camera, unsigned count, const HGrModel* models);
// The nearest of a layer's points to a pointer at (a, b) (a normalised frame
// point) within a click radius in screen units: each point is offered, the
// last of the nearest is kept, and Found() is 0 when none lies close enough.
class CMapLayerPick
{
  public:
    CMapLayerPick(const CMapWindowCamera& camera, float a, float b, float radius);
    void Offer(uint32_t id, float x, float y);
    uint32_t Found() const { return m_found; }

  private:
    float m_x = 0, m_y = 0;
    float m_best;
    uint32_t m_found = 0;
};
// The tooltip of a map window frame with a name (a coded text; another is
// logged and left out), placed 32 units right of and below the pointer; a
// null name clears an open one.
void MapLayerSetTooltip(uint32_t frame, const char16_t* name, float a, float b, bool* open);

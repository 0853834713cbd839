// The compass frame's components: each works in the compass square, puts
// its models into the frame's content layers and is updated once a frame
// with the view (centre and up vector).
#pragma once

#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "game/ui/game/compass/compass.h"
#include "game/ui/game/map/gmmaplayer.h"

#include <array>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

// Content layers of the compass frame, drawn in this order. Models of one
// layer draw in no set order (that of their materials), so what must lie
// over another thing has a layer of its own.
const unsigned COMPASS_LAYER_MINIMAP = 1; // the terrain, below everything drawn on it
const unsigned COMPASS_LAYER_STROKES = 2; // the party's lines
const unsigned COMPASS_LAYER_DOTS = 3;    // the agents' dots, over the lines
const unsigned COMPASS_LAYER_UNDER = 4;   // the target ring over its dot, the selector's arc
const unsigned COMPASS_LAYER_FACE = 5;    // the face
const unsigned COMPASS_LAYER_OVER = 8;    // pings, flags, quest marker, player arrow
const unsigned COMPASS_LAYER_MARKERS = 9; // map markers, over everything

// A party member's ping, drawn and sent alike.
const uint32_t COMPASS_PING_COLOR = 0xFFFF0000;
// The world units of one step of the grid the party's pings and lines are
// sent in.
const float COMPASS_KNOT_UNITS = 96.0f;
const float COMPASS_TWO_PI = 2 * std::numbers::pi_v<float>;

// The quest's arrival effect: child 0 of the compass, 65 x 65, gone after
// a second.
const uint32_t COMPASS_CHILD_EFFECT = 0;
int32_t CompassQuestEffectProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Starts it again (a running one ends) with its sound.
void CompassQuestEffectStart(uint32_t compass);

// The current map's rectangle in world-map texels; empty for a map
// without a mission row.
struct MapRect;
MapRect CompassMissionRect();

// Puts the model into the content layer while the layer is being rebuilt.
void CompassLayerPut(uint32_t frame, HGrModel* model, unsigned layer);
// A blended material of the texture: coloured by the vertices (dynamic
// geometry), or by the model's colour with texture transform 0 (quads).
HGrMaterial CompassMaterial(HGrTexture texture, bool vertexColor);
HGrMaterial CompassMaterialFromFile(uint32_t fileId, bool vertexColor);
// A model of the dynaset with an identity transform (takes no reference
// of the material).
HGrModel CompassDynamicModel(HGrDynaset dynaset, HGrMaterial material);
// A unit-quad model with a texture file: constant colour, texture transform.
HGrModel CompassQuadModel(uint32_t fileId);
// The same of a material (whose reference it takes over).
HGrModel CompassQuadModelOf(HGrMaterial material);
// Places a unit quad at (x, y) of the frame, `size` across, turned by
// `angle` radians counter-clockwise.
void CompassPlaceQuad(HGrModel model, float x, float y, float size, float angle);
// The texture transform that shows the part (u0, v0) + (su, sv) of the
// texture on a unit quad.
void CompassTexturePart(HGrModel model, float u0, float v0, float su, float sv);
// A frame point of centred square units.
void CompassUnitToFrame(const CompassSquare& square, float u, float v, float* x, float* y);

// The terrain under the disc, cut from the world's chunk images.
class CCompassMap
{
  public:
    CCompassMap();
    ~CCompassMap();
    void Resize(const CompassSquare& square) { m_square = square; }
    void Fill(uint32_t frame);
    void Update(const CompassView& view);

    static constexpr unsigned SIZE = 128;       // texels of the wrap-around texture
    static constexpr unsigned CHUNK = 512;      // texels of a chunk image
    static constexpr unsigned CACHE = 4;
    static constexpr unsigned SEGMENTS = 16;
    // The texture's rows of 8-byte DXT1 blocks and the loaded window (map
    // texels), exposed for tests.
    std::vector<uint8_t> m_blocks;
    int32_t m_loaded[4] = {0, 0, 0, 0};
    unsigned m_refills = 0;
    unsigned m_chunkLoads = 0;

    // Fills a 4-aligned rect of world-texture texels (blocks wrap at SIZE).
    void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Where the terrain comes from (the first update asks the map and the
    // mission): the world's chunk images, the map's rectangle in world
    // units and in world-texture texels, and the map's own image (0 none).
    // Forgets what was loaded.
    void Start(uint32_t world, const float mapRect[4], const uint32_t worldRect[4],
               uint32_t ownFile);

  private:
    struct CChunk
    {
        int32_t x = -1, y = -1;
        std::vector<uint8_t> blocks; // empty: the fallback tile
        unsigned stamp = 0;
        bool used = false;
    };
    const CChunk& Chunk(int32_t x, int32_t y);
    // DXT1 blocks of an image file of 4-texel multiples; empty when it
    // cannot be read.
    std::vector<uint8_t> LoadBlocks(uint32_t fileId, GrDims* dims, bool wantChunk);
    void CopyBlock(int32_t tx, int32_t ty, const uint8_t* block);
    void Rebuild();

    CompassSquare m_square = {0, 0, 0};
    bool m_started = false;
    float m_mapRect[4] = {0, 0, 0, 0};
    uint32_t m_worldRect[4] = {0, 0, 0, 0}; // the map in world-texture texels
    uint32_t m_world = 0;
    CChunk m_chunks[CACHE];
    // The map's own minimap image (mission data), when it names one.
    uint32_t m_ownFile = 0;
    bool m_ownLoaded = false;
    std::vector<uint8_t> m_own;
    GrDims m_ownDims = {0, 0};
    HGrDynaset m_disc = nullptr;
    HGrModel m_model = nullptr;
    HGrTexture m_texture = nullptr;
};

// The agents as dots, the target ring, the player arrow (north up) and the
// active quest's marker.
class CCompassTargets
{
  public:
    explicit CCompassTargets(uint32_t frame);
    ~CCompassTargets();
    void Resize(const CompassSquare& square) { m_square = square; }
    void Fill(uint32_t frame);
    void Update(const CompassView& view, const float heading[2], float dt);
    // With the effect the arrival burst starts at the marker.
    void ShowQuest(uint32_t id, float x, float y, bool effect = false);
    void HideQuest();
    uint32_t QuestId() const { return m_questId; }

    struct CDot
    {
        uint32_t agent;
        float x, y; // frame
        uint32_t style;
    };
    std::vector<CDot> m_dots;
    float m_quest[2];
    float m_spin = 0;
    float m_questPulse = 1;
    bool m_questOnRim = false;
    bool m_targetShown = false;

  private:
    uint32_t m_frame;
    CompassSquare m_square = {0, 0, 0};
    uint32_t m_questId = 0xFFFFFFFF;
    HGrDynaset m_dotSet = nullptr;
    HGrModel m_dotModel = nullptr;
    HGrModel m_highlight = nullptr;
    HGrModel m_arrow = nullptr;
    HGrModel m_questModel = nullptr;
    std::vector<uint32_t> m_ids;
};

// Map markers: an icon each, shown where the map is explored. Icons share
// atlases of 16 cells, each drawn by one model from its own dynamic buffer.
class CCompassMarkers
{
  public:
    CCompassMarkers();
    ~CCompassMarkers();
    void Resize(const CompassSquare& square) { m_square = square; }
    void Fill(uint32_t frame);
    void Update(const CompassView& view);
    // A marker added, changed or removed (its slot is then free again).
    void MarkerChanged(uint32_t id);
    void Retest();
    // The marker whose icon lies under the frame point; 0 none.
    uint32_t MarkerUnder(float x, float y) const;
    // The marker on which a flag at the world point stands; 0 none.
    uint32_t MarkerAt(float x, float y) const;
    void SetHovered(uint32_t id) { m_hovered = id; }

    // Most markers kept; further ones are logged and dropped.
    static constexpr unsigned MAX_MARKERS = 1024;
    static constexpr unsigned ATLAS_PIXELS = 128;
    static constexpr unsigned ICON_PIXELS = 32;
    static constexpr unsigned ATLAS_ICONS = 16;
    static constexpr uint32_t NO_SLOT = 0xFFFFFFFF;
    struct CEntry
    {
        bool visible = false;
        uint32_t slot = NO_SLOT; // atlas slot / ATLAS_ICONS, cell slot % ATLAS_ICONS
        uint32_t icon = 0;       // the icon file and team colour in the cell
        uint32_t color = 0;
        float x = 0, y = 0; // last frame position (+inf: not drawn)
    };
    struct CAtlas
    {
        HGrTexture texture = nullptr;
        HGrDynaset buffer = nullptr;
        HGrModel model = nullptr;
        std::vector<MapLayerVertex> vertices;
        unsigned quads = 0; // drawn by the last update
    };
    std::unordered_map<uint32_t, CEntry> m_entries;
    std::vector<CAtlas> m_atlases;
    uint32_t m_nextSlot = 0;
    std::vector<uint32_t> m_freeSlots;

  private:
    uint32_t TakeSlot();
    void FreeEntry(uint32_t id);

    CompassSquare m_square = {0, 0, 0};
    uint32_t m_hovered = 0;
    std::vector<uint16_t> m_indices;
};

// The party's and the heroes' flags and the pings.
class CCompassCanvas
{
  public:
    explicit CCompassCanvas(uint32_t frame);
    ~CCompassCanvas();
    void Resize(const CompassSquare& square) { m_square = square; }
    void Fill(uint32_t frame);
    void Update(const CompassView& view, float dt);
    // A flag moved (+inf: removed); onMarker picks the icon's second row.
    void SetFlag(unsigned slot, float x, float y, bool onMarker);
    bool FlagPlaced(unsigned slot) const { return slot < COMPASS_FLAGS && m_flags[slot].model; }
    // A ping at a world point, or following an agent; false when eight
    // pings are alive.
    bool AddPing(float x, float y, uint32_t agent, uint32_t color);

    // Strokes: the local one from the mouse (world points), remote ones
    // from the party, and the path line.
    bool BeginStroke(float wx, float wy);
    void ExtendStroke(float wx, float wy);
    // True when the gesture was a click: a ping instead of a line.
    bool EndStroke(float wx, float wy);
    bool Drawing() const { return m_drawing; }
    void RemoteStroke(uint32_t player, uint32_t id, unsigned count, const int32_t (*knots)[2]);
    void ShowPath(unsigned count, const float (*points)[2]);

    static constexpr unsigned MAX_PINGS = 8;
    // Strokes kept per remote player, points kept per stroke and points
    // drawn per frame (16-bit indices: 2 (4P - 3S) vertices stay below
    // 65,536).
    static constexpr unsigned MAX_REMOTE_STROKES = 8;
    static constexpr unsigned MAX_STROKE_POINTS = 1024;
    static constexpr unsigned MAX_DRAWN_POINTS = 4096;
    static constexpr unsigned MAX_KNOTS_SENT = 16;
    struct CStrokePoint
    {
        uint32_t stamp; // ms; 0 due at once
        float age;
        float x, y;
    };
    struct CStroke
    {
        uint32_t owner; // 0 the local player, 0xFFFFFFFF the path line
        uint32_t id;
        uint32_t color;
        std::vector<CStrokePoint> points;
    };
    std::vector<CStroke> m_strokes;
    std::vector<uint32_t> m_freeIds;
    uint32_t m_nextId = COMPASS_FLAGS;
    uint32_t m_currentId = 0;
    bool m_drawing = false;
    uint32_t m_lastKnotMs = 0;
    uint32_t m_lastStepMs = 0;
    bool m_stepped = false;
    int32_t m_countdownMs = 250;
    std::vector<std::array<int32_t, 2>> m_pending;
    uint32_t (*m_now)() = nullptr;
    // The last ribbon built.
    unsigned m_vertexCount = 0, m_indexCount = 0;
    std::vector<CompassVertex> m_ribbonVertices;

    struct CFlag
    {
        HGrModel model = nullptr;
        float x = 0, y = 0;
    };
    struct CPing
    {
        float age = 0;
        uint32_t agent = 0;
        uint32_t color = 0;
        float x = 0, y = 0;
        HGrModel dot = nullptr;
        HGrModel ring = nullptr;
    };
    CFlag m_flags[COMPASS_FLAGS];
    std::vector<CPing> m_pings;

  private:
    void StepStrokes(const CompassView& view);
    CStroke* FindStroke(uint32_t owner, uint32_t id);
    void FreeId(const CStroke& stroke);

    uint32_t m_frame;
    CompassSquare m_square = {0, 0, 0};
    HGrDynaset m_ribbon = nullptr;
    HGrModel m_ribbonModel = nullptr;
    std::vector<float> m_points; // two floats a point
    std::vector<float> m_intensities;
    std::vector<uint32_t> m_strokeColors;
    std::vector<unsigned> m_knotCounts;
    std::vector<uint16_t> m_ribbonIndices;
};

// The arc of flag buttons on the upper rim: the party flag, heroes 1..3
// and clear-all. Button rectangles are in units of side / 256 from the
// square's top-left corner, growing down.
class CCompassSelector
{
  public:
    CCompassSelector();
    ~CCompassSelector();
    void Resize(const CompassSquare& square) { m_square = square; }
    // The buttons' images for the flags' state: armed flag, placed and
    // available flags (bit n).
    void Fill(uint32_t frame, uint32_t armed, uint32_t placed, uint32_t available);
    static constexpr unsigned BUTTONS = 4;
    static constexpr unsigned NONE = 8;
    // The button under a frame point (0..3, NONE) and whether it is the
    // clear-all button (only while a flag is placed).
    void HitTest(float x, float y, uint32_t placed, unsigned* button, bool* clearAll) const;
    // True when the point is on a button or the ring's upper half.
    bool Claims(float x, float y, uint32_t placed) const;
    // A new hover; true when it changed.
    bool Hover(float x, float y, uint32_t placed, uint32_t available);
    bool Leave();
    // The tip of the hovered button, set on the frame after each fill (the
    // placed flags' mask; the hovered hero's name); cleared when no button
    // is hovered.
    void UpdateTip(uint32_t frame, uint32_t placed, const char16_t* heroName);
    // The tip's kind: 0 clear-all, 1 a placed flag, 2 the party flag (3
    // while the player leads the party), 4..6 heroes 1..3; TIP_NONE none.
    static constexpr unsigned TIP_NONE = 7;
    unsigned TipKind(uint32_t placed, bool leader) const;
    // The kind's coded text (the hero's name for kinds 4..6).
    static const char16_t* TipText(unsigned kind, const char16_t* heroName);
    unsigned m_hover = NONE;
    bool m_clearHover = false;
    unsigned m_tipKind = TIP_NONE;
    // The image of flag button i and of the clear-all button.
    static unsigned ButtonImage(unsigned i, bool hovered, uint32_t armed, uint32_t placed,
                                uint32_t available);
    static unsigned ClearImage(bool hovered, uint32_t placed);

  private:
    CompassSquare m_square = {0, 0, 0};
    HGrModel m_backdrop = nullptr;
    HGrModel m_buttons[BUTTONS + 1] = {};
};

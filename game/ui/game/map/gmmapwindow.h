// The map window: the map the player is in seen from above, centred on the
// player, with the world-map tiles or the map's own image underneath and
// markers, flags, agents and a player arrow on top. One frame procedure used
// twice: as the game view's floating dialog "MapWindow" (zoomed with the
// wheel, panned by dragging, following the player) and, with frame style
// MAP_WINDOW_STYLE_INSET, as the world map's fixed-scale inset of the
// current map with translucent wedges pointing at the map's place.
//
// The window works in map pixels (x east, y south; 96 game units each). The
// instance keeps a camera and an ordered list of layers (gmmaplayer.h); the
// procedure turns frame messages into camera changes and hands mouse, draw
// and UI messages to the layers.
#pragma once

#include "base/rtl/rtlmath.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>
#include <vector>

class CMapLayer;

// The inset form's frame style.
const uint32_t MAP_WINDOW_STYLE_INSET = 0x1000;
// The map window's messages of its own: the anchor point (two floats in the
// parent's coordinates) the inset's wedges aim at.
const uint32_t MAP_WINDOW_MSG_ANCHOR = 70;
// The notification a drop on the map sends the parent, with a pointer to
// the game point (two floats).
const uint32_t MAP_WINDOW_NOTIFY_DROP = 6;

const float MAP_WINDOW_ZOOM_MIN = 1.0f;
const float MAP_WINDOW_ZOOM_MAX = 3.5f;
// Hold times after a drag before the window follows the player again.
const float MAP_WINDOW_HOLD_SECONDS = 1.0f;
const float MAP_WINDOW_HOLD_OBSERVING_SECONDS = 6.0f;

// Where the current map lies: its world, its rectangle on the world map
// (map pixels), the rectangle the view stays inside, and its extent in game
// coordinates.
struct CMapWindowPlace
{
    uint32_t world = 0;
    uint32_t mapRect[4] = {};
    uint32_t bounds[4] = {};
    float extent[4] = {};
    bool ownImage = false; // the map shows its own map image (or is observed)
};

// The place of the current map as the mission client and the map report it.
CMapWindowPlace MapWindowGetCurrentPlace();

// The window's view. The dialog variant keeps its zoom in the game-UI
// context; the inset variant (CMapWindowCameraInset) always shows scale 1,
// never pans and adjusts its visible area to the part of its frame that
// lies on the screen.
class CMapWindowCamera
{
  public:
    CMapWindowCamera(uint32_t frame, const CMapWindowPlace& place);
    virtual ~CMapWindowCamera() = default;

    // The visible area (size in map pixels, centre) the layers draw.
    virtual void Adjust(float size[2], float centre[2]) const;
    virtual float GetZoom() const;
    // True when no pointer wedges are drawn.
    virtual bool WithoutPointer() const;
    virtual void SetCentre(float x, float y, bool jump);

    // Game coordinates of the current map in map pixels (the inverse is
    // MapWindowCameraToGame).
    void GameToMap(float gx, float gy, float* x, float* y) const;
    // True when the game point lies inside the map's extent.
    bool InExtent(float gx, float gy) const;
    bool HasMapRect() const { return m_mapRect[0] < m_mapRect[2] && m_mapRect[1] < m_mapRect[3]; }

    // The visible extent at the current zoom, after the adjustment, and the
    // matching view and orthographic projection on the transform stacks.
    void VisibleArea(float size[2], float centre[2]) const;
    void LoadTransforms() const;

    float m_lastFocus[2] = {};
    uint32_t m_frame = 0;
    float m_size[2] = {1, 1};
    CSmoothValue2 m_smoother = {};
    uint32_t m_bounds[4] = {};
    uint32_t m_world = 0;
    uint32_t m_mapRect[4] = {};
    float m_extent[4] = {};
};

// The centre kept so that the visible area stays inside the bounds.
void MapWindowCameraClamp(const CMapWindowCamera& camera, float* x, float* y);
// A normalised frame point (-1..1, +1 right and top) in map pixels.
void MapWindowCameraToMap(const CMapWindowCamera& camera, float a, float b, float* x, float* y);
// Map pixels in game coordinates of the current map.
void MapWindowCameraToGame(const CMapWindowCamera& camera, float x, float y, float* gx, float* gy);
// The focus: the controlled agent, else the targeted marker, else the last
// focus (which it becomes).
void MapWindowGetFocus(CMapWindowCamera* camera, float* x, float* y);

class CMapWindowCameraInset : public CMapWindowCamera
{
  public:
    using CMapWindowCamera::CMapWindowCamera;
    void Adjust(float size[2], float centre[2]) const override;
    float GetZoom() const override { return 1.0f; }
    bool WithoutPointer() const override { return false; }
    void SetCentre(float x, float y, bool jump) override;
};

// The inset's adjustment of a requested visible area (size, centre) to the
// frame's rectangle on the screen (cut below 1 at the left or bottom).
void MapWindowInsetAdjust(const FrameRect& visible, float size[2], float centre[2]);

// The stored zoom of the dialog form (1 to 3.5), and setting it.
float MapWindowGetStoredZoom();
void MapWindowCameraSetZoom(CMapWindowCamera* camera, float zoom);

class CMapWindow : public UiCtlInstance
{
  public:
    ~CMapWindow() override;
    // The camera and the layers of the window on frame (the dialog's or the
    // inset's) at place.
    void Init(uint32_t frame, bool inset, const CMapWindowPlace& place);
    // Title, registrations, arrow and the first centring.
    void Create();

    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnMouseDown(void* msg) override;
    void OnMouseUp(void* msg) override;
    void OnMouseMove(void* msg) override;
    void OnRender(void* msg) override;
    void OnSize(void* msg) override;
    void OnFrameRender(void* msg) override;

    void ButtonDown(const FrameMouseRec& rec);
    void ButtonUp();
    void MouseMove(const FrameMouseRec& rec);
    void OnWheel(int32_t delta);
    void OnDrag(uint32_t msgId, const FrameDragRec& rec);
    void Resize(float width, float height);
    void Draw();
    void OnUiMessage(uint32_t msgId, const void* record);

    // A point in the frame's client units, normalised.
    void Normalise(float x, float y, float* a, float* b) const;
    void ZoomChanged();

    float m_size[2] = {1, 1};
    bool m_dragging = false;
    float m_lastMouse[2] = {};
    uint32_t m_frame = 0;
    float m_lastFocus[2] = {};
    std::vector<CMapLayer*> m_layers;
    float m_alpha = 1.0f;
    HGrModel m_arrow = nullptr;
    float m_holdTimer = 0;
    CMapWindowCamera* m_camera = nullptr;
    float m_anchor[2] = {};
    HGrModel m_pointer = nullptr;
};

// The per-frame update: focus, hold timer, smoothing, following, layers and
// the arrow.
void MapWindowUpdate(CMapWindow* window, float seconds);
void MapWindowPlaceArrow(CMapWindow* window);
// The inset's pointer wedges from the anchor (in the window's coordinates)
// towards the content rectangle: up to two triangles of the anchor and
// three of the rectangle's corners (inset by 5, 4, 4 and 3); the number of
// indices written, 0 for an anchor inside.
unsigned MapWindowPointerGeometry(FramePoint anchor, const FrameRect& content, float vertices[4][3],
                                  uint16_t indices[6]);
// Replaces *model by the pointer wedge of the geometry's first `count`
// indices (none for 0), its vertices in the frame's space, shown in the
// frame's `layer`.
void MapWindowSetPointerModel(uint32_t frame, HGrModel* model, const float vertices[4][3],
                              const uint16_t* indices, unsigned count, unsigned layer);
// ... built on a content rebuild of the layers in the record's mask.
void MapWindowBuildPointer(CMapWindow* window, const FrameContentBuiltRec& rec);

int32_t MapWindowProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The instance of a map window frame (null for another frame).
CMapWindow* MapWindowGet(uint32_t frame);

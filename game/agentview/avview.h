// The agent view objects: the base class of every view (characters, gadgets,
// items). A view owns how its agent looks: the model instance, its smoothed
// position and facing on the ground, its fade with distance, its selection
// state and the name plate the interface shows over it. The manager
// (avmgr.h) creates, updates, draws, picks and destroys views only through
// the virtual operations here.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/gr/grtypes.h"
#include "engine/map/overlay/overlay.h"
#include "engine/model/model.h"
#include "engine/services/partition.h"
#include "game/agentview/agentview.h"

#include <cstdint>

namespace IAgentView {
class CTrigger;
}

// View flags.
const uint32_t VIEW_FLAG_NO_GROUND = 0x1;
const uint32_t VIEW_FLAG_RENDERED = 0x2;
const uint32_t VIEW_FLAG_CINEMATIC_FADE = 0x4;
const uint32_t VIEW_FLAG_HOVER = 0x8;
const uint32_t VIEW_FLAG_HIGHLIGHT = 0x10;
const uint32_t VIEW_FLAG_NEAR = 0x20;
const uint32_t VIEW_FLAG_CUSTOM_UP = 0x40;
const uint32_t VIEW_FLAG_TARGET = 0x80;
const uint32_t VIEW_FLAG_SECONDARY_TARGET = 0x100;
const uint32_t VIEW_FLAG_SUSPENDED = 0x200;
const uint32_t VIEW_FLAG_FILTER_A = 0x400;
const uint32_t VIEW_FLAG_NO_PASSIVE_PLATE = 0x800;
const uint32_t VIEW_FLAG_FILTER_B = 0x1000;
const uint32_t VIEW_FLAG_TURNING_POSITIVE = 0x2000;
const uint32_t VIEW_FLAG_TURNING_NEGATIVE = 0x4000;

// Name-plate UI messages.
const uint32_t AV_MSG_PLATE_SHOW = 0x10000019;
const uint32_t AV_MSG_PLATE_HIDE = 0x1000001A;
const uint32_t AV_MSG_PLATE_CHANGE = 0x1000001B;
// Floating texts.
const uint32_t AV_MSG_FLOAT_TEXT = 0x1000000D;
const uint32_t AV_MSG_FLOAT_NUMBER = 0x1000000F;
const uint32_t AV_MSG_FLOAT_OTHER = 0x10000011;

// Distances of the views from the eye and the focus point.
const float AV_FADE_START = 4750.0f;
const float AV_FADE_END = 5000.0f;
const float AV_NEAR_DISTANCE = 1500.0f;

// A ray of the mouse pick: start and direction (unit length).
struct AvRay
{
    GrVec3 start;
    GrVec3 dir;
};

// Colour and ring style of a view's selection ring.
struct AvSelectInfo
{
    uint32_t colour;
    uint32_t art;
};

// A name-plate line: {text, emphasis, colour, passive colour, extra}.
struct AvPlateInfo
{
    const char16_t* text;
    uint32_t emphasis;
    uint32_t colour;
    uint32_t passiveColour;
    uint32_t extra;
};

// The record of the name-plate messages 0x10000019 and 0x1000001B.
struct AvPlateMsg
{
    uint32_t agentId;
    uint32_t emphasis[2];
    const char16_t* text;
    int32_t style;
    uint32_t colour;
    uint32_t extra;
    uint32_t highlight; // 0x100 when highlighted
    const char16_t* secondText;
    uint32_t secondColour;
    uint32_t secondExtra;
};

class AvAgent
{
  public:
    AvAgent(uint32_t agentId, uint32_t type);
    AvAgent(const AvAgent&) = delete;
    AvAgent& operator=(const AvAgent&) = delete;

    virtual void GetSelectInfo(bool selected, AvSelectInfo* out);
    virtual void GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second);
    virtual ~AvAgent();
    virtual void Update(float seconds);
    virtual void Flush() {}
    virtual bool HitTest(const GrVec3& start, const GrVec3& dir, float* distance);
    // Appends the model handles to draw this frame; true when it drew.
    virtual bool Render(bool culled, float seconds, TArray<HGrModel>* out);
    virtual uint32_t MatchMask(uint32_t mask, float* penalty);
    virtual void OnTrigger(IAgentView::CTrigger*) {}

    void SetFlag(uint32_t bits, bool on);
    void RefreshPlate(uint32_t oldFlags, uint32_t newFlags, bool force);
    bool IsPlateShown() const;
    float GroundZ(float x, float y, uint32_t plane, uint32_t extra, float normal[3]);
    void SetModel(HModel model);
    void ReleaseModel();
    void SetScale(float scale, bool applyToModel);
    void SetAlphaMax(uint8_t alpha) { m_alphaMax = alpha; }
    void SetCinematicFade(bool on) { SetFlag(VIEW_FLAG_CINEMATIC_FADE, on); }
    void SetCustomUp(bool on, const float up[3]);
    void GetActionPoint(uint32_t pointId, float out[3]);
    void GetVelocity(float out[3]);
    void SetHighlight(bool on);
    void SetTargetMarker(bool on);
    void SetSecondaryMarker(bool on);
    bool ConeTest(const AvRay& ray, float maxDistance, float slope) const;
    bool ModelRayTest(HGrModel model, const AvRay& ray, float* distance) const;

    // Floating texts over the view.
    void EmitText(uint32_t a, const char16_t* text, const uint32_t* colour, uint32_t b, uint32_t c);
    void EmitNumber(uint32_t a, uint32_t object, uint32_t value);
    void EmitOther(const char16_t* text, uint32_t a, uint32_t b, uint32_t c);

    float Radius() const { return m_bounds[1][0]; }
    float Height() const { return m_bounds[1][1]; }
    float DistanceFromEye() const;
    // The opacity from the distance to the eye; called by Render.
    void Fade();
    // Turns towards the agent's facing; true when the view turned.
    bool Turn(float seconds);
    // Places the model at the view's position with the ground's orientation.
    void Orient(const float normal[3]);
    void CreateSelectOverlay();
    void ReleaseSelectOverlay();

    IPartition::Record m_partitionTag;
    TLink<AvAgent> m_typeLink;
    TLink<AvAgent> m_selectLink;
    uint32_t m_agentId;
    float m_groundZ = 0;
    float m_bounds[3][2] = {};
    float m_facing = 0;
    float m_dir[2] = {1, 0};
    uint32_t m_flags = 0;
    uint32_t m_plane = 0;
    HModel m_model = nullptr;
    float m_groundNormal[3] = {0, 0, -1};
    uint8_t m_alpha = 255;
    uint8_t m_alphaMax = 255;
    float m_groundKeyX, m_groundKeyY;
    uint32_t m_groundKeyPlane = 0xFFFFFFFF;
    uint32_t m_groundKeyExtra = 0;
    float m_pos[3] = {};
    uint16_t m_renderCount = 0;
    uint16_t m_renderStart = 0;
    float m_scale = 1.0f;
    HMapOverlay m_selectOverlay = nullptr;
    uint32_t m_type;
    float m_velocity[3] = {};
    float m_forward[3] = {1, 0, 0};
    float m_up[3] = {0, 0, -1};
    float m_customUp[3] = {0, 0, -1};
};

// Plate state derived from a flags word.
void AvPlateState(uint32_t flags, bool* shown, bool* passive);
int32_t AvPlateStyle(uint32_t flags);

// Action points of a model: the first position keyed by the id (false and
// (0, 0, 0) when none), and the first `count` positions (false, copying
// nothing, when the model has fewer).
bool ModelGetActionPoint(HModel model, uint32_t id, float out[3]);
bool ModelGetActionPoints(HModel model, uint32_t id, unsigned count, float* out);
void AvActionPointScratchFree();

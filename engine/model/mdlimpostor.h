// Impostors of distant models: beyond a distance its skeleton sets, a model
// is drawn as one textured quad showing a picture of it rendered once from
// the direction the viewer looks from. Pictures live in rectangles of shared
// render-target sheets, shared by every instance of one geometry and
// skeleton facing the same way, and are evicted when the sheets fill up.
// Crossing the distance cross-fades model and quad over 1.5 s.
#pragma once

#include "engine/gr/gr.h"
#include "engine/gr/grprogwrite.h"
#include "engine/model/mdlint.h"

#include <cstdint>
#include <vector>

// Camera angles of a target set.
const uint32_t MODEL_IMPOSTOR_ANGLES = 8;
// Sheets made at start and their size.
const unsigned IMP_SHEET_COUNT = 14;
const uint32_t IMP_SHEET_SIZE = 256;
// The fade runs from 0 (model) to this (impostor): 1.5 s of model clock.
const int32_t IMP_FADE_FULL = 150000;
// The periodic budget check runs at most every 0.5 s of model clock.
const int32_t IMP_UPDATE_UNITS = 50000;
// Device capability bits (metric 19): pictures rendered into textures, and
// the second (effect) pass.
const uint32_t IMP_CAPS_RENDER_TO_TEXTURE = 0x100000;
const uint32_t IMP_CAPS_EFFECT_PASS = 0x8000;
// Pictures draw with the built-in material of vertex and pixel programs
// (shader model 1.1 of both) when the device runs them.
const uint32_t IMP_CAPS_PROGRAMS = 0x8000 | 0x800000;
// Build flags of the temporary instance a picture is rendered from.
const uint32_t IMP_BUILD_FLAGS = 54;
const uint32_t IMP_BUILD_FLAGS_FLAGGED = 118;
// The sequence the picture shows.
const uint32_t IMP_SEQUENCE_KEY = 0x8985fc36;
// Sort group and tag bits of the quad.
const unsigned IMP_QUAD_SORT = 3;
const uint32_t IMP_QUAD_TAG = 0xc0000000;

const uint32_t IMP_STATUS_NOT_AVAILABLE = 0;
const uint32_t IMP_STATUS_AVAILABLE = 1;

const unsigned IMP_COUNTER_TARGETS = 0;
const unsigned IMP_COUNTERS = 1;

// One picture of a target set: one camera angle.
struct ImpTarget
{
    float m_camera[3] = {};
    int32_t m_lastClock = 0;
    uint32_t m_users = 0;
    uint32_t m_width = 0, m_height = 0;
    HGrMaterial m_mtl = nullptr;
    HGrTexture m_renderTarget = nullptr;
    uint32_t m_status = IMP_STATUS_NOT_AVAILABLE;
    float m_rect[4] = {}; // left, top, right, bottom in the sheet (0..1)
    int32_t m_priority = 0;
};

// The pictures shared by impostors of one geometry, skeleton, facing octant
// and flag.
struct ImpTargetSet
{
    uint32_t m_hash = 0;
    CModelGeom* m_geom = nullptr;
    CModelSkel* m_skel = nullptr;
    uint32_t m_octant = 0;
    uint32_t m_flag = 0;
    bool m_singlePass = false;
    uint32_t m_count = 0;
    uint32_t m_id = 0;
    uint32_t m_numAngles = MODEL_IMPOSTOR_ANGLES;
    float m_position[3] = {};
    float m_facing[3] = {};
    float m_rect[4] = {}; // x0, y0, x1, y1 of the projection
    float m_depth = 0.0f;
    ImpTarget m_targets[MODEL_IMPOSTOR_ANGLES];
    uint32_t m_nextFree = 0;
};

// One impostor: the quad of one instance.
struct ImpRecord
{
    HGrModel m_quad = nullptr;
    HGrMaterial m_material = nullptr;
    uint32_t m_numAngles = MODEL_IMPOSTOR_ANGLES;
    uint8_t m_alpha = 255;
    uint32_t m_set = 0;
    float m_position[3] = {};
    int32_t m_lastClock = -1;
    int32_t m_fade = -1;
    float m_tiltA[4] = {0, 0, 0, -1};
    float m_tiltB[4] = {0, 0, 0, -1};
    uint32_t m_index = 0;
    uint32_t m_nextFree = 0;
};

// Start and end: sheets are made only when the device renders into textures.
void ImpostorInit();
void ImpostorShutdown();
bool ImpostorsEnabled();

uint32_t ImpostorCreate(CModelGeom* geom, CModelSkel* skel, const float position[3],
                        float forward[3], const float up[3], uint32_t numAngles, uint32_t flag);
bool ImpostorRemove(uint32_t id);
void ImpostorSetPosition(uint32_t id, const float position[3], float forwardX, float forwardY,
                         float forwardZ, const float up[3]);

// Whether the impostor draws this frame; `considered` tells whether it took
// part (the instance is far or its picture is in use).
bool ImpostorDraw(uint32_t id, const MdlModelView& view, float thresholdSq, int32_t clock,
                  uint32_t drawFlags, bool* considered);
int32_t ImpostorGetFade(uint32_t id);
HGrModel ImpostorGetModel(uint32_t id);
void ImpostorOrient(uint32_t id, const float rows[3][4], const float dir[2], const float* scale);
// Splits the target alpha between quad and model; true once the quad has
// fully faded in (the model is not drawn).
bool ImpostorFade(uint32_t id, float targetAlpha, uint8_t* modelAlpha);
// The periodic work: device resets and the sheet budget.
void ImpostorUpdate(int32_t clock);

// Pure helpers (exposed for their callers' tests).
uint32_t ImpostorAngleOctant(float x, float y);
uint32_t ImpostorHashObjects(const CModelGeom* geom, const CModelSkel* skel);
void ImpostorComputeView(const MdlCylinder& cylinder, float distance, float rect[4], float* depth);
void ImpostorTargetSize(const MdlCylinder& cylinder, uint32_t* width, uint32_t* height);

// The built-in picture material: its vs_1_1 and ps_1_1 programs and its
// material data (one technique, "medium", of one pass over the picture).
const GrProg::Program& ImpostorGetVertexProgram();
const GrProg::Program& ImpostorGetPixelProgram();
const std::vector<uint8_t>& ImpostorGetMaterialData();

// Inspection.
const ImpRecord* ImpostorGetRecord(uint32_t id);
const ImpTargetSet* ImpostorGetTargetSet(uint32_t setId);
unsigned ImpostorGetTargetSetCount(); // referenced sets
uint32_t ImpostorGetCounter(unsigned counter);
void ImpostorGetSheetCounts(uint32_t* freeSheets, uint32_t* fullSheets);

// The skill image: one skill as a square icon inside a frame cell chosen by
// the skill's type, with up to fifteen overlay children (adrenaline charge,
// countdowns, recharge dial, requirement markers, key label, hover,
// selection and the rest; uictlskilleffect.h). Every window that shows a
// skill as an icon creates a frame of GmCtlSkillImageProc and drives it with
// the control messages below. Icon textures come from one shared cache.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/controls/uictlskilltex.h"

#include <cstdint>

int32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, void* msg, void* out);

const unsigned GM_CTL_SKILL_IMAGE_CELLS = 12;
// Styles given to FrameCreate.
const uint32_t GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME = 0x1000;
const uint32_t GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000;

enum : uint32_t
{
    GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE = 70,
    GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL = 71,        // out: GmCtlSkillIconModel*
    GM_CTL_SKILL_IMAGE_MSG_SET_AGENT = 72,             // msg: agent id
    GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE = 73,        // msg: const GmCtlSkillAdrenaline* or null
    GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER = 74,  // msg: const float* seconds
    GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED = 75,          // msg: boolean
    GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED = 76,       // msg: boolean
    GM_CTL_SKILL_IMAGE_MSG_SET_COUNTDOWN_BAR = 77,     // msg: const GmCtlSkillCountdown* or null
    GM_CTL_SKILL_IMAGE_MSG_SET_UNUSABLE = 78,          // msg: boolean
    GM_CTL_SKILL_IMAGE_MSG_SET_FRAME_OVERLAY = 79,     // msg: boolean
    GM_CTL_SKILL_IMAGE_MSG_SET_KEY = 80,               // msg: key id, KEYS for none
    GM_CTL_SKILL_IMAGE_MSG_SET_HOVER = 81,             // msg: boolean
    GM_CTL_SKILL_IMAGE_MSG_SET_PENDING = 82,           // msg: boolean
    GM_CTL_SKILL_IMAGE_MSG_SET_IN_USE = 83,            // msg: boolean
    GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE = 84,          // msg: const GmCtlSkillCountdown* or null
    GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED = 85,          // msg: boolean
    GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_HIGHLIGHT = 86,    // msg: boolean
    GM_CTL_SKILL_IMAGE_MSG_SET_SKILL = 87,             // msg: skill id
    GM_CTL_SKILL_IMAGE_MSG_GET_SKILL = 88,             // out: uint32_t* (tests and tools)
};

struct GmCtlSkillAdrenaline
{
    uint32_t current, required;
};
struct GmCtlSkillCountdown
{
    float remaining, total; // seconds
};
// The out record of GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL: a new model
// sharing the icon's submodels (the caller closes it) and its UV rectangle.
struct GmCtlSkillIconModel
{
    HGrModel model;
    float u0, v0, u1, v1;
};

// Child codes of the overlays.
enum : uint32_t
{
    GM_CTL_SKILL_IMAGE_CHILD_DISABLED = 0,
    GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE = 1,
    GM_CTL_SKILL_IMAGE_CHILD_CAPTURE = 2,
    GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN = 3,
    GM_CTL_SKILL_IMAGE_CHILD_UNUSABLE = 4,
    GM_CTL_SKILL_IMAGE_CHILD_FRAME = 5,
    GM_CTL_SKILL_IMAGE_CHILD_KEY = 6,
    GM_CTL_SKILL_IMAGE_CHILD_DOWNLOAD = 7,
    GM_CTL_SKILL_IMAGE_CHILD_HOVER = 8,
    GM_CTL_SKILL_IMAGE_CHILD_PENDING = 9,
    GM_CTL_SKILL_IMAGE_CHILD_IN_USE = 10,
    GM_CTL_SKILL_IMAGE_CHILD_IDLE = 11,
    GM_CTL_SKILL_IMAGE_CHILD_RECHARGE = 12,
    GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS = 13,
    GM_CTL_SKILL_IMAGE_CHILD_SELECTED = 14,
};

// Art of the image.
const uint32_t GM_CTL_SKILL_IMAGE_ART_FRAMES = 265556;     // 256 x 256 of 56 x 56 cells
const uint32_t GM_CTL_SKILL_IMAGE_ART_EMPTY_SKILL = 265559; // the icon of no skill

// Skill drags: kind 8 with the 12-byte record below; a hot-key index of 8
// means the skill comes from no skill bar slot.
const uint32_t MOUSE_OP_DRAG_SKILL = 8;
const uint32_t GM_CTL_SKILL_DRAG_NO_SLOT = 8;
struct GmCtlSkillDragData
{
    uint32_t skillId;
    uint32_t agentId;
    uint32_t hotKeyIndex;
};

namespace Controls {
namespace SkillImage {

// The one icon cache, held by every set of image statics and by the "Game"
// frame.
extern GmCtlTextureCache* s_iconTextureCache;
extern uint32_t s_iconTextureCacheReferenceCount;

void AddIconCacheRef();
void ReleaseIconCacheRef();
// Trims the cache to 100 textures (on screen flow changes).
void TrimIconCache();
const unsigned ICON_CACHE_TRIM_LIMIT = 100;
// Touches every file in the cache (loaded if absent, no reference); the
// cache is trimmed afterwards so that prefetching cannot grow it without
// bound within one screen.
void PrefetchIcons(unsigned count, const uint32_t* fileIdFirst);

// One quad of four vertices over the rectangle {x0, y0, x1, y1} with the
// material (required) and the UV origin and size; sort group 6.
HGrModel CreateQuadModel(const float rect[4], HGrMaterial material, const float uvOrigin[2],
                         const float uvSize[2]);

// The frame cell and the countdown bar colour of a skill as the image draws
// it with the frame's styles (for tests and tools).
unsigned GetFrameCell(unsigned skillId, uint32_t styles);
uint32_t GetBorderColor(unsigned skillId, uint32_t styles);

// The four requirement values handed to the requirements overlay.
struct Requirements
{
    uint32_t providedLink; // 6 none
    uint32_t requiredLink; // 6 none
    uint32_t weaponKind;   // 9 none
    uint32_t failed;
};
Requirements EvalRequirements(unsigned skillId, uint32_t ownerAgentId, uint32_t styles);

} // namespace SkillImage
} // namespace Controls

// Picker options drawn as small agent dolls.
#include "game/ui/game/appearance/gmdollicon.h"

#include "game/ui/game/appearance/gmagentdoll.h"
#include "game/ui/game/appearance/gmdoll.h"

#include <algorithm>

namespace {

const float GM_DOLL_ICON_FADE_SECONDS = 1.0f;
const float GM_DOLL_ICON_FADE_STEP = 1.0f / 60;
const GmDollColor GM_DOLL_ICON_BACK = {0x10, 0x00, 0x60, 0xff};
const GmDollColor GM_DOLL_ICON_BACK_SELECTED = {0xf0, 0xd0, 0x50, 0xff};

// The class flag of a selected icon.
const uint32_t GM_DOLL_ICON_FLAG_SELECTED = 0x1;

// The result is laid out 0xAARRGGBB, while the struct stores r, g, b, a: the dark colour {0x10,
// 0x00, 0x60, 0xff} becomes 0xFF100060. The casts keep the shifts unsigned, since 0xff promoted to
// int would not fit when shifted by 24.
uint32_t GmDollIconArgb(const GmDollColor& c)
{
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// The icon's background behind the figure, which the doll leaves clear.
int32_t GmDollIconBackProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->frameId && hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
        // Bit 0 is the layer painted here, so a rebuild that leaves it valid keeps its pattern.
        // Every message still goes on to the base procedure below.
        if (rec && (rec->invalidLayers & 1)) {
            const bool selected = (hdr->flags & GM_DOLL_ICON_FLAG_SELECTED) != 0;
            FrameSetLayerPattern(
                hdr->frameId, rec->clientRect,
                GmDollIconArgb(selected ? GM_DOLL_ICON_BACK_SELECTED : GM_DOLL_ICON_BACK),
                0xFFFFFFFF, 0, nullptr);
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

uint32_t GmDollIconCreate(uint32_t parent, uint32_t code, uint32_t styles)
{
    const uint32_t doll = FrameCreate(parent, styles | AGENT_DOLL_STYLE_ENABLE_BACKGROUND, code,
                                      AgentDollProc, nullptr, nullptr);
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_BACKGROUND,
                     const_cast<GmDollColor*>(&GM_DOLL_ICON_BACK), nullptr);
    // The subclass starts with no flags, which reads as unselected and matches the dark colour
    // just sent.
    FrameSubclass(doll, GmDollIconBackProc, 0);
    return doll;
}

void GmDollIconMark(uint32_t doll, bool selected)
{
    FrameSetSubclassFlags(doll, GmDollIconBackProc, selected ? GM_DOLL_ICON_FLAG_SELECTED : 0,
                          selected ? 0 : GM_DOLL_ICON_FLAG_SELECTED);
    // The back procedure reads the flag only while content is rebuilt, so the new colour needs
    // this invalidation after the flag change.
    FrameInvalidateContent(doll);
    if (const uint32_t renderer = FrameGetChild(doll, AGENT_DOLL_CHILD_RENDERER))
        FrameSendMessage(renderer, GM_DOLL_MSG_BACK_COLOR,
                         const_cast<GmDollColor*>(selected ? &GM_DOLL_ICON_BACK_SELECTED
                                                           : &GM_DOLL_ICON_BACK),
                         reinterpret_cast<void*>(1)); // at once
    FrameSendMessage(doll, AGENT_DOLL_MSG_SELECT_BORDER,
                     reinterpret_cast<void*>(uintptr_t(selected ? 1 : 0)), nullptr);
}

void GmDollIconSetOpacity(uint32_t doll, float opacity)
{
    if (const uint32_t renderer = FrameGetChild(doll, AGENT_DOLL_CHILD_RENDERER))
        FrameSendMessage(renderer, GM_DOLL_MSG_ALPHA, &opacity, nullptr);
}

void GmDollIconFadeStart(GmDollIconFade* fade, uint32_t owner)
{
    fade->elapsed = 0;
    // A step may still be pending from an earlier fade; removing it keeps a restart to a single
    // chain of timers.
    FrameKillTimer(owner, GM_DOLL_ICON_FADE_TIMER);
    FrameSetTimer(owner, GM_DOLL_ICON_FADE_TIMER, GM_DOLL_ICON_FADE_STEP);
}

float GmDollIconFadeStep(GmDollIconFade* fade, uint32_t owner, float elapsed)
{
    // A finished fade answers -1 and sets no timer. A default-constructed one starts at 1, so it
    // counts as finished until GmDollIconFadeStart resets it.
    if (fade->elapsed >= GM_DOLL_ICON_FADE_SECONDS)
        return -1;
    // The clamp makes the last step land on exactly 1: from 0.98 a step of 0.05 gives 1, not 1.03,
    // and no further timer is set.
    fade->elapsed = std::min(fade->elapsed + elapsed, GM_DOLL_ICON_FADE_SECONDS);
    if (fade->elapsed < GM_DOLL_ICON_FADE_SECONDS)
        FrameSetTimer(owner, GM_DOLL_ICON_FADE_TIMER, GM_DOLL_ICON_FADE_STEP); // timers fire once
    return fade->elapsed / GM_DOLL_ICON_FADE_SECONDS;
}

bool GmDollIconFadeTimer(GmDollIconFade* fade, uint32_t owner, const void* msg, float* opacity)
{
    const auto* rec = static_cast<const FrameTimerRec*>(msg);
    if (!rec || rec->timerId != GM_DOLL_ICON_FADE_TIMER)
        return false;
    *opacity = GmDollIconFadeStep(fade, owner, rec->elapsed);
    // True means only that the timer was the fade's; opacity may be -1, so check its sign before
    // passing it to GmDollIconSetOpacity.
    return true;
}

void GmDollIconOnNotify(uint32_t picker, const void* msg, uint32_t count, uint32_t picked)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // The bound drops clicks from children that are not icons; with a count of 0 nothing is
    // forwarded.
    if (rec && rec->notifyId == AGENT_DOLL_NOTIFY_CLICKED && rec->childCode < count)
        FrameNotifyParent(picker, picked, rec->childCode, 0);
}

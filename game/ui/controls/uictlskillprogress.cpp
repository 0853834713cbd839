// The skill progress control and its glows.
#include "game/ui/controls/uictlskillprogress.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/uiskillsvc.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t SKPROG_MOUSE_ALL = 0xFFFFFFFF;

struct CProgress
{
    uint32_t m_frameId;
    uint32_t m_skillId = 0;
    uint32_t m_belowHalf = 0;
};

struct CGlow
{
    uint32_t m_frameId;
    char16_t m_art[FILE_ID_NAME_CHARS];
    uint32_t m_artWidth, m_artHeight;
    float m_insets[4];
    float m_fadeOut;
};

struct CGlowDesc
{
    uint32_t code;
    uint32_t fileId;
    int32_t depth;
    float fadeIn, opacity, fadeOut;
};
const CGlowDesc SKPROG_GLOWS[3] = {
    {GM_CTL_SKILL_PROGRESS_CHILD_GLOW_ICON, 155927, 4, 0.2f, 0.8f, 1.1f},
    {GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR, 155929, 3, 0.2f, 1.0f, 0.7f},
    {GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR_SLOW, 155931, 2, 1.3f, 0.7f, 2.5f},
};

void* SkprogWord(uint32_t value)
{
    return reinterpret_cast<void*>(uintptr_t(value));
}

uint32_t SkprogBar(uint32_t frameId)
{
    return FrameGetChild(frameId, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
}

void SkprogGlow(uint32_t frameId, const CGlowDesc& desc)
{
    if (const uint32_t old = FrameGetChild(frameId, desc.code))
        FrameDestroy(old);
    char16_t art[FILE_ID_NAME_CHARS];
    FileIdToName(desc.fileId, art);
    GmCtlSkillProgressGlowCreate create{art, 16, 16, {8, 4, 8, 4}, desc.fadeIn, desc.opacity,
                                        desc.fadeOut};
    const uint32_t glow =
        FrameCreate(frameId, 0, desc.code, GmCtlSkillProgressGlowProc, &create, nullptr);
    FrameSetDepth(glow, desc.depth);
    FrameInvalidate(frameId);
}

void SkprogSetSkin(uint32_t frameId, uint32_t skin)
{
    FrameSendMessage(SkprogBar(frameId), UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, SkprogWord(skin),
                     nullptr);
}

void SkprogLayout(const FrameMsgHdr* hdr, CProgress* p, float w, float h)
{
    const uint32_t frameId = hdr->frameId;
    const bool barOnly = hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY;
    const float s = barOnly ? 0 : std::min(w, h);
    const uint32_t icon = FrameGetChild(frameId, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
    if (icon)
        FrameSetRect(icon, FramePoint{0, h - s}, FramePoint{s, s});
    const uint32_t bar = SkprogBar(frameId);
    const FramePoint measured = FrameMeasureUnbounded(bar);
    FramePoint barPos, barSize;
    if (h > 0 && w / h > 1.2f) {
        const float b = std::min(h, measured.y);
        barPos = FramePoint{s, h / 2 - b / 2};
        barSize = FramePoint{w - s, b};
    } else {
        barPos = FramePoint{0, p->m_belowHalf ? h : h - s - measured.y};
        barSize = FramePoint{s, measured.y};
    }
    FrameSetRect(bar, barPos, barSize);
    if (const uint32_t glow = FrameGetChild(frameId, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_ICON))
        FrameSetRect(glow, FramePoint{0, h - s}, FramePoint{s, s});
    for (uint32_t code :
         {GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR_SLOW})
        if (const uint32_t glow = FrameGetChild(frameId, code))
            FrameSetRect(glow, barPos, barSize);
    if (icon) {
        if (!p->m_belowHalf)
            FrameSetTooltipPlacement(icon, 3, 10, FramePoint{barPos.x, barPos.y - (h - s)});
        else
            FrameSetTooltipPlacement(icon, 3, 3,
                                     FramePoint{barPos.x, barPos.y - (h - s) + barSize.y});
    }
}

void SkprogCreate(const FrameMsgHdr* hdr)
{
    ASSERT_MSG(!*hdr->param, "!obj");
    CProgress* p = MEM_NEW(CProgress);
    p->m_frameId = hdr->frameId;
    *hdr->param = p;
    FrameSetMouseFlags(hdr->frameId, 0, SKPROG_MOUSE_ALL);
    if (!(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY)) {
        const uint32_t icon = FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_QUEUE,
                                          GM_CTL_SKILL_PROGRESS_CHILD_ICON, GmCtlSkillImageProc,
                                          nullptr, nullptr);
        FrameSetDepth(icon, 1);
    }
    const uint32_t bar = FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_QUEUE,
                                     GM_CTL_SKILL_PROGRESS_CHILD_BAR, UiCtlProgressActionProc,
                                     nullptr, nullptr);
    FrameSetDepth(bar, 0);
    FrameSetMouseFlags(bar, 0, SKPROG_MOUSE_ALL);
    SkprogSetSkin(hdr->frameId, 3);
}

void SkprogFinish(const FrameMsgHdr* hdr)
{
    if (!(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY))
        SkprogGlow(hdr->frameId, SKPROG_GLOWS[0]);
    SkprogSetSkin(hdr->frameId, 2);
    FrameSendMessage(SkprogBar(hdr->frameId), UI_CTL_PROGRESS_ACTION_MSG_FLASH1, nullptr, nullptr);
}

} // namespace

uint32_t GmCtlSkillProgressMaxOf(float seconds)
{
    // A server-derived time: NaN reads as no time, and the bar never runs
    // longer than an hour.
    if (std::isnan(seconds))
        seconds = 0;
    seconds = std::clamp(seconds, 0.0f, GM_CTL_SKILL_PROGRESS_MAX_SECONDS);
    return uint32_t(std::ceil(double(seconds) * 1000.0));
}

int32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            SkprogCreate(hdr);
            return 0;
        case FRAME_MSG_DESTROY:
            if (*hdr->param)
                MEM_DELETE(static_cast<CProgress*>(*hdr->param));
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    if (!hdr->param || !*hdr->param)
        return 0;
    CProgress* p = static_cast<CProgress*>(*hdr->param);
    const uint32_t frameId = hdr->frameId;
    const uint32_t bar = SkprogBar(frameId);
    switch (hdr->msgId) {
        case GM_CTL_SKILL_PROGRESS_MSG_FINISH:
            SkprogFinish(hdr);
            return 0;
        case GM_CTL_SKILL_PROGRESS_MSG_FINISH_FILLED:
            SkprogFinish(hdr);
            CtlProgressSetMax(bar, 1);
            CtlProgressSetCurrent(bar, 1);
            return 0;
        case GM_CTL_SKILL_PROGRESS_MSG_STOP:
            CtlProgressSetIncrementsPerSecond(bar, 0);
            if (!(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY)) {
                SkprogGlow(frameId, SKPROG_GLOWS[1]);
                SkprogGlow(frameId, SKPROG_GLOWS[2]);
            }
            SkprogSetSkin(frameId, 0);
            FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH0, nullptr, nullptr);
            return 0;
        case GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL:
            ASSERT_MSG(out, "skillId");
            *static_cast<uint32_t*>(out) = p->m_skillId;
            return 0;
        case GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL: {
            uint32_t skillId = uint32_t(reinterpret_cast<uintptr_t>(msg));
            GmSkillRow row;
            if (!GmSkillGetRow(skillId, &row))
                skillId = 0;
            if (skillId == p->m_skillId)
                return 0;
            if (!(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY)) {
                const uint32_t icon = FrameGetChild(frameId, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
                ASSERT_MSG(icon, "iconFrameId");
                FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SkprogWord(skillId),
                                 nullptr);
                TipSkillMsgCreate tip{skillId, 0, 1, 0, 0};
                FrameSetTooltip(icon, 0, SkillTipProc, &tip, sizeof(tip));
            }
            CtlProgressSetCoded(bar, TextEncodeId(skillId ? row.nameText : 1));
            p->m_skillId = skillId;
            return 0;
        }
        case GM_CTL_SKILL_PROGRESS_MSG_START: {
            ASSERT_MSG(msg, "seconds");
            const uint32_t max = GmCtlSkillProgressMaxOf(*static_cast<const float*>(msg));
            CtlProgressSetMax(bar, max);
            CtlProgressSetCurrent(bar, 0);
            CtlProgressSetIncrementsPerSecond(bar, 1000);
            SkprogSetSkin(frameId, 3);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->notifyId == 5)
                FrameNotifyParent(frameId, 7, rec->param, rec->data);
            else if (rec->notifyId == 6 && rec->childCode == GM_CTL_SKILL_PROGRESS_CHILD_BAR)
                FrameNotifyParent(frameId, 6, 0, 0);
            return 0;
        }
        case FRAME_MSG_MOVED: {
            const float* geometry = static_cast<const float*>(msg);
            const FramePoint centre =
                FrameConvertPoint(FrameGetParent(frameId),
                                  FramePoint{geometry[0] + geometry[2] / 2,
                                             geometry[1] + geometry[3] / 2},
                                  0);
            FramePoint rootSize{};
            FrameGetGeometry(0, nullptr, &rootSize, nullptr, nullptr);
            const uint32_t below = rootSize.y / 2 > centre.y ? 1 : 0;
            if (below != p->m_belowHalf) {
                p->m_belowHalf = below;
                FrameInvalidate(frameId);
            }
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            SkprogLayout(hdr, p, size[0], size[1]);
            return 0;
        }
        default:
            return 0;
    }
}

int32_t GmCtlSkillProgressGlowProc(const FrameMsgHdr* hdr, void* msg, void*)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!obj");
            const auto* create =
                msg ? *static_cast<const GmCtlSkillProgressGlowCreate* const*>(msg) : nullptr;
            ASSERT_MSG(create, "msg.createParam");
            ASSERT_MSG(create->artFile, "createParam.artworkStaticFilename");
            CGlow* g = MEM_NEW(CGlow);
            g->m_frameId = hdr->frameId;
            for (unsigned i = 0; i < FILE_ID_NAME_CHARS; ++i)
                g->m_art[i] = create->artFile[i];
            g->m_art[FILE_ID_NAME_CHARS - 1] = 0;
            g->m_artWidth = create->artWidth;
            g->m_artHeight = create->artHeight;
            for (unsigned i = 0; i < 4; ++i)
                g->m_insets[i] = create->insets[i];
            g->m_fadeOut = create->fadeOut;
            *hdr->param = g;
            FrameSetMouseFlags(hdr->frameId, 0, SKPROG_MOUSE_ALL);
            FrameFadeOpacity(hdr->frameId, 0.0f, create->opacity, create->fadeIn, 4);
            if (!std::isinf(create->fadeOut))
                FrameSetTimer(hdr->frameId, 0, create->fadeIn);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (*hdr->param)
                MEM_DELETE(static_cast<CGlow*>(*hdr->param));
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    if (!hdr->param || !*hdr->param)
        return 0;
    CGlow* g = static_cast<CGlow*>(*hdr->param);
    switch (hdr->msgId) {
        case FRAME_MSG_TIMER: {
            const auto* timer = static_cast<const FrameTimerRec*>(msg);
            if (timer && timer->timerId == 0) {
                FrameKillTimer(hdr->frameId, 0);
                // The glow stays, transparent, until the control goes.
                FrameFadeOpacity(hdr->frameId, FrameGetOpacity(hdr->frameId), 0.0f, g->m_fadeOut,
                                 0);
            }
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            if (rec->invalidLayers & 0x20)
                FrameContentAddArt(hdr->frameId, rec->clientRect,
                                   FrameRect{g->m_insets[0], g->m_insets[1], g->m_insets[2],
                                             g->m_insets[3]},
                                   g->m_art, GrDims{g->m_artWidth, g->m_artHeight}, 4, 0, 5,
                                   nullptr);
            return 0;
        }
        default:
            return 0;
    }
}

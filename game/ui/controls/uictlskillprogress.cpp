// The skill progress control and its glows.
#include "game/ui/controls/uictlskillprogress.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cmath>

namespace {

// One row describes a glow: the child code it is created under, its artwork's file id, its depth
// among the control's children, and the fade times and peak opacity passed on to CGlow.
struct CGlowDesc
{
    uint32_t code;
    uint32_t fileId;
    int32_t depth;
    float fadeIn, opacity, fadeOut;
};
// Finish uses row 0 and Stop uses rows 1 and 2, both by index, so the order of the rows matters.
// CGlow starts the fade-out when the fade-in time has passed, so row 0 rises to 0.8 in 0.2 s and
// is back at 0 after another 1.1 s, 1.3 s in all. Row 2 takes 1.3 + 2.5 = 3.8 s and so outlasts
// row 1, which is done after 0.9 s.
const CGlowDesc SKPROG_GLOWS[3] = {
    {GM_CTL_SKILL_PROGRESS_CHILD_GLOW_ICON, 155927, 4, 0.2f, 0.8f, 1.1f},
    {GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR, 155929, 3, 0.2f, 1.0f, 0.7f},
    {GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR_SLOW, 155931, 2, 1.3f, 0.7f, 2.5f},
};

uint32_t SkprogBar(uint32_t frameId)
{
    return FrameGetChild(frameId, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
}

void SkprogGlow(uint32_t frameId, const CGlowDesc& desc)
{
    // A faded glow remains a child of the control, so the one from an earlier run is destroyed
    // before its code is used again. This also restarts the fade when two runs follow each other
    // closely.
    if (const uint32_t old = FrameGetChild(frameId, desc.code))
        FrameDestroy(old);
    char16_t art[FILE_ID_NAME_CHARS];
    FileIdToName(desc.fileId, art);
    // Both the name buffer and this structure live on the stack; CGlow::OnCreate copies what it
    // needs from them.
    GmCtlSkillProgressGlowCreate create{art, 16, 16, {8, 4, 8, 4}, desc.fadeIn, desc.opacity,
                                        desc.fadeOut};
    const uint32_t glow =
        FrameCreate(frameId, 0, desc.code, GmCtlSkillProgressGlowProc, &create, nullptr);
    FrameSetDepth(glow, desc.depth);
    // The glow is created without a rectangle; OnSize is the place that lays it over the icon or
    // the bar, hence the invalidation.
    FrameInvalidate(frameId);
}

void SkprogSetSkin(uint32_t frameId, uint32_t skin)
{
    FrameSendMessage(SkprogBar(frameId), UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, FrameWord(skin),
                     nullptr);
}

// The control: the skill's icon beside (or above) its bar.
class CProgress : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnMove(void* msg) override;
    void OnSize(void* msg) override;

    void Finish();
    void Stop();
    void Start(float seconds);
    uint32_t GetSkill() const { return m_skillId; }
    void SetSkill(uint32_t skillId);

  private:
    bool BarOnly() const
    {
        return FrameTestStyles(m_frameId, GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY) != 0;
    }

    // The skill shown, or 0 for none. An id without a skill row is stored as 0 too.
    uint32_t m_skillId = 0;
    // 1 while the control's centre has a y below half the root frame's height. OnMove sets it, and
    // OnSize reads it to choose the side of the icon on which a stacked bar goes.
    uint32_t m_belowHalf = 0;
};

// Places the children in one of two layouts. A control more than 1.2 times as wide as high gets
// the bar beside the icon; any other gets it stacked outside the icon. For 200 x 40 with a
// measured bar height of 20, the icon is 40 x 40 and the bar sits at (40, 10) with size 160 x 20.
void CProgress::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const float w = size.x, h = size.y;
    const uint32_t frameId = m_frameId;
    // The icon is the largest square that fits. Without an icon the side is 0, so in the wide
    // layout the bar starts at x = 0 and takes the whole width.
    const float s = BarOnly() ? 0 : std::min(w, h);
    const uint32_t icon = FrameGetChild(frameId, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
    if (icon)
        FrameSetRect(icon, FramePoint{0, h - s}, FramePoint{s, s});
    const uint32_t bar = SkprogBar(frameId);
    const FramePoint measured = FrameMeasureUnbounded(bar);
    FramePoint barPos, barSize;
    // The height test comes first to keep a zero height out of the division; such a control takes
    // the stacked layout.
    if (h > 0 && w / h > 1.2f) {
        const float b = std::min(h, measured.y);
        barPos = FramePoint{s, h / 2 - b / 2};
        barSize = FramePoint{w - s, b};
    } else {
        // The stacked bar lies outside the icon, on the side facing the middle of the root frame.
        // For 40 x 40 and a bar height of 12 its y is 40 when m_belowHalf is set and -12
        // otherwise.
        barPos = FramePoint{0, m_belowHalf ? h : h - s - measured.y};
        barSize = FramePoint{s, measured.y};
    }
    FrameSetRect(bar, barPos, barSize);
    if (const uint32_t glow = FrameGetChild(frameId, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_ICON))
        FrameSetRect(glow, FramePoint{0, h - s}, FramePoint{s, s});
    // These glows exist only after Stop, and take exactly the bar's rectangle in either layout.
    for (uint32_t code :
         {GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR_SLOW})
        if (const uint32_t glow = FrameGetChild(frameId, code))
            FrameSetRect(glow, barPos, barSize);
    // Subtracting h - s turns the bar's position into one relative to the icon, whose own origin
    // is (0, h - s). In the 40 x 40 example the offset reaches the bar's outer edge on either
    // side: y = -12, or 40 + 12 = 52 with m_belowHalf set.
    if (icon) {
        if (!m_belowHalf)
            FrameSetTooltipPlacement(icon, 3, 10, FramePoint{barPos.x, barPos.y - (h - s)});
        else
            FrameSetTooltipPlacement(icon, 3, 3,
                                     FramePoint{barPos.x, barPos.y - (h - s) + barSize.y});
    }
}

void CProgress::OnCreate(void*)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    if (!BarOnly()) {
        const uint32_t icon = FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE,
                                          GM_CTL_SKILL_PROGRESS_CHILD_ICON, GmCtlSkillImageProc,
                                          nullptr, nullptr);
        FrameSetDepth(icon, 1);
    }
    const uint32_t bar = FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE,
                                     GM_CTL_SKILL_PROGRESS_CHILD_BAR, UiCtlProgressActionProc,
                                     nullptr, nullptr);
    FrameSetDepth(bar, 0);
    FrameSetMouseFlags(bar, 0, UI_CTL_MOUSE_ALL);
    SkprogSetSkin(m_frameId, 3);
}

// Shows success: the icon glow, skin 2 and the first flash. The bar's maximum, value and rate are
// left alone; the FINISH_FILLED message sets the first two afterwards.
void CProgress::Finish()
{
    if (!BarOnly())
        SkprogGlow(m_frameId, SKPROG_GLOWS[0]);
    SkprogSetSkin(m_frameId, 2);
    FrameSendMessage(SkprogBar(m_frameId), UI_CTL_PROGRESS_ACTION_MSG_FLASH1, nullptr, nullptr);
}

void CProgress::Stop()
{
    const uint32_t bar = SkprogBar(m_frameId);
    // A rate of 0 freezes the bar at the point where the preparation broke off.
    CtlProgressSetIncrementsPerSecond(bar, 0);
    if (!BarOnly()) {
        SkprogGlow(m_frameId, SKPROG_GLOWS[1]);
        SkprogGlow(m_frameId, SKPROG_GLOWS[2]);
    }
    SkprogSetSkin(m_frameId, 0);
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH0, nullptr, nullptr);
}

void CProgress::SetSkill(uint32_t skillId)
{
    GmSkillRow row;
    // An unknown id becomes 0 before the comparison below, so a second unknown id in a row changes
    // nothing. The row is then not relied on: the name is read from it only when the id is
    // non-zero.
    if (!GmSkillGetRow(skillId, &row))
        skillId = 0;
    if (skillId == m_skillId)
        return;
    if (!BarOnly()) {
        const uint32_t icon = FrameGetChild(m_frameId, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
        ASSERT_MSG(icon, "iconFrameId");
        FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, FrameWord(skillId), nullptr);
        TipSkillMsgCreate tip{skillId, 0, 1, 0, 0};
        FrameSetTooltip(icon, 0, SkillTipProc, &tip, sizeof(tip));
    }
    CtlProgressSetCoded(SkprogBar(m_frameId), TextEncodeId(skillId ? row.nameText : UI_TEXT_EMPTY));
    m_skillId = skillId;
}

// The bar counts milliseconds: 1.5 s gives a maximum of 1500, which a rate of 1000 per second
// reaches after 1.5 s. Skin 3 replaces whatever an earlier Finish or Stop has set.
void CProgress::Start(float seconds)
{
    const uint32_t bar = SkprogBar(m_frameId);
    CtlProgressSetMax(bar, GmCtlSkillProgressMaxOf(seconds));
    CtlProgressSetCurrent(bar, 0);
    CtlProgressSetIncrementsPerSecond(bar, 1000);
    SkprogSetSkin(m_frameId, 3);
}

// A button press on any child is passed on with its parameters unchanged, so the owner can treat
// icon and bar as one control. The bar's arrival is only reported: skin and glows wait until the
// owner sends a finish or stop message.
void CProgress::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->notifyId == FRAME_NOTIFY_BUTTON_DOWN)
        FrameNotifyParent(m_frameId, GM_CTL_SKILL_PROGRESS_NOTIFY_BUTTON_DOWN, rec->param,
                          rec->data);
    else if (rec->notifyId == CTLPROGRESS_NOTIFY_ARRIVED &&
             rec->childCode == GM_CTL_SKILL_PROGRESS_CHILD_BAR)
        FrameNotifyParent(m_frameId, GM_CTL_SKILL_PROGRESS_NOTIFY_ARRIVED, 0, 0);
}

// The message holds position and size as four floats, x, y, width, height, in the parent's
// coordinates. The centre is converted to the root frame (0) before it is compared with half the
// root's height: with a height of 1080, a centre at 400 gives 1 and one at 540 gives 0.
void CProgress::OnMove(void* msg)
{
    const float* geometry = static_cast<const float*>(msg);
    const FramePoint centre = FrameConvertPoint(
        FrameGetParent(m_frameId),
        FramePoint{geometry[0] + geometry[2] / 2, geometry[1] + geometry[3] / 2}, 0);
    FramePoint rootSize{};
    FrameGetGeometry(0, nullptr, &rootSize, nullptr, nullptr);
    const uint32_t below = rootSize.y / 2 > centre.y ? 1 : 0;
    if (UiCtlChange(&m_belowHalf, below))
        FrameInvalidate(m_frameId);
}

// A glow over the icon or the bar: fades in, then out unless it stays.
class CGlow : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* create =
            FrameCreateParam<GmCtlSkillProgressGlowCreate>(msg);
        ASSERT_MSG(create, "msg.createParam");
        ASSERT_MSG(create->artFile, "createParam.artworkStaticFilename");
        // The copy has a fixed length and doesn't stop at the terminator, so artFile must point to
        // a buffer of at least FILE_ID_NAME_CHARS characters, as SkprogGlow's does.
        for (unsigned i = 0; i < FILE_ID_NAME_CHARS; ++i)
            m_art[i] = create->artFile[i];
        m_art[FILE_ID_NAME_CHARS - 1] = 0;
        m_artWidth = create->artWidth;
        m_artHeight = create->artHeight;
        for (unsigned i = 0; i < 4; ++i)
            m_insets[i] = create->insets[i];
        m_fadeOut = create->fadeOut;
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
        FrameFadeOpacity(m_frameId, 0.0f, create->opacity, create->fadeIn, 4);
        // The timer runs as long as the fade-in, so the fade-out begins at its end. An infinite
        // fadeOut sets no timer, and the glow keeps its peak opacity.
        if (!std::isinf(create->fadeOut))
            FrameSetTimer(m_frameId, 0, create->fadeIn);
    }

    void OnTimer(void* msg) override
    {
        const auto* timer = static_cast<const FrameTimerRec*>(msg);
        if (timer && timer->timerId == 0) {
            // Killed on its first tick, as a repeat would start the fade-out anew. The fade begins
            // at the opacity reached so far, which avoids a jump.
            FrameKillTimer(m_frameId, 0);
            // The glow stays, transparent, until the control goes.
            FrameFadeOpacity(m_frameId, FrameGetOpacity(m_frameId), 0.0f, m_fadeOut, 0);
        }
    }

    void OnBuildContent(void* msg) override
    {
        const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
        if (rec->invalidLayers & 0x20)
            FrameContentAddArt(m_frameId, rec->clientRect,
                               FrameRect{m_insets[0], m_insets[1], m_insets[2], m_insets[3]}, m_art,
                               GrDims{m_artWidth, m_artHeight}, GR_TEXOP_ADD_ALPHA, 0, 5, nullptr);
    }

  private:
    char16_t m_art[FILE_ID_NAME_CHARS] = {};
    uint32_t m_artWidth = 0, m_artHeight = 0;
    float m_insets[4] = {};
    float m_fadeOut = 0;
};

} // namespace

// Rounding up gives even the shortest positive time a maximum of at least 1: 0.0004 s becomes 1,
// while 0 stays 0. The float is widened before the product, so 0.1f, slightly more than 0.1, gives
// 101 and not 100.
uint32_t GmCtlSkillProgressMaxOf(float seconds)
{
    // A server-derived time: NaN reads as no time, and the bar never runs
    // longer than an hour.
    if (std::isnan(seconds))
        seconds = 0;
    seconds = std::clamp(seconds, 0.0f, GM_CTL_SKILL_PROGRESS_MAX_SECONDS);
    return uint32_t(std::ceil(double(seconds) * 1000.0));
}

// Neither procedure has a base: the bound object answers every frame message.
int32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GM_CTL_SKILL_PROGRESS_MSG_FINISH:
            UiCtlInstanceOf<CProgress>(hdr)->Finish();
            return 0;
        case GM_CTL_SKILL_PROGRESS_MSG_FINISH_FILLED: {
            UiCtlInstanceOf<CProgress>(hdr)->Finish();
            const uint32_t bar = SkprogBar(hdr->frameId);
            // A value of 1 out of 1 shows a full bar, whatever point the preparation had reached.
            CtlProgressSetMax(bar, 1);
            CtlProgressSetCurrent(bar, 1);
            return 0;
        }
        case GM_CTL_SKILL_PROGRESS_MSG_STOP:
            UiCtlInstanceOf<CProgress>(hdr)->Stop();
            return 0;
        case GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL:
            ASSERT_MSG(out, "skillId");
            *static_cast<uint32_t*>(out) = UiCtlInstanceOf<CProgress>(hdr)->GetSkill();
            return 0;
        case GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL:
            // The id travels in the pointer value itself, whereas START below takes a real pointer
            // to a float.
            UiCtlInstanceOf<CProgress>(hdr)->SetSkill(uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        case GM_CTL_SKILL_PROGRESS_MSG_START:
            ASSERT_MSG(msg, "seconds");
            UiCtlInstanceOf<CProgress>(hdr)->Start(*static_cast<const float*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CProgress>(hdr, msg, out);
    }
}

int32_t GmCtlSkillProgressGlowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CGlow>(hdr, msg, out);
}

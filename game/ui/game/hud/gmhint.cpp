// Hint items of the HUD's hint queue.
#include "game/ui/game/hud/gmhint.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/uiqueue.h"

#include <algorithm>

namespace {

// Runs a single hint as an item of a UI queue, from creation to fade-out. GmHintProc takes the
// queue's two messages itself and passes the rest to the CGmHint instance, with UiCtlHintProc as
// base. Creation builds the icon and text children and leaves the frame at opacity 0. Showing
// needs both the queue's activation and a known duration, and whichever comes last calls
// GmHintStart. The timer set there starts the fade-out and sends the parent a release.
const uint32_t GMHINT_TEXT_STYLE = 7;
const uint32_t GMHINT_TEXT_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t GMHINT_PICTURE_STYLES = CTLIMG_STYLE_CONTAIN;
const uint32_t GMHINT_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
const uint32_t GMHINT_TIMER = 0;

class CGmHint : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnChildNotify(void* msg) override;
    void OnMove(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnTimer(void* msg) override;

    float m_duration = 0; // seconds; 0 until known
    uint32_t m_kind = 18;
    // 1 puts the icon on the left edge, 0 on the right; GmhintOnMoved updates it when the hint
    // crosses the middle of the screen.
    uint32_t m_leftHalf = 1;
    FramePoint m_client{0, 0}; // the client area's size, from the last layout
};

// The picture of a content file, or nothing when it cannot be made.
void GmhintCreatePicture(uint32_t frame, uint32_t fileId)
{
    HGrTexture texture = UiCtlArtTexture(fileId, GMHINT_TEXTURE_FLAGS);
    if (!texture) {
        LOG_AT(2, "Hint picture %u cannot be loaded; shown without it", fileId);
        return;
    }
    // Modulated by the frame's opacity: the picture fades with its hint.
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t texFlags = UI_CTL_LAYER_FLAGS_TINTED;
    const int coords = 0, transform = -1;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, &coords, &transform,
                                            GR_MATERIAL_FLAGS_SCREEN, GR_SORT_DEFAULT);
    // Closed before the material is checked, so that the failing path gives up the texture handle
    // too.
    HandleClose(texture);
    if (!material) {
        LOG_AT(2, "Hint picture %u has no material; shown without it", fileId);
        return;
    }
    CtlImgMaterialRec image{material, FramePoint{1, 1}, FramePoint{0, 0},
                            FramePoint{GM_HINT_PICTURE_SIZE, GM_HINT_PICTURE_SIZE}};
    const uint32_t picture = FrameCreate(frame, GMHINT_PICTURE_STYLES, GM_HINT_CHILD_PICTURE,
                                         CtlImgProc, &image, nullptr);
    FrameSendMessage(picture, CTLIMG_MSG_SET_IMAGE, &image, nullptr);
    // This function's own handle is closed only after the image control has been given the
    // material.
    HandleClose(material);
}

void GmhintCreate(CGmHint* hint, const GmHintCreate* param)
{
    ASSERT_MSG(param, "msg.createParam");
    const uint32_t frame = hint->m_frameId;
    hint->m_kind = param->kind;
    // 2500 ms become 2.5 s; 0 stays 0 and leaves the time to be worked out from the text.
    hint->m_duration = float(param->durationMs) / 1000.0f;
    FrameSetTextStyle(frame, GMHINT_TEXT_STYLE);
    // A skill kind takes precedence over iconFile: kind 8 asks for slot 8 - 6 = 2, and an empty
    // slot (skill 0) leaves the hint without an icon even if a picture file was sent.
    if (param->kind >= GM_HINT_KIND_SKILL_FIRST && param->kind <= GM_HINT_KIND_SKILL_LAST) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotKey(CharCliAgentGetControlled(), param->kind - GM_HINT_KIND_SKILL_FIRST,
                              &skill, &copy);
        if (skill) {
            const uint32_t image =
                FrameCreate(frame, 0, GM_HINT_CHILD_SKILL, GmCtlSkillImageProc, nullptr, nullptr);
            FrameSetMouseFlags(image, 0, UI_CTL_MOUSE_ALL);
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                             reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
        }
    } else if (param->iconFile) {
        GmhintCreatePicture(frame, param->iconFile);
    }
    // The text comes from the server: a broken one is left out.
    const char16_t* coded = param->text;
    if (coded && !TextValidateCoded(coded)) {
        LOG_AT(2, "Hint %u: its text is not a coded text; shown without it", param->id);
        coded = nullptr;
    }
    if (coded) {
        const uint32_t text = FrameCreate(frame, GMHINT_TEXT_STYLES, GM_HINT_CHILD_TEXT,
                                          CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(coded), nullptr);
    } else if (hint->m_duration == 0) {
        // No text to time it by: the reading time of an empty text, so that
        // the hint does not hold its queue for ever.
        hint->m_duration = GmTextDisplaySeconds(u"");
    }
    // Invisible until GmHintStart fades it in, as activation may come later.
    FrameSetOpacity(frame, 0);
}

void GmHintStart(CGmHint* hint)
{
    FrameKillTimer(hint->m_frameId, GMHINT_TIMER);
    FrameFadeOpacity(hint->m_frameId, 0, 1, GM_HINT_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    // The fade-in time is added so that the hint stands at full opacity for its whole duration: 5
    // s gives a timer of 6 s.
    FrameSetTimer(hint->m_frameId, GMHINT_TIMER, hint->m_duration + GM_HINT_FADE_SECONDS);
    uint32_t kind = hint->m_kind;
    FrameBroadcastMessage(GM_HINT_UI_MSG_SHOWN, &kind, nullptr);
}

// Shared by the timer and the queue's remove message. The timer is killed first so that a hint
// removed early does not start a second fade-out; the fade destroys the frame at its end.
void GmhintFadeOut(CGmHint* hint)
{
    FrameKillTimer(hint->m_frameId, GMHINT_TIMER);
    FrameFadeOpacity(hint->m_frameId, 1, 0, GM_HINT_FADE_SECONDS,
                     FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
}

// Whichever icon child exists decides the size, 0 meaning neither. Layout and measuring both ask
// here, so they reserve the same room.
float GmhintIconSize(uint32_t frame)
{
    if (FrameGetChild(frame, GM_HINT_CHILD_PICTURE))
        return GM_HINT_PICTURE_SIZE;
    if (FrameGetChild(frame, GM_HINT_CHILD_SKILL))
        return GM_HINT_SKILL_SIZE;
    return 0;
}

// Children stand in the client area (inside the hint frame's border).
void GmhintLayout(const CGmHint& hint)
{
    const FramePoint size = hint.m_client;
    const float icon = GmhintIconSize(hint.m_frameId);
    const uint32_t text = FrameGetChild(hint.m_frameId, GM_HINT_CHILD_TEXT);
    if (!icon) {
        if (text)
            FrameSetRect(text, FramePoint{0, 0}, size);
        return;
    }
    const uint32_t image = FrameGetChild(hint.m_frameId, GM_HINT_CHILD_PICTURE)
                               ? FrameGetChild(hint.m_frameId, GM_HINT_CHILD_PICTURE)
                               : FrameGetChild(hint.m_frameId, GM_HINT_CHILD_SKILL);
    // In a client area of 300 by 100, a picture goes to x 0 on the left or x 204 on the right, at
    // y 4; the text gets the other 204 units of width.
    const float iconX = hint.m_leftHalf ? 0 : size.x - icon;
    FrameSetRect(image, FramePoint{iconX, size.y - icon}, FramePoint{icon, icon});
    if (text) {
        const float width = size.x > icon ? size.x - icon : 0;
        FrameSetRect(text, FramePoint{hint.m_leftHalf ? icon : 0, 0}, FramePoint{width, size.y});
    }
}

// The text is measured in the width the icon leaves, without a height limit.
void GmhintMeasure(const CGmHint& hint, FrameMeasureRec* rec)
{
    if (!rec || !rec->size)
        return;
    const float icon = GmhintIconSize(hint.m_frameId);
    FramePoint text{0, 0};
    if (const uint32_t child = FrameGetChild(hint.m_frameId, GM_HINT_CHILD_TEXT)) {
        // A width of 0 is no limit; an icon wider than the limit leaves 1.
        const float width = rec->maxWidth > 0 ? std::max(1.0f, rec->maxWidth - icon) : 0;
        text = FrameMeasure(child, FramePoint{width, 0});
    }
    // With a limit of 300 and a picture, the text is measured at width 204; if it comes out as 180
    // by 40, the answer is 276 by 96.
    FrameAnswerMeasure(rec, FramePoint{icon + text.x, std::max(icon, text.y)});
}

void GmhintOnMoved(CGmHint* hint)
{
    const FramePoint centre = FrameGetScreenCentre(hint->m_frameId);
    // A centre exactly on the middle counts as the right half.
    const uint32_t leftHalf = centre.x < FrameGetScreenSize().x / 2 ? 1 : 0;
    if (leftHalf != hint->m_leftHalf) {
        hint->m_leftHalf = leftHalf;
        GmhintLayout(*hint);
    }
}

void GmhintOnTextLaidOut(CGmHint* hint)
{
    // A time from the sender or from an earlier decoding stays, so a repeated notification neither
    // changes it nor starts the hint again.
    if (hint->m_duration != 0)
        return;
    const TArray<char16_t> text = FrameAsk<TArray<char16_t>>(
        FrameGetChild(hint->m_frameId, GM_HINT_CHILD_TEXT), CTLTEXTML_MSG_GET_TEXT);
    hint->m_duration = GmTextDisplaySeconds(text.Count() ? text.Ptr() : u"");
    // If the queue activated the hint before its text was decoded, GmHintProc skipped the start,
    // so it is made up for here. Otherwise the activation message will start it.
    if (UiQueueItemIsActive(hint->m_frameId))
        GmHintStart(hint);
}

void CGmHint::OnCreate(void* msg)
{
    GmhintCreate(this, FrameCreateParam<GmHintCreate>(msg));
    KeepFromBase();
}

void CGmHint::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == GM_HINT_CHILD_TEXT && rec->notifyId == CTLTEXTML_NOTIFY_DECODED)
        GmhintOnTextLaidOut(this);
    KeepFromBase();
}

void CGmHint::OnMove(void* /*msg*/)
{
    GmhintOnMoved(this);
}

void CGmHint::OnSize(void* msg)
{
    // Stored because a later move lays the children out again without being given a size.
    m_client = FrameRectChangedSize(msg);
    GmhintLayout(*this);
}

void CGmHint::OnMeasure(void* msg)
{
    GmhintMeasure(*this, static_cast<FrameMeasureRec*>(msg));
    KeepFromBase();
}

void CGmHint::OnTimer(void* msg)
{
    if (static_cast<const FrameTimerRec*>(msg)->timerId != GMHINT_TIMER)
        return;
    GmhintFadeOut(this);
    // Sent as the fade-out begins, so the parent hears of the end while the frame is still fading.
    FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_RELEASE, 0, 0);
    KeepFromBase();
}

} // namespace

int32_t GmHintProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case UI_QUEUE_ITEM_MSG_ACTIVATED: {
            CGmHint* hint = UiCtlInstanceOf<CGmHint>(hdr);
            if (hint->m_duration != 0)
                GmHintStart(hint);
            return 0;
        }
        case UI_QUEUE_ITEM_MSG_REMOVE:
            // The frame must outlive this message for the fade to be seen. No release is sent on
            // this path, as the queue itself asked for the removal.
            UiQueueItemKeepShown(out);
            GmhintFadeOut(UiCtlInstanceOf<CGmHint>(hdr));
            return 0;
        default:
            return UiCtlBoundProc<CGmHint, UiCtlHintProc>(hdr, msg, out);
    }
}

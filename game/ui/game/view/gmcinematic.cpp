// Cinematic effects of the game view.
#include "game/ui/game/view/gmcinematic.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinescript.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/hud/gmlabel.h"

#include <algorithm>

namespace {

// Turns UI messages into child frames of one cinematic frame. CinematicEffectsProc handles ten
// registered messages itself and passes the others to the bound class procedure, which reaches the
// CGmCinematic overrides. What is on display is mostly not stored: a helper looks its child up by
// code, and finding it or not is the state, so a running cinematic is one whose skip button or
// vote count exists. GmcineStart and GmcineEnd bracket a run, while fades, subtitles and captions
// may come at other times. GmcineLayout places the children from m_size, so helpers rerun it after
// they create or change one.
const uint32_t GMCINE_SKIP_STYLES = CTLBTN_STYLE_WIDTH_4_5 | UI_CTL_BTN_STYLE_BACKGROUND |
                                    CTLBTN_STYLE_CANCEL | FRAME_STYLE_PARENT_QUEUE;
const uint32_t GMCINE_BAR_STYLES = FRAME_STYLE_PARENT_QUEUE,
               GMCINE_FADE_STYLES = FRAME_STYLE_FILL_PARENT;
// The count starts hidden and GmcineVotes shows it once there is a vote.
const uint32_t GMCINE_COUNT_STYLES = FRAME_STYLE_PARENT_QUEUE | FRAME_STYLE_HIDDEN;
const uint32_t GMCINE_SUBTITLE_STYLES = FRAME_STYLE_PARENT_QUEUE;
const int32_t GMCINE_SUBTITLE_STYLE = 11;
const uint32_t GMCINE_TEXT_SKIP = 755, GMCINE_TEXT_VOTES = 756;
const uint32_t GMCINE_TEXT_OPENING_TITLE = 47340, GMCINE_TEXT_OPENING_SUB = 47341;
// More than 83 minutes, so in practice the opening label does not run out by itself; GmcineEnd
// destroys it.
const float GMCINE_OPENING_LABEL_SECONDS = 5000;
const uint32_t GMCINE_BLACK = 0xFF000000;
// Also the fallback of GmCinematicFadeMaterial for a mode it does not accept.
const uint32_t GMCINE_FADE_MODE_OPAQUE = GR_TEXOP_BLEND_ALPHA;
// Fades wait for their texture and draw both faces.
const uint32_t GMCINE_FADE_MATERIAL_FLAGS = 18;
const float GMCINE_END_FADE = 0.5f;
const uint32_t GMCINE_HOTKEY_FLAGS = 41;
// Identifies the subtitle's timer on the cinematic frame itself, not on the subtitle, so OnTimer
// receives it.
const uint32_t GMCINE_TIMER_SUBTITLE = 0;
const float GMCINE_WIDE_RATIO = 1.85f;

class CGmCinematic : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnHotkey(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnTimer(void* msg) override;

    // Written by GmcineStart and read by GmcineEnd; the value stays after the end until the next
    // start.
    uint32_t m_openingFlag = 1; // 0: the opening label shows until the end
    // Stays zero until the first size message. GmcineLayout places nothing at that size, so
    // children made earlier get their places when OnSize runs.
    FramePoint m_size{0, 0};
};

// Gives 0 when the child does not exist, which the callers use as their test for what is on
// display.
uint32_t GmcineChild(const CGmCinematic& cine, uint32_t code)
{
    return FrameGetChild(cine.m_frameId, code);
}

void GmcineSetMaterial(uint32_t image, HGrMaterial material)
{
    CtlImgMaterialRec rec{material, FramePoint{1, 1}, FramePoint{0, 0}, FramePoint{1, 1}};
    FrameSendMessage(image, CTLIMG_MSG_SET_IMAGE, &rec, nullptr);
}

// The bar gets no rectangle here, so the caller has to run GmcineLayout afterwards. The depths in
// use are fade -1, label 0, bars 1, and 2 for the skip button, vote count and subtitle, which sit
// on the bars.
uint32_t GmcineCreateBar(const CGmCinematic& cine, uint32_t code)
{
    const uint32_t bar = FrameCreate(cine.m_frameId, GMCINE_BAR_STYLES, code, CtlImgProc, nullptr,
                                     code == GM_CINEMATIC_CHILD_BAR_TOP ? u"BarTop" : u"BarBottom");
    FrameSetDepth(bar, 1);
    FrameSetMouseFlags(bar, 0, UI_CTL_MOUSE_ALL);
    HGrMaterial black = GrBuildColorMaterial(GMCINE_BLACK);
    GmcineSetMaterial(bar, black);
    HandleCloseSafe(black);
    return bar;
}

// Declared ahead because the helpers below finish by laying the children out again.
void GmcineLayout(CGmCinematic* cine, FramePoint size);

// The bottom bar stands for the pair, since both are created and destroyed together here. Asking
// for the state already in place returns without a new layout.
void GmcineSetLetterbox(CGmCinematic* cine, bool on)
{
    const bool exists = GmcineChild(*cine, GM_CINEMATIC_CHILD_BAR_BOTTOM) != 0;
    if (on == exists)
        return;
    if (on) {
        GmcineCreateBar(*cine, GM_CINEMATIC_CHILD_BAR_BOTTOM);
        GmcineCreateBar(*cine, GM_CINEMATIC_CHILD_BAR_TOP);
    } else {
        // Reaching this branch means the bottom bar exists, so its lookup needs no test; the top
        // bar is tested on its own.
        FrameDestroy(GmcineChild(*cine, GM_CINEMATIC_CHILD_BAR_BOTTOM));
        if (const uint32_t top = GmcineChild(*cine, GM_CINEMATIC_CHILD_BAR_TOP))
            FrameDestroy(top);
    }
    GmcineLayout(cine, cine->m_size);
}

// One overlay is kept and reused, so a second fade changes its material instead of stacking
// another frame. The overlay stays up after it has become opaque; GmcineFadeIn is what takes it
// away.
void GmcineFade(CGmCinematic* cine, uint32_t colour, uint32_t mode, float seconds)
{
    uint32_t overlay = GmcineChild(*cine, GM_CINEMATIC_CHILD_FADE);
    if (!overlay) {
        overlay = FrameCreate(cine->m_frameId, GMCINE_FADE_STYLES, GM_CINEMATIC_CHILD_FADE,
                              CtlImgProc, nullptr, u"Fade");
        // Starts transparent so the new overlay does not flash at full strength before the fade
        // below sets its opacity.
        FrameSetOpacity(overlay, 0);
        FrameSetDepth(overlay, -1);
        FrameSetMouseFlags(overlay, 0, UI_CTL_MOUSE_ALL);
    }
    HGrMaterial material = GmCinematicFadeMaterial(colour, mode);
    GmcineSetMaterial(overlay, material);
    HandleCloseSafe(material);
    if (seconds > 0) {
        FrameFadeOpacity(overlay, 0, 1, seconds, FRAME_FADE_FROM_SOURCE);
    } else {
        FrameSetOpacity(overlay, 1);
        // GmcineFadeIn may have started a fade with the destroy flag on this same overlay. Besides
        // setting the opacity, this zero-length fade from 1 to 1 makes the latest fade request one
        // that ends opaque and lacks that flag.
        FrameFadeOpacity(overlay, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
    }
}

// Does nothing without an overlay. With one, it fades from opaque to clear and the destroy flag
// removes the frame at the end, so the next GmcineFade builds a new one.
void GmcineFadeIn(CGmCinematic* cine, float seconds)
{
    if (const uint32_t overlay = GmcineChild(*cine, GM_CINEMATIC_CHILD_FADE))
        FrameFadeOpacity(overlay, 1, 0, seconds, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
}

void GmcineRemoveSubtitle(CGmCinematic* cine)
{
    // The timer goes with the subtitle; left running, it would remove a later subtitle too early.
    FrameKillTimer(cine->m_frameId, GMCINE_TIMER_SUBTITLE);
    if (const uint32_t subtitle = GmcineChild(*cine, GM_CINEMATIC_CHILD_SUBTITLE))
        FrameDestroy(subtitle);
}

// One subtitle shows at a time. The old one is removed before the new text is checked, so a null
// or badly coded message also clears the screen.
void GmcineSubtitle(CGmCinematic* cine, const CineUiTextRec* rec)
{
    GmcineRemoveSubtitle(cine);
    if (!rec || !rec->text || !TextValidateCoded(rec->text)) {
        LOG_AT(2, "Cinematic subtitle is not a coded text; dropped");
        return;
    }
    const uint32_t subtitle =
        FrameCreate(cine->m_frameId, GMCINE_SUBTITLE_STYLES, GM_CINEMATIC_CHILD_SUBTITLE,
                    CtlTextMlProc, nullptr, u"Subtitle");
    FrameSetDepth(subtitle, 2);
    FrameSetTextStyle(subtitle, GMCINE_SUBTITLE_STYLE);
    FrameSetMouseFlags(subtitle, 0, UI_CTL_MOUSE_ALL);
    FrameSendMessage(subtitle, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(rec->text), nullptr);
    // The record counts milliseconds and the timer seconds: 2500 becomes 2.5.
    FrameSetTimer(cine->m_frameId, GMCINE_TIMER_SUBTITLE, float(rec->durationMs) / 1000.0f);
    GmcineLayout(cine, cine->m_size);
}

// The opening title and the captions share this one label code.
void GmcineLabel(CGmCinematic* cine, const char16_t* title, const char16_t* subtitle, float seconds)
{
    GmLabelRec rec{title, subtitle, 0, seconds, 0xFFFFFFFF};
    if (const uint32_t label = GmLabelShow(cine->m_frameId, GM_CINEMATIC_CHILD_LABEL, &rec))
        FrameSetDepth(label, 0);
}

void GmcineStart(CGmCinematic* cine, uint32_t openingFlag)
{
    // A second start while the first runs (the server's word) starts over.
    if (GmcineChild(*cine, GM_CINEMATIC_CHILD_SKIP) ||
        GmcineChild(*cine, GM_CINEMATIC_CHILD_SKIP_COUNT)) {
        LOG_AT(2, "Cinematic started while one runs; taken as a restart");
        if (const uint32_t skip = GmcineChild(*cine, GM_CINEMATIC_CHILD_SKIP))
            FrameDestroy(skip);
        if (const uint32_t count = GmcineChild(*cine, GM_CINEMATIC_CHILD_SKIP_COUNT))
            FrameDestroy(count);
    }
    // The button is made anew on each start, so one that a click or CINEMATIC_UI_NO_SKIP disabled
    // in an earlier run does not carry over.
    const uint32_t skip = FrameCreate(cine->m_frameId, GMCINE_SKIP_STYLES, GM_CINEMATIC_CHILD_SKIP,
                                      UiCtlBtnProc, nullptr, u"BtnSkip");
    FrameSetDepth(skip, 2);
    FrameSendMessage(skip, CTLBTN_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncodeId(GMCINE_TEXT_SKIP)), nullptr);
    const uint32_t count =
        FrameCreate(cine->m_frameId, GMCINE_COUNT_STYLES, GM_CINEMATIC_CHILD_SKIP_COUNT,
                    CtlTextProc, nullptr, u"SkipCount");
    FrameSetDepth(count, 2);
    FrameSetMouseFlags(count, 0, UI_CTL_MOUSE_ALL);
    FrameShow(count, 0);
    GmcineSetLetterbox(cine, true);
    // Flag 0 opens on black at once, with the title label over it, instead of showing the map.
    if (openingFlag == 0) {
        GmcineFade(cine, GMCINE_BLACK, GMCINE_FADE_MODE_OPAQUE, 0);
        GmcineLabel(cine, TextEncodeId(GMCINE_TEXT_OPENING_TITLE),
                    TextEncodeId(GMCINE_TEXT_OPENING_SUB), GMCINE_OPENING_LABEL_SECONDS);
    }
    cine->m_openingFlag = openingFlag;
    // Needed even after GmcineSetLetterbox: if the bars already stood, that call returned early
    // and the new button and count have no place yet.
    GmcineLayout(cine, cine->m_size);
}

// Takes down what a run can leave behind: the button, the count, the bars, the subtitle with its
// timer, and the overlay through a half-second fade. An end without a start is logged and changes
// nothing.
void GmcineEnd(CGmCinematic* cine)
{
    const uint32_t skip = GmcineChild(*cine, GM_CINEMATIC_CHILD_SKIP);
    const uint32_t count = GmcineChild(*cine, GM_CINEMATIC_CHILD_SKIP_COUNT);
    if (!skip && !count) {
        LOG_AT(2, "Cinematic ended while none runs; ignored");
        return;
    }
    if (skip)
        FrameDestroy(skip);
    if (count)
        FrameDestroy(count);
    GmcineSetLetterbox(cine, false);
    GmcineRemoveSubtitle(cine);
    GmcineFadeIn(cine, GMCINE_END_FADE);
    // With a non-zero flag the label can be a caption, which is left to its own duration.
    if (cine->m_openingFlag == 0) {
        if (const uint32_t label = GmcineChild(*cine, GM_CINEMATIC_CHILD_LABEL))
            FrameDestroy(label);
    }
}

// Shows the two numbers of the record while the first is above zero and hides the count at zero.
// Votes that arrive when no count exists are dropped. The new text can have another width, so the
// layout runs again to keep it centred.
void GmcineVotes(CGmCinematic* cine, const CinematicUiNotifyRec* rec)
{
    const uint32_t count = GmcineChild(*cine, GM_CINEMATIC_CHILD_SKIP_COUNT);
    if (!rec || !count)
        return;
    FrameShow(count, rec->a ? 1 : 0);
    if (rec->a)
        FrameSendMessage(
            count, CTLTEXT_MSG_SET_CODED,
            const_cast<char16_t*>(TextEncode(GMCINE_TEXT_VOTES, TEXT_PARAM_NUMBER_1, rec->a,
                                             TEXT_PARAM_NUMBER_2, rec->b, TEXT_PARAM_END)),
            nullptr);
    GmcineLayout(cine, cine->m_size);
}

// Runs at creation and whenever the permissions change. Clearing first takes the key away from a
// player who lost extended access and avoids registering it twice.
void GmcineRegisterKey(const CGmCinematic& cine)
{
    FrameClearHotkeys(cine.m_frameId);
    if (MissionCliHasExtendedAccess())
        FrameRegisterHotkey(cine.m_frameId, GM_CINEMATIC_KEY_LETTERBOX, GMCINE_HOTKEY_FLAGS);
}

// Places whichever children exist; y grows upwards, so the bottom bar starts at 0 and the top bar
// at the height less the bar. The bar height also places the button and texts when the bars are
// off, so they keep the same spots.
void GmcineLayout(CGmCinematic* cine, FramePoint size)
{
    cine->m_size = size;
    if (size.x <= 0 || size.y <= 0)
        return;
    const FrameRect insets = GmCinematicGetBarInsets(size.x, size.y);
    const float bar = insets.top;
    if (const uint32_t bottom = GmcineChild(*cine, GM_CINEMATIC_CHILD_BAR_BOTTOM))
        FrameSetRect(bottom, FramePoint{0, 0}, FramePoint{size.x, bar});
    if (const uint32_t top = GmcineChild(*cine, GM_CINEMATIC_CHILD_BAR_TOP))
        FrameSetRect(top, FramePoint{0, size.y - bar}, FramePoint{size.x, bar});
    if (const uint32_t fade = GmcineChild(*cine, GM_CINEMATIC_CHILD_FADE))
        FrameSetRect(fade, FramePoint{0, 0}, size);
    if (const uint32_t skip = GmcineChild(*cine, GM_CINEMATIC_CHILD_SKIP)) {
        const FramePoint measured = FrameMeasure(skip, FramePoint{size.x, bar});
        FrameSetRect(skip, FramePoint{size.x - measured.x, 0}, measured);
    }
    if (const uint32_t count = GmcineChild(*cine, GM_CINEMATIC_CHILD_SKIP_COUNT)) {
        const FramePoint measured = FrameMeasure(count, FramePoint{size.x, bar});
        // Centred on the top bar's middle: with height 1080, bar 67.5 and a text 20 high, y is
        // 1080 - 33.75 - 10 = 1036.25.
        FrameSetRect(count,
                     FramePoint{size.x / 2 - measured.x / 2, size.y - bar / 2 - measured.y / 2},
                     measured);
    }
    if (const uint32_t subtitle = GmcineChild(*cine, GM_CINEMATIC_CHILD_SUBTITLE)) {
        // The subtitle may take 80 percent of the width, 1536 of 1920, before it is centred in the
        // bottom bar.
        const FramePoint measured = FrameMeasure(subtitle, FramePoint{0.8f * size.x, bar});
        FrameSetRect(subtitle, FramePoint{(size.x - measured.x) / 2, (bar - measured.y) / 2},
                     measured);
    }
}

void GmcineCreate(CGmCinematic* cine)
{
    FrameSetMouseFlags(cine->m_frameId, 0, UI_CTL_MOUSE_ALL);
    GmcineRegisterKey(*cine);
    // Puts the black overlay up at creation, before any start message arrives.
    if (FrameTestStyles(cine->m_frameId, GM_CINEMATIC_STYLE_OPENING))
        GmcineFade(cine, GMCINE_BLACK, GMCINE_FADE_MODE_OPAQUE, 0);
    // These ids match both switches of CinematicEffectsProc; a new message needs its id in all
    // three places.
    for (uint32_t id : {CINEMATIC_UI_NOTIFY, CINEMATIC_UI_START, CINE_UI_SUBTITLE, CINE_UI_CAPTION,
                        GM_CINEMATIC_UI_LETTERBOX, CINEMATIC_UI_END, CINEMATIC_UI_NO_SKIP,
                        CINE_UI_OVERLAY_FADE, CINE_UI_FADE, MISSION_UI_MSG_PERMISSIONS})
        FrameRegisterMessage(cine->m_frameId, id);
}

void CGmCinematic::OnCreate(void* /*msg*/)
{
    GmcineCreate(this);
    KeepFromBase();
}

void CGmCinematic::OnHotkey(void* msg)
{
    const auto* key = static_cast<const FrameKeyRec*>(msg);
    // Access is tested again at the press, besides the test when the key was registered.
    if (!key || key->key != GM_CINEMATIC_KEY_LETTERBOX || !MissionCliHasExtendedAccess())
        return;
    GmcineSetLetterbox(this, !GmcineChild(*this, GM_CINEMATIC_CHILD_BAR_BOTTOM));
    KeepFromBase(1);
}

void CGmCinematic::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == GM_CINEMATIC_CHILD_SKIP && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
        // Disabled before the request goes out, so a second click does not send another one.
        FrameEnable(rec->childId, 0);
        CinematicCliRequestSkip();
    }
    KeepFromBase();
}

void CGmCinematic::OnSize(void* msg)
{
    GmcineLayout(this, FrameRectChangedSize(msg));
}

void CGmCinematic::OnTimer(void* msg)
{
    if (static_cast<const FrameTimerRec*>(msg)->timerId == GMCINE_TIMER_SUBTITLE) {
        GmcineRemoveSubtitle(this);
        KeepFromBase();
    }
}

} // namespace

// Builds a one-layer material whose handle the caller must close, as GmcineFade does. The texture
// handle is local and closed here once the material is made.
HGrMaterial GmCinematicFadeMaterial(uint32_t colour, uint32_t mode)
{
    if (mode >= GR_TEXOP_FIRST_EFFECT) {
        LOG_AT(2, "Cinematic fade mode %u unknown; the colour blends", mode);
        mode = GMCINE_FADE_MODE_OPAQUE;
    }
    HGrTexture texture = GrBuildColorTexture(colour);
    const uint32_t layerFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &mode, &layerFlags, nullptr, nullptr,
                                            GMCINE_FADE_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HandleClose(texture);
    return material;
}

FrameRect GmCinematicGetBarInsets(float width, float height)
{
    // The two bars together take what is left beyond a 1.85 wide picture, held between an eighth
    // and a half of the height. At 1600x1200 the picture is about 865 high and each bar about 168.
    // At 1920x1080 only 42 would be left, so the minimum of 135 applies and each bar is 67.5.
    const float bar =
        std::max(std::min(height - width / GMCINE_WIDE_RATIO, 0.5f * height), 0.125f * height) / 2;
    return FrameRect{0, bar, 0, bar};
}

int32_t CinematicEffectsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // This first switch separates the cinematic's own messages from the rest, so the instance is
    // looked up for those alone and creation, size, timer and the like go to the bound class
    // procedure.
    switch (hdr->msgId) {
        case CINEMATIC_UI_NOTIFY:
        case CINEMATIC_UI_START:
        case CINE_UI_SUBTITLE:
        case CINE_UI_CAPTION:
        case GM_CINEMATIC_UI_LETTERBOX:
        case CINEMATIC_UI_END:
        case CINEMATIC_UI_NO_SKIP:
        case CINE_UI_OVERLAY_FADE:
        case CINE_UI_FADE:
        case MISSION_UI_MSG_PERMISSIONS:
            break;
        default:
            return UiCtlBoundProc<CGmCinematic>(hdr, msg, out);
    }
    CGmCinematic* cine = UiCtlInstanceOf<CGmCinematic>(hdr);
    switch (hdr->msgId) {
        case CINEMATIC_UI_NOTIFY:
            GmcineVotes(cine, static_cast<const CinematicUiNotifyRec*>(msg));
            return 0;
        case CINEMATIC_UI_START:
            // The message's word is the flag itself, not a record.
            GmcineStart(cine, uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        case CINE_UI_SUBTITLE:
            GmcineSubtitle(cine, static_cast<const CineUiTextRec*>(msg));
            return 0;
        // A caption without a valid coded first text is dropped without a log entry.
        case CINE_UI_CAPTION:
            if (const auto* rec = static_cast<const CineUiCaptionRec*>(msg);
                rec && rec->text1 && TextValidateCoded(rec->text1))
                GmcineLabel(cine, rec->text1, rec->text2, float(rec->durationMs) / 1000.0f);
            return 0;
        // A null message counts as off.
        case GM_CINEMATIC_UI_LETTERBOX:
            GmcineSetLetterbox(cine, msg && *static_cast<const uint32_t*>(msg));
            return 0;
        case CINEMATIC_UI_END:
            GmcineEnd(cine);
            return 0;
        // The button stays visible but disabled until the next start or the end replaces or
        // removes it.
        case CINEMATIC_UI_NO_SKIP:
            if (const uint32_t skip = GmcineChild(*cine, GM_CINEMATIC_CHILD_SKIP))
                FrameEnable(skip, 0);
            return 0;
        case CINE_UI_OVERLAY_FADE:
            if (msg)
                GmcineFadeIn(cine, static_cast<const CineUiSecondsRec*>(msg)->seconds);
            return 0;
        // The record's style word is the texture operation; GmCinematicFadeMaterial replaces one
        // that is out of range.
        case CINE_UI_FADE:
            if (const auto* rec = static_cast<const CineUiFadeRec*>(msg))
                GmcineFade(cine, rec->colour, rec->style, rec->seconds);
            return 0;
        case MISSION_UI_MSG_PERMISSIONS:
            GmcineRegisterKey(*cine);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

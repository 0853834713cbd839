// The pieces the paged account screens share: the page table's refresh,
// the pre-set controls and the page backdrop.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actint.h"
#include "game/ui/account/actstate.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiart.h"
#include "game/ui/uitext.h"

namespace {

// Gives paged account screens their shared parts. ActPagesRefresh walks a table of rows against
// the current state, creates each child frame the first time its row is shown, and later only
// shows or hides it. Rows flagged ACT_PAGE_ART are subclassed with UiPageArtProc, which draws the
// backdrop over the base procedure's content. The preset procedures are small adapters that hand
// ActPresetProc a control procedure with fixed styles and a text id.
const uint32_t ACTPAGES_ART_BACKDROP = 191398;
const float ACTPAGES_BACKDROP_HEIGHT = 380;
const float ACTPAGES_BACKDROP_INSET = 8;
const unsigned ACTPAGES_BACKDROP_LAYER = 1;
const unsigned ACTPAGES_BAR_LAYER = 1;

} // namespace

int32_t ActPresetCancelBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActPresetProc(hdr, msg, out, UiCtlBtnProc,
                         UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL, 24);
}

int32_t ActPresetNextBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActPresetProc(hdr, msg, out, UiCtlBtnProc,
                         UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT, 28);
}

int32_t ActPresetPrevBtnProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActPresetProc(hdr, msg, out, UiCtlBtnProc,
                         UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL, UI_TEXT_BACK);
}

int32_t ActPresetTitleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActPresetProc(hdr, msg, out, CtlTextProc, CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER,
                         348);
}

int32_t ActCreateBtnCreateProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActPresetProc(hdr, msg, out, UiCtlBtnProc,
                         UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT, 447);
}

// Answers the margins query itself with 3 on all four sides. Everything else, including a margins
// query with a null out, goes to ActPresetProc with no styles and text id 0.
int32_t ActPresetLabelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_MARGINS && out) {
        float* margins = static_cast<float*>(out);
        margins[0] = margins[1] = margins[2] = margins[3] = 3;
        return 0;
    }
    return ActPresetProc(hdr, msg, out, CtlTextProc, 0, 0);
}

// Draw messages stop here and never reach the base procedure. On content built, paint runs before
// the base procedure, the reverse of UiPageArtProc.
int32_t ActArtFrameProc(const FrameMsgHdr* hdr, void* msg, void* out,
                        void (*paint)(uint32_t frameId, const FrameContentBuiltRec& built))
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_CONTENT_BUILT:
            paint(hdr->frameId, *static_cast<const FrameContentBuiltRec*>(msg));
            return FrameCallBaseProc(hdr, msg, out);
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t ActBottomBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActArtFrameProc(hdr, msg, out, [](uint32_t frameId, const FrameContentBuiltRec& built) {
        // Layer 1 is bit value 2, so invalidLayers of 3 rebuilds the bar and 1 leaves it as it is.
        if (built.invalidLayers & (1u << ACTPAGES_BAR_LAYER))
            UiArtSetBottomBar(frameId, built.clientWidth, ACTPAGES_BAR_LAYER);
    });
}

int32_t UiPageArtProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        // The base procedure runs first, so the backdrop is added after its content; its result is
        // kept and returned.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        if (built->invalidLayers & (1u << ACTPAGES_BACKDROP_LAYER)) {
            // The height is capped at 380 but never exceeds the client area: a client height of
            // 300 gives 300, and 500 gives 380.
            const float top = built->clientHeight < ACTPAGES_BACKDROP_HEIGHT
                                  ? built->clientHeight
                                  : ACTPAGES_BACKDROP_HEIGHT;
            const FrameRect rect{0, 0, built->clientWidth - ACTPAGES_BACKDROP_INSET, top};
            UiCtlDrawArt(hdr->frameId, rect, ACTPAGES_ART_BACKDROP, GrDims{256, 256}, GrPos{0, 0},
                         GrDims{256, 256}, ACTPAGES_BACKDROP_LAYER, nullptr, UI_CTL_ART_MODE,
                         UI_CTL_LAYER_FLAGS_TINTED);
        }
        return result;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// May be called again after each state change: children are found by row code, so existing ones
// are reused and keep their contents while hidden.
void ActPagesRefresh(uint32_t frame, const CUiInterfaceState& state, const ActPageRow* rows,
                     unsigned count)
{
    const uint32_t current = state.GetState();
    ASSERT_MSG(state.ValidateState(current), "m_state.ValidateState(state)");
    const bool hasNext = state.GetNextState() != CUiInterfaceState::NONE;
    const bool hasPrev = state.GetPrevState() != CUiInterfaceState::NONE;
    for (unsigned i = 0; i < count; ++i) {
        const ActPageRow& row = rows[i];
        uint32_t child = FrameGetChild(frame, row.code);
        // The state number is a bit index into stateMask. A mask of 6 shows the row in states 1
        // and 2 and hides it in state 3. ACT_PAGE_NEEDS_PREV additionally hides it when there is
        // no previous state.
        const bool shown =
            ((row.stateMask >> current) & 1u) && (!(row.flags & ACT_PAGE_NEEDS_PREV) || hasPrev);
        if (!shown) {
            // A row that has never been shown has no child yet, and none is created just to be
            // hidden.
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (!child) {
            child = FrameCreate(frame, 0, row.code, row.proc, nullptr, row.name);
            // Subclassing belongs to creation; doing it on each refresh would apply UiPageArtProc
            // to the same child repeatedly.
            if (row.flags & ACT_PAGE_ART)
                FrameSubclass(child, UiPageArtProc, row.artParam);
            FrameSetDepth(child, row.depth);
        }
        FrameShow(child, 1);
        if ((row.flags & ACT_PAGE_FOCUS)) {
            // Focus already inside the child is left alone, so a refresh does not pull the player
            // out of a field. If several shown rows carry the flag, the last one ends up with the
            // focus.
            const uint32_t focus = FrameGetFocus();
            if (!focus || !FrameIsAncestor(child, focus))
                FrameSetFocus(child);
        }
        if (row.flags & ACT_PAGE_ENABLE_BY_NEXT)
            FrameEnable(child, hasNext);
    }
}

// Rows whose child was never created are skipped, and hidden children are changed too. A later
// ActPagesRefresh sets the enabled state again for shown rows with ACT_PAGE_ENABLE_BY_NEXT,
// overriding what was set here.
void ActPagesEnable(uint32_t frame, const ActPageRow* rows, unsigned count, bool enabled)
{
    for (unsigned i = 0; i < count; ++i)
        if (const uint32_t child = FrameGetChild(frame, rows[i].code))
            FrameEnable(child, enabled);
}

// The score boxes of a match: a container that creates, updates and removes
// one box per score line the mission client reports, and lays up to six of
// them out in a row of three and a row of two with the sixth beyond, turned
// to the screen edge it sits at. A box shows an optional tinted icon, a main
// text that flashes when it changes, a clock and a second line.
#include "game/ui/game/score/score.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/consttime.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmatch.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/compass/compassint.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps a set of score boxes in step with the mission client's records. ScoreBoxesCreate makes the
// container, whose messages lead through ScoreBoxesProc to SetScore, which creates a box for a new
// index or sends the record to the existing one. ScoreboxUpdate then makes the box's child frames
// match the record, and ScoreboxLayout both measures and places them. ScoreboxesPlace gives each
// index a fixed cell, and ScoreboxesOrient decides from the container's position and shape which
// way the cells run. A box with a clock asks the client for the time on its own timer.
const uint32_t SCOREBOX_ICON_ART = 0x513EC;
const float SCOREBOX_ICON_SIZE = 52;
const float SCOREBOX_CELL_WIDTH = 150;
const float SCOREBOX_CELL_HEIGHT = 100;
const float SCOREBOX_CLOCK_PERIOD = 0.5f;
const float SCOREBOX_TOP_GAP = 40;
const uint32_t SCOREBOX_CLOCK_TIMER = 0;
const uint32_t SCOREBOX_FLAG_STYLE10 = 0x1;
const uint32_t SCOREBOX_FLAG_CLOCK = 0x2;
const uint32_t SCOREBOX_FLAG_TOOLTIP = 0x4;
// Only this many characters count for the flash: a main text that first differs at the 129th
// character is still set, but does not flash.
const unsigned SCOREBOX_TEXT_COMPARE_CHARS = 128;
// Placements: the second line across the top, a lone child centred under it,
// the text and the icon side by side from the left.
const uint32_t SCOREBOX_PLACE_TOP_ROW =
    FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT;
const uint32_t SCOREBOX_PLACE_TOP_CENTRE =
    FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_HEIGHT;
const uint32_t SCOREBOX_PLACE_TOP_LEFT =
    FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_WIDTH;

HFrameImageList s_iconImageList;

class CScoreBox : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnTimer(void* msg) override;

    unsigned m_tooltip = 0; // class index of the tooltip subclass, 0 none
    uint32_t m_boxId = 0;
    // The whole seconds last written to the clock; OnTimer rewrites the text only when the value
    // differs.
    uint32_t m_shownSeconds = 0;
};

class CScoreBoxes : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnMove(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    void SetScore(const MissionCliScoreRec* rec);

    // A combination of the SCORE_BOXES_ layout flags. It starts at 0, which stands for wide and in
    // the lower left quarter, until ScoreboxesOrient sets it.
    uint32_t m_layout = 0;
};

uint32_t ScoreboxText(uint32_t box, uint32_t code, uint32_t styles, int32_t textStyle)
{
    const uint32_t text = FrameCreate(box, styles, code, CtlTextProc, nullptr, nullptr);
    if (!text)
        return 0;
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    if (textStyle >= 0)
        FrameSetTextStyle(text, textStyle);
    CtlTextSetFlags(text, 8);
    return text;
}

// A coded text from the server is shown only when it is well formed.
bool ScoreboxTextGiven(const char16_t* coded)
{
    return coded && coded[0];
}

void ScoreboxShowClock(CScoreBox* box, uint32_t seconds)
{
    box->m_shownSeconds = seconds;
    if (const uint32_t clock = FrameGetChild(box->m_frameId, SCORE_BOX_CHILD_CLOCK))
        CtlTextSetCoded(clock, ConstTimeFormatDuration(seconds));
}

void ScoreboxIcon(CScoreBox* box, uint32_t icon, uint32_t teamColor)
{
    // Of the 18 icons in the sheet, 11, 12, 13 and 15 are not shown. For these, and for 18 and
    // above, an icon frame left from an earlier record is removed.
    const bool shown = icon <= 10 || icon == 14 || icon == 16 || icon == 17;
    if (!shown || !s_iconImageList) {
        if (const uint32_t old = FrameGetChild(box->m_frameId, SCORE_BOX_CHILD_ICON))
            FrameDestroy(old);
        return;
    }
    FramePoint dims{0, 0}, origin{0, 0};
    HGrTexture texture = FrameImageListGetImageArgb(s_iconImageList, icon, &dims, &origin);
    if (!texture)
        return;
    if (teamColor) {
        const float* adjust = ConstColorTeamGetAdjust(teamColor);
        GrTextureAdjust(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    }
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t stage = UI_CTL_IMAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, GR_MATERIAL_FLAGS_SCREEN, 9);
    // Closed before the material is tested, so the handle is released on the failing path too.
    HandleClose(texture);
    if (!material)
        return;
    uint32_t image = FrameGetChild(box->m_frameId, SCORE_BOX_CHILD_ICON);
    if (!image) {
        image = FrameCreate(box->m_frameId, FRAME_STYLE_PARENT_RELAYOUT,
                            SCORE_BOX_CHILD_ICON, CtlImgProc, nullptr, nullptr);
        if (image)
            FrameSetMouseFlags(image, 0, UI_CTL_MOUSE_ALL);
    }
    if (image)
        CtlImgSetImage(image, material, FramePoint{SCOREBOX_ICON_SIZE, SCOREBOX_ICON_SIZE}, dims,
                       origin);
    HandleClose(material);
}

// Runs for a new box and for later records, so each part is handled both ways: what is wanted but
// missing is created, what is present is updated and what is no longer wanted is destroyed.
// m_boxId has to be set before the call, since the clock asks for its time by it.
void ScoreboxUpdate(CScoreBox* box, const MissionCliScoreValues& d, bool flash)
{
    const uint32_t frame = box->m_frameId;
    // The game tooltip.
    const bool tooltip = (d.flags & SCOREBOX_FLAG_TOOLTIP) != 0;
    // The index from FrameSubclass is kept because FrameUnsubclass needs it to take off the same
    // subclass. ScoreboxLayout reads it too, since the text is then measured and centred
    // differently.
    if (tooltip && !box->m_tooltip) {
        box->m_tooltip = FrameSubclass(frame, UiCtlTipProc, 0);
        FrameInvalidate(frame);
    } else if (!tooltip && box->m_tooltip) {
        FrameUnsubclass(frame, box->m_tooltip);
        box->m_tooltip = 0;
        FrameInvalidate(frame);
    }
    // The clock.
    FrameKillTimer(frame, SCOREBOX_CLOCK_TIMER);
    if (d.flags & SCOREBOX_FLAG_CLOCK) {
        if (!FrameGetChild(frame, SCORE_BOX_CHILD_CLOCK))
            ScoreboxText(frame, SCORE_BOX_CHILD_CLOCK,
                         CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT, 8);
        ScoreboxShowClock(box, MissionCliGetScoreTime(box->m_boxId) / 1000);
        FrameSetTimer(frame, SCOREBOX_CLOCK_TIMER, SCOREBOX_CLOCK_PERIOD);
    } else if (const uint32_t clock = FrameGetChild(frame, SCORE_BOX_CHILD_CLOCK)) {
        FrameDestroy(clock);
    }
    // The main text (text2 of the record), flashing when it changed.
    if (ScoreboxTextGiven(d.text2)) {
        uint32_t main = FrameGetChild(frame, SCORE_BOX_CHILD_MAIN);
        bool changed = false;
        if (!main) {
            main = ScoreboxText(frame, SCORE_BOX_CHILD_MAIN,
                                CTLTEXT_STYLE_VCENTER | FRAME_STYLE_PARENT_RELAYOUT, -1);
            // A text that was not there counts as changed, so it flashes when a later record
            // brings it to an existing box.
            changed = true;
        } else {
            TArray<char16_t> current;
            CtlTextGetCoded(main, &current);
            const std::u16string was(
                current.Count() ? current.Ptr() : u"",
                std::min<size_t>(current.Count() ? std::char_traits<char16_t>::length(current.Ptr())
                                                 : 0,
                                 SCOREBOX_TEXT_COMPARE_CHARS));
            const std::u16string now(d.text2,
                                     std::min<size_t>(std::char_traits<char16_t>::length(d.text2),
                                                      SCOREBOX_TEXT_COMPARE_CHARS));
            changed = was != now;
        }
        if (main) {
            CtlTextSetCoded(main, d.text2);
            CtlTextSetColor(main, d.text2Colour);
            FrameSetTextStyle(main, d.flags & SCOREBOX_FLAG_STYLE10 ? 10 : 0);
        }
        // flash is false during creation, so a box does not flash on appearing. An effect still
        // present is replaced by a new one under the same child code.
        if (flash && changed) {
            if (const uint32_t old = FrameGetChild(frame, SCORE_BOX_CHILD_FLASH))
                FrameDestroy(old);
            if (const uint32_t effect =
                    FrameCreate(frame, FRAME_STYLE_PARENT_QUEUE, SCORE_BOX_CHILD_FLASH,
                                CompassQuestEffectProc, nullptr, u"CompassQuestEffect"))
                FrameSetDepth(effect, 1);
        }
    } else if (const uint32_t main = FrameGetChild(frame, SCORE_BOX_CHILD_MAIN)) {
        FrameDestroy(main);
    }
    ScoreboxIcon(box, d.icon, d.iconColour);
    // The second line (text1 of the record).
    if (ScoreboxTextGiven(d.text1)) {
        uint32_t second = FrameGetChild(frame, SCORE_BOX_CHILD_SECOND);
        if (!second)
            second = ScoreboxText(frame, SCORE_BOX_CHILD_SECOND,
                                  CTLTEXT_STYLE_CENTER | FRAME_STYLE_PARENT_RELAYOUT, 8);
        if (second) {
            CtlTextSetCoded(second, d.text1);
            CtlTextSetColor(second, d.text1Colour);
        }
    } else if (const uint32_t second = FrameGetChild(frame, SCORE_BOX_CHILD_SECOND)) {
        FrameDestroy(second);
    }
    FrameUpdateRect(frame);
}

// Lays the box's children out over w x h (or only measures them): the second
// line at the top, below it the main text (or the clock) with the icon
// beside it. Returns the occupied size.
FramePoint ScoreboxLayout(const CScoreBox* box, float w, float h, bool measure)
{
    // Measuring and placing share this code so that the height answered matches what is placed
    // later. y grows upwards: margins is the area still free, its top edge sinks as lines take
    // their part, and used adds up the height.
    const uint32_t frame = box->m_frameId;
    FrameRect margins{0, 0, w, h};
    float used = 0;
    if (const uint32_t second = FrameGetChild(frame, SCORE_BOX_CHILD_SECOND)) {
        const FramePoint size = FrameMeasure(second, FramePoint{w, h});
        // FramePlace takes the line's height off the margins. When only measuring, nothing is
        // placed and the top is lowered by hand, so the text below gets the same room in both
        // passes.
        if (!measure)
            FramePlace(second, SCOREBOX_PLACE_TOP_ROW, &margins);
        else
            margins.top -= size.y;
        FrameMarginsInset(4, FRAME_MARGINS_TOP, &margins);
        used += size.y + 4;
    }
    const uint32_t main = FrameGetChild(frame, SCORE_BOX_CHILD_MAIN);
    // The main text has priority; the clock is laid out in this place only when there is none. The
    // flash belongs to the main text and is ignored for a clock.
    const uint32_t t = main ? main : FrameGetChild(frame, SCORE_BOX_CHILD_CLOCK);
    const uint32_t flash = main ? FrameGetChild(frame, SCORE_BOX_CHILD_FLASH) : 0;
    const uint32_t icon = FrameGetChild(frame, SCORE_BOX_CHILD_ICON);
    const float mw = std::max(0.0f, margins.right - margins.left);
    const float mh = std::max(0.0f, margins.top - margins.bottom);
    if (!t) {
        if (icon) {
            if (!measure) {
                FrameMarginsParams exact;
                exact.inputMask =
                    FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
                exact.width = exact.height = SCOREBOX_ICON_SIZE;
                FramePlace(icon, SCOREBOX_PLACE_TOP_CENTRE, &margins, &exact);
            }
            used += SCOREBOX_ICON_SIZE;
        }
        return FramePoint{w, used};
    }
    FramePoint tSize;
    // With the tooltip the text is measured for the room beside the icon, 150 - 52 = 98 in a full
    // cell; without it the text is measured with no limit.
    if (box->m_tooltip)
        tSize =
            FrameMeasure(t, FramePoint{icon ? std::max(0.0f, mw - SCOREBOX_ICON_SIZE) : mw, mh});
    else
        tSize = FrameMeasureUnbounded(t);
    if (!measure) {
        FrameMarginsParams exact;
        exact.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
        exact.width = tSize.x;
        exact.height = tSize.y;
        if (icon) {
            // With the tooltip, text and icon are centred together; without it the text alone is
            // centred and the icon follows on its right. In a width of 150, a text 40 wide starts
            // at (150 - 40) / 2 - 26 = 29, or at 55 without the tooltip. When the result is not
            // above 0, the text starts at the left edge.
            const float inset = (mw - tSize.x) / 2 - (box->m_tooltip ? SCOREBOX_ICON_SIZE / 2 : 0);
            if (inset > 0)
                FrameMarginsInset(inset, FRAME_MARGINS_LEFT, &margins);
            FramePlace(t, SCOREBOX_PLACE_TOP_LEFT, &margins, &exact);
        } else {
            FramePlace(t, SCOREBOX_PLACE_TOP_CENTRE, &margins, &exact);
        }
        // FramePlace has written the text's final rect into exact, so the flash covers just the
        // text; this has to come after the placing.
        if (flash)
            FrameSetRect(flash, FramePoint{exact.x, exact.y},
                         FramePoint{exact.outWidth, exact.outHeight});
        if (icon) {
            FrameMarginsParams iconExact;
            iconExact.inputMask =
                FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
            iconExact.width = iconExact.height = SCOREBOX_ICON_SIZE;
            FramePlace(icon, SCOREBOX_PLACE_TOP_LEFT, &margins, &iconExact);
        }
    }
    // The row is as high as the taller of text and icon: a second line of 16 with its gap of 4,
    // and a text of 30 beside the icon, give 20 + 52 = 72.
    used += icon ? std::max(tSize.y, SCOREBOX_ICON_SIZE) : tSize.y;
    return FramePoint{w, used};
}

void ScoreboxesPlace(uint32_t container, uint32_t layout, float width, float height)
{
    // The cells run along the long axis. The base row lies at the container's outer edge, and row
    // and gap lead away from it: tall and on the right, a width of 308 gives a base of 158 and the
    // next row at 158 - 150 - 8 = 0.
    const bool tall = layout & SCORE_BOXES_TALL;
    const float longAxis = tall ? height : width;
    const float cell = tall ? SCOREBOX_CELL_HEIGHT : SCOREBOX_CELL_WIDTH;
    float base, row, gap;
    if (tall) {
        const bool right = layout & SCORE_BOXES_RIGHT;
        base = right ? width - SCOREBOX_CELL_WIDTH : 0;
        row = right ? -SCOREBOX_CELL_WIDTH : SCOREBOX_CELL_WIDTH;
        gap = right ? -8 : 8;
    } else {
        const bool upper = layout & SCORE_BOXES_UPPER;
        // Above the centre the rows grow downwards from the top edge.
        base = upper ? height - SCOREBOX_CELL_HEIGHT : 0;
        row = upper ? -SCOREBOX_CELL_HEIGHT : SCOREBOX_CELL_HEIGHT;
        gap = upper ? -8 : 8;
    }
    auto place = [&](uint32_t code, float u, float v) {
        const uint32_t box = FrameGetChild(container, code);
        if (!box)
            return;
        const float hb = FrameMeasure(box, FramePoint{SCOREBOX_CELL_WIDTH, SCOREBOX_CELL_HEIGHT}).y;
        FramePoint pos = tall ? FramePoint{v, u} : FramePoint{u, v};
        // Cells are 100 high and y grows upwards, so the unused height goes below the box to keep
        // it at the cell's top: a box 72 high moves up by 28.
        pos.y += SCOREBOX_CELL_HEIGHT - hb;
        FrameSetRect(box, pos, FramePoint{SCOREBOX_CELL_WIDTH, hb});
    };
    // Takes off half of three cells and two gaps of 8. At a width of 466 this is 233 - 233 = 0, so
    // box 1 starts at 0, box 0 at 158 in the middle and box 2 at 316.
    const float a = longAxis / 2 - (1.5f * cell + 8);
    place(1, a, base);
    place(0, a + cell + 8, base);
    place(2, a + 2 * (cell + 8), base);
    const float a2 = longAxis / 2 - (cell + 4);
    place(4, a2, base);
    place(5, a2 + cell + 8, base);
    place(3, longAxis / 2 - cell / 2, base + row + gap);
}

void ScoreboxesOrient(CScoreBoxes* boxes)
{
    const FrameRect rect = FrameGetVisibleRect(boxes->m_frameId);
    const FramePoint screen = FrameGetScreenSize();
    const float w = rect.right - rect.left, h = rect.top - rect.bottom;
    // The container's centre is compared with the screen's. Exactly in the middle counts as left
    // and lower, and a square container counts as wide.
    uint32_t layout = 0;
    if ((rect.left + rect.right) / 2 > screen.x / 2)
        layout |= SCORE_BOXES_RIGHT;
    if ((rect.bottom + rect.top) / 2 > screen.y / 2)
        layout |= SCORE_BOXES_UPPER;
    if (w < h)
        layout |= SCORE_BOXES_TALL;
    if (UiCtlChange(&boxes->m_layout, layout)) {
        // A move alone brings no new size: the cells are placed again here.
        FramePoint size{0, 0};
        FrameGetGeometry(boxes->m_frameId, nullptr, &size, nullptr, nullptr);
        ScoreboxesPlace(boxes->m_frameId, layout, size.x, size.y);
    }
}

} // namespace

void CScoreBox::OnCreate(void* msg)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    const auto* rec = FrameCreateParam<MissionCliScoreRec>(msg);
    ASSERT_MSG(rec && rec->values, "create.data");
    m_boxId = rec->index;
    ScoreboxUpdate(this, *rec->values, false);
}

void CScoreBox::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    ScoreboxLayout(this, size.x, size.y, false);
}

void CScoreBox::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FrameAnswerMeasure(msg, ScoreboxLayout(this, rec->maxWidth, rec->maxHeight, true));
    KeepFromBase(1);
}

void CScoreBox::OnTimer(void* msg)
{
    if (static_cast<const FrameTimerRec*>(msg)->timerId != SCOREBOX_CLOCK_TIMER)
        return;
    FrameKillTimer(m_frameId, SCOREBOX_CLOCK_TIMER);
    // The time is read from the client on each tick and not counted up here, so a late tick does
    // not make the clock drift.
    const uint32_t seconds = MissionCliGetScoreTime(m_boxId) / 1000;
    if (seconds != m_shownSeconds)
        ScoreboxShowClock(this, seconds);
    FrameSetTimer(m_frameId, SCOREBOX_CLOCK_TIMER, SCOREBOX_CLOCK_PERIOD);
    KeepFromBase();
}

int32_t ScoreBoxProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(hdr, {{&s_iconImageList,
                                    {GR_FORMAT_ARGB4444,
                                     GR_TEXOP_BLEND_ALPHA,
                                     0,
                                     {52, 52},
                                     {512, 128},
                                     SCOREBOX_ICON_ART,
                                     SCORE_BOX_ICONS}}}))
        return 0;
    switch (hdr->msgId) {
        case SCORE_BOX_MSG_SET: {
            const auto* rec = static_cast<const MissionCliScoreRec*>(msg);
            if (!rec || !rec->values)
                return 0;
            auto* box = UiCtlInstanceOf<CScoreBox>(hdr);
            box->m_boxId = rec->index;
            ScoreboxUpdate(box, *rec->values, true);
            return 0;
        }
        default:
            return UiCtlBoundProc<CScoreBox>(hdr, msg, out);
    }
}

void CScoreBoxes::OnCreate(void*)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    FrameRegisterMessage(m_frameId, MISSION_UI_MSG_SCORE_SET);
    FrameRegisterMessage(m_frameId, MISSION_UI_MSG_SCORE_REMOVE);
}

void CScoreBoxes::SetScore(const MissionCliScoreRec* rec)
{
    if (!rec || !rec->values)
        return;
    // The index is also the child code of the box, so 0 to 5 can be shown and the same index finds
    // the same box again.
    if (rec->index >= SCORE_BOXES) {
        LOG_AT(2, "Score box %u beyond the %u the display shows; dropped", rec->index, SCORE_BOXES);
        return;
    }
    if (const uint32_t box = FrameGetChild(m_frameId, rec->index)) {
        FrameSendMessage(box, SCORE_BOX_MSG_SET, const_cast<MissionCliScoreRec*>(rec), nullptr);
    } else {
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE, rec->index, ScoreBoxProc,
                    const_cast<MissionCliScoreRec*>(rec), u"ScoreBox");
    }
    FrameUpdateRect(m_frameId);
}

void CScoreBoxes::OnMove(void*)
{
    ScoreboxesOrient(this);
}

void CScoreBoxes::OnSize(void* msg)
{
    // The orientation comes first, as the placing below uses m_layout. When it has changed, the
    // cells are placed twice, the last time with the size from the message.
    ScoreboxesOrient(this);
    const FramePoint size = FrameRectChangedSize(msg);
    ScoreboxesPlace(m_frameId, m_layout, size.x, size.y);
}

void CScoreBoxes::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // Room for three cells along the long axis and two across, with gaps of 8: 3 * 150 + 16 = 466
    // by 2 * 100 + 8 = 208 when wide, and 2 * 150 + 8 = 308 by 3 * 100 + 16 = 316 when tall.
    FrameAnswerMeasure(msg, rec->maxWidth < rec->maxHeight ? FramePoint{308, 316}
                                                           : FramePoint{466, 208});
    KeepFromBase(1);
}

int32_t ScoreBoxesProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case MISSION_UI_MSG_SCORE_SET:
            UiCtlInstanceOf<CScoreBoxes>(hdr)->SetScore(
                static_cast<const MissionCliScoreRec*>(msg));
            return 0;
        case MISSION_UI_MSG_SCORE_REMOVE: {
            const auto* index = static_cast<const uint32_t*>(msg);
            if (!index || *index >= SCORE_BOXES)
                return 0;
            // The other boxes stay where they are, since a cell belongs to an index and not to the
            // order of arrival.
            if (const uint32_t box = FrameGetChild(hdr->frameId, *index))
                FrameDestroy(box);
            return 0;
        }
        case SCORE_BOXES_MSG_GET_LAYOUT:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CScoreBoxes>(hdr)->m_layout);
            return 0;
        default:
            return UiCtlBoundProc<CScoreBoxes>(hdr, msg, out);
    }
}

uint32_t ScoreBoxesGetLayout(uint32_t frameId)
{
    // The class is checked because the number 70 is also SCORE_BOX_MSG_SET, so another kind of
    // frame could take the question for something else.
    if (frameId && FrameHasClass(frameId, ScoreBoxesProc))
        return FrameAsk<uint32_t>(frameId, SCORE_BOXES_MSG_GET_LAYOUT);
    return 0;
}

uint32_t ScoreBoxesCreate(uint32_t view)
{
    if (MissionCliGetMap() != MISSION_MAP_GAME)
        return 0;
    if (const uint32_t boxes = FrameGetChild(view, SCORE_BOXES_CONTROL))
        return boxes;
    const uint32_t boxes = FrameCreate(view, FRAME_STYLE_PARENT_QUEUE, SCORE_BOXES_CONTROL,
                                       ScoreBoxesProc, nullptr, u"ScoreBoxes");
    if (!boxes)
        return 0;
    // Wide, centred under the top edge of the view.
    FramePoint size{0, 0};
    FrameGetGeometry(view, nullptr, &size, nullptr, nullptr);
    // Half the view's height is offered so that a usual view gets the wide form. A view of 1280 x
    // 720 asks with 1280 x 360 and gets 466 x 208, which puts the container at x = (1280 - 466) /
    // 2 = 407 and y = 720 - 208 - 40 = 472, counted from the bottom.
    const FramePoint extent = FrameMeasure(boxes, FramePoint{size.x, size.y / 2});
    FrameSetAnchor(boxes, FramePoint{(size.x - extent.x) / 2, size.y - extent.y - SCOREBOX_TOP_GAP},
                   extent, FRAME_PLACE_TOP);
    return boxes;
}

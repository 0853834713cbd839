// The score summary of a match: one coded text per team side by side, each
// in its team's colour, that flashes when the server changes it; or a single
// white line when the server names no team colours.
#include "game/ui/game/score/score.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/programmer/constcolor.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/compass/compassint.h"

#include <algorithm>
#include <string>

namespace {

// The glow's centre sits this far in from the text's outer edge, not on the edge itself.
const float SCORESUMMARY_FLASH_INSET = 12;
// The text height the glow is sized for when the text is lower than this; the glow is twice as
// wide and high, so never under 48 units.
const float SCORESUMMARY_FLASH_MIN = 24;

// The texts on screen live in child frames that are looked up by code each time they are needed;
// the object itself holds only the previous texts. Creation fills the children quietly, while an
// update refills them and then compares against those previous texts to choose what flashes.
class CScoreSummary : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    void Update(const ScoreSummaryRec& rec);

    // The checked texts of the last record, side A first. An empty entry means there was no usable
    // text, and the next change of that side then passes without a flash.
    std::u16string m_last[2];
};

// A text of the record: bounded by its field and dropped (logged) when it is
// not a well-formed coded text.
std::u16string ScoresummaryText(const char16_t* field)
{
    size_t length = 0;
    // The length is tested before the character is read, so a field filled to its end without a
    // terminator is not read past.
    while (length < SCORE_SUMMARY_TEXT_CHARS && field[length])
        ++length;
    std::u16string text(field, length);
    // A length equal to the field's size means no terminator was found, and the text is dropped
    // even if its characters would pass the validation.
    if (length == SCORE_SUMMARY_TEXT_CHARS || !TextValidateCoded(text.c_str())) {
        LOG_AT(2, "Score summary text malformed; shown empty");
        return std::u16string();
    }
    return text;
}

// Returns the child with this code, creating it on first use, or 0 when creation fails. The styles
// count only at creation: a child that already exists keeps those it has.
uint32_t ScoresummaryChild(uint32_t frame, uint32_t code, uint32_t styles)
{
    uint32_t text = FrameGetChild(frame, code);
    if (!text) {
        text = FrameCreate(frame, styles, code, CtlTextProc, nullptr, nullptr);
        if (text) {
            FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
            CtlTextSetFlags(text, 8);
        }
    }
    return text;
}

void ScoresummaryDestroy(uint32_t frame, uint32_t code)
{
    if (const uint32_t child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

void ScoresummaryBuild(uint32_t frame, const ScoreSummaryRec& rec, const std::u16string text[2])
{
    // One nonzero colour is enough for the two-sided layout. The other layout's children are
    // destroyed on each switch because sizing and measuring go by which children exist, and
    // leftovers would add their height.
    if (rec.colorA || rec.colorB) {
        ScoresummaryDestroy(frame, SCORE_SUMMARY_CHILD_LINE);
        const uint32_t colors[2] = {rec.colorA, rec.colorB};
        // 0x2000 is not a style the text control reads; side A keeps it as it always had it.
        const uint32_t styles[2] = {CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER | 0x2000 |
                                        FRAME_STYLE_PARENT_RELAYOUT,
                                    CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER |
                                        CTLTEXT_STYLE_RIGHT | FRAME_STYLE_PARENT_RELAYOUT};
        for (unsigned side = 0; side < 2; ++side) {
            const uint32_t child =
                ScoresummaryChild(frame, SCORE_SUMMARY_CHILD_A + side, styles[side]);
            if (!child)
                continue;
            FrameSetTextStyle(child, 10);
            CtlTextSetCoded(child, text[side].c_str());
            // A side without a colour is not recoloured here: with colours 0 and 3, only side B
            // gets a new one.
            if (colors[side]) {
                uint32_t color = 0xFFFFFFFF;
                ConstColorTeamGetAlt(&color, colors[side]);
                CtlTextSetColor(child, color);
            }
        }
    } else {
        ScoresummaryDestroy(frame, SCORE_SUMMARY_CHILD_A);
        ScoresummaryDestroy(frame, SCORE_SUMMARY_CHILD_B);
        if (const uint32_t line =
                ScoresummaryChild(frame, SCORE_SUMMARY_CHILD_LINE,
                                  CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER |
                                      CTLTEXT_STYLE_CENTER | FRAME_STYLE_PARENT_RELAYOUT)) {
            FrameSetTextStyle(line, 8);
            // The single line shows the first text only; the second is still remembered for later
            // comparison.
            CtlTextSetCoded(line, text[0].c_str());
            CtlTextSetColor(line, 0xFFFFFFFF);
        }
    }
    FrameUpdateRect(frame);
}

// Needs the side's text child to exist, since the glow is placed from that child's geometry;
// without it nothing happens.
void ScoresummaryFlash(uint32_t frame, unsigned side)
{
    const uint32_t text = FrameGetChild(frame, SCORE_SUMMARY_CHILD_A + side);
    if (!text)
        return;
    FramePoint pos{0, 0}, size{0, 0};
    FrameGetGeometry(text, &pos, &size, nullptr, nullptr);
    // A glow still there from an earlier change gives up its code first, so the new one starts
    // afresh.
    ScoresummaryDestroy(frame, SCORE_SUMMARY_CHILD_FLASH_A + side);
    const uint32_t effect =
        FrameCreate(frame, FRAME_STYLE_POPUP_ROOT, SCORE_SUMMARY_CHILD_FLASH_A + side,
                    CompassQuestEffectProc, nullptr, u"CompassQuestEffect");
    if (!effect)
        return;
    // The glow centred on the text's outer end.
    const float extent = 2 * std::max(size.y, SCORESUMMARY_FLASH_MIN);
    // For a side A text at x 0 and 16 high, the extent is 2 * 24 = 48 and the centre x is 12, so
    // the glow spans -12 to 36. A side B text from 100 to 200 has its centre at 188.
    const float x =
        side ? pos.x + size.x - SCORESUMMARY_FLASH_INSET : pos.x + SCORESUMMARY_FLASH_INSET;
    const float y = pos.y + size.y / 2;
    FrameSetRect(effect, FramePoint{x - extent / 2, y - extent / 2}, FramePoint{extent, extent});
}

// A missing child counts as height 0, which lets callers add up both layouts without asking which
// is in use. The huge height limit leaves only the width to constrain the text.
float ScoresummaryHeight(uint32_t frame, uint32_t code, float width)
{
    const uint32_t child = FrameGetChild(frame, code);
    return child ? FrameMeasure(child, FramePoint{width, 1e6f}).y : 0;
}

} // namespace

void CScoreSummary::OnCreate(void* msg)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    const auto* rec = FrameCreateParam<ScoreSummaryRec>(msg);
    // Without a create parameter the control stays childless until the first update message.
    if (rec) {
        m_last[0] = ScoresummaryText(rec->textA);
        m_last[1] = ScoresummaryText(rec->textB);
        ScoresummaryBuild(m_frameId, *rec, m_last);
    }
}

// The children are rebuilt before any flash, because the flash reads their geometry. A side
// flashes only if it had a text before and the new one differs: a first text appears quietly,
// while a text that becomes empty does flash.
void CScoreSummary::Update(const ScoreSummaryRec& rec)
{
    const std::u16string text[2] = {ScoresummaryText(rec.textA), ScoresummaryText(rec.textB)};
    ScoresummaryBuild(m_frameId, rec, text);
    if (rec.colorA || rec.colorB)
        for (unsigned side = 0; side < 2; ++side)
            if (!m_last[side].empty() && m_last[side] != text[side])
                ScoresummaryFlash(m_frameId, side);
    // Stored only after the comparison, and for the single line as well, so a later switch to team
    // colours compares with what that record held.
    m_last[0] = text[0];
    m_last[1] = text[1];
}

void CScoreSummary::OnSize(void* msg)
{
    const float width = FrameRectChangedSize(msg).x;
    const float h4 = ScoresummaryHeight(m_frameId, SCORE_SUMMARY_CHILD_LINE, width);
    if (const uint32_t line = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_LINE))
        FrameSetRect(line, FramePoint{0, 0}, FramePoint{width, h4});
    const float h = std::max(ScoresummaryHeight(m_frameId, SCORE_SUMMARY_CHILD_A, width / 2),
                             ScoresummaryHeight(m_frameId, SCORE_SUMMARY_CHILD_B, width / 2));
    // Both sides get the taller one's height, so their vertically centred texts line up. At width
    // 300, side A covers 0 to 150 and side B 150 to 300, below the single line's height, which is
    // 0 when there is no line.
    for (unsigned side = 0; side < 2; ++side)
        if (const uint32_t text = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_A + side))
            FrameSetRect(text, FramePoint{side * width / 2, h4}, FramePoint{width / 2, h});
}

// Measures with the same widths as the sizing does, full for the line and half for each side; the
// two must stay in step or the height asked for won't fit the layout.
void CScoreSummary::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    const float width = rec->maxWidth;
    const float h4 = ScoresummaryHeight(m_frameId, SCORE_SUMMARY_CHILD_LINE, width);
    const float h = std::max(ScoresummaryHeight(m_frameId, SCORE_SUMMARY_CHILD_A, width / 2),
                             ScoresummaryHeight(m_frameId, SCORE_SUMMARY_CHILD_B, width / 2));
    FrameAnswerMeasureRow(msg, h4 + h);
    KeepFromBase(1);
}

int32_t ScoreSummaryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The update message is answered here and does not reach the bound procedure; one without a
    // record changes nothing.
    if (hdr->msgId == SCORE_SUMMARY_MSG_UPDATE) {
        if (msg)
            UiCtlInstanceOf<CScoreSummary>(hdr)->Update(*static_cast<const ScoreSummaryRec*>(msg));
        return 0;
    }
    return UiCtlBoundProc<CScoreSummary>(hdr, msg, out);
}

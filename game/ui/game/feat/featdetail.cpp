// The tooltip of a feat entry: the place's medal beside the mission's name
// and the place with the score, and under them the names of the party's
// members flowing in rows with bullets between them.
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/feat/featboard.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

const uint32_t FEATDETAIL_TEXT_SUMMARY = 34034;
const uint32_t FEATDETAIL_TEXT_STYLES =
    CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT;
// The medal is as high as FEAT_DETAIL_MIN_HEIGHT, so the smallest tooltip still holds it whole.
const float FEATDETAIL_MEDAL_WIDTH = 64;
const float FEATDETAIL_MEDAL_HEIGHT = 96;
const float FEATDETAIL_MEDAL_GAP = 4;
// Equals the medal width plus its gap, 64 + 4, the same offset at which FeatdetailArrange starts
// the text column. These must change together.
const float FEATDETAIL_EXTRA_WIDTH = 68;
const float FEATDETAIL_NAME_GAP = 2;
const float FEATDETAIL_BULLET = 7;
const float FEATDETAIL_NAME_INSET_X = 4;
const float FEATDETAIL_NAME_INSET_Y = 2;
// Large enough that a text measures at its natural size instead of being limited by the space
// offered.
const float FEATDETAIL_UNBOUNDED = 100000;

// Names the mission of the current map, with 100298 when that map has no client data.
uint32_t FeatdetailMissionName()
{
    const ConstMissionClientData* row = ConstMissionGetClientData(MissionCliGetMapId());
    return row ? row->name : 100298;
}

uint32_t FeatdetailText(uint32_t frameId, uint32_t code, const char16_t* coded, int32_t style)
{
    const uint32_t text = FrameCreate(frameId, FEATDETAIL_TEXT_STYLES, code, CtlTextProc,
                                      const_cast<char16_t*>(coded), nullptr);
    FrameSetTextStyle(text, style);
    return text;
}

// Creates the children for the entry the key names. If the entry is no longer there the tooltip
// stays without children, which the measuring and layout code accepts.
void FeatdetailCreate(uint32_t frameId, const FeatDetailKey& key)
{
    const MissionCliFeatEntry* e = MissionCliFeatGetEntry(key.board, key.page, key.index);
    if (!e)
        return;
    // The count is capped at MISSION_FEAT_NAMES. Name codes start at 3 and bullet codes at 11, so
    // there is room for eight names before the two ranges would meet.
    const unsigned names = std::min(e->nameCount, MISSION_FEAT_NAMES);
    for (unsigned i = 0; i < names; ++i) {
        if (i) {
            // Bullet i - 1 stands before name i: the second name has code 4 and its bullet code
            // 11. The first name has none.
            const uint32_t bullet = FrameCreate(frameId, 0, FEAT_DETAIL_CHILD_BULLET_FIRST + i - 1,
                                                UiCtlBulletProc, nullptr, u"Bullet");
            FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET, reinterpret_cast<void*>(1), nullptr);
        }
        // A null name still gets a child with empty text, because FeatdetailArrange stops at the
        // first missing name child and would leave out those after it.
        FeatdetailText(frameId, FEAT_DETAIL_CHILD_NAME_FIRST + i,
                       TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                  e->names[i] ? e->names[i] : u"", TEXT_PARAM_END),
                       0);
    }
    FeatMedalCreate(frameId, FEAT_DETAIL_CHILD_MEDAL, e->index);
    FeatdetailText(frameId, FEAT_DETAIL_CHILD_MISSION, TextEncodeId(FeatdetailMissionName()), 8);
    // The summary nests two coded texts, the page's tab title and the one-based place, and adds
    // the score as a number.
    FeatdetailText(frameId, FEAT_DETAIL_CHILD_PLACE,
                   TextEncode(FEATDETAIL_TEXT_SUMMARY, TEXT_PARAM_CODED_1,
                              TextEncodeId(FeatBoardGetTabText(key.page)), TEXT_PARAM_CODED_2,
                              TextEncode(FEAT_TEXT_PLACE, TEXT_PARAM_NUMBER_1, e->index + 1,
                                         TEXT_PARAM_END),
                              TEXT_PARAM_NUMBER_1, e->score, TEXT_PARAM_END),
                   7);
}

// A missing child measures as zero, so its line takes up no height.
FramePoint FeatdetailSize(uint32_t child)
{
    return child ? FrameMeasure(child, FramePoint{FEATDETAIL_UNBOUNDED, FEATDETAIL_UNBOUNDED})
                 : FramePoint{0, 0};
}

// Lays the children out in a width (or only measures when place is false);
// answers the height used.
float FeatdetailArrange(uint32_t frameId, float width, float height, bool place)
{
    // Vertical positions grow upwards: y starts at the top edge and falls as each line is placed.
    // When measuring, height is 0 and y runs negative, yet top - y is still the height used.
    const float top = height;
    const float left = FEATDETAIL_MEDAL_WIDTH + FEATDETAIL_MEDAL_GAP;
    if (const uint32_t medal = FrameGetChild(frameId, FEAT_DETAIL_CHILD_MEDAL); medal && place)
        FrameSetRect(medal, FramePoint{0, top - FEATDETAIL_MEDAL_HEIGHT},
                     FramePoint{FEATDETAIL_MEDAL_WIDTH, FEATDETAIL_MEDAL_HEIGHT});
    float y = top;
    // Moves y down by the child's height before placing it, since a rectangle is given by its
    // lower edge.
    const auto line = [&](uint32_t code) {
        const uint32_t child = FrameGetChild(frameId, code);
        const FramePoint size = FeatdetailSize(child);
        y -= size.y;
        if (child && place)
            FrameSetRect(child, FramePoint{left, y}, FramePoint{width - left, size.y});
    };
    line(FEAT_DETAIL_CHILD_MISSION);
    y -= FEATDETAIL_NAME_GAP;
    line(FEAT_DETAIL_CHILD_PLACE);
    y -= FrameGetFontHeight(frameId);
    // The names flow in rows; a name that would pass the right edge starts
    // a new row at the left, without its bullet.
    float x = left;
    // While the names flow, y is the top of the current row and rowHeight its tallest name so far;
    // y moves down only when a row is finished.
    float rowHeight = 0;
    for (unsigned i = 0; i < MISSION_FEAT_NAMES; ++i) {
        const uint32_t name = FrameGetChild(frameId, FEAT_DETAIL_CHILD_NAME_FIRST + i);
        if (!name)
            break;
        const uint32_t bullet =
            i ? FrameGetChild(frameId, FEAT_DETAIL_CHILD_BULLET_FIRST + i - 1) : 0;
        FramePoint size = FeatdetailSize(name);
        size.x += 2 * FEATDETAIL_NAME_INSET_X;
        size.y += 2 * FEATDETAIL_NAME_INSET_Y;
        bool newRow = i == 0;
        // A bullet slot takes 7 + 2 * 2 = 11. In a width of 292, names measuring 90 take 98 with
        // insets: the first ends at 68 + 98 = 166, the second at 166 + 11 + 98 = 275, and the
        // third would reach 384, so it starts a new row.
        if (i && x + FEATDETAIL_BULLET + 2 * FEATDETAIL_NAME_GAP + size.x > width) {
            newRow = true;
            x = left;
        }
        // For the first name rowHeight is still 0, so y does not move. A name starting a row is
        // placed even if it is wider than the row.
        if (newRow) {
            y -= rowHeight;
            rowHeight = 0;
        } else {
            if (bullet && place)
                FrameSetRect(
                    bullet,
                    FramePoint{x + FEATDETAIL_NAME_GAP, y - size.y / 2 - FEATDETAIL_BULLET / 2 - 1},
                    FramePoint{FEATDETAIL_BULLET, FEATDETAIL_BULLET});
            x += FEATDETAIL_BULLET + 2 * FEATDETAIL_NAME_GAP;
        }
        // Visibility is set on each layout, as a new width can move a name to or from the start of
        // a row.
        if (bullet && place)
            FrameShow(bullet, !newRow);
        rowHeight = std::max(rowHeight, size.y);
        // The insets added for the flow are taken off again, leaving the text its measured size
        // inside its slot.
        if (place)
            FrameSetRect(
                name, FramePoint{x + FEATDETAIL_NAME_INSET_X, y - size.y + FEATDETAIL_NAME_INSET_Y},
                FramePoint{size.x - 2 * FEATDETAIL_NAME_INSET_X,
                           size.y - 2 * FEATDETAIL_NAME_INSET_Y});
        x += size.x;
    }
    // Closes the last row, which no later name has done; without names this subtracts 0.
    y -= rowHeight;
    return std::max(top - y, FEAT_DETAIL_MIN_HEIGHT);
}

// The mission and summary lines set the width, at least 224, plus the medal column: a 300-wide
// mission name gives 368. Names are left out because they wrap.
float FeatdetailWidth(uint32_t frameId)
{
    float width = FEAT_DETAIL_MIN_WIDTH;
    for (const uint32_t code : {FEAT_DETAIL_CHILD_MISSION, FEAT_DETAIL_CHILD_PLACE})
        width = std::max(width, FeatdetailSize(FrameGetChild(frameId, code)).x);
    return width + FEATDETAIL_EXTRA_WIDTH;
}

} // namespace

int32_t FeatDetailProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const auto* key = FrameCreateParam<FeatDetailKey>(msg);
            FrameSubclass(frameId, UiCtlTipProc, 0);
            // Without a key the tooltip is created empty.
            if (key)
                FeatdetailCreate(frameId, *key);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const FramePoint size = FrameRectChangedSize(msg);
            FeatdetailArrange(frameId, size.x, size.y, true);
            break;
        }
        case FRAME_MSG_MEASURE: {
            // The height is worked out at the width being answered, since the wrapping of the
            // names depends on it. The same routine later places the children, which keeps measure
            // and layout in step.
            const float width = FeatdetailWidth(frameId);
            FrameAnswerMeasure(msg, FramePoint{width, FeatdetailArrange(frameId, width, 0, false)});
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

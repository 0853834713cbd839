// The parties of one tournament instance: a column header, the groups by the
// tournament's stage (collapsible, their state in the preferences) and a row
// per party with its name, standings and status, paired with its opponent
// when the player sorts by pairs.
#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/autotourn/atnint.h"
#include "game/ui/game/autotourn/atnpairs.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const uint32_t ATNPARTY_TEXT_EMPTY_STAGE0 = 61758;
const uint32_t ATNPARTY_TEXT_EMPTY = 61759;
const uint32_t ATNPARTY_TEXT_GROUP1 = 73507;
const uint32_t ATNPARTY_TEXT_GROUP2 = 73508;
const uint32_t ATNPARTY_TEXT_GROUP2_STAGE2 = 73509;
const uint32_t ATNPARTY_TEXT_NAME_TAG = 2654;
const uint32_t ATNPARTY_TEXT_NAME_F = 61757;
const uint32_t ATNPARTY_TEXT_NAME_STAGED = 64873;
const uint32_t ATNPARTY_TEXT_NO_H = 63455;
const uint32_t ATNPARTY_TEXT_RECORD = 59857;
const uint32_t ATNPARTY_TEXT_POINTS = 59855;
// The two bands differ only in the top byte, which tells neighbouring pairs apart.
const uint32_t ATNPARTY_BAND_FIRST = 0x40FFFFFF;
const uint32_t ATNPARTY_BAND_SECOND = 0x20FFFFFF;
const float ATNPARTY_ROW_HEIGHT = 32;
// Extra height of a paired row, above the first row of a pair and below the second, so that the
// two bands meet while pairs stay apart.
const float ATNPARTY_PAIR_GAP = 4;
const float ATNPARTY_PAIR_LEFT = 11;
const float ATNPARTY_INSET = 4;
const float ATNPARTY_GAP = 2;
// The collapse flags of groups 1 and 2.
const unsigned ATNPARTY_PREF_FLAG_GROUP1 = 0;
// A flag of 1 means collapsed, the opposite of the expand button's checked state.
const unsigned ATNPARTY_PREF_FLAG_GROUP2 = 1;

// Column widths from the right (status, record, points) and the left (H).
const float ATNPARTY_WIDTH_H = 40;
const float ATNPARTY_WIDTH_STATUS = 100;
const float ATNPARTY_WIDTH_RECORD = 80;
const float ATNPARTY_WIDTH_POINTS = 80;

// Group messages.
const uint32_t ATNPARTY_GROUP_MSG_ADD = 70; // msg: const AtnRowRec*
const uint32_t ATNPARTY_GROUP_MSG_CLEAR = 72;
const uint32_t ATNPARTY_GROUP_MSG_SETUP = 73; // msg: const uint32_t[2] {group, stage}
const uint32_t ATNPARTY_ROW_MSG_SET = 70;     // msg: const AtnRowRec*

enum : uint32_t
{
    ATNPARTY_LIST_VIEW = 0,
    ATNPARTY_LIST_EMPTY = 1,
};
enum : uint32_t
{
    ATNPARTY_GROUP_EXPAND = 0,
    ATNPARTY_GROUP_ROWS = 1,
    ATNPARTY_GROUP_TITLE = 2,
};
// Row children: name, H, record, points, status.
enum : uint32_t
{
    ATNPARTY_ROW_NAME = 0,
    ATNPARTY_ROW_H = 1,
    ATNPARTY_ROW_RECORD = 2,
    ATNPARTY_ROW_POINTS = 3,
    ATNPARTY_ROW_STATUS = 4,
};

// What a group passes on to a new row. The record is a temporary of Fill and the party belongs to
// the mission client, so the row reads both during the message and keeps no pointer to them.
struct AtnRowRec
{
    uint32_t group;
    uint32_t stage;
    uint32_t pair;
    const MissionCliTournMatch* party;
};

// Reads the first set of standings as one array: indexes 0 to 3 are the bytes, and from 4 on the
// words, so 5 is uiWords1[1]. AtnpartySecond does the same for the second set.
uint32_t AtnpartyFirst(const MissionCliTournMatch& p, unsigned i)
{
    return i < 4 ? p.uiBytes1[i] : p.uiWords1[i - 4];
}
uint32_t AtnpartySecond(const MissionCliTournMatch& p, unsigned i)
{
    return i < 4 ? p.uiBytes2[i] : p.uiWords2[i - 4];
}

// Builds the name in layers: the name with its tag if there is one, then wrapped as coded text in
// at most one outer format. A nonzero uiValues[0] wins over the stage's format, and in stage 0
// without it the name stays bare.
const char16_t* AtnpartyName(const MissionCliTournMatch& party, uint32_t stage)
{
    const char16_t* name =
        party.tag[0]
            ? TextEncode(ATNPARTY_TEXT_NAME_TAG, TEXT_PARAM_LITERAL_1, party.name,
                         TEXT_PARAM_LITERAL_2, party.tag, TEXT_PARAM_END)
            : TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, party.name, TEXT_PARAM_END);
    const uint32_t f = party.uiValues[0];
    if (f)
        return TextEncode(ATNPARTY_TEXT_NAME_F, TEXT_PARAM_CODED_1, name, TEXT_PARAM_NUMBER_1, f,
                          TEXT_PARAM_END);
    if (stage)
        return TextEncode(ATNPARTY_TEXT_NAME_STAGED, TEXT_PARAM_CODED_1, name, TEXT_PARAM_END);
    return name;
}

// The band behind a pair's rows.
uint32_t AtnpartyBand(uint32_t pair)
{
    // Pairs alternate between values 0/1 and 2/3, so they alternate between the bands. Unpaired
    // values never get here, as DrawBand stops them.
    return pair == 0 || pair == 1 ? ATNPARTY_BAND_FIRST : ATNPARTY_BAND_SECOND;
}

// The columns of a row or of the header, laid out from both sides inside
// the margins: the name column takes what the others leave.
class CAtnpartyColumns
{
  public:
    CAtnpartyColumns(uint32_t frameId, FrameRect margins) : m_frameId(frameId), m_margins(margins)
    {
    }

    // Places one column at the chosen side and moves that margin inwards by its width and the gap.
    // A column whose child does not exist takes no room.
    void Put(uint32_t code, float width, bool right)
    {
        const uint32_t child = FrameGetChild(m_frameId, code);
        if (!child)
            return;
        const float x = right ? m_margins.right - width : m_margins.left;
        // The rectangle grows upwards from bottom to top. In a frame too narrow for all columns
        // the margins cross, and the clamp turns the negative width into 0.
        FrameSetRect(
            child, FramePoint{x, m_margins.bottom},
            FramePoint{std::max(width, 0.0f), std::max(m_margins.top - m_margins.bottom, 0.0f)});
        if (right)
            m_margins.right -= width + ATNPARTY_GAP;
        else
            m_margins.left += width + ATNPARTY_GAP;
    }

    // The columns at the sides, then the name column in what is left.
    void PutAll(uint32_t h, uint32_t status, uint32_t record, uint32_t points, uint32_t name)
    {
        // The order fixes the layout: status stands outermost on the right, then record, then
        // points. In an unpaired row 400 wide, H takes 4 to 44, status 296 to 396, record 214 to
        // 294 and points 132 to 212, which leaves 46 to 130 for the name.
        Put(h, ATNPARTY_WIDTH_H, false);
        Put(status, ATNPARTY_WIDTH_STATUS, true);
        Put(record, ATNPARTY_WIDTH_RECORD, true);
        Put(points, ATNPARTY_WIDTH_POINTS, true);
        PutRest(name);
    }

    // Has to come after the other columns, because it takes all the width they have left.
    void PutRest(uint32_t code) { Put(code, m_margins.right - m_margins.left, false); }

  private:
    uint32_t m_frameId;
    // The room still free; each Put shrinks it, so an object serves for one layout only.
    FrameRect m_margins;
};

// A party's row; its pair (ATN_PAIR_NONE + 1 before it is set) is the
// frame's user data.
class CAtnPartyRow : public UiCtlInstance
{
  public:
    // The value 5 is not below ATN_PAIR_NONE, so a row not yet set draws no band and measures as
    // unpaired.
    void OnCreate(void* /*msg*/) override { FrameSetUserData(m_frameId, ATN_PAIR_NONE + 1); }

    // Creates the column texts instead of updating them, so it is meant for a new row; AddRow
    // sends it once, right after adding the item.
    void Set(const AtnRowRec& rec)
    {
        const MissionCliTournMatch& p = *rec.party;
        const uint32_t frameId = m_frameId;
        // Stored on the frame because drawing, layout and measuring all read the pair from there.
        FrameSetUserData(frameId, rec.pair);
        // Group 2 is dimmed only in stage 2, where it stands below group 1. In stage 3 it is the
        // only group and has the normal colour.
        const uint32_t color = rec.group == 2 && rec.stage == 2 ? UI_COLOR_DIM : UI_COLOR_TEXT;
        const auto text = [frameId, color](uint32_t code, const char16_t* coded) {
            const uint32_t child = FrameCreate(frameId, ATN_TEXT_LINE_STYLES, code, CtlTextProc,
                                               const_cast<char16_t*>(coded), u"Column");
            CtlTextSetColor(child, color);
        };
        text(ATNPARTY_ROW_NAME, AtnpartyName(p, rec.stage));
        // In stage 0 a row has its name alone; OnSize recognises this by the missing H child.
        if (rec.stage) {
            // Group 1 shows the second set of standings and group 2 the first. The index of s
            // counts from 1, so s(4) is the last byte and s(5) and s(6) are the first two words.
            const bool second = rec.group == 1;
            const auto s = [&p, second](unsigned i) {
                return second ? AtnpartySecond(p, i - 1) : AtnpartyFirst(p, i - 1);
            };
            const uint32_t h = p.uiValues[2];
            text(ATNPARTY_ROW_H,
                 h ? TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, h, TEXT_PARAM_END)
                   : TextEncodeId(ATNPARTY_TEXT_NO_H));
            // The first number is the sum of two counters, s(4) and s(1); the others are shown as
            // they are.
            text(ATNPARTY_ROW_RECORD,
                 TextEncode(ATNPARTY_TEXT_RECORD, TEXT_PARAM_NUMBER_1, s(4) + s(1),
                            TEXT_PARAM_NUMBER_2, s(2), TEXT_PARAM_NUMBER_3, s(3), TEXT_PARAM_END));
            // Held in a local so that the characters outlive the TextEncode call. An s(5) of 7
            // goes in as the literal 007, which a number parameter would not pad by itself.
            const std::u16string fraction = AtnFormatStanding(s(5));
            text(ATNPARTY_ROW_POINTS,
                 TextEncode(ATNPARTY_TEXT_POINTS, TEXT_PARAM_NUMBER_1, s(6), TEXT_PARAM_LITERAL_1,
                            fraction.c_str(), TEXT_PARAM_END));
            text(ATNPARTY_ROW_STATUS, TextEncodeId(AtnStatusText(p.status)));
        }
        FrameInvalidateContent(frameId);
    }

    // The band behind a pair, over the base procedures' layers.
    void DrawBand(const FrameContentBuiltRec& built) const
    {
        const uint32_t pair = FrameGetUserData(m_frameId);
        // Redraws the band only when layer 0 is being rebuilt, and only for the pair values 0 to
        // 3.
        if ((built.invalidLayers & 1) && pair < ATN_PAIR_NONE) {
            FrameRect band = built.clientRect;
            // An even value is the upper row of a pair: its gap is cut from the top, and that of
            // the lower row from the bottom, so nothing separates the two bands within a pair.
            if (pair % 2 == 0)
                band.top -= ATNPARTY_PAIR_GAP;
            else
                band.bottom += ATNPARTY_PAIR_GAP;
            FrameSetLayerPattern(m_frameId, band, AtnpartyBand(pair), 0xFFFFFFFF, 0, nullptr);
        }
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        const uint32_t pair = FrameGetUserData(m_frameId);
        FrameRect m{ATNPARTY_INSET, ATNPARTY_INSET, size.x - ATNPARTY_INSET,
                    size.y - ATNPARTY_INSET};
        // Cuts the same gap as DrawBand, so the texts stay inside the band. A paired row is 36
        // high and keeps 24 for its texts (36 - 4 - 4 - 4), the same as an unpaired one (32 - 4 -
        // 4).
        if (pair < ATN_PAIR_NONE) {
            m.left += ATNPARTY_PAIR_LEFT;
            if (pair % 2 == 0)
                m.top -= ATNPARTY_PAIR_GAP;
            else
                m.bottom += ATNPARTY_PAIR_GAP;
        }
        CAtnpartyColumns columns(m_frameId, m);
        if (FrameGetChild(m_frameId, ATNPARTY_ROW_H))
            columns.PutAll(ATNPARTY_ROW_H, ATNPARTY_ROW_STATUS, ATNPARTY_ROW_RECORD,
                           ATNPARTY_ROW_POINTS, ATNPARTY_ROW_NAME);
        else
            columns.PutRest(ATNPARTY_ROW_NAME);
    }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        const uint32_t pair = FrameGetUserData(m_frameId);
        // Gives 36 for a paired row and 32 otherwise. The gap added here is the one that DrawBand
        // and OnSize take away again, so the three must change together.
        FrameAnswerMeasureRow(msg,
                              ATNPARTY_ROW_HEIGHT + (pair < ATN_PAIR_NONE ? ATNPARTY_PAIR_GAP : 0));
    }
};

int32_t AtnPartyRowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ATNPARTY_ROW_MSG_SET:
            UiCtlInstanceOf<CAtnPartyRow>(hdr)->Set(*static_cast<const AtnRowRec*>(msg));
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            // The base procedures run first, so that the band's pattern is set after their work on
            // the layers and not before it.
            const int32_t result = UiCtlBoundProc<CAtnPartyRow>(hdr, msg, out);
            UiCtlInstanceOf<CAtnPartyRow>(hdr)->DrawBand(
                *static_cast<const FrameContentBuiltRec*>(msg));
            return result;
        }
        default:
            return UiCtlBoundProc<CAtnPartyRow>(hdr, msg, out);
    }
}

// The column header over the rows.
class CAtnHeader : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        // Takes child code 0, which is why the titles begin at code 1.
        FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, 0, UiCtlHintProc, nullptr, u"Back");
    }

    // The titles of a tournament of the type.
    void Show(uint32_t type)
    {
        const bool type1 = type == 1;
        // Each entry holds the title's text and its tooltip, indexed by child code: 1 H, 2 name, 3
        // points, 4 record. Entry 0 only fills the place of the background child, and code 5, the
        // status, has its own array below.
        const uint32_t titles[5][2] = {{0, 0},
                                       {59851, 61752},
                                       {type1 ? 59849u : 59850u, type1 ? 61749u : 61750u},
                                       {59853, 61751},
                                       {59852, 61753}};
        const uint32_t status[2] = {61754, 61755};
        for (uint32_t code = 1; code <= 5; ++code) {
            // Show runs again for each tournament, so the old title is destroyed before its code
            // is used for the new one.
            if (const uint32_t old = FrameGetChild(m_frameId, code))
                FrameDestroy(old);
            const uint32_t* t = code == 5 ? status : titles[code];
            const uint32_t title = FrameCreate(m_frameId, ATN_TEXT_LINE_STYLES, code, CtlTextProc,
                                               const_cast<char16_t*>(TextEncodeId(t[0])), u"Title");
            FrameSetTextStyle(title, 3);
            UiTipSetText(title, TextEncodeId(t[1]));
            FrameSetTooltipPlacement(title, 10, 3, FramePoint{0, 0});
            FrameSetMouseFlags(title, FRAME_MOUSE_HOVER, 0);
        }
        FrameUpdateRect(m_frameId);
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        // Uses the rows' inset and column widths, so the titles stand over their columns. The
        // arguments are child codes in the order H, status, record, points, name.
        CAtnpartyColumns(m_frameId, FrameRect{ATNPARTY_INSET, 0, size.x - ATNPARTY_INSET, size.y})
            .PutAll(1, 5, 4, 3, 2);
    }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        FrameAnswerMeasureRow(msg, FrameGetFontHeight(m_frameId) + 6);
    }
};

int32_t AtnHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The header reuses the list's message number, but here the message word is the tournament's
    // type and not a pointer to two words.
    if (hdr->msgId == ATN_PARTY_LIST_MSG_SHOW) {
        // msg: the tournament's type.
        UiCtlInstanceOf<CAtnHeader>(hdr)->Show(FrameWordOf(msg));
        return 0;
    }
    return UiCtlBoundProc<CAtnHeader>(hdr, msg, out);
}

// One section of the list: a title with an expand button above a frame list of rows. Setup must
// come before the first toggle, as it gives the group number on which the title and the stored
// collapse flag depend.
class CAtnGroup : public CAtnArranged
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        KeepFromBase();
        FrameCreate(m_frameId, 0, ATNPARTY_GROUP_EXPAND, UiCtlBtnExpandProc, nullptr, u"Expand");
        FrameCreate(m_frameId, ATN_TEXT_LINE_STYLES, ATNPARTY_GROUP_TITLE, CtlTextProc, nullptr,
                    u"Title");
        FrameCreate(m_frameId, 0, ATNPARTY_GROUP_ROWS, CtlFrameListProc, nullptr, u"Rows");
    }

    void OnDestroy() override { KeepFromBase(); }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == ATNPARTY_GROUP_EXPAND &&
            (rec->notifyId == CTLBTN_NOTIFY_CHECKED || rec->notifyId == CTLBTN_NOTIFY_UNCHECKED))
            Toggle(rec->notifyId == CTLBTN_NOTIFY_CHECKED);
    }

    void AddRow(void* rec)
    {
        const uint32_t rows = FrameGetChild(m_frameId, ATNPARTY_GROUP_ROWS);
        // The running count serves as the item's code, so each row gets a code of its own until
        // Clear starts again at 0.
        const uint32_t row = CtlFrameListAddItem(rows, 0, m_rows++, AtnPartyRowProc, nullptr);
        FrameSendMessage(row, ATNPARTY_ROW_MSG_SET, rec, nullptr);
    }

    void Clear()
    {
        CtlFrameListClear(FrameGetChild(m_frameId, ATNPARTY_GROUP_ROWS));
        m_rows = 0;
    }

    unsigned PrefFlag() const
    {
        // Group 0 has no title and no stored state, so callers must sort it out before they ask
        // for a flag.
        ASSERT_MSG(m_group == 1 || m_group == 2, "prefFlag != PREF_FLAGS");
        return m_group == 1 ? ATNPARTY_PREF_FLAG_GROUP1 : ATNPARTY_PREF_FLAG_GROUP2;
    }

    // Stage 2 has a title text of its own for group 2; group 1 has the same title in every stage.
    void Setup(uint32_t group, uint32_t stage)
    {
        m_group = group;
        const uint32_t expand = FrameGetChild(m_frameId, ATNPARTY_GROUP_EXPAND);
        const uint32_t title = FrameGetChild(m_frameId, ATNPARTY_GROUP_TITLE);
        const uint32_t rows = FrameGetChild(m_frameId, ATNPARTY_GROUP_ROWS);
        // Group 0 is a bare list of rows. Its title is hidden, which also tells Arrange to leave
        // out the title line, and its rows are always shown because nothing could expand them.
        if (group == 0) {
            FrameShow(expand, 0);
            FrameShow(title, 0);
            FrameShow(rows, 1);
            return;
        }
        CtlTextSetCoded(title, TextEncodeId(group == 1   ? ATNPARTY_TEXT_GROUP1
                                            : stage == 2 ? ATNPARTY_TEXT_GROUP2_STAGE2
                                                         : ATNPARTY_TEXT_GROUP2));
        // Restores the state the player left. The list makes its groups anew on each refresh, so
        // without this a collapsed group would open again every time.
        const bool collapsed = PrefGetFlag(PrefFlag()) != 0;
        CtlBtnSetChecked(expand, !collapsed);
        FrameShow(rows, !collapsed);
    }

    void Toggle(bool expanded)
    {
        if (m_group == 0)
            return;
        // Stored at once, so that the group created by the next refresh finds it.
        PrefSetFlag(PrefFlag(), expanded ? 0 : 1);
        FrameShow(FrameGetChild(m_frameId, ATNPARTY_GROUP_ROWS), expanded);
        FrameInvalidate(m_frameId);
        // The group's height changes with its rows shown or hidden, so its place has to be worked
        // out again.
        FrameUpdateRect(m_frameId);
    }

    // Places the children, or measures them into *occupied when given.
    void Arrange(float width, float height, FramePoint* occupied) override
    {
        FrameRect margins{0, 0, width, height};
        const uint32_t expand = FrameGetChild(m_frameId, ATNPARTY_GROUP_EXPAND);
        const uint32_t title = FrameGetChild(m_frameId, ATNPARTY_GROUP_TITLE);
        const uint32_t rows = FrameGetChild(m_frameId, ATNPARTY_GROUP_ROWS);
        if (FrameIsShown(title)) {
            // The title line lies at the top of the area, with y counted upwards. With a font
            // height of 12 the line is 20; in a group 100 high the title starts at y 80 and the 16
            // by 16 button at 84.
            const float line = FrameGetFontHeight(m_frameId) + 8;
            if (!occupied) {
                FrameSetRect(expand, FramePoint{0, height - line + 4}, FramePoint{16, 16});
                FrameSetRect(title, FramePoint{20, height - line}, FramePoint{width - 20, line});
            } else {
                // The title is set by hand and not through AtnPlace, so its height has to be added
                // to the measurement here.
                occupied->y += line;
            }
            margins.top -= line;
        }
        // Hidden rows take no room, so a collapsed group measures as its title line alone.
        if (FrameIsShown(rows))
            AtnPlace(rows, ATN_PLACE_TOP, &margins, occupied);
        // A group claims the whole width it was offered, whatever its rows need.
        if (occupied)
            occupied->x = width;
    }

    // No real group: PrefFlag asserts on it until Setup has run.
    uint32_t m_group = 3;
    uint32_t m_rows = 0;
};

int32_t AtnGroupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ATNPARTY_GROUP_MSG_ADD:
            UiCtlInstanceOf<CAtnGroup>(hdr)->AddRow(msg);
            return 0;
        case ATNPARTY_GROUP_MSG_CLEAR:
            UiCtlInstanceOf<CAtnGroup>(hdr)->Clear();
            return 0;
        case ATNPARTY_GROUP_MSG_SETUP: {
            const auto* words = static_cast<const uint32_t*>(msg);
            UiCtlInstanceOf<CAtnGroup>(hdr)->Setup(words[0], words[1]);
            return 0;
        }
        default:
            return UiCtlBoundProc<CAtnGroup>(hdr, msg, out);
    }
}

// Shows either the scrolling view of groups or the text for an empty list. The tournament and
// instance set by Show and the sort mode take effect at the next Refresh, which builds all groups
// and rows anew from the mission client's data.
class CAtnPartyList : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        KeepFromBase();
        const uint32_t view = UiCtlFrameListViewCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
                                                       ATNPARTY_LIST_VIEW, u"Parties");
        CtlViewSetHeader(view, 0, AtnHeaderProc, nullptr);
        FrameCreate(m_frameId,
                    FRAME_STYLE_HIDDEN | FRAME_STYLE_PARENT_RELAYOUT,
                    ATNPARTY_LIST_EMPTY, CtlTextProc, nullptr, u"Empty");
    }

    void OnDestroy() override { KeepFromBase(); }

    void OnSize(void* msg) override
    {
        FrameRect margins = FrameRectChangedClient(msg);
        // Filling does not use up the margins, so the text for the empty list gets the top of the
        // same area. Refresh shows just one of the two.
        FramePlace(View(), ATN_PLACE_FILL, &margins);
        FramePlace(FrameGetChild(m_frameId, ATNPARTY_LIST_EMPTY), ATN_PLACE_TOP, &margins);
    }

    uint32_t View() const { return FrameGetChild(m_frameId, ATNPARTY_LIST_VIEW); }
    uint32_t Groups() const { return CtlViewGetPage(View()); }

    // Empties the list and sets the header's titles, but adds no rows; those come with the next
    // Refresh. A tournament that is not found gives the header type 0.
    void Show(uint32_t tournId, uint32_t instance)
    {
        m_tournId = tournId;
        m_instance = instance;
        CtlFrameListClear(Groups());
        const MissionCliTournament* tourn = MissionCliGetTournament(tournId);
        FrameSendMessage(CtlViewGetHeader(View()), ATN_PARTY_LIST_MSG_SHOW,
                         FrameWord(tourn ? tourn->type : 0), nullptr);
    }

    void Add(uint32_t group, const AtnRowRec& row)
    {
        const uint32_t groups = Groups();
        uint32_t frame = CtlFrameListGetItemFrameId(groups, group);
        // A group is created with its first row, so a group without parties does not appear at
        // all, not even its title.
        if (!frame) {
            frame = CtlFrameListAddItem(groups, 0, group, AtnGroupProc, nullptr);
            // Sent before any row is added, with m_stage already brought up to date by Refresh.
            const uint32_t setup[2] = {group, m_stage};
            FrameSendMessage(frame, ATNPARTY_GROUP_MSG_SETUP, const_cast<uint32_t*>(setup),
                             nullptr);
        }
        FrameSendMessage(frame, ATNPARTY_GROUP_MSG_ADD, const_cast<AtnRowRec*>(&row), nullptr);
    }

    // The keys stand in the same order as the parties, so a row's index serves for both. A
    // uiValues[1] of 0 marks a party that group 1 leaves out.
    void Fill(uint32_t group, bool paired, const std::vector<const MissionCliTournMatch*>& parties)
    {
        std::vector<AtnPartyKey> keys;
        keys.reserve(parties.size());
        for (const MissionCliTournMatch* p : parties)
            keys.push_back({p->opponent, p->status, p->uiValues[1] == 0});
        for (const AtnPartyRow& row : AtnArrangeParties(keys, group, paired))
            Add(group, AtnRowRec{group, m_stage, row.pair, parties[row.party]});
    }

    void Refresh()
    {
        CtlFrameListClear(Groups());
        const MissionCliTournament* tourn = MissionCliGetTournament(m_tournId);
        // A tournament that is gone leaves the list empty and changes nothing else.
        if (!tourn)
            return;
        // Must be set before Fill, since the groups and rows take the stage from this member.
        m_stage = AtnStageOf(*tourn);
        std::vector<const MissionCliTournMatch*> parties;
        const unsigned count = MissionCliGetTournamentPartyCount(m_tournId, m_instance);
        for (unsigned i = 0; i < count; ++i)
            if (const MissionCliTournMatch* p =
                    MissionCliGetTournamentMatch(m_tournId, m_instance, i))
                parties.push_back(p);
        const bool any = !parties.empty();
        const uint32_t view = View();
        // In stage 0 the rows consist of names only, so the column titles would have nothing below
        // them.
        FrameShow(CtlViewGetHeader(view), any && m_stage != 0);
        // Only sort mode 0 pairs opponents; every other mode keeps the client's order.
        const bool paired = m_sort == 0;
        if (any) {
            switch (m_stage) {
                case 0:
                    Fill(0, false, parties);
                    break;
                case 1:
                    Fill(1, paired, parties);
                    break;
                // Both groups draw on the full list here, so a party can appear twice. Unpaired, 8
                // parties of which 4 have a uiValues[1] of 0 give 4 rows in group 1 and 8 in group
                // 2.
                case 2:
                    Fill(1, paired, parties);
                    Fill(2, false, parties);
                    break;
                default:
                    Fill(2, paired, parties);
                    break;
            }
        }
        FrameShow(view, any);
        const uint32_t empty = FrameGetChild(m_frameId, ATNPARTY_LIST_EMPTY);
        FrameShow(empty, !any);
        // The text is chosen anew each time, because the stage may have changed since the list was
        // last empty.
        if (!any)
            CtlTextSetCoded(empty, TextEncodeId(m_stage == 0 ? ATNPARTY_TEXT_EMPTY_STAGE0
                                                             : ATNPARTY_TEXT_EMPTY));
        FrameUpdateRect(view);
    }

    uint32_t m_instance = 0;
    uint32_t m_stage = 0;
    // Starts as a mode that does not pair, and holds until the first sort message.
    uint32_t m_sort = 2;
    uint32_t m_tournId = 0;
};

} // namespace

int32_t AtnPartyListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ATN_PARTY_LIST_MSG_REFRESH:
            UiCtlInstanceOf<CAtnPartyList>(hdr)->Refresh();
            return 0;
        case ATN_PARTY_LIST_MSG_SHOW: {
            const auto* words = static_cast<const uint32_t*>(msg);
            UiCtlInstanceOf<CAtnPartyList>(hdr)->Show(words[0], words[1]);
            return 0;
        }
        // Only stores the mode; the sender has to follow with a refresh to see the rows
        // rearranged.
        case ATN_PARTY_LIST_MSG_SORT:
            UiCtlInstanceOf<CAtnPartyList>(hdr)->m_sort = FrameWordOf(msg);
            return 0;
        default:
            return UiCtlBoundProc<CAtnPartyList>(hdr, msg, out);
    }
}

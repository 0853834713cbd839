// Skill list groups and entries, the selection frame and skill drags.
#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/controls/uictlskillcard.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/uiart.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t SKGROUP_TEXT_HEADER = 59833;
const uint32_t SKGROUP_TEXT_NAME_TAG = 31485;
// Least width of one stat column in the row view. EntryLayout also gives up this width when a stat
// is absent, so the columns line up from row to row.
const float SKGROUP_STAT_WIDTH = 35;

// One section of the skill list: an optional header child and a list child that holds the entries.
// Agent and view are kept here as well as in the entries, because GroupAdd hands them to each new
// entry while the SET_AGENT and SET_VIEW messages pass changes on to those already there. User
// actions go up to the parent as notifications, and state changes come back down as messages.
class CGroup : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_agentId = 0;
    // Coded text with its terminator, not yet readable: GroupSetHeader puts it into the header
    // text as a coded parameter. The GET_TITLE message therefore asks the header for the title
    // instead of copying this.
    TArray<char16_t> m_title{128};
    // Counts every copy of every skill. GroupAdd and GroupRemove keep it in step with the list,
    // and both the header text and the IS_EMPTY answer depend on it.
    uint32_t m_entryCount = 0;
    // Starts closed, in step with the list that OnCreate hides. It must change together with the
    // list's visibility, as GroupSetOpen does.
    uint32_t m_open = 0;
    uint32_t m_key = 0xFFFFFFFF;
    // Starts at the same value as CEntry's, the view without children or size, so a new group and
    // its entries agree before any SET_VIEW arrives.
    uint32_t m_viewMode = 3;
};

// One skill in a group's list. The skill and flags are fixed at creation, the name arrives later
// as decoded text, and the children depend wholly on the view: none until EntrySetView leaves view
// 3. Hover and selection are passed on to whichever child shows them in the current view, and
// drags are offered to the group through notifications.
class CEntry : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnMouseHover(void* msg) override;
    void OnMove(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnTextDecoded(void* msg) override;
    void OnLanguageChange(void* msg) override;

    uint32_t m_skillId = 0;
    uint32_t m_flags = 0;
    uint32_t m_agentId = 0;
    // The decoded name with its terminator, an empty string until OnTextDecoded runs. It outlives
    // the name child, so a rebuilt row can show it without decoding again.
    TArray<char16_t> m_name{128};
    // Views 0 and 1 are a bare picture of 84 or 44 units, view 2 is a row with name and stats, and
    // view 3 has no children and takes no space.
    uint32_t m_viewMode = 3;
};

// The highlight of an entry in the row view. It draws only from m_state, which GmCtlSelectionProc
// changes on the hover and selection messages before it asks for a redraw.
class CSelection : public UiCtlInstance
{
  public:
    void OnCreate(void*) override { FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL); }

    void OnBuildContent(void* msg) override
    {
        const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
        // With neither bit set nothing is drawn at all, so an idle row has no highlight.
        if ((rec->invalidLayers & 0x1) && m_state)
            UiArtDrawHighlight(m_frameId, rec->clientRect, 0, (m_state & 0x2) != 0,
                               (m_state & 0x1) != 0, nullptr);
    }

    // Bit 0x1 is hover and bit 0x2 is selection. They are independent, so a selected row under the
    // mouse has state 3.
    uint32_t m_state = 0;
};

uint32_t EntryList(uint32_t groupId)
{
    return FrameGetChild(groupId, GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
}

// ---------------------------------------------------------------------------
// Grid of the icon views

unsigned GridColumns(const TArray<uint32_t>& items, float width, FramePoint* cell)
{
    *cell = FrameMeasureUnbounded(items[0]);
    // Written as a negated test so that a width that is not a number ends here too; a zero width
    // would otherwise be the divisor below. Callers must pass at least one item, since the first
    // one stands for the size of all.
    if (!(cell->x > 0))
        return 1;
    // Only whole cells count: a width of 300 with cells of 84 gives 3 columns. A list narrower
    // than one cell, 60 for instance, gives 0, which is raised to 1 because both callers step or
    // divide by the result.
    return std::max(1u, unsigned(std::floor(width / cell->x)));
}

// Measures the list for the icon views. It must use the same column count as GridArrange, or the
// height answered here would not match the rows placed there.
void GridMeasure(const TArray<uint32_t>& items, FrameMeasureRec* rec)
{
    if (!items.Count()) {
        FrameAnswerMeasure(rec, FramePoint{0, 0});
        return;
    }
    FramePoint cell;
    const unsigned n = GridColumns(items, rec->maxWidth, &cell);
    // The row count is rounded up: 7 items in 3 columns make (7 + 2) / 3 = 3 rows. With cells of
    // 84 the answer is 252 by 252. The width covers all columns that fit, even when there are
    // fewer items than columns.
    FrameAnswerMeasure(rec, FramePoint{n * cell.x, float((items.Count() + n - 1) / n) * cell.y});
}

// Places the items row by row from the top, with the block of columns centred in the list.
// SET_VIEW installs it for views 0 and 1 only.
void GridArrange(const TArray<uint32_t>& items, const float* arrangeRec)
{
    if (!items.Count())
        return;
    // The arrange record is the list's size change: its client size first.
    FrameRect margins{0, 0, arrangeRec[0], arrangeRec[1]};
    FramePoint cell;
    const float width = margins.right - margins.left;
    const unsigned n = GridColumns(items, width, &cell);
    // Half of the width the columns leave over: 300 wide with 3 cells of 84 gives 24 on each side.
    // It goes negative when a single cell is wider than the list, so that cell sticks out equally
    // on both sides.
    const float side = (width - n * cell.x) / 2;
    margins.left += side;
    margins.right -= side;
    for (unsigned i = 0; i < items.Count(); i += n) {
        // The cells of a row are placed one after another in this copy, while margins keeps the
        // full width for the next row.
        FrameRect row = margins;
        for (unsigned k = i; k < std::min(i + n, items.Count()); ++k) {
            FrameMarginsParams params;
            params.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
            params.width = cell.x;
            params.height = cell.y;
            FramePlace(items[k], 148, &row, &params);
        }
        // Moves the top edge down by one cell, so the next row starts below this one.
        FrameMarginsInset(cell.y, FRAME_MARGINS_TOP, &margins);
    }
}

// ---------------------------------------------------------------------------
// Entries

// Asks for the skill's name in the language now; it comes to OnTextDecoded.
void EntryDecodeName(CEntry* e)
{
    GmSkillRow row;
    GmSkillGetRow(e->m_skillId, &row);
    FrTextDecodeCoded(e->m_frameId, TextEncodeId(row.nameText), 0);
}

// Puts the stored name into the name child. Only the row view has that child, so finding none is
// normal, and EntryBuildChildren calls this again once it has made one.
void EntryRefreshName(CEntry* e)
{
    const uint32_t name = FrameGetChild(e->m_frameId, GM_CTL_SKILL_ENTRY_CHILD_NAME);
    if (!name)
        return;
    const char16_t* text = e->m_name.Count() ? e->m_name.Ptr() : u"";
    // The tag is joined to the name only while the entry is not desaturated. A desaturated entry
    // gets a tag child of its own in EntryBuildChildren, and joining it here too would show the
    // tag twice.
    if (GmCtlSkillHasTag(e->m_flags) && !(e->m_flags & GM_CTL_SKILL_FLAG_DESATURATED))
        CtlTextSetCoded(name, TextEncode(SKGROUP_TEXT_NAME_TAG, TEXT_PARAM_LITERAL_1, text,
                                         TEXT_PARAM_CODED_2, GmCtlSkillTagText(e->m_flags),
                                         TEXT_PARAM_END));
    else
        CtlTextSetText(name, text);
}

// The record holds the agent as it is at this call, so SET_AGENT has to call this again after a
// change. The third field is 1 only when there is no agent.
void EntrySetTooltip(CEntry* e)
{
    TipSkillMsgCreate rec{e->m_skillId, 0, e->m_agentId ? 0u : 1u, e->m_agentId, 0};
    FrameSetTooltip(e->m_frameId, 0, SkillTipProc, &rec, sizeof(rec));
}

// The image child is destroyed with every change of view, so its whole state has to be sent again
// to each new one. Usability is asked at this moment and is not followed afterwards.
void EntryImageMessages(CEntry* e, uint32_t image)
{
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNUSABLE,
                     FrameWord(!GmSkillIsUsableHere(e->m_skillId)), nullptr);
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                     FrameWord(e->m_flags & GM_CTL_SKILL_FLAG_DESATURATED), nullptr);
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, FrameWord(e->m_skillId), nullptr);
}

void EntryTooltipPlacement(CEntry* e)
{
    // The picture views use a fixed placement. The row view depends on where the row is on the
    // screen, which is why OnMove calls this again.
    if (e->m_viewMode == 0 || e->m_viewMode == 1) {
        FrameSetTooltipPlacement(e->m_frameId, 12, 3, FramePoint{0, 0});
    } else if (e->m_viewMode == 2) {
        UiTipPlaceTowardsMiddle(e->m_frameId, FrameGetScreenCentre(e->m_frameId).x);
    }
}

// Creates the children of the current view. It doesn't look for existing ones, so EntrySetView
// must have destroyed the old children first.
void EntryBuildChildren(CEntry* e)
{
    const uint32_t frameId = e->m_frameId;
    if (e->m_viewMode == 3)
        return;
    const uint32_t image = FrameCreate(frameId, 0, GM_CTL_SKILL_ENTRY_CHILD_IMAGE,
                                       GmCtlSkillImageProc, nullptr, nullptr);
    FrameSetMouseFlags(image, 0, UI_CTL_MOUSE_ALL);
    if (e->m_viewMode == 2) {
        const uint32_t selection = FrameCreate(frameId, 0, GM_CTL_SKILL_ENTRY_CHILD_SELECTION,
                                               GmCtlSelectionProc, nullptr, nullptr);
        FrameSetDepth(selection, -1);
        const uint32_t name =
            FrameCreate(frameId, CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_QUEUE,
                        GM_CTL_SKILL_ENTRY_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(name, 0);
        // A colour of 0 means the skill has no special one, and the name keeps the colour it has.
        if (const uint32_t color = GmCtlSkillEntryNameColor(e->m_skillId))
            CtlTextSetColor(name, color);
        // The tag child takes the place of the stats, so a row has one or the other. EntryLayout
        // relies on this and tells them apart by whether the tag child exists.
        if (GmCtlSkillHasTag(e->m_flags) && (e->m_flags & GM_CTL_SKILL_FLAG_DESATURATED)) {
            const uint32_t tag = FrameCreate(
                frameId, CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_RIGHT | FRAME_STYLE_PARENT_QUEUE,
                GM_CTL_SKILL_ENTRY_CHILD_TAG, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(tag, 2);
            CtlTextSetCoded(tag, GmCtlSkillTagText(e->m_flags));
        } else {
            GmCtlSkillMakeStats(frameId, e->m_skillId, FRAME_STYLE_PARENT_QUEUE, 2, false);
        }
        // The name may have been decoded while another view was showing, in which case no further
        // text message would fill this new child. If it is still on its way, the child shows an
        // empty string for now.
        EntryRefreshName(e);
    }
    EntryImageMessages(e, image);
}

// Places the children for the current view. margins is the space still free, and each step takes
// its part away, so the order of the steps decides where things land; the name comes last and gets
// the rest. The y axis runs upwards, so top is greater than bottom.
void EntryLayout(CEntry* e, float w, float h)
{
    const uint32_t frameId = e->m_frameId;
    FrameRect margins{0, 0, w, h};
    const uint32_t image = FrameGetChild(frameId, GM_CTL_SKILL_ENTRY_CHILD_IMAGE);
    if (e->m_viewMode == 0 || e->m_viewMode == 1) {
        // Leaves 2 units free on every side: the 84 unit view has a picture of 80, the 44 unit
        // view one of 40.
        FrameMarginsInset(2, FRAME_MARGINS_EDGE_FLAGS, &margins);
        FramePlace(image, 0x60, &margins);
        return;
    }
    if (e->m_viewMode != 2)
        return;
    // Keeps a gap of one unit under the highlight, so the highlights of neighbouring rows don't
    // touch.
    FrameMarginsInset(1, FRAME_MARGINS_BOTTOM, &margins);
    FramePlace(FrameGetChild(frameId, GM_CTL_SKILL_ENTRY_CHILD_SELECTION), 0x60, &margins);
    FrameMarginsInset(1, FRAME_MARGINS_LEFT, &margins);
    // The picture is a square one unit short of the row at top and bottom. A row of 26 has lost 1
    // to the gap below, so the side is 25 - 2 = 23. The lower bound keeps a very flat row from
    // giving a negative size.
    const float side = std::max(0.0f, margins.top - margins.bottom - 2);
    FrameMarginsParams square;
    square.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
    square.width = square.height = side;
    FramePlace(image, 0x86, &margins, &square);
    FrameMarginsInset(2, FRAME_MARGINS_RIGHT, &margins);
    if (const uint32_t tag = FrameGetChild(frameId, GM_CTL_SKILL_ENTRY_CHILD_TAG)) {
        // The top is put back after the tag, because the same inset of 8 is made once more for the
        // name further down. Without this the name would sit 16 units below the top.
        const float top = margins.top;
        FrameMarginsInset(8, FRAME_MARGINS_TOP, &margins);
        FramePlace(tag, 0x98, &margins);
        margins.top = top;
    } else {
        // The stats are placed from the right edge inwards. A missing one still uses up its
        // column: without stat 3, stat 2 stays where it is in the other rows instead of moving to
        // the right.
        for (uint32_t code : {4u, 3u, 2u}) {
            if (const uint32_t stat = FrameGetChild(frameId, code)) {
                FrameMarginsParams column;
                column.inputMask = FrameMarginsParams::WIDTH_AT_LEAST;
                column.width = SKGROUP_STAT_WIDTH;
                FramePlace(stat, 0x8A, &margins, &column);
            } else {
                FrameMarginsInset(SKGROUP_STAT_WIDTH, FRAME_MARGINS_RIGHT, &margins);
            }
        }
        // This stat has no reserved column, so a row without it leaves the space to the name.
        if (const uint32_t stat = FrameGetChild(frameId, 5))
            FramePlace(stat, 0x8A, &margins);
    }
    FrameMarginsInset(3, FRAME_MARGINS_LEFT, &margins);
    FrameMarginsInset(5, FRAME_MARGINS_RIGHT, &margins);
    FrameMarginsInset(8, FRAME_MARGINS_TOP, &margins);
    FramePlace(FrameGetChild(frameId, GM_CTL_SKILL_ENTRY_CHILD_NAME), 0x94, &margins);
}

// Switches the view by throwing all children away and building new ones. Setting the current view
// again does nothing, which spares the rebuild.
void EntrySetView(CEntry* e, uint32_t view)
{
    ASSERT_MSG(view <= 3, "viewMode <= 3");
    if (view == e->m_viewMode)
        return;
    e->m_viewMode = view;
    // Must come before the build, which creates children under the same codes. Hover and selection
    // are stored in these children, so the new ones start without either until the next message.
    FrameDestroyChildren(e->m_frameId);
    EntryBuildChildren(e);
    EntryTooltipPlacement(e);
    FrameUpdateRect(e->m_frameId);
    FrameInvalidate(e->m_frameId);
}

void EntrySetSelected(const FrameMsgHdr* hdr, CEntry* e, bool selected)
{
    // The style blocks selecting only, so a highlight can still be taken away. The entry has this
    // style because GroupAdd copies it from the group.
    if (selected && (hdr->styles & GM_CTL_SKILL_GROUP_STYLE_NO_SELECT))
        return;
    if (e->m_viewMode == 0 || e->m_viewMode == 1)
        FrameSendMessage(FrameGetChild(e->m_frameId, GM_CTL_SKILL_ENTRY_CHILD_IMAGE),
                         GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, FrameWord(selected), nullptr);
    else if (e->m_viewMode == 2)
        FrameSendMessage(FrameGetChild(e->m_frameId, GM_CTL_SKILL_ENTRY_CHILD_SELECTION),
                         GM_CTL_SELECTION_MSG_SET_SELECTED, FrameWord(selected), nullptr);
}

// ---------------------------------------------------------------------------
// Groups

void GroupSetHeader(CGroup* g)
{
    // A group created without a title has no header, and then there is nothing to update.
    const uint32_t header = FrameGetChild(g->m_frameId, GM_CTL_SKILL_GROUP_CHILD_HEADER);
    if (!header)
        return;
    // The count is part of the text itself, so every change of m_entryCount must be followed by a
    // call to this function.
    const char16_t* text =
        TextEncode(SKGROUP_TEXT_HEADER, TEXT_PARAM_CODED_1, g->m_title.Ptr(), TEXT_PARAM_NUMBER_2,
                   g->m_entryCount, TEXT_PARAM_END);
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, const_cast<char16_t*>(text),
                     nullptr);
}

// Counts by trying copy numbers from 0 until one is missing: with copies 0 and 1 in the list the
// result is 2. This works only while the numbers have no gaps, which GroupAdd and GroupRemove
// ensure.
unsigned GroupCopies(CGroup* g, uint32_t skillId)
{
    const uint32_t list = EntryList(g->m_frameId);
    unsigned c = 0;
    while (CtlFrameListGetItemFrameId(list, GmCtlSkillEntryCode(skillId, c)))
        ++c;
    return c;
}

// Adds one copy of a skill. The number of copies already there is also the next free copy number,
// so the first gets 0 and the third gets 2. Both asserts hold skill id and copy number to 16 bits
// each for the item code.
void GroupAdd(CGroup* g, const GmCtlSkillEntry& entry, uint32_t groupStyles)
{
    ASSERT_MSG(entry.skillId < (1u << 16), "skillId < (1 << 16)");
    const unsigned copy = GroupCopies(g, entry.skillId);
    ASSERT_MSG(copy < (1u << 16), "copyIndex < (1 << 16)");
    GmCtlSkillEntry create = entry;
    const uint32_t item = CtlFrameListAddItem(
        EntryList(g->m_frameId),
        groupStyles & GM_CTL_SKILL_GROUP_STYLE_NO_SELECT,
        GmCtlSkillEntryCode(entry.skillId, copy), GmCtlSkillListEntryProc, &create);
    // The creation record has only the skill and its flags. Without these two messages the entry
    // would stay in view 3, with no children and no size.
    FrameSendMessage(item, GM_CTL_SKILL_ENTRY_MSG_SET_AGENT, FrameWord(g->m_agentId), nullptr);
    FrameSendMessage(item, GM_CTL_SKILL_ENTRY_MSG_SET_VIEW, FrameWord(g->m_viewMode), nullptr);
    ++g->m_entryCount;
    GroupSetHeader(g);
}

// Removes the copy with the highest number: of copies 0, 1 and 2 it takes 2, so 0 and 1 remain
// without a gap for GroupCopies. The skill must have at least one copy in the group.
void GroupRemove(CGroup* g, uint32_t skillId)
{
    const unsigned copies = GroupCopies(g, skillId);
    ASSERT_MSG(copies, "copyCount");
    CtlFrameListRemoveItem(EntryList(g->m_frameId), GmCtlSkillEntryCode(skillId, copies - 1));
    ASSERT_MSG(g->m_entryCount, "m_entryCount");
    --g->m_entryCount;
    GroupSetHeader(g);
}

GmCtlSkillEntry EntryData(uint32_t item)
{
    return FrameAsk<GmCtlSkillEntry>(item, GM_CTL_SKILL_ENTRY_MSG_GET_DATA);
}

// Reports a selection in two steps, first that this group has one and then which entry it is. The
// parent may destroy the group or change its list during the first step, so the frame is checked
// and the item looked up by its code again before the second.
void GroupReportSelection(CGroup* g, uint32_t code)
{
    const uint32_t frameId = g->m_frameId;
    FrameNotifyParent(frameId, GM_CTL_SKILL_GROUP_NOTIFY_SELECTED, 0, 0);
    if (!FrameIsValid(frameId))
        return;
    const uint32_t item = CtlFrameListGetItemFrameId(EntryList(frameId), code);
    if (!item)
        return;
    // The parent receives a pointer to this local, so the data is good only while the notification
    // runs.
    GmCtlSkillEntry data = EntryData(item);
    FrameNotifyParent(frameId, GM_CTL_SKILL_GROUP_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&data),
                      0);
}

// Leaves an existing selection alone and does nothing on an empty list, so it can be sent at any
// time.
void GroupSelectFirst(CGroup* g)
{
    const uint32_t list = EntryList(g->m_frameId);
    uint32_t code = 0;
    if (CtlFrameListGetSelection(list, &code))
        return;
    if (!CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code))
        return;
    CtlFrameListSelect(list, code);
}

void GroupSetOpen(CGroup* g, bool open)
{
    if (g->m_open == uint32_t(open))
        return;
    g->m_open = open;
    if (const uint32_t header = FrameGetChild(g->m_frameId, GM_CTL_SKILL_GROUP_CHILD_HEADER))
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameWord(open), nullptr);
    // Closing only hides the list. The entries stay, and the count, the selection and the lookups
    // go on working in a closed group.
    FrameShow(EntryList(g->m_frameId), open ? 1 : 0);
    FrameInvalidate(g->m_frameId);
    // GroupLayout counts the list only while it is shown, so opening or closing changes the height
    // of the group.
    FrameUpdateRect(g->m_frameId);
}

// Calls f with the frame and code of each item in list order. The step to the next item starts
// from the current code, so f must not remove the item it is given or move it within the list.
template <class F>
void ForEachItem(uint32_t list, F f)
{
    uint32_t code = 0;
    for (uint32_t item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code); item;
         item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code))
        f(item, code);
}

void CGroup::OnCreate(void* msg)
{
    const auto* create = FrameCreateParam<GmCtlSkillGroupCreate>(msg);
    ASSERT_MSG(create, "msg.createParam");
    CGroup* g = this;
    g->m_key = create->key;
    // A missing title and an empty one are treated alike: the group gets no header and its list is
    // not indented.
    if (create->title && *create->title) {
        // The extra element is the terminator, which GroupSetHeader needs because it passes the
        // text on as a bare pointer.
        g->m_title.Assign(create->title, StrLen(create->title) + 1);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT,
                    GM_CTL_SKILL_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                    const_cast<char16_t*>(create->title), nullptr);
        // Replaces the plain title the header was created with by the text that also has the
        // count, 0 at this point.
        GroupSetHeader(g);
    } else {
        g->m_title.Assign(u"", 1);
    }
    const uint32_t list = FrameCreate(
        m_frameId,
        CTLFRAMELIST_STYLE_SELECT_MOVES | FRAME_STYLE_PARENT_RELAYOUT,
        GM_CTL_SKILL_GROUP_CHILD_ENTRIES, CtlFrameListSelProc, nullptr, nullptr);
    CtlFrameListSetSortHandler(list, create->compare);
    // Matches m_open, which starts at 0. If the list were shown here, GroupSetOpen would take a
    // request to close for no change and leave it visible.
    FrameShow(list, 0);
}

// Does both measuring and placing: with a measure record it answers the height, without one it
// places the children. Both halves must take the same steps in the same order, or the list would
// get less or more room than was measured.
void GroupLayout(CGroup* g, float w, float h, FrameMeasureRec* measure)
{
    const uint32_t header = FrameGetChild(g->m_frameId, GM_CTL_SKILL_GROUP_CHILD_HEADER);
    const uint32_t list = EntryList(g->m_frameId);
    const bool shown = FrameIsShown(list);
    // While measuring, the height is what is being looked for, so a very large value stands in for
    // it and h is ignored.
    FrameRect margins{0, 0, w, measure ? 100000.0f : h};
    if (measure) {
        FramePoint occupied{0, 0};
        if (header)
            FrameMeasurePlace(header, 0x130, &margins, &occupied);
        if (shown) {
            if (header)
                FrameMarginsInsetMeasure(10, FRAME_MARGINS_LEFT, &margins, &occupied);
            FrameMeasurePlace(list, 0x130, &margins, &occupied);
        }
        FrameAnswerMeasure(measure, FramePoint{w, occupied.y});
        return;
    }
    if (header)
        FramePlace(header, 0x130, &margins);
    if (shown) {
        if (header)
            FrameMarginsInset(10, FRAME_MARGINS_LEFT, &margins);
        FramePlace(list, 0x60, &margins);
    }
}

void CGroup::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    if (size.x > 0 && size.y > 0)
        GroupLayout(this, size.x, size.y, nullptr);
}

void CGroup::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    GroupLayout(this, rec->maxWidth, 0, rec);
}

// Called from the procedure, not as an operation: what the group passes on
// to its parent may take the group down.
void GroupChildNotify(const FrameMsgHdr* hdr, CGroup* g, const FrameNotifyRec* rec)
{
    // The id is copied first because the group may be gone after a notification. No branch touches
    // g once the parent has been told, except through GroupReportSelection, which checks the frame
    // itself.
    const uint32_t frameId = hdr->frameId;
    if (rec->childCode == GM_CTL_SKILL_GROUP_CHILD_HEADER) {
        // A click on the header doesn't open or close the group here. The parent is only told, and
        // m_open changes through SET_OPEN alone.
        if (rec->notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            FrameNotifyParent(frameId, GM_CTL_SKILL_GROUP_NOTIFY_TOGGLED, 0, 0);
        else if (rec->notifyId == UI_CTL_GROUP_HEADER_NOTIFY_DECODED && rec->param == 0)
            FrameNotifyParent(frameId, GM_CTL_SKILL_GROUP_NOTIFY_RESORT, 0, 0);
        return;
    }
    if (rec->childCode != GM_CTL_SKILL_GROUP_CHILD_ENTRIES)
        return;
    switch (rec->notifyId) {
        case CTLFRAMELIST_NOTIFY_SELECTION_CLEARED:
            FrameNotifyParent(frameId, GM_CTL_SKILL_GROUP_NOTIFY_CLEARED, 0, 0);
            break;
        case CTLFRAMELIST_NOTIFY_SELECTED:
            GroupReportSelection(g, uint32_t(rec->param));
            break;
        // The list wraps what its entries send, and the inner record is the entry's own. The drag
        // questions are passed on with their data pointer unchanged, so the parent's answer is
        // written straight into the locals of GmCtlSkillDragStart. A name that arrives moves just
        // that one item to its place in the order.
        case CTLFRAMELIST_NOTIFY_ITEM: {
            const FrameNotifyRec* item = CtlFrameListItemNotify(*rec);
            if (!item)
                break;
            if (item->notifyId == GM_CTL_SKILL_ENTRY_NOTIFY_DRAG_SIZE)
                FrameNotifyParent(frameId, GM_CTL_SKILL_GROUP_NOTIFY_DRAG_SIZE, item->param,
                                  item->data);
            else if (item->notifyId == GM_CTL_SKILL_ENTRY_NOTIFY_DRAG_ALLOW)
                FrameNotifyParent(frameId, GM_CTL_SKILL_GROUP_NOTIFY_DRAG_ALLOW, item->param,
                                  item->data);
            else if (item->notifyId == GM_CTL_SKILL_ENTRY_NOTIFY_NAMED)
                CtlFrameListSortItem(EntryList(frameId), item->childCode);
            break;
        }
        default:
            break;
    }
}

} // namespace

uint32_t GmCtlSkillEntryNameColor(unsigned skillId)
{
    GmSkillRow row;
    if (!GmSkillGetRow(skillId, &row))
        return 0;
    // The mark is tested first, so a skill that has both flags gets the mark's colour and not the
    // elite one.
    if (row.flags & GM_SKILL_FLAG_NAME_MARK)
        return 0xFFB932E6;
    if (row.flags & SKILL_FLAG_ELITE)
        return 0xFFE6B932;
    return 0;
}

// Starts dragging a skill out of a frame. The parent is asked in turn whether the drag is allowed
// and how large the picture should be, and any of these notifications may destroy the frame, so
// its validity is checked after each. Everything needed later must therefore come in by parameter
// and not be read from the frame's object.
void GmCtlSkillDragStart(uint32_t frameId, const FrameMouseRec& mouse, const GmCtlSkillEntry& entry,
                         uint32_t agentId, const GmCtlSkillDragAsk& ask, bool withLook)
{
    if (mouse.button != 0)
        return;
    if (ask.notifyDragging) {
        FrameNotifyParent(frameId, ask.notifyDragging, 0, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    // Starts as a refusal, so a parent that doesn't answer prevents the drag.
    uint32_t allow = 0;
    FrameNotifyParent(frameId, ask.notifyAllow, 0, reinterpret_cast<uintptr_t>(&allow));
    if (!allow || !FrameIsValid(frameId))
        return;
    // The default, which stands when the parent leaves the size alone. The point passed next to it
    // below is the centre of the picture, (28, 28) here.
    FramePoint size{56, 56};
    FrameNotifyParent(frameId, ask.notifySize, 0, reinterpret_cast<uintptr_t>(&size));
    if (!FrameIsValid(frameId))
        return;
    const uint32_t picture = FrameCreateDragFrame(0, GmCtlSkillImageProc, nullptr, size,
                                                  FramePoint{size.x / 2, size.y / 2});
    if (picture) {
        if (withLook) {
            FrameSendMessage(picture, GM_CTL_SKILL_IMAGE_MSG_SET_UNUSABLE,
                             FrameWord(!GmSkillIsUsableHere(entry.skillId)), nullptr);
            FrameSendMessage(picture, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                             FrameWord(entry.flags & GM_CTL_SKILL_FLAG_DESATURATED), nullptr);
        }
        FrameSendMessage(picture, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, FrameWord(entry.skillId), nullptr);
    }
    // The drag begins even when no picture could be made; only the look is missing then.
    const GmCtlSkillDragData data{entry.skillId, agentId, GM_CTL_SKILL_DRAG_NO_SLOT};
    FrameDragBegin(frameId, uint32_t(mouse.button), 0, MOUSE_OP_DRAG_SKILL, &data, sizeof(data));
}

void CEntry::OnCreate(void* msg)
{
    const auto* create = FrameCreateParam<GmCtlSkillEntry>(msg);
    ASSERT_MSG(create, "msg.createParam");
    ASSERT_MSG(create->skillId, "m_skillId");
    m_skillId = create->skillId;
    m_flags = create->flags;
    // Set before the decoding is asked for, so that the empty string can't overwrite a name that
    // has already come back.
    m_name.Assign(u"", 1);
    EntryDecodeName(this);
    EntrySetTooltip(this);
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
}

// msg is used as a yes or no value and goes on as it is, null meaning that the mouse has left.
// View 3 has no child to tell.
void CEntry::OnMouseHover(void* msg)
{
    if (m_viewMode == 0 || m_viewMode == 1)
        FrameSendMessage(FrameGetChild(m_frameId, GM_CTL_SKILL_ENTRY_CHILD_IMAGE),
                         GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, msg, nullptr);
    else if (m_viewMode == 2)
        FrameSendMessage(FrameGetChild(m_frameId, GM_CTL_SKILL_ENTRY_CHILD_SELECTION),
                         GM_CTL_SELECTION_MSG_SET_HOVER, msg, nullptr);
}

void CEntry::OnMove(void*)
{
    EntryTooltipPlacement(this);
}

void CEntry::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    EntryLayout(this, size.x, size.y);
}

void CEntry::OnMeasure(void* msg)
{
    KeepFromBase();
    switch (m_viewMode) {
        case 0:
            FrameAnswerMeasure(msg, FramePoint{84, 84});
            break;
        case 1:
            FrameAnswerMeasure(msg, FramePoint{44, 44});
            break;
        case 2:
            FrameAnswerMeasureRow(msg, 26);
            break;
        default:
            FrameAnswerMeasure(msg, FramePoint{0, 0});
            break;
    }
}

// Stores the name, shows it if the row view is up and then tells the group, which sorts the entry
// again. The name must be stored before the group hears of it, since a comparison may ask for it
// with GET_NAME. A missing text is taken as an empty one.
void CEntry::OnTextDecoded(void* msg)
{
    KeepFromBase();
    const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
    const char16_t* text = rec->text ? rec->text : u"";
    m_name.Assign(text, StrLen(text) + 1);
    EntryRefreshName(this);
    if (rec->key == 0)
        FrameNotifyParent(m_frameId, GM_CTL_SKILL_ENTRY_NOTIFY_NAMED, 0, 0);
}

void CEntry::OnLanguageChange(void*)
{
    EntryDecodeName(this);
}

// Handles button presses and the end of a drag itself, gives the other frame messages to the
// CEntry object and answers the control's own messages in the second switch.
int32_t GmCtlSkillListEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_BUTTON_DOWN: {
            // Answered here: the entry may be gone once the drag started.
            const CEntry* e = UiCtlInstanceOf<CEntry>(hdr);
            const GmCtlSkillDragAsk ask{GM_CTL_SKILL_ENTRY_NOTIFY_DRAGGING,
                                        GM_CTL_SKILL_ENTRY_NOTIFY_DRAG_ALLOW,
                                        GM_CTL_SKILL_ENTRY_NOTIFY_DRAG_SIZE};
            // Skill, flags and agent are passed by value, so nothing is read from the entry after
            // the parent has been notified. The base procedure runs only if the frame still
            // exists.
            GmCtlSkillDragStart(frameId, *static_cast<const FrameMouseRec*>(msg),
                                GmCtlSkillEntry{e->m_skillId, e->m_flags}, e->m_agentId, ask, true);
            return FrameIsValid(frameId) ? FrameCallBaseProc(hdr, msg, out) : 0;
        }
        case FRAME_MSG_DRAG_END:
            FrameDestroyDragFrame();
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    if (hdr->msgId < FRAME_MSG_EX)
        return UiCtlBoundProc<CEntry>(hdr, msg, out);
    CEntry* e = UiCtlInstanceOf<CEntry>(hdr);
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(msg));
    switch (hdr->msgId) {
        case GM_CTL_SKILL_ENTRY_MSG_DESELECT:
            EntrySetSelected(hdr, e, false);
            return 0;
        case GM_CTL_SKILL_ENTRY_MSG_SELECT:
            EntrySetSelected(hdr, e, true);
            return 0;
        case GM_CTL_SKILL_ENTRY_MSG_GET_NAME:
            ASSERT_MSG(out, "decodedText");
            static_cast<TArray<char16_t>*>(out)->Assign(e->m_name.Ptr(), e->m_name.Count());
            return 0;
        case GM_CTL_SKILL_ENTRY_MSG_GET_DATA:
            ASSERT_MSG(out, "entry");
            *static_cast<GmCtlSkillEntry*>(out) = GmCtlSkillEntry{e->m_skillId, e->m_flags};
            return 0;
        case GM_CTL_SKILL_ENTRY_MSG_SET_AGENT:
            if (UiCtlChange(&e->m_agentId, word))
                EntrySetTooltip(e);
            return 0;
        case GM_CTL_SKILL_ENTRY_MSG_SET_VIEW:
            EntrySetView(e, word);
            return 0;
        default:
            return UiCtlBoundProc<CEntry>(hdr, msg, out);
    }
}

// Child notifications are kept from the object and handled in the switch, where the group may be
// destroyed during the call. Other frame messages go to CGroup, and the rest are the group's own.
int32_t GmCtlSkillListGroupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The group has no base: its object answers every frame message.
    if (hdr->msgId < FRAME_MSG_EX && hdr->msgId != FRAME_MSG_NOTIFY)
        return UiCtlBoundProc<CGroup>(hdr, msg, out);
    CGroup* g = UiCtlInstanceOf<CGroup>(hdr);
    const uint32_t list = EntryList(hdr->frameId);
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(msg));
    switch (hdr->msgId) {
        case GM_CTL_SKILL_GROUP_MSG_CLEAR_SELECTION:
            CtlFrameListClearSelection(list);
            return 0;
        case GM_CTL_SKILL_GROUP_MSG_SELECT_FIRST:
            GroupSelectFirst(g);
            return 0;
        case GM_CTL_SKILL_GROUP_MSG_ADD:
            ASSERT_MSG(msg, "msg");
            GroupAdd(g, *static_cast<const GmCtlSkillEntry*>(msg), hdr->styles);
            return 0;
        case GM_CTL_SKILL_GROUP_MSG_REMOVE:
            GroupRemove(g, word);
            return 0;
        case GM_CTL_SKILL_GROUP_MSG_IS_EMPTY:
            ASSERT_MSG(out, "isEmpty");
            *static_cast<uint32_t*>(out) = g->m_entryCount ? 0 : 1;
            return 0;
        case GM_CTL_SKILL_GROUP_MSG_GET_TITLE: {
            ASSERT_MSG(out, "decodedText");
            auto* text = static_cast<TArray<char16_t>*>(out);
            if (const uint32_t header = FrameGetChild(hdr->frameId, GM_CTL_SKILL_GROUP_CHILD_HEADER))
                FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_GET_NAME, nullptr, text);
            else
                text->Assign(u"", 1);
            return 0;
        }
        // With nothing selected out is left untouched, so the caller must fill it with a
        // recognisable value beforehand.
        case GM_CTL_SKILL_GROUP_MSG_GET_SELECTION: {
            ASSERT_MSG(out, "selection");
            uint32_t code = 0;
            if (CtlFrameListGetSelection(list, &code))
                if (const uint32_t item = CtlFrameListGetItemFrameId(list, code))
                    *static_cast<GmCtlSkillEntry*>(out) = EntryData(item);
            return 0;
        }
        case GM_CTL_SKILL_GROUP_MSG_GET_COUNT:
            ASSERT_MSG(out, "copyCount");
            *static_cast<uint32_t*>(out) = GroupCopies(g, word);
            return 0;
        case GM_CTL_SKILL_GROUP_MSG_GET_ENTRIES: {
            ASSERT_MSG(msg, "skillEntries");
            // Entries are appended in list order and the array isn't cleared, so one array can
            // collect several groups. It comes in through msg, not out.
            auto* entries = static_cast<TArray<GmCtlSkillEntry>*>(msg);
            ForEachItem(list, [&](uint32_t item, uint32_t) { entries->Push(EntryData(item)); });
            return 0;
        }
        case GM_CTL_SKILL_GROUP_MSG_GET_KEY:
            ASSERT_MSG(out, "key");
            *static_cast<uint32_t*>(out) = g->m_key;
            return 0;
        case GM_CTL_SKILL_GROUP_MSG_SELECT:
            ASSERT_MSG(word < (1u << 16), "skillId < (1 << 16)");
            // Selects the first copy of the skill and ignores one that isn't in the group.
            // Selecting may run the parent's code, hence the check before it is notified again.
            if (CtlFrameListGetItemFrameId(list, GmCtlSkillEntryCode(word, 0))) {
                CtlFrameListSelect(list, GmCtlSkillEntryCode(word, 0));
                if (FrameIsValid(hdr->frameId))
                    FrameNotifyParent(hdr->frameId, GM_CTL_SKILL_GROUP_NOTIFY_SELECTED, 0, 0);
            }
            return 0;
        case GM_CTL_SKILL_GROUP_MSG_SET_AGENT:
            if (UiCtlChange(&g->m_agentId, word)) {
                ForEachItem(list, [&](uint32_t item, uint32_t) {
                    FrameSendMessage(item, GM_CTL_SKILL_ENTRY_MSG_SET_AGENT, FrameWord(word), nullptr);
                });
            }
            return 0;
        case GM_CTL_SKILL_GROUP_MSG_SET_VIEW:
            // The entries change first, because GridMeasure and GridArrange take the cell size
            // from the first item and need it in the new view. The row view and view 3 remove both
            // handlers again.
            if (UiCtlChange(&g->m_viewMode, word)) {
                ForEachItem(list, [&](uint32_t item, uint32_t) {
                    FrameSendMessage(item, GM_CTL_SKILL_ENTRY_MSG_SET_VIEW, FrameWord(word), nullptr);
                });
                const bool grid = word == 0 || word == 1;
                CtlFrameListSetArrangeHandler(list, grid ? GridArrange : nullptr);
                CtlFrameListSetLayout(list, grid ? GridMeasure : nullptr);
            }
            return 0;
        case GM_CTL_SKILL_GROUP_MSG_SET_OPEN:
            GroupSetOpen(g, word != 0);
            return 0;
        case FRAME_MSG_NOTIFY:
            GroupChildNotify(hdr, g, static_cast<const FrameNotifyRec*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CGroup>(hdr, msg, out);
    }
}

int32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GM_CTL_SELECTION_MSG_SET_HOVER:
        case GM_CTL_SELECTION_MSG_SET_SELECTED: {
            CSelection* s = UiCtlInstanceOf<CSelection>(hdr);
            const uint32_t bit = hdr->msgId == GM_CTL_SELECTION_MSG_SET_HOVER ? 0x1 : 0x2;
            // Each message touches its own bit: hover over a selected row turns 2 into 3, and
            // leaving it turns 3 back into 2. A redraw is asked for only when the state really
            // changes.
            const uint32_t state = msg ? (s->m_state | bit) : (s->m_state & ~bit);
            if (UiCtlChange(&s->m_state, state))
                FrameInvalidateContent(hdr->frameId);
            break;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CSelection>(hdr, msg, out);
}

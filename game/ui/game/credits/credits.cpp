/*
 * Shows the credits as stacked text frames, either browsed by chapter through a drop list or
 * scrolled by the clock until the window destroys itself. Showing a chapter clears the list and
 * adds one category frame for each matching row. A category requests its decoded texts, splits
 * each answer at semicolons and keeps the entries as children in a code range of their own; those
 * codes are what filling and layout share. In the roll, Layout must set the end position before
 * time starts to move the scroll, since Roll compares the two.
 */
#include "game/ui/game/credits/credits.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/constmisc.h"
#include "game/const/consttext.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uigamescreen.h"
#include "game/const/const.h"

#include <algorithm>

namespace {

// The keys that tell the decoded texts apart. They are equal to the first child codes of their
// ranges, but Fill maps them explicitly because a pairs text can end up in the names' range.
const uint32_t CREDITS_KEY_NAMES = CREDITS_CODE_NAMES;
const uint32_t CREDITS_KEY_PAIRS = CREDITS_CODE_PAIRS;
const uint32_t CREDITS_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t CREDITS_CHAPTERS_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t CREDITS_ROLL_LIST_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t CREDITS_TEXT_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const int32_t CREDITS_STYLE_HEADING = 9;
const int32_t CREDITS_STYLE_TITLE = 8;
const int32_t CREDITS_STYLE_ENTRY = 0;
const float CREDITS_DROP_HEIGHT = 24;

CreditsClock s_clock = nullptr;

// The one source of time for the roll, so a clock set through CreditsSetClock drives all of it.
uint32_t CreditsNow()
{
    return s_clock ? s_clock() : TimeGetMs();
}

// A text child's inner margins (left, top, right, bottom) by its code.
void CreditsMargins(uint32_t code, float out[4])
{
    if (code == CREDITS_CODE_HEADING) {
        const float m[4] = {0, 16, 0, 64};
        std::copy(m, m + 4, out);
    } else if (code == CREDITS_CODE_TITLE) {
        const float m[4] = {0, 8, 0, 32};
        std::copy(m, m + 4, out);
    } else {
        const float m[4] = {4, 4, 4, 4};
        std::copy(m, m + 4, out);
    }
}

int32_t CreditsTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlTextProc);
        case FRAME_MSG_GET_MARGINS: {
            float m[4];
            CreditsMargins(FrameGetCode(hdr->frameId), m);
            // Frame margins run {left, bottom, right, top}.
            UiCtlSetBorder(out, m[0], m[3], m[2], m[1]);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The coded text may be null: Fill creates its entries that way and then sets their decoded text
// directly.
uint32_t CreditsCreateText(uint32_t parent, uint32_t code, const char16_t* coded, int32_t style)
{
    const uint32_t text = FrameCreate(parent, CREDITS_TEXT_STYLES, code, CreditsTextProc,
                                      const_cast<char16_t*>(coded), nullptr);
    FrameSetTextStyle(text, style);
    return text;
}

// A category of the credits: its heading, its title and its entries. Its
// creation, destruction, measure and decoded texts end here; the base
// procedures never see them.
class CCreditsCategory : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const ConstCredit* row = FrameCreateParam<ConstCredit>(msg);
        ASSERT_MSG(row, "msg.createParam");
        // Only the ids are kept, so that the same texts can be requested again when the language
        // changes.
        m_names = row->text[2];
        m_pairs = row->text[3];
        // A missing heading or title gets no frame at all, and Place then leaves no gap for it.
        if (row->text[0] != CONST_TEXT_NONE)
            CreditsCreateText(m_frameId, CREDITS_CODE_HEADING, TextEncodeId(row->text[0]),
                              CREDITS_STYLE_HEADING);
        if (row->text[1] != CONST_TEXT_NONE)
            CreditsCreateText(m_frameId, CREDITS_CODE_TITLE, TextEncodeId(row->text[1]),
                              CREDITS_STYLE_TITLE);
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
        Decode();
        FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
    }

    void OnDestroy() override { KeepFromBase(); }

    // The entries are laid out again; the base runs after it.
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        Place(size.x, size.y, true);
    }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        // Measuring runs the same code as the layout, without moving anything, so the two can't
        // disagree on the height. The height passed in is used only for moving and can be 0.
        FrameAnswerMeasure(msg, Place(rec->maxWidth, 0, false));
    }

    void OnTextDecoded(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
        Fill(rec->key, rec->text);
        // The entries may have changed in number or length, and with them the height that
        // OnMeasure answers.
        FrameUpdateRect(m_frameId);
        FrameInvalidate(m_frameId);
    }

    // The texts in the new language; the base runs after it.
    void OnLanguageChange(void*) override { Decode(); }

    // Requests the texts; the answers come back through OnTextDecoded, marked with their key. An
    // absent text is not requested, so Fill doesn't run for it.
    void Decode()
    {
        if (m_names != CONST_TEXT_NONE)
            FrTextDecodeCoded(m_frameId, TextEncodeId(m_names), CREDITS_KEY_NAMES);
        if (m_pairs != CONST_TEXT_NONE)
            FrTextDecodeCoded(m_frameId, TextEncodeId(m_pairs), CREDITS_KEY_PAIRS);
    }

    // Turns one decoded text into child frames, reusing those already there. If "A;B;C" is
    // followed by "D;E", codes 2 and 3 get the new texts and the child at code 4 is destroyed. A
    // null or empty text has no entries, so the children in its range all go.
    void Fill(uint32_t key, const char16_t* text)
    {
        uint32_t first = 0, term = 0;
        switch (key) {
            case CREDITS_KEY_NAMES:
                first = CREDITS_CODE_NAMES;
                term = CREDITS_CODE_NAMES_TERM;
                break;
            case CREDITS_KEY_PAIRS:
                first = CREDITS_CODE_PAIRS;
                term = CREDITS_CODE_PAIRS_TERM;
                break;
            default:
                FATAL("No valid case for switch variable '(int)msg.userParam'");
        }
        const std::vector<std::u16string> entries = CreditsSplit(text ? text : u"");
        // A lone pairs entry without names would fill only the left half, so it is moved to the
        // names' range and gets the full width. That range is free then, as no names text was
        // requested.
        if (key == CREDITS_KEY_PAIRS && CreditsFirstCode(true, m_names != CONST_TEXT_NONE,
                                                         entries.size()) == CREDITS_CODE_NAMES) {
            first = CREDITS_CODE_NAMES;
            term = CREDITS_CODE_NAMES_TERM;
        }
        ASSERT_MSG(first < term, "childCodeFirst < childCodeTerm");
        uint32_t code = first;
        for (const std::u16string& entry : entries) {
            // Keeps the names from running on into the codes of the pairs.
            ASSERT_MSG(code < term, "childCode < childCodeTerm");
            uint32_t child = FrameGetChild(m_frameId, code);
            if (!child)
                child = CreditsCreateText(m_frameId, code, nullptr, CREDITS_STYLE_ENTRY);
            CtlTextSetText(child, entry.c_str());
            ++code;
        }
        // Entries left from a longer text go.
        for (uint32_t child; code < term && (child = FrameGetChild(m_frameId, code)); ++code)
            FrameDestroy(child);
    }

    // Stacks the children; returns the height (and moves them when asked).
    FramePoint Place(float width, float height, bool move)
    {
        float top = 0;
        // Places one child and moves its column's top on by the child's height. Frame coordinates
        // grow upwards while the column is counted from the top: with height 200, a column top of
        // 40 and a child 24 high, the child's lower edge is at 200 - 40 - 24 = 136.
        auto place = [&](uint32_t child, float left, float w, float* columnTop) {
            // The height is large enough to be no limit, so the child answers with what it needs
            // at this width.
            const FramePoint size = FrameMeasure(child, FramePoint{w, 100000});
            if (move)
                FrameSetRect(child, FramePoint{left, height - *columnTop - size.y},
                             FramePoint{w, size.y});
            *columnTop += size.y;
        };
        for (uint32_t code : {CREDITS_CODE_HEADING, CREDITS_CODE_TITLE})
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                place(child, 0, width, &top);
        // Fill hands out codes without gaps, so the first missing child is the end. Without that
        // break the loop would try millions of codes.
        for (uint32_t code = CREDITS_CODE_NAMES; code < CREDITS_CODE_NAMES_TERM; ++code) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (!child)
                break;
            place(child, 0, width, &top);
        }
        // Both columns start below the names and then grow separately, so a tall cell on one side
        // doesn't push down the other.
        float left = top, right = top;
        for (uint32_t code = CREDITS_CODE_PAIRS; code < CREDITS_CODE_PAIRS_TERM; ++code) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (!child)
                break;
            // Counted from the start of the range, not by the code itself: the first pair cell has
            // an odd code, but its offset 0 puts it on the left. The entries therefore alternate
            // between left and right.
            const bool leftColumn = (code - CREDITS_CODE_PAIRS) % 2 == 0;
            place(child, leftColumn ? 0 : width / 2, width / 2, leftColumn ? &left : &right);
        }
        // The taller column decides the height; without pairs both still hold the bottom of the
        // names.
        return FramePoint{width, std::max(left, right)};
    }

    uint32_t m_names = CONST_TEXT_NONE;
    uint32_t m_pairs = CONST_TEXT_NONE;
    float m_height = 0;
};

// The credits: a rolling list that closes itself after the last category,
// or with CREDITS_STYLE_BROWSE a list of one chapter under a chapter list.
// Its creation and destruction end here.
class CCredits : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        m_browse = FrameTestStyles(m_frameId, CREDITS_STYLE_BROWSE) != 0;
        if (m_browse) {
            UiCtlFrameListViewCreate(m_frameId, CREDITS_VIEW_STYLES, CREDITS_CHILD_LIST, u"List");
            const uint32_t chapters =
                FrameCreate(m_frameId, CREDITS_CHAPTERS_STYLES, CREDITS_CHILD_CHAPTERS,
                            UiCtlDropListProc, nullptr, u"Chapters");
            // The chapter number travels as item data. Chapters count from 1 and list positions
            // from 0, which is why ShowChapter selects chapter - 1.
            for (unsigned chapter = 1; chapter <= CREDITS_CHAPTERS; ++chapter)
                CtlDropListAddItem(chapters, TextEncodeId(ConstChapterGetC(chapter)), chapter);
        } else {
            const uint32_t list =
                FrameCreate(m_frameId, CREDITS_ROLL_LIST_STYLES, CREDITS_CHILD_LIST,
                            CtlFrameListProc, nullptr, u"List");
            FrameSetMouseFlags(list, 0, UI_CTL_MOUSE_ALL);
            FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
            // The first step of the roll is counted from here; left at 0 it would take in the
            // clock's whole reading and jump ahead.
            m_lastTime = CreditsNow();
            // Time is requested only for the roll, not for browsing.
            FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
        }
    }

    void OnDestroy() override { KeepFromBase(); }

    // A chapter chosen from the list; other notifications go on to the base.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == CREDITS_CHILD_CHAPTERS &&
            rec->notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
            KeepFromBase();
            ShowChapter(CtlDropListGetItemData(rec->childId, uint32_t(rec->param)));
        }
    }

    // The roll; once the last category has passed the credits close.
    void OnFrameTime(void*) override
    {
        if (!m_browse && !Roll()) {
            KeepFromBase();
            // Destroys the window this instance belongs to, so it stays the last step, with no
            // member used after it.
            FrameDestroy(m_frameId);
        }
    }

    // While browsing, the child is a scrolling view and the list is its page; in the roll the
    // child is the list itself. Layout deliberately takes the child directly, because there the
    // view has to be placed.
    uint32_t List() const
    {
        const uint32_t child = FrameGetChild(m_frameId, CREDITS_CHILD_LIST);
        return m_browse && child ? CtlViewGetPage(child) : child;
    }

    // Reached both from the drop list and from CREDITS_MSG_SHOW_CHAPTER. In the roll there is no
    // drop list, so that step is skipped and only the list is filled.
    void ShowChapter(uint32_t chapter)
    {
        if (const uint32_t chapters = FrameGetChild(m_frameId, CREDITS_CHILD_CHAPTERS))
            if (chapter >= 1 && chapter - 1 < CtlDropListGetCount(chapters))
                CtlDropListSetSelection(chapters, chapter - 1);
        const uint32_t list = List();
        if (!list)
            return;
        CtlFrameListClear(list);
        unsigned cursor = 0;
        uint32_t position = 0;
        // The cursor remembers where the last search stopped, so each call finds the next row of
        // the chapter until null ends the loop. Positions count from 1 and give the items distinct
        // codes.
        while (const ConstCredit* row = ConstCreditsFind(chapter, &cursor)) {
            ++position;
            CtlFrameListAddItem(list, 0, position, CreditsCategoryProc,
                                const_cast<ConstCredit*>(row));
        }
        FrameInvalidate(m_frameId);
    }

    void Layout(float width, float height)
    {
        const uint32_t list = FrameGetChild(m_frameId, CREDITS_CHILD_LIST);
        if (m_browse) {
            const uint32_t chapters = FrameGetChild(m_frameId, CREDITS_CHILD_CHAPTERS);
            FrameSetRect(chapters, FramePoint{0, height - CREDITS_DROP_HEIGHT},
                         FramePoint{width, CREDITS_DROP_HEIGHT});
            // The view takes what the drop list leaves, never less than 0: in a window 20 high, 20
            // - 24 is cut to 0.
            FrameSetRect(list, FramePoint{0, 0},
                         FramePoint{width, std::max(height - CREDITS_DROP_HEIGHT, 0.0f)});
            return;
        }
        // The list is measured as if height had no limit, then put wholly below the window, its
        // top edge touching the window's bottom edge.
        const float h = FrameMeasure(list, FramePoint{width, 1e9f}).y;
        FrameSetRect(list, FramePoint{0, -h}, FramePoint{width, h});
        // The scroll needed to carry the list's lower end past the window's top. A window 600 high
        // with a list of 3000 ends at 3600, which takes 225 seconds at 16 units a second.
        m_end = height + h;
    }

    // Scrolls on; false once the last category has passed.
    bool Roll()
    {
        const uint32_t now = CreditsNow();
        // Goes by elapsed time, so the frame rate doesn't change the speed: 500 ms move it 8
        // units. The unsigned difference stays right when the millisecond counter wraps round
        // between two calls.
        m_scroll += float(now - m_lastTime) * CREDITS_ROLL_SPEED / 1000;
        m_lastTime = now;
        if (m_end < m_scroll)
            return false;
        FrameSetScrollOrigin(m_frameId, FramePoint{0, m_scroll});
        return true;
    }

    bool m_browse = false;
    uint32_t m_lastTime = 0;
    float m_scroll = 0;
    float m_end = 0;
};

} // namespace

// An empty text gives no entries rather than one empty entry. Otherwise empty parts are kept, so
// "a;;b" gives three entries and "a;" gives two; dropping them would shift the later pair cells
// into the wrong column.
std::vector<std::u16string> CreditsSplit(const std::u16string& text)
{
    std::vector<std::u16string> entries;
    if (text.empty())
        return entries;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u';', start);
        entries.push_back(text.substr(start, end == std::u16string::npos ? end : end - start));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return entries;
}

// Pairs with no names and one entry give the names' code; two entries, or one entry beside names,
// give the pairs' code. Fill uses it to decide where a pairs text goes.
uint32_t CreditsFirstCode(bool pairs, bool hasNames, size_t entries)
{
    if (!pairs)
        return CREDITS_CODE_NAMES;
    return !hasNames && entries == 1 ? CREDITS_CODE_NAMES : CREDITS_CODE_PAIRS;
}

void CreditsSetClock(CreditsClock clock)
{
    s_clock = clock;
}

int32_t CreditsCategoryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CCreditsCategory>(hdr, msg, out);
}

int32_t CreditsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_RECT_CHANGED: {
            // The list is laid out after the base procedures.
            const bool bound = UiCtlBoundOrNull(hdr) != nullptr;
            const int32_t result = UiCtlBoundProc<CCredits>(hdr, msg, out);
            // The instance is looked up before the call above, so a size message that comes before
            // there is one isn't laid out.
            if (bound) {
                const FramePoint size = FrameRectChangedSize(msg);
                UiCtlInstanceOf<CCredits>(hdr)->Layout(size.x, size.y);
            }
            return result;
        }
        case CREDITS_MSG_SHOW_CHAPTER:
            // Without a chapter pointer the message does nothing. It is answered here either way
            // and doesn't reach the base procedures.
            if (msg)
                UiCtlInstanceOf<CCredits>(hdr)->ShowChapter(*static_cast<const uint32_t*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CCredits>(hdr, msg, out);
    }
}

void CreditsRegister()
{
    UiScreenRegister(u"Credits", CreditsProc);
}

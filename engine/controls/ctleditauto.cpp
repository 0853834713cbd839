// The auto-complete edit.
#include "engine/controls/ctleditauto.h"

#include <algorithm>

#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"

namespace {

// Adds a drop-down of completions to the edit box by layering a frame procedure over CtlEditProc.
// The entries live in the instance, and the list is a child frame that Open fills from them and
// that is destroyed on focus loss, on a choice or when the text empties. A text change reaches
// Refresh, which opens or filters the list and writes the first shown item into the box. Item
// texts may arrive late, so a decoded notification sorts, filters and places that item afterwards.
// SetEntries changes the stored entries and an open list together, matching the two by entry code.
const uint32_t AUTO_LIST_STYLES = 0x20128;
const uint32_t AUTO_ITEM_STYLES = 0xE001;
const float AUTO_MAX_HEIGHT = 100;

// One completion. The code ties it to its list item and stays fixed while indices in m_entries
// shift on removal.
struct CAutoEntry
{
    TArray<char16_t> text;
    // Compared with the mark of the current SetEntries run to tell kept entries from dropped ones.
    bool mark = false;
    uint32_t code = 0;
};

// Adapts the bool handler to the int result that the list's sort handler has to return.
int SortBySelectableText(uint32_t a, uint32_t b)
{
    return CtlTextSelectableSortHandler(a, b) ? 1 : 0;
}

class CAutoEdit : public CtlInstance<CAutoEdit>
{
  public:
    // A lone terminator makes m_previous a valid empty string, so StrLen and Step can read it
    // before the first Refresh.
    CAutoEdit() { m_previous.Push(0); }
    ~CAutoEdit() override
    {
        for (unsigned i = 0; i < m_entries.Count(); ++i)
            MEM_DELETE(m_entries[i]);
    }

    uint32_t List() const { return FrameGetChild(m_frameId, CTL_EDIT_AUTOCOMPLETE_CHILD_LIST); }
    // The defaults are filled in first and the frame then asks itself. This procedure answers the
    // query without touching them, so they hold unless a procedure layered on top changes them.
    // The four zeros are the insets and offsets that Place uses.
    CtlEditAutoCompleteListRec Query() const
    {
        return FrameAsk<CtlEditAutoCompleteListRec>(
            m_frameId, CTL_EDIT_AUTOCOMPLETE_MSG_LIST_QUERY,
            CtlEditAutoCompleteListRec{CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0,
                                       AUTO_MAX_HEIGHT});
    }
    // The count ends as the string length plus its terminator, so text[0] can be read even when
    // the box is empty.
    void ReadText(TArray<char16_t>* text) const
    {
        const uint32_t length = CtlEditGetTextLength(m_frameId);
        text->SetCount(length + 2);
        CtlEditGetText(m_frameId, length + 2, text->Ptr());
        text->SetCount(StrLen(text->Ptr()) + 1);
    }
    // Yields at least a terminator, also for item 0 or an item without text, so callers may test
    // text[0] to see whether there is a text yet.
    static void ItemText(uint32_t item, TArray<char16_t>* text)
    {
        text->SetCount(0);
        if (item)
            CtlTextSelectableGetText(item, text);
        if (!text->Count())
            text->Push(0);
    }
    // Prefix test: "apple" matches "ap", while an item shorter than the typed text or still
    // without text does not match.
    bool Matches(uint32_t item, const char16_t* typed) const
    {
        TArray<char16_t> text;
        ItemText(item, &text);
        const unsigned typedLength = StrLen(typed);
        return text[0] && StrLen(text.Ptr()) >= typedLength &&
               StrCmpI(text.Ptr(), typed, typedLength) == 0;
    }
    void AddItem(uint32_t list, const CAutoEntry* entry, FrameProc itemProc)
    {
        CtlFrameListAddItem(list, AUTO_ITEM_STYLES, entry->code, itemProc,
                            const_cast<char16_t*>(entry->text.Ptr()));
    }
    void Open();
    void Place();
    void Filter(const char16_t* typed);
    void Refresh();
    void Chosen(uint32_t item);
    void Step(bool down);
    void SetEntries(const char16_t* strings, uint32_t length);

    // The text as last read by Refresh, without the completion added to it. Step puts it back when
    // the selection runs off the list.
    TArray<char16_t> m_previous;
    uint32_t m_nextCode = 0;
    // Owned here: made in SetEntries, and deleted there when dropped or else in the destructor.
    TArray<CAutoEntry*> m_entries;
    // The mark that the last SetEntries run left on all surviving entries.
    bool m_generation = false;
    // The box's rectangle from the last FRAME_MSG_RECT_CHANGED, kept because Place also runs when
    // the list changes.
    FrameRect m_rect{0, 0, 0, 0};
};

// Callers check first that no list is open. Placing comes last because the list is measured with
// its items in it.
void CAutoEdit::Open()
{
    ASSERT_MSG(!List(), "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)");
    const CtlEditAutoCompleteListRec query = Query();
    CtlViewCreateRec page{0, CtlFrameListSelProc, nullptr};
    const uint32_t list = FrameCreate(m_frameId, AUTO_LIST_STYLES, CTL_EDIT_AUTOCOMPLETE_CHILD_LIST,
                                      query.listProc, &page, nullptr);
    FrameSetDepth(list, -1);
    for (unsigned i = 0; i < m_entries.Count(); ++i)
        AddItem(list, m_entries[i], query.itemProc);
    CtlFrameListSetSortHandler(list, SortBySelectableText);
    Place();
}

// Hangs the list below the box; y grows upwards, so the list's height is subtracted from the box's
// bottom.
void CAutoEdit::Place()
{
    const uint32_t list = List();
    if (!list)
        return;
    const CtlEditAutoCompleteListRec query = Query();
    // With the box from 10 to 110, a left inset of 5 and a right extension of 20, the width is 115
    // and the list runs from 15 to 130. The clamp keeps a large inset from giving a negative
    // width.
    const float width =
        std::max(0.0f, m_rect.right - m_rect.left - query.leftInset + query.rightExtension);
    const FramePoint size = FrameMeasure(list, FramePoint{width, query.maxHeight});
    FramePoint pos{m_rect.left + query.leftInset, m_rect.bottom + query.dropOffset - size.y};
    // Below zero in the coordinates of frame 0 the list would leave the bottom, so it goes above
    // the box instead. A box from 40 to 60 there with a list 100 high gives -60, and the list then
    // starts at 60.
    if (FrameConvertPoint(m_frameId, pos, 0).y < 0)
        pos.y = m_rect.top + query.gapAbove;
    FrameSetRect(list, pos, FramePoint{width, size.y});
}

void CAutoEdit::Filter(const char16_t* typed)
{
    const uint32_t list = List();
    for (unsigned i = 0; i < m_entries.Count(); ++i) {
        const uint32_t code = m_entries[i]->code;
        const uint32_t item = CtlFrameListGetItemFrameId(list, code);
        TArray<char16_t> text;
        ItemText(item, &text);
        // An item without text can't be judged yet; the decoded notification decides whether it
        // shows.
        if (text[0])
            CtlFrameListShowItem(list, code, Matches(item, typed));
    }
    // Hiding or showing items can change the measured height, so the position is worked out again.
    Place();
}

void CAutoEdit::Refresh()
{
    TArray<char16_t> text;
    ReadText(&text);
    const uint32_t frameId = m_frameId;
    const bool showAll = FrameTestStyles(frameId, CTL_EDIT_AUTOCOMPLETE_STYLE_SHOW_ALL) != 0;
    if (!text[0] && !showAll) {
        if (const uint32_t list = List())
            FrameDestroy(list);
    } else if (FrameHasFocus(frameId)) {
        if (List())
            Filter(text.Ptr());
        else
            Open();
        const uint32_t list = List();
        const unsigned typed = StrLen(text.Ptr());
        // Completes only when the text grew. After "ap" became "apple", deleting the selected tail
        // leaves "ap" again; 2 is not more than 2, so the tail stays away.
        if (typed > StrLen(m_previous.Ptr())) {
            const uint32_t item =
                CtlFrameListGetRelativeShownItem(list, CTLFRAMELIST_FIRST, 0, nullptr);
            TArray<char16_t> itemText;
            ItemText(item, &itemText);
            // An item still without text, or shorter than the typed text, must not overwrite what
            // the user typed.
            if (item && StrLen(itemText.Ptr()) >= typed) {
                CtlEditSetText(frameId, itemText.Ptr());
                // For "ap" and "apple" the selection lies between 5 and 2, so the next typed
                // character replaces "ple".
                CtlEditSetSelection(frameId, StrLen(itemText.Ptr()), typed);
            }
        } else {
            CtlFrameListClearSelection(list);
        }
    }
    // Stores the text read at the top, not the completion. With "apple" stored, typing on to "app"
    // would count as shorter and would not complete.
    m_previous.Assign(text.Ptr(), text.Count());
}

// The item's text is read before the list that holds the item is destroyed.
void CAutoEdit::Chosen(uint32_t item)
{
    TArray<char16_t> text;
    ItemText(item, &text);
    CtlEditSetText(m_frameId, text.Ptr());
    const unsigned length = StrLen(text.Ptr());
    CtlEditSetSelection(m_frameId, length, 0);
    if (const uint32_t list = List())
        FrameDestroy(list);
}

// Moves through the shown items as a ring with the typed text between the ends: with three items,
// Down gives the first, second, third, the typed text, then the first again.
void CAutoEdit::Step(bool down)
{
    const uint32_t list = List();
    if (!list)
        return;
    uint32_t selected = 0;
    uint32_t code = 0;
    uint32_t item = 0;
    if (CtlFrameListGetSelection(list, &selected)) {
        item = CtlFrameListGetRelativeShownItem(
            list, down ? CTLFRAMELIST_AFTER : CTLFRAMELIST_BEFORE, selected, &code);
        if (!item) {
            // Off either end: back to what the user typed.
            CtlFrameListClearSelection(list);
            CtlEditSetText(m_frameId, m_previous.Ptr());
            return;
        }
    } else {
        item = CtlFrameListGetRelativeShownItem(list, down ? CTLFRAMELIST_FIRST : CTLFRAMELIST_LAST,
                                                0, &code);
        if (!item)
            return;
    }
    CtlFrameListSelect(list, code);
    TArray<char16_t> text;
    ItemText(item, &text);
    CtlEditSetText(m_frameId, text.Ptr());
    const FrameRect rect = CtlFrameListGetItemRect(list, code);
    const uint32_t page = CtlViewGetPage(list);
    // The item's rectangle comes in the coordinates of frame 0, while the view scrolls in those of
    // its page, so both corners are converted.
    const FramePoint a = FrameConvertPoint(0, FramePoint{rect.left, rect.bottom}, page);
    const FramePoint b = FrameConvertPoint(0, FramePoint{rect.right, rect.top}, page);
    CtlViewScrollToRect(list, FrameRect{a.x, a.y, b.x, b.y});
}

// Mark and sweep: each string given marks its entry with the flipped generation, and entries left
// with the old mark are dropped. Kept entries retain their code and list item. The run must end
// with a terminator inside the length, since StrLen looks for one.
void CAutoEdit::SetEntries(const char16_t* strings, uint32_t length)
{
    const bool mark = !m_generation;
    const uint32_t list = List();
    const FrameProc itemProc = list ? Query().itemProc : nullptr;
    const char16_t* end = strings + length;
    // For "ab", an empty string and "cd", 7 words in all, s stands at 0, 3, 4 and stops at 7.
    for (const char16_t* s = strings; s < end; s += StrLen(s) + 1) {
        if (!*s)
            continue;
        CAutoEntry* found = nullptr;
        for (unsigned i = 0; i < m_entries.Count() && !found; ++i) {
            // Case is ignored and new entries are searched too, so "Foo" followed by "foo" gives
            // one entry, spelled as it first came.
            if (StrCmpI(m_entries[i]->text.Ptr(), s) == 0)
                found = m_entries[i];
        }
        if (found) {
            found->mark = mark;
            continue;
        }
        CAutoEntry* entry = MEM_NEW(CAutoEntry);
        entry->text.Assign(s, StrLen(s) + 1);
        // Codes of removed entries are not handed out again by this counter, so a new entry
        // doesn't take over an old item's code.
        entry->code = m_nextCode++;
        entry->mark = mark;
        m_entries.Push(entry);
        if (list)
            AddItem(list, entry, itemProc);
    }
    // Runs backwards so that RemoveAt shifts only entries already looked at.
    for (unsigned i = m_entries.Count(); i-- > 0;) {
        if (m_entries[i]->mark == mark)
            continue;
        if (list)
            CtlFrameListRemoveItem(list, m_entries[i]->code);
        MEM_DELETE(m_entries[i]);
        m_entries.RemoveAt(i);
    }
    m_generation = mark;
}

} // namespace

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Without an instance slot only the base query can be answered.
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0;
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlEditProc);
        case FRAME_MSG_CREATE:
            CAutoEdit::Create(hdr, msg);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DESTROY:
            CAutoEdit::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    // No instance is in the slot, so the base procedure handles the message alone.
    if (!*hdr->param)
        return FrameCallBaseProc(hdr, msg, out);

    CAutoEdit* edit = CAutoEdit::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_KEY_DOWN: {
            const uint32_t key = static_cast<const FrameKeyRec*>(msg)->key;
            if (key == CTL_KEY_UP || key == CTL_KEY_DOWN) {
                edit->Step(key == CTL_KEY_DOWN);
                // Up and Down end here even with no list open; the base edit doesn't see them.
                return 0;
            }
            break;
        }
        case FRAME_MSG_FOCUS: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // The base handler may have led to the frame's destruction, and edit with it, so the
            // instance is not touched before this check.
            if (!FrameIsValid(frameId))
                return result;
            if (!msg) {
                if (const uint32_t list = edit->List())
                    FrameDestroy(list);
            } else if ((hdr->styles & CTL_EDIT_AUTOCOMPLETE_STYLE_SHOW_ALL) && !edit->List()) {
                edit->Open();
            }
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode != CTL_EDIT_AUTOCOMPLETE_CHILD_LIST ||
                rec->childId != edit->List() || rec->notifyId != CTLFRAMELIST_NOTIFY_ITEM)
                break;
            // The list wraps the item's own notification in its parameter: childId is the item's
            // frame and childCode the entry's code.
            const auto* item = reinterpret_cast<const FrameNotifyRec*>(rec->param);
            if (item->notifyId == CTLSELTEXT_NOTIFY_ACTIVATE) {
                edit->Chosen(item->childId);
            } else if (item->notifyId == CTLSELTEXT_NOTIFY_DECODED && item->param == 0) {
                const uint32_t list = edit->List();
                // The text is known only now, so the item gets its sorted place and its visibility
                // here, and the list is measured again.
                CtlFrameListSortItem(list, item->childCode);
                TArray<char16_t> typed;
                edit->ReadText(&typed);
                CtlFrameListShowItem(list, item->childCode,
                                     edit->Matches(item->childId, typed.Ptr()));
                edit->Place();
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY_SELF: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childId == frameId && rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                edit->Refresh();
            // Refresh may end with the frame gone; the base procedure must not be called for it
            // then.
            if (!FrameIsValid(frameId))
                return 0;
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* f = static_cast<const float*>(msg);
            edit->m_rect = FrameRect{f[2], f[3], f[4], f[5]};
            edit->Place();
            break;
        }
        case CTL_EDIT_AUTOCOMPLETE_MSG_SET_ENTRIES: {
            const auto* rec = static_cast<const CtlEditAutoCompleteEntriesRec*>(msg);
            edit->SetEntries(rec->strings, rec->length);
            return 0;
        }
        case CTL_EDIT_AUTOCOMPLETE_MSG_LIST_QUERY:
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void CtlEditAutoCompleteSetEntries(uint32_t frameId, const char16_t* strings, uint32_t length)
{
    ASSERT(frameId);
    // A null run with length 0 is accepted and removes all entries.
    ASSERT(strings || !length);
    CtlEditAutoCompleteEntriesRec rec{strings, length};
    FrameSendMessage(frameId, CTL_EDIT_AUTOCOMPLETE_MSG_SET_ENTRIES, &rec, nullptr);
}

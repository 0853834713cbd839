// The drop list.
#include "engine/controls/ctldroplist.h"

#include <algorithm>

#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"

namespace {

// Keeps a list of items with one selected index and shows them in a child list frame while open.
// CtlDropListProc passes the frame messages to the CDropList of that frame, and the public
// functions at the end mostly wrap a message send. An item's text comes in two steps: Decode asks
// for it under a fresh id, and the FRAME_MSG_TEXT_DECODED answer stores it, sorts and refreshes.
// Open makes the pop-up rows in item order, so a row number from a hit test or notification is
// used directly as an item index. Parent notifications may destroy the frame, which is why several
// paths test FrameIsValid before they go on.
const uint32_t DROP_NOT_DECODED = 0xffffffff;
const uint32_t DROP_POPUP_STYLES = 0x128;
const unsigned DROP_TYPE_AHEAD = 32;
const uint32_t DROP_TYPE_TIMER = 0;
const float DROP_TYPE_SECONDS = 1.0f;
const float DROP_LIST_WIDTH = 2000;
const float DROP_PADDING_RIGHT = 16;

// Shared by all drop lists. It is raised before each request, so the first id given out is 1, and
// the initial 0 of an item means that nothing was asked for yet.
uint32_t s_decodeId = 0;

// The keys an open pop-up takes ahead of hotkeys that other frames hold for
// the same keys or for the commands they are bound to (walking, dialog
// moves): the focused list keeps them while it is open.
const uint32_t s_dropKeys[] = {CTL_KEY_DOWN,  CTL_KEY_LEFT,      CTL_KEY_RIGHT, CTL_KEY_UP,
                               CTL_KEY_ENTER, CTL_KEY_PAD_ENTER, CTL_KEY_ESCAPE};

// Must run in pairs, once with true when the pop-up opens and once with false when it goes; both
// directions use the same keys and the same priority, so that what was registered is what gets
// removed.
void DropHoldKeys(uint32_t frameId, bool hold)
{
    for (uint32_t key : s_dropKeys) {
        if (hold)
            FrameRegisterHotkey(frameId, key, FRAME_KEY_PRIORITY);
        else
            FrameUnregisterHotkey(frameId, key, FRAME_KEY_PRIORITY);
    }
}

// One array holds both forms of the text: the coded text with its terminator, then the decoded
// text with its own. A coded text of 3 characters fills 0 to 3, so its decoded text starts at
// index 4 and decodedAt is 4.
struct CDropItem
{
    uint32_t decodeId = 0;
    // Start of the decoded text within the array, or DROP_NOT_DECODED while the answer is pending.
    uint32_t decodedAt = DROP_NOT_DECODED;
    uint32_t value = 0;
    TArray<char16_t> text{128};
    uint32_t selectable = 1;

    bool Decoded() const { return decodedAt != DROP_NOT_DECODED; }
    // Empty while the text is pending, so callers need no null check. The pointer leads into the
    // item's own array and should not be kept across a Decode, which cuts the decoded part off.
    const char16_t* Shown() const { return Decoded() ? text.Ptr() + decodedAt : u""; }
};

// Owns its items through raw pointers, which lets Sort swap them cheaply. Two selections exist
// side by side: m_selection is the chosen item, while the row selected in the pop-up also follows
// the pointer and becomes the choice only on a release.
class CDropList : public CtlInstance<CDropList>
{
  public:
    CDropList() { m_items.SetGrowStep(8); }
    ~CDropList() override { FreeItems(); }

    void FreeItems()
    {
        for (unsigned i = 0; i < m_items.Count(); ++i)
            MEM_DELETE(m_items[i]);
        m_items.SetCount(0);
    }
    // Looked up by child code on each use instead of being stored, so no stale id is left behind
    // when the frame system removes the pop-up by itself. 0 means closed.
    uint32_t Popup() const { return FrameGetChild(m_frameId, CTL_LIST); }
    bool Focusable() const { return FrameTestStyles(m_frameId, CTL_STYLE_FOCUSABLE) != 0; }
    void Add(const char16_t* text, uint32_t value, uint32_t selectable);
    void Decode(CDropItem* item);
    void Sort();
    void Open();
    void Close();
    void Arrange();
    void Choose(uint32_t index, bool notify);
    bool KeyDown(uint32_t key);

    TArray<CDropItem*> m_items;
    // Not terminated; only the first m_typeAheadCount characters count.
    char16_t m_typeAhead[DROP_TYPE_AHEAD] = {};
    unsigned m_typeAheadCount = 0;
    // In spite of its name, Arrange passes this as the y of the space offered to the pop-up when
    // measuring it, so it bounds the height and not the width.
    float m_listWidth = DROP_LIST_WIDTH;
    // Index into m_items, or 0xffffffff for no selection.
    uint32_t m_selection = 0xffffffff;
    // Null leaves the items in the order in which they stand.
    CtlDropListSortFunc m_sortFunc = nullptr;
    // The drop list's rectangle in its client coordinates, at the last layout.
    FrameRect m_rect{0, 0, 0, 0};
};

CtlDropListPopupRec PopupInfo(uint32_t frameId)
{
    return FrameAsk<CtlDropListPopupRec>(frameId, CTL_DROPLIST_MSG_GET_POPUP);
}

// The default pop-up: a list control on opaque black.
int32_t DropPopupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            // Names the list control as base, so that whatever this procedure doesn't handle
            // reaches it through FrameCallBaseProc.
            return FrameAnswerBase(msg, CtlListProc);
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (draw->element != 0)
                break;
            CtlDrawSolid(hdr->frameId, draw->rect, 0xff000000, draw->layer, draw->modelOut);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Added to every pop-up: with no button held, the row under the pointer
// becomes the pop-up's selected row.
int32_t DropHoverProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_MOUSE_MOVE) {
        const auto* rec = static_cast<const FrameMouseRec*>(msg);
        // With a button held this stays out of the way: the drag that began on the drop list is
        // tracked by its own FRAME_MSG_MOUSE_MOVE handler.
        if (!rec->buttonState) {
            const CtlListHit hit = CtlListHitTest(hdr->frameId, FramePoint{rec->x, rec->y});
            if (hit.row != CTL_LIST_INDEX_NULL)
                CtlListSelect(hdr->frameId, hit.row);
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void CDropList::Decode(CDropItem* item)
{
    // Drops an earlier decoded text but keeps the coded one with its terminator, which is needed
    // as input again. This makes repeated decoding possible when the fonts change.
    if (item->Decoded())
        item->text.Truncate(item->decodedAt);
    item->decodedAt = DROP_NOT_DECODED;
    // The id is set before the request, so the item can be matched however soon the answer comes.
    // A fresh id also makes a late answer to an earlier request match no item, and it is then
    // ignored.
    item->decodeId = ++s_decodeId;
    FrTextDecodeCoded(m_frameId, item->text.Ptr(), item->decodeId);
}

void CDropList::Add(const char16_t* text, uint32_t value, uint32_t selectable)
{
    ASSERT_MSG(text, "text");
    CDropItem* item = MEM_NEW(CDropItem);
    // The + 1 stores the terminator too; the decoded text is appended behind it, and the coded
    // text must still end there.
    item->text.Assign(text, StrLen(text) + 1);
    item->value = value;
    item->selectable = selectable;
    // The item has to be in the list before Decode, because the answer is matched by searching
    // m_items.
    m_items.Push(item);
    Decode(item);
}

void CDropList::Sort()
{
    if (!m_sortFunc)
        return;
    // Items still waiting for their text stay where they are.
    auto after = [&](const CDropItem* a, const CDropItem* b) {
        // True when a belongs behind b. A pending item compares as in place, since it has no text
        // to hand to the sort function.
        return a->Decoded() && b->Decoded() &&
               m_sortFunc(a->Shown(), a->value, b->Shown(), b->value);
    };
    // Insertion sort over the decoded items only (the lists are short).
    for (unsigned i = 1; i < m_items.Count(); ++i) {
        if (!m_items[i]->Decoded())
            continue;
        unsigned j = i;
        while (true) {
            // Finds the nearest decoded item before j, stepping over pending ones. With B, a
            // pending item and A, the scan from index 2 passes index 1 and compares B with A; the
            // swap gives A, pending, B, and the pending item keeps index 1.
            unsigned prev = j;
            while (prev > 0 && !m_items[prev - 1]->Decoded())
                --prev;
            if (prev == 0 || !after(m_items[prev - 1], m_items[j]))
                break;
            std::swap(m_items[prev - 1], m_items[j]);
            j = prev - 1;
        }
    }
}

void CDropList::Open()
{
    // The caller must check that the list is closed; the CTL_DROPLIST_MSG_OPEN, mouse and key
    // handlers do so first.
    ASSERT_MSG(!Popup(), "!FrameGetChild(frameId, CTL_LIST)");
    // Asked through a message, so a subclass can supply its own pop-up procedure and offsets; a
    // null procedure selects DropPopupProc.
    const CtlDropListPopupRec info = PopupInfo(m_frameId);
    CtlListCreate create{1, nullptr, nullptr};
    const uint32_t popup = FrameCreate(m_frameId, DROP_POPUP_STYLES, CTL_LIST,
                                       info.proc ? info.proc : DropPopupProc, &create, nullptr);
    // Put on top of a supplied procedure as well, so that hovering works the same in a custom
    // pop-up.
    FrameSubclass(popup, DropHoverProc, 0);
    const bool wrap = FrameTestStyles(m_frameId, CTL_DROPLIST_STYLE_WRAP) != 0;
    for (unsigned i = 0; i < m_items.Count(); ++i) {
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_FLAGS | CtlListItem::FIELD_TEXT;
        // The rows get the coded text from the start of the array, not the decoded part, so a
        // pending item can be listed too.
        item.text = m_items[i]->text.Ptr();
        item.flags = (m_items[i]->selectable ? 0 : CTL_LIST_CELL_NOT_SELECTABLE) |
                     (wrap ? CTL_LIST_CELL_WRAP : 0);
        CtlListInsertRow(popup, &item);
    }
    // A drop list that can't take the focus works with the mouse alone and claims no keys. Close
    // and the destroyed notification make the same test before they give the keys back.
    if (Focusable()) {
        FrameRegisterAnyKey(m_frameId, 1);
        DropHoldKeys(m_frameId, true);
        FrameSetFocus(m_frameId);
    }
    Arrange();
    if (m_selection != 0xffffffff)
        CtlListSelect(popup, m_selection);
    FrameInvalidateContent(m_frameId);
}

void CDropList::Close()
{
    const uint32_t popup = Popup();
    if (!popup)
        return;
    FrameDestroy(popup);
    if (Focusable() && FrameIsValid(m_frameId)) {
        FrameUnregisterAnyKey(m_frameId);
        DropHoldKeys(m_frameId, false);
    }
}

// Sizes and places the open pop-up; does nothing while closed, so it can be called on every layout
// or size change. m_rect must hold the last layout. The y axis points up, hence bottom <= top.
void CDropList::Arrange()
{
    const uint32_t popup = Popup();
    if (!popup)
        return;
    ASSERT_MSG(m_rect.left <= m_rect.right && m_rect.bottom <= m_rect.top, "MathRectIsValid(rect)");
    const CtlDropListPopupRec info = PopupInfo(m_frameId);
    const float width = m_rect.right - m_rect.left;
    // The list measures the rows from its first shown one: from the top, so
    // that a selection far down does not shrink the pop-up to the rows after
    // it. The selected row stays in view where they do not all fit.
    const uint32_t first = CtlListGetFirstRow(popup);
    if (first)
        CtlListScrollTo(popup, 0);
    const FramePoint measured = FrameMeasure(popup, FramePoint{width, m_listWidth});
    if (first && m_selection < m_items.Count())
        CtlListSelect(popup, m_selection);
    // The left edge moves by xOffset while the right edge stays at the drop list's, plus
    // widthExtra. For a list from 0 to 100 with xOffset 10 and widthExtra 5, the pop-up starts at
    // 10, is 95 wide and ends at 105.
    const FramePoint size{width - info.xOffset + info.widthExtra, measured.y};
    // First tries below the drop list. With m_rect.bottom 0, a measured height of 200 and no
    // offset, pos.y is -200.
    FramePoint pos{m_rect.left + info.xOffset, m_rect.bottom - measured.y + info.yOffsetBelow};
    const FramePoint onRoot = FrameConvertPoint(m_frameId, pos, 0);
    // A negative y on the root means that the pop-up would run out at the bottom, so it is put
    // above the drop list instead.
    if (onRoot.y < 0)
        pos.y = m_rect.top + info.yOffsetAbove;
    FrameSetRect(popup, pos, size);
}

// Choosing the current item again does nothing, not even notify. The new index is stored before
// the parent is told, so a parent that asks for the selection in its handler gets the new one.
void CDropList::Choose(uint32_t index, bool notify)
{
    if (index == m_selection)
        return;
    m_selection = index;
    FrameInvalidateContent(m_frameId);
    if (notify)
        FrameNotifyParent(m_frameId, CTL_DROPLIST_NOTIFY_SELECTION, index, 0);
    if (FrameIsValid(m_frameId)) {
        if (const uint32_t popup = Popup())
            CtlListSelect(popup, index);
    }
}

// Returns true when the key is used up, also when the selection can't move further. Moving with
// the arrows chooses and notifies at every step, so Enter and Escape both merely close and neither
// restores the former selection.
bool CDropList::KeyDown(uint32_t key)
{
    const uint32_t frameId = m_frameId;
    const bool open = Popup() != 0;
    const unsigned count = m_items.Count();
    uint32_t next = m_selection;
    switch (key) {
        case CTL_KEY_ESCAPE:
        case CTL_KEY_ENTER:
        case CTL_KEY_PAD_ENTER:
            if (!open)
                return false;
            Close();
            return true;
        case CTL_KEY_DOWN:
        case CTL_KEY_RIGHT:
            if (!open) {
                Open();
                FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
                return true;
            }
            // Without a selection, Down starts at the first item and Up at the last. Neither wraps
            // around: with 5 items, Down on index 4 gives min(5, 4) = 4, and Up on index 0 stays
            // there.
            if (count)
                next = m_selection == 0xffffffff ? 0 : std::min(m_selection + 1, count - 1);
            break;
        case CTL_KEY_UP:
        case CTL_KEY_LEFT:
            if (!open)
                return false;
            if (count)
                next = m_selection == 0xffffffff ? count - 1 : (m_selection ? m_selection - 1 : 0);
            break;
        default: {
            if (!Focusable() || !open)
                return false;
            // Key codes other than space are taken as characters as they are; the comparison below
            // ignores case. Once the buffer is full, further keys are dropped.
            if (m_typeAheadCount < DROP_TYPE_AHEAD)
                m_typeAhead[m_typeAheadCount++] = key == CTL_KEY_SPACE ? u' ' : char16_t(key);
            // The first item that starts with everything typed so far wins: S and then T looks for
            // "st", not for a new word with T. Pending items read as empty and can't match, as at
            // least one character has been typed.
            for (unsigned i = 0; i < count; ++i) {
                char16_t text[DROP_TYPE_AHEAD];
                CtlDropListGetItemText(frameId, i, DROP_TYPE_AHEAD, text);
                if (StrLen(text) >= m_typeAheadCount &&
                    StrCmpI(text, m_typeAhead, m_typeAheadCount) == 0) {
                    next = i;
                    break;
                }
            }
            // When this timer fires, the typed characters are forgotten and the next key starts a
            // new search.
            FrameSetTimer(frameId, DROP_TYPE_TIMER, DROP_TYPE_SECONDS);
            break;
        }
    }
    if (next != m_selection)
        Choose(next, true);
    return true;
}

} // namespace

int32_t CtlDropListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0;
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE: {
            CDropList* drop = CDropList::Create(hdr, msg);
            // The parameter is a run of strings stored back to back and closed by an empty one:
            // "One", "Two" and an empty string add two items.
            if (const auto* run =
                    static_cast<const char16_t*>(msg ? *static_cast<void**>(msg) : nullptr)) {
                // Items of the create parameter carry value 0 and can be chosen.
                for (; *run; run += StrLen(run) + 1)
                    drop->Add(run, 0, 1);
            }
            // Only items from the create parameter get a selection by themselves; items added
            // later leave it at none until something chooses one.
            drop->m_selection = drop->m_items.Count() ? 0 : 0xffffffff;
            // Brings in the FRAME_MSG_FONTS message, on which all items are decoded again.
            FrameRegisterMessage(frameId, FRAME_MSG_FONTS);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            CDropList::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    // Without an instance there is no CDropList to work on, so the base handles the message alone.
    if (!*hdr->param)
        return FrameCallBaseProc(hdr, msg, out);

    CDropList* drop = CDropList::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (draw->element != 0)
                break;
            const FrameRect& r = draw->rect;
            const float side = r.top - r.bottom;
            // Splits off a square at the right end for the button: at 120 by 20 the field is 100
            // wide and the button 20. If the frame is narrower than high, split is the left edge
            // and the button takes it all.
            const float split = std::max(r.left, r.right - side);
            if (split > r.left)
                CtlDrawSolid(frameId, FrameRect{r.left, r.bottom, split, r.top}, 0xff202020,
                             draw->layer, nullptr);
            CtlDrawSolid(frameId, FrameRect{split, r.bottom, r.right, r.top},
                         drop->Popup() ? 0xff8080ff : 0xff404040, draw->layer, draw->modelOut);
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            // A pending text draws nothing yet; its arrival invalidates the content and leads back
            // here.
            if (drop->m_selection < drop->m_items.Count() &&
                drop->m_items[drop->m_selection]->Decoded()) {
                const char16_t* text = drop->m_items[drop->m_selection]->Shown();
                // Sent to the frame itself rather than set directly, so that a subclass can take
                // over CTL_DROPLIST_MSG_DRAW_TEXT and show the text its own way.
                FrameSendTextMessage(frameId, CTL_DROPLIST_MSG_DRAW_TEXT, text, StrLen(text),
                                     FrameRect{0, 0, rec->clientWidth, rec->clientHeight}, 0, 0, 0,
                                     nullptr, nullptr);
            }
            break;
        }
        case FRAME_MSG_GET_MARGINS: {
            float* m = static_cast<float*>(out);
            m[0] = m[1] = m[3] = 0;
            m[2] = DROP_PADDING_RIGHT;
            return 0;
        }
        case FRAME_MSG_KEY_DOWN:
            if (drop->KeyDown(static_cast<const FrameKeyRec*>(msg)->key))
                return 0;
            break;
        case FRAME_MSG_FOCUS:
            // A null msg is the loss of the focus, and the pop-up must not outlive it with the
            // keys still held.
            if (!msg)
                drop->Close();
            FrameInvalidateContent(frameId);
            break;
        case FRAME_MSG_BUTTON_DOWN:
            if (static_cast<const FrameMouseRec*>(msg)->button == 0) {
                if (drop->Popup()) {
                    drop->Close();
                } else {
                    drop->Open();
                    FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
                    // The parent may have destroyed the drop list in its handler. The local
                    // frameId can still be tested, and neither drop nor the base procedure is used
                    // after that.
                    if (!FrameIsValid(frameId))
                        return 0;
                }
            }
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            const uint32_t popup = drop->Popup();
            // Handles a press on the drop list that is dragged into the pop-up: the mouse messages
            // come to this frame, so the point is converted to the pop-up's coordinates before the
            // hit test.
            if (popup && (rec->buttonState & 1)) {
                const FramePoint p = FrameConvertPoint(frameId, FramePoint{rec->x, rec->y}, popup);
                const CtlListHit hit = CtlListHitTest(popup, p);
                if (hit.row != CTL_LIST_INDEX_NULL)
                    CtlListSelect(popup, hit.row);
            }
            break;
        }
        case FRAME_MSG_BUTTON_UP: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            const uint32_t popup = drop->Popup();
            if (rec->button == 0 && popup) {
                const FramePoint p = FrameConvertPoint(frameId, FramePoint{rec->x, rec->y}, popup);
                const CtlListHit hit = CtlListHitTest(popup, p);
                // Completes the drag. A release off the rows, such as the one that ends the
                // opening click, or on a row that can't be selected leaves the pop-up open.
                if (hit.row != CTL_LIST_INDEX_NULL && hit.row < drop->m_items.Count() &&
                    drop->m_items[hit.row]->selectable) {
                    drop->Choose(hit.row, true);
                    if (!FrameIsValid(frameId))
                        return 0;
                    drop->Close();
                }
            }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode != CTL_LIST || rec->childId != drop->Popup())
                break;
            switch (rec->notifyId) {
                case FRAME_NOTIFY_CREATED:
                    FrameInvalidateContent(frameId);
                    FrameInvalidate(frameId);
                    break;
                case FRAME_NOTIFY_DESTROYED:
                    // A popup the frame system dismissed (a click elsewhere)
                    // went without Close: the keys go back to the focus.
                    if (drop->Focusable()) {
                        FrameUnregisterAnyKey(frameId);
                        DropHoldKeys(frameId, false);
                    }
                    // Close sends no notification of its own; the parent hears of the closing
                    // here, whether Close or the frame system removed the pop-up.
                    FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_CLOSED, 0, 0);
                    if (FrameIsValid(frameId))
                        FrameInvalidateContent(frameId);
                    return 0;
                case CTL_LIST_NOTIFY_LEFT_RELEASE:
                case CTL_LIST_NOTIFY_RIGHT_RELEASE:
                    // A click made in the pop-up itself arrives as this notification. A parameter
                    // that is no item index closes the pop-up without a choice.
                    if (rec->param < drop->m_items.Count())
                        drop->Choose(uint32_t(rec->param), true);
                    if (FrameIsValid(frameId))
                        drop->Close();
                    return 0;
                default:
                    break;
            }
            break;
        }
        case FRAME_MSG_SHOW:
            if (!msg)
                drop->Close();
            break;
        case FRAME_MSG_RECT_CHANGED: {
            const float* f = static_cast<const float*>(msg);
            drop->m_rect = FrameRect{f[2], f[3], f[4], f[5]};
            drop->Arrange();
            break;
        }
        case FRAME_MSG_MEASURE: {
            const float line = FrameGetFontHeight(frameId);
            // As wide as the widest item, not just the selected one, so the size doesn't change
            // with the selection; at least one line height. Pending items add nothing, so each
            // decoded text asks for a new layout.
            float width = line;
            for (unsigned i = 0; i < drop->m_items.Count(); ++i) {
                const char16_t* text = drop->m_items[i]->Shown();
                if (*text)
                    width = std::max(width, FrameMeasureText(frameId, text, StrLen(text),
                                                             FrameRect{0, 0, 1e6f, 1e6f},
                                                             FRAME_TEXT_SINGLE_LINE,
                                                             CTL_TEXT_STYLE_OWN, 0, nullptr)
                                                .x);
            }
            FrameAnswerMeasure(msg, FramePoint{width, line});
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(frameId);
            FrameUpdateRect(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
            for (unsigned i = 0; i < drop->m_items.Count(); ++i) {
                CDropItem* item = drop->m_items[i];
                if (item->decodeId != rec->key)
                    continue;
                ASSERT_MSG(!item->Decoded(), "ptr->offset == (unsigned)-1");
                // Must be read before the Append: the count so far is the length of the coded part
                // with its terminator, which is where the decoded text will begin.
                item->decodedAt = item->text.Count();
                item->text.Append(rec->text, StrLen(rec->text) + 1);
                // Sorting may move items to other indexes, so the search has to stop after this;
                // ids are given out once, so no second match is expected.
                drop->Sort();
                FrameInvalidateContent(frameId);
                FrameUpdateRect(frameId);
                break;
            }
            return 0;
        }
        case FRAME_MSG_TIMER:
            drop->m_typeAheadCount = 0;
            FrameKillTimer(frameId, DROP_TYPE_TIMER);
            break;
        case FRAME_MSG_FONTS:
            for (unsigned i = 0; i < drop->m_items.Count(); ++i)
                drop->Decode(drop->m_items[i]);
            break;
        case CTL_DROPLIST_MSG_ADD_ITEM:
        case CTL_DROPLIST_MSG_ADD_ITEM_UNSELECTABLE: {
            const auto* rec = static_cast<const CtlDropListItemRec*>(msg);
            drop->Add(rec->text, rec->value, hdr->msgId == CTL_DROPLIST_MSG_ADD_ITEM ? 1 : 0);
            return 0;
        }
        case CTL_DROPLIST_MSG_CLEAR:
            // The pop-up goes first, because its rows stand for the items by index. Its closing
            // notifies the parent, which may destroy the frame, hence the test before the items
            // are freed.
            drop->Close();
            if (!FrameIsValid(frameId))
                return 0;
            drop->FreeItems();
            drop->m_selection = 0xffffffff;
            FrameInvalidateContent(frameId);
            FrameUpdateRect(frameId);
            return 0;
        case CTL_DROPLIST_MSG_CLOSE:
            drop->Close();
            return 0;
        case CTL_DROPLIST_MSG_GET_COUNT:
            *static_cast<uint32_t*>(out) = drop->m_items.Count();
            return 0;
        case CTL_DROPLIST_MSG_GET_POPUP:
            // Writes nothing, so the asker keeps the record as it was set up; a subclass answers
            // this to replace the pop-up or move it.
            return 0;
        case CTL_DROPLIST_MSG_GET_SELECTION:
            *static_cast<uint32_t*>(out) = drop->m_selection;
            return 0;
        case CTL_DROPLIST_MSG_GET_ITEM_TEXT: {
            const auto* rec = static_cast<const CtlDropListTextRec*>(msg);
            ASSERT_MSG(rec->index < drop->m_items.Count(), "msg->index < prop->items.Count()");
            StrCopy(rec->buffer, drop->m_items[rec->index]->Shown(), rec->chars);
            return 0;
        }
        case CTL_DROPLIST_MSG_GET_ITEM_DATA: {
            auto* rec = static_cast<CtlDropListDataRec*>(msg);
            ASSERT_MSG(rec->index < drop->m_items.Count(), "msg->index < prop->items.Count()");
            rec->value = drop->m_items[rec->index]->value;
            return 0;
        }
        case CTL_DROPLIST_MSG_OPEN:
            if (!drop->Popup())
                drop->Open();
            return 0;
        case CTL_DROPLIST_MSG_SET_WIDTH:
            drop->m_listWidth = *static_cast<const float*>(msg);
            drop->Arrange();
            return 0;
        case CTL_DROPLIST_MSG_SET_SELECTION: {
            uint32_t index = uint32_t(uintptr_t(msg));
            // While there are items, 0xffffffff means the last one (index 4 of 5), so this message
            // can't clear the selection; in an empty list it stays none.
            if (index == 0xffffffff && drop->m_items.Count())
                index = drop->m_items.Count() - 1;
            ASSERT_MSG(index == 0xffffffff || index < drop->m_items.Count(),
                       "selection == (unsigned)-1 || selection < prop->items.Count()");
            // The caller asked for this change, so the parent isn't notified.
            drop->Choose(index, false);
            return 0;
        }
        case CTL_DROPLIST_MSG_SET_SORT_FUNC: {
            auto func = reinterpret_cast<CtlDropListSortFunc>(msg);
            if (func != drop->m_sortFunc) {
                drop->m_sortFunc = func;
                drop->Sort();
            }
            return 0;
        }
        case CTL_DROPLIST_MSG_SET_ITEM_DATA: {
            const auto* rec = static_cast<const CtlDropListDataRec*>(msg);
            ASSERT_MSG(rec->index == 0xffffffff || rec->index < drop->m_items.Count(),
                       "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
            // 0xffffffff means the item at the end of the array, so there must be one. After a
            // sort this need not be the item added last.
            const uint32_t index =
                rec->index == 0xffffffff ? drop->m_items.Count() - 1 : rec->index;
            drop->m_items[index]->value = rec->value;
            return 0;
        }
        case CTL_DROPLIST_MSG_DRAW_TEXT: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            FrameSetTextRecord(frameId, *rec);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void CtlDropListAddItem(uint32_t frameId, const char16_t* text, uint32_t value)
{
    ASSERT(frameId);
    ASSERT_MSG(text, "text");
    CtlDropListItemRec rec{text, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_ADD_ITEM, &rec, nullptr);
}

void CtlDropListAddItemUnselectable(uint32_t frameId, const char16_t* text, uint32_t value)
{
    ASSERT(frameId);
    ASSERT_MSG(text, "text");
    CtlDropListItemRec rec{text, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_ADD_ITEM_UNSELECTABLE, &rec, nullptr);
}

void CtlDropListClear(uint32_t frameId)
{
    CtlSendValue(frameId, CTL_DROPLIST_MSG_CLEAR, 0);
}

void CtlDropListClose(uint32_t frameId)
{
    CtlSendValue(frameId, CTL_DROPLIST_MSG_CLOSE, 0);
}

uint32_t CtlDropListGetCount(uint32_t frameId)
{
    return CtlGetValue(frameId, CTL_DROPLIST_MSG_GET_COUNT);
}

uint32_t CtlDropListGetSelection(uint32_t frameId)
{
    return CtlGetValue(frameId, CTL_DROPLIST_MSG_GET_SELECTION);
}

// Copies the decoded text, cut to what chars allows, and gives an empty string while the text is
// pending.
void CtlDropListGetItemText(uint32_t frameId, uint32_t index, uint32_t chars, char16_t* buffer)
{
    ASSERT(frameId);
    ASSERT(buffer);
    CtlDropListTextRec rec{index, chars, buffer};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_ITEM_TEXT, &rec, nullptr);
}

// The record carries the index in and the value out; its 0 is what the caller gets if no instance
// answers.
uint32_t CtlDropListGetItemData(uint32_t frameId, uint32_t index)
{
    ASSERT(frameId);
    CtlDropListDataRec rec{index, 0};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_ITEM_DATA, &rec, nullptr);
    return rec.value;
}

// Does nothing when already open. Unlike opening by mouse or key, it sends no
// CTL_DROPLIST_NOTIFY_OPENED.
void CtlDropListOpen(uint32_t frameId)
{
    CtlSendValue(frameId, CTL_DROPLIST_MSG_OPEN, 0);
}

void CtlDropListSetWidth(uint32_t frameId, float width)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_WIDTH, &width, nullptr);
}

void CtlDropListSetSelection(uint32_t frameId, uint32_t index)
{
    CtlSendValue(frameId, CTL_DROPLIST_MSG_SET_SELECTION, index);
}

// The function pointer itself travels as the message argument, not its address. A new function
// sorts the decoded items at once, while null keeps their present order.
void CtlDropListSetSortFunc(uint32_t frameId, CtlDropListSortFunc func)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_SORT_FUNC, reinterpret_cast<void*>(func),
                     nullptr);
}

void CtlDropListSetItemData(uint32_t frameId, uint32_t index, uint32_t value)
{
    ASSERT(frameId);
    CtlDropListDataRec rec{index, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_ITEM_DATA, &rec, nullptr);
}

bool CtlDropListIsOpen(uint32_t frameId)
{
    ASSERT_MSG(frameId, "frameId");
    return FrameGetChild(frameId, CTL_LIST) != 0;
}

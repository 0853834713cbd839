// Item tooltips: a title and a description (and for comparisons a second
// pair, for stacks a stack line) filled from the item client's texts and
// laid out at most 400 pixels wide.
#include "game/ui/game/tips/gmtipitem.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/account/accountunlock.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemclinames.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

const uint32_t GMTIPITEM_CHILD_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const int32_t GMTIPITEM_TITLE_STYLE = 7;

// The kind settles which create record is read, which text children exist and how they are filled
// and laid out. It is fixed per window procedure, so a new kind needs a branch in OnCreate and
// GmTipFill, and in layout and measure if it adds children.
enum EGmTipKind
{
    GMTIP_ELEMENT,
    GMTIP_INFO,
    GMTIP_COMPARE,
    GMTIP_VALUE,
    GMTIP_STACK,
};

// The tip of every kind; CGmTipItemOf below gives each procedure its kind.
class CGmTipItem : public UiCtlInstance
{
  public:
    CGmTipItem(EGmTipKind kind, uint32_t mode) : m_kind(kind), m_mode(mode) {}

    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    void OnItemChanged(uint32_t item);

    EGmTipKind m_kind = GMTIP_ELEMENT;
    uint32_t m_item = 0; // the element, item, PvP item kind or unlock
    // Set for GMTIP_COMPARE alone; the other kinds leave it 0.
    uint32_t m_item2 = 0;
    uint32_t m_value = 0;
    // Divisor of the stack line, so it must not be 0 for GMTIP_STACK.
    uint32_t m_stackSize = 0;
    uint32_t m_flags = 0;
    // Read for GMTIP_INFO alone, where it tells what sort of id m_item holds.
    uint32_t m_mode = 0;

  private:
    // Takes the item and the flags every kind's create record names; the
    // record is there for what the kind adds.
    template <class Rec>
    const Rec& TakeRecord(const void* param)
    {
        ASSERT_MSG(param, "msg.createParam");
        // The cast is unchecked: Rec must be the very record the procedure's callers pass, since
        // the records place their flags at different offsets. The returned reference points into
        // the caller's record, so OnCreate copies the extra field at once.
        const Rec& rec = *static_cast<const Rec*>(param);
        m_item = rec.item;
        m_flags = rec.flags;
        return rec;
    }
};

template <EGmTipKind Kind, uint32_t Mode>
class CGmTipItemOf : public CGmTipItem
{
  public:
    // Carries the kind and mode in the type, so the object can be built without arguments by
    // UiCtlBoundProc.
    CGmTipItemOf() : CGmTipItem(Kind, Mode) {}
};

uint32_t GmTipChild(const CGmTipItem& obj, uint32_t code)
{
    return FrameGetChild(obj.m_frameId, code);
}

void GmTipSetTexts(const CGmTipItem& obj, uint32_t titleCode, uint32_t textCode,
                   const char16_t* title, const char16_t* text)
{
    // A null and an empty string are treated alike: the title falls back to text id 0 and the
    // description to UI_TEXT_EMPTY.
    CtlTextMlSetCoded(GmTipChild(obj, titleCode), title && *title ? title : TextEncodeId(0));
    CtlTextMlSetCoded(GmTipChild(obj, textCode),
                      text && *text ? text : TextEncodeId(UI_TEXT_EMPTY));
}

void GmTipFillItem(const CGmTipItem& obj, uint32_t item, uint32_t value, uint32_t titleCode,
                   uint32_t textCode)
{
    // Item 0 is refused here, so callers must hold a real item id; PvP kinds and unlocks do not
    // come this way.
    ASSERT_MSG(item, "itemId");
    // Both start as null so that a lookup that sets neither ends in the fallbacks of
    // GmTipSetTexts.
    const char16_t* title = nullptr;
    const char16_t* text = nullptr;
    ItemCliGetDescription(item, obj.m_flags, 0, value, &title, &text);
    GmTipSetTexts(obj, titleCode, textCode, title, text);
}

void GmTipFillStackLine(const CGmTipItem& obj)
{
    const uint32_t quantity = ItemCliGetQuantity(obj.m_item);
    // Whole stacks only: 620 items at a size of 250 give 2 and the remaining 120 go unmentioned.
    // With 100 items the result is 0, and the wording without a count is used.
    const uint32_t stacks = quantity / obj.m_stackSize;
    const char16_t* name = ItemCliGetName(obj.m_item, obj.m_flags, 0);
    if (!name || !*name)
        name = TextEncodeId(0);
    const char16_t* line =
        stacks >= 1
            ? TextEncode(GM_TIP_ITEM_TEXT_STACKS, TEXT_PARAM_CODED_1, name, TEXT_PARAM_NUMBER_1,
                         stacks, TEXT_PARAM_NUMBER_2, obj.m_stackSize, TEXT_PARAM_END)
            : TextEncode(GM_TIP_ITEM_TEXT_STACK, TEXT_PARAM_CODED_1, name, TEXT_PARAM_NUMBER_1,
                         obj.m_stackSize, TEXT_PARAM_END);
    CtlTextMlSetCoded(GmTipChild(obj, GM_TIP_ITEM_TEXT2), line);
}

// Rewrites the texts of children that already exist, looking everything up again from the stored
// ids. It therefore serves both the first fill at the end of OnCreate and later refreshes from
// OnItemChanged.
void GmTipFill(const CGmTipItem& obj)
{
    const char16_t* title = nullptr;
    const char16_t* text = nullptr;
    switch (obj.m_kind) {
        case GMTIP_ELEMENT: {
            // An id outside the element table gives no row and takes the base text. A row of kind
            // 3 has bit 0 set and takes text 2458.
            const ConstItemElement* row =
                obj.m_item < ITEM_ELEMENTS ? ConstItemGetElement(obj.m_item) : nullptr;
            GmTipSetTexts(obj, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT,
                          ItemCliGetElementName(obj.m_item),
                          TextEncodeId(GM_TIP_ITEM_TEXT_ELEMENT_BASE + (row ? row->kind & 1 : 0)));
            break;
        }
        case GMTIP_INFO:
            // The same m_item field is an item, a PvP item kind or an unlock depending on the
            // mode, so each mode needs its own lookup.
            if (obj.m_mode == 1) {
                ItemCliPvpItemGetName(obj.m_item, obj.m_flags, &title, &text);
                GmTipSetTexts(obj, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT, title, text);
            } else if (obj.m_mode == 2) {
                AccountCliUnlockGetName(obj.m_item, obj.m_flags, &title, &text);
                GmTipSetTexts(obj, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT, title, text);
            } else {
                GmTipFillItem(obj, obj.m_item, 0, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT);
            }
            break;
        case GMTIP_COMPARE:
            GmTipFillItem(obj, obj.m_item, 0, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT);
            GmTipFillItem(obj, obj.m_item2, 0, GM_TIP_ITEM_TITLE2, GM_TIP_ITEM_TEXT2);
            break;
        case GMTIP_VALUE:
            GmTipFillItem(obj, obj.m_item, obj.m_value, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT);
            break;
        case GMTIP_STACK:
            GmTipFillItem(obj, obj.m_item, 0, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT);
            GmTipFillStackLine(obj);
            break;
    }
}

uint32_t GmTipCreateText(uint32_t frame, uint32_t code, const char16_t* name, bool title)
{
    const uint32_t child =
        FrameCreate(frame, GMTIPITEM_CHILD_STYLES, code, CtlTextMlProc, nullptr, name);
    FrameSetMouseFlags(child, 0, UI_CTL_MOUSE_ALL);
    if (title)
        FrameSetTextStyle(child, GMTIPITEM_TITLE_STYLE);
    return child;
}

void CGmTipItem::OnCreate(void* msg)
{
    const EGmTipKind kind = m_kind;
    const void* param = FrameCreateParam<void>(msg);
    switch (kind) {
        case GMTIP_ELEMENT:
            // The parameter is the element id itself, not a pointer to a record; it must not be
            // dereferenced, and null simply means element 0.
            m_item = uint32_t(uintptr_t(param));
            break;
        case GMTIP_INFO:
            TakeRecord<GmTipItemInfo>(param);
            break;
        case GMTIP_COMPARE:
            m_item2 = TakeRecord<GmTipItemCompare>(param).item2;
            break;
        case GMTIP_VALUE:
            m_value = TakeRecord<GmTipItemValue>(param).value;
            break;
        case GMTIP_STACK:
            m_stackSize = TakeRecord<GmTipItemStack>(param).stackSize;
            // Checked before the first fill, because GmTipFillStackLine divides by it then and on
            // each refresh.
            ASSERT_MSG(m_stackSize, "m_stackSize");
            break;
    }
    const uint32_t frame = m_frameId;
    // The children must exist before GmTipFill, which finds them by their codes.
    GmTipCreateText(frame, GM_TIP_ITEM_TITLE, u"Title", true);
    GmTipCreateText(frame, GM_TIP_ITEM_TEXT, u"Text", false);
    if (kind == GMTIP_COMPARE) {
        GmTipCreateText(frame, GM_TIP_ITEM_TITLE2, u"Title2", true);
        GmTipCreateText(frame, GM_TIP_ITEM_TEXT2, u"Text2", false);
    } else if (kind == GMTIP_STACK) {
        // The stack line borrows the second text's code but has no second title, so layout and
        // measure give it a branch of its own.
        GmTipCreateText(frame, GM_TIP_ITEM_TEXT2, u"Stack", false);
    }
    // An element id is not an item id, so element tips have no item change to follow.
    if (kind != GMTIP_ELEMENT)
        FrameRegisterMessage(frame, ITEM_UI_MSG_ITEM_CHANGED);
    GmTipFill(*this);
}

// Places a title and its text from the top of the margins down.
void GmTipPlacePair(uint32_t title, uint32_t text, FrameRect* margins)
{
    // Consuming the height moves the top margin below each placed child, which is why the title
    // has to go first and why the caller's margins come back ready for whatever follows.
    const uint32_t flags =
        FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT;
    FramePlace(title, flags, margins);
    FrameMarginsInset(GM_TIP_ITEM_GAP, FRAME_MARGINS_TOP, margins);
    FramePlace(text, flags, margins);
}

void GmTipLayout(const CGmTipItem& obj, FramePoint size)
{
    FrameRect margins = {0, 0, size.x, size.y};
    GmTipPlacePair(GmTipChild(obj, GM_TIP_ITEM_TITLE), GmTipChild(obj, GM_TIP_ITEM_TEXT), &margins);
    const float font = FrameGetFontHeight(obj.m_frameId);
    if (obj.m_kind == GMTIP_COMPARE) {
        // Half a font height parts the compared items, while the stack line below gets a full one.
        // GmTipMeasure adds the same distances, so a change here has to be made there too.
        FrameMarginsInset(font / 2, FRAME_MARGINS_TOP, &margins);
        GmTipPlacePair(GmTipChild(obj, GM_TIP_ITEM_TITLE2), GmTipChild(obj, GM_TIP_ITEM_TEXT2),
                       &margins);
    } else if (obj.m_kind == GMTIP_STACK) {
        FrameMarginsInset(font, FRAME_MARGINS_TOP, &margins);
        FramePlace(GmTipChild(obj, GM_TIP_ITEM_TEXT2),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT,
                   &margins);
    }
}

// The size of a title over its text within the limits (the width at most
// 400, whatever the caller allows).
FramePoint GmTipMeasurePair(uint32_t title, uint32_t text, FramePoint limits)
{
    const float width = std::min(limits.x, GM_TIP_ITEM_MAX_WIDTH);
    const FramePoint titleSize = FrameMeasure(title, FramePoint{width, limits.y});
    // The description gets just the height the title leaves; the lower bound keeps that from going
    // negative when the title alone exceeds the limit.
    const FramePoint textSize =
        FrameMeasure(text, FramePoint{width, std::max(0.0f, limits.y - titleSize.y)});
    FramePoint size;
    size.x = std::min(std::max(titleSize.x, textSize.x), width);
    // A title of 20 over a description of 60 gives 20 + 5 + 60 = 85; a description without height
    // adds no gap.
    size.y = titleSize.y + (textSize.y > 0 ? GM_TIP_ITEM_GAP : 0) + textSize.y;
    size.y = std::min(size.y, limits.y);
    return size;
}

FramePoint GmTipMeasure(const CGmTipItem& obj, const FrameMeasureRec& rec)
{
    const FramePoint limits = {rec.maxWidth, rec.maxHeight};
    FramePoint size = GmTipMeasurePair(GmTipChild(obj, GM_TIP_ITEM_TITLE),
                                       GmTipChild(obj, GM_TIP_ITEM_TEXT), limits);
    const float font = FrameGetFontHeight(obj.m_frameId);
    const float width = std::min(limits.x, GM_TIP_ITEM_MAX_WIDTH);
    if (obj.m_kind == GMTIP_COMPARE) {
        // With a limit of 300, a first pair of 85 and a font height of 16, the second pair may
        // take 300 - 85 - 8 = 207. If it measures 70, the total is 85 + 8 + 70 = 163.
        const float left = std::max(0.0f, limits.y - size.y - font / 2);
        const FramePoint second =
            GmTipMeasurePair(GmTipChild(obj, GM_TIP_ITEM_TITLE2),
                             GmTipChild(obj, GM_TIP_ITEM_TEXT2), FramePoint{limits.x, left});
        size.x = std::max(size.x, second.x);
        size.y = std::min(size.y + font / 2 + second.y, limits.y);
    } else if (obj.m_kind == GMTIP_STACK) {
        const float left = std::max(0.0f, limits.y - size.y - font);
        const FramePoint line =
            FrameMeasure(GmTipChild(obj, GM_TIP_ITEM_TEXT2), FramePoint{width, left});
        // The line is measured directly and not through GmTipMeasurePair, so its width has to be
        // capped here.
        size.x = std::max(size.x, std::min(line.x, width));
        size.y = std::min(size.y + font + line.y, limits.y);
    }
    return size;
}

void CGmTipItem::OnSize(void* msg)
{
    GmTipLayout(*this, FrameRectChangedSize(msg));
}

void CGmTipItem::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, GmTipMeasure(*this, *static_cast<const FrameMeasureRec*>(msg)));
    // The size has been answered above, so the message is held back from the base procedure.
    KeepFromBase();
}

void CGmTipItem::OnItemChanged(uint32_t item)
{
    // The window procedure passes 0 for a message without data, and no item is refreshed then.
    if (!item)
        return;
    // The second item is tested on its own because a change to it leaves the first pair as it is.
    // A change to the first item refills both pairs through GmTipFill.
    if (m_kind == GMTIP_COMPARE && item == m_item2)
        GmTipFillItem(*this, m_item2, 0, GM_TIP_ITEM_TITLE2, GM_TIP_ITEM_TEXT2);
    // In modes 1 and 2 m_item is no item id, and an equal number would be a chance match, so those
    // tips are left alone.
    if (item == m_item && !(m_kind == GMTIP_INFO && m_mode != 0))
        GmTipFill(*this);
}

// Each kind and mode gets its own procedure, bound to its own object type. The base query and the
// item change are handled here; the rest, creation, sizing and measuring included, goes through
// UiCtlBoundProc to the object's methods.
template <EGmTipKind Kind, uint32_t Mode>
int32_t GmTipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlTipProc);
        case ITEM_UI_MSG_ITEM_CHANGED:
            // The object was made as a CGmTipItemOf, which adds no state, so reaching it as the
            // common base is enough.
            UiCtlInstanceOf<CGmTipItem>(hdr)->OnItemChanged(msg ? *static_cast<const uint32_t*>(msg)
                                                                : 0);
            return 0;
        default:
            return UiCtlBoundProc<CGmTipItemOf<Kind, Mode>>(hdr, msg, out);
    }
}

} // namespace

// The procedure chosen for the frame decides how its create parameter is read; this one takes a
// bare id where the others need a record.
int32_t GmTipItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc<GMTIP_ELEMENT, 0>(hdr, msg, out);
}

int32_t GmTipItemInfoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc<GMTIP_INFO, 0>(hdr, msg, out);
}

int32_t GmTipItemInfoPvpProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc<GMTIP_INFO, 1>(hdr, msg, out);
}

int32_t GmTipItemInfoUnlockProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc<GMTIP_INFO, 2>(hdr, msg, out);
}

// Both ids in the record must be nonzero, as each is filled through GmTipFillItem.
int32_t GmTipItemCompareProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc<GMTIP_COMPARE, 0>(hdr, msg, out);
}

int32_t GmTipItemValueProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc<GMTIP_VALUE, 0>(hdr, msg, out);
}

int32_t GmTipItemStackProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc<GMTIP_STACK, 0>(hdr, msg, out);
}

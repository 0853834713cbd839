// Item tooltips: a title and a description (and for comparisons a second
// pair, for stacks a stack line) filled from the item client's texts and
// laid out at most 400 pixels wide.
#include "game/ui/game/gmtipitem.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/account/accountunlock.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemclinames.h"
#include "game/ui/controls/uictldlg.h"

#include <algorithm>

namespace {

// Runs item tooltips through one shared frame procedure, GmTipProc, which the thin public
// procedures call with a fixed kind and mode. Creation copies the caller's record into a
// GmTipItemObj hung on the frame, makes the text children and fills them. Measuring and layout
// later find those children by code and must use the same gaps, or the frame would not fit its
// texts. When an item changes, the texts are filled again from the ids kept in the object.
// Messages the procedure does not finish go on to the base procedure.
const uint32_t GMTIPITEM_CHILD_STYLES = 768;
const int32_t GMTIPITEM_TITLE_STYLE = 7;
const uint32_t GMTIPITEM_TEXT_EMPTY = 1;
const uint32_t GMTIPITEM_UI_ITEM_CHANGED = 0x10000104;

// The kind decides which create record GmTipCreate reads, which children exist and how they are
// measured and placed, so a new kind needs a case in each of these steps.
enum EGmTipKind
{
    GMTIP_ELEMENT,
    // Covers items, PvP items and unlocks; the mode tells which lookup the id belongs to.
    GMTIP_INFO,
    GMTIP_COMPARE,
    GMTIP_VALUE,
    GMTIP_STACK,
};

// State of one tooltip, from the frame's create message to its destroy message. Fields that a
// kind's record does not supply stay 0.
struct GmTipItemObj
{
    uint32_t frame = 0;
    EGmTipKind kind = GMTIP_ELEMENT;
    uint32_t item = 0; // the element, item, PvP item kind or unlock
    uint32_t item2 = 0;
    uint32_t value = 0;
    // Divisor in GmTipFillStackLine, so it must not be 0 for a stack tooltip.
    uint32_t stackSize = 0;
    uint32_t flags = 0;
    // Read only for GMTIP_INFO: 1 is a PvP item, 2 an unlock, anything else an ordinary item.
    uint32_t mode = 0;
};

uint32_t GmTipChild(const GmTipItemObj& obj, uint32_t code)
{
    return FrameGetChild(obj.frame, code);
}

// A null or empty string is replaced by a coded text id, 0 for the title and 1 for the body, so a
// refill still overwrites what an earlier fill left in the child.
void GmTipSetTexts(const GmTipItemObj& obj, uint32_t titleCode, uint32_t textCode,
                   const char16_t* title, const char16_t* text)
{
    CtlTextMlSetCoded(GmTipChild(obj, titleCode), title && *title ? title : TextEncodeId(0));
    CtlTextMlSetCoded(GmTipChild(obj, textCode),
                      text && *text ? text : TextEncodeId(GMTIPITEM_TEXT_EMPTY));
}

// The value is 0 except for GMTIP_VALUE. Both strings start as null, so a lookup that sets neither
// ends in the fallbacks of GmTipSetTexts.
void GmTipFillItem(const GmTipItemObj& obj, uint32_t item, uint32_t value, uint32_t titleCode,
                   uint32_t textCode)
{
    ASSERT_MSG(item, "itemId");
    const char16_t* title = nullptr;
    const char16_t* text = nullptr;
    ItemCliGetDescription(item, obj.flags, 0, value, &title, &text);
    GmTipSetTexts(obj, titleCode, textCode, title, text);
}

// Counts full stacks by whole division and drops the rest: 620 items at a stack size of 250 give
// 2, and the line shows 2 and 250. With 100 items the result is 0, and the shorter line names only
// the stack size.
void GmTipFillStackLine(const GmTipItemObj& obj)
{
    const uint32_t quantity = ItemCliGetQuantity(obj.item);
    const uint32_t stacks = quantity / obj.stackSize;
    const char16_t* name = ItemCliGetName(obj.item, obj.flags, 0);
    // The name is passed on as a coded parameter, so a missing one is replaced by a coded id too.
    if (!name || !*name)
        name = TextEncodeId(0);
    const char16_t* line =
        stacks >= 1
            ? TextEncode(GM_TIP_ITEM_TEXT_STACKS, TEXT_PARAM_CODED_1, name, TEXT_PARAM_NUMBER_1,
                         stacks, TEXT_PARAM_NUMBER_2, obj.stackSize, TEXT_PARAM_END)
            : TextEncode(GM_TIP_ITEM_TEXT_STACK, TEXT_PARAM_CODED_1, name, TEXT_PARAM_NUMBER_1,
                         obj.stackSize, TEXT_PARAM_END);
    CtlTextMlSetCoded(GmTipChild(obj, GM_TIP_ITEM_TEXT2), line);
}

// Reads nothing but the stored object, so it can run at creation and again whenever the item
// changes.
void GmTipFill(const GmTipItemObj& obj)
{
    const char16_t* title = nullptr;
    const char16_t* text = nullptr;
    switch (obj.kind) {
        case GMTIP_ELEMENT: {
            // The bound is checked before the table is read; an element out of range gets no row
            // and falls back to the first text below.
            const ConstItemElement* row =
                obj.item < ITEM_ELEMENTS ? ConstItemGetElement(obj.item) : nullptr;
            // The lowest bit of the row's kind picks one of two neighbouring texts: kind 3 gives
            // base + 1, kind 2 gives the base itself.
            GmTipSetTexts(obj, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT, ItemCliGetElementName(obj.item),
                          TextEncodeId(GM_TIP_ITEM_TEXT_ELEMENT_BASE + (row ? row->kind & 1 : 0)));
            break;
        }
        case GMTIP_INFO:
            if (obj.mode == 1) {
                ItemCliPvpItemGetName(obj.item, obj.flags, &title, &text);
                GmTipSetTexts(obj, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT, title, text);
            } else if (obj.mode == 2) {
                AccountCliUnlockGetName(obj.item, obj.flags, &title, &text);
                GmTipSetTexts(obj, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT, title, text);
            } else {
                GmTipFillItem(obj, obj.item, 0, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT);
            }
            break;
        case GMTIP_COMPARE:
            GmTipFillItem(obj, obj.item, 0, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT);
            GmTipFillItem(obj, obj.item2, 0, GM_TIP_ITEM_TITLE2, GM_TIP_ITEM_TEXT2);
            break;
        case GMTIP_VALUE:
            GmTipFillItem(obj, obj.item, obj.value, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT);
            break;
        case GMTIP_STACK:
            GmTipFillItem(obj, obj.item, 0, GM_TIP_ITEM_TITLE, GM_TIP_ITEM_TEXT);
            GmTipFillStackLine(obj);
            break;
    }
}

uint32_t GmTipCreateText(uint32_t frame, uint32_t code, const char16_t* name, bool title)
{
    const uint32_t child =
        FrameCreate(frame, GMTIPITEM_CHILD_STYLES, code, CtlTextMlProc, nullptr, name);
    FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
    if (title)
        FrameSetTextStyle(child, GMTIPITEM_TITLE_STYLE);
    return child;
}

// Attaches the object to the frame, copies the parameters into it, creates the children and fills
// them, in that order. The object is attached first so that a message reaching the frame during
// the later steps finds it.
void GmTipCreate(const FrameMsgHdr* hdr, void* msg, EGmTipKind kind, uint32_t mode)
{
    // An object already attached would be overwritten here and lost.
    ASSERT_MSG(hdr->param && !*hdr->param, "!obj");
    auto* obj = MEM_NEW(GmTipItemObj);
    *hdr->param = obj;
    obj->frame = hdr->frameId;
    obj->kind = kind;
    obj->mode = mode;
    // The first word of the message is the create parameter. Without a message it is null, which
    // the element kind reads as element 0 and the other kinds assert against.
    const void* param = msg ? *static_cast<void* const*>(msg) : nullptr;
    switch (kind) {
        case GMTIP_ELEMENT:
            // The number travels in the pointer value itself, so null is a valid parameter here
            // and nothing is dereferenced.
            obj->item = uint32_t(uintptr_t(param));
            break;
        // The fields are copied and the record is not read again after creation.
        case GMTIP_INFO: {
            ASSERT_MSG(param, "msg.createParam");
            const auto* rec = static_cast<const GmTipItemInfo*>(param);
            obj->item = rec->item;
            obj->flags = rec->flags;
            break;
        }
        case GMTIP_COMPARE: {
            ASSERT_MSG(param, "msg.createParam");
            const auto* rec = static_cast<const GmTipItemCompare*>(param);
            obj->item = rec->item;
            obj->item2 = rec->item2;
            obj->flags = rec->flags;
            break;
        }
        case GMTIP_VALUE: {
            ASSERT_MSG(param, "msg.createParam");
            const auto* rec = static_cast<const GmTipItemValue*>(param);
            obj->item = rec->item;
            obj->value = rec->value;
            obj->flags = rec->flags;
            break;
        }
        case GMTIP_STACK: {
            ASSERT_MSG(param, "msg.createParam");
            const auto* rec = static_cast<const GmTipItemStack*>(param);
            // Checked here because the stack line divides by it on each fill.
            ASSERT_MSG(rec->stackSize, "m_stackSize");
            obj->item = rec->item;
            obj->stackSize = rec->stackSize;
            obj->flags = rec->flags;
            break;
        }
    }
    const uint32_t frame = hdr->frameId;
    GmTipCreateText(frame, GM_TIP_ITEM_TITLE, u"Title", true);
    GmTipCreateText(frame, GM_TIP_ITEM_TEXT, u"Text", false);
    // A comparison needs a whole second pair; a stack reuses only the second text's code for its
    // line, without a title.
    if (kind == GMTIP_COMPARE) {
        GmTipCreateText(frame, GM_TIP_ITEM_TITLE2, u"Title2", true);
        GmTipCreateText(frame, GM_TIP_ITEM_TEXT2, u"Text2", false);
    } else if (kind == GMTIP_STACK) {
        GmTipCreateText(frame, GM_TIP_ITEM_TEXT2, u"Stack", false);
    }
    // An element tooltip holds an element number, not an item id, so item changes do not concern
    // it.
    if (kind != GMTIP_ELEMENT)
        FrameRegisterMessage(frame, GMTIPITEM_UI_ITEM_CHANGED);
    // Must come last: filling looks the children up by code and uses the fields copied above.
    GmTipFill(*obj);
}

// Places a title and its text from the top of the margins down.
void GmTipPlacePair(uint32_t title, uint32_t text, FrameRect* margins)
{
    // Consuming the height moves the top margin below what was placed, so the next placement
    // starts beneath it.
    const uint32_t flags =
        FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT;
    FramePlace(title, flags, margins);
    FrameMarginsInset(GM_TIP_ITEM_GAP, FRAME_MARGINS_TOP, margins);
    FramePlace(text, flags, margins);
}

// The rect holds the width and height. Half a font height separates compared pairs and a full one
// precedes the stack line; GmTipMeasure adds the same distances, so change both together.
void GmTipLayout(const GmTipItemObj& obj, const float* rect)
{
    FrameRect margins = {0, 0, rect[0], rect[1]};
    GmTipPlacePair(GmTipChild(obj, GM_TIP_ITEM_TITLE), GmTipChild(obj, GM_TIP_ITEM_TEXT), &margins);
    const float font = FrameGetFontHeight(obj.frame);
    if (obj.kind == GMTIP_COMPARE) {
        FrameMarginsInset(font / 2, FRAME_MARGINS_TOP, &margins);
        GmTipPlacePair(GmTipChild(obj, GM_TIP_ITEM_TITLE2), GmTipChild(obj, GM_TIP_ITEM_TEXT2),
                       &margins);
    } else if (obj.kind == GMTIP_STACK) {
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
    // The text may use only the height the title leaves, held at 0 so that a tall title does not
    // produce a negative limit.
    const FramePoint textSize =
        FrameMeasure(text, FramePoint{width, std::max(0.0f, limits.y - titleSize.y)});
    FramePoint size;
    size.x = std::min(std::max(titleSize.x, textSize.x), width);
    // The gap counts only when there is text: a title 20 high with an empty body measures 20.
    size.y = titleSize.y + (textSize.y > 0 ? GM_TIP_ITEM_GAP : 0) + textSize.y;
    size.y = std::min(size.y, limits.y);
    return size;
}

// Measures the first pair, then gives the second part the height that remains. Widths combine by
// the larger one, heights by adding, and the total is cut to the caller's limit.
void GmTipMeasure(const GmTipItemObj& obj, const FrameMeasureRec& rec)
{
    const FramePoint limits = {rec.maxWidth, rec.maxHeight};
    FramePoint size = GmTipMeasurePair(GmTipChild(obj, GM_TIP_ITEM_TITLE),
                                       GmTipChild(obj, GM_TIP_ITEM_TEXT), limits);
    const float font = FrameGetFontHeight(obj.frame);
    const float width = std::min(limits.x, GM_TIP_ITEM_MAX_WIDTH);
    if (obj.kind == GMTIP_COMPARE) {
        // With a limit of 300, a first pair 100 high and a font height of 16, the second pair may
        // use 300 - 100 - 8 = 192.
        const float left = std::max(0.0f, limits.y - size.y - font / 2);
        const FramePoint second =
            GmTipMeasurePair(GmTipChild(obj, GM_TIP_ITEM_TITLE2),
                             GmTipChild(obj, GM_TIP_ITEM_TEXT2), FramePoint{limits.x, left});
        size.x = std::max(size.x, second.x);
        size.y = std::min(size.y + font / 2 + second.y, limits.y);
    } else if (obj.kind == GMTIP_STACK) {
        const float left = std::max(0.0f, limits.y - size.y - font);
        const FramePoint line =
            FrameMeasure(GmTipChild(obj, GM_TIP_ITEM_TEXT2), FramePoint{width, left});
        // The stack line is measured directly and not through GmTipMeasurePair, so its width is
        // capped here.
        size.x = std::max(size.x, std::min(line.x, width));
        size.y = std::min(size.y + font + line.y, limits.y);
    }
    *rec.size = size;
}

// Cases that break also reach the base procedure, while those that return 0 keep the message from
// it.
int32_t GmTipProc(const FrameMsgHdr* hdr, void* msg, void* out, EGmTipKind kind, uint32_t mode)
{
    // Null before creation and after destruction, so the cases below test it before use.
    auto* obj = hdr->param ? static_cast<GmTipItemObj*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = UiCtlTipProc;
            return 0;
        case FRAME_MSG_CREATE:
            GmTipCreate(hdr, msg, kind, mode);
            break;
        case FRAME_MSG_DESTROY:
            if (obj) {
                *hdr->param = nullptr;
                // The frame's slot is cleared first, so the base procedure, which still gets this
                // message, finds no dangling pointer.
                MEM_DELETE(obj);
            }
            break;
        case FRAME_MSG_RECT_CHANGED:
            if (obj)
                GmTipLayout(*obj, static_cast<const float*>(msg));
            break;
        case FRAME_MSG_MEASURE:
            if (obj) {
                GmTipMeasure(*obj, *static_cast<const FrameMeasureRec*>(msg));
                return 0;
            }
            break;
        // The message points to the changed item's id; 0 or no message is ignored.
        case GMTIPITEM_UI_ITEM_CHANGED: {
            const uint32_t item = msg ? *static_cast<const uint32_t*>(msg) : 0;
            if (!obj || !item)
                return 0;
            // Only the second pair is refilled here; a match with the first item below refills
            // everything.
            if (obj->kind == GMTIP_COMPARE && item == obj->item2)
                GmTipFillItem(*obj, obj->item2, 0, GM_TIP_ITEM_TITLE2, GM_TIP_ITEM_TEXT2);
            // In modes 1 and 2 the id is not an item id, so an equal number would match only by
            // chance.
            if (item == obj->item && !(obj->kind == GMTIP_INFO && obj->mode != 0))
                GmTipFill(*obj);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

// The create parameter is the element number itself, not a record.
int32_t GmTipItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc(hdr, msg, out, GMTIP_ELEMENT, 0);
}

int32_t GmTipItemInfoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc(hdr, msg, out, GMTIP_INFO, 0);
}

// Takes the same record as GmTipItemInfoProc, but its item field is looked up as a PvP item.
int32_t GmTipItemInfoPvpProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc(hdr, msg, out, GMTIP_INFO, 1);
}

// Takes the same record again, with the item field looked up as an unlock.
int32_t GmTipItemInfoUnlockProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc(hdr, msg, out, GMTIP_INFO, 2);
}

int32_t GmTipItemCompareProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc(hdr, msg, out, GMTIP_COMPARE, 0);
}

int32_t GmTipItemValueProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc(hdr, msg, out, GMTIP_VALUE, 0);
}

// The record's stack size must not be 0.
int32_t GmTipItemStackProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GmTipProc(hdr, msg, out, GMTIP_STACK, 0);
}

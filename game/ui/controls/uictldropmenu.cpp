// Drop menus and their default entry.
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlbtn.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiservices.h"

namespace IUiCtlDropMenu {

// Runs a button that opens a popup list, and draws the default entry of that list. MenuProc
// creates the button; when the button reports itself checked, Pressed creates the list and
// notifies the menu's parent, which then adds entries by message while the list is open. A click
// on an entry travels up through the list to Notified, which reads the entry's value, closes the
// list and then reports the choice. Two flags tell closings apart: s_closing marks those the menu
// makes itself, and the button's user data marks a list that has just closed by itself.
const uint32_t BUTTON_STYLES = FRAME_STYLE_FILL_PARENT | CTLBTN_STYLE_CHECKBOX;
const uint32_t LIST_STYLES =
    CTLFRAMELIST_STYLE_FIT_WIDTH | FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_POPUP;
const uint32_t LIST_ANCHOR = 0x12;
// 0x1000: a control style bit the icon procedures leave alone.
const uint32_t ICON_STYLES = 0x1000 | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t TEXT_STYLES =
    CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER | FRAME_STYLE_PARENT_UPDATE;
const uint32_t TEXT_FONT = GR_FONT_SOFT_SHADOW;
const uint32_t ENTRY_CHILD_ICON = 0;
const uint32_t ENTRY_CHILD_TEXT = 1;
// Sent by an entry to the list, which wraps it in its own item notification. It has the same
// number as UI_CTL_DROP_MENU_NOTIFY_OPENED, but that one goes from the menu to its parent, so the
// two do not meet. An entry with its own procedure must send this number to be choosable.
const uint32_t ENTRY_CLICKED = 6;
const uint32_t ICON_MSG_HOT = 70;

// Set while the menu closes its list itself, which is no closing by a lost
// focus.
bool s_closing;

uint32_t Button(uint32_t menuId)
{
    return FrameGetChild(menuId, UI_CTL_DROP_MENU_CHILD_BUTTON);
}

uint32_t List(uint32_t menuId)
{
    return FrameGetChild(menuId, UI_CTL_DROP_MENU_CHILD_LIST);
}

uint32_t OpenList(uint32_t menuId)
{
    // Entries can be added just while the list is up, so a missing list here is an error of the
    // caller.
    const uint32_t list = List(menuId);
    ASSERT_MSG(list, "list");
    return list;
}

// Closes the list, if open, and lets the button up.
void CloseList(uint32_t menuId)
{
    // The flag is raised around FrameDestroy alone, so a destroyed notification sent from inside
    // that call is passed over by Notified instead of being taken for a lost focus.
    if (const uint32_t list = List(menuId)) {
        s_closing = true;
        FrameDestroy(list);
        s_closing = false;
    }
    // Letting the button up comes after the list is gone: an unchecked notification leads back
    // into CloseList, which then has no list left to destroy.
    if (const uint32_t button = Button(menuId); button && CtlBtnGetChecked(button))
        CtlBtnSetChecked(button, false);
}

void Pressed(uint32_t menuId)
{
    const uint32_t button = Button(menuId);
    // Notified sets the 1 and the next FRAME_MSG_UPDATE clears it. Without this test, pressing the
    // button to close the list would open it again at once.
    if (FrameGetUserData(button) == 1) {
        // The press that closed the list by taking its focus.
        CtlBtnSetChecked(button, false);
        return;
    }
    ASSERT_MSG(!List(menuId), "!list");
    // The list is created as a child of the menu under its own child code, which is how Notified
    // tells its notifications from the button's.
    const uint32_t list = FrameCreate(menuId, LIST_STYLES, UI_CTL_DROP_MENU_CHILD_LIST,
                                      CtlFrameListProc, nullptr, nullptr);
    FrameSubclass(list, UiCtlTipProc, 0);
    FrameSetAnchor(list, FramePoint{0, 0}, FramePoint{0, 0}, LIST_ANCHOR);
    // Must come last: the parent adds its entries in answer to this, and AddEntry asserts that the
    // list exists.
    FrameNotifyParent(menuId, UI_CTL_DROP_MENU_NOTIFY_OPENED, 0, 0);
}

void Notified(uint32_t menuId, const FrameNotifyRec* rec)
{
    if (rec->childCode == UI_CTL_DROP_MENU_CHILD_BUTTON) {
        if (rec->notifyId == CTLBTN_NOTIFY_CHECKED)
            Pressed(menuId);
        else if (rec->notifyId == CTLBTN_NOTIFY_UNCHECKED)
            CloseList(menuId);
        return;
    }
    if (rec->childCode != UI_CTL_DROP_MENU_CHILD_LIST)
        return;
    // Sequence when the button is pressed over an open list: the list loses focus and is
    // destroyed, the flag becomes 1 and the button is unchecked; the same press then checks the
    // button, and Pressed sees the 1, unchecks it and opens nothing. After the next update the
    // flag is 0 and a press opens the list again.
    if (rec->notifyId == FRAME_NOTIFY_DESTROYED && !s_closing) {
        // The list closed itself: the press that took its focus must not
        // open it again before the next frame.
        const uint32_t button = Button(menuId);
        FrameSetUserData(button, 1);
        FrameRegisterMessage(menuId, FRAME_MSG_UPDATE);
        CtlBtnSetChecked(button, false);
    } else if (rec->notifyId == CTLFRAMELIST_NOTIFY_ITEM) {
        const FrameNotifyRec* item = CtlFrameListItemNotify(*rec);
        if (!item || item->notifyId != ENTRY_CLICKED)
            return;
        // Read before CloseList, which destroys the list and its entries with it; the item record
        // must not be used after that call either.
        const uint32_t value = FrameGetUserData(item->childId);
        CloseList(menuId);
        // Sent after the list is closed, so the parent may act on the choice without an open popup
        // in the way.
        FrameNotifyParent(menuId, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, value, 0);
    }
}

void AddEntry(uint32_t menuId, const UiCtlDropMenuEntry* entry, bool enabled)
{
    ASSERT_MSG(entry, "entry");
    // The address of the caller's create record is handed on; EntryProc reads it while handling
    // FRAME_MSG_CREATE.
    const uint32_t item = CtlFrameListAddItem(
        OpenList(menuId), 0, 0, entry->create.proc ? entry->create.proc : UiCtlDropMenuEntryProc,
        const_cast<UiCtlDropMenuEntryCreate*>(&entry->create));
    // The entry's user data is where Notified finds the value, so an entry procedure of the
    // caller's own must not use that slot for something else.
    FrameSetUserData(item, entry->value);
    if (!enabled)
        FrameEnable(item, 0);
}

int32_t MenuProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The message points to the create parameter, which is itself a pointer, hence the
            // double step. A null message ends in the assertion below.
            const auto* create = msg ? *static_cast<UiCtlDropMenuCreate* const*>(msg) : nullptr;
            ASSERT_MSG(create, "createParam");
            FrameCreate(frameId, BUTTON_STYLES, UI_CTL_DROP_MENU_CHILD_BUTTON, create->buttonProc,
                        create->buttonCreateParam, nullptr);
            return 0;
        }
        case FRAME_MSG_ENABLE: {
            // The state travels in the pointer value itself; msg must not be dereferenced here.
            const uint32_t enable = uint32_t(uintptr_t(msg));
            // A disabled menu must not keep an open list whose entries could still be chosen.
            if (!enable)
                CloseList(frameId);
            if (const uint32_t button = Button(frameId))
                FrameEnable(button, enable);
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            Notified(frameId, static_cast<const FrameNotifyRec*>(msg));
            return 0;
        // The menu is as large as its button; the popup list adds nothing to the measure.
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            FrameAnswerMeasure(
                msg, FrameMeasure(Button(frameId), FramePoint{rec->maxWidth, rec->maxHeight}));
            return 0;
        }
        case FRAME_MSG_UPDATE:
            // Ends the one-frame block set in Notified, then unregisters, so this runs once for
            // each list that closed by itself.
            FrameSetUserData(Button(frameId), 0);
            FrameUnregisterMessage(frameId, FRAME_MSG_UPDATE);
            return 0;
        case UI_CTL_DROP_MENU_MSG_ADD:
        case UI_CTL_DROP_MENU_MSG_ADD_DISABLED:
            AddEntry(frameId, static_cast<const UiCtlDropMenuEntry*>(msg),
                     hdr->msgId == UI_CTL_DROP_MENU_MSG_ADD);
            return 0;
        case UI_CTL_DROP_MENU_MSG_ADD_ITEM: {
            // Here out carries input: the address of a procedure. A null address and a null
            // procedure both give the divider.
            const FrameProc proc = out ? *static_cast<const FrameProc*>(out) : nullptr;
            CtlFrameListAddItem(OpenList(frameId), 0, 1, proc ? proc : UiCtlDividerProc, nullptr);
            return 0;
        }
        case UI_CTL_DROP_MENU_MSG_GET_BUTTON:
            ASSERT_MSG(out, "out");
            *static_cast<uint32_t*>(out) = Button(frameId);
            return 0;
        case UI_CTL_DROP_MENU_MSG_REFILL:
            // A closed list needs nothing, as it is filled on opening. The open one is emptied and
            // reported open, so the parent's usual filling code runs again. That code must not
            // itself ask for a refill, since the list is still open and the two would call each
            // other without end.
            if (const uint32_t list = List(frameId)) {
                CtlFrameListClear(list);
                FrameNotifyParent(frameId, UI_CTL_DROP_MENU_NOTIFY_OPENED, 0, 0);
            }
            return 0;
        case UI_CTL_DROP_MENU_MSG_SET_BUTTON:
            FrameSendMessage(Button(frameId), CTLBTN_MSG_SET_CHECKED, msg, nullptr);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Default entry

bool Hot(uint32_t frameId)
{
    // Both are needed, so a disabled entry does not light up under the mouse.
    return FrameIsEnabled(frameId) && FrameHasMouseFocus(frameId);
}

void UpdateColors(uint32_t frameId)
{
    const bool hot = Hot(frameId);
    // Either child may be missing, as the icon and text are optional.
    if (const uint32_t text = FrameGetChild(frameId, ENTRY_CHILD_TEXT))
        CtlTextSetColor(text, !FrameIsEnabled(frameId) ? UI_COLOR_DIM
                              : hot                    ? UI_COLOR_LABEL
                                                       : UI_COLOR_TEXT);
    if (const uint32_t icon = FrameGetChild(frameId, ENTRY_CHILD_ICON))
        FrameSendMessage(icon, ICON_MSG_HOT, reinterpret_cast<void*>(uintptr_t(hot ? 1 : 0)),
                         nullptr);
    // The highlight is painted on FRAME_MSG_CONTENT_BUILT from the same hot state, so the content
    // has to be rebuilt for a change to show.
    FrameInvalidateContent(frameId);
}

// Lays out (or, with `occupied`, measures) the icon and the text line.
void LayOut(uint32_t frameId, FrameRect margins, FramePoint* occupied)
{
    const uint32_t icon = FrameGetChild(frameId, ENTRY_CHILD_ICON);
    const uint32_t text = FrameGetChild(frameId, ENTRY_CHILD_TEXT);
    const uint32_t sides = FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT;
    // Measuring repeats the insets of the placing below in the same order; a change to one must be
    // made in the other, or the entry gets a size that does not fit its content.
    if (occupied) {
        FrameMarginsInsetMeasure(2, sides, &margins, occupied);
        if (icon)
            FrameMeasurePlace(icon, 0x86, &margins, occupied);
        FrameMarginsInsetMeasure(4, FRAME_MARGINS_LEFT, &margins, occupied);
        if (text)
            FrameMeasurePlace(text, 0x86, &margins, occupied);
        return;
    }
    // For a width of 0 to 100, the insets leave 2 to 98 and then 6 to 98, so a text without an
    // icon starts at 6.
    FrameMarginsInset(2, sides, &margins);
    if (icon)
        FramePlace(icon, 0x86, &margins);
    FrameMarginsInset(4, FRAME_MARGINS_LEFT, &margins);
    if (text)
        FramePlace(text, 0x60, &margins);
}

int32_t EntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const auto* create =
                msg ? *static_cast<UiCtlDropMenuEntryCreate* const*>(msg) : nullptr;
            ASSERT_MSG(create, "createParam");
            FrameSetMouseFlags(frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
            if (create->iconProc)
                FrameCreate(frameId, ICON_STYLES, ENTRY_CHILD_ICON, create->iconProc,
                            create->iconCreateParam, nullptr);
            if (create->codedText) {
                const uint32_t text =
                    FrameCreate(frameId, TEXT_STYLES, ENTRY_CHILD_TEXT, CtlTextProc,
                                const_cast<char16_t*>(create->codedText), nullptr);
                CtlTextSetFlags(text, TEXT_FONT);
            }
            // Comes after the children are created, since it colours just those that exist.
            UpdateColors(frameId);
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            // Bit 0 stands for layer 0, the layer the highlight is drawn on; if that layer is
            // still valid nothing is redrawn.
            if (rec->invalidLayers & 1)
                UiArtDrawHighlight(frameId, rec->clientRect, 0, false, Hot(frameId), nullptr);
            return 0;
        }
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_FOCUS:
            UpdateColors(frameId);
            return 0;
        case FRAME_MSG_GET_MARGINS:
            UiCtlSetBorder(out, 0, 2, 0, 2);
            return 0;
        case FRAME_MSG_BUTTON_UP:
            // The click counts on release, and just if the mouse is still on the entry, so
            // dragging off it cancels. The press itself is not tracked here.
            if (static_cast<const FrameMouseRec*>(msg)->button == 0 && FrameHasMouseFocus(frameId))
                FrameNotifyParent(frameId, ENTRY_CLICKED, 0, 0);
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            LayOut(frameId, FrameRectChangedClient(msg), nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            FramePoint occupied{0, 0};
            LayOut(frameId, FrameRect{0, 0, rec->maxWidth, rec->maxHeight}, &occupied);
            FrameAnswerMeasure(msg, occupied);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace IUiCtlDropMenu

int32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlDropMenu::MenuProc(hdr, msg, out);
}

int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlDropMenu::EntryProc(hdr, msg, out);
}

void UiCtlDropMenuAdd(uint32_t menuId, const UiCtlDropMenuEntry& entry, bool enabled)
{
    ASSERT(menuId);
    FrameSendMessage(menuId, enabled ? UI_CTL_DROP_MENU_MSG_ADD : UI_CTL_DROP_MENU_MSG_ADD_DISABLED,
                     const_cast<UiCtlDropMenuEntry*>(&entry), nullptr);
}

void UiCtlDropMenuAddItem(uint32_t menuId, FrameProc proc)
{
    ASSERT(menuId);
    // The address of the parameter is sent in the out slot, where MenuProc reads the procedure.
    FrameSendMessage(menuId, UI_CTL_DROP_MENU_MSG_ADD_ITEM, nullptr, &proc);
}

uint32_t UiCtlDropMenuGetButton(uint32_t menuId)
{
    ASSERT(menuId);
    return FrameAsk<uint32_t>(menuId, UI_CTL_DROP_MENU_MSG_GET_BUTTON);
}

void UiCtlDropMenuRefill(uint32_t menuId)
{
    ASSERT(menuId);
    FrameSendMessage(menuId, UI_CTL_DROP_MENU_MSG_REFILL, nullptr, nullptr);
}

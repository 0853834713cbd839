// The vendor window's item entry and quantity spinner.
//
// An item entry (VnItemProc) is one row of an item list, or the larger
// detail panel, of the vendor pages: the item's image, its name and (detail
// form) its description; it follows changes of the item and of its icon,
// highlights while selected and tells its parent when it is clicked. Pages
// derive their own entries from VnItem (overriding its operations) and bind
// them with VnItemBoundProc<T>, after answering their own messages.
//
// The quantity spinner (VnQuantityProc) keeps an unsigned value between a
// step and a maximum, in multiples of the step, behind a label, an edit box
// and a two-way spinner.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

// Entry frame styles.
const uint32_t VN_ITEM_STYLE_DETAIL = 0x1000; // the detail form
const uint32_t VN_ITEM_STYLE_LAYOUT = 0x2000; // applies "VnItem-Detail" or "VnItem"

// Entry children.
enum : uint32_t
{
    VN_ITEM_CHILD_IMAGE = 0,
    VN_ITEM_CHILD_SELECTION = 1,
    VN_ITEM_CHILD_DESC = 2,
    VN_ITEM_CHILD_NAME = 3,
};

// Entry messages.
enum : uint32_t
{
    VN_ITEM_MSG_UNHIGHLIGHT = 70,
    VN_ITEM_MSG_HIGHLIGHT = 71,
    VN_ITEM_MSG_CLEAR = 72,      // forgets the item; nothing redrawn
    VN_ITEM_MSG_GET_INFO = 73,   // out: uint32_t item id
    VN_ITEM_MSG_GET_ID = 74,     // out: uint32_t item id
    VN_ITEM_MSG_SET_ITEM = 75,   // msg: const uint32_t* item id
    VN_ITEM_MSG_SET_OPTION = 76, // msg: the option word
};
// Notifications to the parent: a left click, a double click.
const uint32_t VN_ITEM_NOTIFY_CLICKED = 7;
const uint32_t VN_ITEM_NOTIFY_DOUBLE_CLICKED = 8;

// Tells the parent of a left click or double click (msg: the FrameMouseRec
// of FRAME_MSG_BUTTON_DOWN); list rows that are no item entries use it too.
void VnItemNotifyClick(uint32_t frameId, const void* msg);

// Name flags of the description builder: with and without an option.
const uint32_t VN_ITEM_SHOW_FLAGS = 0x4D;
const uint32_t VN_ITEM_SHOW_FLAGS_OPTION = 0x4F;

class VnItem : public UiCtlInstance
{
  public:
    // The name flags about to be used (in/out); the base leaves them.
    virtual void GetShowFlags(uint32_t* flags);
    // Rebuilds the texts; derived entries use the flag (1: a new item).
    virtual void Refresh(uint32_t flag);
    // The item tooltip of the list form.
    virtual void AttachTooltip();

    // Builds the entry for the create parameter's item.
    void OnCreate(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnMouseHover(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnMove(void* msg) override;

    // Registers, makes the children and shows the item.
    void Build(const uint32_t* itemId);
    void SetItem(uint32_t itemId);
    void UpdateImageFlags();
    bool IsDetail() const { return m_detail; }

    uint32_t m_itemId = 0;
    uint32_t m_option = 0;

  private:
    bool m_detail = false;
};

// Answers the entry messages and broadcasts (ids from 70) of a bound entry;
// false for every other message.
bool VnItemAnswer(const FrameMsgHdr* hdr, void* msg, void* out);

// The procedure of an entry class derived from VnItem.
template <class T>
int32_t VnItemBoundProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (VnItemAnswer(hdr, msg, out))
        return 0;
    return UiCtlBoundProc<T>(hdr, msg, out);
}
int32_t VnItemProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Quantity spinner.
struct VnQuantityCreate
{
    uint32_t step, max, value;
};
enum : uint32_t
{
    VN_QUANTITY_MSG_GET_VALUE = 70, // out: uint32_t
    VN_QUANTITY_MSG_SET_STEP = 71,  // msg: the step; the value is not re-clamped
    VN_QUANTITY_MSG_SET_MAX = 72,   // msg: the maximum; the value is re-clamped
    VN_QUANTITY_MSG_SET_VALUE = 73, // msg: the value, clamped
};
enum : uint32_t
{
    VN_QUANTITY_CHILD_EDIT = 0,
    VN_QUANTITY_CHILD_SPINNER = 1,
    VN_QUANTITY_CHILD_LABEL = 2,
};
// To the parent, with the new value, when the player changed it.
const uint32_t VN_QUANTITY_NOTIFY_CHANGED = 6;
// The value v brought within step s and maximum m.
uint32_t VnQuantityClamp(uint64_t v, uint32_t s, uint32_t m);
// An edit text as an unsigned decimal number: 0 when it does not start with
// digits; a number too large for 32 bits saturates.
uint64_t VnQuantityParse(const char16_t* text);
int32_t VnQuantityProc(const FrameMsgHdr* hdr, void* msg, void* out);
uint32_t VnQuantityGetValue(uint32_t frameId);

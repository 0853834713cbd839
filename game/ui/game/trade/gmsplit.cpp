// The gold and item split dialogs.
#include "game/ui/game/trade/gmsplit.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclinames.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/hud/gmgoldedit.h"
#include "game/ui/uitext.h"

namespace {

// Lets the player choose part of an item stack or an amount of gold, hands the amount to the
// parent frame and closes. Both dialog procedures first answer the base and size queries through
// one shared helper, then pass other messages to an object bound to the frame. The item dialog
// holds the chosen amount itself: typing, spinner and Max end in GmItemSplitSetValue, which brings
// the edit and the OK button in line. The gold dialog holds no amount and asks its gold edit when
// OK is clicked. Child controls must exist before values are set, because they are looked up by
// child code.
const uint32_t GMSPLIT_TEXT_ITEM_MAX = 962; // {count}
const uint32_t GMSPLIT_TEXT_GOLD_MAX = 963; // {coded gold amount}
// Limits typing only. GmItemSplitSetValue writes its text directly and sizes its buffer for a full
// 32-bit number.
const uint32_t GMSPLIT_EDIT_MAX_CHARS = 7;
const uint32_t GMSPLIT_EDIT_STYLES = CTL_EDIT_STYLE_NUMERIC;
// The spinner reads no style of its own; 0x8000 is kept as it always had it.
const uint32_t GMSPLIT_SPINNER_STYLES = 0x8000;
const uint32_t GMSPLIT_ITEM_OK_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT | CTLBTN_STYLE_WIDTH_4_5;
const uint32_t GMSPLIT_ITEM_MAX_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_WIDTH_4_5;
const uint32_t GMSPLIT_ITEM_CANCEL_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL | CTLBTN_STYLE_WIDTH_4_5;
const uint32_t GMSPLIT_GOLD_MAX_STYLES = UI_CTL_BTN_STYLE_BACKGROUND;
// OK starts disabled because no amount is known yet; CGmGoldSplit::OnNotify enables it once the
// gold edit reports a value other than 0.
const uint32_t GMSPLIT_GOLD_OK_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT | FRAME_STYLE_DISABLED;
const uint32_t GMSPLIT_GOLD_CANCEL_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL;

// The spinner: two small buttons; the upper notifies 7, the lower 6.
const uint32_t GMSPLIT_SPIN_DOWN = 0;
// The code doubles as the direction: the notify case compares childCode with it to choose between
// the two notifications.
const uint32_t GMSPLIT_SPIN_UP = 1;
const uint32_t GMSPLIT_SPIN_MSG_RANGE = 79;
// This has the same number as GM_SPLIT_NOTIFY_DONE, but the two don't meet: this one goes from
// spinner to dialog, the other from dialog to its parent.
const uint32_t GMSPLIT_SPIN_NOTIFY_DOWN = 6;
const uint32_t GMSPLIT_SPIN_NOTIFY_UP = 7;

// Where the children stand when the form file has neither form.
const FrameFormControl s_itemForm[] = {
    {GM_ITEM_SPLIT_TXT_PROMPT, 10, 10, 260, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {GM_ITEM_SPLIT_EDIT_VALUE, 10, 40, 120, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {GM_ITEM_SPLIT_SPINNER, 134, 40, 20, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {GM_ITEM_SPLIT_BTN_MAX, 160, 40, 110, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {GM_ITEM_SPLIT_BTN_OK, 10, 76, 120, 28, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
    {GM_ITEM_SPLIT_BTN_CANCEL, 150, 76, 120, 28, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
};
const FrameFormControl s_goldForm[] = {
    {GM_GOLD_SPLIT_TXT_PROMPT, 10, 10, 260, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {GM_GOLD_SPLIT_GOLD_EDIT, 10, 40, 150, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {GM_GOLD_SPLIT_BTN_MAX, 170, 40, 100, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {GM_GOLD_SPLIT_BTN_OK, 10, 76, 120, 28, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
    {GM_GOLD_SPLIT_BTN_CANCEL, 150, 76, 120, 28, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
};
// Used twice: as the design size of both forms and as the measured size answered in
// GmSplitDialogMessage. The form tables are laid out within it, for example the buttons at 76 with
// height 28 end at 104 of 112.
const GrDims GMSPLIT_DESIGN_SIZE = {280, 112};

// Only drops the const so that a text fits the untyped creation parameter of FrameCreate. The
// pointer stays the same, so the text must live at least through that call.
char16_t* Coded(const char16_t* coded)
{
    return const_cast<char16_t*>(coded);
}

} // namespace

// The spinner of the item dialog and the gold edit.
int32_t GmSplitSpinProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // No object is bound to the spinner: its two buttons are found by child code each time, so it
    // has no state to keep in step.
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t down =
                FrameCreate(frameId, 0, GMSPLIT_SPIN_DOWN, UiCtlBtnProc, nullptr, u"SpinDown");
            const uint32_t up =
                FrameCreate(frameId, 0, GMSPLIT_SPIN_UP, UiCtlBtnProc, nullptr, u"SpinUp");
            CtlBtnSetText(down, u"-");
            CtlBtnSetText(up, u"+");
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // The lower half steps down, the upper half up (y upward).
            const FramePoint size = FrameRectChangedSize(msg);
            // With a height of 24 the halves are 12 each: "-" covers 0 to 12 and "+" covers 12 to
            // 24, counted from the bottom.
            const FramePoint half{size.x, size.y / 2};
            FrameSetRect(FrameGetChild(frameId, GMSPLIT_SPIN_DOWN), FramePoint{0, 0}, half);
            FrameSetRect(FrameGetChild(frameId, GMSPLIT_SPIN_UP), FramePoint{0, half.y}, half);
            break;
        }
        case GMSPLIT_SPIN_MSG_RANGE:
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // A button's click is turned into a notification under the spinner's own child code,
            // so the parent sees one control and not two buttons. Other button notifications end
            // here.
            if (rec->notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(frameId,
                                  rec->childCode == GMSPLIT_SPIN_UP ? GMSPLIT_SPIN_NOTIFY_UP
                                                                    : GMSPLIT_SPIN_NOTIFY_DOWN,
                                  0, 0);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

namespace {

// ---------------------------------------------------------------------------
// Item split

class CGmItemSplit : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;

    // Set once in OnCreate and not 0. The item broadcasts are compared with it.
    uint32_t itemId = 0;
    // The amount OK would report. 0 stands for nothing chosen: the edit is empty and OK is
    // disabled.
    uint32_t value = 1;
    // The stack size last seen. It starts at 0xffffffff so that the first GmItemSplitRefresh finds
    // a difference and labels the Max button.
    uint32_t maxCount = uint32_t(-1);
    // The target is only stored here for the opener, which sets and reads it through messages 71
    // and 70; the dialog does not act on it.
    uint32_t targetBag = 0;
    uint32_t targetSlot = 0;
    bool writing = false; // the dialog itself is writing the edit's text
};

// The one place that changes the amount after construction. It keeps three things in step: the
// stored value, the edit's text and whether OK can be clicked. The children must already exist.
void GmItemSplitSetValue(uint32_t frameId, CGmItemSplit* split, uint32_t value)
{
    split->value = value;
    // The edit shows nothing for 0.
    char16_t text[16] = {};
    if (value)
        StrPrintf(text, 16, u"%u", value);
    const uint32_t edit = FrameGetChild(frameId, GM_ITEM_SPLIT_EDIT_VALUE);
    // The edit is rewritten only if its text differs from the canonical form. Typed "010" is read
    // as 10 and becomes "10", a typed "0" becomes empty, and a typed "10" is left alone.
    char16_t current[16] = {};
    CtlEditGetText(edit, 16, current);
    if (StrCmp(current, text) != 0) {
        // The flag makes GmItemSplitOnEdit ignore a change notification caused by this write;
        // without it the handler would run again inside this call.
        split->writing = true;
        CtlEditSetText(edit, text);
        split->writing = false;
    }
    FrameEnable(FrameGetChild(frameId, GM_ITEM_SPLIT_BTN_OK), value != 0);
}

// Rereads the stack size and follows it with the Max label and, if needed, the amount. It serves
// both the first fill in OnCreate and later item changes.
void GmItemSplitRefresh(uint32_t frameId, CGmItemSplit* split)
{
    const uint32_t quantity = ItemCliGetQuantity(split->itemId);
    if (quantity == split->maxCount)
        return;
    // Stored before the amount is corrected, so the dialog already works with the new limit when
    // the edit is rewritten.
    split->maxCount = quantity;
    CtlBtnSetCoded(
        FrameGetChild(frameId, GM_ITEM_SPLIT_BTN_MAX),
        TextEncode(GMSPLIT_TEXT_ITEM_MAX, TEXT_PARAM_NUMBER_1, quantity, TEXT_PARAM_END));
    // A shrunken stack pulls the amount down with it: 5 chosen and 3 left gives 3, and 0 left
    // empties the edit and disables OK. A grown stack leaves the amount as it is.
    if (split->value > quantity)
        GmItemSplitSetValue(frameId, split, quantity);
}

// Creates the controls without any amount. Max gets no text here because GmItemSplitRefresh labels
// it with the stack size.
void GmItemSplitCreateChildren(uint32_t frameId, const GmItemSplitCreate& param)
{
    FrameCreate(frameId, 0, GM_ITEM_SPLIT_TXT_PROMPT, CtlTextProc, Coded(param.prompt),
                u"TxtPrompt");
    const uint32_t edit = FrameCreate(frameId, GMSPLIT_EDIT_STYLES, GM_ITEM_SPLIT_EDIT_VALUE,
                                      UiCtlEditProc, nullptr, u"EditValue");
    CtlEditSetMaxChars(edit, GMSPLIT_EDIT_MAX_CHARS);
    const uint32_t spinner = FrameCreate(frameId, GMSPLIT_SPINNER_STYLES, GM_ITEM_SPLIT_SPINNER,
                                         GmSplitSpinProc, nullptr, u"Spinner");
    uint32_t range[2] = {0, 1};
    FrameSendMessage(spinner, GMSPLIT_SPIN_MSG_RANGE, range, nullptr);
    FrameCreate(frameId, GMSPLIT_ITEM_OK_STYLES, GM_ITEM_SPLIT_BTN_OK, UiCtlBtnProc,
                Coded(param.okText), u"BtnOk");
    FrameCreate(frameId, GMSPLIT_ITEM_MAX_STYLES, GM_ITEM_SPLIT_BTN_MAX, UiCtlBtnProc, nullptr,
                u"BtnMax");
    FrameCreate(frameId, GMSPLIT_ITEM_CANCEL_STYLES, GM_ITEM_SPLIT_BTN_CANCEL, UiCtlBtnProc,
                Coded(TextEncodeId(UI_TEXT_CANCEL)), u"BtnCancel");
}

// Takes over what the player typed. With a stack of 20 and 2 chosen, "7" gives 7, while "25" or
// "1x" puts 2 back in the edit. An emptied edit reads as 0, which is accepted and disables OK, so
// the player can clear the field and type anew.
void GmItemSplitOnEdit(uint32_t frameId, CGmItemSplit* split)
{
    if (split->writing)
        return;
    uint32_t value = 0;
    const bool read = GmSplitReadEdit(FrameGetChild(frameId, GM_ITEM_SPLIT_EDIT_VALUE), &value);
    // Out-of-range input is refused: the previous value is written again.
    GmItemSplitSetValue(frameId, split, read && value <= split->maxCount ? value : split->value);
}

void GmItemSplitOnNotify(uint32_t frameId, CGmItemSplit* split, const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case GM_ITEM_SPLIT_EDIT_VALUE:
            if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                GmItemSplitOnEdit(frameId, split);
            break;
        case GM_ITEM_SPLIT_SPINNER: {
            // Lets only the two step notifications through, since the step below treats whatever
            // is not "up" as "down".
            if (rec.notifyId != GMSPLIT_SPIN_NOTIFY_UP && rec.notifyId != GMSPLIT_SPIN_NOTIFY_DOWN)
                break;
            const int64_t next =
                int64_t(split->value) + (rec.notifyId == GMSPLIT_SPIN_NOTIFY_UP ? 1 : -1);
            if (next != 0 && next <= int64_t(split->maxCount))
                GmItemSplitSetValue(frameId, split, uint32_t(next));
            break;
        }
        case GM_ITEM_SPLIT_BTN_OK:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && split->value) {
                // The record lies on this stack frame, so the pointer in the notification is good
                // only during the call. A parent that needs it later must copy it.
                GmItemSplitResult result = {split->itemId, split->value};
                FrameNotifyParent(frameId, GM_SPLIT_NOTIFY_DONE, split->value, uintptr_t(&result));
                // The parent may already have destroyed the dialog while handling the
                // notification; the check avoids destroying the frame a second time.
                if (FrameIsValid(frameId))
                    FrameDestroy(frameId);
            }
            break;
        case GM_ITEM_SPLIT_BTN_MAX:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                // Uses the size from the last refresh. Focus then returns to the edit, so the
                // player can go on typing after the click.
                GmItemSplitSetValue(frameId, split, split->maxCount);
                FrameSetFocus(FrameGetChild(frameId, GM_ITEM_SPLIT_EDIT_VALUE));
            }
            break;
        case GM_ITEM_SPLIT_BTN_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameDestroy(frameId);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Gold split

class CGmGoldSplit : public UiCtlInstance
{
  public:
    // The class adds no fields: the amount lives in the gold edit, and the dialog only relays
    // between that edit, its buttons and the parent.
    void OnCreate(void* msg) override;
    // Called directly from GmGoldSplitProc. It may destroy the frame, so the caller must check the
    // frame afterwards and leave the object alone.
    void OnNotify(const FrameNotifyRec& rec);
};

void CGmGoldSplit::OnCreate(void* msg)
{
    const auto* param = FrameCreateParam<GmGoldSplitCreate>(msg);
    ASSERT_MSG(param, "msg.createParam");
    const uint32_t frameId = m_frameId;
    FrameCreate(frameId, 0, GM_GOLD_SPLIT_TXT_PROMPT, CtlTextProc, Coded(param->prompt),
                u"TxtPrompt");
    FrameCreate(frameId, GMSPLIT_GOLD_MAX_STYLES, GM_GOLD_SPLIT_BTN_MAX, UiCtlBtnProc, nullptr,
                u"BtnMax");
    FrameCreate(frameId, GMSPLIT_GOLD_OK_STYLES, GM_GOLD_SPLIT_BTN_OK, UiCtlBtnProc,
                Coded(param->okText), u"BtnOk");
    FrameCreate(frameId, GMSPLIT_GOLD_CANCEL_STYLES, GM_GOLD_SPLIT_BTN_CANCEL, UiCtlBtnProc,
                Coded(TextEncodeId(UI_TEXT_CANCEL)), u"BtnCancel");
    // The dialog's own style tells where the gold comes from and is handed on to the gold edit.
    // Deposit wins over withdraw if both are set, and with neither the character's gold is used.
    const uint32_t source =
        FrameTestStyles(frameId, GOLD_EDIT_STYLE_DEPOSIT)    ? GOLD_EDIT_STYLE_DEPOSIT
        : FrameTestStyles(frameId, GOLD_EDIT_STYLE_WITHDRAW) ? GOLD_EDIT_STYLE_WITHDRAW
                                                             : GOLD_EDIT_STYLE_CHARACTER;
    // Created after the buttons because its notifications switch OK and label Max, which have to
    // be there to be found.
    const uint32_t edit =
        FrameCreate(frameId, source, GM_GOLD_SPLIT_GOLD_EDIT, GoldEditProc, nullptr, u"GoldEdit");
    FrameDefineForm(frameId, u"GmGoldSplit", GMSPLIT_DESIGN_SIZE,
                    sizeof(s_goldForm) / sizeof(s_goldForm[0]), s_goldForm);
    FrameSetFocus(edit);
}

void CGmGoldSplit::OnNotify(const FrameNotifyRec& rec)
{
    const uint32_t frameId = m_frameId;
    const uint32_t edit = FrameGetChild(frameId, GM_GOLD_SPLIT_GOLD_EDIT);
    const uint32_t ok = FrameGetChild(frameId, GM_GOLD_SPLIT_BTN_OK);
    switch (rec.childCode) {
        case GM_GOLD_SPLIT_GOLD_EDIT:
            // The edit reports three things: its current value, which switches OK; the largest
            // amount, which becomes the Max label; and that there is nothing to take, which closes
            // the dialog.
            if (rec.notifyId == GOLD_EDIT_NOTIFY_VALUE)
                FrameEnable(ok, rec.param != 0);
            else if (rec.notifyId == GOLD_EDIT_NOTIFY_MAX)
                CtlBtnSetCoded(FrameGetChild(frameId, GM_GOLD_SPLIT_BTN_MAX),
                               TextEncode(GMSPLIT_TEXT_GOLD_MAX, TEXT_PARAM_CODED_1,
                                          ItemCliFormatGold(uint32_t(rec.param), true),
                                          TEXT_PARAM_END));
            else if (rec.notifyId == GOLD_EDIT_NOTIFY_EMPTY)
                FrameDestroy(frameId);
            break;
        case GM_GOLD_SPLIT_BTN_MAX:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                // The edit fills in its own maximum, as this dialog does not store one. OK is
                // enabled here directly, without depending on a value notification.
                FrameSendMessage(edit, GOLD_EDIT_MSG_TAKE_MAX, nullptr, nullptr);
                FrameEnable(ok, 1);
            }
            break;
        case GM_GOLD_SPLIT_BTN_OK:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                // Asked at the moment of the click, so what the edit holds then is reported. The
                // gold amount travels in param alone; data is 0, unlike in the item dialog.
                const uint32_t value = FrameAsk<uint32_t>(edit, GOLD_EDIT_MSG_GET_VALUE);
                FrameNotifyParent(frameId, GM_SPLIT_NOTIFY_DONE, value, 0);
                if (FrameIsValid(frameId))
                    FrameDestroy(frameId);
            }
            break;
        case GM_GOLD_SPLIT_BTN_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameDestroy(frameId);
            break;
        default:
            break;
    }
}

} // namespace

// Reads digit by digit and writes the result only on success, so a caller's value is untouched
// when false is returned.
bool GmSplitParseDecimal(const char16_t* text, uint32_t* value)
{
    if (!text || !*text)
        return false;
    // 64 bits leave room to detect overflow: n is at most 0xffffffff before each step, so times
    // ten plus a digit still fits. "4294967295" passes and "4294967296" is refused at its last
    // digit.
    uint64_t n = 0;
    for (const char16_t* p = text; *p; ++p) {
        if (*p < u'0' || *p > u'9')
            return false;
        n = n * 10 + uint64_t(*p - u'0');
        if (n > 0xffffffffu)
            return false;
    }
    *value = uint32_t(n);
    return true;
}

// Sets the value to 0 before parsing, so it is 0 both for an empty edit, which counts as success,
// and for refused text.
bool GmSplitReadEdit(uint32_t editId, uint32_t* value)
{
    char16_t text[16] = {};
    CtlEditGetText(editId, 16, text);
    *value = 0;
    return !text[0] || GmSplitParseDecimal(text, value);
}

// Both dialogs stand in the game dialog chrome 0 (border, no title) and
// are as large as their forms' design unless their parent places them: the
// game view creates them without a place.
static bool GmSplitDialogMessage(const FrameMsgHdr* hdr, void* msg)
{
    // Answered without the bound object, so it works even while the frame has none yet. True tells
    // the calling procedure that the message is finished.
    if (hdr->msgId == FRAME_MSG_GET_BASE) {
        auto* rec = static_cast<FrameGetBaseRec*>(msg);
        *rec->baseFlags = 0;
        *rec->baseCreateParam = nullptr;
        FrameAnswerBase(msg, UiCtlDlgProc);
        return true;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        FrameAnswerMeasure(msg, FramePoint{float(GMSPLIT_DESIGN_SIZE.x), float(GMSPLIT_DESIGN_SIZE.y)});
        return true;
    }
    return false;
}

int32_t GmGoldSplitProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (GmSplitDialogMessage(hdr, msg))
        return 0;
    // The object pointer is checked first because messages can arrive while no object is bound;
    // those go to the bound procedure below.
    if (hdr->msgId == FRAME_MSG_NOTIFY && hdr->param && *hdr->param) {
        // A click may destroy the dialog: answered here, where nothing
        // touches the dialog's object afterwards.
        UiCtlInstanceOf<CGmGoldSplit>(hdr)->OnNotify(*static_cast<const FrameNotifyRec*>(msg));
        if (!FrameIsValid(hdr->frameId))
            return 0;
        // A notification that left the dialog alive also goes on to the base procedure. The item
        // dialog ends its notifications itself instead.
        return FrameCallBaseProc(hdr, msg, out);
    }
    return UiCtlBoundProc<CGmGoldSplit>(hdr, msg, out);
}

void CGmItemSplit::OnCreate(void* msg)
{
    const auto* param = FrameCreateParam<GmItemSplitCreate>(msg);
    ASSERT_MSG(param, "msg.createParam");
    ASSERT_MSG(param->itemId, "param->itemId");
    const uint32_t frameId = m_frameId;
    itemId = param->itemId;
    // The order matters from here: the children first, then the refresh that learns the stack
    // size, then the starting amount, which depends on that size.
    GmItemSplitCreateChildren(frameId, *param);
    FrameDefineForm(frameId, u"GmItemSplit", GMSPLIT_DESIGN_SIZE,
                    sizeof(s_itemForm) / sizeof(s_itemForm[0]), s_itemForm);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_ITEM_CHANGED);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_ITEM_LEFT);
    GmItemSplitRefresh(frameId, this);
    // The stack may have shrunk since the drop that opened the dialog: the
    // player can still take what is left or cancel.
    if (maxCount <= 1)
        LOG_AT(1, "Item split of item %u: the stack holds %u", itemId, maxCount);
    // Starts with one item, or with 0 and a disabled OK if the stack is already empty.
    GmItemSplitSetValue(frameId, this, maxCount ? 1 : 0);
    FrameSetFocus(FrameGetChild(frameId, GM_ITEM_SPLIT_EDIT_VALUE));
    KeepFromBase();
}

int32_t GmItemSplitProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (GmSplitDialogMessage(hdr, msg))
        return 0;
    // Until an object is bound, creation included, messages go to the bound procedure; the cases
    // below need the object.
    if (!hdr->param || !*hdr->param)
        return UiCtlBoundProc<CGmItemSplit>(hdr, msg, out);
    const uint32_t frameId = hdr->frameId;
    auto* split = UiCtlInstanceOf<CGmItemSplit>(hdr);
    switch (hdr->msgId) {
        case GM_ITEM_SPLIT_MSG_GET_TARGET: {
            auto* target = static_cast<GmItemSplitTarget*>(msg);
            ASSERT_MSG(target, "inventorySlot");
            target->targetBag = split->targetBag;
            target->targetSlot = split->targetSlot;
            return 0;
        }
        case GM_ITEM_SPLIT_MSG_SET_TARGET: {
            const auto* target = static_cast<const GmItemSplitTarget*>(msg);
            ASSERT_MSG(target, "inventorySlot");
            split->targetBag = target->targetBag;
            split->targetSlot = target->targetSlot;
            return 0;
        }
        // The broadcast concerns any item, so its first word, the item id, is compared. A null
        // record is ignored.
        case ITEM_UI_MSG_ITEM_CHANGED:
            if (msg && *static_cast<const uint32_t*>(msg) == split->itemId)
                GmItemSplitRefresh(frameId, split);
            return 0;
        case ITEM_UI_MSG_ITEM_LEFT:
            // Here the item id is the second word of the record, not the first as in the change
            // broadcast. With the stack gone there is nothing left to split, so the dialog closes
            // without a notification.
            if (msg && static_cast<const uint32_t*>(msg)[1] == split->itemId)
                FrameDestroy(frameId);
            return 0;
        case FRAME_MSG_NOTIFY:
            // A click may destroy the dialog: answered here, where nothing
            // touches the dialog's object afterwards.
            GmItemSplitOnNotify(frameId, split, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CGmItemSplit>(hdr, msg, out);
    }
}

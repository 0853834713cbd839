// The gold edit: platinum and gold boxes with their spin buttons and icons,
// the amount kept between the minimum and a maximum that follows the gold
// source of the control's style.
#include "game/ui/game/hud/gmgoldedit.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctledit.h"
#include "engine/text/text.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/trade/gmsplit.h"

#include <algorithm>

namespace {

// Lets the player set one amount through two number boxes, for thousands and for the rest, each
// with a spin button. CGoldEdit holds the single true value; typing, spinning and messages each
// propose a new one, which is clamped or refused, and the parent hears of it only if the value
// really changed. Purse messages recompute the maximum for the source styles and may push the
// value down with it. Because writing a box can itself report a text change, m_writing marks the
// control's own writes so that they are not taken for typing.
const uint32_t GOLDEDIT_PLATINUM_CHARS = 5;
const uint32_t GOLDEDIT_GOLD_CHARS = 4;
const uint32_t GOLDEDIT_BOX_STYLES = CTL_EDIT_STYLE_NUMERIC;
// 0x8000: the spinner has no class bits of its own and nothing reads this one.
const uint32_t GOLDEDIT_SPIN_STYLES = 0x8000;
const uint32_t GOLDEDIT_SPIN_DOWN = 6; // the spinner's notifications
const uint32_t GOLDEDIT_SPIN_UP = 7;
// With one of these styles the maximum follows the purses; without them it stays what
// GOLD_EDIT_MSG_SET_MAX gave.
const uint32_t GOLDEDIT_SOURCES =
    GOLD_EDIT_STYLE_DEPOSIT | GOLD_EDIT_STYLE_WITHDRAW | GOLD_EDIT_STYLE_CHARACTER;

// The form: platinum box, its spin and icon, then the same for gold (y from
// the top).
const uint32_t GOLDEDIT_ANCHORS = FRAME_FORM_LEFT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM;
// The pieces run from left to right without overlap: the platinum box ends at 44, its spinner at
// 56, its icon at 73, the gold box at 117, its spinner at 129 and its icon at 147, inside a width
// of 150. The icons, 16 high at y 4, are centred in the height of 24.
const FrameFormControl GOLDEDIT_FORM[] = {
    {GOLD_EDIT_CHILD_PLATINUM, 0, 0, 44, 24, GOLDEDIT_ANCHORS, 0, 0},
    {GOLD_EDIT_CHILD_SPIN_PLATINUM, 44, 0, 12, 24, GOLDEDIT_ANCHORS, 0, 0},
    {GOLD_EDIT_CHILD_ICON_PLATINUM, 57, 4, 16, 16, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {GOLD_EDIT_CHILD_GOLD, 77, 0, 40, 24, GOLDEDIT_ANCHORS, 0, 0},
    {GOLD_EDIT_CHILD_SPIN_GOLD, 117, 0, 12, 24, GOLDEDIT_ANCHORS, 0, 0},
    {GOLD_EDIT_CHILD_ICON_GOLD, 131, 4, 16, 16, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
};
const GrDims GOLDEDIT_FORM_SIZE = {150, 24};

class CGoldEdit : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnEnable(void* msg) override;
    void OnChildNotify(void* msg) override;

    uint32_t m_value = 0;
    uint32_t m_maximum = 0;
    uint32_t m_minimum = 0;
    // The numbers the boxes hold; a box that holds its number keeps its text.
    uint32_t m_shown[2] = {0xffffffff, 0xffffffff};
    bool m_writing = false;
};

// Deposit comes before withdraw and withdraw before character, so one source decides when several
// styles are set.
uint32_t GoldEditSourceMax(uint32_t styles)
{
    if (styles & GOLD_EDIT_STYLE_DEPOSIT)
        return GoldGetMaxDeposit();
    if (styles & GOLD_EDIT_STYLE_WITHDRAW)
        return GoldGetMaxWithdraw();
    if (styles & GOLD_EDIT_STYLE_CHARACTER)
        return ItemCliGetGold();
    return 0;
}

// The minimum is applied last and therefore wins over a smaller maximum: value 800 with minimum
// 600 and maximum 500 gives 600.
uint32_t GoldEditClamp(uint32_t value, uint32_t minimum, uint32_t maximum)
{
    return std::max(minimum, std::min(value, maximum));
}

void GoldEditWriteTexts(uint32_t frameId, CGoldEdit* edit, bool force)
{
    // The child codes serve as indexes, so the gold box must have code 0 and the platinum box code
    // 1. A value of 5007 gives 7 and 5, and the texts are written without leading zeros.
    const uint32_t numbers[2] = {edit->m_value % 1000, edit->m_value / 1000};
    for (uint32_t code : {GOLD_EDIT_CHILD_GOLD, GOLD_EDIT_CHILD_PLATINUM}) {
        const uint32_t box = FrameGetChild(frameId, code);
        if (!box)
            continue;
        uint32_t typed = 0;
        // Unless forced, a box whose text already reads as its number is left alone, so that the
        // player's text is not replaced needlessly. The box is read as well, since its text may
        // have changed after the last write.
        if (!force && edit->m_shown[code] == numbers[code] && GmSplitReadEdit(box, &typed) &&
            typed == numbers[code])
            continue;
        edit->m_shown[code] = numbers[code];
        // The largest number possible here is 4294967, from the top 32-bit value divided by 1000,
        // so 16 characters are ample.
        char16_t text[16];
        const int written = StrPrintf(text, 16, u"%u", numbers[code]);
        ASSERT_MSG(written >= 0, "charsWritten != (unsigned)-1");
        edit->m_writing = true;
        CtlEditSetText(box, text);
        edit->m_writing = false;
    }
}

// The boxes are written even if the clamped value equals the old one, because they may still show
// something else. The parent is told after that, and only of a real change.
void GoldEditSet(uint32_t frameId, CGoldEdit* edit, uint32_t value)
{
    const uint32_t old = edit->m_value;
    edit->m_value = GoldEditClamp(value, edit->m_minimum, edit->m_maximum);
    GoldEditWriteTexts(frameId, edit, false);
    if (edit->m_value != old)
        FrameNotifyParent(frameId, GOLD_EDIT_NOTIFY_VALUE, edit->m_value, 0);
}

// An unchanged maximum ends here with no message. Otherwise the value is clamped first, so the
// parent hears of a lowered value before the new maximum. Value 800, minimum 600 and a maximum
// falling from 1000 to 500 send value 600, maximum 500 and then the empty notice.
void GoldEditNewMax(uint32_t frameId, CGoldEdit* edit, uint32_t maximum)
{
    if (maximum == edit->m_maximum)
        return;
    edit->m_maximum = maximum;
    GoldEditSet(frameId, edit, edit->m_value);
    FrameNotifyParent(frameId, GOLD_EDIT_NOTIFY_MAX, maximum, 0);
    if (maximum < edit->m_minimum)
        FrameNotifyParent(frameId, GOLD_EDIT_NOTIFY_EMPTY, 0, 0);
}

void GoldEditListen(uint32_t frameId, uint32_t styles, bool listen)
{
    if (!(styles & GOLDEDIT_SOURCES))
        return;
    auto apply = listen ? FrameRegisterMessage : FrameUnregisterMessage;
    apply(frameId, ITEM_UI_MSG_GOLD);
    // Deposit and withdraw depend on both purses, one for the gold at hand and one for the room
    // left, while the character source needs only its own.
    if (styles & (GOLD_EDIT_STYLE_DEPOSIT | GOLD_EDIT_STYLE_WITHDRAW))
        apply(frameId, ITEM_UI_MSG_GOLD_STORAGE);
}

// A box's text changed: platinum replaces the thousands, gold the rest; a
// number outside the range is refused and the old amount written back.
void GoldEditOnText(uint32_t frameId, CGoldEdit* edit, uint32_t code)
{
    // This text comes from GoldEditWriteTexts, not from the player; handling it would take a
    // half-written pair of boxes for a new amount.
    if (edit->m_writing)
        return;
    uint32_t number = 0;
    const bool read = GmSplitReadEdit(FrameGetChild(frameId, code), &number);
    // Kept in 64 bits so that a large platinum number is compared in full with the maximum instead
    // of wrapping into the range.
    const uint64_t candidate =
        GoldEditTypedValue(edit->m_value, number, code == GOLD_EDIT_CHILD_PLATINUM);
    if (!read || candidate < edit->m_minimum || candidate > edit->m_maximum) {
        GoldEditWriteTexts(frameId, edit, true);
        return;
    }
    const uint32_t old = edit->m_value;
    edit->m_value = uint32_t(candidate);
    edit->m_shown[code] = number;
    if (edit->m_value != old)
        FrameNotifyParent(frameId, GOLD_EDIT_NOTIFY_VALUE, edit->m_value, 0);
}

void GoldEditCreate(uint32_t frameId, uint32_t styles, CGoldEdit* edit)
{
    const uint32_t plat = FrameCreate(frameId, GOLDEDIT_BOX_STYLES, GOLD_EDIT_CHILD_PLATINUM,
                                      UiCtlEditProc, nullptr, u"EditPlat");
    const uint32_t gold = FrameCreate(frameId, GOLDEDIT_BOX_STYLES, GOLD_EDIT_CHILD_GOLD,
                                      UiCtlEditProc, nullptr, u"EditGold");
    CtlEditSetMaxChars(plat, GOLDEDIT_PLATINUM_CHARS);
    CtlEditSetMaxChars(gold, GOLDEDIT_GOLD_CHARS);
    FrameCreate(frameId, GOLDEDIT_SPIN_STYLES, GOLD_EDIT_CHILD_SPIN_PLATINUM, GmSplitSpinProc,
                nullptr, u"SpinPlat");
    FrameCreate(frameId, GOLDEDIT_SPIN_STYLES, GOLD_EDIT_CHILD_SPIN_GOLD, GmSplitSpinProc, nullptr,
                u"SpinGold");
    // The icons are made from the shared list, so it is acquired first; OnDestroy releases it.
    // Style 0 makes them plain pictures that cannot be dragged.
    GoldIconsAcquire();
    GoldIconCreate(frameId, 0, GOLD_EDIT_CHILD_ICON_PLATINUM, GOLD_ICON_IMAGE_PLATINUM,
                   u"IconPlat");
    GoldIconCreate(frameId, 0, GOLD_EDIT_CHILD_ICON_GOLD, GOLD_ICON_IMAGE_GOLD, u"IconGold");
    FrameDefineForm(frameId, u"GmGoldEdit", GOLDEDIT_FORM_SIZE,
                    sizeof(GOLDEDIT_FORM) / sizeof(GOLDEDIT_FORM[0]), GOLDEDIT_FORM);
    FrameSetForm(frameId, u"GmGoldEdit");
    GoldEditListen(frameId, styles, true);
    // Both boxes get their first text here, even in a control without a source, for which no
    // maximum is computed below.
    GoldEditWriteTexts(frameId, edit, true);
    // The parent hears of the first maximum as of any later one.
    if (styles & GOLDEDIT_SOURCES)
        GoldEditNewMax(frameId, edit, GoldEditSourceMax(styles));
}

void CGoldEdit::OnCreate(void* /*msg*/)
{
    GoldEditCreate(m_frameId, FrameTestStyles(m_frameId, 0xFFFFFFFF), this);
    KeepFromBase();
}

void CGoldEdit::OnDestroy()
{
    GoldIconsRelease();
}

void CGoldEdit::OnEnable(void* msg)
{
    // A disabled control gives up the keyboard.
    if (!uintptr_t(msg))
        for (uint32_t code : {GOLD_EDIT_CHILD_GOLD, GOLD_EDIT_CHILD_PLATINUM})
            if (FrameHasFocus(FrameGetChild(m_frameId, code)))
                FrameSetFocus(0);
}

void CGoldEdit::OnChildNotify(void* msg)
{
    KeepFromBase();
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (!rec)
        return;
    switch (rec->childCode) {
        case GOLD_EDIT_CHILD_GOLD:
        case GOLD_EDIT_CHILD_PLATINUM:
            if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                GoldEditOnText(m_frameId, this, rec->childCode);
            else if (rec->notifyId == CTL_EDIT_NOTIFY_FOCUS_LOST)
                GoldEditWriteTexts(m_frameId, this, true);
            break;
        case GOLD_EDIT_CHILD_SPIN_GOLD:
        case GOLD_EDIT_CHILD_SPIN_PLATINUM: {
            if (rec->notifyId != GOLDEDIT_SPIN_DOWN && rec->notifyId != GOLDEDIT_SPIN_UP)
                break;
            // A gold step is 1 and a platinum step 1000, both applied to the whole value, so one
            // gold up from 5999 gives 6000 and both boxes change.
            const int64_t size = rec->childCode == GOLD_EDIT_CHILD_SPIN_GOLD ? 1 : 1000;
            const int64_t step = rec->notifyId == GOLDEDIT_SPIN_UP ? size : -size;
            GoldEditSet(m_frameId, this, GoldEditStepValue(m_value, step, m_minimum, m_maximum));
            break;
        }
        default:
            break;
    }
}

} // namespace

uint32_t GoldGetMaxDeposit()
{
    const uint32_t storage = ItemCliGetGoldStorage();
    // A full storage is answered before the subtraction, which is unsigned and would wrap to a
    // huge room if the storage held more than its limit.
    if (storage >= GOLD_STORAGE_MAX)
        return 0;
    // Both the gold carried and the room left bound the deposit: 800 carried with room for 300
    // allows 300.
    return std::min(ItemCliGetGold(), GOLD_STORAGE_MAX - storage);
}

uint32_t GoldGetMaxWithdraw()
{
    const uint32_t carried = ItemCliGetGold();
    if (carried >= GOLD_CHARACTER_MAX)
        return 0;
    return std::min(ItemCliGetGoldStorage(), GOLD_CHARACTER_MAX - carried);
}

uint32_t GoldEditStepValue(uint32_t value, int64_t step, uint32_t minimum, uint32_t maximum)
{
    // Signed 64-bit arithmetic lets a step go below zero without wrapping. A step below zero is
    // dropped whole: 500 less 1000 stays 500. Other results are clamped: 1500 less 1000 with
    // minimum 1000 gives 1000, and 9500 plus 1000 with maximum 10000 gives 10000.
    const int64_t next = int64_t(value) + step;
    if (next < 0)
        return value;
    const uint32_t stepped = next > int64_t(maximum) ? maximum : uint32_t(next);
    return GoldEditClamp(stepped, minimum, maximum);
}

uint64_t GoldEditTypedValue(uint32_t value, uint32_t number, bool platinum)
{
    // From 5250, platinum 7 gives 7250 and gold 30 gives 5030. A gold number above 999 adds to the
    // thousands: 1200 gives 6200.
    return platinum ? uint64_t(number) * 1000 + value % 1000
                    : uint64_t(number) + uint64_t(value / 1000) * 1000;
}

int32_t GoldEditProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param)
        return FrameCallBaseProc(hdr, msg, out);
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_FOCUS:
            // Focus given to the control is passed on to its gold box.
            if (uintptr_t(msg))
                FrameSetFocus(FrameGetChild(frameId, GOLD_EDIT_CHILD_GOLD));
            break;
        case GOLD_EDIT_MSG_LISTEN:
            GoldEditListen(frameId, hdr->styles, uintptr_t(msg) != 0);
            return 0;
        case GOLD_EDIT_MSG_GET_VALUE: {
            const uint32_t value = UiCtlInstanceOf<CGoldEdit>(hdr)->m_value;
            // The value is given both through out and as the return value, so a caller may use
            // either.
            FrameAnswerValue<uint32_t>(out, value);
            return int32_t(value);
        }
        case GOLD_EDIT_MSG_GET_MAX: {
            const uint32_t maximum = UiCtlInstanceOf<CGoldEdit>(hdr)->m_maximum;
            FrameAnswerValue<uint32_t>(out, maximum);
            return int32_t(maximum);
        }
        case GOLD_EDIT_MSG_SET_VALUE:
            GoldEditSet(frameId, UiCtlInstanceOf<CGoldEdit>(hdr), uint32_t(uintptr_t(msg)));
            return 0;
        case GOLD_EDIT_MSG_TAKE_MAX: {
            CGoldEdit* edit = UiCtlInstanceOf<CGoldEdit>(hdr);
            GoldEditSet(frameId, edit, std::max(edit->m_maximum, edit->m_minimum));
            return 0;
        }
        case GOLD_EDIT_MSG_SET_MAX: {
            CGoldEdit* edit = UiCtlInstanceOf<CGoldEdit>(hdr);
            // Set directly and not through GoldEditNewMax, so the parent hears of a changed value
            // but gets no maximum or empty notice for a limit set by message.
            edit->m_maximum = uint32_t(uintptr_t(msg));
            GoldEditSet(frameId, edit, edit->m_value);
            return 0;
        }
        case GOLD_EDIT_MSG_SET_MIN: {
            CGoldEdit* edit = UiCtlInstanceOf<CGoldEdit>(hdr);
            edit->m_minimum = uint32_t(uintptr_t(msg));
            GoldEditSet(frameId, edit, edit->m_value);
            return 0;
        }
        case ITEM_UI_MSG_GOLD:
        case ITEM_UI_MSG_GOLD_STORAGE:
            // The maximum is computed from the purses themselves and not from the message, which
            // speaks of one purse while a deposit or withdrawal limit depends on both.
            if (hdr->styles & GOLDEDIT_SOURCES)
                GoldEditNewMax(frameId, UiCtlInstanceOf<CGoldEdit>(hdr),
                               GoldEditSourceMax(hdr->styles));
            return 0;
        default:
            break;
    }
    return UiCtlBoundProc<CGoldEdit>(hdr, msg, out);
}

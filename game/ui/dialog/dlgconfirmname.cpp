// The confirm-by-name dialog pieces.
#include "game/ui/dialog/dlgconfirmname.h"

#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "net/gamelib/gmname.h"

namespace {

// Supplies the logic of a dialog that asks the player to type a name before accepting. Each change
// in the edit box is compared with the name and switches the accept button; accept and cancel
// notify the parent and destroy the dialog. The code keeps no state between calls, so the caller
// passes the dialog and the name each time. One layout function both measures and places the
// children.
const unsigned DLGCONFIRM_CHARS = 64;
const float DLGCONFIRM_TEXT_WIDTH = 300;
const float DLGCONFIRM_BUTTON_WIDTH = 120;
const float DLGCONFIRM_MIN_WIDTH = 240;

} // namespace

bool DlgConfirmNameMatches(const char16_t* typed, const char16_t* name)
{
    // An empty name matches nothing; otherwise an empty edit box would confirm it.
    if (!typed || !name || !name[0])
        return false;
    // GmNameFormat edits in place, so it works on a copy. Only the typed text is normalised, and
    // the name must already be in that form: "  iron  WOLF" becomes "Iron Wolf" and matches that
    // spelling alone.
    char16_t buffer[DLGCONFIRM_CHARS] = {};
    StrCopy(buffer, typed, DLGCONFIRM_CHARS);
    GmNameFormat(buffer);
    return !StrCmp(buffer, name);
}

bool DlgConfirmNameProc(uint32_t dialog, const char16_t* name, const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case DLG_CONFIRM_NAME_EDIT:
            if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                char16_t typed[DLGCONFIRM_CHARS] = {};
                CtlEditGetText(FrameGetChild(dialog, DLG_CONFIRM_NAME_EDIT), DLGCONFIRM_CHARS,
                               typed);
                // Runs only when the text changes; the button's state before the first change is
                // not set here.
                FrameEnable(FrameGetChild(dialog, DLG_CONFIRM_NAME_ACCEPT),
                            DlgConfirmNameMatches(typed, name) ? 1 : 0);
            }
            return true;
        case DLG_CONFIRM_NAME_ACCEPT:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                // The parent is told before the dialog goes. The name is passed as a pointer, and
                // the dialog id must not be used after this call returns.
                FrameNotifyParent(dialog, DLG_CONFIRM_NAME_NOTIFY_ACCEPT, 0, uintptr_t(name));
                FrameDestroy(dialog);
            }
            return true;
        case DLG_CONFIRM_NAME_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                FrameNotifyParent(dialog, DLG_CONFIRM_NAME_NOTIFY_CANCEL, 0, 0);
                FrameDestroy(dialog);
            }
            return true;
        default:
            return false;
    }
}

FramePoint DlgConfirmNameLayout(uint32_t dialog, FramePoint size, bool place)
{
    const float f = FrameGetFontHeight(dialog);
    const uint32_t text = FrameGetChild(dialog, DLG_CONFIRM_NAME_TEXT);
    const uint32_t edit = FrameGetChild(dialog, DLG_CONFIRM_NAME_EDIT);
    const uint32_t accept = FrameGetChild(dialog, DLG_CONFIRM_NAME_ACCEPT);
    const uint32_t cancel = FrameGetChild(dialog, DLG_CONFIRM_NAME_CANCEL);
    const FramePoint textSize = FrameMeasure(text, FramePoint{DLGCONFIRM_TEXT_WIDTH, 0});
    const FramePoint editSize = FrameMeasure(edit, FramePoint{DLGCONFIRM_TEXT_WIDTH, 0});
    const FramePoint buttonSize = FrameMeasure(accept, FramePoint{DLGCONFIRM_BUTTON_WIDTH, 0});
    // With a font height of 16 the two buttons need 2 * 120 + 16 = 256, so 300 stands; a font
    // height of 70 needs 310 and widens the dialog.
    float width = DLGCONFIRM_TEXT_WIDTH;
    if (2 * DLGCONFIRM_BUTTON_WIDTH + f > width)
        width = 2 * DLGCONFIRM_BUTTON_WIDTH + f;
    if (width < DLGCONFIRM_MIN_WIDTH)
        width = DLGCONFIRM_MIN_WIDTH;
    const float height = textSize.y + f + editSize.y + f + buttonSize.y;
    if (place) {
        // Positions count up from the bottom edge. With a height of 124, text of 40, an edit box
        // of 24 and a font height of 16, the text starts at 84, the edit box at 44 and the buttons
        // at 0.
        const float top = size.y;
        FrameSetRect(text, FramePoint{0, top - textSize.y},
                     FramePoint{size.x, textSize.y});
        FrameSetRect(edit, FramePoint{0, top - textSize.y - f - editSize.y},
                     FramePoint{size.x, editSize.y});
        // The buttons sit either side of the middle, one font height apart: at a width of 300 and
        // a font height of 16, cancel covers 22 to 142 and accept 158 to 278.
        const float half = size.x / 2;
        FrameSetRect(cancel, FramePoint{half - f / 2 - DLGCONFIRM_BUTTON_WIDTH, 0},
                     FramePoint{DLGCONFIRM_BUTTON_WIDTH, buttonSize.y});
        FrameSetRect(accept, FramePoint{half + f / 2, 0},
                     FramePoint{DLGCONFIRM_BUTTON_WIDTH, buttonSize.y});
    }
    return FramePoint{width, height};
}

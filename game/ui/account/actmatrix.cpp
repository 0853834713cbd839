// The matrix-card challenge after a log-in: the 9 x 9 card with the three
// challenged cells marked, a keypad whose digits change places every time
// it is laid out, and the hidden answer box.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/account/actfollowup.h"
#include "game/ui/account/actint.h"
#include "base/rtl/handle.h"
#include "engine/gr/grgeom.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitext.h"

#include <sys/random.h>

namespace {

// Runs the matrix-card challenge: a grid shows which cells are asked for, and the player types the
// answer or clicks it in on the keypad. The card frame owns the grid, keypad and answer box and
// passes its creation parameter on to the grid. Keypad clicks reach the card as private
// notifications, which it turns into edits of the box; Submit then hands the text to the parent
// and wipes it. The digits are shuffled with bytes from one replaceable random source shared by
// every keypad.
const uint32_t ACTMATRIX_TEXT_INTRO = 58760;
const uint32_t ACTMATRIX_TEXT_HINT = 58761;
const uint32_t ACTMATRIX_TEXT_CLEAR = 61655;
const uint32_t ACTMATRIX_TEXT_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t ACTMATRIX_BUTTON_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const uint32_t ACTMATRIX_ANSWER_STYLES = CTL_EDIT_STYLE_PASSWORD | FRAME_STYLE_PARENT_QUEUE;
const uint32_t ACTMATRIX_PART_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
// Centred both ways; placed by the card (filling the card would stack every
// cell on the whole card).
const uint32_t ACTMATRIX_CELL_STYLES = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
const uint32_t ACTMATRIX_HEADER_COLOR = 0x7F0000FF;
const uint32_t ACTMATRIX_CHALLENGE_COLOR = 0x7F00FF00;
const uint32_t ACTMATRIX_ART_BORDER = 282827;
const float ACTMATRIX_CARD_SIZE = 256;
const float ACTMATRIX_BUTTON_WIDTH = 120;
const float ACTMATRIX_ROW_HEIGHT = 28;
const float ACTMATRIX_KEY_SIZE = 32;
const float ACTMATRIX_GAP = 6;
// Private to this file's frames: the message asks the keypad for its order, and the two
// notifications go from the keypad to the card.
const uint32_t ACTMATRIX_MSG_GET_ORDER = 70; // out: uint8_t[ACT_MATRIX_DIGITS]
const uint32_t ACTMATRIX_NOTIFY_DIGIT = 6;   // the keypad's: param the digit
const uint32_t ACTMATRIX_NOTIFY_CLEAR = 7;

// Cell kinds.
const uint32_t ACTMATRIX_CELL_PLAIN = 0;
// The kind is stored as the cell frame's user data, where ActmatrixCellProc reads it when
// painting.
const uint32_t ACTMATRIX_CELL_HEADER = 1;
const uint32_t ACTMATRIX_CELL_CHALLENGED = 2;

bool ActmatrixSystemRandom(void* buffer, unsigned bytes)
{
    auto* p = static_cast<uint8_t*>(buffer);
    // getrandom may deliver fewer bytes than asked for, so the loop goes on behind what has
    // arrived. A failure can leave the buffer partly filled.
    while (bytes) {
        const ssize_t got = getrandom(p, bytes, 0);
        if (got <= 0)
            return false;
        p += got;
        bytes -= unsigned(got);
    }
    return true;
}
ActRandomSource s_random = ActmatrixSystemRandom;

// A uniform draw of 0 to bound - 1 (bound at most 256) by rejection.
bool ActmatrixDraw(unsigned bound, unsigned* value)
{
    // The largest multiple of bound that fits in 256. For bound 10 it is 250, and bytes 250 to 255
    // are drawn again; taking them modulo 10 would favour the digits 0 to 5. A bound of 0 would
    // divide by zero.
    const unsigned limit = 256 - 256 % bound;
    // The cap keeps a source that repeats a rejected byte from looping forever. On failure value
    // is left unwritten.
    for (unsigned tries = 0; tries < 64; ++tries) {
        uint8_t byte = 0;
        if (!s_random(&byte, 1))
            return false;
        if (byte < limit) {
            *value = byte % bound;
            return true;
        }
    }
    return false;
}

// A cell of the card: a centred label over its background and border.
int32_t ActmatrixCellProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        const uint32_t kind = FrameGetUserData(hdr->frameId);
        // Bit 1 stands for the background layer and bit 2 for the border. Plain cells set no
        // background, and every cell gets a border.
        if ((built->invalidLayers & 1u) && kind != ACTMATRIX_CELL_PLAIN) {
            // A quad of one colour under the label.
            const uint32_t color =
                kind == ACTMATRIX_CELL_HEADER ? ACTMATRIX_HEADER_COLOR : ACTMATRIX_CHALLENGE_COLOR;
            if (HGrMaterial material = GrBuildColorMaterialEx(color, 0, 0)) {
                FrameSetLayerMaterial(hdr->frameId, built->clientRect, material, FramePoint{1, 1},
                                      FramePoint{0, 0}, 0, nullptr);
                HandleClose(material);
            }
        }
        if (built->invalidLayers & 2u) {
            UiCtlDrawBorderArt(hdr->frameId, built->clientRect, ACTMATRIX_ART_BORDER,
                               GrDims{32, 32}, 1, nullptr, UI_CTL_ART_MODE, UI_CTL_IMAGE_FLAGS);
        }
    }
    // The painted message goes on to the text control as well, since this procedure only adds
    // layers beneath and around its label.
    return FrameCallBaseProc(hdr, msg, out);
}

// The card: 10 x 10 cells, a header row and column around the 9 x 9 grid.
class CActMatrixGrid : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The parameter points to the three challenged cells, or is null for a card without marks.
        // It is read only during creation and not kept, so the array need not live longer.
        const auto* cells = *static_cast<const uint32_t* const*>(msg);
        char16_t label[4] = {};
        for (uint32_t i = 0; i < ACT_MATRIX_CARD_CELLS; ++i) {
            // The index doubles as the child code, on which OnSize and the challenge marks rely.
            // Indexes 1 to 9 get "A" to "I", 10 to 90 in steps of ten get "1" to "9", and corner 0
            // stays plain and unlabelled.
            const uint32_t row = i / 10, column = i % 10;
            uint32_t kind = ACTMATRIX_CELL_PLAIN;
            label[0] = 0;
            if (row == 0 && column > 0) {
                label[0] = char16_t(u'A' + column - 1);
                kind = ACTMATRIX_CELL_HEADER;
            } else if (column == 0 && row > 0) {
                label[0] = char16_t(u'0' + row);
                kind = ACTMATRIX_CELL_HEADER;
            }
            label[1] = 0;
            const uint32_t cell =
                FrameCreate(m_frameId, ACTMATRIX_CELL_STYLES, i, CtlTextProc, nullptr, nullptr);
            // Subclassing puts ActmatrixCellProc in front of the text procedure, so the cell keeps
            // its label handling.
            FrameSubclass(cell, ActmatrixCellProc, 0);
            FrameSetUserData(cell, kind);
            if (label[0])
                CtlTextSetText(cell, label);
        }
        // Marks each challenged cell with its place in the array, 1 to 3. If two entries name the
        // same cell, the later number replaces the earlier one.
        for (unsigned k = 0; cells && k < ACT_MATRIX_CELLS; ++k) {
            const unsigned index = ActMatrixCardCellIndex(cells[k]);
            if (index == ACT_MATRIX_NO_CELL)
                continue; // refused before the card opens
            const uint32_t cell = FrameGetChild(m_frameId, index);
            const char16_t number[2] = {char16_t(u'1' + k), 0};
            FrameSetUserData(cell, ACTMATRIX_CELL_CHALLENGED);
            CtlTextSetText(cell, number);
        }
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        // Ten equal columns and rows, with row 0 at the top although y grows upwards. On a 256 x
        // 256 card a cell is 25.6 wide, and index 11 lands at x 25.6, y 204.8.
        const float w = size.x / 10, h = size.y / 10;
        for (uint32_t i = 0; i < ACT_MATRIX_CARD_CELLS; ++i)
            if (const uint32_t cell = FrameGetChild(m_frameId, i))
                FrameSetRect(cell, FramePoint{float(i % 10) * w, size.y - float(i / 10 + 1) * h},
                             FramePoint{w, h});
    }
};

int32_t ActmatrixGridProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActMatrixGrid>(hdr, msg, out, FrameDefProc);
}

// The keypad: ten digits in shuffled positions and the clear button.
class CActMatrixKeypad : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        // A button's child code is its digit and never changes. Shuffling moves the buttons about,
        // so a click reports the right digit wherever its button stands.
        for (uint32_t digit = 0; digit < ACT_MATRIX_DIGITS; ++digit) {
            const char16_t label[2] = {char16_t(u'0' + digit), 0};
            const uint32_t button = FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND, digit,
                                                UiCtlBtnProc, nullptr, nullptr);
            CtlBtnSetText(button, label);
            m_order[digit] = uint8_t(digit);
        }
        ActCreateButton(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND, ACT_MATRIX_KEY_CLEAR,
                        ACTMATRIX_TEXT_CLEAR, nullptr);
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        // Every size change lays the digits out anew, starting from the last order. The shuffle
        // must come before the placement loop, which reads m_order.
        ActMatrixShuffle(m_order);
        // The step from one key to the next: the key size plus half a font height, 40 for a font
        // height of 16.
        const float d = FrameGetFontHeight(m_frameId) / 2 + ACTMATRIX_KEY_SIZE;
        // Positions run three to a row from the top left, so position 9 stands alone in the fourth
        // row at column 0.
        for (unsigned e = 0; e < ACT_MATRIX_DIGITS; ++e)
            if (const uint32_t button = FrameGetChild(m_frameId, m_order[e]))
                FrameSetRect(button, FramePoint{float(e % 3) * d, size.y - float(e / 3 + 1) * d},
                             FramePoint{ACTMATRIX_KEY_SIZE, ACTMATRIX_KEY_SIZE});
        // The clear button fills the other two columns of the fourth row: it starts one step in
        // and is one key plus one step wide.
        if (const uint32_t clear = FrameGetChild(m_frameId, ACT_MATRIX_KEY_CLEAR))
            FrameSetRect(clear, FramePoint{d, size.y - 4 * d},
                         FramePoint{ACTMATRIX_KEY_SIZE + d, ACTMATRIX_KEY_SIZE});
    }

    void OnMeasure(void* msg) override
    {
        const float font = FrameGetFontHeight(m_frameId);
        // The width is three keys and the two gaps between them: 2 * d + 32 in OnSize's terms, or
        // 112 for a font height of 16.
        FrameAnswerMeasure(msg, FramePoint{font + 96, 1.5f * font + 128});
    }

    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        // The child code is passed on as the digit, which holds because codes 0 to 9 are the digit
        // buttons and the clear button's code is 10.
        if (rec.childCode < ACT_MATRIX_DIGITS)
            FrameNotifyParent(m_frameId, ACTMATRIX_NOTIFY_DIGIT, rec.childCode, 0);
        else if (rec.childCode == ACT_MATRIX_KEY_CLEAR)
            FrameNotifyParent(m_frameId, ACTMATRIX_NOTIFY_CLEAR, 0, 0);
    }

    // Indexed by position, holding the digit shown there. It stays a permutation of 0 to 9,
    // because it starts as the identity and is only changed by swaps.
    uint8_t m_order[ACT_MATRIX_DIGITS] = {};
};

int32_t ActmatrixKeypadProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Answered here and not by the base. Without a bound object, or without a buffer, nothing is
    // written.
    if (hdr->msgId == ACTMATRIX_MSG_GET_ORDER) {
        if (out && hdr->param && *hdr->param)
            MemCopy(out, UiCtlInstanceOf<CActMatrixKeypad>(hdr)->m_order, ACT_MATRIX_DIGITS);
        return 0;
    }
    return UiCtlBoundProc<CActMatrixKeypad, FrameDefProc>(hdr, msg, out);
}

class CActMatrixCard : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t Answer() const { return FrameGetChild(m_frameId, ACT_MATRIX_ANSWER); }
    void UpdateSubmit();
    void Submit();
};

void CActMatrixCard::OnCreate(void* msg)
{
    // Passed to the grid as it came; the card itself never looks at the cells.
    void* cells = *static_cast<void**>(msg);
    const uint32_t intro = ActCreateText(m_frameId, ACTMATRIX_TEXT_STYLES, ACT_MATRIX_TEXT,
                                         ACTMATRIX_TEXT_INTRO, nullptr);
    FrameSetTextStyle(intro, 7);
    ActCreateButton(m_frameId, ACTMATRIX_BUTTON_STYLES, ACT_MATRIX_CANCEL, UI_TEXT_CANCEL,
                    nullptr);
    const uint32_t submit = ActCreateButton(m_frameId, ACTMATRIX_BUTTON_STYLES, ACT_MATRIX_SUBMIT,
                                            UI_TEXT_SUBMIT, nullptr);
    // The box starts empty, so Submit starts greyed; UpdateSubmit enables it once there is text.
    FrameEnable(submit, 0);
    CtlEditSetSecret(ActCreateEdit(m_frameId, ACTMATRIX_ANSWER_STYLES, ACT_MATRIX_ANSWER,
                                   ACT_MATRIX_ANSWER_CHARS, nullptr),
                     true);
    ActCreateText(m_frameId, ACTMATRIX_TEXT_STYLES, ACT_MATRIX_HINT, ACTMATRIX_TEXT_HINT, nullptr);
    FrameCreate(m_frameId, ACTMATRIX_PART_STYLES, ACT_MATRIX_CARD, ActmatrixGridProc, cells,
                nullptr);
    FrameCreate(m_frameId, ACTMATRIX_PART_STYLES, ACT_MATRIX_KEYPAD, ActmatrixKeypadProc, nullptr,
                nullptr);
    // Comes after the answer box's creation, so the player can type at once.
    FrameSetFocus(Answer());
}

// Ties the Submit button to the box being non-empty. Call it after each change made to the box.
void CActMatrixCard::UpdateSubmit()
{
    FrameEnable(FrameGetChild(m_frameId, ACT_MATRIX_SUBMIT), CtlEditGetTextLength(Answer()) != 0);
}

// Sends the typed answer to the parent, from the button or from Enter. The pointer is to a local
// buffer, valid only during the notification, so a receiver that needs the text later has to copy
// it.
void CActMatrixCard::Submit()
{
    char16_t answer[ACT_MATRIX_ANSWER_CHARS + 1] = {};
    CtlEditGetText(Answer(), ACT_MATRIX_ANSWER_CHARS + 1, answer);
    // Needed for Enter, which reaches this point with an empty box even while the button is
    // greyed.
    if (!answer[0])
        return;
    // The box is emptied and the button greyed before the parent is told, so the same answer is
    // not sent twice.
    CtlEditSetText(Answer(), u"");
    UpdateSubmit();
    FrameNotifyParent(m_frameId, ACT_MATRIX_NOTIFY_ANSWER, 0, uintptr_t(answer));
    // The wipe has to wait until the parent has read the buffer. It touches only the local array
    // and no member or child frame.
    MemWipe(answer, sizeof(answer));
}

void CActMatrixCard::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case ACT_MATRIX_KEYPAD:
            // The digit range is checked again here, as the value is about to be added to '0' to
            // make a character.
            if (rec.notifyId == ACTMATRIX_NOTIFY_DIGIT && rec.param < ACT_MATRIX_DIGITS) {
                std::u16string text = ActEditText(Answer(), ACT_MATRIX_ANSWER_CHARS + 1);
                // A box of 30 characters still takes a digit and reaches 31; at 31 the keypad adds
                // nothing more, although typing can go on to 32.
                if (text.size() <= ACT_MATRIX_KEYPAD_LIMIT) {
                    text += char16_t(u'0' + rec.param);
                    CtlEditSetText(Answer(), text.c_str());
                }
                // Wiped whether or not the digit was added, because the string holds the answer so
                // far.
                ActWipe(&text);
            } else if (rec.notifyId == ACTMATRIX_NOTIFY_CLEAR) {
                CtlEditSetText(Answer(), u"");
            }
            UpdateSubmit();
            return;
        case ACT_MATRIX_ANSWER:
            // Enter submits; other notifications from the box only refresh the button.
            if (rec.notifyId == CTL_EDIT_NOTIFY_ENTER)
                Submit();
            else
                UpdateSubmit();
            return;
        case ACT_MATRIX_SUBMIT:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                Submit();
            return;
        case ACT_MATRIX_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameNotifyParent(m_frameId, ACT_MATRIX_NOTIFY_CANCELLED, 0, 0);
            return;
        default:
            return;
    }
}

void CActMatrixCard::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const float w = size.x;
    float top = size.y - ACTMATRIX_GAP;
    // Places a child with its upper edge at top but does not move top. Each caller lowers it
    // afterwards, which is how Cancel and Submit share one row.
    auto row = [&](uint32_t code, float x, float cw, float ch) {
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameSetRect(child, FramePoint{x, top - ch}, FramePoint{cw, ch});
    };
    row(ACT_MATRIX_TEXT, ACTMATRIX_GAP, w - 2 * ACTMATRIX_GAP, ACTMATRIX_ROW_HEIGHT);
    top -= ACTMATRIX_ROW_HEIGHT + ACTMATRIX_GAP;
    row(ACT_MATRIX_CARD, (w - ACTMATRIX_CARD_SIZE) / 2, ACTMATRIX_CARD_SIZE, ACTMATRIX_CARD_SIZE);
    top -= ACTMATRIX_CARD_SIZE + ACTMATRIX_GAP;
    row(ACT_MATRIX_CANCEL, w / 2 - ACTMATRIX_BUTTON_WIDTH - ACTMATRIX_GAP, ACTMATRIX_BUTTON_WIDTH,
        ACTMATRIX_ROW_HEIGHT);
    row(ACT_MATRIX_SUBMIT, w / 2 + ACTMATRIX_GAP, ACTMATRIX_BUTTON_WIDTH, ACTMATRIX_ROW_HEIGHT);
    top -= ACTMATRIX_ROW_HEIGHT + ACTMATRIX_GAP;
    if (const uint32_t keypad = FrameGetChild(m_frameId, ACT_MATRIX_KEYPAD)) {
        // Measured the same way as in OnMeasure, so the room asked for matches the room used here.
        // Without a keypad the rows below move up.
        const FramePoint pad = FrameMeasureUnbounded(keypad);
        row(ACT_MATRIX_KEYPAD, (w - pad.x) / 2, pad.x, pad.y);
        top -= pad.y + ACTMATRIX_GAP;
    }
    row(ACT_MATRIX_ANSWER, (w - ACTMATRIX_BUTTON_WIDTH) / 2, ACTMATRIX_BUTTON_WIDTH,
        ACTMATRIX_ROW_HEIGHT);
    top -= ACTMATRIX_ROW_HEIGHT + ACTMATRIX_GAP;
    row(ACT_MATRIX_HINT, ACTMATRIX_GAP, w - 2 * ACTMATRIX_GAP, ACTMATRIX_ROW_HEIGHT);
}

void CActMatrixCard::OnMeasure(void* msg)
{
    FramePoint pad{0, 0};
    if (const uint32_t keypad = FrameGetChild(m_frameId, ACT_MATRIX_KEYPAD))
        pad = FrameMeasureUnbounded(keypad);
    // Adds up OnSize's rows: the card, the keypad, four text-high rows (intro, buttons, answer,
    // hint) and seven gaps, counting those above the first and below the last. A keypad height of
    // 152 gives 256 + 152 + 112 + 42 = 562.
    FrameAnswerMeasure(msg, FramePoint{ACTMATRIX_CARD_SIZE + 80, ACTMATRIX_CARD_SIZE + pad.y +
                                                                     4 * ACTMATRIX_ROW_HEIGHT +
                                                                     7 * ACTMATRIX_GAP});
}

} // namespace

unsigned ActMatrixCardCellIndex(uint32_t cell)
{
    // Cells are numbered row by row. The added 11 steps over the header row (10) and the header
    // column (1): cell 0 gives 11, cell 40 gives 55 and cell 80 gives 99. Cell 81 falls in row 9
    // and is refused.
    const uint32_t row = cell / MATRIX_COLUMN_COUNT;
    if (row >= MATRIX_ROW_COUNT)
        return ACT_MATRIX_NO_CELL;
    return cell % MATRIX_COLUMN_COUNT + row * 10 + 11;
}

// One cell off the card fails the whole challenge; repeated cells pass. The grid skips a bad cell
// without a word, so this check belongs before the card is created.
bool ActMatrixCardCellsValid(const uint32_t cells[ACT_MATRIX_CELLS])
{
    for (unsigned k = 0; k < ACT_MATRIX_CELLS; ++k)
        if (ActMatrixCardCellIndex(cells[k]) == ACT_MATRIX_NO_CELL)
            return false;
    return true;
}

void ActMatrixSetRandomSource(ActRandomSource source)
{
    // Null brings the system source back. A keypad already laid out keeps its order until its next
    // size change.
    s_random = source ? source : ActmatrixSystemRandom;
}

void ActMatrixShuffle(uint8_t order[ACT_MATRIX_DIGITS])
{
    // Works down from the last position, swapping each with one drawn from 0 to i, itself
    // included. Position 0 needs no draw, so ten digits take nine draws.
    for (unsigned i = ACT_MATRIX_DIGITS - 1; i > 0; --i) {
        unsigned j = 0;
        // A failed draw ends the shuffle. Swaps already made stay, so the order still holds each
        // digit once.
        if (!ActmatrixDraw(i + 1, &j)) {
            LogMsg(2, "No random numbers for the keypad; its digits keep their places");
            return;
        }
        const uint8_t swap = order[i];
        order[i] = order[j];
        order[j] = swap;
    }
}

// Asks by message, so a caller needs only the frame id. Fill the buffer beforehand if the keypad
// might not have its object yet, as it is then left untouched.
void ActMatrixGetKeypadOrder(uint32_t keypad, uint8_t order[ACT_MATRIX_DIGITS])
{
    FrameSendMessage(keypad, ACTMATRIX_MSG_GET_ORDER, nullptr, order);
}

int32_t ActMatrixCardProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Binds one CActMatrixCard to each frame over the default frame procedure; the parameter
    // OnCreate reads comes from whoever creates that frame.
    return ActBoundProc<CActMatrixCard>(hdr, msg, out, FrameDefProc);
}

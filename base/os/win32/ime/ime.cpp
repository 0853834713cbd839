/*
 * Keeps a copy of the edit control's text, splices the input method's compositions and results
 * into its selection, and turns the input method's messages into OsMsg records. A message passes
 * through ImeFilterMsg first, which updates s_edit or hangs a heap record on record->data;
 * ImeTranslateMsg later moves that record, or a fresh snapshot of s_edit, into the OsMsg. ImeInit
 * must run before text or compositions are accepted, and ImeRestoreContext ends that by freeing
 * s_edit. The language class in s_imeCurLang steers most decisions and is refreshed when
 * LanguageStep sees a new layout.
 */
#include "base/os/win32/ime/ime.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/array.h"
#include "platform/ime/imelayer.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {

// One clause of the composition. The positions count from the start of the whole edit text, not of
// the composition, and end is exclusive. The 12 bytes are copied as they stand into the
// composition record.
struct Run
{
    int32_t start;
    int32_t end;
    int32_t attribute;
};

// The input method's copy of the focused edit control's text.
struct EditState
{
    // While a composition is in progress the selection spans the composed text, so the next update
    // or result overwrites it.
    int32_t selStart = 0;
    int32_t selEnd = 0;
    int32_t caret = 0;
    int32_t composing = 0;
    int32_t blockCaret = 0;
    // Number of valid entries at the front of runs. The Japanese branch of UpdateComposition fills
    // them; the end of a composition sets the count back to 0.
    unsigned runCount = 0;
    TArray<char16_t> text{256}; // always ends with a counted 0
    Run runs[IME_MAX_RUNS] = {};
};

// Created by ImeInit and freed by ImeRestoreContext. Null means there is no edit state, and the
// text and message entry points test for that before they touch it.
EditState* s_edit;
OsWndId s_window;
bool s_enabled;
bool s_gameDrawsUi;
int32_t s_imeCurLang;
uint32_t s_lastLayout;
// False makes the next LanguageStep classify the layout whatever its value, so no layout number
// has to be reserved for "unknown".
bool s_layoutKnown;
// While a candidate list is open, private notifications are not read as reading strings.
bool s_candidatesOpen;
// Of the candidate record: the style flag and the layout flag.
int32_t s_candStyle;
int32_t s_candLayout;

// Length without the final 0. It relies on s_edit being set and on the 0 being there: an empty
// text has Count 1 and length 0.
int32_t ImeLength()
{
    return int32_t(s_edit->text.Count()) - 1;
}

// The upper bound is inclusive so that a position may lie behind the last character. With the text
// "abc", 7 becomes 3 and -1 becomes 0.
int32_t Clamp(int32_t v)
{
    return v < 0 ? 0 : (v > ImeLength() ? ImeLength() : v);
}

// Replaces the selection with `count` units of `insert`.
void ReplaceSelection(const char16_t* insert, unsigned count)
{
    // The stored positions are clamped again here because OsInputImeSetText can shorten the text
    // without touching them.
    EditState& e = *s_edit;
    e.selStart = Clamp(e.selStart);
    e.selEnd = Clamp(e.selEnd);
    // A reversed selection collapses to its start, which turns the replacement into a plain
    // insertion.
    if (e.selEnd < e.selStart)
        e.selEnd = e.selStart;
    // For "abcd" with the selection 1 to 3, Count is 5 and the tail is 2 units: the "d" and the
    // final 0. Carrying the 0 along keeps the text terminated.
    const unsigned tail = unsigned(e.text.Count()) - unsigned(e.selEnd); // with the final 0
    // The result is assembled in a second array since both kept pieces are read from the old one.
    // selStart and selEnd are not moved past the insertion; the callers do that.
    TArray<char16_t> text(256);
    text.Append(e.text.Ptr(), unsigned(e.selStart));
    text.Append(insert, count);
    text.Append(e.text.Ptr() + e.selEnd, tail);
    e.text = static_cast<TArray<char16_t>&&>(text);
}

// The low word is a Windows language identifier: ten bits of primary language, then the
// sublanguage. 0x0404 gives primary 4 and sub 1, Traditional Chinese; 0x0804 gives sub 2,
// Simplified Chinese; 0x0C04 gives sub 3 and counts as no class.
int32_t LanguageOf(uint32_t layout)
{
    const uint32_t lang = layout & 0xffff;
    const uint32_t primary = lang & 0x3ff;
    const uint32_t sub = lang >> 10;
    if (primary == 0x12)
        return IME_LANG_KOR;
    if (primary == 0x11)
        return IME_LANG_JPN;
    if (primary == 0x04)
        return sub == 1 ? IME_LANG_CHT : sub == 2 ? IME_LANG_CHS : IME_LANG_NONE;
    return IME_LANG_NONE;
}

// Takes bits 16 to 28 and drops the top three, so 0xE0060404 yields 6.
uint32_t DeviceId(uint32_t layout)
{
    return (layout >> 16) & 0x1fff;
}

// The platform's input methods all offer their reading strings, so every
// Chinese one counts as known.
bool IsKnown()
{
    return s_imeCurLang == IME_LANG_CHT || s_imeCurLang == IME_LANG_CHS;
}

// Maps the device number of the current layout to the input method number reported to the game. 0
// stands for an unlisted device or a language other than Chinese.
int32_t SubMode()
{
    const uint32_t device = DeviceId(ImeLayerGetLayout());
    if (s_imeCurLang == IME_LANG_CHT) {
        if (device >= 1 && device <= 9)
            return int32_t(device);
        // Devices 31 and 32 continue the numbering after the nine that map to themselves.
        return device == 31 ? 10 : device == 32 ? 11 : 0;
    }
    if (s_imeCurLang == IME_LANG_CHS) {
        switch (device) {
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
                return int32_t(device);
            case 14:
                return 6;
            // Device 16 shares number 4 with device 4.
            case 16:
                return 4;
            case 33:
                return 7;
            case 34:
                return 8;
            default:
                return 0;
        }
    }
    return 0;
}

// Derives the language class and both candidate flags together, so they describe the same layout.
// A layout without a language class leaves s_candStyle at its previous value.
void ClassifyLayout(uint32_t layout)
{
    s_imeCurLang = LanguageOf(layout);
    switch (s_imeCurLang) {
        case IME_LANG_KOR:
            s_candStyle = 0;
            break;
        case IME_LANG_CHS:
            s_candStyle = IsKnown() ? 0 : 1;
            break;
        case IME_LANG_CHT:
        case IME_LANG_JPN:
            s_candStyle = 1;
            break;
        default:
            break;
    }
    s_candLayout = (s_imeCurLang == IME_LANG_CHT && DeviceId(layout) == 6) ? 0 : 1;
}

// Fills a state message and returns 1 in either case. Without an attached window it reports closed
// and no language, and leaves the remembered layout alone.
int LanguageStep(OsMsg* osMsg)
{
    if (!ImeLayerGetWindow()) {
        osMsg->kind = OS_MSG_IME_STATE;
        osMsg->x = 0;
        osMsg->value = 0;
        osMsg->flag = 0;
        return 1;
    }
    const uint32_t layout = ImeLayerGetLayout();
    if (!s_layoutKnown || layout != s_lastLayout) {
        s_lastLayout = layout;
        s_layoutKnown = true;
        ClassifyLayout(layout);
    }
    bool open = ImeLayerGetOpenStatus();
    // An open Korean or Chinese input method that is in alphanumeric mode is reported as closed.
    // Japanese is not subject to this test.
    if ((s_imeCurLang == IME_LANG_KOR || s_imeCurLang == IME_LANG_CHT ||
         s_imeCurLang == IME_LANG_CHS) &&
        !(ImeLayerGetConversionMode() & IME_LAYER_CMODE_NATIVE))
        open = false;
    osMsg->kind = OS_MSG_IME_STATE;
    osMsg->x = 0;
    // Bit 0 says open and the input method number starts at bit 16. Traditional Chinese with
    // device 6 gives 1 + (6 << 16) = 393217; closed is plain 0.
    osMsg->value = open ? 1 + (SubMode() << 16) : 0;
    osMsg->flag = s_imeCurLang;
    return 1;
}

// ---------------------------------------------------------------------------
// Composition.

void UpdateComposition(intptr_t lParam)
{
    EditState& e = *s_edit;
    char16_t buf[IME_MAX_COMPOSITION];
    // One message can carry both a result and a new composition. The result must go first: it
    // overwrites the old composition and leaves an empty selection behind itself, where the new
    // composition is then inserted.
    if (lParam & IME_GCS_RESULTSTR) {
        unsigned n = ImeLayerGetString(IME_GCS_RESULTSTR, buf, IME_MAX_COMPOSITION);
        // The layer's count is capped at the buffer size before it is used as a copy length.
        n = n > IME_MAX_COMPOSITION ? IME_MAX_COMPOSITION : n;
        ReplaceSelection(buf, n);
        // With selStart 3 and a result of 2 units, both ends become 5.
        e.selStart = e.selEnd = e.selStart + int32_t(n);
        e.composing = 0;
    }
    if (lParam & IME_GCS_COMPSTR) {
        unsigned n = ImeLayerGetString(IME_GCS_COMPSTR, buf, IME_MAX_COMPOSITION);
        n = n > IME_MAX_COMPOSITION ? IME_MAX_COMPOSITION : n;
        unsigned cursor = ImeLayerGetCursor();
        cursor = cursor > n ? n : cursor;
        ReplaceSelection(buf, n);
        e.caret = e.selStart + int32_t(cursor);
        e.blockCaret = s_imeCurLang == IME_LANG_KOR ? 1 : 0;
        // Selects the composed text, so that the next ReplaceSelection swaps it out instead of
        // adding to it.
        e.selEnd = e.selStart + int32_t(n);
        e.composing = 1;
        if (s_imeCurLang == IME_LANG_JPN) {
            uint8_t attrs[256];
            uint32_t offsets[256];
            const unsigned attrCount = ImeLayerGetAttributes(attrs, 256);
            const unsigned offsetCount = ImeLayerGetClauses(offsets, 256);
            if (offsetCount) {
                unsigned runs = 0;
                for (unsigned i = 0; i < offsetCount && runs < IME_MAX_RUNS; ++i) {
                    const uint32_t start = offsets[i];
                    // Stops at an offset that has no text or no attribute, which also keeps
                    // attrs[start] within the attributes received.
                    if (start >= n || start >= attrCount)
                        break;
                    // The offsets are clause starts, and the next one closes a clause. With n = 5,
                    // offsets 0, 2, 5 give the runs 0-2 and 2-5, and the 5 ends the loop. Offsets
                    // 0, 2 give the same ranges, but the last run has no successor and takes
                    // IME_ATTR_INPUT.
                    const uint32_t end = i + 1 < offsetCount ? offsets[i + 1] : n;
                    int32_t attr = i + 1 < offsetCount ? attrs[start] : IME_ATTR_INPUT;
                    if (attr > IME_ATTR_FIXEDCONVERTED)
                        attr = IME_ATTR_OTHER;
                    // Moves the offsets from the composition to the whole text and cuts the end at
                    // the composition's length.
                    e.runs[runs++] = {e.selStart + int32_t(start),
                                      e.selStart + int32_t(end > n ? n : end), attr};
                }
                e.runCount = runs;
            }
        }
    }
}

// Packs header, text and runs into one heap block, which the caller hands on in osMsg->data;
// nothing here frees it. The text "ab" with one run takes 32 + 6 + 12 = 50 bytes.
void* NewCompositionRecord()
{
    const EditState& e = *s_edit;
    const unsigned textBytes = e.text.Count() * 2;
    const unsigned runBytes = e.runCount * 12;
    uint8_t* record = static_cast<uint8_t*>(MEM_ALLOC(32 + textBytes + runBytes));
    const ImeCompositionHdr hdr = {e.selStart,         e.selEnd,         e.caret,
                                   e.composing,        e.blockCaret,     int32_t(e.runCount),
                                   int32_t(textBytes), int32_t(runBytes)};
    std::memcpy(record, &hdr, sizeof(hdr));
    std::memcpy(record + 32, e.text.Ptr(), textBytes);
    // With an odd number of text units the runs begin at an offset that is not a multiple of four,
    // here 38 for "ab", so they are copied as bytes.
    std::memcpy(record + 32 + textBytes, e.runs, runBytes);
    return record;
}

// ---------------------------------------------------------------------------
// Candidate lists and reading strings.

unsigned CandidateChars(const char16_t* s)
{
    unsigned n = 0;
    // A space or control character ends a candidate just as the final 0 does: "ab 1" counts 2. The
    // limit is tested first, so no unit past it is read.
    while (n < IME_MAX_CANDIDATE_CHARS && s[n] > 32)
        ++n;
    return n;
}

// Returns null when the layer has no candidates; otherwise the caller owns a record of fixed size,
// holding the strings of one page.
void* ReadCandidates()
{
    ImeLayerCandidates list;
    if (!ImeLayerGetCandidates(&list))
        return nullptr;
    // The block must be zeroed: the string terminators are never written, just skipped over.
    uint8_t* record = static_cast<uint8_t*>(MEM_ALLOC_ZERO(IME_CANDIDATE_RECORD_BYTES));
    unsigned pageStart, pageSize;
    if (s_imeCurLang == IME_LANG_CHS && IsKnown()) {
        // Pages are runs of candidates of at most 9 characters together.
        pageStart = 0;
        pageSize = 0;
        unsigned start = 0;
        while (start < list.count) {
            unsigned end = start, chars = 0;
            while (end < list.count) {
                const unsigned n = CandidateChars(list.strings[end]);
                // The first candidate is accepted whatever its length; otherwise one of more than
                // 9 characters would give an empty page and the outer loop would not advance.
                // Lengths 4, 4, 3 put two candidates on the first page, as 11 exceeds 9.
                if (end > start && chars + n > 9)
                    break;
                chars += n;
                ++end;
            }
            if (list.selection >= start && list.selection < end) {
                pageStart = start;
                pageSize = end - start;
                break;
            }
            start = end;
        }
        // Reached when the selection lies outside the list or the list is empty. The page is then
        // the first ten candidates, or fewer if there are not that many.
        if (!pageSize) {
            pageStart = 0;
            pageSize = list.count < IME_MAX_PAGE ? list.count : IME_MAX_PAGE;
        }
    } else {
        pageSize = list.pageSize > IME_MAX_PAGE ? IME_MAX_PAGE : list.pageSize;
        pageStart = list.pageStart;
        // If the selection is outside the reported page, the page is recomputed from it: selection
        // 13 with 9 per page starts at 13 - 4 = 9. Testing pageSize first avoids a remainder by
        // zero.
        if (s_imeCurLang == IME_LANG_JPN && pageSize &&
            (list.selection < pageStart || list.selection >= pageStart + pageSize))
            pageStart = list.selection - list.selection % pageSize;
    }
    unsigned offset = 32, strings = 0;
    // The list may end inside the page, so stringCount can be lower than pageSize.
    for (unsigned i = pageStart; i < pageStart + pageSize && i < list.count; ++i) {
        const unsigned n = CandidateChars(list.strings[i]);
        std::memcpy(record + offset, list.strings[i], n * 2);
        // The extra 2 bytes are the terminator. Ten strings of 255 units need 10 * 512 = 5120
        // bytes, which with the 32-byte header is the record's size.
        offset += n * 2 + 2;
        ++strings;
    }
    const bool noSelection =
        s_imeCurLang == IME_LANG_KOR ||
        ((s_imeCurLang == IME_LANG_CHT || s_imeCurLang == IME_LANG_CHS) && !IsKnown());
    const ImeCandidateHdr hdr = {s_candStyle,        int32_t(list.count),
                                 s_candLayout,       noSelection ? -1 : int32_t(list.selection),
                                 int32_t(pageStart), int32_t(pageSize),
                                 int32_t(strings),   int32_t(offset - 32)};
    std::memcpy(record, &hdr, sizeof(hdr));
    return record;
}

// Builds the reading record, which is just a header when the reading is empty. Three characters
// take 16 + 12 = 28 bytes.
void* ReadReading()
{
    char16_t text[256];
    int error = -1;
    bool vertical = false;
    unsigned n = ImeLayerGetReading(text, 256, &error, &vertical);
    n = n > 256 ? 256 : n;
    uint8_t* record = static_cast<uint8_t*>(MEM_ALLOC(16 + 4 * n));
    // The layer reports vertical while the record stores horizontal, hence the inversion. An error
    // position outside the string becomes -1.
    const ImeReadingHdr hdr = {vertical ? 0 : 1, int32_t(n),
                               error >= 0 && unsigned(error) < n ? error : -1, int32_t(4 * n)};
    std::memcpy(record, &hdr, sizeof(hdr));
    for (unsigned i = 0; i < n; ++i) {
        // Each character becomes a terminated string of its own, so an entry can be used without
        // copying.
        const char16_t entry[2] = {text[i], 0};
        std::memcpy(record + 16 + 4 * i, entry, 4);
    }
    return record;
}

} // namespace

// ---------------------------------------------------------------------------

void ImeInit()
{
    // An existing EditState is reused: its text is emptied, while its positions and runs stay.
    if (!s_edit)
        s_edit = MEM_NEW(EditState);
    s_edit->text.Clear();
    // The lone 0 makes the text validly empty; ImeLength would give -1 without it.
    s_edit->text.Push(0);
    s_layoutKnown = false;
    s_candidatesOpen = false;
}

void ImeAttachWindow(OsWndId window)
{
    s_window = window;
    ImeLayerAttach(window);
    // Input methods start disabled.
    s_enabled = false;
    ImeLayerSetEnabled(false);
}

void ImeRestoreContext(OsWndId window)
{
    // Another window's destruction must not detach the input method or free the edit state of the
    // attached one.
    if (window != s_window)
        return;
    ImeLayerDetach();
    MEM_DELETE(s_edit);
    s_edit = nullptr;
    s_window = 0;
    s_enabled = false;
}

void ImeEnable(OsWndId)
{
    s_enabled = true;
    ImeLayerSetEnabled(true);
}

void ImeDisable(OsWndId)
{
    s_enabled = false;
    ImeLayerSetEnabled(false);
}

// Reports the last request made through this module; the layer itself is not asked.
bool ImeIsEnabled()
{
    return s_enabled;
}

void ImeCloseCandidates(OsWndId, unsigned)
{
    ImeLayerNotify(IME_LAYER_CLOSE_CANDIDATES, 0);
}

void ImeSelectCandidate(OsWndId, unsigned, unsigned candidate)
{
    ImeLayerNotify(IME_LAYER_SELECT_CANDIDATE, candidate);
}

// Selects the candidate and also makes it the first one of the visible page. The list index has no
// effect, as the layer is given the candidate alone.
void ImeSelectCandidateImm(OsWndId window, unsigned list, unsigned candidate)
{
    ImeSelectCandidate(window, list, candidate);
    ImeLayerNotify(IME_LAYER_SET_PAGE_START, candidate);
}

void ImeCancelComposition(OsWndId)
{
    ImeLayerNotify(IME_LAYER_CANCEL, 0);
}

void ImeCompleteComposition(OsWndId)
{
    ImeLayerNotify(IME_LAYER_COMPLETE, 0);
}

void ImeSetGameDrawsUi(int flag)
{
    s_gameDrawsUi = flag != 0;
}

void ImeCommand(OsWndId window, unsigned type, unsigned listIndex, unsigned candidate)
{
    switch (type) {
        case 0:
            ImeDisable(window);
            break;
        case 1:
            ImeEnable(window);
            break;
        case 2:
            ImeCloseCandidates(window, listIndex);
            break;
        case 3:
            ImeSelectCandidate(window, listIndex, candidate);
            break;
        case 4:
            ImeSelectCandidateImm(window, listIndex, candidate);
            break;
        case 5:
            ImeCancelComposition(window);
            break;
        case 6:
            ImeCompleteComposition(window);
            break;
            DEFAULT_FATAL(type);
    }
}

// The count excludes the final 0, which is added here, and a null text is accepted with count 0.
// Caret and selection keep their old values until they are set or next clamped.
void OsInputImeSetText(const char16_t* text, unsigned count)
{
    ASSERT(text || !count);
    if (!s_edit)
        return;
    s_edit->text.Clear();
    s_edit->text.Append(text, count);
    s_edit->text.Push(0);
}

// Returns selEnd as it was passed in, not the clamped value that is stored.
int OsInputImeSetCaret(int caret, int selStart, int selEnd)
{
    if (!s_edit)
        return selEnd;
    // Positions from the edit control are kept within its text.
    s_edit->caret = Clamp(caret);
    s_edit->selStart = Clamp(selStart);
    s_edit->selEnd = Clamp(selEnd);
    return selEnd;
}

void OsInputImeSetArea(int left, int top, int right, int bottom)
{
    ImeLayerSetArea(left, top, right, bottom);
}

int32_t ImeGetLanguage()
{
    return s_imeCurLang;
}

uint32_t ImeGetConversionState()
{
    const uint32_t mode = ImeLayerGetConversionMode() & 0xffff;
    // For Traditional Chinese with device 31, SubMode gives 10 and the result is the mode with
    // 0x000A0000 added.
    if (s_imeCurLang == IME_LANG_CHT || s_imeCurLang == IME_LANG_CHS)
        return mode | (uint32_t(SubMode()) << 16);
    return mode;
}

void ImeOnFocus(OsWndId, bool)
{
    // The platform's input method follows the window focus by itself.
}

bool ImeFilterMsg(OsWndMsg* record)
{
    ASSERT(record);
    if (!s_edit)
        return false;
    switch (record->message) {
        case OS_WM_IME_COMPOSITION:
            // A message with neither bit, such as a mere cursor move, leaves the text alone but is
            // still consumed.
            if (record->lParam & (IME_GCS_COMPSTR | IME_GCS_RESULTSTR))
                UpdateComposition(record->lParam);
            return true;
        case OS_WM_INPUTLANGCHANGE:
        case OS_WM_IME_STARTCOMPOSITION:
        case OS_WM_IME_ENDCOMPOSITION:
            return true;
        case OS_WM_IME_NOTIFY:
            switch (record->wParam) {
                case IME_IMN_CHANGECANDIDATE:
                case IME_IMN_OPENCANDIDATE:
                    // lParam is a bit mask of candidate lists; 1 means the first list alone, the
                    // one handled here.
                    if (record->lParam != 1)
                        return false;
                    s_candidatesOpen = true;
                    // The list is read now and travels with the message, so the translation need
                    // not ask the layer again. A failed read leaves the message unconsumed.
                    record->data = ReadCandidates();
                    return record->data != nullptr;
                case IME_IMN_CLOSECANDIDATE:
                    if (record->lParam != 1)
                        return false;
                    s_candidatesOpen = false;
                    return true;
                case IME_IMN_PRIVATE:
                    if (s_candidatesOpen)
                        return false;
                    record->data = ReadReading();
                    return true;
                case IME_IMN_CLOSESTATUSWINDOW:
                case IME_IMN_OPENSTATUSWINDOW:
                case IME_IMN_SETCONVERSIONMODE:
                case IME_IMN_SETOPENSTATUS:
                    return false;
                default:
                    return true;
            }
        case OS_WM_IME_SETCONTEXT: {
            // In full screen the input method shows no windows of its own.
            SDL_Window* sdl = OsWndGetSdl(record->window);
            return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN);
        }
        default:
            return false;
    }
}

// Returns 1 when osMsg was filled and 0 when the message yields nothing for the game.
int ImeTranslateMsg(const OsWndMsg* record, OsMsg* osMsg)
{
    ASSERT(record);
    ASSERT_MSG(osMsg, "osMsg");
    switch (record->message) {
        case OS_WM_INPUTLANGCHANGE:
            return LanguageStep(osMsg);
        case OS_WM_IME_SETCONTEXT:
            // wParam is nonzero when the window becomes active; losing activation reports no
            // state.
            return record->wParam ? LanguageStep(osMsg) : 0;
        case OS_WM_IME_ENDCOMPOSITION:
        case OS_WM_IME_COMPOSITION:
            // The edit state may have been freed while the message waited in the queue.
            if (!s_edit)
                return 0;
            if (record->message == OS_WM_IME_ENDCOMPOSITION) {
                // The composed text stays in place and the selection collapses behind it, so later
                // input no longer overwrites it.
                s_edit->selStart = s_edit->selEnd;
                s_edit->caret = 0;
                s_edit->composing = 0;
                s_edit->blockCaret = 0;
                s_edit->runCount = 0;
            }
            osMsg->kind = OS_MSG_IME_COMPOSITION;
            // The snapshot is taken when the message is read, so it shows the edit state of that
            // moment, including updates filtered since the message was queued.
            osMsg->data = NewCompositionRecord();
            return 1;
        case OS_WM_IME_NOTIFY:
            switch (record->wParam) {
                case IME_IMN_CHANGECANDIDATE:
                case IME_IMN_OPENCANDIDATE:
                    if (!record->data)
                        return 0;
                    osMsg->kind = record->wParam == IME_IMN_OPENCANDIDATE ? OS_MSG_IME_CAND_SHOW
                                                                          : OS_MSG_IME_CAND_REFRESH;
                    // The pointer is passed on without a copy, so the record now belongs to
                    // whoever receives the OsMsg.
                    osMsg->data = record->data;
                    return 1;
                case IME_IMN_CLOSECANDIDATE:
                    osMsg->kind = OS_MSG_IME_CAND_CLOSE;
                    osMsg->value = 0;
                    osMsg->flag = 0;
                    return 1;
                case IME_IMN_SETCONVERSIONMODE:
                case IME_IMN_SETOPENSTATUS:
                    return LanguageStep(osMsg);
                case IME_IMN_PRIVATE:
                    if (!record->data)
                        return 0;
                    osMsg->kind = OS_MSG_IME_READING;
                    osMsg->data = record->data;
                    return 1;
                default:
                    return 0;
            }
        case OS_WM_IME_READING:
            if (!record->data)
                return 0;
            osMsg->kind = OS_MSG_IME_READING;
            osMsg->data = record->data;
            return 1;
        default:
            return 0;
    }
}

// Handles messages whose data was prepared beforehand: either a complete OsMsg, or a record that
// is passed on under the matching kind.
int ImeTranslateTsfMsg(const OsWndMsg* record, OsMsg* osMsg)
{
    ASSERT(record);
    ASSERT_MSG(osMsg, "osMsg");
    switch (record->message) {
        case OS_WM_TSF_MSG:
            if (!record->data)
                return 0;
            // The block is a whole OsMsg, so it is copied by value and then freed. The record
            // keeps the old pointer, so such a message may be translated only once.
            std::memcpy(osMsg, record->data, sizeof(OsMsg));
            MEM_FREE(record->data);
            return 1;
        case OS_WM_TSF_COMPOSITION:
        case OS_WM_TSF_CAND_SHOW:
        case OS_WM_TSF_CAND_REFRESH:
        case OS_WM_TSF_READING:
            if (!record->data)
                return 0;
            osMsg->kind = record->message == OS_WM_TSF_COMPOSITION    ? OS_MSG_IME_COMPOSITION
                          : record->message == OS_WM_TSF_CAND_SHOW    ? OS_MSG_IME_CAND_SHOW
                          : record->message == OS_WM_TSF_CAND_REFRESH ? OS_MSG_IME_CAND_REFRESH
                                                                      : OS_MSG_IME_READING;
            osMsg->data = record->data;
            return 1;
        case OS_WM_TSF_CAND_CLOSE:
        case OS_WM_TSF_READING_CLOSE:
            // Closing needs no record, so value and flag are cleared and data is left untouched.
            osMsg->kind = record->message == OS_WM_TSF_CAND_CLOSE ? OS_MSG_IME_CAND_CLOSE
                                                                  : OS_MSG_IME_READING_CLOSE;
            osMsg->value = 0;
            osMsg->flag = 0;
            return 1;
        default:
            return 0;
    }
}

/*
 * Turns window messages into input records in two stages. The window procedure passes messages
 * through the input method's filter into one queue; the reader takes them from the front and
 * translates them, skipping those that yield nothing. The swap after a frame discards what stayed
 * unread too long and shifts the queue's indices together with its records. Translation also keeps
 * mouse state: the held buttons, whether a leave is still to be reported, and the parked cursor
 * that the capture calls set up. Key codes come from one table sorted two ways, while the key
 * state queries bypass the queue and ask SDL.
 */
#include "base/os/win32/osinput.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/osfpu.h"
#include "base/os/win32/ime/ime.h"
#include "base/rtl/array.h"
#include "platform/ime/imelayer.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace {

// ---------------------------------------------------------------------------
// Key table: {United States virtual key, key code}, in code order.

const uint32_t E = OS_VK_EXTENDED;

struct KeyRow
{
    uint32_t vkey;
    int32_t code;
};

// The extended bit separates keys that share a virtual key: 0x2d with it is code 25, without it
// code 95. Some codes have two rows, such as 95 with 0x60 and 0x2d, so the way from code to
// virtual key is not unique.
const KeyRow s_keyRows[] = {
    {0x12, 0},       {0x11, 1},      {0x10, 2},      {0xde, 3},      {0xdc, 4},
    {0x14, 5},       {0xbc, 6},      {0xbd, 7},      {0xbb, 8},      {0x1b, 9},
    {0xdb, 10},      {0x90 | E, 11}, {0xbe, 12},     {0xdd, 13},     {0xba, 14},
    {0xbf, 15},      {0x2c, 16},     {0xc0, 17},     {0x08, 18},     {0x2e | E, 19},
    {0x0d, 20},      {0x20, 21},     {0x09, 22},     {0x23 | E, 23}, {0x24 | E, 24},
    {0x2d | E, 25},  {0x22 | E, 26}, {0x21 | E, 27}, {0x28 | E, 28}, {0x25 | E, 29},
    {0x27 | E, 30},  {0x26 | E, 31}, {0x70, 32},     {0x71, 33},     {0x72, 34},
    {0x73, 35},      {0x74, 36},     {0x75, 37},     {0x76, 38},     {0x77, 39},
    {0x78, 40},      {0x79, 41},     {0x7a, 42},     {0x7b, 43},     {'0', 48},
    {'1', 49},       {'2', 50},      {'3', 51},      {'4', 52},      {'5', 53},
    {'6', 54},       {'7', 55},      {'8', 56},      {'9', 57},      {'A', 65},
    {'B', 66},       {'C', 67},      {'D', 68},      {'E', 69},      {'F', 70},
    {'G', 71},       {'H', 72},      {'I', 73},      {'J', 74},      {'K', 75},
    {'L', 76},       {'M', 77},      {'N', 78},      {'O', 79},      {'P', 80},
    {'Q', 81},       {'R', 82},      {'S', 83},      {'T', 84},      {'U', 85},
    {'V', 86},       {'W', 87},      {'X', 88},      {'Y', 89},      {'Z', 90},
    {0x6b, 91},      {0x6e, 92},     {0x2e, 92},     {0xbf | E, 93}, {0x6a, 94},
    {0x60, 95},      {0x2d, 95},     {0x61, 96},     {0x23, 96},     {0x62, 97},
    {0x28, 97},      {0x63, 98},     {0x22, 98},     {0x64, 99},     {0x25, 99},
    {0x65, 100},     {0x0c, 100},    {0x66, 101},    {0x27, 101},    {0x67, 102},
    {0x24, 102},     {0x68, 103},    {0x26, 103},    {0x69, 104},    {0x21, 104},
    {0x0d | E, 105}, {0x6d, 106},    {0x15, 112},    {0x19, 113},    {0x12 | E, 114},
    {0x11 | E, 115},
};
static_assert(sizeof(s_keyRows) / sizeof(s_keyRows[0]) == 111, "key table rows");

const unsigned KEY_ROWS = sizeof(s_keyRows) / sizeof(s_keyRows[0]);

// The two sorted copies, built before the main function runs.
struct KeyTables
{
    KeyRow byVk[KEY_ROWS];
    KeyRow byCode[KEY_ROWS];
    // Both look-ups halve their range and so need their copy sorted by the field they search. The
    // stable sort keeps rows with equal codes in table order, which makes the row found for such a
    // code predictable.
    KeyTables()
    {
        std::copy(s_keyRows, s_keyRows + KEY_ROWS, byVk);
        std::copy(s_keyRows, s_keyRows + KEY_ROWS, byCode);
        std::stable_sort(byVk, byVk + KEY_ROWS,
                         [](const KeyRow& a, const KeyRow& b) { return a.vkey < b.vkey; });
        std::stable_sort(byCode, byCode + KEY_ROWS,
                         [](const KeyRow& a, const KeyRow& b) { return a.code < b.code; });
    }
};
// Being built during static initialization, it must not be used by the initializers of other
// source files, whose order against this one is not fixed.
const KeyTables s_keyTables;

// ---------------------------------------------------------------------------
// The input queue: records in arrival order, read from the front.

struct InputQueue
{
    TArray<OsWndMsg> records{64};
    // Lets the swap notice a close request that leaves the queue. It has to move with the records
    // whenever the front is cut off.
    int closeMarker = -1; // index of the queued close request, or -1
    unsigned read = 0;    // next record to read
    // Queue length at each of the last two swaps, shifted along when records are cut. The older
    // entry bounds what the next swap drops.
    unsigned savedEnd[2] = {0, 0};
    // The savedEnd slot written by the latest swap; the other one is the older.
    unsigned current = 0;
};

InputQueue s_osinputQueue;

// Mouse state of the translation.
uint32_t s_heldButtons;
// Set by each mouse move and cleared by a leave, so one stay in the window reports at most one
// leave.
bool s_tracking;
// The relative movement mode of OsInputCaptureCursor, separate from the window capture that
// TranslateButton takes while buttons are held.
bool s_captured;
// The parking point in window coordinates; captured moves are measured from it.
int s_parkX, s_parkY;
// Where the cursor stood before capture, for putting it back on release.
int s_savedX, s_savedY;
OsWndId s_captureWindow;

void QueueAppend(const OsWndMsg& record)
{
    s_osinputQueue.records.Push(record);
}

bool QueueRead(OsWndMsg* record)
{
    InputQueue& q = s_osinputQueue;
    if (q.read >= q.records.Count())
        return false;
    *record = q.records[q.read++];
    // Reading the last record empties the queue, so every index into it must restart as well. A
    // marker or saved end left over would make a later swap cut new records or destroy the window
    // for an old request.
    if (q.read == q.records.Count()) {
        q.records.Truncate(0);
        q.closeMarker = -1;
        q.read = 0;
        q.savedEnd[0] = q.savedEnd[1] = 0;
    }
    return true;
}

unsigned ButtonMask(unsigned button)
{
    return 1u << button;
}

// Takes the centre from the window's present size each time, so a resize during capture is
// followed: 800 by 600 parks at 400, 300. False when the window has no SDL window, with the
// parking point unchanged.
bool Park(OsWndId window)
{
    SDL_Window* sdl = OsWndGetSdl(window);
    if (!sdl)
        return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    s_parkX = w / 2;
    s_parkY = h / 2;
    SDL_WarpMouseInWindow(sdl, s_parkX, s_parkY);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Key table look-ups.

unsigned OsInputVkToKey(uint32_t vkey)
{
    const KeyRow* rows = s_keyTables.byVk;
    unsigned lo = 0, hi = KEY_ROWS;
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (rows[mid].vkey == vkey)
            return unsigned(rows[mid].code);
        if (rows[mid].vkey < vkey)
            lo = mid + 1;
        else
            hi = mid;
    }
    return OS_KEY_UNKNOWN;
}

uint32_t OsInputKeyToVk(unsigned key)
{
    // A code with two rows gives the one the halving meets first, which need not be the first
    // listed: 95 gives 0x60, but 97 gives 0x28. A key above the signed range turns negative, sorts
    // below the first row and gives 0.
    const KeyRow* rows = s_keyTables.byCode;
    int lo = 0, hi = int(KEY_ROWS);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (rows[mid].code == int32_t(key))
            return rows[mid].vkey;
        if (rows[mid].code < int32_t(key))
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The queue.

intptr_t OsInputImeHandleMsg(OsWndId window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    OsWndMsg record = {window, message, wParam, lParam, nullptr};
    // The filter gets the record itself before it is queued, so any change it makes to the record
    // is what the reader sees.
    const bool consumed = ImeFilterMsg(&record);
    // The count is the index the record is about to get, so it is taken before the append, and
    // after the filter, which may have posted records of its own.
    if (message == OS_WM_CLOSE)
        s_osinputQueue.closeMarker = int(s_osinputQueue.records.Count());
    // A consumed message is queued too; the return value only tells the window procedure's caller
    // about default handling.
    QueueAppend(record);
    return consumed ? 1 : 0;
}

int OsInputPostRecord(const OsWndMsg* record)
{
    ASSERT(record);
    QueueAppend(*record);
    return 1;
}

int OsInputPumpMessages(int* quit)
{
    ASSERT(quit);
    OsWndMsg msg;
    if (!OsWndPeekMessage(&msg, false))
        return 0;
    if (!OsWndGetMessage(&msg))
        *quit = 1;
    // Window procedures run inside the dispatch and may change the floating-point precision, so it
    // is saved before and put back after.
    const unsigned precision = OsGetFpuPrecision();
    OsWndDispatchMessage(&msg);
    OsSetFpuControlWord(precision);
    return 1;
}

int OsInputGetNextMsg(OsMsg* osMsg)
{
    ASSERT_MSG(osMsg, "osMsg");
    OsWndMsg record;
    // Records that translate to nothing are passed over, so 0 means an empty queue and not merely
    // one message without a result.
    while (QueueRead(&record)) {
        if (OsInputTranslate(&record, osMsg))
            return 1;
        MEM_FREE(record.data); // an attached record nobody takes
    }
    return 0;
}

void OsInputSwapBuffers(OsWndId gameWindow)
{
    InputQueue& q = s_osinputQueue;
    // After the flip the slot holds the queue's end from two swaps ago. With 3, 5 and 6 records
    // queued at three swaps and none read, the first two cut nothing and the third cuts 3, exactly
    // those that were there at the first. The saved ends 5 and 6 then become 2 and 3.
    q.current ^= 1;
    // Records already read can go too, even when they are newer than the saved end.
    const unsigned cut = std::max(q.savedEnd[q.current], q.read);
    q.savedEnd[q.current] = q.records.Count();
    if (!cut)
        return;

    // Records dropped unread take their attached records with them.
    for (unsigned i = q.read; i < cut; ++i)
        MEM_FREE(q.records[i].data);
    // Only the records from read up to cut are freed above, since the attached data of those
    // before read has already passed to the reader or been freed.
    const unsigned rest = q.records.Count() - cut;
    OsWndMsg* base = q.records.Ptr();
    std::copy(base + cut, base + cut + rest, base);
    q.records.Truncate(rest);

    bool destroy = false;
    // A marker at or past the cut moves down with its record: 5 with a cut of 3 becomes 2. One
    // below the cut loses its record, and the window is destroyed instead.
    if (q.closeMarker >= 0) {
        if (unsigned(q.closeMarker) >= cut) {
            q.closeMarker -= int(cut);
        } else {
            q.closeMarker = -1;
            destroy = true;
        }
    }
    q.read = q.read > cut ? q.read - cut : 0;
    for (unsigned& end : q.savedEnd)
        end = end > cut ? end - cut : 0;
    // Left to the end so that messages the destruction may send find a queue whose indices match
    // its records.
    if (destroy)
        OsWndDestroy(gameWindow);
}

// ---------------------------------------------------------------------------
// Translation.

namespace {

int TranslateKey(const OsWndMsg* record, OsMsg* osMsg)
{
    unsigned code;
    if (record->wParam == OS_VK_SNAPSHOT) {
        code = OS_KEY_PRINT_SCREEN;
    } else {
        // The code comes from the scancode and not from wParam, which makes it a key position that
        // does not change with the user's layout.
        const unsigned scancode = unsigned(record->lParam) & OS_KEY_LPARAM_SCANCODE;
        code = OsInputVkToKey(OsWndScancodeToVk(scancode));
    }
    // Alt with Enter or F4 gives no key-down record. Only the press is held back; the release is
    // still translated.
    if (record->message == OS_WM_SYSKEYDOWN && (code == OS_KEY_ENTER || code == OS_KEY_F4))
        return 0;
    // The input method has taken this key press, so it must not count as a key as well.
    if (record->wParam == OS_VK_PROCESSKEY)
        return 0;
    const bool down = record->message == OS_WM_KEYDOWN || record->message == OS_WM_SYSKEYDOWN;
    osMsg->kind = down ? OS_MSG_KEY_DOWN : OS_MSG_KEY_UP;
    osMsg->value = int32_t(code);
    osMsg->flag = (uintptr_t(record->lParam) & OS_KEY_LPARAM_REPEAT) ? OS_MSG_FLAG_REPEAT : 0;
    return 1;
}

int TranslateChar(const OsWndMsg* record, OsMsg* osMsg, int32_t kind)
{
    const uint16_t ch = uint16_t(record->wParam);
    // Control characters are dropped: Enter (13) and Backspace (8) reach the reader as key
    // records, not as text.
    if (ch < 32 || ch == 127)
        return 0;
    osMsg->kind = kind;
    osMsg->value = ch;
    osMsg->flag = (uintptr_t(record->lParam) & OS_KEY_LPARAM_REPEAT) ? OS_MSG_FLAG_REPEAT : 0;
    return 1;
}

// Mouse capture spans from the first button pressed to the last one released, so a drag that
// leaves the window still gets its release. Left down gives mask 1 and takes capture, right down
// gives 5, left up leaves 4, and right up gives 0 and lets go.
int TranslateButton(const OsWndMsg* record, OsMsg* osMsg, unsigned button, bool down, bool dbl)
{
    osMsg->x = OsWndPointX(record->lParam);
    osMsg->y = OsWndPointY(record->lParam);
    osMsg->value = int32_t(button);
    if (down) {
        if (!s_heldButtons)
            OsWndSetCapture(record->window);
        s_heldButtons |= ButtonMask(button);
        osMsg->kind = OS_MSG_BUTTON_DOWN;
        osMsg->flag = dbl ? 1 : 0;
    } else {
        // Cleared before the capture is released, so that a capture change caused by that release
        // finds no held button and is not reported as a loss.
        s_heldButtons &= ~ButtonMask(button);
        osMsg->kind = OS_MSG_BUTTON_UP;
        osMsg->flag = 0;
        if (!s_heldButtons)
            OsWndReleaseCapture();
    }
    return 1;
}

unsigned XButton(uintptr_t wParam)
{
    return ((wParam >> 16) & 0xffff) == 1 ? OS_BUTTON_X1 : OS_BUTTON_X2;
}

} // namespace

// More than a conversion: it tells the input method about focus, destroys windows on close and
// updates capture and button state, so a message should pass through here once.
int OsInputTranslate(const OsWndMsg* record, OsMsg* osMsg)
{
    ASSERT(record);
    ASSERT_MSG(osMsg, "osMsg");
    switch (record->message) {
        case OS_WM_MOVE:
        case OS_WM_SIZE:
            osMsg->kind = record->message == OS_WM_MOVE ? OS_MSG_MOVE : OS_MSG_SIZE;
            osMsg->x = OsWndPointX(record->lParam);
            osMsg->y = OsWndPointY(record->lParam);
            return 1;
        case OS_WM_ACTIVATE:
            osMsg->kind = OS_MSG_ACTIVATE;
            // The low word holds the activation state and the high word the minimized flag, so
            // only the low word may decide.
            osMsg->value = (record->wParam & 0xffff) ? 1 : 0;
            return 1;
        case OS_WM_ACTIVATEAPP:
            osMsg->kind = OS_MSG_ACTIVATE_APP;
            osMsg->value = int32_t(record->wParam);
            return 1;
        case OS_WM_SETFOCUS:
            ImeOnFocus(record->window, true);
            osMsg->kind = OS_MSG_SET_FOCUS;
            return 1;
        case OS_WM_KILLFOCUS:
            ImeOnFocus(record->window, false);
            osMsg->kind = OS_MSG_KILL_FOCUS;
            return 1;
        case OS_WM_CLOSE:
            // Reading the close request is what destroys the window; the reader gets no record of
            // it.
            OsWndDestroy(record->window);
            return 0;
        case OS_WM_TIMER:
            osMsg->kind = OS_MSG_TIMER;
            return 1;
        case OS_WM_KEYDOWN:
        case OS_WM_KEYUP:
        case OS_WM_SYSKEYDOWN:
        case OS_WM_SYSKEYUP:
            return TranslateKey(record, osMsg);
        case OS_WM_CHAR:
            return TranslateChar(record, osMsg, OS_MSG_CHAR);
        case OS_WM_MOUSEMOVE: {
            s_tracking = true; // leaving the window is always reported
            int x = OsWndPointX(record->lParam);
            int y = OsWndPointY(record->lParam);
            if (s_captured) {
                // Warping the cursor causes a move message of its own. Without this test it would
                // be reported as a move of zero and park the cursor again, causing the next one.
                // With parking at 400, 300, a cursor at 410, 295 reports 10, -5 and is sent back.
                if (x == s_parkX && y == s_parkY)
                    return 0; // the cursor arriving at the parking point
                x -= s_parkX;
                y -= s_parkY;
                Park(s_captureWindow);
            }
            osMsg->kind = OS_MSG_MOUSE_MOVE;
            osMsg->x = x;
            osMsg->y = y;
            return 1;
        }
        case OS_WM_MOUSELEAVE:
            if (!s_tracking)
                return 0;
            *osMsg = OsMsg{};
            osMsg->kind = OS_MSG_MOUSE_LEAVE;
            s_tracking = false;
            return 1;
        case OS_WM_LBUTTONDOWN:
        case OS_WM_LBUTTONDBLCLK:
            return TranslateButton(record, osMsg, OS_BUTTON_LEFT, true,
                                   record->message == OS_WM_LBUTTONDBLCLK);
        case OS_WM_LBUTTONUP:
            return TranslateButton(record, osMsg, OS_BUTTON_LEFT, false, false);
        case OS_WM_MBUTTONDOWN:
        case OS_WM_MBUTTONDBLCLK:
            return TranslateButton(record, osMsg, OS_BUTTON_MIDDLE, true,
                                   record->message == OS_WM_MBUTTONDBLCLK);
        case OS_WM_MBUTTONUP:
            return TranslateButton(record, osMsg, OS_BUTTON_MIDDLE, false, false);
        case OS_WM_RBUTTONDOWN:
        case OS_WM_RBUTTONDBLCLK:
            return TranslateButton(record, osMsg, OS_BUTTON_RIGHT, true,
                                   record->message == OS_WM_RBUTTONDBLCLK);
        case OS_WM_RBUTTONUP:
            return TranslateButton(record, osMsg, OS_BUTTON_RIGHT, false, false);
        case OS_WM_XBUTTONDOWN:
        case OS_WM_XBUTTONDBLCLK:
            return TranslateButton(record, osMsg, XButton(record->wParam), true,
                                   record->message == OS_WM_XBUTTONDBLCLK);
        case OS_WM_XBUTTONUP:
            return TranslateButton(record, osMsg, XButton(record->wParam), false, false);
        case OS_WM_CAPTURECHANGED:
            // With no button held, the change follows a normal release and is no loss. Otherwise
            // the mask is emptied, because the releases may now go to another window and a stale
            // bit would keep the next press from taking capture.
            if (!s_heldButtons)
                return 0;
            s_heldButtons = 0;
            osMsg->kind = OS_MSG_CAPTURE_LOST;
            return 1;
        case OS_WM_MOUSEWHEEL:
            osMsg->kind = OS_MSG_WHEEL;
            osMsg->x = OsWndPointX(record->lParam);
            osMsg->y = OsWndPointY(record->lParam);
            // The delta is the signed high word: 0xff88 must come out as -120, which needs the
            // step through int16_t.
            osMsg->value = int16_t(uint16_t(record->wParam >> 16));
            return 1;
        case OS_WM_DEVICECHANGE:
            if (record->wParam != 0x8000 && record->wParam != 0x8004)
                return 0;
            osMsg->kind = OS_MSG_DEVICE_CHANGE;
            osMsg->value = record->wParam == 0x8000 ? 1 : 0;
            return 1;
        case OS_WM_DEVICE_LOST:
            osMsg->kind = OS_MSG_DEVICE_LOST;
            return 1;
        case OS_WM_DEVICE_RESET:
            osMsg->kind = OS_MSG_DEVICE_RESET;
            return 1;
        case OS_WM_IME_CHAR:
            return TranslateChar(record, osMsg, OS_MSG_IME_CHAR);
        case OS_WM_INPUTLANGCHANGE:
        case OS_WM_IME_STARTCOMPOSITION:
        case OS_WM_IME_ENDCOMPOSITION:
        case OS_WM_IME_COMPOSITION:
        case OS_WM_IME_SETCONTEXT:
        case OS_WM_IME_NOTIFY:
        case OS_WM_IME_READING:
            return ImeTranslateMsg(record, osMsg);
        case OS_WM_TSF_MSG:
        case OS_WM_TSF_COMPOSITION:
        case OS_WM_TSF_CAND_SHOW:
        case OS_WM_TSF_CAND_REFRESH:
        case OS_WM_TSF_CAND_CLOSE:
        case OS_WM_TSF_READING:
        case OS_WM_TSF_READING_CLOSE:
            return ImeTranslateTsfMsg(record, osMsg);
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------
// Keyboard queries.

namespace {

bool ScancodeDown(const uint8_t* state, SDL_Scancode a, SDL_Scancode b = SDL_SCANCODE_UNKNOWN)
{
    return state[a] || (b != SDL_SCANCODE_UNKNOWN && state[b]);
}

// Returns an array in which no key is down when SDL's video part is not running or gives no state,
// so callers can index it without a check. SDL's own array changes only as its events are pumped.
const uint8_t* KeyState()
{
    static const uint8_t s_none[SDL_NUM_SCANCODES] = {};
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return s_none;
    const uint8_t* state = SDL_GetKeyboardState(nullptr);
    return state ? state : s_none;
}

} // namespace

bool OsInputIsKeyDown(unsigned key)
{
    const uint8_t* state = KeyState();
    switch (key) {
        case OS_KEY_ALT:
            return ScancodeDown(state, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
        case OS_KEY_CONTROL:
            return ScancodeDown(state, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
        case OS_KEY_SHIFT:
            return ScancodeDown(state, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
        case OS_KEY_SPACE:
            return ScancodeDown(state, SDL_SCANCODE_SPACE);
        case OS_KEY_RIGHT:
            return ScancodeDown(state, SDL_SCANCODE_RIGHT);
            DEFAULT_FATAL(key);
    }
}

bool OsInputIsShiftDown(unsigned key)
{
    ASSERT(key == OS_KEY_SHIFT);
    return ScancodeDown(KeyState(), SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
}

bool OsInputIsCapsLock(unsigned key)
{
    ASSERT(key == OS_KEY_CAPS_LOCK);
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    return (SDL_GetModState() & KMOD_CAPS) != 0;
}

// Either the left or the right key counts for each modifier. D and L are tested by scancode, so
// their place on the keyboard matters and not the layout's letters.
bool OsInputIsDumpChordHeld()
{
    const uint8_t* state = KeyState();
    return ScancodeDown(state, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL) &&
           ScancodeDown(state, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT) &&
           ScancodeDown(state, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT) && state[SDL_SCANCODE_D] &&
           state[SDL_SCANCODE_L];
}

char16_t OsInputLookupKey(unsigned key)
{
    const uint32_t vkey = OsInputKeyToVk(key);
    if (!vkey || !SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    // The key is tried first as listed, then without the extended bit, in case the window layer
    // knows only the plain form.
    unsigned scancode = OsWndVkToScancode(vkey);
    if (scancode == SDL_SCANCODE_UNKNOWN)
        scancode = OsWndVkToScancode(vkey & ~OS_VK_EXTENDED);
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return 0;
    const SDL_Keycode sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    // SDL marks keys that have no character, such as the arrows, with the scancode mask. Values
    // above 0xffff would not fit the single code unit returned.
    if (sym <= 0 || (sym & SDLK_SCANCODE_MASK) || sym > 0xffff)
        return 0;
    // SDL names letter keys in lower case. From 0xe0 to 0xfe Latin-1 holds lower-case letters 0x20
    // above their capitals, so 0xe9 becomes 0xc9; 0xf7 is the division sign and stays.
    char16_t ch = char16_t(sym);
    // The unshifted character as the key caps show it: letters upper case.
    if ((ch >= u'a' && ch <= u'z') || (ch >= 0xe0 && ch <= 0xfe && ch != 0xf7))
        ch = char16_t(ch - 0x20);
    return ch;
}

// Goes straight to the input-method layer; no key record enters the queue.
void OsInputPressPageDown()
{
    ImeLayerPageCandidates(1);
}

void OsInputPressPageUp()
{
    ImeLayerPageCandidates(-1);
}

// ---------------------------------------------------------------------------
// Cursor capture.

int OsInputCaptureCursor()
{
    // A second call succeeds without doing anything, since saving again would replace the original
    // cursor position with the parked one.
    if (s_captured)
        return 1;
    const OsWndId window = OsWndGetFocus();
    if (!window || !OsWndGetSdl(window))
        return 0;
    // Must come before Park, which moves the cursor away from the position to be saved.
    SDL_GetMouseState(&s_savedX, &s_savedY);
    if (!Park(window))
        return 0;
    // The cursor is hidden and the mode entered only once parking has worked, so a failed call
    // leaves the cursor visible.
    SDL_ShowCursor(SDL_DISABLE);
    s_captureWindow = window;
    s_captured = true;
    return 1;
}

void OsInputReleaseCursor()
{
    if (!s_captured)
        return;
    // The window may be gone by now. Then only the move back is skipped, and the cursor is still
    // shown and the mode ended.
    if (SDL_Window* sdl = OsWndGetSdl(s_captureWindow))
        SDL_WarpMouseInWindow(sdl, s_savedX, s_savedY);
    s_captured = false;
    s_captureWindow = 0;
    SDL_ShowCursor(SDL_ENABLE);
}

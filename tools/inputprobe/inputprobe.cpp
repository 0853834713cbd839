// Opens a game window and prints the input that reaches it: every translated
// input record ("msg ...") and every event made from it ("event ..."), for
// live input, until the window is closed or the time runs out.
//
//     inputprobe [--seconds N] [--script] [--lookup]
//
// With --script the probe drives itself: it sends the window synthetic
// keyboard, mouse and window events and a scripted input method's
// composition, candidate list and reading string, then quits. With --lookup
// it first prints the character that the keyboard layout gives each key
// position ("lookup CODE U+XXXX").
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/ime/ime.h"
#include "base/os/win32/osclip.h"
#include "base/os/win32/osgamewnd.h"
#include "base/os/win32/osinput.h"
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtint.h"
#include "platform/ime/imelayer.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Hooks into the event context at two points, so that a raw record can be compared with the events
// made from it. ReadInput prints and queues the records, OnInput prints the events when they are
// dispatched, and OnFrame either advances the script or checks the time limit. Scripted keys,
// mouse and window events go into SDL's own queue, while composition goes through the scripted
// input method. OnStart creates the window that the other functions share through its id, and main
// turns that id into the exit code.
const char* const MSG_NAMES[OS_MSG_KINDS] = {
    "CHAR",
    "DEVICE_CHANGE",
    "DEVICE_LOST",
    "DEVICE_RESET",
    "IME_CAND_REFRESH",
    "IME_CAND_SHOW",
    "IME_CAND_CLOSE",
    "IME_CHAR",
    "IME_STATE",
    "IME_READING",
    "IME_READING_CLOSE",
    "IME_SELECTION",
    "IME_COMPOSITION",
    "KEY_DOWN",
    "KEY_UP",
    "KILL_FOCUS",
    "BUTTON_DOWN",
    "MOUSE_LEAVE",
    "MOUSE_MOVE",
    "BUTTON_UP",
    "CAPTURE_LOST",
    "WHEEL",
    "MOVE",
    "ACTIVATE_APP",
    "ACTIVATE",
    "SET_FOCUS",
    "SIZE",
    "TIMER",
};

// Set once by OnStart and not cleared on quit, because main still reads it after the run; 0 means
// that no window was made.
OsWndId s_window;
bool s_script;
bool s_lookup;
uint32_t s_runMs;
uint32_t s_startMs;
unsigned s_frames;

// The attribute lets the compiler check the arguments against the format. It needs this separate
// declaration because GCC does not accept it there on a definition.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushing after each call gets the output out at once when stdout is a pipe or a file, even
    // if the probe is killed later.
    std::fflush(stdout);
}

// The input step: each record is printed before it becomes events.
void ReadInput(EventContext* context)
{
    int quit = 0;
    // The body is empty because the call does the work; the loop ends when the pump returns false
    // or sets quit.
    while (!quit && OsInputPumpMessages(&quit)) {
    }
    OsMsg msg = {};
    while (OsInputGetNextMsg(&msg)) {
        // MSG_NAMES is indexed by kind, so its order must follow the enumeration. The unsigned
        // cast lets one comparison reject both ends: a kind of -1 becomes 4294967295 and prints
        // "?".
        const char* name = unsigned(msg.kind) < OS_MSG_KINDS ? MSG_NAMES[msg.kind] : "?";
        Print("msg %s x=%d y=%d value=%d flag=%d%s\n", name, msg.x, msg.y, msg.value, msg.flag,
              msg.data ? " data" : "");
        EventPostOsMsg(&context->m_queue, &msg);
        // Starts each record from zero, so a field that the next one leaves unset does not show
        // the previous record's value.
        msg = OsMsg{};
    }
    EventPostGamepad(&context->m_queue);
    // The quit event is appended last, behind the input gathered in the same step.
    if (quit)
        EventQueueAppend(&context->m_queue, EVENT_QUIT, 0, nullptr);
}

// Reads the 32-bit word at byte 4 * index, so index 2 covers bytes 8 to 11. The copy avoids
// alignment and aliasing trouble with the untyped payload. There is no length check, so the caller
// must know that the event carries that word.
uint32_t Word(const void* data, unsigned index)
{
    uint32_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(data) + 4 * index, 4);
    return w;
}

float Float(const void* data, unsigned index)
{
    float f;
    std::memcpy(&f, static_cast<const uint8_t*>(data) + 4 * index, 4);
    return f;
}

void OnInput(const EventHdr* hdr, const void* data)
{
    switch (hdr->id) {
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP:
            Print("event %u %s key=%u flag=%#x modifiers=%u\n", hdr->id,
                  hdr->id == EVENT_KEY_DOWN ? "KEY_DOWN" : "KEY_UP", Word(data, 0), Word(data, 1),
                  Word(data, 2));
            break;
        case EVENT_CHAR:
        case EVENT_IME_CHAR:
            // The mask keeps a single UTF-16 unit of the word.
            Print("event %u %s char=U+%04X modifiers=%u\n", hdr->id,
                  hdr->id == EVENT_CHAR ? "CHAR" : "IME_CHAR", Word(data, 0) & 0xffff,
                  Word(data, 2));
            break;
        case EVENT_MOUSE_MOVE_REL:
        case EVENT_MOUSE_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_MOUSE_UP:
        case EVENT_MOUSE_WHEEL:
            // These events share one payload layout and one label, so only the event number tells
            // a press from a move or a wheel turn.
            Print("event %u MOUSE button=%d value=%d x=%.4f y=%.4f buttons=%u modifiers=%u\n",
                  hdr->id, int32_t(Word(data, 0)), int32_t(Word(data, 1)), Float(data, 2),
                  Float(data, 3), Word(data, 4), Word(data, 5));
            break;
        case EVENT_IME_COMPOSITION: {
            const uint8_t* d = static_cast<const uint8_t*>(data);
            const uint32_t textBytes = Word(data, 6);
            Print("event %u IME_COMPOSITION sel=%d..%d caret=%d composing=%d runs=%u text=",
                  hdr->id, int32_t(Word(data, 0)), int32_t(Word(data, 1)), int32_t(Word(data, 2)),
                  int32_t(Word(data, 3)), Word(data, 5));
            // The text starts at byte 36, low byte first, and its byte length counts a final unit
            // that is not printed: a length of 6 prints the units at 0 and 2. The second test
            // keeps the high byte inside the payload, so with 40 bytes the last unit read is the
            // one at 36 + 2.
            for (uint32_t i = 0; i + 2 < textBytes && 36 + i + 1 < hdr->bytes; i += 2)
                Print("%sU+%04X", i ? "," : "", unsigned(d[36 + i] | (d[37 + i] << 8)));
            Print("\n");
            break;
        }
        case EVENT_IME_CAND_SHOW:
        case EVENT_IME_CAND_REFRESH:
            Print("event %u %s total=%u selected=%d page=%u+%u strings=%u\n", hdr->id,
                  hdr->id == EVENT_IME_CAND_SHOW ? "IME_CAND_SHOW" : "IME_CAND_REFRESH",
                  Word(data, 1), int32_t(Word(data, 3)), Word(data, 4), Word(data, 5),
                  Word(data, 6));
            break;
        case EVENT_IME_READING:
            Print("event %u IME_READING horizontal=%u count=%u error=%d\n", hdr->id, Word(data, 0),
                  Word(data, 1), int32_t(Word(data, 2)));
            break;
        case EVENT_IME_STATE:
        case EVENT_IME_SELECTION:
            Print("event %u %s %d %d %d\n", hdr->id,
                  hdr->id == EVENT_IME_STATE ? "IME_STATE" : "IME_SELECTION",
                  int32_t(Word(data, 0)), int32_t(Word(data, 1)), int32_t(Word(data, 2)));
            break;
        case EVENT_WINDOW_MOVE:
        case EVENT_WINDOW_SIZE:
            Print("event %u %s %d %d\n", hdr->id,
                  hdr->id == EVENT_WINDOW_MOVE ? "WINDOW_MOVE" : "WINDOW_SIZE",
                  int32_t(Word(data, 0)), int32_t(Word(data, 1)));
            break;
        case EVENT_PAD_CONNECT:
        case EVENT_PAD_DISCONNECT:
            Print("event %u PAD_%s pad=%u\n", hdr->id,
                  hdr->id == EVENT_PAD_CONNECT ? "CONNECT" : "DISCONNECT", Word(data, 0));
            break;
        case EVENT_PAD_BUTTON_DOWN:
        case EVENT_PAD_BUTTON_UP:
            Print("event %u PAD_BUTTON_%s pad=%u bit=%u\n", hdr->id,
                  hdr->id == EVENT_PAD_BUTTON_DOWN ? "DOWN" : "UP", Word(data, 0), Word(data, 1));
            break;
        case EVENT_PAD_AXES:
            Print("event %u PAD_AXES pad=%u %.3f %.3f %.3f %.3f %.3f %.3f\n", hdr->id,
                  Word(data, 0), Float(data, 1), Float(data, 2), Float(data, 3), Float(data, 4),
                  Float(data, 5), Float(data, 6));
            break;
        default:
            Print("event %u bytes=%u%s%u\n", hdr->id, hdr->bytes, hdr->bytes >= 4 ? " first=" : "",
                  hdr->bytes >= 4 ? Word(data, 0) : 0u);
            break;
    }
}

// Queues a key event that names the probe's window. SDL copies the event, so the local may go out
// of scope, but pushing it does not change SDL's own keyboard state. The modifier field stays
// zero.
void PushKey(SDL_Scancode scancode, SDL_Keycode sym, bool down)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = s_window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

// SDL_Event is a union, so the member filled in has to match the type. The button and click
// arguments are used only for presses and releases; a wheel event is one step up at the given
// position.
void PushMouse(uint32_t type, int x, int y, uint8_t button, uint8_t clicks)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = s_window;
        e.motion.x = x;
        e.motion.y = y;
    } else if (type == SDL_MOUSEWHEEL) {
        e.wheel.windowID = s_window;
        e.wheel.y = 1;
        e.wheel.preciseY = 1.0f;
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
    } else {
        e.button.windowID = s_window;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// Acts on odd frames only, which leaves a whole frame between steps for the queued input to be
// read and its events printed. Frame 9 ends the run, so --seconds has no effect on a scripted one.
void ScriptStep(unsigned frame)
{
    switch (frame) {
        case 1: {
            SDL_Event e;
            SDL_zero(e);
            // This only reports a new size through the queue; the real window is not resized by
            // it.
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = s_window;
            e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
            e.window.data1 = 640;
            e.window.data2 = 480;
            SDL_PushEvent(&e);
            // Shift goes down before the A key and up after it, so the first A falls inside a held
            // Shift and the later one does not.
            PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
            PushKey(SDL_SCANCODE_A, 'a', true);
            PushKey(SDL_SCANCODE_A, 'a', false);
            PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
            PushKey(SDL_SCANCODE_Q, 'a', true); // the A key of a French keyboard
            PushKey(SDL_SCANCODE_Q, 'a', false);
            SDL_zero(e);
            e.type = SDL_TEXTINPUT;
            e.text.windowID = s_window;
            // The UTF-8 bytes of U+00E9, since SDL delivers text input as UTF-8.
            std::strcpy(e.text.text, "\xc3\xa9");
            SDL_PushEvent(&e);
            PushMouse(SDL_MOUSEMOTION, 160, 120, 0, 0);
            // A click count of 2 makes this the second press of a double click, though no first
            // press is sent.
            PushMouse(SDL_MOUSEBUTTONDOWN, 160, 120, SDL_BUTTON_LEFT, 2);
            PushMouse(SDL_MOUSEBUTTONUP, 160, 120, SDL_BUTTON_LEFT, 2);
            PushMouse(SDL_MOUSEWHEEL, 160, 120, 0, 0);
            break;
        }
        case 3: {
            OsInputImeSetText(u"", 0);
            OsInputImeSetCaret(0, 0, 0);
            // The language fills both the low and the high 16 bits of the layout value.
            ImeScriptSetLayout(IME_LAYER_LANG_JAPANESE | (IME_LAYER_LANG_JAPANESE << 16));
            ImeScriptSetOpen(true, IME_LAYER_CMODE_NATIVE);
            ImeScriptCompose(u"\u304b\u306a", 2, nullptr, nullptr, 0);
            // While a candidate list is open no reading string is read.
            ImeScriptShowReading(u"ka", -1, false);
            // The same word in kanji, hiragana and katakana; the first form is the one committed
            // on frame 5.
            const char16_t* candidates[] = {u"\u4eee\u540d", u"\u304b\u306a", u"\u30ab\u30ca"};
            ImeScriptShowCandidates(candidates, 3, 0, 0, 9);
            break;
        }
        case 5:
            ImeScriptCloseReading();
            ImeScriptCloseCandidates();
            ImeScriptCommit(u"\u4eee\u540d");
            break;
        case 7: {
            OsClipboardSetText(u"probe \u00e9");
            TArray<char16_t> text;
            OsClipboardGetText(64, &text);
            // Leaves the terminator out of the count: the seven characters of the probe text with
            // their terminator make 8 and print as 7.
            Print("clipboard %u characters\n", text.Count() - 1);
            break;
        }
        case 9:
            EventQuit();
            break;
        default:
            break;
    }
}

void OnFrame(const EventHdr*, const void*)
{
    OsInputSwapBuffers(s_window); // what the graphics back-end does after a frame
    // Counted before the script runs, so the first frame is number 1 and matches the script's
    // first case.
    ++s_frames;
    if (s_script)
        ScriptStep(s_frames);
    else if (ExeTimeDiff(ExeTimeGetMs(), s_startMs) >= int32_t(s_runMs))
        EventQuit();
}

void OnQuit(const EventHdr*, const void*)
{
    Print("quit\n");
    // The window may already be gone by the time of the quit. Its id is kept even after the
    // destroy, because main takes a nonzero id as success.
    if (OsWndExists(s_window))
        OsWndDestroy(s_window);
}

void OnStart(const EventHdr*, const void*)
{
    s_window = OsGameWindowCreate("Tallowin input probe", 640, 480, 0);
    if (!s_window) {
        std::fprintf(stderr, "inputprobe: no window: %s\n", SDL_GetError());
        // On this path no handler has been registered yet, so OnQuit does not run, and the zero
        // window id makes main return 1.
        EventQuit();
        return;
    }
    // Take the keyboard focus, also where no window manager gives it.
    SDL_SetWindowInputFocus(OsWndGetSdl(s_window));
    Print("window %u driver %s\n", s_window, SDL_GetCurrentVideoDriver());
    if (s_lookup) {
        for (unsigned key = 0; key < OS_KEY_UNKNOWN; ++key) {
            // A key position without a character yields 0 and is left out of the listing.
            if (const char16_t ch = OsInputLookupKey(key))
                Print("lookup %u U+%04X\n", key, unsigned(ch));
        }
    }
    ImeEnable(s_window);
    // The clock starts after the window and the lookup listing, so the time they take does not
    // count against the limit.
    s_startMs = ExeTimeGetMs();
    // Only events listed here reach OnInput. A new kind needs an entry here to be printed, and a
    // case in OnInput only if the default line is not enough.
    static const unsigned s_ids[] = {
        EVENT_ACTIVATE,
        EVENT_CHAR,
        EVENT_CAPTURE,
        EVENT_DEVICE_LOST,
        EVENT_DEVICE_RESET,
        EVENT_PAD_CONNECT,
        EVENT_PAD_DISCONNECT,
        EVENT_PAD_AXES,
        EVENT_PAD_BUTTON_DOWN,
        EVENT_PAD_BUTTON_UP,
        EVENT_IME_CAND_REFRESH,
        EVENT_IME_CAND_CLOSE,
        EVENT_IME_CAND_SHOW,
        EVENT_IME_CHAR,
        EVENT_IME_STATE,
        EVENT_IME_READING,
        EVENT_IME_READING_CLOSE,
        EVENT_IME_SELECTION,
        EVENT_IME_COMPOSITION,
        EVENT_KEY_DOWN,
        EVENT_KEY_UP,
        EVENT_FOCUS_LOST,
        EVENT_MOUSE_MOVE_REL,
        EVENT_MOUSE_DOWN,
        EVENT_MOUSE_LEAVE,
        EVENT_MOUSE_MOVE,
        EVENT_MOUSE_UP,
        EVENT_MOUSE_WHEEL,
        EVENT_WINDOW_MOVE,
        EVENT_FOCUS_GAINED,
        EVENT_WINDOW_SIZE,
    };
    for (unsigned id : s_ids)
        EventSetHandler(id, OnInput, 0);
    EventSetHandler(EVENT_FRAME, OnFrame, 0);
    EventSetHandler(EVENT_QUIT, OnQuit, 0);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 10;
    for (int i = 1; i < argc; ++i) {
        // When --seconds is the last argument it has no value to take, so it falls through to the
        // usage message and exit code 2.
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--script")) {
            s_script = true;
        } else if (!std::strcmp(argv[i], "--lookup")) {
            s_lookup = true;
        } else {
            std::fprintf(stderr, "usage: inputprobe [--seconds N] [--script] [--lookup]\n");
            return 2;
        }
    }
    // Text that is not a number becomes 0 in atof and is rejected here. The upper bound of one day
    // is 86,400,000 ms, which fits the signed comparison in OnFrame.
    if (seconds <= 0 || seconds > 86400) {
        std::fprintf(stderr, "inputprobe: seconds must be positive\n");
        return 2;
    }
    // Fractions are kept down to the millisecond, so 2.5 becomes 2500.
    s_runMs = uint32_t(seconds * 1000);

    // The standard input hooks go in first and are then read back, so that only the input step is
    // replaced and the others stay. Installing them afterwards could overwrite ReadInput.
    EventInputInstallHooks();
    EventContextHooks hooks = EventGetContextHooks();
    hooks.readInput = ReadInput;
    EventSetContextHooks(hooks);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    ExeRun();
    // Tests whether a window was ever created, not whether it still exists, since OnQuit has
    // normally destroyed it by now.
    const bool ok = s_window != 0;
    SDL_Quit();
    return ok ? 0 : 1;
}

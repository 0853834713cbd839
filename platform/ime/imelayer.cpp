/*
 * Keeps the state of one input method for one window and reports changes to it as posted window
 * messages. Input arrives from SDL's text events, through the hook that attaching installs, and
 * from script actions that normally ride the same SDL queue; both meet in SetComposition, Commit
 * and Cancel. Composition messages carry no text: the receiver reads it back through the query
 * calls and gets the state as it is at that moment. Attaching comes first, since without a window
 * nothing is posted, and new compositions are ignored until the layer is enabled.
 */
#include "platform/ime/imelayer.h"

#include "base/os/win32/ime/ime.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/array.h"
#include "platform/sdl/sdlhook.h"
#include "platform/sdl/sdlutf.h"

#include <SDL2/SDL.h>

#include <string>
#include <vector>

// Declared early because the hook calls it, while its body needs the script types defined further
// down.
bool ImeLayerHandleScriptEvent(const SDL_Event* e);

namespace {

// The whole state of one attachment; attaching and detaching replace it with a fresh one. While
// enabled is false, composing is false too: both ways into a composition check enabled, and
// disabling cancels first.
struct Layer
{
    OsWndId window = 0;
    bool enabled = false;
    uint32_t layout = IME_LAYER_LANG_ENGLISH | (IME_LAYER_LANG_ENGLISH << 16);
    bool open = false;
    uint32_t conversion = 0;
    bool composing = false;
    std::u16string composition;
    unsigned cursor = 0;
    std::vector<uint8_t> attributes;
    std::vector<uint32_t> clauses;
    std::u16string result;
    bool candidatesShown = false;
    std::vector<std::u16string> candidates;
    // Pointers into candidates, rebuilt on each query so that the caller can be given a plain
    // array.
    std::vector<const char16_t*> candidatePtrs;
    unsigned selection = 0;
    unsigned pageStart = 0;
    unsigned pageSize = 0;
    std::u16string reading;
    int readingError = -1;
    bool readingVertical = false;
};

Layer s_layer;
// The text rectangle last given by the game, kept across attachments.
int s_area[4] = {0, 0, 0, 0};

// Without an attached window the notice is dropped, so state can change with nobody listening.
void ImelayerPost(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (s_layer.window)
        OsWndPostMessage(s_layer.window, message, wParam, lParam);
}

// Starts a composition or replaces the current one whole. When attributes is given it must hold
// one byte for each UTF-16 unit of text.
void SetComposition(const std::u16string& text, unsigned cursor, const uint8_t* attributes,
                    const uint32_t* clauses, unsigned clauseCount)
{
    // The start notice goes out once per composition; later edits post only the change.
    if (!s_layer.composing) {
        s_layer.composing = true;
        ImelayerPost(OS_WM_IME_STARTCOMPOSITION, 0, 0);
    }
    s_layer.composition = text;
    // Keeps the cursor within the text: 9 in a text of 3 units becomes 3.
    s_layer.cursor = cursor > text.size() ? unsigned(text.size()) : cursor;
    s_layer.attributes.assign(text.size(), uint8_t(IME_ATTR_INPUT));
    if (attributes)
        s_layer.attributes.assign(attributes, attributes + text.size());
    // Without clauses the text is one clause, so 5 units give the offsets 0 and 5.
    s_layer.clauses.clear();
    if (clauses)
        s_layer.clauses.assign(clauses, clauses + clauseCount);
    else
        s_layer.clauses = {0, uint32_t(text.size())};
    ImelayerPost(OS_WM_IME_COMPOSITION, 0, IME_GCS_COMPSTR | IME_GCS_CURSORPOS);
}

// Clears the text in any case but posts the end notice only if a composition was running, so each
// start gets at most one end.
void EndComposition()
{
    s_layer.composition.clear();
    s_layer.attributes.clear();
    s_layer.clauses.clear();
    s_layer.cursor = 0;
    if (s_layer.composing) {
        s_layer.composing = false;
        ImelayerPost(OS_WM_IME_ENDCOMPOSITION, 0, 0);
    }
}

void Commit(const std::u16string& text)
{
    // The copy must come before the clear: IME_LAYER_COMPLETE passes the composition itself as
    // text, and clearing first would commit an empty string.
    s_layer.result = text;
    s_layer.composition.clear();
    ImelayerPost(OS_WM_IME_COMPOSITION, 0, IME_GCS_RESULTSTR);
    EndComposition();
}

// Reports an emptied composition before its end, so the receiver can drop the text it shows. The
// last result string is left as it was.
void Cancel()
{
    if (!s_layer.composing)
        return;
    s_layer.composition.clear();
    s_layer.attributes.clear();
    ImelayerPost(OS_WM_IME_COMPOSITION, 0, IME_GCS_COMPSTR | IME_GCS_CURSORPOS);
    EndComposition();
}

std::u16string FromUtf8(const char* utf8)
{
    TArray<char16_t> units;
    OsSdlUtf8ToUtf16(utf8, &units);
    // An empty array may have no storage, and a string must not be built from a null pointer.
    return std::u16string(units.Ptr() ? units.Ptr() : u"", units.Count());
}

// Returns true in every case, so an editing event is used up here even when it has no effect.
bool OnEditing(const char* utf8, int start, int length)
{
    if (!s_layer.enabled)
        return true; // no composition while input methods are off
    const std::u16string text = FromUtf8(utf8 ? utf8 : "");
    // Empty editing text means that the input method has dropped its composition.
    if (text.empty()) {
        Cancel();
        return true;
    }
    std::vector<uint8_t> attributes(text.size(), uint8_t(IME_ATTR_INPUT));
    // The selected part is the target of the conversion.
    for (int i = start; i < start + length; ++i) {
        // With 5 units, start 1 and length 2, units 1 and 2 are marked. The check skips positions
        // outside the text, and a negative length marks nothing.
        if (i >= 0 && size_t(i) < attributes.size())
            attributes[size_t(i)] = uint8_t(IME_ATTR_TARGET_CONVERTED);
    }
    SetComposition(text, unsigned(start < 0 ? 0 : start), attributes.data(), nullptr, 0);
    return true;
}

// The input method's composition reaches the game through SDL's events.
bool OnSdlEvent(const SDL_Event* e)
{
    // Comes before the window check because a queued action owns memory that must be freed even
    // after a detach.
    if (ImeLayerHandleScriptEvent(e))
        return true;
    if (!s_layer.window)
        return false;
    switch (e->type) {
        case SDL_TEXTEDITING:
            return OnEditing(e->edit.text, e->edit.start, e->edit.length);
        case SDL_TEXTEDITING_EXT: {
            // Compositions too long for the fixed event come in this form.
            const bool handled = OnEditing(e->editExt.text, e->editExt.start, e->editExt.length);
            // SDL leaves this text to the receiver to free. OnEditing has made its own copy by
            // now.
            SDL_free(e->editExt.text);
            return handled;
        }
        case SDL_TEXTINPUT:
            // During a composition the typed text is its result; otherwise the event is left to
            // the ordinary character path.
            if (!s_layer.composing)
                return false; // plain typing: characters
            Commit(FromUtf8(e->text.text));
            return true;
        default:
            return false;
    }
}

// Puts the language id in both words, so English 0x0409 becomes 0x04090409. Language codes without
// a case here count as English.
uint32_t LayoutFromLocale()
{
    uint32_t lang = IME_LAYER_LANG_ENGLISH;
    switch (OsGetDefaultLanguage()) {
        case 1:
            lang = IME_LAYER_LANG_KOREAN;
            break;
        case 6:
            lang = IME_LAYER_LANG_CHT;
            break;
        case 7:
            lang = IME_LAYER_LANG_CHS;
            break;
        case 8:
            lang = IME_LAYER_LANG_JAPANESE;
            break;
        default:
            break;
    }
    return lang | (lang << 16);
}

} // namespace

// Drops what an earlier attachment left behind. The layer starts disabled, so ImeLayerSetEnabled
// must follow before compositions get through.
void ImeLayerAttach(OsWndId window)
{
    s_layer = Layer{};
    s_layer.window = window;
    s_layer.layout = LayoutFromLocale();
    // A real input method is open whenever text input runs.
    s_layer.open = true;
    s_layer.conversion = IME_LAYER_CMODE_NATIVE;
    OsSdlSetEventHook(OnSdlEvent);
}

void ImeLayerDetach()
{
    // The hook stays: script actions still queued are dropped by it.
    s_layer = Layer{};
}

OsWndId ImeLayerGetWindow()
{
    // A window destroyed without a detach is reported as 0, though its id is still stored.
    return OsWndExists(s_layer.window) ? s_layer.window : 0;
}

void ImeLayerSetEnabled(bool enabled)
{
    // Must run while the window may still hold a composition, so that it receives the end notice
    // before input methods go off.
    if (!enabled)
        Cancel();
    s_layer.enabled = enabled;
}

void ImeLayerSetArea(int left, int top, int right, int bottom)
{
    s_area[0] = left;
    s_area[1] = top;
    s_area[2] = right;
    s_area[3] = bottom;
    // The rectangle is remembered even when SDL's video is not running, but it is not sent later
    // by itself.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    // SDL wants a size, not a far corner: 10, 20, 110, 50 becomes a rectangle at 10, 20 of 100 by
    // 30.
    SDL_Rect rect = {left, top, right - left, bottom - top};
    SDL_SetTextInputRect(&rect);
}

void ImeLayerGetArea(int* left, int* top, int* right, int* bottom)
{
    *left = s_area[0];
    *top = s_area[1];
    *right = s_area[2];
    *bottom = s_area[3];
}

uint32_t ImeLayerGetLayout()
{
    return s_layer.layout;
}

bool ImeLayerGetOpenStatus()
{
    return s_layer.open;
}

uint32_t ImeLayerGetConversionMode()
{
    return s_layer.conversion;
}

// Returns the full length even when fewer units were copied, so a call with max 0 asks for the
// size. No terminator is written, and any value other than IME_GCS_RESULTSTR selects the
// composition.
unsigned ImeLayerGetString(intptr_t which, char16_t* dest, unsigned max)
{
    const std::u16string& s = which == IME_GCS_RESULTSTR ? s_layer.result : s_layer.composition;
    for (unsigned i = 0; i < max && i < s.size(); ++i)
        dest[i] = s[i];
    return unsigned(s.size());
}

unsigned ImeLayerGetCursor()
{
    return s_layer.cursor;
}

// Returns the number copied, not the number there are, unlike ImeLayerGetString; a result equal to
// max may mean that more exist.
unsigned ImeLayerGetAttributes(uint8_t* dest, unsigned max)
{
    unsigned n = 0;
    for (; n < max && n < s_layer.attributes.size(); ++n)
        dest[n] = s_layer.attributes[n];
    return n;
}

unsigned ImeLayerGetClauses(uint32_t* dest, unsigned max)
{
    unsigned n = 0;
    for (; n < max && n < s_layer.clauses.size(); ++n)
        dest[n] = s_layer.clauses[n];
    return n;
}

// The strings stay owned by the layer: the pointers hold only until the candidates change or this
// is called again.
bool ImeLayerGetCandidates(ImeLayerCandidates* list)
{
    if (!s_layer.candidatesShown)
        return false;
    s_layer.candidatePtrs.clear();
    for (const std::u16string& s : s_layer.candidates)
        s_layer.candidatePtrs.push_back(s.c_str());
    list->count = unsigned(s_layer.candidates.size());
    list->selection = s_layer.selection;
    list->pageStart = s_layer.pageStart;
    list->pageSize = s_layer.pageSize;
    list->strings = s_layer.candidatePtrs.data();
    return true;
}

// Returns the full length and writes no terminator. After the reading is closed the length is 0,
// while the error index and direction keep their last values.
unsigned ImeLayerGetReading(char16_t* dest, unsigned max, int* errorIndex, bool* vertical)
{
    for (unsigned i = 0; i < max && i < s_layer.reading.size(); ++i)
        dest[i] = s_layer.reading[i];
    *errorIndex = s_layer.readingError;
    *vertical = s_layer.readingVertical;
    return unsigned(s_layer.reading.size());
}

// Requests that do not fit the state, such as an index past the list or a list that is not shown,
// are ignored without a notice.
void ImeLayerNotify(EImeLayerAction action, unsigned value)
{
    switch (action) {
        case IME_LAYER_CLOSE_CANDIDATES:
            if (s_layer.candidatesShown) {
                s_layer.candidatesShown = false;
                s_layer.candidates.clear();
                ImelayerPost(OS_WM_IME_NOTIFY, IME_IMN_CLOSECANDIDATE, 1);
            }
            break;
        case IME_LAYER_SELECT_CANDIDATE:
            if (s_layer.candidatesShown && value < s_layer.candidates.size()) {
                // Moves only the selection; the page start stays, just as setting the page start
                // leaves the selection alone.
                s_layer.selection = value;
                ImelayerPost(OS_WM_IME_NOTIFY, IME_IMN_CHANGECANDIDATE, 1);
            }
            break;
        case IME_LAYER_SET_PAGE_START:
            if (s_layer.candidatesShown && value < s_layer.candidates.size()) {
                s_layer.pageStart = value;
                ImelayerPost(OS_WM_IME_NOTIFY, IME_IMN_CHANGECANDIDATE, 1);
            }
            break;
        case IME_LAYER_CANCEL:
            Cancel();
            // The layer's copy is gone already; this makes SDL's input method drop its own.
            if (SDL_WasInit(SDL_INIT_VIDEO))
                SDL_ClearComposition();
            break;
        case IME_LAYER_COMPLETE:
            // The composition as it stands becomes the result.
            if (s_layer.composing) {
                Commit(s_layer.composition);
                if (SDL_WasInit(SDL_INIT_VIDEO))
                    SDL_ClearComposition();
            }
            break;
    }
}

void ImeLayerPageCandidates(int delta)
{
    if (!s_layer.candidatesShown || !s_layer.pageSize)
        return;
    // Signed arithmetic lets a step before the first page show up as negative. With 25 candidates
    // in pages of 9, one page down from 9 gives 18; the next would be 27, so the list stays put.
    const long next = long(s_layer.pageStart) + long(delta) * long(s_layer.pageSize);
    if (next < 0 || size_t(next) >= s_layer.candidates.size())
        return;
    s_layer.pageStart = unsigned(next);
    // The selection follows to the first candidate of the new page.
    s_layer.selection = unsigned(next);
    ImelayerPost(OS_WM_IME_NOTIFY, IME_IMN_CHANGECANDIDATE, 1);
}

// ---------------------------------------------------------------------------
// The scripted input method. Its actions travel through SDL's event queue,
// so that they take effect in order with the window's other events, as a
// real input method's would.

namespace {

enum EScript
{
    SCRIPT_LAYOUT,
    SCRIPT_OPEN,
    SCRIPT_COMPOSE,
    SCRIPT_COMMIT,
    SCRIPT_CANCEL,
    SCRIPT_SHOW_CANDIDATES,
    SCRIPT_CLOSE_CANDIDATES,
    SCRIPT_SHOW_READING,
    SCRIPT_CLOSE_READING
};

// One record for all action types, each using only some fields: number is a layout, a conversion
// mode or a cursor, and flag is the open state or the vertical direction. It holds copies, so the
// caller's arrays may go away before it is applied.
struct ScriptAction
{
    EScript type = SCRIPT_CANCEL;
    uint32_t number = 0;
    bool flag = false;
    int index = 0;
    std::u16string text;
    std::vector<uint8_t> attributes;
    std::vector<uint32_t> clauses;
    std::vector<std::u16string> strings;
    unsigned selection = 0, pageStart = 0, pageSize = 0;
};

// Runs when the action is taken from the queue, so it is checked against the state at that time,
// not when the script call was made.
void ImelayerApply(const ScriptAction& a)
{
    switch (a.type) {
        case SCRIPT_LAYOUT:
            s_layer.layout = a.number;
            ImelayerPost(OS_WM_INPUTLANGCHANGE, 0, intptr_t(a.number));
            break;
        case SCRIPT_OPEN:
            s_layer.open = a.flag;
            s_layer.conversion = a.number;
            ImelayerPost(OS_WM_IME_NOTIFY, IME_IMN_SETOPENSTATUS, 0);
            break;
        case SCRIPT_COMPOSE:
            // Obeys the same switch as real editing events. Empty arrays stand for ones not given
            // and select the defaults in SetComposition.
            if (s_layer.enabled)
                SetComposition(
                    a.text, a.number, a.attributes.empty() ? nullptr : a.attributes.data(),
                    a.clauses.empty() ? nullptr : a.clauses.data(), unsigned(a.clauses.size()));
            break;
        case SCRIPT_COMMIT:
            if (!s_layer.composing) {
                // Committed without a composition: plain characters.
                for (char16_t ch : a.text)
                    ImelayerPost(OS_WM_CHAR, ch, 1);
                break;
            }
            Commit(a.text);
            break;
        case SCRIPT_CANCEL:
            Cancel();
            break;
        case SCRIPT_SHOW_CANDIDATES: {
            // Read before the flag is set: the first list is announced as opened, a list replacing
            // a shown one as changed.
            const bool change = s_layer.candidatesShown;
            s_layer.candidatesShown = true;
            s_layer.candidates = a.strings;
            s_layer.selection = a.selection;
            s_layer.pageStart = a.pageStart;
            s_layer.pageSize = a.pageSize;
            ImelayerPost(OS_WM_IME_NOTIFY, change ? IME_IMN_CHANGECANDIDATE : IME_IMN_OPENCANDIDATE,
                         1);
            break;
        }
        case SCRIPT_CLOSE_CANDIDATES:
            // Closing twice posts only one notice.
            if (!s_layer.candidatesShown)
                break;
            s_layer.candidatesShown = false;
            s_layer.candidates.clear();
            ImelayerPost(OS_WM_IME_NOTIFY, IME_IMN_CLOSECANDIDATE, 1);
            break;
        case SCRIPT_SHOW_READING:
            s_layer.reading = a.text;
            s_layer.readingError = a.index;
            s_layer.readingVertical = a.flag;
            ImelayerPost(OS_WM_IME_NOTIFY, IME_IMN_PRIVATE, 1);
            break;
        case SCRIPT_CLOSE_READING:
            s_layer.reading.clear();
            ImelayerPost(OS_WM_TSF_READING_CLOSE, 0, 0);
            break;
    }
}

// The event type reserved from SDL, or 0 while there is none; SDL's user events start well above
// 0.
uint32_t s_scriptEvent;

ScriptAction* NewAction(EScript type, uint32_t number = 0)
{
    ScriptAction* a = new ScriptAction;
    a->type = type;
    a->number = number;
    return a;
}

// Takes ownership of the action. Once queued it belongs to the event and is deleted by
// ImeLayerHandleScriptEvent; otherwise it is applied and deleted here, at once.
void Send(ScriptAction* action)
{
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        if (!s_scriptEvent) {
            const uint32_t type = SDL_RegisterEvents(1);
            // A failed registration leaves 0, so the next call tries again.
            s_scriptEvent = type == uint32_t(-1) ? 0 : type;
        }
        if (s_scriptEvent) {
            SDL_Event e;
            SDL_zero(e);
            e.type = s_scriptEvent;
            e.user.data1 = action;
            // SDL returns 1 only when the event was queued; 0 (filtered out) and negative values
            // (errors) fall through to the direct path.
            if (SDL_PushEvent(&e) == 1)
                return;
        }
    }
    ImelayerApply(*action);
    delete action;
}

} // namespace

bool ImeLayerHandleScriptEvent(const SDL_Event* e)
{
    // Tests for 0 first, so that no event can match before a type is reserved.
    if (!s_scriptEvent || e->type != s_scriptEvent)
        return false;
    ScriptAction* action = static_cast<ScriptAction*>(e->user.data1);
    ImelayerApply(*action);
    delete action;
    return true;
}

void ImeScriptSetLayout(uint32_t layout)
{
    Send(NewAction(SCRIPT_LAYOUT, layout));
}

void ImeScriptSetOpen(bool open, uint32_t conversionMode)
{
    ScriptAction* a = NewAction(SCRIPT_OPEN, conversionMode);
    a->flag = open;
    Send(a);
}

void ImeScriptCompose(const char16_t* text, unsigned cursor, const uint8_t* attributes,
                      const uint32_t* clauses, unsigned clauseCount)
{
    // The cursor travels in number and is fitted to the text only when the action is applied.
    ScriptAction* a = NewAction(SCRIPT_COMPOSE, cursor);
    // Set before the attributes, because its length says how many of them to read.
    a->text = text;
    if (attributes)
        a->attributes.assign(attributes, attributes + a->text.size());
    if (clauses)
        a->clauses.assign(clauses, clauses + clauseCount);
    Send(a);
}

void ImeScriptCommit(const char16_t* text)
{
    ScriptAction* a = NewAction(SCRIPT_COMMIT);
    a->text = text;
    Send(a);
}

void ImeScriptCancel()
{
    Send(NewAction(SCRIPT_CANCEL));
}

void ImeScriptShowCandidates(const char16_t* const* strings, unsigned count, unsigned selection,
                             unsigned pageStart, unsigned pageSize)
{
    ScriptAction* a = NewAction(SCRIPT_SHOW_CANDIDATES);
    // Copies each string, not just the pointers, since the list is used after this call returns.
    a->strings.assign(strings, strings + count);
    a->selection = selection;
    a->pageStart = pageStart;
    a->pageSize = pageSize;
    Send(a);
}

void ImeScriptCloseCandidates()
{
    Send(NewAction(SCRIPT_CLOSE_CANDIDATES));
}

void ImeScriptShowReading(const char16_t* text, int errorIndex, bool vertical)
{
    ScriptAction* a = NewAction(SCRIPT_SHOW_READING);
    a->text = text;
    a->index = errorIndex;
    a->flag = vertical;
    Send(a);
}

void ImeScriptCloseReading()
{
    Send(NewAction(SCRIPT_CLOSE_READING));
}

// The keyboard part: the focus, the modal stack, hotkey and any-key
// registrations, the keys held down and the key remap table. It runs on the
// interactive context's thread inside its event dispatch.
#include "base/rtl/rtllog.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"

#include <cstring>

namespace {

// Routes key, character and input-method events to a frame chosen from the focused frame and the
// registered hotkeys and any-key listeners. A key press picks its target through BestHotkey and
// RanksAbove and leaves a node both in a per-key list and in the target's own list, so that the
// release reaches the same frame with the same code. Creating a modal frame saves and drops the
// focus, and releasing it brings the saved one back. Message handlers can destroy frames or move
// the focus, so several paths keep a frame id and test it again after sending.
const uint32_t ANY_KEY = ~0u;
const unsigned DOWN_KEYS = 256; // physical keys tracked between press and release

Frame* s_frkeyboardFocus;
// Runs parallel to s_savedFocus: entry i there is the focus that was dropped when modal frame i
// was created. Both arrays must be pushed and removed together.
TArray<Frame*> s_modalStack;
TArray<uint32_t> s_savedFocus; // frame ids; 0 for none
FrKeyGlobalList s_hotkeys;     // every hotkey registration in registration order
FrKeyGlobalList s_anyKeys;
// Indexed by the key as it was pressed, while a node's own key field holds the code that was
// delivered, which differs after a remap.
FrKeyGlobalList s_down[DOWN_KEYS];
// Kept apart from the lists because a press that found no target leaves its list empty, yet the
// key still counts as down.
bool s_downUsed[DOWN_KEYS];
uint32_t s_remapTable[FRAME_KEY_CODES];
bool (*s_escapeHandler)();

bool InitRemap()
{
    for (unsigned i = 0; i < FRAME_KEY_CODES; ++i)
        s_remapTable[i] = i;
    return true;
}
const bool s_remapInit = InitRemap();

uint32_t FrkeyboardIdOf(Frame* frame)
{
    return frame ? frame->msg.m_frameId : 0;
}

// Tells whether keys may go to a frame now. It must be visible, and neither it nor an ancestor up
// to the nearest top-level frame may be disabled. With a modal frame open, it must also be that
// frame or lie below it, unless it holds the focus.
bool MayReceiveKeys(Frame* frame)
{
    if (!frame || !FrIsVisible(frame))
        return false;
    for (Frame* f = frame; f; f = FrGetParent(f)) {
        if (f->state.Test(FRAME_STATE_DISABLED))
            return false;
        // The test comes after the disabled check, so a top-level frame's own disabled bit counts
        // but those of its parents do not.
        if (f->styles & FRAME_STYLE_TOP_LEVEL)
            break;
    }
    // The focus skips the modal test, so a frame focused after the modal one opened still gets
    // keys even if it lies outside it.
    if (frame == s_frkeyboardFocus || !s_modalStack.Count())
        return true;
    Frame* top = s_modalStack[s_modalStack.Count() - 1];
    for (Frame* f = frame; f; f = FrGetParent(f))
        if (f == top)
            return true;
    return false;
}

bool IsFunctionKey(uint32_t key)
{
    return key >= 32 && key <= 43;
}

// True when candidate c (flags cf) ranks above best b (flags bf) for key k.
bool RanksAbove(Frame* c, uint32_t cf, Frame* b, uint32_t bf, uint32_t k)
{
    if (!MayReceiveKeys(c))
        return false;
    // A best that can no longer receive keys loses to a candidate that can, before the flags of
    // either are compared.
    if (!b || !MayReceiveKeys(b))
        return true;
    // For these keys a hotkey beats a non-hotkey, so it wins even over the focused frame, whose
    // flags are passed as 0.
    if (IsFunctionKey(k) && ((bf ^ cf) & FRAME_KEY_HOTKEY))
        return (cf & FRAME_KEY_HOTKEY) != 0;
    if ((bf ^ cf) & FRAME_KEY_PRIORITY)
        return (cf & FRAME_KEY_PRIORITY) != 0;
    // From here the focus beats an ordinary hotkey: without the priority flag, a registration for
    // a non-function key is passed over while the focus can receive keys.
    if (b == s_frkeyboardFocus)
        return false;
    if (c == s_frkeyboardFocus)
        return true;
    // An exact modifier match is more specific, so it beats a registration that accepts any
    // modifiers.
    if ((bf ^ cf) & FRAME_KEY_ANY_MODIFIERS)
        return !(cf & FRAME_KEY_ANY_MODIFIERS);
    // The comparison is strict, so on equal levels the candidate met first, which is the earlier
    // registration, stays best.
    return c->cacheZLevel > b->cacheZLevel;
}

// Builds the exact modifier mask a registration expects. Keys 0, 1 and 2 set their own bit,
// because such a key is itself held when its press arrives: key 1 with the shift flag gives 0x2 |
// 0x4 = 0x6.
uint32_t RequiredModifiers(const FrKeyNode* reg, uint32_t key)
{
    uint32_t m = 0;
    if ((reg->flags & FRAME_KEY_ALT) || key == 0)
        m |= 0x1;
    if ((reg->flags & FRAME_KEY_CONTROL) || key == 1)
        m |= 0x2;
    if ((reg->flags & FRAME_KEY_SHIFT) || key == 2)
        m |= 0x4;
    return m;
}

// Scans the hotkeys for key and keeps the best ranked one, or returns null if none matches. The
// rankKey is separate because a remapped lookup searches for the new code but still ranks by the
// key pressed, so the function-key rule follows the physical key.
const FrKeyNode* BestHotkey(uint32_t key, uint32_t modifiers, uint32_t rankKey)
{
    const FrKeyNode* best = nullptr;
    for (const FrKeyNode* reg = s_hotkeys.Head(); reg; reg = s_hotkeys.Next(reg)) {
        if (reg->key != key)
            continue;
        if (!(reg->flags & FRAME_KEY_ANY_MODIFIERS) && modifiers != RequiredModifiers(reg, key))
            continue;
        // With no best yet, a null frame is passed, so the first candidate is taken only if it may
        // receive keys.
        if (RanksAbove(reg->frame, reg->flags, best ? best->frame : nullptr, best ? best->flags : 0,
                       rankKey))
            best = reg;
    }
    return best;
}

// Returns a node that is in no list. The caller links it into the frame's list and a global one,
// so that releasing the frame can find it and remove it from both.
FrKeyNode* NewNode(uint32_t key, uint32_t flags, Frame* frame)
{
    FrKeyNode* node = MEM_NEW(FrKeyNode);
    node->key = key;
    node->flags = flags;
    node->frame = frame;
    return node;
}

// The node's links unlink it from both lists as it is destroyed.
void DeleteNode(FrKeyNode* node)
{
    MEM_DELETE(node);
}

void SendKey(Frame* frame, uint32_t msgId, uint32_t key, uint32_t repeat, uint32_t modifiers)
{
    FrameKeyRec rec{key, repeat, modifiers};
    frame->msg.Send(msgId, &rec, nullptr);
}

// Clears the focus: bit off, message 31 with 0.
void DropFocus()
{
    Frame* old = s_frkeyboardFocus;
    // Cleared before the handlers run, so they see no focus and may set a new one, which SetFocus
    // then detects.
    s_frkeyboardFocus = nullptr;
    if (old) {
        FrameStateChange(old, 0, FRAME_STATE_FOCUS, 0);
        old->msg.Send(FRAME_MSG_FOCUS, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    }
}

// Moves the focus and returns 1 if it changed, even when the old frame's handler sent it
// elsewhere. It returns 0 if the frame already has the focus, is invisible, or was destroyed while
// the old focus was being dropped.
int SetFocus(Frame* frame)
{
    if (frame == s_frkeyboardFocus)
        return 0;
    if (frame && !FrIsVisible(frame))
        return 0;
    // Taken before DropFocus, since its handler may destroy the frame and leave the pointer
    // unusable.
    const uint32_t frameId = FrkeyboardIdOf(frame);
    Frame* old = s_frkeyboardFocus;
    DropFocus();
    if (old && frame) {
        if (s_frkeyboardFocus)
            return 1; // the old focus's handler chose another focus
        if (!FrameIsValid(frameId))
            return 0;
    }
    s_frkeyboardFocus = frame;
    if (frame) {
        FrameStateChange(frame, FRAME_STATE_FOCUS, 0, 0);
        frame->msg.Send(FRAME_MSG_FOCUS, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    }
    return 1;
}

// Sends a key-up for each key the frame still holds, so that it is not left believing a key is
// down. The entry in s_downUsed stays set, so the later physical release finds an empty list and
// sends nothing more to this frame.
void ReleaseHeldKeys(Frame* frame)
{
    const uint32_t frameId = FrkeyboardIdOf(frame);
    while (FrKeyNode* node = frame->keyboard.m_dispatchList.Head()) {
        ASSERT_MSG(node->frame == frame, "node->frame == frame");
        // The key is copied and the node deleted before sending, because the handler may re-enter
        // this code or destroy the frame; the next round starts again from the list's head.
        const uint32_t key = node->key;
        DeleteNode(node);
        SendKey(frame, FRAME_MSG_KEY_UP, key, 0, 0);
        if (!FrameIsValid(frameId))
            return;
    }
}

void KeyboardCreate(Frame* frame)
{
    if (!(frame->styles & FRAME_STYLE_MODAL))
        return;
    s_modalStack.Push(frame);
    // The id is stored rather than the pointer, so a frame destroyed while the modal one is open
    // can be recognised on restore.
    s_savedFocus.Push(FrkeyboardIdOf(s_frkeyboardFocus));
    DropFocus();
}

// Undoes what the frame holds here: its modal entry, the focus, saved focus entries, registrations
// and held keys. It must run before KeyboardDestroy, which asserts that none of the frame's lists
// or the focus remain.
void KeyboardRelease(Frame* frame)
{
    const uint32_t frameId = FrkeyboardIdOf(frame);
    if (frame->styles & FRAME_STYLE_MODAL) {
        ASSERT_MSG(s_modalStack.Count(), "s_modalStack.Count()");
        unsigned index = ~0u;
        // Searched from the top, but the frame may sit anywhere, since modal frames need not close
        // in reverse order of creation.
        for (unsigned i = s_modalStack.Count(); i--;) {
            if (s_modalStack[i] == frame) {
                index = i;
                break;
            }
        }
        ASSERT_MSG(index != ~0u, "index != (unsigned)-1");
        // Read before the removal, which shifts the later entries down.
        const uint32_t saved = s_savedFocus[index];
        s_modalStack.RemoveAt(index);
        s_savedFocus.RemoveAt(index);
        if (frame == s_frkeyboardFocus)
            DropFocus();
        // A saved id of 0, or one whose frame is gone, clears the focus instead.
        SetFocus(saved && FrameIsValid(saved) ? FrameLookup(saved) : nullptr);
    } else if (frame == s_frkeyboardFocus) {
        DropFocus();
    }
    // Blanks the entries of other modal frames that would have returned the focus to this frame.
    for (unsigned i = 0; i < s_savedFocus.Count(); ++i)
        if (s_savedFocus[i] == frameId)
            s_savedFocus[i] = 0;
    // The focus messages above may have destroyed the frame, so its lists are touched only after
    // this test.
    if (!FrameIsValid(frameId))
        return;
    // The loop ends because deleting a node also unlinks it, which brings the next one to the
    // head.
    while (FrKeyNode* reg = frame->keyboard.m_registerList.Head())
        DeleteNode(reg);
    ReleaseHeldKeys(frame);
}

void KeyboardDestroy(Frame* frame)
{
    ASSERT_MSG(frame != s_frkeyboardFocus, "Frame::FromKey(this)!= s_frkeyboardFocus");
    ASSERT_MSG(!frame->keyboard.m_dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_MSG(!frame->keyboard.m_registerList.Head(), "!m_registerList.Head()");
}

void KeyboardState(Frame* frame, uint32_t newState, uint32_t changed)
{
    // The focus is tested rather than the frame that changed, because hiding an ancestor hides the
    // focus too.
    if (FrStateVisibilityChanged(newState, changed) && s_frkeyboardFocus &&
        !FrIsVisible(s_frkeyboardFocus))
        DropFocus();
    if ((changed & FRAME_STATE_DISABLED) && (newState & FRAME_STATE_DISABLED))
        ReleaseHeldKeys(frame);
}

void HookSetFocus(Frame* frame)
{
    SetFocus(frame);
}

// Runs during static initialisation, so FrGetPartHooks must already be able to return its table at
// that point.
bool InstallHooks()
{
    FrPartHooks* hooks = FrGetPartHooks();
    hooks->keyboardCreate = KeyboardCreate;
    hooks->keyboardRelease = KeyboardRelease;
    hooks->keyboardDestroy = KeyboardDestroy;
    hooks->keyboardState = KeyboardState;
    hooks->setFocus = HookSetFocus;
    return true;
}
const bool s_hooksInit = InstallHooks();

} // namespace

int FrameSetFocus(uint32_t frameId)
{
    (void)s_hooksInit;
    (void)s_remapInit;
    return SetFocus(frameId ? FrameLookup(frameId) : nullptr);
}

uint32_t FrameGetFocus()
{
    return FrkeyboardIdOf(s_frkeyboardFocus);
}

// Adds a hotkey unless the frame already has it with the same flags or with any modifiers.
// Registering with any modifiers first deletes the frame's narrower entries for that key, since
// the new one covers them.
void FrameRegisterHotkey(uint32_t frameId, uint32_t key, uint32_t flags)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    for (FrKeyNode* reg = s_hotkeys.Head(); reg;) {
        // Fetched first, because reg may be deleted in this round.
        FrKeyNode* next = s_hotkeys.Next(reg);
        if (reg->key == key && reg->frame == frame) {
            if (reg->flags == (flags | FRAME_KEY_HOTKEY) || (reg->flags & FRAME_KEY_ANY_MODIFIERS))
                return;
            if (flags & FRAME_KEY_ANY_MODIFIERS)
                DeleteNode(reg);
        }
        reg = next;
    }
    FrKeyNode* reg = NewNode(key, flags | FRAME_KEY_HOTKEY, frame);
    frame->keyboard.m_registerList.LinkTail(reg);
    s_hotkeys.LinkTail(reg);
}

// Removes the frame's registrations whose flags equal the ones given. The hotkey bit added on
// registration is masked off, so callers pass the same flags as they registered with, and any-key
// entries are left alone.
void FrameUnregisterHotkey(uint32_t frameId, uint32_t key, uint32_t flags)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    for (FrKeyNode* reg = frame->keyboard.m_registerList.Head(); reg;) {
        FrKeyNode* next = frame->keyboard.m_registerList.Next(reg);
        if (reg->key == key && reg->key != ANY_KEY && (reg->flags & ~FRAME_KEY_HOTKEY) == flags)
            DeleteNode(reg);
        reg = next;
    }
}

// Empties the whole registration list, which holds the frame's any-key entry as well as its
// hotkeys.
void FrameClearHotkeys(uint32_t frameId)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    while (FrKeyNode* reg = frame->keyboard.m_registerList.Head())
        DeleteNode(reg);
}

void FrameRegisterAnyKey(uint32_t frameId, uint32_t flags)
{
    // Removing the old entry first keeps at most one any-key registration per frame, which is why
    // the removal can stop at its first match.
    FrameUnregisterAnyKey(frameId);
    Frame* frame = FrameLookup(frameId);
    FrKeyNode* reg = NewNode(ANY_KEY, flags, frame);
    frame->keyboard.m_registerList.LinkTail(reg);
    s_anyKeys.LinkTail(reg);
}

void FrameUnregisterAnyKey(uint32_t frameId)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    for (FrKeyNode* reg = s_anyKeys.Head(); reg; reg = s_anyKeys.Next(reg)) {
        if (reg->frame == frame) {
            DeleteNode(reg);
            return;
        }
    }
}

void FrameSetKeyRemapTable(unsigned count, const uint32_t* table)
{
    ASSERT_MSG(count == arrsize(s_remapTable), "count == arrsize(s_remapTable)");
    ASSERT(table);
    for (unsigned i = 0; i < count; ++i)
        s_remapTable[i] = table[i];
    FrMsgBroadcast(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

void FrameGetKeyRemapTable(unsigned count, uint32_t* table)
{
    ASSERT_MSG(count == arrsize(s_remapTable), "count == arrsize(s_remapTable)");
    ASSERT(table);
    for (unsigned i = 0; i < count; ++i)
        table[i] = s_remapTable[i];
}

// Walks the keys that map to a given code, one per call. Start with an index of 0 and pass it back
// unchanged: if entries 5 and 9 hold the code, the calls give 5, then 9, then return 0.
int FrameEnumKeyRemap(uint32_t key, unsigned* enumIndex, uint32_t* osKey)
{
    ASSERT(enumIndex);
    ASSERT(osKey);
    for (; *enumIndex < FRAME_KEY_CODES; ++*enumIndex) {
        if (s_remapTable[*enumIndex] == key) {
            *osKey = (*enumIndex)++;
            return 1;
        }
    }
    return 0;
}

void FrameSetEscapeHandler(bool (*handler)())
{
    s_escapeHandler = handler;
}

// Chooses the target in three steps: the focus, then a hotkey on the key itself, then a hotkey on
// its remapped code, each replacing the last only if it ranks above it.
void FrameOnKeyDown(const FrameKeyRec& rec)
{
    const uint32_t key = rec.key;
    // When the handler takes the key, it is not marked as down, so its release is ignored too.
    if (key == 9 && s_escapeHandler && s_escapeHandler())
        return;
    bool firstPress = false;
    if (!rec.repeat) {
        // Keys beyond the table come from damaged input: dropped.
        if (key >= DOWN_KEYS || s_downUsed[key])
            return;
        s_downUsed[key] = true;
        firstPress = true;
    }

    Frame* target = s_frkeyboardFocus;
    uint32_t targetFlags = 0;
    uint32_t delivered = key;
    if (const FrKeyNode* hot = BestHotkey(key, rec.modifiers, key)) {
        if (RanksAbove(hot->frame, hot->flags, target, 0, key)) {
            target = hot->frame;
            targetFlags = hot->flags;
        }
    }
    const uint32_t remapped = key < FRAME_KEY_CODES ? s_remapTable[key] : key;
    if (remapped != key) {
        // The delivered code changes only if this hotkey wins. With entry 40 holding 50, a hotkey
        // on 50 gets code 50, while a focus that keeps the key gets 40.
        if (const FrKeyNode* hot = BestHotkey(remapped, rec.modifiers, key)) {
            if (RanksAbove(hot->frame, hot->flags, target, targetFlags, key)) {
                target = hot->frame;
                targetFlags = hot->flags;
                delivered = remapped;
            }
        }
    }
    if (!target)
        return;
    // Auto-repeat reaches the focus freely, but a hotkey's frame only if it registered for
    // repeats.
    if (rec.repeat && target != s_frkeyboardFocus && !(targetFlags & FRAME_KEY_REPEAT))
        return;
    // Recorded before sending, so if the handler destroys the target, its release also removes
    // this node.
    if (firstPress) {
        FrKeyNode* press = NewNode(delivered, targetFlags, target);
        s_down[key].LinkTail(press);
        target->keyboard.m_dispatchList.LinkTail(press);
    }
    SendKey(target, FRAME_MSG_KEY_DOWN, delivered, rec.repeat, rec.modifiers);
}

void FrameOnKeyUp(const FrameKeyRec& rec)
{
    const uint32_t key = rec.key;
    if (key >= DOWN_KEYS || !s_downUsed[key])
        return;
    while (FrKeyNode* press = s_down[key].Head()) {
        Frame* frame = press->frame;
        const uint32_t delivered = press->key;
        DeleteNode(press);
        SendKey(frame, FRAME_MSG_KEY_UP, delivered, rec.repeat, rec.modifiers);
    }
    // Cleared after the sends, so a press of the same key from inside a key-up handler is dropped.
    s_downUsed[key] = false;
}

// Gives a character to the best any-key listener if one may receive keys, and otherwise to the
// focus. A winning listener uses up the character even when it is a repeat it did not ask for.
void FrameOnChar(const FrameKeyRec& rec)
{
    const FrKeyNode* best = nullptr;
    for (const FrKeyNode* reg = s_anyKeys.Head(); reg; reg = s_anyKeys.Next(reg)) {
        ASSERT_MSG(reg->key == ANY_KEY, "regNode->key == (unsigned)-1");
        if (RanksAbove(reg->frame, reg->flags, best ? best->frame : nullptr, best ? best->flags : 0,
                       ANY_KEY))
            best = reg;
    }
    if (best) {
        if (!rec.repeat || (best->flags & FRAME_KEY_REPEAT))
            SendKey(best->frame, FRAME_MSG_CHAR, rec.key & 0xffff, rec.repeat, rec.modifiers);
        return;
    }
    // The focus gets characters only while it holds a key, so text from a press that went to a
    // hotkey elsewhere does not reach it.
    if (MayReceiveKeys(s_frkeyboardFocus) && s_frkeyboardFocus->keyboard.m_dispatchList.Head())
        SendKey(s_frkeyboardFocus, FRAME_MSG_CHAR, rec.key & 0xffff, rec.repeat, rec.modifiers);
}

void FrameOnImeChar(const FrameKeyRec& rec)
{
    if (MayReceiveKeys(s_frkeyboardFocus))
        SendKey(s_frkeyboardFocus, FRAME_MSG_CHAR, rec.key & 0xffff, rec.repeat, rec.modifiers);
}

// ---------------------------------------------------------------------------
// Input-method events

namespace {

int32_t s_inputMode;

uint32_t FrkeyboardWord(const void* data, unsigned index)
{
    uint32_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(data) + 4 * index, 4);
    return w;
}

// A head whose last word counts the bytes behind it.
bool TailMatches(unsigned bytes, unsigned headBytes, const void* data)
{
    return bytes >= headBytes && FrkeyboardWord(data, headBytes / 4 - 1) == bytes - headBytes;
}

} // namespace

int32_t FrKeyboardGetInputMode()
{
    return s_inputMode;
}

// Checks the size of an input-method event, repacks it and sends it to the focus. The records live
// on the stack and point into the event's data, so a handler must copy what it wants to keep.
void FrKeyboardOnImeEvent(unsigned eventId, unsigned bytes, const void* data)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The mode is stored before the focus is tested, so FrKeyboardGetInputMode stays current even
    // when no frame can receive the event.
    if (eventId == EVENT_IME_STATE) {
        if (bytes < 12)
            return;
        s_inputMode = int32_t(FrkeyboardWord(data, 2));
    }
    if (!MayReceiveKeys(s_frkeyboardFocus))
        return;
    switch (eventId) {
        case EVENT_IME_CAND_REFRESH:
        case EVENT_IME_CAND_SHOW: {
            if (!TailMatches(bytes, 32, data)) {
                LOG_AT(2, "Frame: input-method event %u with %u bytes dropped", eventId, bytes);
                return;
            }
            FrameImeCandidateRec rec{};
            std::memcpy(rec.head, p, 32);
            rec.data = p + 32;
            s_frkeyboardFocus->msg.Send(eventId == EVENT_IME_CAND_SHOW ? FRAME_MSG_IME_CAND_SHOW
                                                                       : FRAME_MSG_IME_CAND_REFRESH,
                                        &rec, nullptr);
            return;
        }
        case EVENT_IME_CAND_CLOSE:
            s_frkeyboardFocus->msg.Send(FRAME_MSG_IME_CAND_CLOSE, nullptr, nullptr);
            return;
        case EVENT_IME_STATE: {
            uint32_t rec[2] = {FrkeyboardWord(data, 1), FrkeyboardWord(data, 2)};
            s_frkeyboardFocus->msg.Send(FRAME_MSG_IME_STATE, rec, nullptr);
            return;
        }
        case EVENT_IME_READING: {
            if (!TailMatches(bytes, 16, data)) {
                LOG_AT(2, "Frame: input-method event %u with %u bytes dropped", eventId, bytes);
                return;
            }
            // A zero in word 1 is reported as the reading being closed, with the same message as
            // the close event.
            if (!FrkeyboardWord(data, 1)) {
                s_frkeyboardFocus->msg.Send(FRAME_MSG_IME_READING_CLOSE, nullptr, nullptr);
                return;
            }
            FrameImeReadingRec rec{};
            std::memcpy(rec.head, p, 16);
            rec.data = p + 16;
            s_frkeyboardFocus->msg.Send(FRAME_MSG_IME_READING_STRING, &rec, nullptr);
            return;
        }
        case EVENT_IME_READING_CLOSE:
            s_frkeyboardFocus->msg.Send(FRAME_MSG_IME_READING_CLOSE, nullptr, nullptr);
            return;
        case EVENT_IME_SELECTION: {
            if (bytes < 12)
                return;
            uint32_t rec[3] = {FrkeyboardWord(data, 0), FrkeyboardWord(data, 1),
                               FrkeyboardWord(data, 2)};
            s_frkeyboardFocus->msg.Send(FRAME_MSG_IME_SELECTION, rec, nullptr);
            return;
        }
        case EVENT_IME_COMPOSITION: {
            // The text and run bytes must add up to what follows the header.
            const uint32_t textBytes = bytes >= 36 ? FrkeyboardWord(data, 6) : 0;
            const uint32_t runBytes = bytes >= 36 ? FrkeyboardWord(data, 7) : 0;
            // The text must hold whole 16-bit units, and it is checked against the total before
            // being subtracted. With 60 bytes, 24 follow the header: 10 bytes of text require 14
            // of runs, and word 8 must be 24.
            if (bytes < 36 || (textBytes & 1) || textBytes > bytes - 36 ||
                runBytes != bytes - 36 - textBytes || FrkeyboardWord(data, 8) != bytes - 36) {
                LOG_AT(2, "Frame: input-method event %u with %u bytes dropped", eventId, bytes);
                return;
            }
            FrameImeCompositionRec rec{};
            for (unsigned i = 0; i < 5; ++i)
                rec.fields[i] = FrkeyboardWord(data, i);
            rec.text = reinterpret_cast<const char16_t*>(p + 36);
            rec.textLength = textBytes / 2;
            rec.runCount = FrkeyboardWord(data, 5);
            rec.runs = rec.runCount ? p + 36 + textBytes : nullptr;
            s_frkeyboardFocus->msg.Send(FRAME_MSG_IME_COMPOSITION, &rec, nullptr);
            return;
        }
        default:
            return;
    }
}

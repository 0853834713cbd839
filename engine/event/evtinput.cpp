/*
 * Turns window-system messages and gamepad polls into queued events, and answers questions about
 * keys, buttons and screen size from the events already dispatched. OsInputToEvents fills the
 * queue, using s_input to drop repeats, scale positions and follow mouse capture. When an event is
 * dispatched, the trackState hook copies its effect into s_asyncState, so the queries match what
 * handlers have seen and not what still waits in the queue. EventInputInstallHooks must run for a
 * context to use either path through its hooks.
 */
#include "engine/event/evtinput.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/ime/ime.h"
#include "base/os/win32/osgamepad.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/rtllog.h"
#include "engine/event/event.h"
#include "engine/event/evtint.h"

#include <cstring>
#include <limits>

namespace {

// The state that clean events are made from.
struct InputState
{
    CBitArray keys;
    // Bits 0 to 2 follow keys 0 to 2; KeyDown and KeyUp keep them in step with the key set.
    uint32_t modifiers = 0;
    uint32_t buttons = 0;
    // One bit for each button that holds the mouse capture. While it is nonzero, moves are sent as
    // relative ones.
    uint32_t captureMask = 0;
    // Last absolute position, used to drop moves that go nowhere and to place button events during
    // capture.
    float lastX = 0.0f;
    float lastY = 0.0f;
    // Zero until the first size message; until then positions come out as 0.
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    bool padConnected[OS_INPUT_MAX_GAMEPADS] = {};
    OsGamepadState pad[OS_INPUT_MAX_GAMEPADS] = {};
};

// The state that follows dispatched events.
struct TrackedState
{
    CBitArray keys;
    uint32_t modifiers = 0;
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    uint32_t buttonState = 0;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    // The input-method pair is written when a message is converted or by EventSetImeState, not by
    // EventTrackState.
    int32_t imeState = 0;
    int32_t imeLanguage = 0;
};

InputState s_input;
TrackedState s_asyncState;

// Scales a client pixel to a fraction of the width: 400 of 800 gives 0.5.
float NormX(int32_t x)
{
    return s_input.clientWidth ? float(x) / float(s_input.clientWidth) : 0.0f;
}

// Flips the axis so that 0 is the bottom row. With a height of 600, y = 599 gives 1 - 600/600 = 0
// and y = 0 gives 1 - 1/600, just under 1.
float NormY(int32_t y)
{
    return s_input.clientHeight ? 1.0f - float(y + 1) / float(s_input.clientHeight) : 0.0f;
}

// The modifiers come from the current state, but the button mask is the caller's, since a lost
// capture reports 0 while s_input still holds the old mask.
void AppendMouse(EventQueue* queue, unsigned id, uint32_t button, int32_t value, float x, float y,
                 uint32_t buttons)
{
    const EventMouseData data = {button, value, x, y, buttons, s_input.modifiers};
    EventQueueAppend(queue, id, sizeof(data), &data);
}

void AppendKey(EventQueue* queue, unsigned id, uint32_t key, uint32_t flag, uint32_t modifiers)
{
    const EventKeyData data = {key, flag, modifiers};
    EventQueueAppend(queue, id, sizeof(data), &data);
}

void AppendCapture(EventQueue* queue, uint32_t released)
{
    EventQueueAppend(queue, EVENT_CAPTURE, sizeof(released), &released);
}

// The index counts 4-byte words. Copying avoids any demand on the record's alignment.
int32_t Word(const void* record, unsigned index)
{
    int32_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(record) + 4 * index, 4);
    return w;
}

// Events 15, 17 and 20: the record's head, then as many bytes as its last
// head word says.
void AppendAttached(EventQueue* queue, unsigned id, const void* record, unsigned headWords,
                    unsigned limit)
{
    if (!record)
        return;
    // With 4 head words the length is word 3: a value of 10 makes an event of 16 + 10 = 26 bytes.
    // The sign is tested before the cast, as a negative length would turn into a huge unsigned
    // one.
    const int32_t tail = Word(record, headWords - 1);
    if (tail < 0 || unsigned(tail) > limit) {
        LOG_AT(2, "Input-method record of event %u with %d bytes dropped", id, tail);
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    EventQueueAppend(queue, id, 4 * headWords, bytes, unsigned(tail), bytes + 4 * headWords);
}

// Event 23: the eight head words, their text and run bytes summed, then both.
void AppendComposition(EventQueue* queue, const void* record)
{
    if (!record)
        return;
    const int32_t textBytes = Word(record, 6);
    const int32_t runBytes = Word(record, 7);
    if (textBytes < 0 || runBytes < 0 || textBytes + runBytes > int32_t(EVENT_QUEUE_MAX_BYTES)) {
        LOG_AT(2, "Composition record with %d and %d bytes dropped", textBytes, runBytes);
        return;
    }
    // The incoming record has 32 head bytes with the text and runs directly behind. The event puts
    // their sum in between, so its last head word tells the tail's length: 10 text bytes and 6 run
    // bytes give a sum of 16 at offset 32 and 52 bytes in all.
    const uint32_t sum = uint32_t(textBytes + runBytes);
    uint8_t* data = static_cast<uint8_t*>(MEM_ALLOC(36 + sum));
    std::memcpy(data, record, 32);
    std::memcpy(data + 32, &sum, 4);
    std::memcpy(data + 36, static_cast<const uint8_t*>(record) + 32, sum);
    EventQueueAppend(queue, EVENT_IME_COMPOSITION, 36 + sum, data);
    MEM_FREE(data);
}

// The key must be below KEYS, which the message switch checks. A key already down still makes an
// event, so repeats get through. The modifier bit is set before the append, so key 1 going down
// reports its own bit, value 2.
void KeyDown(EventQueue* queue, uint32_t key, uint32_t flag)
{
    s_input.keys.Set(key);
    if (key <= 2)
        s_input.modifiers |= 1u << key;
    AppendKey(queue, EVENT_KEY_DOWN, key, flag, s_input.modifiers);
}

void KeyUp(EventQueue* queue, uint32_t key, uint32_t flag)
{
    // A release without a known press is dropped, for instance one that arrives after deactivation
    // has already released all keys.
    if (!s_input.keys.Test(key)) {
        // Print Screen sends no key down of its own.
        if (key != OS_KEY_PRINT_SCREEN)
            return;
        KeyDown(queue, key, 0);
    }
    s_input.keys.ClearBit(key);
    // Cleared before the append, so the release of a modifier key no longer reports that modifier.
    if (key <= 2)
        s_input.modifiers &= ~(1u << key);
    AppendKey(queue, EVENT_KEY_UP, key, flag, s_input.modifiers);
}

void ReleaseCapture(EventQueue* queue)
{
    OsInputReleaseCursor();
    AppendCapture(queue, 1);
}

// Takes over msg.data for the candidate, reading and composition messages and frees it even when
// the record is dropped, so the caller must not use or free it afterwards.
void MsgToEvents(EventQueue* queue, const OsMsg& msg)
{
    switch (msg.kind) {
        case OS_MSG_CHAR:
        case OS_MSG_IME_CHAR: {
            const EventCharData data = {uint16_t(msg.value), 0, uint32_t(msg.flag),
                                        s_input.modifiers};
            EventQueueAppend(queue, msg.kind == OS_MSG_CHAR ? EVENT_CHAR : EVENT_IME_CHAR,
                             sizeof(data), &data);
            break;
        }
        case OS_MSG_DEVICE_LOST:
            EventQueueAppend(queue, EVENT_DEVICE_LOST, 0, nullptr);
            break;
        case OS_MSG_DEVICE_RESET:
            EventQueueAppend(queue, EVENT_DEVICE_RESET, 0, nullptr);
            break;
        case OS_MSG_IME_CAND_REFRESH:
        case OS_MSG_IME_CAND_SHOW:
            AppendAttached(queue,
                           msg.kind == OS_MSG_IME_CAND_SHOW ? EVENT_IME_CAND_SHOW
                                                            : EVENT_IME_CAND_REFRESH,
                           msg.data, 8, IME_CANDIDATE_STRING_BYTES);
            MEM_FREE(msg.data);
            break;
        case OS_MSG_IME_CAND_CLOSE:
            EventQueueAppend(queue, EVENT_IME_CAND_CLOSE, 0, nullptr);
            break;
        case OS_MSG_IME_STATE: {
            const EventImeStateData data = {msg.x, msg.value, msg.flag};
            // Set at conversion, so the input-method queries can run ahead of the queued event.
            s_asyncState.imeState = msg.value;
            s_asyncState.imeLanguage = msg.flag;
            EventQueueAppend(queue, EVENT_IME_STATE, sizeof(data), &data);
            break;
        }
        case OS_MSG_IME_READING:
            // The limit leaves room for the 16 head bytes within EVENT_QUEUE_MAX_BYTES.
            AppendAttached(queue, EVENT_IME_READING, msg.data, 4, EVENT_QUEUE_MAX_BYTES - 16);
            MEM_FREE(msg.data);
            break;
        case OS_MSG_IME_READING_CLOSE:
            EventQueueAppend(queue, EVENT_IME_READING_CLOSE, 0, nullptr);
            break;
        case OS_MSG_IME_SELECTION: {
            const int32_t data[3] = {msg.x, msg.value, msg.flag};
            EventQueueAppend(queue, EVENT_IME_SELECTION, sizeof(data), data);
            break;
        }
        case OS_MSG_IME_COMPOSITION:
            AppendComposition(queue, msg.data);
            MEM_FREE(msg.data);
            break;
        case OS_MSG_KEY_DOWN:
            // The cast turns a negative key into a large number, so one comparison rejects both
            // ends of the range.
            if (uint32_t(msg.value) < KEYS)
                KeyDown(queue, uint32_t(msg.value), uint32_t(msg.flag));
            break;
        case OS_MSG_KEY_UP:
            if (uint32_t(msg.value) < KEYS)
                KeyUp(queue, uint32_t(msg.value), uint32_t(msg.flag));
            break;
        case OS_MSG_KILL_FOCUS:
            EventQueueAppend(queue, EVENT_FOCUS_LOST, 0, nullptr);
            break;
        case OS_MSG_BUTTON_DOWN: {
            const uint32_t button = uint32_t(msg.value);
            // The range test comes first because it guards the shift. A press of a button already
            // held makes no second event.
            if (button >= BUTTONS || (s_input.buttons & (1u << button)))
                break;
            if (s_input.captureMask) {
                // No scaled position equals infinity, so the first absolute move after the capture
                // is never taken for a repeat. This event carries the infinity as its x too.
                s_input.lastX = std::numeric_limits<float>::infinity();
            } else {
                s_input.lastX = NormX(msg.x);
                s_input.lastY = NormY(msg.y);
            }
            s_input.buttons |= 1u << button;
            AppendMouse(queue, EVENT_MOUSE_DOWN, button, msg.flag ? 1 : 0, s_input.lastX,
                        s_input.lastY, s_input.buttons);
            break;
        }
        case OS_MSG_MOUSE_LEAVE:
            EventQueueAppend(queue, EVENT_MOUSE_LEAVE, 0, nullptr);
            break;
        case OS_MSG_MOUSE_MOVE:
            if (s_input.captureMask) {
                // These are distances, not positions, so y is negated without the one-pixel offset
                // of NormY: 60 pixels down in a height of 600 gives -0.1.
                const float dx =
                    s_input.clientWidth ? float(msg.x) / float(s_input.clientWidth) : 0.0f;
                const float dy =
                    s_input.clientHeight ? -float(msg.y) / float(s_input.clientHeight) : 0.0f;
                AppendMouse(queue, EVENT_MOUSE_MOVE_REL, EVENT_BUTTON_NONE, 0, dx, dy,
                            s_input.buttons);
            } else {
                const float x = NormX(msg.x);
                const float y = NormY(msg.y);
                if (x == s_input.lastX && y == s_input.lastY)
                    break;
                s_input.lastX = x;
                s_input.lastY = y;
                AppendMouse(queue, EVENT_MOUSE_MOVE, EVENT_BUTTON_NONE, 0, x, y, s_input.buttons);
            }
            break;
        case OS_MSG_BUTTON_UP: {
            const uint32_t button = uint32_t(msg.value);
            if (button >= BUTTONS || !(s_input.buttons & (1u << button)))
                break;
            // With buttons 0 and 1 capturing, the mask is 3; releasing button 0 leaves 2 and the
            // cursor stays captured until button 1 is up. A capture event is queued for each of
            // the two. The position stays the last stored one, as a captured release does not
            // update it.
            if (s_input.captureMask & (1u << button)) {
                s_input.captureMask &= ~(1u << button);
                if (!s_input.captureMask)
                    OsInputReleaseCursor();
                AppendCapture(queue, 1);
            } else {
                s_input.lastX = NormX(msg.x);
                s_input.lastY = NormY(msg.y);
            }
            s_input.buttons &= ~(1u << button);
            AppendMouse(queue, EVENT_MOUSE_UP, button, 0, s_input.lastX, s_input.lastY,
                        s_input.buttons);
            break;
        }
        case OS_MSG_CAPTURE_LOST:
            if (s_input.captureMask) {
                // A single capture event covers all capturing buttons here. Every held button then
                // gets its release, each with an empty button mask, so no button stays down.
                s_input.captureMask = 0;
                ReleaseCapture(queue);
            }
            for (uint32_t button = 0; button < BUTTONS; ++button) {
                if (s_input.buttons & (1u << button))
                    AppendMouse(queue, EVENT_MOUSE_UP, button, 0, s_input.lastX, s_input.lastY, 0);
            }
            s_input.buttons = 0;
            break;
        case OS_MSG_WHEEL:
            if (s_input.captureMask)
                break;
            s_input.lastX = NormX(msg.x);
            s_input.lastY = NormY(msg.y);
            // The wheel amount travels in the button field, and the value field stays 0.
            AppendMouse(queue, EVENT_MOUSE_WHEEL, msg.value, 0, s_input.lastX, s_input.lastY,
                        s_input.buttons);
            break;
        case OS_MSG_MOVE: {
            const int32_t data[2] = {msg.x, msg.y};
            EventQueueAppend(queue, EVENT_WINDOW_MOVE, sizeof(data), data);
            break;
        }
        case OS_MSG_ACTIVATE_APP: {
            const uint32_t active = msg.value ? 1 : 0;
            EventQueueAppend(queue, EVENT_ACTIVATE, sizeof(active), &active);
            break;
        }
        case OS_MSG_ACTIVATE:
            if (msg.value)
                break;
            // Releases that happen while another window is active may not arrive here, so each
            // held key is released now, with no modifiers. Mouse buttons are left to the
            // capture-lost message.
            for (uint32_t key = 0; key < KEYS; ++key) {
                if (s_input.keys.Test(key))
                    AppendKey(queue, EVENT_KEY_UP, key, 0, 0);
            }
            s_input.keys.Clear();
            s_input.modifiers = 0;
            break;
        case OS_MSG_SET_FOCUS:
            EventQueueAppend(queue, EVENT_FOCUS_GAINED, 0, nullptr);
            break;
        case OS_MSG_SIZE: {
            // Takes effect at once for the scaling of later messages, while EventGetScreenSize
            // changes when the queued event is dispatched.
            s_input.clientWidth = msg.x;
            s_input.clientHeight = msg.y;
            const int32_t data[2] = {msg.x, msg.y};
            EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(data), data);
            break;
        }
        default:
            // Device changes and timers make no event.
            break;
    }
}

void ReadInputHook(EventContext* context)
{
    OsInputToEvents(&context->m_queue);
}

// The context is ignored: all contexts that use this hook share the one tracked state.
void TrackStateHook(EventContext*, unsigned id, unsigned, const void* data)
{
    EventTrackState(id, data);
}

} // namespace

void EventInputInstallHooks()
{
    // Starts from the installed hooks and replaces two of them, so the others, such as record,
    // stay as they are.
    EventContextHooks hooks = EventGetContextHooks();
    hooks.readInput = ReadInputHook;
    hooks.trackState = TrackStateHook;
    EventSetContextHooks(hooks);
}

void OsInputToEvents(EventQueue* queue)
{
    int quit = 0;
    // Pumping stops at a quit, but the messages already gathered and the gamepads are still
    // converted. The quit event is appended last, so it comes behind all of them.
    while (!quit && OsInputPumpMessages(&quit)) {
    }
    OsMsg msg = {};
    while (OsInputGetNextMsg(&msg)) {
        EventPostOsMsg(queue, &msg);
        // Emptied on each round, so no field, above all the data pointer just freed, carries over
        // to the next message.
        msg = OsMsg{};
    }
    EventPostGamepad(queue);
    if (quit)
        EventQueueAppend(queue, EVENT_QUIT, 0, nullptr);
}

void EventPostOsMsg(EventQueue* queue, const OsMsg* msg)
{
    ASSERT(msg);
    MsgToEvents(queue, *msg);
}

void EventPostGamepad(EventQueue* queue)
{
    for (uint32_t index = 0; index < OS_INPUT_MAX_GAMEPADS; ++index) {
        OsGamepadState now = {};
        const bool answers = OsGetGamepadState(index, &now);
        OsGamepadState& was = s_input.pad[index];
        if (answers && !s_input.padConnected[index]) {
            // A new pad starts from the neutral state, so anything already held or tilted shows up
            // as a change right after the connect event.
            was = OsGamepadState{};
            EventQueueAppend(queue, EVENT_PAD_CONNECT, sizeof(index), &index);
            s_input.padConnected[index] = true;
        }
        // A pad that stops answering counts as neutral: its held buttons are released and its axes
        // return to 0 before the disconnect event below. A pad that was never connected is neutral
        // on both sides and makes no event.
        if (!answers)
            now = OsGamepadState{};
        const float nowAxes[6] = {now.leftX,  now.leftY,       now.rightX,
                                  now.rightY, now.leftTrigger, now.rightTrigger};
        const float wasAxes[6] = {was.leftX,  was.leftY,       was.rightX,
                                  was.rightY, was.leftTrigger, was.rightTrigger};
        // Compares bits, not numbers: a change from 0.0 to -0.0 makes an event, while an unchanged
        // NaN does not.
        if (std::memcmp(nowAxes, wasAxes, sizeof(nowAxes)) != 0) {
            EventPadAxesData data = {index, {}};
            std::memcpy(data.axes, nowAxes, sizeof(nowAxes));
            EventQueueAppend(queue, EVENT_PAD_AXES, sizeof(data), &data);
        }
        // Each set bit is a button that changed. From 5 to 6 the result is 3: bit 0 went up and
        // bit 1 went down.
        const uint32_t changed = now.buttons ^ was.buttons;
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if (!(changed & (1u << bit)))
                continue;
            const EventPadButtonData data = {index, bit};
            EventQueueAppend(
                queue, (now.buttons & (1u << bit)) ? EVENT_PAD_BUTTON_DOWN : EVENT_PAD_BUTTON_UP,
                sizeof(data), &data);
        }
        was = now;
        if (!answers && s_input.padConnected[index]) {
            EventQueueAppend(queue, EVENT_PAD_DISCONNECT, sizeof(index), &index);
            s_input.padConnected[index] = false;
        }
    }
}

// Gets no length, so the data must already have passed EventCheckData, as it has when
// EventDispatchOne calls the hook. Relative moves are left out because their x and y are distances
// and would overwrite the position.
void EventTrackState(unsigned id, const void* data)
{
    switch (id) {
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP: {
            EventKeyData key;
            std::memcpy(&key, data, sizeof(key));
            // The size check doesn't look at values, so the key is tested before it indexes the
            // bit array.
            if (key.key >= KEYS)
                return;
            if (id == EVENT_KEY_DOWN)
                s_asyncState.keys.Set(key.key);
            else
                s_asyncState.keys.ClearBit(key.key);
            s_asyncState.modifiers = key.modifiers;
            break;
        }
        case EVENT_MOUSE_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_MOUSE_UP:
        case EVENT_MOUSE_WHEEL: {
            EventMouseData mouse;
            std::memcpy(&mouse, data, sizeof(mouse));
            s_asyncState.mouseX = mouse.x;
            s_asyncState.mouseY = mouse.y;
            s_asyncState.buttonState = mouse.buttons;
            break;
        }
        case EVENT_WINDOW_SIZE: {
            int32_t size[2];
            std::memcpy(size, data, sizeof(size));
            s_asyncState.screenWidth = size[0];
            s_asyncState.screenHeight = size[1];
            break;
        }
        default:
            break;
    }
}

bool EventIsKeyDown(unsigned key)
{
    ASSERT_MSG(key < KEYS, "key < KEYS");
    return s_asyncState.keys.Test(key);
}

bool EventIsButtonDown(unsigned button)
{
    ASSERT_MSG(button < BUTTONS, "button < BUTTONS");
    return (s_asyncState.buttonState & (1u << button)) != 0;
}

bool EventIsKeyToggled(unsigned key)
{
    ASSERT_MSG(key < KEYS, "key < KEYS");
    // Asks the system directly, so unlike EventIsKeyDown the answer does not follow the dispatched
    // events.
    return OsInputIsCapsLock(key);
}

void EventCaptureMouse(unsigned button)
{
    if (EventContextIsPlayback())
        return;
    ASSERT_MSG(s_asyncState.buttonState, "s_asyncState.buttonState");
    ASSERT_MSG(button < BUTTONS, "button < BUTTONS");
    // The dispatched state may still show the button as held when its release is already waiting
    // in the queue. s_input is ahead of it, so a capture that no later release would end is not
    // started.
    if (!(s_input.buttons & (1u << button)))
        return;
    if (!OsInputCaptureCursor())
        return;
    s_input.captureMask |= 1u << button;
    EventContext* context = EventContextGetCurrent();
    // Without a current context the capture still holds, but no event reports it.
    if (context)
        AppendCapture(&context->m_queue, 0);
}

EventScreenSize EventGetScreenSize()
{
    // Both are 0 until a size event has been dispatched.
    return {s_asyncState.screenWidth, s_asyncState.screenHeight};
}

int32_t EventGetImeLanguage()
{
    return s_asyncState.imeLanguage;
}

int32_t EventGetImeState()
{
    return s_asyncState.imeState;
}

void EventSetImeState(const EventImeStateData* record)
{
    ASSERT(record);
    s_asyncState.imeState = record->state;
    s_asyncState.imeLanguage = record->language;
}

void EventInputResetState()
{
    // Must come before the reset, which wipes the mask that tells whether the cursor is captured.
    // No capture, key or button event is queued for what is dropped here.
    if (s_input.captureMask)
        OsInputReleaseCursor();
    s_input.keys.Clear();
    // The client size goes back to 0 too, so positions are 0 until the next size message.
    s_input = InputState{};
    s_asyncState.keys.Clear();
    s_asyncState = TrackedState{};
}

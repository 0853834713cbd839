// The operating system's input as events: once per step the interactive
// context pumps the window messages, turns every translated input record
// into events of its queue and polls the gamepads. A second, tracked state
// follows the events as they are dispatched (also in a played-back run);
// the queries below read it.
#pragma once

#include <cstdint>

struct EventContext;
struct EventQueue;
struct OsMsg;

const unsigned KEYS = 117;
const unsigned BUTTONS = 5;
const uint32_t EVENT_BUTTON_NONE = 5; // the button of a mouse move

// Modifier bits of key, character and mouse records.
const uint32_t EVENT_MOD_ALT = 0x1;
const uint32_t EVENT_MOD_CONTROL = 0x2;
const uint32_t EVENT_MOD_SHIFT = 0x4;

// Event records made here.
struct EventKeyData
{
    uint32_t key;
    uint32_t flag; // 0x4000: auto-repeat
    uint32_t modifiers;
};
struct EventCharData
{
    uint16_t ch;
    uint16_t zero;
    uint32_t flag;
    uint32_t modifiers;
};
struct EventMouseData
{
    uint32_t button; // EVENT_BUTTON_NONE for moves and the wheel
    int32_t value;   // double click, or the wheel delta
    float x, y;      // fractions of the window, y upwards (deltas for event 28)
    uint32_t buttons;
    uint32_t modifiers;
};
struct EventPadAxesData
{
    uint32_t index;
    float axes[6];
};
struct EventPadButtonData
{
    uint32_t index;
    uint32_t bit;
};
struct EventImeStateData
{
    int32_t source;
    int32_t state;
    int32_t language;
};

// Sets the context hooks that read the input into interactive contexts and
// keep the tracked state; the other hooks stay as they were.
void EventInputInstallHooks();

// One step's input into the queue; the gamepad poll is its last part.
void OsInputToEvents(EventQueue* queue);
void EventPostGamepad(EventQueue* queue);
// One translated record's events (its attached record is freed).
void EventPostOsMsg(EventQueue* queue, const OsMsg* msg);
// Applies one dispatched event to the tracked state.
void EventTrackState(unsigned id, const void* data);

bool EventIsKeyDown(unsigned key);
bool EventIsButtonDown(unsigned button);
bool EventIsKeyToggled(unsigned key); // the Caps Lock key only
// While `button` stays down, the mouse reports relative movement (live
// contexts only); appends event 5 {0} when it captures.
void EventCaptureMouse(unsigned button);

struct EventScreenSize
{
    int32_t width;
    int32_t height;
};
EventScreenSize EventGetScreenSize();
int32_t EventGetImeLanguage();
int32_t EventGetImeState();
void EventSetImeState(const EventImeStateData* record);

// Forgets all input and tracked state (no key, button or capture; client
// size 0 x 0).
void EventInputResetState();

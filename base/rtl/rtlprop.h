// Property contexts: the table through which each module reaches its current
// state record. Every thread has a current context; a thread that has none of
// its own uses the static default context. A module registers a create and a
// destroy function for its slot at start-up (from a static initialiser) and
// reads its record from the current context's slot.
#pragma once

#include <cstdint>

const unsigned PROP_NUM_SLOTS = 24;

struct PropContext
{
    void* m_slots[PROP_NUM_SLOTS];
    uint32_t m_flags; // 0 interactive, 1 otherwise
};

// Slot owners.
const unsigned PROP_SLOT_RANDOM = 0;
const unsigned PROP_SLOT_TIME = 1;
const unsigned PROP_SLOT_AGENT = 2;
const unsigned PROP_SLOT_EVENT = 3;
const unsigned PROP_SLOT_MAP = 5; // stored directly, no registered functions
const unsigned PROP_SLOT_TEXT = 6;
const unsigned PROP_SLOT_FILECLI = 8; // destroy function only
const unsigned PROP_SLOT_MSG = 9;
const unsigned PROP_SLOT_ACCOUNT = 10;
const unsigned PROP_SLOT_CHAR = 11;
const unsigned PROP_SLOT_CINEMATIC = 12;
const unsigned PROP_SLOT_GADGET = 14;
const unsigned PROP_SLOT_GUILD = 15;
const unsigned PROP_SLOT_ITEM = 16;
const unsigned PROP_SLOT_MISSION = 17;
const unsigned PROP_SLOT_PARTY = 19;
const unsigned PROP_SLOT_TRADE = 22;

// PropContextCreate flags.
const unsigned PROP_CREATE_INTERACTIVE = 0x1;
const unsigned PROP_CREATE_NO_SLOTS = 0x2; // do not run the create functions

// The current pointer that stands for "no context": slot reads yield null and
// slot writes are fatal.
inline PropContext* PropNoContext()
{
    return reinterpret_cast<PropContext*>(~uintptr_t(0));
}

typedef void* (*PropCreateProc)();
typedef void (*PropDestroyProc)(void* value);

// The calling thread's current context; null when it uses the default one.
PropContext* PropContextGet();
void PropContextSet(PropContext* context);
bool PropIsDefault();

// The current context, or the default context when the pointer is null.
PropContext* GetContextSafe();

void* PropContextGetSlot(unsigned index);
void PropContextSetSlot(unsigned index, void* value);
bool PropIsInteractive();

// A later registration for a slot replaces the earlier one.
void PropRegisterCreate(unsigned index, PropCreateProc proc);
void PropRegisterDestroy(unsigned index, PropDestroyProc proc);

// Creates a context and runs the create functions in slot order (0 to 23)
// with the new context current; the caller's current pointer is kept.
PropContext* PropContextCreate(unsigned flags);

// Runs the destroy functions of the non-empty slots in reverse slot order
// with the context current, then frees it. A thread whose current pointer was
// this context is left with the default context.
void PropContextDestroy(PropContext* context);

/*
 * Gives each thread a current context whose slots hold one value per index. A null pointer stands
 * for the shared default context, and PropNoContext() marks a thread that has none. Registered
 * create functions run only inside PropContextCreate, so a later registration does not fill
 * existing contexts.
 */
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlcore.h"

constinit static PropContext s_defaultContext = {};
// Constant initialization comes before any static constructor, so a registration made from one is
// not overwritten.
constinit static PropCreateProc s_createProcs[PROP_NUM_SLOTS] = {};
constinit static PropDestroyProc s_destroyProcs[PROP_NUM_SLOTS] = {};
static thread_local PropContext* s_current = nullptr;

PropContext* PropContextGet()
{
    return s_current;
}

void PropContextSet(PropContext* context)
{
    s_current = context;
}

bool PropIsDefault()
{
    return !s_current;
}

PropContext* GetContextSafe()
{
    ASSERT_MSG(s_current != PropNoContext(), "context");
    return s_current ? s_current : &s_defaultContext;
}

void* PropContextGetSlot(unsigned index)
{
    ASSERT(index < PROP_NUM_SLOTS);
    // Reading with no context gives null, while PropContextSetSlot fails the assertion in
    // GetContextSafe.
    if (s_current == PropNoContext())
        return nullptr;
    return GetContextSafe()->m_slots[index];
}

void PropContextSetSlot(unsigned index, void* value)
{
    ASSERT(index < PROP_NUM_SLOTS);
    GetContextSafe()->m_slots[index] = value;
}

bool PropIsInteractive()
{
    return GetContextSafe()->m_flags == 0;
}

void PropRegisterCreate(unsigned index, PropCreateProc proc)
{
    ASSERT(index < PROP_NUM_SLOTS);
    s_createProcs[index] = proc;
}

void PropRegisterDestroy(unsigned index, PropDestroyProc proc)
{
    ASSERT(index < PROP_NUM_SLOTS);
    s_destroyProcs[index] = proc;
}

PropContext* PropContextCreate(unsigned flags)
{
    auto* context = static_cast<PropContext*>(MEM_ALLOC_ZERO(sizeof(PropContext)));
    context->m_flags = (flags & PROP_CREATE_INTERACTIVE) ? 0 : 1;

    PropContext* saved = s_current;
    // Current while the create functions run, so they can reach the new context; going upwards,
    // they find lower slots already filled. The caller's context is put back afterwards.
    s_current = context;
    if (!(flags & PROP_CREATE_NO_SLOTS)) {
        for (unsigned i = 0; i < PROP_NUM_SLOTS; ++i) {
            if (PropCreateProc proc = s_createProcs[i])
                context->m_slots[i] = proc();
        }
    }
    s_current = saved;
    return context;
}

// Calls the destroy function of every non-empty slot, highest slot first,
// with the context current. Returns the thread's previous current pointer.
static PropContext* RtlpropDestroySlots(PropContext* context, bool unregister)
{
    PropContext* saved = s_current;
    // Stays current on return: the caller decides what follows.
    s_current = context;
    for (unsigned i = PROP_NUM_SLOTS; i-- > 0;) {
        PropDestroyProc proc = s_destroyProcs[i];
        if (proc && context->m_slots[i]) {
            proc(context->m_slots[i]);
            if (unregister)
                s_destroyProcs[i] = nullptr;
        }
    }
    return saved;
}

void PropContextDestroy(PropContext* context)
{
    ASSERT(context && context != PropNoContext());
    PropContext* saved = RtlpropDestroySlots(context, false);
    // A thread that destroys its own current context falls back to the default one.
    s_current = saved == context ? nullptr : saved;
    // Stops the default context, which is static storage, from reaching MEM_FREE when it is the
    // one in use.
    ASSERT_MSG(context != (s_current ? s_current : &s_defaultContext),
               "context != GetContextSafe()");
    MEM_FREE(context);
}

// At process exit the default context is torn down like any other, by the
// thread running the exit, which must be using it.
static void PropDefaultContextTeardown()
{
    PropContext* context = s_current ? s_current : &s_defaultContext;
    ASSERT_MSG(context == &s_defaultContext, "context == &s_defaultContext");
    s_current = RtlpropDestroySlots(&s_defaultContext, true);
}

namespace {
// Exists for its destructor, which runs the teardown during static destruction.
struct CPropDefaultTeardown
{
    ~CPropDefaultTeardown() { PropDefaultContextTeardown(); }
} s_defaultTeardown;
} // namespace

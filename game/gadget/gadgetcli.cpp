#include "game/gadget/gadgetcli.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlprop.h"

namespace {

void* GadgetCliCreate()
{
    return MEM_NEW(GadgetCliContext);
}

void GadgetCliDestroy(void* value)
{
    GadgetCliContext* context = static_cast<GadgetCliContext*>(value);
    MEM_DELETE(context);
}

struct CGadgetCliRegister
{
    CGadgetCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_GADGET, GadgetCliCreate);
        PropRegisterDestroy(PROP_SLOT_GADGET, GadgetCliDestroy);
    }
} s_gadgetCliRegister;

} // namespace

GadgetCliContext* GadgetCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_GADGET);
    if (!context) {
        context = GadgetCliCreate();
        PropContextSetSlot(PROP_SLOT_GADGET, context);
    }
    return static_cast<GadgetCliContext*>(context);
}

const GadgetCliRecord* GadgetCliGetRecord(unsigned gadgetIndex)
{
    GadgetCliContext* context = GadgetCliGetContext();
    ASSERT_MSG(gadgetIndex < context->records.size(), "gadgetIndex < context->records.size()");
    return &context->records[gadgetIndex];
}

const char16_t* GadgetCliAgentGetName(uint32_t agentId)
{
    GadgetCliContext* context = GadgetCliGetContext();
    auto found = context->names.find(agentId);
    return found == context->names.end() ? u"" : found->second.c_str();
}

/*
 * Registers, during static initialization, how a context's message record is created and
 * destroyed, and lets a connection be taken out of the current context's record.
 */
#include "net/msg/msgprop.h"

#include "base/rtl/rtlprop.h"

namespace {

void* CreateSlot()
{
    return MsgPropCreate();
}

void MsgpropDestroySlot(void* value)
{
    MsgPropDestroy(static_cast<MsgProp*>(value));
}

struct CRegister
{
    CRegister()
    {
        PropRegisterCreate(PROP_SLOT_MSG, CreateSlot);
        PropRegisterDestroy(PROP_SLOT_MSG, MsgpropDestroySlot);
    }
} s_register;

} // namespace

MsgProp* MsgPropCreate()
{
    return MEM_NEW(MsgProp);
}

void MsgPropDestroy(MsgProp* prop)
{
    MEM_DELETE(prop);
}

void MsgPropDetachConn(MsgConn* conn, unsigned playerId)
{
    MsgProp* prop = static_cast<MsgProp*>(PropContextGetSlot(PROP_SLOT_MSG));
    ASSERT(prop);
    ASSERT(playerId < prop->msgConns.Count());
    ASSERT_MSG(prop->msgConns[playerId] == conn, "prop->msgConns[playerId] == msgConn");
    // The entry is emptied, not removed: the index is the player id, so the others must not shift.
    prop->msgConns[playerId] = nullptr;
}

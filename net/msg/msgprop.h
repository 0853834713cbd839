// Message properties: the per-context record (property slot 9) that keeps
// message connections by player id.
#pragma once

#include "base/rtl/array.h"

struct MsgConn;

struct MsgProp
{
    TArray<MsgConn*> msgConns{64};
};

MsgProp* MsgPropCreate();
void MsgPropDestroy(MsgProp* prop);
// Clears the entry of playerId in the current context's record; the entry
// must be this connection.
void MsgPropDetachConn(MsgConn* conn, unsigned playerId);

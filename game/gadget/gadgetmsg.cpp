#include "game/gadget/gadgetmsg.h"

#include "game/char/cli/charmsg.h"
#include "game/char/cli/charmsgmodules.h"

#include <cstring>

namespace {

// The character message whose fields gadget message 0x109 brings.
const uint32_t GADGET_MSG_CHAR_TEXT = 0x7d;

struct GadgetmsgText109
{
    uint32_t id;
    uint32_t byte;
    char16_t text[122];
    uint32_t value;
    uint32_t value16;
};

struct GadgetmsgText7d
{
    uint32_t id;
    uint32_t byte;
    char16_t text[128];
    uint32_t value;
    uint32_t value2;
};

} // namespace

int GadgetMsgRecv106(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv107(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv108(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv109(const void* record, void* param)
{
    // The character client's handler of 0x7d announces the record; it gets
    // one in 0x7d's form (a text area of 128 characters, two 32-bit values),
    // whichever of the two messages brought it.
    GadgetmsgText109 in;
    std::memcpy(&in, record, sizeof(in));
    GadgetmsgText7d out = {};
    out.id = GADGET_MSG_CHAR_TEXT;
    out.byte = in.byte;
    static_assert(sizeof(in.text) < sizeof(out.text));
    std::memcpy(out.text, in.text, sizeof(in.text));
    out.value = in.value;
    out.value2 = in.value16;
    for (const MsgRecvRow& row : CHAR_RECV_ROWS)
        if (row.cmds[0] == GADGET_MSG_CHAR_TEXT)
            return row.dispatch(&out, param);
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv10A(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv10B(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv10D(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv10E(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv10F(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv110(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv111(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv112(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv113(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv114(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv10C(const void* record, void*)
{
    return CharMsgModulesDrop("Gadget", record);
}

#include "game/gadget/gadgetmsg.h"

#include "game/char/cli/charmsgmodules.h"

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

int GadgetMsgRecv109(const void* record, void*)
{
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

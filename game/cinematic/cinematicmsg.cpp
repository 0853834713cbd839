#include "game/cinematic/cinematicmsg.h"

#include "game/char/cli/charmsgmodules.h"

int CinematicMsgRecvFD(const void* record, void*)
{
    return CharMsgModulesDrop("Cinematic", record);
}

int CinematicMsgRecvFE(const void* record, void*)
{
    return CharMsgModulesDrop("Cinematic", record);
}

int CinematicMsgRecvFF(const void* record, void*)
{
    return CharMsgModulesDrop("Cinematic", record);
}

int CinematicMsgRecv100(const void* record, void*)
{
    return CharMsgModulesDrop("Cinematic", record);
}

int CinematicMsgRecv101(const void* record, void*)
{
    return CharMsgModulesDrop("Cinematic", record);
}

int CinematicMsgRecv102(const void* record, void*)
{
    return CharMsgModulesDrop("Cinematic", record);
}

int CinematicMsgRecv103(const void* record, void*)
{
    return CharMsgModulesDrop("Cinematic", record);
}

int CinematicMsgRecv104(const void* record, void*)
{
    return CharMsgModulesDrop("Cinematic", record);
}

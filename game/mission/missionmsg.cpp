#include "game/mission/missionmsg.h"

#include "game/char/cli/charmsgmodules.h"

int MissionMsgRecv16D(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv16E(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv16F(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv170(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv171(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv172(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv173(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv174(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv175(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv176(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv177(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv178(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv179(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv17A(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv17B(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv17C(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv17D(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv17E(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv17F(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv180(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv181(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv182(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv183(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv184(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv185(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv186(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv187(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv188(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv189(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv18A(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv18B(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

// Accepted and ignored.
int MissionMsgRecv18C(const void*, void*)
{
    return 1;
}

int MissionMsgRecv18D(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv18E(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv190(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv18F(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv191(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv192(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv193(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv194(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv195(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv196(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv197(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv198(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv199(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv19A(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv19B(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv19C(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv19D(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv19E(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv19F(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1A0(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1A1(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1A2(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1A5(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1A6(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1A7(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1A8(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1A3(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1A4(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1A9(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1AA(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1AB(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1AC(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1AD(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1AE(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1AF(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

int MissionMsgRecv1B0(const void* record, void*)
{
    return CharMsgModulesDrop("Mission", record);
}

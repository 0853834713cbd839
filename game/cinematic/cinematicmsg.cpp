#include "game/cinematic/cinematicmsg.h"
#include "game/cinematic/cinematiccli.h"

#include <cstring>

namespace {

// The name field of 0x101: a text of at most this many units with its end.
const unsigned CINEMATICMSG_NAME_CHARS = 80;
const unsigned CINEMATICMSG_DATA_MAX = 1024;

// The 32-bit words of a decoded record after its id.
uint32_t CinematicmsgWord(const void* record, unsigned index)
{
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + 4 * (index + 1), sizeof(value));
    return value;
}

} // namespace

int CinematicMsgRecvFD(const void*, void*)
{
    CinematicCliHandleSkip();
    return 1;
}

int CinematicMsgRecvFE(const void* record, void*)
{
    CinematicCliHandleNotify(CinematicmsgWord(record, 0), CinematicmsgWord(record, 1));
    return 1;
}

int CinematicMsgRecvFF(const void* record, void*)
{
    CinematicCliHandlePlayScene(CinematicmsgWord(record, 0));
    return 1;
}

int CinematicMsgRecv100(const void* record, void*)
{
    CinematicCliHandleStartEmpty(CinematicmsgWord(record, 0));
    return 1;
}

int CinematicMsgRecv101(const void* record, void*)
{
    // The text field is zero-terminated on receipt; the copy keeps the end.
    char16_t name[CINEMATICMSG_NAME_CHARS];
    std::memcpy(name, static_cast<const uint8_t*>(record) + 12, sizeof(name));
    name[CINEMATICMSG_NAME_CHARS - 1] = 0;
    CinematicCliHandleBindToken(CinematicmsgWord(record, 0), CinematicmsgWord(record, 1), name);
    return 1;
}

int CinematicMsgRecv102(const void*, void*)
{
    CinematicCliHandleStart();
    return 1;
}

int CinematicMsgRecv103(const void* record, void*)
{
    unsigned count = CinematicmsgWord(record, 0);
    if (count > CINEMATICMSG_DATA_MAX)
        count = CINEMATICMSG_DATA_MAX;
    CinematicCliHandleScriptData(count, static_cast<const uint8_t*>(record) + 8);
    return 1;
}

int CinematicMsgRecv104(const void*, void*)
{
    CinematicCliHandleEndWhenDone();
    return 1;
}

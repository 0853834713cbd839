#include "game/char/charclimarkeract.h"

#include "game/char/cli/charmsg.h"

void CharCliMarkerActivate(uint32_t)
{
    // Request 0x57 carries no field; the message table sends it as the
    // title-hide request's record, which has the same shape.
    CharMsgSendTitleHide();
}

// The game view's requests, each over the request or message the character
// client already has, and the controlled character's facing and stop for
// the walking input.
#include "game/char/cli/charcliview.h"

#include "base/rtl/rtllog.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charmsg.h"

#include <cmath>

namespace {

const int CHARCLIVIEW_REFUSED = 1;
const uint32_t CHARCLIVIEW_MAX_DROP_COUNT = 255;

// The controlled character when it is alive, else null.
CharCliChar* CharcliviewLiving()
{
    CharCliChar* c = CharCliContextGet()->playerControlledChar;
    return c && !c->IsDead() ? c : nullptr;
}

} // namespace

int CharCliRequestTrade(uint32_t agent)
{
    return CharCliAgentRequest(agent);
}

int CharCliDropItem(uint32_t item)
{
    return CharCliItemSplit(item, 1);
}

int CharCliDropItemCount(uint32_t item, uint32_t count)
{
    if (count > CHARCLIVIEW_MAX_DROP_COUNT) {
        LOG_AT(2, "Dropping %u of item %u: more than one request carries; refused", count, item);
        return CHARCLIVIEW_REFUSED;
    }
    return CharCliItemSplit(item, count);
}

int CharCliDropGold(uint32_t amount)
{
    CharMsgSend2d(amount);
    return 0;
}

int CharCliCancelAction()
{
    return CharCliSendPositionKey();
}

int CharCliSelectPartyPlayer(uint32_t player)
{
    CharMsgSend42(player);
    return 0;
}

int CharCliSelectPartyAgent(uint32_t agent)
{
    CharMsgSend40(agent);
    return 0;
}

void CharCliGetFacing(float out[2])
{
    out[0] = out[1] = 0;
    const CharCliChar* c = CharCliContextGet()->playerControlledChar;
    if (!c)
        return;
    const float length = std::sqrt(c->m_aim[0] * c->m_aim[0] + c->m_aim[1] * c->m_aim[1]);
    if (length > 0) {
        out[0] = c->m_aim[0] / length;
        out[1] = c->m_aim[1] / length;
        return;
    }
    AgentGetFacing(c->m_agent, &out[0], &out[1]);
}

void CharCliSetFacing(const float direction[2])
{
    if (CharCliChar* c = CharcliviewLiving())
        c->SetAim(direction[0], direction[1]);
}

bool CharCliIsMoveLocked()
{
    const CharCliChar* c = CharCliContextGet()->playerControlledChar;
    return c && (c->m_flags & CharCliChar::FLAG_HALTED);
}

void CharCliWalkStop()
{
    CharCliChar* c = CharcliviewLiving();
    if (!c)
        return;
    // The agent reports the stop, which ends the character's path.
    AgentStop(c->m_agent, ++c->m_moveSequence);
    CharCliSendPosition();
}

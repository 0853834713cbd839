#include "game/party/partycli.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlprop.h"

#include <algorithm>

namespace {

void* PartyCliCreate()
{
    return MEM_NEW(PartyCliContext);
}

void PartyCliDestroy(void* value)
{
    PartyCliContext* context = static_cast<PartyCliContext*>(value);
    MEM_DELETE(context);
}

struct CPartyCliRegister
{
    CPartyCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_PARTY, PartyCliCreate);
        PropRegisterDestroy(PROP_SLOT_PARTY, PartyCliDestroy);
    }
} s_partyCliRegister;

bool PartyCliFindIn(const std::vector<uint32_t>& ids, uint32_t id, unsigned* index)
{
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end())
        return false;
    if (index)
        *index = unsigned(found - ids.begin());
    return true;
}

} // namespace

PartyCliContext* PartyCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_PARTY);
    if (!context) {
        context = PartyCliCreate();
        PropContextSetSlot(PROP_SLOT_PARTY, context);
    }
    return static_cast<PartyCliContext*>(context);
}

bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, unsigned* index)
{
    return !party && PartyCliFindIn(PartyCliGetContext()->players, playerId, index);
}

bool PartyCliFindHenchman(uint32_t party, uint32_t agentId, unsigned* index)
{
    return !party && PartyCliFindIn(PartyCliGetContext()->henchmen, agentId, index);
}

bool PartyCliFindHeroByKey(uint32_t party, uint32_t heroAgentId, uint32_t* ownerPlayerId)
{
    if (party)
        return false;
    for (const PartyCliHero& hero : PartyCliGetContext()->heroes) {
        if (hero.agentId == heroAgentId) {
            if (ownerPlayerId)
                *ownerPlayerId = hero.ownerPlayerId;
            return true;
        }
    }
    return false;
}

void PartyCliSetMark(uint32_t playerId, uint32_t agentId)
{
    std::vector<PartyCliMark>& marks = PartyCliGetContext()->marks;
    for (PartyCliMark& mark : marks) {
        if (mark.playerId == playerId) {
            mark.agentId = agentId;
            return;
        }
    }
    marks.push_back({playerId, agentId});
}

void PartyCliMinionAdd(uint32_t partyId, uint32_t agentId)
{
    std::vector<PartyCliMinion>& minions = PartyCliGetContext()->minions;
    for (const PartyCliMinion& minion : minions)
        if (minion.partyId == partyId && minion.agentId == agentId)
            return;
    minions.push_back({partyId, agentId});
}

void PartyCliMinionRemove(uint32_t partyId, uint32_t agentId)
{
    std::vector<PartyCliMinion>& minions = PartyCliGetContext()->minions;
    std::erase_if(minions, [&](const PartyCliMinion& minion) {
        return minion.partyId == partyId && minion.agentId == agentId;
    });
}

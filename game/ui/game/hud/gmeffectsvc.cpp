// The least forms of the services the effect monitors, status bars and core
// actions call before their owners provide them. Requests the character
// client's message layer already knows are sent; state it does not keep yet
// answers the neutral value; the HUD pieces are plain frames that carry
// what they are given.
#include "game/ui/game/hud/gmeffectsvc.h"

#include "engine/agent/agent.h"
#include "engine/controls/ctltext.h"
#include "engine/map/map.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "game/ui/controls/uictlinstance.h"

#include <map>
#include <string>

namespace {

std::map<uint32_t, std::u16string> s_agentTexts;
uint32_t s_missionCount, s_missionTotal;

class CGmTint : public UiCtlInstance
{
  public:
    void SetColor(uint32_t color)
    {
        if (m_color != color) {
            m_color = color;
            FrameInvalidateContent(m_frameId);
        }
    }

    void OnBuildContent(void* msg) override
    {
        const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
        if (m_color && (rec->invalidLayers & 1))
            FrameSetLayerPattern(m_frameId, rec->clientRect, m_color, 0xFFFFFFFF, 0, nullptr);
    }

  private:
    uint32_t m_color = 0;
};

} // namespace

const char16_t* CharCliAgentGetText(uint32_t agent)
{
    const auto found = s_agentTexts.find(agent);
    return found == s_agentTexts.end() ? nullptr : found->second.c_str();
}

uint32_t CharCliMissionCount()
{
    return s_missionCount;
}

uint32_t CharCliMissionTotal()
{
    return s_missionTotal;
}

int CharCliAnnounceEffect(uint32_t agent, uint32_t skill)
{
    CharMsgSend20(agent, skill);
    return 0;
}

int CharCliAnnounceBuff(uint32_t sourceAgent, uint32_t buffId)
{
    CharMsgSend1f(sourceAgent, buffId);
    return 0;
}

int32_t GmTintFrameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == GM_TINT_MSG_SET_COLOR) {
        UiCtlInstanceOf<CGmTint>(hdr)->SetColor(uint32_t(uintptr_t(msg)));
        return 0;
    }
    return UiCtlBoundProc<CGmTint>(hdr, msg, out);
}

void GmEffectSvcClear()
{
    s_agentTexts.clear();
    s_missionCount = s_missionTotal = 0;
}

void GmEffectSvcSetAgentText(uint32_t agent, const char16_t* codedText)
{
    if (codedText)
        s_agentTexts[agent] = codedText;
    else
        s_agentTexts.erase(agent);
}

void GmEffectSvcSetMissionCounts(uint32_t count, uint32_t total)
{
    s_missionCount = count;
    s_missionTotal = total;
}

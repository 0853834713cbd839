// Shared fixture of the game view's message, input and dialog tests: the
// view on a played map over the recording agent view, with the services
// that have not landed answering from their least forms, a listener frame
// that counts the UI messages the view broadcasts, and the game channel
// that the character client's requests go out on.
#pragma once

#include "base/rtl/rtltime.h"
#include "base/services/url.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliexploreint.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charcliskillint.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avrecord.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missiontravel.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/view/gmmsgsvc.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/game/view/gmwalk.h"
#include "game/ui/game/view/gmviewint.h"
#include "game/ui/uidnstat.h"
#include "game/ui/uigame.h"
#include "tests/game/ui/game/chat/gmchantest.h"
#include "tests/game/ui/uitest.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>

class GmMsgTest : public UiTest
{
  protected:
    static constexpr uint32_t PLAYER = 7;
    static constexpr uint32_t AGENT = 21;
    static constexpr uint32_t OS_KEY = 50;

    void SetUp() override
    {
        UiTest::SetUp();
        UrlSetLanguage(0); // as start-up sets it: windows with web links need it
        ResetCharacters(); // nothing of an earlier test's characters, heroes, markers or skills
        GmContextCreate();
        AvRecordReset();
        AvRecordClear();
        GmSvcRecordClear();
        MissionCliContext* mission = MissionCliGetContext();
        mission->playerId = PLAYER;
        mission->map = MISSION_MAP_GAME;
        mission->mapId = 1;
        s_heard().clear();
        m_listener = FrameCreate(0, 0, 900, ListenerProc, nullptr, u"Listener");
        m_channel.Open();
    }

    void TearDown() override
    {
        m_channel.Close();
        if (m_view)
            FrameDestroy(m_view);
        FrameDestroy(m_listener);
        Step();
        DnStatSetEnabled(false);
        DnStatSetEnabled(true);
        MissionCliTakeRequests();
        *MissionCliGetContext() = MissionCliContext();
        AgentClearAll(true);
        AvRecordReset();
        ResetCharacters();
        GmContextDestroy();
        GmCoreActionClearTestHook(); // the one a test installed
        GmSvcRecordClear();
        UiTest::TearDown();
    }

    void Create()
    {
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_GAME_VIEW, GmViewProc,
                             &m_connectFlags, u"GameView");
        ASSERT_TRUE(m_view);
        Step();
    }

    void Recreate()
    {
        FrameDestroy(m_view);
        Step();
        Create();
    }

    // An agent standing at (x, y) in the agent world, as the server's
    // creation message makes it, with a player's character view over it.
    static void AddAgent(uint32_t agent, uint32_t player, float x, float y)
    {
        AgentSetWorldRect(-8192, -8192, 8192, 8192);
        AgentRegisterDef(AGENT_DEF, AgentFactory);
        AgentMsgCreate m = {};
        m.id = AGENT_MSG_CREATE;
        m.agent = agent;
        m.creationKey = agent * 100;
        m.agentDef = AGENT_DEF;
        m.x = x;
        m.y = y;
        m.dx = 1;
        m.facing = 1;
        m.maxSpeed = 200;
        m.moveSpeed = 1;
        m.boundingRadiusBits = std::bit_cast<uint32_t>(20.0f);
        m.teamRadiusBits = std::bit_cast<uint32_t>(20.0f);
        m.pointTime = AgentGetTime();
        m.targetX = m.targetY = m.segmentX = m.segmentY = INFINITY;
        for (unsigned i = 0; i < AGENT_RECV_ROW_COUNT; ++i) {
            if (AGENT_RECV_ROWS[i].cmds[0] == AGENT_MSG_CREATE)
                AGENT_RECV_ROWS[i].dispatch(&m, nullptr);
        }
        AvCreatePlayerChar(agent, 1, player);
    }

    // The controlled character and one more player's character.
    void AddAgents()
    {
        AddAgent(AGENT, PLAYER, 0, 0);
        AvSetControlledAgent(AGENT);
        AddAgent(AGENT + 1, PLAYER + 1, 100, 0);
    }

    void Listen(uint32_t id) { FrameRegisterMessage(m_listener, id); }
    static unsigned Heard(uint32_t id) { return s_heard()[id]; }

    // The key action pressed (and released) through the key remap table.
    void Press(uint32_t action, uint32_t modifiers = 0, bool release = true)
    {
        uint32_t table[FRAME_KEY_CODES];
        FrameGetKeyRemapTable(FRAME_KEY_CODES, table);
        table[OS_KEY] = action;
        FrameSetKeyRemapTable(FRAME_KEY_CODES, table);
        FrameOnKeyDown(FrameKeyRec{OS_KEY, 0, modifiers});
        if (release)
            FrameOnKeyUp(FrameKeyRec{OS_KEY, 0, modifiers});
    }
    void ReleaseKey() { FrameOnKeyUp(FrameKeyRec{OS_KEY, 0, 0}); }

    uint32_t Dialog(unsigned dialog) { return DialogGetFrame(m_view, dialog); }

    bool Shown(uint32_t code)
    {
        const uint32_t child = FrameGetChild(m_view, code);
        return child && FrameIsShown(child);
    }

    static unsigned Called(const std::string& call)
    {
        const auto& calls = GmSvcRecordGet();
        return unsigned(std::count(calls.begin(), calls.end(), call));
    }

    static unsigned AvCalled(const std::string& call)
    {
        const auto& calls = AvRecordGet();
        return unsigned(std::count(calls.begin(), calls.end(), call));
    }

    // The first map of the table whose row matches.
    template <typename Pred>
    static uint32_t FindMap(Pred pred)
    {
        for (uint32_t id = 0; id < MISSIONS; ++id) {
            const ConstMissionClientData* row = ConstMissionGetClientData(id);
            if (row && pred(*row))
                return id;
        }
        return MISSIONS;
    }

    // The requests sent on the game channel, whole (GmChanTest::Record).
    GmChanTest::Records Sent() { return m_channel.Sent(); }
    template <typename... Parts>
    static GmChanTest::Record Rec(const Parts&... parts)
    {
        return GmChanTest::Rec(parts...);
    }
    using List = GmChanTest::List;

    uint32_t m_view = 0;
    uint32_t m_listener = 0;
    GmChanTest m_channel;
    uint32_t m_connectFlags = 0;

  private:
    static void ResetCharacters()
    {
        CharCliReset();
        CharCliHeroReset();
        CharCliExploreReset();
        CharCliSkillReset();
    }
    static constexpr unsigned AGENT_DEF = 3;
    static void AgentNote(const AgentNotify*) {}
    static void AgentFactory(uint32_t agent, uint32_t, uint32_t, AgentFactoryResult* result)
    {
        result->notifyFunc = AgentNote;
        result->owner = reinterpret_cast<void*>(uintptr_t(agent) * 16);
    }
    static std::map<uint32_t, unsigned>& s_heard()
    {
        static std::map<uint32_t, unsigned> s_map;
        return s_map;
    }
    static int32_t ListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
            ++s_heard()[hdr->msgId];
            return 0;
        }
        if (hdr->msgId == FRAME_MSG_GET_BASE)
            return FrameAnswerBase(msg, FrameDefProc);
        return FrameCallBaseProc(hdr, msg, out);
    }
};

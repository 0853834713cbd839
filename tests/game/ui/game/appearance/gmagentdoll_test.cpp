// The agent doll in the game view's test world: its renderer follows the
// agent (shown with one, untouched when the same agent is set again,
// hidden with none), takes the figure from the source that knows the agent
// and hides what the character's display flags hide, and the borders and
// the animated band follow the highlight.
#include "game/ui/game/appearance/gmagentdoll.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charclieventint.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliprofint.h"
#include "game/char/cli/charmsg.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "game/ui/controls/uictlselframe.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "tests/game/composite/compositetest.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tools/modeltool/modelpregame.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// What the doll's renderer was told, one line a message: the model
// messages with whether a model came, the appearance word, the composite
// pieces {part, dye, mode} and the display flags.
std::vector<std::string>& AgentDollSeen()
{
    static std::vector<std::string> s_seen;
    return s_seen;
}

int32_t AgentDollSpyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const std::string id = std::to_string(hdr->msgId);
    switch (hdr->msgId) {
        case GM_DOLL_MSG_SET_MODEL:
        case GM_DOLL_MSG_SET_MODEL_FLAT: {
            const auto* rec = static_cast<const GmDollModel*>(msg);
            AgentDollSeen().push_back(id + (rec && rec->model ? " model" : " -"));
            break;
        }
        case GM_DOLL_MSG_APPEARANCE:
            AgentDollSeen().push_back(
                id + " " + (msg ? std::to_string(*static_cast<const uint32_t*>(msg)) : "-"));
            break;
        case GM_DOLL_MSG_COMPOSITE_ITEM: {
            const auto* rec = static_cast<const GmDollPart*>(msg);
            AgentDollSeen().push_back(id + " " + std::to_string(rec->part) + " " +
                                      std::to_string(rec->value) + " " +
                                      std::to_string(uintptr_t(out)));
            break;
        }
        case GM_DOLL_MSG_FLAGS:
            AgentDollSeen().push_back(id + " " + std::to_string(uintptr_t(out)));
            break;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class GmAgentDollTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        m_doll = FrameCreate(0, AGENT_DOLL_STYLE_HIGHLIGHT | AGENT_DOLL_STYLE_TOOLTIP, 906,
                             AgentDollProc, nullptr, u"Doll");
        FrameSetRect(m_doll, FramePoint{100, 100}, FramePoint{80, 120});
    }
    void TearDown() override
    {
        FrameDestroy(m_doll);
        CompositeSetCurrent(nullptr);
        if (m_current)
            CompositeClose(m_current);
        m_current = nullptr;
        CompositeDataClear();
        CharCliSatellitesReset();
        CharCliReset();
        AgentDollSeen().clear();
        GmMsgTest::TearDown();
    }
    uint32_t Renderer() const { return FrameGetChild(m_doll, AGENT_DOLL_CHILD_RENDERER); }

    // The renderer's messages from here on.
    void Spy()
    {
        FrameSubclass(Renderer(), AgentDollSpyProc, 0);
        AgentDollSeen().clear();
    }
    // The agent the server reports as the local player's character.
    void Control(uint32_t agent)
    {
        AddAgent(agent, PLAYER, 0, 0);
        CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->agent = agent;
    }
    // The player composite of this client, as the controlled character's
    // view makes it.
    void MakeCurrentComposite(uint32_t appearance)
    {
        CompositeTestWriteContent(nullptr);
        const float origin[3] = {0, 0, 0};
        HModel model = nullptr;
        m_current = CompositePlayerCreate(2, COMPOSITE_RES_HALF, appearance, origin, &model,
                                          nullptr);
        HandleCloseSafe(model);
        CompositeSetCurrent(m_current);
    }
    // A creature's model file.
    static void WriteCreature()
    {
        static const std::vector<MwContentFile> s_content = MwMakePregameContent();
        for (const MwContentFile& file : s_content) {
            if (file.fileId != MW_PREGAME_PLAYER_FILE)
                continue;
            unsigned error = 0;
            HFile out = FileOpenStream(nullptr, file.fileId, 0, FILE_OPEN_WRITE, &error);
            ASSERT_TRUE(out) << error;
            FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
            HandleClose(out);
        }
    }
    // The character client's look of an agent: appearance, pieces, dyes.
    static void Look(uint32_t agent, uint32_t appearance, std::vector<uint32_t> pieces,
                     std::vector<uint32_t> dyes)
    {
        CharCliContext* chars = CharCliContextGet();
        if (chars->agentRecs.size() <= agent)
            chars->agentRecs.resize(agent + 1);
        CharCliAgentRec& rec = chars->agentRecs[agent];
        rec.composite = appearance;
        std::copy(pieces.begin(), pieces.end(), rec.equip);
        std::copy(dyes.begin(), dyes.end(), rec.dye);
    }
    // A hero of the pool with its look, active as the agent.
    static void Hero(uint32_t agent, uint32_t hero, uint32_t lookA, uint32_t lookB,
                     uint32_t customLook = 0)
    {
        uint32_t add[21 + 16] = {0x73, hero, 20, 1, 2, 100, 200, 3, 0};
        add[9] = customLook;
        add[10] = lookA;
        add[15] = lookB;
        CharCliOnHeroDataAdd(add, nullptr);
        const uint32_t activate[5] = {0x71, hero, agent, 33, 1};
        CharCliOnHeroActivate(activate, nullptr);
    }
    static void Pet(uint32_t agent, uint32_t value1, uint32_t value2)
    {
        struct
        {
            uint32_t id, agent, owner;
            char16_t name[CHAR_PET_NAME_CHARS];
            uint32_t value1, value2, aiMode;
        } rec = {0xb1, agent, AGENT, u"Rex", value1, value2, 1};
        CharCliOnPetAdd(&rec, nullptr);
    }
    // The display flag word as the server sets it.
    static void DisplayFlags(uint32_t bits)
    {
        const uint32_t rec[3] = {CHAR_MSG_STAT_VISIBLE, bits, 0xffffffff};
        CharCliOnStatVisible(rec, nullptr);
    }

    uint32_t m_doll = 0;
    HComposite m_current = nullptr;
};

TEST_F(GmAgentDollTest, TheRendererFollowsTheAgent)
{
    AddAgents();
    ASSERT_TRUE(Renderer());
    EXPECT_TRUE(FrameGetChild(m_doll, AGENT_DOLL_CHILD_HIGHLIGHT));
    EXPECT_FALSE(FrameIsShown(Renderer())); // nothing to show yet
    AgentDollSetAgent(m_doll, AGENT + 1);
    EXPECT_EQ(AgentDollGetAgent(m_doll), AGENT + 1);
    EXPECT_TRUE(FrameIsShown(Renderer()));

    // The same agent again changes nothing: what the renderer shows stays.
    const GmDollEquip equip = {77, 0, 0};
    FrameSendMessage(Renderer(), GM_DOLL_MSG_EQUIP, const_cast<GmDollEquip*>(&equip),
                     reinterpret_cast<void*>(uintptr_t(3)));
    GmDollState state = {};
    ASSERT_TRUE(GmDollGetState(Renderer(), &state));
    const uint32_t shown = state.items[3];
    AgentDollSetAgent(m_doll, AGENT + 1);
    ASSERT_TRUE(GmDollGetState(Renderer(), &state));
    EXPECT_EQ(state.items[3], shown);
    // Another agent starts from empty equipment slots.
    AgentDollSetAgent(m_doll, AGENT);
    ASSERT_TRUE(GmDollGetState(Renderer(), &state));
    EXPECT_EQ(state.items[3], 0u);

    // The figure is not covered by the frame system's placeholder background.
    Step();
    unsigned count = 0;
    FrContentGetLayer(FrameLookup(m_doll), 0, &count);
    EXPECT_EQ(count, 0u);
    FrContentGetLayer(FrameLookup(FrameGetChild(m_doll, AGENT_DOLL_CHILD_HIGHLIGHT)), 0, &count);
    EXPECT_EQ(count, 0u);

    // None hides the figure and takes its tooltip.
    AgentDollSetAgent(m_doll, 0);
    EXPECT_FALSE(FrameIsShown(Renderer()));
    EXPECT_FALSE(FrameHasTooltip(Renderer()));
}

TEST_F(GmAgentDollTest, TheBordersGoToTheirOverlayMadeOnFirstUse)
{
    EXPECT_FALSE(FrameGetChild(m_doll, AGENT_DOLL_CHILD_BORDERS));
    FrameSendMessage(m_doll, AGENT_DOLL_MSG_SELECT_BORDER, reinterpret_cast<void*>(1), nullptr);
    const uint32_t borders = FrameGetChild(m_doll, AGENT_DOLL_CHILD_BORDERS);
    ASSERT_TRUE(borders);
    FrameSendMessage(m_doll, AGENT_DOLL_MSG_HIGHLIGHT_BORDER, reinterpret_cast<void*>(1), nullptr);
    EXPECT_EQ(FrameGetChild(m_doll, AGENT_DOLL_CHILD_BORDERS), borders);
    Step();
}

// Each source of the figure in turn: the first one that knows the agent
// decides, and one that cannot make a figure gives way to the next.
TEST_F(GmAgentDollTest, TheFigureComesFromTheFirstSourceThatKnowsTheAgent)
{
    const uint32_t appearance = CompositeTestAppearance(0, 0, 1);
    struct Case
    {
        const char* what;
        uint32_t agent;
        std::function<void()> arrange;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"the controlled character wears the player's composite", AGENT,
         [&] {
             Control(AGENT);
             MakeCurrentComposite(appearance);
             Look(AGENT, 5, {9}, {}); // the own composite comes first
         },
         {"74 -", "71 " + std::to_string(appearance)}},
        {"a controlled character without a composite falls through", AGENT,
         [this] { Control(AGENT); }, {}},
        {"the client's look: appearance, then the pieces that name an item", AGENT + 2,
         [] {
             Look(AGENT + 2, 0x1234, {0x50009, 0x70000, 0xc, 0, 0x10011}, {77, 1, 2, 3, 4});
             WriteCreature();
             Hero(AGENT + 2, 5, MW_PREGAME_PLAYER_FILE, 0); // the look comes first
         },
         {"74 -", "71 4660", "83 9 77 5", "83 12 2 43", "83 17 4 1"}},
        {"a hero is a creature of its look", AGENT + 3,
         [] {
             WriteCreature();
             Hero(AGENT + 3, 5, MW_PREGAME_PLAYER_FILE, 0);
         },
         {"74 model"}},
        {"hero 16 is shown flat", AGENT + 3,
         [] {
             WriteCreature();
             Hero(AGENT + 3, 16, MW_PREGAME_PLAYER_FILE, 0);
         },
         {"75 model"}},
        {"a look the player gave a hero is equipment: no creature", AGENT + 3,
         [] {
             WriteCreature();
             Hero(AGENT + 3, 5, MW_PREGAME_PLAYER_FILE, 0, 1);
         },
         {}},
        {"a hero without a look falls through to its pet record", AGENT + 3,
         [] {
             WriteCreature();
             Hero(AGENT + 3, 5, 0, 0);
             Pet(AGENT + 3, MW_PREGAME_PLAYER_FILE, 0);
         },
         {"74 model"}},
        {"a pet is a creature of its two values", AGENT + 4,
         [] {
             WriteCreature();
             Pet(AGENT + 4, MW_PREGAME_PLAYER_FILE, 0);
         },
         {"74 model"}},
        {"a pet without values and no view: nothing", AGENT + 4,
         [] { Pet(AGENT + 4, 0, 0); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.arrange();
        Spy();
        AgentDollSetAgent(m_doll, c.agent);
        std::vector<std::string> models;
        for (const std::string& line : AgentDollSeen())
            if (line.rfind("81 ", 0) != 0)
                models.push_back(line);
        EXPECT_EQ(models, c.seen);

        // A new view of the agent asks the same source again.
        AgentDollSeen().clear();
        const uint32_t created[1] = {c.agent};
        FrameBroadcastMessage(0x10000007, const_cast<uint32_t*>(created), nullptr);
        EXPECT_EQ(AgentDollSeen(), c.seen);
    }
}

// What the controlled character's figure hides follows its display flag
// word for the kind of map; a cape handed to the doll shows the cape and
// hides the costumes; other agents show everything.
TEST_F(GmAgentDollTest, TheDisplayFlagsHideWhatTheCharacterHides)
{
    const uint32_t scored = FindMap([](const ConstMissionClientData& row) {
        return (row.flags & 0x40000) && !(row.flags & 0x40000000);
    });
    ASSERT_LT(scored, MISSIONS);
    struct Case
    {
        const char* what;
        uint32_t map, mapId, word, agent;
        bool cape;
        uint32_t flags;
    };
    const Case cases[] = {
        {"outpost, all shown", MISSION_MAP_OUTPOST, 1, 0xff, AGENT, false, 0x0},
        {"outpost reads the outpost bits", MISSION_MAP_OUTPOST, 1, 0x55, AGENT, false, 0xf},
        {"outpost, cape and a costume", MISSION_MAP_OUTPOST, 1, 0x22, AGENT, false, 0xa},
        {"explorable reads the explorable bits", MISSION_MAP_GAME, 1, 0xaa, AGENT, false, 0xf},
        {"explorable, head and headgear", MISSION_MAP_GAME, 1, 0x44, AGENT, false, 0x5},
        {"a scored map hides the costumes", MISSION_MAP_GAME, scored, 0xff, AGENT, false, 0xc},
        {"a cape shows the cape, hides costumes", MISSION_MAP_OUTPOST, 1, 0x0, AGENT, true, 0xe},
        {"another agent shows everything", MISSION_MAP_OUTPOST, 1, 0x0, AGENT + 1, false, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Control(AGENT);
        MissionCliGetContext()->map = c.map;
        MissionCliGetContext()->mapId = c.mapId;
        Spy();
        if (c.cape) {
            const GmDollOverride cape = {};
            FrameSendMessage(m_doll, AGENT_DOLL_MSG_SET_CAPE, const_cast<GmDollOverride*>(&cape),
                             nullptr);
        }
        AgentDollSetAgent(m_doll, c.agent);
        AgentDollSeen().clear();
        // The server's word reaches the doll by the character client's
        // broadcast.
        DisplayFlags(c.word);
        if (c.agent == AGENT)
            EXPECT_EQ(AgentDollSeen(), std::vector<std::string>{"81 " + std::to_string(c.flags)});
        else
            EXPECT_TRUE(AgentDollSeen().empty());
        EXPECT_EQ(CharCliGetStoragePanes(), c.word);
        if (c.agent != AGENT) {
            AgentDollSeen().clear();
            AgentDollSetAgent(m_doll, AGENT);
            AgentDollSetAgent(m_doll, c.agent);
            EXPECT_EQ(AgentDollSeen().back(), "81 " + std::to_string(c.flags));
        }
    }
}

// The animated band shows while the doll is highlighted and crawls.
TEST_F(GmAgentDollTest, TheBandShowsWhileHighlighted)
{
    const uint32_t band = FrameGetChild(m_doll, AGENT_DOLL_CHILD_HIGHLIGHT);
    ASSERT_TRUE(band);
    EXPECT_FALSE(FrameIsShown(band));
    FrameSendMessage(m_doll, AGENT_DOLL_MSG_HIGHLIGHT_BORDER, reinterpret_cast<void*>(1), nullptr);
    EXPECT_TRUE(FrameIsShown(band));
    const float before = UiCtlAnimSelectionGetOffset(band);
    Step();
    Step();
    EXPECT_NE(UiCtlAnimSelectionGetOffset(band), before);
    // The selection border alone leaves it alone.
    FrameSendMessage(m_doll, AGENT_DOLL_MSG_SELECT_BORDER, reinterpret_cast<void*>(1), nullptr);
    EXPECT_TRUE(FrameIsShown(band));
    FrameSendMessage(m_doll, AGENT_DOLL_MSG_HIGHLIGHT_BORDER, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(band));
}

} // namespace

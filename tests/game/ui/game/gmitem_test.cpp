// The game-UI item functions against the item and character clients' real
// state: the requests they send go over an in-memory game channel to a
// server end that keeps each record.
#include "game/ui/game/gmitem.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/item/itemclireset.h"
#include "net/msg/msgconn.h"
#include "tests/game/ui/uitest.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t GMITEM_TEST_KEY = 0x4749;
const int s_gmitemTestServer = 0;

const uint32_t GMITEM_PLAYER_AGENT = 1;
const uint32_t GMITEM_HERO_AGENT = 7;
const uint32_t GMITEM_HERO_INVENTORY = 33;
const uint32_t GMITEM_OTHER_AGENT = 9;

struct GmitemPeer
{
    std::string wire;
    std::vector<std::vector<uint32_t>> got;
};

void GmitemWire(void* param, const void* data, unsigned bytes)
{
    static_cast<GmitemPeer*>(param)->wire.append(static_cast<const char*>(data), bytes);
}

// Records of the requests here are at most 8 words.
int GmitemCapture(const void* record, void* param)
{
    uint32_t words[8];
    std::memcpy(words, record, sizeof(words));
    static_cast<GmitemPeer*>(param)->got.emplace_back(words, words + 8);
    return 1;
}

MsgConn* s_gmitemClient = nullptr;

// The controlled character (player 7, agent 1) and hero 4 active as agent 7
// with inventory 33, as the game server reports them.
const char* const GMITEM_WORLD =
    "send 31 1000\n"
    "send 0x58 7 1 0x00300000 2 0 0 \"Alice\"\n"
    "send 0x5a 7\n"
    "send 32 1 0x30000007 1 1  0.0 0.0 0  1.0 0.0 1  200.0 1.0  20.0 0x7465616d 20.0  0 0 "
    "1000 0  0.0 0.0  inf inf 0 0  inf inf 0\n"
    "send 0x72 4 20 1 2 100 200 3 0\n"
    "send 0x71 4 7 33 1\n";

class GmItemTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        AgentClearAll(false);
        CharCliInit();
        CharCliReset();
        AgentSetWorldRect(-3000, -3000, 3000, 3000);

        MsgChannelRegister(GMITEM_TEST_KEY, nullptr, CHAR_SEND_ROWS, CHAR_SEND_ROW_COUNT,
                           CHAR_RECV_ROWS, CHAR_RECV_ROW_COUNT);
        MsgChannelRegister(GMITEM_TEST_KEY, nullptr, ITEM_SEND_ROWS, ITEM_SEND_ROW_COUNT,
                           ITEM_RECV_ROWS, ITEM_RECV_ROW_COUNT);
        CharCliRegisterTablesPeer(GMITEM_TEST_KEY, &s_gmitemTestServer, GmitemCapture);
        ItemCliRegisterTablesPeer(GMITEM_TEST_KEY, &s_gmitemTestServer, GmitemCapture);
        const uint8_t key[MSG_CONN_KEY_BYTES] = {7, 3};
        m_client = MsgConnCreateKeyed(GmitemWire, &m_clientPeer, GMITEM_TEST_KEY, nullptr, key);
        m_server = MsgConnCreateKeyed(GmitemWire, &m_serverPeer, GMITEM_TEST_KEY,
                                      &s_gmitemTestServer, key);
        ASSERT_TRUE(m_client && m_server);
        s_gmitemClient = m_client;
        CharMsgSetConnectionProc([] { return s_gmitemClient; });
        ItemCliSetConnectionProc([] { return s_gmitemClient; });

        Play(GMITEM_WORLD);
        ASSERT_EQ(CharCliAgentGetControlled(), GMITEM_PLAYER_AGENT);
        ASSERT_TRUE(CharCliHeroGetByAgent(GMITEM_HERO_AGENT));

        // The own inventory 1: basic bags 10 (bag slot 0) and 11 (bag slot
        // 1, opened by the bag item 50), the equipment bag 9; the hero's
        // inventory 33 with its equipment bag 39.
        ASSERT_TRUE(ItemCliInventoryCreate(1, false));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 0, 10, 4, 0));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_EQUIP, 0, 9, ITEM_EQUIP_SLOTS, 0));
        ASSERT_TRUE(ItemCliInventoryCreate(GMITEM_HERO_INVENTORY, true));
        ASSERT_TRUE(
            ItemCliBagCreate(GMITEM_HERO_INVENTORY, ITEM_BAG_EQUIP, 0, 39, ITEM_EQUIP_SLOTS, 0));
        Sent();
    }

    void TearDown() override
    {
        CharMsgSetConnectionProc(nullptr);
        ItemCliSetConnectionProc(nullptr);
        MsgConnDestroy(m_client, 0, 0);
        MsgConnDestroy(m_server, 0, 0);
        MsgChannelUnregister(GMITEM_TEST_KEY, nullptr);
        MsgChannelUnregister(GMITEM_TEST_KEY, &s_gmitemTestServer);
        AgentClearAll(true);
        CharCliReset();
        ItemCliReset();
        UiTest::TearDown();
    }

    static void Play(const std::string& lines)
    {
        std::vector<RealmStep> steps;
        std::string error;
        ASSERT_TRUE(RealmScriptParse(lines, &steps, &error)) << error;
        for (const RealmStep& step : steps) {
            uint32_t id;
            std::memcpy(&id, step.bytes.data(), 4);
            bool found = false;
            for (const MsgRecvRow& row : CHAR_RECV_ROWS)
                if (!found && row.cmds[0] == id) {
                    std::string record = step.bytes;
                    record.resize(std::max<size_t>(record.size(), 4096));
                    EXPECT_EQ(row.dispatch(record.data(), nullptr), 1);
                    found = true;
                }
            for (const MsgRecvRow& row : AGENT_RECV_ROWS)
                if (!found && row.cmds[0] == id) {
                    EXPECT_EQ(row.dispatch(step.bytes.data(), nullptr), 1);
                    AgentAdvanceTime(0);
                    found = true;
                }
            EXPECT_TRUE(found) << "no handler of " << id;
        }
    }

    // Defines item `id` of `type` with a stack of `quantity`, put at `slot`
    // of bag `bagId` of the inventory.
    static void Item(uint32_t id, uint32_t inventory, uint32_t bagId, uint32_t slot,
                     uint32_t quantity = 1, uint8_t type = 2)
    {
        ItemCliDefinition def;
        def.itemId = id;
        def.fileId = 0x100 + id;
        def.type = type;
        ItemCliDetails details;
        details.quantity = quantity;
        details.baseName = TextEncodeId(5000);
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
        ASSERT_TRUE(ItemCliItemPut(inventory, id, bagId, slot));
    }

    // The requests sent since the last call: message id and its fields.
    std::vector<std::vector<uint32_t>> Sent()
    {
        MsgConnFlush(m_client);
        if (!m_clientPeer.wire.empty()) {
            EXPECT_EQ(MsgConnReceive(m_server, m_clientPeer.wire.data(),
                                     unsigned(m_clientPeer.wire.size()), &m_serverPeer),
                      1);
        }
        m_clientPeer.wire.clear();
        std::vector<std::vector<uint32_t>> got = std::move(m_serverPeer.got);
        m_serverPeer.got.clear();
        // The words of each request: its id and fields.
        for (std::vector<uint32_t>& record : got) {
            unsigned words = 8;
            switch (record[0]) {
                case 0x2e:
                    words = 2;
                    break;
                case 0x2f:
                    words = 3;
                    break;
                case 0x4d:
                case 0x70:
                case 0x7b:
                    words = 4;
                    break;
                case 0x4e:
                case 0x73:
                    words = 5;
                    break;
                default:
                    break;
            }
            record.resize(words);
        }
        return got;
    }

    GmitemPeer m_clientPeer, m_serverPeer;
    MsgConn* m_client = nullptr;
    MsgConn* m_server = nullptr;
};

using Records = std::vector<std::vector<uint32_t>>;

} // namespace

TEST(GmItemMask, WeaponAndEquipmentBits)
{
    struct Case
    {
        uint32_t mask;
        bool equipment, weapon;
    } cases[] = {
        {0x3, false, true},   {0x1, false, true},  {0x4, true, false},
        {0x100, true, false}, {0x1ff, true, true}, {0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GmItemEquipMaskIsEquipment(c.mask), c.equipment) << c.mask;
        EXPECT_EQ(GmItemEquipMaskIsWeapon(c.mask), c.weapon) << c.mask;
    }
}

TEST(GmItemMaskDeathTest, AMaskBeyondNinePositionsIsABrokenCaller)
{
    EXPECT_DEATH(GmItemEquipMaskIsWeapon(0x200), "equipMask == \\(equipMask & EQUIP_MASK_ALL\\)");
}

TEST_F(GmItemTest, AgentsAndInventoriesMapBothWays)
{
    EXPECT_EQ(GmItemGetAgentInventory(GMITEM_PLAYER_AGENT), 1u);
    EXPECT_EQ(GmItemGetAgentInventory(GMITEM_HERO_AGENT), GMITEM_HERO_INVENTORY);
    EXPECT_EQ(GmItemGetAgentInventory(GMITEM_OTHER_AGENT), 0u);
    EXPECT_EQ(GmItemGetInventoryAgent(1), GMITEM_PLAYER_AGENT);
    EXPECT_EQ(GmItemGetInventoryAgent(GMITEM_HERO_INVENTORY), GMITEM_HERO_AGENT);
    EXPECT_EQ(GmItemGetInventoryAgent(44), 0u);
}

TEST_F(GmItemTest, ApplyingGoesToThePlayerOrTheHeroAndNoOneElse)
{
    Item(20, 1, 10, 0);
    EXPECT_TRUE(GmItemApplyToAgent(20, GMITEM_PLAYER_AGENT));
    EXPECT_TRUE(GmItemApplyToAgent(20, GMITEM_HERO_AGENT));
    EXPECT_EQ(Sent(), (Records{{0x2e, 20}, {0x2f, GMITEM_HERO_AGENT, 20}}));

    // An agent that is no longer the player's (a hero that just left) and an
    // item that has gone are logged, and nothing is sent.
    EXPECT_FALSE(GmItemApplyToAgent(20, GMITEM_OTHER_AGENT));
    EXPECT_TRUE(Logged("which is neither the player nor a hero"));
    ItemCliRemoveItem(20);
    EXPECT_FALSE(GmItemApplyToAgent(20, GMITEM_PLAYER_AGENT));
    EXPECT_TRUE(Logged("Item 20 applied to agent 1 is gone"));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GmItemTest, MovesSplitsAndKeepsAFullPlacedBag)
{
    Item(20, 1, 10, 0, 10);
    GmItemMoveToBag(20, 3, 0, 2);  // 3 of 10: a split
    GmItemMoveToBag(20, 10, 0, 2); // all of it: a move
    GmItemMoveToBag(20, 10, 0, 0); // where it lies already: nothing
    EXPECT_EQ(Sent(), (Records{{0x73, 20, 3, 10, 2}, {0x70, 20, 10, 2}}));

    // A bag placed in bag slot 1: moved while empty, kept while it holds
    // anything.
    Item(50, 1, 10, 3, 1, ITEM_TYPE_BAG);
    ASSERT_TRUE(ItemCliBagAttach(1, 1, 11, 4, 50));
    GmItemMoveToBag(50, 1, 0, 1);
    EXPECT_EQ(Sent(), (Records{{0x7b, 50, 10, 2}}));
    Item(21, 1, 11, 0);
    GmItemMoveToBag(50, 1, 0, 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GmItemTest, EquippedItemsAreTakenOffByTheirWearer)
{
    Item(30, 1, 9, 2);                      // the player's armour
    Item(31, GMITEM_HERO_INVENTORY, 39, 0); // the hero's weapon
    GmItemMoveToBag(30, 1, 0, 1);
    GmItemMoveToBag(31, 1, 0, 3);
    EXPECT_EQ(Sent(), (Records{{0x4d, 2, 10, 1}, {0x4e, GMITEM_HERO_AGENT, 0, 10, 3}}));

    // Taking off into no bag; and for an agent that is neither.
    EXPECT_TRUE(GmItemMove(GMITEM_PLAYER_AGENT, 4, -1, 0));
    EXPECT_FALSE(GmItemMove(GMITEM_OTHER_AGENT, 4, 0, 0));
    EXPECT_EQ(Sent(), (Records{{0x4d, 4, 0, 0}}));
    EXPECT_TRUE(Logged("Equipment slot 4 of agent 9 moved"));

    // The hero leaves the map: what it wore is no longer the player's to
    // move, and nothing is sent.
    Play("send 0xf7 7\n");
    ASSERT_EQ(CharCliHeroGetCount(), 0u);
    GmItemMoveToBag(31, 1, 0, 3);
    EXPECT_FALSE(GmItemMove(GMITEM_HERO_AGENT, 0, 0, 3));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Logged("Item 31 is worn by no agent of the player"));
}

TEST_F(GmItemTest, AnEquippedStackMovesWhole)
{
    Item(32, 1, 9, 1, 5);
    EXPECT_DEATH(GmItemMoveToBag(32, 2, 0, 0), "quantity == sourceQuantityTotal");
}

// Gadget and item views: items hidden until their gadget's activation,
// pick-ups, owners, cinematics, and the gadget operations that come from
// the server.
#include "game/agentview/avchar.h"
#include "game/agentview/avgadget.h"
#include "game/agentview/avitem.h"
#include "game/gadget/gadgetcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "tests/game/agentview/avfake.h"
#include "tests/game/agentview/avtest.h"
#include "tests/support/model/mdlplaceholder.h"

namespace {

const uint32_t CHEST_MODEL_ID = 0x3A300;
const uint32_t ITEM_MODEL_ID = 0x3A301;
const float EXECUTE = 0.3f; // the chest's activation reaches its execute trigger

class AvGadgetTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        SetRect(-3000, -3000, 3000, 3000);
        Start();
        MwFile chest = MwMakeCharacter(1, 1, 1);
        MwMakeStill(&chest.m_skeleton);
        MwSetSequences(&chest.m_skeleton,
                       {{GADGET_SEQ_IDLE, 1.0f, {}}, {GADGET_SEQ_ACTIVATE, 1.0f, {{EXECUTE, 1}}}});
        MdlStoreModel(m_archive, CHEST_MODEL_ID, chest);
        MwFile still = MwMakeCharacter(1, 1, 1);
        MwMakeStill(&still.m_skeleton);
        MwSetSequences(&still.m_skeleton, {{ITEM_SEQ_IDLE, 1.0f, {}}});
        for (uint32_t id : {ITEM_MODEL_ID, ITEM_GLOW_FILE, ITEM_DROP_FILE})
            MdlStoreModel(m_archive, id, still);
        GadgetCliGetContext()->records = {{CHEST_MODEL_ID, 0x2, 150, u"Chest"}};
        MakeAgent(10, 0, 0);
        AvCreateGadget(10, 0);
    }
    void TearDown() override
    {
        AvFakeReset();
        GadgetCliGetContext()->records.clear();
        AvTest::TearDown();
    }
    // An item agent and its view.
    static AvItem* Item(uint32_t agent, uint32_t itemId, uint8_t type = 0)
    {
        AvFakeItem(itemId, type);
        ItemCliGetContext()->items[itemId].data.fileId = ITEM_MODEL_ID;
        MakeAgent(agent, 50, 0);
        AvCreateItem(agent, itemId);
        return AvItemFind(agent);
    }
    static bool Drawn(AvAgent* view)
    {
        TArray<HGrModel> models;
        return view->Render(false, 0.01f, &models);
    }
};

TEST_F(AvGadgetTest, GadgetFromItsRecord)
{
    AvGadget* chest = AvGadgetFind(10);
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(AvGadgetGetKind(10), 0x2u);
    EXPECT_FLOAT_EQ(chest->m_scale, 1.5f);
    float penalty = 1;
    EXPECT_TRUE(chest->MatchMask(AV_TYPE_GADGET, &penalty));
    EXPECT_EQ(penalty, 0.0f);
    AvGadgetSetUnselectable(10, true);
    EXPECT_FALSE(AvMatchMask(10, AV_TYPE_GADGET));
    AvGadgetSetUnselectable(10, false);
    EXPECT_TRUE(AvMatchMask(10, AV_TYPE_GADGET));
    // A team the mission does not know (here: not even a game map) leaves
    // the gadget as it is.
    AvGadgetSetFromGameEntity(10, 0x7465616D);
    EXPECT_EQ(LogCount(u"no game entity for team"), 1u);
}

// A kind whose model id names no file makes a gadget without a model.
TEST_F(AvGadgetTest, AModelIdOfNoFileLeavesTheGadgetWithoutAModel)
{
    GadgetCliGetContext()->records.push_back({0xFFFFFFFFu, 0, 100, u"Odd"});
    MakeAgent(11, 10, 0);
    AvCreateGadget(11, 1);
    ASSERT_NE(AvGadgetFind(11), nullptr);
    EXPECT_EQ(AvGadgetFind(11)->m_model, nullptr);
    EXPECT_EQ(LogCount(u"model 0xffffffff of kind 1 is no file id"), 1u);
}

// An item the chest drops stays hidden until the chest's activation
// reaches its execute trigger; a drop model without its drop sequence
// leaves the item lying at once.
TEST_F(AvGadgetTest, ItemsWaitForTheGadgetsActivation)
{
    AvItemHideUntilDropped(20, 10);
    EXPECT_EQ(AvGadgetCountDrops(10), 1u);
    AvItem* item = Item(20, 500);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsShown());
    EXPECT_FALSE(AvItemIsHidden(20)); // taken by the view
    EXPECT_FALSE(Drawn(item));
    AvGadgetActivate(10, 0);
    EXPECT_TRUE(AvGadgetFind(10)->m_flags & GADGET_FLAG_ACTIVATING);
    AvTriggerAdvance(EXECUTE - 0.05f);
    EXPECT_FALSE(item->IsShown());
    AvTriggerAdvance(0.1f);
    EXPECT_TRUE(item->IsShown());
    EXPECT_EQ(AvGadgetCountDrops(10), 0u);
    EXPECT_EQ(item->m_dropModel, nullptr);
    EXPECT_NE(item->m_glowModel, nullptr);
    EXPECT_TRUE(Drawn(item));
    AvGadgetSetIdle(10, 0);
    EXPECT_FALSE(AvGadgetFind(10)->m_flags & GADGET_FLAG_ACTIVATING);

    // A character's loot waits for the character's drop.
    auto* wolf = static_cast<AvChar*>(MakeChar(4, 0, 0));
    AvItemHideUntilDropped(23, 4);
    AvItem* loot = Item(23, 503);
    EXPECT_FALSE(loot->IsShown());
    wolf->DropHeldItems();
    EXPECT_TRUE(loot->IsShown());

    // A source without a view hides nothing.
    AvItemHideUntilDropped(21, 99);
    EXPECT_TRUE(Item(21, 501)->IsShown());
}

TEST_F(AvGadgetTest, PickUps)
{
    MakeChar(1, 0, 0);
    AvSetControlledAgent(1);
    AvItem* item = Item(20, 500, 5);
    AvItemPickUp(20, 1);
    EXPECT_TRUE(item->IsPickingUp());
    EXPECT_FALSE(AvMatchMask(20, AV_TYPE_ITEM));
    AvItemRemove(20); // not while a character picks it up
    ASSERT_EQ(AvItemFind(20), item);
    ClearMsgs();
    AvItemPickUpDone(1);
    EXPECT_EQ(AvItemFind(20), nullptr);
    EXPECT_EQ(MsgCount(ITEM_MSG_PICKED_UP, 500), 1u);
    EXPECT_EQ(AvItemCountPickUps(), 0u);

    // A picker without a character view takes it at once.
    Item(21, 501);
    MakeAgent(2, 10, 10);
    AvItemPickUp(21, 2);
    EXPECT_EQ(AvItemFind(21), nullptr);
    // Another character's pick-up is silent.
    MakeChar(3, 0, 0);
    Item(22, 502);
    AvItemPickUp(22, 3);
    ClearMsgs();
    AvItemPickUpDone(3);
    EXPECT_EQ(AvItemFind(22), nullptr);
    EXPECT_EQ(MsgCount(ITEM_MSG_PICKED_UP), 0u);
}

TEST_F(AvGadgetTest, OwnersPlateAndMask)
{
    MakeChar(1, 0, 0);
    AvSetControlledAgent(1);
    MakeAgent(2, 100, 0);
    AvItem* item = Item(20, 500);
    struct Case
    {
        uint32_t owner;
        bool grey;
    } cases[] = {{0, false}, {1, false}, {2, true}, {77, false}}; // 77: no living agent
    for (const Case& c : cases) {
        AvItemSetOwner(20, c.owner);
        AvPlateInfo plate = {}, second = {};
        item->GetUiInfo(&plate, &second);
        EXPECT_EQ(plate.colour, c.grey ? 0xFF808080u : 0u) << c.owner;
        EXPECT_EQ(plate.emphasis, 1u);
        EXPECT_EQ(AvMatchMask(20, AV_TYPE_ITEM | ITEM_MASK_UNOWNED), !c.grey) << c.owner;
        EXPECT_TRUE(AvMatchMask(20, AV_TYPE_ITEM)) << c.owner;
        EXPECT_EQ((item->m_flags & VIEW_FLAG_NO_PASSIVE_PLATE) != 0, c.owner > 1) << c.owner;
    }
}

TEST_F(AvGadgetTest, CinematicsDrawOnlySomeItemTypes)
{
    AvItem* map = Item(20, 500, 6);
    AvItem* key = Item(21, 501, 21);
    AvItem* sword = Item(22, 502, 2);
    for (AvItem* item : {map, key, sword})
        EXPECT_TRUE(Drawn(item));
    ManagerSetFlags(MANAGER_FLAG_CINEMATIC);
    EXPECT_TRUE(Drawn(map));
    EXPECT_TRUE(Drawn(key));
    EXPECT_FALSE(Drawn(sword));
    ManagerClearFlags(MANAGER_FLAG_CINEMATIC);
}

TEST(AvItemSounds, ByType)
{
    struct Case
    {
        uint32_t type, appear, pickUp;
    } cases[] = {{0, 91602, 91603}, {24, 91612, 91613}, {32, 91617, 91618}, {26, 91626, 91627},
                 {7, 91604, 91605}, {10, 91619, 91620}, {20, 91606, 91611}, {3, 91607, 91614}};
    for (const Case& c : cases) {
        uint32_t appear = 0, pickUp = 0;
        AvItemGetSounds(c.type, &appear, &pickUp);
        EXPECT_EQ(appear, c.appear) << c.type;
        EXPECT_EQ(pickUp, c.pickUp) << c.type;
    }
}

} // namespace

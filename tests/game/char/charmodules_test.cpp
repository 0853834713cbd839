// The least forms of the client-state modules that the character client and
// the agent view ask: each keeps its state in its own slot of the property
// context, answers its documented defaults, and gives back what a test put
// into its context.
#include "base/rtl/rtlprop.h"
#include "game/cinematic/cinematiccli.h"
#include "game/const/const.h"
#include "game/gadget/gadgetcli.h"
#include "game/guild/guildcli.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/mission/missioncli.h"
#include "game/party/partycliint.h"

#include <gtest/gtest.h>

namespace {

// Team tokens: four-character codes.
const uint32_t TEAM_RED = 0x72656474;
// The first character is in the highest byte: 0x62, 0x6c, 0x75, 0x65 are the letters b, l, u, e.
const uint32_t TEAM_BLUE = 0x626c7565;
// No team in these tests is added under this token, so it stands in the queries for a team that is
// not there.
const uint32_t TEAM_NONE = 0x6e6f6e65;

// Every test works in a property context of its own, which the modules'
// registered functions create and destroy.
class CharmodulesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The current context is kept before the new one replaces it, since the module getters
        // work on whichever context is current.
        m_saved = PropContextGet();
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
    }
    void TearDown() override
    {
        // The context is destroyed while it is still the current one, and the saved one is put
        // back after that.
        PropContextDestroy(m_context);
        PropContextSet(m_saved);
    }

    PropContext* m_saved = nullptr;
    PropContext* m_context = nullptr;
};

TEST_F(CharmodulesTest, EachModuleKeepsItsContextInItsOwnSlot)
{
    // The getters must return the very pointer held in the slot. That is what makes one
    // PropContextSet switch the state of all six modules together.
    EXPECT_EQ(PropContextGetSlot(PROP_SLOT_CINEMATIC), CinematicCliGetContext());
    EXPECT_EQ(PropContextGetSlot(PROP_SLOT_GADGET), GadgetCliGetContext());
    EXPECT_EQ(PropContextGetSlot(PROP_SLOT_GUILD), GuildCliGetContext());
    EXPECT_EQ(PropContextGetSlot(PROP_SLOT_ITEM), ItemCliGetContext());
    EXPECT_EQ(PropContextGetSlot(PROP_SLOT_MISSION), MissionCliGetContext());
    EXPECT_EQ(PropContextGetSlot(PROP_SLOT_PARTY), PartyCliGetContext());

    // Defaults before anything is known.
    EXPECT_FALSE(CinematicCliIsRunning());
    // An unknown map and map id are answered with MISSION_MAPS and MISSIONS, while the player,
    // inventory and guild ids answer 0.
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAPS);
    EXPECT_EQ(MissionCliGetMapId(), MISSIONS);
    EXPECT_EQ(MissionCliGetPlayerId(), 0u);
    EXPECT_FALSE(MissionCliIsObserver());
    EXPECT_FALSE(MissionCliIsExplorable());
    EXPECT_EQ(ItemCliGetInventoryId(), 0u);
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);

    // Another context has its own state.
    MissionCliGetContext()->playerId = 7;
    CinematicCliGetContext()->agentId = 9;
    PropContext* other = PropContextCreate(0);
    PropContextSet(other);
    EXPECT_EQ(MissionCliGetPlayerId(), 0u);
    EXPECT_EQ(CinematicCliGetContext()->agentId, 0u);
    PropContextDestroy(other);
    // The getters follow the current context, so the first one has to be made current again before
    // its values can be read. Finding 7 and 9 there shows that destroying the other context did
    // not touch them.
    PropContextSet(m_context);
    EXPECT_EQ(MissionCliGetPlayerId(), 7u);
    EXPECT_EQ(CinematicCliGetContext()->agentId, 9u);
}

TEST_F(CharmodulesTest, MissionTeamsAreFoundByTokenOnAGameMap)
{
    MissionCliContext* mission = MissionCliGetContext();
    mission->map = MISSION_MAP_GAME;
    mission->playerFlags = PLAYER_FLAG_OBSERVER;
    // The third word differs from the others, so the check on index 2 below shows that the words
    // arrive in their order.
    const uint32_t emblem[MISSION_EMBLEM_WORDS] = {1, 2, 3};
    MissionCliOnTeamAdd(11, TEAM_RED, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_EMBLEM, 5, 0, u"");
    MissionCliOnTeamGuild(11, emblem, 0, 0, u"Guild", u"G");
    MissionCliOnTeamAdd(12, TEAM_RED, 0, 6, 0, u"");
    MissionCliOnTeamAdd(13, TEAM_BLUE, 0, 7, 0, u"");
    EXPECT_TRUE(MissionCliIsObserver());
    EXPECT_EQ(MissionCliGetGameEntityCount(), 3u);
    // The index counts within one token, in the order the teams were added: red 0 is 11 and red 1
    // is 12. An index past the last red team and an unknown token both answer 0.
    EXPECT_EQ(MissionCliGetGameAgent(TEAM_RED, 0), 11u);
    EXPECT_EQ(MissionCliGetGameAgent(TEAM_RED, 1), 12u);
    EXPECT_EQ(MissionCliGetGameAgent(TEAM_RED, 2), 0u);
    EXPECT_EQ(MissionCliGetGameAgent(TEAM_NONE, 0), 0u);
    ASSERT_TRUE(MissionCliGetGameEntityData(11));
    EXPECT_EQ(static_cast<const uint32_t*>(MissionCliGetGameEntityData(11))[2], 3u);
    // Team 12 was added with no flags and no guild data, so it has no emblem, and a caller must be
    // ready for null.
    EXPECT_EQ(MissionCliGetGameEntityData(12), nullptr);
    // The value is the fourth argument of MissionCliOnTeamAdd, 7 for team 13. An unknown id gives
    // 0.
    EXPECT_EQ(MissionCliGetGameEntityValue(13), 7u);
    EXPECT_EQ(MissionCliGetGameEntityValue(99), 0u);
    EXPECT_TRUE(MissionCliValidateTeam(TEAM_BLUE));
    EXPECT_FALSE(MissionCliValidateTeam(TEAM_NONE));

    // Team queries belong to game maps; the team check answers anywhere.
    mission->map = MISSION_MAP_OUTPOST;
    EXPECT_TRUE(MissionCliValidateTeam(TEAM_BLUE));
    // The death check runs the call in a child process, so the failed assertion ends the child and
    // this test goes on.
    EXPECT_DEATH(MissionCliGetGameEntityCount(), "context->map == MISSION_MAP_GAME");
}

TEST_F(CharmodulesTest, PartyFindsItsMembersAndRecordsTheCharacterClientsCalls)
{
    // The server describes party 3 and names it the own party.
    PartyCliOnDescribeStart(3);
    PartyCliOnPlayerAdd(3, 40, 0);
    PartyCliOnPlayerAdd(3, 41, 0);
    PartyCliOnHenchmanAdd(3, 300, u"Guard", 0, 0);
    PartyCliOnHeroAdd(3, 41, 310, 0, 0);
    PartyCliOnDescribeEnd(3);
    PartyCliOnOwnParty(3, 1);
    // The start value of 9 is no valid answer here, so reading 1 afterwards proves that the call
    // wrote the index.
    unsigned index = 9;
    // A party id of 0 means the own party, which PartyCliOnOwnParty set to 3. Player 41 was added
    // second and so has index 1.
    EXPECT_TRUE(PartyCliFindPlayer(0, 41, &index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(PartyCliFindPlayer(0, 42, &index));
    EXPECT_FALSE(PartyCliFindPlayer(5, 41, nullptr)); // another party
    EXPECT_TRUE(PartyCliFindHenchman(0, 300, nullptr));
    // Henchmen and heroes are searched apart: 310 is a hero and is not found here, just as
    // henchman 300 is not found among the heroes below.
    EXPECT_FALSE(PartyCliFindHenchman(0, 310, nullptr));
    uint32_t owner = 0;
    EXPECT_TRUE(PartyCliFindHeroByKey(0, 310, &owner));
    EXPECT_EQ(owner, 41u);
    EXPECT_FALSE(PartyCliFindHeroByKey(0, 300, &owner));

    PartyCliSetMark(40, 300);
    // A second mark by player 40 replaces the first. One entry is left, with 301 in it, and entry
    // 1 is null.
    PartyCliSetMark(40, 301);
    ASSERT_TRUE(PartyCliGetMark(0));
    EXPECT_EQ(PartyCliGetMark(0)->markedAgent, 301u);
    EXPECT_EQ(PartyCliGetMark(1), nullptr);
    PartyCliMinionAdd(2, 500);
    // Adding the same pair again does not raise the count, while the same 500 may stand under both
    // 2 and 3. Removing it from 2 leaves the one under 3 in place.
    PartyCliMinionAdd(2, 500);
    PartyCliMinionAdd(3, 500);
    EXPECT_EQ(PartyCliGetOtherCount(2), 1u);
    EXPECT_EQ(PartyCliGetOtherCount(0), 1u);
    PartyCliMinionRemove(2, 500);
    EXPECT_EQ(PartyCliGetOtherCount(2), 0u);
    EXPECT_EQ(PartyCliGetOtherCount(3), 1u);
}

TEST_F(CharmodulesTest, ItemsAndGuildsAnswerTheirDefaultsForUnknownIds)
{
    ItemCliDefinition def;
    def.itemId = 70;
    def.fileId = 0x1234;
    def.type = 1;
    def.flags = ITEM_FLAG_COMPOSITE;
    ItemCliDetails details;
    details.quantity = 3;
    details.baseName = TextEncodeId(5001);
    details.modifiers = {ItemCodeMake(587, 9)};
    // Each step uses what the earlier ones made: item 70 is defined, inventory 4 gets bag 9, and
    // the item then goes into slot 0 of that bag.
    ASSERT_TRUE(ItemCliDefine(def, &details, false));
    ASSERT_TRUE(ItemCliInventoryCreate(4, false));
    ASSERT_TRUE(ItemCliBagCreate(4, ITEM_BAG_EQUIP, 0, 9, ITEM_EQUIP_SLOTS, 0));
    ASSERT_TRUE(ItemCliItemPut(4, 70, 9, 0));
    EXPECT_TRUE(ItemCliValidate(70));
    EXPECT_FALSE(ItemCliValidate(71));
    EXPECT_EQ(ItemCliGetData(70)->fileId, 0x1234u);
    EXPECT_EQ(ItemCliGetData(71), nullptr);
    EXPECT_TRUE(TextValidateCoded(ItemCliGetName(70, 0, 0)));
    EXPECT_NE(std::u16string(ItemCliGetName(70, 0, 0)), u"");
    EXPECT_EQ(std::u16string(ItemCliGetName(71, 0, 0)), u"");
    EXPECT_EQ(ItemCliGetQuantity(70), 3u);
    EXPECT_EQ(ItemCliGetQuantity(71), 0u);
    EXPECT_EQ(ItemCliGetModifier587(70), 9u);
    // The default belongs to the modifier and is not always 0: an unknown item answers 14 for 587
    // and 0 for 598.
    EXPECT_EQ(ItemCliGetModifier587(71), 14u);
    EXPECT_EQ(ItemCliGetModifier598(71), 0u);
    bool visible = false;
    EXPECT_EQ(ItemCliGetEquipped(4, 0, &visible), 70u);
    EXPECT_TRUE(visible);
    // visible is still true from the call before, so reading false shows that the flag is written
    // for an empty slot too.
    EXPECT_EQ(ItemCliGetEquipped(4, 1, &visible), 0u); // empty slot
    EXPECT_FALSE(visible);
    EXPECT_EQ(ItemCliGetEquipped(5, 0, &visible), 0u); // no such inventory
    EXPECT_FALSE(visible);
    // Valid slots run from 0 to ITEM_EQUIP_SLOTS - 1. The first value past them is a caller's
    // error and stops the program, unlike an unknown inventory, which just answers 0.
    EXPECT_DEATH(ItemCliGetEquipped(4, ITEM_EQUIP_SLOTS, &visible), "slot < ITEM_EQUIP_SLOTS");

    GuildCliContext* guilds = GuildCliGetContext();
    guilds->playerGuildId = 8;
    guilds->guilds[8].tag = u"OWN";
    guilds->guilds[8].status = 20;
    guilds->guilds[8].cape.trim = 3;
    // 19 is one below the limit for showing a cape, so guild 9 tests the edge while guild 8 sits
    // exactly on 20.
    guilds->guilds[9].status = 19;
    guilds->guilds[9].flags = 1;
    guilds->guilds[9].memberFlags = 0x40;
    EXPECT_EQ(std::u16string(GuildCliGetTag(0)), u"OWN"); // 0: the own guild
    // A guild with no tag to show and an unknown guild both give null, so the result must be
    // checked before a string is built from it.
    EXPECT_EQ(GuildCliGetTag(9), nullptr);
    EXPECT_EQ(GuildCliGetTag(10), nullptr);
    ASSERT_TRUE(GuildCliGetCape(8));
    EXPECT_EQ(GuildCliGetCape(8)->trim, 3u);
    EXPECT_EQ(GuildCliGetCape(9), nullptr); // status below 20
    EXPECT_TRUE(GuildCliIsFlagged(9));
    // 0 is the own guild again, here guild 8, whose flags were not set.
    EXPECT_FALSE(GuildCliIsFlagged(0));
    EXPECT_EQ(GuildCliGetMemberFlags(9), 0x40u);
    EXPECT_EQ(GuildCliGetMemberFlags(10), 0u);
}

TEST_F(CharmodulesTest, GadgetKindsAndNames)
{
    GadgetCliContext* gadgets = GadgetCliGetContext();
    gadgets->records.resize(2);
    gadgets->records[1].modelFileId = 77;
    gadgets->records[1].scale = 150;
    EXPECT_EQ(GadgetCliGetRecord(1)->modelFileId, 77u);
    EXPECT_EQ(GadgetCliGetRecord(1)->scale, 150u);
    // Record 0 was added by the resize and not filled in, so its scale is the default of 100.
    EXPECT_EQ(GadgetCliGetRecord(0)->scale, 100u);
    EXPECT_EQ(std::u16string(GadgetCliAgentGetName(601)), u"");
    // Two records make 2 the first index out of range, and the lookup asserts instead of returning
    // null.
    EXPECT_DEATH(GadgetCliGetRecord(2), "gadgetIndex < context->records.size");
}

} // namespace

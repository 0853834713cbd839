// The template checks and actions against the character and item clients.
#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "tests/game/ui/game/templates/tpltest.h"

namespace {

// The first PvP item row bound to a profession (or to none).
uint32_t TplcheckTestPvpRow(bool bound)
{
    // Row 0 is skipped because 0 is also the "none found" answer, which the tests assert against.
    // A profession field of 0 and one of CHAR_PROFESSIONS both count as binding nothing.
    for (uint32_t row = 1; row < ITEM_PVP_ITEM_COUNT; ++row) {
        const ConstItemPvpItem* item = ConstItemPvpGetItem(row);
        if (item && (item->profession != 0 && item->profession != CHAR_PROFESSIONS) == bound)
            return row;
    }
    return 0;
}

// Value initialisation leaves the unlocks at zero, so the slot and the row alone decide what the
// check says.
AccountTemplateDataEquip TplcheckTestEquip(uint32_t slot, uint32_t row)
{
    AccountTemplateDataEquip data{};
    data.itemCount = 1;
    data.item[0].slot = slot;
    data.item[0].pvpItem = row;
    return data;
}

} // namespace

TEST_F(TplTest, SkillChecksNameThePlaceTheProfessionAndTheSecondary)
{
    const uint32_t warrior = 1, ranger = 2;
    // Only the agent has the ranger bit (1 << 2 = 4), while the hero has no bits at all. The last
    // case relies on this: the hero takes a locked secondary that costs the agent 0x2.
    Professions(AGENT, warrior, 0, 1u << ranger);
    Professions(HERO, warrior, 0, 0);
    const uint32_t rangerSkill = SkillOf(ranger);
    const uint32_t monkSkill = SkillOf(5);
    ASSERT_TRUE(rangerSkill && monkSkill);
    struct Case
    {
        const char* what;
        uint32_t agent;
        uint32_t map;
        bool observer;
        AccountTemplateDataSkill data;
        uint32_t flags;
    };
    // The observing case also has a foreign primary and a locked secondary in use, yet expects 0x1
    // alone: a refused place hides the other reasons. A locked secondary gives 0x2 only when a
    // skill of the template uses it.
    const Case cases[] = {
        {"fits in an outpost", AGENT, MISSION_MAP_OUTPOST, false,
         Skills(warrior, ranger, {rangerSkill}), 0},
        {"explorable map", AGENT, MISSION_MAP_GAME, false, Skills(warrior, 0), 0x1},
        {"observing: 0x1 only", AGENT, MISSION_MAP_GAME, true, Skills(3, 5, {monkSkill}), 0x1},
        {"other primary", AGENT, MISSION_MAP_OUTPOST, false, Skills(3, 0), 0x10},
        {"secondary not unlocked", AGENT, MISSION_MAP_OUTPOST, false,
         Skills(warrior, 5, {monkSkill}), 0x2},
        {"secondary set but unused", AGENT, MISSION_MAP_OUTPOST, false, Skills(warrior, 5), 0},
        {"a hero never 0x2", HERO, MISSION_MAP_OUTPOST, false, Skills(warrior, 5, {monkSkill}), 0},
    };
    for (const Case& c : cases) {
        MissionCliGetContext()->map = c.map;
        Observe(c.observer);
        // A nonzero start proves that the call writes the flags on success too; left untouched,
        // 0xdead would fail against the expected 0.
        uint32_t flags = 0xdead;
        EXPECT_EQ(TemplatesSkillsCanApply(c.agent, c.data, &flags), c.flags == 0) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
    }
    // TplTest::SetUp sets the map but not the observer flag, so the flag is taken back here.
    Observe(false);
}

TEST_F(TplTest, EquipmentChecksFollowTheArmourAndIgnoreWeapons)
{
    const uint32_t bound = TplcheckTestPvpRow(true), free = TplcheckTestPvpRow(false);
    ASSERT_TRUE(bound && free);
    const uint32_t profession = ConstItemPvpGetItem(bound)->profession;
    // Some profession that differs from the bound one: 2 when the row is bound to 1, otherwise 1.
    const uint32_t other = profession == 1 ? 2 : 1;
    // The bit that makes the player a PvP character. Without it the check refuses every call
    // below, as the last part shows.
    CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->rec.word[CHAR_CLASS_WORD_FLAGS] |= 0x800;
    Professions(AGENT, profession, 0);
    Professions(HERO, other, 0);
    uint32_t flags = 0, required = 0;
    EXPECT_TRUE(TemplatesEquipmentCanApply(AGENT, TplcheckTestEquip(2, bound), &flags, &required));
    EXPECT_EQ(required, profession);
    EXPECT_TRUE(TemplatesEquipmentCanApply(HERO, TplcheckTestEquip(2, free), &flags, &required));
    // A piece without a binding reports CHAR_PROFESSIONS, not 0, as the profession it needs.
    EXPECT_EQ(required, CHAR_PROFESSIONS);
    // The same row held as a weapon binds nothing.
    EXPECT_TRUE(TemplatesEquipmentCanApply(HERO, TplcheckTestEquip(0, bound), &flags, &required));
    EXPECT_EQ(flags, 0u);
    // The same hero and row as in the call before, with slot 2 in place of slot 0: as armour the
    // row's binding counts. The required profession is filled in on this refusal as well.
    EXPECT_FALSE(TemplatesEquipmentCanApply(HERO, TplcheckTestEquip(2, bound), &flags, &required));
    EXPECT_EQ(flags, 0x10u);
    EXPECT_EQ(required, profession);
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    EXPECT_FALSE(TemplatesEquipmentCanApply(AGENT, TplcheckTestEquip(2, bound), &flags, nullptr));
    EXPECT_EQ(flags, 0x1u);
    Observe(true);
    // The hero's profession still clashes, but the refused place is again the only reason given. A
    // null pointer for the required profession is accepted.
    EXPECT_FALSE(TemplatesEquipmentCanApply(HERO, TplcheckTestEquip(2, bound), &flags, nullptr));
    EXPECT_EQ(flags, 0x1u);
    Observe(false);
    // A character that is no PvP character takes no equipment template.
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->rec.word[CHAR_CLASS_WORD_FLAGS] &= ~0x800u;
    // 77 is a marker: this refusal leaves the required profession unwritten. It also sets the
    // flags to 0, so a caller must look at the return value and not take zero flags for a yes.
    required = 77;
    EXPECT_FALSE(TemplatesEquipmentCanApply(AGENT, TplcheckTestEquip(2, bound), &flags, &required));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(required, 77u);
}

TEST_F(TplTest, CaptureNormalisesSkillsAndTrimsAnUnusedSecondary)
{
    uint32_t variantOf = 0;
    // SKILLS in variantSkill means that the row names no counterpart, so such rows are passed
    // over. The loop ends at the first usable id because variantOf is then nonzero.
    for (uint32_t id = 1; id < SKILLS && !variantOf; ++id) {
        const ConstSkill* row = ConstSkillGet(id);
        if (row && (row->flags & SKILL_FLAG_VARIANT) && row->variantSkill != SKILLS)
            variantOf = id;
    }
    ASSERT_TRUE(variantOf);
    const uint32_t warrior = 1;
    const uint32_t own = SkillOf(warrior);
    Professions(AGENT, warrior, 5, 1u << 5);
    // Attribute 18 has no ranks and is left out, so 17 and 19 close up into entries 0 and 1 of the
    // template.
    Attributes(AGENT, {{17, 12}, {18, 0}, {19, 3}});
    Bar(AGENT, {3068, own, variantOf});
    AccountTemplateDataSkill data;
    TemplatesSkillsFromAgent(AGENT, &data);
    EXPECT_EQ(data.profPrimary, warrior);
    EXPECT_EQ(data.profSecondary, 0u); // nothing of the second profession is used
    // Slots keep their order while ids are normalised: 3068 is stored as 411, an ordinary skill as
    // itself and a variant as the skill its row names. Slots past the three given stay 0.
    EXPECT_EQ(data.skill[0], 411u);
    EXPECT_EQ(data.skill[1], own);
    EXPECT_EQ(data.skill[2], ConstSkillGet(variantOf)->variantSkill);
    EXPECT_EQ(data.skill[3], 0u);
    ASSERT_EQ(data.attribCount, 2u);
    EXPECT_EQ(data.attrib[0], 17u);
    EXPECT_EQ(data.attribValue[0], 12u);
    EXPECT_EQ(data.attrib[1], 19u);
    EXPECT_EQ(data.attribValue[1], 3u);
}

TEST_F(TplTest, ApplyingSendsSecondaryAttributesAndBarInOrder)
{
    const uint32_t warrior = 1, monk = 5;
    const uint32_t monkSkill = SkillOf(monk), own = SkillOf(warrior);
    Professions(HERO, warrior, 0);
    Bar(HERO, {});
    AccountTemplateDataSkill data = Skills(warrior, monk, {monkSkill, own});
    data.attribCount = 1;
    data.attrib[0] = 17;
    data.attribValue[0] = 9;
    // Sent() hands over the requests recorded so far and empties the record, so what the setup
    // caused is not counted below.
    Sent();
    ASSERT_TRUE(TemplatesSkillsApply(HERO, data));
    const GmChanTest::Records sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The secondary comes first because the hero had none. When the template asks for no change of
    // secondary this record is absent and two remain, as in the window tests.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{0x3f, HERO, monk}));
    // The hero's attribute 17 at 9, then its bar: the two skills, six empty slots.
    EXPECT_EQ(sent[1], Rec(CHAR_MSG_ATTRIB_SET, HERO, List{17}, List{9}));
    EXPECT_EQ(sent[2], Rec(0x5b, HERO, List{monkSkill, own, 0, 0, 0, 0, 0, 0}));

    // A template that no longer fits is refused without a request.
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    EXPECT_FALSE(TemplatesSkillsApply(HERO, data));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(TplTest, EquipmentApplyKeepsOrdinaryItemsAndRerequestsTheWornPvpItem)
{
    std::vector<uint32_t> rows; // PvP item rows that bind no profession
    // The rows bind no profession so that the profession check cannot refuse the template, and
    // they are distinct so that each request can be traced to its entry.
    for (uint32_t row = 1; row < ITEM_PVP_ITEM_COUNT && rows.size() < 3; ++row) {
        const ConstItemPvpItem* item = ConstItemPvpGetItem(row);
        if (item && item->itemKey &&
            (item->profession == 0 || item->profession == CHAR_PROFESSIONS))
            rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 3u);
    uint32_t unlock = 1; // an unlock that binds no profession either
    // The bound is tested before the lookups, so the index never reaches the count. The assertion
    // after the loop tells a find from a search that ran out.
    while (unlock < ITEM_PVP_UNLOCK_COUNT && ConstItemPvpGetUnlock(unlock)->profession != 0 &&
           ConstItemPvpGetUnlock(unlock)->profession != CHAR_PROFESSIONS)
        ++unlock;
    ASSERT_LT(unlock, ITEM_PVP_UNLOCK_COUNT);
    CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->rec.word[CHAR_CLASS_WORD_FLAGS] |= 0x800;
    Professions(AGENT, 1, 0);
    ASSERT_TRUE(ItemCliInventoryCreate(1, false));
    // Bag 9 of inventory 1 holds the worn equipment; wear() puts its items into this same bag.
    ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_EQUIP, 0, 9, ITEM_EQUIP_SLOTS, 0));
    // A failed ASSERT returns from this lambda only, not from the test. For item 40 the lookup
    // after the two calls stops the test if the piece did not arrive.
    auto wear = [](uint32_t id, uint32_t slot, uint32_t flags, std::vector<uint32_t> modifiers) {
        ItemCliDefinition def;
        def.itemId = id;
        def.fileId = 0x100 + id;
        def.type = 2;
        def.flags = flags;
        ItemCliDetails details;
        details.baseName = TextEncodeId(5000);
        details.modifiers = std::move(modifiers);
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
        ASSERT_TRUE(ItemCliItemPut(1, id, 9, slot));
    };
    // The modifier carries 630 from bit 20 up and the PvP row in the bits below, which is where
    // ItemCliGetPvpItem finds rows[0].
    wear(40, 2, ITEM_FLAG_PVP, {(630u << 20) | rows[0]}); // a PvP chest piece
    wear(41, 3, 0, {});                                   // ordinary leggings
    ASSERT_EQ(ItemCliGetPvpItem(40), rows[0]);
    // Three entries lead to two requests. The first names no row, so rows[0] is taken from the
    // piece worn in slot 2. The second would replace an ordinary item and is dropped.
    AccountTemplateDataEquip data{};
    data.itemCount = 3;
    data.item[0] = {2, 0, 1, {unlock, 0, 0}, 0};  // only the unlocks of the worn piece
    data.item[1] = {3, rows[1], 0, {0, 0, 0}, 0}; // leggings stay
    data.item[2] = {4, rows[2], 0, {0, 0, 0}, 0}; // an empty head slot
    Sent();
    ASSERT_TRUE(TemplatesEquipmentApply(AGENT, data));
    // {id, inventory, PvP item, unlocks, value, equipment slot, value}: the
    // worn chest piece again with its unlock, and the head slot's piece.
    EXPECT_EQ(Sent(), (GmChanTest::Records{Rec(0x84, 1, rows[0], List{unlock}, 0, 2, 255),
                                           Rec(0x84, 1, rows[2], List{}, 0, 4, 255)}));
    // TplTest::TearDown resets the character client but not the items, so the inventory made here
    // is cleared by hand.
    ItemCliReset();
}

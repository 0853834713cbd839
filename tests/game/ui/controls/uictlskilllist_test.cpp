// Skill lists, their groupings, groups and entries, the skill card and
// stats, and the skill progress control, with skill rows of the tests' own.
#include "game/ui/controls/uictlskilllist.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlview.h"
#include "game/ui/controls/uictlskillcard.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/controls/uictlskillprogress.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictlskilltest.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Drives the skill list, card and progress controls with frame messages and reads the outcome back
// from child frames, queries and recorded notices. Each control is made under one owner frame,
// whose procedure logs what reaches it into a shared vector that the tests inspect. The rows and
// the icon cache reference must be in place before a control is made, and teardown undoes the
// setup in the opposite order, starting with the owner. Where no control is needed, the grouping
// strategies, stat selection and preference tables are called directly.
struct ListNotice
{
    uint32_t list, notifyId;
    // Stays {0, 0} unless the notice is a selection that carried an entry.
    GmCtlSkillEntry entry;
};
std::vector<ListNotice> s_listNotices;
// The owner's answer to a drag request; SetUp puts it back to false, so a test has to opt in.
bool s_allowDrag;

// Consumes every notify message and hands the rest to the base procedure. Only ids from
// FRAME_NOTIFY_EX up are logged, so a test can count notices without the frame system's own mixing
// in.
int32_t ListOwnerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId < FRAME_NOTIFY_EX)
            return 0; // the frame system's own
        ListNotice n{rec->childId, rec->notifyId, {0, 0}};
        // The entry is copied by value, so the notice stays readable after the sender's pointer
        // has gone.
        if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION && rec->param)
            n.entry = *reinterpret_cast<const GmCtlSkillEntry*>(rec->param);
        // The data pointer is where the sender expects its answer, so it must be written before
        // this call returns.
        if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW && rec->data)
            *reinterpret_cast<uint32_t*>(rec->data) = s_allowDrag ? 1 : 0;
        // A refused drag is logged too; the card test counts on seeing that request.
        s_listNotices.push_back(n);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Replaces the attribute 51 that SkillTest::Row sets by default; flags stay 0.
GmSkillRow RowOf(uint32_t type, uint32_t profession, uint32_t attribute)
{
    GmSkillRow row = SkillTest::Row(type, 0, profession);
    row.attribute = attribute;
    return row;
}

// Starts each test with four rows: 100 and 101 share attribute 17, 102 has 22, and 103 has 51,
// which stands for no attribute. Grouped by attribute they therefore make three groups.
class UiCtlSkillListTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        SkillTest::Install();
        Controls::SkillImage::AddIconCacheRef();
        // These statics outlive a test, so leftovers from the previous one would upset the counts.
        s_listNotices.clear();
        s_allowDrag = false;
        auto& rows = SkillTest::Rows();
        rows[100] = RowOf(4, 1, 17);
        rows[101] = RowOf(6, 1, 17);
        rows[102] = RowOf(8, 2, 22);
        rows[103] = RowOf(4, 0, 51);
        m_owner = Make(0, ListOwnerProc, 0, 0, 0, 1024, 768);
    }
    void TearDown() override
    {
        // The owner goes while the rows, the queries and the icon cache reference still exist,
        // since its controls may use them on their way out.
        FrameDestroy(m_owner);
        Step();
        // The context is shared by all lists, so group states toggled in one test must not reach
        // the next.
        SkillListContextClear();
        Controls::SkillImage::ReleaseIconCacheRef();
        SkillTest::Reset();
        CtlFixture::TearDown();
    }
    uint32_t List(uint32_t styles = 0)
    {
        const uint32_t list = Make(m_owner, GmCtlSkillListProc, styles, 10, 10, 600, 700);
        Step();
        return list;
    }
    // The entry is a local, so its address is good only for the duration of the send.
    static void Add(uint32_t list, uint32_t skill, uint32_t flags = 0)
    {
        GmCtlSkillEntry entry{skill, flags};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }
    // The groups sit in the page of the list's view child; that page is a frame list whose items
    // are keyed by group code.
    static uint32_t Groups(uint32_t list)
    {
        return CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW));
    }
    // Returns the codes in the order the frame list holds them, so a comparison also checks the
    // sorting of the groups.
    static std::vector<uint32_t> GroupCodes(uint32_t list)
    {
        std::vector<uint32_t> codes;
        uint32_t code = 0;
        const uint32_t groups = Groups(list);
        // The variable code is both cursor and result: its old value is passed as the place to
        // continue from, then overwritten with the code found. A frame id of 0 ends the walk.
        for (uint32_t g = CtlFrameListGetRelativeItem(groups, CTLFRAMELIST_FIRST, 0, &code); g;
             g = CtlFrameListGetRelativeItem(groups, CTLFRAMELIST_AFTER, code, &code))
            codes.push_back(code);
        return codes;
    }
    // The skill id travels inside the pointer argument itself; nothing is dereferenced.
    static uint32_t CopyCount(uint32_t list, uint32_t skill)
    {
        return FrameAsk<uint32_t>(list, GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT, 0,
                                  reinterpret_cast<void*>(uintptr_t(skill)));
    }
    uint32_t m_owner = 0;
};

} // namespace

// Runs each strategy on a skill and an agent. The code identifies a group and the key orders it:
// by attribute, row 100 gets key 0, the titled row 110 key 1 and row 103, with neither, key 2.
TEST_F(UiCtlSkillListTest, GroupingsGiveCodesKeysAndTitles)
{
    auto& rows = SkillTest::Rows();
    GmSkillRow titled = RowOf(0, 0, 51);
    // Row sets title 48; another title with attribute 51 is expected to move the skill from group
    // 51 to group 57.
    titled.title = 5;
    rows[110] = titled;
    GmSkillRow costly = RowOf(0, 3, 51);
    // Expected as cost code 0x20005, above the 0x10006 of the adrenaline row, so adrenaline costs
    // sort before energy costs and a free skill, with 0, before both.
    costly.energyIndex = 5; // 5 energy
    costly.recharge = GM_SKILL_RECHARGE_NONE;
    // 0.75 times 1000 is the expected code 750; the fraction is exact in a float, so no rounding
    // comes into it.
    costly.activation = 0.75f;
    rows[111] = costly;
    GmSkillRow rage = RowOf(6, 10, 51);
    rage.adrenaline = 130;
    rage.flags = SKILL_FLAG_ELITE | 0x800000;
    rage.chapter = 3;
    rows[112] = rage;
    GmSkillRow link = RowOf(14, 0, 51);
    link.providedLink = 2;
    // Appears in the expected type code shifted up by 16 bits.
    link.weaponReq = 0x10;
    rows[113] = link;
    // For agent 7 the primary profession 3 gets key 1 and the secondary 1 gets key 2. Skill 102 of
    // profession 2 is neither and gets key 3, but key 4 when the agent is 0.
    SkillTest::W().primary[7] = 3;
    SkillTest::W().secondary[7] = 1;
    const struct
    {
        SkillListGroupFunc strategy;
        unsigned skill;
        uint32_t agent, code, key;
    } cases[] = {
        {SkillListGroupByAttribute, 100, 0, 17, 0},
        {SkillListGroupByAttribute, 110, 0, 57, 1},
        {SkillListGroupByAttribute, 103, 0, 51, 2},
        {SkillListGroupByChapter, 112, 0, 3, 3},
        {SkillListGroupByCost, 111, 0, 0x20005, 0x20005},
        {SkillListGroupByCost, 112, 0, 0x10006, 0x10006},
        {SkillListGroupByCost, 100, 0, 0, 0},
        {SkillListGroupByElite, 112, 0, 0, 0},
        {SkillListGroupByElite, 100, 0, 1, 1},
        {SkillListGroupByProfession, 103, 7, 0, 0},
        {SkillListGroupByProfession, 111, 7, 3, 1},
        {SkillListGroupByProfession, 100, 7, 1, 2},
        {SkillListGroupByProfession, 102, 7, 2, 3},
        {SkillListGroupByProfession, 102, 0, 2, 4},
        {SkillListGroupByRecharge, 111, 0, GM_SKILL_RECHARGE_NONE, GM_SKILL_RECHARGE_NONE},
        {SkillListGroupByType, 100, 0, (4u << 28) + (4 << 8) + 11, 0},
        {SkillListGroupByType, 112, 0, (4u << 28) + (1 << 16) + (6 << 8) + 11, 0},
        {SkillListGroupByType, 113, 0, (2u << 28) + (0x10 << 16) + (14 << 8) + 11, 0},
        {SkillListGroupByActivation, 111, 0, 750, 750},
        {SkillListGroupByActivation, 100, 0, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const GmCtlSkillGroup g = cases[i].strategy(cases[i].skill, cases[i].agent);
        EXPECT_EQ(g.code, cases[i].code) << i;
        EXPECT_EQ(g.key, cases[i].key) << i;
        // Only a title that is present and not empty is asked for; the text itself is not
        // compared.
        EXPECT_TRUE(g.title && *g.title) << i;
    }
    // Every sort method below the count needs a strategy, because the preference test walks the
    // same range.
    for (unsigned m = 0; m < SKILL_LIST_SORT_METHODS; ++m)
        EXPECT_TRUE(SkillListGetStrategy(m));
}

// Follows one list through adding, copies, removal and clearing. No sort preference is set, so
// method 0 applies, which groups by attribute here.
TEST_F(UiCtlSkillListTest, EntriesGroupSelectCopyAndRemove)
{
    const uint32_t list = List();
    Add(list, 100);
    Step();
    // The first entry makes its group, selects it and reports it.
    ASSERT_FALSE(s_listNotices.empty());
    // A reference into the vector, which the next notice may reallocate; it is read only before
    // more entries are added.
    const ListNotice& first = s_listNotices.back();
    EXPECT_EQ(first.notifyId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION);
    EXPECT_EQ(first.entry.skillId, 100u);
    // Asks the list as well, so the notice and the stored selection are known to agree.
    const GmCtlSkillEntry selection =
        FrameAsk<GmCtlSkillEntry>(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION);
    EXPECT_EQ(selection.skillId, 100u);
    Add(list, 100);
    Add(list, 100);
    Add(list, 102);
    Add(list, 103);
    EXPECT_EQ(CopyCount(list, 100), 3u);
    const uint32_t group = CtlFrameListGetItemFrameId(Groups(list), 17);
    const uint32_t entries = FrameGetChild(group, GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
    // A copy's code is the skill id plus 65536 times its index: 100, then 100 + 65536 = 65636,
    // then 100 + 131072 = 131172.
    for (uint32_t code : {100u, 65636u, 131172u})
        EXPECT_TRUE(CtlFrameListGetItemFrameId(entries, code)) << code;
    // Removing by skill id takes one copy, the one with the highest index, so the codes of the
    // remaining copies stay without a gap.
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(100)), nullptr);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(entries, 131172));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(entries, 65636));
    // Groups by key: attribute groups, then the group without attribute.
    EXPECT_EQ(GroupCodes(list), (std::vector<uint32_t>{17, 22, 51}));
    // The last entry of a group takes the group with it.
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(102)), nullptr);
    EXPECT_EQ(GroupCodes(list), (std::vector<uint32_t>{17, 51}));
    // Ids beyond the table are dropped, not added.
    Add(list, SKILLS + 5);
    EXPECT_EQ(GroupCodes(list), (std::vector<uint32_t>{17, 51}));
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    const uint32_t empty = FrameAsk<uint32_t>(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY);
    EXPECT_EQ(empty, 1u);
}

// Sets preferences through the environment, whose setter broadcasts the change; neither list is
// told directly. Two lists are needed to show that the change reaches both.
TEST_F(UiCtlSkillListTest, PreferenceChangeRegroupsEveryListAndKeepsTheSelection)
{
    const uint32_t a = List(GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    const uint32_t b = List(GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    EXPECT_FALSE(FrameGetChild(a, GM_CTL_SKILL_LIST_CHILD_CARD));
    for (uint32_t list : {a, b})
        for (uint32_t skill : {100u, 101u, 102u, 103u})
            Add(list, skill);
    // Selected before the regrouping, because the point is that skill 102 is still selected once
    // its group has been rebuilt.
    FrameSendMessage(a, GM_CTL_SKILL_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(102)), nullptr);
    // Grouping by profession (sort method 4).
    UiSkillGetEnv().prefSetValue(GM_CTL_SKILL_LIST_PREF_SORT_METHOD, 4);
    Step();
    for (uint32_t list : {a, b}) {
        // Without an agent all three share key 4 and go by title.
        std::vector<uint32_t> codes = GroupCodes(list);
        // The order among equal keys depends on title text, so only the set of codes is compared;
        // the one fixed position, code 0 in front, is checked separately.
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (std::vector<uint32_t>{0, 1, 2})) << list;
        EXPECT_EQ(GroupCodes(list)[0], 0u) << list; // profession 0 has key 0
    }
    const GmCtlSkillEntry selection =
        FrameAsk<GmCtlSkillEntry>(a, GM_CTL_SKILL_LIST_MSG_GET_SELECTION);
    EXPECT_EQ(selection.skillId, 102u);
    // Every grouping regroups all entries without losing one.
    for (uint32_t method = 0; method < SKILL_LIST_SORT_METHODS; ++method) {
        UiSkillGetEnv().prefSetValue(GM_CTL_SKILL_LIST_PREF_SORT_METHOD, method);
        // Each of the four skills was added once, so a lost entry gives less than 4 and a doubled
        // one more. There is no Step here: the counts must be right as soon as the broadcast
        // returns.
        unsigned total = 0;
        for (uint32_t skill : {100u, 101u, 102u, 103u})
            total += CopyCount(b, skill);
        EXPECT_EQ(total, 4u) << method;
    }
    // The view mode reaches the entries: detailed rows are 26 high.
    UiSkillGetEnv().prefSetValue(GM_CTL_SKILL_LIST_PREF_VIEW_MODE, 2);
    Step();
    // The loop left the last sort method active, so the group code is asked for instead of written
    // out.
    const uint32_t group = CtlFrameListGetItemFrameId(Groups(b), GroupCodes(b)[0]);
    const uint32_t entries = FrameGetChild(group, GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
    const uint32_t entry = CtlFrameListGetRelativeItem(entries, CTLFRAMELIST_FIRST, 0, nullptr);
    ASSERT_TRUE(entry);
    EXPECT_EQ(FrameMeasure(entry, FramePoint{300, 0}).y, 26);
    EXPECT_TRUE(FrameGetChild(entry, GM_CTL_SKILL_ENTRY_CHILD_NAME));
}

// A group for an attribute without a rank starts closed and opens when the first rank arrives,
// while the group without an attribute is open from the start.
TEST_F(UiCtlSkillListTest, AttributeGroupsOpenWithTheirFirstRank)
{
    SkillTest::W().controlled = 7;
    const uint32_t list = List();
    // The preference type 1 and agent 7 set here must match the first two arguments of ToggleGroup
    // below, or the toggle would concern another group state.
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(7)), nullptr);
    Add(list, 100);
    Add(list, 103);
    const uint32_t attributeGroup = CtlFrameListGetItemFrameId(Groups(list), 17);
    const uint32_t plainGroup = CtlFrameListGetItemFrameId(Groups(list), 51);
    // A closed group keeps its entries child but hides it, so being shown is the test for open.
    auto open = [](uint32_t group) {
        return FrameIsShown(FrameGetChild(group, GM_CTL_SKILL_GROUP_CHILD_ENTRIES));
    };
    // No rank is stored yet, and the attributeRank query answers 0 for a missing one.
    EXPECT_FALSE(open(attributeGroup));
    EXPECT_TRUE(open(plainGroup));
    // The key is the agent in the upper 32 bits and the attribute in the lower. Writing it informs
    // nobody, so the context has to be told in the next line.
    SkillTest::W().ranks[uint64_t(7) << 32 | 17] = 1;
    SkillListContextAttributeChanged(7, 17);
    EXPECT_TRUE(open(attributeGroup));
    // The player's own toggle comes back through the context.
    SkillListContext::Get().ToggleGroup(7, 1, 0, 17);
    EXPECT_FALSE(open(attributeGroup));
}

// Checks the stat columns first as plain data, then as children of a card, and last the drag
// handshake with the owner.
TEST_F(UiCtlSkillListTest, CardShowsStatsAndStartsADragWhenAllowed)
{
    auto& rows = SkillTest::Rows();
    GmSkillRow full = RowOf(4, 1, 17);
    full.energyIndex = 10;
    full.activation = 1.0f;
    full.recharge = 20;
    full.upkeep = GM_SKILL_UPKEEP_ENERGY;
    rows[120] = full;
    // Differs from the full row in two columns: no recharge, and a health sacrifice in place of
    // the upkeep.
    GmSkillRow special = full;
    special.recharge = GM_SKILL_RECHARGE_NONE;
    special.upkeep = 0;
    special.healthSacrifice = 10;
    rows[121] = special;
    uint32_t stats[4];
    // Always fills four columns, so the array must hold four; a column without a stat holds
    // GM_CTL_SKILL_STAT_TYPES.
    GmCtlSkillGetStats(120, stats);
    EXPECT_EQ(std::vector<uint32_t>(stats, stats + 4),
              (std::vector<uint32_t>{GM_CTL_SKILL_STAT_ENERGY, GM_CTL_SKILL_STAT_ACTIVATION,
                                     GM_CTL_SKILL_STAT_RECHARGE, GM_CTL_SKILL_STAT_UPKEEP}));
    GmCtlSkillGetStats(121, stats);
    EXPECT_EQ(stats[2], GM_CTL_SKILL_STAT_TYPES); // no recharge column
    EXPECT_EQ(stats[3], GM_CTL_SKILL_STAT_SACRIFICE);
    EXPECT_EQ(GmCtlSkillStatIcon(8), 6u);
    EXPECT_EQ(GmCtlSkillStatTipTextId(8), 3u);

    // Covers 10 to 310 across and 10 to 160 down, so the presses at (30, 130) below fall inside
    // it.
    const uint32_t card = Make(m_owner, GmCtlSkillCardProc, 0, 10, 10, 300, 150);
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(120)), nullptr);
    Step();
    // Relies on the child codes from cost to upkeep being consecutive.
    for (uint32_t code = GM_CTL_SKILL_CARD_CHILD_STAT_COST; code <= GM_CTL_SKILL_CARD_CHILD_STAT_UPKEEP; ++code)
        EXPECT_TRUE(FrameGetChild(card, code)) << code;
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(121)), nullptr);
    // Read without a Step, so the stale child must be gone when the message returns.
    EXPECT_FALSE(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_STAT_RECHARGE));
    // A null pointer is skill id 0, which has no row, so no stat may remain.
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_STAT_COST));

    // A drag asks the owner first; refused, nothing starts.
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(120)), nullptr);
    // Empties the log so that the count below covers this press alone.
    s_listNotices.clear();
    // A press on the icon, which leaves the mouse to the card.
    Press(30, 130);
    Release(30, 130);
    ASSERT_EQ(s_listNotices.size(), 1u);
    EXPECT_EQ(s_listNotices[0].notifyId, GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW);
    s_allowDrag = true;
    // Cleared again, as the refused request is still in the log; the allowed press then yields
    // exactly two notices, the request and the size query.
    s_listNotices.clear();
    Press(30, 130);
    ASSERT_EQ(s_listNotices.size(), 2u);
    EXPECT_EQ(s_listNotices[1].notifyId, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE);
    // Lets go well outside the card, so the drag is over before the fixture destroys the owner.
    Release(600, 600);
    Step();
}

// Checks the value tables behind the two list preferences, and that an unknown preference returns
// false and sets the count to 0 instead of leaving the 3 from the call before.
TEST_F(UiCtlSkillListTest, PreferenceValuePairs)
{
    const PrefMapping* table = nullptr;
    unsigned count = 0;
    EXPECT_TRUE(SkillListPrefEnumValues(17, &table, &count));
    ASSERT_EQ(count, 8u);
    // Value and code differ here, 3 against 7, so the two must not be swapped.
    EXPECT_EQ(table[3].value, 3u);
    EXPECT_EQ(table[3].code, 7u);
    EXPECT_TRUE(SkillListPrefEnumValues(18, &table, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(SkillListPrefEnumValues(19, &table, &count));
    EXPECT_EQ(count, 0u);
    // 795 and 796 pin the lower edge of the range that has an option menu.
    EXPECT_FALSE(GmCtlSkillListHasOptionMenu(795));
    EXPECT_TRUE(GmCtlSkillListHasOptionMenu(796));
    EXPECT_TRUE(GmCtlSkillListHasOptionMenu(836));
}

// Covers the conversion from seconds to the bar's maximum, the split of the frame between icon and
// bar, and the style that leaves out the icon and the glows.
TEST_F(UiCtlSkillListTest, ProgressBarTimeLayoutAndBarOnlyStyle)
{
    // Seconds become milliseconds, 2.5 giving 2500, held between 0 and 3600000, which is one hour.
    // NaN counts as 0 and infinity as the cap; converting either straight to an unsigned integer
    // would be undefined.
    const struct
    {
        float seconds;
        uint32_t max;
    } times[] = {{2.5f, 2500}, {0.0f, 0}, {-4.0f, 0}, {NAN, 0}, {1e9f, 3600000}, {INFINITY, 3600000}};
    for (const auto& t : times)
        EXPECT_EQ(GmCtlSkillProgressMaxOf(t.seconds), t.max) << t.seconds;

    // In 100 by 40 the icon is a square of the height, 40 wide, and the bar gets the remaining 100
    // - 40 = 60.
    const uint32_t wide = Make(m_owner, GmCtlSkillProgressProc, 0, 300, 600, 100, 40);
    FrameSendMessage(wide, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(100)), nullptr);
    float seconds = 2.5f;
    FrameSendMessage(wide, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
    // The child rectangles are read only after a step, once the layout has run.
    Step();
    const uint32_t bar = FrameGetChild(wide, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
    EXPECT_EQ(CtlProgressGetMax(bar), 2500u);
    const FrameRect icon = Rect(FrameGetChild(wide, GM_CTL_SKILL_PROGRESS_CHILD_ICON));
    EXPECT_FLOAT_EQ(icon.right - icon.left, 40);
    const FrameRect barRect = Rect(bar);
    EXPECT_FLOAT_EQ(barRect.left - icon.left, 40);
    EXPECT_FLOAT_EQ(barRect.right - barRect.left, 60);
    const uint32_t skill = FrameAsk<uint32_t>(wide, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL);
    EXPECT_EQ(skill, 100u);
    FrameSendMessage(wide, GM_CTL_SKILL_PROGRESS_MSG_STOP, nullptr, nullptr);
    EXPECT_TRUE(FrameGetChild(wide, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR));
    EXPECT_TRUE(FrameGetChild(wide, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR_SLOW));

    const uint32_t plain =
        Make(m_owner, GmCtlSkillProgressProc, GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY, 300, 300, 100, 40);
    // No start came before, so the bar has no duration; it gets maximum 1 and current 1, which
    // reads as full.
    FrameSendMessage(plain, GM_CTL_SKILL_PROGRESS_MSG_FINISH_FILLED, nullptr, nullptr);
    FrameSendMessage(plain, GM_CTL_SKILL_PROGRESS_MSG_STOP, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(plain, GM_CTL_SKILL_PROGRESS_CHILD_ICON));
    EXPECT_FALSE(FrameGetChild(plain, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_ICON));
    EXPECT_FALSE(FrameGetChild(plain, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_BAR));
    const uint32_t plainBar = FrameGetChild(plain, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
    EXPECT_EQ(CtlProgressGetMax(plainBar), 1u);
    EXPECT_EQ(CtlProgressGetCurrent(plainBar), 1u);
    Step();
}

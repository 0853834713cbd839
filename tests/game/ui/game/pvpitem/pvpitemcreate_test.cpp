// The PvP equipment window in the game view's test world: the controlled
// character (profession 6) and a hero of profession 9, their inventories,
// an equipment set-up for seven slots and the account's unlocks.
// The requests go out on the test world's game channel.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlpage.h"
#include "engine/dialog/dlgmsg.h"
#include "game/account/accountunlock.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/ctltext.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliattribint.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliprofint.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/controls/uictlcolorpick.h"
#include "game/ui/game/agents/gmheroroster.h"
#include "game/ui/game/pvpitem/pvpitem.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tools/content/contentenglish.h"

#include <string>
#include <vector>

namespace {

std::vector<uint32_t> PvpcreateTestRec(uint32_t id, std::initializer_list<uint32_t> fields)
{
    std::vector<uint32_t> record = {id};
    record.insert(record.end(), fields);
    record.resize(1 + 3 + 128);
    return record;
}

} // namespace

class PvpItemCreateTest : public GmMsgTest
{
  protected:
    static constexpr uint32_t HERO_AGENT = 30, HERO = 4;
    static constexpr uint32_t OWN = 1, HERO_INVENTORY = 2;
    static constexpr uint32_t OWN_BAG = 9, HERO_BAG = 10;

    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        AddAgent(HERO_AGENT, PLAYER, 50, 50);
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContext* context = CharCliContextGet();
        context->playerControlledChar = m_controlled;
        CharCliPlayerAt(context, PLAYER, 0)->agent = AGENT;
        context->localPlayerId = PLAYER;
        // A character made for PvP play.
        CharCliPlayerAt(context, PLAYER, 0)->rec.word[CHAR_CLASS_WORD_FLAGS] |= 0x800;
        const uint32_t set[5] = {0xb6, AGENT, 6, 0, 0};
        CharCliOnProfessionSet(set, nullptr);
        const uint32_t add[9] = {0x72, HERO, 20, 9, 0, 0, 0, 0, 0};
        CharCliOnHeroDataAdd(add, nullptr);
        const uint32_t activate[5] = {0x71, HERO, HERO_AGENT, HERO_INVENTORY, 1};
        CharCliOnHeroActivate(activate, nullptr);
        ASSERT_TRUE(ItemCliInventoryCreate(OWN, false));
        ASSERT_TRUE(ItemCliBagCreate(OWN, ITEM_BAG_EQUIP, 0, OWN_BAG, ITEM_EQUIP_SLOTS, 0));
        ASSERT_TRUE(ItemCliInventoryCreate(HERO_INVENTORY, true));
        ASSERT_TRUE(
            ItemCliBagCreate(HERO_INVENTORY, ITEM_BAG_EQUIP, 0, HERO_BAG, ITEM_EQUIP_SLOTS, 0));
        // A page-0 item of profession 6 alone and an upgrade of each of the
        // first two kinds that fits it, both unlocked.
        for (uint32_t row = 1; row < ITEM_PVP_ITEM_COUNT && !m_item; ++row)
            if (PvpItemRowListed(row, 0, 6, 0) && ConstItemPvpGetItem(row)->profession == 6)
                m_item = row;
        ASSERT_TRUE(m_item);
        const uint32_t type = ConstItemPvpGetItem(m_item)->kind;
        for (uint32_t row = 1; row < ITEM_PVP_UNLOCK_COUNT; ++row) {
            if (!m_upgrade1 && PvpUnlockRowListed(row, PVP_ITEM_KIND_UPGRADE_1, 6, type))
                m_upgrade1 = row;
            if (!m_upgrade2 && PvpUnlockRowListed(row, PVP_ITEM_KIND_UPGRADE_2, 6, type))
                m_upgrade2 = row;
        }
        ASSERT_TRUE(m_upgrade1 && m_upgrade2);
        for (uint32_t unlock : {m_upgrade1, m_upgrade2})
            AccountCliRecvPvpSet(PvpcreateTestRec(0x19, {unlock, 1, 0}).data(), nullptr);
    }

    void TearDown() override
    {
        if (m_window)
            FrameDestroy(m_window);
        Step();
        ItemCliReset();
        *AccountCliGetUnlocks() = AccountCliUnlocks();
        AgentTimerCancel(m_controlled);
        CharCliContextGet()->playerControlledChar = nullptr;
        delete m_controlled;
        CharCliReset();
        GmMsgTest::TearDown();
    }

    void Ready() { AccountCliRecvPvpCommit(PvpcreateTestRec(0x1b, {}).data(), nullptr); }

    void Open()
    {
        m_window = FrameCreate(0, 0, 1, PvpItemCreateProc, nullptr, u"PvpItemCreate");
        ASSERT_TRUE(m_window);
        FrameSetRect(m_window, FramePoint{100, 100}, FramePoint{640, 520});
        Step();
    }

    // The server's equipment set-up: one entry per slot 0 to 6, the
    // page-0 item with its two upgrades in slot 0; more entries as given.
    void Spec(uint32_t inventory, std::vector<std::vector<uint32_t>> extra = {})
    {
        std::vector<std::vector<uint32_t>> entries = {{0, m_item, 2, m_upgrade1, m_upgrade2, 0, 0}};
        for (uint32_t slot = 1; slot < 7; ++slot)
            entries.push_back({slot, 0, 0, 0, 0, 0, 0});
        for (auto& e : extra)
            entries.insert(entries.begin(), e);
        entries.resize(std::min<size_t>(entries.size(), ITEM_EQUIP_SPEC_ENTRIES));
        std::vector<uint32_t> words;
        for (const auto& e : entries)
            words.insert(words.end(), e.begin(), e.end());
        ItemCliFillEquipSpec(inventory, uint32_t(entries.size()), words.data());
        Step();
    }

    void Wear(uint32_t id, uint32_t slot, uint32_t flags)
    {
        ItemCliDefinition def;
        def.itemId = id;
        def.fileId = 0x100 + id;
        def.type = 5;
        def.flags = flags;
        ItemCliDetails details;
        details.baseName = TextEncodeId(5000);
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
        ASSERT_TRUE(ItemCliItemPut(OWN, id, OWN_BAG, slot));
        Step();
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    uint32_t Page(uint32_t page) const
    {
        return CtlPageGetPageFrame(Child(PVP_CREATE_CHILD_PAGES), page);
    }
    uint32_t PageChild(uint32_t page, uint32_t code) const
    {
        return FrameGetChild(Page(page), code);
    }
    int32_t Selected(uint32_t page, uint32_t list) const
    {
        return FrameAsk<int32_t>(PageChild(page, list), PVP_LIST_MSG_GET_SELECTED, -2);
    }
    int32_t Dye(uint32_t page) const
    {
        return FrameAsk<int32_t>(PageChild(page, PVP_PAGE_CHILD_DYE), UI_CTL_COLOR_PICK_MSG_GET,
                                 -2);
    }
    bool DyeShown(uint32_t page) const { return FrameIsShown(PageChild(page, PVP_PAGE_CHILD_DYE)); }
    void ClickChild(uint32_t frame)
    {
        FrameSendMessage(frame, CTLBTN_MSG_CLICK, nullptr, nullptr);
        Step();
    }
    // The agent chooser tells of another agent.
    void Choose(uint32_t agent)
    {
        FrameNotifyParent(Child(PVP_CREATE_CHILD_AGENT), POSSE_ROSTER_NOTIFY_SELECTED, agent, 0);
        Step();
    }
    // The PvP item requests sent, whole: {0x84, inventory, item, upgrades,
    // dye, slot, equip mode}.
    GmChanTest::Records Requests()
    {
        GmChanTest::Records out;
        for (auto& r : Sent())
            if (r[0] == 0x84)
                out.push_back(r);
        return out;
    }
    GmChanTest::Records Created(uint32_t slot, uint32_t mode) const
    {
        return {Rec(0x84, OWN, m_item, List{m_upgrade1, m_upgrade2}, PvpItemDyeColor(3), slot,
                    mode)};
    }

    CharCliChar* m_controlled = nullptr;
    uint32_t m_window = 0;
    uint32_t m_item = 0, m_upgrade1 = 0, m_upgrade2 = 0;
};

TEST_F(PvpItemCreateTest, CreatesWithUpgradesAndSharedDyeAndPrompts)
{
    Ready();
    Open();
    // The window asks for a fresh set-up; the server's answer fills
    // the lists.
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x83, OWN}}));
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));
    Spec(OWN);
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));
    // No weapon worn: the window opens on page 3.
    EXPECT_EQ(CtlPageGetCurrent(Child(PVP_CREATE_CHILD_PAGES)), 3);
    CtlPageSelect(Child(PVP_CREATE_CHILD_PAGES), 0);
    Step();
    EXPECT_EQ(Selected(0, PVP_PAGE_CHILD_ITEMS), int32_t(m_item));
    EXPECT_EQ(Selected(0, PVP_PAGE_CHILD_UPGRADE_1), int32_t(m_upgrade1));
    EXPECT_EQ(Selected(0, PVP_PAGE_CHILD_UPGRADE_2), int32_t(m_upgrade2));
    EXPECT_TRUE(FrameIsShown(Child(PVP_CREATE_CHILD_EQUIP)));
    EXPECT_FALSE(FrameIsShown(Child(PVP_CREATE_CHILD_NO_EQUIP)));

    // A dye picked on the current page is picked on the seven others.
    FrameSendMessage(PageChild(0, PVP_PAGE_CHILD_DYE), UI_CTL_COLOR_PICK_MSG_SELECT,
                     reinterpret_cast<void*>(uintptr_t(3)), nullptr);
    Step();
    for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page)
        EXPECT_EQ(Dye(page), 3) << page;

    // Nothing worn in the slot: created and equipped at once.
    ClickChild(Child(PVP_CREATE_CHILD_CREATE));
    EXPECT_EQ(Requests(), Created(0, 0));
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));

    // An ordinary item worn, the box unchecked: slot 9, mode 255, no prompt.
    Wear(40, 0, 0);
    ClickChild(Child(PVP_CREATE_CHILD_EQUIP));
    EXPECT_FALSE(CtlBtnGetChecked(Child(PVP_CREATE_CHILD_EQUIP)));
    ClickChild(Child(PVP_CREATE_CHILD_CREATE));
    EXPECT_FALSE(Child(PVP_CREATE_CHILD_PROMPT_REPLACE));
    EXPECT_EQ(Requests(), Created(9, 255));

    // Checked again: the worn ordinary item asks first; confirming sends.
    ClickChild(Child(PVP_CREATE_CHILD_EQUIP));
    ClickChild(Child(PVP_CREATE_CHILD_CREATE));
    const uint32_t replace = Child(PVP_CREATE_CHILD_PROMPT_REPLACE);
    ASSERT_TRUE(replace);
    EXPECT_TRUE(Requests().empty());
    ClickChild(FrameGetChild(replace, DLG_MSG_CHILD_BTN_6));
    EXPECT_EQ(Requests(), Created(0, 0));

    // A PvP item the window made is worn: the request is refused with the
    // other prompt.
    ASSERT_TRUE(ItemCliItemTake(OWN, 40));
    Wear(41, 0, ITEM_FLAG_PVP | 0x10);
    ClickChild(Child(PVP_CREATE_CHILD_EQUIP));
    ClickChild(Child(PVP_CREATE_CHILD_EQUIP));
    ASSERT_TRUE(CtlBtnGetChecked(Child(PVP_CREATE_CHILD_EQUIP)));
    ClickChild(Child(PVP_CREATE_CHILD_CREATE));
    EXPECT_TRUE(Child(PVP_CREATE_CHILD_PROMPT_HELD));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(PvpItemCreateTest, LateAccountDataHeroesAndMalformedSetUps)
{
    Open();
    Spec(OWN);
    // The account's PvP data has not come: no lists, no create.
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));
    EXPECT_EQ(Selected(0, PVP_PAGE_CHILD_ITEMS), -1);
    Ready();
    Step();
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));
    EXPECT_EQ(Selected(0, PVP_PAGE_CHILD_ITEMS), int32_t(m_item));

    // The controlled character (profession 6) has no dye on page 3; a hero
    // (profession 9) has none on pages 3 to 7 and no equip choice.
    const bool own[PVP_ITEM_PAGES] = {true, true, true, false, true, true, true, true};
    for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page)
        EXPECT_EQ(DyeShown(page), own[page]) << page;
    Choose(HERO_AGENT);
    for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page)
        EXPECT_EQ(DyeShown(page), page <= 2) << page;
    EXPECT_FALSE(FrameIsEnabled(Child(PVP_CREATE_CHILD_EQUIP)));
    EXPECT_FALSE(FrameIsShown(Child(PVP_CREATE_CHILD_EQUIP)));
    EXPECT_TRUE(FrameIsShown(Child(PVP_CREATE_CHILD_NO_EQUIP)));
    Sent();

    // Entries naming an equip slot, item or upgrade beyond the tables are
    // dropped; the rest of the set-up still counts.
    Spec(HERO_INVENTORY, {{9, m_item, 0, 0, 0, 0, 0},
                          {0, ITEM_PVP_ITEM_COUNT, 0, 0, 0, 0, 0},
                          {0, m_item, 1, ITEM_PVP_UNLOCK_COUNT, 0, 0, 0}});
    EXPECT_TRUE(FrameIsEnabled(Child(PVP_CREATE_CHILD_CREATE)));
    EXPECT_NE(Selected(0, PVP_PAGE_CHILD_ITEMS), int32_t(ITEM_PVP_ITEM_COUNT));
    // The item of profession 6 is not listed for the hero.
    EXPECT_NE(Selected(0, PVP_PAGE_CHILD_ITEMS), int32_t(m_item));
}

TEST_F(PvpItemCreateTest, ItemListPutsMetRequirementsFirstAndShowsAWornMadeItem)
{
    // The agent falls one rank short of the first page-0 row's requirement.
    std::vector<uint32_t> rows;
    uint32_t attribute = CHAR_ATTRIBS, level = 0;
    for (uint32_t row = 1; row < ITEM_PVP_ITEM_COUNT; ++row) {
        if (!PvpItemRowListed(row, 0, 6, 0))
            continue;
        rows.push_back(row);
        uint32_t a = 0, v = 0;
        if (attribute == CHAR_ATTRIBS && PvpItemRowRequirement(*ConstItemPvpGetItem(row), &a, &v) &&
            v > 0) {
            attribute = a;
            level = v - 1;
        }
    }
    ASSERT_LT(attribute, CHAR_ATTRIBS);
    const uint32_t create[4] = {0x37, AGENT, 0, 0};
    CharCliOnAttribCreate(create, nullptr);
    std::vector<uint32_t> rec = {0x3a, AGENT, 3, attribute, level, level};
    rec.resize(64);
    CharCliOnAttribReplace(rec.data(), nullptr);
    std::vector<uint32_t> met, unmet;
    for (uint32_t row : rows) {
        uint32_t a = 0, v = 0;
        const bool has = PvpItemRowRequirement(*ConstItemPvpGetItem(row), &a, &v);
        (!has || v == 0 || (a == attribute && v <= level) ? met : unmet).push_back(row);
    }
    std::vector<uint32_t> expected = met;
    expected.insert(expected.end(), unmet.begin(), unmet.end());
    ASSERT_NE(expected, rows); // the rule changes the table order

    Ready();
    Open();
    Spec(OWN);
    const uint32_t list =
        CtlViewGetPage(FrameGetChild(PageChild(0, PVP_PAGE_CHILD_ITEMS), PVP_LIST_CHILD_VIEW));
    auto order = [&] {
        std::vector<uint32_t> codes;
        for (uint32_t item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
            if (FrameIsShown(item))
                codes.push_back(FrameGetCode(item));
        return codes;
    };
    // Nothing worn: entry 0 stays hidden.
    EXPECT_EQ(order(), expected);
    // A worn item the window made heads the list.
    Wear(41, 0, ITEM_FLAG_PVP | 0x10);
    expected.insert(expected.begin(), 0);
    EXPECT_EQ(order(), expected);
    ASSERT_TRUE(ItemCliItemTake(OWN, 41));
    Step();
    expected.erase(expected.begin());
    EXPECT_EQ(order(), expected);
}

TEST_F(PvpItemCreateTest, PageLaysOutItemsDyeAndUpgradesInCells)
{
    Ready();
    Open();
    Spec(OWN);
    CtlPageSelect(Child(PVP_CREATE_CHILD_PAGES), 0);
    Step();
    Step();
    struct Box
    {
        FramePoint pos, size;
    };
    auto box = [&](uint32_t code) {
        Box b{};
        FrameGetGeometry(PageChild(0, code), &b.pos, &b.size, nullptr, nullptr);
        return b;
    };
    FramePoint page{};
    FrameGetGeometry(PageChild(0, PVP_PAGE_CHILD_ITEMS), nullptr, nullptr, &page, nullptr);
    ASSERT_GT(page.x, 0);
    // The dye is shown: the item list keeps the top-left cell, the dye a
    // strip at the bottom of the left column.
    const Box items = box(PVP_PAGE_CHILD_ITEMS), dye = box(PVP_PAGE_CHILD_DYE);
    EXPECT_EQ(items.pos.x, 0);
    EXPECT_LT(items.size.x, page.x / 2);
    EXPECT_GT(items.pos.y, page.y / 3);
    EXPECT_EQ(dye.pos.x, 0);
    EXPECT_EQ(dye.pos.y, 0);
    EXPECT_NEAR(dye.size.y, items.size.y / 10, 0.5f);
    // The shown upgrade lists fill the right column, a third one the cell
    // below the item list.
    unsigned shown = 0;
    for (uint32_t code :
         {PVP_PAGE_CHILD_UPGRADE_1, PVP_PAGE_CHILD_UPGRADE_2, PVP_PAGE_CHILD_UPGRADE_3}) {
        if (!FrameIsShown(PageChild(0, code)))
            continue;
        const Box b = box(code);
        if (++shown < 3)
            EXPECT_GE(b.pos.x, page.x / 2) << code;
        else
            EXPECT_LE(b.pos.y + b.size.y, items.pos.y) << code;
    }
    EXPECT_GE(shown, 2u);
}

// The window as the game view opens it, with the English texts a player
// reads set once the first layout stands (as decoded texts arrive): the
// agent chooser stays below the title bar, the headings above their
// lists and below the instruction, every tab shows its whole caption, and
// no two controls overlap.
TEST_F(PvpItemCreateTest, LayoutKeepsTitleHeadingsAndTabCaptionsWhole)
{
    struct Box
    {
        float left, bottom, right, top;
        bool Overlaps(const Box& o) const
        {
            return left < o.right - 0.5f && o.left < right - 0.5f && bottom < o.top - 0.5f &&
                   o.bottom < top - 0.5f;
        }
    };
    auto box = [](uint32_t frame) {
        FramePoint pos{}, size{};
        FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
        return Box{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    };
    auto english = [](uint32_t id) {
        const char* text = ContentEnglishText(id);
        EXPECT_TRUE(text) << id;
        std::u16string out(256, u'\0');
        out.resize(StrFromUtf8(out.data(), text ? text : "", unsigned(out.size())));
        return out;
    };
    auto disjoint = [&](const std::vector<uint32_t>& frames) {
        for (size_t i = 0; i < frames.size(); ++i)
            for (size_t j = i + 1; j < frames.size(); ++j)
                EXPECT_FALSE(box(frames[i]).Overlaps(box(frames[j])))
                    << FrameGetCode(frames[i]) << " and " << FrameGetCode(frames[j]);
    };

    Ready();
    Create();
    m_window = DialogShow(m_view, GM_DLG_PVP_ITEM_CREATE, 1);
    ASSERT_TRUE(m_window);
    Spec(OWN);
    const uint32_t pages = Child(PVP_CREATE_CHILD_PAGES);
    CtlPageSelect(pages, 0);
    Step();
    const uint32_t captions[PVP_ITEM_PAGES] = {54107, 54108, 50509, 54109,
                                               54110, 54111, 54112, 54113};
    std::vector<uint32_t> tabs;
    for (uint32_t c = FrameGetRelative(pages, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(pages, FRAME_REL_NEXT_SIBLING, c))
        if (int32_t(FrameGetCode(c)) < 0) {
            CtlBtnSetText(c, english(captions[~FrameGetCode(c)]).c_str());
            tabs.push_back(c);
        }
    ASSERT_EQ(tabs.size(), size_t(PVP_ITEM_PAGES));
    CtlTextSetText(PageChild(0, PVP_PAGE_CHILD_TEXT), english(50506).c_str());
    // A heading longer than its list is wide wraps: the list makes room.
    const uint32_t items = PageChild(0, PVP_PAGE_CHILD_ITEMS);
    const uint32_t heading = FrameGetChild(items, PVP_LIST_CHILD_TITLE);
    const std::u16string longHeading = english(394) + u" " + english(50506);
    CtlTextSetText(heading, longHeading.c_str());
    for (int i = 0; i < 3; ++i)
        Step();

    // The window's client area ends below the title bar.
    FramePoint size{};
    FrameGetGeometry(m_window, nullptr, &size, nullptr, nullptr);
    const FrameRect margins = FrameGetMargins(m_window);
    const float clientTop = size.y - margins.bottom - margins.top;
    const uint32_t agent = Child(PVP_CREATE_CHILD_AGENT);
    EXPECT_LE(box(agent).top, clientTop + 0.5f);
    unsigned dolls = 0;
    for (uint32_t c = FrameGetRelative(agent, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(agent, FRAME_REL_NEXT_SIBLING, c), ++dolls) {
        EXPECT_GE(box(c).bottom, -0.5f) << dolls;
        EXPECT_LE(box(c).top, box(agent).top - box(agent).bottom + 0.5f) << dolls;
    }
    EXPECT_GT(dolls, 0u);
    disjoint({agent, pages, Child(PVP_CREATE_CHILD_CREATE), Child(PVP_CREATE_CHILD_EQUIP)});
    disjoint({agent, pages, Child(PVP_CREATE_CHILD_CREATE), Child(PVP_CREATE_CHILD_NO_EQUIP)});

    // Every tab as wide as its caption asks, side by side, above the page.
    const Box pageBox = box(Page(0));
    for (uint32_t tab : tabs) {
        const Box b = box(tab);
        EXPECT_GE(b.right - b.left + 0.5f, FrameMeasure(tab, FramePoint{0, 0}).x)
            << ~FrameGetCode(tab);
        EXPECT_LE(b.right, box(pages).right - box(pages).left + 0.5f) << ~FrameGetCode(tab);
        // (over the page's rim by the two units that join the current tab
        // to its page)
        EXPECT_GE(b.bottom + 2.5f, pageBox.top) << ~FrameGetCode(tab);
    }
    disjoint(tabs);

    // The instruction whole at the top of the page; the lists and the dye
    // below it, apart; each list's heading its measured height, above its
    // entries.
    const uint32_t text = PageChild(0, PVP_PAGE_CHILD_TEXT);
    const Box textBox = box(text);
    EXPECT_GE(textBox.top - textBox.bottom + 0.5f,
              FrameMeasure(text, FramePoint{textBox.right - textBox.left, 100000}).y);
    std::vector<uint32_t> parts = {items, PageChild(0, PVP_PAGE_CHILD_DYE)};
    for (uint32_t code :
         {PVP_PAGE_CHILD_UPGRADE_1, PVP_PAGE_CHILD_UPGRADE_2, PVP_PAGE_CHILD_UPGRADE_3})
        if (FrameIsShown(PageChild(0, code)))
            parts.push_back(PageChild(0, code));
    EXPECT_GE(parts.size(), 4u);
    ASSERT_TRUE(FrameIsShown(parts[1]));
    for (uint32_t part : parts) {
        EXPECT_LE(box(part).top, textBox.bottom + 0.5f) << FrameGetCode(part);
        const uint32_t title = FrameGetChild(part, PVP_LIST_CHILD_TITLE);
        if (part == parts[1] || !FrameIsShown(title))
            continue;
        const Box t = box(title), view = box(FrameGetChild(part, PVP_LIST_CHILD_VIEW));
        EXPECT_GE(t.top - t.bottom + 0.5f,
                  FrameMeasure(title, FramePoint{t.right - t.left, 100000}).y)
            << FrameGetCode(part);
        EXPECT_LE(t.top, box(part).top - box(part).bottom + 0.5f) << FrameGetCode(part);
        EXPECT_LE(view.top, t.bottom + 0.5f) << FrameGetCode(part);
    }
    disjoint(parts);
}

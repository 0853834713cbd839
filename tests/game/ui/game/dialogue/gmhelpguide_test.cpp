// The help guide: its recent maps and skills, and the window's groups of
// links (skills not on the bar, at most ten; guild names once) and search.
#include "game/ui/game/dialogue/gmhelpguide.h"

#include "base/services/url.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliskillint.h"
#include "game/char/cli/charclitextint.h"
#include "game/char/charclitext.h"
#include "game/const/constskill.h"
#include "game/guild/guildcli.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/uiurl.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/ui/game/gmmsgtest.h"

class GmHelpGuideTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        Listen(HELP_GUIDE_UI_MAPS_CHANGED);
        Listen(HELP_GUIDE_UI_SKILLS_CHANGED);
        Listen(UI_MSG_OPEN_URL);
    }
    void TearDown() override
    {
        if (m_window)
            FrameDestroy(m_window);
        CharCliSkillBarReset();
        CharCliTextReset();
        CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->agent = 0;
        *GuildCliGetContext() = GuildCliContext();
        GmMsgTest::TearDown();
    }
    // The first skills of the table, by id.
    static std::vector<uint32_t> TableSkills(unsigned count)
    {
        std::vector<uint32_t> skills;
        for (uint32_t id = 1; id < 3433 && skills.size() < count; ++id)
            if (const ConstSkill* row = ConstSkillGet(id); row && row->name)
                skills.push_back(id);
        return skills;
    }
    void Open()
    {
        m_window = FrameCreate(m_listener, 0, 1, HelpGuideProc, nullptr, u"HelpGuide");
        ASSERT_TRUE(m_window);
        FrameSetRect(m_window, FramePoint{0, 0}, FramePoint{400, 600});
        Step();
    }
    uint32_t Group(uint32_t type)
    {
        const uint32_t content = CtlViewGetPage(FrameGetChild(m_window, HELP_GUIDE_CHILD_VIEW));
        const uint32_t list =
            FrameGetChild(content, type == HELP_GROUP_FIXED ? HELP_CONTENT_CHILD_FIXED
                                                            : HELP_CONTENT_CHILD_GROUPS);
        return CtlFrameListGetItemFrameId(list, type);
    }
    // The addresses of a group's shown entries, in order.
    std::vector<std::string> Links(uint32_t type)
    {
        std::vector<std::string> links;
        const uint32_t list = FrameGetChild(Group(type), HELP_GROUP_CHILD_ENTRIES);
        uint32_t code = 0;
        for (uint32_t item = CtlFrameListGetRelativeShownItem(list, CTLFRAMELIST_FIRST, 0, &code);
             item; item = CtlFrameListGetRelativeShownItem(list, CTLFRAMELIST_AFTER, code, &code)) {
            char url[UI_CTL_WEB_LINK_URL_CHARS];
            UiCtlWebLinkGetUrl(item, url, sizeof(url));
            links.push_back(url);
        }
        return links;
    }
    uint32_t m_window = 0;
};

TEST_F(GmHelpGuideTest, RecentMapsKeepFiveNewestFirstAndKindsApart)
{
    HelpGuideNoteMission(1, 0);
    HelpGuideNoteMission(1, 0); // the same again: nothing
    EXPECT_EQ(Heard(HELP_GUIDE_UI_MAPS_CHANGED), 1u);
    HelpGuideNoteMission(1, 1); // the game map of the same mission
    ASSERT_EQ(HelpGuideGetRecentMaps().size(), 2u);
    EXPECT_EQ(HelpGuideGetRecentMaps()[0].mapKind, 1u);
    for (uint32_t map = 2; map <= 5; ++map)
        HelpGuideNoteMission(map, 1);
    // Six different records: the oldest (map 1 as outpost) is gone.
    std::vector<uint32_t> order;
    for (const HelpGuideMap& m : HelpGuideGetRecentMaps())
        order.push_back(m.mapId * 2 + m.mapKind);
    EXPECT_EQ(order, (std::vector<uint32_t>{11, 9, 7, 5, 3}));
    // An older one entered again moves to the front.
    HelpGuideNoteMission(1, 1);
    EXPECT_EQ(HelpGuideGetRecentMaps().front().mapId, 1u);
    EXPECT_EQ(HelpGuideGetRecentMaps().size(), 5u);
    EXPECT_EQ(Heard(HELP_GUIDE_UI_MAPS_CHANGED), 7u);
    // Ids out of the tables are dropped.
    HelpGuideNoteMission(877, 0);
    HelpGuideNoteSkill(3433);
    EXPECT_EQ(Heard(HELP_GUIDE_UI_MAPS_CHANGED), 7u);
    EXPECT_TRUE(HelpGuideGetRecentSkills().empty());
    HelpGuideReset();
    EXPECT_TRUE(HelpGuideGetRecentMaps().empty());
}

TEST_F(GmHelpGuideTest, RecentSkillsShowTenNotOnTheBar)
{
    const std::vector<uint32_t> skills = TableSkills(20);
    ASSERT_EQ(skills.size(), 20u);
    for (uint32_t skill : skills)
        HelpGuideNoteSkill(skill);
    // 18 remembered: the first two are gone.
    ASSERT_EQ(HelpGuideGetRecentSkills().size(), 18u);
    EXPECT_EQ(HelpGuideGetRecentSkills().front(), skills[19]);
    // The newest and the fourth newest are on the character's bar.
    AddAgents();
    CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->agent = AGENT;
    struct
    {
        uint32_t id, agent, skillCount, skills[8], copyCount, copies[8], flag;
    } load = {0xd9, AGENT, 2, {skills[19], skills[16]}, 0, {}, 1};
    CharCliOnSkillBarLoad(&load, nullptr);
    uint32_t onBar = 0, copy = 0;
    CharCliSkillBarGetSlot(AGENT, 1, &onBar, &copy);
    ASSERT_EQ(onBar, skills[16]);
    Open();
    std::vector<std::string> expected;
    for (unsigned i = 18; expected.size() < 10; --i)
        if (i != 16)
            expected.push_back("Skill_" + std::to_string(skills[i]));
    const std::vector<std::string> links = Links(HELP_GROUP_RECENT_SKILLS);
    ASSERT_EQ(links.size(), 10u);
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_NE(links[i].find(expected[i]), std::string::npos) << links[i];
    // The bar's skills are in the character's group.
    EXPECT_EQ(Links(HELP_GROUP_CHARACTER).size(), 2u);
    // A skill met later refills the group.
    HelpGuideNoteSkill(skills[0]);
    EXPECT_NE(Links(HELP_GROUP_RECENT_SKILLS)[0].find("Skill_" + std::to_string(skills[0])),
              std::string::npos);
}

TEST_F(GmHelpGuideTest, AGuildNameIsListedOnceAndTheFixedPagesAlways)
{
    GuildCliContext* guild = GuildCliGetContext();
    guild->playerGuildId = 5;
    guild->guilds[5].name = u"Tallow Keepers";
    guild->guilds[6].name = u"Ash Wardens";
    EXPECT_EQ(HelpGuideGetGuildNames(),
              (std::vector<std::u16string>{u"Tallow Keepers", u"Ash Wardens"}));
    Open();
    const std::vector<std::string> links = Links(HELP_GROUP_GUILDS);
    ASSERT_EQ(links.size(), 2u);
    // Sorted by name, spaces as "_".
    EXPECT_NE(links[0].find("Ash_Wardens"), std::string::npos) << links[0];
    EXPECT_NE(links[1].find("Tallow_Keepers"), std::string::npos) << links[1];
    EXPECT_EQ(Links(HELP_GROUP_FIXED).size(), 5u);
    // Nothing remembered yet: the recent groups are hidden.
    const uint32_t groups = FrameGetChild(
        CtlViewGetPage(FrameGetChild(m_window, HELP_GUIDE_CHILD_VIEW)), HELP_CONTENT_CHILD_GROUPS);
    EXPECT_FALSE(CtlFrameListIsItemShown(groups, HELP_GROUP_RECENT_MAPS));
    EXPECT_TRUE(CtlFrameListIsItemShown(groups, HELP_GROUP_GUILDS));
    HelpGuideNoteMission(2, 1);
    EXPECT_TRUE(CtlFrameListIsItemShown(groups, HELP_GROUP_RECENT_MAPS));
}

// The current group links the map the player is on only while the
// character holds a named entry; the first entry to arrive brings it in.
TEST_F(GmHelpGuideTest, TheCurrentMapIsListedOnlyWithANamedEntry)
{
    Open();
    EXPECT_TRUE(Links(HELP_GROUP_CURRENT).empty());
    CharCliPlay("send 0xba 7 0 \"\\u0108\\u0107Find the well\\u0001\"\n");
    Step();
    const std::vector<std::string> links = Links(HELP_GROUP_CURRENT);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_NE(links[0].find("Ref:Mission_1"), std::string::npos) << links[0];
}

TEST_F(GmHelpGuideTest, TheSearchOpensTheSitesSearchOrTheSiteItself)
{
    char site[256];
    UrlGet(HELP_GUIDE_URL_SITE, "", sizeof(site), site);
    EXPECT_EQ(HelpGuideGetSearchUrl(u""), site);
    const std::string search = HelpGuideGetSearchUrl(u"fire storm&co");
    EXPECT_NE(search.find("?search=fire+storm%26co"), std::string::npos) << search;
    // The button with an empty box opens a page.
    Open();
    CtlBtnClick(FrameGetChild(m_window, HELP_GUIDE_CHILD_SEARCH));
    EXPECT_EQ(Heard(UI_MSG_OPEN_URL), 1u);
    // Map entries name their kind; a kind the table lacks shows string 3.
    EXPECT_EQ(HelpGuideGetMapTypeText(0, 1), 70143u);
    EXPECT_EQ(HelpGuideGetMapTypeText(0, 0), 70144u);
    EXPECT_EQ(HelpGuideGetMapTypeText(2, 0), 3u);
    EXPECT_EQ(HelpGuideGetMapTypeText(99, 1), 3u);
}

TEST_F(GmHelpGuideTest, ACollapsedGroupStaysCollapsedWhileAnyGuideIsOpen)
{
    Open();
    const uint32_t first = m_window;
    const uint32_t header = FrameGetChild(Group(HELP_GROUP_CHARACTER), HELP_GROUP_CHILD_HEADER);
    ASSERT_TRUE(header);
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0, 0); // collapsed
    EXPECT_FALSE(
        FrameIsShown(FrameGetChild(Group(HELP_GROUP_CHARACTER), HELP_GROUP_CHILD_ENTRIES)));
    Open(); // a second guide
    EXPECT_FALSE(
        FrameIsShown(FrameGetChild(Group(HELP_GROUP_CHARACTER), HELP_GROUP_CHILD_ENTRIES)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Group(HELP_GROUP_GUILDS), HELP_GROUP_CHILD_ENTRIES)));
    FrameDestroy(first);
    FrameDestroy(m_window);
    Step();
    // With the last group gone, a new guide starts expanded.
    Open();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Group(HELP_GROUP_CHARACTER), HELP_GROUP_CHILD_ENTRIES)));
}

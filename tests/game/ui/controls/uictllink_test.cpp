// Links and dividers: the pages the links open, the guild name's encoding,
// the tooltip text, the group header's toggling and the divider's looks.
#include "game/ui/controls/uictllink.h"

#include "base/services/url.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "game/const/constmission.h"
#include "game/ui/uiservices.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictltest.h"

#include <string>
#include <vector>

using UiCtlTest::ArtName;
using UiCtlTest::ArtOf;

namespace {

// Pages asked for, in order of arrival. The list is static and outlives each fixture, so SetUp
// must clear it or a test would count the openings of the one before.
std::vector<std::string> s_linkOpened;

// Stands in for the UI root's browser connection.
int32_t LinkTestOpenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == UI_MSG_OPEN_URL) {
        const auto* rec = static_cast<const UiOpenUrlRec*>(msg);
        // A nonzero urlId wins and is kept as text, so id 8 becomes "id 8". With id 0 the record
        // must carry an address in url, which is copied here and no longer depends on the message.
        s_linkOpened.push_back(rec->urlId ? "id " + std::to_string(rec->urlId) : rec->url);
        return 0;
    }
    return CtlTest::ParentProc(hdr, msg, out);
}

// Builds the expected address through UrlGet, so the tests don't spell out the wiki's host.
// Callers pass the page name already in its encoded spelling.
std::string LinkWiki(const char* page)
{
    char url[UI_CTL_WEB_LINK_URL_CHARS];
    UrlGet(URL_ID_WIKI, page, sizeof(url), url);
    return url;
}

class UiCtlLinkTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        UrlSetLanguage(0); // as start-up sets it
        s_linkOpened.clear();
        // The parent must exist before it can be registered for UI_MSG_OPEN_URL. Its procedure is
        // the opener, which is how clicks on the links below it end up in s_linkOpened.
        m_parent = Make(0, LinkTestOpenerProc, 0, 0, 0, 1024, 768);
        FrameRegisterMessage(m_parent, UI_MSG_OPEN_URL);
    }
    // Asks the control for its address without a click, so nothing is added to s_linkOpened.
    // PagesOfEachLinkType relies on this: after many queries it still expects a single opening.
    std::string UrlOf(uint32_t link)
    {
        char url[UI_CTL_WEB_LINK_URL_CHARS];
        UiCtlWebLinkGetUrl(link, url, sizeof(url));
        return url;
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(UiCtlLinkTest, AWebLinkNeverSetOpensTheHomePage)
{
    const uint32_t link = Make(m_parent, UiCtlWebLinkProc, 0, 10, 10, 200, 20);
    Step();
    const uint32_t text = FrameGetChild(link, 0);
    ASSERT_NE(text, 0u);
    EXPECT_TRUE(FrameHasTooltip(text));
    // The click goes to the link's first child, the text button, not to the link frame itself.
    CtlTextBtnClick(text);
    char home[UI_CTL_WEB_LINK_URL_CHARS];
    UrlGet(URL_ID_PRODUCT_HOME, "", sizeof(home), home);
    ASSERT_EQ(s_linkOpened.size(), 1u);
    // The entry is a plain address rather than "id N", so the link sent the home page with urlId
    // 0.
    EXPECT_EQ(s_linkOpened[0], home);
    const uint32_t available = FrameAsk<uint32_t>(link, UI_CTL_WEB_LINK_MSG_GET_AVAILABLE);
    EXPECT_EQ(available, 1u);
}

TEST_F(UiCtlLinkTest, PagesOfEachLinkType)
{
    // A mission of each map type the page depends on.
    const auto table = ConstMissionGetClientTable();
    // Zero doubles as "not found yet", so index 0 can't be chosen: a match there is overwritten by
    // the next one. With map types 2, 2, 5 the loop ends with explorable 1 and mission 2. The
    // asserts below stop the test if either kind is absent.
    uint32_t explorable = 0, mission = 0;
    for (uint32_t i = 0; i < table.count; ++i) {
        if (!explorable && table[i].mapType == 2)
            explorable = i;
        if (!mission && table[i].mapType != 2)
            mission = i;
    }
    ASSERT_NE(explorable, 0u);
    ASSERT_NE(mission, 0u);

    const uint32_t link = Make(m_parent, UiCtlWebLinkProc, 0, 10, 10, 200, 20);
    // The quest number travels in the pointer argument itself and isn't an address to read. The
    // guild message below passes a real string pointer. Each setter replaces the page set before
    // it on the same link.
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_QUEST, reinterpret_cast<void*>(12), nullptr);
    EXPECT_EQ(UrlOf(link), LinkWiki("Ref:Quest_12"));
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_GUILD, const_cast<char16_t*>(u"Iron Wolves"),
                     nullptr);
    EXPECT_EQ(UrlOf(link), LinkWiki("Guild:Iron_Wolves"));
    // Spaces become underscores, while the ampersand and the accented letter are percent-encoded.
    // U+00E9 is the two UTF-8 bytes C3 A9, hence %C3%A9.
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_GUILD,
                     const_cast<char16_t*>(u"Rat & Crow \u00e9"), nullptr);
    EXPECT_EQ(UrlOf(link), LinkWiki("Guild:Rat_%26_Crow_%C3%A9"));
    UiCtlWebLinkMap map{explorable, 0};
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_MAP, &map, nullptr);
    EXPECT_EQ(UrlOf(link), LinkWiki(("Ref:Outpost_" + std::to_string(explorable)).c_str()));
    // With the flag at 0 the same map gave the outpost page; at 1 it gives the explorable page.
    map.mapFlag = 1;
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_MAP, &map, nullptr);
    EXPECT_EQ(UrlOf(link), LinkWiki(("Ref:Explorable_" + std::to_string(explorable)).c_str()));
    // The flag stays 1 here, so it is the map type that turns the page from Explorable into
    // Mission.
    map.missionId = mission;
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_MAP, &map, nullptr);
    EXPECT_EQ(UrlOf(link), LinkWiki(("Ref:Mission_" + std::to_string(mission)).c_str()));
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_SKILL, reinterpret_cast<void*>(3432), nullptr);
    EXPECT_EQ(UrlOf(link), LinkWiki("Ref:Skill_3432"));
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_PROFESSION, reinterpret_cast<void*>(10),
                     nullptr);
    EXPECT_EQ(UrlOf(link), LinkWiki("Ref:Skills_for_profession_10"));
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_URL, reinterpret_cast<void*>(20), nullptr);
    EXPECT_EQ(UrlOf(link), LinkWiki(""));

    CtlTextBtnClick(FrameGetChild(link, 0));
    ASSERT_EQ(s_linkOpened.size(), 1u);
    EXPECT_EQ(s_linkOpened[0], LinkWiki(""));
}

TEST(UiCtlLinkTip, TheTipShowsTheAddressWithoutItsPlainSchemeAndOnlyTheWikisHost)
{
    const struct
    {
        const char* url;
        const char16_t* shown;
    } cases[] = {
        {"http://wiki.example.com/Ref:Quest_1", u"wiki.example.com"},
        {"HTTP://www.example.com/news/4", u"www.example.com/news/4"},
        {"https://www.example.com/news/4", u"https://www.example.com/news/4"},
        // The encrypted scheme stays, and the host after it is shown whole.
        {"https://wiki.example.com/Guild:Iron_Wolves", u"https://wiki.example.com"},
        {"http://wiki.example.com", u"wiki.example.com"},
    };
    for (const auto& c : cases) {
        char16_t text[UI_CTL_WEB_LINK_URL_CHARS];
        // The capacity counts characters, not bytes; sizeof(text) would claim twice the room the
        // array has.
        UiCtlWebLinkGetTipText(c.url, text, UI_CTL_WEB_LINK_URL_CHARS);
        EXPECT_EQ(std::u16string(text), std::u16string(c.shown)) << c.url;
    }
}

TEST_F(UiCtlLinkTest, UrlLinkOpensItsFixedPage)
{
    // The creation parameter picks the page: 12 opens id 8, and 25, set later by message, opens id
    // 51. The opener receives the id, not an address.
    const uint32_t link = Make(m_parent, UiCtlUrlProc, 0, 10, 10, 200, 20, 0,
                               reinterpret_cast<void*>(uintptr_t(12)));
    Step();
    // Here the control itself takes the click, unlike the web link, whose child is clicked.
    CtlTextBtnClick(link);
    FrameSendMessage(link, UI_CTL_URL_MSG_SET_LINK, reinterpret_cast<void*>(uintptr_t(25)),
                     nullptr);
    CtlTextBtnClick(link);
    EXPECT_EQ(s_linkOpened, (std::vector<std::string>{"id 8", "id 51"}));
}

TEST_F(UiCtlLinkTest, ClickingTheNameTogglesTheGroup)
{
    const uint32_t header = Make(m_parent, UiCtlGroupHeaderProc, 0, 10, 10, 200, 20, 0,
                                 const_cast<char16_t*>(u"Group"));
    Step();
    const uint32_t check = FrameGetChild(header, UI_CTL_GROUP_HEADER_CHECK_OPEN);
    const uint32_t name = FrameGetChild(header, UI_CTL_GROUP_HEADER_TXT_NAME);
    ASSERT_NE(check, 0u);
    ASSERT_NE(name, 0u);
    uint32_t open = FrameAsk<uint32_t>(header, UI_CTL_GROUP_HEADER_MSG_GET_OPEN, 7);
    EXPECT_EQ(open, 0u);

    CtlTextBtnClick(name);
    open = FrameAsk<uint32_t>(header, UI_CTL_GROUP_HEADER_MSG_GET_OPEN, open);
    EXPECT_EQ(open, 1u);
    CtlTextBtnClick(name);
    // Notices from other controls may be in the shared list too, so it is filtered by sender and
    // kind. The parameter carries the new state, giving 1 then 0 for the two clicks. The values
    // are gathered before SET_OPEN below, so they cover the clicks alone.
    std::vector<uintptr_t> values;
    for (const CtlTest::Notice& n : CtlTest::g_notices)
        if (n.childId == header && n.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            values.push_back(n.param);
    EXPECT_EQ(values, (std::vector<uintptr_t>{1, 0}));

    // The group is closed again after the second click, so setting 1 is a real change that the
    // check box must follow.
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(1),
                     nullptr);
    EXPECT_TRUE(CtlBtnGetChecked(check));

    // A fixed header still has both children, but the check box is hidden and the name disabled,
    // which leaves the user nothing to toggle.
    const uint32_t fixed = Make(m_parent, UiCtlGroupHeaderProc, UI_CTL_GROUP_HEADER_STYLE_FIXED,
                                10, 40, 200, 20, 1, const_cast<char16_t*>(u"Fixed"));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(fixed, UI_CTL_GROUP_HEADER_CHECK_OPEN)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(fixed, UI_CTL_GROUP_HEADER_TXT_NAME)));
}

// Both read their text button back whole, the header's name in place of
// whatever the array held before.
TEST_F(UiCtlLinkTest, LinksAndHeadersReadBackTheTextTheyShow)
{
    const uint32_t link = Make(m_parent, UiCtlWebLinkProc, 0, 10, 10, 200, 20);
    const uint32_t header = Make(m_parent, UiCtlGroupHeaderProc, 0, 10, 40, 200, 20, 1,
                                 const_cast<char16_t*>(u"Group name"));
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_TEXT, const_cast<char16_t*>(u"Wiki page"),
                     nullptr);
    Step();
    TArray<char16_t> text{8};
    // Five letters and the terminator. If the link appended instead of replacing, the count below
    // would be 16 rather than 10, which is nine letters plus the terminator.
    text.Append(u"stale", 6);
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_GET_TEXT, nullptr, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Wiki page");
    EXPECT_EQ(text.Count(), 10u);
    // The array still holds the link's text, so appending would give 21 rather than 11.
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_GET_NAME, nullptr, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Group name");
    EXPECT_EQ(text.Count(), 11u);
}

TEST_F(UiCtlLinkTest, DividerLooks)
{
    const float u = FrameGetPixelUnit();
    // Expected sizes are in multiples of the pixel unit, so they hold at whatever scale is in
    // force. The measured size leaves out the margins: a plain divider measures one unit high
    // although its margins add seven more. The vertical style swaps the axes, and the wide one has
    // no margins but is 12 units high.
    const struct
    {
        uint32_t styles;
        uint32_t art;
        FrameRect border;
        FramePoint measured;
    } cases[] = {
        {0, 143760, {0, 3 * u, 0, 4 * u}, {0, u}},
        {UI_CTL_DIVIDER_STYLE_ALT, 329728, {0, 3 * u, 0, 4 * u}, {0, u}},
        {UI_CTL_DIVIDER_STYLE_VERTICAL, 143760, {3 * u, 0, 3 * u, 0}, {u, 0}},
        {UI_CTL_DIVIDER_STYLE_WIDE, 294789, {0, 0, 0, 0}, {0, 12 * u}},
    };
    for (const auto& c : cases) {
        const uint32_t divider = Make(m_parent, UiCtlDividerProc, c.styles, 10, 10, 200, 40);
        Step();
        const std::vector<HGrModel> models = Layer(divider, 0);
        ASSERT_EQ(models.size(), 1u) << c.styles;
        EXPECT_EQ(ArtOf(models[0]), ArtName(c.art));
        const FrameRect m = FrameGetMargins(divider);
        EXPECT_EQ(m.left, c.border.left);
        EXPECT_EQ(m.bottom, c.border.bottom);
        EXPECT_EQ(m.right, c.border.right);
        EXPECT_EQ(m.top, c.border.top);
        FrameMeasureRec rec{100, 100, nullptr};
        FramePoint size{};
        // The measured size comes back through this pointer, so it must be set before the call.
        rec.size = &size;
        // The procedure is called directly, so the header is filled by hand and must repeat the
        // styles the frame was made with.
        const FrameMsgHdr hdr{divider, FRAME_MSG_MEASURE, nullptr, c.styles, 0, 0};
        UiCtlDividerProc(&hdr, &rec, nullptr);
        EXPECT_EQ(size.x, c.measured.x);
        EXPECT_EQ(size.y, c.measured.y);
        FrameDestroy(divider);
    }
}

namespace {

// Counts Destroy calls outside the object, because the object is gone once it has been destroyed.
unsigned s_tipTextDestroyed;

class CLinkTestTipText final : public IUiTipText
{
  public:
    void Destroy(uint32_t flags) override
    {
        EXPECT_EQ(flags, 1u);
        ++s_tipTextDestroyed;
        // Matches the new in LinkTestTipFactory. No member may be touched after this line.
        delete this;
    }
    const char16_t* GetCodedText() override { return u"Factory text"; }
};

// Receives the two words of the UiTipFactoryRec in order and hands ownership of a new object to
// the caller, which must end it through Destroy.
IUiTipText* LinkTestTipFactory(uintptr_t word0, uintptr_t word1)
{
    EXPECT_EQ(word0, 5u);
    EXPECT_EQ(word1, 6u);
    return new CLinkTestTipText;
}

} // namespace

TEST_F(UiCtlLinkTest, TipProceduresShowTheirTextInATipFrame)
{
    UiTipFactoryRec rec{LinkTestTipFactory, {5, 6}};
    s_tipTextDestroyed = 0;
    const uint32_t factory = Make(m_parent, UiTipFactoryProc, 0, 10, 10, 200, 40, 0, &rec);
    // The text object lives as long as the tip.
    EXPECT_EQ(s_tipTextDestroyed, 0u);
    // Both frames are created with other procedures, yet each must carry the tip's class as well.
    EXPECT_TRUE(FrameHasClass(factory, UiCtlTipProc));
    const uint32_t plain = Make(m_parent, UiTipTextProc, 0, 10, 60, 200, 40, 1,
                                const_cast<char16_t*>(u"Plain text"));
    EXPECT_TRUE(FrameHasClass(plain, UiCtlTipProc));
    Step();
    Step();
    TArray<char16_t> text;
    CtlTextGetText(factory, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Factory text");
    CtlTextGetText(plain, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"Plain text");
    // Destroying the frame must release the text object exactly once.
    FrameDestroy(factory);
    EXPECT_EQ(s_tipTextDestroyed, 1u);
}

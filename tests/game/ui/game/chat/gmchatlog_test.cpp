// A chat line's text prepared for the mark-up text: the other player's text
// filtered as written, then quoted run by run, template codes as links.
#include "game/ui/game/chat/gmchatlog.h"

#include "game/account/accountcli.h"
#include "game/account/accountcode.h"
#include "engine/controls/ctltextml.h"
#include "tests/game/chat/chattest.h"

namespace {

std::u16string GmchatlogTestQuoted(const std::u16string& run)
{
    std::u16string out = u"<quote=";
    for (char c : std::to_string(run.size()))
        out.push_back(char16_t(c));
    return out + u">" + run;
}

std::u16string GmchatlogTestAscii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

class GmChatLogTextTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        AccountTemplateDataSkill data{};
        data.profPrimary = 1;
        TArray<char16_t> code;
        AccountCliTemplateSkillToCode(data, &code);
        m_code.assign(code.Ptr());
    }
    void TearDown() override { m_env.TearDown(); }
    CChatTestEnv m_env;
    std::u16string m_code;
};

} // namespace

TEST_F(GmChatLogTextTest, TheExampleLineComesOutExactly)
{
    ASSERT_FALSE(m_code.empty());
    std::u16string text = u"Ada: <quote>look[Axe;" + m_code + u"]here";
    const char16_t* disclaimers[2] = {u"Skills: ", u"Gear: "};
    std::vector<ChatLineTemplateLink> links;
    ASSERT_TRUE(ChatLinePrepareText(&text, 0, 0, 0xffe0e0e0, disclaimers, &links));
    const std::u16string expected =
        u"Ada: " + GmchatlogTestQuoted(u"look") + u"<a=2 color=@Quest>[Skills: </a>" +
        GmchatlogTestAscii("<a=2 color=" + std::to_string(0xffe0e0e0u) + ">") +
        GmchatlogTestQuoted(u"Axe") + u"</a><a=2 color=@Quest>]</a>" + GmchatlogTestQuoted(u"here");
    EXPECT_EQ(text, expected);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].linkId, 2u);
    EXPECT_EQ(links[0].code, m_code);
    EXPECT_EQ(links[0].name, u"Axe");
    EXPECT_EQ(links[0].templateType, ACCOUNT_TEMPLATE_TYPE_SKILL);
}

TEST_F(GmChatLogTextTest, PlayerTextNeverOpensATagAndIsFilteredFirst)
{
    const char16_t* disclaimers[2] = {nullptr, nullptr};
    std::vector<ChatLineTemplateLink> links;
    const struct
    {
        int32_t channel;
        std::u16string in, out;
    } cases[] = {
        // Tags the player typed stay text.
        {0, u"Bo: <quote><b>hi</quote>", u"Bo: " + GmchatlogTestQuoted(u"<b>hi</quote>")},
        // No links in channels 3 and 12; a malformed link ends the scan.
        {3, u"<quote>x[A;" + m_code + u"]", GmchatlogTestQuoted(u"x[A;" + m_code + u"]")},
        {0, u"<quote>[;" + m_code + u"]", GmchatlogTestQuoted(u"[;" + m_code + u"]")},
        {0, u"<quote>[A;" + std::u16string(300, u'a') + u"]",
         GmchatlogTestQuoted(u"[A;" + std::u16string(300, u'a') + u"]")},
        // Team chat is cut at its paragraph tags.
        {11, u"<quote>one<p>two", GmchatlogTestQuoted(u"one") + GmchatlogTestQuoted(u"two")},
        // Text without a quote is the program's own.
        {0, u"<c=#ff0000>Notice</c>", u"<c=#ff0000>Notice</c>"},
    };
    for (const auto& c : cases) {
        std::u16string text = c.in;
        EXPECT_TRUE(ChatLinePrepareText(&text, c.channel, 0, 0, disclaimers, &links));
        EXPECT_EQ(text, c.out);
    }
    // The player's filter words hit the player's words, never the tags
    // written around them: "quote" censored anywhere leaves the mark-up
    // whole.
    m_env.WriteUtf16("ChatFilter.ini",
                     u"[ChatFilter]\r\nquote=Censor,Anywhere\r\nspam=Suppress\r\n", 1000000);
    TimeAdvance(CHAT_FILTER_CHECK_MS);
    std::u16string text = u"Bo: <quote>a quote";
    EXPECT_TRUE(ChatLinePrepareText(&text, 0, 0, 0, disclaimers, &links));
    EXPECT_EQ(text, u"Bo: " + GmchatlogTestQuoted(u"a -----"));
    // A suppressed text leaves the line empty.
    text = u"Bo: <quote>buy spam";
    EXPECT_FALSE(ChatLinePrepareText(&text, 0, 0, 0, disclaimers, &links));
}

namespace {

unsigned GmchatlogTestCollect(const CtlTextMl::MarkupStyle&, const FrameRect&, FramePoint* lineOffset,
                              FrameRect*, const char16_t* text, unsigned count, void* param)
{
    static_cast<std::u16string*>(param)->append(text, count);
    lineOffset->x += float(count);
    return count;
}

// The plain text the mark-up parser lays out of a prepared line.
std::u16string GmchatlogTestLaidOut(const std::u16string& prepared)
{
    std::u16string runs;
    const FrameRect rect{0, -1e6f, 1e6f, 0};
    CtlTextMl::Markup(CtlTextMl::MarkupDefaultStyle(), 16, rect, nullptr, prepared.c_str(), nullptr,
                      0, nullptr, GmchatlogTestCollect, &runs);
    return runs;
}

} // namespace

TEST_F(GmChatLogTextTest, TheMarkupParserShowsEveryCharacterThePlayerTyped)
{
    // Texts built of tag characters, digits, link marks and a character
    // outside the basic plane (two UTF-16 units), in channels without links.
    const char16_t alphabet[] = u"<>/=quote pac[];@#09\u00e9\U0001F600";
    const size_t letters = std::char_traits<char16_t>::length(alphabet);
    uint32_t seed = 12345;
    const char16_t* disclaimers[2] = {nullptr, nullptr};
    std::vector<ChatLineTemplateLink> links;
    // Unquoted, the parser takes a typed tag for mark-up.
    ASSERT_EQ(GmchatlogTestLaidOut(u"a<b>c</quote>d"), u"acd");
    for (int round = 0; round < 2000; ++round) {
        std::u16string player;
        const unsigned length = 1 + (seed >> 8) % 40;
        for (unsigned i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            player.push_back(alphabet[(seed >> 16) % letters]);
        }
        // A lone surrogate half is fine for the parser: it counts units.
        std::u16string text = u"Bo: <quote>" + player;
        const int32_t channel = (round % 2) ? 3 : 12;
        ASSERT_TRUE(ChatLinePrepareText(&text, channel, 0, 0, disclaimers, &links));
        EXPECT_TRUE(links.empty());
        EXPECT_EQ(GmchatlogTestLaidOut(text), u"Bo: " + player) << round;
    }
}

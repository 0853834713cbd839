// The chat log window over the chat ring: history restored as old lines,
// new lines as they reach the ring, the 513th line reusing the oldest item,
// channel filters, fading and the expanded state, and a player's line
// prepared for the mark-up text as the decoder delivers it.
#include "game/ui/game/chat/gmchatlog.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "game/account/accountcli.h"
#include "game/account/accountcode.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osansi.h"
#include "game/chat/ctfilter.h"
#include "game/chat/ctchatlog.h"
#include "game/ui/dialog/dlgoptgeneral.h"
#include "game/ui/game/chat/gmchat.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/game/ui/uitest.h"
#include "game/pref/pref.h"

#include <cstdio>
#include <map>

namespace {

// A decoder that answers from a table (unknown texts decode as "?"), when
// the test asks it to.
struct GmchatlogframeAsk
{
    std::u16string coded;
    FrameTextResultFunc func;
    void* param;
};
std::vector<GmchatlogframeAsk> s_gmchatlogframeAsked;
std::map<std::u16string, std::u16string> s_gmchatlogframeTexts;

void GmchatlogframeDecode(const char16_t* coded, FrameTextResultFunc func, void* param)
{
    s_gmchatlogframeAsked.push_back({coded, func, param});
}

void GmchatlogframeCancel(FrameTextResultFunc func, void* param)
{
    std::erase_if(s_gmchatlogframeAsked, [&](const GmchatlogframeAsk& ask) {
        return ask.func == func && ask.param == param;
    });
}

void GmchatlogframeAnswer()
{
    const std::vector<GmchatlogframeAsk> asked = std::move(s_gmchatlogframeAsked);
    s_gmchatlogframeAsked.clear();
    for (const GmchatlogframeAsk& ask : asked) {
        const auto found = s_gmchatlogframeTexts.find(ask.coded);
        ask.func(ask.param, found == s_gmchatlogframeTexts.end() ? u"?" : found->second.c_str());
    }
}

// The coded text of a line's own text n (string 5 with a literal).
std::u16string GmchatlogframeLine(const std::u16string& text)
{
    return TextEncode(5, TEXT_PARAM_LITERAL_1, text.c_str(), TEXT_PARAM_END);
}

// The program log's lines about the chat log's new lines.
std::vector<std::u16string> s_gmchatlogframeLogged;

void GmchatlogframeLogSink(int, const char16_t* text)
{
    const std::u16string line(text);
    if (line.find(u"Chat log: ") != std::u16string::npos)
        s_gmchatlogframeLogged.push_back(line);
}

// The log's parent and a listener: the names it passes on, the template
// codes asked for.
std::vector<std::u16string> s_gmchatlogframeNames;
std::vector<std::u16string> s_gmchatlogframeCodes;

int32_t GmchatlogframeParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == CTLBTN_NOTIFY_CLICKED && rec->param)
            s_gmchatlogframeNames.push_back(reinterpret_cast<const char16_t*>(rec->param));
        return 0;
    }
    if (hdr->msgId == CHAT_UI_MSG_TEMPLATE_CODE_OPEN) {
        const auto* rec = static_cast<const ChatTemplateCodeRec*>(msg);
        s_gmchatlogframeCodes.push_back(std::u16string(rec->code) + u"|" + rec->name);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class GmChatLogFrameTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        s_gmchatlogframeAsked.clear();
        s_gmchatlogframeTexts.clear();
        FrameSetTextDecoder(GmchatlogframeDecode, GmchatlogframeCancel);
        ChatLogCreate();
    }

    void TearDown() override
    {
        if (m_parent)
            FrameDestroy(m_parent);
        Step();
        ChatLogDestroy();
        FrameSetTextDecoder(nullptr, nullptr);
        UiTest::TearDown();
    }

    void Create()
    {
        s_gmchatlogframeNames.clear();
        s_gmchatlogframeCodes.clear();
        m_parent = FrameCreate(0, 0, 12, GmchatlogframeParentProc, nullptr, u"Chat");
        FrameSetRect(m_parent, FramePoint{0, 0}, FramePoint{400, 200});
        FrameRegisterMessage(m_parent, CHAT_UI_MSG_TEMPLATE_CODE_OPEN);
        m_log = FrameCreate(m_parent, 0, GM_CHAT_CHILD_LOG, ChatLogProc, nullptr, u"Log");
        FrameSetRect(m_log, FramePoint{8, 8}, FramePoint{360, 120});
        Settle();
    }

    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            Step();
            GmchatlogframeAnswer();
        }
        Step();
    }

    // Adds a line to the ring as the UI root does; its decoded text is
    // `decoded` (time stamps off).
    void Add(const std::u16string& decoded, int32_t channel = 0)
    {
        const std::u16string coded = GmchatlogframeLine(decoded);
        s_gmchatlogframeTexts[ChatLineComposeText(coded.c_str(), channel, 0, false)] = decoded;
        ChatLogAdd(coded.c_str(), channel);
    }

    uint32_t List() { return CtlViewGetPage(FrameGetChild(m_log, CHAT_LOG_CHILD_VIEW)); }

    std::vector<uint32_t> Items()
    {
        std::vector<uint32_t> items;
        for (uint32_t item = FrameGetRelative(List(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_NEXT_SIBLING, item))
            items.push_back(item);
        return items;
    }

    std::u16string Shown(uint32_t item)
    {
        TArray<char16_t> text;
        CtlTextMlGetText(FrameGetChild(item, 0), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    uint32_t m_log = 0;
    uint32_t m_parent = 0;
};

TEST_F(GmChatLogFrameTest, HistoryComesBackOldAndNewLinesFollowTheRing)
{
    Add(u"before");
    Create();
    std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), 1u);
    // A restored line is transparent and hidden until the box is expanded.
    EXPECT_FALSE(FrameIsShown(items[0]));
    EXPECT_EQ(FrameSendMessage(items[0], CHAT_LINE_MSG_IS_OLD, nullptr, nullptr), 1);

    Add(u"after", 3);
    Settle();
    items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(FrameIsShown(items[1]));
    EXPECT_EQ(FrameGetUserData(items[1]), 3u);
    EXPECT_EQ(Shown(items[1]), u"after");
    EXPECT_EQ(FrameSendMessage(items[1], CHAT_LINE_MSG_IS_OLD, nullptr, nullptr), 0);

    // Expanded, every line shows at full opacity.
    FrameSendMessage(m_log, GM_CHAT_LOG_MSG_INTERACTIVE, reinterpret_cast<void*>(uintptr_t(1)),
                     nullptr);
    EXPECT_TRUE(FrameIsShown(items[0]));
    EXPECT_EQ(FrameGetOpacity(items[0]), 1.0f);
    FrameSendMessage(m_log, GM_CHAT_LOG_MSG_INTERACTIVE, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(items[0]));

    // After its display time the new line is old and fades out.
    Step(CHAT_LOG_LINE_SECONDS + 0.1f);
    EXPECT_EQ(FrameSendMessage(items[1], CHAT_LINE_MSG_IS_OLD, nullptr, nullptr), 1);
    Step(CHAT_LOG_FADE_SECONDS + 0.1f);
    Step();
    EXPECT_EQ(FrameGetOpacity(items[1]), 0.0f);
}

TEST_F(GmChatLogFrameTest, TheLineAfterAFullLogReusesTheOldestItem)
{
    Create();
    for (unsigned i = 0; i < CHAT_LOG_ITEMS; ++i)
        ChatLogAdd(GmchatlogframeLine(u"line").c_str(), 0);
    std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), CHAT_LOG_ITEMS);
    const uint32_t oldest = items.front();
    EXPECT_EQ(FrameGetCode(oldest), 0u);
    Add(u"the 513th", 9);
    Settle();
    items = Items();
    ASSERT_EQ(items.size(), CHAT_LOG_ITEMS);
    EXPECT_EQ(items.back(), oldest);
    EXPECT_EQ(FrameGetCode(items.front()), 1u);
    EXPECT_EQ(FrameGetUserData(oldest), 9u);
    EXPECT_EQ(Shown(oldest), u"the 513th");
}

TEST_F(GmChatLogFrameTest, AHiddenChannelIsKeptAndShowsWhenLetThrough)
{
    Create();
    const unsigned flag = ChatGetChannelPref(9);
    PrefSetFlag(flag, 1);
    Add(u"guild news", 9);
    Settle();
    const uint32_t item = Items().at(0);
    EXPECT_FALSE(FrameIsShown(item));
    PrefSetFlag(flag, 0);
    const uint32_t rec[2] = {flag, 0};
    FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, const_cast<uint32_t*>(rec), nullptr);
    EXPECT_TRUE(FrameIsShown(item));
}

TEST_F(GmChatLogFrameTest, APlayersTextIsQuotedAndAnEmptyOneHides)
{
    Create();
    Add(u"<a=1>Bo</a>: <quote><b>bold?");
    Add(u"<a=1>Bo</a>: <quote>");
    Settle();
    const std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), 2u);
    // The player's tag is text, not mark-up.
    EXPECT_EQ(Shown(items[0]), u"<a=1>Bo</a>: <quote=8><b>bold?");
    EXPECT_TRUE(FrameIsShown(items[0]));
    EXPECT_FALSE(FrameIsShown(items[1]));
    EXPECT_EQ(FrameSendMessage(items[1], CHAT_LINE_MSG_HAS_TEXT, nullptr, nullptr), 0);
}

TEST_F(GmChatLogFrameTest, TheSendersNameWhispersAndATemplateLinkOpensItsCode)
{
    AccountTemplateDataSkill data{};
    data.profPrimary = 1;
    TArray<char16_t> code;
    AccountCliTemplateSkillToCode(data, &code);
    const std::u16string text = std::u16string(u"<a=1>Bo Reed</a>: <quote>try [Axe;") +
                                code.Ptr() + u"] now";
    Create();
    Add(text);
    Settle();
    const uint32_t shown = FrameGetChild(Items().at(0), 0);
    FrameNotifyParent(shown, CTLTEXTML_NOTIFY_CLICKED, CHAT_LINE_SENDER_LINK, 0);
    ASSERT_EQ(s_gmchatlogframeNames.size(), 1u);
    EXPECT_EQ(s_gmchatlogframeNames[0], u"Bo Reed");
    FrameNotifyParent(shown, CTLTEXTML_NOTIFY_CLICKED, CHAT_LINE_FIRST_TEMPLATE_LINK, 0);
    ASSERT_EQ(s_gmchatlogframeCodes.size(), 1u);
    EXPECT_EQ(s_gmchatlogframeCodes[0], std::u16string(code.Ptr()) + u"|Axe");

    // A player's literal name stands quoted in its link (a whisper's
    // sender): the name clicked is the one shown, tags and all.
    Add(u"<a=1><quote=11>Eve<b>Z</b></a> whispers: <quote>hi");
    Settle();
    FrameNotifyParent(FrameGetChild(Items().at(1), 0), CTLTEXTML_NOTIFY_CLICKED,
                      CHAT_LINE_SENDER_LINK, 0);
    ASSERT_EQ(s_gmchatlogframeNames.size(), 2u);
    EXPECT_EQ(s_gmchatlogframeNames[1], u"Eve<b>Z</b>");
}

TEST_F(GmChatLogFrameTest, ANewLineIsLoggedOnceWhenItsTextShows)
{
    s_gmchatlogframeLogged.clear();
    ASSERT_GE(LogAddSink(GmchatlogframeLogSink), 0);
    Add(u"before");
    Create();
    // A restored line is no new line.
    EXPECT_TRUE(s_gmchatlogframeLogged.empty());

    Add(u"<a=1>Ada Stone</a>: <quote>hello <b>there", 3);
    Step();
    // Not before the decoder delivers its text.
    EXPECT_TRUE(s_gmchatlogframeLogged.empty());
    Settle();
    ASSERT_EQ(s_gmchatlogframeLogged.size(), 1u);
    EXPECT_NE(s_gmchatlogframeLogged[0].find(u"Chat log: a new line shows on channel 3"),
              std::u16string::npos);
    // Its text prepared again, and a line the filter empties, log nothing.
    FrameSendMessage(Items().at(1), CHAT_LINE_MSG_REDECODE, nullptr, nullptr);
    Add(u"<a=1>Bo</a>: <quote>");
    Settle();
    LogRemoveSink(GmchatlogframeLogSink);
    EXPECT_EQ(s_gmchatlogframeLogged.size(), 1u);
}

// Chat times on: every line of the log is given its text again with the
// time it reached the ring in front, the ring's lines in the items' order
// (also once the oldest item was reused); off again, the stamps go.
TEST_F(GmChatLogFrameTest, ChatTimesStampEveryLineAndGoAgain)
{
    Create();
    for (unsigned n = 0; n <= CHAT_LOG_ITEMS; ++n)
        Add(u"line " + std::u16string(1, char16_t(u'a' + n % 26)) + u"-" +
                std::u16string(1, char16_t(u'0' + n / 100)) +
                std::u16string(1, char16_t(u'0' + n / 10 % 10)) +
                std::u16string(1, char16_t(u'0' + n % 10)),
            n % 2 ? 3 : 13);
    Settle();
    // The ring's entries, oldest first, with the text each shows stamped.
    std::vector<std::u16string> plain, stamped;
    unsigned position = 0;
    int32_t channel = 0;
    uint64_t time = 0;
    while (const char16_t* coded = ChatLogGetEntry(&position, &channel, &time)) {
        const std::u16string unstamped = s_gmchatlogframeTexts.at(
            ChatLineComposeText(coded, channel, time, false));
        plain.push_back(unstamped);
        stamped.push_back(u"[" + std::u16string(1, char16_t(u'0' + time % 10)) + u"] " +
                          unstamped);
        s_gmchatlogframeTexts[ChatLineComposeText(coded, channel, time, true)] = stamped.back();
    }
    ASSERT_EQ(plain.size(), size_t(CHAT_LOG_ITEMS));
    auto shown = [&] {
        std::vector<std::u16string> texts;
        for (uint32_t item : Items())
            texts.push_back(Shown(item));
        return texts;
    };
    ASSERT_EQ(shown(), plain);

    for (int on : {1, 0}) {
        PrefSetFlag(CHAT_LOG_PREF_TIME_STAMPS, on);
        const uint32_t rec[2] = {CHAT_LOG_PREF_TIME_STAMPS, uint32_t(on)};
        FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, const_cast<uint32_t*>(rec), nullptr);
        Settle();
        EXPECT_EQ(shown(), on ? stamped : plain) << "time stamps " << on;
    }
}

TEST_F(GmChatLogFrameTest, ALineTheFilterEmptiedShowsAgainWhenTheFilterLetsItThrough)
{
    // The player's filter file suppresses a word: the line that holds it
    // hides. Once the filter lets it through, the line shows its text again.
    CTestDir home;
    CEnvOverride homeVar("HOME", home.Posix().c_str());
    char16_t folder[MAX_PATH];
    InGetUserDataPath(folder, MAX_PATH);
    char posix[OS_POSIX_PATH_BYTES];
    ASSERT_TRUE(OsPathToPosix(posix, folder, sizeof(posix)));
    const std::string userData = posix;
    ASSERT_EQ(userData.rfind(home.Posix(), 0), 0u) << userData;
    ASSERT_EQ(system(("mkdir -p '" + userData + "'").c_str()), 0);
    const std::string ini = userData + "/ChatFilter.ini";
    const std::u16string words = u"\uFEFF[ChatFilter]\r\nspoiler=Suppress\r\n";
    FILE* f = fopen(ini.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(words.data(), 2, words.size(), f);
    fclose(f);
    ChatFilterReset();

    Create();
    Add(u"<a=1>Bo</a>: <quote>spoiler");
    Add(u"<a=1>Bo</a>: <quote>hello");
    Settle();
    std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(FrameIsShown(items[0]));
    EXPECT_TRUE(FrameIsShown(items[1]));

    ASSERT_EQ(remove(ini.c_str()), 0);
    ChatFilterReset();
    FrameBroadcastMessage(DLG_OPT_MSG_CHAT_FILTER, nullptr, nullptr);
    Settle();
    items = Items();
    EXPECT_TRUE(FrameIsShown(items[0]));
    EXPECT_EQ(Shown(items[0]), u"<a=1>Bo</a>: <quote=7>spoiler");
    EXPECT_TRUE(FrameIsShown(items[1]));
    ChatFilterReset();
}

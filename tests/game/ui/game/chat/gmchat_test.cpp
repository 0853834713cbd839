// The chat box: composed lines, slash words, the line limits, the tab keys
// in empty and non-empty lines, the tabs an observer or a guildless player
// falls back to, the warning for refused characters, and the drafts a new
// box takes back.
#include "game/ui/game/chat/gmchat.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frparts.h"
#include "game/chat/ctchatedit.h"
#include "game/chat/ctchatlog.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/chat/gmchatlog.h"
#include "game/ui/uiurl.h"
#include "game/guild/guildcli.h"
#include "tests/game/ui/uitest.h"

namespace {

std::vector<UiOpenUrlRec> s_gmchatTestUrls;
std::vector<std::string> s_gmchatTestUrlText;
std::vector<uint32_t> s_gmchatTestUi;

int32_t GmchatTestListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == UI_MSG_OPEN_URL && msg) {
        s_gmchatTestUrls.push_back(*static_cast<const UiOpenUrlRec*>(msg));
        s_gmchatTestUrlText.push_back(static_cast<const UiOpenUrlRec*>(msg)->url);
        return 0;
    }
    if (hdr->msgId == GM_CHAT_UI_MSG_REPORT || hdr->msgId == GM_CHAT_UI_MSG_HELP) {
        s_gmchatTestUi.push_back(hdr->msgId);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

const uint32_t GMCHAT_TEST_SHIFT = 1u << 2;

// Counts the content builds of the frame it subclasses.
unsigned s_gmchatTestBuilds;

int32_t GmchatTestCountBuildsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT)
        ++s_gmchatTestBuilds;
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class GmChatTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_gmchatTestUrls.clear();
        s_gmchatTestUrlText.clear();
        s_gmchatTestUi.clear();
        ChatLogCreate();
        m_listener =
            FrameCreate(0, FRAME_STYLE_HIDDEN, 900, GmchatTestListenerProc, nullptr, u"Listener");
        for (uint32_t id : {UI_MSG_OPEN_URL, GM_CHAT_UI_MSG_REPORT, GM_CHAT_UI_MSG_HELP})
            FrameRegisterMessage(m_listener, id);
    }

    void TearDown() override
    {
        if (m_chat)
            FrameDestroy(m_chat);
        FrameDestroy(m_listener);
        Step();
        ChatLogDestroy();
        *MissionCliGetContext() = MissionCliContext();
        UiTest::TearDown();
    }

    void Create()
    {
        m_chat = FrameCreate(0, 0, 12, ChatProc, nullptr, u"Chat");
        FrameSetRect(m_chat, FramePoint{8, 8}, FramePoint{360, 180});
        Step();
    }

    uint32_t Tab()
    {
        uint32_t tab = GM_CHAT_TAB_NONE;
        GmChatGetState(m_chat, &tab);
        return tab;
    }

    uint32_t Edit(uint32_t code) { return FrameGetChild(m_chat, code); }

    uint32_t m_chat = 0;
    uint32_t m_listener = 0;
};

TEST(GmChatCompose, TheDesignatorOfTheTabLeadsUnlessTheTextHasOne)
{
    const struct
    {
        uint32_t tab;
        const char16_t* typed;
        const char16_t* name;
        const char16_t* line;
    } cases[] = {
        {GM_CHAT_TAB_ALL, u"hello", u"", u"!hello"},
        {GM_CHAT_TAB_GUILD, u"hi all", u"", u"@hi all"},
        {GM_CHAT_TAB_TEAM, u"go", u"", u"#go"},
        {GM_CHAT_TAB_TRADE, u"wts", u"", u"$wts"},
        {GM_CHAT_TAB_ALLIANCE, u"x", u"", u"%x"},
        {GM_CHAT_TAB_WHISPER, u"psst", u"Ann Bell", u"\"Ann Bell,psst"},
        // A leading designator or slash picks its own channel, on any tab.
        {GM_CHAT_TAB_ALL, u"%to the alliance", u"", u"%to the alliance"},
        {GM_CHAT_TAB_WHISPER, u"%to the alliance", u"Ann", u"%to the alliance"},
        {GM_CHAT_TAB_GUILD, u"/wiki", u"", u"/wiki"},
        {GM_CHAT_TAB_ALL, u"", u"", u"!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmChatComposeText(c.tab, c.typed, c.name), c.line) << c.tab;
    EXPECT_DEATH(GmChatComposeText(CHAT_TABS, u"x", u""), "tab < CHAT_TABS");
}

TEST(GmChatColors, ChannelsNamesAndTypedText)
{
    EXPECT_EQ(GmChatGetTextColor(12), 0xFFFFC4C0u);
    EXPECT_EQ(GmChatGetTextColor(77), 0xFFCCCCCCu);
    EXPECT_EQ(GmChatGetNameColor(10), GmChatGetTextColor(10));
    EXPECT_EQ(GmChatGetNameColor(9), 0xFF00FF60u);
    EXPECT_EQ(GmChatGetLinePadding(6), 6.0f);
    EXPECT_EQ(GmChatGetLinePadding(0), 2.0f);
    EXPECT_EQ(GmChatGetTypedColor(GM_CHAT_TAB_GUILD, u"hi", 0), 0xFF00FF60u);
    EXPECT_EQ(GmChatGetTypedColor(GM_CHAT_TAB_GUILD, u"/wiki", 0), 0xFFFFFFFFu);
    EXPECT_EQ(GmChatGetTypedColor(GM_CHAT_TAB_GUILD, u"hi", 2), 0xFFFFFFFFu);
}

TEST_F(GmChatTest, SlashWordsRunHereOrAreSent)
{
    // wiki without an argument opens page 20 and is not sent.
    EXPECT_EQ(GmChatRunSlashWord(u"/wiki", GM_CHAT_TAB_ALL, u""), GM_CHAT_WORD_DONE);
    ASSERT_EQ(s_gmchatTestUrls.size(), 1u);
    EXPECT_EQ(s_gmchatTestUrls[0].urlId, GM_CHAT_URL_WIKI);
    // report: only on the whisper tab, without an argument, with a name.
    EXPECT_EQ(GmChatRunSlashWord(u"/report", GM_CHAT_TAB_WHISPER, u"Ann"), GM_CHAT_WORD_DONE);
    EXPECT_EQ(GmChatRunSlashWord(u"/report spam", GM_CHAT_TAB_WHISPER, u"Ann"), GM_CHAT_WORD_SEND);
    EXPECT_EQ(GmChatRunSlashWord(u"/report", GM_CHAT_TAB_ALL, u"Ann"), GM_CHAT_WORD_SEND);
    EXPECT_EQ(GmChatRunSlashWord(u"/report", GM_CHAT_TAB_WHISPER, u""), GM_CHAT_WORD_SEND);
    EXPECT_EQ(GmChatRunSlashWord(u"/hilfe", GM_CHAT_TAB_ALL, u""), GM_CHAT_WORD_DONE);
    EXPECT_EQ(s_gmchatTestUi, (std::vector<uint32_t>{GM_CHAT_UI_MSG_REPORT, GM_CHAT_UI_MSG_HELP}));
    // Unknown words, plain text and a game master's word typed by a player
    // go to the server.
    EXPECT_EQ(GmChatRunSlashWord(u"/dance", GM_CHAT_TAB_ALL, u""), GM_CHAT_WORD_SEND);
    EXPECT_EQ(GmChatRunSlashWord(u"wiki", GM_CHAT_TAB_ALL, u""), GM_CHAT_WORD_SEND);
    EXPECT_EQ(GmChatRunGmCommand(u"/.chatDump"), GM_CHAT_WORD_SEND);
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    if (MissionCliIsGameMaster()) {
        EXPECT_EQ(GmChatRunGmCommand(u"/.chatDump"), GM_CHAT_WORD_DONE);
        EXPECT_EQ(GmChatRunGmCommand(u"/.examine"), GM_CHAT_WORD_SEND); // no target
    }
}

TEST_F(GmChatTest, TheWikiSearchIsCutAtAWholeCharacter)
{
    const struct
    {
        std::u16string argument;
    } cases[] = {
        {std::u16string(300, u'a')},
        {std::u16string(300, u'\u00e9')}, // two UTF-8 bytes, six in the address
        {std::u16string(1, u'x') + std::u16string(200, u'\u20ac')}, // three bytes
        {[] {
            std::u16string s;
            for (int i = 0; i < 100; ++i)
                s += u"\U0001F600"; // a pair of UTF-16 units, four bytes
            return s;
        }()},
    };
    for (const auto& c : cases) {
        s_gmchatTestUrlText.clear();
        EXPECT_EQ(GmChatRunSlashWord((u"/wiki " + c.argument).c_str(), 0, u""), GM_CHAT_WORD_DONE);
        ASSERT_EQ(s_gmchatTestUrlText.size(), 1u);
        const std::string& url = s_gmchatTestUrlText[0];
        EXPECT_LT(url.size(), GM_CHAT_URL_CHARS);
        ASSERT_NE(url.find("search="), std::string::npos) << url;
        // Escapes come whole and whole UTF-8 sequences end the address.
        const size_t percent = url.rfind('%');
        if (percent != std::string::npos) {
            EXPECT_EQ(percent + 3, url.size()) << url;
        }
        std::string bytes;
        for (size_t i = url.find("search=") + 7; i < url.size(); ++i) {
            if (url[i] == '%') {
                bytes.push_back(char(std::stoi(url.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                bytes.push_back(url[i]);
            }
        }
        ASSERT_FALSE(bytes.empty());
        const unsigned char last = static_cast<unsigned char>(bytes.back());
        EXPECT_TRUE(last < 0x80 || (last & 0xC0) == 0x80) << url;
        size_t lead = bytes.size();
        while (lead > 0 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0 && static_cast<unsigned char>(bytes[lead - 1]) >= 0xC0) {
            const unsigned char first = static_cast<unsigned char>(bytes[lead - 1]);
            const size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
            EXPECT_EQ(bytes.size() - (lead - 1), need) << url;
        }
    }
}

TEST_F(GmChatTest, TheMessageLimitLeavesRoomForTheWhisperName)
{
    Create();
    const uint32_t message = Edit(GM_CHAT_CHILD_EDIT_MESSAGE);
    const std::u16string longText(150, u'a');
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    CtlEditSetText(message, longText.c_str());
    // The edit's limit counts the terminator: the composed line with its
    // designator (and the whisper name and comma) fills the line's 122.
    EXPECT_EQ(CtlEditGetTextLength(message), GM_CHAT_MESSAGE_CHARS - 1);

    FrameSendMessage(m_chat, GM_CHAT_MSG_WHISPER, const_cast<char16_t*>(u"Abcdefghijklmnopqrs"),
                     nullptr);
    EXPECT_EQ(Tab(), GM_CHAT_TAB_WHISPER);
    CtlEditSetText(message, longText.c_str());
    EXPECT_EQ(CtlEditGetTextLength(message), 120u - 19u - 1u);
    // A name with its trailing parts: cut before them.
    FrameSendMessage(m_chat, GM_CHAT_MSG_WHISPER, const_cast<char16_t*>(u"  Ann Bell [Guild]"),
                     nullptr);
    CtlEditSetText(message, longText.c_str());
    EXPECT_EQ(CtlEditGetTextLength(message), 120u - 8u - 1u);
}

TEST_F(GmChatTest, DesignatorKeysSwitchTabsOnlyInAnEmptyLine)
{
    Create();
    const uint32_t message = Edit(GM_CHAT_CHILD_EDIT_MESSAGE);
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    FrameSendMessage(m_chat, GM_CHAT_MSG_FOCUS, nullptr, nullptr);
    ASSERT_EQ(FrameGetFocus(), message);
    const uint32_t start = Tab();
    const struct
    {
        uint32_t key, modifiers;
        const char16_t* text;
        uint32_t tab;
    } cases[] = {
        {50, GMCHAT_TEST_SHIFT, u"", GM_CHAT_TAB_GUILD},       // "@"
        {52, GMCHAT_TEST_SHIFT, u"", GM_CHAT_TAB_TRADE},       // "$"
        {53, GMCHAT_TEST_SHIFT, u"", GM_CHAT_TAB_ALLIANCE},    // "%"
        {51, 0, u"", GM_CHAT_TAB_ALLIANCE},                    // a plain digit
        {51, GMCHAT_TEST_SHIFT, u"abc", GM_CHAT_TAB_ALLIANCE}, // typed, not switched
        {49, GMCHAT_TEST_SHIFT, u"", GM_CHAT_TAB_ALL},         // "!"
    };
    EXPECT_NE(start, GM_CHAT_TAB_GUILD);
    for (const auto& c : cases) {
        CtlEditSetText(message, c.text);
        FrameSetFocus(message);
        // The key's character comes while it is down: a switch swallows it,
        // else it is typed.
        FrameOnKeyDown(FrameKeyRec{c.key, 0, c.modifiers});
        FrameOnChar(FrameKeyRec{u'x', 0, 0});
        FrameOnKeyUp(FrameKeyRec{c.key, 0, c.modifiers});
        EXPECT_EQ(Tab(), c.tab) << c.key;
        const bool switched = c.modifiers && !c.text[0];
        EXPECT_EQ(CtlEditGetTextLength(message),
                  switched ? 0u : std::char_traits<char16_t>::length(c.text) + 1)
            << c.key;
    }
}

TEST_F(GmChatTest, ObserversAndGuildlessPlayersFallBackToAnEnabledTab)
{
    PrefSetValue(GM_CHAT_PREF_TAB, GM_CHAT_TAB_ALL);
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
    Create();
    const uint32_t tabs = Edit(GM_CHAT_CHILD_TABS);
    EXPECT_FALSE(CtlPageIsEnabled(tabs, GM_CHAT_TAB_ALL));
    EXPECT_FALSE(CtlPageIsEnabled(tabs, GM_CHAT_TAB_TRADE));
    EXPECT_TRUE(CtlPageIsEnabled(tabs, GM_CHAT_TAB_TEAM));
    EXPECT_EQ(Tab(), GM_CHAT_TAB_ALLIANCE);
    FrameDestroy(m_chat);
    Step();

    *MissionCliGetContext() = MissionCliContext();
    PrefSetValue(GM_CHAT_PREF_TAB, GM_CHAT_TAB_GUILD);
    Create();
    EXPECT_EQ(Tab(), GM_CHAT_TAB_GUILD);
    FrameBroadcastMessage(GUILD_UI_MSG_OWN_GUILD_CLEARED, nullptr, nullptr);
    EXPECT_EQ(Tab(), GM_CHAT_TAB_ALL);
    EXPECT_FALSE(CtlPageIsEnabled(Edit(GM_CHAT_CHILD_TABS), GM_CHAT_TAB_GUILD));
    FrameBroadcastMessage(GUILD_UI_MSG_OWN_GUILD, nullptr, nullptr);
    EXPECT_TRUE(CtlPageIsEnabled(Edit(GM_CHAT_CHILD_TABS), GM_CHAT_TAB_GUILD));
}

TEST_F(GmChatTest, TheBoxOpensClosesAndKeepsItsStateInThePreferences)
{
    Create();
    FrameSendMessage(m_chat, GM_CHAT_MSG_CLOSE, nullptr, nullptr);
    const uint32_t closed = FrameAsk<uint32_t>(m_chat, GM_CHAT_MSG_IS_CLOSED);
    EXPECT_EQ(closed, 1u);
    EXPECT_FALSE(FrameIsShown(Edit(GM_CHAT_CHILD_EDIT_MESSAGE)));
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN_FILTERS, nullptr, nullptr);
    EXPECT_EQ(GmChatGetState(m_chat, nullptr), GM_CHAT_STATE_FILTERS);
    EXPECT_TRUE(FrameIsShown(Edit(GM_CHAT_CHILD_FILTERS)));
    EXPECT_EQ(PrefGetValue(GM_CHAT_PREF_STATE), GM_CHAT_STATE_FILTERS);
    // Opening an open box changes nothing; Escape closes only the box
    // opened without filters.
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    EXPECT_EQ(GmChatGetState(m_chat, nullptr), GM_CHAT_STATE_FILTERS);
    FrameSetFocus(Edit(GM_CHAT_CHILD_EDIT_MESSAGE));
    FrameOnKeyDown(FrameKeyRec{9, 0, 0});
    FrameOnKeyUp(FrameKeyRec{9, 0, 0});
    EXPECT_EQ(GmChatGetState(m_chat, nullptr), GM_CHAT_STATE_FILTERS);
    FrameSendMessage(m_chat, GM_CHAT_MSG_CLOSE, nullptr, nullptr);
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    FrameSetFocus(Edit(GM_CHAT_CHILD_EDIT_MESSAGE));
    FrameOnKeyDown(FrameKeyRec{9, 0, 0});
    FrameOnKeyUp(FrameKeyRec{9, 0, 0});
    EXPECT_EQ(GmChatGetState(m_chat, nullptr), GM_CHAT_STATE_CLOSED);
}

// The state button shows its art, not a caption: a plus closed, a minus
// open, nothing before the box has a state; only the current tab draws
// its rim.
TEST_F(GmChatTest, TheStateButtonAndTheCurrentTabDrawTheirArt)
{
    auto models = [&](uint32_t frame, unsigned layer) {
        Step();
        unsigned count = 0;
        const HGrModel* layerModels = FrContentGetLayer(FrameLookup(frame), layer, &count);
        return std::vector<HGrModel>(layerModels, layerModels + count);
    };
    const uint32_t button = FrameCreate(0, 0, 901, ChatBtnProc, nullptr, u"BtnStateSwitch");
    FrameSetRect(button, FramePoint{0, 0}, FramePoint{24, 24});
    EXPECT_TRUE(models(button, 5).empty());
    FrameSendMessage(button, GM_CHAT_STATE_BTN_MSG_STATE,
                     reinterpret_cast<void*>(uintptr_t(GM_CHAT_STATE_CLOSED)), nullptr);
    const std::vector<HGrModel> plus = models(button, 5);
    ASSERT_EQ(plus.size(), 1u);
    FrameSendMessage(button, GM_CHAT_STATE_BTN_MSG_STATE,
                     reinterpret_cast<void*>(uintptr_t(GM_CHAT_STATE_OPEN)), nullptr);
    const std::vector<HGrModel> minus = models(button, 5);
    ASSERT_EQ(minus.size(), 1u);
    EXPECT_NE(minus[0], plus[0]);
    EXPECT_TRUE(models(button, FRAME_TEXT_LAYER).empty());
    FrameDestroy(button);

    Create();
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    const uint32_t tabs = FrameGetChild(m_chat, GM_CHAT_CHILD_TABS);
    auto rims = [&] {
        std::vector<uint32_t> drawn;
        for (uint32_t tab = 0; tab < CHAT_TABS; ++tab)
            if (const uint32_t b = FrameGetChild(tabs, ~tab); b && !models(b, 0).empty())
                drawn.push_back(tab);
        return drawn;
    };
    EXPECT_EQ(rims(), std::vector<uint32_t>{Tab()});
    CtlBtnClick(FrameGetChild(tabs, ~uint32_t(GM_CHAT_TAB_TRADE)));
    EXPECT_EQ(rims(), std::vector<uint32_t>{GM_CHAT_TAB_TRADE});

    // The pages take the box's state: a new one builds their look again,
    // the same one leaves it.
    FrameSubclass(tabs, GmchatTestCountBuildsProc, 0);
    auto buildsAfter = [&](uint32_t state) {
        Step();
        s_gmchatTestBuilds = 0;
        FrameSendMessage(tabs, GM_CHAT_TABS_MSG_STATE, reinterpret_cast<void*>(uintptr_t(state)),
                         nullptr);
        Step();
        return s_gmchatTestBuilds;
    };
    EXPECT_EQ(buildsAfter(GM_CHAT_STATE_FILTERS), 1u);
    EXPECT_EQ(buildsAfter(GM_CHAT_STATE_FILTERS), 0u);
    EXPECT_EQ(buildsAfter(GM_CHAT_STATE_CLOSED), 1u);
}

// A character the rules refuse: marked, a warning in a tip beside the line
// (towards the middle of the screen, as large as its text), and Enter keeps
// the line until it is mended.
TEST_F(GmChatTest, ARefusedCharacterShowsAWarningTipAndHoldsTheLine)
{
    Create();
    const uint32_t message = Edit(GM_CHAT_CHILD_EDIT_MESSAGE);
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    FrameSetFocus(message);
    // A Hebrew letter is in no script the rules know: refused everywhere.
    // A character comes while its key is down (any letter's key serves).
    for (char16_t ch : std::u16string(u"ab\u05d0c")) {
        FrameOnKeyDown(FrameKeyRec{65, 0, 0});
        FrameOnChar(FrameKeyRec{ch, 0, 0});
        FrameOnKeyUp(FrameKeyRec{65, 0, 0});
    }
    Step();
    const uint32_t tip = FrameGetChild(message, 0x1000000);
    ASSERT_TRUE(tip);
    TArray<char16_t> coded;
    CtlTextGetCoded(tip, &coded);
    ASSERT_TRUE(coded.Count());
    EXPECT_EQ(std::u16string(coded.Ptr()), UiTestCoded(TextEncodeId(715)));
    // Worn as a tip (its border) and no wider than one.
    const FrameRect margins = FrameGetMargins(tip);
    EXPECT_GT(margins.left + margins.right, 0.0f);
    FramePoint pos, size, editPos, editSize;
    FrameGetGeometry(tip, &pos, &size, nullptr, nullptr);
    FrameGetGeometry(message, &editPos, &editSize, nullptr, nullptr);
    const FramePoint wanted = FrameMeasure(tip, FramePoint{400, 0});
    EXPECT_NEAR(size.x, wanted.x, 0.01f);
    EXPECT_NEAR(size.y, wanted.y, 0.01f);
    EXPECT_GT(size.x, margins.left + margins.right);
    // The box stands low on the left: the tip goes right of the line and
    // above it (y grows upwards).
    EXPECT_NEAR(pos.x, editSize.x, 0.01f);
    EXPECT_NEAR(pos.y, editSize.y, 0.01f);

    FrameOnKeyDown(FrameKeyRec{20, 0, 0});
    FrameOnKeyUp(FrameKeyRec{20, 0, 0});
    EXPECT_EQ(CtlEditGetTextLength(message), 4u);
    // The letter taken out again (Backspace is key 18).
    FrameOnKeyDown(FrameKeyRec{29, 0, 0}); // Left
    FrameOnKeyUp(FrameKeyRec{29, 0, 0});
    FrameOnKeyDown(FrameKeyRec{18, 0, 0});
    FrameOnKeyUp(FrameKeyRec{18, 0, 0});
    EXPECT_EQ(CtlEditGetTextLength(message), 3u);
    Step();
    EXPECT_FALSE(FrameGetChild(message, 0x1000000));
}

// The longest line the edit takes goes out with Enter on every tab, the
// whisper form included; a character more is not taken at all.
TEST_F(GmChatTest, AFullLengthLineIsSentOnEveryTab)
{
    Create();
    const uint32_t message = Edit(GM_CHAT_CHILD_EDIT_MESSAGE);
    const struct
    {
        uint32_t key; // the designator key (with Shift) that picks the tab
        const char16_t* whisperName;
        uint32_t tab;
        unsigned longest;
    } cases[] = {
        {49, nullptr, GM_CHAT_TAB_ALL, GM_CHAT_MESSAGE_CHARS - 1},
        {51, nullptr, GM_CHAT_TAB_TEAM, GM_CHAT_MESSAGE_CHARS - 1},
        {52, nullptr, GM_CHAT_TAB_TRADE, GM_CHAT_MESSAGE_CHARS - 1},
        {53, nullptr, GM_CHAT_TAB_ALLIANCE, GM_CHAT_MESSAGE_CHARS - 1},
        {0, u"Abcdefghijklmnopqrs", GM_CHAT_TAB_WHISPER, 120u - 19u - 1u},
    };
    for (const auto& c : cases) {
        FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
        FrameSendMessage(m_chat, GM_CHAT_MSG_FOCUS, nullptr, nullptr);
        if (c.whisperName) {
            FrameSendMessage(m_chat, GM_CHAT_MSG_WHISPER, const_cast<char16_t*>(c.whisperName),
                             nullptr);
        } else {
            FrameOnKeyDown(FrameKeyRec{c.key, 0, GMCHAT_TEST_SHIFT});
            FrameOnChar(FrameKeyRec{u'x', 0, 0});
            FrameOnKeyUp(FrameKeyRec{c.key, 0, GMCHAT_TEST_SHIFT});
        }
        ASSERT_EQ(Tab(), c.tab) << c.key;
        FrameSetFocus(message);
        for (unsigned i = 0; i < c.longest + 1; ++i) {
            FrameOnKeyDown(FrameKeyRec{65, 0, 0});
            FrameOnChar(FrameKeyRec{u'a', 0, 0});
            FrameOnKeyUp(FrameKeyRec{65, 0, 0});
        }
        EXPECT_EQ(CtlEditGetTextLength(message), c.longest) << c.tab;
        Step();
        EXPECT_FALSE(FrameGetChild(message, 0x1000000)) << c.tab;
        FrameOnKeyDown(FrameKeyRec{20, 0, 0});
        FrameOnKeyUp(FrameKeyRec{20, 0, 0});
        EXPECT_EQ(CtlEditGetTextLength(message), 0u) << c.tab; // sent and cleared
        Step();
    }
}

TEST_F(GmChatTest, ANewChatBoxTakesBackTheDraftsAndTheFocus)
{
    // The drafts the last game view's box kept: a message that had the
    // keyboard and a whisper name that did not.
    ChatEditSaveMessageFragment(u"see you at the gate", 1);
    ChatEditSaveWhisperFragment(u"Ann Bell", 0);
    PrefSetValue(GM_CHAT_PREF_STATE, GM_CHAT_STATE_OPEN);
    Create();
    const uint32_t message = Edit(GM_CHAT_CHILD_EDIT_MESSAGE);
    const uint32_t name = Edit(GM_CHAT_CHILD_EDIT_NAME);
    auto text = [](uint32_t edit) {
        char16_t typed[GM_CHAT_MESSAGE_CHARS + 1] = {};
        CtlEditGetText(edit, GM_CHAT_MESSAGE_CHARS + 1, typed);
        return std::u16string(typed);
    };
    EXPECT_EQ(text(message), u"see you at the gate");
    EXPECT_EQ(text(name), u"Ann Bell");
    EXPECT_EQ(FrameGetFocus(), message);
    // The caret at the draft's end: what is typed goes on from there.
    FrameOnKeyDown(FrameKeyRec{83, 0, 0});
    FrameOnChar(FrameKeyRec{u's', 0, 0});
    FrameOnKeyUp(FrameKeyRec{83, 0, 0});
    EXPECT_EQ(text(message), u"see you at the gates");
    FrameSetFocus(0);
    ChatEditSaveMessageFragment(u"", 0);
    ChatEditSaveWhisperFragment(u"", 0);
}

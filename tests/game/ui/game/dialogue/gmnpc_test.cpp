// The NPC interaction window in the game view: its options, links and
// bottom buttons, and the one answer it sends on the game channel.
#include "game/ui/game/dialogue/gmnpc.h"

#include "base/rtl/array.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/charcliint.h"
#include "game/gadget/gadgetcli.h"
#include "base/services/url.h"
#include "game/ui/uiurl.h"
#include "game/ui/uiroot.h"
#include "tests/game/ui/game/gmmsgtest.h"

// Drives the NPC window from outside, by the same broadcasts and child messages the game view
// would get, and checks what goes out on the channel. Say() opens or replaces a dialogue, Option()
// and ReportLinks() then fill it, Choose() activates one of its buttons, and Sent() gives the
// resulting records. Options come after Say(), because they join the dialogue that is current. The
// window and its content are looked up afresh on each use, so no helper keeps a frame id that a
// closing window would leave stale.
class GmNpcTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        // The controlled character has to be in the context before Create().
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContextGet()->playerControlledChar = m_controlled;
        Create();
    }
    void TearDown() override
    {
        // Teardown order matters: the timers and the context's pointer both refer to the
        // character, so they are dropped before it is deleted.
        AgentTimerCancel(m_controlled);
        CharCliContextGet()->playerControlledChar = nullptr;
        delete m_controlled;
        GmMsgTest::TearDown();
    }

    // The dialogue of a character (kind 1) or a gadget (kind 0).
    void Say(uint32_t kind = NPC_SPEAKER_CHARACTER, uint32_t text = 1)
    {
        // The message carries a bare pointer, so the text is kept in a member that outlives the
        // broadcast. Text 0 gives an empty dialogue, which closes the window.
        m_text = text ? TextEncodeId(text) : u"";
        NpcInteractMsg msg{kind, AGENT + 1, m_text.c_str()};
        FrameBroadcastMessage(GADGET_CLI_UI_DIALOG, &msg, nullptr);
    }
    void Option(uint32_t type, uint32_t value, uint32_t id = 0)
    {
        NpcOptionMsg option{0x7d, type, {}, value, id};
        const std::u16string coded = TextEncodeId(2);
        // The copy brings no terminator; the zeroed rest of the option's text array supplies it.
        std::copy(coded.begin(), coded.end(), option.text);
        FrameBroadcastMessage(NPC_UI_MSG_OPTION, &option, nullptr);
    }
    uint32_t Window() { return Dialog(GM_DLG_NPC_INTERACT); }
    uint32_t Content() { return CtlViewGetPage(FrameGetChild(Window(), NPC_CHILD_VIEW)); }
    // The content's option and link buttons in order: {code, type, value}.
    std::vector<std::array<uint32_t, 3>> Buttons()
    {
        std::vector<std::array<uint32_t, 3>> buttons;
        for (uint32_t c = FrameGetRelative(Content(), FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(Content(), FRAME_REL_NEXT_SIBLING, c)) {
            // The text frame is a sibling of the buttons, so it is passed over here and in
            // Choose(), which keeps the indices of both in step.
            if (FrameGetCode(c) == NPC_CONTENT_CHILD_TEXT)
                continue;
            uint32_t words[3] = {};
            FrameSendMessage(c, NPC_OPTION_MSG_GET, nullptr, words);
            buttons.push_back({FrameGetCode(c), words[0], words[1]});
        }
        return buttons;
    }
    void Choose(unsigned index)
    {
        unsigned i = 0;
        for (uint32_t c = FrameGetRelative(Content(), FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(Content(), FRAME_REL_NEXT_SIBLING, c)) {
            // The index advances only on buttons, since the code test comes first: with the text
            // frame in front, index 0 is still the first button. The walk stops after activating,
            // as the activation may change the children.
            if (FrameGetCode(c) != NPC_CONTENT_CHILD_TEXT && i++ == index) {
                FrameSendMessage(c, NPC_OPTION_MSG_ACTIVATE, nullptr, nullptr);
                return;
            }
        }
        ADD_FAILURE() << "no option " << index;
    }
    void ReportLinks(std::initializer_list<std::pair<uint32_t, const char16_t*>> links)
    {
        TArray<ArrayPair> pairs;
        for (const auto& [value, text] : links)
            pairs.Push(ArrayPair{value, const_cast<char16_t*>(text)});
        FrameNotifyParent(FrameGetChild(Content(), NPC_CONTENT_CHILD_TEXT),
                          CTLTEXTML_NOTIFY_ANCHORS, 0, uintptr_t(&pairs));
        // The blocks point at the caller's literals, so the array must not still hold them when it
        // goes out of scope.
        for (unsigned i = 0; i < pairs.Count(); ++i)
            pairs[i].block = nullptr; // not owned
    }

    CharCliChar* m_controlled = nullptr;
    std::u16string m_text;
};

TEST_F(GmNpcTest, AnOptionIsAnsweredOnceAndTypeTwelveBecomesABottomButton)
{
    Say();
    ASSERT_TRUE(Window());
    Option(0, 5);
    Option(NPC_OPTION_BOTTOM_BUTTON, 9);
    Option(11, 6);
    EXPECT_EQ(Buttons(), (std::vector<std::array<uint32_t, 3>>{{1, 0, 5}, {1, 11, 6}}));
    const uint32_t bottom = FrameGetChild(Window(), NPC_CHILD_BOTTOM_BUTTON);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(FrameGetUserData(bottom), 9u);

    // Only the first choice, value 6, is sent; the second choice and the bottom button add no
    // record, and the window stays open.
    Choose(1);
    Choose(0);
    FrameSendMessage(bottom, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x39, 6}}));
    EXPECT_TRUE(Window());

    // A gadget's dialogue answers with its own message; the bottom button
    // answers too.
    Say(NPC_SPEAKER_GADGET);
    Option(NPC_OPTION_BOTTOM_BUTTON, 4);
    FrameSendMessage(FrameGetChild(Window(), NPC_CHILD_BOTTOM_BUTTON), CTLBTN_MSG_CLICK, nullptr,
                     nullptr);
    // The earlier 0x39 record is not repeated here: Sent() gives only what came since its last
    // call. The new dialogue can be answered although the previous one already was.
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x51, 4}}));
}

TEST_F(GmNpcTest, TheCloseValueAndAnEmptyDialogueCloseTheWindow)
{
    Say();
    Option(11, NPC_VALUE_CLOSE);
    Choose(0);
    // The close value takes effect by the next step and sends nothing, whereas the empty dialogue
    // below closes the window within the broadcast.
    Step();
    EXPECT_FALSE(Window());
    EXPECT_TRUE(Sent().empty());

    Say();
    ASSERT_TRUE(Window());
    Say(NPC_SPEAKER_CHARACTER, 0);
    EXPECT_FALSE(Window());
}

TEST_F(GmNpcTest, AWebOptionAnswersWhenItsPageWasDecided)
{
    Listen(UI_MSG_OPEN_URL);
    UrlSetLanguage(0);
    Say();
    Option(NPC_OPTION_WEB, 77, 99); // no such page
    Option(NPC_OPTION_WEB, 78, UI_URL_NEWS);
    // A page decided elsewhere sends nothing.
    FrameBroadcastMessage(UI_MSG_URL_OPENED, nullptr, nullptr);
    // An unknown page is logged and opens nothing, and it does not use up the dialogue's one
    // answer: option 1 can still be chosen.
    Choose(0);
    EXPECT_EQ(Logged("URL id 99"), 1u);
    EXPECT_EQ(Heard(UI_MSG_OPEN_URL), 0u);
    Choose(1);
    EXPECT_EQ(Heard(UI_MSG_OPEN_URL), 1u);
    EXPECT_TRUE(Sent().empty());
    FrameBroadcastMessage(UI_MSG_URL_DECLINED, nullptr, nullptr);
    // Two decisions follow the one opened page, yet a single record with value 78 is expected.
    FrameBroadcastMessage(UI_MSG_URL_OPENED, nullptr, nullptr);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x39, 78}}));
    UrlSetLanguage(LANGUAGE_INVALID);
}

TEST_F(GmNpcTest, LinksOfTheTextReplaceEachOtherBeforeTheOptions)
{
    Say();
    Option(0, 5);
    ReportLinks({{127, u"Sure"}, {128, u"Bye"}});
    ReportLinks({{130, u"Tell me"}, {3, u"More"}});
    // The links 127 and 128 are gone. The new ones, child code 2, stand before the older option,
    // code 1, in the order reported; 130 gets type 21 and 3 gets type 11.
    EXPECT_EQ(Buttons(),
              (std::vector<std::array<uint32_t, 3>>{{2, 21, 130}, {2, 11, 3}, {1, 0, 5}}));
    Choose(1);
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x39, 3}}));
    for (const auto& [type, large, index] :
         std::vector<std::tuple<uint32_t, bool, int32_t>>{{0, true, 20},
                                                          {17, true, 2},
                                                          {11, false, 0},
                                                          {28, false, 16},
                                                          {12, false, -1},
                                                          {27, false, -1},
                                                          {29, false, -1}}) {
        EXPECT_EQ(NpcOptionGetPicture(type).large, large) << type;
        EXPECT_EQ(NpcOptionGetPicture(type).index, index) << type;
    }
}

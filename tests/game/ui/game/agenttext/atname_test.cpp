/*
 * Tests the names and speech bubbles over agents: how names fade with distance, how a bubble's
 * text is cleaned, how long bubbles live, and how names follow records, status messages and the
 * opacity preference. The first two tests call plain functions. The others create frames under the
 * fixture's parent and drive them with Step, which passes time, and Avoid, which sets the camera
 * and places the texts. Broadcast records reach the names of other agents too, so a name has to
 * compare the agent before it takes one.
 */
#include "game/ui/game/view/gmview.h"
#include "tests/game/ui/game/agenttext/agenttexttest.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/agentview/agentview.h"

#include <string>

namespace {

TEST(AtNameOpacity, FadesFromOneThousandToThreeThousand)
{
    EXPECT_FLOAT_EQ(AtNameOpacity(0), 1.0f);
    EXPECT_FLOAT_EQ(AtNameOpacity(1000.0f * 1000), 1.0f);
    // The argument is the squared distance and the fade is linear in it: 2000 squared is 3/8 of
    // the way from 1000 squared to 3000 squared, (4 - 1) / (9 - 1), so the opacity is 0.83125, not
    // the middle value.
    EXPECT_FLOAT_EQ(AtNameOpacity(2000.0f * 2000), 0.55f + 0.45f * (1 - 3.0f / 8));
    EXPECT_FLOAT_EQ(AtNameOpacity(3000.0f * 3000), 0.55f);
    EXPECT_FLOAT_EQ(AtNameOpacity(9000.0f * 9000), 0.55f);
}

TEST(AtMonologFilter, CleansLinksParagraphsAndLength)
{
    const std::u16string thirtyOne(31, u'a');
    // 28 digits and 4 letters, one more than the 31 characters that fit. Truncating keeps the
    // first 28 and adds three dots, which makes 31 again.
    const std::u16string thirtyTwo = u"0123456789012345678901234567"
                                     u"WXYZ";
    // A link loses what follows its semicolon, but only with text on both sides of it: "[a;]" and
    // "[;a]" stay. An incomplete link also keeps a complete one after it from being cleaned.
    // Opening paragraph tags go, closing ones stay.
    struct Case
    {
        std::u16string in;
        bool truncate;
        std::u16string out;
    } cases[] = {
        {u"[Sword;xyz] here", false, u"[Sword] here"},
        {u"[a;b] and [c;d]!", false, u"[a] and [c]!"},
        {u"[a;]", false, u"[a;]"},
        {u"[;a] x", false, u"[;a] x"},
        {u"see [a;] then [b;c]", false, u"see [a;] then [b;c]"},
        {u"Look <p>here</p>", false, u"Look here</p>"},
        {u"<p>a<p>b", false, u"ab"},
        {thirtyOne, true, thirtyOne},
        {thirtyTwo, true, u"0123456789012345678901234567..."},
        {thirtyTwo, false, thirtyTwo},
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        AtMonologFilter(&text, 0, c.truncate);
        EXPECT_TRUE(text == c.out) << std::string(c.in.begin(), c.in.end());
    }
}

class AtNameTest : public AgentTextTest
{
};

TEST_F(AtNameTest, BubbleStaysForItsReadingTimeThenFades)
{
    AddAgent(AGENT, PLAYER, 1, 0);
    // 20 characters: 1 + 0.075 x 20 = 2.5 s.
    GmViewMonologueRec rec{AGENT, u"Twenty characters!!!", 0, 0};
    const uint32_t bubble =
        FrameCreate(m_parent, 0, 0x2000000 + AGENT, AtMonologProc, &rec, nullptr);
    ASSERT_TRUE(bubble);
    Step(0.01f);
    EXPECT_TRUE(FrameIsShown(bubble));
    // This makes 2.46 s, just inside the reading time, so the bubble must still be fully opaque.
    Step(2.45f);
    ASSERT_TRUE(FrameIsValid(bubble));
    EXPECT_FLOAT_EQ(FrameGetOpacity(bubble), 1.0f);
    // At 2.56 s the reading time is over, and half a second later the fade is under way. The 0.6 s
    // after that finish it, and the frame destroys itself.
    Step(0.1f);
    Step(0.5f);
    ASSERT_TRUE(FrameIsValid(bubble));
    EXPECT_LT(FrameGetOpacity(bubble), 1.0f);
    Step(0.6f);
    Step();
    EXPECT_FALSE(FrameIsValid(bubble));
}

// The bubble draws its own art: the frame system's placeholder background
// (an opaque black quad in layer 0) must not cover its rectangle.
TEST_F(AtNameTest, BubbleHasNoPlaceholderBackground)
{
    AddAgent(AGENT, PLAYER, 1, 0);
    GmViewMonologueRec rec{AGENT, u"Stay by the wall!", 0, 0};
    const uint32_t bubble =
        FrameCreate(m_parent, 0, 0x2000000 + AGENT, AtMonologProc, &rec, nullptr);
    ASSERT_TRUE(bubble);
    Step(0.01f);
    Step(0.01f);
    unsigned count = 0;
    FrContentGetLayer(FrameLookup(bubble), 0, &count);
    EXPECT_EQ(count, 0u);
    FrContentGetLayer(FrameLookup(bubble), 1, &count);
    EXPECT_EQ(count, 1u); // the bubble's own art
}

TEST_F(AtNameTest, BubbleWithALifetimeKeepsIt)
{
    AddAgent(AGENT, PLAYER, 6, 0);
    LookFromAbove();
    GmViewMonologueRec rec{AGENT, u"[Sword;xyz] here and a longer text than fits", 500, 1};
    const uint32_t bubble =
        FrameCreate(m_parent, 0, 0x2000000 + AGENT, AtMonologProc, &rec, nullptr);
    Step(0.01f);
    Avoid();
    EXPECT_TRUE(FrameIsShown(bubble));
    AtAvoid* text = AtAvoidFirst();
    ASSERT_TRUE(text);
    // The 1 at the end of the record asks for the short form of the text.
    EXPECT_TRUE(text->m_flags & AT_FLAG_TRUNCATE);
    // The bubble hangs over the head with its tail margin below.
    FramePoint size = FrameMeasureUnbounded(bubble);
    EXPECT_GT(size.x, 8.0f);
    // The record's 500 are milliseconds. By its length the text would stay for more than 3 s (31
    // characters already make 1 + 0.075 x 31 = 3.325), so a bubble gone after about 1.7 s shows
    // that the given lifetime replaced the reading time.
    Step(0.6f);
    Step(1.1f);
    Step();
    EXPECT_FALSE(FrameIsValid(bubble));
}

TEST_F(AtNameTest, NameUpdatesKeepTheMarkAndFollowTheRecord)
{
    AddAgent(AGENT, PLAYER, 1, 0);
    AtNameRec rec{AGENT, 1, 1, u"Name", -5, 0xff00ff00, 0, 0, u"Description", 0, 0};
    const uint32_t name = FrameCreate(m_parent, FRAME_STYLE_PARENT_QUEUE, 0x3000000 + AGENT,
                                      AtNameProc, &rec, nullptr);
    Step();
    AtAvoid* text = AtAvoidFirst();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->m_flags & (AT_FLAG_BACKGROUND | AT_FLAG_DARK_BACKGROUND | AT_FLAG_SELECTABLE),
              AT_FLAG_BACKGROUND | AT_FLAG_SELECTABLE);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(name, 1)));
    uint32_t status[3] = {AGENT, 0x80000000u, 0x80000000u};
    FrameSendMessage(name, AV_MSG_CHAR_STATUS, status, nullptr);
    EXPECT_TRUE(text->m_flags & AT_FLAG_MARKED);
    // A status for another agent is dropped with a log line.
    uint32_t other[3] = {AGENT + 5, 0, 0x80000000u};
    FrameSendMessage(name, AV_MSG_CHAR_STATUS, other, nullptr);
    EXPECT_TRUE(text->m_flags & AT_FLAG_MARKED);
    EXPECT_EQ(Logged("status for another agent"), 1u);

    // Only the name line takes the pointer while a description shows; a
    // single line takes it everywhere.
    uint32_t hit = 9;
    FrameHitRec probe{1, 1, 100, 40, &hit};
    FrameLookup(name)->msg.Send(FRAME_MSG_HIT_CLIENT, &probe, nullptr);
    EXPECT_EQ(hit, 0u);

    AtNameRec update{AGENT, 0, 1, u"Other", -1, 0, 0, 0, u"", 0, 0};
    FrameBroadcastMessage(AT_NAME_UI_MSG_UPDATE, &update, nullptr);
    EXPECT_EQ(text->m_flags & (AT_FLAG_BACKGROUND | AT_FLAG_DARK_BACKGROUND | AT_FLAG_SELECTABLE |
                               AT_FLAG_MARKED),
              AT_FLAG_DARK_BACKGROUND | AT_FLAG_SELECTABLE | AT_FLAG_MARKED);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(name, 1)));
    FrameLookup(name)->msg.Send(FRAME_MSG_HIT_CLIENT, &probe, nullptr);
    EXPECT_EQ(hit, 1u);
    // Another agent's record changes nothing.
    AtNameRec foreign{AGENT + 9, 1, 0, u"Else", -5, 0, 0, 0, nullptr, 0, 0};
    FrameBroadcastMessage(AT_NAME_UI_MSG_UPDATE, &foreign, nullptr);
    EXPECT_TRUE(text->m_flags & AT_FLAG_SELECTABLE);
}

TEST_F(AtNameTest, OpacityFollowsThePreference)
{
    // At 5000 the agent is beyond the 3000 where the fade ends, so the name has the lowest
    // opacity, 0.55, unless the preference overrides it.
    AddAgent(AGENT, PLAYER, 5000, 0);
    AtNameRec rec{AGENT, 0, 0, u"Far", -2, 0, 0, 0, nullptr, 0, 0};
    // Stores the flag first and then announces it, so a handler that reads the stored preference
    // already finds the new value.
    auto setOpaque = [](int on) {
        PrefSetFlag(AT_NAME_PREF_OPAQUE, on);
        struct
        {
            uint32_t id;
            uintptr_t value;
        } changed = {AT_NAME_PREF_OPAQUE, uintptr_t(on)};
        FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, &changed, nullptr);
    };
    setOpaque(0);
    const uint32_t name = FrameCreate(m_parent, FRAME_STYLE_PARENT_QUEUE, 0x3000000 + AGENT,
                                      AtNameProc, &rec, nullptr);
    Step();
    EXPECT_FLOAT_EQ(FrameGetOpacity(name), 0.55f);
    setOpaque(1);
    Step();
    EXPECT_FLOAT_EQ(FrameGetOpacity(name), 1.0f);
    setOpaque(0);
    // No step comes between, so the message alone has to change the opacity.
    EXPECT_FLOAT_EQ(FrameGetOpacity(name), 0.55f);
}

TEST_F(AtNameTest, TextsWithoutRecordsAreDropped)
{
    // This record exists but its name is null; the other two frames get no record at all. All
    // three creations still return, and each text logs one line and stays hidden through the avoid
    // pass.
    AtNameRec noName{AGENT, 0, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 0};
    const uint32_t name =
        FrameCreate(m_parent, FRAME_STYLE_PARENT_QUEUE, 1, AtNameProc, &noName, nullptr);
    const uint32_t party =
        FrameCreate(m_parent, FRAME_STYLE_PARENT_QUEUE, 2, AtPartyProc, nullptr, nullptr);
    const uint32_t bubble = FrameCreate(m_parent, 0, 3, AtMonologProc, nullptr, nullptr);
    Step();
    AgentTextAvoidUpdate();
    for (uint32_t f : {name, party, bubble})
        EXPECT_FALSE(FrameIsShown(f));
    EXPECT_EQ(Logged("was dropped"), 3u);
}

} // namespace

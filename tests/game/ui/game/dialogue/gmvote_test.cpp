// The vote-kick window: the reason it shows and sends for the remembered
// one, the leech reason where it is not allowed, and the character client's
// call for a vote.
#include "game/ui/game/dialogue/gmvote.h"

#include "engine/controls/ctlbutton.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charmsg.h"
#include "game/pref/pref.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <cstring>

// Checks how a remembered vote reason becomes the one shown, checked and sent. The first test
// takes the mapping functions alone; the fixture opens the window, clicks its buttons and reads
// the reasons back from the sent records. The remembered reason is a preference that outlasts the
// window, so a test must set it before Open, and TearDown puts it back to 0.
TEST(GmVoteReasonTest, TheRememberedReasonOrTheFallback)
{
    // Reason 3 needs leech to be allowed, and anything above 5 is out of range; both fall back to
    // 2. So 3 gives 2 with leech false, and 6 gives 2 even with it true.
    const struct
    {
        uint32_t remembered;
        bool leech;
        uint32_t shown;
    } cases[] = {
        {0, false, 0}, {5, false, 5}, {3, true, 3},
        {3, false, 2}, {6, true, 2},  {0xffffffff, true, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoteGetChosenReason(c.remembered, c.leech), c.shown) << c.remembered;
    // Buttons top to bottom carry reasons 2, 1, 4, 0, 5, 3.
    for (uint32_t button = 0; button < CHAR_VOTES; ++button)
        EXPECT_EQ(VoteGetReasonButton(VoteGetButtonReason(button)), button);
    // The round trip above would also hold if button and reason were the same number, so the two
    // ends are pinned as well.
    EXPECT_EQ(VoteGetButtonReason(0), 2u);
    EXPECT_EQ(VoteGetButtonReason(5), CHAR_VOTE_LEECH);
}

class GmVoteTest : public GmMsgTest
{
  protected:
    void TearDown() override
    {
        // Voting and cancelling close the window, so the id kept here may no longer be valid.
        if (m_vote && FrameIsValid(m_vote))
            FrameDestroy(m_vote);
        PrefSetValue(VOTE_PREF_REASON, 0);
        GmMsgTest::TearDown();
    }
    void Open(uint32_t leech)
    {
        // The record lives only during this call; the window gets a pointer to it while it is
        // created.
        const CharCliVoteUi rec = {leech, u"Ann Tallow"};
        m_vote = FrameCreate(m_listener, 0, 1, VoteProc, const_cast<CharCliVoteUi*>(&rec), u"Vote");
        ASSERT_TRUE(m_vote);
        FrameSetRect(m_vote, FramePoint{0, 0}, FrameMeasure(m_vote, FramePoint{800, 600}));
    }
    // The reasons of the votes sent: {id, the name, its 0, the reason}.
    std::vector<uint32_t> SentReasons()
    {
        std::vector<uint32_t> reasons;
        for (const auto& rec : Sent()) {
            // Other messages on the channel are passed over, so the tests see votes alone.
            if (rec[0] != CHAR_MSG_VOTE)
                continue;
            EXPECT_EQ(GmChanTest::Text(rec, 1), u"Ann Tallow");
            reasons.push_back(rec.back());
        }
        return reasons;
    }
    uint32_t Button(uint32_t code) { return FrameGetChild(m_vote, code); }
    uint32_t m_vote = 0;
};

TEST_F(GmVoteTest, TheLeechReasonFallsBackWhereItIsNotAllowed)
{
    PrefSetValue(VOTE_PREF_REASON, CHAR_VOTE_LEECH);
    Open(0);
    const uint32_t leech = Button(VoteGetReasonButton(CHAR_VOTE_LEECH));
    EXPECT_FALSE(FrameIsEnabled(leech));
    EXPECT_TRUE(CtlBtnGetChecked(Button(VoteGetReasonButton(2))));
    EXPECT_EQ(VoteGetShownDescription(m_vote), 77614u);
    CtlBtnClick(Button(VOTE_CHILD_VOTE));
    EXPECT_EQ(SentReasons(), std::vector<uint32_t>{2});
    EXPECT_FALSE(FrameIsValid(m_vote));
    // The fallback is used for this vote but not stored, so the leech reason returns as soon as it
    // is allowed again.
    EXPECT_EQ(PrefGetValue(VOTE_PREF_REASON), CHAR_VOTE_LEECH);

    // Allowed, it is the one shown and sent.
    Open(1);
    EXPECT_TRUE(FrameIsEnabled(Button(VoteGetReasonButton(CHAR_VOTE_LEECH))));
    EXPECT_EQ(VoteGetShownDescription(m_vote), 77616u);
    CtlBtnClick(Button(VOTE_CHILD_VOTE));
    EXPECT_EQ(SentReasons(), std::vector<uint32_t>{CHAR_VOTE_LEECH});
}

TEST_F(GmVoteTest, AStoredReasonAboveFiveIsShownAndSentAsTwo)
{
    PrefSetValue(VOTE_PREF_REASON, 9);
    Open(1);
    EXPECT_TRUE(CtlBtnGetChecked(Button(VoteGetReasonButton(2))));
    CtlBtnClick(Button(VOTE_CHILD_VOTE));
    EXPECT_EQ(SentReasons(), std::vector<uint32_t>{2});
}

TEST_F(GmVoteTest, APickedReasonIsRememberedEvenWhenCancelled)
{
    Open(1);
    CtlBtnClick(Button(VoteGetReasonButton(4)));
    // Stored by the click on the reason itself, before any vote, which is why the cancel further
    // down does not lose it.
    EXPECT_EQ(PrefGetValue(VOTE_PREF_REASON), 4u);
    EXPECT_TRUE(CtlBtnGetChecked(Button(VoteGetReasonButton(4))));
    EXPECT_FALSE(CtlBtnGetChecked(Button(VoteGetReasonButton(0))));
    EXPECT_EQ(VoteGetShownDescription(m_vote), 77618u);
    CtlBtnClick(Button(VOTE_CHILD_CANCEL));
    EXPECT_FALSE(FrameIsValid(m_vote));
    EXPECT_TRUE(SentReasons().empty());
}

TEST_F(GmVoteTest, TheServersCallOpensTheVoteWithEveryReason)
{
    Create();
    // The message as it came: id, the name (32 characters), a value.
    uint8_t record[4 + 64 + 4] = {};
    const uint32_t id = 0xfc;
    std::memcpy(record, &id, 4);
    const char16_t name[] = u"Ann Tallow";
    // Copies 22 bytes, ten characters and the terminator at two bytes each; the rest of the
    // 64-byte name field stays zero.
    std::memcpy(record + 4, name, sizeof(name));
    CharCliOnBroadcast(record, nullptr);
    m_vote = Dialog(GM_DLG_VOTE);
    ASSERT_TRUE(m_vote);
    EXPECT_TRUE(FrameIsEnabled(Button(VoteGetReasonButton(CHAR_VOTE_LEECH))));
}

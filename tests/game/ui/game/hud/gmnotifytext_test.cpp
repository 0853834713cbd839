// Notices in the HUD's queue: their stay by length (at least 4 s), one at a
// time, the empty and broken ones dropped; the screen flash fades out and
// goes.
#include "game/ui/game/hud/gmnotifytext.h"
#include "game/ui/game/view/gmscreenflash.h"
#include "game/mission/missionclock.h"
#include "game/agentview/agentview.h"
#include "tests/game/ui/game/gmmsgtest.h"

namespace {

// A coded text that shows `chars` characters.
std::u16string GmnotifytextCoded(unsigned chars)
{
    const std::u16string literal(chars - 3, u'n');
    return TextEncode(1, TEXT_PARAM_LITERAL_1, literal.c_str(), TEXT_PARAM_END);
}

} // namespace

class GmNotifyTextTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        Create();
        m_queue = FrameGetChild(m_view, GM_CONTROL_NOTIFY_TEXT);
    }
    void Notice(const char16_t* coded)
    {
        GmNotifyTextRec rec = {coded};
        FrameBroadcastMessage(MISSION_UI_MSG_TEXT_BOX, &rec, nullptr);
    }
    std::vector<uint32_t> Items() const
    {
        std::vector<uint32_t> items;
        for (uint32_t c = FrameGetRelative(m_queue, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(m_queue, FRAME_REL_NEXT_SIBLING, c))
            items.push_back(c);
        return items;
    }
    // Steps until the item is gone; the seconds it took.
    float Lifespan(uint32_t item)
    {
        float t = 0;
        while (FrameIsValid(item) && t < 30) {
            Step(0.05f);
            t += 0.05f;
        }
        return t;
    }
    uint32_t m_queue = 0;
};

TEST_F(GmNotifyTextTest, NoticesStayTheirReadingTimeAtLeastFourSeconds)
{
    ASSERT_TRUE(m_queue);
    const struct
    {
        unsigned chars;
        float stay; // from the start of the fade-in to the start of the fade-out
    } cases[] = {{10, 4.0f}, {60, 6.5f}};
    for (const auto& c : cases) {
        const std::u16string coded = GmnotifytextCoded(c.chars);
        Notice(coded.c_str());
        const std::vector<uint32_t> items = Items();
        ASSERT_EQ(items.size(), 1u);
        Step();
        EXPECT_FLOAT_EQ(GmNotifyTextGetLifetime(items[0]), c.stay) << c.chars;
        EXPECT_NEAR(Lifespan(items[0]), c.stay + 1, 0.11f) << c.chars;
    }
}

TEST_F(GmNotifyTextTest, EmptyAndBrokenNoticesAreDropped)
{
    Notice(u"");
    Notice(nullptr);
    FrameBroadcastMessage(MISSION_UI_MSG_TEXT_BOX, nullptr, nullptr);
    const char16_t broken[] = {0x8101, 0};
    Notice(broken);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(Logged("Notice without a text; dropped"), 1u); // rate-limited
    EXPECT_EQ(Logged("Notice with a broken coded text; dropped"), 1u);
}

TEST_F(GmNotifyTextTest, AFlashFadesOutInAQuarterSecond)
{
    GmScreenFlashRec rec = {0xffff8080};
    FrameBroadcastMessage(AV_MSG_UNSEEN_DAMAGE, &rec, nullptr);
    const uint32_t flash = FrameGetChild(m_view, GM_SCREEN_FLASH_CHILD);
    ASSERT_TRUE(flash);
    EXPECT_NEAR(FrameGetOpacity(flash), 0.5f, 1e-6);
    Step(0.1f);
    EXPECT_LT(FrameGetOpacity(flash), 0.5f);
    Step(0.2f);
    Step();
    EXPECT_FALSE(FrameIsValid(flash));
}

// Agent dialogue entries on the frame system's clock: reading time, the cut
// when another line waits, the fades and the dismissing click; the server's
// NPC line reaching the game view's queue.
#include "game/ui/game/dialogue/gmnpcdialogue.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctltextmlctl.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avrecord.h"
#include "game/char/charclitext.h"
#include "game/composite/composite.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uiqueue.h"
#include "tests/game/ui/uitest.h"
#include "tools/modeltool/modelpregame.h"

namespace {

std::vector<std::u16string> s_gmnpcdlgTestChat;

int32_t GmnpcdlgTestListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == CHAR_UI_MSG_CHAT_AGENT && msg) {
        const auto* rec = static_cast<const CharCliChatAgentUi*>(msg);
        if (rec->channel == GM_NPC_DIALOGUE_CHANNEL && rec->fromDialogue)
            s_gmnpcdlgTestChat.emplace_back(rec->text);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The agent view's copy of a creature's composite and model, made of the
// writer's placeholder model.
void GmnpcdlgTestCreatureCopy(uint32_t, void** model, void** composite)
{
    const float origin[3] = {0, 0, 0};
    HModel m = nullptr;
    *composite = CompositeMonsterCreate(MW_PREGAME_PLAYER_FILE, 0, origin, &m, nullptr);
    *model = m;
}

// A coded line that reads as `chars` characters.
std::u16string GmnpcdlgTestLine(unsigned chars)
{
    const std::u16string literal(chars - 3, u'a');
    return TextEncode(1, TEXT_PARAM_LITERAL_1, literal.c_str(), TEXT_PARAM_END);
}

} // namespace

class GmNpcDialogueTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_gmnpcdlgTestChat.clear();
        m_listener = FrameCreate(0, FRAME_STYLE_HIDDEN, 900, GmnpcdlgTestListenerProc, nullptr,
                                 u"Listener");
        FrameRegisterMessage(m_listener, CHAR_UI_MSG_CHAT_AGENT);
        m_queue = FrameCreate(0, 0, 92, UiFrameQueueProc, nullptr, u"NpcDialogue1");
        FrameSetRect(m_queue, FramePoint{700, 300}, FramePoint{300, 80});
    }
    void TearDown() override
    {
        FrameDestroy(m_queue);
        FrameDestroy(m_listener);
        Step();
        UiTest::TearDown();
    }
    uint32_t Enqueue(uint32_t code, const std::u16string& text, uint32_t durationMs = 0)
    {
        m_name = TextEncode(1, TEXT_PARAM_LITERAL_1, u"Gwen", TEXT_PARAM_END);
        GmNpcDialogueCreate rec{code, m_name.c_str(), text.c_str(), durationMs};
        return UiFrameQueueEnqueue(m_queue, 0, code, NpcDialogueEntryProc, &rec);
    }
    void StepFor(float seconds)
    {
        for (float t = 0; t + 0.125f < seconds; t += 0.25f)
            Step(0.25f);
    }
    uint32_t m_listener = 0;
    uint32_t m_queue = 0;
    std::u16string m_name;
};

// 60 characters read in 5.5 s: shown 6.5 s alone and 4 s with another line
// waiting; 40 characters (4 s) stay 5 s either way.
TEST_F(GmNpcDialogueTest, TheReadingTimeIsCutToFourSecondsWhenAnotherLineWaits)
{
    const struct
    {
        unsigned chars;
        bool other;
        float shown;
    } cases[] = {{60, false, 6.5f}, {60, true, 4}, {40, false, 5}, {40, true, 5}};
    uint32_t code = 1;
    for (const auto& c : cases) {
        const uint32_t entry = Enqueue(code++, GmnpcdlgTestLine(c.chars));
        const uint32_t other = c.other ? Enqueue(code++, GmnpcdlgTestLine(10)) : 0;
        Step(0);
        Step(0);
        EXPECT_FLOAT_EQ(GmNpcDialogueGetDuration(entry), c.shown) << c.chars << " " << c.other;
        FrameDestroy(entry);
        if (other)
            FrameDestroy(other);
        Step(0);
    }
    // Every line shown went to the chat log once (the waiting ones were
    // shown when the first went).
    EXPECT_EQ(s_gmnpcdlgTestChat.size(), 6u);
}

TEST_F(GmNpcDialogueTest, ALineArrivingLaterCutsTheShownOne)
{
    // Shown for a second with 9 s to go: 3 s more.
    const uint32_t entry = Enqueue(1, GmnpcdlgTestLine(20), 8000);
    Step(0);
    EXPECT_FLOAT_EQ(GmNpcDialogueGetDuration(entry), 9);
    EXPECT_EQ(FrameGetOpacity(entry), 0.0f);
    StepFor(1);
    EXPECT_GT(FrameGetOpacity(entry), 0.5f);
    const uint32_t next = Enqueue(2, GmnpcdlgTestLine(20), 9000);
    EXPECT_NEAR(GmNpcDialogueGetDuration(entry), 3, 0.3f);
    StepFor(3.25f);
    EXPECT_LT(FrameGetOpacity(entry), 1.0f);
    StepFor(1);
    EXPECT_FALSE(FrameIsValid(entry));
    // The next one is shown now; shown 5 s already, a third arrival ends it at once.
    StepFor(5);
    ASSERT_TRUE(FrameIsValid(next));
    Enqueue(3, GmnpcdlgTestLine(20), 1000);
    StepFor(0.5f);
    EXPECT_LT(FrameGetOpacity(next), 1.0f);
}

TEST_F(GmNpcDialogueTest, ABrokenLineIsLeftOutAndTheEntryStillGoes)
{
    // A line that is no coded text is left out; the entry still goes in time.
    const std::u16string broken(u"\u0001x");
    const uint32_t bad = Enqueue(2, broken);
    EXPECT_EQ(Logged("its text is not a coded text"), 1u);
    Step(0);
    StepFor(4);
    EXPECT_FALSE(FrameIsValid(bad));
}

// The portrait of a creature starts from the agent view's copy of its model
// and composite; the portrait makes its own of them, and when the entry has
// closed nothing of either is left.
TEST_F(GmNpcDialogueTest, ClosingThePortraitFreesItsModel)
{
    for (const MwContentFile& file : MwMakePregameContent()) {
        if (file.fileId != MW_PREGAME_PLAYER_FILE)
            continue;
        unsigned error = 0;
        HFile out = FileOpenStream(nullptr, file.fileId, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out) << error;
        FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
        HandleClose(out);
    }
    const uint32_t agent = 21;
    AvRecordSetCompositeSource(GmnpcdlgTestCreatureCopy);
    AvCreateChar(agent, 1);
    // A first line fills what the drawing caches keep.
    Enqueue(agent, GmnpcdlgTestLine(20), 1000);
    StepFor(4);

    unsigned chunks = 0, handles = 0, after = 0;
    HandleGetCounts(&chunks, &handles);
    const unsigned composites = CompositeGetCount();
    const uint32_t entry = Enqueue(agent, GmnpcdlgTestLine(20), 1000);
    Step(0);
    ASSERT_TRUE(FrameGetChild(entry, GM_NPC_DIALOGUE_CHILD_PORTRAIT));
    StepFor(4);
    ASSERT_FALSE(FrameIsValid(entry));
    EXPECT_EQ(CompositeGetCount(), composites);
    HandleGetCounts(&chunks, &after);
    EXPECT_EQ(after, handles);
    AvRecordReset();
}

/*
 * Tests the label that shows an agent's name beside its professions, and the formatter behind the
 * profession line. The label tests create the frame, change it through messages and read the coded
 * text of its child lines back: child 0 is the name, child 1 the professions. The expected strings
 * are asked of the character client and the formatters at that moment, not spelled out. The first
 * test writes its agent's record straight into the character client's context and empties the
 * records again at its end.
 */
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/ui/game/agents/gmagentlabel.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <string>

namespace {

class GmAgentLabelTest : public GmMsgTest
{
  protected:
    // A child that does not exist reads as an empty string, the same as a line without text; a
    // test that must tell the two apart has to ask FrameGetChild itself.
    static std::u16string Line(uint32_t label, uint32_t code)
    {
        TArray<char16_t> text;
        if (const uint32_t line = FrameGetChild(label, code))
            CtlTextMlGetCoded(line, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
};

TEST_F(GmAgentLabelTest, NameAndProfessionLinesSideBySide)
{
    AddAgent(AGENT + 1, PLAYER + 1, 100, 0);
    CharCliContext* chars = CharCliContextGet();
    // Records are indexed by agent id, so AGENT + 1 is a valid index only once the array holds
    // AGENT + 2 entries.
    chars->agentRecs.resize(AGENT + 2);
    chars->agentRecs[AGENT + 1].name = TextEncode(5, TEXT_PARAM_LITERAL_1, u"Ward", TEXT_PARAM_END);
    chars->agentRecs[AGENT + 1].named = true;
    const uint32_t label =
        FrameCreate(0, AGENT_LABEL_STYLE_CHARACTER, 905, AgentLabelProc, nullptr, u"Label");
    FrameSendMessage(label, AGENT_LABEL_MSG_SET_AGENT,
                     reinterpret_cast<void*>(uintptr_t(AGENT + 1)), nullptr);
    EXPECT_EQ(Line(label, 0), std::u16string(CharCliAgentGetName(AGENT + 1)));
    // A character without professions whose level is not known (the agent
    // view answers 255 for it) shows neither: no "Level 255".
    ASSERT_EQ(AvCharGetLevel(AGENT + 1), AV_LEVEL_NONE);
    EXPECT_EQ(Line(label, 1), std::u16string(GmFormatProfessionText(0, 0, -1)));
    EXPECT_EQ(std::u16string(GmFormatAgentProfessionText(AGENT + 1, true)),
              std::u16string(GmFormatProfessionText(0, 0, -1)));
    for (int i = 0; i < 3; ++i)
        Step();
    const FramePoint a = FrameMeasureUnbounded(FrameGetChild(label, 1));
    const FramePoint b = FrameMeasureUnbounded(FrameGetChild(label, 0));
    const FramePoint all = FrameMeasureUnbounded(label);
    // Side by side the widths add up, with 6 units on top of what the two lines take.
    EXPECT_FLOAT_EQ(all.x, a.x + 6 + b.x);
    // Hidden, it keeps its lines until shown again.
    FrameSendMessage(label, AGENT_LABEL_MSG_SET_SHOWN, nullptr, nullptr);
    chars->agentRecs[AGENT + 1].name =
        TextEncode(5, TEXT_PARAM_LITERAL_1, u"Guard", TEXT_PARAM_END);
    // The message carries a pointer to the agent id. The record already holds the new name, so a
    // line that still differs afterwards shows that the hidden label did not refresh.
    const uint32_t agent = AGENT + 1;
    FrameBroadcastMessage(0x1000001e, const_cast<uint32_t*>(&agent), nullptr);
    EXPECT_NE(Line(label, 0), std::u16string(CharCliAgentGetName(AGENT + 1)));
    FrameSendMessage(label, AGENT_LABEL_MSG_SET_SHOWN, reinterpret_cast<void*>(1), nullptr);
    EXPECT_EQ(Line(label, 0), std::u16string(CharCliAgentGetName(AGENT + 1)));
    FrameDestroy(label);
    chars->agentRecs.clear();
}

TEST_F(GmAgentLabelTest, WithoutNameLineOnlyProfessions)
{
    const uint32_t label =
        FrameCreate(0, AGENT_LABEL_STYLE_NO_NAME, 905, AgentLabelProc, nullptr, u"Label");
    EXPECT_FALSE(FrameGetChild(label, 0));
    EXPECT_TRUE(FrameGetChild(label, 1));
    // The label has no agent here; the three values reach the formatter in this same order.
    const AgentLabelProfessions pro{1, 2, 20};
    FrameSendMessage(label, AGENT_LABEL_MSG_SET_PROFESSIONS,
                     const_cast<AgentLabelProfessions*>(&pro), nullptr);
    EXPECT_EQ(Line(label, 1), std::u16string(GmFormatProfessionText(1, 2, 20)));
    // The name change reaches no name line.
    const uint32_t agent = AGENT;
    FrameBroadcastMessage(0x1000001e, const_cast<uint32_t*>(&agent), nullptr);
    FrameSendMessage(label, AGENT_LABEL_MSG_SET_COLOR, reinterpret_cast<void*>(0xff00ff00u),
                     nullptr);
    EXPECT_EQ(AgentLabelGetColor(label), 0xff00ff00u);
    FrameDestroy(label);
}

TEST(GmFormatProfessionText, PicksTheStringByWhatIsKnown)
{
    // Level -1 stands for a level that is not known, so with professions 0 and 0 nothing is left
    // to show.
    EXPECT_EQ(GmFormatProfessionText(0, 0, -1)[0], TextEncodeId(UI_TEXT_EMPTY)[0]);
    EXPECT_NE(std::u16string(GmFormatProfessionText(1, 2, 20)),
              std::u16string(GmFormatProfessionText(1, 0, 20)));
    EXPECT_NE(std::u16string(GmFormatProfessionText(1, 0, 20)),
              std::u16string(GmFormatProfessionText(0, 0, 20)));
    // Professions outside the table count as none.
    EXPECT_EQ(std::u16string(GmFormatProfessionText(99, 0, 20)),
              std::u16string(GmFormatProfessionText(0, 0, 20)));
}

} // namespace

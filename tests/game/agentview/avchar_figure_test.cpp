// The realm's plain figure through the real loaders: the composite data,
// skeleton, parts and textures the content writer makes give every race,
// sex and profession a player composite of its own (no stand-in, nothing
// missing), whose animation set finds the sequences the character view asks
// for, and a player's character view stands posed and animates as it walks.
#include "base/rtl/rtllog.h"
#include "engine/agent/agent.h"
#include "engine/model/mdlanim.h"
#include "engine/model/model.h"
#include "game/agentview/avanim.h"
#include "game/agentview/avchar.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "tests/game/agentview/avdevice.h"
#include "tests/game/agentview/avtest.h"
#include "tests/game/composite/compositetest.h"
#include "tools/mapfile/mapfilelib.h"
#include "tools/content/contentcomposite.h"
#include "tools/modeltool/modelfigure.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> s_figureLogs;

void AvFigureLog(int, const char16_t* text)
{
    s_figureLogs.push_back(text);
}

std::string AvFigureLogText()
{
    std::string all;
    for (const std::u16string& line : s_figureLogs) {
        for (char16_t c : line)
            all += char(c < 128 ? c : '?');
        all += '\n';
    }
    return all;
}

unsigned AvFigureLogCount(const std::u16string& part)
{
    return unsigned(std::count_if(s_figureLogs.begin(), s_figureLogs.end(),
                                  [&](const std::u16string& s) {
                                      return s.find(part) != std::u16string::npos;
                                  }));
}

const float FIGURE_ORIGIN[3] = {0, 0, 0};

// The animations a walking, fighting and dying character plays: idle, walk,
// run, walk backward, the strafes, the turns, the attack and death.
const unsigned FIGURE_ANIMATIONS[] = {2, 17, 24, 18, 25, 26, 31, 32, 41, 61};

class AvFigureTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        m_device = std::make_unique<AvTestDevice>();
        const ContentCompositeFigureContent figure = ContentCompositeFigure();
        for (const MwContentFile& file : figure.files)
            Put(file.fileId, 0, MapBytes(file.bytes.begin(), file.bytes.end()));
        const std::string data = ContentCompositeWrite(figure.data);
        ASSERT_TRUE(CompositeDataParse(data.data(), data.size()));
        s_figureLogs.clear();
        LogRepeatClear();
        LogAddSink(AvFigureLog);
        SetRect(-3000, -3000, 3000, 3000);
        Start();
        Camera(0, -300, -100, 0, 0, -40);
    }
    void TearDown() override
    {
        for (AvChar* view : m_views)
            Release(view);
        LogRemoveSink(AvFigureLog);
        AvTest::TearDown();
        CompositeShutdown();
        CompositeDataClear();
        m_device.reset();
    }
    // What the view holds goes before the module shuts down.
    static void Release(AvChar* view)
    {
        view->FreeAllLinks();
        for (AnimSet** set : {&view->m_animSet, &view->m_animSetOverride}) {
            if (*set)
                AnimSetRelease(*set);
            *set = nullptr;
        }
        for (HComposite* composite : {&view->m_composite, &view->m_overrideComposite}) {
            if (*composite)
                CompositeClose(*composite);
            *composite = nullptr;
        }
    }
    AvChar* Player(uint32_t agent, uint32_t playerId)
    {
        MakeAgent(agent, 0, 0);
        AvChar* view = new AvChar(agent, 0, 3, playerId);
        ManagerAddAgent(view);
        m_views.push_back(view);
        return view;
    }
    // One frame of the game view: the agents move, the views follow and
    // draw (which advances their models' sequences).
    static void Frame(float seconds)
    {
        AvUpdate(seconds);
        TArray<HGrModel> drawn;
        AvRender(seconds, &drawn, nullptr, nullptr);
    }
    static uint32_t Pose(AvChar* view) { return ModelPoseChecksum(ModelResolve(view->m_model, "m")); }

    std::unique_ptr<AvTestDevice> m_device;
    std::vector<AvChar*> m_views;
};

TEST_F(AvFigureTest, EveryRaceSexAndProfessionIsAFigureThatHasItsSequences)
{
    const std::vector<MwFigureSequence>& sequences = MwFigureSequences();
    for (unsigned race = 0; race < 3; ++race) {
        for (unsigned sex = 0; sex < 2; ++sex) {
            for (unsigned profession = 0; profession < 11; ++profession) {
                HModel model = nullptr;
                HComposite composite = CompositePlayerCreate(
                    0, 0, CompositeTestAppearance(race, sex, profession), FIGURE_ORIGIN, &model,
                    nullptr);
                ASSERT_TRUE(composite);
                CompositeProcessPending();
                ASSERT_TRUE(ModelIsLoaded(model))
                    << race << sex << profession << "\n"
                    << AvFigureLogText();
                AnimSet* set = AnimSetGet(model, false);
                for (unsigned animation : FIGURE_ANIMATIONS) {
                    uint32_t code = 0, index = 0;
                    ASSERT_TRUE(AnimSetResolve(set, 0, animation, &code, &index)) << animation;
                    // Each finds a sequence of its own, not a fallback.
                    EXPECT_TRUE(std::any_of(sequences.begin(), sequences.end(),
                                            [&](const MwFigureSequence& s) {
                                                return s.m_code == code &&
                                                       s.m_baseCode == uint32_t(CharAnimationGet(
                                                                           animation).primary);
                                            }))
                        << animation;
                }
                AnimSetRelease(set);
                HandleClose(model);
                CompositeClose(composite);
            }
        }
    }
    EXPECT_EQ(AvFigureLogCount(u"Missing skeleton"), 0u);
    EXPECT_EQ(AvFigureLogCount(u"stands in"), 0u);
    EXPECT_EQ(AvFigureLogCount(u"Missing base"), 0u);
}

TEST_F(AvFigureTest, ThePlayersCharacterStandsPosedAndAnimatesAsItWalks)
{
    AvChar* view = Player(5, 9);
    ASSERT_TRUE(view->m_model);
    // The composite gets its parts on the view's first update.
    Frame(0.05f);
    ASSERT_TRUE(ModelIsLoaded(view->m_model)) << AvFigureLogText();
    Frame(0.05f);
    EXPECT_EQ(view->m_animation, 2);
    EXPECT_NE(view->m_seqIndex, SEQ_INDEX_UNDEFINED);
    const uint32_t standing = Pose(view);
    Frame(0.4f);
    EXPECT_NE(Pose(view), standing); // the idle breathes

    AgentSetFacing(5, 1, 0, 1);
    AgentPoint to = AgentGetPoint(5);
    to.x = 2000;
    AgentMoveTo(5, to, AGENT_MAX_MOVE_SPEED, 1, 1);
    Frame(0.05f);
    Frame(0.05f);
    EXPECT_GT(view->m_pos[0], 0.0f);
    const int32_t moving = view->m_animation;
    EXPECT_TRUE(moving == 17 || moving == 24 || moving == 30) << moving;
    EXPECT_NE(view->m_seqIndex, SEQ_INDEX_UNDEFINED);
    // Mid-stride the legs are somewhere else a tenth of a second later.
    std::vector<uint32_t> poses;
    for (unsigned i = 0; i < 4; ++i) {
        Frame(0.1f);
        poses.push_back(Pose(view));
    }
    std::sort(poses.begin(), poses.end());
    EXPECT_EQ(std::unique(poses.begin(), poses.end()) - poses.begin(), 4);
}

} // namespace

// The effect monitors fed by the character client's buff and morale
// messages: one icon per skill, the countdown and its blinking, the sort
// groups, morale, the tooltip preference and the records that are dropped.
#include "engine/controls/ctltext.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charclibuffint.h"
#include "game/char/cli/charcliprofint.h"
#include "game/const/constskill.h"
#include "game/ui/game/hud/gmeffect.h"
#include "game/ui/game/hud/gmeffectsvc.h"
#include "game/ui/game/dialogue/gmhelpguide.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <cstring>

namespace {

// Drives the effect monitors from the server's side: the fixture's helpers build raw message
// records and pass them to the character client's handlers, and the tests inspect the icons that
// appear as the monitor's children. An icon is found by its child code, for a skill the skill id
// plus an offset. Time passes through frame steps or through a clock that a test can shift. The
// client and the effect service are emptied before the monitor is created and given its agent.
uint32_t GmeffecttestFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The first skill of the type (after `after`).
uint32_t GmeffecttestSkillOfType(uint32_t type, uint32_t after = 0)
{
    // Starts at after + 1, so passing the last answer walks through the skills of a type. Skill 0
    // is not looked at, which leaves 0 free to mean that none was found.
    const TConstView<ConstSkill> skills = ConstSkillGetTable();
    for (uint32_t skill = after + 1; skill < skills.count; ++skill) {
        // The mission skill is passed over because its icon has a code of its own and would not be
        // found by skill id.
        if (skills[skill].type == type && skill != GM_EFFECT_SKILL_MISSION)
            return skill;
    }
    return 0;
}

// Shared by the tests of this file, so SetUp returns it to 0.
uint32_t s_clockOffsetMs;
// Given to GmEffectSetClock, it lets the monitor see a later time than the real clock without any
// step.
uint32_t GmeffecttestClock()
{
    return TimeGetMs() + s_clockOffsetMs;
}

} // namespace

class GmEffectTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        CharCliInit();
        CharCliReset();
        AddAgents();
        GmEffectSvcClear();
        s_clockOffsetMs = 0;
        m_monitor = FrameCreate(0, 0, 904, GmEffectProc, nullptr, u"Effects");
        FrameSetRect(m_monitor, FramePoint{300, 600}, FramePoint{400, 40});
        // The agent id travels in the pointer argument. Reports about other agents leave this
        // monitor unchanged.
        FrameSendMessage(m_monitor, GM_EFFECT_MSG_SET_AGENT, reinterpret_cast<void*>(AGENT),
                         nullptr);
    }
    // The clock and the preference are not part of the monitor and would reach into later tests,
    // so they are put back here and not in the tests that change them.
    void TearDown() override
    {
        FrameDestroy(m_monitor);
        GmEffectSetClock(nullptr);
        PrefSetFlag(GM_EFFECT_PREF_NO_TIPS, 0);
        CharCliReset();
        GmMsgTest::TearDown();
    }

    // The server's messages, through the character client's handlers.
    static void Untimed(uint32_t caster, uint32_t skill, uint32_t level, uint32_t buffId)
    {
        // Word 0 is the message id. 0x40 names a caster and carries no time, 0x41 below carries a
        // time and no caster; both go to the same handler.
        const uint32_t m[] = {0x40, AGENT, caster, skill, level, buffId};
        CharCliOnBuffTargetAdd(m, nullptr);
    }
    static void Timed(uint32_t skill, uint32_t buffId, float seconds)
    {
        // The words are integers, so the seconds go in as the bits of the float; a plain
        // conversion would change them.
        const uint32_t m[] = {0x41, AGENT, skill, 1, buffId, GmeffecttestFloatBits(seconds)};
        CharCliOnBuffTargetAdd(m, nullptr);
    }
    static void Extend(uint32_t buffId, float seconds)
    {
        // An extension names no skill: the buff id alone says which buff gets the new time.
        const uint32_t m[] = {0x42, AGENT, 1, buffId, GmeffecttestFloatBits(seconds)};
        CharCliOnBuffTargetExtend(m, nullptr);
    }
    static void Remove(uint32_t buffId)
    {
        const uint32_t m[] = {0x43, AGENT, buffId};
        CharCliOnBuffTargetRemove(m, nullptr);
    }
    static void Morale(uint32_t value)
    {
        const uint32_t m[] = {0x9b, AGENT, value};
        CharCliOnMorale(m, nullptr);
    }

    // Gives 0 when the skill has no icon, so tests use it to check absence too.
    uint32_t Icon(uint32_t skill) const
    {
        return FrameGetChild(m_monitor, skill + CTL_EFFECT_SKILL_FIRST);
    }
    // Lists the child codes in sibling order, which is the order the sort groups are checked by.
    std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> codes;
        for (uint32_t child = FrameGetRelative(m_monitor, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_monitor, FRAME_REL_NEXT_SIBLING, child))
            codes.push_back(FrameGetCode(child));
        return codes;
    }

    uint32_t m_monitor = 0;
};

TEST_F(GmEffectTest, EffectsOfOneSkillShareAnIconUntilTheLastGoes)
{
    const uint32_t skill = GmeffecttestSkillOfType(4);
    Untimed(AGENT + 1, skill, 3, 11);
    Untimed(AGENT, skill, 8, 12);
    const uint32_t icon = Icon(skill);
    ASSERT_TRUE(icon);
    EXPECT_EQ(Codes().size(), 1u);
    EXPECT_EQ(GmEffectIconGetEntryCount(icon), 2u);
    EXPECT_EQ(GmEffectIconGetLevel(icon), 8u);
    Remove(12);
    // The same frame id as before: the icon survives the loss of one buff and is not built anew.
    // With buff 12 gone, it shows the level of buff 11.
    EXPECT_EQ(Icon(skill), icon);
    EXPECT_EQ(GmEffectIconGetLevel(icon), 3u);
    Remove(11);
    EXPECT_FALSE(Icon(skill));
    // Levels above 99 show less 100.
    Untimed(AGENT, skill, 105, 13);
    // 105 - 100 = 5.
    EXPECT_EQ(GmEffectIconGetLevel(Icon(skill)), 5u);
}

TEST_F(GmEffectTest, OnlyALongerRemainingTimeRestartsTheCountdown)
{
    const uint32_t skill = GmeffecttestSkillOfType(4);
    Timed(skill, 21, 10);
    // Kept over the extensions below, so each check reads the live countdown of the same icon.
    const GmEffectCountdown* c = GmEffectIconGetCountdown(Icon(skill));
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->duration, 10);
    // 5 s is less than what is left of the 10, so it changes nothing; 20 s is more and takes over.
    Extend(21, 5);
    EXPECT_FLOAT_EQ(c->duration, 10);
    Extend(21, 20);
    EXPECT_FLOAT_EQ(c->duration, 20);
    EXPECT_FLOAT_EQ(c->longest, 20);
    // A buff that started earlier counts down what is left of it.
    s_clockOffsetMs = 3000;
    // The monitor's clock now runs 3 s ahead of the real one, so a buff of 10 s arriving now has 7
    // s left.
    GmEffectSetClock(GmeffecttestClock);
    const uint32_t other = GmeffecttestSkillOfType(5);
    Timed(other, 22, 10);
    EXPECT_NEAR(GmEffectIconGetCountdown(Icon(other))->duration, 7, 0.01);
}

TEST_F(GmEffectTest, BlinkingStartsBeforeExpiryAndQuickens)
{
    const uint32_t skill = GmeffecttestSkillOfType(4);
    // A quarter of the shortest interval, 0.0625 s, so no blink falls between two steps. As a
    // power of two it also adds up without rounding.
    const float dt = 1.0f / 64;
    struct Case
    {
        // firstBlink is counted from the start. In these rows the warning is a fifth of the time,
        // held between 2 s and 4 s: 15 s blinks from 12 and 30 s from 26. An eighth of 2 s gives
        // 0.25, while an eighth of 3 s or 4 s is cut to 0.333.
        float seconds, firstBlink, firstInterval;
    };
    // Warnings of 2 s to 4 s; intervals of an eighth of the time left, from
    // at most 0.333 s down to 0.0625 s.
    for (const Case& c :
         {Case{10, 8, 0.25f}, Case{30, 26, 0.333f}, Case{5, 3, 0.25f}, Case{15, 12, 0.333f}}) {
        Timed(skill, 31, c.seconds);
        const uint32_t icon = Icon(skill);
        const GmEffectCountdown* cd = GmEffectIconGetCountdown(icon);
        ASSERT_TRUE(cd);
        EXPECT_FLOAT_EQ(cd->nextBlink, c.firstBlink) << c.seconds;
        std::vector<float> toggles;
        float last = cd->opacity;
        // Allows a second beyond the expiry, so a countdown that never stops fails the check below
        // and does not hang the test.
        for (float t = 0; cd->running && t < c.seconds + 1; t += dt) {
            Step(dt);
            if (cd->opacity != last)
                toggles.push_back(cd->elapsed);
            last = cd->opacity;
        }
        EXPECT_FALSE(cd->running);
        EXPECT_FLOAT_EQ(cd->opacity, 0.25f);
        // Enough toggles for the indexes n - 3 to n - 1 and for the comparison loop to mean
        // something.
        ASSERT_GT(toggles.size(), 4u) << c.seconds;
        EXPECT_GE(toggles.front(), c.firstBlink);
        // A toggle is noticed only at the end of a step, hence the slack.
        EXPECT_LT(toggles.front(), c.firstBlink + 2 * dt);
        EXPECT_NEAR(toggles[1] - toggles[0], c.firstInterval, dt) << c.seconds;
        const size_t n = toggles.size();
        // The last toggle is left out here and in the loop, since it may come from the expiry and
        // not from the blinking.
        EXPECT_NEAR(toggles[n - 2] - toggles[n - 3], 0.0625f, dt) << c.seconds;
        for (size_t i = 2; i + 1 < n; ++i)
            EXPECT_LE(toggles[i] - toggles[i - 1], toggles[i - 1] - toggles[i - 2] + dt);
        // Takes the icon away, so the next row starts a new countdown under the same buff id.
        Remove(31);
    }
}

TEST_F(GmEffectTest, IconsKeepTheirSortGroups)
{
    const uint32_t type8 = GmeffecttestSkillOfType(8), type4 = GmeffecttestSkillOfType(4);
    const uint32_t type4b = GmeffecttestSkillOfType(4, type4), type12 = GmeffecttestSkillOfType(12);
    // A 0 means the table lacks a skill of that type, and the order below would then say nothing.
    ASSERT_TRUE(type8 && type4 && type4b && type12);
    // Added out of order on purpose: type 12 comes first and must end up last, and the mission
    // comes last and must lead.
    Untimed(AGENT, type12, 1, 1);
    Untimed(AGENT, type4, 1, 2);
    Untimed(AGENT, type8, 1, 3);
    Untimed(AGENT, type4b, 1, 4);
    Morale(90);
    Untimed(AGENT, GM_EFFECT_SKILL_MISSION, 1, 5);
    const uint32_t f = CTL_EFFECT_SKILL_FIRST;
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{CTL_EFFECT_MISSION, CTL_EFFECT_MORALE, type8 + f,
                                              type4 + f, type4b + f, type12 + f}));
    // An icon whose place is right does not arrive again (the arrival
    // takes 0.4 s).
    Step(0.5f);
    const uint32_t icon = Icon(type4);
    // (An arriving icon hides its image until the floater has carried it in.)
    const uint32_t image = FrameGetChild(icon, 0);
    EXPECT_TRUE(FrameIsShown(image));
    // A second buff on an icon already in place. Had the icon arrived again, its image would be
    // hidden at the next check.
    Untimed(AGENT + 1, type4, 2, 6);
    EXPECT_TRUE(FrameIsShown(image));
    // A new icon of a group that has icons goes after them, and arrives.
    const uint32_t type4c = GmeffecttestSkillOfType(4, type4b);
    Untimed(AGENT, type4c, 1, 7);
    const std::vector<uint32_t> codes = Codes();
    // Mission, morale, type8, type4 and type4b take places 0 to 4, so the new icon stands at 5,
    // ahead of type 12.
    EXPECT_EQ(codes[5], type4c + f);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Icon(type4c), 0)));
}

TEST_F(GmEffectTest, IconsGrowAwayFromTheNearestScreenEdges)
{
    // A strip two icons high in the lower right quarter of the screen.
    FrameSetRect(m_monitor, FramePoint{600, 100}, FramePoint{400, 80});
    const float edge = 40;
    FrameSendMessage(m_monitor, GM_EFFECT_MSG_SET_ICON_SIZE, const_cast<float*>(&edge), nullptr);
    uint32_t skill = 0;
    for (uint32_t i = 1; i <= 3; ++i) {
        skill = GmeffecttestSkillOfType(4, skill);
        Untimed(AGENT, skill, 1, i);
    }
    Step();
    const std::vector<uint32_t> codes = Codes();
    ASSERT_EQ(codes.size(), 3u);
    // Columns fill from the lower right corner: the first icon starts at 400 - 40 = 360, the
    // second sits 40 above it, and the third opens the next column to the left at 320.
    const FramePoint expected[3] = {{360, 0}, {360, 40}, {320, 0}};
    for (unsigned i = 0; i < 3; ++i) {
        FramePoint pos, size; // in the monitor
        FrameGetGeometry(FrameGetChild(m_monitor, codes[i]), &pos, &size, nullptr, nullptr);
        EXPECT_EQ(pos.x, expected[i].x) << i;
        EXPECT_EQ(pos.y, expected[i].y) << i;
        EXPECT_EQ(size.x, edge);
    }
}

TEST_F(GmEffectTest, MoraleShowsItsDistanceFromNeutral)
{
    struct Case
    {
        uint32_t morale;
        bool shown;
        uint32_t image;
        const char16_t* text;
    };
    // The neutral value is 100. It comes last so that an icon is there for it to remove, rather
    // than merely none to add.
    const Case cases[] = {{90, true, 1, u"-10%"}, {110, true, 0, u"+10%"}, {100, false, 0, u""}};
    for (const Case& c : cases) {
        Morale(c.morale);
        const uint32_t icon = FrameGetChild(m_monitor, CTL_EFFECT_MORALE);
        ASSERT_EQ(icon != 0, c.shown) << c.morale;
        if (!icon)
            continue;
        // Child 0 keeps the number of its image as user data; child 1 is the text.
        EXPECT_EQ(FrameGetUserData(FrameGetChild(icon, 0)), c.image);
        TArray<char16_t> text;
        CtlTextGetText(FrameGetChild(icon, 1), &text);
        EXPECT_EQ(std::u16string(text.Ptr()), c.text);
    }
}

TEST_F(GmEffectTest, ReportsAboutAnotherAgentAddNothing)
{
    const uint32_t other = AGENT + 1;
    // Built by hand because the fixture's helpers name AGENT as the one affected.
    const uint32_t morale[] = {0x9b, other, 90};
    CharCliOnMorale(morale, nullptr);
    const uint32_t buff[] = {0x40, other, AGENT, GmeffecttestSkillOfType(4), 1, 31};
    CharCliOnBuffTargetAdd(buff, nullptr);
    EXPECT_TRUE(Codes().empty());
    // The same reports about the monitored agent show.
    Morale(90);
    // Here the other agent is only the caster; what counts is that the buff is on the monitored
    // agent.
    Untimed(other, GmeffecttestSkillOfType(4), 1, 32);
    EXPECT_EQ(Codes().size(), 2u);
}

TEST_F(GmEffectTest, ThePreferenceRemovesEveryTooltipAtOnce)
{
    Untimed(AGENT, GmeffecttestSkillOfType(4), 1, 1);
    Untimed(AGENT, GmeffecttestSkillOfType(5), 1, 2);
    Morale(110);
    const std::vector<uint32_t> codes = Codes();
    ASSERT_EQ(codes.size(), 3u);
    for (uint32_t code : codes)
        EXPECT_TRUE(FrameHasTooltip(FrameGetChild(m_monitor, code)));
    // Set before the change is broadcast, so that whoever reads the preference on that message
    // finds the new value.
    PrefSetFlag(GM_EFFECT_PREF_NO_TIPS, 1);
    uint32_t change[2] = {GM_EFFECT_PREF_NO_TIPS, 1};
    FrameBroadcastMessage(PREF_MSG_FLAG_CHANGED, change, nullptr);
    for (uint32_t code : codes)
        EXPECT_FALSE(FrameHasTooltip(FrameGetChild(m_monitor, code)));
}

TEST_F(GmEffectTest, BadRecordsAreDroppedAndOnlyTableSkillsReachTheHelpGuide)
{
    // An id too large to be turned into a child code: it is logged and no icon is made.
    Untimed(AGENT, 0x1000000, 1, 1);
    EXPECT_EQ(Logged("has no icon code"), 1u);
    EXPECT_TRUE(Codes().empty());
    // A record of another skill sent to an icon.
    const uint32_t skill = GmeffecttestSkillOfType(4), type8 = GmeffecttestSkillOfType(8);
    Untimed(AGENT, skill, 1, 2);
    GmEffectBuffRec wrong = {skill + 1, 1, 3, AGENT, 0, 0};
    // Sent straight to the icon, past the monitor that would have chosen the right one, so the
    // icon's own check has to refuse it.
    FrameSendMessage(Icon(skill), GM_EFFECT_ICON_MSG_ADD_BUFF, &wrong, nullptr);
    EXPECT_EQ(Logged("reached the icon"), 1u);
    EXPECT_EQ(GmEffectIconGetEntryCount(Icon(skill)), 1u);
    // Skills outside the table show an icon (sorted last) but are not noted.
    Untimed(AGENT, 5000, 1, 4);
    Untimed(AGENT, type8, 1, 5);
    EXPECT_TRUE(Icon(5000));
    EXPECT_EQ(Codes().back(), 5000 + CTL_EFFECT_SKILL_FIRST);
    // Neither 5000 nor type8 is noted, although type8 is in the table and has its icon.
    EXPECT_EQ(HelpGuideGetRecentSkills(), std::vector<uint32_t>{skill});
}

TEST_F(GmEffectTest, UpkeepMonitorShowsWhatTheAgentMaintains)
{
    const uint32_t upkeep = FrameCreate(0, GM_EFFECT_STYLE_UPKEEP | GM_EFFECT_STYLE_KEEP_SIZE, 905,
                                        GmEffectProc, nullptr, u"SkillUpkeep");
    const uint32_t source[] = {0x3e, AGENT + 1, AGENT, GmeffecttestSkillOfType(4), 0, 77};
    CharCliOnBuffSourceAdd(source, nullptr);
    // Known before the agent is set, shown when it is.
    FrameSendMessage(upkeep, GM_EFFECT_MSG_SET_AGENT, reinterpret_cast<void*>(AGENT), nullptr);
    // Upkeep icons are coded by buff id, here 77, and not by skill, so the removal below needs no
    // skill either.
    EXPECT_TRUE(FrameGetChild(upkeep, 77 + CTL_EFFECT_UPKEEP_FIRST));
    // The effects monitor of the same agent shows none of it.
    EXPECT_TRUE(Codes().empty());
    const uint32_t gone[] = {0x3f, AGENT, 77};
    CharCliOnBuffSourceRemove(gone, nullptr);
    EXPECT_FALSE(FrameGetChild(upkeep, 77 + CTL_EFFECT_UPKEEP_FIRST));
    FrameDestroy(upkeep);
}

// The mission icon's total is drawn in text style 0; the morale icon's text
// keeps the monitor's style.
TEST_F(GmEffectTest, TheMissionTotalIsInTextStyleZero)
{
    const CUiTestTextStyles styles(14);
    FrameSetTextStyle(m_monitor, 7);
    // Set before the mission effect arrives, so the icon has a total to show as soon as it is
    // made.
    GmEffectSvcSetMissionCounts(2, 5);
    Untimed(AGENT, GM_EFFECT_SKILL_MISSION, 1, 1);
    Morale(110);
    const uint32_t mission = FrameGetChild(m_monitor, CTL_EFFECT_MISSION);
    const uint32_t morale = FrameGetChild(m_monitor, CTL_EFFECT_MORALE);
    ASSERT_TRUE(mission);
    ASSERT_TRUE(morale);
    const uint32_t total = FrameGetChild(mission, 1);
    EXPECT_TRUE(FrameIsShown(total));
    // The styles are told apart by font height, so this proves something only while styles 0 and 7
    // differ in height.
    EXPECT_EQ(FrameGetFontHeight(total), FrameTextStyleGetHeight(0));
    EXPECT_EQ(FrameGetFontHeight(FrameGetChild(morale, 1)), FrameTextStyleGetHeight(7));
}

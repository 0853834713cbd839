// Labels on the frame system's clock: their hold and fade times, one label
// at a time, and which maps show their name with which line.
#include "game/ui/game/hud/gmlabel.h"

#include "engine/controls/ctltext.h"
#include "base/rtl/rtlstr.h"
#include "game/guild/guildcliint.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/gmapi.h"
#include "tests/game/ui/uitest.h"

namespace {

// The coded text a label's child shows.
std::u16string GmlabelTestCoded(uint32_t label, uint32_t child)
{
    const TArray<char16_t> coded =
        FrameAsk<TArray<char16_t>>(FrameGetChild(label, child), CTLTEXT_MSG_GET_CODED);
    // An empty array gives an empty string without its pointer being read; otherwise the copy runs
    // to the terminator.
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

// The first map id of a display type.
uint32_t GmlabelTestMapOfType(uint32_t type)
{
    // Ids 1 to 899 are searched. The silent map is skipped because it shows no name whatever its
    // type, which would spoil the cases built on this. 0 means none was found, so callers assert
    // on the result.
    for (uint32_t map = 1; map < 900; ++map) {
        if (map != GM_LABEL_MAP_SILENT && GmMissionGetDisplayType(map) == type)
            return map;
    }
    return 0;
}

} // namespace

class GmLabelTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_parent = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 900, FrameDefProc, nullptr, u"View");
    }
    // The mission context is shared by the whole process and some tests write to it, so it is put
    // back to its default state here to keep one test's map out of the next.
    void TearDown() override
    {
        FrameDestroy(m_parent);
        Step();
        *MissionCliGetContext() = MissionCliContext();
        UiTest::TearDown();
    }
    void StepFor(float seconds)
    {
        // The clock moves in quarter seconds, and the half-step margin makes the loop round to the
        // nearest step: 0.5 gives two steps and 2.25 gives nine. Successive calls add up, so the
        // times in a test are relative to the previous call.
        for (float t = 0; t + 0.125f < seconds; t += 0.25f)
            Step(0.25f);
    }
    uint32_t m_parent = 0;
};

TEST_F(GmLabelTest, HoldAndFadeAreWholeSecondsAndTheLabelGoesByItself)
{
    // The record holds only a pointer to the text, so the string must outlive the calls that use
    // it.
    const std::u16string title = TextEncodeId(100);
    const struct
    {
        float duration;
        // Zero and negative durations fall back to 4 seconds, and 2.6 becomes 3.
        uint32_t hold;
    } cases[] = {{0, 4}, {2.6f, 3}, {-1, 4}, {7, 7}};
    for (const auto& c : cases) {
        GmLabelRec rec{title.c_str(), nullptr, 0, c.duration, 0};
        const uint32_t label = GmLabelShow(m_parent, 4, &rec);
        ASSERT_TRUE(label);
        // The hold sits in the upper 16 bits and the fade in the lower, so a hold of 3 with a fade
        // of 2 reads 0x30002.
        EXPECT_EQ(GmLabelGetTimes(label), (c.hold << 16) | 2u) << c.duration;
    }
    // Each label shown above displaced the one before it. A displaced label takes a second to
    // fade, so after 1.5 s only the last is left, still within its hold of 7.
    StepFor(1.5f);
    ASSERT_EQ(GmLabelGetCount(), 1u);

    // The title fades in at once, the subtitle a second later; the fade-out
    // starts after the hold and takes the fade time.
    GmLabelRec rec{title.c_str(), TextEncodeId(101), 1, 3, 0xFFFFFFFF};
    const uint32_t label = GmLabelShow(m_parent, 4, &rec);
    // A step of no length lets the layout settle without using up any of the label's time.
    Step(0);
    // Over the whole parent, the subtitle above the title in the middle.
    FramePoint pos, size, titlePos, titleSize, subPos, subSize;
    FrameGetGeometry(label, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 1024.0f);
    EXPECT_EQ(size.y, 768.0f);
    FrameGetGeometry(FrameGetChild(label, GM_LABEL_CHILD_TITLE), &titlePos, &titleSize, nullptr,
                     nullptr);
    FrameGetGeometry(FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE), &subPos, &subSize, nullptr,
                     nullptr);
    EXPECT_GT(titleSize.x, 0.0f);
    EXPECT_GT(titleSize.y, 0.0f);
    EXPECT_GT(subPos.y, titlePos.y);
    // 384 is half the parent's height. The title starts below it and the subtitle ends above it,
    // so the pair spans the middle.
    EXPECT_LT(titlePos.y, 384.0f);
    EXPECT_GT(subPos.y + subSize.y, 384.0f);
    // At 0.5 s the title is on its way in and the subtitle has not begun.
    StepFor(0.5f);
    EXPECT_GT(FrameGetOpacity(FrameGetChild(label, GM_LABEL_CHILD_TITLE)), 0.1f);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE)), 0.0f);
    // At 2.5 s the subtitle is in, and the label as a whole is still opaque because its hold is 3
    // s.
    StepFor(2);
    EXPECT_GT(FrameGetOpacity(FrameGetChild(label, GM_LABEL_CHILD_SUBTITLE)), 0.1f);
    EXPECT_EQ(FrameGetOpacity(label), 1.0f);
    // At 3.5 s the fade-out has begun. It ends at 3 + 2 = 5 s, so the label is gone by the 5.75 s
    // reached next.
    StepFor(1);
    EXPECT_LT(FrameGetOpacity(label), 1.0f);
    StepFor(2.25f);
    EXPECT_FALSE(FrameIsValid(label));
    EXPECT_EQ(GmLabelGetCount(), 0u);
}

TEST_F(GmLabelTest, ASecondLabelFadesTheFirstOutOverASecond)
{
    const std::u16string title = TextEncodeId(100);
    GmLabelRec rec{title.c_str(), nullptr, 0, 0, 0};
    const uint32_t first = GmLabelShow(m_parent, 4, &rec);
    StepFor(2);
    const uint32_t second = GmLabelShow(m_parent, 4, &rec);
    // The displaced label leaves the count at once, although its frame stays valid while it fades.
    EXPECT_EQ(GmLabelGetCount(), 1u);
    StepFor(0.5f);
    ASSERT_TRUE(FrameIsValid(first));
    EXPECT_LT(FrameGetOpacity(first), 0.8f);
    // This makes 1.25 s since the second label appeared, past the first one's fade but well inside
    // the second's own hold of 4.
    StepFor(0.75f);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsValid(second));

    // A title that is no coded text is dropped.
    GmLabelRec broken{u"", nullptr, 0, 0, 0};
    // Nothing is created for an empty title: the call returns 0 and logs one line.
    EXPECT_FALSE(GmLabelShow(m_parent, 4, &broken));
    EXPECT_EQ(Logged("A label without a valid coded title"), 1u);
}

TEST_F(GmLabelTest, TheMapNameSaysWhatKindOfPlaceItIs)
{
    MissionCliContext* mission = MissionCliGetContext();
    // An outpost would normally show its name, as the first case below does, so the refusal here
    // comes from the map id alone.
    mission->map = MISSION_MAP_OUTPOST;
    mission->mapId = GM_LABEL_MAP_SILENT;
    EXPECT_FALSE(GmLabelShowMapName(m_parent));

    const struct
    {
        // The display type and the kind of map decide together: type 0 is named in an outpost but
        // not in a game map, while type 2 is named in a game map with a different line.
        uint32_t type;
        uint32_t map;
        uint32_t subtitle;
        bool shown;
    } cases[] = {
        {0, MISSION_MAP_OUTPOST, 819, true},
        {0, MISSION_MAP_GAME, 0, false},
        {2, MISSION_MAP_GAME, 23681, true},
    };
    for (const auto& c : cases) {
        mission->mapId = GmlabelTestMapOfType(c.type);
        ASSERT_TRUE(mission->mapId) << c.type;
        mission->map = c.map;
        const uint32_t label = GmLabelShowMapName(m_parent);
        ASSERT_EQ(label != 0, c.shown) << c.type;
        if (!label)
            continue;
        EXPECT_EQ(FrameGetCode(label), GM_LABEL_CODE_MAP_NAME);
        // Map names hold for 6 seconds, longer than the default 4, with the same fade of 2.
        EXPECT_EQ(GmLabelGetTimes(label), (6u << 16) | 2u);
        EXPECT_EQ(GmlabelTestCoded(label, GM_LABEL_CHILD_SUBTITLE),
                  std::u16string(TextEncodeId(c.subtitle)));
    }
}

// A place a guild holds (the server's location list names it) says who holds
// it after its own line; without the list's entry the
// line stands alone.
TEST_F(GmLabelTest, APlaceAGuildHoldsNamesTheGuild)
{
    MissionCliContext* mission = MissionCliGetContext();
    mission->map = MISSION_MAP_OUTPOST;
    mission->mapId = GmlabelTestMapOfType(0);
    ASSERT_TRUE(mission->mapId);
    GuildCliLocation held = {};
    held.mapId = mission->mapId;
    StrCopy(held.name, u"Wardens", GUILD_NAME_CHARS);
    StrCopy(held.tag, u"WD", GUILD_TAG_CHARS);
    GuildCliLocationAdd(held);
    // The same record is added again under the next id, so the list holds two places when it is
    // completed.
    held.mapId = mission->mapId + 1;
    GuildCliLocationAdd(held);
    GuildCliLocationsComplete(0, 0);

    uint32_t label = GmLabelShowMapName(m_parent);
    ASSERT_TRUE(label);
    // The expected line is nested: text 510 takes the guild's name and tag, and text 33061 then
    // joins the place's own line and that result as its two coded parameters.
    const std::u16string guild(TextEncode(510, TEXT_PARAM_LITERAL_1, u"Wardens",
                                          TEXT_PARAM_LITERAL_2, u"WD", TEXT_PARAM_END));
    const std::u16string place(TextEncodeId(819));
    EXPECT_EQ(GmlabelTestCoded(label, GM_LABEL_CHILD_SUBTITLE),
              std::u16string(TextEncode(33061, TEXT_PARAM_CODED_1, place.c_str(),
                                        TEXT_PARAM_CODED_2, guild.c_str(), TEXT_PARAM_END)));

    // The map stays the same, so only the emptied list can change the line. It also keeps these
    // entries from later tests, since TearDown resets the mission context but not the guild list.
    GuildCliLocationsClear();
    label = GmLabelShowMapName(m_parent);
    ASSERT_TRUE(label);
    EXPECT_EQ(GmlabelTestCoded(label, GM_LABEL_CHILD_SUBTITLE), place);
}

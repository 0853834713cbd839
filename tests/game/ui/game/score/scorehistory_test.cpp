// The score history chart's geometry: ribbon vertex and index counts, the
// ribbon's shape along flat and zig-zag series, even scroll offsets, the
// time labels and the scroll bar following new samples.
#include "game/ui/game/score/scorehistory.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ScoreHistoryRibbon, CountsFollowVisibleSamplesAndWidth)
{
    const struct
    {
        float width;
        unsigned samples, start;
        unsigned vertices, indices;
    } cases[] = {
        {512, 0, 0, 0, 0},          {512, 1, 0, 0, 0},           {512, 2, 0, 4, 6},
        {512, 3, 0, 7, 15},         {512, 6, 5, 0, 0},           {512, 7, 5, 4, 6},
        {512, 1000, 0, 1534, 4596}, {1920, 1000, 0, 2998, 8988}, {0.5f, 100, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const unsigned v = ScoreHistoryRibbonVertexCount(c.width, c.samples, c.start);
        EXPECT_EQ(v, c.vertices) << c.width << " " << c.samples << " " << c.start;
        EXPECT_EQ(ScoreHistoryRibbonIndexCount(v), c.indices) << c.samples;
    }
}

TEST(ScoreHistoryRibbon, BandFollowsTheSamplesAndScrollsByEvenUnits)
{
    std::vector<ScoreHistoryVertex> vertices;
    std::vector<uint16_t> indices;
    // A flat series: a band 3 units thick around y = 12 + 244 * 127 / 255.
    const std::vector<uint32_t> flat(40, 127);
    ScoreHistoryBuildRibbon(flat, 512, 256, 0, &vertices, &indices);
    ASSERT_EQ(vertices.size(), 3u * 40 - 2);
    ASSERT_EQ(indices.size(), 3u * (vertices.size() - 2));
    const float line = 12 + 244.0f * 127 / 255;
    for (const ScoreHistoryVertex& v : vertices)
        EXPECT_NEAR(std::fabs(v.y - line), 1.5f, 1e-3f);
    for (uint16_t i : indices)
        EXPECT_LT(i, vertices.size());

    // A zig-zag between the bottom and the top (and values past 255) keeps
    // every vertex finite and within reach of the chart.
    std::vector<uint32_t> zigzag;
    for (unsigned k = 0; k < 50; ++k)
        zigzag.push_back(k % 2 ? 255 : (k % 4 ? 0 : 900));
    ScoreHistoryBuildRibbon(zigzag, 512, 256, 0, &vertices, &indices);
    ASSERT_EQ(vertices.size(), 3u * 50 - 2);
    for (const ScoreHistoryVertex& v : vertices) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        EXPECT_GT(v.y, 12 - 2.0f);
        EXPECT_LT(v.y, 256 + 2.0f);
    }

    // An odd scroll is taken as the even offset below it.
    std::vector<ScoreHistoryVertex> odd;
    std::vector<uint16_t> oddIndices;
    ScoreHistoryBuildRibbon(zigzag, 512, 256, 7, &odd, &oddIndices);
    ScoreHistoryBuildRibbon(zigzag, 512, 256, 6, &vertices, &indices);
    ASSERT_EQ(odd.size(), vertices.size());
    EXPECT_EQ(odd.size(), 3u * (50 - 3) - 2);
    for (size_t i = 0; i < odd.size(); ++i)
        EXPECT_EQ(odd[i].x, vertices[i].x);
    // The first joint stands at the scroll offset.
    EXPECT_NEAR(vertices[2].x, 6, 1.6f);
    // Fewer than two visible samples: nothing.
    ScoreHistoryBuildRibbon(zigzag, 512, 256, 98, &vertices, &indices);
    EXPECT_TRUE(vertices.empty() && indices.empty());
}

TEST(ScoreHistoryLabels, MinutesThenHours)
{
    const struct
    {
        uint32_t seconds;
        const char16_t* text;
    } cases[] = {{0, u"00:00"},      {61, u"01:01"},     {3599, u"59:59"},
                 {3600, u"1:00:00"}, {3661, u"1:01:01"}, {36000, u"10:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(ScoreHistoryLabel(c.seconds), c.text) << c.seconds;
}

TEST(ScoreChartFollowRule, TheViewFollowsOnlyFromTheEnd)
{
    // Showing the end: a wider chart moves the view 32 past the new maximum.
    ScoreChartScroll scroll{32, 0};
    EXPECT_TRUE(ScoreChartFollow(&scroll, 100));
    EXPECT_EQ(scroll.maximum, 132u);
    EXPECT_EQ(scroll.position, 164u);
    // The same overflow again changes nothing.
    EXPECT_FALSE(ScoreChartFollow(&scroll, 100));
    EXPECT_EQ(scroll.position, 164u);
    // Scrolled back: the range grows, the view stays.
    scroll.position = 10;
    EXPECT_FALSE(ScoreChartFollow(&scroll, 200));
    EXPECT_EQ(scroll.maximum, 232u);
    EXPECT_EQ(scroll.position, 10u);
    // Within 32 of the end counts as the end.
    scroll.position = 200;
    EXPECT_TRUE(ScoreChartFollow(&scroll, 300));
    EXPECT_EQ(scroll.position, 364u);
}

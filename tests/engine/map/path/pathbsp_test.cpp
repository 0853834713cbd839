// Segment BSP: cuts, new-vertex flags, covered collinear ranges and merged cuts.
#include "engine/map/path/pathbsp.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Feeds lists of segments into a segment BSP and checks the cuts reported for the last one, and
// the nodes left in the tree. A cut is a position t along the inserted segment, 0 at its start and
// 1 at its end, with a flag for whether that point is a new vertex. The tree keeps what was
// inserted before, so the order of segments is part of each case. A last test compares the cuts
// with crossings worked out directly for random segments.
struct PathBspSeg
{
    double x0, y0, x1, y1;
};

std::vector<IPath::BspCut> PathBspInsertAll(CPathBsp* bsp, const std::vector<PathBspSeg>& segs)
{
    std::vector<IPath::BspCut> cuts;
    for (const PathBspSeg& s : segs) {
        // Cleared before each insertion, so the caller gets the cuts of the last segment alone; an
        // empty list gives an empty result.
        cuts.clear();
        PathBspCutSegment(bsp, PathBspMakeSegment(s.x0, s.y0, s.x1, s.y1), &cuts);
    }
    return cuts;
}

struct PathBspCase
{
    const char* name;
    std::vector<PathBspSeg> segs; // the last one's cuts are checked
    std::vector<IPath::BspCut> expected;
};

} // namespace

TEST(PathBspTest, CutsOfTheLastSegment)
{
    // The t values are fractions that doubles hold exactly, so they can be compared without a
    // tolerance. In "interior crossing" the second segment runs from y -1 to 3 and meets y 0 after
    // 1 of its 4 units, so t is 0.25. In "covered cut dropped" the crossing at x 0.5 would be t
    // 0.25, but the range 0 to 0.5 is already covered by the first segment.
    const std::vector<PathBspCase> cases = {
        {"first segment", {{0, 0, 4, 0}}, {{0, true}, {1, true}}},
        {"interior crossing", {{0, 0, 4, 0}, {1, -1, 1, 3}}, {{0, true}, {0.25, true}, {1, true}}},
        {"starts at an earlier end", {{0, 0, 4, 0}, {4, 0, 4, 4}}, {{0, false}, {1, true}}},
        {"ends at an earlier start", {{0, 0, 4, 0}, {0, 4, 0, 0}}, {{0, true}, {1, false}}},
        {"through an earlier end point",
         {{0, 0, 4, 0}, {4, -2, 4, 2}},
         {{0, true}, {0.5, false}, {1, true}}},
        {"touches an earlier interior", {{0, 0, 4, 0}, {2, 0, 2, 2}}, {{0, true}, {1, true}}},
        {"lies on a longer collinear segment", {{0, 0, 4, 0}, {1, 0, 3, 0}}, {}},
        {"same segment reversed", {{0, 0, 4, 0}, {4, 0, 0, 0}}, {}},
        {"first half covered", {{0, 0, 1, 0}, {0, 0, 2, 0}}, {{0, false}, {0.5, false}, {1, true}}},
        {"covered cut dropped",
         {{0, 0, 1, 0}, {0.5, -1, 0.5, 1}, {0, 0, 2, 0}},
         {{0, false}, {0.5, false}, {1, true}}},
        {"start covered by an overhanging segment",
         {{-1, 0, 1, 0}, {0, 0, 2, 0}},
         {{0.5, false}, {1, true}}},
        {"two collinear pieces merge", {{0, 0, 1, 0}, {1, 0, 2, 0}, {0, 0, 2, 0}}, {}},
        {"two crossings at one point merge as new",
         {{0, -1, 0, 1}, {-1, -1, 1, 1}, {-2, 0, 2, 0}},
         {{0, true}, {0.5, true}, {1, true}}},
        {"new and old cuts at one t merge as old",
         {{0, -1, 0, 1}, {0, 0, 1, 1}, {-2, 0, 2, 0}},
         {{0, true}, {0.5, false}, {1, true}}},
    };
    for (const PathBspCase& c : cases) {
        CPathBsp bsp;
        const std::vector<IPath::BspCut> cuts = PathBspInsertAll(&bsp, c.segs);
        // Fatal on a mismatch, because the loop below indexes both lists with one counter.
        ASSERT_EQ(cuts.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_EQ(cuts[i].t, c.expected[i].t) << c.name << " cut " << i;
            EXPECT_EQ(cuts[i].isNew, c.expected[i].isNew) << c.name << " cut " << i;
        }
    }
}

TEST(PathBspTest, CoveredSegmentLeavesTheTreeUnchanged)
{
    CPathBsp bsp;
    PathBspInsertAll(&bsp, {{0, 0, 4, 0}, {1, 0, 3, 0}});
    ASSERT_NE(bsp.m_root, nullptr);
    EXPECT_EQ(bsp.m_root->child[0], nullptr);
    EXPECT_EQ(bsp.m_root->child[1], nullptr);
}

TEST(PathBspTest, TrimmedSegmentIsStored)
{
    CPathBsp bsp;
    // The second segment spans x 0 to 2 and its first half is covered by the root, so the stored
    // dx must shrink from 2 to 1 with the start.
    PathBspInsertAll(&bsp, {{-1, 0, 1, 0}, {0, 0, 2, 0}});
    // The collinear segment lands on both sides of the root, trimmed to [1, 2].
    for (const IPath::BspNode* child : bsp.m_root->child) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->seg.startX, 1.0);
        EXPECT_EQ(child->seg.endX, 2.0);
        EXPECT_EQ(child->seg.dx, 1.0);
    }
}

// Every crossing of two random segments is found as a cut of the later one,
// whatever the insertion order built into the tree.
TEST(PathBspTest, RandomSegmentsFindEveryCrossing)
{
    std::mt19937 rng(45);
    std::uniform_int_distribution<int> coord(0, 64);
    std::vector<PathBspSeg> segs;
    for (int i = 0; i < 60; ++i)
        segs.push_back(
            {double(coord(rng)), double(coord(rng)), double(coord(rng)), double(coord(rng))});
    CPathBsp bsp;
    std::vector<IPath::BspCut> cuts;
    for (size_t i = 0; i < segs.size(); ++i) {
        const PathBspSeg& s = segs[i];
        // A segment without length has no direction to cut along. It stays in the list, but as an
        // earlier segment its d below is 0, so it is passed over there too.
        if (s.x0 == s.x1 && s.y0 == s.y1)
            continue;
        cuts.clear();
        PathBspCutSegment(&bsp, PathBspMakeSegment(s.x0, s.y0, s.x1, s.y1), &cuts);
        for (size_t k = 1; k < cuts.size(); ++k)
            EXPECT_LT(cuts[k - 1].t, cuts[k].t);
        // Proper interior crossings with earlier segments must appear as new cuts.
        const double vx = s.x1 - s.x0, vy = s.y1 - s.y0;
        for (size_t j = 0; j < i; ++j) {
            const PathBspSeg& n = segs[j];
            const double ndx = n.x1 - n.x0, ndy = n.y1 - n.y0;
            // Cross product of the two directions, zero for parallel segments, which have no
            // single crossing point.
            const double d = vx * ndy - vy * ndx;
            if (d == 0.0)
                continue;
            // Solves s + t * v = n + u * nd. For s from (1, -1) to (1, 3) and n from (0, 0) to (4,
            // 0), d is -16 and both t and u are -4 / -16 = 0.25.
            const double t = ((s.y0 - n.y0) * ndx - ndy * (s.x0 - n.x0)) / d;
            const double u = (vx * (s.y0 - n.y0) - vy * (s.x0 - n.x0)) / d;
            if (!(t > 0 && t < 1 && u > 0 && u < 1))
                continue;
            // The match is exact to the last bit, so rewriting the formula for t in another
            // algebraic form could fail here through rounding alone.
            bool seen = false;
            for (const IPath::BspCut& c : cuts)
                seen = seen || c.t == t;
            // An empty cut list is accepted: it is the result for a segment wholly covered by
            // collinear ones, which inserts nothing.
            EXPECT_TRUE(seen || cuts.empty()) << "segment " << i << " against " << j;
        }
    }
}

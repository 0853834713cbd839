// The manager: views come and go with their agents, the table shrinks,
// lookups by type, suspension counts and filters.
#include "tests/game/agentview/avtest.h"

#include "game/agentview/avchar.h"
#include "game/agentview/avselect.h"
#include "tests/game/char/charcliplay.h"

#include <cmath>
#include <cstring>

TEST_F(AvTest, ViewsComeAndGoAndTheTableShrinks)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    MakeChar(3, 0, 0);
    MakeAgent(9, 100, 0);
    AvCreateChar(9, 0);
    MakeAgent(5, 0, 100);
    AvCreateGadget(5, 1);
    EXPECT_EQ(ManagerTableCount(), 10u);
    EXPECT_EQ(AvGetType(5), AV_TYPE_GADGET);
    EXPECT_EQ(ManagerFindChar(5), nullptr);
    EXPECT_NE(ManagerFindGadget(5), nullptr);
    EXPECT_EQ(MsgCount(0x10000007, 9), 1u);
    AvRemoveGadget(5);
    AvRemoveChar(9);
    // The highest id goes: the table ends at the last view left.
    EXPECT_EQ(ManagerTableCount(), 4u);
    AvRemoveChar(3);
    EXPECT_EQ(ManagerTableCount(), 0u);
    // A removal without a view still tells the interface.
    AvRemoveChar(77);
    EXPECT_EQ(MsgCount(0x10000008, 77), 1u);
    EXPECT_EQ(AvGetType(77), 0u);
    EXPECT_EQ(AvCharGetRelation(77), AV_RELATION_NONE);
    EXPECT_EQ(AvCharGetLevel(77), AV_LEVEL_NONE);
}

namespace {

// Draws a frame so that the views are marked visible (no map: all are).
void AvMgrFrame()
{
    TArray<HGrModel> models;
    AvRender(0.01f, &models, nullptr, nullptr);
    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
}

AvRay AvMgrRay(float sx, float sy, float sz, float tx, float ty, float tz)
{
    const float dx = tx - sx, dy = ty - sy, dz = tz - sz;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return {{sx, sy, sz}, {dx / length, dy / length, dz / length}};
}

} // namespace

TEST_F(AvTest, PicksByCylinderBeyondTheNearLimit)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    MakeChar(1, 0, 0);   // the controlled character
    MakeChar(2, -300, 0); // between the camera and the controlled one
    MakeChar(3, 300, 0);  // behind the controlled one
    AvSetControlledAgent(1);
    AvMgrFrame();
    // Living characters of any relation but the controlled one.
    const uint32_t all = 0x20000FF;
    // Along the x axis from x = -1,000 at mid height: the nearest cylinder
    // (agent 2, at 680) lies within 0.9 x 1,000 of the start and is passed.
    const AvRay ray = AvMgrRay(-1000, 0, -60, 1000, 0, -60);
    AvAgent* picked = ManagerPickAgent(all, ray);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->m_agentId, 3u);
    // Without a controlled view the limit is 500: agent 2 is picked.
    AvSetControlledAgent(0);
    picked = ManagerPickAgent(all, ray);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->m_agentId, 2u);
    // A camera looking straight down still picks the view under it.
    picked = ManagerPickAgent(all, AvMgrRay(300, 0, -1200, 300, 0, 0));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->m_agentId, 3u);
    // The mask decides what may be picked.
    EXPECT_EQ(ManagerPickAgent(AV_TYPE_GADGET, ray), nullptr);
}

TEST_F(AvTest, HoverStartsInTheNarrowConeAndLastsInTheWideOne)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    AvAgent* view = MakeChar(2, 0, 0);
    AvMgrFrame();
    const uint32_t all = 0xFF; // living characters of any relation, gadgets
    // 1,000 away: the narrow cone reaches 25 beyond the radius, the wide 125.
    ManagerPickAgent(all, AvMgrRay(-1000, 60, -60, 1000, 60, -60));
    EXPECT_FALSE(view->m_flags & VIEW_FLAG_HOVER);
    ManagerPickAgent(all, AvMgrRay(-1000, 40, -60, 1000, 40, -60));
    EXPECT_TRUE(view->m_flags & VIEW_FLAG_HOVER);
    EXPECT_EQ(ManagerHoverCount(), 1u);
    ManagerPickAgent(all, AvMgrRay(-1000, 120, -60, 1000, 120, -60));
    EXPECT_TRUE(view->m_flags & VIEW_FLAG_HOVER);
    ManagerPickAgent(all, AvMgrRay(-1000, 160, -60, 1000, 160, -60));
    EXPECT_FALSE(view->m_flags & VIEW_FLAG_HOVER);
    EXPECT_EQ(ManagerHoverCount(), 0u);
    // Hovering does not start while the views are suspended.
    AvSuspend();
    ManagerPickAgent(all, AvMgrRay(-1000, 0, -60, 1000, 0, -60));
    EXPECT_FALSE(view->m_flags & VIEW_FLAG_HOVER);
    AvResume();
}

TEST_F(AvTest, NestedSuspensionsCount)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    AvAgent* view = MakeChar(2, 0, 0);
    AvSetManualTarget(2);
    AvSuspend();
    AvSuspend();
    EXPECT_EQ(AvGetManualTarget(), 0u);
    EXPECT_TRUE(view->m_flags & VIEW_FLAG_SUSPENDED);
    // Targets set while suspended are not taken.
    AvSetManualTarget(2);
    EXPECT_EQ(AvGetManualTarget(), 0u);
    AvResume();
    EXPECT_FALSE(ManagerIsActive());
    EXPECT_EQ(AvGetManualTarget(), 0u);
    AvResume();
    EXPECT_TRUE(ManagerIsActive());
    EXPECT_FALSE(view->m_flags & VIEW_FLAG_SUSPENDED);
    EXPECT_EQ(AvGetManualTarget(), 2u);
    // A resumption without a suspension: the next suspension only counts.
    AvResume();
    AvSuspend();
    EXPECT_TRUE(ManagerIsActive());
    EXPECT_EQ(AvGetManualTarget(), 2u);
}

TEST_F(AvTest, FiltersFlagTheMatchingViews)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    AvAgent* enemy = MakeChar(2, 0, 0, 3);
    AvAgent* ally = MakeChar(3, 2000, 0, 1);
    AvSetFilterA(0x8);
    EXPECT_TRUE(enemy->m_flags & VIEW_FLAG_FILTER_A);
    EXPECT_FALSE(ally->m_flags & VIEW_FLAG_FILTER_A);
    // A view made later takes the filter too.
    AvAgent* later = MakeChar(4, 200, 0, 3);
    EXPECT_TRUE(later->m_flags & VIEW_FLAG_FILTER_A);
    // The same mask again changes nothing; off clears the flags.
    ClearMsgs();
    AvSetFilterA(0x8);
    EXPECT_EQ(MsgCount(0), 0u);
    AvSetFilterA(0);
    EXPECT_FALSE(enemy->m_flags & VIEW_FLAG_FILTER_A);
    uint32_t ids[8];
    EXPECT_EQ(AvEnumAgents(0x8, ids, 8), 2u);
    EXPECT_EQ(ids[0], 2u);
    EXPECT_EQ(ids[1], 4u);
    // The partition answers by its chunks (768 units a side).
    const float rect[4] = {1950, -50, 2050, 50};
    EXPECT_EQ(AvQueryRect(rect, 0xFF, ids, 8), 1u);
    EXPECT_EQ(ids[0], 3u);
}

TEST_F(AvTest, ModuleEdges)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    // No time: nothing moves, not even the agent clock.
    const uint32_t before = AgentGetPredictedTime();
    AvUpdate(0);
    EXPECT_EQ(AgentGetPredictedTime(), before);
    AvUpdate(0.0334f);
    EXPECT_EQ(AgentGetPredictedTime(), before + 33);

    // An item replaces a view of another kind, with a log line.
    MakeChar(2, 0, 0);
    AvCreateItem(2, 77);
    EXPECT_EQ(AvGetType(2), AV_TYPE_ITEM);
    EXPECT_EQ(AvItemGetId(2), 77u);
    EXPECT_EQ(LogCount(u"Agentview type 219 replaced by item"), 1u);

    // The shadow detail of a cinematic's start comes back at its end.
    AvSetPref(0, 3);
    AvCinematicBegin();
    EXPECT_TRUE(AvIsCinematic());
    EXPECT_FALSE(ManagerIsActive());
    AvSetPref(0, 2);
    AvCinematicEnd();
    EXPECT_EQ(AvGetPref(0), 3u);
    EXPECT_TRUE(ManagerIsActive());
}

// Following a marker reads its point from the character client: the focus
// moves there and the interface hears {id, x, y, plane, 0}. A marker the
// client does not hold changes nothing.
TEST_F(AvTest, FollowingAMarkerTakesItsPointFromTheCharacterClient)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    CharCliReset();
    CharCliPlay("send 0x8c 3 1.5 2.5 7 9 100 200 \"m\"");
    ClearMsgs();
    AvSetMarker(3);
    EXPECT_EQ(AvGetMarker(), 3u);
    float focus[3];
    ManagerGetFocusPoint(focus);
    EXPECT_EQ(focus[0], 1.5f);
    EXPECT_EQ(focus[1], 2.5f);
    ASSERT_EQ(MsgCount(0x1000006F), 1u);
    const AvTestMsg& msg = s_msgs.back();
    float x, y;
    const uint32_t wx = msg.Word(1), wy = msg.Word(2);
    std::memcpy(&x, &wx, 4);
    std::memcpy(&y, &wy, 4);
    EXPECT_EQ(msg.Word(0), 3u);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, 2.5f);
    EXPECT_EQ(msg.Word(3), 7u);
    EXPECT_EQ(msg.Word(4), 0u);

    AvSetMarker(6);
    EXPECT_EQ(AvGetMarker(), 3u);
    EXPECT_EQ(MsgCount(0x1000006F), 1u);
    CharCliReset();
}

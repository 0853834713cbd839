// The manager: views come and go with their agents, the table shrinks,
// lookups by type, suspension counts and filters.
#include "tests/game/agentview/avtest.h"

#include "game/agentview/avchar.h"
#include "game/agentview/avselect.h"

TEST_F(AvTest, ViewsComeAndGoAndTheTableShrinks)
{
    SetRect(-3000, -3000, 3000, 3000);
    Start();
    MakeChar(3, 0, 0);
    MakeChar(9, 100, 0);
    MakeAgent(5, 0, 100);
    AvCreateGadget(5, 1);
    EXPECT_EQ(ManagerTableCount(), 10u);
    EXPECT_EQ(AvGetType(5), AV_TYPE_GADGET);
    EXPECT_EQ(ManagerFindChar(5), nullptr);
    EXPECT_NE(ManagerFindGadget(5), nullptr);
    EXPECT_EQ(MsgCount(0x10000007), 2u);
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

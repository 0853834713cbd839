// Maps, worlds and the world-map image files.
#include "game/const/constmission.h"

#include <gtest/gtest.h>

// Checks the map, chapter and world tables together with the lookups of world-map image files. The
// map list of each world is held against the client rows: a listed map must carry that world's
// number, and the lists plus the rows outside them must add up to the whole table. Chapters and
// worlds are sampled at a few rows. The last two tests separate lookups that answer zero or null
// from those that stop the process on a bad index.
TEST(ConstMission, WorldListsHoldExactlyTheMapsOfEachWorld)
{
    // The six counts add up to 875; with the two rows of world 9 counted below that makes the 877
    // rows of the table.
    const unsigned expected[6] = {362, 15, 168, 183, 123, 24};
    unsigned total = 0;
    for (unsigned world = 0; world < 6; ++world) {
        unsigned count = 0;
        const uint32_t* maps = ConstMissionGetWorldMissions(world, &count);
        EXPECT_EQ(count, expected[world]);
        for (unsigned i = 0; i < count; ++i) {
            EXPECT_EQ(ConstMissionGetClientData(maps[i])->world, world);
            // Strictly ascending ids also rule out a map listed twice, which the count alone would
            // not show.
            if (i) {
                EXPECT_LT(maps[i - 1], maps[i]);
            }
        }
        total += count;
    }
    unsigned none = 0;
    for (unsigned id = 0; id < MISSIONS; ++id) {
        const ConstMissionClientData* row = ConstMissionGetClientData(id);
        none += row->world == 9;
        EXPECT_TRUE(row->successor < MISSIONS || row->successor == CONST_MAP_NONE);
        EXPECT_TRUE(row->values[7] == 10 || row->values[7] == 15 || row->values[7] == 20);
    }
    EXPECT_EQ(total + none, MISSIONS);
    EXPECT_EQ(none, 2u);
    EXPECT_EQ(ConstMissionGetClientData(1)->gameKind, MISSION_GAME_KIND_PVP);
    for (unsigned id : {721u, 725u, 796u, 823u, 836u})
        EXPECT_TRUE(ConstMissionGetClientData(id)->flags & MISSION_FLAG_40000) << id;
}

TEST(ConstMission, ChaptersAndWorlds)
{
    const ConstMissionChapterData* chapter = ConstMissionGetChapterData(0);
    EXPECT_EQ(chapter->missions[0], 248u);
    EXPECT_EQ(chapter->missions[2], 280u);
    ASSERT_EQ(chapter->count, 2u);
    EXPECT_EQ(chapter->worlds[0], 3u);
    EXPECT_EQ(chapter->worlds[1], 0u);
    chapter = ConstMissionGetChapterData(3);
    EXPECT_EQ(chapter->missions[1], 498u);
    EXPECT_EQ(chapter->worlds[1], 5u);
    chapter = ConstMissionGetChapterData(5);
    EXPECT_EQ(chapter->missions[0], CONST_MAP_NONE);
    ASSERT_EQ(chapter->count, 3u);
    EXPECT_EQ(chapter->worlds[2], 4u);

    const ConstWorldData* world = ConstWorldGet(1);
    EXPECT_EQ(world->chunkCX, 4u);
    EXPECT_EQ(world->parchmentCY, 2u);
    EXPECT_EQ(world->left, 286u);
    EXPECT_EQ(world->bottom, 1440u);
    world = ConstWorldGet(6);
    EXPECT_EQ(world->value, 4u);
    EXPECT_EQ(world->satelliteCY, 4u);
    EXPECT_EQ(world->right, 4096u);
}

TEST(ConstMission, WorldMapFiles)
{
    // World 0 has 16 chunk columns: x 15 is the last one accepted, and x 16 stops the process in
    // the death test below.
    EXPECT_NE(ConstWorldMapGetChunkFile(0, {15, 31}), 0u);
    EXPECT_NE(ConstWorldMapGetChunkFile(0, {15, 31}), ConstWorldMapGetChunkFile(0, {14, 31}));
    EXPECT_NE(ConstWorldMapGetSatelliteFile(6, {1, 3}), 0u);
    EXPECT_NE(ConstWorldMapGetParchmentFile(1, {0, 1}), 0u);
    EXPECT_EQ(ConstWorldMapGetParchmentFile(7, {0, 0}), 0u);
    EXPECT_EQ(ConstWorldMapGetChunkFile(8, {99, 99}), 0u); // no check of the chunk
    // Compares addresses, so the accessor has to point into the table itself.
    EXPECT_EQ(ConstMissionGetClientData(876), ConstMissionGetClientTable().rows + 876);
    // Past the table's end (a server's map id): none.
    EXPECT_EQ(ConstMissionGetClientData(877), nullptr);
}

TEST(ConstMissionDeathTest, OutOfRange)
{
    EXPECT_DEATH(ConstWorldMapGetChunkFile(0, {16, 0}), "chunk.x < worldData.chunkCX");
    EXPECT_DEATH(ConstWorldMapGetParchmentFile(2, {0, 3}), "chunk.y < worldData.parchmentCY");
    EXPECT_DEATH(ConstWorldMapGetSatelliteFile(9, {0, 0}), "world < WORLDS");
}

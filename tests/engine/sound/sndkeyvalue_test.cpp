// Key-value nodes of the sound tables, their look-up, the start record's
// construction and destruction, and the music plug-in state.
#include "engine/sound/sndkeyvalue.h"

#include <gtest/gtest.h>

TEST(SndKeyValue, FreshNodesAreUnlinked)
{
    KeyValue* node = SndKeyValueInit(SndKeyValueAlloc(), 0, 7);
    EXPECT_EQ(node->key, 0u);
    EXPECT_EQ(node->value, 7);
    EXPECT_FALSE(node->m_hashLink.m_linkToFull.IsLinked());
    EXPECT_FALSE(node->m_hashLink.m_linkToSlot.IsLinked());
    SndKeyValueFree(node);
}

TEST(SndKeyValue, FindsKeysThatShareASlot)
{
    SndKeyTable table(LINK_OFFSET(KeyValue, m_hashLink));
    uint32_t zero = 0;
    EXPECT_EQ(SndKeyTableFind(&table, &zero), nullptr);

    // 8 slots: keys 3, 11 and 19 share slot 3; key 0 is an ordinary key.
    SndKeyTableSet(&table, 3, 30);
    SndKeyTableSet(&table, 11, 110);
    SndKeyTableSet(&table, 0, -1);
    EXPECT_EQ(SndKeyTableGet(&table, 3), 30);
    EXPECT_EQ(SndKeyTableGet(&table, 11), 110);
    EXPECT_EQ(SndKeyTableGet(&table, 0), -1);
    uint32_t never = 19;
    EXPECT_EQ(SndKeyTableFind(&table, &never), nullptr);
    EXPECT_EQ(SndKeyTableGet(&table, 19), 0);

    // Setting again replaces the value in the same node.
    uint32_t three = 3;
    void* node = SndKeyTableFind(&table, &three);
    SndKeyTableSet(&table, 3, 33);
    EXPECT_EQ(SndKeyTableFind(&table, &three), node);
    EXPECT_EQ(SndKeyTableGet(&table, 3), 33);

    // Many keys: the table grows and every key is still found.
    for (uint32_t key = 100; key < 400; ++key)
        SndKeyTableSet(&table, key * 8 + 3, int32_t(key));
    for (uint32_t key = 100; key < 400; ++key)
        EXPECT_EQ(SndKeyTableGet(&table, key * 8 + 3), int32_t(key));
    SndKeyTableClear(&table);
    EXPECT_EQ(table.Head(), nullptr);
}

TEST(SndKeyValue, VariablesLiveInKeyedNodes)
{
    SndSetVariable(0x1234, 5);
    EXPECT_EQ(SndGetVariable(0x1234), 5);
    SndSetVariable(0x1234, 6);
    EXPECT_EQ(SndGetVariable(0x1234), 6);
    EXPECT_EQ(SndGetVariable(0x4321), 0);
}

TEST(SndInfoRecord, InitAndDestroyTouchOnlyTheEnvelopes)
{
    SndInfo info;
    info.flags = 0x801;
    info.position[1] = 2.5f;
    info.volumeKeys.push_back({-100.0f, 0});
    info.panKeys.push_back({0.5f, 10});
    SndInfoDestroy(&info);
    EXPECT_TRUE(info.volumeKeys.empty());
    EXPECT_EQ(info.volumeKeys.capacity(), 0u);
    EXPECT_EQ(info.panKeys.capacity(), 0u);
    SndInfoDestroy(&info); // harmless twice
    SndInfoInit(&info);
    EXPECT_EQ(info.flags, 0x801u);
    EXPECT_EQ(info.position[1], 2.5f);
    EXPECT_TRUE(info.pitchKeys.empty());
}

TEST(SndKeyValue, MusicPluginStateBeforeLoading)
{
    EXPECT_EQ(SndGetMusicPluginState(), 0);
}

// Feat lists: entries gathered into groups, the close that publishes a
// group, the minute's cache of requests and the group cap.
#include "game/mission/missionfeat.h"

#include "game/char/cli/charcliapi.h"
#include "game/mission/missioncontent.h"
#include "tests/support/model/mdltestarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both lists live at file level because the hooks that fill them are lambdas without captures and
// cannot reach the fixture. SetUp empties them, or one test's records would count in the next.
std::vector<std::vector<uintptr_t>> s_featSent;
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_featUi;

// The context clock stands still unless a test moves it.
class MissionFeatTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        s_featSent.clear();
        s_featUi.clear();
        MissionCliContentSetSendProc([](const uintptr_t* args, unsigned count) {
            s_featSent.emplace_back(args, args + count);
        });
        CharCliSetUiObserver([](uint32_t msgId, const void* data, unsigned bytes) {
            const uint32_t* words = static_cast<const uint32_t*>(data);
            // The data is read as whole 32-bit words, so a message of eight bytes gives two
            // entries and one without data gives an empty vector.
            s_featUi.push_back({msgId, std::vector<uint32_t>(words, words + bytes / 4)});
        });
    }
    void TearDown() override
    {
        MissionCliContentSetSendProc(nullptr);
        CharCliSetUiObserver(nullptr);
        CMdlArchiveTest::TearDown();
    }
    // The score is 1000 + index, so a test can tell from the score alone which slot it got back:
    // index 2 gives 1002.
    void Entry(uint32_t category, uint32_t subKey, uint32_t index, const char16_t* text = u"x")
    {
        MissionCliFeatOnEntry(&m_feats, category, 7, subKey, index, 1000 + index, text, 0, nullptr);
    }
    // The ui messages and the requests sent since the last look.
    std::pair<size_t, size_t> Told()
    {
        // The ui count comes first and the requests second: {1, 0} is an answer from the cache,
        // {0, 1} a request that went out.
        const std::pair<size_t, size_t> told = {s_featUi.size(), s_featSent.size()};
        s_featUi.clear();
        s_featSent.clear();
        return told;
    }

    MissionCliFeats m_feats;
};

} // namespace

TEST_F(MissionFeatTest, AClosedGroupAnswersFromTheCacheForAMinute)
{
    MissionCliFeatRequest(&m_feats, 0x1234, 5);
    ASSERT_EQ(s_featSent.size(), 1u);
    EXPECT_EQ(s_featSent[0], (std::vector<uintptr_t>{0x8b, 0x1234, 5}));
    Told();

    Entry(0x1234, 5, 0);
    // Index 1 is skipped on purpose: the list becomes three slots long with a hole in the middle.
    Entry(0x1234, 5, 2);
    EXPECT_EQ(Told(), (std::pair<size_t, size_t>{0, 0}));
    MissionCliFeatOnClosed(&m_feats, 0x1234, 5);
    ASSERT_EQ(s_featUi.size(), 1u);
    EXPECT_EQ(s_featUi[0].first, MISSION_UI_MSG_FEAT_GROUP_COMPLETE);
    EXPECT_EQ(s_featUi[0].second, (std::vector<uint32_t>{0x1234, 5}));
    Told();
    ASSERT_TRUE(MissionCliFeatGetEntry(&m_feats, 0x1234, 5, 2));
    EXPECT_EQ(MissionCliFeatGetEntry(&m_feats, 0x1234, 5, 2)->score, 1002u);
    EXPECT_FALSE(MissionCliFeatGetEntry(&m_feats, 0x1234, 5, 1)); // an empty slot
    EXPECT_FALSE(MissionCliFeatGetEntry(&m_feats, 0x1234, 5, 3)); // beyond the list
    EXPECT_FALSE(MissionCliFeatGetEntry(&m_feats, 0x1234, 6, 0)); // no such group

    // One millisecond short of 60000 the group is still announced from the cache. That answer does
    // not renew the minute, as the next millisecond already sends a request.
    TimeAdvance(59999);
    MissionCliFeatRequest(&m_feats, 0x1234, 5);
    EXPECT_EQ(Told(), (std::pair<size_t, size_t>{1, 0}));
    TimeAdvance(1);
    MissionCliFeatRequest(&m_feats, 0x1234, 5);
    EXPECT_EQ(Told(), (std::pair<size_t, size_t>{0, 1}));

    // The next entry starts a new list; the cache still answers until then.
    Entry(0x1234, 5, 0, u"new");
    EXPECT_EQ(std::u16string(MissionCliFeatGetEntry(&m_feats, 0x1234, 5, 0)->text), u"new");
    // Slot 2 belonged to the closed list. It is gone although only slot 0 was written, so the
    // first entry after a close drops the whole old list.
    EXPECT_FALSE(MissionCliFeatGetEntry(&m_feats, 0x1234, 5, 2));
}

TEST_F(MissionFeatTest, ClosesOfUnknownAndAlreadyClosedGroups)
{
    MissionCliFeatOnClosed(&m_feats, 9, 9);
    EXPECT_EQ(Told(), (std::pair<size_t, size_t>{0, 0}));
    EXPECT_TRUE(m_feats.groups.empty());

    Entry(9, 9, 0);
    MissionCliFeatOnClosed(&m_feats, 9, 9);
    MissionCliFeatOnClosed(&m_feats, 9, 9);
    EXPECT_EQ(Told().first, 2u);
    // The second close had no entries before it, so it published an empty list over the one
    // holding slot 0.
    EXPECT_FALSE(MissionCliFeatGetEntry(&m_feats, 9, 9, 0));

    MissionCliFeatsReset(&m_feats);
    EXPECT_TRUE(m_feats.groups.empty());
}

TEST_F(MissionFeatTest, TheUisCallsReachTheLocatedTable)
{
    // Static, so that the lambda below can return it without a capture.
    static MissionCliFeats* s_located;
    s_located = &m_feats;
    MissionCliFeatSetLocator([] { return s_located; });
    Entry(4, 1, 0);
    MissionCliFeatOnClosed(&m_feats, 4, 1);
    // Equal addresses show that the short form reads this very table and not a copy.
    EXPECT_EQ(MissionCliFeatGetEntry(4, 1, 0), MissionCliFeatGetEntry(&m_feats, 4, 1, 0));
    Told();
    MissionCliFeatRequest(4, 1);
    EXPECT_EQ(Told(), (std::pair<size_t, size_t>{1, 0}));
    // The locator has to go before the test ends, since m_feats dies with the fixture.
    MissionCliFeatSetLocator(nullptr);
    EXPECT_NE(MissionCliFeatGet(), &m_feats);
}

TEST_F(MissionFeatTest, TextAndNamesShareOneBlock)
{
    const std::u16string text(63, u't');
    std::vector<std::u16string> names;
    std::vector<const char16_t*> pointers;
    for (char16_t c = u'a'; c < u'a' + 8; ++c)
        names.push_back(std::u16string(19, c));
    // A ninth name and over-long texts are cut to the message's widths.
    names.push_back(u"ninth");
    // Name 7 grows from 19 to 26 characters. The pointers are gathered only afterwards, because
    // changing a string or growing the vector can move the characters.
    names[7] += u"toolong";
    for (const std::u16string& name : names)
        pointers.push_back(name.c_str());
    MissionCliFeatOnEntry(&m_feats, 1, 300, 2, 4, 77, (text + u"overflow").c_str(), 9,
                          pointers.data());
    const MissionCliFeatEntry* entry = MissionCliFeatGetEntry(&m_feats, 1, 2, 4);
    ASSERT_TRUE(entry);
    // Only the low byte of the value is kept: 300 - 256 = 44.
    EXPECT_EQ(entry->value, 300u & 0xff);
    EXPECT_EQ(entry->nameCount, 8u);
    EXPECT_EQ(std::u16string(entry->text), text);
    // Every name must start behind the text's terminator at text + 63, and its own terminator at
    // offset 19 must still lie inside the buffer.
    const char16_t* end = entry->buffer.data() + entry->buffer.size();
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(std::u16string(entry->names[i]), std::u16string(19, char16_t(u'a' + i)));
        EXPECT_GT(entry->names[i], entry->text + 63);
        EXPECT_LT(entry->names[i] + 19, end);
    }

    // A second message for the same slot replaces it whole, so the seven names left over from the
    // first must not show through.
    MissionCliFeatOnEntry(&m_feats, 1, 0, 2, 4, 78, u"again", 1, pointers.data());
    entry = MissionCliFeatGetEntry(&m_feats, 1, 2, 4);
    EXPECT_EQ(entry->score, 78u);
    EXPECT_EQ(entry->nameCount, 1u);
    EXPECT_FALSE(entry->names[1]);
}

TEST_F(MissionFeatTest, GroupsAreCapped)
{
    for (uint32_t i = 0; i < MISSION_FEAT_GROUPS_MAX; ++i)
        Entry(i, 0, 0);
    // Sub key 1 keeps this key apart from all those made by the loop, so it needs a new group and
    // is refused.
    Entry(0xffff, 1, 0);
    EXPECT_EQ(m_feats.groups.size(), MISSION_FEAT_GROUPS_MAX);
    EXPECT_FALSE(MissionCliFeatGetEntry(&m_feats, 0xffff, 1, 0));
    // Known groups still take entries.
    Entry(3, 0, 1);
    EXPECT_TRUE(MissionCliFeatGetEntry(&m_feats, 3, 0, 1));
}

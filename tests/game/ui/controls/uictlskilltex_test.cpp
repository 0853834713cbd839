// The skill icon texture cache: one load per file, counts per holder, use
// order and the trims, and the conversion every icon is held at.
#include "game/ui/controls/uictlskilltex.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "tests/engine/controls/ctltestutil.h"

#include <vector>

namespace {

class UiCtlSkillTexTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_cache.Create();
    }
    void TearDown() override
    {
        for (uint32_t id : m_held)
            m_cache.Release(id);
        m_cache.Destroy();
        CtlFixture::TearDown();
    }
    static std::u16string Name(uint32_t fileId)
    {
        char16_t name[FILE_ID_STREAM_NAME_CHARS];
        FileIdStreamToName(fileId, 0, name);
        return name;
    }
    std::vector<uint32_t> Order()
    {
        std::vector<uint32_t> ids(m_cache.GetCount());
        ids.resize(m_cache.GetOrder(ids.data(), unsigned(ids.size())));
        return ids;
    }
    void Hold(uint32_t id)
    {
        m_cache.Acquire(id, nullptr);
        m_held.push_back(id);
    }
    GmCtlTextureCache m_cache;
    std::vector<uint32_t> m_held;
};

} // namespace

TEST_F(UiCtlSkillTexTest, LoadsOnceCountsHoldersAndKeepsUseOrder)
{
    const unsigned loadsBefore = GrRecord::FileTextureCount(Name(501).c_str());
    HGrTexture a = nullptr;
    m_cache.Acquire(501, &a);
    m_cache.Acquire(502, nullptr);
    m_cache.Acquire(503, nullptr);
    ASSERT_TRUE(a);
    HandleClose(a);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{501, 502, 503}));
    // An acquire without a texture leaves the order; with one it moves to the end.
    m_cache.Acquire(501, nullptr);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{501, 502, 503}));
    HGrTexture b = nullptr;
    m_cache.Get(502, &b);
    HandleClose(b);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{501, 503, 502}));
    EXPECT_EQ(m_cache.Find(501)->GetReferenceCount(), 2u);
    // Released to zero the texture stays; acquiring it again loads nothing.
    m_cache.Release(501);
    m_cache.Release(501);
    EXPECT_EQ(m_cache.Find(501)->GetReferenceCount(), 0u);
    m_cache.Acquire(501, nullptr);
    EXPECT_EQ(GrRecord::FileTextureCount(Name(501).c_str()), loadsBefore + 1);
    // Touching loads an absent file without a reference or a move.
    m_cache.Touch(504);
    m_cache.Touch(501);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{501, 503, 502, 504}));
    EXPECT_EQ(m_cache.Find(504)->GetReferenceCount(), 0u);
    m_cache.Release(501);
    m_cache.Release(502);
    m_cache.Release(503);
}

TEST_F(UiCtlSkillTexTest, TrimDropsUnreferencedLeastRecentlyUsedFirst)
{
    // 150 records of which 120 are held: a trim to 100 leaves the 120.
    for (uint32_t id = 1; id <= 150; ++id) {
        if (id % 5 == 0)
            m_cache.Touch(id);
        else
            Hold(id);
    }
    m_cache.Trim(100);
    EXPECT_EQ(m_cache.GetCount(), 120u);
    EXPECT_FALSE(m_cache.Find(5));
    EXPECT_TRUE(m_cache.Find(4));

    // Unreferenced records go oldest first, only as many as the excess.
    GmCtlTextureCache small;
    small.Create();
    for (uint32_t id = 1; id <= 5; ++id)
        small.Touch(id);
    small.Acquire(1, nullptr);
    small.Trim(3);
    std::vector<uint32_t> ids(5);
    ids.resize(small.GetOrder(ids.data(), 5));
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 4, 5}));
    small.Trim(3); // nothing above the limit
    EXPECT_EQ(small.GetCount(), 3u);
    small.Release(1);
    small.Destroy();
}

TEST_F(UiCtlSkillTexTest, ConversionHoldsLaterIconsAtItsFormatAndSize)
{
    HGrTexture before = nullptr;
    m_cache.Acquire(601, &before);
    const GmCtlTextureCache::Conversion dxt{15, 64, 64};
    m_cache.SetConversion(&dxt);
    HGrTexture after = nullptr;
    m_cache.Acquire(602, &after);
    const GrRecord::TextureInfo* converted = GrRecord::GetTexture(after);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->format, 15u);
    EXPECT_EQ(converted->dims.x, 64u);
    EXPECT_EQ(converted->dims.y, 64u);
    EXPECT_EQ(converted->blits, 1u);
    EXPECT_EQ(GrRecord::GetTexture(before)->fileName, Name(601)); // untouched
    HandleClose(before);
    HandleClose(after);
    m_cache.SetConversion(nullptr);
    m_held = {601, 602};
}

TEST_F(UiCtlSkillTexTest, DestroyWithAHeldRecordStops)
{
    GmCtlTextureCache cache;
    cache.Create();
    cache.Acquire(7, nullptr);
    EXPECT_DEATH(cache.Destroy(), "GetReferenceCount");
    cache.Release(7);
    cache.Destroy();
}

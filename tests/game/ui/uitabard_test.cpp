// Guild tabard images: the shared tabard table (one id per distinct cape and
// styles, freed ids reused), controls that share an id, and the measure.
#include "game/ui/uitabard.h"

#include "base/rtl/hash.h"
#include "game/guild/guildcli.h"
#include "tests/game/ui/uitest.h"

namespace {

// Tests a reference-counted table that gives equal tabard keys one id, and the controls that hold
// references in it. The table tests acquire and release ids directly, while the control tests
// create frames and read the resulting ids and counts back. Step runs one round of frame
// processing, so results of destruction or painting are read after it. The table is shared by the
// whole process, so each test gives back the references it took.
const GuildCliCape UITABARDTEST_CAPE = {1, 2, 3, 4, 5, 6, 7};

class UiTabardTest : public UiTest
{
  protected:
    uint32_t Create(uint32_t styles, const UiTabardRecord* record)
    {
        // m_next gives each control under parent 0 a number of its own. The const_cast only fits
        // the record to a non-const creation parameter.
        const uint32_t frame = FrameCreate(0, styles, m_next++, UiTabardProc,
                                           const_cast<UiTabardRecord*>(record), nullptr);
        EXPECT_TRUE(frame);
        return frame;
    }

    uint32_t m_next = 100;
};

} // namespace

TEST(UiTabardTable, OneIdPerKeyAndFreedIdsComeBack)
{
    const UiTabardKey red = UiTabardMakeKey({1, &UITABARDTEST_CAPE}, 0);
    // Differs from red in the team alone, so a separate id proves that the team is part of the
    // key.
    UiTabardKey blue = red;
    blue.team = 2;
    const UiTabardKey overlay =
        UiTabardMakeKey({1, &UITABARDTEST_CAPE}, UI_CTL_TABARD_STYLE_OVERLAY);
    const UiTabardKey none = UiTabardMakeKey({1, nullptr}, 0);
    EXPECT_EQ(none.flags, UI_TABARD_KEY_NO_CAPE);
    EXPECT_EQ(overlay.flags, UI_TABARD_KEY_OVERLAY);

    const uint32_t a = UiTabardAcquire(red);
    // The key is built afresh, so the match must come from its contents.
    const uint32_t b = UiTabardAcquire(UiTabardMakeKey({1, &UITABARDTEST_CAPE}, 0));
    EXPECT_EQ(a, b);
    EXPECT_EQ(UiTabardGetRefCount(a), 2u);
    const uint32_t c = UiTabardAcquire(blue);
    const uint32_t d = UiTabardAcquire(overlay);
    EXPECT_NE(c, a);
    EXPECT_NE(d, a);
    EXPECT_NE(d, c);

    // The last reference frees the id; the next new key takes it.
    UiTabardRelease(a);
    EXPECT_EQ(UiTabardGetRefCount(a), 1u);
    UiTabardRelease(b);
    EXPECT_EQ(UiTabardGetRefCount(a), 0u);
    const uint32_t e = UiTabardAcquire(none);
    EXPECT_EQ(e, a);
    // The id first held by a now belongs to e, so these three releases leave nothing acquired.
    for (uint32_t id : {c, d, e})
        UiTabardRelease(id);
    // c was released in the loop above, and a release without a reference must end the program.
    // The death test runs it in a child process, so the table here is untouched.
    EXPECT_DEATH(UiTabardRelease(c), "m_idMgr.Validate");
}

TEST(UiTabardTable, TheKeyHashIsTheByteHashOfItsThirtySixBytes)
{
    const UiTabardKey key = UiTabardMakeKey({0x01020304, &UITABARDTEST_CAPE}, 0x2000);
    // The team is stored low byte first: 0x01020304 gives 4, 3, 2, 1. The flags follow at byte 4,
    // and the bytes not named start as zero.
    uint8_t bytes[36] = {4, 3, 2, 1, UI_TABARD_KEY_FULL};
    for (unsigned w = 0; w < 7; ++w)
        bytes[8 + 4 * w] = uint8_t(w + 1);
    EXPECT_EQ(UiTabardHashKey(key), HashBuffer(bytes, sizeof(bytes)));
}

TEST(UiTabardMeasure, KeepsOneToTwoWithinTheOfferedSize)
{
    const struct
    {
        // Height is twice the width, capped at 64 x 128. For 20 x 30 the full width would need a
        // height of 40, so the height decides and gives 15 x 30.
        float w, h, outW, outH;
    } cases[] = {{32, 1000, 32, 64}, {100, 100, 50, 100}, {500, 500, 64, 128}, {20, 30, 15, 30}};
    for (const auto& c : cases) {
        float w = 0, h = 0;
        UiTabardMeasure(c.w, c.h, &w, &h);
        EXPECT_FLOAT_EQ(w, c.outW) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(h, c.outH) << c.w << " x " << c.h;
    }
}

TEST_F(UiTabardTest, ControlsShowingOneCapeShareItsId)
{
    const UiTabardRecord record = {0, &UITABARDTEST_CAPE};
    const uint32_t first = Create(0, &record);
    const uint32_t second = Create(0, &record);
    const uint32_t full = Create(UI_CTL_TABARD_STYLE_FULL, &record);
    const uint32_t id = UiTabardGetId(first);
    // An id of 0 means that the control shows no tabard.
    ASSERT_NE(id, 0u);
    EXPECT_EQ(UiTabardGetId(second), id);
    EXPECT_NE(UiTabardGetId(full), id);
    EXPECT_EQ(UiTabardGetRefCount(id), 2u);

    // Destroying one keeps the other's tabard.
    FrameDestroy(first);
    Step();
    EXPECT_EQ(UiTabardGetId(second), id);
    EXPECT_EQ(UiTabardGetRefCount(id), 1u);

    // Another record moves the control to another id and frees the old one.
    const UiTabardRecord team = {3, nullptr};
    FrameSendMessage(second, UI_CTL_TABARD_MSG_SET, const_cast<UiTabardRecord*>(&team), nullptr);
    EXPECT_NE(UiTabardGetId(second), id);
    // second held the last reference, so the count falls from 1 to 0.
    EXPECT_EQ(UiTabardGetRefCount(id), 0u);
    FrameDestroy(second);
    FrameDestroy(full);
    Step();
}

TEST_F(UiTabardTest, TheOwnGuildStyleShowsNothingWithoutACape)
{
    const uint32_t own = Create(UI_CTL_TABARD_STYLE_OWN_GUILD, nullptr);
    EXPECT_EQ(UiTabardGetId(own), 0u);
    FrameBroadcastMessage(GUILD_UI_MSG_DE, nullptr, nullptr);
    // The broadcast brings no cape, so the control must still hold no id.
    EXPECT_EQ(UiTabardGetId(own), 0u);
    Step();
    FrameDestroy(own);
    Step();
}

TEST_F(UiTabardTest, ATabardIsPaintedOnceForAllItsControls)
{
    const UiTabardRecord team = {3, nullptr};
    const uint32_t first = Create(0, &team);
    const uint32_t second = Create(0, &team);
    for (uint32_t frame : {first, second})
        FrameSetRect(frame, FramePoint{100, 100}, FramePoint{100, 100});
    Step();
    const uint32_t id = UiTabardGetId(first);
    // Each call returns a handle that the caller must close. The objects behind the two handles
    // are compared, since the handle values need not be equal.
    HGrMaterial a = UiTabardGetMaterial(id);
    HGrMaterial b = UiTabardGetMaterial(id);
    ASSERT_TRUE(a);
    EXPECT_EQ(HandleLookup(a, HANDLE_KEY_GR_MATERIAL), HandleLookup(b, HANDLE_KEY_GR_MATERIAL));
    HandleClose(a);
    HandleClose(b);

    // Neither a cape nor a team: nothing to paint, nothing drawn.
    const UiTabardRecord empty = {0, nullptr};
    FrameSendMessage(second, UI_CTL_TABARD_MSG_SET, const_cast<UiTabardRecord*>(&empty), nullptr);
    Step();
    EXPECT_EQ(UiTabardGetMaterial(UiTabardGetId(second)), nullptr);
    FrameDestroy(first);
    FrameDestroy(second);
    Step();
}

// Mannequins dressed through a composite service that loads a written
// model, slots the server may not use, the draw distance; flag markers
// planted as ghosts of the placeholder models.
#include "base/rtl/rtllog.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avmannequin.h"
#include "game/agentview/avtrigger.h"
#include "tests/game/agentview/parts/avtestmodel.h"
#include "tests/support/model/mdlplaceholder.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t AVM_FIGURE_ID = 0x62000;

struct AvmCalls
{
    std::vector<std::array<uint32_t, 3>> items;
    std::vector<uint32_t> requested;
    uint32_t requestFlags = 0;
    unsigned made = 0, closed = 0;
};

AvmCalls s_avm;
bool s_avmSuspended = false;
std::vector<std::u16string> s_avmLog;

void* AvmCreate(const uint32_t data[2], const float position[3], HModel* model)
{
    EXPECT_EQ(data[0], 0xD0u);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(AVM_FIGURE_ID, name);
    *model = ModelLoadDefault(name, position);
    ++s_avm.made;
    return new int(1);
}

void AvmSetItem(void*, uint32_t id, uint32_t dye, uint32_t flags)
{
    s_avm.items.push_back({id, dye, flags});
}

unsigned AvmEnumFiles(unsigned count, const uint32_t* ids, uint32_t* files, unsigned max)
{
    unsigned n = 0;
    for (unsigned i = 0; i < count && n < max; ++i)
        files[n++] = 0x70000 + ids[i];
    return n;
}

void AvmClose(void* composite)
{
    delete static_cast<int*>(composite);
    ++s_avm.closed;
}

void AvmRequest(unsigned count, const uint32_t* files, uint32_t flags)
{
    s_avm.requested.assign(files, files + count);
    s_avm.requestFlags = flags;
}

const AvCompositeOps AVM_OPS = {AvmCreate, AvmSetItem, AvmEnumFiles, AvmClose, AvmRequest};

bool AvmSuspended()
{
    return s_avmSuspended;
}

const AvViewAccess AVM_ACCESS = {nullptr, nullptr, nullptr, AvmSuspended, nullptr};

void AvmLogSink(int, const char16_t* text)
{
    s_avmLog.push_back(text);
}

uint32_t AvmWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// The dressing message's words: composite data, five dyes, five composite
// ids, five flag bytes.
std::vector<uint32_t> AvmDress()
{
    return {0xD0, 0xD1, 11, 12, 13, 14, 15, 101, 102, 103, 104, 105, 1, 0, 1, 0, 1};
}

class AvMannequinTest : public AvModelTest
{
  protected:
    void SetUp() override
    {
        AvModelTest::SetUp();
        s_avm = AvmCalls();
        s_avmSuspended = false;
        s_avmLog.clear();
        LogRepeatClear();
        LogAddSink(AvmLogSink);
        Store(AVM_FIGURE_ID, Character({{0x8985FC38, 1.0f, {}}}));
        AvMannequinSetCompositeOps(&AVM_OPS);
        AvViewAccessSet(&AVM_ACCESS);
        AvTriggerInit();
    }
    void TearDown() override
    {
        AvGhostShutdown();
        AvFlagShutdown();
        AvMannequinShutdown();
        EXPECT_EQ(s_avm.made, s_avm.closed);
        AvTriggerShutdown();
        AvViewAccessSet(nullptr);
        AvMannequinSetCompositeOps(nullptr);
        LogRemoveSink(AvmLogSink);
        AvModelTest::TearDown();
    }
    static void Place(uint32_t slot, float x, float y, float z, float dx, float dy)
    {
        const uint32_t pos[3] = {AvmWord(x), AvmWord(y), AvmWord(z)};
        const uint32_t dir[2] = {AvmWord(dx), AvmWord(dy)};
        AvMannequinPlace(slot, pos, dir);
    }
    static void Dress(uint32_t slot)
    {
        const std::vector<uint32_t> words = AvmDress();
        AvMannequinDress(slot, words.data(), unsigned(words.size()));
    }
};

TEST_F(AvMannequinTest, DressingAnUnplacedSlotMakesTheFigureAtTheOrigin)
{
    Dress(5);
    AvMannequinState state;
    ASSERT_TRUE(AvMannequinGet(5, &state));
    EXPECT_TRUE(state.dressed);
    EXPECT_EQ(state.pos[0], 0.0f);
    EXPECT_EQ(state.pos[2], 0.0f);
    EXPECT_EQ(state.dir[0], 1.0f);
    EXPECT_EQ(state.dir[1], 0.0f);
    EXPECT_FLOAT_EQ(ModelGetScale(state.model), 2.5f);
    EXPECT_FALSE(AvMannequinGet(4, &state)); // slots below are not made up
    // Each piece with its dye and flags; the files it needs are asked for.
    ASSERT_EQ(s_avm.items.size(), 5u);
    EXPECT_EQ(s_avm.items[0], (std::array<uint32_t, 3>{101, 11, 1}));
    EXPECT_EQ(s_avm.items[4], (std::array<uint32_t, 3>{105, 15, 1}));
    EXPECT_EQ(s_avm.requested.size(), 5u);
    EXPECT_EQ(s_avm.requested[0], 0x70000u + 101);
    EXPECT_EQ(s_avm.requestFlags, 16u);

    // A placed and dressed figure stands where it was placed, facing its way;
    // a dressing replaces the last, a clear leaves the record.
    Place(6, 100, 200, -5, 0, 2);
    Dress(6);
    Dress(6);
    EXPECT_EQ(s_avm.made, 3u);
    EXPECT_EQ(s_avm.closed, 1u);
    ASSERT_TRUE(AvMannequinGet(6, &state));
    const CModel* m = ModelResolve(state.model, "model");
    EXPECT_FLOAT_EQ(m->m_position[0], 100.0f);
    EXPECT_FLOAT_EQ(m->m_position[1], 200.0f);
    EXPECT_FLOAT_EQ(m->m_forward[1], 1.0f);
    AvMannequinClear(6);
    ASSERT_TRUE(AvMannequinGet(6, &state));
    EXPECT_FALSE(state.dressed);
    EXPECT_EQ(s_avm.closed, 2u);
}

TEST_F(AvMannequinTest, SlotsFromSixtyFourOnAreRefusedAndLogged)
{
    for (uint32_t slot : {64u, 255u}) {
        const size_t logged = s_avmLog.size();
        Place(slot, 1, 2, 3, 1, 0);
        Dress(slot);
        AvMannequinClear(slot);
        EXPECT_EQ(s_avmLog.size(), logged + 3) << slot;
        AvMannequinState state;
        EXPECT_FALSE(AvMannequinGet(slot, &state));
    }
    EXPECT_EQ(s_avm.made, 0u);
    // Slot 63 is the last one.
    Place(63, 1, 2, 3, 1, 0);
    AvMannequinState state;
    EXPECT_TRUE(AvMannequinGet(63, &state));
    // A point that is not finite is refused; a short dressing too.
    const size_t logged = s_avmLog.size();
    Place(2, std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 0);
    const uint32_t few[3] = {1, 2, 3};
    AvMannequinDress(2, few, 3);
    EXPECT_EQ(s_avmLog.size(), logged + 2);
    EXPECT_FALSE(AvMannequinGet(2, &state));
}

TEST_F(AvMannequinTest, FiguresFromFiveThousandAwayAreNotDrawn)
{
    Place(0, 4999, 0, 0, 1, 0);
    Place(1, 0, 5000, 0, 1, 0);
    Dress(0);
    Dress(1);
    AvMannequinState nearer, farther;
    ASSERT_TRUE(AvMannequinGet(0, &nearer));
    ASSERT_TRUE(AvMannequinGet(1, &farther));
    // A drawn model has been through the render pass (its materials checked).
    const float eye[3] = {0, 0, 0};
    TArray<HGrModel> models;
    AvMannequinRender(eye, 0.05f, &models);
    EXPECT_TRUE(ModelResolve(nearer.model, "nearer")->m_flags & MODEL_FLAG_READY_CHECKED);
    EXPECT_FALSE(ModelResolve(farther.model, "farther")->m_flags & MODEL_FLAG_READY_CHECKED);
}

TEST_F(AvMannequinTest, FlagMarkersAreOneGhostPerFlag)
{
    MdlStorePlaceholders(m_archive, {254690, 254695, 254696, 254697});
    AvFlagSet(3, 10, 20, 0);
    AvGhost* first = AvFlagGetGhost(3);
    ASSERT_TRUE(first);
    AvFlagSet(3, 30, 40, 0);
    AvGhost* second = AvFlagGetGhost(3);
    ASSERT_TRUE(second);
    EXPECT_FALSE(AvGhostIsActive(first));
    EXPECT_EQ(AvGhostCountActive(), 1u);
    float at[3];
    AvGhostGetPosition(second, at);
    EXPECT_EQ(at[0], 30.0f);
    EXPECT_EQ(at[1], 40.0f);
    // The flag's own model file.
    char16_t name[64] = {};
    ModelGetFileName(AvGhostGetModel(second), 64, name);
    char16_t expected[FILE_ID_NAME_CHARS];
    FileIdToName(254697, expected);
    EXPECT_EQ(std::u16string(name), std::u16string(expected));

    // While views are suspended a flag loses its marker and gets none.
    AvFlagSet(0, 1, 1, 0);
    s_avmSuspended = true;
    AvFlagSet(3, 50, 60, 0);
    EXPECT_EQ(AvFlagGetGhost(3), nullptr);
    EXPECT_EQ(AvGhostCountActive(), 1u);
    s_avmSuspended = false;
    AvFlagClear(0);
    AvFlagClear(7); // never set
    EXPECT_EQ(AvGhostCountActive(), 0u);

    // A marker that ends by itself clears its flag's entry.
    AvFlagSet(5, 1, 1, 0);
    AvGhostSetLifetime(AvFlagGetGhost(5), 0.1f);
    AvTriggerAdvance(0.2f);
    EXPECT_EQ(AvFlagGetGhost(5), nullptr);
}

} // namespace

// Typed back-end ids: allocation, residency and release reaching the devices.
#include "base/rtl/rtllog.h"
#include "tests/engine/gr/grtestutil.h"

using DdiRecord::Record;

namespace {

// An id object of a type the other tests leave alone.
CIGrIdObj* NewObject(unsigned type)
{
    auto* object = new CIGrIdObj(type);
    // The test holds this one reference, so a single DecRef ends the object and frees its id.
    object->IncRef();
    return object;
}

// Death tests match what the child process writes to stderr, so this sink sends the log there.
// Cutting each UTF-16 unit to a char is enough for the ASCII messages matched below.
void PrintLog(int, const char16_t* text)
{
    for (; *text; ++text)
        fputc(char(*text), stderr);
}

} // namespace

class GrId : public CGrTest
{
};

// Other tests of this program may have used and freed ids of the same types
// before, so the ids are checked against each other, not against fixed
// numbers.
TEST_F(GrId, IdsAreNeverZeroAndTheLatestFreedIsReusedFirst)
{
    // Six objects alive at once must have six different ids, which the inner loop checks pair by
    // pair.
    CIGrIdObj* objects[6];
    for (unsigned i = 0; i < 6; ++i)
        objects[i] = NewObject(DDI_ID_GEOSET);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_NE(objects[i]->m_id, DDI_INVALID_ID);
        EXPECT_NE(objects[i]->m_id, 0u);
        EXPECT_EQ(IGrIdLookup(DDI_ID_GEOSET, objects[i]->m_id), objects[i]);
        for (unsigned j = 0; j < i; ++j)
            EXPECT_NE(objects[i]->m_id, objects[j]->m_id);
    }

    // Copied first, because the objects must not be read after their last reference is dropped.
    const uint32_t third = objects[2]->m_id, fifth = objects[4]->m_id;
    objects[2]->DecRef();
    // The order matters. The fifth id is freed last and so is handed out first: next gets the
    // fifth and after gets the third.
    objects[4]->DecRef();
    EXPECT_FALSE(IGrIdIsLive(DDI_ID_GEOSET, third));
    CIGrIdObj* next = NewObject(DDI_ID_GEOSET);
    CIGrIdObj* after = NewObject(DDI_ID_GEOSET);
    EXPECT_EQ(next->m_id, fifth);
    EXPECT_EQ(after->m_id, third);

    // An object made without an id gets one later and gives it back.
    auto* late = new CIGrIdObj;
    late->IncRef();
    // DDI_IDS serves as the type of an object that has no id yet.
    EXPECT_EQ(late->m_type, DDI_IDS);
    IGrIdAssign(late, DDI_ID_VERTEX_PROGRAM);
    EXPECT_NE(late->m_id, DDI_INVALID_ID);
    EXPECT_EQ(IGrIdLookup(DDI_ID_VERTEX_PROGRAM, late->m_id), late);
    // Release clears both the id and the type but leaves the object alive; the DecRef below ends
    // it.
    IGrIdRelease(late);
    EXPECT_EQ(late->m_id, DDI_INVALID_ID);
    EXPECT_EQ(late->m_type, DDI_IDS);
    late->DecRef();

    // Entries 2 and 4 are left out because their references were dropped above; next and after
    // took over their ids.
    for (CIGrIdObj* object : {objects[0], objects[1], objects[3], objects[5], next, after})
        object->DecRef();
}

TEST_F(GrId, ReleaseFreesTheIdOnEveryDeviceThatBuiltIt)
{
    HGrDevice first = MakeDevice();
    HGrDevice second = MakeDevice();
    HGrDevice third = MakeDevice();
    for (HGrDevice device : {first, second, third})
        GrDeviceValidate(device);
    CIGrIdObj* shared = NewObject(DDI_ID_TEXTURE);
    CIGrIdObj* alone = NewObject(DDI_ID_TEXTURE);
    CIGrIdObj* unbuilt = NewObject(DDI_ID_TEXTURE);
    // The callbacks of the first device serve all three, since the device is chosen by the id
    // passed in each call.
    const DdiCallbacks* cb = DdiRecord::DeviceCallbacks(IdOf(first));
    cb->idMarkResident(IdOf(first), DDI_ID_TEXTURE, shared->m_id);
    cb->idMarkResident(IdOf(third), DDI_ID_TEXTURE, shared->m_id);
    cb->idMarkResident(IdOf(second), DDI_ID_TEXTURE, alone->m_id);
    // Kept because the object is gone by the time the records are compared.
    uint32_t sharedId = shared->m_id;
    // Drops what the devices have recorded so far, so that only the releases below are counted.
    DdiRecord::Reset();

    // No device marked this texture resident, so its release must add no record. It goes before
    // shared so that shared's id is the latest one freed.
    unbuilt->DecRef();
    shared->DecRef();
    for (HGrDevice device : {first, second, third})
        EXPECT_TRUE(GrDeviceFlush(device));
    // Only the two devices that built it, each in its release queue.
    unsigned frees = 0;
    for (const DdiRecord::Call& call : DdiRecord::Calls()) {
        for (const Record& record : call.records) {
            if (record.type != DDI_CMD_FREE_ID)
                continue;
            ++frees;
            EXPECT_EQ(call.queue, int(GR_QUEUE_RELEASE));
            EXPECT_TRUE(call.deviceId == IdOf(first) || call.deviceId == IdOf(third));
            // Word 2 of the record holds the type and word 3 the id.
            EXPECT_EQ(record.Word(2), DDI_ID_TEXTURE);
            EXPECT_EQ(record.Word(3), sharedId);
        }
    }
    // One record each for the first and third device. The second built only the other texture,
    // which is still held.
    EXPECT_EQ(frees, 2u);
    EXPECT_FALSE(IGrIdIsResident(IdOf(first), DDI_ID_TEXTURE, sharedId));

    // The freed id names a new object at once, and the old residency is gone:
    // releasing the new one tells nobody.
    CIGrIdObj* reused = NewObject(DDI_ID_TEXTURE);
    // Holds because shared was released after unbuilt, and the latest freed id is reused first.
    EXPECT_EQ(reused->m_id, sharedId);
    DdiRecord::Reset();
    reused->DecRef();
    for (HGrDevice device : {first, second, third})
        GrDeviceFlush(device);
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_FREE_ID), 0u);
    // Released only after the last count, as the second device built it and would be told.
    alone->DecRef();
}

TEST_F(GrId, TextureUpdatesGoToTheDevicesHoldingTheTexture)
{
    HGrDevice first = MakeDevice();
    HGrDevice second = MakeDevice();
    GrDeviceValidate(first);
    GrDeviceValidate(second);
    CIGrIdObj* held = NewObject(DDI_ID_TEXTURE);
    // Never marked resident, so updating it must reach no device.
    CIGrIdObj* free = NewObject(DDI_ID_TEXTURE);
    for (HGrDevice device : {first, second})
        DdiIdMarkResident(IdOf(device), DDI_ID_TEXTURE, held->m_id);
    DdiRecord::Reset();

    const uint32_t rect[4] = {1, 2, 30, 40};
    IGrIdUpdateTexture(free->m_id, rect);
    IGrIdUpdateTexture(held->m_id, rect);
    GrDeviceFlush(first);
    GrDeviceFlush(second);
    std::vector<Record> updates = DdiRecord::RecordsOfType(DDI_CMD_UPDATE_TEXTURE);
    // One record per device for held and none for free.
    ASSERT_EQ(updates.size(), 2u);
    for (const Record& update : updates) {
        EXPECT_EQ(update.Word(2), held->m_id);
        // Word 2 is the id. The third value of the rectangle, 30, stands in word 5, so the
        // rectangle starts at word 3.
        EXPECT_EQ(update.Word(5), 30u);
    }
    for (const DdiRecord::Call& call : DdiRecord::Calls()) {
        if (!call.records.empty() && call.records[0].type == DDI_CMD_UPDATE_TEXTURE) {
            EXPECT_EQ(call.queue, int(GR_QUEUE_RESOURCE));
        }
    }
    // The texture stays resident after an update.
    EXPECT_TRUE(IGrIdIsResident(IdOf(first), DDI_ID_TEXTURE, held->m_id));
    held->DecRef();
    free->DecRef();
    // The release of held concerns both devices, so each is flushed once more before the test
    // ends.
    GrDeviceFlush(first);
    GrDeviceFlush(second);
}

TEST_F(GrId, PreloadsReachTheNextFlushOnly)
{
    HGrDevice device = MakeDevice();
    GrDeviceValidate(device);
    DdiRecord::Reset();
    uint32_t id = IdOf(device);

    // Each case lists the ids passed, the mask over their positions and the ids expected to come
    // out. In the first, mask 0x5 picks positions 0 and 2, so id 5 is dropped.
    struct Case
    {
        std::vector<uint32_t> ids;
        uint32_t mask;
        std::vector<uint32_t> expected; // set bits
    } cases[] = {
        {{3, 5, 40}, 0x5, {3, 40}},               // masked positions only
        {{3, DDI_INVALID_ID, 7}, 0x7, {3, 7}},    // -1 skipped
        {std::vector<uint32_t>(32, 9), 0x0, {9}}, // 32 or more: the mask is ignored
    };
    for (const Case& c : cases) {
        DdiRecord::Reset();
        IGrIdPreloadTextures(id, unsigned(c.ids.size()), c.ids.data(), c.mask, 0);
        EXPECT_TRUE(GrDeviceFlush(device));
        std::vector<Record> preloads = DdiRecord::RecordsOfType(DDI_CMD_PRELOAD_TEXTURES);
        ASSERT_EQ(preloads.size(), 1u);
        std::vector<uint32_t> bits;
        // The record is a bit set: word 2 gives the number of 32-bit words, which start at word 3.
        // Bit b of word w stands for id w * 32 + b, so id 40 is bit 8 of word 1. The 32 copies of
        // id 9 set one bit.
        for (uint32_t word = 0; word < preloads[0].Word(2); ++word)
            for (uint32_t bit = 0; bit < 32; ++bit)
                if (preloads[0].Word(3 + word) >> bit & 1)
                    bits.push_back(word * 32 + bit);
        EXPECT_EQ(bits, c.expected);
        EXPECT_EQ(DdiRecord::Calls()[0].queue, int(GR_QUEUE_RESOURCE));

        DdiRecord::Reset();
        // A second flush without a new request must send nothing, which shows that the first one
        // used the set up.
        GrDeviceFlush(device);
        EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_PRELOAD_TEXTURES), 0u);
    }
    // The depth is checked even when no ids are passed.
    EXPECT_DEATH(IGrIdPreloadTextures(id, 0, nullptr, 0, -1), "depth >= 0");
}

TEST_F(GrId, MisuseStops)
{
    // Each statement runs in a child process, so neither the sink nor the objects made here reach
    // the other tests. Id 0 is never handed out, so looking it up finds no object.
    EXPECT_DEATH(
        {
            LogAddSink(PrintLog);
            IGrIdLookup(DDI_ID_GEOSET, 0);
        },
        "Dereferenced id object of type 4 is null");
    EXPECT_DEATH(NewObject(DDI_IDS), "type < DDI_IDS");
    // The object got its id on construction, and a second one may not be assigned over it.
    EXPECT_DEATH(
        {
            CIGrIdObj* object = NewObject(DDI_ID_GEOSET);
            IGrIdAssign(object, DDI_ID_GEOSET);
        },
        "m_id == DDI_INVALID_ID");
    // The reverse case: an object made without an id has nothing to release.
    EXPECT_DEATH(
        {
            auto* object = new CIGrIdObj;
            IGrIdRelease(object);
        },
        "m_id != DDI_INVALID_ID");
    // A handle under the device key whose object is not a device.
    EXPECT_DEATH(
        {
            LogAddSink(PrintLog);
            CIGrIdObj* object = NewObject(DDI_ID_GEOSET);
            auto handle = HandleCreate<HGrDevice>(object, "HGrDevice", HANDLE_KEY_GR_DEVICE);
            GrDeviceGetInterface(handle);
        },
        "Unexpected type on id object.  Expected 1, got 4.");
}

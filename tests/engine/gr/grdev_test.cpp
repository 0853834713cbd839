// Devices and command queues on the recording back end.
#include <cstring>

#include "engine/gr/grperf.h"
#include "tests/engine/gr/grtestutil.h"

using DdiRecord::Call;
using DdiRecord::Calls;
using DdiRecord::Record;

namespace {

// Drives devices against a back end that records what it is handed, and checks both the recorded
// calls and the device's own state. A test writes commands, straight into a queue or through the
// device functions, lets a flush, a validation or a present hand them over, then reads the records
// back by queue, type and word. The record, the forced results, the command hook, the adapter and
// the mode list sit outside the device, so tests empty or restore them between steps. Order
// matters: emptying the record does not empty the device's queues, and commands still waiting
// there show up in the next recorded call.
const unsigned FORMAT_DXT1 = 15;

// Writes a record of `type` with one field into a queue.
void Put(HGrDevice device, unsigned queue, unsigned type, uint32_t field)
{
    // Twelve bytes are three words. Word 0 holds the record's size and is left as the allocation
    // returned it; only the type and the field are filled in here.
    auto* words =
        static_cast<uint32_t*>(IGrDeviceAllocCommand(IGrDeviceFromHandle(device), queue, 12));
    words[1] = type;
    words[2] = field;
}

// Reduces calls to their queue numbers so that a whole flush can be compared in one line. `from`
// skips calls of an earlier flush when the record was not emptied in between.
std::vector<int> QueuesOf(const std::vector<Call>& calls, size_t from = 0)
{
    std::vector<int> queues;
    for (size_t i = from; i < calls.size(); ++i)
        queues.push_back(calls[i].queue);
    return queues;
}

} // namespace

class GrDevice : public CGrTest
{
};

TEST_F(GrDevice, FlushHandsQueuesOverInOrderAndEmptiesThem)
{
    HGrDevice device = MakeDevice();
    // Creation leaves changes pending. Validating and then emptying the record keeps them out of
    // the calls counted below.
    GrDeviceValidate(device);
    DdiRecord::Reset();

    // The queues are filled in the order 2, 1, 2, 0, so the order 0, 1, 2 seen afterwards can come
    // only from the flush and not from the order of writing.
    Put(device, GR_QUEUE_FRAME, DDI_CMD_VALIDATE_SHADER, 7);
    Put(device, GR_QUEUE_RESOURCE, DDI_CMD_SET_DEBUG, 1);
    Put(device, GR_QUEUE_FRAME, DDI_CMD_DISABLE_CAPS, 0x8000);
    auto* free = static_cast<DdiCmdFreeId*>(
        IGrDeviceAllocCommand(IGrDeviceFromHandle(device), GR_QUEUE_RELEASE, 16));
    free->hdr.type = DDI_CMD_FREE_ID;
    free->idType = DDI_ID_TEXTURE;
    free->id = 4;

    EXPECT_TRUE(IGrDeviceFlushQueues(IGrDeviceFromHandle(device)));
    // An assertion that ends the test, because the lines below index the calls and would read past
    // the end if one were absent.
    ASSERT_EQ(QueuesOf(Calls()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Calls()[0].records[0].type, DDI_CMD_FREE_ID);
    EXPECT_EQ(Calls()[1].records[0].type, DDI_CMD_SET_DEBUG);
    // Both frame commands arrive in one call, in the order they were written: a queue is handed
    // over whole, not command by command.
    ASSERT_EQ(Calls()[2].records.size(), 2u);
    EXPECT_EQ(Calls()[2].records[0].Word(2), 7u);
    EXPECT_EQ(Calls()[2].records[1].type, DDI_CMD_DISABLE_CAPS);
    for (const Call& call : Calls())
        EXPECT_EQ(call.deviceId, IdOf(device));

    // Three empty queues: no back-end call, success.
    DdiRecord::Reset();
    EXPECT_TRUE(IGrDeviceFlushQueues(IGrDeviceFromHandle(device)));
    EXPECT_TRUE(Calls().empty());
}

// Each case fills queues 1 and 2 and forces a code on one of the two command types. With SET_DEBUG
// failing, queue 1 fails but queue 2 then succeeds, so the flush returns true; with
// VALIDATE_SHADER failing, queue 2 has the last word and the flush returns false. A caller
// therefore cannot learn from the result that an earlier queue failed.
TEST_F(GrDevice, FlushResultIsTheLastQueueThatHeldCommands)
{
    HGrDevice device = MakeDevice();
    GrDeviceValidate(device);
    struct Case
    {
        unsigned failingType;
        unsigned code;
        bool expected;
    } cases[] = {
        {DDI_CMD_VALIDATE_SHADER, DDI_RESULT_FAILURE, false},    // last queue fails
        {DDI_CMD_SET_DEBUG, DDI_RESULT_FAILURE, true},           // an earlier queue fails
        {DDI_CMD_VALIDATE_SHADER, DDI_RESULT_DEVICE_LOST, true}, // counts as done in a queue
        {DDI_CMD_VALIDATE_SHADER, DDI_RESULT_DRIVER_FAILURE, true},
        {DDI_CMD_VALIDATE_SHADER, DDI_RESULT_UNSUPPORTED, false},
    };
    for (const Case& c : cases) {
        DdiRecord::Reset();
        DdiRecord::ForceResult(c.failingType, c.code);
        Put(device, GR_QUEUE_RESOURCE, DDI_CMD_SET_DEBUG, 0);
        Put(device, GR_QUEUE_FRAME, DDI_CMD_VALIDATE_SHADER, 1);
        EXPECT_EQ(IGrDeviceFlushQueues(IGrDeviceFromHandle(device)), c.expected)
            << c.failingType << " " << c.code;
        // Dropped either way.
        DdiRecord::Reset();
        // The second flush makes no call and succeeds, which shows that commands of a failed queue
        // are not kept for another try.
        EXPECT_TRUE(IGrDeviceFlushQueues(IGrDeviceFromHandle(device)));
        EXPECT_TRUE(Calls().empty());
    }
}

// A queue that is being executed cannot take new commands, so a write aimed at it goes to the
// following one, wrapping from 2 to 0. Whether the command still runs in the same flush depends on
// whether that following queue is yet to come: queue 0 has already passed when queue 2 runs, while
// queue 1 is still ahead when queue 0 runs.
TEST_F(GrDevice, CommandWrittenWhileAQueueExecutesGoesToTheNextQueue)
{
    HGrDevice device = MakeDevice();
    GrDeviceValidate(device);
    DdiRecord::Reset();
    uint32_t id = IdOf(device);
    // While queue 2 executes, a callback writes into "queue 2": it lands in
    // queue 0 and waits for the next flush.
    DdiRecord::SetCommandHook([id](uint32_t, const Record& record) {
        // The hook sees other commands too, so it reacts to one type alone. Otherwise the
        // SET_DEBUG it writes would make it write another one when that command is executed in
        // turn.
        if (record.type != DDI_CMD_VALIDATE_SHADER)
            return;
        auto* words = static_cast<uint32_t*>(IGrDeviceAllocCommandById(id, GR_QUEUE_FRAME, 12));
        words[1] = DDI_CMD_SET_DEBUG;
        words[2] = 5;
    });
    Put(device, GR_QUEUE_FRAME, DDI_CMD_VALIDATE_SHADER, 1);
    EXPECT_TRUE(IGrDeviceFlushQueues(IGrDeviceFromHandle(device)));
    // One call only: the command written by the hook is now waiting in queue 0 and must not appear
    // yet.
    ASSERT_EQ(QueuesOf(Calls()), (std::vector<int>{2}));
    DdiRecord::SetCommandHook(nullptr);

    Put(device, GR_QUEUE_RESOURCE, DDI_CMD_SET_DEBUG, 1);
    Put(device, GR_QUEUE_FRAME, DDI_CMD_VALIDATE_SHADER, 2);
    EXPECT_TRUE(IGrDeviceFlushQueues(IGrDeviceFromHandle(device)));
    // The record was not emptied after the first flush, so call 0 belongs to that flush and the
    // comparison starts at call 1. Nothing was written to queue 0 by hand, so its call is the one
    // left over from the hook, recognised by its field 5.
    ASSERT_EQ(QueuesOf(Calls(), 1), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Calls()[1].records[0].Word(2), 5u);

    // From queue 0 a command moves to queue 1 and still runs in the same flush.
    DdiRecord::Reset();
    DdiRecord::SetCommandHook([id](uint32_t, const Record& record) {
        if (record.type != DDI_CMD_FREE_ID)
            return;
        auto* words = static_cast<uint32_t*>(IGrDeviceAllocCommandById(id, GR_QUEUE_RELEASE, 12));
        words[1] = DDI_CMD_SET_DEBUG;
        words[2] = 6;
    });
    auto* free = static_cast<DdiCmdFreeId*>(
        IGrDeviceAllocCommand(IGrDeviceFromHandle(device), GR_QUEUE_RELEASE, 16));
    free->hdr.type = DDI_CMD_FREE_ID;
    free->idType = DDI_ID_TEXTURE;
    free->id = 9;
    EXPECT_TRUE(IGrDeviceFlushQueues(IGrDeviceFromHandle(device)));
    // The test itself wrote to queue 0 alone. The call for queue 1 exists because the hook's
    // command moved there before the flush reached that queue.
    ASSERT_EQ(QueuesOf(Calls()), (std::vector<int>{0, 1}));
    EXPECT_EQ(Calls()[1].records[0].Word(2), 6u);
}

// A device made from another takes over its current mode, the metrics of its modes and its title.
// Width is set in the current mode and gamma in a different one, so a copy limited to the current
// mode would fail.
TEST_F(GrDevice, CreationCopiesTheSourceDevice)
{
    HGrDevice first = MakeDevice();
    ASSERT_TRUE(first);
    // A new device has no mode and only the shader quality of each mode.
    EXPECT_EQ(IGrDeviceFromHandle(first)->m_mode, GR_MODE_NONE);
    for (unsigned mode = 0; mode < GR_MODES; ++mode) {
        // Each mask has one bit for each metric that has been set. Bits 19 and 25 are left out of
        // the comparison, so the check holds whether or not those two metrics are set at this
        // point.
        EXPECT_EQ(IGrDeviceFromHandle(first)->m_metricMasks[mode] & ~(1u << 19 | 1u << 25),
                  1u << GR_METRIC_SHADER_QUALITY);
        EXPECT_EQ(GrDeviceGetModeMetric(first, mode, GR_METRIC_SHADER_QUALITY), 3u);
    }
    // The back end got the callback table and reported what it found.
    std::vector<Record> creates = DdiRecord::RecordsOfType(DDI_CMD_CREATE_DEVICE);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(DdiRecord::DeviceCallbacks(IdOf(first))->deviceGetTitle,
              GrDdiGetCallbacks()->deviceGetTitle);
    EXPECT_NE(GrDeviceGetModeMetric(first, GR_MODE_WINDOWED, GR_METRIC_CAPS), 0u);

    GrDeviceSetModeMetric(first, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1280);
    GrDeviceSetModeMetric(first, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA, 7);
    GrDeviceSetMode(first, GR_MODE_WINDOWED);
    GrDeviceSetTitle(first, u"Tallowin \u00e9");

    HGrDevice second = MakeDevice(first);
    ASSERT_TRUE(second);
    CGrDevice* copy = IGrDeviceFromHandle(second);
    EXPECT_EQ(copy->m_mode, GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetModeMetric(second, GR_MODE_WINDOWED, GR_METRIC_WIDTH), 1280u);
    EXPECT_EQ(GrDeviceGetModeMetric(second, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA), 7u);
    // The title goes in as UTF-16 and comes out as UTF-8: U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(std::string(DdiDeviceGetTitle(copy->m_id)), "Tallowin \xc3\xa9");
    // The texts are equal but the pointers differ, so each device has its own title storage and
    // changing or closing one leaves the other's text alone.
    EXPECT_NE(copy->m_title, IGrDeviceFromHandle(first)->m_title);
}

TEST_F(GrDevice, FailedCreationDestroysTheHalfBuiltDevice)
{
    DdiRecord::ForceResult(DDI_CMD_CREATE_DEVICE, DDI_RESULT_FAILURE);
    EXPECT_EQ(MakeDevice(), nullptr);
    // The destroy command is sent even though the create command failed, and afterwards neither a
    // default device nor a counted one remains.
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_DESTROY_DEVICE), 1u);
    EXPECT_FALSE(GrDeviceExists());
    EXPECT_EQ(IGrDeviceGetCount(), 0u);
    DdiRecord::Reset();

    // The null back end refuses everything, so no device can be made with it.
    EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_NULL, nullptr, nullptr), nullptr);
    EXPECT_EQ(IGrDeviceGetCount(), 0u);
    EXPECT_EQ(GrDeviceGetInterface(nullptr), GR_INTERFACE_NONE);
}

TEST_F(GrDevice, FirstDeviceIsTheDefaultUntilAnotherIsNamed)
{
    EXPECT_FALSE(GrDeviceExists());
    EXPECT_EQ(IGrDeviceGetDefaultId(), DDI_INVALID_ID);
    // Interface 0 chooses: the recorder reports itself usable.
    HGrDevice first = GrDeviceCreate(GR_INTERFACE_CHOOSE, nullptr, nullptr);
    ASSERT_TRUE(first);
    m_devices.push_back(first);
    EXPECT_EQ(GrDeviceGetInterface(nullptr), GR_INTERFACE_HARDWARE);
    HGrDevice second = MakeDevice();
    EXPECT_EQ(IGrDeviceGetDefaultId(), IdOf(first));
    GrDeviceSetDefault(second);
    EXPECT_EQ(IGrDeviceGetDefaultId(), IdOf(second));
    // Closing the default device leaves no default at all. The first device is still alive, as the
    // count of 1 shows, but it does not become the default again.
    CloseDevice(second);
    EXPECT_FALSE(GrDeviceExists());
    EXPECT_EQ(IGrDeviceGetCount(), 1u);
    // Operations on the default device do nothing when there is none.
    GrDeviceClear(nullptr, 1, nullptr);
    // A null handle stands for the default device. With no default the query returns 0 instead of
    // stopping.
    EXPECT_EQ(GrDeviceGetEpoch(nullptr), 0u);
}

TEST_F(GrDevice, SubFrameValidatesPendingChangesOnce)
{
    HGrDevice device = MakeDevice();
    const uint32_t color = 0xFF102030;
    // The first clear opens the sub-frame and validates everything left pending by creation. The
    // second finds the sub-frame open, so one validation precedes two clears.
    GrDeviceClear(device, 3, &color);
    GrDeviceClear(device, 1, &color);
    GrDeviceFlush(device);
    std::vector<Record> validates = DdiRecord::RecordsOfType(DDI_CMD_VALIDATE);
    ASSERT_EQ(validates.size(), 1u);
    EXPECT_EQ(validates[0].Word(2), GR_CHANGES_ALL);
    std::vector<Record> clears = DdiRecord::RecordsOfType(DDI_CMD_CLEAR);
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].Word(2), 3u);
    EXPECT_EQ(clears[0].Word(3), color);
    // Flushing hands the commands over but does not end the frame; that is left to the present.
    EXPECT_TRUE(IGrDeviceFromHandle(device)->InFrame());

    // A failed validation keeps the changes for the next sub-frame.
    GrDevicePresent(device);
    // The present above ended the frame, so the title change below is the one pending bit when the
    // next clear tries to open a sub-frame.
    DdiRecord::Reset();
    GrDeviceSetTitle(device, u"x");
    DdiRecord::ForceResult(DDI_CMD_VALIDATE, DDI_RESULT_FAILURE);
    GrDeviceClear(device, 1, &color);
    EXPECT_EQ(IGrDeviceFromHandle(device)->m_changes, GR_CHANGE_TITLE);
    GrDevicePresent(device);
    DdiRecord::ForceResult(DDI_CMD_VALIDATE, 0);
    GrDeviceClear(device, 1, &color);
    EXPECT_EQ(IGrDeviceFromHandle(device)->m_changes, 0u);
    // One command for the failed validation and one for the repeat. The title bit survived the
    // first and was cleared by the second.
    EXPECT_EQ(DdiRecord::CountOfType(DDI_CMD_VALIDATE), 2u);
    GrDevicePresent(device);
}

TEST_F(GrDevice, PresentSendsTheFrameGraphAndEndsTheFrame)
{
    HGrDevice device = MakeDevice();
    const uint32_t color = 0;
    GrDeviceClear(device, 1, &color);
    // The clear is still waiting in the frame queue here. Emptying the record drops the validation
    // that has already gone over, while the clear arrives later as the first record of the
    // present's call.
    DdiRecord::Reset();
    // The frame counter is a running total that is not tied to this device, so the test compares
    // it with its value before the present and not with a fixed number.
    uint32_t frames = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL);
    GrDevicePresent(device);
    EXPECT_FALSE(IGrDeviceFromHandle(device)->InFrame());
    EXPECT_FALSE(IGrDeviceFromHandle(device)->InSubFrame());
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), frames + 1);

    ASSERT_EQ(Calls().size(), 1u);
    const std::vector<Record>& records = Calls()[0].records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].type, DDI_CMD_CLEAR);
    EXPECT_EQ(records[1].type, DDI_CMD_DRAW_PERF_GRAPH);
    EXPECT_EQ(records[1].Word(2), IGrDeviceFromHandle(device)->m_frameGraph->m_id);
    EXPECT_EQ(records[2].type, DDI_CMD_PRESENT);
    EXPECT_EQ(records[2].Word(2), 0u);
    // The back end built the graph, so destroying the device frees its id there.
    EXPECT_TRUE(IGrIdIsResident(IdOf(device), DDI_ID_PERF_GRAPH,
                                IGrDeviceFromHandle(device)->m_frameGraph->m_id));

    // A reset reported by the back end travels with the next present only.
    uint32_t epoch = GrDeviceGetEpoch(device);
    DdiRecord::DeviceCallbacks(IdOf(device))->deviceNotifyReset(IdOf(device));
    // The notification moves the epoch at once, while the present's word 2 carries it to the back
    // end: 1 in the present that follows, 0 again in the one after. Index 0 of the presents is the
    // one sent before the notification.
    EXPECT_EQ(GrDeviceGetEpoch(device), epoch + 1);
    GrDevicePresent(device);
    GrDevicePresent(device);
    std::vector<Record> presents = DdiRecord::RecordsOfType(DDI_CMD_PRESENT);
    ASSERT_EQ(presents.size(), 3u);
    EXPECT_EQ(presents[1].Word(2), 1u);
    EXPECT_EQ(presents[2].Word(2), 0u);
}

// The smoothed times must add up to the real ones, so each difference is kept as a residue and
// paid back later. For 16, 17 and 500 ms the model gives 28.25, 25.3125 and 479.4375 ms: both sums
// are 533. A frame of 0.25 s or more pays back the whole residue at once and does not touch the
// running average.
TEST(GrFrameTime, SmoothingFollowsShortFramesAndResetsOnLongOnes)
{
    // An independent model in double precision.
    double smooth = 0.03, residue = 0;
    // The smoothing state takes no device and outlives a test, so it is set back before each
    // sequence to match the model's start of 0.03 s and no residue.
    IGrDeviceResetFrameTime();
    // The values 0.249 and 0.25 lie on either side of the limit: the first is still smoothed, the
    // second already counts as long.
    const double frames[] = {0.016, 0.017, 0.5, 0.02, 0.249, 0.25, 0.01, 1.0, 0.033};
    for (double s : frames) {
        double v;
        if (s < 0.25) {
            smooth += (s - smooth) * 0.125;
            v = smooth + residue * 0.125;
            residue += s - v;
        } else {
            v = s + residue;
            residue = 0;
        }
        float raw, smoothed;
        IGrDeviceSmoothFrameTime(float(s), &raw, &smoothed);
        EXPECT_NEAR(raw, s * 1000, 1e-3);
        EXPECT_NEAR(smoothed, v * 1000, 1e-2) << s;
    }
    // A long frame leaves the smoothed value as it was.
    IGrDeviceResetFrameTime();
    float raw, smoothed;
    IGrDeviceSmoothFrameTime(0.4f, &raw, &smoothed);
    EXPECT_FLOAT_EQ(smoothed, 400.0f);
    IGrDeviceSmoothFrameTime(0.03f, &raw, &smoothed);
    // Had the 0.4 s frame entered the average, it would have risen to 76.25 ms and this frame
    // would come out well above 30 ms.
    EXPECT_NEAR(smoothed, 30.0f, 1e-3);
}

TEST_F(GrDevice, ReadBackClearsOrConvertsTheImage)
{
    HGrDevice device = MakeDevice();
    uint32_t dest[4 * 3];
    // Filled with a pattern first, so the zeros found afterwards must have been written by the
    // read-back, which clears the image when there is no source.
    std::memset(dest, 0xAB, sizeof(dest));
    DdiRecord::SetReadBackSource(nullptr, 0, 0, 0, 0);
    GrDeviceReadBack(device, GR_FORMAT_ARGB8888, {4, 3}, dest);
    for (uint32_t pixel : dest)
        EXPECT_EQ(pixel, 0u);

    // A 2 x 2 source of 24-bit pixels into a larger 32-bit image: only the
    // overlap is written.
    const uint8_t source[2 * 8] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    std::memset(dest, 0, sizeof(dest));
    DdiRecord::SetReadBackSource(source, GR_FORMAT_RGB888, 2, 2, 8);
    GrDeviceReadBack(device, GR_FORMAT_ARGB8888, {4, 3}, dest);
    // The source bytes 1, 2, 3 become the low three bytes of the pixel and the alpha that the
    // source lacks is filled with FF.
    EXPECT_EQ(dest[0], 0xFF030201u);
    EXPECT_EQ(dest[1], 0xFF060504u);
    EXPECT_EQ(dest[2], 0u);
    // Pixel 4 starts the second row of the 4-wide image. It comes from source byte 8, not 6,
    // because each source row is 8 bytes long: two 3-byte pixels and two bytes of padding.
    EXPECT_EQ(dest[4], 0xFF090807u);
    EXPECT_EQ(dest[5], 0xFF0C0B0Au);
    EXPECT_EQ(dest[8], 0u);
    DdiRecord::SetReadBackSource(nullptr, 0, 0, 0, 0);

    EXPECT_DEATH(GrDeviceReadBack(device, FORMAT_DXT1, {4, 4}, dest),
                 "!\\(flags & IMG_FMT_COMPRESSED\\)");
}

TEST_F(GrDevice, EndSceneIsSentDirectlyAndReturnsTheBackEndsCode)
{
    HGrDevice device = MakeDevice();
    uint32_t epoch = GrDeviceGetEpoch(device);
    DdiRecord::Reset();
    DdiRecord::ForceResult(DDI_CMD_END_SCENE, DDI_RESULT_DEVICE_LOST);
    // The code comes back unchanged, unlike a flush, which reports a lost device as success. The
    // epoch moves even though the call failed.
    EXPECT_EQ(GrDeviceEndScene(device), DDI_RESULT_DEVICE_LOST);
    EXPECT_EQ(GrDeviceGetEpoch(device), epoch + 1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].queue, DdiRecord::QUEUE_DIRECT);
    EXPECT_EQ(Calls()[0].records[0].type, DDI_CMD_END_SCENE);
}

TEST_F(GrDevice, WindowAdapterAndModeQueries)
{
    HGrDevice device = MakeDevice();
    EXPECT_NE(GrDeviceGetWindow(device), nullptr);
    // The pending changes went first.
    EXPECT_EQ(IGrDeviceFromHandle(device)->m_changes, 0u);

    DdiRecord::SetModes({{800, 600, 16, 60}, {1920, 1080, 32, 75}});
    uint32_t w, h, bits, rate;
    // Modes are counted from 0, so index 1 is the second of the two and index 2 is the first that
    // fails, which is how a caller finds the end of the list.
    EXPECT_TRUE(GrDeviceEnumModes(GR_INTERFACE_HARDWARE, 0, 1, &w, &h, &bits, &rate));
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(bits, 32u);
    EXPECT_EQ(rate, 75u);
    EXPECT_FALSE(GrDeviceEnumModes(GR_INTERFACE_HARDWARE, 0, 2, &w, &h, &bits, &rate));

    char16_t name[8];
    uint32_t caps = 1;
    uint64_t memory = 1;
    DdiRecord::SetAdapter(0x8000, 64ull << 20, u"Adapter with a long name");
    EXPECT_TRUE(GrDeviceGetAdapterInfo(GR_INTERFACE_HARDWARE, 0, 8, name, &caps, &memory));
    // A capacity of 8 includes the terminator, so seven characters of the longer name remain.
    EXPECT_EQ(std::u16string(name), u"Adapter");
    EXPECT_EQ(caps, 0x8000u);
    EXPECT_EQ(memory, 64ull << 20);
    // A failed query leaves the outputs cleared.
    EXPECT_FALSE(GrDeviceGetAdapterInfo(GR_INTERFACE_NULL, 0, 8, name, &caps, &memory));
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(caps, 0u);
    EXPECT_EQ(memory, 0u);
    // The adapter and the mode list belong to the recorder and outlast this device. Other tests
    // read them, for example the one that expects both 0xC00000 bits among the capabilities.
    DdiRecord::SetAdapter(0x40 | 0x8000 | 0x400000 | 0x800000, 256ull << 20, u"Recording adapter");
    DdiRecord::SetModes({{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}});
}

// The bodies of these checks run in a child process, so the damage they do to the device's fields
// never reaches the device that the test goes on using.
TEST_F(GrDevice, MisuseStops)
{
    HGrDevice device = MakeDevice();
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    EXPECT_DEATH(IGrDeviceAllocCommand(ptr, 3, 8), "type < GR_QUEUES");
    // When no flush is running, m_queueFlushing equals GR_QUEUES. A value of 0 looks like a flush
    // that is busy with queue 0, so this stands for a flush started from within another.
    EXPECT_DEATH(
        {
            ptr->m_queueFlushing = 0;
            IGrDeviceFlushQueues(ptr);
        },
        "m_queueFlushing == GR_QUEUES");
    // A command has to be queued first: empty queues make no back-end call, and the switch on the
    // interface would not be reached.
    EXPECT_DEATH(
        {
            ptr->m_interfaceId = 5;
            Put(device, GR_QUEUE_FRAME, DDI_CMD_SET_DEBUG, 0);
            IGrDeviceFlushQueues(ptr);
        },
        "No valid case for switch variable 'interfaceId'");
}

TEST_F(GrDevice, TheEventLayerHoldsADuplicateOfItsDevice)
{
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    ASSERT_TRUE(device);
    EventSetGrDevice(device);
    EXPECT_EQ(IGrDeviceFromHandle(device)->m_changes, 0u); // validated
    EXPECT_DEATH(EventSetGrDevice(device), "!s_grDevice");
    // The event layer took a reference of its own, so closing this handle leaves the device alive
    // until the layer lets go.
    HandleClose(device);
    EXPECT_EQ(IGrDeviceGetCount(), 1u); // the hold keeps it alive
    EventReleaseGrDevice();
    EXPECT_EQ(IGrDeviceGetCount(), 0u);
    EXPECT_DEATH(EventReleaseGrDevice(), "s_grDevice");

    device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    DdiRecord::ForceResult(DDI_CMD_VALIDATE, DDI_RESULT_FAILURE);
    // The call stops in the child process, so this process has no hold to release and closing the
    // handle is enough.
    EXPECT_DEATH(EventSetGrDevice(device), "Failed to validate Gr device");
    HandleClose(device);
}

TEST_F(GrDevice, TheRecorderChecksEveryRecord)
{
    HGrDevice device = MakeDevice();
    GrDeviceValidate(device);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    DdiRecord::Reset();

    // A draw batch is stepped over by its batch size, draw commands included.
    auto* batch = static_cast<uint32_t*>(IGrDeviceAllocCommand(ptr, GR_QUEUE_FRAME, 16 + 16 + 16));
    // Three parts of 16 bytes, 12 words in all. Word 0 gives the size of the header alone, so a
    // reader that stepped by it would land on the draw command at word 4; stepping by word 3 leads
    // past the whole batch to the shader command.
    batch[0] = 16; // the header alone; word 3 spans the batch
    batch[1] = DDI_CMD_DRAW_BATCH;
    batch[2] = 0;
    batch[3] = 48;
    batch[4] = 16;
    batch[5] = DDI_CMD_SET_COLLAGE;
    batch[8] = 16;
    batch[9] = DDI_CMD_SET_MATERIAL;
    Put(device, GR_QUEUE_FRAME, DDI_CMD_VALIDATE_SHADER, 3);
    EXPECT_TRUE(IGrDeviceFlushQueues(ptr));
    ASSERT_EQ(Calls()[0].records.size(), 2u);
    EXPECT_EQ(Calls()[0].records[0].words.size(), 12u);
    EXPECT_TRUE(DdiRecord::Errors().empty()) << DdiRecord::Errors()[0];

    // A record of the wrong size, an unknown type and a draw command outside
    // a batch are all reported.
    auto* wrong = static_cast<uint32_t*>(IGrDeviceAllocCommand(ptr, GR_QUEUE_FRAME, 16));
    wrong[1] = DDI_CMD_PRESENT;
    Put(device, GR_QUEUE_FRAME, 2, 0);
    Put(device, GR_QUEUE_FRAME, DDI_CMD_SET_MATERIAL, 0);
    EXPECT_FALSE(IGrDeviceFlushQueues(ptr));
    // One error for each of the three bad records: the reader goes on after the first, and the
    // flush reports failure.
    EXPECT_EQ(DdiRecord::Errors().size(), 3u);
    DdiRecord::Reset();
}

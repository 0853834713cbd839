/*
 * Runs event contexts live with recording on, then parses the recorded bytes or plays the file
 * back through a second context. Handlers set by the start event append one string per event they
 * see to a shared trace, and tests compare the traces of the two runs. The frame handler also
 * makes a step result from a shared counter, so a test must set that counter back to 0 before a
 * replay if the results are to agree. The fixture resets this state and installs the recorder's
 * hooks first.
 */
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlproduct.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// An entry is the event id, then for a divergence the two values, then "r" if replayed and "s" if
// the source bit is set: a replayed key that has the bit reads "25rs".
std::vector<std::string> s_recTrace;
int s_frames;
// Added to the second result word. It is 0 while recording; 100 before a replay makes the first
// frame answer 101 where the file holds 1.
uint32_t s_resultSalt;

void OnAny(const EventHdr* header, const void* data)
{
    std::string entry = std::to_string(header->id);
    if (header->id == EVENT_DIVERGED) {
        // Two results of two words each, the recorded one first. Words 1 and 3 are the second word
        // of each, the one that RecOnFrame varies.
        const uint32_t* results = static_cast<const uint32_t*>(data);
        entry += ":" + std::to_string(results[1]) + "/" + std::to_string(results[3]);
    }
    if (header->flags & EVENT_HDR_REPLAYED)
        entry += "r";
    if (header->flags & EVENT_HDR_SOURCE)
        entry += "s";
    s_recTrace.push_back(entry);
}

void RecOnFrame(const EventHdr* header, const void* data)
{
    OnAny(header, data);
    uint32_t* result = static_cast<uint32_t*>(header->out);
    result[0] = 7;
    result[1] = uint32_t(++s_frames) + s_resultSalt;
}

// The other handlers are set only here, so a playback that never delivers its start leaves the
// trace empty, without even the quit.
void RecOnStart(const EventHdr* header, const void* data)
{
    OnAny(header, data);
    for (unsigned id : {EVENT_UPDATE, EVENT_MESSAGE, EVENT_KEY_DOWN, EVENT_DIVERGED, EVENT_QUIT})
        EventSetHandler(id, OnAny, 0);
    EventSetHandler(EVENT_FRAME, RecOnFrame, 0);
}

struct CRecord
{
    unsigned id;
    unsigned bytes;
    bool source;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// EventRecordParse moves p past each record and returns null when it finds no further one. If p
// then equals end, the records filled the file with no bytes left over.
std::vector<CRecord> ParseFile(const std::string& file)
{
    std::vector<CRecord> records;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data());
    const uint8_t* end = p + file.size();
    uint32_t build = 0;
    EXPECT_EQ(EventRecordCheckHeader(p, end, &build), EVENT_RECORD_HEADER_OK);
    p += EVENT_RECORD_HEADER_BYTES;
    unsigned id, bytes;
    bool source;
    while (EventRecordParse(&p, end, &id, &bytes, &source))
        records.push_back({id, bytes, source});
    EXPECT_EQ(p, end);
    return records;
}

// A start record's data: system time, start clock, count, then the bytes.
std::vector<uint8_t> StartData(uint64_t systemTime, uint32_t clock = 1000)
{
    std::vector<uint8_t> data(16);
    std::memcpy(data.data(), &systemTime, 8);
    std::memcpy(data.data() + 8, &clock, 4);
    return data;
}

class EventRecordTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_recTrace.clear();
        s_frames = 0;
        s_resultSalt = 0;
        EventSetContextHooks(EventContextHooks{});
        EventRecordInstallHooks();
        // The end of the last context clears a quit left by an earlier test.
        EventContextEnd(EventContextInit(0, nullptr, 0, nullptr, nullptr, nullptr));
        PropContextSet(nullptr);
    }
    void TearDown() override
    {
        PropContextSet(nullptr);
        EventSetContextHooks(EventContextHooks{});
    }

    // A live run of `steps` steps; a key and a message are queued before
    // the second step.
    void RecordRun(const std::u16string& path, unsigned steps, bool privateKeys = false,
                   bool hold = false)
    {
        EventContext* context =
            EventContextInit(EVENT_CONTEXT_INTERACTIVE, RecOnStart, 0, nullptr, nullptr, path.c_str());
        uint32_t t = context->m_now;
        for (unsigned i = 0; i < steps; ++i) {
            if (i == 1) {
                uint8_t key[12] = {0x41};
                EventQueueAppend(&context->m_queue, EVENT_KEY_DOWN, sizeof(key), key);
                EventPostMessage(context, 3, 9, "msg", 3);
                PropContextSet(context->m_property);
                // The key is already queued here, yet the tests expect it to be masked. What
                // counts is the setting when the step records the event, not when the event was
                // queued.
                EventRecordSetPrivateInput(privateKeys);
                if (hold) {
                    // A window holds the masking; a field losing the focus
                    // clears only its own flag.
                    EventRecordHoldPrivateInput(true);
                    EventRecordSetPrivateInput(true);
                    EventRecordSetPrivateInput(false);
                }
            }
            ASSERT_EQ(EventContextStep(context, t += 16), 1);
        }
        // EventContextPostQuit takes no context, so the one to quit is made current first. The
        // next step handles the quit and returns 0.
        PropContextSet(context->m_property);
        EventContextPostQuit();
        ASSERT_EQ(EventContextStep(context, t += 16), 0);
    }

    // Steps a playback context of the file until it ends; the step count.
    int Replay(const std::u16string& path, int limit = 100)
    {
        EventContext* context = EventContextInit(
            EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK | EVENT_CONTEXT_END_QUITS, RecOnStart,
            0, nullptr, EventPlaybackOpen(path.c_str()), nullptr);
        uint32_t t = context->m_now;
        // The count includes the step that returned 0, so a file that ends on its second step
        // gives 2. The limit turns an endless replay into a failure.
        for (int steps = 1; steps <= limit; ++steps)
            if (!EventContextStep(context, t += 16))
                return steps;
        ADD_FAILURE() << "the replay did not end";
        return -1;
    }

    // Each inner vector is an id byte and then the data, so it must not be empty. The source bit
    // is written clear: an update replays as "1r", not "1rs".
    void WriteRecords(const std::u16string& path, const std::vector<std::vector<uint8_t>>& records)
    {
        EventRecordBuffer buffer;
        buffer.m_limit = EVENT_RECORD_LIMIT;
        for (const std::vector<uint8_t>& r : records)
            ASSERT_EQ(EventRecordWrite(&buffer, r[0], unsigned(r.size() - 1), r.data() + 1, false),
                      1);
        ASSERT_TRUE(EventRecordSave(&buffer, path.c_str()));
        EventRecordBufferClear(&buffer);
    }

    CTestDir m_dir;
};

// The id becomes a single leading byte, so EvtrecRec(1, Word(16)) is 1, 16, 0, 0, 0 in
// little-endian order.
std::vector<uint8_t> EvtrecRec(unsigned id, std::vector<uint8_t> data = {})
{
    data.insert(data.begin(), uint8_t(id));
    return data;
}

std::vector<uint8_t> Word(uint32_t value)
{
    std::vector<uint8_t> data(4);
    std::memcpy(data.data(), &value, 4);
    return data;
}

} // namespace

// The first of the three steps yields only the start. The expected list therefore splits into 4,
// then 1 25 35 2 41 with the queued key and message, then 1 2 41, and last 1 6 from the step that
// quits.
TEST_F(EventRecordTest, ARunIsRecordedStepByStepIntoAPrivateFile)
{
    RecordRun(m_dir.Path(u"run.rec"), 3);
    struct stat info;
    ASSERT_EQ(stat(m_dir.Posix("run.rec").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string file = ReadFile(m_dir.Posix("run.rec"));
    uint32_t magic, build;
    std::memcpy(&magic, file.data(), 4);
    std::memcpy(&build, file.data() + 4, 4);
    EXPECT_EQ(std::string(file.data(), 4), "rtve");
    EXPECT_EQ(magic, EVENT_RECORD_MAGIC);
    EXPECT_EQ(build, ProductGetBuild());

    std::string ids;
    for (const CRecord& r : ParseFile(file)) {
        ids += std::to_string(r.id) + (r.source ? "s " : " ");
        EXPECT_TRUE(EventCheckDataSize(r.id, r.bytes));
    }
    // Start, then per step: update, queued events, frame, step result; the
    // last step ends with the quit.
    EXPECT_EQ(ids, "4s 1s 25s 35s 2s 41s 1s 2s 41s 1s 6s ");
}

// Two steps are the fewest for which RecordRun queues its key. The final count shows that the key
// was replaced and not dropped, which would leave a replay one event short.
TEST_F(EventRecordTest, PrivateInputKeepsTypedKeysOutOfTheFile)
{
    RecordRun(m_dir.Path(u"run.rec"), 2, true);
    const std::string file = ReadFile(m_dir.Posix("run.rec"));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data()) + EVENT_RECORD_HEADER_BYTES;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(file.data()) + file.size();
    unsigned id, bytes, keys = 0;
    while (const uint8_t* data = EventRecordParse(&p, end, &id, &bytes, nullptr)) {
        if (id != EVENT_KEY_DOWN)
            continue;
        ++keys;
        EXPECT_EQ(data[0], EVENT_RECORD_MASKED_KEY);
    }
    EXPECT_EQ(keys, 1u);
}

// With privateKeys false and hold true, the private flag itself is off again when the step records
// the key, so only the hold can account for the mask.
TEST_F(EventRecordTest, AHeldMaskOutlastsAFieldLosingTheFocus)
{
    RecordRun(m_dir.Path(u"held.rec"), 2, false, true);
    const std::string file = ReadFile(m_dir.Posix("held.rec"));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data()) + EVENT_RECORD_HEADER_BYTES;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(file.data()) + file.size();
    unsigned id, bytes, keys = 0;
    while (const uint8_t* data = EventRecordParse(&p, end, &id, &bytes, nullptr)) {
        if (id != EVENT_KEY_DOWN)
            continue;
        ++keys;
        EXPECT_EQ(data[0], EVENT_RECORD_MASKED_KEY);
    }
    EXPECT_EQ(keys, 1u);
}

// Typed input reaches the recorder one event at a time: private input
// records stand-ins, as many as were typed, and never which keys.
TEST_F(EventRecordTest, PrivateInputRecordsStandInsForTheTypedKeys)
{
    // One event as fed to the recorder and as it must come out. The flag has no recorded
    // counterpart because it has to pass through unchanged.
    struct CTyped
    {
        const char* what;
        bool privateInput;
        unsigned id;
        uint32_t value; // key or character
        uint32_t flag;
        uint32_t modifiers;
        uint32_t recordedValue;
        uint32_t recordedModifiers;
    };
    const uint32_t shift = EVENT_MOD_SHIFT;
    const uint32_t control = EVENT_MOD_CONTROL;
    const uint32_t X = EVENT_RECORD_MASKED_KEY;
    const uint32_t x = EVENT_RECORD_MASKED_CHAR;
    // The rows are one sequence and their order matters, since a release is recorded to match its
    // press. 'C' goes down before the field, so its release inside stays 'C'; 'A' goes down
    // inside, so its release outside is still masked, and the next press shows 'A' again. A repeat
    // alone does not mark a key: 'D' is masked while repeating in the field, but its release is
    // plain. Masked events lose Shift and keep Control, while Enter keeps both its key and its
    // Shift.
    const CTyped typed[] = {
        {"held before the field", false, EVENT_KEY_DOWN, 'C', 0, 0, 'C', 0},
        {"a letter", true, EVENT_KEY_DOWN, 'A', 0, shift, X, 0},
        {"its character", true, EVENT_CHAR, 'S', 0, shift | control, x, control},
        {"its repeat", true, EVENT_KEY_DOWN, 'A', 0x4000, 0, X, 0},
        {"a digit", true, EVENT_KEY_DOWN, '7', 0, 0, X, 0},
        {"Shift", true, EVENT_KEY_DOWN, OS_KEY_SHIFT, 0, shift, X, 0},
        {"released in the field", true, EVENT_KEY_UP, 'C', 0, 0, 'C', 0},
        {"Backspace", true, EVENT_KEY_DOWN, 18, 0, 0, 18, 0},
        {"its character", true, EVENT_CHAR, 8, 0, 0, 8, 0},
        {"Enter", true, EVENT_KEY_DOWN, OS_KEY_ENTER, 0, shift, OS_KEY_ENTER, shift},
        {"a repeat held from before", true, EVENT_KEY_DOWN, 'D', 0x4000, 0, X, 0},
        {"released after the field", false, EVENT_KEY_UP, 'A', 0, 0, X, 0},
        {"released after the field", false, EVENT_KEY_UP, OS_KEY_SHIFT, 0, 0, X, 0},
        {"the repeated key", false, EVENT_KEY_UP, 'D', 0, 0, 'D', 0},
        {"typed after the field", false, EVENT_KEY_DOWN, 'A', 0, 0, 'A', 0},
        {"typed after the field", false, EVENT_CHAR, 'a', 0, 0, 'a', 0},
    };
    EventContext* context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, RecOnStart, 0, nullptr,
                                             nullptr, m_dir.Path(u"typed.rec").c_str());
    PropContextSet(context->m_property);
    // The rows' records begin at this byte count. It also serves as an offset into the tail block
    // below, which holds only while everything recorded so far fits in one block.
    const unsigned before = context->m_record.m_bytes;
    for (const CTyped& t : typed) {
        EventRecordSetPrivateInput(t.privateInput);
        uint32_t data[3] = {t.value, t.flag, t.modifiers};
        // Calling the hook directly, without the queue or a step, records each event under its own
        // row's flag and puts no other records in between.
        EventGetContextHooks().record(context, t.id, sizeof(data), data, true);
    }
    EventRecordSetPrivateInput(false);

    EventRecordBlock* block = context->m_record.m_blocks.Tail();
    ASSERT_TRUE(block);
    const uint8_t* p = block->Data() + before;
    const uint8_t* end = block->Data() + block->m_used;
    for (const CTyped& t : typed) {
        SCOPED_TRACE(t.what);
        unsigned id = 0, bytes = 0;
        const uint8_t* data = EventRecordParse(&p, end, &id, &bytes, nullptr);
        ASSERT_TRUE(data);
        EXPECT_EQ(id, t.id);
        uint32_t words[3];
        ASSERT_EQ(bytes, sizeof(words));
        // The data follows a one-byte id and may be unaligned, so the words are copied out.
        std::memcpy(words, data, sizeof(words));
        EXPECT_EQ(t.id == EVENT_CHAR ? words[0] & 0xffff : words[0], t.recordedValue);
        EXPECT_EQ(words[1], t.flag);
        EXPECT_EQ(words[2], t.recordedModifiers);
    }
    EXPECT_EQ(p, end);
    EventContextPostQuit();
    EXPECT_EQ(EventContextStep(context, context->m_now + 16), 0);
}

TEST_F(EventRecordTest, ARecordingPastTheLimitWritesNoFile)
{
    EventRecordBuffer buffer;
    // A key record takes 1 id byte and 12 data bytes. The first makes 13; a second would make 26,
    // past the limit, so it is refused and the total stays at 13.
    buffer.m_limit = 20;
    uint8_t data[12] = {};
    EXPECT_EQ(EventRecordWrite(&buffer, EVENT_KEY_DOWN, 12, data, true), 1);
    EXPECT_EQ(EventRecordWrite(&buffer, EVENT_KEY_DOWN, 12, data, true), 0);
    EXPECT_EQ(buffer.m_bytes, 13u);
    // A record larger than a block gets a block of its own.
    buffer.m_limit = EVENT_RECORD_LIMIT;
    std::vector<uint8_t> big(16 + 9000);
    uint32_t count = 9000;
    std::memcpy(big.data() + 12, &count, 4);
    EXPECT_EQ(EventRecordWrite(&buffer, EVENT_MESSAGE, unsigned(big.size()), big.data(), false), 1);
    EXPECT_EQ(buffer.m_blocks.Tail()->m_size, 9216u);
    EventRecordBufferClear(&buffer);

    EventContext* context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, RecOnStart, 0, nullptr,
                                             nullptr, m_dir.Path(u"big.rec").c_str());
    // A start without parameters takes 19 bytes, and a full step another 19: 5 for the update, 5
    // for the frame and 9 for the result. That makes 38 after one full step, so the next update
    // goes past 40, well within the four steps.
    context->m_record.m_limit = 40;
    uint32_t t = context->m_now;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(EventContextStep(context, t += 16), 1);
    // The cleared name shows that recording was given up, while the run itself went on.
    EXPECT_EQ(context->m_recordFilename[0], 0);
    PropContextSet(context->m_property);
    EventContextPostQuit();
    EXPECT_EQ(EventContextStep(context, t += 16), 0);
    struct stat info;
    EXPECT_NE(stat(m_dir.Posix("big.rec").c_str(), &info), 0);
}

// The recorded run had two frames, so without setting s_frames back to 0 the first replayed frame
// would answer 3 instead of 1 and count as a divergence.
TEST_F(EventRecordTest, AReplayRepeatsTheRunAndReportsADifferentStepResult)
{
    RecordRun(m_dir.Path(u"run.rec"), 3);
    std::vector<std::string> recorded = s_recTrace;

    s_recTrace.clear();
    s_frames = 0;
    Replay(m_dir.Path(u"run.rec"));
    // The same events with the same source bits, marked as replayed; the
    // recorded quit is skipped and the end of the file quits instead.
    ASSERT_EQ(s_recTrace.size(), recorded.size());
    // The last entry is left out because the quit differs. In the others "r" goes before the final
    // "s", so "1s" becomes "1rs".
    for (size_t i = 0; i + 1 < recorded.size(); ++i) {
        std::string expected = recorded[i];
        expected.insert(expected.size() - 1, "r");
        EXPECT_EQ(s_recTrace[i], expected);
    }
    EXPECT_EQ(s_recTrace.back(), "6");

    s_recTrace.clear();
    s_frames = 0;
    s_resultSalt = 100;
    Replay(m_dir.Path(u"run.rec"));
    EXPECT_NE(std::find(s_recTrace.begin(), s_recTrace.end(), "7:1/101r"), s_recTrace.end());
}

TEST_F(EventRecordTest, FilesThatCannotBeReplayedEndThePlaybackCleanly)
{
    const uint64_t now = ExeTimeGetSystemTime();
    std::vector<uint8_t> message = {1, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 'a'}; // count 5, 1 byte
    // An empty trace means the start was never delivered, so no handler was there to note the
    // quit. After a good start, playback runs up to the bad record and then quits: with a second
    // start, the update before it is seen and the one after it is not.
    struct
    {
        const char* name;
        std::vector<std::vector<uint8_t>> records;
        std::vector<std::string> trace;
    } cases[] = {
        {"header only", {}, {}},
        {"start without time", {EvtrecRec(4, StartData(0)), EvtrecRec(1, Word(16))}, {}},
        {"second start",
         {EvtrecRec(4, StartData(now)), EvtrecRec(1, Word(16)), EvtrecRec(4, StartData(now)), EvtrecRec(1, Word(16))},
         {"4r", "1r", "6"}},
        {"update before start", {EvtrecRec(1, Word(16)), EvtrecRec(4, StartData(now))}, {}},
        {"frame before start", {EvtrecRec(2, Word(16))}, {}},
        {"message count",
         {EvtrecRec(4, StartData(now)), EvtrecRec(35, message), EvtrecRec(1, Word(16))},
         {"4r", "6"}},
        {"start count",
         {EvtrecRec(4,
              [&] {
                  auto d = StartData(now);
                  // This is the low byte of the count, so the head claims 3 parameter bytes and
                  // none follow.
                  d[12] = 3;
                  return d;
              }())},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_recTrace.clear();
        std::u16string path = m_dir.Path(u"case.rec");
        // Variable-size records are written through the writer's size field.
        EventRecordBuffer buffer;
        buffer.m_limit = EVENT_RECORD_LIMIT;
        for (const auto& r : c.records)
            EventRecordWrite(&buffer, r[0], unsigned(r.size() - 1), r.data() + 1, false);
        ASSERT_TRUE(EventRecordSave(&buffer, path.c_str()));
        EventRecordBufferClear(&buffer);
        // The start handler sets the handlers: the trace shows what came
        // after it, and the quit that ends the replay.
        EXPECT_GT(Replay(path), 0);
        EXPECT_EQ(s_recTrace, c.trace);
    }
}

TEST_F(EventRecordTest, DamagedOrForeignFilesReplayOnlyTheirSoundPart)
{
    RecordRun(m_dir.Path(u"run.rec"), 2);
    const std::string file = ReadFile(m_dir.Posix("run.rec"));
    auto write = [&](const std::string& name, const std::string& bytes) {
        FILE* f = fopen(m_dir.Posix(name).c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    };
    std::string otherBuild = file;
    // The build number follows the 4-byte magic, so this flips one bit of it.
    otherBuild[4] ^= 1;
    write("other.rec", otherBuild);
    write("short.rec", file.substr(0, file.size() - 2));
    // The stray byte lands right after the 8-byte header, where the first record's id is expected.
    // tiny.rec ends inside the magic, and missing.rec is never written.
    write("badfirst.rec", file.substr(0, 8) + "\x7f" + file.substr(8));
    write("tiny.rec", "rtv");

    for (const char16_t* name : {u"other.rec", u"badfirst.rec", u"tiny.rec", u"missing.rec"}) {
        s_recTrace.clear();
        // The first step still returns 1 and the second ends the run, without the start handler
        // having been called.
        EXPECT_EQ(Replay(m_dir.Path(name)), 2);
        EXPECT_TRUE(s_recTrace.empty());
    }

    // A record cut short at the end: the records before it are replayed.
    s_recTrace.clear();
    Replay(m_dir.Path(u"short.rec"));
    ASSERT_GE(s_recTrace.size(), 3u);
    EXPECT_EQ(s_recTrace[0], "4rs");
    EXPECT_EQ(s_recTrace.back(), "6");
}

// The playback is stepped by hand because the live key must be queued while the replay is under
// way, which Replay gives no chance to do.
TEST_F(EventRecordTest, LiveInputDuringAReplayHasTheSourceBitClear)
{
    RecordRun(m_dir.Path(u"run.rec"), 3);
    s_recTrace.clear();
    EventContext* context = EventContextInit(
        EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK | EVENT_CONTEXT_END_QUITS, RecOnStart, 0,
        nullptr, EventPlaybackOpen(m_dir.Path(u"run.rec").c_str()), nullptr);
    uint32_t t = context->m_now;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(EventContextStep(context, t += 16), 1);
    uint8_t key[12] = {0x42};
    EventQueueAppend(&context->m_queue, EVENT_KEY_DOWN, sizeof(key), key);
    while (EventContextStep(context, t += 16)) {
    }
    // The recorded key keeps its source bit; the live one has none.
    EXPECT_NE(std::find(s_recTrace.begin(), s_recTrace.end(), "25rs"), s_recTrace.end());
    EXPECT_NE(std::find(s_recTrace.begin(), s_recTrace.end(), "25"), s_recTrace.end());
}

namespace {

int s_quitAfterSteps;

bool NeverPassTheMark()
{
    return false;
}

// From 5, the first five calls return false; the sixth takes the counter to -1 and returns true.
bool QuitAfterSteps()
{
    return --s_quitAfterSteps < 0;
}

} // namespace

// A quit asked from outside (a signal) ends a replay held at a mark, which
// nothing in its recording would end.
TEST_F(EventRecordTest, AQuitAskedEndsAReplayHeldAtAMark)
{
    const uint64_t now = ExeTimeGetSystemTime();
    WriteRecords(m_dir.Path(u"mark.rec"), {EvtrecRec(4, StartData(now)), EvtrecRec(1, Word(16)),
                                           EvtrecRec(2, Word(16)), EvtrecRec(38),
                                           EvtrecRec(1, Word(16)), EvtrecRec(2, Word(16))});
    EventSetReplayMarkProc(NeverPassTheMark);
    s_quitAfterSteps = 5;
    EventSetReplayQuitProc(QuitAfterSteps);
    const int steps = Replay(m_dir.Path(u"mark.rec"));
    // Both procedures were set before the replay's context existed, so they are taken back here
    // and cannot affect a later replay.
    EventSetReplayMarkProc(nullptr);
    EventSetReplayQuitProc(nullptr);
    // The quit procedure is asked once per step: five steps pass and the sixth quits.
    EXPECT_EQ(steps, 6);
    // One frame before the mark, none behind it, then the quit.
    EXPECT_EQ(std::count(s_recTrace.begin(), s_recTrace.end(), "2r"), 1);
    EXPECT_EQ(s_recTrace.back(), "6");
}

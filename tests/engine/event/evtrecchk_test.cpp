/*
 * Checks how a recording is judged before any playback: whether it can be replayed, and if not,
 * for what reason and at which byte. One good run is written with the real record writer and read
 * back as a string. The failing cases are mostly that string with bytes cut, changed or added, so
 * their expected offsets follow from the record sizes.
 */
#include "base/rtl/rtlproduct.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"
#include "engine/event/evtrecchk.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The count in the head is passed apart from the real number of parameter bytes, so the two can be
// made to disagree. The 16 head bytes are time (8), clock (4) and count (4), and the 0x5a filler
// remains only in the parameters.
std::vector<uint8_t> StartRecord(uint32_t paramBytes, uint32_t countInHead)
{
    std::vector<uint8_t> data(16 + paramBytes, 0x5a);
    const uint64_t systemTime = 0x01dc000000000000ull;
    const uint32_t clock = 1000;
    std::memcpy(data.data(), &systemTime, 8);
    std::memcpy(data.data() + 8, &clock, 4);
    std::memcpy(data.data() + 12, &countInHead, 4);
    return data;
}

// A run as the recorder writes it: the start with a 40-byte parameter, then
// two steps of update, frame and step result.
std::string RecordedRun(const CTestDir& dir)
{
    // The result is 105 bytes: 8 of header, 59 for the start, and 19 for each of the two steps (5
    // + 5 + 9). The file stays in dir, where a test can still check it by path.
    EventRecordBuffer buffer;
    buffer.m_limit = EVENT_RECORD_LIMIT;
    const std::vector<uint8_t> start = StartRecord(40, 40);
    EXPECT_EQ(EventRecordWrite(&buffer, EVENT_START, unsigned(start.size()), start.data(), true), 1);
    const uint32_t elapsed = 16, result[2] = {7, 9};
    for (int step = 0; step < 2; ++step) {
        EXPECT_EQ(EventRecordWrite(&buffer, EVENT_UPDATE, 4, &elapsed, true), 1);
        EXPECT_EQ(EventRecordWrite(&buffer, EVENT_FRAME, 4, &elapsed, true), 1);
        EXPECT_EQ(EventRecordWrite(&buffer, EVENT_STEP_RESULT, 8, result, true), 1);
    }
    EXPECT_TRUE(EventRecordSave(&buffer, dir.Path(u"run.rec").c_str()));
    EventRecordBufferClear(&buffer);
    std::ifstream in(dir.Posix("run.rec"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

EEventRecordFile Check(const std::string& file, EventRecordFileInfo* info)
{
    return EventRecordCheckData(reinterpret_cast<const uint8_t*>(file.data()), file.size(), info);
}

} // namespace

TEST(EventRecordFileCheck, AWholeRunOfThisBuildCanBeReplayed)
{
    CTestDir dir;
    const std::string file = RecordedRun(dir);
    EventRecordFileInfo info;
    EXPECT_EQ(Check(file, &info), EVENT_RECORD_FILE_OK);
    // One start and two steps of three records each. startBytes below counts the parameter alone,
    // without the 16-byte head.
    EXPECT_EQ(info.records, 7u);
    EXPECT_EQ(info.frames, 2u);
    EXPECT_EQ(info.startBytes, 40u);
    EXPECT_EQ(info.build, ProductGetBuild());

    EXPECT_EQ(EventRecordCheckFile(dir.Path(u"run.rec").c_str(), &info), EVENT_RECORD_FILE_OK);
    EXPECT_EQ(EventRecordCheckFile(dir.Path(u"none.rec").c_str(), &info),
              EVENT_RECORD_FILE_MISSING);
}

TEST(EventRecordFileCheck, FilesThatCannotBeReplayedAreToldApart)
{
    CTestDir dir;
    const std::string run = RecordedRun(dir);
    // The start record: 1 id byte, 2 size bytes, 56 data bytes.
    const size_t afterStart = 8 + 3 + 56;
    const uint32_t otherBuild = ProductGetBuild() + 1;
    // The offset is where the bad record begins, not where the data ends. Cutting 3 bytes off the
    // run breaks its last record, a step result of 1 + 8 bytes, so the offset is the full size
    // less 9. Cutting at 10 leaves the start's id and one of its two size bytes, so the offset is
    // 8.
    struct Case
    {
        const char* what;
        std::function<std::string()> make;
        EEventRecordFile result;
        size_t offset; // where the bad record begins (0: not checked)
    } cases[] = {
        {"empty", [] { return std::string(); }, EVENT_RECORD_FILE_INVALID, 0},
        {"another format", [] { return std::string("PNG image data"); },
         EVENT_RECORD_FILE_INVALID, 0},
        {"another build",
         [&] {
             std::string f = run;
             std::memcpy(f.data() + 4, &otherBuild, 4);
             return f;
         },
         EVENT_RECORD_FILE_OTHER_BUILD, 0},
        {"the header alone", [&] { return run.substr(0, 8); }, EVENT_RECORD_FILE_NO_START, 0},
        {"no start first", [&] { return run.substr(0, 8) + run.substr(afterStart); },
         EVENT_RECORD_FILE_NO_START, 8},
        {"cut in the last record", [&] { return run.substr(0, run.size() - 3); },
         EVENT_RECORD_FILE_TRUNCATED, run.size() - 9},
        {"cut in the start's size", [&] { return run.substr(0, 10); },
         EVENT_RECORD_FILE_TRUNCATED, 8},
        {"an id past the last", [&] { return run + std::string(1, char(EVENT_IDS)); },
         EVENT_RECORD_FILE_DAMAGED, run.size()},
        {"a start whose count is wrong",
         [&] {
             std::string f = run;
             // Skips the header, the id and size bytes, and the time and clock, to reach the low
             // byte of the count. It claims 41 where 40 bytes follow.
             f[8 + 3 + 12] = 41;
             return f;
         },
         EVENT_RECORD_FILE_DAMAGED, 8},
        {"a second start", [&] { return run + run.substr(8, afterStart - 8); },
         EVENT_RECORD_FILE_DAMAGED, run.size()},
    };
    for (const Case& c : cases) {
        EventRecordFileInfo info;
        EXPECT_EQ(Check(c.make(), &info), c.result) << c.what;
        if (c.offset) {
            EXPECT_EQ(info.offset, c.offset) << c.what;
        }
        EXPECT_STRNE(EventRecordFileMessage(c.result), "") << c.what;
    }
}

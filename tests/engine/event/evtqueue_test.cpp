/*
 * Checks the event queue from both ends: records appended in memory or from recorded bytes must
 * come back through a reader with the same id, size, source bit and data. A reader is attached,
 * popped until it is empty or the caller stops, and then finished; finishing returns unread
 * records to the queue. The block tests look at the pending and spare lists directly. The
 * recorded-data tests build their input with Rec and watch the in/out byte count, which tells the
 * caller how much was taken.
 */
#include "engine/event/evtint.h"
#include "tests/base/rtl/logcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A copy of one record. The defaulted comparison lets a test match a whole drain against a list,
// including sizes and source bits.
struct Popped {
    unsigned id;
    unsigned bytes;
    bool source;
    std::string data;
    bool operator==(const Popped&) const = default;
};

std::vector<Popped> Drain(EventQueue* queue, size_t limit = ~size_t(0))
{
    std::vector<Popped> out;
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, queue);
    unsigned id, bytes;
    bool source;
    const void* data;
    // The limit is tested before the pop, so a record is not taken out and then lost. The default
    // is the largest size_t, which means no limit.
    while (out.size() < limit && EventQueueReaderPop(&reader, &id, &bytes, &source, &data))
        out.push_back({id, bytes, source, std::string(static_cast<const char*>(data), bytes)});
    EventQueueReaderFinish(&reader);
    return out;
}

// One record in the record file's format.
std::string Rec(unsigned id, const std::string& data, bool source = false)
{
    // The first byte holds the id, with the source flag or-ed in.
    std::string out(1, char(id | (source ? HDR_ID_FLAG_SOURCE : 0)));
    // Only ids of variable size carry a size field; for the others the reader knows the size from
    // the id. The bounds test comes first, because s_sizeof has no entry for an unknown id.
    if (id < EVENT_IDS && s_sizeof[id] == EVENT_SIZE_VAR) {
        // Two bytes, low one first: 35,000 is 0x88B8 and is written as B8 88.
        out += char(data.size() & 0xff);
        out += char(data.size() >> 8);
    }
    return out + data;
}

class EventQueueTest : public testing::Test {
protected:
    void SetUp() override { EventQueueInit(&m_queue); }
    void TearDown() override { EventQueueDestroy(&m_queue); }
    EventQueue m_queue;
};

} // namespace

TEST_F(EventQueueTest, RecordsComeBackInOrderWithTheirSourceBits)
{
    EXPECT_TRUE(EventQueueIsEmpty(&m_queue));
    EXPECT_EQ(EventQueueAppend(&m_queue, EVENT_KEY_DOWN, 3, "abc"), 1);
    // Holds for the appends that follow, until one passes its own source argument, as the
    // EVENT_CHAR append does with false.
    EventQueueSetSource(&m_queue, true);
    EXPECT_EQ(EventQueueAppend(&m_queue, EVENT_FOCUS_LOST, 0, nullptr), 1);
    // Two pieces make one record of 2 + 3 = 5 bytes.
    EXPECT_EQ(EventQueueAppend(&m_queue, EVENT_WINDOW_SIZE, 2, "wx", 3, "yz!"), 1);
    EXPECT_EQ(EventQueueAppend(&m_queue, EVENT_CHAR, 1, "q", 0, nullptr, false), 1);
    // Heads and data padded to 4 bytes: 8 + 4 + 12 + 8.
    EXPECT_EQ(EventQueueBytes(&m_queue), 32u);

    std::vector<Popped> expected = {{EVENT_KEY_DOWN, 3, false, "abc"},
                                    {EVENT_FOCUS_LOST, 0, true, ""},
                                    {EVENT_WINDOW_SIZE, 5, true, "wxyz!"},
                                    {EVENT_CHAR, 1, false, "q"}};
    EXPECT_EQ(Drain(&m_queue), expected);
    EXPECT_TRUE(EventQueueIsEmpty(&m_queue));
    EXPECT_TRUE(Drain(&m_queue).empty());
}

TEST_F(EventQueueTest, BlocksAreSizedForTheirRecordsAndRecycled)
{
    std::string big(9000, 'b');
    EventQueueAppend(&m_queue, EVENT_MESSAGE, unsigned(big.size()), big.data());
    ASSERT_NE(m_queue.m_pending.Tail(), nullptr);
    // The data and a 4-byte head need 9,004 bytes, and the block is rounded up to 9,216. The 212
    // left over are enough for the small record appended next.
    EXPECT_EQ(m_queue.m_pending.Tail()->m_dataSize, 9216u);
    EventQueueAppend(&m_queue, EVENT_UPDATE, 4, "1234"); // fits behind it
    EXPECT_EQ(m_queue.m_pending.Head(), m_queue.m_pending.Tail());
    // A record never spans two blocks.
    std::string fill(8000, 'f');
    EventQueueAppend(&m_queue, EVENT_MESSAGE, unsigned(fill.size()), fill.data());
    // A record of 8,004 bytes fits the ordinary block size. Two of them don't fit together, so the
    // next append opens a third block.
    EXPECT_EQ(m_queue.m_pending.Tail()->m_dataSize, EVENT_QUEUE_BLOCK_BYTES);
    EventQueueAppend(&m_queue, EVENT_MESSAGE, unsigned(fill.size()), fill.data());
    unsigned blocks = 0;
    for (EventQueueBlock* b = m_queue.m_pending.Head(); b; b = m_queue.m_pending.Next(b)) {
        ++blocks;
        // m_term marks the end of the written records and must stay inside the block's data.
        EXPECT_LE(b->m_term, b->Data() + b->m_dataSize);
    }
    EXPECT_EQ(blocks, 3u);

    std::vector<Popped> all = Drain(&m_queue);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].data, big);
    EXPECT_EQ(all[3].data, fill);
    // Drained blocks wait in the spare list and serve the next records.
    EXPECT_FALSE(m_queue.m_spare.Empty());
    EventQueueAppend(&m_queue, EVENT_UPDATE, 4, "5678");
    EXPECT_EQ(Drain(&m_queue), (std::vector<Popped>{{EVENT_UPDATE, 4, false, "5678"}}));
}

TEST_F(EventQueueTest, QuitClosesTheQueue)
{
    // The quit record itself is still accepted; the queue refuses what comes after it, by either
    // way of appending.
    EXPECT_EQ(EventQueueAppend(&m_queue, EVENT_QUIT, 0, nullptr), 1);
    EXPECT_EQ(EventQueueAppend(&m_queue, EVENT_UPDATE, 4, "1234"), 0);
    const void* piece = "x";
    unsigned size = 1;
    EXPECT_EQ(EventQueueAppendMessage(&m_queue, 1, 2, 1, &size, &piece), 0);
    EXPECT_EQ(Drain(&m_queue), (std::vector<Popped>{{EVENT_QUIT, 0, false, ""}}));
}

TEST_F(EventQueueTest, MessagesCarryTheirHeadAndTooLargeOnesAreRefused)
{
    const void* pieces[] = {"ab", "cde"};
    unsigned sizes[] = {2, 3};
    EXPECT_EQ(EventQueueAppendMessage(&m_queue, 7, 0x1234, 2, sizes, pieces), 1);
    std::vector<Popped> got = Drain(&m_queue);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, EVENT_MESSAGE);
    // Three head words, 12 bytes, come before the 5 bytes of payload. The third word is the
    // payload's size over all pieces.
    ASSERT_EQ(got[0].bytes, 17u);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(got[0].data.data());
    EXPECT_EQ(words[0], 7u);
    EXPECT_EQ(words[1], 0x1234u);
    EXPECT_EQ(words[2], 5u);
    EXPECT_EQ(got[0].data.substr(12), "abcde");

    // The record's size field holds 65,535 at most: 12 + payload must fit.
    std::string payload(65523, 'p');
    const void* one[] = {payload.data()};
    // 12 + 65,523 = 65,535 just fits the size field; one byte more would be 65,536.
    unsigned fits = 65523, tooLarge = 65524;
    EXPECT_EQ(EventQueueAppendMessage(&m_queue, 1, 1, 1, &fits, one), 1);
    std::string more(70000, 'p');
    const void* big[] = {more.data()};
    EXPECT_EQ(EventQueueAppendMessage(&m_queue, 1, 1, 1, &tooLarge, big), 0);
    EXPECT_EQ(EventQueueAppend(&m_queue, EVENT_MESSAGE, 65536, more.data()), 0);
    // Each piece would fit alone, but the check has to cover the sum of 66,000.
    EXPECT_EQ(EventQueueAppend(&m_queue, EVENT_MESSAGE, 65000, more.data(), 1000, more.data()), 0);
    got = Drain(&m_queue);
    // The three refused appends have left nothing behind, not even a part of a record.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, 65535u);
}

TEST_F(EventQueueTest, UnreadRecordsComeFirstInTheNextDrain)
{
    EventQueueAppend(&m_queue, EVENT_UPDATE, 1, "A");
    EventQueueAppend(&m_queue, EVENT_UPDATE, 1, "B");
    EventQueueAppend(&m_queue, EVENT_UPDATE, 1, "C");

    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &m_queue);
    unsigned id, bytes;
    bool source;
    const void* data;
    ASSERT_TRUE(EventQueueReaderPop(&reader, &id, &bytes, &source, &data));
    EXPECT_EQ(*static_cast<const char*>(data), 'A');
    ASSERT_TRUE(EventQueueReaderPop(&reader, &id, &bytes, &source, &data));
    EXPECT_EQ(*static_cast<const char*>(data), 'B');
    // Takes the size of the record popped last, so that the reader can step back over exactly that
    // one.
    EventQueueReaderPushBack(&reader, bytes); // B goes back
    // Appended during the drain: waits for the next one.
    EventQueueAppend(&m_queue, EVENT_UPDATE, 1, "D");
    // Puts B and C back in front of D, which arrived while the reader was attached.
    EventQueueReaderFinish(&reader);

    std::vector<Popped> next = Drain(&m_queue);
    ASSERT_EQ(next.size(), 3u);
    EXPECT_EQ(next[0].data, "B");
    EXPECT_EQ(next[1].data, "C");
    EXPECT_EQ(next[2].data, "D");
}

TEST_F(EventQueueTest, RecordedRecordsAreQueuedWithTheirSizesAndSourceBits)
{
    // The length is given because the literal holds zero bytes. Eight bytes fill the first two
    // head words, and the third is 7, the length of "payload", low byte first.
    std::string message = std::string("sendcode\x07\0\0\0", 12) + "payload";
    std::string big(35000, 'b'); // both bytes of the size field in use
    std::string file = Rec(EVENT_UPDATE, "1234", true) + Rec(EVENT_CAPTURE, "abcd") +
                       Rec(EVENT_MESSAGE, message, true) + Rec(EVENT_FOCUS_LOST, "") +
                       Rec(EVENT_IME_READING, big) + Rec(EVENT_STEP_RESULT, "01234567");
    unsigned bytes = unsigned(file.size());
    // On entry bytes is what the buffer holds, on return what was consumed.
    EXPECT_EQ(EventQueueAppendRecorded(&m_queue, file.data(), &bytes), 1);
    EXPECT_EQ(bytes, file.size());
    std::vector<Popped> expected = {{EVENT_UPDATE, 4, true, "1234"},
                                    {EVENT_CAPTURE, 4, false, "abcd"},
                                    {EVENT_MESSAGE, 19, true, message},
                                    {EVENT_FOCUS_LOST, 0, false, ""},
                                    {EVENT_IME_READING, unsigned(big.size()), false, big},
                                    {EVENT_STEP_RESULT, 8, false, "01234567"}};
    EXPECT_EQ(Drain(&m_queue), expected);

    bytes = 0;
    // No data at all counts as success, even with a null pointer.
    EXPECT_EQ(EventQueueAppendRecorded(&m_queue, nullptr, &bytes), 1);
    EXPECT_TRUE(EventQueueIsEmpty(&m_queue));
}

TEST_F(EventQueueTest, ARecordCutShortWaitsForTheRestOfTheData)
{
    // A key-down record is its id byte and 12 bytes of data, 13 in all, with no size field.
    std::string first = Rec(EVENT_KEY_DOWN, "123456789012");
    std::string second = Rec(EVENT_MESSAGE, std::string("hhhhhhhh\x04\0\0\0", 12) + "tail");
    std::string file = first + second;
    // Cut behind the id byte, inside the size field, behind it, and one byte
    // short of the end.
    for (size_t cut : {first.size() + 1, first.size() + 2, first.size() + 3, file.size() - 1}) {
        SCOPED_TRACE(cut);
        // The first call sees only the cut part, in a buffer of its own size.
        std::vector<char> part(file.begin(), file.begin() + ptrdiff_t(cut));
        unsigned bytes = unsigned(cut);
        // An incomplete last record is not an error: the call succeeds and consumes only the 13
        // bytes of the first record.
        EXPECT_EQ(EventQueueAppendRecorded(&m_queue, part.data(), &bytes), 1);
        EXPECT_EQ(bytes, first.size());
        unsigned rest = unsigned(file.size() - bytes);
        // The caller goes on from the first byte not consumed, so the cut record is offered again
        // from its id byte.
        EXPECT_EQ(EventQueueAppendRecorded(&m_queue, file.data() + bytes, &rest), 1);
        EXPECT_EQ(rest, second.size());
        std::vector<Popped> got = Drain(&m_queue);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].id, EVENT_KEY_DOWN);
        EXPECT_EQ(got[1].data, std::string("hhhhhhhh\x04\0\0\0", 12) + "tail");
    }
    // Nothing whole at all.
    unsigned bytes = 5;
    // Five of the 13 bytes are there: nothing is consumed and nothing is queued.
    EXPECT_EQ(EventQueueAppendRecorded(&m_queue, first.data(), &bytes), 1);
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(EventQueueIsEmpty(&m_queue));
}

TEST_F(EventQueueTest, DamagedRecordedDataIsRefusedBehindTheGoodRecords)
{
    std::string good = Rec(EVENT_UPDATE, "1234");
    struct Case {
        const char* name;
        std::string damaged;
        const char* log;
    };
    // The two short records have correct size fields and are refused all the same, because their
    // ids need a fixed head. The expected log texts contain the numeric ids, so renumbering the
    // events breaks these cases.
    const Case cases[] = {
        {"unknown id", std::string(1, char(EVENT_IDS)) + "xxxx", "Event log file invalid"},
        {"unknown id with source bit", std::string(1, char(0xff)), "Event log file invalid"},
        {"message shorter than its head", Rec(EVENT_MESSAGE, "short"),
         "Event log file invalid: event 35 of 5 bytes"},
        {"start shorter than its head", Rec(EVENT_START, ""),
         "Event log file invalid: event 4 of 0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so the message of an earlier one can't satisfy the check.
        CLogCapture log;
        // The damaged record ends the buffer, so that any read past it
        // shows under the address sanitizer.
        std::string text = good + c.damaged;
        std::vector<char> file(text.begin(), text.end());
        unsigned bytes = unsigned(file.size());
        EXPECT_EQ(EventQueueAppendRecorded(&m_queue, file.data(), &bytes), 0);
        // The count stops in front of the damaged record, and the good one before it stays queued.
        EXPECT_EQ(bytes, good.size());
        EXPECT_TRUE(log.Contains(c.log));
        EXPECT_EQ(Drain(&m_queue), (std::vector<Popped>{{EVENT_UPDATE, 4, false, "1234"}}));
    }
}

TEST_F(EventQueueTest, RecordedRecordsStopAtAClosedQueue)
{
    std::string file = Rec(EVENT_UPDATE, "1234") + Rec(EVENT_QUIT, "") + Rec(EVENT_UPDATE, "5678");
    unsigned bytes = unsigned(file.size());
    EXPECT_EQ(EventQueueAppendRecorded(&m_queue, file.data(), &bytes), 0);
    // The quit record is consumed, and the 5 bytes of the last update, its id and 4 of data, are
    // not.
    EXPECT_EQ(bytes, file.size() - 5);
    std::vector<Popped> got = Drain(&m_queue);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].id, EVENT_QUIT);
}

/*
 * Checks that handles keep counted objects alive and that wrong use of a handle stops the process.
 * A handle points at a record that holds the object, an access key and a type name; creating or
 * duplicating one takes a reference, and closing it gives the reference back. The tests watch both
 * ends: s_live counts the objects that exist, and HandleGetCounts reports the chunks and records
 * in use. Those counts are shared by the whole process, so each test has to close what it opens
 * before the next one starts.
 */
#include "base/rtl/handle.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HProfile);

// Counts the live objects so that destruction can be seen.
int s_live = 0;

// A new object has a reference count of zero and HandleCreate takes the first reference, so the
// tests never delete an object that a handle holds; closing its last handle does.
class CObject : public CRefObj
{
  public:
    explicit CObject(int value) : m_value(value) { ++s_live; }
    ~CObject() override { --s_live; }
    int m_value;
};

// Demands an empty handle table before each test, so a handle left open by one test fails the next
// one instead of quietly shifting its chunk and record counts.
class HandleTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        unsigned chunks, allocs;
        HandleGetCounts(&chunks, &allocs);
        ASSERT_EQ(allocs, 0u) << "a handle of another test is still open";
        ASSERT_EQ(chunks, 0u);
        s_live = 0;
    }
};

TEST_F(HandleTest, KeysAreFourCharacterCodes)
{
    // The first character sits in the highest byte: 'f', 'i', 'l', 'e' are 66, 69, 6C, 65. The
    // three letters of "cmd" leave the top byte zero, whereas "mdl" is filled up with a space, 20,
    // at the end.
    EXPECT_EQ(HANDLE_KEY_FILE, 0x66696C65u);
    EXPECT_EQ(HANDLE_KEY_CMD, 0x00636D64u);
    EXPECT_EQ(HANDLE_KEY_MODEL, 0x6D646C20u);
}

TEST_F(HandleTest, LookupChecksTheKeyUnlessTheRecordsKeyIsZero)
{
    CObject* object = new CObject(5);
    HFile file = HandleCreate<HFile>(object, "HFile", HANDLE_KEY_FILE);
    EXPECT_EQ(object->GetRefCount(), 1u);
    // A look-up lends the pointer without taking a reference, so the count stays at 1 and the
    // object lives only as long as some handle holds it.
    EXPECT_EQ(HandleLookup(file, HANDLE_KEY_FILE), object);
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(HandleLookup(HFile(nullptr), HANDLE_KEY_FILE), nullptr);
    EXPECT_EQ(reinterpret_cast<HandleRec*>(file)->typeName, std::string("HFile"));

    // A record made with this key answers to whatever key the caller asks with, as the two
    // look-ups with different keys show.
    HProfile profile = HandleCreate<HProfile>(MEM_NEW(CObject, 6), "HProfile", HANDLE_KEY_ANY);
    EXPECT_EQ(static_cast<CObject*>(HandleLookup(profile, HANDLE_KEY_CMD))->m_value, 6);
    EXPECT_EQ(static_cast<CObject*>(HandleLookup(profile, HANDLE_KEY_FILE))->m_value, 6);

    HandleClose(file);
    // This variant accepts a null handle, where HandleClose stops the process.
    HandleCloseSafe(profile);
    HandleCloseSafe(HFile(nullptr));
    EXPECT_EQ(s_live, 0);
}

TEST_F(HandleTest, DuplicateHoldsItsOwnReference)
{
    // Lambdas without captures can still use static locals. They are assigned afresh below because
    // statics keep their values when the test is repeated in one process.
    static HandleRec* s_dupOld;
    static HandleRec* s_dupNew;
    static int s_closed;
    s_dupOld = s_dupNew = nullptr;
    s_closed = 0;
    auto onDuplicate = [](HandleRec* oldRec, HandleRec* newHandle) {
        s_dupOld = oldRec;
        s_dupNew = newHandle;
    };
    auto onClose = [](HandleRec* rec) {
        // By the time the callback runs the record has already lost its object, so a close
        // callback cannot reach the object through it.
        EXPECT_EQ(rec->object, nullptr);
        ++s_closed;
    };

    CObject* object = new CObject(1);
    HFile first = HandleCreate<HFile>(object, "HFile", HANDLE_KEY_FILE, onClose, onDuplicate);
    HFile second = HandleDuplicate(first);
    EXPECT_NE(first, second);
    EXPECT_EQ(s_dupOld, reinterpret_cast<HandleRec*>(first));
    EXPECT_EQ(s_dupNew, reinterpret_cast<HandleRec*>(second));
    EXPECT_EQ(object->GetRefCount(), 2u);
    EXPECT_EQ(HandleLookup(second, HANDLE_KEY_FILE), object);
    // The duplicate takes over the key as well, and the close count of 2 at the end shows that it
    // takes over the close callback too.
    EXPECT_EQ(reinterpret_cast<HandleRec*>(second)->accessKey, HANDLE_KEY_FILE);

    HandleClose(first);
    EXPECT_EQ(s_live, 1);
    EXPECT_EQ(s_closed, 1);
    HandleClose(second);
    EXPECT_EQ(s_live, 0);
    EXPECT_EQ(s_closed, 2);
}

TEST_F(HandleTest, ChunksComeAndGoAndClosedRecordsWait)
{
    std::vector<HFile> handles;
    for (int i = 0; i < 257; ++i)
        handles.push_back(HandleCreate<HFile>(new CObject(i), "HFile", HANDLE_KEY_FILE));
    unsigned chunks, allocs;
    HandleGetCounts(&chunks, &allocs);
    EXPECT_EQ(chunks, 2u);
    EXPECT_EQ(allocs, 257u);
    // The chunk's first record serves first, then its last one.
    auto* first = reinterpret_cast<HandleRec*>(handles[0]);
    // Fixes the order in which a fresh chunk hands out its records, so a change to the free list
    // shows up here.
    EXPECT_EQ(reinterpret_cast<HandleRec*>(handles[1]), first + HANDLE_CHUNK_RECORDS - 1);

    // The second chunk still has free records: a closed record is not
    // handed out again before they are used up.
    HandleRec* closed = reinterpret_cast<HandleRec*>(handles[100]);
    // The other open handles keep this chunk allocated, which is why the closed record may still
    // be read below.
    HandleClose(handles[100]);
    EXPECT_EQ(closed->object, nullptr);
    EXPECT_EQ(closed->accessKey, 0xFFFFFFFFu);
    // Fills the gap again, so the loop below closes 257 open handles and none twice.
    handles[100] = HandleCreate<HFile>(new CObject(100), "HFile", HANDLE_KEY_FILE);
    EXPECT_NE(reinterpret_cast<HandleRec*>(handles[100]), closed);

    for (HFile h : handles)
        HandleClose(h);
    HandleGetCounts(&chunks, &allocs);
    EXPECT_EQ(chunks, 0u);
    EXPECT_EQ(allocs, 0u);
    EXPECT_EQ(s_live, 0);
}

// Four threads make 500 duplicates each of one shared handle, mixed with handles of their own. If
// reference counting or the record lists lost an update, the shared object would not be back at
// one reference or records would be left over.
TEST_F(HandleTest, HandlesMadeAndClosedOnManyThreads)
{
    CObject* shared = new CObject(0);
    HFile keep = HandleCreate<HFile>(shared, "HFile", HANDLE_KEY_FILE);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([keep] {
            for (int i = 0; i < 500; ++i) {
                HFile dup = HandleDuplicate(keep);
                HFile own = HandleCreate<HFile>(new CObject(i), "HFile", HANDLE_KEY_FILE);
                HandleClose(dup);
                HandleClose(own);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(shared->GetRefCount(), 1u);
    HandleClose(keep);
    unsigned allocs;
    // Either count may be left out by passing null.
    HandleGetCounts(nullptr, &allocs);
    EXPECT_EQ(allocs, 0u);
}

TEST_F(HandleTest, Misuse)
{
    CObject* object = new CObject(1);
    HFile file = HandleCreate<HFile>(object, "HFile", HANDLE_KEY_FILE);
    char expected[128];
    // The message is matched as a regular expression, so its parentheses are escaped. The keys
    // print without leading zeros, and the object shows as the low 32 bits of its address.
    snprintf(expected, sizeof(expected),
             "accessKey \\(0x636d64\\) != rec->accessKey \\(0x66696c65\\),  recObject \\(0x%x\\)",
             unsigned(uintptr_t(object)));
    // Each EXPECT_EXIT statement runs in a child process, so the handle and object here stay as
    // they were for the checks that follow.
    EXPECT_EXIT(HandleLookup(file, HANDLE_KEY_CMD), testing::ExitedWithCode(1), expected);
    EXPECT_EXIT(HandleClose(HFile(nullptr)), testing::ExitedWithCode(1), "handle");
    EXPECT_EXIT(HandleDuplicate(HFile(nullptr)), testing::ExitedWithCode(1), "handle");
    EXPECT_EXIT(HandleCreate(nullptr, "HFile", HANDLE_KEY_FILE), testing::ExitedWithCode(1),
                "object");

    // The record of a closed handle (its chunk kept by another handle):
    // stale look-ups and double closes stop.
    HFile other = HandleCreate<HFile>(new CObject(2), "HFile", HANDLE_KEY_FILE);
    HandleClose(file);
    EXPECT_EXIT(HandleLookup(file, HANDLE_KEY_FILE), testing::ExitedWithCode(1), "rec->object");
    EXPECT_EXIT(HandleClose(file), testing::ExitedWithCode(1), "rec->object");
    HandleClose(other);

    CObject* loose = new CObject(3);
    // The count is still zero because no handle took the object, so there is no reference to give
    // back.
    EXPECT_EXIT(loose->DecRef(), testing::ExitedWithCode(1), "prevCount");
    loose->IncRef();
    loose->DecRef(); // destroys it
    EXPECT_EQ(s_live, 0);
}

} // namespace

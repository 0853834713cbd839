// Crash safety of the archive file manager over the real queued file I/O:
// file I/O slots of the platform table record every write the archive
// issues (and can make one write or flush fail). Every prefix of the writes
// is rebuilt into a file and reopened; it must hold a state the archive had
// between two operations, never garbage.
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/exe/arcmgr.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/base/rtl/exe/iorecorder.h"
#include "tests/base/rtl/logcapture.h"
#include "tools/arctool/arclib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::map<std::pair<uint32_t, unsigned>, Bytes> View;

const uint32_t IDS[] = {1, 2, 3, 4, 5, 0x80000001};
const unsigned STREAMS = 3;

View ViewOf(CArcFileObj* archive)
{
    View view;
    for (uint32_t id : IDS) {
        for (unsigned s = 0; s < STREAMS; ++s) {
            Bytes data;
            if (ArchiveMgrQueryStream(archive, id, s) && ArcLibGet(archive, id, s, &data))
                view[{id, s}] = data;
        }
    }
    return view;
}

// Changes the archive by a seeded script, keeping the content after every
// operation.
void ArcmgrcrashRunScript(CArcFileObj* archive, unsigned seed, unsigned ops, std::vector<View>* states)
{
    std::mt19937 rng(seed);
    states->push_back(ViewOf(archive));
    for (unsigned op = 0; op < ops; ++op) {
        uint32_t id = IDS[rng() % std::size(IDS)];
        switch (rng() % 6) {
            case 0:
            case 1:
            case 2: {
                Bytes data(rng() % 3000);
                bool text = rng() % 2;
                for (size_t i = 0; i < data.size(); ++i)
                    data[i] = text ? uint8_t('a' + (i * i + op) % 7) : uint8_t(rng());
                ArcLibPut(archive, id, rng() % STREAMS, data, rng() % 4 == 0);
                break;
            }
            case 3:
                ArcLibRemove(archive, id);
                break;
            case 4:
                ArcLibLink(archive, id, IDS[rng() % std::size(IDS)]);
                break;
            default:
                ArchiveMgrWaitIdle(archive);
                break;
        }
        states->push_back(ViewOf(archive));
    }
}

void CrashWritePosix(const std::string& path, const Bytes& data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

Bytes CrashReadPosix(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsSubset(const View& part, const View& whole)
{
    for (auto& kv : part) {
        auto it = whole.find(kv.first);
        if (it == whole.end() || it->second != kv.second)
            return false;
    }
    return true;
}

} // namespace

TEST(ArchiveMgrCrash, EveryPrefixOfTheWritesOpensAsAStateTheArchiveHad)
{
    CTestDir dir;
    std::vector<View> states;
    std::vector<CIoEvent> writes;
    {
        CIoRecorder recorder(-1, -1);
        unsigned error;
        CArcFileObj* archive = ArcLibOpen(dir.Posix("a.dat"), true, &error);
        ASSERT_TRUE(archive);
        ArcmgrcrashRunScript(archive, 21, 60, &states);
        ArcLibClose(archive);
        writes = recorder.Writes();
    }
    // The changes made while a commit is still being flushed go into the next
    // commit together, so the count of writes falls with the machine's load
    // (100 to 176 seen): enough that the prefixes pass through many states.
    ASSERT_GT(writes.size(), 50u);

    // Each prefix, rebuilt: the states it may show advance with it.
    Bytes image;
    size_t atState = 0;
    for (size_t k = 0; k <= writes.size(); ++k) {
        SCOPED_TRACE(k);
        if (k) {
            const CIoEvent& w = writes[k - 1];
            if (image.size() < w.offset + w.data.size())
                image.resize(w.offset + w.data.size());
            std::copy(w.data.begin(), w.data.end(), image.begin() + long(w.offset));
        }
        CrashWritePosix(dir.Posix("prefix.dat"), image);
        unsigned error;
        CArcFileObj* archive = ArcLibOpen(dir.Posix("prefix.dat"), false, &error);
        if (!archive) {
            ASSERT_EQ(atState, 0u) << "a committed archive does not open";
            continue;
        }
        View view = ViewOf(archive);
        ArcLibClose(archive);
        size_t found = atState;
        while (found < states.size() && states[found] != view)
            ++found;
        ASSERT_LT(found, states.size()) << "the file holds a state the archive never had";
        atState = found;
    }
    EXPECT_EQ(atState, states.size() - 1);
    // Every write was recorded: all of them give the file itself (which the
    // close may have cut to its useful size).
    Bytes file = CrashReadPosix(dir.Posix("a.dat"));
    ASSERT_LE(file.size(), image.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), image.begin()));
}

TEST(ArchiveMgrCrash, AFailedWriteOrFlushNeverLandsACommit)
{
    CTestDir dir;
    long writes, flushes;
    {
        CIoRecorder recorder(-1, -1);
        unsigned error;
        CArcFileObj* archive = ArcLibOpen(dir.Posix("count.dat"), true, &error);
        ASSERT_TRUE(archive);
        std::vector<View> states;
        ArcmgrcrashRunScript(archive, 5, 25, &states);
        ArcLibClose(archive);
        writes = recorder.QueuedWrites();
        flushes = recorder.Flushes();
    }
    for (int kind = 0; kind < 2; ++kind) {
        long count = kind ? flushes : writes;
        for (long k = 0; k < count; k += 3) {
            SCOPED_TRACE(std::string(kind ? "flush " : "write ") + std::to_string(k));
            std::string path = dir.Posix("f" + std::to_string(kind) + "_" + std::to_string(k));
            std::vector<View> states;
            CLogCapture log;
            bool fired;
            {
                CIoRecorder recorder(kind ? -1 : k, kind ? k : -1);
                unsigned error;
                CArcFileObj* archive = ArcLibOpen(path, true, &error);
                ASSERT_TRUE(archive);
                ArcmgrcrashRunScript(archive, 5, 25, &states);
                ArcLibClose(archive);
                fired = recorder.Fired();
            }
            // (The number of writes and flushes depends on how commits meet.)
            if (fired) {
                EXPECT_TRUE(log.Contains(kind ? "Archive flush failed" : "Archive write failed"));
            }

            // What the file holds is (part of, after repair) a state it had.
            unsigned error;
            CArcFileObj* archive = ArcLibOpen(path, true, &error);
            ASSERT_TRUE(archive) << error;
            View view = ViewOf(archive);
            bool known = false;
            for (const View& state : states)
                known = known || IsSubset(view, state);
            EXPECT_TRUE(known);
            // And it goes on working.
            ArcLibPut(archive, 0x77, 0, Bytes{7, 7});
            ArcLibClose(archive);
            archive = ArcLibOpen(path, false, &error);
            ASSERT_TRUE(archive);
            Bytes data;
            EXPECT_TRUE(ArcLibGet(archive, 0x77, 0, &data));
            EXPECT_EQ(data, (Bytes{7, 7}));
            ArcLibClose(archive);
            if (testing::Test::HasFailure())
                return;
        }
    }
}

// The archive container over an in-memory file: format rules, space
// management, commits, crash consistency, failed writes, repair and damaged
// tables.
#include "base/rtl/exe/arcint.h"
#include "base/rtl/rtlcrc.h"
#include "tests/base/rtl/exe/arcmemfile.h"
#include "tests/base/rtl/logcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// The mt19937 sequence is fixed by the standard, so a seed gives the same bytes everywhere and a
// failing case can be repeated.
Bytes ArchiveRandomBytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (uint8_t& v : b)
        v = uint8_t(rng());
    return b;
}

// Returns the index of the stream's entry in the table. Tests use it to look into m_entries or to
// patch that entry in an image.
uint32_t Write(CMemArchiveFile& f, uint32_t id, unsigned stream, const Bytes& data)
{
    return ArchiveWriteStream(f.m_context, id, stream, data.data(), uint32_t(data.size()), 0);
}

//---------------------------------------------------------------------------
// Reading and patching images.
//---------------------------------------------------------------------------

ArcHeader HeaderOf(const Bytes& image)
{
    // An image too short for a header yields all zeros. Its block size of 0 is one that
    // ArcHeaderIsValid refuses, so callers need no separate length check.
    ArcHeader h{};
    if (image.size() >= ARC_HEADER_BYTES)
        ArcHeaderDecode(&h, image.data());
    return h;
}

// Changes only the tail with the table's offset, its size and the flags. The header CRC covers the
// first 12 bytes, so it stays right without being recomputed.
void PutHeaderTail(Bytes& image, const ArcHeader& h)
{
    ArcHeaderEncodeTail(h, image.data() + ARC_HEADER_TAIL_OFFSET);
}

// Here `mft` is the byte offset of the table in the image and `index` counts entries. Nothing is
// bounds-checked, so the caller must know that the entry lies inside the image.
ArcEntry EntryAt(const Bytes& image, uint64_t mft, uint32_t index)
{
    ArcEntry e;
    ArcEntryDecode(&e, image.data() + mft + index * ARC_ENTRY_BYTES);
    return e;
}

void PutEntry(Bytes& image, uint64_t mft, uint32_t index, const ArcEntry& e)
{
    ArcEntryEncode(e, image.data() + mft + index * ARC_ENTRY_BYTES);
}

// Recomputes the directory CRC (when the directory lies in the file) and the
// table CRC of the table at `mft`.
void FixCrcs(Bytes& image, uint64_t mft)
{
    // Damaged images also come here, so the table's fixed part and then its stated entry count are
    // checked against the image before anything behind them is touched.
    if (mft + 16 * ARC_ENTRY_BYTES > image.size())
        return;
    uint32_t count = ArcRead32(image.data() + mft + 12);
    if (count < INDEX_FIRST_FILE || mft + uint64_t(count) * ARC_ENTRY_BYTES > image.size())
        return;
    ArcEntry dir = EntryAt(image, mft, INDEX_DIRECTORY);
    // The directory goes first: its CRC is stored in a table entry, and the table CRC computed
    // below covers that entry. The other way round the table CRC would be stale at once.
    if (dir.offset + dir.size <= image.size()) {
        dir.crc = CrcCompute(0, image.data() + dir.offset, dir.size);
        PutEntry(image, mft, INDEX_DIRECTORY, dir);
    }
    // The table's CRC is kept in the table's own entry, which the calculation leaves out, so
    // storing it does not change the result.
    ArcWrite32(image.data() + mft + INDEX_MFT * ARC_ENTRY_BYTES + 20,
               ArcMftCalcCrc(image.data() + mft, count));
}

//---------------------------------------------------------------------------
// A model of the content: file ids name groups that share their streams.
//---------------------------------------------------------------------------

struct CModel
{
    // Maps each id to its group and each group to its streams. Two linked ids hold the same group
    // number, so a write through one of them is seen through the other, as in the archive.
    std::map<uint32_t, int> idGroup;
    std::map<int, std::map<unsigned, Bytes>> groups;
    int nextGroup = 1;

    void Write(uint32_t id, unsigned stream, const Bytes& data)
    {
        // An unknown id starts a new group. A known one writes into the group it has, which
        // replaces that stream for every id sharing the group.
        auto it = idGroup.find(id);
        int g = it == idGroup.end() ? (idGroup[id] = nextGroup++) : it->second;
        groups[g][stream] = data;
    }
    void Drop(uint32_t id)
    {
        auto it = idGroup.find(id);
        if (it == idGroup.end())
            return;
        int g = it->second;
        idGroup.erase(it);
        // The streams go only with the last name: as long as another id refers to the group, the
        // function returns before erasing it.
        for (auto& kv : idGroup) {
            if (kv.second == g)
                return;
        }
        groups.erase(g);
    }
    bool Link(uint32_t link, uint32_t existing)
    {
        auto it = idGroup.find(existing);
        if (it == idGroup.end())
            return false;
        if (link == existing)
            return true;
        int g = it->second;
        // Drop cannot erase group g even when `link` was already in it, because `existing` still
        // names it. If `link` was the last name of another group, that group's streams go here.
        Drop(link);
        idGroup[link] = g;
        return true;
    }
    size_t StreamCount() const
    {
        // Streams are counted once per group and not once per id, since the archive lists the
        // streams of linked ids only once.
        size_t n = 0;
        for (auto& g : groups)
            n += g.second.size();
        return n;
    }
};

// The archive holds exactly the model's content.
void ExpectContent(CMemArchiveFile& f, const CModel& model, const char* where)
{
    SCOPED_TRACE(where);
    for (auto& kv : model.idGroup) {
        const auto& streams = model.groups.at(kv.second);
        for (auto& s : streams) {
            uint32_t id;
            ASSERT_TRUE(ArchiveQueryStream(f.m_context, kv.first, s.first, &id))
                << std::hex << kv.first << ":" << s.first;
            ASSERT_EQ(f.ReadStored(kv.first, s.first), s.second) << std::hex << kv.first;
        }
        // Works out the lowest and highest id of the group by going over all names. With 10 and 11
        // linked, both ids must report the range 10 to 11.
        uint32_t low, high, expectLow = kv.first, expectHigh = kv.first;
        for (auto& other : model.idGroup) {
            if (other.second == kv.second) {
                expectLow = std::min(expectLow, other.first);
                expectHigh = std::max(expectHigh, other.first);
            }
        }
        ASSERT_TRUE(ArchiveGetIdRange(f.m_context, kv.first, &low, &high));
        EXPECT_EQ(low, expectLow);
        EXPECT_EQ(high, expectHigh);
    }
    TArray<ArchiveFileRec> list;
    ArchiveListFiles(f.m_context, &list);
    // The loop above showed that nothing of the model is missing. Equal counts then show that the
    // archive holds nothing more.
    EXPECT_EQ(list.Count(), model.StreamCount());
}

// Every file the archive holds is the model's, byte for byte; files of the
// model may be missing (deleted by repair).
void ExpectSubsetOf(CMemArchiveFile& f, const CModel& model)
{
    TArray<ArchiveFileRec> list;
    ArchiveListFiles(f.m_context, &list);
    for (unsigned i = 0; i < list.Count(); ++i) {
        const ArchiveFileRec& rec = list[i];
        // The highest id stands for the record: it is one of the names of the file, and any name
        // leads to the group with its streams.
        auto it = model.idGroup.find(rec.highestId);
        ASSERT_NE(it, model.idGroup.end()) << std::hex << rec.highestId;
        const auto& streams = model.groups.at(it->second);
        auto s = streams.find(rec.stream);
        ASSERT_NE(s, streams.end());
        EXPECT_EQ(f.ReadStored(rec.highestId, rec.stream), s->second);
    }
}

CMemArchiveFile* NewArchive()
{
    // The caller owns the returned object. Pumping completes the first commit, so tests begin with
    // a file that already has a table and a header pointing to it.
    CMemArchiveFile* f = new CMemArchiveFile;
    EXPECT_TRUE(f->Open(true));
    f->Pump();
    return f;
}

} // namespace

//===========================================================================
// Format records.
//===========================================================================

TEST(ArcFormat, HeaderRecordAndValidation)
{
    ArcHeader h;
    ArcHeaderInitNew(&h);
    uint8_t bytes[ARC_HEADER_BYTES];
    ArcHeaderEncode(h, bytes);
    // The magic is stored with its low byte first: 33 54 4C 1A reads as 0x1A4C5433.
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x54);
    EXPECT_EQ(bytes[2], 0x4C);
    EXPECT_EQ(bytes[3], 0x1A);
    EXPECT_EQ(ArcRead32(bytes + 4), 32u);
    EXPECT_EQ(ArcRead32(bytes + 8), 512u);
    // The CRC at offset 12 covers only the 12 bytes before it. Commits can therefore rewrite the
    // tail from offset 16 on and leave the first 16 bytes alone.
    EXPECT_EQ(ArcRead32(bytes + 12), CrcCompute(0, bytes, 12));
    EXPECT_EQ(ArcRead32(bytes + 28), ARC_HEADER_FLAG_MODIFYING);
    EXPECT_TRUE(ArcHeaderIsValid(h));

    struct
    {
        // A pointer to member lets one loop damage different fields. The values are a magic off by
        // one, a size one below 32, and block sizes that are zero, no power of two, or twice the
        // accepted 65536.
        uint32_t ArcHeader::*field;
        uint32_t value;
    } bad[] = {
        {&ArcHeader::magic, 0x1A4C5434}, {&ArcHeader::headerSize, 31},
        {&ArcHeader::blockSize, 0},      {&ArcHeader::blockSize, 768},
        {&ArcHeader::blockSize, 131072},
    };
    for (auto& b : bad) {
        ArcHeader x = h;
        x.*b.field = b.value;
        // The CRC is made right again so that the refusal can only come from the field itself.
        x.headerCrc = ArcHeaderCalcCrc(x);
        EXPECT_FALSE(ArcHeaderIsValid(x)) << b.value;
    }
    ArcHeader x = h;
    x.headerCrc ^= 1;
    EXPECT_FALSE(ArcHeaderIsValid(x));
    x = h;
    x.blockSize = 65536;
    x.headerCrc = ArcHeaderCalcCrc(x);
    EXPECT_TRUE(ArcHeaderIsValid(x));
}

TEST(ArcFormat, GenerationNeverWrapsToZero)
{
    // Counting goes from 0xFFFFFFFF straight to 1; 0 comes up as an input but not as a result.
    EXPECT_EQ(ArcNextGeneration(0), 1u);
    EXPECT_EQ(ArcNextGeneration(7), 8u);
    EXPECT_EQ(ArcNextGeneration(0xFFFFFFFF), 1u);
}

TEST(ArcFormat, MftCrcLeavesOutEntryThree)
{
    uint8_t table[16 * ARC_ENTRY_BYTES] = {};
    for (unsigned i = 0; i < sizeof(table); ++i)
        table[i] = uint8_t(i * 7);
    uint32_t crc = ArcMftCalcCrc(table, 16);
    // Byte 5 of entry 3 must not matter, while the same byte of entry 2 must. Entry 3 is left out
    // because it holds the CRC itself.
    table[3 * ARC_ENTRY_BYTES + 5] ^= 0xFF;
    EXPECT_EQ(ArcMftCalcCrc(table, 16), crc);
    table[2 * ARC_ENTRY_BYTES + 5] ^= 0xFF;
    EXPECT_NE(ArcMftCalcCrc(table, 16), crc);
}

TEST(ArcFormat, TrailerWalk)
{
    // A record starts with a 16-bit length, which includes its four-byte head, and a 16-bit tag.
    // In 08 00 01 80 64 00 00 00 the length is 8, the tag 0x8001 and the content size 0x64, or
    // 100.
    struct
    {
        Bytes trailer;
        bool ok;
        uint32_t content;
    } cases[] = {
        {{}, true, 0},
        {{0x08, 0x00, 0x01, 0x80, 0x64, 0, 0, 0}, true, 100},
        {{0x04, 0x00, 0x10, 0x00}, true, 0},                                     // skipped
        {{0x04, 0x00, 0x10, 0x00, 0x08, 0x00, 0x01, 0x80, 7, 0, 0, 0}, true, 7}, // two records
        {{0x0C, 0x00, 0x01, 0x80, 1, 0, 0, 0, 0, 0, 0, 0}, false, 0},            // length 12
        {{0x04, 0x00, 0x00, 0x80}, false, 0},                                    // reserved tag
        {{0x04, 0x00, 0xFF, 0xFF}, false, 0},
        {{0x00, 0x00, 0x10, 0x00}, false, 0},       // length 0 would never advance
        {{0x02, 0x00, 0x10, 0x00, 0, 0}, false, 0}, // shorter than its head
        {{0x08, 0x00, 0x10, 0x00, 0, 0}, false, 0}, // runs past the end
        {{0x04, 0x00, 0x10, 0x00, 0x01}, false, 0}, // a byte left over
        {{0x08, 0x00, 0x01, 0x80, 5, 0, 0}, false, 0},
    };
    for (auto& c : cases) {
        // Starts at a value that no case expects, so a successful parse without a size record must
        // itself have set the result to 0.
        uint32_t content = 99;
        EXPECT_EQ(ArcTrailerParse(c.trailer.data(), uint32_t(c.trailer.size()), &content), c.ok)
            << c.trailer.size();
        if (c.ok) {
            EXPECT_EQ(content, c.content);
        }
    }
    uint8_t rec[8];
    ArcTrailerEncodeCompressed(rec, 1234);
    // 1234 is 0x04D2, stored as D2 04 00 00 behind the head.
    EXPECT_EQ(Bytes(rec, rec + 8), (Bytes{0x08, 0x00, 0x01, 0x80, 0xD2, 0x04, 0, 0}));
}

//===========================================================================
// Creating, storing, space.
//===========================================================================

TEST(ArchiveContainer, NewArchiveLayout)
{
    CMemArchiveFile f;
    ASSERT_TRUE(f.Open(true));
    ArcHeader h = HeaderOf(f.m_image);
    EXPECT_TRUE(ArcHeaderIsValid(h));
    // Until the first commit the header names no table, so a process that stops here leaves no
    // pointer to something unwritten.
    EXPECT_EQ(h.mftSize, 0u); // written at once, before the first commit
    f.Pump();
    h = HeaderOf(f.m_image);
    // The header takes block 0 and the table of 16 entries fits into the next 512 bytes, which
    // puts the top at 1024.
    EXPECT_EQ(h.mftOffset, 512u);
    EXPECT_EQ(h.mftSize, 16 * ARC_ENTRY_BYTES);
    EXPECT_EQ(h.flags, 0u);
    EXPECT_EQ(ArchiveGetTop(f.m_context), 1024u);
    EXPECT_EQ(ArchiveGetGeneration(f.m_context), 1u);
    // An empty directory takes no space: size, offset and CRC are all 0, while the entry still
    // carries its flags.
    ArcEntry dir = EntryAt(f.m_image, 512, INDEX_DIRECTORY);
    EXPECT_EQ(dir.size, 0u);
    EXPECT_EQ(dir.offset, 0u);
    EXPECT_EQ(dir.crc, 0u);
    EXPECT_EQ(dir.flags, ARC_FLAGS_FIRST);
    // The table's first entry is its descriptor: the signature in the first word, the generation
    // in the second.
    EXPECT_EQ(ArcRead32(f.m_image.data() + 512), ARC_SIGNATURE);
    EXPECT_EQ(ArcRead32(f.m_image.data() + 512 + 4), 1u);
    f.Close();

    CMemArchiveFile g;
    g.m_image = f.m_image;
    ASSERT_TRUE(g.Open(false));
    EXPECT_EQ(ArchiveGetGeneration(g.m_context), 1u);
    TArray<ArchiveFileRec> list;
    ArchiveListFiles(g.m_context, &list);
    EXPECT_EQ(list.Count(), 0u);
    g.Close();
}

TEST(ArchiveContainer, NotAnArchive)
{
    // One image is a byte short of the 32-byte header; the other is long enough but has no magic.
    Bytes cases[] = {Bytes(31, 0x33), Bytes(4096, 0)};
    for (Bytes& image : cases) {
        CMemArchiveFile ro;
        ro.m_image = image;
        EXPECT_FALSE(ro.Open(false));
        EXPECT_EQ(ro.m_image, image); // reading changes nothing

        CMemArchiveFile rw;
        rw.m_image = image;
        // Opened for writing, the same bytes are replaced by a new archive instead of being
        // refused.
        ASSERT_TRUE(rw.Open(true));
        rw.Pump();
        EXPECT_TRUE(ArcHeaderIsValid(HeaderOf(rw.m_image)));
        rw.Close();
    }
    // A header whose CRC is wrong.
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    f->Close();
    // Byte 12 is the first byte of the stored header CRC, so the header's other fields remain
    // right.
    f->m_image[12] ^= 1;
    CMemArchiveFile ro;
    ro.m_image = f->m_image;
    EXPECT_FALSE(ro.Open(false));
}

namespace {

// Looks only at extents that can be given out now. Those freed but still waiting for a commit are
// not in the list, and FreedSpaceWaitsForTheCommit relies on that.
bool IsFree(const CArcSpace& space, uint64_t offset)
{
    TArray<ArcExtent> extents;
    space.GetFreeExtents(&extents);
    for (unsigned i = 0; i < extents.Count(); ++i) {
        if (offset >= extents[i].offset && offset < extents[i].offset + extents[i].size)
            return true;
    }
    return false;
}

std::vector<std::pair<uint64_t, uint64_t>> FreeList(const CArcSpace& space)
{
    TArray<ArcExtent> extents;
    space.GetFreeExtents(&extents);
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (unsigned i = 0; i < extents.Count(); ++i)
        out.push_back({extents[i].offset, extents[i].size});
    return out;
}

} // namespace

TEST(ArcSpace, BestFitMergingAndTheTop)
{
    CArcSpace space;
    space.Reset(512);
    EXPECT_EQ(space.Alloc(512), 0u);
    // Sizes are rounded up to whole blocks: 1 byte takes 512, and 1000 bytes take 1024, which is
    // why the fourth allocation starts at 2048.
    EXPECT_EQ(space.Alloc(1), 512u);
    EXPECT_EQ(space.Alloc(1000), 1024u);
    EXPECT_EQ(space.Alloc(512), 2048u);
    EXPECT_EQ(space.Top(), 2560u);

    // Freed extents wait for their commit.
    space.Free(512, 1);
    space.Free(1024, 1000);
    // Both freed extents would have room, but they are still waiting, so the space comes from the
    // top. Reusing them now could overwrite data that the last committed table names.
    EXPECT_EQ(space.Alloc(512), 2560u);
    space.BeginCommit();
    space.Free(2048, 512); // freed during the commit: waits for the next one
    space.ReleaseCommitting();
    // The two released extents touch and become one, from 512 to 2048. The block at 2048 was freed
    // after BeginCommit and is still missing here.
    EXPECT_EQ(FreeList(space), (std::vector<std::pair<uint64_t, uint64_t>>{{512, 1536}}));

    // Best fit takes the front of the extent and leaves the rest.
    EXPECT_EQ(space.Alloc(1024), 512u);
    EXPECT_EQ(FreeList(space), (std::vector<std::pair<uint64_t, uint64_t>>{{1536, 512}}));

    // An extent at the top lowers it, and a free extent ending there once more.
    space.Free(2560, 512);
    space.BeginCommit();
    space.ReleaseCommitting();
    // Releasing 2048 and 2560 brings the top from 3072 down to 2048. The free extent 1536-2048
    // then ends at the top and is taken off as well, which leaves 1536 and an empty list.
    EXPECT_EQ(space.Top(), 1536u);
    EXPECT_TRUE(FreeList(space).empty());
}

TEST(ArcSpace, EqualSizesGoLowestOffsetFirst)
{
    CArcSpace space;
    space.Reset(512);
    for (unsigned i = 0; i < 6; ++i)
        space.Alloc(512);
    // Block 3 is freed before block 1, so the order of freeing cannot explain the result. The
    // blocks do not touch and stay two extents of one size; once both are used, the third request
    // goes to the top at block 6.
    space.Free(3 * 512, 512);
    space.Free(1 * 512, 512);
    space.BeginCommit();
    space.ReleaseCommitting();
    EXPECT_EQ(space.Alloc(100), 512u);
    EXPECT_EQ(space.Alloc(100), 3u * 512);
    EXPECT_EQ(space.Alloc(100), 6u * 512);
}

TEST(ArcSpace, AnAbandonedCommitKeepsItsExtentsWaiting)
{
    CArcSpace space;
    space.Reset(512);
    for (unsigned i = 0; i < 4; ++i)
        space.Alloc(512);
    space.Free(512, 512);
    space.BeginCommit();
    space.Free(1024, 512);
    // Puts the extent at 512 back among the waiting ones, beside the one freed at 1024 meanwhile.
    // The next commit releases both, merged into 1024 bytes at 512.
    space.RestoreCommitting();
    EXPECT_TRUE(FreeList(space).empty());
    space.BeginCommit();
    space.ReleaseCommitting();
    EXPECT_EQ(FreeList(space), (std::vector<std::pair<uint64_t, uint64_t>>{{512, 1024}}));
}

TEST(ArchiveContainer, FreedSpaceWaitsForTheCommit)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    ArchiveContext* a = f->m_context;
    // With automatic commits off the store stays pending, so the entry can be inspected before
    // anything is committed.
    ArchiveSetAutoCommit(a, false);
    uint32_t first = Write(*f, 100, 0, Bytes{1});
    uint64_t at = a->m_entries[first].offset;
    ArchiveSetAutoCommit(a, true);
    f->Pump();

    // Stored again: the old block stays taken until that commit completes.
    ArchiveSetAutoCommit(a, false);
    uint32_t again = Write(*f, 100, 0, Bytes{2});
    // Storing a stream again keeps its entry index and changes only where the data lies.
    EXPECT_EQ(again, first);
    EXPECT_NE(a->m_entries[again].offset, at);
    EXPECT_FALSE(IsFree(a->m_space, at));
    ArchiveSetAutoCommit(a, true);
    // Turning automatic commits on starts the commit for the pending change at once, but it does
    // not complete before the next Pump. The old block must stay taken in between, as the header
    // on file may still name the old table.
    EXPECT_TRUE(ArchiveIsCommitting(a));
    EXPECT_FALSE(IsFree(a->m_space, at));
    f->Pump();
    EXPECT_TRUE(IsFree(a->m_space, at));
    f->Close();
}

TEST(ArchiveContainer, DeletingAndLinking)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    ArchiveContext* a = f->m_context;
    Write(*f, 10, 0, Bytes(600, 1));
    Write(*f, 10, 3, Bytes(10, 2));
    f->Pump();
    // Remembered to show later whether deleting a name also removed entries: the file has two
    // streams and thus two entries.
    unsigned entries = a->m_entries.Count();

    EXPECT_FALSE(ArchiveLinkFile(a, 11, 99)); // absent: nothing changes
    EXPECT_FALSE(ArchiveIsDirty(a));
    EXPECT_TRUE(ArchiveLinkFile(a, 10, 10)); // equal ids: nothing changes
    EXPECT_FALSE(ArchiveIsDirty(a));

    EXPECT_TRUE(ArchiveLinkFile(a, 11, 10));
    f->Pump();
    uint32_t low, high;
    ASSERT_TRUE(ArchiveGetIdRange(a, 10, &low, &high));
    EXPECT_EQ(low, 10u);
    EXPECT_EQ(high, 11u);
    EXPECT_EQ(f->ReadStored(11, 3), Bytes(10, 2));

    // One of two names: the data stays.
    EXPECT_TRUE(ArchiveDeleteFile(a, 10));
    // Id 11 still names the chain, so no entry goes away.
    EXPECT_EQ(a->m_entries.Count(), entries);
    EXPECT_EQ(f->ReadStored(11, 0), Bytes(600, 1));
    // The last name: the whole chain goes (the table's last entry is cut).
    EXPECT_TRUE(ArchiveDeleteFile(a, 11));
    // Of the two entries, the one at the end of the table is cut off and the other goes to the
    // list of free entries for reuse.
    EXPECT_EQ(a->m_entries.Count(), entries - 1);
    EXPECT_EQ(a->m_freeEntries.Count(), 1u);
    EXPECT_FALSE(ArchiveDeleteFile(a, 11));
    EXPECT_FALSE(ArchiveGetIdRange(a, 11, &low, &high));
    f->Pump();

    // Relinking an id drops the data it named when that was its last name.
    Write(*f, 20, 0, Bytes{1});
    Write(*f, 21, 0, Bytes{2});
    // Id 21 was the only name of its data, so that data is dropped and the list below holds one
    // record with the range 20 to 21.
    EXPECT_TRUE(ArchiveLinkFile(a, 21, 20));
    EXPECT_EQ(f->ReadStored(21, 0), Bytes{1});
    f->Pump();
    TArray<ArchiveFileRec> list;
    ArchiveListFiles(a, &list);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0].lowestId, 20u);
    EXPECT_EQ(list[0].highestId, 21u);
    EXPECT_EQ(list[0].bytes, 1u);
    f->Close();
}

TEST(ArchiveContainer, AutoCommitOffKeepsChangesUntilTurnedOn)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    Write(*f, 1, 0, Bytes{1});
    f->Pump();
    ArchiveSetAutoCommit(f->m_context, false);
    Write(*f, 2, 0, Bytes{2});
    // Completes whatever is outstanding, but with automatic commits off no commit is started for
    // file 2, and closing does not start one either.
    f->Pump();
    EXPECT_TRUE(ArchiveIsDirty(f->m_context));
    f->Close();

    CMemArchiveFile g;
    g.m_image = f->m_image;
    ASSERT_TRUE(g.Open(false));
    uint32_t id;
    EXPECT_TRUE(ArchiveQueryStream(g.m_context, 1, 0, &id));
    EXPECT_FALSE(ArchiveQueryStream(g.m_context, 2, 0, &id));
    g.Close();
}

//===========================================================================
// Crash consistency: every prefix of the writes opens as the last state
// whose header write it holds.
//===========================================================================

namespace {

// Pairs a commit's table with the content the model had at that moment, so that a cut-off image
// can be checked against the state its header names.
struct CSnapshot
{
    size_t writes; // writes issued before the commit's first flush
    uint64_t mft;  // where that commit's table lies
    CModel model;
};

// Runs a seeded mix of stores, deletes and links, pumping completions at
// random moments so that changes also arrive while commits run.
void RunScript(CMemArchiveFile& f, CModel& model, std::vector<CSnapshot>* snapshots, unsigned seed,
               unsigned ops)
{
    // Runs inside each flush and looks back in the log for the latest write. If that was not the
    // header's tail, it was the table, and the model is copied as the content of this commit.
    f.m_onFlush = [&f, &model, snapshots]() {
        // A commit's first flush follows the table write; the second
        // follows the header write at offset 16.
        for (auto it = f.m_log.rbegin(); it != f.m_log.rend(); ++it) {
            if (it->kind != CMemArcOp::WRITE)
                continue;
            if (it->offset != ARC_HEADER_TAIL_OFFSET && snapshots)
                snapshots->push_back({f.WriteCount(), it->offset, model});
            break;
        }
    };
    ASSERT_TRUE(f.Open(true));
    std::mt19937 rng(seed);
    // Few ids for many operations, so that stores, deletes and links often meet the same file.
    // Some have the top bit set, which would sort wrongly if ids were compared as signed numbers.
    const uint32_t ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 0x80000001, 0x80000002, 0xFFFFFFFF};
    for (unsigned op = 0; op < ops; ++op) {
        uint32_t id = ids[rng() % std::size(ids)];
        unsigned what = rng() % 10;
        if (what < 6) {
            unsigned stream = rng() % 4;
            Bytes data = ArchiveRandomBytes(rng, rng() % 3 ? rng() % 1500 : 0);
            // The model changes before the archive is called. A flush issued inside that call
            // copies the model, and the copy has to include this change already.
            model.Write(id, stream, data);
            Write(f, id, stream, data);
        } else if (what < 8) {
            uint32_t existing = ids[rng() % std::size(ids)];
            bool linked = model.Link(id, existing);
            EXPECT_EQ(ArchiveLinkFile(f.m_context, id, existing), linked);
        } else if (what < 9) {
            // Has to be asked before Drop, which removes the id from the model.
            bool present = model.idGroup.count(id) != 0;
            model.Drop(id);
            EXPECT_EQ(ArchiveDeleteFile(f.m_context, id), present);
        } else {
            ArchiveSetAutoCommit(f.m_context, rng() % 2);
        }
        if (rng() % 3 == 0)
            f.Pump();
    }
    // The script may have ended with automatic commits off. Turning them on and pumping commits
    // what is left, so the file ends in the model's final state.
    ArchiveSetAutoCommit(f.m_context, true);
    f.Pump();
}

// The state the header of `image` names, given the snapshots: the latest
// commit whose table lies where the last header write in the first
// `writes` writes points.
const CSnapshot* ExpectedState(const CMemArchiveFile& f, size_t writes,
                               const std::vector<CSnapshot>& snapshots)
{
    size_t seen = 0;
    long lastTail = -1;
    uint64_t mft = 0;
    for (const CMemArcOp& op : f.m_log) {
        if (op.kind != CMemArcOp::WRITE)
            continue;
        if (seen == writes)
            break;
        // Finds the last header tail among the first `writes` writes and takes the table's offset
        // from its first eight bytes. Other operations in the log do not count, so positions here
        // match those of WriteCount and ImageAfter.
        if (op.offset == ARC_HEADER_TAIL_OFFSET && op.data.size() == ARC_HEADER_TAIL_BYTES) {
            lastTail = long(seen);
            mft = ArcRead64(op.data.data());
        }
        ++seen;
    }
    const CSnapshot* found = nullptr;
    for (const CSnapshot& s : snapshots) {
        // Later commits reuse the space of old tables, so the offset alone can match several
        // snapshots. Only those whose table was written before this header write qualify, and the
        // last of them wins. With the table as write 4, `writes` is 5 and the header write may be
        // number 5 or later. Without a header write lastTail is -1 and nothing matches.
        if (long(s.writes) <= lastTail && s.mft == mft)
            found = &s;
    }
    return found;
}

} // namespace

TEST(ArchiveContainer, EveryPrefixOfTheWritesOpensAsACommittedState)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        CMemArchiveFile f;
        CModel model;
        std::vector<CSnapshot> snapshots;
        RunScript(f, model, &snapshots, seed, 120);
        ASSERT_GT(snapshots.size(), 10u);

        size_t total = f.WriteCount();
        // Runs from no writes at all to all of them, which covers a stop between a table and its
        // header write as well as one just after the header.
        for (size_t k = 0; k <= total; ++k) {
            SCOPED_TRACE(k);
            CMemArchiveFile g;
            g.m_image = f.ImageAfter(k);
            const CSnapshot* expect = ExpectedState(f, k, snapshots);
            bool opened = g.Open(false);
            if (!expect) {
                // Before the first commit's header: nothing, or the empty archive.
                if (opened) {
                    ExpectContent(g, CModel(), "before the first commit");
                    g.Close();
                }
                // There is no snapshot to compare with, so the check for this prefix ends here.
                continue;
            }
            ASSERT_TRUE(opened);
            ExpectContent(g, expect->model, "prefix");
            g.Close();
            // The other prefixes would likely repeat the same failure, so the first one ends the
            // test.
            if (testing::Test::HasFailure())
                return;
        }

        // And the whole file, reopened for writing, is the final state.
        f.Close();
        CMemArchiveFile g;
        g.m_image = f.m_image;
        ASSERT_TRUE(g.Open(true));
        ExpectContent(g, model, "final");
        g.Close();
    }
}

// An open with the owner's mappings reads the tables in place and, with the
// directory's ids ascending, looks them up there without an index; the first
// change copies the tables out of the mappings before it writes anything and
// builds the index.
TEST(ArchiveContainer, TablesReadInPlaceUntilTheFirstChange)
{
    std::mt19937 rng(21);
    CModel built;
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    // Uses even ids only, so that look-ups of absent ids can fall before the first, between two
    // and, once 401 is linked, behind the last.
    for (uint32_t id = 2; id <= 400; id += 2) {
        const Bytes data = ArchiveRandomBytes(rng, rng() % 900);
        built.Write(id, 0, data);
        Write(*f, id, 0, data);
    }
    EXPECT_TRUE(ArchiveLinkFile(f->m_context, 401, 8)); // still ascending
    // The model follows the link, so ids 8 and 401 share one group here too.
    built.Link(401, 8);
    f->Pump();
    f->Close();

    {
        CMemArchiveFile g;
        g.m_image = f->m_image;
        g.m_map = true;
        ASSERT_TRUE(g.Open(false));
        ArchiveContext* a = g.m_context;
        EXPECT_TRUE(a->m_entries.IsMapped());
        EXPECT_TRUE(a->m_slots.IsMapped());
        uint32_t unique, low, high;
        // 1 lies before the first id, 3 and 399 fall between two, and 402 and 0xFFFFFFFF lie
        // beyond 401.
        for (uint32_t absent : {1u, 3u, 399u, 402u, 0xFFFFFFFFu})
            EXPECT_FALSE(ArchiveQueryStream(a, absent, 0, &unique)) << absent;
        for (auto& [id, group] : built.idGroup)
            ASSERT_EQ(g.ReadStored(id, 0), built.groups[group][0]) << id;
        ASSERT_TRUE(ArchiveGetIdRange(a, 10, &low, &high));
        EXPECT_EQ(low, 10u);
        EXPECT_EQ(high, 10u);
        // Reading streams and asking for the range of a file with a single name leave the index
        // unbuilt: the ascending directory on file is enough for both.
        EXPECT_FALSE(a->m_indexBuilt);
        ASSERT_TRUE(ArchiveGetIdRange(a, 401, &low, &high)); // a shared name builds the index
        EXPECT_EQ(low, 8u);
        EXPECT_EQ(high, 401u);
        EXPECT_TRUE(a->m_indexBuilt);
        g.Close();
        // Closing must give back each mapping, including those of tables that were read in place
        // until the end.
        EXPECT_TRUE(g.m_mappings.empty());
    }

    // Changes that grow no table: the commits soon reuse the space where the
    // loaded tables lay.
    {
        CModel model = built;
        CMemArchiveFile g;
        g.m_image = f->m_image;
        g.m_map = true;
        ASSERT_TRUE(g.Open(true));
        // Each deletion is pumped into a commit of its own, so space freed by one commit can serve
        // the next. Id 8 is among them, but its data stays because 401 still names it.
        for (uint32_t id = 2; id <= 20; id += 2) {
            model.Drop(id);
            EXPECT_TRUE(ArchiveDeleteFile(g.m_context, id));
            g.Pump();
        }
        // A write into a region still mapped would change a table under its reader. The test file
        // counts such writes, and there must be none.
        EXPECT_EQ(g.m_writesIntoMappings, 0u);
        ExpectContent(g, model, "deleted");
        g.Close();
    }

    // Changes of every kind on the mapped open.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        CModel model = built;
        CMemArchiveFile g;
        g.m_image = f->m_image;
        g.m_map = true;
        // RunScript opens the archive itself, so g is not opened here. The model starts as a copy
        // of the built content, because the script changes files that are already in the image.
        RunScript(g, model, nullptr, seed, 200);
        EXPECT_EQ(g.m_writesIntoMappings, 0u);
        ExpectContent(g, model, "changed");
        g.Close();
        EXPECT_TRUE(g.m_mappings.empty());

        CMemArchiveFile h;
        h.m_image = g.m_image;
        h.m_map = true;
        ASSERT_TRUE(h.Open(true));
        ExpectContent(h, model, "reopened");
        h.Close();
    }
}

//===========================================================================
// Failed writes and flushes.
//===========================================================================

TEST(ArchiveContainer, ACommitNeverLandsOverAFailedWrite)
{
    // Count the writes and flushes of the script first.
    unsigned writes, flushes;
    {
        CMemArchiveFile f;
        CModel model;
        // Seed and length are the same as in the runs below, so the k-th write or flush here is
        // the k-th there until the failure sets in.
        RunScript(f, model, nullptr, 7, 25);
        writes = f.m_writes;
        flushes = f.m_flushes;
        f.Close();
    }
    for (unsigned kind = 0; kind < 2; ++kind) {
        // Each pass makes exactly one write (kind 0) or one flush (kind 1) fail, going through
        // them all in turn.
        unsigned n = kind ? flushes : writes;
        // Write 0 is the new archive's header, written at once.
        for (unsigned k = kind ? 0 : 1; k < n; ++k) {
            SCOPED_TRACE(std::string(kind ? "flush " : "write ") + std::to_string(k));
            CLogCapture log;
            CMemArchiveFile f;
            (kind ? f.m_failFlush : f.m_failWrite) = long(k);
            CModel model;
            std::vector<CSnapshot> snapshots;
            RunScript(f, model, &snapshots, 7, 25);
            EXPECT_TRUE(log.Contains("Archive write failed"));

            // The file opens as a committed state; repair is requested.
            CMemArchiveFile g;
            g.m_image = f.m_image;
            ArcHeader h = HeaderOf(g.m_image);
            EXPECT_TRUE(h.flags & ARC_HEADER_FLAG_REPAIR);
            ASSERT_TRUE(g.Open(false));
            // Whatever was in progress when the write failed, the header must still name a table
            // whose snapshot was taken before it.
            const CSnapshot* expect = ExpectedState(f, f.WriteCount(), snapshots);
            ASSERT_TRUE(expect);
            // A subset is enough: the repair asked for by the header flag may delete a file whose
            // data did not arrive, but what is left must match byte for byte.
            ExpectSubsetOf(g, expect->model);
            g.Close();

            // The archive goes on working: the next commit lands.
            Bytes last{9, 9, 9};
            Write(f, 0x1234, 0, last);
            model.Write(0x1234, 0, last);
            f.Pump();
            f.Close();
            CMemArchiveFile h2;
            h2.m_image = f.m_image;
            ASSERT_TRUE(h2.Open(false));
            EXPECT_EQ(h2.ReadStored(0x1234, 0), last);
            // The commit after the failure covers the script's later changes as well, so the
            // comparison is now with the final model.
            ExpectSubsetOf(h2, model);
            h2.Close();
        }
    }
}

//===========================================================================
// Repair.
//===========================================================================

namespace {

// The progress callback has no user argument, so the steps are gathered here. Tests clear the list
// before they open an archive.
std::vector<std::pair<unsigned, unsigned>> s_progress;

void RecordProgress(unsigned numerator, unsigned denominator)
{
    s_progress.push_back({numerator, denominator});
}

// The table copies in an image: offsets of blocks holding a loadable
// descriptor, with their generation.
std::vector<std::pair<uint64_t, uint32_t>> TableCopies(const Bytes& image)
{
    std::vector<std::pair<uint64_t, uint32_t>> copies;
    // Tables start on block boundaries and block 0 holds the header, so the search goes from 512
    // in steps of 512. It also finds tables of earlier commits whose space has not been written
    // over yet.
    for (uint64_t at = 512; at + 16 <= image.size(); at += 512) {
        if (ArcRead32(image.data() + at) == ARC_SIGNATURE && !ArcRead32(image.data() + at + 8))
            copies.push_back({at, ArcRead32(image.data() + at + 4)});
    }
    return copies;
}

} // namespace

TEST(ArchiveRepair, RequestedRepairOfASoundArchiveCommitsAgain)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    Write(*f, 5, 0, Bytes(3000, 5));
    Write(*f, 6, 1, Bytes(10, 6));
    f->Pump();
    uint32_t generation = ArchiveGetGeneration(f->m_context);
    // Only sets the flag in the header; the repair itself happens when the file is next opened.
    ArchiveRequestRepair(f->m_context);
    f->Close();
    EXPECT_TRUE(HeaderOf(f->m_image).flags & ARC_HEADER_FLAG_REPAIR);

    CLogCapture log;
    CMemArchiveFile g;
    g.m_image = f->m_image;
    s_progress.clear();
    ASSERT_TRUE(g.Open(true, RecordProgress));
    g.Pump();
    EXPECT_TRUE(log.Contains("Repairing corrupt archive"));
    // The repair ends in a commit, which advances the generation by one and clears the flag even
    // though nothing was damaged.
    EXPECT_EQ(ArchiveGetGeneration(g.m_context), generation + 1);
    EXPECT_EQ(g.ReadStored(5, 0), Bytes(3000, 5));
    EXPECT_EQ(g.ReadStored(6, 1), Bytes(10, 6));
    EXPECT_EQ(HeaderOf(g.m_image).flags, 0u);
    ASSERT_FALSE(s_progress.empty());
    EXPECT_EQ(s_progress.back(), std::make_pair(10u, 10u)); // verifying form: at least 10
    g.Close();
}

TEST(ArchiveRepair, ProgressOfBothForms)
{
    // 1.5 MiB of file: two chunks.
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    std::mt19937 rng(5);
    Write(*f, 1, 0, ArchiveRandomBytes(rng, 1400 * 1024));
    f->Pump();
    f->Close();
    ASSERT_GT(f->m_image.size(), 1024u * 1024);
    ASSERT_LE(f->m_image.size(), 2048u * 1024);

    for (bool full : {false, true}) {
        CMemArchiveFile g;
        g.m_image = f->m_image;
        ArcHeader h = HeaderOf(g.m_image);
        // A table size of 0 leaves the header without a table and forces the scan of the whole
        // file. The flag alone keeps the table and only has its streams verified.
        if (full)
            h.mftSize = 0;
        else
            h.flags |= ARC_HEADER_FLAG_REPAIR;
        PutHeaderTail(g.m_image, h);
        s_progress.clear();
        ASSERT_TRUE(g.Open(false, RecordProgress));
        // Verifying reports in tenths. The scanning form adds one step for each chunk, so two
        // chunks give 12.
        unsigned denominator = full ? 12 : 10;
        for (auto& p : s_progress) {
            EXPECT_EQ(p.second, denominator);
            EXPECT_LE(p.first, p.second);
        }
        ASSERT_FALSE(s_progress.empty());
        EXPECT_EQ(s_progress.front().first, 0u);
        EXPECT_EQ(s_progress.back().first, denominator);
        if (full) {
            EXPECT_EQ(s_progress[1].first, 1u); // the scan steps once per chunk
        }
        EXPECT_EQ(g.ReadStored(1, 0).size(), 1400u * 1024);
        g.Close();
    }
}

TEST(ArchiveRepair, DamagedTableFallsBackToThePreviousCopy)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    Write(*f, 1, 0, Bytes(700, 1));
    f->Pump();
    Write(*f, 2, 0, Bytes(700, 2));
    // A second commit, so that the file holds two tables: the older knows file 1, the newer both
    // files.
    f->Pump();
    f->Close();

    CMemArchiveFile g;
    g.m_image = f->m_image;
    ArcHeader h = HeaderOf(g.m_image);
    // Flips a bit in the first file entry, behind the 16 fixed ones. The CRC is not recomputed, so
    // the table the header names is refused.
    g.m_image[h.mftOffset + 16 * ARC_ENTRY_BYTES + 3] ^= 0x40; // breaks the table's CRC
    CLogCapture log;
    ASSERT_TRUE(g.Open(true));
    g.Pump();
    EXPECT_TRUE(log.Contains("Repairing corrupt archive"));
    EXPECT_EQ(g.ReadStored(1, 0), Bytes(700, 1));
    uint32_t id;
    // File 2 was stored after the older table was written and is lost with the newer one.
    EXPECT_FALSE(ArchiveQueryStream(g.m_context, 2, 0, &id));
    g.Close();

    // The repaired archive opens cleanly.
    CMemArchiveFile r;
    r.m_image = g.m_image;
    log.Clear();
    ASSERT_TRUE(r.Open(false));
    EXPECT_FALSE(log.Contains("Repairing"));
    r.Close();
}

TEST(ArchiveRepair, NewestGenerationWinsAcrossTheWrap)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    Write(*f, 1, 0, Bytes(100, 1));
    f->Pump();
    Write(*f, 2, 0, Bytes(100, 2));
    f->Pump();
    f->Close();
    ArcHeader h = HeaderOf(f->m_image);
    auto copies = TableCopies(f->m_image);
    uint64_t current = h.mftOffset;
    uint64_t previous = 0;
    for (auto& c : copies) {
        // Picks the copy whose generation is one below the current one, that is the table of the
        // commit before.
        if (c.first != current && c.second + 1 == ArcRead32(f->m_image.data() + current + 4))
            previous = c.first;
    }
    ASSERT_NE(previous, 0u);

    for (bool currentIsNewer : {true, false}) {
        CMemArchiveFile g;
        g.m_image = f->m_image;
        for (auto& c : copies) {
            if (c.first != current && c.first != previous)
                g.m_image[c.first] ^= 1; // only the two copies remain
        }
        // Generation 1 comes right after 0xFFFFFFFF, so the copy with 1 is the newer one. A plain
        // comparison of the numbers would choose the other. Both ways round are tested, so the
        // place in the file cannot decide it.
        ArcWrite32(g.m_image.data() + current + 4, currentIsNewer ? 1 : 0xFFFFFFFF);
        ArcWrite32(g.m_image.data() + previous + 4, currentIsNewer ? 0xFFFFFFFF : 1);
        // The generation is part of what the table CRC covers, so both copies need new CRCs or
        // neither would load.
        FixCrcs(g.m_image, current);
        FixCrcs(g.m_image, previous);
        ArcHeader broken = h;
        // Takes the header's pointer away, so that the choice between the copies is left to the
        // scan.
        broken.mftSize = 0;
        PutHeaderTail(g.m_image, broken);
        ASSERT_TRUE(g.Open(false));
        uint32_t id;
        // File 2 is only in the table written last, so finding it tells which of the two was
        // chosen.
        EXPECT_EQ(ArchiveQueryStream(g.m_context, 2, 0, &id), currentIsNewer);
        EXPECT_TRUE(ArchiveQueryStream(g.m_context, 1, 0, &id));
        g.Close();
    }
}

TEST(ArchiveRepair, DamagedStreamDeletesTheWholeFile)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    Write(*f, 1, 0, Bytes(100, 1));
    uint32_t second = Write(*f, 1, 1, Bytes(100, 2));
    Write(*f, 1, 2, Bytes(100, 3));
    ArchiveLinkFile(f->m_context, 9, 1);
    Write(*f, 3, 0, Bytes(100, 4));
    f->Pump();
    // The offset is taken while the archive is open; the byte changed below lies in the middle of
    // the second stream's 100.
    uint64_t at = f->m_context->m_entries[second].offset;
    ArchiveRequestRepair(f->m_context);
    f->Close();

    f->m_image[at + 50] ^= 0xFF;
    CMemArchiveFile g;
    g.m_image = f->m_image;
    ASSERT_TRUE(g.Open(true));
    g.Pump();
    uint32_t id;
    // One damaged stream takes the two sound ones with it, under both names, 1 and 9. File 3 is
    // not touched.
    for (unsigned s = 0; s < 3; ++s)
        EXPECT_FALSE(ArchiveQueryStream(g.m_context, 1, s, &id));
    EXPECT_FALSE(ArchiveQueryStream(g.m_context, 9, 0, &id));
    EXPECT_EQ(g.ReadStored(3, 0), Bytes(100, 4));
    TArray<ArchiveFileRec> list;
    ArchiveListFiles(g.m_context, &list);
    EXPECT_EQ(list.Count(), 1u);
    g.Close();
}

TEST(ArchiveRepair, DamagedOrphanedStreamIsFreed)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    uint32_t first = Write(*f, 1, 0, Bytes(100, 1));
    uint32_t second = Write(*f, 1, 1, Bytes(100, 2));
    f->Pump();
    f->Close();

    // Unlink the second stream from its chain and damage it.
    Bytes image = f->m_image;
    ArcHeader h = HeaderOf(image);
    ArcEntry e = EntryAt(image, h.mftOffset, first);
    // Ending the chain at the first stream leaves the second entry in use but reachable from
    // nowhere.
    e.nextStream = 0;
    PutEntry(image, h.mftOffset, first, e);
    ArcEntry o = EntryAt(image, h.mftOffset, second);
    // A wrong stored CRC has the same effect as damaged data: the stream fails when the repair
    // verifies it.
    o.crc ^= 1;
    PutEntry(image, h.mftOffset, second, o);
    // The table itself must load, so that the repair works on it and does not fall back to an
    // older copy.
    FixCrcs(image, h.mftOffset);
    h.flags |= ARC_HEADER_FLAG_REPAIR;
    PutHeaderTail(image, h);

    CLogCapture log;
    CMemArchiveFile g;
    g.m_image = image;
    ASSERT_TRUE(g.Open(true));
    g.Pump();
    EXPECT_TRUE(log.Contains("orphaned"));
    ArchiveContext* a = g.m_context;
    // Freeing may cut the entry off the end of the table or only clear its used flag. Either is
    // accepted.
    EXPECT_FALSE(second < a->m_entries.Count() && (a->m_entries[second].flags & FLAG_ENTRY_USED));
    EXPECT_EQ(g.ReadStored(1, 0), Bytes(100, 1));
    g.Close();

    // Reopened: the entry is free and its block is not named by anything.
    CMemArchiveFile r;
    r.m_image = g.m_image;
    ASSERT_TRUE(r.Open(false));
    unsigned used = 0;
    for (uint32_t i = INDEX_FIRST_FILE; i < r.m_context->m_entries.Count(); ++i)
        used += (r.m_context->m_entries[i].flags & FLAG_ENTRY_USED) != 0;
    EXPECT_EQ(used, 1u);
    r.Close();
}

//===========================================================================
// Damaged tables.
//===========================================================================

TEST(ArchiveContainer, DirectoryNamingASecondStreamLosesThatName)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    Write(*f, 1, 0, Bytes(10, 1));
    uint32_t second = Write(*f, 1, 1, Bytes(10, 2));
    uint32_t other = Write(*f, 2, 0, Bytes(10, 3));
    f->Pump();
    f->Close();

    Bytes image = f->m_image;
    ArcHeader h = HeaderOf(image);
    ArcEntry dir = EntryAt(image, h.mftOffset, INDEX_DIRECTORY);
    bool patched = false;
    // A directory slot has eight bytes: the file id, then the index of the file's first entry. Id
    // 2 is redirected to the second stream of file 1.
    for (uint32_t s = 0; s < dir.size / 8; ++s) {
        if (ArcRead32(image.data() + dir.offset + s * 8) == 2) {
            ArcWrite32(image.data() + dir.offset + s * 8 + 4, second);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    FixCrcs(image, h.mftOffset);

    CLogCapture log;
    CMemArchiveFile g;
    g.m_image = image;
    ASSERT_TRUE(g.Open(false));
    // Two complaints are expected: the slot names an entry that is no start of a file, and the
    // first entry of file 2 now has no name. Neither makes the table invalid, so no repair is
    // needed.
    EXPECT_TRUE(
        log.Contains("Entry " + std::to_string(second) + " exists in directory but not mft"));
    EXPECT_TRUE(
        log.Contains("Entry " + std::to_string(other) + " exists in mft but not directory"));
    uint32_t id;
    EXPECT_FALSE(ArchiveQueryStream(g.m_context, 2, 0, &id));
    EXPECT_EQ(g.ReadStored(1, 1), Bytes(10, 2));
    g.Close();
}

TEST(ArchiveContainer, BrokenChainsMakeTheTableInvalid)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    uint32_t a0 = Write(*f, 1, 0, Bytes(10, 1));
    uint32_t a1 = Write(*f, 1, 1, Bytes(10, 2));
    // A new stream is linked in right behind the first entry, so the one stored earlier, a1, ends
    // the chain. Most of the damage below replaces its link.
    uint32_t a2 = Write(*f, 1, 2, Bytes(10, 3)); // chain: a0 -> a2 -> a1
    uint32_t b0 = Write(*f, 2, 0, Bytes(10, 4));
    uint32_t b1 = Write(*f, 2, 1, Bytes(10, 5));
    f->Pump();
    // Committed separately, so that the previous table lacks file 3. Its absence afterwards proves
    // that the older copy was loaded.
    Write(*f, 3, 0, Bytes(10, 6));
    f->Pump();
    f->Close();
    ArcHeader h = HeaderOf(f->m_image);

    // Each patch of the newest table: the archive comes back from the older
    // copy (without file 3), never crashes.
    struct
    {
        const char* what;
        uint32_t index;
        uint32_t next;
    } patches[] = {
        {"loop", a1, a2},    {"to a first entry", a1, b0}, {"two predecessors", a1, b1},
        {"below 16", a1, 5}, {"past the end", a1, 100000}, {"to a free entry", a1, 200},
    };
    for (auto& p : patches) {
        SCOPED_TRACE(p.what);
        Bytes image = f->m_image;
        ArcEntry e = EntryAt(image, h.mftOffset, p.index);
        e.nextStream = p.next;
        PutEntry(image, h.mftOffset, p.index, e);
        FixCrcs(image, h.mftOffset);
        CMemArchiveFile g;
        g.m_image = image;
        CLogCapture log;
        ASSERT_TRUE(g.Open(false));
        EXPECT_TRUE(log.Contains("Repairing corrupt archive"));
        uint32_t id;
        EXPECT_FALSE(ArchiveQueryStream(g.m_context, 3, 0, &id));
        EXPECT_EQ(g.ReadStored(1, 2), Bytes(10, 3));
        g.Close();
    }
    (void)a0;
}

TEST(ArchiveContainer, ATrailerInAnEmptyStreamMakesTheTableInvalid)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    uint32_t a = Write(*f, 1, 0, Bytes(10, 1));
    f->Pump();
    Write(*f, 3, 0, Bytes(10, 6));
    f->Pump();
    f->Close();
    ArcHeader h = HeaderOf(f->m_image);
    Bytes image = f->m_image;
    ArcEntry e = EntryAt(image, h.mftOffset, a);
    // An entry of size 0 has no data in which a trailer could lie, so four extra bytes contradict
    // it.
    e.size = 0;
    e.extraBytes = 4;
    PutEntry(image, h.mftOffset, a, e);
    FixCrcs(image, h.mftOffset);
    CMemArchiveFile g;
    g.m_image = image;
    CLogCapture log;
    ASSERT_TRUE(g.Open(false));
    EXPECT_TRUE(log.Contains("Repairing corrupt archive"));
    uint32_t id;
    EXPECT_FALSE(ArchiveQueryStream(g.m_context, 3, 0, &id));
    EXPECT_EQ(g.ReadStored(1, 0), Bytes(10, 1));
    g.Close();
}

TEST(ArchiveContainer, DuplicateIdMakesTheDirectoryInvalid)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    Write(*f, 1, 0, Bytes(10, 1));
    Write(*f, 2, 0, Bytes(10, 2));
    f->Pump();
    Write(*f, 3, 0, Bytes(10, 3));
    f->Pump();
    f->Close();

    Bytes image = f->m_image;
    ArcHeader h = HeaderOf(image);
    ArcEntry dir = EntryAt(image, h.mftOffset, INDEX_DIRECTORY);
    for (uint32_t s = 0; s < dir.size / 8; ++s) {
        // Changes only the id and leaves the entry index, so both slots name proper files and the
        // repeated id is the only error.
        if (ArcRead32(image.data() + dir.offset + s * 8) == 2)
            ArcWrite32(image.data() + dir.offset + s * 8, 1); // id 1 twice
    }
    FixCrcs(image, h.mftOffset);
    CLogCapture log;
    CMemArchiveFile g;
    g.m_image = image;
    ASSERT_TRUE(g.Open(false));
    EXPECT_TRUE(log.Contains("Repairing corrupt archive"));
    // Id 2 no longer occurs in the patched directory. That it can be read shows the older table is
    // in use.
    EXPECT_EQ(g.ReadStored(2, 0), Bytes(10, 2)); // from the previous table
    uint32_t id;
    EXPECT_FALSE(ArchiveQueryStream(g.m_context, 3, 0, &id));
    g.Close();
}

// Opens `image` and checks that it loads without repair, with every file of
// `content`, and with the free space the gaps between the used extents (each
// rounded up to whole blocks) and the top the end of the last.
void ArchiveExpectSpaceOfImage(const Bytes& image, const std::map<uint32_t, Bytes>& content)
{
    const ArcHeader h = HeaderOf(image);
    const uint32_t count = h.mftSize / ARC_ENTRY_BYTES;
    std::vector<std::pair<uint64_t, uint64_t>> usedExtents;
    // Entry 0 is the table's descriptor and has no extent. Of the fixed entries size alone
    // decides, while file entries must also carry the used flag.
    for (uint32_t i = 1; i < count; ++i) {
        const ArcEntry e = EntryAt(image, h.mftOffset, i);
        if (e.size && (i < INDEX_FIRST_FILE || (e.flags & FLAG_ENTRY_USED)))
            usedExtents.push_back({e.offset, e.size});
    }
    std::sort(usedExtents.begin(), usedExtents.end());
    std::vector<std::pair<uint64_t, uint64_t>> gaps;
    uint64_t top = 0;
    for (const auto& [offset, size] : usedExtents) {
        // Stores the gap as its end and its length, which is why the comparison below adds offset
        // and size of the free extent.
        if (offset > top)
            gaps.push_back({offset, offset - top});
        // With blocks of 512, an extent at 512 of 700 bytes ends at 1212 and occupies everything
        // up to 1536.
        top = (offset + size + ARC_BLOCK_SIZE_NEW - 1) / ARC_BLOCK_SIZE_NEW * ARC_BLOCK_SIZE_NEW;
    }

    CLogCapture log;
    CMemArchiveFile g;
    g.m_image = image;
    ASSERT_TRUE(g.Open(false));
    EXPECT_FALSE(log.Contains("Repairing corrupt archive"));
    EXPECT_EQ(ArchiveGetTop(g.m_context), top);
    TArray<ArcExtent> free;
    g.m_context->m_space.GetFreeExtents(&free);
    // The free extents must come in offset order like the gaps, since the two lists are compared
    // pair by pair.
    ASSERT_EQ(free.Count(), gaps.size());
    for (unsigned i = 0; i < free.Count(); ++i) {
        EXPECT_EQ(free[i].offset + free[i].size, gaps[i].first);
        EXPECT_EQ(free[i].size, gaps[i].second);
    }
    for (const auto& [id, data] : content)
        EXPECT_EQ(g.ReadStored(id, 0), data) << id;
    g.Close();
}

// Files written into the holes of deleted ones leave the table's extents out
// of offset order: such a table loads with the same free space, and an
// overlap between two of its extents is still found.
TEST(ArchiveContainer, ExtentsOutOfTableOrder)
{
    std::mt19937 rng(11);
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    std::map<uint32_t, Bytes> content;
    for (uint32_t id = 1; id <= 300; ++id)
        Write(*f, id, 0, content[id] = ArchiveRandomBytes(rng, 1 + rng() % 2000));
    f->Pump();
    // Takes out every third file. The hundred holes are free once the commit has completed, and
    // the new files of at most 600 bytes then go into those that fit.
    for (uint32_t id = 3; id <= 300; id += 3) {
        ArchiveDeleteFile(f->m_context, id);
        content.erase(id);
    }
    f->Pump();
    for (uint32_t id = 1001; id <= 1100; ++id)
        Write(*f, id, 0, content[id] = ArchiveRandomBytes(rng, 1 + rng() % 600));
    f->Pump();
    f->Close();

    // Two used entries whose extents lie the other way round from the table,
    // the later one at least two blocks long.
    Bytes image = f->m_image;
    const ArcHeader h = HeaderOf(image);
    const uint32_t count = h.mftSize / ARC_ENTRY_BYTES;
    // Index 0 means not found yet, which works because file entries start at INDEX_FIRST_FILE.
    uint32_t early = 0, late = 0;
    for (uint32_t i = INDEX_FIRST_FILE; i < count && !late; ++i) {
        const ArcEntry a = EntryAt(image, h.mftOffset, i);
        for (uint32_t j = i + 1; j < count && a.size && !late; ++j) {
            const ArcEntry b = EntryAt(image, h.mftOffset, j);
            if (b.size >= 2 * ARC_BLOCK_SIZE_NEW && b.offset < a.offset) {
                early = i;
                late = j;
            }
        }
    }
    ASSERT_TRUE(late);

    ArchiveExpectSpaceOfImage(image, content);

    ArcEntry moved = EntryAt(image, h.mftOffset, early);
    // Puts the earlier entry's extent into the second block of the later one. This is why that one
    // had to be at least two blocks long, and the start stays on a block boundary, so the overlap
    // is the fault being tested.
    moved.offset = EntryAt(image, h.mftOffset, late).offset + ARC_BLOCK_SIZE_NEW;
    PutEntry(image, h.mftOffset, early, moved);
    // With the CRCs right again, only the comparison of the extents can refuse the table.
    FixCrcs(image, h.mftOffset);
    CLogCapture log;
    CMemArchiveFile g;
    g.m_image = image;
    ASSERT_TRUE(g.Open(false));
    EXPECT_TRUE(log.Contains("Repairing corrupt archive"));
    g.Close();
}

// Files written one after another leave the table's file extents in offset
// order, with the directory and the table itself after them: such a table
// loads with the same free space, and a fixed extent laid over a file's is
// still found.
TEST(ArchiveContainer, FileExtentsInOrderWithTheFixedOnesAfterThem)
{
    std::mt19937 rng(12);
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    std::map<uint32_t, Bytes> content;
    for (uint32_t id = 1; id <= 200; ++id)
        Write(*f, id, 0, content[id] = ArchiveRandomBytes(rng, 1 + rng() % 1500));
    f->Pump();
    f->Close();

    Bytes image = f->m_image;
    const ArcHeader h = HeaderOf(image);
    const uint32_t count = h.mftSize / ARC_ENTRY_BYTES;
    uint64_t previous = 0;
    uint32_t firstFile = 0;
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        const ArcEntry e = EntryAt(image, h.mftOffset, i);
        if (!e.size)
            continue;
        // Confirms the condition this test depends on: without ascending offsets it would go the
        // same way as the one before.
        ASSERT_GE(e.offset, previous) << i;
        previous = e.offset;
        firstFile = firstFile ? firstFile : i;
    }
    // The directory must lie behind the files, or moving it onto one of them would test something
    // else.
    ASSERT_LT(EntryAt(image, h.mftOffset, firstFile).offset,
              EntryAt(image, h.mftOffset, INDEX_DIRECTORY).offset);
    ArchiveExpectSpaceOfImage(image, content);

    ArcEntry dir = EntryAt(image, h.mftOffset, INDEX_DIRECTORY);
    const ArcEntry file = EntryAt(image, h.mftOffset, firstFile + 5);
    // The directory's bytes are copied to the new place first, so it still reads correctly there
    // and only its overlap with the file's extent is wrong.
    std::copy_n(image.begin() + long(dir.offset), dir.size, image.begin() + long(file.offset));
    dir.offset = file.offset;
    PutEntry(image, h.mftOffset, INDEX_DIRECTORY, dir);
    FixCrcs(image, h.mftOffset);
    CLogCapture log;
    CMemArchiveFile g;
    g.m_image = image;
    ASSERT_TRUE(g.Open(false));
    EXPECT_TRUE(log.Contains("Repairing corrupt archive"));
    g.Close();
}

// An id named twice is found also when one of its names is of an entry that
// is no start of a file (a name that would be dropped).
TEST(ArchiveContainer, DuplicateIdBesideADroppedNameMakesTheDirectoryInvalid)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    Write(*f, 1, 0, Bytes(10, 1));
    const uint32_t second = Write(*f, 1, 1, Bytes(10, 2));
    Write(*f, 2, 0, Bytes(10, 3));
    f->Pump();
    Write(*f, 3, 0, Bytes(10, 4));
    f->Pump();
    f->Close();

    Bytes image = f->m_image;
    ArcHeader h = HeaderOf(image);
    ArcEntry dir = EntryAt(image, h.mftOffset, INDEX_DIRECTORY);
    for (uint32_t s = 0; s < dir.size / 8; ++s) {
        if (ArcRead32(image.data() + dir.offset + s * 8) == 2) {
            ArcWrite32(image.data() + dir.offset + s * 8, 1);          // id 1 again,
            ArcWrite32(image.data() + dir.offset + s * 8 + 4, second); // of a second stream
        }
    }
    FixCrcs(image, h.mftOffset);
    CLogCapture log;
    CMemArchiveFile g;
    g.m_image = image;
    ASSERT_TRUE(g.Open(false));
    EXPECT_TRUE(log.Contains("Repairing corrupt archive"));
    // The repeated id must be found before the name of the second stream is dropped. Dropping it
    // first would leave id 1 only once and hide the error.
    EXPECT_FALSE(log.Contains("exists in directory but not mft"));
    EXPECT_EQ(g.ReadStored(2, 0), Bytes(10, 3)); // from the previous table
    uint32_t id;
    EXPECT_FALSE(ArchiveQueryStream(g.m_context, 3, 0, &id));
    g.Close();
}

TEST(ArchiveContainer, TableBeyondTheEndOpensOnlyThroughRepair)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    Write(*f, 1, 0, Bytes(10, 1));
    f->Pump();
    f->Close();
    Bytes image = f->m_image;
    ArcHeader h = HeaderOf(image);
    // Cuts the last byte of the table, so the size in the header reaches one byte past the end of
    // the file.
    image.resize(h.mftOffset + h.mftSize - 1);
    CLogCapture log;
    CMemArchiveFile g;
    g.m_image = image;
    bool opened = g.Open(false);
    EXPECT_TRUE(log.Contains("Repairing corrupt archive"));
    // Whether the scan finds an older table in what is left is not fixed here, so both results
    // pass; only the attempt to repair is required.
    if (opened)
        g.Close();
}

//===========================================================================
// Fuzz: damaged headers, tables and directories are refused or repaired,
// never a crash; whatever opens can be used.
//===========================================================================

namespace {

void Exercise(CMemArchiveFile& g)
{
    TArray<ArchiveFileRec> list;
    ArchiveListFiles(g.m_context, &list);
    for (unsigned i = 0; i < list.Count(); ++i) {
        // The result is ignored, since the content of a damaged image cannot be foretold. What
        // counts is that each listed stream can be read and each listed id has a range.
        g.ReadStored(list[i].lowestId, list[i].stream);
        uint32_t low, high;
        EXPECT_TRUE(ArchiveGetIdRange(g.m_context, list[i].highestId, &low, &high));
    }
}

} // namespace

TEST(ArchiveContainer, FuzzedTablesNeverCrash)
{
    std::unique_ptr<CMemArchiveFile> f(NewArchive());
    std::mt19937 rng(11);
    for (uint32_t id = 1; id <= 12; ++id) {
        for (unsigned s = 0; s < (id % 3) + 1; ++s)
            Write(*f, id, s, ArchiveRandomBytes(rng, rng() % 900));
        if (id % 4 == 0)
            ArchiveLinkFile(f->m_context, id + 100, id);
        // Pumping after every third id gives several commits, so the image also contains older
        // tables for a repair to fall back on.
        if (id % 3 == 0)
            f->Pump();
    }
    f->Pump();
    Write(*f, 50, 0, Bytes(10, 1));
    f->Pump();
    f->Close();
    const Bytes base = f->m_image;
    ArcHeader h = HeaderOf(base);
    ArcEntry dir = EntryAt(base, h.mftOffset, INDEX_DIRECTORY);

    CLogCapture quiet; // keeps the expected messages out of the output
    for (unsigned round = 0; round < 1500; ++round) {
        Bytes image = base;
        uint64_t from = 0, span = image.size();
        // Aims at the header, the table or the directory, or at the whole file, because random
        // places alone would mostly hit stream data.
        switch (rng() % 4) {
            case 0:
                span = ARC_HEADER_BYTES;
                break;
            case 1:
                from = h.mftOffset;
                span = h.mftSize;
                break;
            case 2:
                from = dir.offset;
                span = dir.size;
                break;
            default:
                break;
        }
        unsigned edits = 1 + rng() % 4;
        for (unsigned e = 0; e < edits; ++e) {
            uint64_t at = from + rng() % span;
            switch (rng() % 3) {
                case 0:
                    image[at] ^= uint8_t(1 << (rng() % 8));
                    break;
                case 1:
                    image[at] = uint8_t(rng());
                    break;
                default: {
                    // A whole 32-bit field with an edge value.
                    const uint32_t values[] = {0,          1,          15,
                                               16,         17,         0x7FFFFFFF,
                                               0x80000000, 0xFFFFFFFF, uint32_t(image.size())};
                    // Rounds down to a multiple of four so that the value replaces a whole field;
                    // in the last bytes of an odd-sized image the edit is skipped.
                    at &= ~uint64_t(3);
                    if (at + 4 <= image.size())
                        ArcWrite32(image.data() + at, values[rng() % std::size(values)]);
                    break;
                }
            }
        }
        if (rng() % 2) {
            // Make the damage pass the CRCs so that deeper checks see it.
            ArcHeader damaged = HeaderOf(image);
            damaged.headerCrc = ArcHeaderCalcCrc(damaged);
            ArcHeaderEncode(damaged, image.data());
            // The header may now point elsewhere. If that is inside the image, the CRCs are set
            // for whatever lies there; otherwise they are set for the real table.
            FixCrcs(image, damaged.mftOffset < image.size() ? damaged.mftOffset : h.mftOffset);
        }
        if (rng() % 8 == 0)
            image.resize(rng() % image.size());

        CMemArchiveFile ro;
        ro.m_image = image;
        // Refusing is allowed when the image is opened for reading only. Opening for writing below
        // must succeed, since it can start a new archive.
        if (ro.Open(false)) {
            Exercise(ro);
            ro.Close();
        }
        CMemArchiveFile rw;
        rw.m_image = image;
        ASSERT_TRUE(rw.Open(true));
        rw.Pump();
        Exercise(rw);
        // The archive must remain usable: a store, a deletion of a file that may be gone, and a
        // link have to work and survive the commit.
        Write(rw, 0x777, 0, Bytes(20, 7));
        ArchiveDeleteFile(rw.m_context, 3);
        ArchiveLinkFile(rw.m_context, 0x778, 0x777);
        rw.Pump();
        rw.Close();
        CMemArchiveFile again;
        again.m_image = rw.m_image;
        // After one open for writing and a commit, the file must open for reading whatever the
        // damage was, and the linked name must lead to the new data.
        ASSERT_TRUE(again.Open(false)) << round;
        EXPECT_EQ(again.ReadStored(0x778, 0), Bytes(20, 7));
        again.Close();
        if (testing::Test::HasFailure())
            break;
    }
}

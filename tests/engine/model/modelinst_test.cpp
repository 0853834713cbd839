// Model instances over a real archive: models written by the project's
// writer are rebuilt on first load, their file objects are shared between
// instances and kept for a second after the last one goes; refused runtime
// chunks leave empty objects with their load codes; links and the instance
// getters.
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grtexint.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelinfo.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

// Guards s_miLogLines, which the sink appends to and the helpers below read and clear.
std::mutex s_miLogLock;
// Lines gathered since SetUp cleared the list. Nothing clears it inside a test, so the counts
// taken from it grow over the whole test.
std::vector<std::u16string> s_miLogLines;

// Copies the text into a string of its own, so a captured line does not depend on the caller's
// buffer. The first argument plays no part in what is stored.
void MiTestLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_miLogLock);
    s_miLogLines.push_back(text);
}

// Gives the newest captured line with a " / " in front, ready to be streamed behind a failure
// message, or an empty string when nothing was logged.
std::string MiTestLastLog()
{
    std::lock_guard<std::mutex> hold(s_miLogLock);
    if (s_miLogLines.empty())
        return std::string();
    // The reference points into the shared list and holds only under the lock. The return value is
    // built from it before the guard is released.
    const std::u16string& line = s_miLogLines.back();
    // Each UTF-16 unit is narrowed to one char. That keeps ASCII text readable and is good enough
    // for a failure message.
    return " / " + std::string(line.begin(), line.end());
}

const float MI_ORIGIN[3] = {0.0f, 0.0f, 0.0f};
// Base of the ids the tests use. Most others are small offsets from it; +7, +9 and +100 are never
// stored, so they stand for models that do not exist.
const uint32_t MI_MODEL_ID = 0x52001;
// Sits in the first four bytes of the action point that StoreCharacter adds, and is the key the
// link and getter tests ask for.
const uint32_t MI_POINT_KEY = 0x1234;

// Gives each test an empty log list, a sink that fills it, and unused file objects that are kept.
// Put, Get and WriteRuntime let a test place exact bytes in the archive or in a loose file, so
// that it decides what the loader finds.
class ModelInstTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        // Model time comes from a context clock the test advances.
        CMdlArchiveTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so its failure has
        // to be checked here before anything else is set up.
        if (HasFatalFailure())
            return;
        {
            // The inner block ends the lock before the sink is added. The sink takes the same
            // non-recursive mutex, so a line logged on this thread while it is held would
            // deadlock.
            std::lock_guard<std::mutex> hold(s_miLogLock);
            s_miLogLines.clear();
        }
        LogRepeatClear();
        LogAddSink(MiTestLogSink);
        // With this on, a file object whose last instance has closed stays until a purge or a
        // flush. Several tests read such objects after closing their models, so they depend on it.
        ModelSetKeepUnused(true);
    }
    void TearDown() override
    {
        // Kept objects are flushed first, while the base fixture and its archive are still up. The
        // setting is then turned off so that it does not leak into other tests.
        ModelFlushUnused();
        ModelSetKeepUnused(false);
        LogRemoveSink(MiTestLogSink);
        CMdlArchiveTest::TearDown();
    }

    // Writes the bytes as one stream of an archive id. The assertion leaves only this helper when
    // the open fails; the calling test runs on.
    void Put(uint32_t id, unsigned stream, const MwBytes& bytes)
    {
        unsigned error;
        HFile file = FileOpenStream(m_archive, id, stream, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    // Reads a whole stream. A stream that cannot be opened gives an empty vector, which is how the
    // tests tell that a runtime stream was or was not written.
    MwBytes Get(uint32_t id, unsigned stream)
    {
        unsigned error;
        HFile file = FileOpenStream(m_archive, id, stream, FILE_OPEN_READ, &error);
        if (!file)
            return {};
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
        // The bytes are copied out before FileRelease gives the buffer back.
        MwBytes out(data, data + bytes);
        FileRelease(file, data);
        HandleClose(file);
        return out;
    }
    // A character with one action point, stored as stream 0 only.
    void StoreCharacter(uint32_t id)
    {
        // The getters test depends on these arguments: it expects a geo count of 2 from this
        // character.
        MwFile file = MwMakeCharacter(2, 3, 3);
        // An action point record is 24 bytes. Only the key at its start is filled in and the rest
        // stays zero.
        std::array<uint8_t, 24> point{};
        std::memcpy(point.data(), &MI_POINT_KEY, 4);
        file.m_skeleton.m_actionPoints.push_back(point);
        Put(id, MDL_STREAM_STORED, MwBuildFile(file));
    }
    // Turns an archive id into the name the loader takes. Callers pass c_str() of the returned
    // temporary directly, which is valid until the end of that full expression and no longer.
    static std::u16string Name(uint32_t id)
    {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        return name;
    }
    // Writes a runtime chunk file to a path and returns the path.
    std::u16string WriteRuntime(const char16_t* leaf, unsigned type,
                                const std::vector<std::pair<uint32_t, MwBytes>>& chunks)
    {
        // The model loads below use type 2. The test of refused chunks writes type 1 to get a file
        // that is turned away as a whole.
        HRiff riff = RiffCreate(type);
        for (const auto& chunk : chunks) {
            // The array belongs to the open chunk, so the payload is appended between begin and
            // end, and one chunk is ended before the next begins.
            TArray<uint8_t>* out = RiffChunkBeginWrite(riff, chunk.first);
            out->Append(chunk.second.data(), unsigned(chunk.second.size()));
            RiffChunkEndWrite(riff, chunk.first);
        }
        TArray<uint8_t> image;
        RiffSerialize(riff, &image);
        // The riff can go here because the image already holds the serialized bytes.
        HandleClose(riff);
        const std::u16string path = m_dir.Path(leaf);
        unsigned error = 0;
        HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
        // This has to be a non-fatal check: the fatal assertions of gtest return without a value
        // and do not compile in a function that returns a string.
        EXPECT_TRUE(file) << error;
        if (file) {
            FileWrite(file, image.Ptr(), image.Count());
            HandleClose(file);
        }
        return path;
    }
    // Counts the lines holding the given part. A line adds at most one however often the part
    // occurs in it, and lines from earlier steps of the same test are included.
    unsigned LogCount(const std::u16string& part)
    {
        std::lock_guard<std::mutex> hold(s_miLogLock);
        unsigned n = 0;
        for (const std::u16string& line : s_miLogLines)
            n += line.find(part) != std::u16string::npos;
        return n;
    }
};

// Follows one pair of file objects through its whole life: shared by two instances, kept at a
// count of zero, taken up again after 500, then purged after a further 1100, which is past the
// second.
TEST_F(ModelInstTest, InstancesShareFileObjectsAndUnusedOnesExpire)
{
    StoreCharacter(MI_MODEL_ID);
    const std::u16string name = Name(MI_MODEL_ID);
    HModel a = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    // The first load rebuilt the runtime stream from the stored form.
    EXPECT_FALSE(Get(MI_MODEL_ID, MDL_STREAM_RUNTIME).empty());
    HModel b = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(a));
    ASSERT_TRUE(ModelIsLoaded(b));
    // Finding a file object does not count as using it: with two instances open, the counts below
    // are still exactly 2.
    CModelFile* geom = MdlFindFile(MODEL_FILE_GEOMETRY, name.c_str());
    CModelFile* skel = MdlFindFile(MODEL_FILE_SKELETON, name.c_str());
    ASSERT_TRUE(geom && skel);
    EXPECT_EQ(geom->m_instanceCount, 2u);
    EXPECT_EQ(skel->m_instanceCount, 2u);
    EXPECT_EQ(ModelResolve(a, "a")->m_geom, ModelResolve(b, "b")->m_geom);
    EXPECT_TRUE(MdlIsFileLoaded(name.c_str()));
    HandleClose(a);
    HandleClose(b);
    // Reading geom after both closes is valid only because unused objects are kept; without that
    // setting the last close would have destroyed it.
    EXPECT_EQ(geom->m_instanceCount, 0u);

    // Within the second the objects come back without a load.
    TimeAdvance(500);
    // The purge runs at 500 of the 1000 on purpose, to show that it passes over objects whose wait
    // is not over.
    ModelObjectsPurgeExpired();
    HModel c = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    // The same pointer as before proves that the object was reused and not loaded a second time.
    EXPECT_EQ(MdlFindFile(MODEL_FILE_GEOMETRY, name.c_str()), geom);
    EXPECT_EQ(ModelResolve(c, "c")->m_skel, skel);
    HandleClose(c);

    // After it they are destroyed by the purge and loaded anew.
    TimeAdvance(1100);
    ModelObjectsPurgeExpired();
    // From here geom and skel point to destroyed objects, so the checks go by name only.
    EXPECT_FALSE(MdlIsFileLoaded(name.c_str()));
    EXPECT_FALSE(MdlFindFile(MODEL_FILE_SKELETON, name.c_str()));
    HModel d = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    EXPECT_TRUE(ModelIsLoaded(d));
    HandleClose(d);
}

TEST_F(ModelInstTest, LastInstanceWithoutKeepUnusedDestroysAtOnce)
{
    StoreCharacter(MI_MODEL_ID);
    const std::u16string name = Name(MI_MODEL_ID);
    // Overrides what SetUp chose. The last close then destroys both objects itself, with no purge
    // and no time passing.
    ModelSetKeepUnused(false);
    HModel a = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    EXPECT_TRUE(MdlIsFileLoaded(name.c_str()));
    HandleClose(a);
    EXPECT_FALSE(MdlIsFileLoaded(name.c_str()));
    EXPECT_FALSE(MdlFindFile(MODEL_FILE_SKELETON, name.c_str()));
}

TEST_F(ModelInstTest, LodDistanceOnlyForModelsThatMayUseImpostors)
{
    MwFile file = MwMakeCharacter(1, 2, 2);
    // The flag and the distance are set together here, while the plain character stored beside it
    // gets neither. That difference is what the two halves of the test compare.
    file.m_skeleton.m_extraFlags = 0x2;
    file.m_skeleton.m_impostorDistance = 5000.0f;
    Put(MI_MODEL_ID, MDL_STREAM_STORED, MwBuildFile(file));
    StoreCharacter(MI_MODEL_ID + 1);
    HModel a = ModelLoadDefault(Name(MI_MODEL_ID).c_str(), MI_ORIGIN);
    HModel b = ModelLoadDefault(Name(MI_MODEL_ID + 1).c_str(), MI_ORIGIN);
    CModel* ma = ModelResolve(a, "a");
    CModel* mb = ModelResolve(b, "b");
    // The distance is kept squared, so 5000 is held as 25,000,000 and the 100 set below as 10,000.
    EXPECT_EQ(ma->m_impostorDistanceSq, 5000.0f * 5000.0f);
    ModelSetLodDistance(a, 100.0f);
    EXPECT_EQ(ma->m_impostorDistanceSq, 10000.0f);
    // Zero does not mean a distance of zero; it brings back the distance from the model's file.
    ModelSetLodDistance(a, 0.0f);
    EXPECT_EQ(ma->m_impostorDistanceSq, 5000.0f * 5000.0f);
    // Puts the instance by hand into the state of drawing as an impostor with nothing pending, so
    // that both flag changes checked below must come from the next call.
    ma->m_flags = (ma->m_flags | MODEL_FLAG_IMPOSTOR) & ~MODEL_FLAG_DIRTY;
    // At an infinite distance the impostor can no longer apply, so the call drops it and marks the
    // instance dirty.
    ModelSetLodDistance(a, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(ma->m_flags & MODEL_FLAG_IMPOSTOR);
    EXPECT_TRUE(ma->m_flags & MODEL_FLAG_DIRTY);
    // A skeleton that may not use impostors keeps +infinity.
    ModelSetLodDistance(b, 100.0f);
    EXPECT_EQ(mb->m_impostorDistanceSq, std::numeric_limits<float>::infinity());
    HandleClose(a);
    HandleClose(b);
}

TEST_F(ModelInstTest, GettersReadTheSkeletonAndGeometry)
{
    StoreCharacter(MI_MODEL_ID);
    const std::u16string name = Name(MI_MODEL_ID);
    HModel a = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(a));
    EXPECT_FALSE(ModelIsPosed(a));
    // Both characters start as x, so the check of the second one proves that a terminator was
    // written. A size of 2 leaves room for one character of the name and the null.
    char16_t buffer[2] = {u'x', u'x'};
    ModelGetFileName(a, 2, buffer);
    EXPECT_EQ(buffer[0], name[0]);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(ModelGetSkeletonFactor(a), 1.0f);
    TArray<uint32_t> keys;
    ModelGetActionPointKeys(a, &keys);
    // The single key is the one from the record StoreCharacter added.
    ASSERT_EQ(keys.Count(), 1u);
    EXPECT_EQ(keys[0], MI_POINT_KEY);
    float radius = 0, low = 0, high = 0;
    ModelGetBoundingCylinder(a, 0, &radius, &low, &high);
    EXPECT_EQ(radius, 30.0f);
    EXPECT_EQ(low, 90.0f);
    EXPECT_EQ(LogCount(u"load failed"), 0u);
    EXPECT_EQ(ModelResolve(a, "a")->m_geom->m_geoCount, 2u);
    TArray<const char16_t*> files;
    ModelGetFilesForKey(a, 5, &files);
    ASSERT_EQ(files.Count(), 1u);
    // The list holds pointers to characters, so the text is compared through a string and not by
    // address.
    EXPECT_EQ(std::u16string(files[0]), u"step.wav");
    ModelGetFilesForKey(a, 6, &files);
    EXPECT_EQ(files.Count(), 1u);
    // Before a pose the keyed transforms are the model's own place.
    TArray<float> positions;
    // Three floats are the position of a single transform. The other output is not wanted here,
    // and null is passed for it.
    ModelGetKeyedTransforms(a, MI_POINT_KEY, &positions, nullptr);
    EXPECT_EQ(positions.Count(), 3u);
    float point[3];
    EXPECT_FALSE(ModelGetKeyedPoint(a, 2, point, &radius));
    const CModelSkel* skel = ModelResolve(a, "a")->m_skel;
    ASSERT_FALSE(skel->m_sequences.empty());
    // Sequences must be in ascending order of id after loading. Equal ids may stand side by side,
    // hence less-or-equal. The loop compares neighbours, so it starts at 1 and does nothing for a
    // single sequence.
    for (size_t i = 1; i < skel->m_sequences.size(); ++i)
        EXPECT_LE(skel->m_sequences[i - 1].m_id, skel->m_sequences[i].m_id);
    HandleClose(a);
}

TEST_F(ModelInstTest, LinksTakeAReferenceOnceAndOnlyOnAKnownKey)
{
    StoreCharacter(MI_MODEL_ID);
    StoreCharacter(MI_MODEL_ID + 1);
    const std::u16string name = Name(MI_MODEL_ID);
    const std::u16string childName = Name(MI_MODEL_ID + 1);
    HModel parent = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    HModel child = ModelLoadDefault(childName.c_str(), MI_ORIGIN);
    // Resolving a handle adds no reference: the count below is 1, for the child handle alone. The
    // raw pointers are good only while something else holds the models.
    CModel* c = ModelResolve(child, "child");
    CModel* p = ModelResolve(parent, "parent");

    // No action point has key 0x9999, so the link is refused and the child's count stays at 1.
    ModelLink(parent, 0x9999, child, 0);
    EXPECT_EQ(c->GetRefCount(), 1u);
    // A known key makes the link: the child goes from one reference to two and the parent's link
    // count to one.
    ModelLink(parent, MI_POINT_KEY, child, 0);
    EXPECT_EQ(c->GetRefCount(), 2u);
    EXPECT_EQ(p->m_linkCount, 1u);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_FOLLOW_ALPHA);
    // Linking the same pair at the same key again must not take a third reference, since a single
    // unlink has to be enough to undo it. The repeat is only logged.
    ModelLink(parent, MI_POINT_KEY, child, 0);
    EXPECT_EQ(c->GetRefCount(), 2u);
    EXPECT_EQ(LogCount(u"already linked"), 1u);

    // The child's target alpha follows the parent's.
    ModelSetTargetAlpha(parent, 100);
    EXPECT_EQ(c->m_targetAlpha, 100u);

    // An unlink has to name the key the child hangs on. With another key the link and its
    // reference stay.
    ModelUnlink(parent, 0x9999, child);
    EXPECT_EQ(c->GetRefCount(), 2u);
    ModelUnlink(parent, MI_POINT_KEY, child);
    EXPECT_EQ(c->GetRefCount(), 1u);
    EXPECT_EQ(p->m_linkCount, 0u);
    EXPECT_FALSE(c->m_flags & MODEL_FLAG_LINKED);

    // Closing a parent with a linked child drops the link's reference.
    ModelLink(parent, MI_POINT_KEY, child, 0);
    // The child's count drops from 2 to 1, which leaves the test's own handle, so c is still
    // valid. p is not used after this point.
    HandleClose(parent);
    EXPECT_EQ(c->GetRefCount(), 1u);
    HandleClose(child);
}

TEST_F(ModelInstTest, FullLinkOfAModelNotYetLoadedLinksNothing)
{
    StoreCharacter(MI_MODEL_ID);
    const std::u16string name = Name(MI_MODEL_ID);
    // Nothing is stored at this offset, so the child below exists as an instance but never becomes
    // loaded.
    const std::u16string missing = Name(MI_MODEL_ID + 7);
    HModel parent = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    HModel child = ModelLoadDefault(missing.c_str(), MI_ORIGIN);
    EXPECT_FALSE(ModelIsLoaded(child));
    // The last argument, 0x1, asks for the full link, where the other link tests pass 0. It is
    // turned down for a child that is not loaded, leaving the reference count and the link count
    // as they were.
    ModelLink(parent, MI_POINT_KEY, child, 0x1);
    EXPECT_EQ(ModelResolve(child, "child")->GetRefCount(), 1u);
    EXPECT_EQ(ModelResolve(parent, "parent")->m_linkCount, 0u);
    EXPECT_EQ(LogCount(u"cannot be linked"), 1u);
    HandleClose(child);
    HandleClose(parent);
}

TEST_F(ModelInstTest, RefusedRuntimeChunksLeaveEmptyObjectsWithTheirCodes)
{
    StoreCharacter(MI_MODEL_ID);
    // This load is only there to have the runtime stream written. Its chunks are then taken apart
    // and serve as the good originals that the cases damage.
    HModel loaded = ModelLoadDefault(Name(MI_MODEL_ID).c_str(), MI_ORIGIN);
    HandleClose(loaded);
    const auto runtime = MiReadChunks(Get(MI_MODEL_ID, MDL_STREAM_RUNTIME));
    MwBytes skeleton;
    for (const auto& chunk : runtime) {
        if (chunk.first == MDL_CHUNK_SKELETON)
            skeleton = chunk.second;
    }
    // Makes sure that every patched offset exists. The highest word written below starts at 72 and
    // ends at byte 76.
    ASSERT_GE(skeleton.size(), 88u);
    // Returns a copy of the good chunk with one 32-bit word replaced, so each case has a single
    // thing wrong and its code can be traced to that word.
    auto withWord = [&](unsigned offset, uint32_t value) {
        MwBytes copy = skeleton;
        std::memcpy(copy.data() + offset, &value, 4);
        return copy;
    };
    // Each code is expected exactly once in the log of the whole test, so no two of these cases
    // may share a code. The last case cuts off one byte and matches on its file name and the
    // opening bracket, which accepts whatever code the loader gives.
    struct
    {
        const char16_t* leaf;
        MwBytes chunk;
        const char16_t* log;
    } cases[] = {
        {u"v37.mdl", withWord(0, 37), u"(6)"},
        {u"noseq.mdl", withWord(24, 0), u"(8)"},
        {u"nogeo.mdl", withWord(44, 0), u"(12)"},
        {u"points.mdl", withWord(52, 0x10000000), u"(9)"},
        {u"short.mdl", MwBytes(skeleton.begin(), skeleton.begin() + 40), u"(3)"},
        {u"sounds.mdl", withWord(64, 0x10000000), u"(25)"},
        {u"texanim.mdl", withWord(72, 0x10000000), u"(13)"},
        {u"cut.mdl", MwBytes(skeleton.begin(), skeleton.end() - 1), u"cut.mdl' ("},
    };
    for (const auto& c : cases) {
        const std::u16string path = WriteRuntime(c.leaf, 2, {{MDL_CHUNK_SKELETON, c.chunk}});
        HModel model = ModelLoadDefault(path.c_str(), MI_ORIGIN);
        // This alone would prove little, as a good skeleton without geometry is not loaded either,
        // as seen further down. The log code and the empty sequence list are what show the
        // refusal.
        EXPECT_FALSE(ModelIsLoaded(model)) << std::string(path.begin(), path.end());
        EXPECT_EQ(LogCount(c.log), 1u) << std::string(path.begin(), path.end()) << MiTestLastLog();
        EXPECT_TRUE(ModelResolve(model, "m")->m_skel->m_sequences.empty());
        HandleClose(model);
    }

    // Geometry chunks refused keep an empty geometry.
    MwBytes geometry;
    for (const auto& chunk : runtime) {
        if (chunk.first == MDL_CHUNK_GEOMETRY)
            geometry = chunk.second;
    }
    // The highest offset patched below is 68, well inside the 84 bytes asked for.
    ASSERT_GE(geometry.size(), 84u);
    // These cases replace a single byte, unlike the whole words above, so the bytes next to it
    // keep their values.
    struct
    {
        const char16_t* leaf;
        unsigned offset;
        uint8_t value;
        const char16_t* log;
    } geometryCases[] = {
        {u"g37.mdl", 0, 37, u"(6)"},
        {u"glayered.mdl", 24, 255, u"(11)"},
        {u"glights.mdl", 48, 200, u"(20)"},
        {u"ggeosets.mdl", 68, 255, u"(14)"},
    };
    for (const auto& c : geometryCases) {
        MwBytes copy = geometry;
        // One byte of a fresh copy is changed. The intact skeleton is written along with it, so
        // only the geometry can be refused.
        copy[c.offset] = c.value;
        const std::u16string path =
            WriteRuntime(c.leaf, 2, {{MDL_CHUNK_SKELETON, skeleton}, {MDL_CHUNK_GEOMETRY, copy}});
        HModel model = ModelLoadDefault(path.c_str(), MI_ORIGIN);
        // The file name is part of the search here because some codes, such as (6), were already
        // logged by the skeleton cases and would be counted twice.
        EXPECT_EQ(LogCount(std::u16string(c.leaf) + u"' " + c.log), 1u)
            << std::string(path.begin(), path.end()) << MiTestLastLog();
        EXPECT_EQ(ModelResolve(model, "m")->m_geom->m_geoCount, 0u);
        HandleClose(model);
    }

    // A chunk file of another type is not a model.
    const std::u16string other = WriteRuntime(u"other.mdl", 1, {{MDL_CHUNK_SKELETON, skeleton}});
    HModel model = ModelLoadDefault(other.c_str(), MI_ORIGIN);
    EXPECT_FALSE(ModelIsLoaded(model));
    EXPECT_EQ(LogCount(u"invalid model file"), 1u);
    HandleClose(model);

    // The intact chunk from a path loads; a name differing in case finds
    // the same objects without opening anything.
    const std::u16string good = WriteRuntime(u"Good.mdl", 2, {{MDL_CHUNK_SKELETON, skeleton}});
    HModel first = ModelLoadDefault(good.c_str(), MI_ORIGIN);
    // Without geometry it draws as the placeholder and is not built.
    EXPECT_TRUE(ModelResolve(first, "first")->m_skel->IsValid());
    EXPECT_FALSE(ModelIsLoaded(first));
    std::u16string upper = good;
    // Raises only ASCII letters, for example 97 - 32 = 65 for the letter a. Everything else in the
    // path stays, so the two names differ in case alone.
    for (char16_t& ch : upper) {
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - 32);
    }
    HModel second = ModelLoadDefault(upper.c_str(), MI_ORIGIN);
    // Equal pointers show that both spellings led to one skeleton object.
    EXPECT_EQ(ModelResolve(first, "first")->m_skel, ModelResolve(second, "second")->m_skel);
    HandleClose(first);
    HandleClose(second);
}

// Uses plain TEST because the two functions work on their arguments alone and need neither the
// archive nor the log.
TEST(ModelInstMath, TimesAndOrientation)
{
    float times[3] = {0.123456f, 2.0f, -0.5f};
    // Converts in place from seconds to units of 1/100,000 second, leaving integers in the storage
    // of the floats. The fraction is cut off and not rounded: 0.123456 gives 12345.6 and is stored
    // as 12345.
    ModelTimesToUnits(times, 3);
    int32_t units[3];
    // The array now holds integer bits, so they are copied into real integers; reading them
    // through a cast pointer would break the aliasing rules.
    std::memcpy(units, times, sizeof(units));
    EXPECT_EQ(units[0], 12345);
    EXPECT_EQ(units[1], 200000);
    EXPECT_EQ(units[2], -50000);

    // The default forward and up give the identity rotation.
    const float position[3] = {1, 2, 3}, forward[3] = {0, 1, 0}, up[3] = {0, 0, -1};
    float rows[3][4];
    // Each row is three scaled rotation terms followed by one coordinate of the position. With the
    // identity rotation and scale 2, the first row is 2, 0, 0 and then x = 1.
    ModelBuildOrientationMatrix(position, forward, up, 2.0f, rows[0], rows[1], rows[2]);
    const float expect[3][4] = {{2, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 2, 3}};
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(rows[r][c] + 0.0f, expect[r][c]) << r << "," << c;
    }
}

} // namespace

namespace {

TEST_F(ModelInstTest, CollisionDataIsRebuiltWhenMissingAndRead)
{
    MwFile file = MwMakeCharacter(1, 2, 2);
    // Three distinct values per record make a swapped order visible: the second record has to
    // start with 4.
    file.m_collision.push_back({1, 2, 3});
    file.m_collision.push_back({4, 5, 6});
    // Two plane sets, the first of kind 0 with one plane and the second of kind 3 with two, make
    // three planes in all.
    file.m_planes.push_back({0, {{0, 0, 1, 5}}});
    file.m_planes.push_back({3, {{1, 0, 0, 1}, {0, 1, 0, 2}}});
    file.m_skeleton.m_classFlags = 0x40;
    Put(MI_MODEL_ID, MDL_STREAM_STORED, MwBuildFile(file));

    unsigned error = 0;
    // Only the stored stream exists and no model was loaded before, so opening the collision data
    // has to rebuild it first.
    HFile collision = MdlOpenCollisionData(Name(MI_MODEL_ID).c_str(), &error);
    ASSERT_TRUE(collision) << error;
    // Both start at 7, a value the file does not hold, so a flag that was never written would show
    // up. This matters most for the geometry flags, which must come back as 0.
    uint32_t skeletonFlags = 7, geometryFlags = 7;
    TArray<uint8_t> records, cylinders;
    ModelReadCollisionData(collision, &skeletonFlags, &geometryFlags, &records, &cylinders);
    EXPECT_EQ(skeletonFlags, 0x40u);
    EXPECT_EQ(geometryFlags, 0u);
    // Two records of 16 bytes each. Byte 16 is therefore the first of the second record, where the
    // 4 pushed above is found.
    ASSERT_EQ(records.Count(), 32u);
    EXPECT_EQ(records[16], 4);
    EXPECT_EQ(cylinders.Count(), 16u);
    TArray<uint32_t> kinds, counts;
    TArray<uint8_t> planes;
    ModelReadCollisionPlanes(collision, &kinds, &counts, &planes);
    ASSERT_EQ(kinds.Count(), 2u);
    // The kinds come back translated and not as stored: 0 reads as 12 and 3 reads as 4. The next
    // test shows 2 becoming 14.
    EXPECT_EQ(kinds[0], 12u);
    EXPECT_EQ(kinds[1], 4u);
    EXPECT_EQ(counts[1], 2u);
    // Three planes of four floats are 3 * 16 = 48 bytes, packed one set after the other. The
    // counts are needed to split them again.
    EXPECT_EQ(planes.Count(), 48u);
    HandleClose(collision);

    EXPECT_FALSE(MdlOpenCollisionData(Name(MI_MODEL_ID + 9).c_str(), &error));
    EXPECT_EQ(LogCount(u"could not be opened"), 1u);
}

TEST_F(ModelInstTest, PlaneSetsOfUnknownKindAreSkippedAndTruncatedOnesEndTheList)
{
    // Laid out by hand as a leading 1, the number of sets (3), and then for each set its kind, its
    // plane count and four words per plane.
    MwBytes chunk;
    // Appends the four bytes of the value in memory order, so the chunk has the byte order of the
    // machine the test runs on.
    auto put = [&](uint32_t v) { chunk.insert(chunk.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
    put(1);
    put(3);
    put(7); // unknown kind
    put(1);
    for (int i = 0; i < 4; ++i)
        put(0);
    // The one good set comes after the unknown one on purpose. It is read correctly only if the
    // reader steps over the planes of the skipped set as well as its header.
    put(2);
    put(1);
    for (int i = 0; i < 4; ++i)
        put(0);
    put(1);
    // Five planes would take 80 bytes and only the 4 of the next word follow, so the list has to
    // end here without this set being reported.
    put(5); // runs past the chunk
    put(0);
    const std::u16string path = WriteRuntime(u"planes.col", 2, {{MDL_CHUNK_PLANES, chunk}});
    unsigned error = 0;
    HFile collision = MdlOpenCollisionData(path.c_str(), &error);
    ASSERT_TRUE(collision) << error;
    TArray<uint32_t> kinds, counts;
    TArray<uint8_t> planes;
    ModelReadCollisionPlanes(collision, &kinds, &counts, &planes);
    // Of the three sets announced only kind 2 is left, read as 14, with one plane of 16 bytes.
    ASSERT_EQ(kinds.Count(), 1u);
    EXPECT_EQ(kinds[0], 14u);
    EXPECT_EQ(planes.Count(), 16u);
    EXPECT_EQ(LogCount(u"unknown kind"), 1u);
    HandleClose(collision);
}

} // namespace

namespace {

TEST_F(ModelInstTest, PreloadKeepsThirtyTwoMadeModelsMostRecentlyAskedFor)
{
    // Neither a loose path nor an id with nothing stored is preloaded, yet both calls return true.
    // The count, and not the result, tells whether something was taken in.
    EXPECT_TRUE(ModelPreload(m_dir.Path(u"some.mdl").c_str()));
    EXPECT_TRUE(ModelPreload(Name(MI_MODEL_ID + 100).c_str()));
    EXPECT_EQ(ModelPreloadGetCount(), 0u);

    StoreCharacter(MI_MODEL_ID);
    HModel first = ModelLoadDefault(Name(MI_MODEL_ID).c_str(), MI_ORIGIN);
    HandleClose(first);
    // The finished runtime image is copied straight into the other ids, so each of them can be
    // preloaded without first being rebuilt.
    const MwBytes runtime = Get(MI_MODEL_ID, MDL_STREAM_RUNTIME);
    ASSERT_FALSE(runtime.empty());
    std::vector<std::u16string> names;
    // 33 is one more than the limit. All of them are counted at first, because trimming is left to
    // ModelPreloadUpdate.
    for (uint32_t i = 0; i < 33; ++i) {
        Put(MI_MODEL_ID + 200 + i, MDL_STREAM_RUNTIME, runtime);
        names.push_back(Name(MI_MODEL_ID + 200 + i));
        EXPECT_TRUE(ModelPreload(names.back().c_str()));
    }
    EXPECT_EQ(ModelPreloadGetCount(), 33u);
    // Asking again makes the first the most recent: the second goes.
    EXPECT_TRUE(ModelPreload(names[0].c_str()));
    // With names[0] moved to the most recent end, names[1] is now the oldest, and it is the single
    // one dropped to get from 33 to 32.
    ModelPreloadUpdate();
    EXPECT_EQ(ModelPreloadGetCount(), 32u);
    EXPECT_EQ(MdlFindFile(MODEL_FILE_GEOMETRY, names[0].c_str())->m_instanceCount, 1u);
    // The dropped model can still be found and read: it lost its preload instance, but the object
    // is kept as unused until it expires or is flushed.
    EXPECT_EQ(MdlFindFile(MODEL_FILE_GEOMETRY, names[1].c_str())->m_instanceCount, 0u);
    EXPECT_EQ(MdlFindFile(MODEL_FILE_GEOMETRY, names[2].c_str())->m_instanceCount, 1u);
    // A flush also lets go of the preloaded instances. Otherwise their counts of 1 would keep the
    // file objects alive.
    ModelFlushUnused();
    EXPECT_EQ(ModelPreloadGetCount(), 0u);
    EXPECT_FALSE(MdlIsFileLoaded(names[0].c_str()));
}

} // namespace

namespace {

// There is no check on whether a damaged file loads, since either result is fine. The test passes
// when all 150 rounds get through loading, the getters and closing without a crash.
TEST_F(ModelInstTest, MutatedRuntimeFilesLoadOrFailCleanly)
{
    StoreCharacter(MI_MODEL_ID);
    HModel loaded = ModelLoadDefault(Name(MI_MODEL_ID).c_str(), MI_ORIGIN);
    HandleClose(loaded);
    const MwBytes runtime = Get(MI_MODEL_ID, MDL_STREAM_RUNTIME);
    ASSERT_FALSE(runtime.empty());
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(38);
    for (unsigned round = 0; round < 150; ++round) {
        MwBytes bytes = runtime;
        // One to eight bytes are overwritten. Two edits may hit the same place, or write the value
        // that was already there.
        const unsigned edits = 1 + random() % 8;
        for (unsigned e = 0; e < edits; ++e)
            bytes[random() % bytes.size()] = uint8_t(random());
        // Every fifth round also cuts the file to a random shorter length, which can be zero.
        if (round % 5 == 0)
            bytes.resize(random() % bytes.size());
        // Each round gets its own name, for example mbb.mdl for round 27 (27 % 26 = 1, 27 / 26 =
        // 1). With a repeated name the objects kept from an earlier round would be found and the
        // new bytes never read.
        const std::u16string path = m_dir.Path(u"m") +
                                    std::u16string(1, char16_t(u'a' + round % 26)) +
                                    std::u16string(1, char16_t(u'a' + round / 26)) + u".mdl";
        unsigned error = 0;
        HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file) << error;
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
        HModel model = ModelLoadDefault(path.c_str(), MI_ORIGIN);
        TArray<const char16_t*> files;
        // The getters run even when the load failed, so they also have to cope with empty objects.
        ModelGetFilesForKey(model, 5, &files);
        TArray<uint32_t> keys;
        ModelGetActionPointKeys(model, &keys);
        HandleClose(model);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Model textures and blit textures

namespace {

const uint32_t MI_TEX_MODEL_ID = 0x52101;
// Used only as the source of texture names in the character below; the tests themselves write no
// texture data under these ids.
const uint32_t MI_TEX_FILE_IDS[3] = {0x53001, 0x53002, 0x53003};

// A character whose one material draws a base texture (0), a blit texture
// with a secondary texture (1, secondary 2, blit id 1) and a texture index
// past the file's three names.
MwFile MiTexCharacter(bool archiveNames)
{
    // With archiveNames the three textures carry names made from ids. Without it all three are
    // called skin.tex, a path-like name that a model from the archive is not allowed to use.
    MwFile file = MwMakeCharacter(1, 2, 2);
    file.m_textures.clear();
    for (uint32_t id : MI_TEX_FILE_IDS) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        file.m_textures.push_back(archiveNames ? std::u16string(name) : u"skin.tex");
    }
    MwLayeredMaterial material;
    MwLayer base;
    base.m_texture = 0;
    MwLayer blit;
    blit.m_texture = 1;
    // The 1 is the blit id, which is the slot an instance can replace, and the 0x20 part selects
    // secondary texture 2.
    blit.m_blit = 1 | 0x20;
    blit.m_op = 13;
    MwLayer missing;
    // The file names only textures 0 to 2, so 127 cannot be resolved and has to fall back to the
    // built-in missing texture.
    missing.m_texture = 127;
    missing.m_op = 14;
    material.m_layers = {base, blit, missing};
    file.m_geometry.m_materialOption = 1;
    file.m_geometry.m_layeredMaterials.push_back(material);
    return file;
}

// The tests compare this data pointer because two handles over the same texture are themselves
// different values.
const CIGrTextureData* MiTexData(HGrTexture texture)
{
    return IGrTextureFromHandle(texture)->m_data;
}

} // namespace

TEST_F(ModelInstTest, TexturesAreSharedAndBlitTexturesPerInstance)
{
    Put(MI_TEX_MODEL_ID, MDL_STREAM_STORED, MwBuildFile(MiTexCharacter(true)));
    const std::u16string name = Name(MI_TEX_MODEL_ID);
    HModel a = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    HModel b = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(a)) << MiTestLastLog();
    CModel* ma = ModelResolve(a, "a");
    CModel* mb = ModelResolve(b, "b");
    CModelGeom* geom = ma->m_geom;
    ASSERT_EQ(geom->m_layers.size(), 3u) << MiTestLastLog();
    // The list has one place for each texture name in the file, whether or not that texture was
    // loaded, so layer indices can be used on it directly.
    ASSERT_EQ(geom->m_baseTextures.size(), 3u);
    EXPECT_TRUE(geom->m_baseTextures[0]);
    EXPECT_FALSE(geom->m_baseTextures[1]); // drawn through its blit slot only
    // The blit lists are indexed by blit id and not by texture index. It is slot 1 here because
    // the layer's blit id is 1.
    ASSERT_TRUE(geom->m_defaultBlits[1]);
    EXPECT_TRUE(geom->m_secondaryBlits[1]);
    EXPECT_FALSE(geom->m_defaultBlits[0]);

    // Each instance has its own handle over the file's modifiable texture.
    ASSERT_TRUE(ma->m_blitTextures[1] && mb->m_blitTextures[1]);
    EXPECT_NE(ma->m_blitTextures[1], mb->m_blitTextures[1]);
    // Different handles with the same data: the instances share one default texture until one of
    // them is given its own.
    EXPECT_EQ(MiTexData(ma->m_blitTextures[1]), MiTexData(geom->m_defaultBlits[1]));
    EXPECT_FALSE(ma->m_blitTextures[0]);

    // Layer textures: base, blit, and the missing-texture colour for 127.
    const MdlLayer* layers = geom->m_layers.data();
    EXPECT_EQ(MdlTexPickLayerTexture(geom, ma->m_blitTextures, layers[0].m_texture,
                                     layers[0].m_blit),
              geom->m_baseTextures[0]);
    EXPECT_EQ(MdlTexPickLayerTexture(geom, ma->m_blitTextures, layers[1].m_texture,
                                     layers[1].m_blit),
              ma->m_blitTextures[1]);
    EXPECT_EQ(MdlTexPickLayerTexture(geom, ma->m_blitTextures, layers[2].m_texture,
                                     layers[2].m_blit),
              MdlTexGetBuiltin(MDL_TEX_MISSING));

    HGrTexture own = nullptr, secondary = nullptr;
    // The two handles returned belong to the caller, which is why both are closed below.
    ModelGetTexture(a, 1, &own, &secondary);
    ASSERT_TRUE(own && secondary);
    EXPECT_EQ(MiTexData(own), MiTexData(ma->m_blitTextures[1]));
    EXPECT_EQ(MiTexData(secondary), MiTexData(geom->m_secondaryBlits[1]));
    HandleClose(own);
    HandleClose(secondary);
    // Slot 0 is not a blit slot of this model. Both outputs are overwritten with null, so the
    // handles just closed do not linger in them.
    ModelGetTexture(a, 0, &own, &secondary);
    EXPECT_FALSE(own);
    EXPECT_FALSE(secondary);

    // A texture of the caller replaces one slot; null restores the file's.
    HGrTexture mine = GrBuildColorTextureEx(0xff123456u, 0);
    ModelSetBlitTexture(a, 1, mine);
    EXPECT_EQ(MiTexData(ma->m_blitTextures[1]), MiTexData(mine));
    // The other instance keeps the file's texture, as the replacement touches only the slot of the
    // instance it was made on.
    EXPECT_EQ(MiTexData(mb->m_blitTextures[1]), MiTexData(geom->m_defaultBlits[1]));
    ModelSetBlitTexture(a, 1, nullptr);
    ASSERT_TRUE(ma->m_blitTextures[1]);
    EXPECT_EQ(MiTexData(ma->m_blitTextures[1]), MiTexData(geom->m_defaultBlits[1]));
    HandleClose(mine);
    HandleClose(a);
    HandleClose(b);
}

TEST_F(ModelInstTest, TexturesWithoutDefaultBlitsAndRefusedNames)
{
    // With flag 1 the caller's textures fill the blit slots and the file's
    // own blit textures are never loaded.
    Put(MI_TEX_MODEL_ID, MDL_STREAM_STORED, MwBuildFile(MiTexCharacter(true)));
    const std::u16string name = Name(MI_TEX_MODEL_ID);
    // Indexed by blit id and zeroed first, so slot 1 is the only one the caller supplies.
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    textures[1] = GrBuildColorTextureEx(0xff00ff00u, 0);
    HModel a = ModelLoad(name.c_str(), MI_ORIGIN, MODEL_FLAG_NO_DEFAULT_BLITS, textures);
    CModel* ma = ModelResolve(a, "a");
    ASSERT_TRUE(ModelIsLoaded(a)) << MiTestLastLog();
    EXPECT_FALSE(ma->m_geom->m_defaultBlits[1]);
    EXPECT_EQ(MiTexData(ma->m_blitTextures[1]), MiTexData(textures[1]));
    // The caller closes its own handle while the model is still open; the instance does not take
    // it over.
    HandleClose(textures[1]);
    HandleClose(a);

    // An archive model naming a texture by path gets the placeholder.
    const uint32_t pathNamed = MI_TEX_MODEL_ID + 1;
    Put(pathNamed, MDL_STREAM_STORED, MwBuildFile(MiTexCharacter(false)));
    HModel b = ModelLoadDefault(Name(pathNamed).c_str(), MI_ORIGIN);
    CModel* mb = ModelResolve(b, "b");
    // At least one, not exactly one, because all three textures of the file carry the refused
    // name.
    EXPECT_GE(LogCount(u"texture name refused"), 1u);
    ASSERT_TRUE(mb->m_geom->m_baseTextures.size() == 3 && mb->m_geom->m_baseTextures[0]);
    GrDims dims{};
    unsigned levels = 0, format = 0;
    GrTextureGetInfo(mb->m_geom->m_baseTextures[0], &dims, &levels, &format);
    // Three levels fit a placeholder 4 texels wide: 4, 2, 1.
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(dims.x, 4);
    HandleClose(b);
}

TEST_F(ModelInstTest, MaterialWithSixteenLayersIsRefused)
{
    MwFile file = MiTexCharacter(true);
    // Grows the list from 3 layers to 16 with default ones, which is one too many for a material.
    file.m_geometry.m_layeredMaterials[0].m_layers.resize(16);
    Put(MI_TEX_MODEL_ID + 2, MDL_STREAM_STORED, MwBuildFile(file));
    HModel a = ModelLoadDefault(Name(MI_TEX_MODEL_ID + 2).c_str(), MI_ORIGIN);
    EXPECT_GE(LogCount(u"(11)"), 1u) << MiTestLastLog();
    // The refusal covers the whole geometry: no layers remain, not even the valid ones.
    EXPECT_TRUE(ModelResolve(a, "a")->m_geom->m_layers.empty());
    HandleClose(a);
}

// ---------------------------------------------------------------------------
// Graphics materials from the file's materials

namespace {

// Gives the texture data a material uses at place i, or null when there is no collage, the index
// is past its list or the place is empty. A test can therefore also check that a texture is
// absent.
const CIGrTextureData* MiMtlTexture(HGrMaterial material, unsigned i)
{
    const CIGrCollage* collage = IGrMaterialFromHandle(material)->m_collage;
    if (!collage || i >= collage->m_textures.size() || !collage->m_textures[i])
        return nullptr;
    return collage->m_textures[i]->m_data;
}

} // namespace

TEST_F(ModelInstTest, LayeredMaterialsPickTexturesAndFollowTheLightingMode)
{
    MwFile file = MiTexCharacter(true);
    file.m_geometry.m_layeredMaterials[0].m_shader = 4;
    // 0x2 is an operation argument and needs a source, which 0x20 supplies. The test after this
    // one shows 0x2 alone being refused.
    file.m_geometry.m_layeredMaterials[0].m_layers[0].m_flags = 0x22;
    file.m_geometry.m_layeredMaterials[0].m_layers[1].m_op = 13;
    file.m_geometry.m_layeredMaterials[0].m_layers[2].m_op = 14;
    Put(MI_TEX_MODEL_ID, MDL_STREAM_STORED, MwBuildFile(file));
    HModel a = ModelLoadDefault(Name(MI_TEX_MODEL_ID).c_str(), MI_ORIGIN);
    CModel* ma = ModelResolve(a, "a");
    const CModelGeom* geom = ma->m_geom;
    ASSERT_EQ(geom->m_layeredMaterials.size(), 1u) << MiTestLastLog();
    const MdlLayeredMaterial& record = geom->m_layeredMaterials[0];

    // A material is built anew in each mode from the same record. Only flag 0x2000 may differ
    // between the two; the three textures must be the same.
    for (const bool mode : {false, true}) {
        ModelSetLightingMode(mode);
        HGrMaterial material = MdlTexCreateLayeredMaterial(geom, record, ma->m_blitTextures, 0x80);
        ASSERT_TRUE(material);
        const CIGrMaterial* m = IGrMaterialFromHandle(material);
        EXPECT_EQ((m->m_flags & 0x2000) != 0, mode);
        EXPECT_EQ(MiMtlTexture(material, 0), MiTexData(geom->m_baseTextures[0]));
        EXPECT_EQ(MiMtlTexture(material, 1), MiTexData(ma->m_blitTextures[1]));
        EXPECT_EQ(MiMtlTexture(material, 2), MiTexData(MdlTexGetBuiltin(MDL_TEX_MISSING)));
        HandleClose(material);
    }
    // The mode is global and not reset by TearDown, so it is put back here for the tests that
    // follow.
    ModelSetLightingMode(false);

    // The key 2 form of a material whose first operation is 0: white only.
    HGrMaterial extra = MdlTexCreateExtraLayerMaterial(geom, record, ma->m_blitTextures, 0);
    EXPECT_EQ(MiMtlTexture(extra, 0), MiTexData(MdlTexGetBuiltin(MDL_TEX_WHITE)));
    EXPECT_FALSE(MiMtlTexture(extra, 1));
    HandleClose(extra);

    // Different inputs can land on the same order: (11, 0) and (2, 7) both give 15, while lowering
    // the 7 to 3 gives 11.
    EXPECT_EQ(MdlTexSortOrder(11, 0), 15u);
    EXPECT_EQ(MdlTexSortOrder(2, 7), 15u);
    EXPECT_EQ(MdlTexSortOrder(2, 3), 11u);
    HandleClose(a);
}

TEST_F(ModelInstTest, MaterialsTheGraphicsLayerWouldRejectAreRefused)
{
    // Pixel program id 3, sort order 17, operation 16, an operation argument
    // without its source, both colour sources.
    const std::function<void(MwLayeredMaterial*)> damage[] = {
        [](MwLayeredMaterial* m) { m->m_pixelShader = 3; },
        [](MwLayeredMaterial* m) { m->m_shader = 17; },
        [](MwLayeredMaterial* m) { m->m_layers[1].m_op = 16; },
        [](MwLayeredMaterial* m) { m->m_layers[0].m_flags = 0x2; },
        [](MwLayeredMaterial* m) { m->m_layers[0].m_flags = 0x2a; },
    };
    // Every case gets an id of its own. Under a shared id the geometry kept from the previous case
    // would be found and the damaged file never loaded.
    uint32_t id = MI_TEX_MODEL_ID + 3;
    for (const auto& change : damage) {
        MwFile file = MiTexCharacter(true);
        change(&file.m_geometry.m_layeredMaterials[0]);
        Put(id, MDL_STREAM_STORED, MwBuildFile(file));
        // Earlier cases have logged the same code already, so the check is for exactly one line
        // more than before.
        const unsigned before = LogCount(u"(11)");
        HModel a = ModelLoadDefault(Name(id).c_str(), MI_ORIGIN);
        EXPECT_EQ(LogCount(u"(11)"), before + 1) << id << MiTestLastLog();
        EXPECT_TRUE(ModelResolve(a, "a")->m_geom->m_layeredMaterials.empty());
        HandleClose(a);
        ++id;
    }
}

// ---------------------------------------------------------------------------
// Material sets

TEST_F(ModelInstTest, MaterialSetsAreSharedCachedAndTrimmed)
{
    // Sets depend on the global lighting mode, so the test starts from a known one.
    ModelSetLightingMode(false);
    Put(MI_TEX_MODEL_ID, MDL_STREAM_STORED, MwBuildFile(MiTexCharacter(true)));
    const std::u16string name = Name(MI_TEX_MODEL_ID);
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    textures[1] = GrBuildColorTextureEx(0xff0000ffu, 0);
    // Both instances name the same file, flags and textures, and that is what lets them share one
    // set with two references.
    HModel a = ModelLoad(name.c_str(), MI_ORIGIN, 0, textures);
    HModel b = ModelLoad(name.c_str(), MI_ORIGIN, 0, textures);
    CModel* ma = ModelResolve(a, "a");
    CModel* mb = ModelResolve(b, "b");
    MdlMtlSet* set = ma->m_materialSet;
    ASSERT_TRUE(set);
    EXPECT_EQ(mb->m_materialSet, set);
    EXPECT_EQ(set->m_refCount, 2u);
    EXPECT_EQ(set->m_materials.size(), 1u);
    EXPECT_EQ(set->m_creationFlags, 0x2u);
    // The translucent set's result flag stays out of the instance.
    ASSERT_TRUE(ma->m_translucentSet && ma->m_translucentSet != set);
    EXPECT_FALSE(ma->m_flags & MODEL_FLAG_COLOR_CHANGED);

    // A snapshot pass builds a set of its own.
    ModelSetSnapshotPass(true);
    HModel c = ModelLoad(name.c_str(), MI_ORIGIN, 0, textures);
    ModelSetSnapshotPass(false);
    EXPECT_NE(ModelResolve(c, "c")->m_materialSet, set);
    EXPECT_EQ(ModelResolve(c, "c")->m_materialSet->m_creationFlags, 0u);
    HandleClose(c);

    // Released sets wait for ten seconds of model time; a new user revives
    // one without building materials.
    HandleClose(a);
    HandleClose(b);
    // Time is in units of 1/100,000 second, so 999,999 is one unit short of ten seconds. The
    // released sets are still there to be taken up again.
    MdlTexTrimMaterialSets(999999);
    HModel d = ModelLoad(name.c_str(), MI_ORIGIN, 0, textures);
    EXPECT_EQ(ModelResolve(d, "d")->m_materialSet, set);
    HandleClose(d);
    // Being used by d restarted the wait of this set. It survives although 1,999,998 units have
    // now gone by since its first release.
    MdlTexTrimMaterialSets(999999);
    // The geometry has no instance left and is found only because unused objects are kept. The
    // cast is valid as the kind asked for is geometry.
    CModelGeom* geom = static_cast<CModelGeom*>(MdlFindFile(MODEL_FILE_GEOMETRY, name.c_str()));
    ASSERT_TRUE(geom);
    const size_t cached = geom->m_materialSets.size();
    EXPECT_GE(cached, 2u);
    // One more unit brings the last release to 999,999 + 1 = 1,000,000, which shows that the limit
    // itself already counts as expired.
    MdlTexTrimMaterialSets(1);
    // The set released last went at exactly 1,000,000 units; the snapshot set
    // and the translucent sets of the earlier release went before it.
    EXPECT_TRUE(geom->m_materialSets.empty());

    // Setting the lighting mode it already has keeps the free list; a change
    // empties it.
    HModel e = ModelLoad(name.c_str(), MI_ORIGIN, 0, textures);
    HandleClose(e);
    // One closed instance leaves two sets behind, its own and the translucent one.
    EXPECT_EQ(geom->m_materialSets.size(), 2u);
    ModelSetLightingMode(false);
    EXPECT_EQ(geom->m_materialSets.size(), 2u);
    // Materials built for one mode are wrong in the other, so the waiting sets cannot be kept for
    // reuse.
    ModelSetLightingMode(true);
    EXPECT_TRUE(geom->m_materialSets.empty());
    ModelSetLightingMode(false);
    HandleClose(textures[1]);
}

// Sets are shared, so a texture change must not alter the set in place: b still draws with it. The
// instance moves to another set instead.
TEST_F(ModelInstTest, ChangingABlitTextureMovesTheInstanceToAnotherSet)
{
    Put(MI_TEX_MODEL_ID, MDL_STREAM_STORED, MwBuildFile(MiTexCharacter(true)));
    const std::u16string name = Name(MI_TEX_MODEL_ID);
    HModel a = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    HModel b = ModelLoadDefault(name.c_str(), MI_ORIGIN);
    CModel* ma = ModelResolve(a, "a");
    CModel* mb = ModelResolve(b, "b");
    ASSERT_TRUE(ma->m_materialSet);
    EXPECT_EQ(mb->m_materialSet, ma->m_materialSet);
    // Stays valid after the change below because b still holds this set.
    MdlMtlSet* before = ma->m_materialSet;
    HGrTexture mine = GrBuildColorTextureEx(0xff808080u, 0);
    ModelSetBlitTexture(a, 1, mine);
    ASSERT_TRUE(ma->m_materialSet);
    EXPECT_NE(ma->m_materialSet, before);
    // Layer 1 is the blit layer, so the new texture has to turn up at place 1 of the material.
    EXPECT_EQ(MiMtlTexture(ma->m_materialSet->m_materials[0], 1), MiTexData(mine));
    EXPECT_EQ(ma->m_translucentSet->m_creationFlags, 0x2u);
    HandleClose(mine);
    HandleClose(a);
    HandleClose(b);
}

// Below full alpha the instance draws with its translucent set, and with
// its own set again at 255; a tinted instance keeps its own set.
TEST_F(ModelInstTest, AlphaBelowFullDrawsWithTheTranslucentSet)
{
    Put(MI_TEX_MODEL_ID, MDL_STREAM_STORED, MwBuildFile(MiTexCharacter(true)));
    HModel a = ModelLoadDefault(Name(MI_TEX_MODEL_ID).c_str(), MI_ORIGIN);
    CModel* m = ModelResolve(a, "a");
    ASSERT_TRUE(m->m_materialSet && m->m_translucentSet);
    ASSERT_EQ(m->m_materialSet->m_materials.size(), 1u);
    ASSERT_EQ(m->m_translucentSet->m_materials.size(), 1u);
    const CIGrMaterial* opaque = IGrMaterialFromHandle(m->m_materialSet->m_materials[0]);
    const CIGrMaterial* translucent = IGrMaterialFromHandle(m->m_translucentSet->m_materials[0]);
    // If both sets held the same material, none of the steps below could tell which one is drawn.
    ASSERT_NE(opaque, translucent);
    // Reads the material from the graphics model at each call, so it shows what the last alpha
    // change really put there.
    auto drawn = [&] { return IGrModelFromHandle(m->m_grModel)->m_submodel[0].material; };
    ASSERT_EQ(drawn(), opaque);

    // The order matters. Going from 0 to 255 and from 254 to 255 checks the way back, and 254 is
    // the highest alpha that is still translucent. The tinted step comes last because the flag
    // stays set once it is on.
    const struct
    {
        uint32_t alpha;
        bool tint;
        const CIGrMaterial* expected;
    } steps[] = {
        {128, false, translucent}, {0, false, translucent}, {255, false, opaque},
        {254, false, translucent}, {255, false, opaque},    {100, true, opaque},
    };
    for (const auto& step : steps) {
        if (step.tint)
            m->m_flags |= MODEL_FLAG_TINT;
        ModelSetAlphaInternal(m, step.alpha, false);
        EXPECT_EQ(drawn(), step.expected) << step.alpha;
    }
    // Takes off the flag the last step set by hand, before the instance is closed.
    m->m_flags &= ~MODEL_FLAG_TINT;
    HandleClose(a);
}

TEST_F(ModelInstTest, CollisionGeosetUnderAPointInWorldSpace)
{
    // Collision layer 1: a 200 x 200 square at z = -50 (two triangles
    // facing up, -z) about the model's origin.
    MwFile file = MwMakeCharacter(1, 3, 3);
    // The triangles 0, 2, 1 and 2, 3, 1 share the diagonal from (100, -100) to (-100, 100). The
    // first covers the side where x + y is below zero, the second the other side.
    file.m_geometry.m_collisionLayers.push_back(
        {{0, 2, 1, 2, 3, 1}, {-100, -100, -50, 100, -100, -50, -100, 100, -50, 100, 100, -50}});
    Put(MI_MODEL_ID, MDL_STREAM_STORED, MwBuildFile(file));
    // Away from the origin, so that results in model space and in world space cannot be mistaken
    // for each other. The square spans x from 900 to 1100 in the world.
    const float position[3] = {1000, 0, 0};
    HModel model = ModelLoadDefault(Name(MI_MODEL_ID).c_str(), position);
    ASSERT_TRUE(ModelIsLoaded(model));
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0;
    bool changed = false;
    // Over the square's first triangle (the lower left half) only.
    const float point[3] = {1000 - 80, -80, 0};
    ModelGetCollisionGeoset(model, point, 1, 5, &geoset, &checksum, &changed);
    ASSERT_TRUE(changed);
    ASSERT_TRUE(geoset);
    EXPECT_NE(checksum, 0u);
    const CIGrGeosetData* data = IGrGeosetFromHandle(geoset)->m_data;
    ASSERT_EQ(data->m_vertexCount, 3u);
    const float* v = reinterpret_cast<const float*>(data->m_vertex.Ptr());
    // Vertices are packed as three floats each. The x range proves that the model's position was
    // applied, while z stays at -50 because the model is not raised.
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_GE(v[3 * i], 900.0f);
        EXPECT_LE(v[3 * i], 1100.0f);
        EXPECT_EQ(v[3 * i + 2], -50.0f);
    }

    // The same triangles again: the geoset stays.
    const HGrGeoset before = geoset;
    ModelGetCollisionGeoset(model, point, 1, 5, &geoset, &checksum, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(geoset, before);

    // Over both triangles: a new geoset of six vertices.
    const float middle[3] = {1000, 0, 0};
    ModelGetCollisionGeoset(model, middle, 1, 30, &geoset, &checksum, &changed);
    EXPECT_TRUE(changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(IGrGeosetFromHandle(geoset)->m_data->m_vertexCount, 6u);

    // Away from the layer: none, and that counts as a change every time.
    const float away[3] = {0, 0, 0};
    ModelGetCollisionGeoset(model, away, 1, 5, &geoset, &checksum, &changed);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(geoset);
    EXPECT_EQ(checksum, 0u);
    // Called again with nothing to compare against: the geoset is already null and the checksum 0,
    // and the result is still reported as changed.
    ModelGetCollisionGeoset(model, away, 1, 5, &geoset, &checksum, &changed);
    EXPECT_TRUE(changed);

    // A layer the model lacks (a map's data names it) gives nothing too.
    ModelGetCollisionGeoset(model, point, 2, 5, &geoset, &checksum, &changed);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(geoset);
    // Layer 0 is not a valid request and ends the process, unlike a layer that is merely absent.
    // The call runs in a child process, and the text it dies with has to contain the word layer.
    EXPECT_DEATH(ModelGetCollisionGeoset(model, away, 0, 5, &geoset, &checksum, &changed), "layer");
    HandleClose(model);
}

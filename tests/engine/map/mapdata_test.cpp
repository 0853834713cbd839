// The map file pipeline: tagged records, progress, loading from an archive,
// failures and their clean-up, dependency lists and conversion.
#include "tests/engine/map/maptest.h"

#include "base/rtl/riff.h"
#include "engine/map/collision/collision.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/locations/locations.h"
#include "engine/map/mapbloat.h"
#include "engine/map/mapsmall.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/sound/mapsound.h"
#include "engine/model/model.h"
#include "tools/mapfile/mapenv.h"
#include "tools/mapfile/mapshore.h"

#include <thread>

namespace {

// The tests use this id as the archive key and, through Name, as the file name. Log messages print
// it padded to six hex digits, which is why the expected texts read 0x012345.
const uint32_t DATA_MAP_ID = 0x12345;

// Owns one loaded map and destroys it when the scope ends, which also covers an ASSERT that
// returns from the test early. A test that destroys the map itself must set the pointer back to
// null, or the destructor would destroy it a second time.
struct LoadedMap
{
    CMap* map = nullptr;
    ~LoadedMap()
    {
        if (map)
            MapDataDestroy(map);
    }
};

// Loads a serialized file from memory as a client map. The result is null on failure; otherwise
// the caller owns it and must hand it to MapDataDestroy, usually by way of LoadedMap.
CMap* LoadBytes(const MapBytes& bytes, const std::u16string& name, Progress* progress = nullptr)
{
    return MapDataLoad(MAP_TYPE_CLIENT, name.c_str(), 0, unsigned(bytes.size()), bytes.data(),
                       progress);
}

class MapDataTest : public MapTest
{
  protected:
    // Builds a 6144 by 6144 sample. The name goes in because the identity words are keyed with it,
    // so a test has to load the bytes under the same name to get the plain words back.
    CMapFile Sample(unsigned stage = MAP_STAGE_BLOAT, unsigned detail = 3)
    {
        return MapFileSample(stage, 6144, 6144, detail, Name(DATA_MAP_ID));
    }
};

} // namespace

// Writes a record with tag 7 and a two-byte payload, then an end tag, and reads both back in each
// stage. The stripped form carries no lengths, so the length checks and the skip run only for the
// raw and bloated forms.
TEST(MapTag, RecordsRoundTripInEachStage)
{
    for (unsigned stage : {MAP_STAGE_RAW, MAP_STAGE_STRIP, MAP_STAGE_BLOAT}) {
        TArray<uint8_t> buffer;
        unsigned lengthPos = 0;
        MsChunkWriteTag(stage, 7, 0, &lengthPos, &buffer);
        MsPutU16(&buffer, 0xBEEF);
        // The tag was written with a length of 0, because the payload size is not known until the
        // payload is in the buffer. lengthPos remembers which field to fill in afterwards.
        if (stage != MAP_STAGE_STRIP)
            MsChunkPatchLength(stage, lengthPos, &buffer);
        MsChunkWriteTag(stage, MS_TAG_END, 0, nullptr, &buffer);
        // Stripped: one byte for each of the two tags plus the two payload bytes gives 4. In the
        // other stages the two tags take five bytes each with their lengths, so 5 + 2 + 5 gives
        // 12.
        EXPECT_EQ(buffer.Count(), stage == MAP_STAGE_STRIP ? 4u : 12u);

        const uint8_t* cursor = buffer.Ptr();
        const uint8_t* end = buffer.Term();
        uint32_t bytes = 0;
        EXPECT_FALSE(MsChunkReadTag(stage, &cursor, end, 8, nullptr));
        EXPECT_EQ(cursor, buffer.Ptr()); // a wrong tag leaves the cursor
        // A successful read moves the cursor to the payload, which the next check relies on.
        // Stripped records have no length to report, hence the null pointer there.
        ASSERT_TRUE(
            MsChunkReadTag(stage, &cursor, end, 7, stage == MAP_STAGE_STRIP ? nullptr : &bytes));
        EXPECT_EQ(MsGetU16(cursor), 0xBEEF);
        if (stage != MAP_STAGE_STRIP) {
            EXPECT_EQ(bytes, 2u);
            // A payload that runs past the end does not fit.
            const uint8_t* again = buffer.Ptr();
            // The first record needs 5 + 2 = 7 bytes, so an end placed after 6 cuts off the last
            // payload byte.
            EXPECT_FALSE(MsChunkReadTag(stage, &again, buffer.Ptr() + 6, 7, &bytes));
            again = buffer.Ptr();
            // Skipping uses the stored length to step over the tag and its payload, and so lands
            // exactly on the end tag, whose own read then finishes at the end of the buffer.
            ASSERT_TRUE(MsChunkSkipRecord(stage, &again, end));
            unsigned tag;
            ASSERT_TRUE(MsChunkReadAnyTag(stage, &again, end, &tag, &bytes));
            EXPECT_EQ(tag, MS_TAG_END);
            EXPECT_EQ(again, end);
        }
    }
}

// Each pushed task covers a fraction of its parent's range, starting where the parent has got to,
// and popping it reports that range as finished. The two nested halves cover 0 to 0.25, so half of
// the inner one is 0.125; the pops then give 0.25 and 0.5. The last task takes the remaining half
// and its pop reaches 1.0.
TEST(MapProgress, NestedTasksReportTheirShare)
{
    std::vector<float> seen;
    Progress progress;
    // The lambda captures nothing and gets the vector through the user pointer instead, so the
    // vector must outlive every report.
    progress.Init(
        [](unsigned, void* user, float f) { static_cast<std::vector<float>*>(user)->push_back(f); },
        &seen);
    progress.PushTask(0.5f);
    progress.PushTask(0.5f);
    progress.SetTaskProgress(0.5f);
    progress.PopTask();
    progress.PopTask();
    progress.PushTask(0.5f);
    progress.PopTask();
    EXPECT_EQ(seen, (std::vector<float>{0.125f, 0.25f, 0.5f, 1.0f}));
}

// Follows one sample through the archive and the loader, then checks a few fields of each kind, so
// that a change in the layout of any of these chunks shows up as a wrong value here.
TEST_F(MapDataTest, LoadsTheSampleMapFromTheArchive)
{
    Put(DATA_MAP_ID, 1, Sample().Serialize());
    MapBytes bytes = Get(DATA_MAP_ID, 1);
    std::vector<float> seen;
    Progress progress;
    progress.Init(
        [](unsigned, void* user, float f) { static_cast<std::vector<float>*>(user)->push_back(f); },
        &seen);
    LoadedMap loaded;
    loaded.map = LoadBytes(bytes, Name(DATA_MAP_ID), &progress);
    ASSERT_TRUE(loaded.map);
    CMap* map = loaded.map;

    // The load reports 19 equal steps, from 1/19 up to 1. A change in the number of steps the
    // loader takes has to be matched here and in the loop below.
    ASSERT_EQ(seen.size(), 19u);
    for (unsigned k = 1; k <= 19; ++k)
        EXPECT_NEAR(seen[k - 1], float(k) / 19, 1e-5f);

    // The map is centred on the origin, so a side of 6144 runs from -3072 to 3072.
    EXPECT_EQ(map->params.x0, -3072);
    EXPECT_EQ(map->params.y1, 3072);
    // The detail level sits in the top byte of the flags: level 3 becomes 3 << 24, combined with
    // the detail flag.
    EXPECT_EQ(map->params.flags, 3u << 24 | MAP_PARAMS_FLAG_DETAIL);
    EXPECT_EQ(map->params.identity[0], 0x11111111u); // the file-name key undone
    EXPECT_EQ(map->params.identity[3], 0x44444444u);
    // The texture detail is global state that a load sets, not a field of the map, so the tests
    // that load maps can see each other's value unless the map is destroyed.
    EXPECT_EQ(ModelGetTextureDetail(), 1u);

    EXPECT_EQ(map->mission.eye[2], -3000);
    ASSERT_EQ(map->mission.start[0].Count(), 2u);
    EXPECT_EQ(map->mission.start[0][1].x, -30);
    EXPECT_NEAR(map->mission.start[0][0].angle, 3.14159265f, 1e-5f);
    EXPECT_EQ(map->mission.start[0][1].value, 8u);
    EXPECT_EQ(map->mission.start[1].Count(), 1u);
    EXPECT_EQ(map->mission.start[2].Count(), 0u); // the payload ends after list 1

    ASSERT_TRUE(map->light);
    ASSERT_EQ(map->light->lights.Count(), 1u);
    EXPECT_EQ(map->light->lights[0].pos[2], -3);
    EXPECT_EQ(map->light->lights[0].rangeEnd, 900);
    EXPECT_FLOAT_EQ(map->light->lights[0].intensity, 0.0f); // 128 x 0.234375 - 30

    ASSERT_TRUE(map->collision); // a loaded map keeps no outlines
    EXPECT_EQ(map->collision->outlines.Count(), 0u);
    ASSERT_TRUE(map->locations);
    ASSERT_EQ(map->locations->lists[0].Count(), 2u);
    EXPECT_EQ(map->locations->lists[0][0].value, 0.5f);
    EXPECT_EQ(map->locations->lists[1][0].angle, 1.5f);

    ASSERT_TRUE(map->cubeMap);
    EXPECT_EQ(map->cubeMap->samples.Count(), 1u);
    EXPECT_EQ(LogCount(u"Failed to load cubeMap"), 0u); // the tool's cube decodes
    ASSERT_TRUE(map->occluders);
    EXPECT_EQ(map->occluders->occluders.Count(), 1u);
    ASSERT_TRUE(map->sound);
    ASSERT_EQ(map->sound->emitters.Count(), 1u);
    // Emitters refer to their sound by an index into the shared name table, and so does the
    // default solo entry.
    EXPECT_EQ(map->sound->names[size_t(map->sound->emitters[0].mix)], u"river.wav");
    EXPECT_EQ(map->sound->names[size_t(map->sound->defaultSolo)], u"town.wav");

    // Destroying resets the texture detail.
    MapDataDestroy(map);
    // The map is already gone, so the owner must not destroy it again when the test ends.
    loaded.map = nullptr;
    EXPECT_EQ(ModelGetTextureDetail(), 0u);
}

TEST_F(MapDataTest, AcceptsRiffTypesOneAndThreeOnly)
{
    MapBytes bytes = Sample().Serialize();
    for (uint8_t type : {1, 3}) {
        // Byte 4 of the serialized file holds the riff type. Patching it in place leaves the rest
        // of the file unchanged, so the type alone decides whether the load succeeds.
        bytes[4] = type;
        LoadedMap loaded;
        loaded.map = LoadBytes(bytes, Name(DATA_MAP_ID));
        EXPECT_TRUE(loaded.map) << int(type);
    }
    bytes[4] = 2;
    EXPECT_FALSE(LoadBytes(bytes, Name(DATA_MAP_ID)));
    EXPECT_EQ(LogCount(u"Map '0x012345' is not a valid riff type"), 1u);
}

// Each case spoils one chunk of an otherwise good file and expects a null map and a single log
// line naming that chunk. The cases have different messages, so the count for one is not raised by
// another.
TEST_F(MapDataTest, MissingAndCorruptChunksFailWithOneMessage)
{
    struct Case
    {
        unsigned kind;
        // True puts in a three-byte payload that the kind cannot parse; false removes the chunk
        // altogether.
        bool corrupt;
        const char16_t* message;
    };
    const Case cases[] = {
        {MAP_KIND_HEADER, false, u"Map '0x012345' missing chunk 'Header Bloated Data'"},
        {MAP_KIND_HEADER, true, u"Map '0x012345' corrupt chunk 'Header Bloated Data'"},
        {MAP_KIND_PARAMS, true, u"Map '0x012345' corrupt chunk 'Map Parameters Bloated Data'"},
        {MAP_KIND_LIGHT, true, u"Map '0x012345' corrupt chunk 'Light Bloated Data'"},
        {MAP_KIND_LOCATIONS, true, u"Map '0x012345' corrupt chunk 'Locations Bloated Data'"},
        {MAP_KIND_MISSION, true, u"Map '0x012345' corrupt chunk 'Mission Bloated Data'"},
    };
    for (const Case& c : cases) {
        // A sample of detail level 0 would set the texture detail to 0 if it loaded. Setting it to
        // 1 beforehand makes any change by the failing load visible; the default level 3 would set
        // 1 as well and hide it.
        CMapFile file = Sample(MAP_STAGE_BLOAT, 0);
        if (c.corrupt)
            file.Add(c.kind, MAP_CHUNK_DATA, MAP_STAGE_BLOAT, {1, 2, 3});
        else
            file.Remove(c.kind, MAP_CHUNK_DATA, MAP_STAGE_BLOAT);
        ModelSetTextureDetail(1);
        EXPECT_FALSE(LoadBytes(file.Serialize(), Name(DATA_MAP_ID)));
        // The failure text narrows the first 40 characters of the message to plain chars, so a
        // message added to the table must be at least that long.
        EXPECT_EQ(LogCount(c.message), 1u) << std::string(c.message, c.message + 40);
        // A failed load leaves the texture detail as it was; the kinds built
        // before the failing one are destroyed (the sanitizer sees leaks).
        EXPECT_EQ(ModelGetTextureDetail(), 1u);
    }
}

TEST_F(MapDataTest, KindsWithoutChunksAreCreated)
{
    CMapFile file = Sample();
    for (unsigned kind : {MAP_KIND_MISSION, MAP_KIND_LIGHT, MAP_KIND_COLLISION, MAP_KIND_LOCATIONS})
        file.Remove(kind, MAP_CHUNK_DATA, MAP_STAGE_BLOAT);
    LoadedMap loaded;
    loaded.map = LoadBytes(file.Serialize(), Name(DATA_MAP_ID));
    ASSERT_TRUE(loaded.map);
    // The sample's third start list is empty and its eye height is -3000, so one entry here and
    // -7000 below can only come from the created defaults.
    EXPECT_EQ(loaded.map->mission.start[2].Count(), 1u);
    EXPECT_EQ(loaded.map->mission.eye[2], -7000);
    EXPECT_EQ(loaded.map->mission.target[1], 1);
    ASSERT_TRUE(loaded.map->light && loaded.map->locations && loaded.map->collision);
    EXPECT_EQ(loaded.map->locations->lists[0].Count(), 0u);
}

TEST_F(MapDataTest, DependencyListsReachTheLoad)
{
    // A list without Data still calls the kind's load (with no payload): the
    // locations load rejects that, where without the list it would create.
    CMapFile file = Sample();
    file.Remove(MAP_KIND_LOCATIONS, MAP_CHUNK_DATA, MAP_STAGE_BLOAT);
    file.Add(MAP_KIND_LOCATIONS, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT, MapFileDepsPayload({}));
    EXPECT_FALSE(LoadBytes(file.Serialize(), Name(DATA_MAP_ID)));
    EXPECT_EQ(LogCount(u"corrupt chunk 'Locations Bloated Data'"), 1u);

    // Lists of valid names (and an empty one) load.
    file = Sample();
    // The limit is tested from both sides: a name of 259 characters loads, and one of 260, used
    // further down, does not.
    file.Add(MAP_KIND_WATER, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT,
             MapFileDepsPayload({u"a", std::u16string(259, u'x')}));
    file.Add(MAP_KIND_SHORE, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT, MapFileDepsPayload({}));
    LoadedMap loaded;
    loaded.map = LoadBytes(file.Serialize(), Name(DATA_MAP_ID));
    EXPECT_TRUE(loaded.map);

    // A name of 260 characters fails the chunk.
    file.Add(MAP_KIND_WATER, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_BLOAT,
             MapFileDepsPayload({u"a", std::u16string(260, u'x')}));
    EXPECT_FALSE(LoadBytes(file.Serialize(), Name(DATA_MAP_ID)));
    EXPECT_EQ(LogCount(u"corrupt chunk 'Water Bloated Dependencies'"), 1u);
    EXPECT_EQ(LogCount(u"MapPath: Invalid filename"), 1u);
}

TEST_F(MapDataTest, DependencyListsRoundTrip)
{
    TArray<uint8_t> buffer;
    // The literal adds a zero of its own after the last one written, so the list ends with an
    // empty name. That closing zero is not part of what is read back: "one" and "two" with their
    // terminators make 8 characters.
    const char16_t list[] = u"one\0two\0";
    MapPathWrite(list, &buffer);
    TArray<char16_t> names;
    ASSERT_TRUE(MapPathRead(buffer.Count(), buffer.Ptr(), &names));
    // The length of 8 has to be given, since a string built from the literal alone would stop at
    // the first zero.
    EXPECT_EQ(std::u16string(names.Ptr(), names.Count()), std::u16string(u"one\0two\0", 8));
    // Bad size, signature and version; the list is left as it was.
    EXPECT_FALSE(MapPathRead(4, buffer.Ptr(), &names));
    // Byte 4 is the version, after the four signature bytes, which makes a header of 5 bytes. The
    // size of 4 tried above is therefore too short to hold even the header.
    buffer[4] = 2;
    EXPECT_FALSE(MapPathRead(buffer.Count(), buffer.Ptr(), &names));
    buffer[0] ^= 1;
    EXPECT_FALSE(MapPathRead(buffer.Count(), buffer.Ptr(), &names));
    EXPECT_EQ(names.Count(), 8u);
}

// Converts a stripped sample to the bloated form, checks the chunk sizes in a dump, then loads the
// result to see that the packed numbers were expanded correctly.
TEST_F(MapDataTest, ConvertsAStrippedMapAndLoadsIt)
{
    MapBytes stripped = Sample(MAP_STAGE_STRIP).Serialize();
    TArray<uint8_t> out;
    ASSERT_TRUE(MapDataConvert(Name(DATA_MAP_ID).c_str(), unsigned(stripped.size()), stripped.data(),
                               MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out, nullptr, nullptr));
    MapBytes bloated(out.Ptr(), out.Term());
    std::string dump;
    ASSERT_TRUE(MapFileDump(bloated, &dump));
    // Two lists: 2 + 1 entries of 16 bytes instead of 11.
    EXPECT_NE(dump.find("Locations Bloated Data: 75 bytes"), std::string::npos) << dump;
    // No stripped chunk may remain in the output, whether converted or copied.
    EXPECT_EQ(dump.find("Stripped"), std::string::npos);

    LoadedMap loaded;
    loaded.map = LoadBytes(bloated, Name(DATA_MAP_ID));
    ASSERT_TRUE(loaded.map);
    const MapLocation& first = loaded.map->locations->lists[0][0];
    EXPECT_EQ(first.x, 1.5f);
    // The stripped form packs the value and the angle as small integers, and the conversion
    // multiplies each by a fixed scale. A stored 32768 comes out near 32767.5, and a stored angle
    // of 4 near 0.098.
    EXPECT_FLOAT_EQ(first.value, 32768 * 0.99998474f);
    EXPECT_FLOAT_EQ(first.angle, 4 * 0.024543693f);
    EXPECT_FLOAT_EQ(loaded.map->locations->lists[0][1].value, 65535 * 0.99998474f);
    EXPECT_EQ(loaded.map->mission.start[0].Count(), 2u);
}

TEST_F(MapDataTest, ConversionKeepsOrDropsDependencyLists)
{
    CMapFile file = Sample(MAP_STAGE_STRIP);
    file.Add(MAP_KIND_LIGHT, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP, MapFileDepsPayload({u"l"}));
    MapBytes stripped = file.Serialize();
    // Stands in for the caller's renaming of dependencies: it writes the new name into the scratch
    // buffer, with its terminator, and returns that buffer. Every name becomes "r".
    auto rename = [](const char16_t*, unsigned, char16_t* scratch, void*) -> const char16_t* {
        scratch[0] = u'r', scratch[1] = 0;
        return scratch;
    };
    TArray<uint8_t> out;
    ASSERT_TRUE(MapDataConvert(Name(DATA_MAP_ID).c_str(), unsigned(stripped.size()), stripped.data(),
                               MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out, rename, nullptr));
    std::string dump;
    ASSERT_TRUE(MapFileDump(MapBytes(out.Ptr(), out.Term()), &dump));
    // Nine bytes are the 5-byte header plus "r" and its terminator at two bytes each, which shows
    // that the renamed entry was written and not the original "l".
    EXPECT_NE(dump.find("Light Bloated Dependencies: 9 bytes\n  needs r\n"), std::string::npos)
        << dump;

    // A conversion whose chunk is corrupt fails and writes nothing.
    file.Add(MAP_KIND_LOCATIONS, MAP_CHUNK_DATA, MAP_STAGE_STRIP, {9, 9, 9});
    stripped = file.Serialize();
    // The successful conversion above left its output here. Emptying the array first is what lets
    // the count of 0 below prove that the failed one wrote nothing.
    out.SetCount(0);
    EXPECT_FALSE(MapDataConvert(Name(DATA_MAP_ID).c_str(), unsigned(stripped.size()), stripped.data(),
                                MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out, nullptr, nullptr));
    EXPECT_EQ(out.Count(), 0u);
    EXPECT_EQ(LogCount(u"Map '0x012345' corrupt chunk 'Locations Stripped Data'"), 1u);
}

TEST_F(MapDataTest, BloatFileStoresTheBloatedStreamAndChangesNoSetting)
{
    // Level 0 is chosen because loading it sets the texture detail to 0, which differs from the 1
    // set next. If the conversion applied the map's settings, the check after it would see the
    // change.
    MapBytes stripped = MapFileSample(MAP_STAGE_STRIP, 6144, 6144, 0, Name(DATA_MAP_ID)).Serialize();
    ModelSetTextureDetail(1);
    ASSERT_EQ(MapBloatFile(DATA_MAP_ID, uint32_t(stripped.size()), stripped.data(), 0, 0, 0), 1u);
    EXPECT_EQ(ModelGetTextureDetail(), 1u); // a download never touches the running map's state
    LoadedMap loaded;
    loaded.map = LoadBytes(Get(DATA_MAP_ID, 1), Name(DATA_MAP_ID));
    ASSERT_TRUE(loaded.map);
    EXPECT_EQ(loaded.map->params.flags >> 24, 1u); // detail level 0 loads as 1
    EXPECT_EQ(ModelGetTextureDetail(), 0u);

    // MapBloatFile returns 1 when the map was converted and stored, and 0 when it was not; three
    // bytes of text are no map file.
    EXPECT_EQ(MapBloatFile(DATA_MAP_ID, 3, "bad", 0, 0, 0), 0u);
}

TEST_F(MapDataTest, DamagedCopiedSectionsFailTheConversion)
{
    // The sample with an environment and a shore: every kind that the
    // conversion copies unchanged.
    CMapFile file = Sample(MAP_STAGE_STRIP);
    file.Add(MAP_KIND_ENVIRONMENT, MAP_CHUNK_DATA, MAP_STAGE_STRIP,
             MapFileEnvPayload(MapFileEnvSample()));
    MapFileShoreChain chain;
    chain.points = {0, 0, 500, 0, 500, 500};
    file.Add(MAP_KIND_SHORE, MAP_CHUNK_DATA, MAP_STAGE_STRIP, MapFileShorePayload({chain}));
    file.Add(MAP_KIND_SHORE, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP,
             MapFileDepsPayload({u"surf.tga"}));
    const MapBytes good = file.Serialize();
    // The undamaged file must convert first. This shows that the later failures come from the
    // damage alone, and it puts in the archive the copy that they must leave untouched.
    ASSERT_EQ(MapBloatFile(DATA_MAP_ID, uint32_t(good.size()), good.data(), 0, 0, 0), 1u);
    {
        LoadedMap loaded;
        loaded.map = LoadBytes(Get(DATA_MAP_ID, 1), Name(DATA_MAP_ID));
        ASSERT_TRUE(loaded.map);
    }

    // Each section cut short as a broken download would leave it: the
    // conversion fails with the loader's complaint, so that the file is
    // fetched again, and the stored map is left as it was.
    struct Case
    {
        unsigned kind;
        const char16_t* name;
        size_t keep; // bytes kept; 0: all but the last
    };
    const Case cases[] = {{MAP_KIND_HEADER, u"Header", 0},
                          {MAP_KIND_MISSION, u"Mission", 20},
                          {MAP_KIND_LIGHT, u"Light", 0},
                          {MAP_KIND_ENVIRONMENT, u"Environment", 0},
                          {MAP_KIND_CUBEMAP, u"CubeMap", 0},
                          {MAP_KIND_OCCLUDERS, u"Occluders", 0},
                          {MAP_KIND_SOUND, u"Sound", 0},
                          {MAP_KIND_SHORE, u"Shore", 0}};
    // The snapshot is taken from the archive because the stored stream is the bloated form and
    // would not match the stripped input.
    const MapBytes stored = Get(DATA_MAP_ID, 1);
    for (const Case& c : cases) {
        HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, unsigned(good.size()), good.data());
        ASSERT_TRUE(riff);
        const uint32_t id = MapChunkId(c.kind, MAP_CHUNK_DATA, MAP_STAGE_STRIP);
        unsigned bytes = 0;
        const auto* data = static_cast<const uint8_t*>(RiffChunkLock(riff, id, &bytes));
        ASSERT_TRUE(data) << c.kind;
        // Copies the shortened section out while the chunk is still locked, so nothing points into
        // the riff once it is closed.
        MapBytes payload(data, data + (c.keep ? c.keep : bytes - 1));
        RiffChunkUnlock(riff, id);
        HandleClose(riff);
        // Damage goes into a fresh copy of the file, so each case has exactly one bad section.
        CMapFile damaged = file;
        damaged.Add(c.kind, MAP_CHUNK_DATA, MAP_STAGE_STRIP, payload);
        const MapBytes bad = damaged.Serialize();
        EXPECT_EQ(MapBloatFile(DATA_MAP_ID, uint32_t(bad.size()), bad.data(), 0, 0, 0), 0u)
            << c.kind;
        const std::u16string line =
            u"Map '0x012345' corrupt chunk '" + std::u16string(c.name) + u" Stripped Data'";
        EXPECT_EQ(LogCount(line), 1u) << c.kind;
        EXPECT_EQ(Get(DATA_MAP_ID, 1), stored) << c.kind;
    }

    // A kind's dependency list without its data fails the same way.
    for (const auto& [kind, name] : {std::pair{MAP_KIND_ENVIRONMENT, u"Environment"},
                                     std::pair{MAP_KIND_TERRAIN, u"Terrain"}}) {
        // Starts from the plain sample, not from the extended file above, since that one has
        // environment data and the chunk would not be missing.
        CMapFile depsOnly = Sample(MAP_STAGE_STRIP);
        depsOnly.Add(kind, MAP_CHUNK_DEPENDENCIES, MAP_STAGE_STRIP, MapFileDepsPayload({u"sky.tga"}));
        const MapBytes bad = depsOnly.Serialize();
        EXPECT_EQ(MapBloatFile(DATA_MAP_ID, uint32_t(bad.size()), bad.data(), 0, 0, 0), 0u) << kind;
        EXPECT_EQ(LogCount(u"Map '0x012345' missing chunk '" + std::u16string(name) +
                           u" Stripped Data'"),
                  1u)
            << kind;
        EXPECT_EQ(Get(DATA_MAP_ID, 1), stored) << kind;
    }
}

// Runs the same conversion on four threads at once and compares the results with one made
// beforehand on a single thread. State shared between conversions would show up as differing
// bytes.
TEST_F(MapDataTest, ConcurrentConversionsGiveTheSameFile)
{
    MapBytes stripped = Sample(MAP_STAGE_STRIP).Serialize();
    TArray<uint8_t> expected;
    ASSERT_TRUE(MapDataConvert(u"x", unsigned(stripped.size()), stripped.data(), MAP_TYPE_CLIENT,
                               MAP_STAGE_BLOAT, nullptr, &expected, nullptr, nullptr));
    // All four slots exist before the first thread starts. The threads hold references to them, so
    // the vector must not grow while they run.
    std::vector<MapBytes> results(4);
    std::vector<std::thread> threads;
    for (MapBytes& result : results) {
        // The input is shared but only read, and each thread writes to its own slot, so the test
        // itself needs no lock.
        threads.emplace_back([&stripped, &result] {
            for (unsigned i = 0; i < 20; ++i) {
                TArray<uint8_t> out;
                if (!MapDataConvert(u"x", unsigned(stripped.size()), stripped.data(),
                                    MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out, nullptr,
                                    nullptr))
                    return;
                result.assign(out.Ptr(), out.Term());
            }
        });
    }
    // Every thread must have finished before its result is read, and a thread object destroyed
    // without being joined would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (const MapBytes& result : results)
        EXPECT_EQ(result, MapBytes(expected.Ptr(), expected.Term()));
}

// Creates a map from its dimensions alone, with no file. The bounds are centred as in a loaded
// map, and the texture detail is set here too, so the map has to be destroyed to reset it. The
// checks after the null test are EXPECTs, which do not return early and so always reach the
// destroy call.
TEST_F(MapDataTest, DefaultMapHasEveryKind)
{
    const float dims[2] = {6144, 6144};
    CMap* map = MapDataCreateDefault(MAP_TYPE_CLIENT, dims, nullptr);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->params.x0, -3072);
    EXPECT_EQ(map->params.y1, 3072);
    EXPECT_TRUE(map->light && map->locations && map->collision);
    EXPECT_EQ(ModelGetTextureDetail(), 1u);
    MapDataDestroy(map);
}

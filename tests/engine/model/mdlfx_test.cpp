// Material effects over effect files written by the project's writer: the
// effect ids of an instance and their key, effect layers added to layered
// materials, the tables of the archive and of a path, reloading after the
// texture module shut down, and damaged files that leave a table empty.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

// Guards s_mfxLogLines. The sink, the counter and the places that clear the list take it, so a
// line logged from another thread cannot disturb them.
std::mutex s_mfxLogLock;
std::vector<std::u16string> s_mfxLogLines;

// The text is copied into a string, so the list does not depend on the caller's buffer after the
// call.
void MfxLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_mfxLogLock);
    s_mfxLogLines.push_back(text);
}

// Counts lines, not occurrences: a line that holds the text twice adds one. Matching a part of the
// line lets tests ignore whatever the log puts around a message.
unsigned MfxLogCount(const std::u16string& text)
{
    std::lock_guard<std::mutex> hold(s_mfxLogLock);
    unsigned n = 0;
    for (const std::u16string& line : s_mfxLogLines)
        n += line.find(text) != std::u16string::npos;
    return n;
}

const float MFX_ORIGIN[3] = {0.0f, 0.0f, 0.0f};
const uint32_t MFX_EFFECT_FILE = 0x54000;

// Compares the objects behind the handles rather than the handles, so a different handle to the
// built-in error material still counts as the error.
bool MfxIsError(HGrMaterial material)
{
    return IGrMaterialFromHandle(material) ==
           IGrMaterialFromHandle(MdlTexGetBuiltinMaterial(MDL_MTL_ERROR));
}

// Layer count of the material a submodel draws with.
size_t MfxLayerCount(HGrMaterial material)
{
    return IGrMaterialFromHandle(material)->m_collage->m_textures.size();
}

// An effect file with entries for keys 5 (one red colour layer, tint) and
// 0x0509 (ids 9 and 5: a texture layer and two without texture).
MwEffectFile MfxFile()
{
    MwEffectFile f;
    f.m_colours = {0xFFFF0000};
    f.m_textureIds = {0x54100};
    MwEffectKey five;
    // A key packs one effect id per byte with the largest id lowest, so the single id 5 gives 5,
    // and the ids 9 and 5 give 9 | 5 << 8 = 0x0509.
    five.m_key = 5;
    // This bit is what makes the model carry MODEL_FLAG_TINT while the entry is in use; the entry
    // for 0x0509 leaves it out, so the flag goes away again.
    five.m_flags = 0x1;
    MwEffectLayer colour;
    colour.m_op = 3;
    colour.m_texKind = 0;
    five.m_layers = {colour};
    MwEffectKey both;
    both.m_key = 0x0509;
    MwEffectLayer texture;
    texture.m_op = 3;
    texture.m_texKind = 1;
    MwEffectLayer none;
    none.m_op = 13;
    both.m_layers = {texture, none, none};
    // Tests that extend the file reach the entry for key 5 as m_keys[0], so it has to stay first.
    f.m_keys = {five, both};
    return f;
}

// Fixture with an archive to write models and effect files into, and a sink that records log
// lines. Effect tables, the keep-unused switch and the sink outlive a single test, so SetUp and
// TearDown put them into a known state.
class MdlFxTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
        // asked for here before going on.
        if (HasFatalFailure())
            return;
        {
            std::lock_guard<std::mutex> hold(s_mfxLogLock);
            s_mfxLogLines.clear();
        }
        LogRepeatClear();
        LogAddSink(MfxLogSink);
        // Closed models now stay loaded until ModelFlushUnused. Tests that change a model's
        // surroundings and load it again must therefore flush first.
        ModelSetKeepUnused(true);
    }
    void TearDown() override
    {
        // Cached models go before the effect tables are reset and before the base class takes down
        // the archive they came from.
        ModelFlushUnused();
        ModelSetKeepUnused(false);
        // Id 0 and a null path name no table, so the next test does not inherit this one's
        // effects.
        ModelEffectsReload(0, nullptr);
        LogRemoveSink(MfxLogSink);
        CMdlArchiveTest::TearDown();
    }
    // Writes the bytes as stream 0 of the file id; a second call with the same id replaces the
    // content, which the damage test relies on. The assertion returns from Put alone, so after a
    // failed open the test is marked failed but its caller carries on.
    void Put(uint32_t id, const MwBytes& bytes)
    {
        unsigned error;
        HFile out = FileOpenStream(m_archive, id, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }
    // Stores a character whose one layered material has the given number of layers, and returns
    // the id in the name form that ModelLoadDefault takes. Tests choose the layer count so that
    // added effect layers show up as a simple sum.
    std::u16string StoreModel(uint32_t id, unsigned layers)
    {
        MwFile file = MwMakeCharacter(1, 2, 2);
        MwLayeredMaterial material;
        material.m_shader = 2;
        material.m_layers.assign(layers, MwLayer{});
        // Layer 0 keeps the writer's default operation. With a count of 1 the loop does nothing.
        for (size_t i = 1; i < layers; ++i)
            material.m_layers[i].m_op = 13;
        file.m_geometry.m_layeredMaterials = {material};
        Put(id, MwBuildFile(file));
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        return name;
    }
    // Reads the material set afresh on each call. Adding or removing an effect can replace the
    // whole set, so a handle kept from before the change would describe the old state.
    static HGrMaterial Drawn(HModel model)
    {
        const CModel* record = ModelResolve(model, "model");
        return record->m_materialSet->m_materials[0];
    }
};

} // namespace

TEST_F(MdlFxTest, EffectIdsStayDescendingAndFormTheKey)
{
    Put(MFX_EFFECT_FILE, MwBuildEffectFile(MfxFile()));
    ModelEffectsReload(MFX_EFFECT_FILE, nullptr);
    HModel model = ModelLoadDefault(StoreModel(0x54001, 1).c_str(), MFX_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    CModel* record = ModelResolve(model, "model");
    // Added out of order on purpose: the ids are kept as 9, 5, 3, which packs to 0x09 | 0x05 << 8
    // | 0x03 << 16 = 0x00030509.
    for (uint32_t id : {5u, 9u, 3u})
        ModelAddEffect(model, id);
    EXPECT_EQ(uint32_t(MdlTexEffectKey(record)), 0x00030509u);
    // Kept to compare addresses: a rebuild would install another set, so an equal pointer shows
    // that the calls below did no work.
    const MdlMtlSet* set = record->m_materialSet;
    // Present ids, absent removals: nothing changes, nothing is rebuilt.
    ModelAddEffect(model, 5);
    ModelRemoveEffect(model, 7);
    EXPECT_EQ(record->m_materialSet, set);
    // The fourth id fills the key: 9, 5, 4, 3 becomes 0x03040509.
    ModelAddEffect(model, 4);
    EXPECT_EQ(uint32_t(MdlTexEffectKey(record)), 0x03040509u);
    // A fifth smaller than all changes nothing; a larger one drops the smallest.
    ModelAddEffect(model, 2);
    EXPECT_EQ(uint32_t(MdlTexEffectKey(record)), 0x03040509u);
    // 6 goes in behind 9 and pushes out 3, leaving 9, 6, 5, 4.
    ModelAddEffect(model, 6);
    EXPECT_EQ(uint32_t(MdlTexEffectKey(record)), 0x04050609u);
    // Leaves 9, 5, 4. The 3 that was pushed out earlier is forgotten and does not return to the
    // free place.
    ModelRemoveEffect(model, 6);
    EXPECT_EQ(uint32_t(MdlTexEffectKey(record)), 0x00040509u);
    HandleClose(model);
}

TEST_F(MdlFxTest, EffectLayersAreAddedAndUnknownKeysDrawTheErrorMaterial)
{
    Put(MFX_EFFECT_FILE, MwBuildEffectFile(MfxFile()));
    ModelEffectsReload(MFX_EFFECT_FILE, nullptr);
    HModel model = ModelLoadDefault(StoreModel(0x54002, 2).c_str(), MFX_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    CModel* record = ModelResolve(model, "model");
    EXPECT_EQ(MfxLayerCount(Drawn(model)), 2u);

    // Two own layers plus the single colour layer of key 5.
    ModelAddEffect(model, 5);
    EXPECT_EQ(MfxLayerCount(Drawn(model)), 3u);
    EXPECT_TRUE(record->m_flags & MODEL_FLAG_TINT);
    // The render model draws the new material.
    EXPECT_EQ(IGrModelFromHandle(record->m_grModel)->m_submodel[0].collageId,
              IGrMaterialFromHandle(Drawn(model))->m_collage->GetId());

    // The key is now 0x0509, whose entry replaces that of key 5 instead of adding to it: 2 + 3 = 5
    // layers, not 6.
    ModelAddEffect(model, 9);
    EXPECT_EQ(MfxLayerCount(Drawn(model)), 5u);
    EXPECT_FALSE(record->m_flags & MODEL_FLAG_TINT);

    // The ids 9, 5, 1 form 0x00010509. Entries are looked up by the whole key, so the existing
    // entry for 0x0509 does not serve as a substitute.
    ModelAddEffect(model, 1);
    EXPECT_TRUE(MfxIsError(Drawn(model)));
    EXPECT_EQ(MfxLogCount(u"no effect found for 0x10509"), 1u);

    // After the last removal the key is empty and the model's own two layers are back, which shows
    // that effect layers are not written into the model's own material data.
    ModelRemoveEffect(model, 1);
    ModelRemoveEffect(model, 9);
    ModelRemoveEffect(model, 5);
    EXPECT_EQ(MfxLayerCount(Drawn(model)), 2u);
    HandleClose(model);
}

TEST_F(MdlFxTest, LayersStopAtSixteen)
{
    Put(MFX_EFFECT_FILE, MwBuildEffectFile(MfxFile()));
    ModelEffectsReload(MFX_EFFECT_FILE, nullptr);
    HModel model = ModelLoadDefault(StoreModel(0x54003, 14).c_str(), MFX_ORIGIN);
    // 9 alone has no entry, so the error material is drawn for a moment; adding 5 completes the
    // key 0x0509.
    ModelAddEffect(model, 9);
    ModelAddEffect(model, 5);
    // 14 own layers and the first two of the three effect layers.
    EXPECT_EQ(MfxLayerCount(Drawn(model)), 16u);
    HandleClose(model);
}

TEST_F(MdlFxTest, TablesReloadAfterTheTextureModuleShutsDown)
{
    Put(MFX_EFFECT_FILE, MwBuildEffectFile(MfxFile()));
    ModelEffectsReload(MFX_EFFECT_FILE, nullptr);
    // Kept in a variable because the same model is loaded twice, before and after the shutdown.
    const std::u16string name = StoreModel(0x54004, 1);
    HModel model = ModelLoadDefault(name.c_str(), MFX_ORIGIN);
    HandleClose(model);
    // The last instance goes with keep-unused off: everything is released.
    ModelSetKeepUnused(false);
    ModelFlushUnused();
    EXPECT_FALSE(MdlTexIsInitialized());
    // No ModelEffectsReload comes before this load. The file id given at the top must survive the
    // shutdown, and the table must be read again from it, or key 5 would draw the error material.
    model = ModelLoadDefault(name.c_str(), MFX_ORIGIN);
    ModelAddEffect(model, 5);
    EXPECT_EQ(MfxLayerCount(Drawn(model)), 2u);
    HandleClose(model);
}

TEST_F(MdlFxTest, PathModelsUseThePathTable)
{
    Put(MFX_EFFECT_FILE, MwBuildEffectFile(MfxFile()));
    ModelEffectsReload(MFX_EFFECT_FILE, nullptr);
    // A model from a path: its runtime file copied out of the archive.
    StoreModel(0x54005, 1);
    char16_t id[FILE_ID_NAME_CHARS];
    FileIdToName(0x54005, id);
    // Loading the model once creates its MDL_STREAM_RUNTIME stream in the archive; it is opened
    // below, so this step cannot be left out.
    HModel first = ModelLoadDefault(id, MFX_ORIGIN);
    HandleClose(first);
    unsigned error = 0;
    HFile runtime = FileOpenStream(m_archive, 0x54005, MDL_STREAM_RUNTIME, FILE_OPEN_READ, &error);
    ASSERT_TRUE(runtime);
    uint32_t bytes = 0;
    const void* data = FileReadAll(runtime, &bytes);
    const std::u16string path = m_dir.Path(u"alone.mdl");
    HFile out = FileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(out);
    FileWrite(out, data, bytes);
    HandleClose(out);
    // The buffer came from this file, so it is released through it, after the copy is written and
    // before the handle closes.
    FileRelease(runtime, data);
    HandleClose(runtime);

    HModel model = ModelLoadDefault(path.c_str(), MFX_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    // The archive's table does hold key 5, but a model loaded from a path looks in the path table,
    // which is still empty.
    ModelAddEffect(model, 5);
    EXPECT_TRUE(MfxIsError(Drawn(model)));
    ModelRemoveEffect(model, 5);
    // The built-in keys need no table.
    ModelAddEffect(model, 2);
    EXPECT_FALSE(MfxIsError(Drawn(model)));
    ModelRemoveEffect(model, 2);

    // With the file as the path table, the path model finds its entry.
    const std::u16string effects = m_dir.Path(u"effects.met");
    const MwBytes file = MwBuildEffectFile(MfxFile());
    out = FileOpen(effects.c_str(), FILE_OPEN_WRITE, &error);
    FileWrite(out, file.data(), uint32_t(file.size()));
    HandleClose(out);
    // Closed and flushed before the reload, so that the next load builds the model anew instead of
    // taking the kept one.
    HandleClose(model);
    ModelFlushUnused();
    // Id 0 leaves the archive table out; the entry found below can come only from the path file.
    ModelEffectsReload(0, effects.c_str());
    model = ModelLoadDefault(path.c_str(), MFX_ORIGIN);
    ModelAddEffect(model, 5);
    EXPECT_EQ(MfxLayerCount(Drawn(model)), 2u);
    HandleClose(model);
}

TEST_F(MdlFxTest, DamagedFilesLeaveTheTableEmpty)
{
    const MwBytes good = MwBuildEffectFile(MfxFile());
    const std::u16string name = StoreModel(0x54006, 1);
    struct Case
    {
        const char* what;
        MwBytes bytes;
    };
    std::vector<Case> cases;
    // Shorter than the header, whose fields reach at least to byte 23, as the cases below show.
    cases.push_back({"twelve bytes", MwBytes(good.begin(), good.begin() + 12)});
    MwBytes magic = good;
    magic[0] = 'X';
    cases.push_back({"magic", magic});
    MwBytes version = good;
    version[4] = 2;
    cases.push_back({"version", version});
    MwBytes keys = good;
    keys[16] = 200; // 200 keys: their list runs past the end
    cases.push_back({"key count", keys});
    MwBytes offset = good;
    // With the low byte 0xF0 and the high byte 0x7F the little-endian offset is at least
    // 0x7F0000F0. Adding a length to a value this large is where a careless range check would go
    // wrong.
    offset[20] = 0xF0; // the key list far behind the file
    offset[23] = 0x7F;
    cases.push_back({"offset", offset});
    MwBytes truncated(good.begin(), good.end() - 8);
    cases.push_back({"truncated", truncated});
    // The archive's file must name archive files, never paths.
    MwEffectFile paths = MfxFile();
    paths.m_ids = false;
    paths.m_textureIds.clear();
    paths.m_texturePaths = {u"fx\\spark.tex"};
    cases.push_back({"path form in the archive", MwBuildEffectFile(paths)});
    // Each case overwrites the same archive file and reloads it. A refused file must be reported
    // once and leave no entry behind, so key 5 draws the error material.
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> hold(s_mfxLogLock);
            s_mfxLogLines.clear();
        }
        // The same message is expected again in each round, so the log's record of repeats is
        // cleared together with the collected lines.
        LogRepeatClear();
        Put(MFX_EFFECT_FILE, c.bytes);
        ModelEffectsReload(MFX_EFFECT_FILE, nullptr);
        EXPECT_EQ(MfxLogCount(u"ModelEffectsInitialize() failed"), 1u) << c.what;
        HModel model = ModelLoadDefault(name.c_str(), MFX_ORIGIN);
        ModelAddEffect(model, 5);
        EXPECT_TRUE(MfxIsError(Drawn(model))) << c.what;
        HandleClose(model);
    }

    // Random damage never reads outside the file.
    std::mt19937 random(38);
    for (unsigned round = 0; round < 150; ++round) {
        MwBytes bytes = good;
        // One to four single-bit flips; two of them may hit the same bit and cancel out.
        const unsigned flips = 1 + random() % 4;
        for (unsigned i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        // Every fifth round also cuts the file to a random length from 0 to one byte less than its
        // size.
        if (round % 5 == 0)
            bytes.resize(random() % bytes.size());
        Put(MFX_EFFECT_FILE, bytes);
        ModelEffectsReload(MFX_EFFECT_FILE, nullptr);
        // Nothing is expected of the result, since a flipped bit may leave a valid file. The round
        // passes if loading and looking up key 9 and then 0x0509 does not crash.
        HModel model = ModelLoadDefault(name.c_str(), MFX_ORIGIN);
        ModelAddEffect(model, 9);
        ModelAddEffect(model, 5);
        HandleClose(model);
    }
}

TEST_F(MdlFxTest, BinaryMaterialsTakeTheirEffectRecordAndConstants)
{
    char16_t first[FILE_ID_NAME_CHARS], second[FILE_ID_NAME_CHARS];
    FileIdToName(0x55000, first);
    FileIdToName(0x55002, second);
    MwEffectFile effects = MfxFile();
    // Binary materials are found by the file id of their material. Only the first id is listed, so
    // the second material has no entry.
    effects.m_nameIds = {0x55000};
    effects.m_constNames = {"mdlFxTint"};
    effects.m_constValues = {{1.0f, 2.0f, 3.0f, 4.0f}};
    MwEffectBinary binary;
    binary.m_replacementId = 0x55001;
    binary.m_textures = {{1, 0}, {2, 0}};
    // Ties the name and the value at index 0 together: the submodel constant checked at the end
    // carries the third component of that value, 3.0.
    binary.m_constants = {MwEffectConstant{0, 3, 0}};
    effects.m_keys[0].m_binary = {binary};
    Put(MFX_EFFECT_FILE, MwBuildEffectFile(effects));
    ModelEffectsReload(MFX_EFFECT_FILE, nullptr);

    MwFile file = MwMakeCharacter(2, 2, 2);
    file.m_materials = {first, second};
    MwBinaryMaterial material;
    material.m_slots = {{0, 0, 0, 0xFF}};
    material.m_constants = {"mdlFxTint"};
    file.m_geometry.m_binaryMaterials = {material, material};
    // Points the second material at the second name, 0x55002; otherwise it would share the first
    // one's file and find its entry.
    file.m_geometry.m_binaryMaterials[1].m_fileIndex = 1;
    Put(0x54010, MwBuildFile(file));
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(0x54010, name);
    HModel model = ModelLoadDefault(name, MFX_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    CModel* record = ModelResolve(model, "model");
    ASSERT_EQ(record->m_geom->m_binaryMaterials.size(), 2u);

    ModelAddEffect(model, 5);
    // Fetched after the effect was added, as that replaces the set. The records run parallel to
    // the binary materials, and an empty one means that no entry was found.
    const MdlMtlSet* set = record->m_materialSet;
    ASSERT_EQ(set->m_effectRecords.size(), 2u);
    EXPECT_TRUE(set->m_effectRecords[0]);
    // The second material's file has no entry: it draws the error material.
    EXPECT_FALSE(set->m_effectRecords[1]);
    EXPECT_TRUE(MfxIsError(set->m_materials[1]));
    EXPECT_EQ(MfxLogCount(u"binary material 0x55002 lacks effect entry for for 0x5"), 1u);
    // The fixed constant reaches the first submodel.
    const auto& constants = IGrModelFromHandle(record->m_grModel)->m_submodel[0].constants;
    ASSERT_EQ(constants.size(), 1u);
    // Registering the same name again yields the id already in use, so this compares names without
    // fixing a number.
    EXPECT_EQ(constants[0].id, GrMatConstRegister("mdlFxTint"));
    EXPECT_FLOAT_EQ(constants[0].values[2], 3.0f);
    HandleClose(model);
}

TEST_F(MdlFxTest, PathEffectsStayInsideTheArtRoot)
{
    // Has to live until the end of the test, because paths are checked against this root on each
    // load and reload below.
    CEnvOverride root("ArtRoot", m_dir.Posix().c_str());
    m_dir.MakeDir("mats");
    // A model with two binary materials, rebuilt in the archive and copied
    // out as a standalone file inside the art root.
    MwFile file = MwMakeCharacter(2, 2, 2);
    // Given without a directory and with capitals. The names looked up are relative to the art
    // root and in lower case: Other.mat beside mats\hero.mdl appears in the log as mats\other.mat.
    file.m_materials = {u"Glow.mat", u"Other.mat"};
    MwBinaryMaterial material;
    material.m_slots = {{0, 0, 0, 0xFF}};
    file.m_geometry.m_binaryMaterials = {material, material};
    file.m_geometry.m_binaryMaterials[1].m_fileIndex = 1;
    Put(0x54020, MwBuildFile(file));
    char16_t id[FILE_ID_NAME_CHARS];
    FileIdToName(0x54020, id);
    // Opened and closed just to have the runtime stream written, which is then copied out.
    HandleClose(ModelLoadDefault(id, MFX_ORIGIN));
    unsigned error = 0;
    HFile runtime = FileOpenStream(m_archive, 0x54020, MDL_STREAM_RUNTIME, FILE_OPEN_READ, &error);
    ASSERT_TRUE(runtime);
    uint32_t bytes = 0;
    const void* data = FileReadAll(runtime, &bytes);
    const std::u16string path = m_dir.Path(u"mats\\hero.mdl");
    HFile out = FileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(out);
    FileWrite(out, data, bytes);
    HandleClose(out);
    FileRelease(runtime, data);
    HandleClose(runtime);

    // Writes an effect file in path form with the given replacement material for mats\glow.mat
    // under key 5, then makes it the path table. Models must be closed before the call, so that
    // the flush can drop them and the next load starts afresh.
    auto effects = [&](const std::u16string& replacement) {
        MwEffectFile f = MfxFile();
        f.m_ids = false;
        f.m_textureIds.clear();
        // The second path climbs out of the root. It is refused by index, while the rest of the
        // file stays usable, as the checks on the first material show.
        f.m_texturePaths = {u"fx\\spark.tex", u"..\\outside.tex"};
        f.m_namePaths = {u"mats\\glow.mat"};
        MwEffectBinary binary;
        binary.m_replacementPath = replacement;
        binary.m_textures = {{1, 0}};
        f.m_keys[0].m_binary = {binary};
        const std::u16string name = m_dir.Path(u"effects.met");
        const MwBytes bytes = MwBuildEffectFile(f);
        unsigned e = 0;
        HFile o = FileOpen(name.c_str(), FILE_OPEN_WRITE, &e);
        FileWrite(o, bytes.data(), uint32_t(bytes.size()));
        HandleClose(o);
        ModelFlushUnused();
        ModelEffectsReload(0, name.c_str());
    };

    effects(u"fx\\glow5.mat");
    // The texture outside the art root is not opened.
    EXPECT_EQ(MfxLogCount(u"texture path 1 refused"), 1u);
    HModel model = ModelLoadDefault(path.c_str(), MFX_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    ModelAddEffect(model, 5);
    const MdlMtlSet* set = ModelResolve(model, "model")->m_materialSet;
    ASSERT_EQ(set->m_effectRecords.size(), 2u);
    EXPECT_TRUE(set->m_effectRecords[0]);
    EXPECT_FALSE(MfxIsError(set->m_materials[0]));
    // mats\other.mat is not among the name paths, so this material alone falls back to the error
    // material.
    EXPECT_FALSE(set->m_effectRecords[1]);
    EXPECT_TRUE(MfxIsError(set->m_materials[1]));
    EXPECT_EQ(MfxLogCount(u"binary material 'mats\\other.mat' lacks effect entry for 0x5"), 1u);
    HandleClose(model);

    // A replacement that climbs out of the art root draws the error material.
    effects(u"..\\..\\escape.mat");
    model = ModelLoadDefault(path.c_str(), MFX_ORIGIN);
    ModelAddEffect(model, 5);
    // Read again through the new model; the earlier pointer belonged to the one that was closed
    // and flushed.
    set = ModelResolve(model, "model")->m_materialSet;
    // Unlike a refused texture, a refused replacement leaves nothing to draw with, so the material
    // itself becomes the error material.
    EXPECT_TRUE(MfxIsError(set->m_materials[0]));
    EXPECT_EQ(MfxLogCount(u"replacement material path refused"), 1u);
    HandleClose(model);
}

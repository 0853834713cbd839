// modeltool: writes stored model files, rebuilds them into their runtime
// and collision forms and lists what a model holds.
//
//   modeltool write character|arm|grid|cube|cloth|type5|composite|piece <file>
//   modeltool rebuild <stored file> -o <dir>
//   modeltool info <stored or runtime file>
//   modeltool load --archive <archive> --id <file id>
//   modeltool play --archive <archive> --id <file id> --seq <key>
//                  [--seconds <s>] [--fps <n>]
//   modeltool combine --archive <archive> --skeleton <file id> --pieces <id,...>
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "base/rtl/file.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcombine.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/model/mdlint.h"
#include "engine/model/mdlseq.h"
#include "tools/modeltool/modelinfo.h"
#include "tools/modeltool/modelwriter.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Replaces the contents of out with the whole file. Only a failed open gives false, so an empty
// file comes back as true with an empty buffer.
bool ReadFile(const std::string& path, MwBytes* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The default open mode truncates, so an existing file at path is replaced. A failed open needs no
// test of its own: the stream is then already in its failed state, the write does nothing and the
// conversion to bool gives false.
bool WriteFile(const std::string& path, const MwBytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// A geoset the loader takes: the writer's mesh with all its vertices on one
// transform.
MwGeoset OneGroup(MwGeoset geoset, uint8_t transform)
{
    // The geoset came in by value, so the caller's grid or cube keeps its own binding and only the
    // returned copy is bound.
    MwBindToTransform(&geoset, transform);
    return geoset;
}

// Builds the model that "modeltool write" stores for a kind name. Each matching branch returns at
// once with known still true. Falling through to the end clears it and returns a file that holds
// nothing useful, so the caller has to test known before writing.
MwFile MakeSample(const std::string& kind, bool* known)
{
    *known = true;
    if (kind == "character")
        return MwMakeCharacter(3, 16, 8);
    if (kind == "arm")
        return MwMakeArm();
    MwFile f;
    f.m_hasGeometry = true;
    // Both kinds share the same geometry: 9 x 9 vertices and 8 * 8 * 2 = 128 triangles. The type 5
    // variant adds two image buffers, which MwBuildFile writes only when m_type is 5, so the type
    // and the images have to be set together.
    if (kind == "grid" || kind == "type5") {
        f.m_geometry.m_reduce1 = 0.5f;
        f.m_geometry.m_reduce2 = 2.0f;
        f.m_geometry.m_geosets.push_back(OneGroup(MwMakeGrid(8, 10.0f), 0));
        if (kind == "type5") {
            f.m_type = 5;
            f.m_uiImage = {'I', 'M', 'G', '1'};
            f.m_uiImage2 = {'I', 'M', 'G', '2'};
        }
        return f;
    }
    if (kind == "composite") {
        // A skeleton made for combining: bones name their parents; bone 3 is
        // a second root nothing uses; an action point hangs on bone 2.
        f.m_hasGeometry = false;
        f.m_hasSkeleton = true;
        MwSkeleton& s = f.m_skeleton;
        s.m_extraFlags = 0x1;
        // Here the flags word holds the parent's index plus one, with 0 for a root. The list 0, 1,
        // 2, 0 therefore makes a chain of bones 0, 1 and 2 and leaves bone 3 as a root of its own.
        for (uint32_t parent : {0u, 1u, 2u, 0u}) {
            MwGeoAnim anim;
            anim.m_flags = parent;
            s.m_geoAnims.push_back(anim);
        }
        // The record has the layout MwAddActionPoint uses: the key at byte 0, the position at 4
        // and the bone at 16. Only key and bone are copied in, so the position stays at zero.
        std::array<uint8_t, 24> point{};
        const uint32_t key = 0x1234, bone = 2;
        std::memcpy(point.data(), &key, 4);
        std::memcpy(point.data() + 16, &bone, 4);
        s.m_actionPoints.push_back(point);
        s.m_seqTimes = {{0, 1}, {50000, 2}};
        // The sequence runs from 0 to 50000, half a second at the 100000 ticks per second that
        // MwSetSequences uses. Its entry range 0 to 1 excludes the end, so it takes the first of
        // the two times above.
        s.m_sequences = {{0x100, 0, 50000, 0, 1, 1.0f, 0}};
        return f;
    }
    if (kind == "piece") {
        // A piece for it: a grid on bone 1 whose first row is a seam.
        f.m_geometry.m_extraFlags = 0x1;
        // A grid of 2 has 3 x 3 vertices stored row by row, so vertices 0 to 2 are the row at y =
        // 0. Their seam keys become 0x5EA0, 0x5EA1 and 0x5EA2, one key for each vertex.
        MwGeoset grid = OneGroup(MwMakeGrid(2, 10.0f), 1);
        for (uint32_t v = 0; v < 3; ++v)
            grid.m_seams.push_back({v, 0x5EA0 + v, 1});
        f.m_geometry.m_geosets.push_back(grid);
        MwLayeredMaterial material;
        material.m_layers.push_back(MwLayer());
        f.m_geometry.m_layeredMaterials.push_back(material);
        f.m_textures = {u"piece.tex"};
        return f;
    }
    if (kind == "cube") {
        // The split cube gives every face its own four corners, 24 vertices in all, so each face
        // can have a flat normal.
        f.m_geometry.m_geosets.push_back(OneGroup(MwMakeCube(true), 0));
        return f;
    }
    if (kind == "cloth") {
        MwCloth c;
        c.m_bending = true;
        // Five is one full row of this 5 x 5 vertex grid. The binding below gets one entry for
        // each locked vertex, so it has to follow m_lockCount if that changes.
        c.m_lockCount = 5;
        const MwGeoset grid = MwMakeGrid(4, 10.0f);
        // These are bare positions, three floats a vertex. MwBuildCloth divides by 3 + 2 *
        // m_texSets to find the vertex count, so the array fits only while the cloth has no
        // texture sets.
        c.m_vertices = grid.m_positions;
        c.m_indices = grid.m_indices;
        c.m_binding.assign(c.m_lockCount, 0);
        f.m_geometry.m_cloths.push_back(c);
        return f;
    }
    *known = false;
    return f;
}

// Runs the chunk conversions over a stored image named by its path.
bool Rebuild(const std::string& path, const MwBytes& stored, MwBytes* runtime, MwBytes* collision)
{
    // The path serves only as a name handed to the conversion; the bytes that are converted are
    // the ones already in stored.
    const std::string full = std::filesystem::absolute(path).string();
    const std::u16string name(full.begin(), full.end());
    HRiff in = RiffOpen(0, unsigned(stored.size()), stored.data());
    // When the image cannot be opened, runtime and collision are left as the caller passed them.
    // The info command relies on its own initial values in that case.
    if (!in)
        return false;
    const unsigned type = RiffGetImageType(in);
    // Type 5 is carried over to the runtime image and every other type becomes 2. The collision
    // image is type 2 in both cases.
    HRiff out = RiffCreate(type == 5 ? 5 : 2);
    HRiff coll = RiffCreate(2);
    // A failed conversion does not stop here. Both images are still serialized and returned, which
    // lets main write and describe whatever did convert before it reports the failure through its
    // exit code.
    const bool ok = MdlBloatChunks(name.c_str(), in, out, coll);
    TArray<uint8_t> bytes;
    RiffSerialize(out, &bytes);
    runtime->assign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    // The same array takes the second image, so the runtime bytes are copied out and the array
    // emptied before the collision image is serialized.
    bytes.Clear();
    RiffSerialize(coll, &bytes);
    collision->assign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    HandleClose(in);
    HandleClose(out);
    HandleClose(coll);
    return ok;
}

// Goes through a filesystem path so that the UTF-16 name is converted to the platform's narrow
// encoding instead of being cut down character by character.
std::string Narrow(const std::u16string& text)
{
    return std::filesystem::path(text).string();
}

// How a graphics material was made.
const char* Construction(HGrMaterial material)
{
    // The order of the tests decides the answer. An unresolved material or one with a binary
    // shader counts as a material file even if its shader also has the program flag; only then is
    // the flag looked at, and layers is what remains.
    const CIGrMaterial* m = IGrMaterialFromHandle(material);
    if (!m->m_resolved || (m->m_shader && m->m_shader->IsBinary()))
        return "material file";
    if (m->m_shader && (m->m_shader->m_flags & GR_SHADER_PROGRAM))
        return "program";
    return "layers";
}

// The built instance: its render model's submodels and tag, the materials
// of its current set, and its lights, sounds and effects.
void PrintInstance(const CModel* m)
{
    // Prints nothing when the instance has no render model or no parts, since everything below
    // reads through both.
    const MdlInstanceParts* parts = MdlInstanceGetParts(m);
    if (!m->m_grModel || !parts)
        return;
    const CIGrModel* gr = IGrModelFromHandle(m->m_grModel);
    std::printf("render model: %zu submodels, tag %#x\n", gr->m_submodel.size(), gr->m_tag);
    for (size_t i = 0; i < parts->m_componentMaterials.size(); ++i) {
        // The value uint32_t(-1) marks a submodel without a material, so it has to be caught
        // before the index is printed as a number.
        const uint32_t index = parts->m_componentMaterials[i];
        if (index == uint32_t(-1))
            std::printf("submodel %zu: no material\n", i);
        else
            std::printf("submodel %zu: material %u\n", i, index);
    }
    // The set holds the layered materials first and the binary ones after them. With 3 layered
    // materials, entry 2 is the last layered one and entry 4 is binary material 4 - 3 = 1, which
    // is why the layered count is subtracted below.
    if (const MdlMtlSet* set = m->m_materialSet) {
        for (size_t i = 0; i < set->m_materials.size(); ++i) {
            const size_t layered = m->m_geom->m_layeredMaterials.size();
            std::printf("material %zu: %s, %u layers, %s\n", i, i < layered ? "layered" : "binary",
                        i < layered
                            ? unsigned(m->m_geom->m_layeredMaterials[i].m_layerCount)
                            : unsigned(m->m_geom->m_binaryMaterials[i - layered].m_slotCount),
                        Construction(set->m_materials[i]));
        }
    }
    std::printf("lights %zu, ambient sounds %zu, cloths %zu, clouds %zu, lightnings %zu, "
                "streaks %zu\n",
                parts->m_lights.size(), parts->m_ambientSounds.size(), parts->m_cloths.size(),
                parts->m_clouds.size(), parts->m_lightnings.size(), parts->m_streaks.size());
}

// Opens an archive and makes it the default one; null (reported) when it
// cannot be opened.
HArchive OpenDefaultArchive(const char* archivePath)
{
    unsigned error = 0;
    HArchive archive = FileOpenArchive(std::filesystem::path(archivePath).u16string().c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        std::fprintf(stderr, "modeltool: cannot open archive %s (%u)\n", archivePath, error);
        return nullptr;
    }
    // The default archive is state shared by the whole process. Each command that calls this
    // function sets it back to null before it closes the handle, so that the default does not
    // refer to a closed archive.
    FileSetDefaultArchive(archive);
    return archive;
}

// Loads a model of an archive as the client does and prints its instance.
int LoadFromArchive(const char* archivePath, uint32_t fileId)
{
    HArchive archive = OpenDefaultArchive(archivePath);
    if (!archive)
        return 1;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    HModel model = ModelLoadDefault(name, origin);
    const CModel* m = ModelResolve(model, "model");
    const CModelSkel* skel = m->m_skel;
    const CModelGeom* geom = m->m_geom;
    // The handle and its resolved instance exist even when the file could not be loaded, so this
    // call, not a null test, decides whether the instance's contents mean anything.
    const bool loaded = ModelIsLoaded(model);
    std::printf("model %#08x: %s\n", fileId, loaded ? "loaded" : "not loaded");
    if (!loaded) {
        // Nothing of the stand-in instance is the file's.
        std::fprintf(stderr, "modeltool: %#08x is missing or not a model file\n", fileId);
        // The teardown goes from the user to what it uses: the model handle, the models no longer
        // in use, the default archive setting and then the archive. The other exits and the other
        // archive commands keep the same order.
        HandleClose(model);
        ModelFlushUnused();
        FileSetDefaultArchive(nullptr);
        HandleClose(archive);
        return 1;
    }
    std::printf("class flags %#x, skeleton value %u, factor %g, tag %#x\n", skel->m_classFlags,
                skel->m_skeletonValue, double(ModelGetSkeletonFactor(model)), geom->m_headerFlags);
    for (unsigned i = 0; i < 3; ++i) {
        const MdlCylinder& c = skel->m_cylinders[i];
        std::printf("cylinder %u: %g %g %g\n", i, double(c.m_radius), double(c.m_low),
                    double(c.m_high));
    }
    std::printf("geosets %u, lights %u, clouds %u, collision layers %u\n", geom->m_geoCount,
                geom->m_lightCount, geom->m_cloudCount, geom->m_collisionCount);
    PrintInstance(m);
    // skel and geom were taken from the instance before the load test, and these loops read
    // through them, so the model handle must stay open until the last one is done.
    for (const MdlSequence& seq : skel->m_sequences)
        std::printf("sequence %#010x: %d..%d, %u times\n", seq.m_id, seq.m_start, seq.m_end,
                    seq.m_timeCount);
    for (const MdlActionPoint& point : skel->m_actionPoints)
        std::printf("action point %#010x\n", point.m_key);
    for (const std::u16string& texture : geom->m_textureNames.m_strings)
        std::printf("texture %s\n", Narrow(texture).c_str());
    for (const std::u16string& material : geom->m_materialFileNames.m_strings)
        std::printf("material file %s\n", Narrow(material).c_str());
    for (const std::u16string& sound : skel->m_soundPaths.m_strings)
        std::printf("sound %s\n", Narrow(sound).c_str());
    for (const std::u16string& lineage : skel->m_lineageNames.m_strings)
        std::printf("lineage %s\n", Narrow(lineage).c_str());
    HandleClose(model);
    ModelFlushUnused();
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
    return 0;
}

// The children linked under every action point of an instance.
size_t CountLinked(const CModel* model)
{
    // A slot without a link list counts as zero. PlayFromArchive calls this before and after a
    // step and uses the difference, so the absolute number does not matter there.
    size_t count = 0;
    for (const MdlAttachSlot& slot : model->m_actionPoints)
        count += slot.m_links ? slot.m_links->size() : 0;
    return count;
}

// Plays a sequence of an archive's model frame by frame and prints, per
// frame, the detail level, the events fired, the blend weight and the pose
// checksum.
int PlayFromArchive(const char* archivePath, uint32_t fileId, uint32_t key, float seconds,
                    unsigned fps)
{
    HArchive archive = OpenDefaultArchive(archivePath);
    if (!archive)
        return 1;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    HModel model = ModelLoadDefault(name, origin);
    const CModel* m = ModelResolve(model, "model");
    const bool loaded = ModelIsLoaded(model);
    // count stays 0 when the model did not load, and the exit code at the end needs both loaded
    // and a nonzero count.
    uint32_t first = 0, count = 0;
    if (loaded)
        MdlSeqFindSequences(m, key, &first, &count);
    if (loaded && !count) {
        // The model would fall back to another sequence: say so rather than
        // play it under the asked key.
        std::set<uint32_t> ids;
        // Several sequences may share an id, as the three with 0x40 in MwMakeArm do. The set lists
        // each id once and in ascending order.
        for (const MdlSequence& seq : m->m_skel->m_sequences)
            ids.insert(seq.m_id);
        std::string keys;
        for (uint32_t id : ids) {
            // The longest item is a space, 0x, eight digits and the terminator, 12 characters in
            // all.
            char item[16];
            std::snprintf(item, sizeof(item), " %#x", id);
            keys += item;
        }
        std::fprintf(stderr, "modeltool: model %#08x has no sequence %#x (it has:%s)\n", fileId,
                     key, keys.empty() ? " none" : keys.c_str());
    } else if (loaded) {
        ModelPlaySequence(model, key, 0);
        // Adding 0.5 before the cast rounds to the nearest frame: 3 seconds at 30 frames per
        // second give 90. A span shorter than half a frame gives 0 frames, so nothing is printed
        // and the command still succeeds.
        const unsigned frames = unsigned(seconds * float(fps) + 0.5f);
        const float step = 1.0f / float(fps);
        for (unsigned frame = 0; frame < frames; ++frame) {
            // Both counts are taken before ModelAnimate. The events column is their growth over
            // the step, so one new linked child and one new sound show as 2.
            const size_t linked = CountLinked(m);
            const size_t sounds = m->m_sounds.size();
            const float w = ModelAnimate(model, step);
            // Slot A may hold no sequence, in which case the id is printed as 0. The detail level
            // is the low three bits of the render flags.
            std::printf("frame %u: sequence %#x time %d lod %u events %zu blend %.3f pose %08x\n",
                        frame, m->m_slotA.m_sequence ? m->m_slotA.m_sequence->m_id : 0u,
                        m->m_slotA.m_time, m->m_renderFlags & 7u,
                        CountLinked(m) - linked + m->m_sounds.size() - sounds, double(w),
                        ModelGetPoseChecksum(model));
        }
    } else {
        std::printf("model %#08x: not loaded\n", fileId);
    }
    HandleClose(model);
    ModelFlushUnused();
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
    return loaded && count ? 0 : 1;
}

// Combines pieces of an archive on a skeleton as the character composites
// do and prints the combos with their palettes, the welded seams, the bones
// kept and dropped and the action points.
int CombineFromArchive(const char* archivePath, uint32_t skeletonId,
                       const std::vector<uint32_t>& pieceIds)
{
    HArchive archive = OpenDefaultArchive(archivePath);
    if (!archive)
        return 1;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(skeletonId, name);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    HModel model = ModelCreateComposite(name, origin, 0, nullptr);
    // Starts as zeros, one word for each piece, and is filled by the call below. A word that is
    // still zero means the piece was left out.
    std::vector<uint32_t> words(pieceIds.size());
    ModelSetGeometryIds(model, unsigned(pieceIds.size()), pieceIds.data(), words.data());
    const bool loaded = ModelIsLoaded(model);
    std::printf("composite %#08x: %s\n", skeletonId, loaded ? "combined" : "not combined");
    for (size_t i = 0; i < pieceIds.size(); ++i)
        std::printf("piece %#08x: %s (flags %#x)\n", pieceIds[i], words[i] ? "kept" : "left out",
                    words[i]);
    // The report is fetched without naming a model, so it is read right after the one combine this
    // run makes and before the composite is closed.
    const MdlCombineReport& report = MdlCombineGetReport();
    for (size_t i = 0; i < report.m_combos.size(); ++i) {
        const MdlCombineReport::Combo& c = report.m_combos[i];
        std::printf("combo %zu: %s, track %u, hash %08x, geosets %u, clouds %u, vertices %u\n", i,
                    c.m_binary ? "binary" : "layered", c.m_visibility, c.m_hash, c.m_geosets,
                    c.m_clouds, c.m_vertices);
        // Each combo has its own palette, one list of matrix numbers for each group. The bone
        // lines further down show which bone received which matrix.
        for (size_t g = 0; g < c.m_palette.size(); ++g) {
            std::printf("  group %zu:", g);
            for (uint32_t matrix : c.m_palette[g])
                std::printf(" %u", matrix);
            std::printf("\n");
        }
    }
    for (const std::u16string& path : report.m_texturePaths)
        std::printf("texture %s\n", Narrow(path).c_str());
    for (const std::u16string& path : report.m_effectPaths)
        std::printf("material file %s\n", Narrow(path).c_str());
    std::printf("seam vertices %u, welded %u\n", report.m_seamVertices,
                report.m_weldedVertices);
    for (size_t i = 0; i < report.m_geoAnimIndex.size(); ++i) {
        // A negative new index means the bone was dropped, so this is tested first. A kept bone
        // can still have a negative matrix entry, which means that it stays in the skeleton
        // without a matrix of its own.
        if (report.m_geoAnimIndex[i] < 0)
            std::printf("bone %zu: dropped\n", i);
        else if (report.m_geoAnimMatrix[i] < 0)
            std::printf("bone %zu: kept as %d without a matrix\n", i, report.m_geoAnimIndex[i]);
        else
            std::printf("bone %zu: kept as %d with matrix %d\n", i, report.m_geoAnimIndex[i],
                        report.m_geoAnimMatrix[i]);
    }
    for (const MdlActionPoint& point : report.m_actionPoints)
        std::printf("action point %#010x on bone %u\n", point.m_key, point.m_geoAnim);
    HandleClose(model);
    ModelFlushUnused();
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
    return loaded ? 0 : 1;
}

// Returns 2, so that callers can write "return Usage()" and a script can tell a wrong command line
// from a failed operation, which returns 1.
int Usage()
{
    std::fprintf(stderr, "usage: modeltool write character|arm|grid|cube|cloth|type5|composite|piece <file>\n"
                         "       modeltool rebuild <stored file> -o <dir>\n"
                         "       modeltool info <stored or runtime file>\n"
                         "       modeltool load --archive <archive> --id <file id>\n"
                         "       modeltool play --archive <archive> --id <file id> --seq <key>\n"
                         "                      [--seconds <s>] [--fps <n>]\n"
                         "       modeltool combine --archive <archive> --skeleton <file id>\n"
                         "                         --pieces <id,...>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Guarantees that argv[1] and argv[2] exist for everything below. The write, load, play and
    // combine commands are dealt with first because their argv[2] is a kind or an option; past
    // them argv[2] is taken as a model file to read.
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "write" && argc == 4) {
        bool known;
        const MwFile file = MakeSample(argv[2], &known);
        if (!known)
            return Usage();
        if (!WriteFile(argv[3], MwBuildFile(file))) {
            std::fprintf(stderr, "modeltool: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    // Here the options must come in exactly this order, unlike in play and combine. Base 0 lets
    // the id be given as decimal or, with 0x, as hexadecimal.
    if (command == "load" && argc == 6 && !std::strcmp(argv[2], "--archive") &&
        !std::strcmp(argv[4], "--id"))
        return LoadFromArchive(argv[3], uint32_t(std::strtoul(argv[5], nullptr, 0)));
    if (command == "play") {
        const char* archive = nullptr;
        uint32_t id = 0, key = 0;
        float seconds = 3.0f;
        unsigned fps = 30;
        // Options come in pairs after the command, so a complete line has an even argc. The loop
        // stops before an option without a value, and the argc % 2 test below rejects that line.
        for (int i = 2; i + 1 < argc; i += 2) {
            const std::string option = argv[i];
            if (option == "--archive")
                archive = argv[i + 1];
            else if (option == "--id")
                id = uint32_t(std::strtoul(argv[i + 1], nullptr, 0));
            else if (option == "--seq")
                key = uint32_t(std::strtoul(argv[i + 1], nullptr, 0));
            else if (option == "--seconds")
                seconds = std::strtof(argv[i + 1], nullptr);
            else if (option == "--fps")
                fps = unsigned(std::strtoul(argv[i + 1], nullptr, 0));
            else
                return Usage();
        }
        // A frame rate of 0 would divide by zero in PlayFromArchive. The range test is written as
        // a negated "inside", so a NaN from strtof fails it too. The key is not tested: without
        // --seq it stays 0, and if no sequence has that key the model's own keys are listed.
        if (!archive || !id || !fps || fps > 1000 || !(seconds > 0.0f && seconds <= 3600.0f) ||
            argc % 2)
            return Usage();
        return PlayFromArchive(archive, id, key, seconds, fps);
    }
    if (command == "combine") {
        const char* archive = nullptr;
        uint32_t skeleton = 0;
        std::vector<uint32_t> pieces;
        for (int i = 2; i + 1 < argc; i += 2) {
            const std::string option = argv[i];
            if (option == "--archive") {
                archive = argv[i + 1];
            } else if (option == "--skeleton") {
                skeleton = uint32_t(std::strtoul(argv[i + 1], nullptr, 0));
            } else if (option == "--pieces") {
                // Walks the list one number at a time. "5,0x20" gives 5 and 32, and a trailing
                // comma is accepted because the string then ends. "5,,6" fails on the empty item,
                // "5 6" on the character after the 5, and an id of 0 is refused.
                for (const char* p = argv[i + 1]; *p;) {
                    char* end = nullptr;
                    const uint32_t id = uint32_t(std::strtoul(p, &end, 0));
                    if (end == p || !id)
                        return Usage();
                    pieces.push_back(id);
                    p = *end == ',' ? end + 1 : end;
                    if (*end && *end != ',')
                        return Usage();
                }
            } else {
                return Usage();
            }
        }
        if (!archive || !skeleton || pieces.empty() || argc % 2)
            return Usage();
        return CombineFromArchive(archive, skeleton, pieces);
    }
    MwBytes input;
    if (!ReadFile(argv[2], &input)) {
        std::fprintf(stderr, "modeltool: cannot read %s\n", argv[2]);
        return 1;
    }
    const auto chunks = MiReadChunks(input);
    // Chunks 3000 and 3001 are the ids under which MwBuildFile stores geometry and skeleton, so
    // either one marks a file that still has to be converted.
    const bool isStored = MiFindChunk(chunks, 3000) || MiFindChunk(chunks, 3001);
    if (command == "rebuild" && argc == 5 && !std::strcmp(argv[3], "-o")) {
        MwBytes runtime, collision;
        const bool ok = Rebuild(argv[2], input, &runtime, &collision);
        // The outputs take the input's name without directory and last extension, so a/body.mdl
        // gives body.runtime and body.collision in the output directory. Files of those names are
        // replaced.
        const std::string base = std::filesystem::path(argv[2]).stem().string();
        const std::filesystem::path dir = argv[4];
        std::filesystem::create_directories(dir);
        if (!WriteFile((dir / (base + ".runtime")).string(), runtime) ||
            !WriteFile((dir / (base + ".collision")).string(), collision)) {
            std::fprintf(stderr, "modeltool: cannot write into %s\n", argv[4]);
            return 1;
        }
        std::fputs(MiDescribe(runtime, collision).c_str(), stdout);
        if (!ok)
            std::fputs("some chunks failed to convert (see the log)\n", stdout);
        return ok ? 0 : 1;
    }
    if (command == "info" && argc == 3) {
        // A runtime file is described as it is, with an empty collision image. A stored one is
        // first converted in memory and nothing is written to disk.
        MwBytes runtime = input, collision;
        bool ok = true;
        if (isStored)
            ok = Rebuild(argv[2], input, &runtime, &collision);
        std::fputs(MiDescribe(runtime, collision).c_str(), stdout);
        return ok ? 0 : 1;
    }
    // Reached by an unknown command or a wrong argument count once the file has been read, so an
    // unreadable file is reported before the usage text.
    return Usage();
}

/*
 * Builds the content that composite code is run against and clears it away afterwards. A
 * CompositeTestWorld opens a temporary archive and makes it the default; CompositeTestWriteContent
 * then fills an archive from the rows of CompositeTestContent, computing file ids from the
 * composite id, and finally parses the same rows so that queries find them. The row builder and
 * the file writers rely on the same id formulas, so a change to one must be carried to the other.
 * Events reported between Start and Stop gather in one static trace. The default archive and the
 * parsed data are shared state, so use one world at a time.
 */
#include "tests/game/composite/compositetest.h"

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlbloat.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/compositeconst.h"
#include "game/composite/compositedata.h"
#include "tools/modeltool/modelwriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <unistd.h>

namespace {

const unsigned COMPOSITETEST_TEXTURE_SIZE = 64;

// If the stream cannot be opened the bytes are dropped without a report, so the failure shows only
// when something reads the file later.
void CompositetestPut(HArchive archive, uint32_t fileId, unsigned stream, const void* bytes,
                      size_t count)
{
    unsigned error = 0;
    HFile out = FileOpenStream(archive, fileId, stream, FILE_OPEN_WRITE, &error);
    if (!out)
        return;
    FileWrite(out, bytes, uint32_t(count));
    HandleClose(out);
}

// Models go into MDL_STREAM_STORED, while CompositeTestWriteImage puts images into stream 0.
void CompositetestPutModel(HArchive archive, uint32_t fileId, const MwFile& file)
{
    const MwBytes bytes = MwBuildFile(file);
    CompositetestPut(archive, fileId, MDL_STREAM_STORED, bytes.data(), bytes.size());
}

// A skeleton for combining with the four link points on bone 1 and a
// bounding cylinder of the height.
MwFile CompositetestSkeleton(unsigned height)
{
    MwFile f;
    f.m_hasSkeleton = true;
    MwSkeleton& s = f.m_skeleton;
    s.m_extraFlags = 0x1;
    // Two entries are needed: the link points below and the geometry of CompositetestPiece both
    // refer to bone 1.
    for (uint32_t parent : {0u, 1u}) {
        MwGeoAnim anim;
        anim.m_flags = parent;
        s.m_geoAnims.push_back(anim);
    }
    for (uint32_t key : COMPOSITE_ACTION_POINTS) {
        // Each record has 24 bytes: the key in bytes 0 to 3, the bone index in bytes 16 to 19, and
        // zeros elsewhere.
        std::array<uint8_t, 24> point{};
        const uint32_t bone = 1;
        std::memcpy(point.data(), &key, 4);
        std::memcpy(point.data() + 16, &bone, 4);
        s.m_actionPoints.push_back(point);
    }
    s.m_cylinders = {{1.0f, 20.0f, float(height), 0.0f}};
    s.m_seqTimes = {{0, 1}, {50000, 2}};
    s.m_sequences = {{0x100, 0, 50000, 0, 1, 1.0f, 0}};
    return f;
}

// A piece for the skeleton: a small grid on bone 1, drawn with the
// composite's armour texture (blit id 1).
MwFile CompositetestPiece()
{
    MwFile f;
    f.m_hasGeometry = true;
    f.m_geometry.m_extraFlags = 0x1;
    MwGeoset grid = MwMakeGrid(1, 10.0f);
    // Positions hold three floats per vertex, so this is the vertex count, which must fit 16 bits.
    // One group takes in the whole grid and follows bone 1.
    grid.m_groupSizes = {uint16_t(grid.m_positions.size() / 3)};
    grid.m_groupTransforms = {1};
    grid.m_transforms = {1};
    f.m_geometry.m_geosets.push_back(grid);
    MwLayeredMaterial material;
    MwLayer layer;
    layer.m_blit = 1;
    material.m_layers.push_back(layer);
    f.m_geometry.m_materialOption = 1;
    f.m_geometry.m_layeredMaterials.push_back(material);
    f.m_textures = {u"piece.tex"};
    return f;
}

// The piece of a row for pictures: a band of its own, placed by its
// component, drawn with the texture its component is painted into (the
// armour texture when it is painted there, else the skin texture) over the
// largest of its rectangles.
MwFile CompositetestCoverPiece(const ContentCompositeRow& row)
{
    const unsigned type = row.word >> COMPOSITE_ROW_TYPE_SHIFT;
    // Components above 7 count as 7, both for the rectangle lookup and for the height of the band.
    const unsigned component = std::min(CompositeConstGetComponent(type), 7u);
    // The armour texture when the row has one and the component is painted
    // there, else the skin texture.
    unsigned blitId = COMPOSITE_BLIT_SKIN;
    unsigned count = 0;
    const CompositeConstRect* rects = nullptr;
    // Bits 1 and 2 are the armour and armour mask slots that CompositetestRow sets for the first
    // sex. Sex 0 is asked for because one piece file serves both sexes. With a count of 0 the skin
    // rectangles are looked up instead.
    if (row.word & 0x6)
        rects = CompositeConstGetBlit(COMPOSITE_TEST_PROFESSION, 0, COMPOSITE_BLIT_ARMOR, component,
                                      &count);
    if (count)
        blitId = COMPOSITE_BLIT_ARMOR;
    else
        rects = CompositeConstGetBlit(COMPOSITE_TEST_PROFESSION, 0, blitId, component, &count);
    // This has to follow the choice of blitId: the rectangles are in pixels of that texture, and
    // its dimensions turn them into coordinates from 0 to 1.
    uint32_t width = 1, height = 1;
    CompositeConstGetDims(blitId, &width, &height);
    // The largest of the rectangles: the texture is painted all over it.
    float uv[4] = {0, 0, 1, 1};
    uint32_t area = 0;
    for (unsigned i = 0; i < count; ++i) {
        const CompositeConstRect& r = rects[i];
        // Starting from an area of 0 passes over empty rectangles, and of equal ones the first is
        // kept. If none is taken, uv stays the whole texture.
        if (r.width * r.height <= area)
            continue;
        area = r.width * r.height;
        uv[0] = float(r.x) / float(width);
        uv[1] = float(r.y) / float(height);
        uv[2] = float(r.x + r.width) / float(width);
        uv[3] = float(r.y + r.height) / float(height);
    }
    MwFile f = CompositetestPiece();
    MwGeoset& grid = f.m_geometry.m_geosets[0];
    const float band = 3.0f;
    for (size_t v = 0; v < grid.m_positions.size() / 3; ++v) {
        float* p = &grid.m_positions[3 * v];
        float* t = &grid.m_uvs[2 * v];
        // Shrinks the height to 3/10 and lifts it by 3 per component. For component 5, a height of
        // 0 becomes 15 and 10 becomes 18.
        p[1] = p[1] * band / 10.0f + band * float(component);
        // Maps 0 to 1 onto the rectangle. One 64 wide at x = 32 in a texture 128 wide gives uv
        // 0.25 to 0.75, so 0 becomes 0.25 and 1 becomes 0.75.
        t[0] = uv[0] + t[0] * (uv[2] - uv[0]);
        t[1] = uv[1] + t[1] * (uv[3] - uv[1]);
    }
    // Replaces the blit id set by CompositetestPiece; it must name the texture the rectangle was
    // taken from.
    f.m_geometry.m_layeredMaterials[0].m_layers[0].m_blit = uint8_t(blitId);
    return f;
}

// Each composite has eight ids: `which` 0 to 3 (armour, its mask, skin, its mask) takes the even
// ones, and the odd id after each is its half-size file. Composite 10 has 0x61050, 0x61052,
// 0x61054 and 0x61056, with the half-size armour at 0x61051.
uint32_t CompositetestTexture(uint32_t id, unsigned which)
{
    return COMPOSITE_TEST_FILE_TEXTURE + 8 * id + 2 * which;
}

// A row with geometry for both sexes and, when asked, an armour texture with
// its mask and a skin texture with its mask (the same files for both sexes).
ContentCompositeRow CompositetestRow(unsigned type, unsigned profession, uint32_t id, bool armour,
                                     bool skin, uint32_t flags = 0)
{
    // Bits 0 to 4 are geometry, armour, armour mask, skin and skin mask for one sex, and bits 5 to
    // 9 the same for the other. A row with armour only gets 0xE7.
    uint32_t slots = 0x1 | 0x20;
    std::vector<uint32_t> files;
    const uint32_t piece = COMPOSITE_TEST_FILE_PIECE + id;
    const uint32_t a = CompositetestTexture(id, 0), am = CompositetestTexture(id, 1);
    const uint32_t k = CompositetestTexture(id, 2), km = CompositetestTexture(id, 3);
    if (armour)
        slots |= 0x6 | 0xC0;
    if (skin)
        slots |= 0x18 | 0x300;
    // Only set slots contribute a file, in ascending slot order, so the list must match the bits
    // exactly: 0xE7 gives piece, a, am, piece, a, am. Slot 10 has to stay clear, because its local
    // index 5 would lie past the five entries of `file`.
    for (unsigned slot = 0; slot < 11; ++slot) {
        if (!(slots & (1u << slot)))
            continue;
        const unsigned local = slot >= 5 ? slot - 5 : slot;
        const uint32_t file[5] = {piece, a, am, k, km};
        files.push_back(file[local]);
    }
    return {ContentCompositeWord(type, profession, slots, flags), files};
}

// The colours of the covering textures: an armour colour by composite id,
// a skin tone, and masks that let the dye through everywhere.
const uint32_t COMPOSITETEST_ARMOUR_COLORS[] = {0x80B04030, 0x803070B0, 0x8040A050, 0x80C0A040,
                                                0x80805090, 0x8050A0A0, 0x80A06040};
const uint32_t COMPOSITETEST_SKIN_COLOR = 0x80D0A080;
const uint32_t COMPOSITETEST_MASK_COLOR = 0xFFFFFFFF;

// The four textures of a composite (armour, its mask, skin, its mask), the
// full-size files or the half-size ones.
void CompositetestWriteTextures(HArchive archive, uint32_t id, CompositeTestTextures textures,
                                bool half)
{
    const bool cover = textures == COMPOSITE_TEST_TEXTURES_COVER;
    unsigned size =
        cover ? CompositeTestCoverSize(COMPOSITE_TEST_PROFESSION) : COMPOSITETEST_TEXTURE_SIZE;
    if (half)
        size /= 2;
    // Ordered like `which` in CompositetestTexture. Armour colours repeat every seven ids: 10 % 7
    // is 3, so composite 10 gets 0x80C0A040, the same as composite 3.
    const uint32_t colors[4] = {
        COMPOSITETEST_ARMOUR_COLORS[id % std::size(COMPOSITETEST_ARMOUR_COLORS)],
        COMPOSITETEST_MASK_COLOR, COMPOSITETEST_SKIN_COLOR, COMPOSITETEST_MASK_COLOR};
    // All four files are written whether or not the row names them; a row with armour only still
    // gets its skin files.
    for (unsigned which = 0; which < 4; ++which)
        CompositeTestWriteImage(archive, CompositetestTexture(id, which) + (half ? 1 : 0), size,
                                cover ? colors[which] : 0x80808080);
}

// The observer is handed no object to record into, so it reaches its target through the static
// trace.
void CompositetestObserve(const CompositeTrace& trace)
{
    CompositeTestGetTrace()->events.push_back(trace);
}

} // namespace

ContentCompositeData CompositeTestContent()
{
    const unsigned p = COMPOSITE_TEST_PROFESSION;
    ContentCompositeData data;
    data.sets = 3;
    // Rows are indexed by composite id, so the highest id, 2801, sets the size. Ids 15 to 2800
    // stay empty and CompositeTestWriteContent passes over them.
    data.rows.resize(COMPOSITE_TEST_ROWS);
    // 0x21 sets slots 0 and 5, the geometry of each sex, so the same file has to be listed twice.
    data.rows[COMPOSITE_TEST_SKELETON] = {
        ContentCompositeWord(1, 0, 0x21),
        {COMPOSITE_TEST_FILE_SKELETON, COMPOSITE_TEST_FILE_SKELETON}};
    data.rows[COMPOSITE_TEST_FACE] = CompositetestRow(11, 0, COMPOSITE_TEST_FACE, false, true);
    data.rows[COMPOSITE_TEST_FACE_B] = CompositetestRow(11, 0, COMPOSITE_TEST_FACE_B, false, true);
    data.rows[COMPOSITE_TEST_HAIR] = CompositetestRow(13, 0, COMPOSITE_TEST_HAIR, false, true);
    const unsigned bodyTypes[4] = {3, 4, 5, 6};
    for (unsigned i = 0; i < 4; ++i)
        data.rows[COMPOSITE_TEST_BODY[i]] =
            CompositetestRow(bodyTypes[i], 0, COMPOSITE_TEST_BODY[i], true, true);
    data.rows[COMPOSITE_TEST_EMBLEM] = CompositetestRow(9, 0, COMPOSITE_TEST_EMBLEM, true, false);
    data.rows[COMPOSITE_TEST_CHEST] = CompositetestRow(18, p, COMPOSITE_TEST_CHEST, true, false);
    data.rows[COMPOSITE_TEST_HELM] = CompositetestRow(17, p, COMPOSITE_TEST_HELM, true, false);
    data.rows[COMPOSITE_TEST_OVERLAY] =
        CompositetestRow(19, p, COMPOSITE_TEST_OVERLAY, true, false, COMPOSITE_ROW_OVERLAY);
    data.rows[COMPOSITE_TEST_OTHER_PROF] =
        CompositetestRow(15, p + 1, COMPOSITE_TEST_OTHER_PROF, true, false);
    data.rows[COMPOSITE_TEST_LATE] = CompositetestRow(16, p, COMPOSITE_TEST_LATE, true, false);
    data.rows[COMPOSITE_TEST_COSTUME] =
        CompositetestRow(18, p, COMPOSITE_TEST_COSTUME, true, false);
    // Race 0 has everything; race 1 only its own face (the rest falls back
    // to race 0, the race of the profession's chapter); race 2 has no face
    // for sex 1, and no race has one: sex 1 is always substituted.
    data.lists[{0, p, 1}] = {uint16_t(COMPOSITE_TEST_SKELETON)};
    // The interface's views take the alternate skeleton: the same one.
    data.lists[{0, p, 2}] = {uint16_t(COMPOSITE_TEST_SKELETON)};
    // Keys are race, profession, type. The item rows (chest, helm, overlay, other profession,
    // late, costume) are in no list and have to be named by id.
    data.lists[{0, p, 11}] = {uint16_t(COMPOSITE_TEST_FACE)};
    data.lists[{1, p, 11}] = {uint16_t(COMPOSITE_TEST_FACE_B)};
    data.lists[{0, p, 13}] = {uint16_t(COMPOSITE_TEST_HAIR)};
    for (unsigned i = 0; i < 4; ++i)
        data.lists[{0, p, bodyTypes[i]}] = {uint16_t(COMPOSITE_TEST_BODY[i])};
    data.lists[{0, p, 9}] = {uint16_t(COMPOSITE_TEST_EMBLEM)};
    return data;
}

void CompositeTestWriteImage(HArchive archive, uint32_t fileId, unsigned size, uint32_t argb)
{
    const GrDims dims = {size, size};
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    uint32_t* pixels = static_cast<uint32_t*>(bits[0]);
    // Fills the single image level as one unbroken run of size * size pixels of four bytes.
    for (unsigned i = 0; i < size * size; ++i)
        pixels[i] = argb;
    TArray<uint8_t> bytes;
    GrImageSaveToMemory(&bytes, u"composite.dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1);
    // The pixels may be freed only after the save has read them into `bytes`.
    GrImageFree(bits);
    CompositetestPut(archive, fileId, 0, bytes.Ptr(), bytes.Count());
}

// Takes the largest side of the box around each component's rectangles, then rounds up to a power
// of two: 100 gives 128, 128 stays and 129 gives 256. Without any rectangles the result is 1.
unsigned CompositeTestCoverSize(unsigned profession)
{
    uint32_t extent = 1;
    for (unsigned sex = 0; sex < 2; ++sex) {
        for (unsigned blitId : {COMPOSITE_BLIT_SKIN, COMPOSITE_BLIT_ARMOR}) {
            for (unsigned component = 0; component < COMPOSITE_COMPONENT_COUNT; ++component) {
                unsigned count = 0;
                const CompositeConstRect* rects =
                    CompositeConstGetBlit(profession, sex, blitId, component, &count);
                // The box is measured from its own corner, so its place in the texture does not
                // count: rectangles covering x 100 to 160 and 180 to 220 need a width of 120.
                uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
                for (unsigned i = 0; i < count; ++i) {
                    x0 = std::min(x0, rects[i].x);
                    y0 = std::min(y0, rects[i].y);
                    x1 = std::max(x1, rects[i].x + rects[i].width);
                    y1 = std::max(y1, rects[i].y + rects[i].height);
                }
                // A component without rectangles leaves x0 at UINT32_MAX and x1 at 0, which is no
                // box to measure.
                if (count)
                    extent = std::max({extent, x1 - x0, y1 - y0});
            }
        }
    }
    unsigned size = 1;
    while (size < extent)
        size <<= 1;
    return size;
}

void CompositeTestWriteContent(HArchive archive, CompositeTestTextures textures)
{
    CompositetestPutModel(archive, COMPOSITE_TEST_FILE_SKELETON, CompositetestSkeleton(72));
    const ContentCompositeData data = CompositeTestContent();
    const MwFile piece = CompositetestPiece();
    for (uint32_t id = 1; id < data.rows.size(); ++id) {
        const ContentCompositeRow& row = data.rows[id];
        // The skeleton's model is already written above, and its row names no textures.
        if (!row.word || id == COMPOSITE_TEST_SKELETON)
            continue;
        CompositetestPutModel(
            archive, COMPOSITE_TEST_FILE_PIECE + id,
            textures == COMPOSITE_TEST_TEXTURES_COVER ? CompositetestCoverPiece(row) : piece);
        // For the late composite all four full-size files are held back; CompositeTestWriteLate
        // adds them.
        if (id != COMPOSITE_TEST_LATE)
            CompositetestWriteTextures(archive, id, textures, false);
        CompositetestWriteTextures(archive, id, textures, true);
    }
    const std::string bytes = ContentCompositeWrite(data);
    // The rows are loaded straight from memory; the data file itself is not put into the archive.
    // Loading replaces whatever was parsed before.
    CompositeDataParse(bytes.data(), bytes.size());
}

// The row already names these ids, so the data need not be parsed again.
void CompositeTestWriteLate(HArchive archive, CompositeTestTextures textures)
{
    CompositetestWriteTextures(archive, COMPOSITE_TEST_LATE, textures, false);
}

// Puts skeleton and geometry into one model. The height is part of the file id, so links of
// different heights coexist (72 gives 0x62048), while a repeated height writes to the same file.
uint32_t CompositeTestWriteLink(HArchive archive, unsigned height)
{
    MwFile file = CompositetestSkeleton(height);
    file.m_hasGeometry = true;
    file.m_geometry = CompositetestPiece().m_geometry;
    const uint32_t id = COMPOSITE_TEST_FILE_LINK + height;
    CompositetestPutModel(archive, id, file);
    return id;
}

// The height is kept in four bits of two's complement, so it must lie in -8 to 7: -3 is stored as
// 13, and 8 would read back as -8.
uint32_t CompositeTestAppearance(unsigned race, unsigned sex, unsigned profession, int height,
                                 unsigned face)
{
    // Fields: 0 face, 3 profession, 4 race, 5 height (signed 4 bits), 6 sex.
    return CharCliAppearanceEncode(0, face) | CharCliAppearanceEncode(3, profession) |
           CharCliAppearanceEncode(4, race) | CharCliAppearanceEncode(5, uint32_t(height) & 0xF) |
           CharCliAppearanceEncode(6, sex);
}

// Clears this object, but the observer appends to the one from CompositeTestGetTrace, so call it
// on that one. Clearing comes first, so that no new event is lost.
void CompositeTestTrace::Start()
{
    events.clear();
    CompositeSetTraceObserver(CompositetestObserve);
}

// The recorded events stay and can still be read after this.
void CompositeTestTrace::Stop()
{
    CompositeSetTraceObserver(nullptr);
}

// Returns copies in the order of reporting, so they outlast a later Clear.
std::vector<CompositeTrace> CompositeTestTrace::Of(CompositeTraceKind kind) const
{
    std::vector<CompositeTrace> out;
    for (const CompositeTrace& e : events)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

CompositeTestTrace* CompositeTestGetTrace()
{
    static CompositeTestTrace s_trace;
    return &s_trace;
}

// The process id in the folder name keeps runs at the same time apart; within one process the name
// must differ. If the archive does not open, the context and clock are still set up, so check Ok()
// before writing content.
CompositeTestWorld::CompositeTestWorld(const char* name)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    dir = path.string();
    unsigned error = 0;
    archive = FileOpenArchive((path / "content.dat").u16string().c_str(),
                              FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (archive)
        FileSetDefaultArchive(archive);
    context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseContextClock();
    TimeSetContextTime(TimeFromSeconds(100), 1000);
}

// Undoes the constructor: the context stops being current before it is destroyed, the default
// archive is unset before its handle closes, and the folder goes last, once the archive in it is
// closed.
CompositeTestWorld::~CompositeTestWorld()
{
    TimeUseRealClock();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    FileSetDefaultArchive(nullptr);
    if (archive)
        HandleClose(archive);
    std::filesystem::remove_all(dir);
}

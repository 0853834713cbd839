// Diagnostic views of model instances: mip-level textures, part-count
// colours and the overlay models.
#include "engine/model/mdldiag.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grtexture.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/mdlint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const unsigned MDLDIAG_FORMAT_DXT1 = 15;
const unsigned MDLDIAG_FORMAT_DXT3 = 17;
const unsigned MDLDIAG_FORMAT_DXT5 = 19;
const uint32_t MDLDIAG_TEXTURE_FLAGS = 1;

// RGB 565 end colours of levels 1, 2 and 3 onwards.
const uint16_t MDLDIAG_LEVEL_COLORS[3][2] = {
    {0xf800, 0xf000}, // red
    {0x07e0, 0x07c0}, // green
    {0x001f, 0x001e}, // blue
};

// Half the side of the square each collision face starts from, before the other planes cut it
// down; a face reaching further out is cut off there.
const float MDLDIAG_SQUARE = 100000.0f;
// Distances within this of a plane count as lying on it, neither inside nor outside.
const float MDLDIAG_CLIP_EPSILON = 1e-8f;
const unsigned MDLDIAG_SIDES = 30;
const uint32_t MDLDIAG_CYLINDER_COLOR = 0x80808080;

// Returns a handle of the caller's own, so the fallback texture is closed just like a loaded one.
HGrTexture White()
{
    return HandleDuplicate(MdlTexGetBuiltin(MDL_TEX_WHITE));
}

bool IsPow2(uint32_t v)
{
    return v && !(v & (v - 1));
}

// Filled by memcpy from 12 bytes of file or vertex data, so it must remain three packed floats in
// this order.
struct Vec
{
    float x, y, z;
};

Vec Sub(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec Add(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec Scale(Vec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

float Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec Cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec Normalise(Vec a)
{
    const float length = std::sqrt(Dot(a, a));
    // A zero vector comes back unchanged instead of being divided by zero.
    return length > 0.0f ? Scale(a, 1.0f / length) : a;
}

// Positive means outside: the plane normals point out of the volume.
float PlaneDistance(const float plane[4], Vec p)
{
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

// Keeps the part of a convex polygon on the inner side of one plane.
void ClipPolygon(std::vector<Vec>* polygon, const float plane[4])
{
    const std::vector<Vec>& in = *polygon;
    std::vector<float> dist(in.size());
    bool anyOutside = false, anyInside = false;
    for (size_t i = 0; i < in.size(); ++i) {
        dist[i] = PlaneDistance(plane, in[i]);
        anyOutside |= dist[i] > MDLDIAG_CLIP_EPSILON;
        anyInside |= dist[i] < -MDLDIAG_CLIP_EPSILON;
    }
    // A polygon that merely touches the plane from inside is left untouched, while one with no
    // corner strictly inside is emptied, even if some corners lie on the plane.
    if (!anyOutside)
        return;
    if (!anyInside) {
        polygon->clear();
        return;
    }
    std::vector<Vec> out;
    for (size_t i = 0; i < in.size(); ++i) {
        const size_t j = (i + 1) % in.size();
        if (dist[i] <= MDLDIAG_CLIP_EPSILON)
            out.push_back(in[i]);
        const bool inside = dist[i]<-MDLDIAG_CLIP_EPSILON, outside = dist[i]> MDLDIAG_CLIP_EPSILON;
        const bool nextInside =
            dist[j]<-MDLDIAG_CLIP_EPSILON, nextOutside = dist[j]> MDLDIAG_CLIP_EPSILON;
        // A cut point is added only between a corner strictly inside and one strictly outside; a
        // corner on the plane was kept above and already serves as the cut. Distances -3 and 1
        // give t = 0.75, three quarters of the way along the edge.
        if ((inside && nextOutside) || (outside && nextInside)) {
            const float t = dist[i] / (dist[i] - dist[j]);
            out.push_back(Add(in[i], Scale(Sub(in[j], in[i]), t)));
        }
    }
    polygon->swap(out);
}

// Turns parallel lists of geosets, materials and optional colours into one model. It closes every
// handle in the first two lists whether or not a model was made, so callers must put in handles
// they own. Empty lists give null.
HGrModel FinishModel(std::vector<HGrGeoset>* geosets, std::vector<HGrMaterial>* materials,
                     const std::vector<uint32_t>* colors)
{
    HGrModel model = nullptr;
    if (!geosets->empty())
        model = GrModelCreate(unsigned(geosets->size()), geosets->data(), materials->data(),
                              nullptr, colors ? colors->data() : nullptr);
    for (HGrGeoset geoset : *geosets)
        HandleClose(geoset);
    for (HGrMaterial material : *materials)
        HandleClose(material);
    return model;
}

// One geoset per collision shape, in the plain material with the shape's colour.
void AddCollisionVolumes(const CModel* m, std::vector<HGrGeoset>* geosets,
                         std::vector<HGrMaterial>* materials, std::vector<uint32_t>* colors)
{
    const char16_t* name = m->m_geom->m_name.c_str();
    unsigned error = 0;
    HFile file = MdlOpenCollisionData(name, &error);
    if (!file)
        return;
    TArray<uint32_t> kinds, counts;
    TArray<uint8_t> planeBytes;
    ModelReadCollisionPlanes(file, &kinds, &counts, &planeBytes);
    HandleClose(file);
    unsigned offset = 0;
    for (unsigned i = 0; i < kinds.Count(); ++i) {
        // The planes are copied out of the byte array so that they are aligned as floats.
        std::vector<float> planes(size_t(counts[i]) * 4);
        std::memcpy(planes.data(), planeBytes.Ptr() + offset, planes.size() * sizeof(float));
        // Each plane takes 16 bytes and the shapes follow each other, so after a shape of 6 planes
        // the next starts at byte 96. The offset moves before the null check, so a shape that
        // yields no geoset does not shift the ones after it.
        offset += counts[i] * 16;
        HGrGeoset geoset = MdlDiagBuildCollisionGeoset(
            reinterpret_cast<const float(*)[4]>(planes.data()), counts[i], name);
        if (!geoset)
            continue;
        // Geoset, material and colour are pushed together to keep the three lists the same length.
        geosets->push_back(geoset);
        materials->push_back(HandleDuplicate(MdlTexGetBuiltinMaterial(MDL_MTL_PLAIN)));
        colors->push_back(MdlDiagCollisionColor(kinds[i]));
    }
}

HGrModel BuildCollisionOverlay(const CModel* m)
{
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    std::vector<uint32_t> colors;
    AddCollisionVolumes(m, &geosets, &materials, &colors);
    return FinishModel(&geosets, &materials, &colors);
}

// Path outline points of the collision data: flags, kind, position.
struct MdlDiagPathPoint
{
    uint8_t flags;
    uint8_t kind;
    Vec pos;
};

const uint8_t MDLDIAG_PATH_LONE = 0x1;
const uint8_t MDLDIAG_PATH_END = 0x2; // MODEL_FLAG_COLLISION_END

// Reads 16-byte records: flags, kind, two bytes that are not used here, then the position. An
// absent file gives no points, and a partial record at the end is ignored.
std::vector<MdlDiagPathPoint> ReadPathPoints(const CModel* m)
{
    std::vector<MdlDiagPathPoint> points;
    unsigned error = 0;
    HFile file = MdlOpenCollisionData(m->m_geom->m_name.c_str(), &error);
    if (!file)
        return points;
    TArray<uint8_t> records;
    ModelReadCollisionData(file, nullptr, nullptr, &records, nullptr);
    HandleClose(file);
    for (unsigned at = 0; at + 16 <= records.Count(); at += 16) {
        MdlDiagPathPoint point{records[at], records[at + 1], {}};
        std::memcpy(&point.pos, records.Ptr() + at + 4, 12);
        points.push_back(point);
    }
    return points;
}

// Calls segment(a, b, kind) for each segment of the outline and lone(p) for
// each lone point. A run that never ends (its last point starts a segment)
// is content at fault: it is logged and the rest of it left out.
template <class Segment, class Lone>
void WalkPath(const CModel* m, const std::vector<MdlDiagPathPoint>& points, Segment segment,
              Lone lone)
{
    // Consecutive points form a run up to the one with the end flag. Plain A, plain B, end C and
    // lone D produce segments A-B and B-C, then the lone point D.
    for (size_t i = 0; i < points.size(); ++i) {
        const MdlDiagPathPoint& curr = points[i];
        if (curr.flags & MDLDIAG_PATH_LONE) {
            lone(curr);
            continue;
        }
        // The end point was already drawn as the far end of the previous segment and starts none
        // of its own.
        if (curr.flags & MDLDIAG_PATH_END)
            continue;
        if (i + 1 >= points.size()) {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            LogMsgW(2, u"Model: path outline of '%s' ends inside a run",
                    FileGetDisplayName(m->m_geom->m_name.c_str(), display));
            break;
        }
        segment(curr.pos, points[i + 1].pos, curr.kind);
    }
}

// Gathers quads into one position-only geoset, so that a whole outline of one colour needs a
// single submodel.
struct MdlDiagMesh
{
    std::vector<float> vertices; // positions
    std::vector<uint16_t> indices;

    // The corners go in rows: a and b along one edge, c opposite a and d opposite b, which makes
    // the triangles a b c and c b d. Passing them in circular order would fold the quad.
    void Quad(Vec a, Vec b, Vec c, Vec d)
    {
        const size_t first = vertices.size() / 3;
        // Indexes are 16 bits wide, so quads beyond that range are left out.
        if (first + 4 > 0xffff)
            return;
        for (const Vec& v : {a, b, c, d})
            vertices.insert(vertices.end(), {v.x, v.y, v.z});
        for (unsigned k : {0u, 1u, 2u, 2u, 1u, 3u})
            indices.push_back(uint16_t(first + k));
    }
    HGrGeoset Make() const
    {
        if (indices.empty())
            return nullptr;
        return GrGeosetCreate(unsigned(vertices.size() / 3), GR_FVF_POSITION, vertices.data(),
                              unsigned(indices.size()), indices.data(), 0);
    }
};

// An empty mesh adds neither geoset nor material, which keeps the two lists parallel.
void AddMesh(const MdlDiagMesh& mesh, MdlBuiltinMaterial material, std::vector<HGrGeoset>* geosets,
             std::vector<HGrMaterial>* materials)
{
    if (HGrGeoset geoset = mesh.Make()) {
        geosets->push_back(geoset);
        materials->push_back(HandleDuplicate(MdlTexGetBuiltinMaterial(material)));
    }
}

// Vertical walls along the path: kind 0 from z - 100 to z + 100, kind 1
// from z - 25 to z.
void AddPathWalls(const CModel* m, std::vector<HGrGeoset>* geosets,
                  std::vector<HGrMaterial>* materials)
{
    MdlDiagMesh kinds[2];
    WalkPath(
        m, ReadPathPoints(m),
        [&](Vec a, Vec b, uint8_t kind) {
            // The kind indexes an array of two, so other kinds must be turned away first.
            if (kind > 1)
                return;
            const float low = kind ? -25.0f : -100.0f, high = kind ? 0.0f : 100.0f;
            kinds[kind].Quad(Vec{a.x, a.y, a.z + low}, Vec{b.x, b.y, b.z + low},
                             Vec{a.x, a.y, a.z + high}, Vec{b.x, b.y, b.z + high});
        },
        [](const MdlDiagPathPoint&) {});
    AddMesh(kinds[0], MDL_MTL_RED60, geosets, materials);
    AddMesh(kinds[1], MDL_MTL_GREEN60, geosets, materials);
}

// The model's plain geosets in blue 60.
void AddModelGeosets(const CModel* m, std::vector<HGrGeoset>* geosets,
                     std::vector<HGrMaterial>* materials)
{
    const MdlGeomRecords* r = MdlGeomGetRecords(m->m_geom);
    if (!r)
        return;
    for (size_t i = 0; i < r->m_geosets.size() && i < r->m_lodGeosets.size(); ++i) {
        if (!r->m_lodGeosets[i])
            continue;
        // Duplicated because FinishModel closes every handle in the list, and this one belongs to
        // the geometry.
        geosets->push_back(HandleDuplicate(r->m_lodGeosets[i]));
        materials->push_back(HandleDuplicate(MdlTexGetBuiltinMaterial(MDL_MTL_BLUE60)));
    }
}

HGrModel BuildPathOverlay(const CModel* m, bool withCollision)
{
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    std::vector<uint32_t> colors;
    AddModelGeosets(m, &geosets, &materials);
    AddPathWalls(m, &geosets, &materials);
    // White is assigned for all geosets gathered so far, so this must come after the model and
    // walls and before the collision shapes, which append colours of their own.
    colors.assign(geosets.size(), 0xffffffffu);
    if (withCollision)
        AddCollisionVolumes(m, &geosets, &materials, &colors);
    return FinishModel(&geosets, &materials, &colors);
}

// The outline flat on the ground: kind 0 red, kind 1 green, lone points white.
HGrModel BuildFlatPathOverlay(const CModel* m)
{
    MdlDiagMesh kinds[2], lone;
    WalkPath(
        m, ReadPathPoints(m),
        [&](Vec a, Vec b, uint8_t kind) {
            if (kind > 1)
                return;
            const Vec dir = Sub(b, a);
            // The direction turned by a right angle on the ground, so that the strip runs the same
            // distance to both sides. For direction (3, 4) and kind 0 the side is (-8, 6), making
            // a strip 20 wide; kind 1 is 10 wide. A vertical or empty segment has no side and
            // collapses to nothing visible.
            const Vec side = Scale(Normalise(Vec{-dir.y, dir.x, 0.0f}), kind ? 5.0f : 10.0f);
            kinds[kind].Quad(Sub(a, side), Sub(b, side), Add(a, side), Add(b, side));
        },
        [&](const MdlDiagPathPoint& p) {
            const Vec c = p.pos;
            // A lone point becomes a square of 40 by 40 centred on it.
            lone.Quad(Vec{c.x - 20, c.y - 20, c.z}, Vec{c.x + 20, c.y - 20, c.z},
                      Vec{c.x - 20, c.y + 20, c.z}, Vec{c.x + 20, c.y + 20, c.z});
        });
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    AddMesh(kinds[0], MDL_MTL_RED, &geosets, &materials);
    AddMesh(kinds[1], MDL_MTL_GREEN, &geosets, &materials);
    AddMesh(lone, MDL_MTL_WHITE, &geosets, &materials);
    return FinishModel(&geosets, &materials, nullptr);
}

// One runtime geoset of the geometry: its level-0 indices, vertices and
// vertex groups (pointers into the kept chunk, which carries no alignment).
struct MdlDiagGeoset
{
    // The indices and groups are copies, but `vertices` still points into the geometry's chunk and
    // is valid only as long as that is. The format is the converted one, not the value stored in
    // the file.
    uint32_t fvf = 0;
    uint32_t vertexCount = 0;
    const uint8_t* vertices = nullptr;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> groupCounts;
    std::vector<uint32_t> transformIndices;
};

// Walks the packed record: a 36-byte head, up to three index lists, the vertices, the group counts
// and the transform indices. Each part's start depends on the sizes before it, so the order of
// these steps is fixed.
MdlDiagGeoset ReadGeoset(const uint8_t* h)
{
    MdlDiagGeoset g;
    const uint32_t n0 = MdlRead<uint32_t>(h + 4), n1 = MdlRead<uint32_t>(h + 8),
                   n2 = MdlRead<uint32_t>(h + 12);
    g.vertexCount = MdlRead<uint32_t>(h + 16);
    g.fvf = MdlConvertFileFvf(MdlRead<uint32_t>(h + 20));
    const uint8_t* p = h + 36;
    g.indices.resize(n0);
    std::memcpy(g.indices.data(), p, size_t(n0) * 2);
    p += size_t(n0) * 2;
    // A level's indexes are stored only when its count differs from the level before. Counts 300,
    // 300 and 120 occupy 600 + 0 + 240 bytes, so the vertices start 840 bytes after the head.
    if (n1 != n0)
        p += size_t(n1) * 2;
    if (n2 != n1)
        p += size_t(n2) * 2;
    g.vertices = p;
    p += size_t(g.vertexCount) * GrFvfGetStride(g.fvf);
    g.groupCounts.resize(MdlRead<uint32_t>(h + 24));
    std::memcpy(g.groupCounts.data(), p, g.groupCounts.size() * 4);
    p += g.groupCounts.size() * 4;
    g.transformIndices.resize(MdlRead<uint32_t>(h + 28));
    std::memcpy(g.transformIndices.data(), p, g.transformIndices.size() * 4);
    return g;
}

// The byte offset of a vertex component (components are packed in
// ascending bit order).
unsigned ComponentOffset(uint32_t fvf, uint32_t component)
{
    // Subtracting 1 from a single bit gives a mask of all lower bits, and their stride is the
    // offset. For a component the format lacks this still returns a number, so callers test the
    // flag first.
    return GrFvfGetStride(fvf & (component - 1));
}

// Copies instead of casting, because the chunk gives no alignment.
Vec ReadVec(const uint8_t* p)
{
    Vec v;
    std::memcpy(&v, p, 12);
    return v;
}

// Passes on the source geoset's groups and transforms, so the overlay moves with the same bones.
// The vertices handed in must therefore carry the source's group numbers, if their format has any.
HGrGeoset MakeGrouped(const MdlDiagGeoset& g, unsigned vertexCount, uint32_t fvf,
                      const void* vertices, const std::vector<uint16_t>& indices)
{
    if (indices.empty())
        return nullptr;
    return GrGeosetCreateGrouped(vertexCount, fvf, vertices, unsigned(indices.size()),
                                 indices.data(), unsigned(g.groupCounts.size()),
                                 g.groupCounts.data(), unsigned(g.transformIndices.size()),
                                 g.transformIndices.data(), 0);
}

const float MDLDIAG_NORMAL_LENGTH = 4.0f;

// Lines from each vertex along its normal (and its tangent and bitangent
// when the format has them), each a degenerate triangle (v, v', v'), in the
// geoset's own format and vertex groups.
HGrGeoset BuildNormalGeoset(const MdlDiagGeoset& g, const char16_t* fileName)
{
    if (!(g.fvf & GR_FVF_POSITION) || !g.vertexCount)
        return nullptr;
    const unsigned stride = GrFvfGetStride(g.fvf);
    std::vector<unsigned> directions; // offsets of the vectors drawn, 0 = straight down
    // Offset 0 can stand for a missing normal because the position occupies the start of the
    // vertex and no direction can be there.
    directions.push_back((g.fvf & GR_FVF_NORMAL) ? ComponentOffset(g.fvf, GR_FVF_NORMAL) : 0);
    if (g.fvf & GR_FVF_TANGENT)
        directions.push_back(ComponentOffset(g.fvf, GR_FVF_TANGENT));
    if (g.fvf & GR_FVF_BITANGENT)
        directions.push_back(ComponentOffset(g.fvf, GR_FVF_BITANGENT));
    // Two vertices a line; 16-bit indices hold what fits.
    size_t vertices = size_t(g.vertexCount) * directions.size() * 2;
    if (vertices > 0xffff) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"Model: normal lines of '%s' cut to the first vertices",
                FileGetDisplayName(fileName ? fileName : u"", display));
        // Rounded down to whole source vertices. With three directions each needs 6 output
        // vertices, so 65535 becomes 65532.
        vertices = 0xffff - 0xffff % (directions.size() * 2);
    }
    std::vector<uint8_t> out(vertices * stride);
    std::vector<uint16_t> indices;
    size_t at = 0;
    for (uint32_t v = 0; v < g.vertexCount && at + 2 <= vertices; ++v) {
        const uint8_t* source = g.vertices + size_t(v) * stride;
        const Vec p = ReadVec(source);
        for (unsigned offset : directions) {
            if (at + 2 > vertices)
                break;
            const Vec d = offset ? ReadVec(source + offset) : Vec{0.0f, 0.0f, -1.0f};
            const Vec end = Add(p, Scale(d, MDLDIAG_NORMAL_LENGTH));
            // Both ends begin as full copies of the source vertex, which gives the far end the
            // same group, and so the same movement; then only its position is replaced.
            std::memcpy(&out[at * stride], source, stride);
            std::memcpy(&out[(at + 1) * stride], source, stride);
            std::memcpy(&out[(at + 1) * stride], &end, 12);
            indices.insert(indices.end(), {uint16_t(at), uint16_t(at + 1), uint16_t(at + 1)});
            at += 2;
        }
    }
    return MakeGrouped(g, unsigned(at), g.fvf, out.data(), indices);
}

// The order position, group, colour must match the Vertex struct in BuildBoneGeoset.
const uint32_t MDLDIAG_BONE_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE;

} // namespace

// One bone gives white, two red, three green and four blue. For three, the shift of 16 yields
// 0x0000ff00, so the result is 0xff00ff00. For one the shift is 0, leaving opaque black, which is
// replaced by white. Counts outside 1 to 4 are clamped, so 0 is white too.
uint32_t MdlDiagBoneCountColor(uint32_t bones)
{
    bones = std::clamp<uint32_t>(bones, 1, 4);
    const uint32_t colour = 0xff000000u | (0xff000000u >> (8 * (bones - 1)));
    return colour == 0xff000000u ? 0xffffffffu : colour;
}

namespace {

// The geoset's positions and groups with a colour per vertex by the bone
// count of its group.
HGrGeoset BuildBoneGeoset(const MdlDiagGeoset& g)
{
    if (!(g.fvf & GR_FVF_POSITION) || !g.vertexCount)
        return nullptr;
    const unsigned stride = GrFvfGetStride(g.fvf);
    const unsigned groupAt = ComponentOffset(g.fvf, GR_FVF_GROUP);
    struct Vertex
    {
        float position[3];
        uint32_t group;
        uint32_t colour;
    };
    // The array is handed over as raw vertex data, so padding in the struct would shift every
    // vertex.
    static_assert(sizeof(Vertex) == 20, "position, group and colour");
    std::vector<Vertex> out(g.vertexCount);
    for (uint32_t v = 0; v < g.vertexCount; ++v) {
        const uint8_t* source = g.vertices + size_t(v) * stride;
        std::memcpy(out[v].position, source, 12);
        out[v].group = 0;
        if (g.fvf & GR_FVF_GROUP)
            std::memcpy(&out[v].group, source + groupAt, 4);
        // The group number is the low byte of the component. A number beyond the group table is
        // coloured as one bone, as is every vertex of an ungrouped format with an empty table.
        const uint32_t group = out[v].group & 0xff;
        out[v].colour =
            MdlDiagBoneCountColor(group < g.groupCounts.size() ? g.groupCounts[group] : 1);
    }
    return MakeGrouped(g, g.vertexCount, MDLDIAG_BONE_FVF, out.data(), g.indices);
}

// Types 5 and 6: a copy of the instance's render model (same submodels and
// materials) whose geosets are replaced by their normal lines or their bone
// colours, drawn in the white flagged material.
HGrModel BuildGeosetOverlay(CModel* m, bool normals)
{
    const MdlInstanceParts* parts = m->m_parts;
    const MdlGeomRecords* r = MdlGeomGetRecords(m->m_geom);
    if (!m->m_grModel || !parts || !r || !(m->m_flags & MODEL_FLAG_VALID))
        return nullptr;
    HGrModel overlay = GrModelDuplicate(m->m_grModel);
    const unsigned submodels = unsigned(IGrModelFromHandle(overlay)->m_submodel.size());
    // A borrowed handle, shared by all replaced submodels and therefore not closed here, unlike
    // `replacement`.
    HGrMaterial white = MdlTexGetBuiltinMaterial(MDL_MTL_WHITE_FLAGGED);
    // The plain submodels are the geosets the graphics layer took, in order.
    unsigned submodel = 0;
    for (size_t i = 0; i < r->m_geosets.size() && submodel < parts->m_geosetCount &&
                       submodel < submodels;
         ++i) {
        // A geoset without a graphics handle has no submodel, so it is passed over without
        // advancing `submodel`; otherwise every later geoset would replace the wrong one.
        if (i >= r->m_lodGeosets.size() || !r->m_lodGeosets[i])
            continue;
        const MdlDiagGeoset g = ReadGeoset(r->m_geosets[i]);
        HGrGeoset replacement =
            normals ? BuildNormalGeoset(g, m->m_geom->m_name.c_str()) : BuildBoneGeoset(g);
        // When nothing can be built, for example without positions or vertices, the submodel keeps
        // its ordinary geoset and material.
        if (replacement) {
            GrModelSetGeoset(overlay, submodel, replacement);
            GrModelSetMaterial(overlay, submodel, white);
            HandleClose(replacement);
        }
        // Advances even when no replacement was made, since the submodel exists either way.
        ++submodel;
    }
    return overlay;
}

HGrModel BuildCylinderOverlay(const MdlCylinder& cylinder)
{
    // Heights run downwards (z up is negative).
    const float y = cylinder.m_low, z = cylinder.m_high;
    // The range runs from a to b and is negated for drawing. Low 20 and high 100 span z -20 to
    // -100. With a negative low the high value is not used: low -30 spans 0 to 30.
    const float a = y >= 0.0f ? y : 0.0f;
    const float b = y >= 0.0f ? std::max(z, 0.0f) : y;
    HGrMaterial material = GrBuildColorMaterial(MDLDIAG_CYLINDER_COLOR);
    HGrModel model = GrBuildCylinderModel(GrVec2{0, 0}, cylinder.m_radius, GrVec2{-a, -b},
                                          MDLDIAG_SIDES, material);
    HandleClose(material);
    if (model) {
        // The model's transform is set under an identity world matrix, so whatever the caller had
        // on the stack does not leak in, and the pop puts that back.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    return model;
}

// Shows only that the geometry has lights: a single fixed column at the model's origin, regardless
// of their number or positions.
HGrModel BuildLightOverlay(const CModel* m)
{
    if (!m->m_geom->m_lightCount)
        return nullptr;
    HGrMaterial material = GrBuildColorMaterialEx(0xa8ffff00, 256, 0);
    HGrModel model = GrBuildCylinderModel(GrVec2{0, 0}, 100.0f, GrVec2{-5000.0f, 5000.0f},
                                          MDLDIAG_SIDES, material);
    HandleClose(material);
    return model;
}

HGrModel BuildSoundOverlay(const CModel* m)
{
    const std::vector<uint8_t>& events = m->m_skel->m_soundEvents;
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    // Sound events are packed 18-byte records, with the radius at byte 8 and three 16-bit
    // coordinates at byte 12. They are read by memcpy because such records are not aligned. A
    // partial record at the end is ignored.
    for (size_t at = 0; at + 18 <= events.size(); at += 18) {
        float radius;
        int16_t p[3];
        std::memcpy(&radius, &events[at + 8], 4);
        std::memcpy(p, &events[at + 12], 6);
        const GrVec3 centre{float(p[0]), float(p[1]), float(p[2])};
        geosets.push_back(GrBuildBoxGeoset(GrVec3{centre.x - 5, centre.y - 5, centre.z - 5},
                                           GrVec3{centre.x + 5, centre.y + 5, centre.z + 5}));
        materials.push_back(GrBuildColorMaterialEx(0xa80000ff, 384, 0));
        // Each event shows a small box at its centre and a flat cylinder for its range; a radius
        // of 0 is drawn as 1080.
        geosets.push_back(GrBuildCylinderGeoset(GrVec2{centre.x, centre.y},
                                                radius != 0.0f ? radius : 1080.0f,
                                                GrVec2{centre.z - 50, centre.z}, MDLDIAG_SIDES));
        materials.push_back(GrBuildColorMaterialEx(0x7f00ff00, 320, 0));
    }
    return FinishModel(&geosets, &materials, nullptr);
}

} // namespace

// Recolours the compressed blocks of each level from 1 on, so the colour seen on a surface tells
// the level being sampled. Only the two end colours change; the per-pixel selectors and any alpha
// data stay. Formats other than the three handled return false with nothing altered.
bool MdlTexColorMipLevels(void** levelBits, unsigned format, GrDims dims, unsigned levels)
{
    const bool dxt1 = format == MDLDIAG_FORMAT_DXT1;
    if (!dxt1 && format != MDLDIAG_FORMAT_DXT3 && format != MDLDIAG_FORMAT_DXT5)
        return false;
    const unsigned blockBytes = dxt1 ? 8 : 16;
    for (unsigned level = 1; level < levels; ++level) {
        const uint32_t w = std::max<uint32_t>(dims.x >> level, 1);
        const uint32_t h = std::max<uint32_t>(dims.y >> level, 1);
        // Levels of fewer than 16 pixels stay as they are, and sizes only shrink from there. For a
        // 64 by 64 texture the 4 by 4 level is the last one coloured.
        if (w * h < 16)
            break;
        // Every block the level holds (a narrow level has more blocks
        // than its pixels / 16).
        const uint32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
        const uint16_t* ends = MDLDIAG_LEVEL_COLORS[std::min(level, 3u) - 1];
        auto* bits = static_cast<uint8_t*>(levelBits[level]);
        for (uint32_t b = 0; b < blocks; ++b) {
            // The larger blocks carry 8 bytes of alpha before the colours, which this steps over.
            uint8_t* block = bits + size_t(b) * blockBytes + (dxt1 ? 0 : 8);
            uint16_t c[2];
            std::memcpy(c, block, 4);
            // DXT1 keeps its mode (four colours or three and transparency).
            const bool largerFirst = !dxt1 || c[0] > c[1];
            // In DXT1 the order of the two ends selects the mode, so they are swapped when the
            // first was not the larger. Writing them in a fixed order would turn transparent
            // pixels opaque. The other two formats do not depend on the order.
            const uint16_t out[2] = {largerFirst ? ends[0] : ends[1],
                                     largerFirst ? ends[1] : ends[0]};
            std::memcpy(block, out, 4);
        }
    }
    return true;
}

// Loads a texture with its smaller levels recoloured. Each failure found before the texture is
// created gives the white one instead, and the caller owns the handle in both cases.
HGrTexture MdlTexLoadMipDebugTexture(const char16_t* modelFileName, const char16_t* textureName)
{
    if (!textureName || !*textureName)
        return White();
    // Content from the archive names only archive files.
    if (FileIdFromName(modelFileName) && !FileIdFromName(textureName)) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"MdlTex: texture name refused in '%s'",
                FileGetDisplayName(modelFileName, display));
        return White();
    }
    char16_t path[MAX_PATH];
    StrCopy(path, textureName, MAX_PATH);
    if (!FileIdFromName(modelFileName)) {
        char16_t folder[MAX_PATH];
        PathGetDir(folder, modelFileName, MAX_PATH);
        // Names that start with a slash or a drive letter are used as given; others are taken
        // relative to the model's folder. This applies only to models outside the archive.
        if (folder[0] && textureName[0] != u'\\' && textureName[0] != u'/' &&
            !(textureName[0] && textureName[1] == u':')) {
            PathAddFilename(path, folder, textureName, MAX_PATH);
            StrLower(path, MAX_PATH);
        }
    }
    GrImageBits bits = nullptr;
    unsigned format = 0, levels = 0;
    GrDims dims{};
    if (!GrImageLoadFromFile(path, &bits, nullptr, &format, &dims, &levels) || !bits) {
        LogMsgW(2, u"MdlTex: can't load texture '%s'", path);
        return White();
    }
    // From here on the image bits are held, so each early return has to free them.
    if (!IsPow2(dims.x) || !IsPow2(dims.y)) {
        LogMsgW(2, u"MdlTex: Invalid texture dimensions for '%s'", path);
        GrImageFree(bits);
        return White();
    }
    if (!MdlTexColorMipLevels(bits, format, dims, levels)) {
        GrImageFree(bits);
        return White();
    }
    // Every level down to the first one a pixel wide or high.
    unsigned count = 1;
    // Counts levels until a side reaches 1. A 64 by 16 image with all its levels gives 5, ending
    // with the 4 by 1 level.
    while (count < levels && (dims.x >> (count - 1)) > 1 && (dims.y >> (count - 1)) > 1)
        ++count;
    // The ownership flag hands the bits to the texture, which is why they are not freed on this
    // path.
    return GrTextureCreate(bits, format, dims, count,
                           MDLDIAG_TEXTURE_FLAGS | GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// Loads once: a list that already has entries is left alone. Textures are pushed in the order of
// the names, failures included as white, so that a layer's texture index finds its own entry.
void MdlDiagLoadMipTextures(CModelGeom* geom)
{
    if (!geom->m_mipDebugTextures.empty() || !geom->m_textureNames.Count())
        return;
    for (const std::u16string& name : geom->m_textureNames.m_strings)
        geom->m_mipDebugTextures.push_back(
            MdlTexLoadMipDebugTexture(geom->m_name.c_str(), name.c_str()));
}

namespace {

// Returns a borrowed handle in both cases; callers must not close it. An index out of range, or an
// empty entry, gives the missing texture.
HGrTexture MipTexture(const CModelGeom* geom, unsigned index)
{
    if (index < geom->m_mipDebugTextures.size() && geom->m_mipDebugTextures[index])
        return geom->m_mipDebugTextures[index];
    return MdlTexGetBuiltin(MDL_TEX_MISSING);
}

const uint32_t MDLDIAG_MIP_LAYER_FLAG = 0x10000;

} // namespace

HGrMaterial MdlDiagCreateMipMaterial(const CModelGeom* geom, const MdlLayeredMaterial& record,
                                     uint32_t setFlags)
{
    HGrTexture textures[MDL_MAX_MATERIAL_LAYERS];
    unsigned ops[MDL_MAX_MATERIAL_LAYERS];
    uint32_t flags[MDL_MAX_MATERIAL_LAYERS];
    int coords[MDL_MAX_MATERIAL_LAYERS], transforms[MDL_MAX_MATERIAL_LAYERS];
    // Clamped to the size of the arrays above, whatever the record claims.
    const unsigned count = std::min<unsigned>(record.m_layerCount, MDL_MAX_MATERIAL_LAYERS);
    for (unsigned i = 0; i < count; ++i) {
        const MdlLayer& layer = geom->m_layers[record.m_firstLayer + i];
        // Blit textures are not shown: the layer's own texture index counts.
        textures[i] = MipTexture(geom, layer.m_texture);
        ops[i] = layer.m_op;
        flags[i] = layer.m_flags | MDLDIAG_MIP_LAYER_FLAG;
        coords[i] = layer.m_value;
        // Texture transforms are switched off, so animated layers stand still in this view.
        transforms[i] = 0;
    }
    HGrMaterial material = MdlTexCreateMaterial(count, textures, ops, flags, coords, transforms,
                                                setFlags | record.m_word, record.m_shader);
    ASSERT_MSG(material, "mtl");
    return material;
}

HGrMaterial MdlDiagCreateMipBinaryMaterial(const CModelGeom* geom, const MdlBinaryMaterial& record,
                                           uint32_t setFlags)
{
    HGrTexture textures[256];
    for (unsigned i = 0; i < record.m_slotCount; ++i)
        textures[i] = MipTexture(geom, geom->m_textureSlots[record.m_firstSlot + i].m_texture);
    const char16_t* modelName = geom->m_name.c_str();
    // Content from the archive names only archive files.
    if (record.m_fileIndex >= geom->m_materialFileNames.Count() ||
        (FileIdFromName(modelName) &&
         !FileIdFromName(geom->m_materialFileNames.m_strings[record.m_fileIndex].c_str())))
        return HandleDuplicate(MdlTexGetBuiltinMaterial(MDL_MTL_ERROR));
    HGrMaterial material = MdlTexCreateFileMaterial(
        modelName, geom->m_materialFileNames.m_strings[record.m_fileIndex].c_str(),
        record.m_slotCount, textures, 0, nullptr, record.m_word | setFlags);
    // Failure gives an error material under a handle of its own, so the caller closes the result
    // in the same way every time.
    return material ? material : HandleDuplicate(MdlTexGetBuiltinMaterial(MDL_MTL_ERROR));
}

// Switches the model to its normal materials (0), the mip-level set (1) or the plain set coloured
// by part count (2). Any other mode returns false before the stored mode or the dirty flag is
// touched.
bool MdlTexSetDebugMode(CModel* model, uint32_t mode)
{
    CModelGeom* geom = model->m_geom;
    switch (mode) {
        case 0:
            MdlTexAcquireMaterialSet(geom, model->m_effectKey[0], model->m_blitTextures,
                                     &model->m_materialSet, &model->m_flags);
            break;
        case 1:
            MdlTexAcquireMaterialSet(geom, MDL_MTLSET_KEY_DIAGNOSTIC_MIP, model->m_blitTextures,
                                     &model->m_materialSet, &model->m_flags);
            break;
        case 2: {
            MdlTexAcquireMaterialSet(geom, MDL_MTLSET_KEY_DIAGNOSTIC_PLAIN, model->m_blitTextures,
                                     &model->m_materialSet, &model->m_flags);
            // The parts the geometry records: geosets, clouds and emitters.
            const unsigned parts = geom->m_geoCount + geom->m_cloudCount + geom->m_emitterCount;
            const uint32_t color = MdlDiagPartCountColor(parts);
            if (model->m_grModel) {
                // The plain submodels come first (one per geoset).
                const unsigned count =
                    unsigned(IGrModelFromHandle(model->m_grModel)->m_submodel.size());
                // Only the geoset submodels at the front are coloured; those after them keep their
                // colour. Both bounds are needed, as the render model may hold fewer submodels
                // than the geometry has geosets.
                for (unsigned i = 0; i < geom->m_geoCount && i < count; ++i)
                    GrModelSetSubmodelColor(model->m_grModel, i, color);
            }
            model->m_flags |= MODEL_FLAG_TINT;
            break;
        }
        default:
            return false;
    }
    model->m_materialMode = mode;
    model->m_flags |= MODEL_FLAG_DIRTY;
    return true;
}

bool ModelSetDebugMaterialMode(HModel handle, uint32_t mode)
{
    CModel* model = ModelResolve(handle, "model");
    // The tint flag is cleared before the material set is acquired, since that call is given the
    // flags word; it is set again once mode 2 is in place.
    if (mode == 2)
        model->m_flags &= ~MODEL_FLAG_TINT;
    const bool result = MdlTexSetDebugMode(model, mode);
    // Tests the stored mode, not the requested one, so a refused request on a model already in
    // mode 2 leaves it tinted.
    if (model->m_materialMode == 2)
        model->m_flags |= MODEL_FLAG_TINT;
    return result;
}

// Runs from white through green and yellow to red as parts increase, in steps of 51. No parts is
// white, 5 is pure green, 10 is yellow, and 15 or more is red. With 3 parts v is 102, giving
// 0xff66ff66.
uint32_t MdlDiagPartCountColor(unsigned parts)
{
    const unsigned n = std::min(parts, 15u);
    if (n < 6) {
        const uint32_t v = uint32_t(255.0f - 51.0f * float(n));
        return 0xff000000u | v << 16 | 0xff00u | v;
    }
    if (n <= 10) {
        const uint32_t v = uint32_t(51.0f * float(n - 5));
        return 0xff000000u | v << 16 | 0xff00u;
    }
    const uint32_t v = uint32_t(255.0f - 51.0f * float(n - 10));
    return 0xffff0000u | v << 8;
}

uint32_t MdlDiagCollisionColor(uint32_t flags)
{
    const uint32_t alpha = flags ? 96u << 24 : 0xffu << 24;
    uint32_t rgb = 0;
    // The first match decides. The test for exactly 12 must precede the one for bit 4, which would
    // otherwise claim it; 13 is green because bit 1 is tested first. Flags of 0 give opaque black,
    // and all other values are translucent.
    if (flags & 1)
        rgb = 0x00ff00;
    else if (flags & 2)
        rgb = 0x0000ff;
    else if (flags == 12)
        rgb = 0xcf6060;
    else if (flags & 4)
        rgb = 0xffff00;
    else if (flags & 8)
        rgb = 0x00ffff;
    return alpha | rgb;
}

// Turns the planes of a convex volume into faces: each plane starts as a huge square that every
// other plane cuts down. The output has 8 floats per vertex and triangle indexes. Both lists are
// cleared first, and stay empty when no face survives.
void MdlDiagCollisionFaces(const float (*planes)[4], unsigned planeCount, const char16_t* fileName,
                           std::vector<float>* vertices, std::vector<uint16_t>* indices)
{
    vertices->clear();
    indices->clear();
    // A plane whose point -d.n is off it (a normal that is not unit length)
    // comes from bad content: it is left out.
    std::vector<const float*> valid;
    for (unsigned i = 0; i < planeCount; ++i) {
        const float* p = planes[i];
        const Vec n{p[0], p[1], p[2]};
        // The value equals d * (1 - |n|²), so the further a plane lies from the origin the more
        // exact its normal must be. With |n|² = 1.0002, d = 10 gives about -0.002 and passes,
        // while d = 100 gives about -0.02 and is skipped.
        const float tdist = PlaneDistance(p, Scale(n, -p[3]));
        // Written as a negated comparison so that a NaN distance is skipped as well.
        if (!(std::fabs(tdist) < 1e-2f)) {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            LogMsgW(2, u"Model: collision plane %u of '%s' skipped (its point is %f off it)", i,
                    FileGetDisplayName(fileName ? fileName : u"", display), double(tdist));
            continue;
        }
        valid.push_back(p);
    }
    for (const float* p : valid) {
        const Vec n{p[0], p[1], p[2]};
        const Vec centre = Scale(n, -p[3]);
        // The helper axis must not be parallel to the normal, or the cross product would vanish;
        // near-vertical normals therefore use x instead of z.
        const Vec r = std::fabs(n.z) > 0.95f ? Vec{1, 0, 0} : Vec{0, 0, -1};
        const Vec a = Scale(Normalise(Cross(r, n)), MDLDIAG_SQUARE);
        const Vec b = Scale(Normalise(Cross(n, Normalise(a))), MDLDIAG_SQUARE);
        // The corners go round the square in order, as ClipPolygon treats each neighbouring pair,
        // and the last with the first, as an edge.
        std::vector<Vec> polygon = {Sub(Sub(centre, a), b), Sub(Add(centre, a), b),
                                    Add(Add(centre, a), b), Add(Sub(centre, a), b)};
        for (const float* other : valid) {
            if (other != p && !polygon.empty())
                ClipPolygon(&polygon, other);
        }
        // Planes that contribute nothing to the surface end up with no area and are dropped.
        if (polygon.size() < 3)
            continue;
        const size_t first = vertices->size() / 8;
        // Faces that no longer fit 16-bit indexes are left out, along with all that follow.
        if (first + polygon.size() > 0xffff)
            break;
        for (const Vec& v : polygon)
            vertices->insert(vertices->end(), {v.x, v.y, v.z, n.x, n.y, n.z, 0.0f, 0.0f});
        // A fan around the first corner, which works because the face is convex: 5 corners give
        // the triangles 0 1 2, 0 2 3 and 0 3 4.
        for (size_t k = 2; k < polygon.size(); ++k) {
            indices->push_back(uint16_t(first));
            indices->push_back(uint16_t(first + k - 1));
            indices->push_back(uint16_t(first + k));
        }
    }
}

// Returns null when the planes leave no face, and AddCollisionVolumes then skips the shape.
// GR_FVF_BUILD has to match the 8 floats that MdlDiagCollisionFaces writes.
HGrGeoset MdlDiagBuildCollisionGeoset(const float (*planes)[4], unsigned planeCount,
                                      const char16_t* fileName)
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    MdlDiagCollisionFaces(planes, planeCount, fileName, &vertices, &indices);
    if (indices.empty())
        return nullptr;
    return GrGeosetCreate(unsigned(vertices.size() / 8), GR_FVF_BUILD, vertices.data(),
                          unsigned(indices.size()), indices.data(), 0);
}

// Builds and stores the overlay of the given type. The previous one must already be gone, which
// ModelSetOverlay sees to. Returns false, leaving the model unchanged, when the type is unknown or
// there is nothing to show, such as a model without lights.
bool MdlTexCreateOverlay(CModel* model, uint32_t type)
{
    ASSERT_MSG(!model->m_overlayModel, "!m_grEffectModel");
    HGrModel overlay = nullptr;
    switch (type) {
        case MDL_OVERLAY_COLLISION:
            overlay = BuildCollisionOverlay(model);
            break;
        case MDL_OVERLAY_PATHS:
        case MDL_OVERLAY_PATHS_COLLISION:
            overlay = BuildPathOverlay(model, type == MDL_OVERLAY_PATHS_COLLISION);
            break;
        case MDL_OVERLAY_FLAT_PATHS:
            overlay = BuildFlatPathOverlay(model);
            break;
        case MDL_OVERLAY_NORMALS:
        case MDL_OVERLAY_BONES:
            overlay = BuildGeosetOverlay(model, type == MDL_OVERLAY_NORMALS);
            // Set only for the two types that start from a duplicate of the render model; the
            // others are built as separate shapes.
            if (overlay)
                model->m_flags |= MODEL_FLAG_OVERLAY;
            break;
        case MDL_OVERLAY_CYLINDER_1:
        case MDL_OVERLAY_CYLINDER_2:
            // The cylinder types are consecutive, so their distance from the first one is the
            // cylinder's index.
            overlay =
                BuildCylinderOverlay(model->m_skel->m_cylinders[type - MDL_OVERLAY_CYLINDER_1]);
            ASSERT_MSG(overlay, "m_grEffectModel");
            break;
        case MDL_OVERLAY_LIGHTS:
            overlay = BuildLightOverlay(model);
            break;
        case MDL_OVERLAY_SOUNDS:
            overlay = BuildSoundOverlay(model);
            break;
        default:
            return false;
    }
    if (!overlay)
        return false;
    GrModelSetTag(overlay, MDL_OVERLAY_TAG | FileIdFromName(model->m_geom->m_name.c_str()));
    model->m_overlayModel = overlay;
    model->m_flags |= MODEL_FLAG_DIRTY;
    return true;
}

void ModelSetOverlay(HModel handle, uint32_t type)
{
    CModel* model = ModelResolve(handle, "model");
    // Refused before anything changes, so a bad type leaves the current overlay standing.
    if (type >= MDL_OVERLAY_COUNT) {
        LogMsg(2, "Model: overlay type %u refused", type);
        return;
    }
    // The old overlay is closed and cleared first, as MdlTexCreateOverlay asserts that there is
    // none.
    if (model->m_overlayModel) {
        HandleClose(model->m_overlayModel);
        model->m_overlayModel = nullptr;
    }
    model->m_flags &= ~MODEL_FLAG_OVERLAY;
    // The type is stored even if no overlay comes of it, so a later ModelRefreshOverlay can try
    // again.
    model->m_overlayType = type;
    if (type != MDL_OVERLAY_NONE)
        MdlTexCreateOverlay(model, type);
}

// Rebuilds the overlay from the model's present state by setting the stored type again.
void ModelRefreshOverlay(HModel handle)
{
    CModel* model = ModelResolve(handle, "model");
    ModelSetOverlay(handle, model->m_overlayType);
}

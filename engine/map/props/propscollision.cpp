// Collision outlines of the props for the path build: every prop's model
// collision points turned into world points, with layers and links
// numbered map-wide, and each prop's bounding radius.
#include "engine/map/props/props.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/services/mstag.h"

#include <cmath>
#include <cstring>

using IProps::ModelPoint;

namespace {

// Builds map-wide collision outlines from the bloated prop records. BuildAll walks the records in
// order: Lookup loads a model's points once into a cache, Simplify thins them into
// m_tmpPointArray, and AddProp turns those into world points with map-wide layer and link numbers
// and empties the array again. Export then appends the results to the caller's arrays, ground
// points ahead of layer points. BuildAll also writes each prop's bounding radius back into its
// record, so the records must be writable.
const unsigned PROPS_COLLISION_GROW = 65536;

struct PropsCacheEntry
{
    std::u16string name;
    // Start of the model's range in m_modelPoints, kept as an index because that array grows with
    // each further model.
    unsigned firstPoint;
    unsigned pointCount;
    float radius;
};

class CPropsCollisionBuilder
{
  public:
    CPropsCollisionBuilder()
        : m_layerOwners(PROPS_COLLISION_GROW), m_layerPoints(PROPS_COLLISION_GROW),
          m_groundPoints(PROPS_COLLISION_GROW), m_tmpPointArray(PROPS_COLLISION_GROW),
          m_modelPoints(PROPS_COLLISION_GROW)
    {
    }

    bool BuildAll(unsigned propCount, unsigned recordBytes, uint8_t* records,
                  const std::vector<std::u16string>& names, Progress* progress);
    void Export(TArray<PropCollisionPoint>* collisionPoints, TArray<uint16_t>* layerOwners,
                TArray<float>* portalPoints) const;

  private:
    const PropsCacheEntry* Lookup(const std::u16string& name);
    void Simplify(const ModelPoint* points, unsigned count);
    void AddProp(unsigned propIndex, const float position[3], const float forward[3], float scale);

    // Highest map-wide layer number given out so far. AddProp adds it to a model's own numbers,
    // then raises it by the highest of them; m_linkBase works the same way for links.
    uint32_t m_layerBase = 0;
    uint32_t m_linkBase = 0;
    // Indexed by map-wide layer number. Entry 0 stands for the ground and names no owner.
    TArray<uint16_t> m_layerOwners;
    TArray<PropCollisionPoint> m_layerPoints;
    TArray<PropCollisionPoint> m_groundPoints;
    TArray<ModelPoint> m_tmpPointArray;
    TArray<ModelPoint> m_modelPoints;
    std::vector<PropsCacheEntry> m_cache;
    std::unordered_multimap<uint32_t, unsigned> m_cacheIndex;
};

// Returns null when the name has a file id that the archive lacks. The pointer leads into m_cache
// and lasts only until a call adds another model, so BuildAll copies the fields it needs straight
// away.
const PropsCacheEntry* CPropsCollisionBuilder::Lookup(const std::u16string& name)
{
    const uint32_t hash = StrHashI(name.c_str());
    auto range = m_cacheIndex.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (!StrCmpI(m_cache[it->second].name.c_str(), name.c_str()))
            return &m_cache[it->second];
    }
    // A model the archive does not hold fails the conversion; the next load
    // of the map tries again.
    const uint32_t fileId = FileIdFromName(name.c_str());
    if (fileId && !(FileHasDefaultArchive() && FileArchiveQueryStream(nullptr, fileId, 0))) {
        LogMsgW(2, u"Prop FileExists: %08x", fileId);
        return nullptr;
    }
    // A model whose collision data does not open is cached as well, with no points and radius 0,
    // so later props with that name do not try again.
    PropsCacheEntry entry{name, m_modelPoints.Count(), 0, 0.0f};
    HFile file = MdlOpenCollisionData(name.c_str(), nullptr);
    if (file) {
        TArray<uint8_t> points, bounds;
        ModelReadCollisionData(file, nullptr, nullptr, &points, &bounds);
        const unsigned count = points.Count() / sizeof(ModelPoint);
        if (count) {
            m_modelPoints.SetCount(entry.firstPoint + count);
            std::memcpy(m_modelPoints.Ptr() + entry.firstPoint, points.Ptr(),
                        count * sizeof(ModelPoint));
        }
        entry.pointCount = count;
        const unsigned boundCount = bounds.Count() / 16;
        // Each bound takes 16 bytes, with its radius at offset 4. The first one whose leading word
        // is 0 ends the search; if there is none, the last radius read stays.
        for (unsigned i = 0; i < boundCount; ++i) {
            const uint8_t* b = bounds.Ptr() + 16 * i;
            entry.radius = MsGetF32(b + 4);
            if (MsGetU32(b) == 0)
                break;
        }
        HandleClose(file);
    }
    m_cacheIndex.emplace(hash, unsigned(m_cache.size()));
    m_cache.push_back(entry);
    return &m_cache.back();
}

// Thins nearly straight runs. From a kept point A, each next point B is dropped while it has A's
// flags, layer and link and lies less than 2 units from the line between A and the point C after
// B. With A (0, 0) and C (10, 0), B at (5, 1) is dropped and B at (5, 3) is kept and becomes the
// next A. Height plays no part, and the final point always stays because it has no C.
void CPropsCollisionBuilder::Simplify(const ModelPoint* points, unsigned count)
{
    ASSERT_MSG(!m_tmpPointArray.Count(), "!m_tmpPointArray.Count()");
    unsigned a = 0;
    while (a < count) {
        const ModelPoint& A = points[a];
        m_tmpPointArray.Push(A);
        // No run starts at a seed or end point. As a B such a point fails the flag tests below, so
        // it is never dropped.
        if (A.flags & (PROP_MODEL_POINT_SEED | PROP_MODEL_POINT_LAST)) {
            ++a;
            continue;
        }
        unsigned b = a + 1;
        while (b < count && b + 1 < count) {
            const ModelPoint& B = points[b];
            const ModelPoint& C = points[b + 1];
            if ((B.flags & PROP_MODEL_POINT_LAST) || B.flags != A.flags || B.layer != A.layer ||
                B.link != A.link)
                break;
            float nx = -(C.y - A.y), ny = C.x - A.x;
            const float lengthSq = nx * nx + ny * ny;
            if (lengthSq > 0) {
                const float r = MathFastRsqrt(lengthSq);
                nx *= r;
                ny *= r;
            }
            const float distance = std::fabs((nx * B.x + ny * B.y) - (nx * A.x + ny * A.y));
            if (distance >= 2.0f)
                break;
            ++b; // B lies on the run from A to C
        }
        a = b;
    }
}

// Turns the model by the x and y of forward alone: (0, 1) leaves it unturned, while (1, 0) takes
// model point (3, 0) to (0, -3) before scaling and moving.
void CPropsCollisionBuilder::AddProp(unsigned propIndex, const float position[3],
                                     const float forward[3], float scale)
{
    const float fx = forward[0], fy = forward[1];
    unsigned maxLayer = 0, maxLink = 0;
    bool havePrevious = false;
    float px = 0, py = 0, pz = 0;
    unsigned previousLayer = 0;
    bool previousEnded = false;
    for (unsigned i = 0; i < m_tmpPointArray.Count(); ++i) {
        const ModelPoint& p = m_tmpPointArray[i];
        const float x = float(MathRoundToInt(position[0] + scale * (fy * p.x + fx * p.y)));
        const float y = float(MathRoundToInt(position[1] + scale * (fy * p.y - fx * p.x)));
        const float z = position[2] + scale * p.z;
        // Rounding to whole units can make neighbours coincide, and such repeats are skipped.
        // After an end point the next one starts a new outline, so it is kept even at the same
        // place.
        if (havePrevious && x == px && y == py && z == pz && p.layer == previousLayer &&
            !previousEnded)
            continue;
        havePrevious = true;
        px = x;
        py = y;
        pz = z;
        previousLayer = p.layer;
        previousEnded = (p.flags & PROP_MODEL_POINT_LAST) != 0;

        PropCollisionPoint* out = p.layer ? m_layerPoints.New() : m_groundPoints.New();
        *out = {};
        out->x = x;
        out->y = y;
        out->z = z;
        // Layer 0 is the ground shared by all props and keeps its number; others are shifted, so
        // with m_layerBase 5 a model's layer 2 becomes 7.
        out->layer = p.layer ? m_layerBase + p.layer : 0;
        out->flags = p.flags;
        if (p.link) {
            out->flags |= PROP_POINT_PORTAL;
            out->link = uint16_t(m_linkBase + p.link);
            out->linkLayer = uint16_t(p.linkLayer ? m_layerBase + p.linkLayer : 0);
        }
        if (p.layer > maxLayer)
            maxLayer = p.layer;
        if (p.link > maxLink)
            maxLink = p.link;
    }
    // Simplify asserts an empty array, so this must happen before the next prop.
    m_tmpPointArray.Clear();
    m_linkBase += maxLink;
    if (maxLayer) {
        const unsigned from = m_layerOwners.Count();
        // The extra 1 makes room for entry 0: a first prop with 2 layers takes numbers 1 and 2 and
        // needs 3 entries. The next prop's layers then start at 3.
        const unsigned to = m_layerBase + maxLayer + 1;
        if (to > from) {
            m_layerOwners.SetCount(to);
            for (unsigned i = from; i < to; ++i)
                m_layerOwners[i] = 0;
        }
        for (unsigned l = m_layerBase + 1; l <= m_layerBase + maxLayer; ++l)
            m_layerOwners[l] = uint16_t(propIndex);
        m_layerBase += maxLayer;
    }
}

bool CPropsCollisionBuilder::BuildAll(unsigned propCount, unsigned recordBytes, uint8_t* records,
                                      const std::vector<std::u16string>& names, Progress* progress)
{
    uint8_t* r = records;
    uint8_t* end = records + recordBytes;
    float done = 0;
    for (unsigned i = 0; i < propCount; ++i) {
        // The fixed part is checked first because the outline count, which sets the record's full
        // size, lies inside it.
        if (size_t(end - r) < PROPS_BLOAT_RECORD_BYTES)
            return false;
        const unsigned nameIndex = MsGetU16(r);
        const unsigned outline = r[47];
        if (size_t(end - r) < PROPS_BLOAT_RECORD_BYTES + size_t(outline) * 8 ||
            nameIndex >= names.size())
            return false;
        // Needed even for props without collision, since every record gets a radius.
        const PropsCacheEntry* model = Lookup(names[nameIndex]);
        if (!model)
            return false;
        float position[3], forward[3];
        for (unsigned k = 0; k < 3; ++k) {
            position[k] = MsGetF32(r + 2 + 4 * k);
            forward[k] = MsGetF32(r + 26 + 4 * k);
        }
        const float scale = MsGetF32(r + 38);
        const uint32_t flags = r[46];
        const unsigned firstPoint = model->firstPoint, pointCount = model->pointCount;
        const float radius = model->radius;

        // The author's outline joins layer 0.
        if (outline) {
            // These points are already in world coordinates, so they are added unturned, with z 0,
            // and whatever PROP_FLAG_NO_COLLISION says.
            const uint8_t* q = r + PROPS_BLOAT_RECORD_BYTES;
            for (unsigned k = 0; k < outline; ++k) {
                PropCollisionPoint* p = m_groundPoints.New();
                *p = {};
                p->x = MsGetF32(q + 8 * k);
                p->y = MsGetF32(q + 8 * k + 4);
            }
            // Ends the outline here; otherwise the ground points added next would run on from it.
            m_groundPoints[m_groundPoints.Count() - 1].flags = PROP_POINT_LAST;
        }
        const float bound = scale * radius;
        // Fills the placeholder that PropsBloat left at offset 42. The copy goes by bytes because
        // records need not be aligned for a float.
        std::memcpy(r + 42, &bound, 4);
        if (pointCount && !(flags & PROP_FLAG_NO_COLLISION)) {
            Simplify(m_modelPoints.Ptr() + firstPoint, pointCount);
            AddProp(i, position, forward, scale);
        }
        done += 1.0f / float(propCount);
        if (progress)
            progress->SetTaskProgress(done);
        r += PROPS_BLOAT_RECORD_BYTES + size_t(outline) * 8;
    }
    return true;
}

void CPropsCollisionBuilder::Export(TArray<PropCollisionPoint>* collisionPoints,
                                    TArray<uint16_t>* layerOwners,
                                    TArray<float>* portalPoints) const
{
    collisionPoints->Append(m_groundPoints.Ptr(), m_groundPoints.Count());
    collisionPoints->Append(m_layerPoints.Ptr(), m_layerPoints.Count());
    layerOwners->Append(m_layerOwners.Ptr(), m_layerOwners.Count());
    for (unsigned i = 0; i + 1 < m_groundPoints.Count(); ++i) {
        if (!(m_groundPoints[i].flags & PROP_POINT_PORTAL))
            continue;
        // A portal edge runs from the flagged point to the one after it and gives six floats. The
        // loop stops one short of the end so that this second point exists.
        for (unsigned k = i; k <= i + 1; ++k) {
            portalPoints->Push(m_groundPoints[k].x);
            portalPoints->Push(m_groundPoints[k].y);
            portalPoints->Push(m_groundPoints[k].z);
        }
    }
}

} // namespace

// The output arrays are appended to only after the last record went through, so a failure leaves
// them as they were, though some records may already have new radii.
bool PropsBuildCollision(unsigned propCount, unsigned recordBytes, uint8_t* records,
                         const char16_t* names, Progress* progress,
                         TArray<PropCollisionPoint>* collisionPoints, TArray<uint16_t>* layerOwners,
                         TArray<float>* portalPoints)
{
    if (propCount && !names)
        return false;
    std::vector<std::u16string> nameList;
    PropsSplitNames(names, &nameList);
    CPropsCollisionBuilder builder;
    if (!builder.BuildAll(propCount, recordBytes, records, nameList, progress))
        return false;
    builder.Export(collisionPoints, layerOwners, portalPoints);
    return true;
}

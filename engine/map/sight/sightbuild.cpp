// The sight chunk's build: placed instances of props and zones, each
// model's convex solids loaded once with their corner points, a 2-D tree
// that halves the map's bounds, and the three records of the stored form.
#include "engine/map/props/props.h"
#include "engine/map/services/mstag.h"
#include "engine/map/sight/sight.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/model/model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Turns placed props and zone models into the three records of a sight chunk. Each placement
// becomes an instance that shares its model, whose solids are loaded once per name. Build works
// out the instances' x/y bounds from the solids' corner points and sorts them into a tree that
// halves the map in x and y by turns. Write then emits models, placements and nodes in that order,
// since each record refers to positions in the one before. Instances must all be added before
// Build, and Write runs once after it, because it leaves its offsets and indexes in the objects.
const unsigned SIGHT_NODE_LIMIT = 5;
const uint32_t SIGHT_UNWRITTEN = 0xFFFFFFFFu;

// One convex solid: each plane is an outward normal and a distance, and a point p is inside where
// n.p + d is not above 0 for all of them.
struct SightSolid
{
    uint32_t flags;
    std::vector<std::array<float, 4>> planes;
};

// A model shared by all instances of the same name. points holds the corners of all its solids in
// model space, and byteOffset stays SIGHT_UNWRITTEN until Write stores the model, which makes it
// the mark for writing it once.
struct SightModel
{
    std::u16string name;
    bool opened = false;
    std::vector<SightSolid> solids;
    bool pointsDone = false;
    bool empty = false; // a solid without corner points
    std::vector<std::array<float, 3>> points;
    uint32_t byteOffset = SIGHT_UNWRITTEN;
};

// One placed model. bounds is its world rectangle as x0, y0, x1, y1, and index is its place in the
// placements record, given when Write first meets it.
struct SightInstance
{
    uint32_t index = SIGHT_UNWRITTEN;
    SightModel* model = nullptr;
    float bounds[4] = {};
    float position[3] = {};
    float dirA[3] = {};
    float dirB[3] = {};
    float scale = 1.0f;
    uint32_t key = SIGHT_NO_KEY;
};

// A tree node has either both children or none. The instances are borrowed from the builder, and
// one instance may be listed in several nodes.
struct SightNode
{
    std::unique_ptr<SightNode> children[2];
    uint32_t byteOffset = SIGHT_UNWRITTEN;
    float split = 0;
    float bounds[4] = {};
    std::vector<SightInstance*> instances;
};

void SightCross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float SightDot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

class CSightBuilder
{
  public:
    SightModel* FindModel(const char16_t* name);
    void AddInstance(SightModel* model, const float position[3], const float dirA[3],
                     const float dirB[3], float scale, uint32_t key);
    void Build(const float bounds[4]);
    void Write(TArray<uint8_t>* tree, TArray<uint8_t>* placements, TArray<uint8_t>* models);

  private:
    void LoadSolids(SightModel* model);
    void CornerPoints(SightModel* model);
    bool Bounds(SightInstance* instance);
    void Insert(SightNode* node, unsigned axis, SightInstance* instance);
    void Pass(SightNode* node, unsigned axis, SightInstance* instance);
    void Split(SightNode* node, unsigned axis);
    template <typename F>
    void Walk(F visit);

    std::vector<std::unique_ptr<SightModel>> m_models;
    std::unordered_multimap<uint32_t, SightModel*> m_modelIndex; // by StrHashI of the name
    std::vector<std::unique_ptr<SightInstance>> m_instances;
    SightNode m_root;
};

// Returns the shared model for a name, loading it at first use. Different names can share a hash,
// so the comparison decides. The pointer stays good while the list grows, because each model has
// its own allocation.
SightModel* CSightBuilder::FindModel(const char16_t* name)
{
    const uint32_t hash = StrHashI(name);
    auto range = m_modelIndex.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (!StrCmpI(it->second->name.c_str(), name))
            return it->second;
    }
    auto model = std::make_unique<SightModel>();
    model->name = name;
    LoadSolids(model.get());
    m_modelIndex.emplace(hash, model.get());
    m_models.push_back(std::move(model));
    return m_models.back().get();
}

void CSightBuilder::LoadSolids(SightModel* model)
{
    HFile file = MdlOpenCollisionData(model->name.c_str(), nullptr);
    // A model that cannot be opened stays in the index without solids, so it is not tried again
    // for each placement, and Build skips its instances.
    if (!file)
        return;
    model->opened = true;
    TArray<uint32_t> flags, planeCounts;
    TArray<uint8_t> planes;
    ModelReadCollisionPlanes(file, &flags, &planeCounts, &planes);
    HandleClose(file);
    ASSERT_MSG(flags.Count() == planeCounts.Count(), "flags.Count() == planeCounts.Count()");
    // The planes of all solids lie in one run, so the offset carries on from solid to solid: after
    // a first solid of 6 planes, the second starts at byte 96.
    unsigned at = 0;
    for (unsigned s = 0; s < flags.Count(); ++s) {
        SightSolid solid;
        // The low four bits are the two state flags and the two kinds, 1 + 2 + 4 + 8 = 15; these
        // are the flags a query looks at.
        solid.flags = flags[s] & 0xF;
        for (unsigned k = 0; k < planeCounts[s]; ++k, at += 16) {
            std::array<float, 4> plane;
            std::memcpy(plane.data(), planes.Ptr() + at, 16);
            solid.planes.push_back(plane);
        }
        model->solids.push_back(std::move(solid));
    }
}

// Finds the corners by meeting every three planes of a solid and keeping the points that no other
// plane of it cuts off. The work grows steeply with the plane count, so it is done once per model.
void CSightBuilder::CornerPoints(SightModel* model)
{
    if (model->pointsDone)
        return;
    model->pointsDone = true;
    for (const SightSolid& solid : model->solids) {
        const auto& pl = solid.planes;
        const size_t n = pl.size();
        bool kept = false;
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                for (size_t k = j + 1; k < n; ++k) {
                    float jk[3], ki[3], ij[3];
                    SightCross(pl[j].data(), pl[k].data(), jk);
                    SightCross(pl[k].data(), pl[i].data(), ki);
                    SightCross(pl[i].data(), pl[j].data(), ij);
                    const float d = SightDot(pl[i].data(), jk);
                    // The triple product is near zero when two of the planes are parallel or all
                    // three run along a common direction; they then have no single meeting point,
                    // and the division below would blow up.
                    if (std::fabs(d) < 0.01f)
                        continue;
                    std::array<float, 3> p;
                    // For the planes x = 1, y = 1 and z = 1 each distance is -1 and d is 1, so the
                    // three cross products add up to the corner (1, 1, 1).
                    for (unsigned c = 0; c < 3; ++c)
                        p[c] = -(pl[i][3] * jk[c] + pl[j][3] * ki[c] + pl[k][3] * ij[c]) / d;
                    bool inside = true;
                    for (const auto& q : pl) {
                        // The tolerance keeps a corner from being lost to rounding on the very
                        // planes that made it. A corner shared by more than three planes is stored
                        // more than once, which does not matter for a minimum and maximum.
                        if (SightDot(q.data(), p.data()) + q[3] > 0.01f) {
                            inside = false;
                            break;
                        }
                    }
                    if (inside) {
                        model->points.push_back(p);
                        kept = true;
                    }
                }
            }
        }
        // One solid without corners marks the whole model, since its extent is not known. This
        // includes any solid of fewer than three planes.
        if (!kept)
            model->empty = true;
    }
}

// Sets the instance's world rectangle from its model's corners. False means that it cannot be
// bounded and must stay out of the tree.
bool CSightBuilder::Bounds(SightInstance* instance)
{
    SightModel* model = instance->model;
    CornerPoints(model);
    if (model->empty || model->points.empty())
        return false;
    float rows[3][4];
    // These rows go from model to world; Write builds them again and stores their inverse. Only
    // the x and y rows are used here, as the tree ignores height.
    ModelBuildOrientationMatrix(instance->position, instance->dirA, instance->dirB, instance->scale,
                                rows[0], rows[1], rows[2]);
    bool first = true;
    for (const auto& p : model->points) {
        const float x = rows[0][0] * p[0] + rows[0][1] * p[1] + rows[0][2] * p[2] + rows[0][3];
        const float y = rows[1][0] * p[0] + rows[1][1] * p[1] + rows[1][2] * p[2] + rows[1][3];
        if (first) {
            instance->bounds[0] = instance->bounds[2] = x;
            instance->bounds[1] = instance->bounds[3] = y;
            first = false;
        } else {
            instance->bounds[0] = std::min(instance->bounds[0], x);
            instance->bounds[1] = std::min(instance->bounds[1], y);
            instance->bounds[2] = std::max(instance->bounds[2], x);
            instance->bounds[3] = std::max(instance->bounds[3], y);
        }
    }
    return true;
}

// Copies the vectors, so the caller's lists may go away before Build. Nothing enters the tree yet.
void CSightBuilder::AddInstance(SightModel* model, const float position[3], const float dirA[3],
                                const float dirB[3], float scale, uint32_t key)
{
    auto instance = std::make_unique<SightInstance>();
    instance->model = model;
    std::memcpy(instance->position, position, sizeof(instance->position));
    std::memcpy(instance->dirA, dirA, sizeof(instance->dirA));
    std::memcpy(instance->dirB, dirB, sizeof(instance->dirB));
    instance->scale = scale;
    instance->key = key;
    m_instances.push_back(std::move(instance));
}

float SightArea(const float r[4])
{
    return (r[2] - r[0]) * (r[3] - r[1]);
}

// Puts an instance on this node or hands it down. A node takes five instances freely; the next one
// splits it, unless it covers more than a quarter of the node's area and stays here.
void CSightBuilder::Insert(SightNode* node, unsigned axis, SightInstance* instance)
{
    ASSERT_MSG(node->bounds[0] <= node->bounds[2] && node->bounds[1] <= node->bounds[3],
               "MathRectIsValid(rect)");
    const bool crowded = node->children[0] || node->instances.size() >= SIGHT_NODE_LIMIT;
    // In a node of 100 by 100 that is crowded, an instance of 60 by 50 covers 3000, above 2500,
    // and stays. Each split halves the area, so an instance that has an area passes this test
    // after some levels, which ends the descent.
    if (crowded && !(SightArea(instance->bounds) > SightArea(node->bounds) / 4)) {
        if (!node->children[0])
            Split(node, axis);
        Pass(node, axis, instance);
        return;
    }
    node->instances.push_back(instance);
}

// Hands an instance to the child or children it reaches. With split 50, a span of 40 to 60 goes to
// both, 50 to 60 only to the high one and 40 to 50 only to the low one.
void CSightBuilder::Pass(SightNode* node, unsigned axis, SightInstance* instance)
{
    ASSERT_MSG(node->children[0] && node->children[1], "node->children[0] && node->children[1]");
    const float v = node->split;
    // Bounds are x0, y0, x1, y1, so axis + 2 is the far side on the same axis. Only the split is
    // compared, so an instance beyond the map still finds a node.
    const float lo = instance->bounds[axis], hi = instance->bounds[axis + 2];
    if (v <= lo) {
        Insert(node->children[1].get(), 1 - axis, instance);
        return;
    }
    Insert(node->children[0].get(), 1 - axis, instance);
    if (!(v >= hi))
        Insert(node->children[1].get(), 1 - axis, instance);
}

// Makes both children and moves all the node's instances into them. Children split on the other
// axis at their middle: a root of 0, 0, 100, 80 gives a low child of 0, 0, 50, 80 that splits at y
// = 40.
void CSightBuilder::Split(SightNode* node, unsigned axis)
{
    const float* b = node->bounds;
    const float v = node->split;
    for (auto& child : node->children)
        child = std::make_unique<SightNode>();
    SightNode* low = node->children[0].get();
    SightNode* high = node->children[1].get();
    std::memcpy(low->bounds, b, sizeof(low->bounds));
    std::memcpy(high->bounds, b, sizeof(high->bounds));
    if (axis == 0) {
        low->bounds[2] = v;
        high->bounds[0] = v;
        low->split = high->split = (b[1] + b[3]) / 2;
    } else {
        low->bounds[3] = v;
        high->bounds[1] = v;
        low->split = high->split = (b[0] + b[2]) / 2;
    }
    std::vector<SightInstance*> moving;
    // The list is emptied before passing, so the node starts afresh and later keeps only instances
    // too large for its children.
    moving.swap(node->instances);
    for (SightInstance* instance : moving)
        Pass(node, axis, instance);
}

// Sorts the instances into the tree, starting with x at the root as SightWalk expects. Skipped
// instances get no placement, and a model with no instance in the tree is not written.
void CSightBuilder::Build(const float bounds[4])
{
    std::memcpy(m_root.bounds, bounds, sizeof(m_root.bounds));
    m_root.split = (bounds[0] + bounds[2]) / 2;
    for (auto& instance : m_instances) {
        if (instance->model->solids.empty())
            continue;
        if (Bounds(instance.get()))
            Insert(&m_root, 0, instance.get());
    }
}

// Visits the nodes: a node, then its second child's subtree, then its
// first child's.
template <typename F>
void CSightBuilder::Walk(F visit)
{
    std::vector<SightNode*> stack{&m_root};
    while (!stack.empty()) {
        SightNode* node = stack.back();
        stack.pop_back();
        visit(node);
        // Children are pushed after their parent was visited, so their offsets come out higher
        // than its own, which SightValidTree demands.
        if (node->children[0])
            stack.push_back(node->children[0].get());
        if (node->children[1])
            stack.push_back(node->children[1].get());
    }
}

// The world-to-model transform of an instance: the inverse of its
// model-to-world rows. A degenerate transform is written as it is.
void SightInverse(const float m[3][4], float out[3][4])
{
    const float a = m[0][0], b = m[0][1], c = m[0][2];
    const float d = m[1][0], e = m[1][1], f = m[1][2];
    const float g = m[2][0], h = m[2][1], i = m[2][2];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (std::fabs(det) <= 1e-8f) {
        std::memcpy(out, m, sizeof(float) * 12);
        return;
    }
    // The matrix of cofactors over the determinant undoes the rotation and scale, and the last
    // column undoes the move: for scale 2 and a shift of 10 in x, row 0 gets 0.5 and -5, which
    // takes world x = 12 back to 1.
    const float inv[3][3] = {{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                             {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                             {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned k = 0; k < 3; ++k)
            out[r][k] = inv[r][k];
        out[r][3] = -(inv[r][0] * m[0][3] + inv[r][1] * m[1][3] + inv[r][2] * m[2][3]);
    }
}

// Fills the three records, which must come in empty, since offsets are taken from their current
// length and the root has to land at 0. Even without instances the root node is written.
void CSightBuilder::Write(TArray<uint8_t>* tree, TArray<uint8_t>* placements,
                          TArray<uint8_t>* models)
{
    // Record 2: models and solids.
    Walk([&](SightNode* node) {
        for (SightInstance* instance : node->instances) {
            SightModel* model = instance->model;
            if (model->byteOffset != SIGHT_UNWRITTEN)
                continue;
            model->byteOffset = models->Count();
            ASSERT_MSG(model->solids.size(), "model.solids.Count()");
            MsPutU32(models, uint32_t(model->solids.size()));
            // The slots are kept as an offset, not a pointer, because the array grows while the
            // solids are appended. For a model at 0 with two solids the slots are at 4 and 8 and
            // the first solid is at 12; with 6 planes it takes 104 bytes, so the second is at 116.
            const unsigned slots = models->Count();
            for (size_t s = 0; s < model->solids.size(); ++s)
                MsPutU32(models, 0);
            for (size_t s = 0; s < model->solids.size(); ++s) {
                const SightSolid& solid = model->solids[s];
                MsSetU32(models->Ptr() + slots + 4 * s, models->Count());
                // Holds because a solid without planes has no corners, which kept its model's
                // instances out of the tree.
                ASSERT_MSG(solid.planes.size(), "solid.planes.Count()");
                MsPutU32(models, solid.flags);
                MsPutU32(models, uint32_t(solid.planes.size()));
                for (const auto& plane : solid.planes) {
                    for (float v : plane)
                        MsPutF32(models, v);
                }
            }
        }
    });
    // Record 1: placements.
    Walk([&](SightNode* node) {
        for (SightInstance* instance : node->instances) {
            // An instance listed in several nodes gets one placement, and the nodes share its
            // index. That shared index is what lets a query's stamp recognise it.
            if (instance->index != SIGHT_UNWRITTEN)
                continue;
            ASSERT_MSG(placements->Count() % sizeof(StPlacement) == 0,
                       "buffer->Count() % sizeof(StPlacement) == 0");
            instance->index = placements->Count() / unsigned(sizeof(StPlacement));
            ASSERT_MSG(instance->model->byteOffset != SIGHT_UNWRITTEN,
                       "placement.model->byteOffset != (unsigned)-1");
            float rows[3][4], inverse[3][4];
            ModelBuildOrientationMatrix(instance->position, instance->dirA, instance->dirB,
                                        instance->scale, rows[0], rows[1], rows[2]);
            SightInverse(rows, inverse);
            MsPutU32(placements, instance->model->byteOffset);
            for (auto& row : inverse) {
                for (float v : row)
                    MsPutF32(placements, v);
            }
            MsPutU32(placements, instance->key);
        }
    });
    // Record 0: the nodes, then their child offsets.
    Walk([&](SightNode* node) {
        ASSERT_MSG(node->byteOffset == SIGHT_UNWRITTEN, "node->byteOffset == (unsigned)-1");
        node->byteOffset = tree->Count();
        // Both child offsets are placeholders, as the children have no position yet. They are
        // filled in by a second walk, once every node has its offset.
        MsPutU32(tree, 0);
        MsPutU32(tree, 0);
        MsPutF32(tree, node->split);
        MsPutU32(tree, uint32_t(node->instances.size()));
        for (SightInstance* instance : node->instances) {
            ASSERT_MSG(instance->index != SIGHT_UNWRITTEN, "node.models[i]->index != (unsigned)-1");
            MsPutU32(tree, instance->index);
        }
    });
    Walk([&](SightNode* node) {
        ASSERT_MSG(node->byteOffset != SIGHT_UNWRITTEN, "node->byteOffset != (unsigned)-1");
        for (unsigned c = 0; c < 2; ++c) {
            const SightNode* child = node->children[c].get();
            MsSetU32(tree->Ptr() + node->byteOffset + 4 * c, child ? child->byteOffset : 0);
        }
    });
}

} // namespace

void SightBuild(const CProps* props, const std::vector<SightZonePlacement>& zones,
                const float bounds[4], TArray<uint8_t>* tree, TArray<uint8_t>* placements,
                TArray<uint8_t>* models)
{
    CSightBuilder builder;
    // Props pass their id as the key, so their state can be set later. Zone placements have no key
    // and thus stay in state 0.
    if (props) {
        std::vector<PropPlacement> list;
        PropsGetPlacements(props, &list);
        for (const PropPlacement& p : list) {
            if (p.flags & PROP_FLAG_NO_SIGHT)
                continue;
            builder.AddInstance(builder.FindModel(p.modelName), p.position, p.forward, p.up,
                                p.scale, p.id);
        }
    }
    const float facing[3] = {0, 1, 0};
    for (const SightZonePlacement& z : zones)
        builder.AddInstance(builder.FindModel(z.modelName), z.position, facing, z.up, z.scale,
                            SIGHT_NO_KEY);
    builder.Build(bounds);
    builder.Write(tree, placements, models);
}

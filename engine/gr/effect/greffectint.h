// Inside the effects: the vertex they all write, ramps baked into tables,
// and the objects of particle clouds, lightning and streaks.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/gr/greffect.h"
#include "engine/gr/grgeoint.h"

class CIGrModel;

// Position, colour (alpha in the top byte) and one texture pair.
struct CloudVertex
{
    static constexpr uint32_t Fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(CloudVertex) == 24 && CloudVertex::Fvf == 0x109);

// Small vector arithmetic of the effects.
namespace IGrEffect {

inline GrVec3 Add(const GrVec3& a, const GrVec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline GrVec3 Sub(const GrVec3& a, const GrVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline GrVec3 Scale(const GrVec3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(const GrVec3& a, const GrVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline GrVec3 Cross(const GrVec3& a, const GrVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Grows the box (min, max) by the point.
void Widen(GrVec3* boxMin, GrVec3* boxMax, const GrVec3& p);

} // namespace IGrEffect

// Draw flags the effects read.
const uint32_t GR_DRAW_HALF_COLOR = 0x2000;
const uint32_t GR_DRAW_SORT_BACK_TO_FRONT = 0xE0000;

inline uint32_t IGrEffectHalveColor(uint32_t color, uint32_t drawFlags)
{
    return (drawFlags & GR_DRAW_HALF_COLOR) ? (color >> 1) & 0x7F7F7F7F : color;
}

// The nearest whole number of a non-negative value, `limit` at most (0 for
// values below 0 or not a number).
unsigned IGrEffectRoundIndex(float value, unsigned limit);

// Bakes keys at ascending times into `count` entries, entry i standing for
// age i / rate; before the first key the first value, after the last the
// last. Colours blend per byte.
void IGrRampBakeColors(unsigned keyCount, const float* times, const uint32_t* colors,
                       unsigned count, float rate, uint32_t* out);
void IGrRampBakeFloats(unsigned keyCount, const float* times, const float* values, unsigned count,
                       float rate, float* out);

// ---------------------------------------------------------------------------
// Particle clouds

struct GrCloudEmitter
{
    unsigned shape = 0;
    float sinceBirth = 0;
    float period = 0;
    GrRandRange size = {};
    GrVec3 velocity = {};
    GrRandRange inherit = {};
    GrRandRange outward = {};
    GrRandRange randomSpeed = {};
    GrRandRange mass = {};
    GrVec3 previousPosition = {};
    GrVec3 previousVelocity = {};
    CIGrModel* model = nullptr; // one reference
    std::vector<uint32_t> submodels;
    GrMatrix world = {};
};

struct GrParticle
{
    GrVec3 position;
    GrVec3 velocity;
    GrVec3 acceleration;
    float inverseMass;
    float age;
    float lifetime;
    uint32_t randomBits;
};

struct GrCloudObstacle
{
    GrVec3 normal;
    float d;
    uint32_t type;
    float damping;
};

struct GrCloudAnimation
{
    unsigned columns = 1;
    unsigned rows = 1;
    unsigned firstFrame = 0;
    unsigned frameCount = 0;
    float framesPerSecond = 0;
    std::vector<GrVec2> corners; // four per frame
};

class CIGrCloud : public CIGrDynamic
{
  public:
    explicit CIGrCloud(unsigned transformIndex);
    ~CIGrCloud() override;

    uint32_t GetFvf() const override { return CloudVertex::Fvf; }
    void OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                        unsigned indexCount, uint16_t* indices, const GrMatrix* worldMatrices,
                        const GrMatrix* stateMatrices, uint32_t* worldSpace,
                        uint32_t drawFlags) override;
    unsigned GetIndexCount() const override;
    unsigned GetVertexCount() const override;

    uint32_t m_updated = 0;
    GrVec3 m_force = {};
    GrVec3 m_gravity = {};
    float m_drag = 0;
    GrRandRange m_lifetime = {};
    uint32_t m_rebirthProbability = 0;
    CIGrDynamic* m_rebirthCloud = nullptr; // one reference
    uint32_t m_flags = 0;
    GrCloudAnimation* m_animation = nullptr;
    std::vector<GrCloudEmitter> m_emitters;
    TArray<GrParticle> m_particleArray{4};
    TArray<GrCloudObstacle> m_obstacles;
    TArray<uint32_t> m_colorTable;
    TArray<float> m_sizeTable;
    float m_particleSize = 0;
    float m_rampRate = 0;
};

CIGrCloud* IGrCloudFromHandle(HGrCloud cloud);
// Ramp tables of a cloud: entries and rate for its longest particle life.
void IGrCloudGetRampSize(const CIGrCloud* cloud, unsigned* count, float* rate);
// Moves particles from `first` to the last on by `elapsed` seconds, removing
// those that die, and widens the box by the others.
void IGrCloudSimulate(CIGrCloud* cloud, unsigned first, float elapsed, GrVec3* boxMin,
                      GrVec3* boxMax);

// ---------------------------------------------------------------------------
// Streaks

struct GrStreakDrop
{
    GrVec3 first, second;
    GrVec3 firstVelocity, secondVelocity;
    float life; // 1 when dropped, falling to 0
    float stamp;
};

struct GrStreakEmitter
{
    uint32_t color = 0xFFFFFFFF;
    float dropTimer = 0;
    float dropPeriod = 0;
    uint32_t firstUpdate = 1;
    uint32_t flags = 0;
    // Edge points two updates ago and at the last update.
    GrVec3 olderFirst = {}, olderSecond = {};
    GrVec3 lastFirst = {}, lastSecond = {};
    float lifeTime = 0;
    GrVec3 boxMax = {}, boxMin = {};
    unsigned count = 0;
    std::vector<GrStreakDrop> ring; // its size is the capacity
    unsigned head = 0;              // the oldest drop
    float textureScale = 1;
    float stamp = 0;

    GrStreakDrop& Drop(unsigned i) { return ring[(head + i) % ring.size()]; }
    const GrStreakDrop& Drop(unsigned i) const { return ring[(head + i) % ring.size()]; }
};

class CIGrStreak : public CIGrDynamic
{
  public:
    using Vertex = CloudVertex;

    explicit CIGrStreak(unsigned transformIndex) : CIGrDynamic(transformIndex) {}

    uint32_t GetFvf() const override { return Vertex::Fvf; }
    void OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                        unsigned indexCount, uint16_t* indices, const GrMatrix* worldMatrices,
                        const GrMatrix* stateMatrices, uint32_t* worldSpace,
                        uint32_t drawFlags) override;
    unsigned GetIndexCount() const override;
    unsigned GetVertexCount() const override { return 2 * m_totalSegments; }

    std::vector<GrStreakEmitter> m_emitters;
    unsigned m_totalSegments = 0;
};

CIGrStreak* IGrStreakFromHandle(HGrStreak streak);

// ---------------------------------------------------------------------------
// Lightning

struct GrLightningEnd
{
    GrVec3 position;
    unsigned shape;
    GrRandRange range;
};

struct GrLightningSource : GrLightningEnd
{
    float timer;
    float period;
    uint32_t targetMask;
};

struct GrLightningBolt
{
    GrVec3 start, end;
    float age;
    float lifetime;
    GrVec2* offsets; // numSegments + 2 joints, across the bolt in bolt lengths
    float phase;
    unsigned source;
    unsigned target;
};

struct GrLightningParams
{
    float lifetimeMin, lifetimeMax;
    uint32_t phaseFlag;
    float flickerRate;
    unsigned numSegments;
    float scrollRate;
    float textureLength;
    float halfWidth;
    float jitter;
};

class CIGrLightning : public CIGrDynamic
{
  public:
    using Vertex = CloudVertex;

    explicit CIGrLightning(unsigned transformIndex) : CIGrDynamic(transformIndex) {}
    ~CIGrLightning() override;

    uint32_t GetFvf() const override { return Vertex::Fvf; }
    void OutputVertices(unsigned vertexCount, void* vertices, uint32_t vertexFvf,
                        unsigned indexCount, uint16_t* indices, const GrMatrix* worldMatrices,
                        const GrMatrix* stateMatrices, uint32_t* worldSpace,
                        uint32_t drawFlags) override;
    unsigned GetIndexCount() const override;
    unsigned GetVertexCount() const override;

    TArray<GrLightningBolt> m_bolts{5};
    TArray<uint32_t> m_colorTable;
    uint32_t m_targetBits = 0;
    float m_flickerTimer = 0;
    TArray<GrVec2*> m_freeOffsets{64};
    GrLightningParams m_params = {};
    float m_colorRate = 0;
    TArray<GrLightningSource> m_sources{7};
    TArray<GrLightningEnd> m_targets{10};
    float m_flickerOffset = 0;
};

CIGrLightning* IGrLightningFromHandle(HGrLightning lightning);

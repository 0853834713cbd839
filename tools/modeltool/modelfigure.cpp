// The plain humanoid figure of the composite content.
#include "tools/modeltool/modelfigure.h"

#include "engine/gr/grmaterial.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const float MWFIGURE_PI = 3.14159265f;
// Keys per sequence (the first pose is repeated at the end of a loop).
const unsigned MWFIGURE_KEYS = 8;

enum MwfigureBone
{
    BONE_ROOT,
    BONE_PELVIS,
    BONE_TORSO,
    BONE_HEAD,
    BONE_UPPER_ARM_R,
    BONE_FOREARM_R,
    BONE_UPPER_ARM_L,
    BONE_FOREARM_L,
    BONE_THIGH_R,
    BONE_SHIN_R,
    BONE_THIGH_L,
    BONE_SHIN_L,
};

struct MwfigureBoneDesc
{
    int parent; // -1 for the root
    float pivot[3];
};

// Depth first, every parent before its children. The right side is -x.
const MwfigureBoneDesc MWFIGURE_BONES[MW_FIGURE_BONES] = {
    {-1, {0, 0, 0}},                          // root, at the feet
    {BONE_ROOT, {0, 0, -38}},                 // pelvis
    {BONE_PELVIS, {0, 0, -40}},               // torso
    {BONE_TORSO, {0, 0, -60}},                // head, at the neck
    {BONE_TORSO, {-11, 0, -58}},              // right upper arm, at the shoulder
    {BONE_UPPER_ARM_R, {-11, 0, -47}},        // right forearm, at the elbow
    {BONE_TORSO, {11, 0, -58}},               // left upper arm
    {BONE_UPPER_ARM_L, {11, 0, -47}},         // left forearm
    {BONE_PELVIS, {-4.5f, 0, -37}},           // right thigh, at the hip
    {BONE_THIGH_R, {-4.5f, 0, -20.5f}},       // right shin, at the knee
    {BONE_PELVIS, {4.5f, 0, -37}},            // left thigh
    {BONE_THIGH_L, {4.5f, 0, -20.5f}},        // left shin
};

struct MwfigureBox
{
    unsigned bone;
    float centre[3];
    float half[3];
};

std::vector<MwfigureBox> MwfigureBoxes(MwFigurePart part)
{
    switch (part) {
        case MW_FIGURE_HEAD:
            return {{BONE_HEAD, {0, 0, -65.5f}, {4, 4.5f, 5}},
                    {BONE_HEAD, {0, 4.8f, -65}, {1, 0.8f, 1.2f}}, // the nose shows the front
                    {BONE_HEAD, {0, 0, -60}, {1.8f, 1.8f, 1}}};  // the neck
        case MW_FIGURE_HAIR:
            // The brows on the face, so that a face seen close reads as one.
            // The cap stands a little in front of the face: two faces in one
            // plane flicker against each other along the hairline.
            return {{BONE_HEAD, {0, -0.3f, -71}, {4.4f, 5.0f, 1.2f}},
                    {BONE_HEAD, {0, -4.2f, -67}, {4.4f, 0.9f, 3.5f}},
                    {BONE_HEAD, {-1.8f, 4.6f, -67.4f}, {1.2f, 0.2f, 0.35f}},
                    {BONE_HEAD, {1.8f, 4.6f, -67.4f}, {1.2f, 0.2f, 0.35f}}};
        case MW_FIGURE_BODY:
            return {{BONE_TORSO, {0, 0, -50}, {8, 4, 9}},
                    {BONE_PELVIS, {0, 0, -38}, {7, 3.8f, 3.5f}},
                    {BONE_UPPER_ARM_R, {-11, 0, -52.5f}, {2.2f, 2.2f, 5.5f}},
                    {BONE_UPPER_ARM_L, {11, 0, -52.5f}, {2.2f, 2.2f, 5.5f}}};
        case MW_FIGURE_LEGS:
            return {{BONE_THIGH_R, {-4.5f, 0, -29}, {3, 3, 8}},
                    {BONE_SHIN_R, {-4.5f, 0, -12}, {2.5f, 2.5f, 8.5f}},
                    {BONE_THIGH_L, {4.5f, 0, -29}, {3, 3, 8}},
                    {BONE_SHIN_L, {4.5f, 0, -12}, {2.5f, 2.5f, 8.5f}}};
        case MW_FIGURE_ARMS:
            return {{BONE_FOREARM_R, {-11, 0, -42}, {2, 2, 5}},
                    {BONE_FOREARM_R, {-11, 0.3f, -35.5f}, {1.7f, 2, 1.6f}},
                    {BONE_FOREARM_L, {11, 0, -42}, {2, 2, 5}},
                    {BONE_FOREARM_L, {11, 0.3f, -35.5f}, {1.7f, 2, 1.6f}}};
        case MW_FIGURE_FEET:
            return {{BONE_SHIN_R, {-4.5f, 1.5f, -1.7f}, {2.6f, 4.5f, 1.7f}},
                    {BONE_SHIN_L, {4.5f, 1.5f, -1.7f}, {2.6f, 4.5f, 1.7f}}};
        case MW_FIGURE_CAPE:
            // From the shoulders down to the knees, a hand's breadth
            // behind the back.
            return {{BONE_TORSO, {0, -4.9f, -42}, {8.5f, 0.4f, 16}}};
        case MW_FIGURE_PARTS:
            break;
    }
    return {};
}

// A pose: rotation angles (radians about x, y and z) per bone and how far
// the root is lifted (up is -z).
struct MwfigurePose
{
    float angles[MW_FIGURE_BONES][3] = {};
    float lift = 0;
};

// Legs and arms swinging about x (forward and back) by the phase: a swing
// of `legs` radians at the hips and `arms` at the shoulders.
void MwfigureStride(MwfigurePose* p, float phase, float legs, float arms, float knees)
{
    const float s = std::sin(2 * MWFIGURE_PI * phase);
    p->angles[BONE_THIGH_R][0] = -legs * s;
    p->angles[BONE_THIGH_L][0] = legs * s;
    // The knee bends while its leg swings forward.
    p->angles[BONE_SHIN_R][0] = knees * std::max(0.0f, s);
    p->angles[BONE_SHIN_L][0] = knees * std::max(0.0f, -s);
    p->angles[BONE_UPPER_ARM_R][0] = arms * s;
    p->angles[BONE_UPPER_ARM_L][0] = -arms * s;
    p->angles[BONE_FOREARM_R][0] = -0.3f * arms;
    p->angles[BONE_FOREARM_L][0] = -0.3f * arms;
}

typedef std::function<MwfigurePose(float)> MwfigurePoseProc;

struct MwfigureSequenceDesc
{
    uint32_t base;
    float seconds;
    bool loops;
    MwfigurePoseProc pose;
};

// The character view's codes: the plain idle, walk, run, walk backward,
// the two strafes, the two turns, the first attack and death.
const uint32_t MWFIGURE_IDLE = 0x33E46F23;
const uint32_t MWFIGURE_WALK = 0x365BE353;
const uint32_t MWFIGURE_RUN = 0x365BEA51;
const uint32_t MWFIGURE_BACKWARD = 0x337428C9;
const uint32_t MWFIGURE_STRAFE_A = 0x304ED229;
const uint32_t MWFIGURE_STRAFE_B = 0x304FEF53;
const uint32_t MWFIGURE_TURN_A = 0x36FF1A97;
const uint32_t MWFIGURE_TURN_B = 0x304FEF10;
const uint32_t MWFIGURE_ATTACK = 0x337C96C1;
const uint32_t MWFIGURE_DEATH = 0x30213BC4;
// The character views of the interface (character select, creation) pose
// their characters in the unarmed stance: a code of its own.
const uint32_t MWFIGURE_STANCE = 0x8985FC38;

// The code extended by the unarmed letter ("u", the 20th of the alphabet of
// sequence letters), which every weapon kind falls back on.
uint32_t MwfigureUnarmed(uint32_t code)
{
    return code * 23u + 19u - 0x20000000u;
}

// The code a sequence is stored under.
uint32_t MwfigureCode(uint32_t base)
{
    return base == MWFIGURE_STANCE ? base : MwfigureUnarmed(base);
}

MwfigurePose MwfigureIdle(float t)
{
    MwfigurePose p;
    const float b = std::sin(2 * MWFIGURE_PI * t);
    p.angles[BONE_TORSO][0] = 0.03f * b;
    p.angles[BONE_HEAD][2] = 0.06f * b;
    p.angles[BONE_UPPER_ARM_R][1] = -0.08f - 0.03f * b;
    p.angles[BONE_UPPER_ARM_L][1] = 0.08f + 0.03f * b;
    return p;
}

MwfigurePose MwfigureStrafe(float phase, float side)
{
    MwfigurePose p;
    const float s = std::sin(2 * MWFIGURE_PI * phase);
    // Legs apart and together about y.
    p.angles[BONE_THIGH_R][1] = side * 0.25f * std::max(0.0f, s);
    p.angles[BONE_THIGH_L][1] = side * 0.25f * std::max(0.0f, -s);
    p.angles[BONE_UPPER_ARM_R][1] = -0.1f;
    p.angles[BONE_UPPER_ARM_L][1] = 0.1f;
    return p;
}

const std::vector<MwfigureSequenceDesc>& MwfigureDescs()
{
    static const std::vector<MwfigureSequenceDesc> s_descs = {
        {MWFIGURE_IDLE, 2.0f, true, MwfigureIdle},
        {MWFIGURE_STANCE, 2.0f, true, MwfigureIdle},
        {MWFIGURE_WALK, 1.0f, true,
         [](float t) {
             MwfigurePose p;
             MwfigureStride(&p, t, 0.45f, 0.35f, 0.5f);
             return p;
         }},
        {MWFIGURE_RUN, 0.66f, true,
         [](float t) {
             MwfigurePose p;
             MwfigureStride(&p, t, 0.8f, 0.7f, 1.1f);
             p.angles[BONE_TORSO][0] = 0.18f;
             p.angles[BONE_FOREARM_R][0] = -1.2f;
             p.angles[BONE_FOREARM_L][0] = -1.2f;
             return p;
         }},
        {MWFIGURE_BACKWARD, 1.2f, true,
         [](float t) {
             MwfigurePose p;
             MwfigureStride(&p, 1.0f - t, 0.35f, 0.2f, 0.4f);
             p.angles[BONE_TORSO][0] = -0.06f;
             return p;
         }},
        {MWFIGURE_STRAFE_A, 0.9f, true, [](float t) { return MwfigureStrafe(t, 1.0f); }},
        {MWFIGURE_STRAFE_B, 0.9f, true, [](float t) { return MwfigureStrafe(t, -1.0f); }},
        {MWFIGURE_TURN_A, 0.8f, true,
         [](float t) {
             MwfigurePose p;
             MwfigureStride(&p, t, 0.15f, 0.1f, 0.3f);
             p.angles[BONE_TORSO][2] = 0.12f;
             return p;
         }},
        {MWFIGURE_TURN_B, 0.8f, true,
         [](float t) {
             MwfigurePose p;
             MwfigureStride(&p, t, 0.15f, 0.1f, 0.3f);
             p.angles[BONE_TORSO][2] = -0.12f;
             return p;
         }},
        {MWFIGURE_ATTACK, 1.0f, false,
         [](float t) {
             // Wind up, strike ahead at the middle, recover.
             MwfigurePose p;
             const float raise = t < 0.4f ? t / 0.4f : t < 0.6f ? 1.0f - (t - 0.4f) / 0.2f * 1.6f
                                                                : -0.6f * (1.0f - (t - 0.6f) / 0.4f);
             p.angles[BONE_UPPER_ARM_R][0] = -2.4f * raise;
             p.angles[BONE_FOREARM_R][0] = -0.5f * std::fabs(raise);
             p.angles[BONE_TORSO][2] = 0.25f * raise;
             p.angles[BONE_THIGH_R][0] = -0.2f;
             p.angles[BONE_THIGH_L][0] = 0.2f;
             return p;
         }},
        {MWFIGURE_DEATH, 1.5f, false,
         [](float t) {
             // Knees give, then the body falls forward and lies on the ground.
             MwfigurePose p;
             const float k = std::min(1.0f, t / 0.3f);
             const float f = t < 0.3f ? 0.0f : std::min(1.0f, (t - 0.3f) / 0.6f);
             p.angles[BONE_THIGH_R][0] = -0.6f * k * (1 - f);
             p.angles[BONE_THIGH_L][0] = -0.6f * k * (1 - f);
             p.angles[BONE_SHIN_R][0] = 1.0f * k * (1 - f);
             p.angles[BONE_SHIN_L][0] = 1.0f * k * (1 - f);
             p.angles[BONE_ROOT][0] = 1.5f * f * f;
             p.lift = 4.0f * f;
             p.angles[BONE_UPPER_ARM_R][1] = -0.9f * f;
             p.angles[BONE_UPPER_ARM_L][1] = 0.9f * f;
             return p;
         }},
    };
    return s_descs;
}

std::array<uint16_t, 3> MwfigureAngles(const float a[3])
{
    return {MwAngleWord(a[0]), MwAngleWord(a[1]), MwAngleWord(a[2])};
}

} // namespace

const std::vector<MwFigureSequence>& MwFigureSequences()
{
    static const std::vector<MwFigureSequence> s_list = [] {
        std::vector<MwFigureSequence> list;
        for (const MwfigureSequenceDesc& d : MwfigureDescs())
            list.push_back({d.base, MwfigureCode(d.base), d.seconds, d.loops});
        return list;
    }();
    return s_list;
}

MwFile MwMakeFigureSkeleton(const uint32_t linkPoints[4])
{
    MwFile file;
    file.m_hasSkeleton = true;
    MwSkeleton& s = file.m_skeleton;
    s.m_extraFlags = 0x1;
    s.m_cylinders = {{1.0f, 14.0f, MW_FIGURE_HEIGHT, 0.0f}};

    // The sequences back to back on the model's clock, in code order as the
    // model keeps them; the attack's strike is its execute trigger.
    std::vector<MwfigureSequenceDesc> descs = MwfigureDescs();
    std::stable_sort(descs.begin(), descs.end(),
                     [](const MwfigureSequenceDesc& a, const MwfigureSequenceDesc& b) {
                         return MwfigureCode(a.base) < MwfigureCode(b.base);
                     });
    std::vector<MwSequenceDesc> sequences;
    for (const MwfigureSequenceDesc& d : descs) {
        MwSequenceDesc seq{MwfigureCode(d.base), d.seconds, {}};
        if (d.base == MWFIGURE_ATTACK)
            seq.m_triggers = {{0.5f * d.seconds, 1}};
        sequences.push_back(seq);
    }
    MwSetSequences(&s, sequences);

    for (unsigned b = 0; b < MW_FIGURE_BONES; ++b) {
        MwGeoAnim anim;
        std::copy(MWFIGURE_BONES[b].pivot, MWFIGURE_BONES[b].pivot + 3, anim.m_pivot);
        // The stored file names each bone's parent, counted from 1 (0: none).
        anim.m_flags = uint32_t(MWFIGURE_BONES[b].parent + 1);
        s.m_geoAnims.push_back(anim);
    }
    for (size_t i = 0; i < descs.size(); ++i) {
        const MwfigureSequenceDesc& d = descs[i];
        const int32_t start = s.m_sequences[i].m_start;
        const int32_t end = s.m_sequences[i].m_end;
        for (unsigned k = 0; k <= MWFIGURE_KEYS; ++k) {
            // Loops end on their first pose one tick before the next
            // sequence starts; the others hold their last.
            const float phase = float(k) / float(MWFIGURE_KEYS);
            const MwfigurePose pose = d.pose(d.loops && k == MWFIGURE_KEYS ? 0.0f : phase);
            const uint32_t at = k == MWFIGURE_KEYS
                                    ? uint32_t(end - 1)
                                    : uint32_t(start + int32_t(std::lround(
                                                           double(phase) * double(end - start))));
            for (unsigned b = 0; b < MW_FIGURE_BONES; ++b) {
                MwGeoAnim& anim = s.m_geoAnims[b];
                anim.m_rotTimes.push_back(at);
                anim.m_rotations.push_back(MwfigureAngles(pose.angles[b]));
            }
            MwGeoAnim& root = s.m_geoAnims[BONE_ROOT];
            root.m_transTimes.push_back(at);
            root.m_translations.insert(root.m_translations.end(), {0.0f, 0.0f, -pose.lift});
        }
    }

    // The link points: the right hand, the left hand, the back and the
    // middle of the head; then the point the creation's sex cards look at,
    // on the chest, and the middle of the head again under its own key.
    // Each in the frame of the bone that carries it (counted in its flags,
    // from its pivot).
    const struct
    {
        unsigned bone;
        float at[3];
    } points[6] = {{BONE_FOREARM_R, {0, 1, 11.5f}},
                   {BONE_FOREARM_L, {0, 1, 11.5f}},
                   {BONE_TORSO, {0, -5, -12}},
                   {BONE_HEAD, {0, 0, -5.5f}},
                   {BONE_TORSO, {0, 0, -15}},
                   {BONE_HEAD, {0, 0, -5.5f}}};
    const uint32_t keys[6] = {linkPoints[0], linkPoints[1], linkPoints[2], linkPoints[3],
                              MW_FIGURE_VIEW_KEY, MW_FIGURE_FACE_KEY};
    for (unsigned bone = 0; bone < MW_FIGURE_BONES; ++bone) {
        unsigned count = 0;
        for (unsigned i = 0; i < 6; ++i) {
            if (points[i].bone != bone)
                continue;
            MwAddActionPoint(&s, keys[i], points[i].at, bone);
            ++count;
        }
        s.m_geoAnims[bone].m_flags |= count << 8;
    }
    return file;
}

MwFile MwMakeFigurePart(MwFigurePart part, const std::u16string& texture)
{
    MwFile file;
    file.m_hasGeometry = true;
    MwGeometry& g = file.m_geometry;
    g.m_extraFlags = 0x1;
    MwGeoset set;
    for (const MwfigureBox& box : MwfigureBoxes(part)) {
        MwGeoset cube = MwMakeCube(true);
        const uint16_t base = uint16_t(set.m_positions.size() / 3);
        for (size_t v = 0; v < cube.m_positions.size(); v += 3)
            for (unsigned a = 0; a < 3; ++a)
                set.m_positions.push_back(cube.m_positions[v + a] * box.half[a] + box.centre[a]);
        set.m_normals.insert(set.m_normals.end(), cube.m_normals.begin(), cube.m_normals.end());
        set.m_uvs.insert(set.m_uvs.end(), cube.m_uvs.begin(), cube.m_uvs.end());
        for (uint16_t index : cube.m_indices)
            set.m_indices.push_back(uint16_t(base + index));
        set.m_groupSizes.push_back(uint16_t(cube.m_positions.size() / 3));
        set.m_groupTransforms.push_back(1);
        set.m_transforms.push_back(uint8_t(box.bone));
    }
    g.m_geosets.push_back(set);
    MwLayeredMaterial material;
    material.m_shader = 2;
    MwLayer layer;
    layer.m_flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX;
    if (part == MW_FIGURE_CAPE)
        layer.m_blit = MW_FIGURE_CAPE_BLIT;
    material.m_layers.push_back(layer);
    g.m_materialOption = 1;
    g.m_layeredMaterials.push_back(material);
    file.m_textures = {texture};
    return file;
}

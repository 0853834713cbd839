// The 3 x 4 affine matrix with its flags word.
#include <algorithm>
#include <cmath>

#include "base/rtl/rtlmath.h"
#include "engine/gr/gr.h"

namespace {

const float MATRIX_TOLERANCE = 0.01f;

float RowLengthSq(const GrMatrix& m, unsigned row)
{
    return m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2];
}

// Takes squared lengths, which saves the roots. The non-uniform test sits inside the first one, so
// GR_MATRIX_NON_UNIFORM_SCALE is never returned without GR_MATRIX_SCALE: inputs 4, 4, 9 set both,
// 4, 4, 4 only the latter.
uint32_t ScaleFlags(float s0, float s1, float s2)
{
    uint32_t flags = 0;
    if (std::fabs(s0 - 1) > MATRIX_TOLERANCE || std::fabs(s1 - 1) > MATRIX_TOLERANCE ||
        std::fabs(s2 - 1) > MATRIX_TOLERANCE) {
        flags |= GR_MATRIX_SCALE;
        if (std::fabs(s0 - s1) > MATRIX_TOLERANCE || std::fabs(s0 - s2) > MATRIX_TOLERANCE)
            flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    return flags;
}

void SetRowsNoFlags(GrMatrix* m, const float row0[4], const float row1[4], const float row2[4])
{
    for (unsigned j = 0; j < 4; ++j) {
        m->m[0][j] = row0[j];
        m->m[1][j] = row1[j];
        m->m[2][j] = row2[j];
    }
}

// Computes a * b as if both had a fourth row of (0, 0, 0, 1), which is why a's translation is
// added in column 3 alone. On column vectors the result applies b first, then a.
void Product(GrMatrix* out, const GrMatrix& a, const GrMatrix& b, uint32_t flags)
{
    // Building into a local lets out be the same object as a or b, whose elements are still being
    // read.
    GrMatrix r;
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            float v = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            if (j == 3)
                v += a.m[i][3];
            r.m[i][j] = v;
        }
    }
    r.flags = flags;
    *out = r;
}

GrVec3 Cross(const GrVec3& a, const GrVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Divides by the length without a test, so v must not be zero.
GrVec3 NormalizeExact(const GrVec3& v)
{
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / len, v.y / len, v.z / len};
}

} // namespace

void GrMatrixIdentity(GrMatrix* m)
{
    *m = GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
}

void GrMatrixSetRows(GrMatrix* m, const float row0[4], const float row1[4], const float row2[4])
{
    SetRowsNoFlags(m, row0, row1, row2);
    uint32_t flags = 0;
    // Compared with exact zero, unlike the scale test with its tolerance: the slightest turn sets
    // the flag.
    if (m->m[0][1] != 0 || m->m[0][2] != 0 || m->m[1][0] != 0 || m->m[1][2] != 0 ||
        m->m[2][0] != 0 || m->m[2][1] != 0)
        flags |= GR_MATRIX_ROTATION;
    flags |= ScaleFlags(RowLengthSq(*m, 0), RowLengthSq(*m, 1), RowLengthSq(*m, 2));
    m->flags = flags;
}

// The third value of each row is a translation and goes to column 3; column 2 stays zero, so x and
// y ignore z.
void GrMatrixSet2d(GrMatrix* m, const float r0[3], const float r1[3])
{
    *m = GrMatrix{{{r0[0], r0[1], 0, r0[2]}, {r1[0], r1[1], 0, r1[2]}, {0, 0, 1, 0}}, 0};
    uint32_t flags = (r0[1] != 0 || r1[0] != 0) ? GR_MATRIX_ROTATION : 0;
    float s0 = r0[0] * r0[0] + r0[1] * r0[1];
    float s1 = r1[0] * r1[0] + r1[1] * r1[1];
    flags |= ScaleFlags(s0, s1, 1.0f); // the third row is (0, 0, 1)
    m->flags = flags;
}

void GrMatrixMultiply(GrMatrix* out, const GrMatrix& a, const GrMatrix& b)
{
    // The union can overstate: scale 2 times scale 0.5 still carries GR_MATRIX_SCALE, although the
    // rows measure 1.
    Product(out, a, b, a.flags | b.flags);
}

// The rows are the left operand, so they act after m. Their flags are the caller's word and are
// not derived from the values.
void GrMatrixPreMultiplyRows(GrMatrix* out, const float row0[4], const float row1[4],
                             const float row2[4], uint32_t flags, const GrMatrix& m)
{
    GrMatrix r;
    SetRowsNoFlags(&r, row0, row1, row2);
    Product(out, r, m, flags | m.flags);
}

void GrMatrixPostMultiplyRows(GrMatrix* out, const GrMatrix& m, const float row0[4],
                              const float row1[4], const float row2[4], uint32_t flags)
{
    GrMatrix r;
    SetRowsNoFlags(&r, row0, row1, row2);
    Product(out, m, r, flags | m.flags);
}

void GrMatrixInvert(GrMatrix* m)
{
    const float(&a)[3][4] = m->m;
    float c[3][3];
    // c is the transposed cofactor matrix, so dividing it by the determinant gives the inverse of
    // the 3 x 3 part directly.
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    c[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    c[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    float det = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
    GrMatrix r;
    r.flags = m->flags;
    // Written as a negated comparison so that a NaN determinant also ends here. The result is then
    // all zeros, with the flags kept.
    if (!(det > 1e-8f)) {
        for (auto& row : r.m)
            for (float& v : row)
                v = 0;
        *m = r;
        return;
    }
    float inv = 1.0f / det;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            r.m[i][j] = c[i][j] * inv;
    // The inverse translation is the old one passed through the inverted 3 x 3 part and negated,
    // so that part must be finished first.
    for (unsigned i = 0; i < 3; ++i)
        r.m[i][3] = -(r.m[i][0] * a[0][3] + r.m[i][1] * a[1][3] + r.m[i][2] * a[2][3]);
    *m = r;
}

void GrMatrixInvertOrthogonal(GrMatrix* m)
{
    ASSERT_MSG(!(m->flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)),
               "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    // With uniform scale s the transpose is s * s times too large for an inverse. For s = 2 an
    // element of 2 becomes 2 / 4 = 0.5.
    float inv = 1.0f / RowLengthSq(*m, 0);
    GrMatrix r;
    r.flags = m->flags;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            r.m[i][j] = m->m[j][i] * inv;
    for (unsigned i = 0; i < 3; ++i)
        r.m[i][3] = -(r.m[i][0] * m->m[0][3] + r.m[i][1] * m->m[1][3] + r.m[i][2] * m->m[2][3]);
    *m = r;
}

float GrMatrixGetMaxScale(const GrMatrix& m)
{
    if (!(m.flags & GR_MATRIX_SCALE))
        return 1.0f;
    // One row stands for all three unless the scale is non-uniform. Squares are compared and a
    // single root is taken at the end.
    float sq = RowLengthSq(m, 0);
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE)
        sq = std::max(sq, std::max(RowLengthSq(m, 1), RowLengthSq(m, 2)));
    return MathFastSqrt(sq);
}

void GrMatrixStrip(GrMatrix* m, uint32_t parts)
{
    if (parts & GR_STRIP_TRANSLATION)
        m->m[0][3] = m->m[1][3] = m->m[2][3] = 0;
    if (parts & GR_STRIP_ROTATION) {
        // Without rotation, only the row lengths remain, on the diagonal; if scale goes too, the 3
        // x 3 part becomes identity.
        float len[3];
        for (unsigned i = 0; i < 3; ++i)
            len[i] = (parts & GR_STRIP_SCALE) ? 1.0f : MathFastSqrt(RowLengthSq(*m, i));
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j)
                m->m[i][j] = i == j ? len[i] : 0.0f;
    } else if (parts & GR_STRIP_SCALE) {
        for (unsigned i = 0; i < 3; ++i) {
            float inv = MathFastRsqrt(RowLengthSq(*m, i));
            for (unsigned j = 0; j < 3; ++j)
                m->m[i][j] *= inv;
        }
    }
    if (parts & GR_STRIP_SCALE)
        m->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    if (parts & GR_STRIP_ROTATION)
        m->flags &= ~GR_MATRIX_ROTATION;
}

void GrMatrixTranslateWorld(GrMatrix* out, const GrMatrix& m, const GrVec3& offset)
{
    *out = m;
    out->m[0][3] += offset.x;
    out->m[1][3] += offset.y;
    out->m[2][3] += offset.z;
}

void GrMatrixTranslateLocal(GrMatrix* out, const GrMatrix& m, const GrVec3& offset)
{
    // The offset is turned and scaled by m before it is added, unlike in GrMatrixTranslateWorld.
    GrMatrix r = m;
    for (unsigned i = 0; i < 3; ++i)
        r.m[i][3] += m.m[i][0] * offset.x + m.m[i][1] * offset.y + m.m[i][2] * offset.z;
    *out = r;
}

// Builds a view matrix that moves eye to the origin. Direction is used as given for the third row,
// so it must have unit length, and up must not be parallel to it. With up (0, 1, 0) and direction
// (0, 0, 1) the rows form the identity.
void GrMatrixLookAlong(GrMatrix* m, const GrVec3& eye, const GrVec3& direction, const GrVec3& up)
{
    GrVec3 rows[3];
    rows[0] = NormalizeExact(Cross(up, direction));
    rows[1] = NormalizeExact(Cross(direction, rows[0]));
    rows[2] = direction;
    for (unsigned i = 0; i < 3; ++i) {
        m->m[i][0] = rows[i].x;
        m->m[i][1] = rows[i].y;
        m->m[i][2] = rows[i].z;
        m->m[i][3] = -(rows[i].x * eye.x + rows[i].y * eye.y + rows[i].z * eye.z);
    }
    m->flags = GR_MATRIX_ROTATION;
}

GrVec3 GrMatrixTransformPoint(const GrMatrix& m, const GrVec3& p)
{
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

GrVec3 GrMatrixInvTransformVector(const GrMatrix& m, float x, float y, float z)
{
    ASSERT_MSG(!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE), "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
    // Multiplies by the transpose, which undoes a pure rotation. With scale 2, (1, 0, 0) was
    // stored as (2, 0, 0) and comes back as 4, so the squared row length 4 divides it below.
    GrVec3 r = {m.m[0][0] * x + m.m[1][0] * y + m.m[2][0] * z,
                m.m[0][1] * x + m.m[1][1] * y + m.m[2][1] * z,
                m.m[0][2] * x + m.m[1][2] * y + m.m[2][2] * z};
    if (m.flags & GR_MATRIX_SCALE) {
        float inv = 1.0f / RowLengthSq(m, 0);
        r = {r.x * inv, r.y * inv, r.z * inv};
    }
    return r;
}

GrVec3 GrMatrixInvTransformPoint(const GrMatrix& m, float x, float y, float z)
{
    return GrMatrixInvTransformVector(m, x - m.m[0][3], y - m.m[1][3], z - m.m[2][3]);
}

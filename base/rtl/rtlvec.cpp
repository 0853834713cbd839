// Small vector helpers.
#include "base/rtl/rtlvec.h"

#include <cmath>

void VecLerp(CVec3* out, const CVec3& a, const CVec3& b, float t)
{
    const CVec3 from = a, to = b;
    // t is not clamped: from 2 to 6, 0.25 gives 3 and 1.5 extrapolates to 8.
    out->x = from.x + (to.x - from.x) * t;
    out->y = from.y + (to.y - from.y) * t;
    out->z = from.z + (to.z - from.z) * t;
}

void VecRotateAxis(CVec3* out, const CVec3& v, const CVec3& axis, float angle)
{
    // v cos + (k x v) sin + k (k . v)(1 - cos)
    const CVec3 in = v, k = axis;
    const float c = std::cos(angle), s = std::sin(angle);
    // The part of the vector along the axis, which the turn must preserve. A quarter turn of (1,
    // 0, 0) about (0, 0, 1) has dot 0 and cross (0, 1, 0), so the result is about (0, 1, 0).
    const float dot = k.x * in.x + k.y * in.y + k.z * in.z;
    const CVec3 cross = {k.y * in.z - k.z * in.y, k.z * in.x - k.x * in.z, k.x * in.y - k.y * in.x};
    out->x = in.x * c + cross.x * s + k.x * dot * (1 - c);
    out->y = in.y * c + cross.y * s + k.y * dot * (1 - c);
    out->z = in.z * c + cross.z * s + k.z * dot * (1 - c);
}

unsigned ArrayRecPush(TArray<CVec3>* array, const CVec3& record)
{
    return array->Push(record);
}

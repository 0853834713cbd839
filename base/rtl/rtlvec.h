// Small vector helpers shared by the map, model and UI code: linear
// interpolation, rotation about an axis and appending points to a growable
// array.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"

// out = a + (b - a) * t, component by component; out may be a or b.
void VecLerp(CVec3* out, const CVec3& a, const CVec3& b, float t);
// v rotated by `angle` radians about the unit axis (Rodrigues' rotation);
// out may be v.
void VecRotateAxis(CVec3* out, const CVec3& v, const CVec3& axis, float angle);
// Appends one point or direction, growing the array when it is full, and
// returns its index.
unsigned ArrayRecPush(TArray<CVec3>* array, const CVec3& record);

// The props' share of the map facade's queries: segment hits on the props
// of the frame, the altitude of a prop's walkable layer and a prop's model.
// The map keeps no props at run time yet (its Props row is a placeholder):
// these answer "nothing there" until the props are loaded.
#pragma once

#include "base/rtl/rtlmath.h"
#include "engine/model/model.h"

#include <cstdint>

class CMapPlaceholder;

// The nearest prop hit within *distance along the ray (shortening it), with
// the prop's index and the hit layer (numbered from 1).
bool PropsIntersect(CMapPlaceholder* props, const CVec3& start, const CVec3& direction,
                    float* distance, unsigned* propIndex, unsigned* propLayer);
// The altitude of the prop's collision layer (numbered from 0) under the
// point.
bool PropsQueryAltitude(CMapPlaceholder* props, unsigned propIndex, unsigned layer,
                        const CVec3& point, float radius, float* altitude);
// A reference to the prop's model (the caller closes it), null when it is
// not loaded.
HModel PropsGetModel(CMapPlaceholder* props, unsigned propIndex);

// compshot's lights for lit model parts: a key light from the front above
// and a softer one from the other side (apart from compshot.cpp, whose
// back-end header names the light kinds too).
#pragma once

#include "engine/gr/grtypes.h"

void CompshotLightsCreate();
void CompshotLightsApply(unsigned count, const HGrModel* models);
void CompshotLightsRelease();

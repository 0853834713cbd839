// Reuse of a model instance that nothing shows any more.
#pragma once

#include "engine/model/model.h"

// Puts an instance back to how a fresh load of its file stands at
// `position`: placement, scale, sequences, blends, deformers, event sounds,
// anchors and a begun ending start over. False, with nothing changed, when
// another handle holds it, it is linked, or it carries what only a new
// build restores: particle clouds, cloths, lightnings, streaks, lights or
// ambient sounds, effects, held texture variants, a tint, an alpha or
// material parameters.
bool ModelResetInstance(HModel model, const float position[3]);

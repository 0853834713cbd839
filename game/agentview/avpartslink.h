// The model services the views read that the model module gains with the
// agent view's effects (ghost flags, held texture variants).
#pragma once

#include "engine/model/model.h"

#include <cstdint>

uint32_t ModelGetGhostFlags(HModel model);
void ModelGetTextureId(HModel model, uint32_t id);
void ModelReleaseTextureId(HModel model, uint32_t id);

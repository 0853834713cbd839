// The pre-game scene's placeholder models: the nine backdrop models under
// their file ids, a small player model with its stance sequences and keyed
// points, and two item models. Plain boxes, written with the model writer.
#pragma once

#include "tools/modeltool/modelwriter.h"

#include <cstdint>
#include <vector>

struct MwContentFile
{
    uint32_t fileId;
    MwBytes bytes;
};

const uint32_t MW_PREGAME_PLAYER_FILE = 301100;
const uint32_t MW_PREGAME_ITEM_FILES[2] = {301101, 301102};
// Keyed points: the stand point on the backdrop, the attachment point and
// the item point of the player.
const uint32_t MW_PREGAME_STAND_KEY = 36543;
const uint32_t MW_PREGAME_ATTACH_KEY = 39456;
const uint32_t MW_PREGAME_ITEM_KEY = 0x4B3D1A05;
// The player's sequences: the plain idle ("u") and the sword stance ("w").
const uint32_t MW_PREGAME_IDLE_KEY = 0x8985FC38;
const uint32_t MW_PREGAME_SWORD_KEY = 0x8985FC39;
// The player's height (its z runs from 0 up to -70).
const float MW_PREGAME_PLAYER_HEIGHT = 70;

// An 8 x 8 texture of one colour (0xRRGGBB), as a DDS file.
MwBytes MwMakeFlatTexture(uint32_t rgb);

// The backdrop models, the player model and the item models.
std::vector<MwContentFile> MwMakePregameContent();
// The player model alone.
MwFile MwMakePregamePlayer();

// The salvage window: the player chooses between salvaging one of up to
// three upgrade parts out of an item and salvaging it for materials, sees
// the chance the character's titles give, and sends the choice.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The creation record the game view assembles from the server's prompt and
// the pending salvage.
struct InvSalvageRec
{
    uint32_t prompted; // the item the prompt names
    uint32_t part[3];  // 0: none
    uint32_t salvaged;
    uint32_t kit;
};

// Children.
enum : uint32_t
{
    INV_SALVAGE_CHILD_CONFIRM_BOX = 0,
    INV_SALVAGE_CHILD_CANCEL = 1,
    INV_SALVAGE_CHILD_SALVAGE = 2,
    INV_SALVAGE_CHILD_CHANCE = 3,
    INV_SALVAGE_CHILD_PROMPT = 4,
    INV_SALVAGE_CHILD_OPTIONS = 5,
    INV_SALVAGE_CHILD_MATERIALS = 6,
};
// Option codes: 0-2 the parts, 3 the materials.
const uint32_t INV_SALVAGE_OPTION_MATERIALS = 3;
const uint32_t INV_SALVAGE_OPTION_NONE = 0xFFFFFFFF;
// A kit of this tool kind salvages no parts by chance and no materials.
const uint32_t INV_SALVAGE_TOOL_NO_CHANCE = 6;
// The titles whose ranks lower the chance.
const unsigned INV_SALVAGE_TITLE_A = 45;
const unsigned INV_SALVAGE_TITLE_B = 46;

// The chance in percent of salvaging a part: 50 less 3 per rank of the two
// titles, never below 0; 0 with a kit of tool kind 6.
uint32_t InvSalvageChance(uint32_t toolKind, uint32_t rankA, uint32_t rankB);
// The rank of the current tier of a title (0 without the title).
uint32_t InvSalvageTitleRank(unsigned title);

// The option items of the window's list (create parameter: the part item
// as a pointer-sized value, 0 for the materials).
int32_t InvSalvageOptionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t SalvageProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The skill trainer page of the vendor window: the trainer's skills in the
// game's skill list, those the character owns marked, the price of the next
// skill (gold by the points already spent, and one skill point), and the
// purchase of the selected skill, which ends when the skill arrives. In
// maps that use the alternative skill variants it shows and buys those.
#pragma once

#include "engine/frame/frame.h"
#include "engine/text/text.h"

#include <cstdint>

enum : uint32_t
{
    VN_LEARN_BTN_ACCEPT = 0,
    VN_LEARN_BTN_CANCEL = 1,
    VN_LEARN_ERROR = 2,
    VN_LEARN_LIST = 3,
    VN_LEARN_TXT_COST = 4,
};
// Skill-list entry flags: the offer's flag was set; the character owns the
// skill (bit 0 with it).
const uint32_t VN_LEARN_FLAG_OFFERED = 4;
const uint32_t VN_LEARN_FLAG_OWNED = 3;
// The skill whose purchase is out (out uint32_t, 0 none).
const uint32_t VN_LEARN_MSG_GET_PENDING = 90;

// Appends the cost of a skill-point count and a gold price to a coded text:
// the points (when not 0), a separator, the gold; with `markup`, each part
// the character cannot pay is marked as a warning. True when both suffice.
bool VnBuildCostText(CTextBuffer* text, uint32_t gold, uint32_t points, bool markup);
// The skill shown for a skill of the server in variant mode: its variant
// when it names one and is not a variant itself.
uint32_t VnLearnShownSkill(uint32_t skill, bool variantMode);
// The skill a purchase or unlock names for a listed skill: the base of a
// variant, else the skill.
uint32_t VnLearnRequestSkill(uint32_t skill);
// Whether the current map uses the skill variants.
bool VnLearnVariantMode();

int32_t VnLearnSkillProc(const FrameMsgHdr* hdr, void* msg, void* out);

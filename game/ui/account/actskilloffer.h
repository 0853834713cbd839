// The one-time offer of concise skill descriptions: the same skill described
// both ways and two buttons; the answer goes into the concise-description
// preference and the offer's pending flag is cleared either way.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t
{
    ACT_SKILL_OFFER_BTN_CONCISE = 0,
    ACT_SKILL_OFFER_BTN_FULL = 1,
    ACT_SKILL_OFFER_TEXT = 2,
    ACT_SKILL_OFFER_CONCISE = 3,
    ACT_SKILL_OFFER_FULL = 4,
};
// Preference flags: the offer is pending; skill descriptions are concise.
const unsigned ACT_SKILL_OFFER_PREF_PENDING = 37;
const unsigned ACT_SKILL_OFFER_PREF_CONCISE = 50;
// The example skill.
const uint32_t ACT_SKILL_OFFER_SKILL = 345;
// Notifications: 6 concise chosen, 7 full chosen.
const uint32_t ACT_SKILL_OFFER_NOTIFY_CONCISE = 6;
const uint32_t ACT_SKILL_OFFER_NOTIFY_FULL = 7;

int32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Placeholder art of the texts over agents: the speech bubble, the name's
// mark, the party icon and the five digit sheets of the rising numbers.
#pragma once

#include "tools/content/contentart.h"

#include <cstdint>
#include <vector>

// The speech bubble (64 x 64): a light box over the top 54 rows with a
// 4-texel rim, its tail in columns 28 to 35 of the last 10 rows.
const uint32_t CONTENT_AGENT_TEXT_BUBBLE = 144538;
// The mark beside a marked character's name (32 x 32).
const uint32_t CONTENT_AGENT_TEXT_MARK = 379423;
// The party icon beside a party's number (16 x 16).
const uint32_t CONTENT_AGENT_TEXT_PARTY_ICON = 9125;
// The digit sheets (128 x 128, 32 x 32 glyphs four to a row: 0 to 9, minus,
// plus), one colour each: a gain, kind 2, other kinds, a loss of one's own
// side and a loss dealt by another.
const uint32_t CONTENT_AGENT_TEXT_DIGITS[5] = {265565, 265566, 265569, 265567, 265568};

std::vector<ContentArtFile> ContentAgentTextArtBuild();

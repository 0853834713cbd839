// The sequences of a model of 300 runs: every animation's primary code with
// 'u', then with further weapon letters until there are 300 codes (shared
// by the animation-set tests and benchmarks).
#pragma once

#include "game/agentview/avanim.h"
#include "tools/modeltool/modelwriter.h"

#include <algorithm>
#include <string>
#include <vector>

inline std::vector<MwSequenceDesc> AvAnimThreeHundredRuns(float seconds)
{
    std::vector<uint32_t> primaries;
    for (unsigned a = 0; a < CHAR_ANIMATIONS; ++a)
        if (CharAnimationGet(a).primary >= 0)
            primaries.push_back(uint32_t(CharAnimationGet(a).primary));
    std::sort(primaries.begin(), primaries.end());
    primaries.erase(std::unique(primaries.begin(), primaries.end()), primaries.end());
    std::vector<MwSequenceDesc> descs;
    for (char letter : std::string("uswhbtprcdya"))
        for (uint32_t p : primaries)
            if (descs.size() < 300)
                descs.push_back({SeqCodeAppend(p, letter), seconds, {}});
    return descs;
}

/*
 * Plain calculations for the parties view, free of frames and shared state. AtnArrangeParties
 * turns the parties of a group into rows that hold indexes into the caller's list, so the caller
 * must keep that list in the same order while it uses them.
 */
#include "game/ui/game/autotourn/atnpairs.h"

#include "base/rtl/rtllog.h"

#include <cstdio>

namespace {

const uint32_t ATNPAIRS_GROUP_ONE = 1;

bool AtnpairsSkipped(const AtnPartyKey& party, uint32_t group)
{
    return group == ATNPAIRS_GROUP_ONE && party.kind2;
}

} // namespace

// With period 2 and count A 5, a count B of 0 gives 1, 3 gives 2 and 5 gives 3.
uint32_t AtnTournamentStage(uint32_t period, uint32_t countA, uint32_t countB)
{
    if (period == 1)
        return 0;
    if (!countB)
        return 1;
    return countB >= countA ? 3 : 2;
}

std::vector<AtnPartyRow> AtnArrangeParties(const std::vector<AtnPartyKey>& parties, uint32_t group,
                                           bool paired)
{
    std::vector<AtnPartyRow> rows;
    if (!paired) {
        for (unsigned i = 0; i < parties.size(); ++i)
            if (!AtnpairsSkipped(parties[i], group))
                rows.push_back({i, ATN_PAIR_NONE});
        return rows;
    }
    // Marks both partners once paired, so the second is not listed again when the loop reaches it.
    // Opponents {2, -1, 0, 4, 3} give parties 0, 2, 3, 4, 1 with pair values 0, 1, 2, 3, 4.
    std::vector<bool> placed(parties.size(), false);
    std::vector<unsigned> unpaired;
    uint32_t value = 0;
    for (unsigned i = 0; i < parties.size(); ++i) {
        const AtnPartyKey& party = parties[i];
        if (placed[i] || AtnpairsSkipped(party, group))
            continue;
        const int32_t j = party.opponent;
        if (j >= 0 && unsigned(j) >= parties.size()) {
            LOG_AT(1, "Tournament party %u names opponent %d of %u parties", i, j,
                   unsigned(parties.size()));
            unpaired.push_back(i);
            continue;
        }
        // The range was checked above, so j can index the list from here on. A pair needs both
        // parties to name each other.
        if (j < 0 || unsigned(j) == i || parties[unsigned(j)].opponent != int32_t(i) ||
            placed[unsigned(j)] ||
            (party.status == ATN_STATUS_OUT && parties[unsigned(j)].status == ATN_STATUS_OUT)) {
            unpaired.push_back(i);
            continue;
        }
        rows.push_back({i, value});
        rows.push_back({unsigned(j), value + 1});
        placed[i] = placed[unsigned(j)] = true;
        value = value ? 0 : 2;
    }
    for (unsigned i : unpaired)
        rows.push_back({i, ATN_PAIR_NONE});
    return rows;
}

std::u16string AtnFormatStanding(uint32_t value)
{
    // Room for every 32-bit value: "%03u" into four characters would cut
    // (or overrun) from 1,000 on.
    char narrow[16];
    std::snprintf(narrow, sizeof(narrow), "%03u", value);
    return std::u16string(narrow, narrow + std::char_traits<char>::length(narrow));
}

// The tournament parties' arrangement: the stage of a tournament, the
// pairing of parties with their opponents and the standings' texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A party as the pairing sees it.
struct AtnPartyKey
{
    int32_t opponent; // index of the opposing party, -1 none
    uint32_t status;  // 5: both out of the pairing
    bool kind2;       // flag G clear: left out of group 1
};

// A row of a group: the party's index and its pair value (0/1 and 2/3 the
// two rows of alternate pairs, 4 unpaired).
struct AtnPartyRow
{
    unsigned party;
    uint32_t pair;
};
const uint32_t ATN_PAIR_NONE = 4;
const uint32_t ATN_STATUS_OUT = 5;

// The stage of a tournament: 0 in period 1, else 1 before any round of
// count B, 3 once count B reaches count A, 2 between.
uint32_t AtnTournamentStage(uint32_t period, uint32_t countA, uint32_t countB);

// The rows of group g: one by one, or paired with mutual opponents first
// (alternating pair values 0 and 2) and the unpaired after them. Group 1
// leaves out kind-2 parties. An opponent index outside the list (a
// server's value) is logged and its party listed unpaired.
std::vector<AtnPartyRow> AtnArrangeParties(const std::vector<AtnPartyKey>& parties, uint32_t group,
                                           bool paired);

// The standings' second number: at least three digits, never cut.
std::u16string AtnFormatStanding(uint32_t value);

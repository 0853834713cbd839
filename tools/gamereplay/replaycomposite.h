// The player composites of the characters a replay shows (gamereplay
// --composites): the generated composite content in a temporary archive on
// the recording graphics back end, a player composite for each player
// character the agent view is told to make, and the items the view is told
// to equip put into its slots.
#pragma once

#include <string>

// Makes the archive, the content and the device; false when it cannot.
bool ReplayCompositeStart();
// Follows one recorded agent view call ("AvCreatePlayerChar 1 ...").
void ReplayCompositeFollow(const std::string& call);
// Completes the composites' pending work and prints each composite whose
// worn items changed: "  composite AGENT worn ID... slots ID/DYE...".
void ReplayCompositePrint();
void ReplayCompositeStop();

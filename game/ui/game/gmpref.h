// The game UI's value mappings of preferences: the pairs of client value and
// stored value that the preference store asks for through a preference row's
// mapping procedure.
#pragma once

#include "game/pref/pref.h"

// False, with an empty table, for a preference the game UI maps nothing of.
bool GmPrefGetValueMap(unsigned pref, const PrefMapping** table, unsigned* count);

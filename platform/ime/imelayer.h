// The platform's input method, as the input-method support sees it: SDL's
// text-editing events (or a scripted input method in tests) become the
// composition, candidate and state notices of a classic input-method
// manager, posted as window messages to the window with the keyboard focus,
// and the queries and requests of that manager are answered here.
#pragma once

#include <cstdint>

// Pages the shown candidate list by whole pages (+1 down, -1 up).
void ImeLayerPageCandidates(int delta);

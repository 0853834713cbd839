// Character appearance composites: the composite data file and the cache
// of composed appearances. Until the composite client exists there is no
// data to load and nothing cached to release.
#pragma once

// Loads the composite data file; a missing or corrupt one is shown in an
// alert and ends the program (false).
bool CompositeInit();
// Releases the current player composite and the composite cache.
inline void CompositeShutdown() {}

// Character appearance composites: the composite data file and the cache
// of composed appearances. Until the composite client exists there is no
// data to load and nothing cached to release.
#pragma once

// Loads the composite data file.
inline void CompositeInit() {}
// Releases the current player composite and the composite cache.
inline void CompositeShutdown() {}

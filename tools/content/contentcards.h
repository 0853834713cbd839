// The neutral art of the card picker and the small pre-game controls: the
// card frame and its glow, the PvE and PvP pictures, the reconnect dialog's
// icons and the download-status icons. Flat colours and outlines; part of
// ContentArtBuild's files.
#pragma once

#include "tools/content/contentart.h"

#include <vector>

// Every file, in file id order.
std::vector<ContentArtFile> ContentCardArtBuild();

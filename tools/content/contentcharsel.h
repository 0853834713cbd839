// The neutral art of character select and the loading screen: the loading
// pictures of the map kinds, the loading banner, the card frame, the region
// backgrounds of the cards, the strip behind the cards and the info panel's
// background. Flat colours and outlines.
#pragma once

#include "tools/content/contentart.h"

#include <vector>

// Every file, in file id order.
std::vector<ContentArtFile> ContentCharSelArtBuild();

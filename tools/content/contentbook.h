// The book viewer's placeholder content: plain paper, fold shading, the
// page corner, the scroll bar and button sheets, the collection's
// background, the page pictures and cipher symbols of the reserved book
// rows, and the cipher book's model (a closed book of boxes that carries
// its closing sequence).
#pragma once

#include "tools/content/contentart.h"

#include <vector>

// The art, pictures and model under their file ids.
std::vector<ContentArtFile> ContentBookBuild();

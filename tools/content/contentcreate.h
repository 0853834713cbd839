// The neutral art of character creation: the step indicator's marks and
// highlight bar, the appearance pickers' panel, cell border and label plate,
// the doll's download icons and the camera help picture. Flat colours and
// outlines; part of ContentArtBuild's files.
#pragma once

#include "tools/content/contentart.h"

#include <vector>

// Every file, in file id order.
std::vector<ContentArtFile> ContentCreateArtBuild();

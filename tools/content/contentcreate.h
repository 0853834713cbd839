// The neutral art of character creation: the step indicator's marks and
// highlight bar, the appearance pickers' panel, cell border and label plate,
// the doll's download icons, the camera help picture, and the chapter,
// profession and sex cards' pictures (numbered fields). Flat colours and
// outlines; part of ContentArtBuild's files.
#pragma once

#include "tools/content/contentart.h"

#include <vector>

// Every file, in file id order.
std::vector<ContentArtFile> ContentCreateArtBuild();

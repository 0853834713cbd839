// The hero and pet commanders' placeholder art: the AI mode buttons (three
// modes, plain and active), the target button's four states and the
// buttons' highlight. Flat colours and outlines.
#pragma once

#include "tools/content/contentart.h"

#include <vector>

// Every file, in file id order.
std::vector<ContentArtFile> ContentCommanderBuild();

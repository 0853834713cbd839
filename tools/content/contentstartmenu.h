// The start menu's placeholder art: the bar's four faces, the popup's
// sliced border and the item icons (four states each) the bar, the popup
// rows and the desktop icons draw. Flat colours, outlines and numbers.
#pragma once

#include "tools/content/contentart.h"

#include <vector>

// Every file, in file id order.
std::vector<ContentArtFile> ContentStartMenuBuild();

// The neutral art (the controls' and the cards') in a content archive of its
// own, for the sandboxes that draw through the real graphics layer.
#pragma once

#include "base/rtl/file.h"

#include <string>

// Writes the art into a new archive at the path and opens it as the default
// archive; null, with the reason, where that fails.
HArchive ContentArtOpenArchive(const std::string& path, std::string* why);
// Closes it again (null does nothing).
void ContentArtCloseArchive(HArchive archive);

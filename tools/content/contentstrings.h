// The English string files: every string id the program names with its
// English text (tools/content/contentenglish.cpp), every other id with the
// placeholder "Text N"; file j holds the ids from j * 1,024 on. The content
// tool writes them (content --strings) and the demos put them in their
// archives, so that coded strings read as words.
#pragma once

#include "tools/content/contentart.h"

#include <cstdint>
#include <string>
#include <vector>

// The string file of the 1,024 ids from `first` on, with `name` in place of
// the text of `nameId` when that id is in the file.
std::vector<uint8_t> ContentStringFile(uint32_t first, uint32_t nameId, const std::u16string& name);
// The English string files under their file ids.
std::vector<ContentArtFile> ContentEnglishStringFiles();

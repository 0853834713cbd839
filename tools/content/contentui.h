// The UI's own start-up files for the test realm: the forms file (UTF-16
// profile text), the mark-up text's icon sheet and the six cursor shapes
// (TGA images), under the file ids the UI loads them by.
#pragma once

#include "tools/content/contentart.h"

#include <string>
#include <vector>

// The forms file's text (before its UTF-16 encoding).
std::u16string ContentUiFormsText();
// Every file, in file id order.
std::vector<ContentArtFile> ContentUiBuild();

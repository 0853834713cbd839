// Checks of file ids that come from outside the program (a server, a file):
// every such id is checked here before it is named (FileIdToName) or opened.
#pragma once

#include <cstdint>

// Whether an id has a file-id name: 1 to FILE_ID_NAME_MAX (file.h).
bool FileIdIsValid(uint32_t fileId);

// Message boxes of the platform layer drawn with the window kit: the text
// and an OK button under the caption. Only the thread of the kit's windows
// shows them; a box asked for on another thread goes to standard error, as
// without a window layer.
#pragma once

#include <cstdint>

void AlertMessageBox(const char* text, const char* caption, unsigned flags);
// Installs the kit's message box and folder browser as the platform
// layer's (ErrSetMessageBoxProc, InSetBrowseForFolderProc); the calling
// thread becomes the thread that shows them.
void AlertInstallPlatformWindows();

// The icon sheet of mark-up text.
#include "engine/controls/ctltextmlicons.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grtexture.h"

namespace {

// Holds one icon sheet in a static that the getter hands out by reference, so a later set changes
// what earlier callers see.
CtlTextMlIconSheet s_mlIconSheet;

} // namespace

void CtlTextMlSetIconSheet(const char16_t* fileName, GrDims cell, GrPos origin, GrDims spacing,
                           FramePoint offset)
{
    if (s_mlIconSheet.texture)
        HandleClose(s_mlIconSheet.texture);
    // The old texture is closed before its handle is overwritten; the layout stays stored even if
    // loading fails.
    s_mlIconSheet = CtlTextMlIconSheet{nullptr, cell, origin, spacing, offset};
    if (!fileName)
        return;
    s_mlIconSheet.texture = GrTextureCreateFromFile(fileName, 0);
    if (!s_mlIconSheet.texture)
        LogMsgW(1, u"Mark-up text: the icon sheet %s cannot be read", fileName);
}

const CtlTextMlIconSheet& CtlTextMlGetIconSheet()
{
    return s_mlIconSheet;
}

// The icon sheet of mark-up text: one texture of equal cells that the
// mark-up text's icons are cut from, set once at UI start and released at
// its end.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

struct CtlTextMlIconSheet
{
    HGrTexture texture; // null while no sheet is set
    GrDims cell;
    GrPos origin;
    GrDims spacing;
    FramePoint offset; // where an icon sits against the text's base line
};

// Loads the sheet from the file (null releases the sheet); a file that
// cannot be read leaves no sheet (logged).
void CtlTextMlSetIconSheet(const char16_t* fileName, GrDims cell, GrPos origin, GrDims spacing,
                           FramePoint offset);
const CtlTextMlIconSheet& CtlTextMlGetIconSheet();

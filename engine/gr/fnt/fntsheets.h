// The font sheets: the 256 x 256 texture sheets that text pages are placed
// on, shared by every font of the process. The first font makes them, each
// font holds a reference, and they go (with their textures) with the last.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtypes.h"

class CIGrRectangleSheet;
class CIGrTexture;

const uint32_t FONT_SHEET_SIZE = 256;

class CIGrFontSheets : public CRefObj
{
  public:
    CIGrFontSheets();
    ~CIGrFontSheets() override;

    // Places a page of `size` (the top-left part of an image of pageSize in
    // `format`) on the first sheet with room, making a new sheet when none
    // has. The texture over the placed rectangle holds one reference for the
    // caller; releasing its last reference gives the rectangle back.
    CIGrTexture* Alloc(GrDims size, GrImageBits pixels, unsigned format, GrDims pageSize,
                       unsigned levels, GrTexRect* rectOut);
    unsigned SheetCount() const { return m_sheets.Count(); }

  private:
    TArray<CIGrRectangleSheet*> m_sheets{64};
};

// The process's sheets with one more reference (made on first use), and
// their release.
CIGrFontSheets* IGrFontSheetsAcquire();
void IGrFontSheetsRelease(CIGrFontSheets* sheets);
// The sheet count of the live sheets object, 0 when there is none.
unsigned IGrFontSheetsGetCount();

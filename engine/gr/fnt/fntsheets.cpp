// The font sheets: text pages packed onto shared 256 x 256 textures.
#include "engine/gr/fnt/fntsheets.h"

#include "engine/gr/grtexint.h"
#include "engine/gr/grtexture.h"

namespace {

// Shares one set of texture sheets between fonts through this pointer. Acquire creates the object
// when there is none and adds a reference, Release drops one, and the destructor closes the sheets
// and clears the pointer so that a later Acquire starts afresh. Alloc tries the sheets in order of
// creation.
CIGrFontSheets* s_sheets;

} // namespace

CIGrFontSheets::CIGrFontSheets() = default;

CIGrFontSheets::~CIGrFontSheets()
{
    for (unsigned i = 0; i < m_sheets.Count(); ++i)
        IGrTextureSheetClose(m_sheets[i]);
    m_sheets.Clear();
    if (s_sheets == this)
        s_sheets = nullptr;
}

CIGrTexture* CIGrFontSheets::Alloc(GrDims size, GrImageBits pixels, unsigned format,
                                   GrDims pageSize, unsigned levels, GrTexRect* rectOut)
{
    for (unsigned i = 0; i < m_sheets.Count(); ++i) {
        if (CIGrTexture* texture =
                IGrTextureSheetAdd(m_sheets[i], size, pixels, format, pageSize, levels, rectOut))
            return texture;
    }
    CIGrRectangleSheet* sheet =
        IGrTextureSheetCreate({FONT_SHEET_SIZE, FONT_SHEET_SIZE}, format, GR_TEXTURE_NO_MIP_LEVELS);
    // The sheet is stored before the page is added, so it stays in the list, and is closed with
    // the others, even if the add returns null.
    m_sheets.Push(sheet);
    return IGrTextureSheetAdd(sheet, size, pixels, format, pageSize, levels, rectOut);
}

CIGrFontSheets* IGrFontSheetsAcquire()
{
    if (!s_sheets)
        s_sheets = new CIGrFontSheets;
    s_sheets->IncRef();
    return s_sheets;
}

void IGrFontSheetsRelease(CIGrFontSheets* sheets)
{
    if (sheets)
        sheets->DecRef();
}

unsigned IGrFontSheetsGetCount()
{
    return s_sheets ? s_sheets->SheetCount() : 0;
}

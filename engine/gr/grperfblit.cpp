// The report of a blit that has no direct converter; kept apart from the
// counters so that only it sees the image library's format names.
#include "base/rtl/rtlstr.h"
#include "engine/gr/grimglink.h"
#include "engine/gr/img/imgfmt.h"

void GrPerfReportSlowBlit(const char*, unsigned, const char* label, unsigned sourceFormat,
                          unsigned destFormat, uint32_t bltFlags)
{
    char source[64];
    char dest[64];
    StrToUtf8(source, ImgFmtGetName(sourceFormat), sizeof(source));
    StrToUtf8(dest, ImgFmtGetName(destFormat), sizeof(dest));
    char text[256];
    StrPrintfA(text, sizeof(text), "%s: No direct blitter for conversion from %s to %s%s%s%s",
               label ? label : "", source, dest, (bltFlags & 0x1) ? " (blending)" : "",
               (bltFlags & 0x4) ? " (preserve rgb)" : "",
               (bltFlags & 0x2) ? " (preserve alpha)" : "");
    IGrPerfReport(text);
}

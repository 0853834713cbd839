// The neutral art in a content archive of its own.
#include "tools/content/contentartarchive.h"

#include "base/os/win32/osansi.h"
#include "base/rtl/handle.h"
#include "tools/arctool/arclib.h"
#include "tools/content/contentart.h"

// The art is written through one handle, which is closed before the path is reopened read-only for
// drawing; ContentArtCloseArchive later undoes the default set here.
HArchive ContentArtOpenArchive(const std::string& path, std::string* why)
{
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(path, true, &error);
    // Both failure paths write through why unchecked, so it must not be null.
    if (!archive) {
        *why = "cannot write the art archive " + path;
        return nullptr;
    }
    for (const ContentArtFile& file : ContentArtBuild())
        ArcLibPut(archive, file.fileId, 0, file.bytes.data(), uint32_t(file.bytes.size()), false);
    ArcLibClose(archive);
    char16_t name[MAX_PATH];
    OsPathFromPosix(name, path.c_str(), MAX_PATH);
    HArchive opened = FileOpenArchive(name, FILE_OPEN_READ, &error, nullptr);
    if (!opened) {
        *why = "cannot open the art archive " + path;
        return nullptr;
    }
    FileSetDefaultArchive(opened);
    return opened;
}

void ContentArtCloseArchive(HArchive archive)
{
    if (!archive)
        return;
    // The default is cleared while the handle is still open, so it does not go on naming a closed
    // archive.
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
}

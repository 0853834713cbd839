/*
 * Keeps the one table of operations through which the downloader reaches the file client and its
 * neighbours. DownloadSetHooks replaces the whole table and DownloadGetHooks fills it on first
 * use, and both put defaults into null entries, so callers need no null tests. The table is handed
 * out by reference, so a held reference sees a later replacement.
 */
#include "game/download/dnhooks.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"

#include <cstring>

namespace {

bool DefaultIsEnabled()
{
    return true;
}

void DefaultArchiveSetOption(uint32_t value)
{
    if (FileHasDefaultArchive())
        FileArchiveSetOption(HArchive(), value != 0);
}

unsigned DefaultSeedFromDisc()
{
    return 1;
}

bool DefaultQuitAsked()
{
    return false;
}

// A whole stream of a file of the default archive as a MEM_ALLOC block.
bool ReadStream(uint32_t fileId, unsigned stream, void** data, uint32_t* bytes)
{
    *data = nullptr;
    *bytes = 0;
    if (!FileHasDefaultArchive())
        return false;
    unsigned error = 0;
    HFile file = FileOpenStream(HArchive(), fileId, stream, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t size = 0;
    const void* contents = FileReadAll(file, &size);
    if (contents && size) {
        *data = MEM_ALLOC(size);
        // The contents are given back with the file below, so the caller gets a block of its own.
        std::memcpy(*data, contents, size);
        *bytes = size;
    }
    FileRelease(file, contents);
    HandleClose(file);
    // An empty stream counts as absent, with null and zero left in the outputs.
    return *bytes != 0;
}

bool DefaultReadProgram(uint32_t fileId, void** image, uint32_t* imageBytes, void** signature,
                        uint32_t* signatureBytes)
{
    // The result is ignored on purpose: a missing signature leaves null and zero, and the image
    // alone decides the answer.
    ReadStream(fileId, 1, signature, signatureBytes);
    return ReadStream(fileId, 0, image, imageBytes);
}

DownloadHooks s_hooks;
bool s_filled;

void Fill(DownloadHooks* h)
{
    if (!h->isEnabled)
        h->isEnabled = DefaultIsEnabled;
    if (!h->archiveSetOption)
        h->archiveSetOption = DefaultArchiveSetOption;
    if (!h->seedFromDisc)
        h->seedFromDisc = DefaultSeedFromDisc;
    if (!h->pump)
        h->pump = FileCliPump;
    if (!h->getProgramFileId)
        h->getProgramFileId = FileCliGetProgramFileId;
    if (!h->getProgress)
        h->getProgress = FileCliGetProgress;
    if (!h->getState)
        h->getState = FileCliGetState;
    if (!h->requestProgram)
        h->requestProgram = FileCliRequestProgram;
    if (!h->request)
        h->request = FileCliRequest;
    if (!h->readProgram)
        h->readProgram = DefaultReadProgram;
    if (!h->quitAsked)
        h->quitAsked = DefaultQuitAsked;
}

} // namespace

void DownloadSetHooks(const DownloadHooks* hooks)
{
    // The table is copied, so the caller's may go away afterwards.
    s_hooks = hooks ? *hooks : DownloadHooks{};
    Fill(&s_hooks);
    s_filled = true;
}

const DownloadHooks& DownloadGetHooks()
{
    if (!s_filled) {
        Fill(&s_hooks);
        s_filled = true;
    }
    return s_hooks;
}

bool DownloadQuitAsked()
{
    static bool s_logged;
    // The hook is asked at every call; only the log line is limited to once.
    if (!DownloadGetHooks().quitAsked())
        return false;
    if (!s_logged) {
        s_logged = true;
        LogMsg(0, "Asked to end: the download window closes");
    }
    return true;
}

// The downloader's content archive: opening with the repair window, the
// reference count that keeps it open, and seeding from the installation
// discs with the seeding window and the disc prompt.
#include "game/download/dnarchive.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osident.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlproduct.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/rtlstr.h"
#include "game/const/consttxtemb.h"
#include "game/download/dnctl.h"
#include "game/download/dndlg.h"
#include "game/download/dnerror.h"
#include "game/download/dnhooks.h"

namespace {

// The first attempt does not wait, so an archive that stays locked costs nine sleeps of 500 ms,
// 4.5 seconds besides the opens themselves, before the message appears.
const unsigned OPEN_ATTEMPTS = 10;
const unsigned OPEN_RETRY_MS = 500;
const unsigned COPY_PROGRESS_MS = 500;
const unsigned PROMPT_PUMP_MS = 10;

const int TEXT_UNABLE_TO_OPEN = 10;
const int TEXT_INSERT_DISC = 25;

HArchive s_archive;
CArcFileObj* s_archiveInterface;
// Counts calls of DownloadArchiveOpen, not successful opens. It can be above zero while s_archive
// is null, when only a reference was asked for or the open failed.
uint32_t s_archiveRefCount;
char16_t s_folder[MAX_PATH];

// The repair window, while the archive's open rebuilds its index.
DownloadWindow* s_repairWindow;

// Called back by FileOpenArchive. The window is made on the first call that still has work left,
// so an open that reports done == total at once shows nothing. The call that reaches the total
// destroys the window and clears the pointer, which lets a later repair start again with a new
// one.
void RepairProgress(unsigned done, unsigned total)
{
    if (!s_repairWindow) {
        if (done == total)
            return;
        s_repairWindow = DownloadWindowCreate();
        DownloadPageRepair(s_repairWindow);
    }
    // The product is taken in 64 bits because done * 4096 overflows 32 bits from 1,048,576 on.
    // With 2,000,000 of 4,000,000 done the bar gets 2048, half of its range. A total of zero
    // counts as finished and avoids the division.
    const uint32_t bar = total ? uint32_t(uint64_t(done) * KIT_BAR_MAX / total) : KIT_BAR_MAX;
    KitSetControlValue(s_repairWindow, DOWNLOAD_ID_REPAIR_BAR, bar);
    s_repairWindow->PaintIfDirty();
    // Keeps the window answering while the open blocks this thread. The result is ignored: closing
    // the window does not stop a repair.
    OsWindowPumpMessages(0);
    if (done == total) {
        DownloadWindowDestroy(s_repairWindow);
        s_repairWindow = nullptr;
    }
}

bool OpenArchive()
{
    char16_t path[MAX_PATH];
    DownloadArchiveGetPath(path, MAX_PATH);
    HArchive archive = nullptr;
    unsigned error = 0;
    // Installation is per user here and nothing is elevated: every user
    // gets the retries and, after them, the message.
    for (unsigned attempt = 0; attempt < OPEN_ATTEMPTS && !archive; ++attempt) {
        if (attempt)
            ExeSleep(OPEN_RETRY_MS);
        archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, RepairProgress);
    }
    // The statics are still untouched here, so after a failure s_archive stays null and a later
    // DownloadArchiveOpen(true) tries the whole open again.
    if (!archive) {
        LogMsg(3, "Unable to open the archive %s (error %u)", OsPosixPathText(path).c_str(), error);
        char text[1024];
        StrPrintfA(text, sizeof(text), ConstTxtEmbGet(TEXT_UNABLE_TO_OPEN), path);
        DownloadShowError(text);
        return false;
    }
    OsSetFileOpenSecurity(path);
    FileSetDefaultArchive(archive);
    s_archive = archive;
    s_archiveInterface = ArchiveMgrFromFileObj(FileGetArchive(archive));
    return true;
}

// ---------------------------------------------------------------------------
// Disc seeding

struct SeedState
{
    DownloadWindow* window;
    // Once set it stays set. The prompt, the copy callback and ArchiveMgrCopyFiles, which gets its
    // address, share it, and the disc loop ends on it.
    bool canceled;
    uint64_t sectionStart; // bytes of the discs before this one
    uint64_t seriesBytes;
    // The weight of the current disc in the percentage; it has to be set before the copy starts.
    uint32_t discBytes;
    uint32_t lastProgressMs;
    bool progressShown;
};

// Rebuilds the page from nothing. AskForDisc relies on the clear to remove the prompt's controls,
// which lie over this page.
void ShowSeedingPage(SeedState* seed)
{
    KitWindowClear(seed->window);
    DownloadPageSeeding(seed->window);
    seed->window->PaintIfDirty();
}

// Asks for disc n; false when the player cancelled or the window is gone.
bool AskForDisc(SeedState* seed, unsigned disc)
{
    DownloadWindow* window = seed->window;
    if (!window->GetWindow())
        return false; // nobody to ask
    DownloadPageDiscPrompt(window, disc);
    // A command or close request left from before the prompt would otherwise answer it at once.
    window->m_command = 0;
    window->m_closeRequested = false;
    bool answer = false;
    for (;;) {
        window->PaintIfDirty();
        if (!OsWindowPumpMessages(0))
            break;
        // Tested before the close request, so when both arrive in one round of messages, OK wins.
        if (window->m_command == DOWNLOAD_ID_DISC_OK) {
            answer = true;
            break;
        }
        if (window->m_closeRequested || DownloadQuitAsked())
            break;
        ExeSleep(PROMPT_PUMP_MS);
    }
    // Done for either answer: the next copy needs the percent bar back. The new bar stands at 0
    // until CopyProgress sets it again.
    ShowSeedingPage(seed);
    return answer;
}

// Returns false to stop the copy. Only the drawing is limited to one update per 500 ms; messages
// and the cancel conditions are looked at on each call, so a close takes effect without waiting
// for the next update.
bool CopyProgress(void* object, uint64_t done, uint64_t total)
{
    SeedState* seed = static_cast<SeedState*>(object);
    const uint32_t now = ExeTimeGetMs();
    // The unsigned difference stays right when the millisecond counter wraps. The flag makes the
    // very first call draw, whatever the clock says.
    if (!seed->progressShown || now - seed->lastProgressMs >= COPY_PROGRESS_MS) {
        seed->progressShown = true;
        seed->lastProgressMs = now;
        float fraction = total ? float(done) / float(total) : 1.0f;
        // The disc's share is added to the discs before it. With a series of 1000 bytes, 600 on
        // earlier discs and a disc of 400 half copied, this gives (0.5 * 400 + 600) / 1000, or 80
        // percent. The divisor is not zero because DownloadReadDiscInfo rejects an empty series.
        float percent = (fraction * float(seed->discBytes) + float(seed->sectionStart)) /
                        float(seed->seriesBytes) * 100.0f;
        // The disc sizes come from separate descriptions and may add up to more than the series
        // size.
        if (percent > 100.0f)
            percent = 100.0f;
        KitSetControlValue(seed->window, DOWNLOAD_ID_SEED_PERCENT, uint32_t(percent));
        seed->window->PaintIfDirty();
    }
    // Without a display there is no window to close: the copy goes on.
    if (seed->window->GetWindow() && !OsWindowPumpMessages(0))
        seed->canceled = true;
    if (seed->window->m_closeRequested || DownloadQuitAsked())
        seed->canceled = true;
    return !seed->canceled;
}

// The first disc carries no number: with the short name "Game", disc 1 is Game.dat and disc 2 is
// Game2.dat. The caller's buffer must hold MAX_PATH characters.
void DiscArchivePath(const char16_t* folder, unsigned disc, char16_t* path)
{
    char16_t name[32];
    if (disc == 1)
        StrPrintf(name, arrsize(name), u"%s.dat", ProductGetShortName());
    else
        StrPrintf(name, arrsize(name), u"%s%u.dat", ProductGetShortName(), disc);
    PathAddFilename(path, folder, name, MAX_PATH);
}

} // namespace

// ---------------------------------------------------------------------------

void DownloadArchiveSetFolder(const char16_t* folder)
{
    // Takes effect at the next open; an archive already open stays where it is.
    if (folder)
        StrCopy(s_folder, folder, MAX_PATH);
    else
        s_folder[0] = 0;
}

void DownloadArchiveGetPath(char16_t* path, unsigned chars)
{
    char16_t folder[MAX_PATH];
    if (s_folder[0])
        StrCopy(folder, s_folder, MAX_PATH);
    else
        PathGetProgramDir(folder, MAX_PATH);
    char16_t name[32];
    StrPrintf(name, arrsize(name), u"%s.dat", ProductGetShortName());
    PathAddFilename(path, folder, name, chars);
}

unsigned DownloadArchiveOpen(bool open)
{
    // Raised before the open and not lowered when it fails, so a call that returned 0 also has to
    // be paired with DownloadArchiveRelease.
    ++s_archiveRefCount;
    if (open && !s_archive)
        return OpenArchive() ? 1 : 0;
    return 1;
}

void DownloadArchiveRelease()
{
    ASSERT_MSG(s_archiveRefCount, "s_archiveRefCount");
    if (--s_archiveRefCount)
        return;
    // The last reference may go without an archive ever having been opened. When there is one, it
    // stops being the default before its handle is closed, so the default never names a closed
    // archive.
    if (s_archive) {
        FileArchiveSetOption(s_archive, true);
        FileSetDefaultArchive(nullptr);
        HandleClose(s_archive);
    }
    s_archive = nullptr;
    s_archiveInterface = nullptr;
}

// Needs an earlier successful open and a reference still held. The pointer must not be used after
// the last release.
CArcFileObj* DownloadArchiveGet()
{
    ASSERT_MSG(s_archiveInterface && s_archiveRefCount, "s_archiveInterface");
    return s_archiveInterface;
}

bool DownloadArchiveIsOpen()
{
    return s_archive != nullptr;
}

void DownloadArchiveSetOption(uint32_t value)
{
    ASSERT_MSG(s_archive, "s_archive");
    FileArchiveSetOption(s_archive, value != 0);
}

bool DownloadReadDiscInfo(const char16_t* discFolder, DownloadDiscInfo* info)
{
    char16_t path[MAX_PATH];
    // The description lies one level above the disc folder: for D:\Data this is
    // D:\Data\..\CDROM.ini.
    PathAddFilename(path, discFolder, u"..\\CDROM.ini", MAX_PATH);
    if (!FileExists(path))
        return false;
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, path)) {
        HandleClose(profile);
        return false;
    }
    info->discBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 0);
    info->seriesBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 1);
    info->disc = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 0);
    info->discCount = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 1);
    info->chapter = ProfileGetUnsigned(profile, u"CDROM", u"Chapter", 0, 0);
    // Closed before the range check so that both returns below leave no handle behind. By then
    // info is already filled, so its contents count only when the result is true.
    HandleClose(profile);
    // A description whose numbers cannot belong to one series is a wrong
    // disc, not a reason to stop.
    if (!info->discBytes || !info->seriesBytes || info->discBytes > info->seriesBytes ||
        !info->discCount || info->discCount > 255 || !info->disc || info->disc > info->discCount) {
        LogMsg(2, "Disc description %s is out of range", OsPosixPathText(path).c_str());
        return false;
    }
    return true;
}

// Takes the discs in ascending order from 1, asking again until the right one is in. The content
// archive must already be open and referenced, because the copy writes into DownloadArchiveGet().
unsigned DownloadSeedFromFolder(const char16_t* discFolder)
{
    if (!discFolder || !discFolder[0])
        return 1;
    SeedState seed = {};
    seed.window = DownloadWindowCreate();
    ShowSeedingPage(&seed);
    bool haveSeries = false;
    uint32_t discCount = 1, chapter = 0;
    for (unsigned disc = 1; !seed.canceled; ++disc) {
        DownloadDiscInfo info = {};
        // Steps 1 and 2: the right description for disc n.
        for (;;) {
            const bool read = DownloadReadDiscInfo(discFolder, &info);
            // The first accepted description fixes chapter, series size and disc count, and later
            // discs must match all three. A disc is also refused once the earlier ones already
            // fill the series. Without a display AskForDisc returns false, so a wrong disc cancels
            // instead of looping for ever.
            const bool right =
                read && info.disc == disc &&
                (!haveSeries || (info.chapter == chapter && info.seriesBytes == seed.seriesBytes &&
                                 info.discCount == discCount)) &&
                (!haveSeries || seed.sectionStart < info.seriesBytes);
            if (right)
                break;
            if (!AskForDisc(&seed, disc)) {
                seed.canceled = true;
                break;
            }
        }
        if (seed.canceled)
            break;
        if (!haveSeries) {
            haveSeries = true;
            seed.seriesBytes = info.seriesBytes;
            discCount = info.discCount;
            chapter = info.chapter;
        }
        seed.discBytes = info.discBytes;

        // Step 3: the disc's archive.
        HArchive discArchive = nullptr;
        for (;;) {
            char16_t path[MAX_PATH];
            DiscArchivePath(discFolder, disc, path);
            unsigned error = 0;
            discArchive = FileOpenArchive(path, FILE_OPEN_SHARED_READ, &error, nullptr);
            if (discArchive)
                break;
            LogMsg(1, "Disc archive %s cannot be opened (error %u)", OsPosixPathText(path).c_str(),
                   error);
            if (!AskForDisc(&seed, disc)) {
                seed.canceled = true;
                break;
            }
        }
        if (seed.canceled)
            break;

        // Step 4: copy its files.
        CArcFileObj* source = ArchiveMgrFromFileObj(FileGetArchive(discArchive));
        TArray<ArchiveFileRec> list;
        ArchiveMgrListFiles(source, &list);
        // A disc with no files is passed over without being an error.
        if (list.Count())
            ArchiveMgrCopyFiles(source, DownloadArchiveGet(), &list, CopyProgress, &seed,
                                &seed.canceled);
        HandleClose(discArchive);

        // Step 5.
        if (disc >= discCount) {
            // The chapter is recorded only after the last disc was copied without a cancel, so an
            // interrupted seeding does not count as installed.
            if (!seed.canceled)
                InWriteChapter(chapter);
            break;
        }
        // For discs of 300, 400 and 300 bytes the starts are 0, 300 and 700.
        seed.sectionStart += info.discBytes;
    }
    DownloadWindowDestroy(seed.window);
    return seed.canceled ? 0 : 1;
}

// If the path comes back empty, DownloadSeedFromFolder reports 1 without showing a window.
unsigned DownloadSeedFromDisc()
{
    char16_t folder[MAX_PATH];
    InGetCdPath(folder, MAX_PATH);
    return DownloadSeedFromFolder(folder);
}

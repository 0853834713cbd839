/*
 * Shows the start-up choice window and runs the loop that brings the program and its files up to
 * date. DownloadUpdateDriver moves through steps: compare the server's program id with this
 * build's, fetch and write a differing program, or else seed and request the manifest files. Each
 * round pumps the file client, updates the one shared dialog and sleeps. The install mode and
 * folder set by the driver are read by DownloadWritePatch. The build's file id has to be set
 * before the driver runs, and after a finished run the dialog stays open until
 * DownloadCloseDialog.
 */
#include "game/download/dnsplash.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/install/ospatch.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"
#include "game/const/constmisc.h"
#include "game/const/consttxtemb.h"
#include "game/download/dnctl.h"
#include "game/download/dndlg.h"
#include "game/download/dnhooks.h"

#include <cstring>

const char* const DOWNLOAD_UPDATE_NOTICE =
    "A newer version of Embervale is available. Install it to get the latest changes; "
    "this copy goes on for now.";

namespace {

const unsigned DRIVER_STEP_MS = 10;
const uint32_t MANIFEST_PRIORITY = 2;

// Embedded texts of the splash.
const int TEXT_INSTALLED_AT = 0;
const int TEXT_WHAT_TO_DO = 1;
const int TEXT_CAFE_SETUP = 2;
const int TEXT_RUN = 3;
const int TEXT_REINSTALL = 4;
const int TEXT_UNINSTALL = 5;
const int TEXT_PATCH = 6;

const uint32_t DNSPLASH_GREY_TEXT = 0xFF464646u;
const uint32_t FOCUS_TEXT = 0xFFE0E0E0u;

bool s_installMode;
// The install dialog edits this buffer directly, and DownloadWritePatch builds its target from it.
char16_t s_installFolder[DOWNLOAD_PATH_CHARS];
DownloadWindow* s_dlg;
// Zero means the build's id is not known; the driver then takes whatever program the server names
// as current.
uint32_t s_buildFileId;
// Limits the log line to one for each driver run, and tells the driver to put the notice on a
// dialog created later.
bool s_noticeShown;

// ---------------------------------------------------------------------------
// Splash.

class CSplash : public DownloadWindow
{
  public:
    void Command(unsigned id) override
    {
        // Link ids 1 to 3 become results 0 to 2; other ids leave the splash waiting.
        if (id >= 1 && id <= 3) {
            m_result = id - 1;
            m_done = true;
        }
    }
    void CloseRequest() override
    {
        m_result = SPLASH_QUIT;
        m_done = true;
    }
};

void BuildSplash(KitWindow* w, const char16_t* installedPath, bool uninstallOption, bool patchMode)
{
    // A UTF-16 unit takes at most three bytes in UTF-8 (a surrogate pair takes four for two
    // units), so 259 characters need at most 777 of the 780 bytes, plus the terminator.
    char path[DOWNLOAD_PATH_CHARS * 3];
    StrToUtf8(path, installedPath ? installedPath : u"", sizeof(path));
    DownloadPageBegin(w);
    // The path box is filled first, so that the path and its icon lie on it.
    KitAddControls(w, {KitCreateText(0, {54, 180, 502, 204}, DNSPLASH_GREY_TEXT, KIT_TEXT_SIZE1,
                                     ConstTxtEmbGet(TEXT_INSTALLED_AT)),
                       KitCreatePanel(0, {54, 204, 466, 228}, 0xFF949088u),
                       KitCreateFrame(0, {54, 204, 466, 228}, 0xFF404040u),
                       KitCreateText(0, {81, 208, 464, 226}, 0xFF000000u, 0, path),
                       KitCreateImage(0, {61, 208, 77, 224}, DownloadPictureFolder())});
    const KitRect question = {54, 240, 502, 264};
    // With the uninstall option there is no link 1 and the question moves down into its place, so
    // the splash offers only reinstall and uninstall. In that case patchMode has no effect.
    if (uninstallOption) {
        KitAddControls(w, {KitCreateText(0, {54, 264, 502, 288}, DNSPLASH_GREY_TEXT, KIT_TEXT_SIZE1,
                                         ConstTxtEmbGet(TEXT_WHAT_TO_DO))});
    } else {
        KitAddControls(
            w, {KitCreateLinkButton(1, {54, 264, 502, 288}, DNSPLASH_GREY_TEXT, FOCUS_TEXT,
                                    KIT_TEXT_SIZE1, 0,
                                    ConstTxtEmbGet(patchMode ? TEXT_PATCH : TEXT_RUN)),
                KitCreateText(0, question, patchMode ? 0xFFCF0000u : DNSPLASH_GREY_TEXT,
                              KIT_TEXT_SIZE1,
                              ConstTxtEmbGet(patchMode ? TEXT_CAFE_SETUP : TEXT_WHAT_TO_DO))});
    }
    KitAddControls(w, {KitCreateLinkButton(2, {54, 288, 502, 312}, DNSPLASH_GREY_TEXT, FOCUS_TEXT,
                                           KIT_TEXT_SIZE1, 0, ConstTxtEmbGet(TEXT_REINSTALL)),
                       KitCreateLinkButton(3, {54, 312, 502, 336}, DNSPLASH_GREY_TEXT, FOCUS_TEXT,
                                           KIT_TEXT_SIZE1, 0, ConstTxtEmbGet(TEXT_UNINSTALL))});
}

// ---------------------------------------------------------------------------
// Update driver.

void CloseDialog()
{
    // Destroying accepts null, so this may be called with no dialog open. Clearing the pointer
    // makes the driver create a new one if it goes on.
    DownloadDialogDestroy(s_dlg);
    s_dlg = nullptr;
}

// Works before a dialog exists: the null dialog is ignored, and the flag makes the driver set the
// notice once it has created one.
void ShowNotice()
{
    if (!s_noticeShown)
        LogMsg(1, "%s", DOWNLOAD_UPDATE_NOTICE);
    s_noticeShown = true;
    DownloadPlainDialogSetNotice(s_dlg, DOWNLOAD_UPDATE_NOTICE);
}

// Whether a patch file can be written beside the program: the temporary
// name, else the first numbered one. A file made by the test is removed.
bool CanWritePatch()
{
    char16_t program[DOWNLOAD_PATH_CHARS];
    PathGetProgramPath(program, DOWNLOAD_PATH_CHARS);
    for (unsigned attempt = 0; attempt < 2; ++attempt) {
        char16_t probe[DOWNLOAD_PATH_CHARS + 8];
        // For a program game.exe the first try is game.exe.tmp and the second game.exe.000; the
        // first format does not use the number.
        StrPrintf(probe, DOWNLOAD_PATH_CHARS + 8, attempt ? u"%s.%03u" : u"%s.tmp", program, 0u);
        // Asked before the open, which may create the file: afterwards a file that was there
        // already could not be told from the probe, and would be deleted.
        const bool existed = FileExists(probe);
        unsigned error = 0;
        HFile file = FileOpen(probe, FILE_OPEN_WRITE, &error);
        if (file) {
            HandleClose(file);
            if (!existed)
                FileDelete(probe, &error);
            return true;
        }
    }
    return false;
}

// The state of a request: asked again after the progress when that reports
// an end (complete or failed).
EFileCliState RequestState(uint32_t sequence)
{
    const DownloadHooks& hooks = DownloadGetHooks();
    EFileCliState state = hooks.getState(sequence);
    if (state < FILECLI_STATE_COMPLETE) {
        FileCliProgress progress;
        const EFileCliState overall = hooks.getProgress(&progress);
        // The overall state only prompts a second question and is never returned, because it
        // speaks for the whole client and not for this request. Without it, an end reported
        // between the two calls would be noticed a round later.
        if (overall == FILECLI_STATE_COMPLETE || overall == FILECLI_STATE_CONNECT_FAILURE)
            state = hooks.getState(sequence);
    }
    return state;
}

EFileCliState ProgramIdState(uint32_t* fileId)
{
    const DownloadHooks& hooks = DownloadGetHooks();
    EFileCliState state = hooks.getProgramFileId(fileId);
    if (state < FILECLI_STATE_COMPLETE) {
        FileCliProgress progress;
        const EFileCliState overall = hooks.getProgress(&progress);
        // As in RequestState, an overall end prompts a second question; here that call can also
        // fill in the file id.
        if (overall == FILECLI_STATE_COMPLETE || overall == FILECLI_STATE_CONNECT_FAILURE)
            state = hooks.getProgramFileId(fileId);
    }
    return state;
}

// Reads a whole operating-system file into a MEM_ALLOC block.
void* ReadWholeFile(const char16_t* path, uint32_t* bytes)
{
    *bytes = 0;
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file)
        return nullptr;
    uint32_t size = 0;
    void* contents = FileReadAll(file, &size);
    void* copy = nullptr;
    // An empty file gives null and zero bytes just as one that can't be opened, so the caller
    // handles both with one test.
    if (contents && size) {
        copy = MEM_ALLOC(size);
        std::memcpy(copy, contents, size);
        *bytes = size;
    }
    FileRelease(file, contents);
    HandleClose(file);
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------

unsigned DownloadSplashRun(const char16_t* installedPath, bool uninstallOption, bool patchMode)
{
    CSplash* splash = MEM_NEW(CSplash);
    BuildSplash(splash, installedPath, uninstallOption, patchMode);
    splash->PaintIfDirty();
    // The answer when the loop ends without a choice, because there is no window or the message
    // loop is over.
    unsigned choice = SPLASH_QUIT;
    while (!splash->m_done) {
        if (!splash->GetWindow() || !OsWindowPumpMessages(1))
            break;
        splash->PaintIfDirty();
    }
    // The result must be read before the splash is deleted.
    if (splash->m_done)
        choice = splash->m_result;
    MEM_DELETE(splash);
    return choice;
}

void DownloadSetBuildFileId(uint32_t fileId)
{
    s_buildFileId = fileId;
}

uint32_t DownloadGetBuildFileId()
{
    return s_buildFileId;
}

void DownloadCloseDialog()
{
    CloseDialog();
}

DownloadWindow* DownloadGetDialog()
{
    return s_dlg;
}

unsigned DownloadWritePatch(uint32_t programFileId, unsigned writerFlag)
{
    const DownloadHooks& hooks = DownloadGetHooks();
    void* image = nullptr;
    void* signature = nullptr;
    uint32_t imageBytes = 0, signatureBytes = 0;
    if (!hooks.readProgram(programFileId, &image, &imageBytes, &signature, &signatureBytes)) {
        LogMsg(2, "Program file %#08x is not in the archive", programFileId);
        // The hook may have delivered a signature even though the image is absent, so both blocks
        // are freed here too.
        MEM_FREE(image);
        MEM_FREE(signature);
        return 0;
    }
    // A missing signature counts as not verified, without calling the check.
    const bool verified =
        signature &&
        OsPatchVerifySignature(image, imageBytes, static_cast<uint8_t*>(signature), signatureBytes);
    unsigned written = 0;
    if (s_installMode) {
        // The installer copies a program image into the install folder. An
        // image whose signature does not verify is never installed: this
        // program's own image is, and its self-update follows at its start.
        char16_t target[DOWNLOAD_PATH_CHARS];
        char16_t name[16];
        // With ".exe" and the terminator, 16 characters leave room for a short name of 11.
        StrPrintf(name, 16, u"%s.exe", ProductGetShortName());
        PathAddFilename(target, s_installFolder, name, DOWNLOAD_PATH_CHARS);
        if (!verified) {
            // The rejected image is freed before its pointer is reused, so the free at the end
            // releases the replacement. The size is overwritten along with it. If the program
            // can't be read, the image is null and the size zero, so nothing is written and the
            // result stays 0.
            MEM_FREE(image);
            char16_t program[DOWNLOAD_PATH_CHARS];
            PathGetProgramPath(program, DOWNLOAD_PATH_CHARS);
            image = ReadWholeFile(program, &imageBytes);
        }
        if (image && imageBytes)
            written = InInstallProgramTo(image, imageBytes, target, writerFlag != 0) ? 1 : 0;
    } else if (verified) {
        char16_t program[DOWNLOAD_PATH_CHARS];
        PathGetProgramPath(program, DOWNLOAD_PATH_CHARS);
        written = OsPatchWrite(image, imageBytes, static_cast<uint8_t*>(signature), signatureBytes,
                               program, writerFlag != 0)
                      ? 1
                      : 0;
    } else {
        LogMsg(1, "The program file %#08x has no signature that verifies; it is not started",
               programFileId);
    }
    MEM_FREE(image);
    MEM_FREE(signature);
    return written;
}

unsigned DownloadUpdateDriver(bool installMode, bool imageMode, bool repairOrUpdate,
                              unsigned writerFlag)
{
    const DownloadHooks& hooks = DownloadGetHooks();
    // Installation is per user: nothing asks for administrator rights.
    s_installMode = installMode;
    // Reset so that each run logs the notice anew and does not show one left from an earlier run.
    s_noticeShown = false;
    // The folder matters to an installation only.
    s_installFolder[0] = 0;
    if (installMode)
        InGetDefaultInstallDir(DOWNLOAD_PATH_CHARS, s_installFolder);

    DriverState driver = DRIVER_CHECK_PROGRAM;
    EFileCliState state = FILECLI_STATE_LOOKUP;
    uint32_t programFileId = 0;
    uint32_t sequence = 0;
    bool requested = false;
    for (;;) {
        // A quit asked while waiting ends the start-up as closing the
        // window does, at any step.
        if (DownloadQuitAsked()) {
            // The dialog is closed on this way out, as on the others that return early, so no
            // window outlives a stopped start-up.
            CloseDialog();
            return 0;
        }
        hooks.pump();
        switch (driver) {
            case DRIVER_CHECK_PROGRAM: {
                // While the answer is pending neither branch below applies, and the next round
                // asks again.
                state = ProgramIdState(&programFileId);
                if (state == FILECLI_STATE_CONNECT_FAILURE) {
                    driver = DRIVER_FAILED;
                } else if (state == FILECLI_STATE_COMPLETE) {
                    // With a build id of 0x20, a server id of 0x20 is current and 0x21 is not.
                    const bool current = !s_buildFileId || programFileId == s_buildFileId;
                    if (!current)
                        LogMsg(1, "Program file %#08x differs from this build's %#08x",
                               programFileId, s_buildFileId);
                    // An installation goes on to fetch even a current program, since it has yet to
                    // be copied into the install folder.
                    if (!installMode && current) {
                        driver = DRIVER_SEED;
                    } else if (!installMode && !CanWritePatch()) {
                        // Without a writable program folder nothing can be
                        // replaced: tell the player and go on.
                        LogMsg(1, "The program's folder is not writable");
                        ShowNotice();
                        driver = DRIVER_SEED;
                    } else {
                        driver = DRIVER_FETCH_PROGRAM;
                        // Cleared on entering a step that makes a request, so the step sends its
                        // own and does not read the state of an earlier sequence.
                        requested = false;
                    }
                }
                break;
            }
            case DRIVER_FETCH_PROGRAM:
                // The step is visited every round while it waits; the flag keeps it to a single
                // request.
                if (!requested) {
                    sequence = hooks.requestProgram();
                    requested = true;
                }
                state = RequestState(sequence);
                if (state == FILECLI_STATE_CONNECT_FAILURE)
                    driver = DRIVER_FAILED;
                else if (state == FILECLI_STATE_COMPLETE)
                    driver = DRIVER_WRITE_PROGRAM;
                break;
            case DRIVER_SEED:
                if (installMode || repairOrUpdate) {
                    // The dialog makes way before the seeding. If the seeding is not cancelled, a
                    // new dialog is created further down in this same round.
                    CloseDialog();
                    // Zero means cancelled; the dialog is already closed, so the start-up can
                    // simply stop.
                    if (!hooks.seedFromDisc())
                        return 0;
                }
                driver = DRIVER_FETCH_MANIFEST;
                requested = false;
                break;
            case DRIVER_FETCH_MANIFEST:
                if (!requested) {
                    unsigned count = 0;
                    const uint32_t* ids = ConstManifestGet(0, &count);
                    // The priority and the flag share one word. In image mode the flag is added to
                    // the same manifest request.
                    sequence = hooks.request(
                        ids, count, MANIFEST_PRIORITY | (imageMode ? FILECLI_FLAG_ALL_FILES : 0));
                    requested = true;
                }
                state = RequestState(sequence);
                if (state == FILECLI_STATE_CONNECT_FAILURE)
                    driver = DRIVER_FAILED;
                else if (state == FILECLI_STATE_COMPLETE)
                    driver = DRIVER_DONE;
                break;
            // The write, failed and done steps have nothing to ask. After a failure the rounds go
            // on just to keep the error page alive, until Update reports that it was closed.
            default:
                break;
        }

        if (!s_dlg) {
            s_dlg = installMode ? DownloadInstallDialogCreate(s_installFolder)
                                : DownloadPlainDialogCreate();
            if (s_noticeShown)
                DownloadPlainDialogSetNotice(s_dlg, DOWNLOAD_UPDATE_NOTICE);
        }
        // A state not known yet counts as the look-up; a step done before
        // the last one counts as connected (the window's bar is full only
        // when the whole download is).
        EFileCliState shown = state == FILECLI_STATE_NONE ? FILECLI_STATE_LOOKUP : state;
        if (shown == FILECLI_STATE_COMPLETE && driver != DRIVER_DONE)
            shown = FILECLI_STATE_CONNECTED;
        // Zeroed because the call's result is not looked at: if the hook fills nothing in, the
        // dialog gets zeros and not stray values.
        FileCliProgress progress = {};
        hooks.getProgress(&progress);
        if (!s_dlg->Update(shown, progress)) {
            CloseDialog();
            return 0;
        }

        // The fetched program waits until the dialog is ready. In an installation the player may
        // still be choosing the folder, and writing earlier would use a path that has not passed
        // the check. Until then each round comes back here with the step unchanged.
        if (driver == DRIVER_WRITE_PROGRAM && s_dlg->IsReady()) {
            if (DownloadWritePatch(programFileId, writerFlag)) {
                // The new program runs next.
                CloseDialog();
                return 0;
            }
            if (installMode) {
                // The loop does not return yet: the error page stays up until the player closes it
                // and Update returns false.
                DownloadInstallDialogFail(s_dlg);
                driver = DRIVER_FAILED;
            } else {
                // Outside an installation a failed write is no reason to stop: the player gets the
                // notice and the running program goes on to its files.
                ShowNotice();
                driver = DRIVER_SEED;
            }
        }
        if (driver == DRIVER_DONE) {
            // Forces one last paint, so the finished state is on screen while the caller goes on.
            // The dialog is left open on purpose.
            s_dlg->m_redraw = true;
            s_dlg->PaintIfDirty();
            // Only a finished normal run gives 1. Zero covers a closed window, a quit, cancelled
            // seeding, a program just written and also a completed image run, so it does not by
            // itself mean failure.
            return imageMode ? 0 : 1;
        }
        ExeSleep(DRIVER_STEP_MS);
    }
}

// Screenshots: the two steps of a shot (prepare, then take after the next
// rendered frame), the free file name in the "Screens" folder and the
// picture's file, written whole under a temporary name and then renamed.
#include "game/ui/uishot.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/param/param.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

const char16_t* const UISHOT_FOLDER = u"Screens";
// Both extensions match, so a "zv007.bmp" takes the number 7 just as a "zv007.jpg" does.
const char16_t* const UISHOT_PATTERN = u"zv???.???";
const char16_t* const UISHOT_TEMP_SUFFIX = u".part";
const unsigned UISHOT_DEVICE_MODES = 2;
const unsigned UISHOT_DETAIL = 3;
const unsigned UISHOT_AV_PREF_SHADOWS = 0;
const mode_t UISHOT_FOLDER_MODE = 0700;
const mode_t UISHOT_FILE_MODE = 0600;

// The prepared shot and the settings it raised.
struct UishotState
{
    // Set as the last step of UiScreenshotBegin and cleared as the last step of UiScreenshotTake.
    // While it is set, the fields below hold the player's own settings, so a second begin must be
    // refused or it would save the raised values over them.
    bool waitComplete = false;
    bool interfaceHidden = false;
    unsigned reflections = 0;
    unsigned terrainQuality = 0;
    uint32_t shadows = 0;
    uint32_t textureLod[UISHOT_DEVICE_MODES] = {};
};
UishotState s_shot;
// Raised while a window shows secrets: the screenshot key does nothing.
unsigned s_uishotBlocked = 0;

// Writes the bytes to the path through a temporary file in the same
// folder, renamed once complete; nothing is left behind on failure.
bool UishotWriteFile(const char16_t* path, const TArray<uint8_t>& bytes)
{
    char16_t temp[MAX_PATH];
    StrPrintf(temp, MAX_PATH, u"%s%s", path, UISHOT_TEMP_SUFFIX);
    // O_EXCL makes the call fail when the temporary name already exists. The early return below
    // then leaves that file alone, because this call did not create it.
    const int fd = OsOpenFile(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, UISHOT_FILE_MODE);
    if (fd < 0) {
        LOG_AT(2, "Screenshot: cannot create %s (errno %d)", OsPosixPathText(temp).c_str(), errno);
        return false;
    }
    const uint8_t* p = bytes.Ptr();
    size_t left = bytes.Count();
    bool ok = true;
    while (ok && left) {
        const ssize_t n = ::write(fd, p, left);
        // A write interrupted by a signal is tried again. Any other error, or a write of 0 bytes,
        // ends the loop as a failure; a short write only advances p and goes round again.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= size_t(n);
        }
    }
    // The data is flushed before the rename, so the final name does not appear ahead of the bytes
    // it stands for.
    ok = ok && ::fsync(fd) == 0;
    // The close stands first in the expression so that the descriptor is released even when an
    // earlier step failed; a failing close also fails the shot.
    ok = (::close(fd) == 0) && ok;
    // The name was free when chosen; a file that appeared since is kept.
    ok = ok && OsMoveFile(temp, path);
    if (!ok) {
        LOG_AT(2, "Screenshot: writing %s failed (errno %d)", OsPosixPathText(path).c_str(), errno);
        OsDeleteFile(temp);
    }
    return ok;
}

// The path with its extension replaced by ".bmp".
void UishotBitmapPath(char16_t* path, unsigned chars)
{
    // Works in place on the caller's buffer of the given size, counted in char16_t units.
    char16_t* ext = PathFindExt(path);
    const unsigned used = unsigned(ext - path);
    // Five units are the four characters of ".bmp" and the terminator. With the extension at
    // offset 30 the buffer needs at least 35 units; with less the path stays as it was.
    if (used + 5 <= chars)
        StrCopy(ext, u".bmp", chars - used);
}

// A null path stands for every kind of failure and gives the one fixed notice.
void UishotReport(const char16_t* path)
{
    if (!path) {
        CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE, TextEncodeId(UI_SHOT_TEXT_FAILED));
        return;
    }
    // The player knows the path in its POSIX form.
    char16_t shown[MAX_PATH];
    // The slashes are turned in a copy, since the caller's path is const and keeps its own form.
    StrCopy(shown, path, MAX_PATH);
    std::replace(shown, shown + StrLen(shown), u'\\', u'/');
    CommCliShowCodedText(
        CHAT_COMM_TYPE_NOTICE,
        TextEncode(UI_SHOT_TEXT_WRITTEN, TEXT_PARAM_LITERAL_1, shown, TEXT_PARAM_END));
}

// The number in a file name "zvNNN.ext", or 0 when it is none.
unsigned UishotNumberOf(const char16_t* path)
{
    const char16_t* name = PathFindFilename(path);
    const char16_t* ext = PathFindExt(name);
    // The three characters before the dot must exist, as the loop steps back over them.
    if (!ext || ext - name < 3)
        return 0;
    // For "zv042.jpg" the value runs 0, 4, 42. The "zv" is not checked here because the search
    // pattern has already asked for it. "zv000.jpg" also yields 0, which the caller skips.
    unsigned number = 0;
    for (const char16_t* p = ext - 3; p < ext; ++p) {
        if (*p < u'0' || *p > u'9')
            return 0;
        number = number * 10 + unsigned(*p - u'0');
    }
    return number;
}

} // namespace

unsigned UiScreenshotPickNumber(const bool used[UI_SHOT_NUMBERS + 1], unsigned largest)
{
    // Gaps are left alone until the top number is taken: files 1, 2 and 7 give 8. With 999 present
    // the scan below starts at 1, so 1, 2 and 999 give 3.
    if (largest + 1 <= UI_SHOT_NUMBERS)
        return largest + 1;
    for (unsigned n = 1; n <= UI_SHOT_NUMBERS; ++n)
        if (!used[n])
            return n;
    return 0;
}

bool UiScreenshotMakePath(unsigned chars, char16_t* path)
{
    char16_t userData[MAX_PATH];
    char16_t folder[MAX_PATH];
    InGetUserDataPath(userData, MAX_PATH);
    if (!userData[0])
        return false;
    PathAddFilename(folder, userData, UISHOT_FOLDER, MAX_PATH);
    // Asked before the folder is created, because afterwards an old folder and a new one look
    // alike. Only a folder made by this call gets the private mode; an existing one keeps the
    // permissions it has.
    const bool existed = OsGetFileAttributes(folder) != OS_INVALID_FILE_ATTRIBUTES;
    if (PathCreateDirectory(folder, PATH_CREATE_ALL) != PATH_CREATE_OK)
        return false;
    if (!existed) {
        // The player's pictures are the player's own.
        char posix[OS_POSIX_PATH_BYTES];
        // A failure here is only logged, and the shot is still written.
        if (!OsPathToPosix(posix, folder, sizeof(posix)) || ::chmod(posix, UISHOT_FOLDER_MODE))
            LOG_AT(2, "Screenshot: cannot make %s private", OsPosixPathText(folder).c_str());
    }
    char16_t pattern[MAX_PATH];
    PathAddFilename(pattern, folder, UISHOT_PATTERN, MAX_PATH);
    TArray<PathFindEntry> found;
    PathFindFiles(&found, pattern, PATH_FIND_FILE);
    bool used[UI_SHOT_NUMBERS + 1] = {};
    unsigned largest = 0;
    for (unsigned i = 0; i < found.Count(); ++i) {
        const unsigned number = UishotNumberOf(found[i].path);
        // Keeps the index within used[], which has 1000 entries for 0 to 999, and drops names that
        // gave no number.
        if (number >= 1 && number <= UI_SHOT_NUMBERS) {
            used[number] = true;
            largest = std::max(largest, number);
        }
    }
    const unsigned number = UiScreenshotPickNumber(used, largest);
    if (!number)
        return false;
    char16_t name[16];
    // Number 42 becomes "zv042.jpg", nine characters and a terminator. The name starts out as a
    // JPEG in every case; UiScreenshotWritePixels changes the extension when it writes a bitmap.
    StrPrintf(name, 16, u"zv%03u.jpg", number);
    PathAddFilename(path, folder, name, chars);
    return true;
}

bool UiScreenshotWritePixels(const uint32_t* pixels, unsigned width, unsigned height, bool bitmap,
                             unsigned chars, char16_t* path)
{
    ASSERT(pixels && path);
    if (!width || !height)
        return false;
    const ImgDims dims = {width, height};
    TArray<uint8_t> bytes;
    if (!bitmap) {
        const uint8_t* level = reinterpret_cast<const uint8_t*>(pixels);
        // Only a failed encoding falls through to the bitmap. Once the JPEG is encoded, the result
        // of writing the file is final.
        if (ImgJpegWrite(&level, nullptr, GR_FORMAT_XRGB8888, dims, 1, &bytes))
            return UishotWriteFile(path, bytes);
        LOG_AT(2, "Screenshot: JPEG encoding failed; written as a bitmap");
        // The bitmap encoder fills the same array, so whatever the JPEG encoder left must go
        // first.
        bytes.Clear();
    }
    // The caller sees the new extension through its own buffer, and UiScreenshotTake reports that
    // path to the player.
    UishotBitmapPath(path, chars);
    GrImageBits rgb = GrImageAlloc(GR_FORMAT_RGB888, GrDims{width, height}, 1, nullptr);
    if (!rgb)
        return false;
    void* source[1] = {const_cast<uint32_t*>(pixels)};
    // The bitmap is written with 24 bits a pixel, so the 32-bit source is converted into the
    // temporary image first.
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, source, nullptr, GR_FORMAT_ARGB8888,
               GrDims{width, height}, 1, 0);
    const uint8_t* level = static_cast<const uint8_t*>(rgb[0]);
    const bool encoded = ImgBmpWrite(&level, nullptr, GR_FORMAT_RGB888, dims, 1, false, &bytes);
    // Freed before the result is looked at, so both outcomes of the encoding release the image.
    // The file is not touched when the encoding failed.
    GrImageFree(rgb);
    return encoded && UishotWriteFile(path, bytes);
}

bool UiScreenshotWrite(unsigned chars, char16_t* path)
{
    HGrDevice device = FrameGetDevice();
    const uint32_t width = GrDeviceGetMetric(device, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(device, GR_METRIC_HEIGHT);
    if (!width || !height)
        return false;
    // The cast comes before the product, so the multiplication is done in size_t.
    std::vector<uint32_t> pixels(size_t(width) * height);
    GrDeviceReadBack(device, GR_FORMAT_ARGB8888, GrDims{width, height}, pixels.data());
    return UiScreenshotWritePixels(pixels.data(), width, height, ParamGetFlag(PARAM_FLAG_BMP) != 0,
                                   chars, path);
}

void UiScreenshotBegin(bool showInterface)
{
    if (s_shot.waitComplete || s_uishotBlocked)
        return;
    s_shot.interfaceHidden = !showInterface;
    if (s_shot.interfaceHidden) {
        FrameSetSuspended(0);
        AvSuspend();
    }
    FrameShowCursor(0);
    ModelSetNoCull(1);
    HGrDevice device = FrameGetDevice();
    // The current values must be read before the first set call below, since UiScreenshotTake puts
    // back exactly what is stored here.
    s_shot.reflections = MapGetPref(MAP_PREF_REFLECTIONS);
    s_shot.terrainQuality = MapGetPref(MAP_PREF_TEXTURE_QUALITY);
    s_shot.shadows = AvGetPref(UISHOT_AV_PREF_SHADOWS);
    for (unsigned mode = 0; mode < UISHOT_DEVICE_MODES; ++mode)
        s_shot.textureLod[mode] = GrDeviceGetModeMetric(device, mode, GR_METRIC_TEXTURE_LOD);
    MapSetPref(MAP_PREF_TEXTURE_QUALITY, UISHOT_DETAIL);
    MapSetPref(MAP_PREF_REFLECTIONS, UISHOT_DETAIL);
    // A shadow setting already above the shot's level is kept: 1 is raised to 3, while 4 stays 4.
    AvSetPref(UISHOT_AV_PREF_SHADOWS, std::max<uint32_t>(s_shot.shadows, UISHOT_DETAIL));
    for (unsigned mode = 0; mode < UISHOT_DEVICE_MODES; ++mode)
        GrDeviceSetModeMetric(device, mode, GR_METRIC_TEXTURE_LOD, 0);
    // Called after both map preferences are set, here and again when they are restored.
    MapApplyTerrainPrefs();
    s_shot.waitComplete = true;
}

bool UiScreenshotIsPending()
{
    return s_shot.waitComplete;
}

void UiScreenshotTake()
{
    ASSERT_MSG(s_shot.waitComplete, "s_waitComplete");
    char16_t path[MAX_PATH];
    // A folder that cannot be made, no free number and a failed write are
    // all reported as no shot written.
    if (UiScreenshotMakePath(MAX_PATH, path) && UiScreenshotWrite(MAX_PATH, path))
        UishotReport(path);
    else
        UishotReport(nullptr);
    // From here on the steps of UiScreenshotBegin are undone, whether or not the shot was written.
    // This has to follow the read-back, which needs the frame drawn with the raised settings.
    if (s_shot.interfaceHidden) {
        FrameSetSuspended(1);
        AvResume();
    }
    FrameShowCursor(1);
    ModelSetNoCull(-1);
    HGrDevice device = FrameGetDevice();
    MapSetPref(MAP_PREF_TEXTURE_QUALITY, s_shot.terrainQuality);
    MapSetPref(MAP_PREF_REFLECTIONS, s_shot.reflections);
    AvSetPref(UISHOT_AV_PREF_SHADOWS, s_shot.shadows);
    for (unsigned mode = 0; mode < UISHOT_DEVICE_MODES; ++mode)
        GrDeviceSetModeMetric(device, mode, GR_METRIC_TEXTURE_LOD, s_shot.textureLod[mode]);
    MapApplyTerrainPrefs();
    s_shot.interfaceHidden = false;
    s_shot.waitComplete = false;
}

void UiScreenshotBlock(bool block)
{
    // A counter rather than a flag, so that two windows can hold the block at once and the first
    // to close does not lift it. An unmatched release at 0 is ignored, as the unsigned count would
    // otherwise wrap.
    if (block)
        ++s_uishotBlocked;
    else if (s_uishotBlocked)
        --s_uishotBlocked;
}

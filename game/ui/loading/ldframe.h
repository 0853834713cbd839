// The loading screen: covers the window while the client travels to a map,
// with a picture of the destination (a snapshot of the loaded map or the
// map's art), the map's name, the download progress and the game server's
// address once it is known. One at a time, child CONTROL_LOAD of "Game",
// created by its name UI_SCREEN_LOAD; message 70 fades it out.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The create parameter: three words.
struct LdFrameCreateRec
{
    uint32_t mapId;
    uint32_t pictureFlag; // non-zero: try a snapshot of the loaded map
    uint32_t trackFlag;   // non-zero: hold the archive's writes while tracking
};

// Children.
enum : uint32_t
{
    LD_CHILD_BANNER_IMAGE = 0,
    LD_CHILD_SERVER_IP = 1,
    LD_CHILD_PROGRESS = 2,
    LD_CHILD_MISSION = 3,
    LD_CHILD_STATUS = 4,
    LD_CHILD_COUNT = 5,
    LD_CHILD_PICTURE = 6,
    LD_CHILD_BANNER = 8,
};

const uint32_t LD_MSG_FINISH = 70;

// The map that always shows its art.
const uint32_t LD_MAP_ART_ONLY = 855;
// Art of the maps without an art kind of their own.
const uint32_t LD_ART_DEFAULT = 134761;
const unsigned LD_ART_KINDS = 27; // 0 the default, 1..26
// The banner image.
const uint32_t LD_ART_BANNER = 205453;

// Texts of the progress lines.
const uint32_t LD_TEXT_CONNECTING = 680;
const uint32_t LD_TEXT_KILOBYTES = 681;
const uint32_t LD_TEXT_MEGABYTES = 682;
const uint32_t LD_TEXT_DECOMPRESSING = 683;
const uint32_t LD_TEXT_FAILED = 685;
const uint32_t LD_TEXT_FILES = 686;
// Progress updates are at least this far apart.
const uint32_t LD_PROGRESS_INTERVAL_MS = 100;
// From this many bytes on, the received amount shows in megabytes.
const uint32_t LD_PROGRESS_MEGABYTE = 1024000;

// The art pictures by art kind (word 2 of the map's client data); 0 is the
// default.
inline constexpr uint32_t LD_ART_FILES[LD_ART_KINDS] = {
    LD_ART_DEFAULT, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
    164516,         164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
    283975,         283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352,
};
// The art picture of a map's art kind; kinds outside 1..26 take the default.
uint32_t LdFrameArtFile(uint32_t artKind);

// One progress line: a text id and its number parameters.
struct LdProgressText
{
    uint32_t textId;
    unsigned count;
    uint32_t numbers[3];
};
// The status line for a tracker state (0 connecting, 2 downloading, 3 to 5)
// with the bytes received and the rate in bytes a second.
LdProgressText LdFrameStatusText(unsigned state, uint32_t received, uint32_t rate);
// The count line: empty when the remaining count is -1.
LdProgressText LdFrameCountText(int remaining);
// Whether the progress lines are rebuilt now: the change key moved and the
// last update is more than 99 ms ago.
bool LdFrameProgressDue(uint32_t now, uint32_t lastTime, uint32_t key, uint32_t lastKey);

// The size of the snapshot texture for a back buffer: each side rounded up
// to a power of two, at most 1024.
void LdFrameSnapshotSize(uint32_t width, uint32_t height, uint32_t* texWidth,
                         uint32_t* texHeight);

int32_t LdFrameProc(const FrameMsgHdr* hdr, void* msg, void* out);

// What the screen shows, for its tests and tools.
struct LdFrameInfo
{
    bool exists;
    bool snapshot;   // the picture is a snapshot of the map
    bool hasPicture; // a picture material is shown
    uint32_t artFile; // the art shown (0: none or a snapshot)
    uint32_t pictureWidth, pictureHeight; // natural size
    unsigned progressUpdates;
};
LdFrameInfo LdFrameGetInfo();

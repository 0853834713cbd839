// dollshot: the character doll in front of a cleared view, a player
// composite wearing the two placeholder item models, turned by a scripted
// left drag. dollshot prints the doll's state and compares it with a golden
// trace; dollshotgl draws it through the real graphics layer and writes the
// screenshot of the last step.
#include "base/os/win32/osansi.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "game/composite/compositedata.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "tools/arctool/arclib.h"
#include "tools/ctlsandbox/sandbox.h"
#include "tools/dollshot/dolldress.h"
#include "tools/modeltool/modelpregame.h"
#include "tools/ctlsandbox/sandboxrec.h"

#include <cstdio>
#include <string>

namespace {

const unsigned DOLLSHOT_STEPS = 120;
const char* const DOLLSHOT_ARCHIVE = "dollshot.arc";
// Where the doll stands on the screen (frame units, y upward).
const float DOLLSHOT_X = 312, DOLLSHOT_Y = 84, DOLLSHOT_W = 400, DOLLSHOT_H = 600;
// The drag: pressed at this step, moved by this much a step, released at
// the last.
const unsigned DOLLSHOT_DRAG_FIRST = 20, DOLLSHOT_DRAG_LAST = 60;
const float DOLLSHOT_DRAG_STEP = 12;

uint32_t s_doll = 0;
HArchive s_archive = nullptr;

bool OpenContent()
{
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(DOLLSHOT_ARCHIVE, true, &error);
    if (!archive)
        return false;
    for (const MwContentFile& file : MwMakePregameContent())
        ArcLibPut(archive, file.fileId, 0, file.bytes.data(), uint32_t(file.bytes.size()), false);
    ArcLibClose(archive);
    char16_t name[MAX_PATH];
    OsPathFromPosix(name, DOLLSHOT_ARCHIVE, MAX_PATH);
    s_archive = FileOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!s_archive)
        return false;
    FileSetDefaultArchive(s_archive);
    return true;
}

void OnStart(const EventHdr*, const void*)
{
    Sandbox::OpenRecordingDevice();
    Sandbox::StartFrames();
    if (!s_archive)
        return;
    s_doll = DollshotCreateDressed(0, FramePoint{DOLLSHOT_X, DOLLSHOT_Y},
                                   FramePoint{DOLLSHOT_W, DOLLSHOT_H});
}

void Script(EventQueue* queue, unsigned step)
{
    const float x = DOLLSHOT_X + DOLLSHOT_W / 2, y = DOLLSHOT_Y + DOLLSHOT_H / 2;
    if (step == 0) {
        const uint32_t size[2] = {uint32_t(Sandbox::SCREEN_W), uint32_t(Sandbox::SCREEN_H)};
        EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
    } else if (step == DOLLSHOT_DRAG_FIRST) {
        Sandbox::Mouse(queue, EVENT_MOUSE_MOVE, 0, x, y, 0);
        Sandbox::Mouse(queue, EVENT_MOUSE_DOWN, 0, x, y, 1);
    } else if (step > DOLLSHOT_DRAG_FIRST && step < DOLLSHOT_DRAG_LAST) {
        Sandbox::Mouse(queue, EVENT_MOUSE_MOVE_REL, 0, DOLLSHOT_DRAG_STEP, 0, 1);
    } else if (step == DOLLSHOT_DRAG_LAST) {
        Sandbox::Mouse(queue, EVENT_MOUSE_UP, 0, x, y, 0);
    }
}

std::string Trace()
{
    GmDollState state;
    if (!s_doll || !GmDollGetState(s_doll, &state))
        return "no doll\n";
    char line[160];
    std::snprintf(line, sizeof(line),
                  "model %s, ready %d, composite %d, view %u, yaw %.3f, zoom %.2f, fov %.3f\n",
                  state.hasModel ? "yes" : "no", int(state.modelReady), int(state.hasComposite),
                  state.viewKind, state.yaw, state.zoom, state.fov);
    std::string out = line;
    Sandbox::Tree(&out, s_doll, 1);
    return out;
}

void CloseContent()
{
    CompositeDataClear();
    if (!s_archive)
        return;
    FileSetDefaultArchive(nullptr);
    HandleClose(s_archive);
    s_archive = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const Sandbox::Program program{"dollshot", OnStart, Script, DOLLSHOT_STEPS,
                                   Trace,      nullptr, nullptr};
    if (!OpenContent()) {
        std::fprintf(stderr, "dollshot: cannot make %s\n", DOLLSHOT_ARCHIVE);
        return 2;
    }
    const int code = Sandbox::Main(argc, argv, program);
    Sandbox::CloseRecordingDevice();
    CloseContent();
    return code;
}

// pregameshot: the pre-game scene over the placeholder models, with one
// character of the account on its base wearing two items, the camera on
// character select. pregameshot prints the scene's state and compares it
// with a golden trace; pregameshotgl draws it through the real graphics
// layer and writes the screenshot of the last step.
#include "base/os/win32/osansi.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "game/composite/compositedata.h"
#include "game/download/dnapi.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uicharview.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uipregame.h"
#include "tools/arctool/arclib.h"
#include "tools/ctlsandbox/sandbox.h"
#include "tools/content/contentcomposite.h"
#include "tools/modeltool/modelpregame.h"
#include "tools/ctlsandbox/sandboxrec.h"

#include <cstdio>
#include <string>

namespace {

const unsigned PREGAMESHOT_STEPS = 150;
const char* const PREGAMESHOT_ARCHIVE = "pregameshot.arc";

uint32_t s_scene = 0;
HArchive s_archive = nullptr;
CUiCharModel* s_model = nullptr;

// The placeholder models in an archive in the working folder, made the
// default archive.
bool OpenContent()
{
    if (s_archive)
        return true;
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(PREGAMESHOT_ARCHIVE, true, &error);
    if (!archive)
        return false;
    for (const MwContentFile& file : MwMakePregameContent())
        ArcLibPut(archive, file.fileId, 0, file.bytes.data(), uint32_t(file.bytes.size()), false);
    ArcLibClose(archive);
    char16_t name[MAX_PATH];
    OsPathFromPosix(name, PREGAMESHOT_ARCHIVE, MAX_PATH);
    s_archive = FileOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!s_archive)
        return false;
    FileSetDefaultArchive(s_archive);
    return true;
}

void OnStart(const EventHdr*, const void*)
{
    // The recording run draws on the recording back end.
    Sandbox::OpenRecordingDevice();
    Sandbox::StartFrames();
    if (!s_archive)
        return;
    // Items 7 and 8 are the two placeholder item models.
    const std::string composites = ContentCompositeWrite(
        ContentCompositeItems({{7, MW_PREGAME_ITEM_FILES[0]}, {8, MW_PREGAME_ITEM_FILES[1]}}));
    CompositeDataParse(composites.data(), composites.size());
    // The tool speaks for the select page itself: the scene gets the page's
    // stand-in.
    UiScreenRegister(UI_PREGAME_PAGE_SELECT, nullptr);
    s_scene = FrameCreate(0, FRAME_STYLE_FILL_PARENT, CONTROL_PREGAME, UiPregameProc, nullptr,
                          u"UiPregame");
    // The select page hands over one character wearing items 7 and 8 and
    // shows it.
    GcCharacter character = {};
    const char16_t name[] = u"Placeholder";
    for (unsigned i = 0; name[i]; ++i)
        character.name[i] = name[i];
    ByteStoreLe16(character.summary, 6);
    ByteStoreLe32(character.summary + 28, 1);
    character.summary[32] = 2;
    ByteStoreLe16(character.summary + 37, 7);
    ByteStoreLe16(character.summary + 42, 8);
    character.summaryBytes = 47;
    s_model = CUiCharModel::Create();
    s_model->SetAppearance(0);
    const uint32_t select = FrameGetChild(s_scene, UI_PREGAME_CHILD_SELECT);
    UiPregameSlotRec rec = {&character, s_model};
    FrameNotifyParent(select, UI_SELECT_NOTIFY_ADD_SLOT, 0, uintptr_t(&rec));
    FrameNotifyParent(select, UI_SELECT_NOTIFY_SELECT_NAME, 0, uintptr_t(name));
    s_model->Release(); // the scene keeps its own
}

// The first step tells the frames the screen's size.
void Script(EventQueue* queue, unsigned step)
{
    if (step)
        return;
    const uint32_t size[2] = {uint32_t(Sandbox::SCREEN_W), uint32_t(Sandbox::SCREEN_H)};
    EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
}

std::string Trace()
{
    std::string out;
    if (!s_scene)
        return "no scene\n";
    uint32_t page = 0;
    FrameSendMessage(s_scene, UI_PREGAME_MSG_GET_STATE, nullptr, &page);
    char line[96];
    std::snprintf(line, sizeof(line), "page %u\n", page);
    out += line;
    FramePoint pos{0, 0}, size{0, 0};
    FrameGetGeometry(s_scene, &pos, &size, nullptr, nullptr);
    std::snprintf(line, sizeof(line), "scene at %g,%g size %gx%g\n", pos.x, pos.y, size.x, size.y);
    out += line;
    Sandbox::Tree(&out, s_scene, 1);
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
    const Sandbox::Program program{"pregameshot", OnStart, Script, PREGAMESHOT_STEPS,
                                   Trace,         nullptr, nullptr};
    // The default archive is set outside every event context.
    if (!OpenContent()) {
        std::fprintf(stderr, "pregameshot: cannot make %s\n", PREGAMESHOT_ARCHIVE);
        return 2;
    }
    const int code = Sandbox::Main(argc, argv, program);
    // The scene asked the downloader for its music.
    DownloadEnable(false);
    Sandbox::CloseRecordingDevice();
    CloseContent();
    return code;
}

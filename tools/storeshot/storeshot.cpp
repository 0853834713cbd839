// storeshot: the store window over neutral art. The store opens as child 4
// of a "Game" frame; the log-in server's answers (the store open, then the
// catalogue of the test realm's priced rows) arrive as the network client's
// events at fixed steps, so the recording keeps them and the replay gives
// the same run; then rows 63 and 84 go into the cart, which unrolls the
// cart summary, makes the cart button glow and enables checkout. storeshot
// records and replays the run and prints the frame tree; storeshotgl draws
// it through the real graphics layer and writes the screenshot of the last
// step.
#include "base/os/win32/osansi.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storenav.h"
#include "game/ui/store/storeshopcart.h"
#include "game/ui/uigame.h"
#include "game/ui/uilang.h"
#include "tools/arctool/arclib.h"
#include "tools/content/contentart.h"
#include "tools/content/contentcanvas.h"
#include "tools/ctlsandbox/sandbox.h"
#include "tools/ctlsandbox/sandboxrec.h"
#include "tools/realm/realmauth.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned STORESHOT_STEPS = 120;
const unsigned STORESHOT_STEP_OPEN = 4;
const unsigned STORESHOT_STEP_CATALOGUE = 6;
const unsigned STORESHOT_CART_FRAMES = 10;
const char* const STORESHOT_ARCHIVE = "storeshot.arc";
const uint32_t STORESHOT_SENDER = 0x5707;

uint32_t s_game = 0;
HArchive s_archive = nullptr;

const uint32_t STORESHOT_GOLD = 0xFFC8A860;
const uint32_t STORESHOT_PALE = 0xFFE8E0D0;
const uint32_t STORESHOT_DARK = 0xE0182028;

std::vector<uint8_t> ButtonArt(uint32_t face)
{
    // Four 64 x 64 images: plain, under the mouse, selected, glow.
    CArtCanvas art(128, 128);
    const uint32_t faces[4] = {face, 0xFF5A6A7A, 0xFF7A6A3A, 0x80FFE080};
    for (unsigned i = 0; i < 4; ++i) {
        const int x = int(i % 2) * 64, y = int(i / 2) * 64;
        art.Fill(x + 8, y + 8, x + 56, y + 56, faces[i]);
        art.Outline(x + 8, y + 8, x + 56, y + 56, 3, STORESHOT_GOLD);
    }
    return art.Tga();
}

std::vector<uint8_t> BorderArt(uint32_t rim)
{
    CArtCanvas art(128, 128);
    art.Fill(0, 0, 128, 128, STORESHOT_DARK);
    art.Outline(0, 0, 128, 128, 6, rim);
    return art.Tga();
}

bool OpenContent()
{
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(STORESHOT_ARCHIVE, true, &error);
    if (!archive)
        return false;
    auto put = [&](uint32_t fileId, const std::vector<uint8_t>& bytes) {
        ArcLibPut(archive, fileId, 0, bytes.data(), uint32_t(bytes.size()), false);
    };
    for (const ContentArtFile& file : ContentArtBuild())
        put(file.fileId, file.bytes);
    const uint32_t faces[5] = {0xFF2E4A62, 0xFF3E5A3A, 0xFF5E4A2E, 0xFF4A3A5E, 0xFF2E5A58};
    const uint32_t buttons[5] = {200541, 200542, 200543, 200544, 200547};
    for (unsigned i = 0; i < 5; ++i)
        put(buttons[i], ButtonArt(faces[i]));
    put(200552, BorderArt(STORESHOT_GOLD));
    put(200554, BorderArt(STORESHOT_PALE));
    CArtCanvas logo(512, 128);
    logo.Fill(0, 16, 512, 112, 0xC0301818);
    logo.Outline(0, 16, 512, 112, 4, STORESHOT_GOLD);
    put(134737, logo.Tga());
    CArtCanvas bar(256, 8);
    bar.Fill(0, 0, 256, 8, STORESHOT_GOLD);
    put(200563, bar.Tga());
    CArtCanvas tabs(256, 64);
    tabs.Fill(0, 40, 256, 64, 0x80101010);
    put(200548, tabs.Tga());
    CArtCanvas strip(16, 16);
    strip.Fill(0, 0, 16, 2, STORESHOT_GOLD);
    put(200559, strip.Tga());
    ArcLibClose(archive);
    char16_t name[MAX_PATH];
    OsPathFromPosix(name, STORESHOT_ARCHIVE, MAX_PATH);
    s_archive = FileOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!s_archive)
        return false;
    FileSetDefaultArchive(s_archive);
    return true;
}

// The scene fills the cart itself, a few frames after the catalogue showed
// the start page (in the recorded run and the replay alike).
unsigned s_startFrames = 0;

int32_t StoreShotDriverProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_UPDATE) {
        const uint32_t store = FrameGetChild(s_game, CONTROL_STORE);
        if (StoreGetState(store) == STORE_STATE_START_PAGE && ++s_startFrames == STORESHOT_CART_FRAMES)
            if (StoreCart* cart = StoreGetCart(store)) {
                StoreCartAdd(cart, 63);
                StoreCartAdd(cart, 84);
            }
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Only the script's answers reach the frames: the network client, which
// has no connection here, fails the store's requests at once.
void StoreShotOnMessage(const EventHdr* hdr, const void* data)
{
    uint32_t sender = 0;
    if (hdr->bytes >= 4)
        std::memcpy(&sender, data, 4);
    if (sender == STORESHOT_SENDER)
        FrameOnMessage(hdr, data);
}

void OnStart(const EventHdr*, const void*)
{
    Sandbox::OpenRecordingDevice();
    Sandbox::StartFrames();
    ParamParseLine(u"");
    PrefLoad();
    EventClearHandler(EVENT_MESSAGE, FrameOnMessage);
    EventSetHandler(EVENT_MESSAGE, StoreShotOnMessage, -1);
    UiLanguageEnv env = {};
    env.getInstallTerritory = [] { return 0; };
    env.getAccountTerritory = [] { return 0u; };
    UiLanguageSetEnv(env);
    s_game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, FrameDefProc, nullptr, u"Game");
    StoreCreateRec create{7, 0, 0};
    const uint32_t store = FrameCreate(s_game, 64, CONTROL_STORE, StoreProc, &create, u"Store");
    FrameSetRect(store, FramePoint{0, 0}, FramePoint{Sandbox::SCREEN_W, Sandbox::SCREEN_H});
    s_startFrames = 0;
    const uint32_t driver = FrameCreate(s_game, FRAME_STYLE_HIDDEN, 90, StoreShotDriverProc, nullptr,
                                        u"Driver");
    FrameRegisterMessage(driver, FRAME_MSG_UPDATE);
}

// A network client event as the log-in connection posts it, from the
// script's sender.
void Message(EventQueue* queue, uint32_t code, const void* payload, uint32_t bytes)
{
    std::vector<uint8_t> data(12 + bytes);
    const uint32_t head[3] = {STORESHOT_SENDER, code, bytes};
    std::memcpy(data.data(), head, 12);
    std::memcpy(data.data() + 12, payload, bytes);
    EventQueueAppend(queue, EVENT_MESSAGE, uint32_t(data.size()), data.data());
}

void Script(EventQueue* queue, unsigned step)
{
    if (step == 0) {
        const uint32_t size[2] = {uint32_t(Sandbox::SCREEN_W), uint32_t(Sandbox::SCREEN_H)};
        EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
    } else if (step == STORESHOT_STEP_OPEN) {
        const uint32_t open = 0;
        Message(queue, GC_NOTIFY_STORE_VALUE, &open, sizeof(open));
    } else if (step == STORESHOT_STEP_CATALOGUE) {
        const std::vector<RealmStoreRow> rows = RealmStoreRows();
        const uint32_t head[4] = {0, 1, 2, uint32_t(rows.size())};
        std::vector<uint8_t> payload(sizeof(head) + rows.size() * sizeof(GcStoreRow));
        std::memcpy(payload.data(), head, sizeof(head));
        for (size_t i = 0; i < rows.size(); ++i) {
            GcStoreRow row{};
            row.value = rows[i].product;
            std::memcpy(row.ids[0], rows[i].price, 16);
            std::memcpy(row.ids[1], rows[i].phone1, 16);
            std::memcpy(row.ids[2], rows[i].phone2, 16);
            std::memcpy(payload.data() + sizeof(head) + i * sizeof(row), &row, sizeof(row));
        }
        Message(queue, GC_NOTIFY_STORE, payload.data(), uint32_t(payload.size()));
    }
}

std::string Trace()
{
    std::string out;
    const uint32_t store = s_game ? FrameGetChild(s_game, CONTROL_STORE) : 0;
    if (!store)
        return "no store\n";
    char line[160];
    const StoreCart* cart = StoreGetCart(store);
    std::snprintf(line, sizeof(line), "state %u next %d session %u entries %u\n",
                  StoreGetState(store), int(StoreGetNextState(store)), StoreGetSessionState(store),
                  cart ? cart->entries.Count() : 0);
    out += line;
    Sandbox::Tree(&out, s_game, 1);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const Sandbox::Program program{"storeshot", OnStart, Script, STORESHOT_STEPS, Trace, nullptr, nullptr};
    if (!OpenContent()) {
        std::fprintf(stderr, "storeshot: cannot make %s\n", STORESHOT_ARCHIVE);
        return 2;
    }
    const int code = Sandbox::Main(argc, argv, program);
    Sandbox::CloseRecordingDevice();
    UiLanguageSetEnv(UiLanguageEnv{});
    FileSetDefaultArchive(nullptr);
    HandleClose(s_archive);
    return code;
}

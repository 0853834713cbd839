// cardsandboxgl: the PvP/PvE page with its two-card picker in a plain frame
// that stands in for the pre-game scene, in the neutral art through the real
// graphics layer (the picker draws in its own 3D view), driven by an event
// record file through a playback context. The cards flip up one after the
// other; the script then moves the choice with the arrow keys, clicks the PvP
// card, goes back with a key and double-clicks the PvP card. Prints when each
// card flipped up, the choices, the page's notifications and the frame tree,
// and compares that trace with a golden file; --record writes the record file
// of the scripted run (on the real device) and --screenshot the last frame.
//
//   cardsandboxgl --record FILE
//   cardsandboxgl FILE [--golden TRACE] [--write-golden TRACE] [--screenshot IMAGE]
//
// Exit codes: 0 the trace matched (or was written), 1 it differs from the
// golden file, 2 usage or file errors, 3 no window or OpenGL device here.
#include "base/rtl/file.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uipvp.h"

#include "tools/content/contentartarchive.h"

#include "tools/ctlsandbox/sandbox.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Sandbox::Key;
using Sandbox::Mouse;

const char16_t* const CARDSANDBOX_FONT_FILE[] = {u"font"};
const uint32_t CARDSANDBOX_FONT_RANGE[][2] = {{33, 127}};
const int32_t CARDSANDBOX_CARD_STYLE = 9;

// The scripted steps.
const unsigned STEP_KEY_RIGHT = 100;
const unsigned STEP_KEY_LEFT = 110;
const unsigned STEP_CLICK_PVP = 120;
const unsigned STEP_KEY_BACK = 125;
const unsigned STEP_DOUBLE_PVP = 130;
const unsigned SCRIPT_STEPS = 150;

uint32_t s_scene;
std::vector<std::string> s_events;
int32_t s_selected = -1;
uint32_t s_look = 0;
uint32_t s_flipped = 0;

uint32_t Picker();

// The page's texts in English; other coded texts show as they are.
struct Decode
{
    FrameTextResultFunc func;
    void* param;
    std::u16string text;
};
std::vector<Decode> s_decodes;

void CardDecode(const char16_t* coded, FrameTextResultFunc func, void* param)
{
    static const struct
    {
        uint32_t id;
        const char16_t* text;
    } s_texts[] = {
        {379, u"Choose your path"}, {380, u"PvE"}, {382, u"PvP"}, {27, u"Back"}, {28, u"Next"}};
    std::u16string shown = coded;
    for (const auto& t : s_texts)
        if (shown == TextEncodeId(t.id))
            shown = t.text;
    s_decodes.push_back(Decode{func, param, shown});
}

void CardCancel(FrameTextResultFunc func, void* param)
{
    for (size_t i = s_decodes.size(); i--;)
        if (s_decodes[i].func == func && s_decodes[i].param == param)
            s_decodes.erase(s_decodes.begin() + long(i));
}

// The stand-in of the pre-game scene: records the page's notifications and
// delivers the decoded texts once a step.
int32_t SceneProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_TIME: {
            std::vector<Decode> ready;
            ready.swap(s_decodes);
            for (const Decode& d : ready)
                d.func(d.param, d.text.c_str());
            // The choice and the card wearing the chosen look, as they change.
            UiCardSelectInfo info{};
            uint32_t look = 0;
            if (UiCardSelectGetInfo(Picker(), &info)) {
                for (unsigned i = 0; i < info.cards; ++i) {
                    uint32_t flags = 0;
                    UiCardSelectGetCard(Picker(), i, &flags, nullptr);
                    if (flags & UI_CARDSELECT_CARD_SELECTED_LOOK)
                        look |= 1u << i;
                    if ((flags & UI_CARDSELECT_CARD_FADE_BEGUN) && !(s_flipped & 1u << i)) {
                        s_flipped |= 1u << i;
                        s_events.push_back("card " + std::to_string(i) + " flips up at step " +
                                           std::to_string(Sandbox::g_step));
                    }
                }
            }
            if (info.selected != s_selected || look != s_look) {
                s_selected = info.selected;
                s_look = look;
                s_events.push_back("selected " + std::to_string(s_selected) + " look " +
                                   std::to_string(s_look) + " at step " +
                                   std::to_string(Sandbox::g_step));
            }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == 2 && rec->notifyId >= UI_PVP_NOTIFY_BACK)
                s_events.push_back("page notifies " + std::to_string(rec->notifyId) + " with " +
                                   std::to_string(rec->param) + " at step " +
                                   std::to_string(Sandbox::g_step));
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void OnStart(const EventHdr*, const void*)
{
    Sandbox::StartFrames();
    FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, CARDSANDBOX_FONT_FILE, CARDSANDBOX_FONT_RANGE);
    for (int32_t style = 0; style <= CARDSANDBOX_CARD_STYLE; ++style)
        FrTextStyleRegister(style, 0, 0, 0xFFFFFFFF, nullptr);
    FrameSetTextDecoder(CardDecode, CardCancel);
    s_scene = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 5, SceneProc, nullptr, u"UiPregame");
    FrameRegisterMessage(s_scene, FRAME_MSG_TIME);
    FrameCreate(s_scene, FRAME_STYLE_FILL_PARENT, 2, UiPvpPveProc, nullptr, u"CharCreate-PvpPvm");
}

uint32_t Picker()
{
    return FrameGetChild(FrameGetChild(s_scene, 2), UI_PVP_PICKER);
}

// A press on a card as the picker shows it now (the middle of the screen
// when it cannot tell).
void PressCard(EventQueue* queue, unsigned card, bool doubleClick)
{
    float x = 0, y = 0;
    UiCardSelectGetCardPoint(Picker(), card, &x, &y);
    const float sx = (x + 1) / 2 * Sandbox::SCREEN_W, sy = (y + 1) / 2 * Sandbox::SCREEN_H;
    Mouse(queue, EVENT_MOUSE_MOVE, 0, sx, sy, 0);
    FrameMouseEvent down{
        0, doubleClick ? 1u : 0u, sx / Sandbox::SCREEN_W, sy / Sandbox::SCREEN_H, 1, 0};
    EventQueueAppend(queue, EVENT_MOUSE_DOWN, sizeof(down), &down);
    Mouse(queue, EVENT_MOUSE_UP, 0, sx, sy, 0);
}

void Script(EventQueue* queue, unsigned step)
{
    switch (step) {
        case 0: {
            const uint32_t size[2] = {uint32_t(Sandbox::SCREEN_W), uint32_t(Sandbox::SCREEN_H)};
            EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
            break;
        }
        case STEP_KEY_RIGHT:
            Key(queue, 30, 0);
            break;
        case STEP_KEY_LEFT:
            Key(queue, 28, 0);
            break;
        case STEP_CLICK_PVP:
            PressCard(queue, UI_PVP_CARD_PVP, false);
            break;
        case STEP_KEY_BACK:
            Key(queue, 29, 0);
            break;
        case STEP_DOUBLE_PVP:
            PressCard(queue, UI_PVP_CARD_PVP, true);
            break;
        default:
            break;
    }
}

std::string Trace()
{
    std::string out;
    char line[160];
    UiCardSelectInfo info{};
    UiCardSelectGetInfo(Picker(), &info);
    std::snprintf(line, sizeof(line), "cards %u selected %d scroll %.3f\n", info.cards,
                  info.selected, double(info.scroll));
    out += line;
    for (unsigned i = 0; i < info.cards; ++i) {
        uint32_t flags = 0;
        float fade = 0;
        UiCardSelectGetCard(Picker(), i, &flags, &fade);
        std::snprintf(line, sizeof(line), "card %u flags %#x fade %.2f\n", i, flags & ~0x4u,
                      double(fade));
        out += line;
    }
    for (const std::string& e : s_events)
        out += e + "\n";
    out += "tree\n";
    Sandbox::Tree(&out, s_scene, 1);
    return out;
}

// The neutral art in a content archive beside the record, made the default
// archive; the page loads its art from it by file id.
HArchive s_artArchive;

bool OpenArt(const char* recordPath, std::string* why)
{
    s_artArchive = ContentArtOpenArchive(std::string(recordPath) + ".art", why);
    return s_artArchive != nullptr;
}

void CloseArt()
{
    ContentArtCloseArchive(s_artArchive);
    s_artArchive = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const Sandbox::Program program{"cardsandbox", OnStart, Script,  SCRIPT_STEPS,
                                   Trace,         OpenArt, CloseArt};
    return Sandbox::Main(argc, argv, program);
}

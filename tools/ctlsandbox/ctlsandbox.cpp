// ctlsandbox: a dialog of the engine's controls (buttons, a check box, a
// radio group, tab pages, a scrolling view whose long page is a selectable
// frame list, and one whose page, taller than it, is never scrolled) driven by an event record file through a playback context, over
// the recording graphics layer. Prints the focus, the checked states, the
// current tab, the scroll position, the list selection and the frame tree,
// and compares that trace with a golden file. --record writes the record file
// of a scripted run (Tab, Shift+Tab, clicks, the wheel) with the program's
// own recorder.
//
// ctlsandboxgl is the same program drawing through the real graphics layer:
// the Direct3D 9 back end over the OpenGL layer, in an SDL window. With
// --screenshot it writes what the last step of the replay drew as an image
// file (BMP or TGA by the name's extension).
//
//   ctlsandbox FILE [--golden TRACE] [--write-golden TRACE]
//   ctlsandbox --record FILE
//   ctlsandboxgl FILE --screenshot IMAGE
//
// Exit codes: 0 the trace matched (or was written), 1 it differs from the
// golden file, 2 usage or file errors, 3 no window or OpenGL device here.
#include "base/os/win32/osansi.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"


#include "tools/ctlsandbox/sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Sandbox::Click;
using Sandbox::Key;
using Sandbox::Mouse;
using Sandbox::SCREEN_H;
using Sandbox::SCREEN_W;

const char16_t* const SANDBOX_FONT_FILE[] = {u"font"};
const uint32_t SANDBOX_FONT_RANGE[][2] = {{33, 127}};

enum : uint32_t
{
    CODE_OK = 1,
    CODE_CHECK = 2,
    CODE_RADIO = 3, // 3, 4, 5
    CODE_TABS = 6,
    CODE_VIEW = 7,
    CODE_TALL_VIEW = 8,
};

uint32_t s_dialog;

uint32_t Child(uint32_t code)
{
    return FrameGetChild(s_dialog, code);
}

uint32_t Make(uint32_t parent, FrameProc proc, uint32_t styles, uint32_t code, float x, float y,
              float w, float h, void* param = nullptr)
{
    const uint32_t id = FrameCreate(parent, styles, code, proc, param, nullptr);
    FrameSetRect(id, FramePoint{x, y}, FramePoint{w, h});
    return id;
}


void BuildScene()
{
    FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, SANDBOX_FONT_FILE, SANDBOX_FONT_RANGE);
    s_dialog = Make(0, CtlDefDlgProc, 0, 1, 0, 0, SCREEN_W, SCREEN_H);
    const uint32_t focusable = CTL_STYLE_FOCUSABLE;
    CtlBtnSetText(
        Make(s_dialog, CtlBtnProc, focusable | CTLBTN_STYLE_DEFAULT, CODE_OK, 20, 700, 100, 30),
        u"OK");
    CtlBtnSetText(Make(s_dialog, CtlBtnProc, focusable | CTLBTN_STYLE_CHECKBOX, CODE_CHECK, 140,
                       700, 120, 30),
                  u"Check");
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t styles = focusable | CTLBTN_STYLE_RADIO | (i ? 0 : CTLBTN_STYLE_RADIO_FIRST);
        const uint32_t radio =
            Make(s_dialog, CtlBtnProc, styles, CODE_RADIO + i, 20 + 110 * float(i), 650, 100, 30);
        const char16_t* names[3] = {u"Low", u"Mid", u"High"};
        CtlBtnSetText(radio, names[i]);
    }
    CtlBtnSetChecked(Child(CODE_RADIO), true);

    const uint32_t tabs = Make(s_dialog, CtlPageProc, 0, CODE_TABS, 20, 400, 400, 200);
    CtlPageAdd(tabs, u"General", 0, 0, CtlTextProc, const_cast<char16_t*>(u"First page"));
    CtlPageAdd(tabs, u"Sound", 0, 1, CtlTextProc, const_cast<char16_t*>(u"Second page"));

    CtlViewCreateRec page{CTLFRAMELIST_STYLE_SELECT_MOVES, CtlFrameListSelProc, nullptr};
    const uint32_t view = Make(s_dialog, CtlViewProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, CODE_VIEW,
                               500, 300, 300, 200, &page);
    const uint32_t list = CtlViewGetPage(view);
    // A page twice the height of its view, at its first position: its top
    // five and a half rows show, the rest is cut off at the view's bottom
    // edge.
    CtlViewCreateRec tall{0, CtlFrameListProc, nullptr};
    const uint32_t rows = CtlViewGetPage(Make(s_dialog, CtlViewProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
                                              CODE_TALL_VIEW, 500, 40, 300, 110, &tall));
    for (uint32_t i = 1; i <= 12; ++i) {
        const std::string name = "Row " + std::to_string(i);
        const std::u16string text(name.begin(), name.end());
        CtlTextSetText(CtlFrameListAddItem(rows, 0, i, CtlTextProc, nullptr), text.c_str());
    }
    FrameSetFocus(s_dialog); // hands the focus to the OK button
    for (uint32_t i = 1; i <= 30; ++i) {
        const std::string name = "Item " + std::to_string(i);
        const std::u16string text(name.begin(), name.end());
        const uint32_t item = CtlFrameListAddItem(list, 0, i, CtlTextSelectableProc, nullptr);
        CtlTextSelectableSetText(item, text.c_str());
    }
}

void OnStart(const EventHdr*, const void*)
{
    Sandbox::StartFrames();
    BuildScene();
}

// ---------------------------------------------------------------------------
// The scripted run


void Script(EventQueue* queue, unsigned step)
{
    switch (step) {
        case 0: {
            const uint32_t size[2] = {uint32_t(SCREEN_W), uint32_t(SCREEN_H)};
            EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
            break;
        }
        case 3:
            Key(queue, CTL_KEY_TAB, 0);
            break;
        case 4:
            Key(queue, CTL_KEY_TAB, 0);
            break;
        case 5:
            Key(queue, CTL_KEY_TAB, CTL_MOD_SHIFT);
            break;
        case 6:
            Click(queue, 200, 715);
            break; // the check box
        case 7:
            Click(queue, 240, 665);
            break; // the third radio button
        case 8:
            Click(queue, 100, 590);
            break; // the second tab
        case 9:
            Mouse(queue, EVENT_MOUSE_MOVE, 0, 600, 400, 0);
            Mouse(queue, EVENT_MOUSE_WHEEL, -1, 600, 400, 0);
            break;
        case 40:
            Click(queue, 600, 480);
            break; // an item of the scrolled list
        case 41:
            Key(queue, CTL_KEY_TAB, 0);
            break;
        default:
            break;
    }
}

const unsigned SCRIPT_STEPS = 45;

// ---------------------------------------------------------------------------
// The trace

std::string Trace()
{
    std::string out;
    char line[128];
    const uint32_t focus = FrameGetFocus();
    std::snprintf(line, sizeof(line), "focus code %d\n", focus ? int32_t(FrameGetCode(focus)) : -1);
    out += line;
    std::snprintf(line, sizeof(line), "checked: check %d radios %d %d %d\n",
                  CtlBtnGetChecked(Child(CODE_CHECK)), CtlBtnGetChecked(Child(CODE_RADIO)),
                  CtlBtnGetChecked(Child(CODE_RADIO + 1)), CtlBtnGetChecked(Child(CODE_RADIO + 2)));
    out += line;
    std::snprintf(line, sizeof(line), "tab %d\n", CtlPageGetCurrent(Child(CODE_TABS)));
    out += line;
    CtlViewScrollData data{};
    CtlViewQueryElement3(Child(CODE_VIEW), &data);
    std::snprintf(line, sizeof(line), "scroll pos %u page %u range %u..%u\n", data.pos,
                  data.pageSize, data.rangeMin, data.rangeMax);
    out += line;
    uint32_t selected = 0;
    const bool has = CtlFrameListGetSelection(CtlViewGetPage(Child(CODE_VIEW)), &selected);
    std::snprintf(line, sizeof(line), "selection %d\n", has ? int32_t(selected) : -1);
    out += line;
    out += "tree\n";
    Sandbox::Tree(&out, s_dialog, 1);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const Sandbox::Program program{"ctlsandbox", OnStart, Script, SCRIPT_STEPS, Trace, nullptr, nullptr};
    return Sandbox::Main(argc, argv, program);
}

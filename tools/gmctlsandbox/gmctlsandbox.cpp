// gmctlsandbox: a game dialog of the game's controls (game buttons, a check
// box, a drop list, tabs, a labelled edit box, an auto-complete edit box,
// links, a group header, a divider, a bullet, an expand button, a slider, a
// scrolling view, the four progress-bar looks, a tip and a hint box and the
// hide-UI toggle) in the neutral art, driven by an event record file through a
// playback context over the recording graphics layer. Prints the focus, the
// controls' states, the auto-complete list as it opened and what was picked
// from it, the bars' values as they moved, the pages the links asked to open,
// when the UI was hidden and shown, and the frame tree, and compares that
// trace with a golden file. --record writes the record file of a scripted run
// with the program's own recorder.
//
// After the dialog's script a skill page opens over it: a skill bar row of
// eight skill images with their overlays, a warm-up bar and a skill list
// that is shown in each view mode in turn; the trace adds the list's groups,
// its selection, the drag it started and each view's entry size.
//
// Then an item page takes the screen: an inventory-like grid of item slots
// (tiles by state, rarity colours, key labels, stack counts, badges, the
// fixed icon, an empty slot and one slot whose icon file is missing, so that
// it shows the loading image), a dye colour picker and a shy text that fades
// while the mouse is over the picker; the trace adds the slots, the picked
// colours, the swatches' scales and the text's opacity. The item icons are
// files of a scratch archive beside the record (in the GL build, of the art
// archive).
//
// gmctlsandboxgl is the same program drawing through the real graphics layer
// (the Direct3D 9 back end over the OpenGL layer, in an SDL window) with the
// neutral art in a content archive it writes beside the record; with
// --screenshot it writes what the last step of the replay drew.
//
//   gmctlsandbox FILE [--golden TRACE] [--write-golden TRACE]
//   gmctlsandbox --record FILE
//   gmctlsandboxgl FILE --screenshot IMAGE
//
// Exit codes: 0 the trace matched (or was written), 1 it differs from the
// golden file, 2 usage or file errors, 3 no window or OpenGL device here.
#include "base/os/win32/osansi.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "base/services/url.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctleditauto.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlcolorpick.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictledit.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/controls/uictlselframe.h"
#include "game/ui/controls/uictlskillcard.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/controls/uictlskillprogress.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uiicon.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uiservices.h"
#include "game/pref/pref.h"

#include "base/rtl/handle.h"
#include "engine/gr/grtexture.h"

#ifdef CTLSANDBOX_GL
#include "tools/arctool/arclib.h"
#include "tools/content/contentartarchive.h"
#include "tools/content/contentitemart.h"
#endif

#include "tools/ctlsandbox/sandbox.h"
#include "tools/gmctlsandbox/gmctlsandbox_district.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Sandbox::Click;
using Sandbox::Key;
using Sandbox::Mouse;
using Sandbox::SCREEN_H;
using Sandbox::SCREEN_W;

const char16_t* const SANDBOX_FONT_FILE[] = {u"font"};
const uint32_t SANDBOX_FONT_RANGE[][2] = {{33, 127}};

// The game dialog: its frame and client origin on the screen.
const float DLG_X = 112, DLG_Y = 84, DLG_W = 800, DLG_H = 600;
const float CLIENT_X = DLG_X + 14, CLIENT_Y = DLG_Y + 16;

enum : uint32_t
{
    CODE_OK = 1,
    CODE_CANCEL = 2,
    CODE_CHECK = 3,
    CODE_PLUS = 4,
    CODE_DROP = 5,
    CODE_TABS = 6,
    CODE_EDIT = 7,
    CODE_URL = 8,
    CODE_WEB = 9,
    CODE_GROUP = 10,
    CODE_DIVIDER = 11,
    CODE_BULLET = 12,
    CODE_EXPAND = 13,
    CODE_SLIDER = 14,
    CODE_VIEW = 15,
    CODE_TIP = 16,
    CODE_HINT = 17,
    CODE_HIDE_UI = 18,
    CODE_AUTO = 40,
    CODE_BAR_ACTION = 41,
    CODE_BAR_COLOR = 42,
    CODE_BAR_FLAT = 43,
    CODE_BAR_STAT = 44,
};

// The controls' places in the dialog's client area {x, y, w, h}.
struct Place
{
    float x, y, w, h;
};
const Place PLACE_OK{20, 20, 120, 36}, PLACE_CANCEL{160, 20, 120, 36}, PLACE_PLUS{300, 24, 40, 28},
    PLACE_HIDE_UI{600, 20, 160, 36}, PLACE_CHECK{20, 520, 200, 30}, PLACE_DROP{20, 470, 240, 34},
    PLACE_EDIT{20, 420, 360, 30}, PLACE_TABS{20, 200, 360, 200}, PLACE_URL{420, 520, 200, 24},
    PLACE_WEB{420, 490, 200, 24}, PLACE_GROUP{420, 450, 300, 24}, PLACE_DIVIDER{420, 430, 340, 10},
    PLACE_BULLET{420, 400, 12, 12}, PLACE_EXPAND{440, 398, 16, 16}, PLACE_SLIDER{420, 340, 240, 32},
    PLACE_VIEW{420, 100, 340, 220}, PLACE_TIP{20, 110, 170, 60}, PLACE_HINT{200, 110, 180, 60},
    PLACE_AUTO{20, 66, 240, 30}, PLACE_BAR_ACTION{290, 82, 230, 16},
    PLACE_BAR_COLOR{540, 82, 220, 16}, PLACE_BAR_FLAT{290, 63, 230, 12},
    PLACE_BAR_STAT{540, 61, 220, 16};

// The auto-complete edit box's entries (terminated strings, one run).
const char16_t AUTO_ENTRIES[] = u"Ashford\0Ashmere\0Ashwood\0Brackenridge\0Copperhill\0";

// Steps of the hide-UI toggle: 1 s of delay and a 10 s countdown without
// input, 60 steps a second (16 ms each); then the skill page.
const unsigned STEP_HIDE_UI = 60;
const unsigned STEP_SHOW_AGAIN = STEP_HIDE_UI + 760;
const unsigned STEP_SKILLS = STEP_SHOW_AGAIN + 20;
const unsigned STEP_ITEMS = STEP_SKILLS + 40;

uint32_t s_dialog;
uint32_t s_window;
// What the run did: pages asked for, the UI hidden and shown.
std::vector<std::string> s_events;
bool s_uiShown = true;

uint32_t Child(uint32_t code)
{
    return FrameGetChild(s_dialog, code);
}

uint32_t Make(uint32_t parent, FrameProc proc, uint32_t styles, uint32_t code, const Place& p,
              void* param = nullptr)
{
    const uint32_t id = FrameCreate(parent, styles, code, proc, param, nullptr);
    FrameSetRect(id, FramePoint{p.x, p.y}, FramePoint{p.w, p.h});
    return id;
}

// The sandbox's text decoder: the game's string files are not here, so the
// coded texts the controls make themselves read as short English texts and
// every other text stands for itself. Answers come at the next time step, as
// the frame system's own literal decoder gives them.
struct Decode
{
    FrameTextResultFunc func;
    void* param;
    std::u16string text;
};
std::vector<Decode> s_decodes;

std::u16string Words(const char16_t* coded)
{
    return std::u16string(coded);
}

void SandboxDecode(const char16_t* coded, FrameTextResultFunc func, void* param)
{
    const std::u16string text = Words(coded);
    const std::u16string hide = Words(TextEncodeId(50513));
    std::u16string shown = text;
    if (text == Words(TextEncode(8, TEXT_PARAM_LITERAL_1, u"+", TEXT_PARAM_END)))
        shown = u"+";
    else if (text == hide)
        shown = u"Hide UI";
    else if (text.compare(0, hide.size() - 1, hide, 0, hide.size() - 1) == 0)
        shown = u"Hide UI ..."; // with the countdown
    else if (text == Words(TextEncodeId(3)))
        shown = u"Link";
    s_decodes.push_back(Decode{func, param, shown});
}

void SandboxCancel(FrameTextResultFunc func, void* param)
{
    for (size_t i = s_decodes.size(); i--;)
        if (s_decodes[i].func == func && s_decodes[i].param == param)
            s_decodes.erase(s_decodes.begin() + long(i));
}

void DeliverDecodes()
{
    std::vector<Decode> ready;
    ready.swap(s_decodes);
    for (const Decode& d : ready)
        d.func(d.param, d.text.c_str());
}

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (const char16_t* p = text; *p; ++p)
        out += *p < 128 ? char(*p) : '?';
    return out;
}

std::string EditText(uint32_t edit)
{
    char16_t text[64];
    CtlEditGetText(edit, 64, text);
    return Narrow(text);
}

// The auto-complete box's text and the entries its list shows, or that the
// list is closed.
std::string AutoState()
{
    const uint32_t edit = Child(CODE_AUTO);
    std::string state = "auto-complete '" + EditText(edit) + "'";
    const uint32_t list = FrameGetChild(edit, CTL_EDIT_AUTOCOMPLETE_CHILD_LIST);
    if (!list)
        return state + " list closed";
    state += " list open:";
    uint32_t selected = 0;
    const bool anySelected = CtlFrameListGetSelection(list, &selected);
    uint32_t code = 0;
    for (uint32_t item = CtlFrameListGetRelativeShownItem(list, CTLFRAMELIST_FIRST, 0, &code); item;
         item = CtlFrameListGetRelativeShownItem(list, CTLFRAMELIST_AFTER, code, &code)) {
        TArray<char16_t> text;
        CtlTextSelectableGetText(item, &text);
        text.Push(0);
        state +=
            std::string(" ") + (anySelected && code == selected ? "*" : "") + Narrow(text.Ptr());
    }
    return state;
}

// The bars are driven by the frame system's ticks (the same in the record
// and the replay): values set at some ticks slide the fills there, and the
// action bar runs at a rate from the start.
struct BarStep
{
    unsigned tick;
    uint32_t code;
    uint32_t current;
};
const BarStep BAR_STEPS[] = {
    {12, CODE_BAR_COLOR, 60},  {20, CODE_BAR_FLAT, 40},  {28, CODE_BAR_STAT, 350},
    {36, CODE_BAR_COLOR, 170}, {44, CODE_BAR_STAT, 820}, {52, CODE_BAR_FLAT, 15},
};
// Ticks at which the bars' values go into the trace.
const unsigned BAR_LOG_TICKS[] = {2, 30, 60};
const uint32_t BAR_CODES[] = {CODE_BAR_ACTION, CODE_BAR_COLOR, CODE_BAR_FLAT, CODE_BAR_STAT};
const char* const BAR_NAMES[] = {"action", "colour", "flat", "stat"};

unsigned s_ticks;
std::string s_autoState;

std::string BarValues()
{
    std::string out;
    for (size_t i = 0; i < std::size(BAR_CODES); ++i) {
        const uint32_t bar = Child(BAR_CODES[i]);
        out += std::string(i ? " " : "") + BAR_NAMES[i] + " " +
               std::to_string(CtlProgressGetCurrent(bar)) + "/" +
               std::to_string(CtlProgressGetMax(bar));
    }
    return out;
}

void DriveBars(unsigned tick)
{
    for (const BarStep& step : BAR_STEPS)
        if (step.tick == tick)
            CtlProgressSetCurrent(Child(step.code), step.current);
    if (tick == 12) {
        const uint32_t red = 0xFFE04030;
        FrameSendMessage(Child(CODE_BAR_COLOR), UI_CTL_PROGRESS_COLOR_MSG_SET_FILL_COLOR,
                         const_cast<uint32_t*>(&red), nullptr);
    } else if (tick == 20) {
        FrameSendMessage(Child(CODE_BAR_FLAT), UI_CTL_PROGRESS_FLAT_MSG_FLASH, nullptr, nullptr);
    } else if (tick == 28) {
        FrameSendMessage(Child(CODE_BAR_STAT), UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS,
                         reinterpret_cast<void*>(intptr_t(-2)), nullptr);
    } else if (tick == 44) {
        FrameSendMessage(Child(CODE_BAR_STAT), UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS,
                         reinterpret_cast<void*>(intptr_t(2)), nullptr);
        FrameSendMessage(Child(CODE_BAR_ACTION), UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN,
                         reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    }
    for (unsigned logTick : BAR_LOG_TICKS)
        if (logTick == tick)
            s_events.push_back("bars at tick " + std::to_string(tick) + ": " + BarValues());
}

// ---------------------------------------------------------------------------
// The skill page

const float SKILL_X = 40, SKILL_Y = 20, SKILL_W = 944, SKILL_H = 728;
const uint32_t SKILL_LIST_CODE = 2, SKILL_PROGRESS_CODE = 3, SKILL_BAR_FIRST = 10;
const uint32_t SKILL_AGENT = 7;
// The skills shown: the reserved rows of the table (elite, special types,
// titles) and a spread of the rest.
const uint32_t SKILL_BAR[8] = {3, 6, 8, 9, 14, 120, 240, 480};

uint32_t s_skillWindow;
int32_t WindowProc(const FrameMsgHdr* hdr, void* msg, void* out);
std::map<unsigned, uint32_t> s_skillPrefs;

uint32_t SkillPrefGet(unsigned pref)
{
    return s_skillPrefs[pref];
}

void SkillPrefSet(unsigned pref, uint32_t value)
{
    s_skillPrefs[pref] = value;
    uint32_t rec[2] = {pref, value};
    FrameBroadcastMessage(PREF_MSG_VALUE_CHANGED, rec, nullptr);
}

// The table's rows with the recharge times the constant tables do not carry
// yet: a few seconds to a minute, one skill without recharge.
bool SkillRows(unsigned skillId, GmSkillRow* row)
{
    GmSkillSetRowSource(nullptr);
    GmSkillGetRow(skillId, row);
    GmSkillSetRowSource(SkillRows);
    row->recharge = skillId == 14 ? GM_SKILL_RECHARGE_NONE : skillId ? 4 + skillId % 57 : 0;
    return true;
}

void BuildSkillPage()
{
    UiSkillEnv env{};
    env.controlledAgent = [] { return SKILL_AGENT; };
    env.prefGetValue = SkillPrefGet;
    env.prefSetValue = SkillPrefSet;
    env.profPrimary = [](uint32_t) { return 1u; };
    env.profSecondary = [](uint32_t) { return 6u; };
    UiSkillSetEnv(&env);
    GmSkillSetRowSource(SkillRows);
    FrameShow(s_window, 0); // the page takes the screen
    s_skillWindow = Make(0, WindowProc, 0, 2, Place{SKILL_X, SKILL_Y, SKILL_W, SKILL_H});
    FrameSubclass(s_skillWindow, UiCtlDlgProc, UI_CTL_DLG_FLAG_TITLE);
    FrameSetTitle(s_skillWindow, u"Skill controls");
    const uint32_t typed =
        GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME | GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const uint32_t image = Make(s_skillWindow, GmCtlSkillImageProc, typed,
                                    SKILL_BAR_FIRST + slot, Place{20 + slot * 64.0f, 620, 56, 56});
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT,
                         reinterpret_cast<void*>(uintptr_t(SKILL_AGENT)), nullptr);
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         reinterpret_cast<void*>(uintptr_t(SKILL_BAR[slot])), nullptr);
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY,
                         reinterpret_cast<void*>(uintptr_t(49 + slot)), nullptr);
    }
    auto bar = [](uint32_t slot) { return FrameGetChild(s_skillWindow, SKILL_BAR_FIRST + slot); };
    const GmCtlSkillCountdown recharge{30, 40};
    FrameSendMessage(bar(1), GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE,
                     const_cast<GmCtlSkillCountdown*>(&recharge), nullptr);
    const GmCtlSkillAdrenaline charge{2, 5};
    FrameSendMessage(bar(2), GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE,
                     const_cast<GmCtlSkillAdrenaline*>(&charge), nullptr);
    FrameSendMessage(bar(3), GM_CTL_SKILL_IMAGE_MSG_SET_PENDING,
                     reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameSendMessage(bar(4), GM_CTL_SKILL_IMAGE_MSG_SET_UNUSABLE,
                     reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameSendMessage(bar(5), GM_CTL_SKILL_IMAGE_MSG_SET_IN_USE,
                     reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    const GmCtlSkillCountdown effect{8, 16};
    FrameSendMessage(bar(6), GM_CTL_SKILL_IMAGE_MSG_SET_COUNTDOWN_BAR,
                     const_cast<GmCtlSkillCountdown*>(&effect), nullptr);
    FrameSendMessage(bar(7), GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED,
                     reinterpret_cast<void*>(uintptr_t(1)), nullptr);

    const uint32_t progress = Make(s_skillWindow, GmCtlSkillProgressProc, 0, SKILL_PROGRESS_CODE,
                                   Place{560, 630, 300, 40});
    FrameSendMessage(progress, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL,
                     reinterpret_cast<void*>(uintptr_t(SKILL_BAR[0])), nullptr);
    float seconds = 2.0f;
    FrameSendMessage(progress, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);

    SkillPrefSet(GM_CTL_SKILL_LIST_PREF_SORT_METHOD, 0);
    SkillPrefSet(GM_CTL_SKILL_LIST_PREF_VIEW_MODE, 0);
    const uint32_t list =
        Make(s_skillWindow, GmCtlSkillListProc, 0, SKILL_LIST_CODE, Place{20, 20, 900, 580});
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT,
                     reinterpret_cast<void*>(uintptr_t(SKILL_AGENT)), nullptr);
    for (uint32_t skill = 1; skill <= 60; ++skill) {
        GmCtlSkillEntry entry{skill, skill % 9 == 0 ? GM_CTL_SKILL_FLAG_TAG_A : 0u};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }
}

uint32_t SkillList()
{
    return FrameGetChild(s_skillWindow, SKILL_LIST_CODE);
}

std::string SkillListState()
{
    const uint32_t list = SkillList();
    GmCtlSkillEntry selection{};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    const uint32_t groups = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW));
    std::string codes;
    unsigned entries = 0;
    uint32_t code = 0, first = 0;
    for (uint32_t g = CtlFrameListGetRelativeItem(groups, CTLFRAMELIST_FIRST, 0, &code); g;
         g = CtlFrameListGetRelativeItem(groups, CTLFRAMELIST_AFTER, code, &code)) {
        codes += (codes.empty() ? "" : ",") + std::to_string(code);
        TArray<GmCtlSkillEntry> all;
        FrameSendMessage(g, GM_CTL_SKILL_GROUP_MSG_GET_ENTRIES, &all, nullptr);
        entries += all.Count();
        if (!first)
            first = g;
    }
    std::string size = "-";
    if (first) {
        const uint32_t items = FrameGetChild(first, GM_CTL_SKILL_GROUP_CHILD_ENTRIES);
        if (const uint32_t entry =
                CtlFrameListGetRelativeItem(items, CTLFRAMELIST_FIRST, 0, nullptr)) {
            const FramePoint p = FrameMeasure(entry, FramePoint{400, 0});
            size = std::to_string(int(p.x)) + "x" + std::to_string(int(p.y));
        }
    }
    return "skills groups " + codes + " entries " + std::to_string(entries) + " selected " +
           std::to_string(selection.skillId) + " entry size " + size;
}

// ---------------------------------------------------------------------------
// The item page

const float ITEM_X = 112, ITEM_Y = 84, ITEM_W = 800, ITEM_H = 600;
const uint32_t ITEM_SLOT_FIRST = 10, ITEM_PICKER_CODE = 2, ITEM_SHY_CODE = 3;
const uint32_t ITEM_DISTRICTS_CODE = 4;
const unsigned ITEM_SLOTS = 12, ITEM_COLUMNS = 6;
const Place ITEM_PICKER{420, 420, 300, 120}, ITEM_SHY{420, 390, 300, 24};
// The district list (a selector over a made-up client).
const Place ITEM_DISTRICTS{20, 20, 360, 300};
// The slots' items: icon file, flags word, quantity and the slot's flags.
// Item 10's icon file is never written: it shows the loading image.
struct SandboxItem
{
    uint32_t iconFile, itemFlags, quantity, slotFlags, key;
};
const uint32_t ITEM_ICON_FIRST = 990001, ITEM_ICON_MISSING = 990099;
const uint32_t COUNT = UI_CTL_ITEM_IMAGE_FLAG_COUNT;
const SandboxItem ITEMS[ITEM_SLOTS] = {
    {ITEM_ICON_FIRST + 0, 0, 1, COUNT, '1'},
    {ITEM_ICON_FIRST + 1, 0x20000, 10, COUNT, '2'},
    {ITEM_ICON_FIRST + 2, 0x400000, 250, COUNT, '3'},
    {ITEM_ICON_FIRST + 3, 0x10, 9999, COUNT | UI_CTL_ITEM_IMAGE_FLAG_HIGHLIGHT, '4'},
    {ITEM_ICON_FIRST + 4, 0x10000010, 100000, COUNT | UI_CTL_ITEM_IMAGE_FLAG_SELECTED, '5'},
    {ITEM_ICON_FIRST + 5, 0, 1, COUNT | UI_CTL_ITEM_IMAGE_FLAG_FIXED_ICON, '6'},
    {ITEM_ICON_FIRST + 6, 0x20000, 42, COUNT | UI_CTL_ITEM_IMAGE_FLAG_BADGE, 0},
    {ITEM_ICON_FIRST + 7, 0, 3, COUNT | UI_CTL_ITEM_IMAGE_FLAG_DIMMED, 0},
    {ITEM_ICON_FIRST + 8, 0x400000, 7, COUNT | UI_CTL_ITEM_IMAGE_FLAG_BADGE2, 0},
    {ITEM_ICON_MISSING, 0, 1, COUNT, 0},
    {ITEM_ICON_FIRST + 9, 0x10, 2, COUNT | UI_CTL_ITEM_IMAGE_FLAG_ALT_BACKGROUND, 0},
    {0, 0, 0, COUNT, 0}, // an empty slot
};
// The icons' colours, by icon file.
const uint32_t ITEM_ICON_COLORS[10] = {0xFFC04040, 0xFFE0B040, 0xFF9050D0, 0xFF40B060, 0xFFD04030,
                                       0xFF808890, 0xFF4080D0, 0xFFB0B0B0, 0xFF40C0C0, 0xFFD070A0};
const uint32_t DYE_COLORS[10] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10};

uint32_t s_itemWindow;

bool SandboxItemData(uint32_t itemId, uint32_t* file, uint32_t* flags)
{
    if (!itemId || itemId > ITEM_SLOTS || !ITEMS[itemId - 1].iconFile)
        return false;
    *file = ITEMS[itemId - 1].iconFile;
    *flags = ITEMS[itemId - 1].itemFlags;
    return true;
}

HGrTexture SandboxItemIcon(uint32_t itemId)
{
    uint32_t file = 0, flags = 0;
    if (!SandboxItemData(itemId, &file, &flags))
        return nullptr;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(file, name);
    return GrTextureCreateFromFile(name, 0);
}

// The item window: the game dialog, reporting the colours picked.
int32_t ItemWindowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == ITEM_PICKER_CODE &&
            rec->notifyId == UI_CTL_COLOR_PICK_NOTIFY_SELECTED)
            s_events.push_back("dye picked " + std::to_string(rec->param) + " at step " +
                               std::to_string(Sandbox::g_step));
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void BuildItemPage()
{
    UiCtlItemImageEnv env{};
    env.itemData = SandboxItemData;
    env.itemQuantity = [](uint32_t itemId) {
        return itemId && itemId <= ITEM_SLOTS ? ITEMS[itemId - 1].quantity : 0u;
    };
    env.prefFlag = [](unsigned pref) { return pref == UI_CTL_ITEM_IMAGE_PREF_COLORS; };
    UiCtlItemImageSetEnv(&env);
    UiIconEnv icons{};
    icons.itemIconTexture = SandboxItemIcon;
    UiIconSetEnv(icons);

    if (s_skillWindow)
        FrameShow(s_skillWindow, 0);
    s_itemWindow = Make(0, WindowProc, 0, 3, Place{ITEM_X, ITEM_Y, ITEM_W, ITEM_H});
    FrameSubclass(s_itemWindow, UiCtlDlgProc, UI_CTL_DLG_FLAG_TITLE);
    FrameSubclass(s_itemWindow, ItemWindowProc, 0);
    FrameSetTitle(s_itemWindow, u"Item controls");
    for (uint32_t i = 0; i < ITEM_SLOTS; ++i) {
        const SandboxItem& item = ITEMS[i];
        UiCtlItemImageCreate create{item.slotFlags, 0, item.iconFile ? i + 1 : 0,
                                    item.iconFile ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
        const float x = 20 + float(i % ITEM_COLUMNS) * 60, y = 470 - float(i / ITEM_COLUMNS) * 80;
        const uint32_t slot = Make(s_itemWindow, UiCtlItemImageProc, 0, ITEM_SLOT_FIRST + i,
                                   Place{x, y, 47, 58}, &create);
        if (item.key)
            FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_KEY,
                             reinterpret_cast<void*>(uintptr_t(item.key)), nullptr);
    }
    UiCtlColorPickCreate picker{DYE_COLORS, UI_CTL_COLOR_PICK_KIND_DYE, 1, 10, 2, 2};
    Make(s_itemWindow, UiCtlColorPickProc, 0, ITEM_PICKER_CODE, ITEM_PICKER, &picker);
    const uint32_t shy = Make(s_itemWindow, UiCtlTextShyProc, 0, ITEM_SHY_CODE, ITEM_SHY,
                              const_cast<char16_t*>(u"Pick a dye colour"));
    FrameSendMessage(shy, UI_CTL_TEXT_SHY_MSG_SET_WATCHED,
                     reinterpret_cast<void*>(intptr_t(ITEM_PICKER_CODE)), nullptr);
    GmCtlSandboxBuildDistrictList(s_itemWindow, ITEM_DISTRICTS_CODE,
                                  FramePoint{ITEM_DISTRICTS.x, ITEM_DISTRICTS.y},
                                  FramePoint{ITEM_DISTRICTS.w, ITEM_DISTRICTS.h});
}

// The item window's client area on the screen, and the middles of swatch 5
// (row 1, column 0 of 60 x 60 cells) and of slot 2, where the script points:
// the record runs without the page, so these are worked out from the places.
const float ITEM_CLIENT_X = ITEM_X + 14, ITEM_CLIENT_Y = ITEM_Y + 16;
const FramePoint ITEM_SWATCH5{ITEM_CLIENT_X + ITEM_PICKER.x + 30,
                              ITEM_CLIENT_Y + ITEM_PICKER.y + 30};
const FramePoint ITEM_SLOT2{ITEM_CLIENT_X + 20 + 2 * 60 + 23.5f, ITEM_CLIENT_Y + 470 + 29};

std::string ItemPageState()
{
    std::string out = "item slots\n";
    char line[160];
    for (uint32_t i = 0; i < ITEM_SLOTS; ++i) {
        const uint32_t slot = FrameGetChild(s_itemWindow, ITEM_SLOT_FIRST + i);
        uint32_t item = 0, count = 0;
        FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, &item);
        FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, &count);
        unsigned digits[4] = {};
        const unsigned shown = UiCtlItemImageCountDigits(count, digits);
        std::string number;
        for (unsigned d = 0; d < shown; ++d)
            number += char('0' + digits[d]);
        const uint32_t loader = FrameGetChild(slot, UI_CTL_ITEM_IMAGE_CHILD_LOADER);
        std::snprintf(line, sizeof(line), "  slot %u item %u count %u shows \"%s\"%s\n", i, item,
                      count, number.c_str(), loader ? " loading" : "");
        out += line;
    }
    const uint32_t picker = FrameGetChild(s_itemWindow, ITEM_PICKER_CODE);
    int32_t selected = -1;
    FrameSendMessage(picker, UI_CTL_COLOR_PICK_MSG_GET, nullptr, &selected);
    std::string checked, scales;
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t swatch = FrameGetChild(picker, i);
        if (CtlBtnGetChecked(swatch))
            checked += " " + std::to_string(i);
        std::snprintf(line, sizeof(line), " %.2f", UiCtlColorSwatchGetScale(swatch));
        scales += line;
    }
    std::snprintf(line, sizeof(line), "dye selected %d checked%s\nswatch scales%s\n", selected,
                  checked.c_str(), scales.c_str());
    out += line;
    std::snprintf(line, sizeof(line), "shy text opacity %.2f\n",
                  FrameGetOpacity(FrameGetChild(s_itemWindow, ITEM_SHY_CODE)));
    out += line;
    return out;
}

// The page's own steps, run by the replay's clock.
void DriveSkillPage(unsigned step)
{
    if (step == STEP_ITEMS) {
        BuildItemPage();
        return;
    }
    if (s_itemWindow && step == STEP_ITEMS + 20) {
        // The mouse has been over swatch 5 for a while.
        const uint32_t picker = FrameGetChild(s_itemWindow, ITEM_PICKER_CODE);
        char line[96];
        std::snprintf(line, sizeof(line), "swatch 5 scale %.2f, shy text opacity %.2f at step %u",
                      UiCtlColorSwatchGetScale(FrameGetChild(picker, 5)),
                      FrameGetOpacity(FrameGetChild(s_itemWindow, ITEM_SHY_CODE)), step);
        s_events.push_back(line);
    }
    if (step == STEP_SKILLS) {
        BuildSkillPage();
        return;
    }
    if (!s_skillWindow || s_itemWindow)
        return;
    const unsigned at = step - STEP_SKILLS;
    if (at == 4 || at == 14 || at == 24 || at == 34)
        s_events.push_back(SkillListState() + " at step " + std::to_string(step));
    if (at == 10)
        SkillPrefSet(GM_CTL_SKILL_LIST_PREF_VIEW_MODE, 1);
    else if (at == 20)
        SkillPrefSet(GM_CTL_SKILL_LIST_PREF_SORT_METHOD, 4); // by profession
    else if (at == 30)
        SkillPrefSet(GM_CTL_SKILL_LIST_PREF_VIEW_MODE, 2);
}

// Stands in for the UI root's browser connection, watches the UI's show
// counter and the auto-complete box, and drives the bars.
int32_t WatchProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == UI_MSG_OPEN_URL) {
        const auto* rec = static_cast<const UiOpenUrlRec*>(msg);
        s_events.push_back(
            "open " + (rec->urlId ? "id " + std::to_string(rec->urlId) : std::string(rec->url)));
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_TIME) {
        DeliverDecodes();
        DriveBars(++s_ticks);
        DriveSkillPage(Sandbox::g_step);
        const std::string autoState = AutoState();
        if (autoState != s_autoState) {
            s_autoState = autoState;
            s_events.push_back(autoState + " at step " + std::to_string(Sandbox::g_step));
        }
    }
    if (hdr->msgId == FRAME_MSG_TIME && FrameIsInterfaceShown() != s_uiShown) {
        s_uiShown = !s_uiShown;
        s_events.push_back(std::string(s_uiShown ? "ui shown" : "ui hidden") + " at step " +
                           std::to_string(Sandbox::g_step));
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The dialog window: a container under the game's dialog look.
int32_t WindowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, CtlDefDlgProc);
    if (hdr->msgId == FRAME_MSG_DRAW)
        return 0; // the look draws the window
    return FrameCallBaseProc(hdr, msg, out);
}

// A framed text: a static text under a tip or hint look.
int32_t FramedTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, CtlTextProc);
    if (hdr->msgId == FRAME_MSG_DRAW)
        return 0;
    return FrameCallBaseProc(hdr, msg, out);
}

void BuildScene()
{
    FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, SANDBOX_FONT_FILE, SANDBOX_FONT_RANGE);
    UrlSetLanguage(0);
    FrameSetTextDecoder(SandboxDecode, SandboxCancel);
    const uint32_t watch = FrameCreate(0, 0, 0, WatchProc, nullptr, nullptr);
    FrameRegisterMessage(watch, UI_MSG_OPEN_URL);
    FrameRegisterMessage(watch, FRAME_MSG_TIME);
    s_window = Make(0, WindowProc, 0, 1, Place{DLG_X, DLG_Y, DLG_W, DLG_H});
    FrameSubclass(s_window, UiCtlDlgProc, UI_CTL_DLG_FLAG_CLOSE | UI_CTL_DLG_FLAG_TITLE);
    FrameSetTitle(s_window, u"Game controls");
    s_dialog = s_window;

    const uint32_t focusable = CTL_STYLE_FOCUSABLE;
    const uint32_t background = UI_CTL_BTN_STYLE_BACKGROUND;
    CtlBtnSetText(Make(s_dialog, UiCtlBtnProc, focusable | background | CTLBTN_STYLE_DEFAULT,
                       CODE_OK, PLACE_OK),
                  u"OK");
    CtlBtnSetText(Make(s_dialog, UiCtlBtnProc, focusable | background, CODE_CANCEL, PLACE_CANCEL),
                  u"Cancel");
    const uint32_t check =
        Make(s_dialog, UiCtlBtnProc, focusable | CTLBTN_STYLE_CHECKBOX, CODE_CHECK, PLACE_CHECK);
    FrameSetSubclassFlags(check, UiCtlBtnProc, UI_CTL_BTN_FLAG_CHECK, 0);
    CtlBtnSetText(check, u"Show hints");
    Make(s_dialog, UiCtlPlusBtnProc, focusable, CODE_PLUS, PLACE_PLUS);
    CtlBtnSetText(Make(s_dialog, UiCtlHideUiProc, background, CODE_HIDE_UI, PLACE_HIDE_UI),
                  u"Hide UI");

    const uint32_t drop = Make(s_dialog, UiCtlDropListProc, focusable, CODE_DROP, PLACE_DROP);
    CtlDropListAddItem(drop, u"Normal", 0);
    CtlDropListAddItem(drop, u"Hard", 1);
    CtlDropListAddItem(drop, u"Master", 2);
    CtlDropListSetSelection(drop, 0);

    UiCtlEditLabelCreate edit{focusable, u"Name"};
    Make(s_dialog, UiCtlEditLabelProc, 0, CODE_EDIT, PLACE_EDIT, &edit);

    const uint32_t tabs = Make(s_dialog, UiCtlPageProc, 0, CODE_TABS, PLACE_TABS);
    CtlPageAdd(tabs, u"General", 0, 0, CtlTextProc, const_cast<char16_t*>(u"First page"));
    CtlPageAdd(tabs, u"Sound", 0, 1, CtlTextProc, const_cast<char16_t*>(u"Second page"));

    const uint32_t url = Make(s_dialog, UiCtlUrlProc, 0, CODE_URL, PLACE_URL,
                              reinterpret_cast<void*>(uintptr_t(11)));
    CtlTextBtnSetText(url, u"Home page", 64);
    const uint32_t web = Make(s_dialog, UiCtlWebLinkProc, 0, CODE_WEB, PLACE_WEB);
    FrameSendMessage(web, UI_CTL_WEB_LINK_MSG_SET_GUILD, const_cast<char16_t*>(u"Iron Wolves"),
                     nullptr);
    FrameSendMessage(web, UI_CTL_WEB_LINK_MSG_SET_TEXT, const_cast<char16_t*>(u"Iron Wolves"),
                     nullptr);
    Make(s_dialog, UiCtlGroupHeaderProc, 0, CODE_GROUP, PLACE_GROUP,
         const_cast<char16_t*>(u"Options"));
    Make(s_dialog, UiCtlDividerProc, 0, CODE_DIVIDER, PLACE_DIVIDER);
    Make(s_dialog, UiCtlBulletProc, 0, CODE_BULLET, PLACE_BULLET);
    Make(s_dialog, UiCtlBtnExpandProc, 0, CODE_EXPAND, PLACE_EXPAND);
    const uint32_t slider = Make(s_dialog, UiCtlSliderProc, 0, CODE_SLIDER, PLACE_SLIDER);
    CtlSliderSetRange(slider, 0, 10);
    CtlSliderSetValue(slider, 3);

    CtlViewCreateRec page{CTLFRAMELIST_STYLE_SELECT_MOVES, CtlFrameListSelProc, nullptr};
    const uint32_t view =
        Make(s_dialog, UiCtlViewProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, CODE_VIEW, PLACE_VIEW, &page);
    const uint32_t list = CtlViewGetPage(view);
    for (uint32_t i = 1; i <= 30; ++i) {
        const std::string name = "Entry " + std::to_string(i);
        const std::u16string text(name.begin(), name.end());
        const uint32_t item = CtlFrameListAddItem(list, 0, i, CtlTextSelectableProc, nullptr);
        CtlTextSelectableSetText(item, text.c_str());
    }

    const uint32_t autoEdit = Make(s_dialog, UiCtlEditAutoProc, focusable, CODE_AUTO, PLACE_AUTO);
    CtlEditAutoCompleteSetEntries(autoEdit, AUTO_ENTRIES, uint32_t(std::size(AUTO_ENTRIES)));

    const uint32_t action = Make(s_dialog, UiCtlProgressActionProc, CTL_PROGRESS_STYLE_PERCENT,
                                 CODE_BAR_ACTION, PLACE_BAR_ACTION);
    FrameSendMessage(action, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, nullptr, nullptr);
    CtlProgressSetMax(action, 100);
    CtlProgressSetCurrent(action, 10);
    CtlProgressSetIncrementsPerSecond(action, 3);
    const uint32_t color =
        Make(s_dialog, UiCtlProgressColorProc, 0, CODE_BAR_COLOR, PLACE_BAR_COLOR);
    const uint32_t green = 0xFF40C060;
    FrameSendMessage(color, UI_CTL_PROGRESS_COLOR_MSG_SET_FILL_COLOR, const_cast<uint32_t*>(&green),
                     nullptr);
    FrameSendMessage(color, UI_CTL_PROGRESS_COLOR_MSG_SET_ARROWS,
                     reinterpret_cast<void*>(intptr_t(1)), nullptr);
    CtlProgressSetMax(color, 200);
    CtlProgressSetCurrent(color, 150);
    const uint32_t flat = Make(s_dialog, UiCtlProgressFlatProc, 0, CODE_BAR_FLAT, PLACE_BAR_FLAT);
    const uint32_t gold = 0xFFE0B040;
    FrameSendMessage(flat, UI_CTL_PROGRESS_FLAT_MSG_SET_COLOR, const_cast<uint32_t*>(&gold),
                     nullptr);
    CtlProgressSetMax(flat, 50);
    CtlProgressSetCurrent(flat, 10);
    const uint32_t stat = Make(s_dialog, UiCtlProgressStatProc,
                               CTL_PROGRESS_STYLE_OF_MAX | UI_CTL_PROGRESS_STAT_STYLE_TEXT_OVERFLOW,
                               CODE_BAR_STAT, PLACE_BAR_STAT);
    FrameSendMessage(stat, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, nullptr, nullptr);
    FrameSendMessage(stat, UI_CTL_PROGRESS_STAT_MSG_SET_LOWERED_MAX,
                     reinterpret_cast<void*>(uintptr_t(900)), nullptr);
    CtlProgressSetMax(stat, 1000);
    CtlProgressSetCurrent(stat, 700);

    const uint32_t tip = Make(s_dialog, FramedTextProc, 0, CODE_TIP, PLACE_TIP,
                              const_cast<char16_t*>(u"A tip frame"));
    FrameSubclass(tip, UiCtlTipProc, UI_CTL_TIP_FLAG_CLOSE);
    const uint32_t hint = Make(s_dialog, FramedTextProc, 0, CODE_HINT, PLACE_HINT,
                               const_cast<char16_t*>(u"A warning hint"));
    FrameSubclass(hint, UiCtlHintProc, UI_CTL_HINT_FLAG_CLOSE | UI_CTL_HINT_FLAG_WARNING);
    FrameSetFocus(s_dialog); // hands the focus to the OK button
    s_autoState = AutoState();
}

void OnStart(const EventHdr*, const void*)
{
    Sandbox::StartFrames();
    BuildScene();
}

// ---------------------------------------------------------------------------
// The scripted run

// A click in the middle of a control at its place in the dialog.
void ClickAt(EventQueue* queue, const Place& p, float dx = 0.5f)
{
    Click(queue, CLIENT_X + p.x + p.w * dx, CLIENT_Y + p.y + p.h * 0.5f);
}

// A typed character: it reaches the focus while a key is down.
void Type(EventQueue* queue, char16_t ch)
{
    const uint32_t key = 50;
    const FrameKeyRec down{key, 0, 0}, typed{ch, 0, 0};
    EventQueueAppend(queue, EVENT_KEY_DOWN, sizeof(down), &down);
    EventQueueAppend(queue, EVENT_CHAR, sizeof(typed), &typed);
    EventQueueAppend(queue, EVENT_KEY_UP, sizeof(down), &down);
}

// A click on the auto-complete list's shown entry at an index (the list is
// where the recording run has it).
void ClickAutoEntry(EventQueue* queue, unsigned index)
{
    const uint32_t list = FrameGetChild(Child(CODE_AUTO), CTL_EDIT_AUTOCOMPLETE_CHILD_LIST);
    uint32_t code = 0;
    uint32_t item = list ? CtlFrameListGetRelativeShownItem(list, CTLFRAMELIST_FIRST, 0, &code) : 0;
    for (unsigned i = 0; i < index && item; ++i)
        item = CtlFrameListGetRelativeShownItem(list, CTLFRAMELIST_AFTER, code, &code);
    if (!item) {
        std::fprintf(stderr, "gmctlsandbox: the auto-complete list shows no entry %u\n", index);
        return;
    }
    FramePoint size{0, 0};
    FrameGetGeometry(item, nullptr, &size, nullptr, nullptr);
    const FramePoint p = FrameConvertPoint(item, FramePoint{size.x / 2, size.y / 2}, 0);
    Click(queue, p.x, p.y);
}

// Steps of the auto-complete run: the box takes the focus, two characters
// open its list and complete the first match, Down twice steps through the
// entries and a click picks the third.
const unsigned STEP_AUTO = 25;

// Steps of the hide-UI toggle: 1 s of delay and a 10 s countdown without
// input, 60 steps a second (16 ms each).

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
        case 5:
            ClickAt(queue, PLACE_CHECK, 0.1f);
            break;
        case 7:
            ClickAt(queue, PLACE_DROP);
            break; // opens the drop list
        case 8:
            Key(queue, CTL_KEY_DOWN, 0);
            break; // its second entry
        case 9:
            Key(queue, CTL_KEY_ENTER, 0);
            break;
        case 11:
            Click(queue, CLIENT_X + PLACE_TABS.x + 120,
                  CLIENT_Y + PLACE_TABS.y + PLACE_TABS.h - 10);
            break; // the second tab
        case 13:
            ClickAt(queue, PLACE_GROUP, 0.3f);
            break; // the group's name opens it
        case 15:
            ClickAt(queue, PLACE_WEB, 0.2f);
            break;
        case 17:
            ClickAt(queue, PLACE_URL, 0.2f);
            break;
        case 19:
            ClickAt(queue, PLACE_SLIDER, 0.8f);
            break;
        case 21:
            Mouse(queue, EVENT_MOUSE_MOVE, 0, CLIENT_X + 550, CLIENT_Y + 200, 0);
            Mouse(queue, EVENT_MOUSE_WHEEL, -1, CLIENT_X + 550, CLIENT_Y + 200, 0);
            break;
        case 23:
            ClickAt(queue, PLACE_EXPAND);
            break;
        case STEP_AUTO:
            ClickAt(queue, PLACE_AUTO);
            break;
        case STEP_AUTO + 2:
            Type(queue, u'a');
            break;
        case STEP_AUTO + 4:
            Type(queue, u's');
            break; // completes the first match
        case STEP_AUTO + 6:
        case STEP_AUTO + 8:
            Key(queue, CTL_KEY_DOWN, 0);
            break;
        case STEP_AUTO + 10:
            ClickAutoEntry(queue, 2);
            break;
        case STEP_HIDE_UI:
            ClickAt(queue, PLACE_HIDE_UI);
            break;
        case STEP_SHOW_AGAIN:
            Mouse(queue, EVENT_MOUSE_MOVE, 0, CLIENT_X + 10, CLIENT_Y + 10, 0);
            break;
        case STEP_ITEMS + 6:
            // Over swatch 5: it grows, the shy text fades.
            Mouse(queue, EVENT_MOUSE_MOVE, 0, ITEM_SWATCH5.x, ITEM_SWATCH5.y, 0);
            break;
        case STEP_ITEMS + 24:
            Click(queue, ITEM_SWATCH5.x, ITEM_SWATCH5.y);
            break;
        case STEP_ITEMS + 40:
            // Over the third slot: the swatch shrinks back, the text returns.
            Mouse(queue, EVENT_MOUSE_MOVE, 0, ITEM_SLOT2.x, ITEM_SLOT2.y, 0);
            break;
        case STEP_SKILLS + 6:
            // The second entry of the first group in the large icons.
            Click(queue, SKILL_X + 14 + 20 + 84 + 42, SKILL_Y + 16 + 20 + 580 - 40 - 60);
            break;
        default:
            break;
    }
}

const unsigned SCRIPT_STEPS = STEP_ITEMS + 90;

// ---------------------------------------------------------------------------
// The trace

std::string Trace()
{
    std::string out;
    char line[160];
    const uint32_t focus = FrameGetFocus();
    std::snprintf(line, sizeof(line), "focus code %d\n", focus ? int32_t(FrameGetCode(focus)) : -1);
    out += line;
    uint32_t open = 0;
    FrameSendMessage(Child(CODE_GROUP), UI_CTL_GROUP_HEADER_MSG_GET_OPEN, nullptr, &open);
    std::snprintf(line, sizeof(line), "checked: check %d expand %d group %u hide-ui %d\n",
                  CtlBtnGetChecked(Child(CODE_CHECK)), CtlBtnGetChecked(Child(CODE_EXPAND)), open,
                  CtlBtnGetChecked(Child(CODE_HIDE_UI)));
    out += line;
    std::snprintf(line, sizeof(line), "drop %d open %d\n",
                  int32_t(CtlDropListGetSelection(Child(CODE_DROP))),
                  CtlDropListIsOpen(Child(CODE_DROP)));
    out += line;
    std::snprintf(line, sizeof(line), "tab %d slider %d\n", CtlPageGetCurrent(Child(CODE_TABS)),
                  CtlSliderGetValue(Child(CODE_SLIDER)));
    out += line;
    CtlViewScrollData data{};
    CtlViewQueryElement3(Child(CODE_VIEW), &data);
    std::snprintf(line, sizeof(line), "scroll pos %u page %u range %u..%u\n", data.pos,
                  data.pageSize, data.rangeMin, data.rangeMax);
    out += line;
    out += AutoState() + "\n";
    out += "bars " + BarValues() + "\n";
    for (const std::string& e : s_events)
        out += e + "\n";
    out += "tree\n";
    Sandbox::Tree(&out, s_window, 1);
    if (s_skillWindow) {
        // The skill bar's images with their overlays' child codes.
        out += "skill bar\n";
        for (uint32_t slot = 0; slot < 8; ++slot) {
            const uint32_t image = FrameGetChild(s_skillWindow, SKILL_BAR_FIRST + slot);
            std::snprintf(
                line, sizeof(line), "  skill %u cell %u overlays", SKILL_BAR[slot],
                Controls::SkillImage::GetFrameCell(SKILL_BAR[slot], FrameTestStyles(image, ~0u)));
            out += line;
            for (uint32_t c = FrameGetRelative(image, FRAME_REL_FIRST_CHILD, 0); c;
                 c = FrameGetRelative(image, FRAME_REL_NEXT_SIBLING, c))
                out += " " + std::to_string(FrameGetCode(c)) + (FrameIsShown(c) ? "" : "(hidden)");
            out += "\n";
        }
        uint32_t skill = 0;
        const uint32_t progress = FrameGetChild(s_skillWindow, SKILL_PROGRESS_CODE);
        FrameSendMessage(progress, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
        const uint32_t bar = FrameGetChild(progress, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
        std::snprintf(line, sizeof(line), "warm-up skill %u bar %u/%u\n", skill,
                      CtlProgressGetCurrent(bar), CtlProgressGetMax(bar));
        out += line;
    }
    if (s_itemWindow) {
        out += ItemPageState();
        out += "districts " +
               GmCtlSandboxDistrictState(FrameGetChild(s_itemWindow, ITEM_DISTRICTS_CODE)) + "\n";
        out += "item page\n";
        Sandbox::Tree(&out, s_itemWindow, 1);
    }
    return out;
}

#ifndef CTLSANDBOX_GL
// The item icons of the recording build: placeholder bytes in a scratch
// archive beside the record, made the default archive (the recording layer
// reads no picture).
HArchive s_itemArchive;

void OpenItemArchive(int argc, char** argv)
{
    const char* record = nullptr;
    if (argc >= 3 && !std::strcmp(argv[1], "--record"))
        record = argv[2];
    else if (argc >= 2 && argv[1][0] != '-')
        record = argv[1];
    if (!record)
        return;
    char16_t name[MAX_PATH];
    OsPathFromPosix(name, (std::string(record) + ".items").c_str(), MAX_PATH);
    unsigned error = 0;
    s_itemArchive = FileOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!s_itemArchive) {
        std::fprintf(stderr, "gmctlsandbox: cannot write the item archive (%u)\n", error);
        return;
    }
    for (unsigned i = 0; i < std::size(ITEM_ICON_COLORS); ++i) {
        HFile out = FileOpenStream(s_itemArchive, ITEM_ICON_FIRST + i, 0, FILE_OPEN_WRITE, &error);
        if (!out)
            continue;
        const char placeholder[4] = {'i', 'c', 'o', 'n'};
        FileWrite(out, placeholder, sizeof(placeholder));
        HandleClose(out);
    }
    FileSetDefaultArchive(s_itemArchive);
}

void CloseItemArchive()
{
    if (!s_itemArchive)
        return;
    FileSetDefaultArchive(nullptr);
    HandleClose(s_itemArchive);
    s_itemArchive = nullptr;
}
#endif

#ifdef CTLSANDBOX_GL
// The neutral art in a content archive beside the record, made the default
// archive; the frames load their art from it by file id.
HArchive s_artArchive;

bool OpenArt(const char* recordPath, std::string* why)
{
    // The item art and icons first; the neutral art joins them.
    const std::string path = std::string(recordPath) + ".art";
    unsigned error = 0;
    CArcFileObj* items = ArcLibOpen(path, true, &error);
    if (!items) {
        *why = "cannot write the art archive " + path;
        return false;
    }
    for (const ContentArtFile& file : ContentItemArtBuild())
        ArcLibPut(items, file.fileId, 0, file.bytes);
    for (unsigned i = 0; i < std::size(ITEM_ICON_COLORS); ++i)
        ArcLibPut(items, ITEM_ICON_FIRST + i, 0,
                  ContentItemArtIcon(ITEM_ICON_FIRST + i, ITEM_ICON_COLORS[i]).bytes);
    ArcLibClose(items);
    s_artArchive = ContentArtOpenArchive(path, why);
    return s_artArchive != nullptr;
}

void CloseArt()
{
    ContentArtCloseArchive(s_artArchive);
    s_artArchive = nullptr;
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef CTLSANDBOX_GL
    const Sandbox::Program program{"gmctlsandbox", OnStart, Script,  SCRIPT_STEPS,
                                   Trace,          OpenArt, CloseArt};
    const int result = Sandbox::Main(argc, argv, program);
    GmCtlSandboxDistrictShutdown();
    return result;
#else
    const Sandbox::Program program{"gmctlsandbox", OnStart, Script, SCRIPT_STEPS,
                                   Trace,          nullptr, nullptr};
    OpenItemArchive(argc, argv);
    const int result = Sandbox::Main(argc, argv, program);
    GmCtlSandboxDistrictShutdown();
    CloseItemArchive();
    return result;
#endif
}

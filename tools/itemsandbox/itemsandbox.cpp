// itemsandbox: the item windows' drag and drop and the character doll on one
// screen. Two floating game dialogs hold the inventory's bag controls of two
// bags of the player's inventory in the item client ("Backpack" holding a
// stack of 12 and a single item, "Belt Pouch" empty), a third hosts the
// doll, a player composite wearing the two placeholder item models.
//
// A bag's slot starts a drag of its item (kind 5) once the pressed mouse has
// moved 3 units, with a drag picture showing the item's icon and count; the
// bag whose slot it is dropped on broadcasts the move to the game view's UI
// message handler with the split flag of the Shift key, so that a stack
// dropped with Shift held opens the game view's move-split dialog, and its
// OK moves the chosen count through the game view's notification handler.
// The desk under the dialogs stands in for the game view.
//
// itemsandbox replays a scripted run (a Shift drag from the stack onto the
// pouch, 3 typed into the split dialog, OK, then a drag over the doll) over
// the recording graphics layer and compares its trace with a golden file;
// itemsandboxgl draws the scene through the real graphics layer, writes the
// screenshot of the replay's last step, or runs it live on the window's own
// mouse and keyboard (--live SECONDS), printing a status line whenever the
// split dialog or the doll's turn changes.
//
//   itemsandbox --record FILE
//   itemsandbox FILE [--golden TRACE] [--write-golden TRACE]
//   itemsandboxgl FILE --screenshot IMAGE
//   itemsandboxgl [FILE] --live SECONDS
#include "base/os/win32/osansi.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/composite/compositedata.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/trade/gmsplit.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/uiicon.h"
#include "tools/arctool/arclib.h"
#include "tools/ctlsandbox/sandbox.h"
#include "tools/ctlsandbox/sandboxrec.h"
#include "tools/dollshot/dolldress.h"
#include "tools/modeltool/modelpregame.h"
#ifdef CTLSANDBOX_GL
#include "tools/content/contentart.h"
#include "tools/content/contentitemart.h"
#include "tools/content/contentstartmenu.h"
#endif

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Sandbox::SCREEN_H;
using Sandbox::SCREEN_W;

const char16_t* const ITEMSANDBOX_FONT_FILE[] = {u"font"};
const uint32_t ITEMSANDBOX_FONT_RANGE[][2] = {{33, 127}};

// The player's inventory: bag slot 0 (the backpack) and bag slot 1 (the
// belt pouch), and the items in the backpack.
const uint32_t ITEMSANDBOX_INVENTORY = 1;
const uint32_t ITEMSANDBOX_BAG_IDS[2] = {10, 11};
const uint32_t ITEMSANDBOX_BAG_SIZES[2] = {8, 4};
const uint32_t ITEMSANDBOX_STACK = 30, ITEMSANDBOX_SINGLE = 31;
const uint32_t ITEMSANDBOX_STACK_COUNT = 12;
const uint32_t ITEMSANDBOX_ICON_FILES[2] = {990101, 990102};
const uint32_t ITEMSANDBOX_ICON_COLORS[2] = {0xFF40B060, 0xFFC04040};

// The game view's move-split dialog.
const uint32_t ITEMSANDBOX_MOVE_SPLIT = 107;

// Places on the screen (frame units, y upward).
struct Place
{
    float x, y, w, h;
};
const Place ITEMSANDBOX_BACKPACK{40, 420, 300, 200}, ITEMSANDBOX_POUCH{40, 120, 300, 160},
    ITEMSANDBOX_CHARACTER{560, 84, 400, 600};
const Place ITEMSANDBOX_ICON{420, 700, 24, 24};
const uint32_t ITEMSANDBOX_START_ITEM = 7;
// The bag control in its dialog: below the title, inside the border.
const uint32_t ITEMSANDBOX_BAG_CODE = 1;
const FramePoint ITEMSANDBOX_BAG_AT{12, 12};

// The bag controls of the backpack and the pouch.
uint32_t s_bags[2];
uint32_t s_desk;
uint32_t s_doll;
uint32_t s_icon;
// What the run did, for the trace.
std::vector<std::string> s_events;

void Event(const std::string& what)
{
    s_events.push_back("step " + std::to_string(Sandbox::g_step) + ": " + what);
}

// ---------------------------------------------------------------------------
// Texts: the sandbox has no string files; the split dialog's coded texts
// read as short English texts and every other text stands for itself.

struct Decode
{
    FrameTextResultFunc func;
    void* param;
    std::u16string text;
};
std::vector<Decode> s_decodes;

// The number parameter of a coded string that starts with the coded id.
bool CodedNumber(const std::u16string& coded, uint32_t stringId, uint32_t* number)
{
    const std::u16string head = TextEncodeId(stringId);
    if (coded.compare(0, head.size(), head) != 0)
        return false;
    size_t at = head.size();
    if (at >= coded.size() || coded[at] != WORD_VALUE_BASE + TEXT_PARAM_NUMBER_1)
        return false;
    uint32_t value = 0;
    for (++at; at < coded.size(); ++at) {
        value = value * TEXT_NUMBER_RADIX + ((coded[at] & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(coded[at] & WORD_BIT_MORE))
            break;
    }
    *number = value;
    return true;
}

void SandboxDecode(const char16_t* coded, FrameTextResultFunc func, void* param)
{
    static const struct
    {
        uint32_t id;
        const char16_t* text;
    } s_texts[] = {{24, u"Cancel"}, {32942, u"Move"}, {32945, u"How many to move?"}};
    std::u16string shown = coded;
    for (const auto& t : s_texts)
        if (shown == TextEncodeId(t.id))
            shown = t.text;
    uint32_t number = 0;
    if (CodedNumber(coded, 962, &number))
        shown = u"Max " + [](uint32_t n) {
            std::u16string digits;
            for (const char c : std::to_string(n))
                digits += char16_t(c);
            return digits;
        }(number);
    s_decodes.push_back(Decode{func, param, shown});
}

void SandboxCancel(FrameTextResultFunc func, void* param)
{
    for (size_t i = s_decodes.size(); i--;)
        if (s_decodes[i].func == func && s_decodes[i].param == param)
            s_decodes.erase(s_decodes.begin() + long(i));
}

// ---------------------------------------------------------------------------
// The item client's inventory and the icons

void DefineItem(uint32_t itemId, uint32_t iconFile, uint32_t quantity)
{
    ItemCliDefinition def;
    def.itemId = itemId;
    def.fileId = iconFile;
    def.type = 11;
    ItemCliDetails details;
    details.quantity = quantity;
    details.baseName = TextEncodeId(5000);
    ItemCliDefine(def, &details, false);
}

void FillInventory()
{
    ItemCliInventoryCreate(ITEMSANDBOX_INVENTORY, false);
    for (uint32_t bag = 0; bag < 2; ++bag)
        ItemCliBagCreate(ITEMSANDBOX_INVENTORY, ITEM_BAG_BASIC, bag, ITEMSANDBOX_BAG_IDS[bag],
                         ITEMSANDBOX_BAG_SIZES[bag], 0);
    DefineItem(ITEMSANDBOX_STACK, ITEMSANDBOX_ICON_FILES[0], ITEMSANDBOX_STACK_COUNT);
    DefineItem(ITEMSANDBOX_SINGLE, ITEMSANDBOX_ICON_FILES[1], 1);
    ItemCliItemPut(ITEMSANDBOX_INVENTORY, ITEMSANDBOX_STACK, ITEMSANDBOX_BAG_IDS[0], 0);
    ItemCliItemPut(ITEMSANDBOX_INVENTORY, ITEMSANDBOX_SINGLE, ITEMSANDBOX_BAG_IDS[0], 1);
}

// The item's icon: its file in the archive (the composites' icons are not
// here).
HGrTexture SandboxItemIcon(uint32_t itemId)
{
    const ItemCliData* data = ItemCliGetData(itemId);
    if (!data || !data->fileId)
        return nullptr;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(data->fileId, name);
    return GrTextureCreateFromFile(name, 0);
}

// ---------------------------------------------------------------------------
// The desk: the game view's stand-in under the dialogs

int32_t DeskProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == GM_MSG_MOVE_ITEM) {
        if (const auto* move = static_cast<const GmMsgMoveItemRec*>(msg))
            Event("move of item " + std::to_string(move->item) + " to bag slot " +
                  std::to_string(move->bag) + " position " + std::to_string(move->slot) +
                  (move->split ? ", split" : ""));
        GmViewOnUiMessage(hdr->frameId, hdr->msgId, msg, out);
        if (const uint32_t split = FrameGetChild(hdr->frameId, ITEMSANDBOX_MOVE_SPLIT))
            Event("split dialog open" + std::string(FrameIsShown(split) ? "" : " (hidden)"));
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == ITEMSANDBOX_MOVE_SPLIT && rec->notifyId == GM_SPLIT_NOTIFY_DONE &&
            rec->data) {
            const auto* result = reinterpret_cast<const GmItemSplitResult*>(rec->data);
            GmItemSplitTarget target = {0, 0};
            FrameSendMessage(rec->childId, GM_ITEM_SPLIT_MSG_GET_TARGET, &target, nullptr);
            Event("split of " + std::to_string(result->value) + " of item " +
                  std::to_string(result->itemId) + " to bag slot " +
                  std::to_string(target.targetBag) + " position " +
                  std::to_string(target.targetSlot));
        }
        if (rec->childCode == ITEMSANDBOX_MOVE_SPLIT)
            GmViewOnNotify(hdr->frameId, *rec);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_TIME) {
        std::vector<Decode> ready;
        ready.swap(s_decodes);
        for (const Decode& d : ready)
            d.func(d.param, d.text.c_str());
    }
    return FrameCallBaseProc(hdr, msg, out);
}

uint32_t Dialog(const Place& p, uint32_t code, const char16_t* title)
{
    const uint32_t dialog = FrameCreate(s_desk, 0, code, nullptr, nullptr, title);
    FrameSetRect(dialog, FramePoint{p.x, p.y}, FramePoint{p.w, p.h});
    FrameSubclass(dialog, UiCtlDlgProc, UI_CTL_DLG_FLAG_TITLE);
    FrameSetTitle(dialog, title);
    return dialog;
}

// The inventory's bag control of the bag slot, without its titled header
// (the dialog has its title), at its measured size.
uint32_t BagWindow(const Place& p, uint32_t code, const char16_t* title, uint32_t bagSlot)
{
    const uint32_t dialog = Dialog(p, code, title);
    uint32_t param = bagSlot;
    const uint32_t bag = FrameCreate(dialog, INV_BAG_STYLE_NO_HEADER, ITEMSANDBOX_BAG_CODE,
                                     InvBagProc, &param, u"Bag");
    std::vector<uint32_t> items;
    InvBagReadItems(bagSlot, &items);
    FrameSetRect(bag, ITEMSANDBOX_BAG_AT,
                 InvBagMeasure(INV_BAG_STYLE_NO_HEADER, p.w, 0, unsigned(items.size())));
    return bag;
}

// The slot of a bag's position (0 when there is none).
uint32_t BagSlot(unsigned bag, unsigned position)
{
    return s_bags[bag] ? FrameGetChild(s_bags[bag], INV_BAG_CHILD_FIRST_SLOT + position) : 0;
}

void OnStart(const EventHdr*, const void*)
{
    Sandbox::OpenRecordingDevice();
    Sandbox::StartFrames();
    FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, ITEMSANDBOX_FONT_FILE, ITEMSANDBOX_FONT_RANGE);
    FrameSetTextDecoder(SandboxDecode, SandboxCancel);
    // The slots ask the item client; the sandbox has no preferences and
    // shows no tooltips.
    UiCtlItemImageEnv env{};
    env.itemData = [](uint32_t itemId, uint32_t* fileId, uint32_t* flags) {
        const ItemCliData* data = ItemCliGetData(itemId);
        if (data) {
            *fileId = data->fileId;
            *flags = data->flags;
        }
        return data != nullptr;
    };
    env.itemQuantity = ItemCliGetQuantity;
    env.prefFlag = [](unsigned) { return false; };
    UiCtlItemImageSetEnv(&env);
    UiIconEnv icons{};
    icons.itemIconTexture = SandboxItemIcon;
    UiIconSetEnv(icons);
    FillInventory();

    s_desk = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 1, DeskProc, nullptr, u"Desk");
    FrameRegisterMessage(s_desk, GM_MSG_MOVE_ITEM);
    FrameRegisterMessage(s_desk, FRAME_MSG_TIME);
    s_bags[0] = BagWindow(ITEMSANDBOX_BACKPACK, 2, u"Backpack", 0);
    s_bags[1] = BagWindow(ITEMSANDBOX_POUCH, 3, u"Belt Pouch", 1);
    // A start-menu icon on the desk (the inventory's): dragged, its picture
    // follows the pointer.
    uint32_t startItem = ITEMSANDBOX_START_ITEM;
    s_icon = FrameCreate(s_desk, 0, 5, StartMenuIconProc, &startItem, u"Icon");
    FrameSetRect(s_icon, FramePoint{ITEMSANDBOX_ICON.x, ITEMSANDBOX_ICON.y},
                 FramePoint{ITEMSANDBOX_ICON.w, ITEMSANDBOX_ICON.h});

    // The doll inside the dialog's border and below its title.
    const uint32_t character = Dialog(ITEMSANDBOX_CHARACTER, 4, u"Character");
    s_doll = DollshotCreateDressed(
        character, FramePoint{8, 8},
        FramePoint{ITEMSANDBOX_CHARACTER.w - 44, ITEMSANDBOX_CHARACTER.h - 64});
}

// ---------------------------------------------------------------------------
// The scripted run and the status

// The middle of a frame on the screen (frame units, y upward).
FramePoint Middle(uint32_t frame)
{
    FramePoint size{0, 0};
    FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    return FrameConvertPoint(frame, FramePoint{size.x / 2, size.y / 2}, 0);
}

const unsigned STEP_DRAG = 10, STEP_DROP = 30, STEP_SPIN = 50, STEP_OK = 60, STEP_DOLL = 80,
               STEP_DOLL_END = 110, ITEMSANDBOX_STEPS = 130;

// A click on a child of the split dialog where the recording run has it.
void ClickSplitChild(EventQueue* queue, uint32_t code)
{
    const uint32_t split = FrameGetChild(s_desk, ITEMSANDBOX_MOVE_SPLIT);
    const uint32_t child = split ? FrameGetChild(split, code) : 0;
    if (!child) {
        std::fprintf(stderr, "itemsandbox: the split dialog has no child %u\n", code);
        return;
    }
    const FramePoint p = Middle(child);
    Sandbox::Click(queue, p.x, p.y);
}

void Script(EventQueue* queue, unsigned step)
{
    if (step == 0) {
        const uint32_t size[2] = {uint32_t(SCREEN_W), uint32_t(SCREEN_H)};
        EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
        return;
    }
    // Where the recording run has the stack's slot, the pouch's third slot
    // and the doll.
    if (!BagSlot(0, 0) || !BagSlot(1, 2) || !s_doll)
        return;
    const FramePoint from = Middle(BagSlot(0, 0));
    const FramePoint to = Middle(BagSlot(1, 2));
    const FramePoint doll = Middle(s_doll);
    const float dollX = doll.x, dollY = doll.y;
    const FrameKeyRec shift{OS_KEY_SHIFT, 0, EVENT_MOD_SHIFT};
    if (step == STEP_DRAG) {
        Sandbox::Mouse(queue, EVENT_MOUSE_MOVE, 0, from.x, from.y, 0);
        Sandbox::Mouse(queue, EVENT_MOUSE_DOWN, 0, from.x, from.y, 1);
    } else if (step > STEP_DRAG && step < STEP_DROP) {
        const float t = float(step - STEP_DRAG) / float(STEP_DROP - STEP_DRAG);
        Sandbox::Mouse(queue, EVENT_MOUSE_MOVE, 0, from.x + (to.x - from.x) * t,
                       from.y + (to.y - from.y) * t, 1);
        if (step == STEP_DROP - 1)
            EventQueueAppend(queue, EVENT_KEY_DOWN, sizeof(shift), &shift);
    } else if (step == STEP_DROP) {
        const FrameMouseEvent up{0, 0, to.x / SCREEN_W, to.y / SCREEN_H, 0, EVENT_MOD_SHIFT};
        EventQueueAppend(queue, EVENT_MOUSE_MOVE, sizeof(up), &up);
        EventQueueAppend(queue, EVENT_MOUSE_UP, sizeof(up), &up);
        EventQueueAppend(queue, EVENT_KEY_UP, sizeof(shift), &shift);
    } else if (step == STEP_SPIN || step == STEP_SPIN + 4) {
        // The spinner's upper button: 1, 2, 3.
        const uint32_t split = FrameGetChild(s_desk, ITEMSANDBOX_MOVE_SPLIT);
        const uint32_t spinner = split ? FrameGetChild(split, GM_ITEM_SPLIT_SPINNER) : 0;
        const uint32_t up = spinner ? FrameGetChild(spinner, 1) : 0;
        if (up) {
            const FramePoint p = Middle(up);
            Sandbox::Click(queue, p.x, p.y);
        }
    } else if (step == STEP_OK) {
        ClickSplitChild(queue, GM_ITEM_SPLIT_BTN_OK);
    } else if (step == STEP_DOLL) {
        Sandbox::Mouse(queue, EVENT_MOUSE_MOVE, 0, dollX, dollY, 0);
        Sandbox::Mouse(queue, EVENT_MOUSE_DOWN, 0, dollX, dollY, 1);
    } else if (step > STEP_DOLL && step < STEP_DOLL_END) {
        Sandbox::Mouse(queue, EVENT_MOUSE_MOVE_REL, 0, 12, 0, 1);
    } else if (step == STEP_DOLL_END) {
        Sandbox::Mouse(queue, EVENT_MOUSE_UP, 0, dollX, dollY, 0);
    }
}

std::string SplitState()
{
    const uint32_t split = s_desk ? FrameGetChild(s_desk, ITEMSANDBOX_MOVE_SPLIT) : 0;
    if (!split)
        return "split dialog closed";
    char16_t text[16] = {};
    CtlEditGetText(FrameGetChild(split, GM_ITEM_SPLIT_EDIT_VALUE), 16, text);
    std::string value;
    for (const char16_t* p = text; *p; ++p)
        value += char(*p);
    GmItemSplitTarget target = {0, 0};
    FrameSendMessage(split, GM_ITEM_SPLIT_MSG_GET_TARGET, &target, nullptr);
    const FramePoint at = Middle(split);
    char line[160];
    std::snprintf(line, sizeof(line),
                  "split dialog open: value '%s', to bag slot %u position %u, at %.0f,%.0f",
                  value.c_str(), target.targetBag, target.targetSlot, at.x, at.y);
    return line;
}

// Where a frame's middle is in the window's pixels (y downward), for a
// driver of the live run.
std::string Pixel(const char* name, uint32_t frame)
{
    const FramePoint p = Middle(frame);
    char text[64];
    std::snprintf(text, sizeof(text), "%s %.0f %.0f", name, p.x, SCREEN_H - p.y);
    return text;
}

// The places the driver points at, then the split dialog and the doll.
std::string Status()
{
    FramePoint size{0, 0};
    if (s_doll)
        FrameGetGeometry(s_doll, nullptr, &size, nullptr, nullptr);
    if (!BagSlot(0, 0) || !BagSlot(1, 2) || !size.x)
        return "no scene";
    std::string places = Pixel("stack", BagSlot(0, 0)) + "; " + Pixel("pouch", BagSlot(1, 2)) +
                         "; " + Pixel("doll", s_doll) + "; " + Pixel("icon", s_icon) + "; " +
                         (FrameGetChild(0, uint32_t(-2)) ? "dragging; " : "");
    if (const uint32_t split = FrameGetChild(s_desk, ITEMSANDBOX_MOVE_SPLIT))
        places += Pixel("ok", FrameGetChild(split, GM_ITEM_SPLIT_BTN_OK)) + "; ";
    GmDollState doll;
    char line[96] = "no doll";
    if (s_doll && GmDollGetState(s_doll, &doll))
        std::snprintf(line, sizeof(line), "doll: model %s, yaw %.2f", doll.hasModel ? "yes" : "no",
                      doll.yaw);
    return places + SplitState() + "; " + line;
}

std::string Trace()
{
    if (!s_desk)
        return "no scene\n";
    std::string out;
    for (const std::string& e : s_events)
        out += e + "\n";
    out += SplitState() + "\n";
    GmDollState doll;
    if (s_doll && GmDollGetState(s_doll, &doll)) {
        char line[160];
        std::snprintf(
            line, sizeof(line), "doll: composite %d, ready %d, view %u, zoom %.2f, yaw %.3f\n",
            int(doll.hasComposite), int(doll.modelReady), doll.viewKind, doll.zoom, doll.yaw);
        out += line;
    }
    Sandbox::Tree(&out, s_desk, 1);
    return out;
}

// ---------------------------------------------------------------------------
// Content: the placeholder models, the item art and the icons in an archive
// beside the record, made the default archive.

HArchive s_archive;

void PutContent(CArcFileObj* archive)
{
    for (const MwContentFile& file : MwMakePregameContent())
        ArcLibPut(archive, file.fileId, 0, file.bytes.data(), uint32_t(file.bytes.size()), false);
#ifdef CTLSANDBOX_GL
    for (const ContentArtFile& file : ContentArtBuild())
        ArcLibPut(archive, file.fileId, 0, file.bytes);
    for (const ContentArtFile& file : ContentStartMenuBuild())
        ArcLibPut(archive, file.fileId, 0, file.bytes);
    for (const ContentArtFile& file : ContentItemArtBuild())
        ArcLibPut(archive, file.fileId, 0, file.bytes);
    for (unsigned i = 0; i < 2; ++i)
        ArcLibPut(archive, ITEMSANDBOX_ICON_FILES[i], 0,
                  ContentItemArtIcon(ITEMSANDBOX_ICON_FILES[i], ITEMSANDBOX_ICON_COLORS[i]).bytes);
#else
    // The recording layer reads no picture: placeholder bytes.
    const char placeholder[4] = {'i', 'c', 'o', 'n'};
    for (uint32_t file : ITEMSANDBOX_ICON_FILES)
        ArcLibPut(archive, file, 0, placeholder, sizeof(placeholder), false);
#endif
}

bool OpenContent(const char* recordPath, std::string* why)
{
    const std::string path = std::string(recordPath) + ".arc";
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(path, true, &error);
    if (!archive) {
        *why = "cannot write the archive " + path;
        return false;
    }
    PutContent(archive);
    ArcLibClose(archive);
    // Writable: the models keep their runtime form in it.
    char16_t name[MAX_PATH];
    OsPathFromPosix(name, path.c_str(), MAX_PATH);
    s_archive = FileOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (s_archive)
        FileSetDefaultArchive(s_archive);
    else
        *why = "cannot open the archive " + path;
    return s_archive != nullptr;
}

void CloseContent()
{
    if (!s_archive)
        return;
    CompositeDataClear();
    FileSetDefaultArchive(nullptr);
    HandleClose(s_archive);
    s_archive = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    Sandbox::Program program{"itemsandbox", OnStart,     Script,      ITEMSANDBOX_STEPS,
                             Trace,         OpenContent, CloseContent};
    program.status = Status;
#ifndef CTLSANDBOX_GL
    // The recording build's archive sits beside the record it writes or reads.
    const char* record = nullptr;
    for (int i = 1; i < argc && !record; ++i)
        if (argv[i][0] != '-')
            record = argv[i];
    std::string why;
    if (record && !OpenContent(record, &why)) {
        std::fprintf(stderr, "itemsandbox: %s\n", why.c_str());
        return 2;
    }
    program.openGl = nullptr;
    program.closeGl = nullptr;
#endif
    const int code = Sandbox::Main(argc, argv, program);
    Sandbox::CloseRecordingDevice();
    CloseContent();
    return code;
}

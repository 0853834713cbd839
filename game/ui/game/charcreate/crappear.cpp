// The doll page, the download icons, the appearance page, its pickers and
// their cells.
#include "game/ui/game/charcreate/crappear.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "game/download/dnapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/game/charcreate/crcontext.h"
#include "game/ui/game/charcreate/crframe.h"
#include "game/ui/game/charcreate/crservices.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/uiart.h"
#include "game/ui/uidownloaded.h"
#include "game/ui/uigame.h"
#include "game/ui/uipregame.h"
#include "game/ui/uitext.h"
#include "game/ui/uiurl.h"
#include "game/ui/uicolor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const uint32_t CRAPPEAR_ART_DOWNLOAD = 122641;
const uint32_t CRAPPEAR_ART_BACKGROUND = 164437;
const uint32_t CRAPPEAR_ART_CELL_BORDER = 164435;
const uint32_t CRAPPEAR_ART_LABEL_PLATE = 164439;
// A picker's label keeps the page's text style, with a shadow.
const uint32_t CRAPPEAR_LABEL_FONT_FLAGS = GR_FONT_SHADOW;
// The plate under a picker's label: the label's rectangle widened on the
// left and moved up.
const float CRAPPEAR_PLATE_LEFT = 5;
const float CRAPPEAR_PLATE_UP = 8;
// The composite components a picker cell shows: the face (0), the headgear
// (1), the hair (2) and the upper body (3).
const uint32_t CRAPPEAR_CELL_PARTS = 0xF;
// This is an equipment slot number; CrDollSlotShown gives this slot the extra condition of the
// show-head flag.
const unsigned CRAPPEAR_HEAD_SLOT = 4;
const float CRAPPEAR_FADE = 0.5f;
// A column of two pickers: the upper one this far under the page's top, the
// lower one this far under it; a page too short for both squeezes the gap
// and then the margin down to the least that keeps the label plates clear.
const float CRAPPEAR_COLUMN_TOP = 36;
// With room to spare, a column takes 36 above the upper picker and 40 between the two;
// CrPickColumnLayout takes from this gap before it touches the top margin.
const float CRAPPEAR_COLUMN_GAP = 40;
const float CRAPPEAR_COLUMN_TOP_LEAST = CRAPPEAR_PLATE_UP;
const float CRAPPEAR_COLUMN_GAP_LEAST = 2 * CRAPPEAR_PLATE_UP;
const float CRAPPEAR_COLUMN_MARGIN = 20;
const float CRAPPEAR_CELL_SIZE = 68;
// A grown cell is 10.2 wider than a resting one, and the offset of 5.1 is half of that. Moving the
// corner by the offset therefore keeps the centre in place: 68 / 2 = 34 and 78.2 / 2 - 5.1 = 34.
// Change the three sizes together.
const float CRAPPEAR_CELL_BIG = 78.2f;
const float CRAPPEAR_CELL_OFFSET = 5.1f;
const float CRAPPEAR_SMOOTH = 0.075f;
const float CRAPPEAR_ICON = 24;
// The pitch counts from one icon's left edge to the next, so icons of 24 stand 4 apart.
const float CRAPPEAR_ICON_PITCH = 28;
// Download icon image by equipment slot (0: none).
const unsigned s_crappearIcon[EQUIPMENT_SLOTS] = {0, 0, 2, 3, 4, 5, 6, 2, 2};

// One row describes one picker: its frame name, the appearance property it edits, the doll view
// its cells use and the text id of its label.
struct CrappearPicker
{
    const char16_t* name;
    unsigned property;
    uint32_t view;
    uint32_t label;
};
// The row number is also the picker's child code on the appearance page. The page puts rows 0 and
// 1 in the left column and rows 2 and 3 in the right one, so a new order here moves the pickers.
const CrappearPicker s_crappearPickers[CR_PICKS] = {
    {u"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, 5, 415},
    {u"HairColor", CHAR_APPEARANCE_HAIR_COLOR, 5, 416},
    {u"FaceType", CHAR_APPEARANCE_FACE, 4, 419},
    {u"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, 3, 417},
};

// Carries a plain number in the pointer argument of a frame message. The receiver casts it back
// with uintptr_t and must not dereference it.
void* CrappearValue(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

// Asks by broadcast whether the creation is waiting. While the answer is nonzero the doll page
// places no items and CrDollItemFilesReady requests no files.
bool CrappearWaitsForPlay()
{
    return FrameBroadcastAsk<uint32_t>(UI_MSG_CREATE_WAITS) != 0;
}

//============================================================================
// Item files
//============================================================================

// The items' files: cancelable download requests, each file closed again as
// soon as it is in the archive.
CDownloadedFiles s_crappearFiles(DOWNLOAD_FLAG_CANCELABLE);
// Counts the doll pages alive. They share one set of requested files, which is released when the
// last page is destroyed.
unsigned s_crappearDolls;
// When set, this answers CrDollItemFilesReady in place of the item lookup and the file requests;
// null selects the normal path.
bool (*s_crappearFilesHook)(uint32_t item);

//============================================================================
// Doll page
//============================================================================

class CCrDoll : public UiCtlInstance
{
  public:
    bool OnPageMessage(uint32_t msgId, void* msg); // from CrPageProc
    void OnCreate(void* msg) override
    {
        m_context = CrContextFromCreate(msg);
        ++s_crappearDolls;
        // The pickers' dolls and icons fill their textures as fast as they
        // come while the doll is up.
        GrTextureSetModificationLimit(false);
        // The download icons must be child 0 and must exist before ApplyAll below, because Apply
        // and PutItem send them messages through Download().
        FrameCreate(m_frameId, 0, 0, CrDownloadProc, nullptr, u"Download");
        for (uint32_t id :
             {CR_EVENT_APPEARANCE, CR_EVENT_SEX, CR_EVENT_SLOT, CR_EVENT_FLAGS, CR_EVENT_STATE})
            FrameRegisterMessage(m_frameId, id);
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
        SendAppearance();
        // PutItem reads this copy of the flag, so it is filled before the first ApplyAll.
        m_showHead = m_context->TestFlags(CR_FLAG_SHOW_HEAD);
        ApplyAll();
        FrameSetForm(m_frameId, u"CharCreate-Doll");
    }
    void OnDestroy() override
    {
        GrTextureSetModificationLimit(true);
        // The count is tested before it is lowered, so it cannot wrap below zero.
        if (s_crappearDolls && !--s_crappearDolls)
            s_crappearFiles.ReleaseAll();
    }
    void OnShow(void* msg) override
    {
        FrameSendMessage(m_context->GetModelFrame(), UI_PREGAME_MSG_SHOW_CREATION, msg, nullptr);
    }
    // Finishes what Apply had to postpone. On each render it asks again for every slot whose bit
    // is set in m_waiting and places the item once all its files are there. The item is read
    // afresh from the slot, so a choice changed during the wait is the one that gets placed.
    void OnFrameRender(void* /*msg*/) override
    {
        if (CrappearWaitsForPlay())
            return;
        for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
            // Two numberings meet here: `slot` counts the creation screen's slots, while `equip`
            // is the equipment slot it maps to. The bits of m_waiting and the model's components
            // go by `equip`.
            const unsigned equip = CrSlotGetEquipSlot(slot);
            if (equip == ITEM_EQUIP_SLOT_NONE || !((m_waiting >> equip) & 1))
                continue;
            const uint32_t item = CrSlotGetEquippedItem(slot);
            if (!item)
                PutItem(0, equip);
            else if (CrDollItemFilesReady(item))
                PutItem(item, equip);
        }
        CompositeProcessPending();
    }
    // Runs for both appearance and sex events. If profession, race or sex differ from the copies
    // kept here, all components are emptied before the new appearance word is sent and filled
    // again after it, so the new body does not briefly wear the old items. A change of hair or
    // face alone sends just the word.
    void OnLookChanged()
    {
        const uint32_t profession = m_context->GetProfession();
        const uint32_t race = m_context->GetRace(), sex = m_context->GetSex();
        const bool changed = profession != m_profession || race != m_race || sex != m_sex;
        if (changed) {
            m_profession = profession;
            m_race = race;
            m_sex = sex;
            for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
                SetComponent(0, slot);
        }
        SendAppearance();
        if (changed)
            ApplyAll();
    }
    // The event covers all context flags, so the value is compared with the kept copy and other
    // flag changes do no work. When it did change, creation slot 0 alone is applied again.
    void OnFlags()
    {
        const bool showHead = m_context->TestFlags(CR_FLAG_SHOW_HEAD);
        if (showHead == m_showHead)
            return;
        m_showHead = showHead;
        Apply(0);
    }
    // The whole appearance is one packed word, sent by value in the message pointer.
    void SendAppearance()
    {
        FrameSendMessage(m_context->GetModelFrame(), UI_PREGAME_MSG_SET_APPEARANCE,
                         CrappearValue(m_context->GetAppearance()), nullptr);
    }
    void SetComponent(uint32_t item, uint32_t equip)
    {
        // The record lives on this stack frame, so the model frame has to be done with the pointer
        // when the send returns.
        UiPregameComponentRec rec{item, equip};
        FrameSendMessage(m_context->GetModelFrame(), UI_PREGAME_MSG_SET_COMPONENT, &rec, nullptr);
    }
    void ApplyAll()
    {
        for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
            Apply(slot);
    }
    // Brings one creation slot onto the model. Slots without an equipment slot, and slots the
    // context reports busy, are left as they are. An item whose files are still missing leaves its
    // component empty, sets its bit in m_waiting (equipment slot 4 sets 1 << 4 = 16) and adds a
    // download icon; OnFrameRender completes it later.
    void Apply(unsigned slot)
    {
        const unsigned equip = CrSlotGetEquipSlot(slot);
        if (equip == ITEM_EQUIP_SLOT_NONE || m_context->IsSlotBusy(slot))
            return;
        const uint32_t item = CrSlotGetEquippedItem(slot);
        if (item && !CrDollItemFilesReady(item)) {
            SetComponent(0, equip);
            m_waiting |= 1u << equip;
            FrameSendMessage(Download(), CR_DOWNLOAD_MSG_ADD, CrappearValue(equip), nullptr);
            return;
        }
        PutItem(item, equip);
    }
    // The last step for an item whose files are ready. The wait is ended before the visibility
    // test, so an item that is hidden in the current state still loses its icon. A hidden item, or
    // one that fails validation, is sent as 0, which empties the component.
    void PutItem(uint32_t item, uint32_t equip)
    {
        if (item) {
            m_waiting &= ~(1u << equip);
            // This goes out even for items that never waited; Done ignores a slot that has no
            // entry.
            FrameSendMessage(Download(), CR_DOWNLOAD_MSG_DONE, CrappearValue(equip), nullptr);
        }
        if (!CrDollSlotShown(equip, m_context->GetState(), m_showHead)) {
            item = 0;
        } else if (item && !ItemCliValidate(item)) {
            LOG_AT(2, "Invalid item id %u set on slot %u", item, equip);
            item = 0;
        }
        SetComponent(item, equip);
    }
    uint32_t Download() const { return FrameGetChild(m_frameId, 0); }

    CrContext* m_context = nullptr;
    // The look OnLookChanged last acted on. OnCreate does not fill these, so the first event is
    // compared with these starting values.
    uint32_t m_profession = 0, m_race = 3, m_sex = 2;
    // One bit per equipment slot whose item was postponed because its files were not ready.
    uint32_t m_waiting = 0;
    bool m_showHead = false;
};

//============================================================================
// Download icons
//============================================================================

UiCtlSharedImages s_crappearIcons = {{CR_IMAGE_FORMAT,
                                      CR_IMAGE_STAGE,
                                      CR_IMAGE_STAGE_FLAGS,
                                      {32, 32},
                                      {128, 64},
                                      CRAPPEAR_ART_DOWNLOAD,
                                      8}};

// One icon in the row. It slides from x `start` to x `target` while `t` runs from 0 to 1; `slot`
// is the equipment slot and the icon's child code is slot + 1.
struct CrappearEntry
{
    uint32_t slot;
    float start, target, t;
};

void CrappearDrawIcon(uint32_t frameId, const FrameContentBuiltRec& built)
{
    // Child 0 of the row is the loading text, so icons use code slot + 1. A code of 0 would wrap
    // to a huge unsigned slot and fail the range test below.
    const uint32_t slot = FrameGetCode(frameId) - 1;
    if (s_crappearIcons.list && slot < EQUIPMENT_SLOTS)
        FrameSetLayerImage(frameId, built.clientRect, s_crappearIcons.list, s_crappearIcon[slot], 0,
                           nullptr);
}

// The row of a loading text followed by one icon for each equipment slot that waits. The doll page
// adds and removes entries by message; Relayout sets where each icon should go and OnFrameRender
// slides it there.
class CCrDownload : public UiCtlInstance
{
  public:
    bool OnPageMessage(uint32_t msgId, void* msg); // from CrPageProc
    void OnCreate(void* /*msg*/) override
    {
        // 0x2000: a class bit the text control does not read.
        const uint32_t text =
            FrameCreate(m_frameId, CTLTEXT_STYLE_VCENTER | 0x2000, 0, CtlTextProc,
                        const_cast<char16_t*>(TextEncodeId(UI_TEXT_LOADING)), nullptr);
        // The text stays as child 0 for the life of the row but is transparent until Add puts in
        // the first entry.
        FrameSetOpacity(text, 0);
        UiCtlSharedImagesAcquire(&s_crappearIcons);
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    }
    void OnDestroy() override { UiCtlSharedImagesRelease(&s_crappearIcons); }
    void OnSize(void* /*msg*/) override { Relayout(); }
    void OnFrameRender(void* msg) override
    {
        const float seconds = msg ? *static_cast<const float*>(msg) : 0;
        for (CrappearEntry& e : m_entries) {
            // `t` grows by the elapsed seconds and stops at 1, so a slide takes one second. An
            // icon going from 92 to 64 stands at 92 + 0.25 * (64 - 92) = 85 after a quarter of a
            // second.
            e.t = e.t + seconds > 1 ? 1 : e.t + seconds;
            FrameSetRect(FrameGetChild(m_frameId, e.slot + 1),
                         FramePoint{e.start + e.t * (e.target - e.start), 0},
                         FramePoint{CRAPPEAR_ICON, CRAPPEAR_ICON});
        }
    }
    // Slots whose icon number is 0 (slots 0 and 1) get no entry, and a slot already in the row is
    // not added twice.
    void Add(uint32_t slot)
    {
        if (slot >= EQUIPMENT_SLOTS || !s_crappearIcon[slot])
            return;
        for (const CrappearEntry& e : m_entries)
            if (e.slot == slot)
                return;
        if (m_entries.empty())
            FrameFadeOpacity(FrameGetChild(m_frameId, 0), 0, 1, CRAPPEAR_FADE, 0);
        // An icon that Done is still fading out may yet exist under this code; it is then used
        // again instead of creating a second child with the same code.
        uint32_t icon = FrameGetChild(m_frameId, slot + 1);
        if (!icon)
            icon =
                FrameCreate(m_frameId, 0, slot + 1, CrArtProc<CrappearDrawIcon>, nullptr, nullptr);
        FrameFadeOpacity(icon, 0, 1, CRAPPEAR_FADE, 0);
        m_entries.push_back({slot, 0, 0, 0});
        Relayout();
        // Relayout has just set the new icon to slide from wherever its frame was created. Setting
        // start to target and t to 1 makes it fade in at its own place instead, while the other
        // icons keep their slides.
        m_entries.back().start = m_entries.back().target;
        m_entries.back().t = 1;
    }
    // Fades the icon out, lets the fade destroy its frame, and closes the gap. The entry is erased
    // before Relayout so that the icons behind it move up. The function returns straight after the
    // erase because the index no longer matches the list.
    void Done(uint32_t slot)
    {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].slot != slot)
                continue;
            FrameFadeOpacity(FrameGetChild(m_frameId, slot + 1), 1, 0, CRAPPEAR_FADE,
                             FRAME_FADE_DESTROY);
            m_entries.erase(m_entries.begin() + ptrdiff_t(i));
            Relayout();
            if (m_entries.empty())
                FrameFadeOpacity(FrameGetChild(m_frameId, 0), 1, 0, CRAPPEAR_FADE, 0);
            return;
        }
    }
    // Gives every entry a new target and restarts its slide from the place it has now, so a change
    // in the middle of a slide causes no jump. With a text 60 wide the targets are 64, 92 and 120.
    void Relayout()
    {
        const uint32_t text = FrameGetChild(m_frameId, 0);
        const FramePoint size = FrameMeasureUnbounded(text);
        FrameSetRect(text, FramePoint{0, 0}, size);
        float x = size.x + 4;
        for (CrappearEntry& e : m_entries) {
            FramePoint pos{}, dims{};
            FrameGetGeometry(FrameGetChild(m_frameId, e.slot + 1), &pos, &dims, nullptr, nullptr);
            e.start = pos.x;
            e.target = x;
            e.t = 0;
            x += CRAPPEAR_ICON_PITCH;
        }
    }

    std::vector<CrappearEntry> m_entries;
};

//============================================================================
// Appearance page
//============================================================================

class CCrAppearance : public UiCtlInstance
{
  public:
    bool OnPageMessage(uint32_t msgId, void* msg); // from CrPageProc
    void OnCreate(void* msg) override
    {
        m_context = CrContextFromCreate(msg);
        for (uint32_t code = 0; code < CR_PICKS; ++code) {
            // The parameter lives for one turn of the loop. The picker copies the context and
            // property from it and passes it on to its cells during its own creation, and nothing
            // keeps the pointer.
            CrPickParam param{m_context, s_crappearPickers[code].property,
                              s_crappearPickers[code].view};
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE, code, CrAppearancePickProc, &param,
                        s_crappearPickers[code].name);
        }
        FrameSetForm(m_frameId, u"CharCreate-AppearanceGroup");
        FrameRegisterMessage(m_frameId, CR_EVENT_SEX);
        FrameRegisterMessage(m_frameId, CR_EVENT_PROFESSION);
        FrameRegisterMessage(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
        Invalidate();
        // The hair style picker starts open. If another state is current, the picker just
        // remembers this and opens when the appearance state arrives.
        FrameSendMessage(FrameGetChild(m_frameId, CR_PICK_HAIR_STYLE), CR_PICK_MSG_OPEN,
                         CrappearValue(1), nullptr);
    }
    // Sex and profession can change how many choices a picker has and thus its height, so the
    // pickers and the page around them are invalidated together.
    void Invalidate()
    {
        for (uint32_t code = 0; code < CR_PICKS; ++code)
            FrameInvalidate(FrameGetChild(m_frameId, code));
        FrameInvalidate(m_frameId);
    }
    // Opens the picker that holds the focused frame and closes the others. CR_PICKS means that no
    // picker holds it; the open one then stays open.
    void OnFocus(uint32_t focus)
    {
        const uint32_t open = CrChildHolding(m_frameId, CR_PICKS, focus);
        if (open == CR_PICKS)
            return;
        for (uint32_t code = 0; code < CR_PICKS; ++code)
            FrameSendMessage(FrameGetChild(m_frameId, code), CR_PICK_MSG_OPEN,
                             CrappearValue(code == open), nullptr);
    }
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        const float W = size.x, H = size.y;
        FramePoint sizes[CR_PICKS];
        for (uint32_t code = 0; code < CR_PICKS; ++code)
            sizes[code] = FrameMeasureUnbounded(FrameGetChild(m_frameId, code));
        // Hair style over hair colour on the left, face over skin colour
        // on the right.
        Column(H, CRAPPEAR_COLUMN_MARGIN, 0, 1, sizes);
        Column(H, W - sizes[2].x - CRAPPEAR_COLUMN_MARGIN, 2, 3, sizes);
    }
    // Places two pickers at the same x, each at its measured size; the vertical share comes from
    // CrPickColumnLayout.
    void Column(float H, float x, uint32_t upper, uint32_t lower, const FramePoint* sizes)
    {
        const CrPickColumn column = CrPickColumnLayout(H, sizes[upper].y, sizes[lower].y);
        FrameSetRect(FrameGetChild(m_frameId, upper), FramePoint{x, column.upperY}, sizes[upper]);
        FrameSetRect(FrameGetChild(m_frameId, lower), FramePoint{x, column.lowerY}, sizes[lower]);
    }

    CrContext* m_context = nullptr;
};

//============================================================================
// Appearance picker
//============================================================================

void CrappearDrawBackground(uint32_t frameId, const FrameContentBuiltRec& built)
{
    UiCtlDrawSlicedArt(frameId, built.clientRect, FrameRect{13, 10, 11, 13},
                       CRAPPEAR_ART_BACKGROUND, GrDims{128, 128}, 0, nullptr, GR_TEXOP_BLEND_ALPHA);
}

void CrappearDrawPlate(uint32_t frameId, const FrameContentBuiltRec& built)
{
    UiCtlDrawSlicedArt(frameId, built.clientRect, FrameRect{8, 8, 8, 8}, CRAPPEAR_ART_LABEL_PLATE,
                       GrDims{256, 64}, 0, nullptr, GR_TEXOP_BLEND_ALPHA);
}

void CrappearDrawSelection(uint32_t frameId, const FrameContentBuiltRec& built)
{
    UiArtDrawHighlight(frameId, built.clientRect, 0, true, false, nullptr);
}

// One picker: a grid of doll cells, each showing the current look with one value of a single
// property changed. The context holds the choice; clicks and keys write to it, and its events come
// back to move the highlight. Doll work is put off through the two pending flags while the picker
// is closed or another state is current.
class CCrPick : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* param = FrameCreateParam<CrPickParam>(msg);
        ASSERT_MSG(param && param->context, "context");
        m_context = param->context;
        m_property = param->property;
        const uint32_t plate = FrameCreate(m_frameId, 0, CR_PICK_CHILD_LABEL_PLATE,
                                           CrArtProc<CrappearDrawPlate>, nullptr, u"LabelPlate");
        // Depths order the picker's children: plate and background at 0, label and resting cells
        // at 1, a grown cell at 2 and the selection at 4.
        FrameSetDepth(plate, 0);
        const uint32_t label =
            FrameCreate(m_frameId, 0, CR_PICK_CHILD_LABEL, CtlTextProc,
                        const_cast<char16_t*>(TextEncodeId(LabelText())), u"Label");
        FrameSetDepth(label, 1);
        CtlTextSetColor(label, UI_COLOR_LABEL);
        CtlTextSetFlags(label, CRAPPEAR_LABEL_FONT_FLAGS);
        for (unsigned i = 0; i < CR_PICK_CELLS; ++i) {
            char16_t name[16];
            StrPrintf(name, 16, u"Face%u", i + 1);
            // All cells are created up front and hidden. Open shows as many as there are choices,
            // so the number may change with sex or profession without creating frames.
            const uint32_t cell = FrameCreate(m_frameId,
                                              DOLL_STYLE_KIND7 | DOLL_STYLE_CLEAR |
                                                  FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_HIDDEN,
                                              CR_PICK_CHILD_FIRST_CELL + i, CrAppearanceCellProc,
                                              const_cast<CrPickParam*>(param), name);
            FrameSetDepth(cell, 1);
            // The first request picks the head's view, the second zooms in.
            GmDollViewRequest view{param->dollView, 1};
            FrameSendMessage(cell, GM_DOLL_MSG_VIEW, &view, nullptr);
            FrameSendMessage(cell, GM_DOLL_MSG_VIEW, &view, nullptr);
            // A bust: the face, headgear, hair and upper body components.
            FrameSendMessage(cell, GM_DOLL_MSG_PART_MASK, CrappearValue(CRAPPEAR_CELL_PARTS),
                             nullptr);
            GmDollRotate rotate{0, 0, param->dollView};
            FrameSendMessage(cell, GM_DOLL_MSG_ROTATE, &rotate, nullptr);
        }
        const uint32_t background =
            FrameCreate(m_frameId, 0, CR_PICK_CHILD_BACKGROUND, CrArtProc<CrappearDrawBackground>,
                        nullptr, u"Background");
        FrameSetDepth(background, 0);
        // The same 0.1 is the closed end of the background's fades in Open, so the first opening
        // starts without a jump.
        FrameSetOpacity(background, 0.1f);
        const uint32_t selection =
            FrameCreate(m_frameId, 0, CR_PICK_CHILD_SELECTION, CrArtProc<CrappearDrawSelection>,
                        nullptr, u"Selection");
        FrameSetDepth(selection, 4);
        FrameSetOpacity(selection, 0);
        for (uint32_t id : {CR_EVENT_APPEARANCE, CR_EVENT_SEX, CR_EVENT_PROFESSION, CR_EVENT_STATE})
            FrameRegisterMessage(m_frameId, id);
        FrameSetForm(m_frameId, u"CharCreate-AppearancePick");
        FrameSendMessage(Cell(0), CR_CELL_MSG_HIGHLIGHT, CrappearValue(1), nullptr);
        for (uint32_t key : {CTL_KEY_DOWN, CTL_KEY_LEFT, CTL_KEY_RIGHT, CTL_KEY_UP})
            FrameRegisterHotkey(m_frameId, key, 4);
    }
    void OnHotkey(void* msg) override
    {
        if (!msg)
            return;
        const uint32_t key = static_cast<const FrameKeyRec*>(msg)->key;
        // The range test needs the four arrow codes to be consecutive, with CTL_KEY_DOWN the
        // lowest and CTL_KEY_UP the highest.
        if (key >= CTL_KEY_DOWN && key <= CTL_KEY_UP) {
            StepKey(key);
            KeepFromBase(1);
        }
    }
    // The height follows the number of rows in use. The background is sized here too, so it always
    // covers just the measured area.
    void OnMeasure(void* msg) override
    {
        const FramePoint size{CR_PICK_WIDTH, CrPickHeight(Choices())};
        FrameAnswerMeasure(msg, size);
        FrameSetRect(FrameGetChild(m_frameId, CR_PICK_CHILD_BACKGROUND), FramePoint{0, 0}, size);
        KeepFromBase();
    }
    // Each tick of the loading timer gives one more cell its look.
    void OnTimer(void*) override
    {
        LoadNext();
        KeepFromBase();
    }

    uint32_t LabelText() const
    {
        for (const CrappearPicker& p : s_crappearPickers)
            if (p.property == m_property)
                return p.label;
        return 0;
    }
    uint32_t Cell(unsigned i) const
    {
        return FrameGetChild(m_frameId, CR_PICK_CHILD_FIRST_CELL + i);
    }
    // Capped at the number of cells created, so an index below this count always has a cell frame.
    unsigned Choices() const
    {
        const uint32_t n = CrAppearanceValueCount(m_context->GetRace(), m_context->GetSex(),
                                                  m_context->GetProfession(), m_property);
        return n < CR_PICK_CELLS ? n : CR_PICK_CELLS;
    }
    // The context stores a property value while the cells go by index. The mapping depends on
    // race, sex and profession, so the index must be asked for again after any of them changes.
    uint32_t Chosen() const
    {
        return CrAppearanceValueToIndex(m_property, m_context->GetAppearanceProperty(m_property),
                                        m_context->GetRace(), m_context->GetSex(),
                                        m_context->GetProfession());
    }
    // Builds the look for one cell. Encoding ~0u yields all bits of a property's field, which
    // serves as the mask that clears the old value before the cell's value goes in. The body scale
    // field is filled with ones, so cells look the same whatever scale is chosen; that is why
    // OnEvent need not reload on a change of scale.
    uint32_t CellAppearance(unsigned index) const
    {
        const uint32_t word = m_context->GetAppearance();
        const uint32_t value =
            CrAppearanceIndexToValue(m_property, index, m_context->GetRace(), m_context->GetSex(),
                                     m_context->GetProfession());
        return (word & ~CharCliAppearanceEncode(m_property, ~0u)) |
               CharCliAppearanceEncode(m_property, value) |
               CharCliAppearanceEncode(CHAR_APPEARANCE_BODY_SCALE, ~0u);
    }
    void Open(bool open)
    {
        // Remembered even when the function stops at the next test; OnEvent calls Open(m_open)
        // when the appearance state becomes current.
        m_open = open;
        if (m_context->GetState() != CREATE_STATE_APPEARANCE)
            return;
        const unsigned n = Choices();
        for (unsigned i = 0; i < CR_PICK_CELLS; ++i) {
            const uint32_t cell = Cell(i);
            if (i >= n) {
                FrameShow(cell, 0);
                continue;
            }
            // The fade names its full range. A cell already part of the way there continues from
            // its present opacity, so opening and closing in quick succession does not flash.
            CrFadeRec fade{open ? 0.0f : 1.0f, open ? 1.0f : 0.0f, CRAPPEAR_FADE};
            FrameSendMessage(cell, CR_CELL_MSG_FADE, &fade, nullptr);
            if (open) {
                FrameShow(cell, 1);
                // Up to two seconds, in thousandths.
                float pause = float(CrGetServices().random() % 2001) * 0.001f;
                FrameSendMessage(cell, GM_DOLL_MSG_PAUSE, &pause, nullptr);
            }
        }
        const uint32_t background = FrameGetChild(m_frameId, CR_PICK_CHILD_BACKGROUND);
        const uint32_t selection = FrameGetChild(m_frameId, CR_PICK_CHILD_SELECTION);
        if (!open) {
            FrameFadeOpacity(background, 1, 0.1f, CRAPPEAR_FADE, 0);
            FrameFadeOpacity(selection, 1, 0, CRAPPEAR_FADE, 0);
            return;
        }
        // Work postponed while the picker was closed is done here. The refresh comes first and
        // corrects highlights and looks for the current sex and profession; a pending reload then
        // walks through the cells one by one.
        if (m_refreshPending)
            Refresh(true);
        if (m_reloadPending)
            RestartLoading();
        FrameFadeOpacity(background, 0.1f, 1, CRAPPEAR_FADE, 0);
        FrameFadeOpacity(selection, 0, 1, CRAPPEAR_FADE, 0);
        FrameSetFocus(m_frameId);
    }
    // Starts the walk over the cells from the first. The old timer is stopped first, since a walk
    // may still be under way with an outdated look.
    void RestartLoading()
    {
        m_reloadPending = false;
        FrameKillTimer(m_frameId, 0);
        m_loaded = 0;
        LoadNext();
    }
    // Loads one cell per call to spread the cost of building dolls. With 6 choices, cell 0 loads
    // at once and starts the timer, five ticks load cells 1 to 5 and the sixth tick stops the
    // timer. With no choices it stops right away and no timer is started.
    void LoadNext()
    {
        if (m_loaded >= Choices()) {
            FrameKillTimer(m_frameId, 0);
            return;
        }
        if (m_loaded == 0)
            FrameSetTimer(m_frameId, 0, CR_PICK_LOAD_PERIOD);
        uint32_t appearance = CellAppearance(m_loaded);
        FrameSendMessage(Cell(m_loaded), GM_DOLL_MSG_APPEARANCE, &appearance, nullptr);
        ++m_loaded;
    }
    // Marks the chosen cell (with `reload` also gives every cell its look).
    void Refresh(bool reload)
    {
        if (reload)
            m_refreshPending = false;
        const unsigned n = Choices();
        // If the chosen index is not among the shown cells, no cell is highlighted.
        const uint32_t chosen = Chosen();
        for (unsigned i = 0; i < CR_PICK_CELLS; ++i) {
            const uint32_t cell = Cell(i);
            if (i >= n) {
                FrameShow(cell, 0);
                continue;
            }
            if (reload) {
                uint32_t appearance = CellAppearance(i);
                FrameSendMessage(cell, GM_DOLL_MSG_APPEARANCE, &appearance, nullptr);
            }
            FrameSendMessage(cell, CR_CELL_MSG_HIGHLIGHT, CrappearValue(i == chosen), nullptr);
        }
        FrameInvalidate(m_frameId);
    }
    void StepKey(uint32_t action)
    {
        if (!m_open)
            return;
        const int32_t n = int32_t(Choices());
        // With no choices there is no valid index to move to, and CrPickKeyMove would return one
        // that fails the assertion below.
        if (!n)
            return;
        const int32_t next = CrPickKeyMove(action, int32_t(Chosen()), n);
        ASSERT_MSG(next >= 0 && next < n, "newValue >= 0 && newValue < (signed)valueCount");
        m_context->SetAppearanceProperty(m_property, uint32_t(next));
    }
    void OnEvent(uint32_t id, uintptr_t value)
    {
        switch (id) {
            case CR_EVENT_APPEARANCE:
                // For this event `value` names the property that changed. The highlight moves just
                // for the picker's own property, but the dolls show the whole look, so a change in
                // another picker makes them out of date as well.
                if (value == m_property)
                    Refresh(false);
                // Body scale is left out because CellAppearance overrides it, and profession
                // because its own event below refreshes the cells.
                if (value != CHAR_APPEARANCE_BODY_SCALE && value != CHAR_APPEARANCE_PROFESSION) {
                    m_reloadPending = true;
                    if (m_open && m_context->GetState() == CREATE_STATE_APPEARANCE)
                        RestartLoading();
                }
                break;
            case CR_EVENT_SEX:
            case CR_EVENT_PROFESSION:
                // Set before the test so that a closed picker, or one in another state, catches up
                // at its next opening. Refresh(true) clears it again when the work is done at
                // once.
                m_refreshPending = true;
                FrameInvalidate(m_frameId);
                if (m_open && m_context->GetState() == CREATE_STATE_APPEARANCE)
                    Refresh(true);
                break;
            case CR_EVENT_STATE:
                m_lastState = m_context->GetState();
                if (m_lastState == CREATE_STATE_APPEARANCE) {
                    // Repeats the last open or close request, which had no visible effect if it
                    // came during another state.
                    Open(m_open);
                    Refresh(false);
                    for (unsigned i = 0; i < CR_PICK_CELLS; ++i)
                        FrameInvalidate(Cell(i));
                }
                break;
            default:
                break;
        }
    }
    // Places the selection, the label and its plate. The cells are not placed here: each one
    // follows the picker's height by itself in CrappearCellPlace.
    void Layout()
    {
        FramePoint pos{}, size{};
        FrameGetGeometry(m_frameId, &pos, &size, nullptr, nullptr);
        const uint32_t chosen = Chosen();
        // A chosen index beyond the cells puts the selection on cell 0 rather than outside the
        // grid.
        const FramePoint cell = CrPickCellPos(size.y, chosen < CR_PICK_CELLS ? chosen : 0);
        // The selection reaches past the grown cell on every side: across, it covers -8.1 to 77
        // from the cell's resting corner, where the grown cell covers -5.1 to 73.1.
        FrameSetRect(FrameGetChild(m_frameId, CR_PICK_CHILD_SELECTION),
                     FramePoint{cell.x - 8.1f, cell.y - 7.1f}, FramePoint{85.1f, 85.1f});
        const uint32_t label = FrameGetChild(m_frameId, CR_PICK_CHILD_LABEL);
        const FramePoint labelSize = FrameMeasureUnbounded(label);
        // y counts upwards, so this puts the label against the picker's top edge.
        FrameSetRect(label, FramePoint{12, size.y - labelSize.y}, labelSize);
        FrameSetRect(FrameGetChild(m_frameId, CR_PICK_CHILD_LABEL_PLATE),
                     FramePoint{12 - CRAPPEAR_PLATE_LEFT, size.y - labelSize.y + CRAPPEAR_PLATE_UP},
                     FramePoint{labelSize.x + CRAPPEAR_PLATE_LEFT, labelSize.y});
    }

    CrContext* m_context = nullptr;
    unsigned m_property = 0;
    // Both pending flags start set, so the first opening in the appearance state fills the cells.
    bool m_reloadPending = true;
    bool m_open = false;
    bool m_refreshPending = true;
    uint32_t m_lastState = CREATE_STATE_APPEARANCE;
    // The index of the next cell to load, which is also the number loaded since the last restart.
    unsigned m_loaded = 0;
};

//============================================================================
// Appearance cell
//============================================================================

class CCrCell : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnMouseHover(void* msg) override;
    void OnTimer(void* msg) override;
    void OnFrameTime(void* msg) override;

    CrContext* m_context = nullptr;
    unsigned m_property = 0;
    bool m_hovered = false;
    bool m_highlighted = false;
    // The eased values behind a cell's place and size. Code that changes a cell's size sets the
    // targets alone; OnFrameTime moves the values towards them.
    CSmoothValue m_offset{CRAPPEAR_SMOOTH, 0, 0, 0};
    CSmoothValue m_size{CRAPPEAR_SMOOTH, CRAPPEAR_CELL_SIZE, CRAPPEAR_CELL_SIZE, 0};
    // The fade time starts equal to the duration, meaning that no fade is in progress.
    float m_fadeFrom = 0, m_fadeTo = 1, m_fadeDuration = CRAPPEAR_FADE, m_fadeTime = CRAPPEAR_FADE;
};

// Sets where the size should go, not the size itself. The depth changes at once, so a growing cell
// lies over its neighbours from the first frame.
void CrappearCellGrow(uint32_t frameId, CCrCell* cell, bool big)
{
    cell->m_offset.target = big ? CRAPPEAR_CELL_OFFSET : 0;
    cell->m_size.target = big ? CRAPPEAR_CELL_BIG : CRAPPEAR_CELL_SIZE;
    FrameSetDepth(frameId, big ? 2 : 1);
}

// Reads the parent's height on each call, so cells stay on the grid when the picker is resized.
// The frame code less the first cell's code is the grid index.
void CrappearCellPlace(uint32_t frameId, const CCrCell* cell)
{
    FramePoint pos{}, size{};
    FrameGetGeometry(FrameGetParent(frameId), &pos, &size, nullptr, nullptr);
    const FramePoint grid = CrPickCellPos(size.y, FrameGetCode(frameId) - CR_PICK_CHILD_FIRST_CELL);
    FrameSetRect(frameId, FramePoint{grid.x - cell->m_offset.value, grid.y - cell->m_offset.value},
                 FramePoint{cell->m_size.value, cell->m_size.value});
}

} // namespace

//============================================================================
// Public
//============================================================================

float CrPickHeight(unsigned choices)
{
    // The integer division rounds up, so one choice more than a full row adds a whole row. The 27
    // is made of the 23 that CrPickCellPos leaves above the grid and 4 that remain under the last
    // row.
    return CR_PICK_CELL_PITCH * float((choices + CR_PICK_COLUMNS - 1) / CR_PICK_COLUMNS) + 27;
}

// Cells run left to right and then downwards. As y counts upwards, row 0 is the highest, and each
// later row is one pitch lower.
FramePoint CrPickCellPos(float pickerHeight, unsigned index)
{
    return FramePoint{float(index % CR_PICK_COLUMNS) * CR_PICK_CELL_PITCH + 8,
                      pickerHeight - float(index / CR_PICK_COLUMNS + 1) * CR_PICK_CELL_PITCH - 23};
}

// Takes missing height from the gap first (at most 24) and then from the top margin (at most 28).
// For a page of 450 and two pickers of 200 the excess is 36 + 200 + 40 + 200 - 450 = 26: the gap
// drops to 16, the margin to 34, and the pickers stand at 216 and 0. A page with room has a
// negative excess, which both clamps turn into 0.
CrPickColumn CrPickColumnLayout(float pageHeight, float upperHeight, float lowerHeight)
{
    float top = CRAPPEAR_COLUMN_TOP, gap = CRAPPEAR_COLUMN_GAP;
    float excess = top + upperHeight + gap + lowerHeight - pageHeight;
    const float squeezeGap = std::clamp(excess, 0.0f, gap - CRAPPEAR_COLUMN_GAP_LEAST);
    gap -= squeezeGap;
    excess -= squeezeGap;
    top -= std::clamp(excess, 0.0f, top - CRAPPEAR_COLUMN_TOP_LEAST);
    CrPickColumn column;
    column.upperY = pageHeight - upperHeight - top;
    // Never below the page's bottom, over the step bar under it.
    column.lowerY = std::max(0.0f, column.upperY - gap - lowerHeight);
    return column;
}

// Moves within the grid and wraps at its edges; `index` must be below `choices`. Left and right
// run through all choices in one loop, while up and down stay in their column.
int32_t CrPickKeyMove(uint32_t action, int32_t index, int32_t choices)
{
    const int32_t columns = int32_t(CR_PICK_COLUMNS);
    switch (action) {
        case CTL_KEY_DOWN: {
            const int32_t next = index + columns;
            // Past the end, the move goes to the top of the same column: with four columns and 10
            // choices, down from 7 would be 11 and becomes 3.
            return next >= choices ? index % columns : next;
        }
        case CTL_KEY_LEFT:
            return index - 1 < 0 ? choices - 1 : index - 1;
        case CTL_KEY_RIGHT:
            return index + 1 >= choices ? 0 : index + 1;
        case CTL_KEY_UP: {
            int32_t next = index - columns;
            if (next < 0) {
                // Goes to the same column in the last row, or one row higher if the last row does
                // not reach that far. With four columns and 10 choices, up from 3 gives -1 + 12 =
                // 11, which is too large, so 7; up from 1 gives 9.
                next += ((choices + 3) / columns) * columns;
                if (next >= choices)
                    next -= columns;
            }
            return next;
        }
        default:
            return index;
    }
}

// Slots 0 and 1 show in the body state alone, and the head slot additionally needs the show-head
// flag. Because the answer depends on the state, the doll page applies all slots again at each
// state change.
bool CrDollSlotShown(unsigned equipSlot, uint32_t state, bool showHead)
{
    if (equipSlot == 0 || equipSlot == 1)
        return state == CREATE_STATE_BODY;
    if (equipSlot == CRAPPEAR_HEAD_SLOT)
        return state == CREATE_STATE_BODY && showHead;
    return true;
}

void CrDollSetFilesReadyHook(bool (*hook)(uint32_t item))
{
    s_crappearFilesHook = hook;
}

// Tells whether an item can be placed now and requests its missing files as a side effect, so
// calling it again on each render is how the doll page waits. While the creation waits for play it
// answers false before any request is made. An item that names no file is ready at once.
bool CrDollItemFilesReady(uint32_t item)
{
    if (CrappearWaitsForPlay())
        return false;
    if (s_crappearFilesHook)
        return s_crappearFilesHook(item);
    const ItemCliData* data = ItemCliGetData(item);
    if (!data)
        return true; // an unknown item shows as nothing
    std::vector<uint32_t> files;
    if (data->flags & ITEM_FLAG_COMPOSITE)
        CompositeEnumFiles(1, &data->fileId, &files);
    else if (data->fileId)
        files.push_back(data->fileId);
    bool ready = true;
    for (uint32_t file : files)
        ready = s_crappearFiles.Request(file, true) && ready;
    return ready;
}

bool CCrDoll::OnPageMessage(uint32_t msgId, void* msg)
{
    switch (msgId) {
        case CR_EVENT_APPEARANCE:
        case CR_EVENT_SEX:
            OnLookChanged();
            return true;
        case CR_EVENT_SLOT:
            // The slot number is compared at full pointer width before it is narrowed, so a large
            // value cannot be cut down into the valid range.
            if (uintptr_t(msg) < EQUIPMENT_SLOTS)
                Apply(unsigned(uintptr_t(msg)));
            return true;
        case CR_EVENT_FLAGS:
            OnFlags();
            return true;
        case CR_EVENT_STATE:
            // The state decides which slots CrDollSlotShown lets through, so every slot is applied
            // again.
            ApplyAll();
            return true;
        default:
            return false;
    }
}

int32_t CrDollProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return CrPageProc<CCrDoll>(hdr, msg, out);
}

bool CCrDownload::OnPageMessage(uint32_t msgId, void* msg)
{
    if (msgId == CR_DOWNLOAD_MSG_ADD)
        Add(uint32_t(uintptr_t(msg)));
    else if (msgId == CR_DOWNLOAD_MSG_DONE)
        Done(uint32_t(uintptr_t(msg)));
    else
        return false;
    return true;
}

int32_t CrDownloadProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return CrPageProc<CCrDownload>(hdr, msg, out);
}

bool CCrAppearance::OnPageMessage(uint32_t msgId, void* msg)
{
    switch (msgId) {
        case CR_EVENT_SEX:
        case CR_EVENT_PROFESSION:
            Invalidate();
            return true;
        case FRAME_MSG_MOUSE_FOCUS_CHANGED:
            // A missing record counts as focus on frame 0.
            OnFocus(msg ? *static_cast<const uint32_t*>(msg) : 0);
            return true;
        default:
            return false;
    }
}

int32_t CrAppearanceProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return CrPageProc<CCrAppearance>(hdr, msg, out);
}

int32_t CrAppearancePickProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (CrPageDefaults(hdr, msg))
        return 0;
    // The cases below need the picker's instance. Creation, and any message that comes while no
    // instance is stored, go to the bound procedure instead.
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CCrPick>(hdr, msg, out);
    auto* pick = UiCtlInstanceOf<CCrPick>(hdr);
    switch (hdr->msgId) {
        case CR_PICK_MSG_OPEN:
            pick->Open(uintptr_t(msg) != 0);
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            // The base places the background first; the cells follow.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            pick->Layout();
            return result;
        }
        case CR_EVENT_APPEARANCE:
        case CR_EVENT_SEX:
        case CR_EVENT_PROFESSION:
        case CR_EVENT_STATE:
            pick->OnEvent(hdr->msgId, uintptr_t(msg));
            return 0;
        default:
            return UiCtlBoundProc<CCrPick>(hdr, msg, out);
    }
}

void CCrCell::OnCreate(void* msg)
{
    const auto* param = FrameCreateParam<CrPickParam>(msg);
    ASSERT_MSG(param && param->context, "context");
    // The fields are copied because the parameter belongs to the appearance page's creation loop
    // and is gone afterwards.
    m_context = param->context;
    m_property = param->property;
    FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
}

void CCrCell::OnMouseDown(void*)
{
    // Hands over the cell's index, as StepKey does. The highlight is not touched here; it follows
    // from the appearance event that reaches the picker.
    m_context->SetAppearanceProperty(m_property,
                                     FrameGetCode(m_frameId) - CR_PICK_CHILD_FIRST_CELL);
    UiPlaySoundFile(UI_SOUND_CHOICE);
}

void CCrCell::OnMouseHover(void* msg)
{
    m_hovered = uintptr_t(msg) != 0;
    // The highlighted cell stays grown when the mouse leaves it, so hovering changes the size of
    // other cells only.
    if (!m_highlighted)
        CrappearCellGrow(m_frameId, this, m_hovered);
}

// Advances the fade. The time is clamped to the duration before the opacity is worked out, so the
// last step lands exactly on the final value, and the timer stops there.
void CCrCell::OnTimer(void* msg)
{
    const auto* timer = static_cast<const FrameTimerRec*>(msg);
    m_fadeTime += timer ? timer->elapsed : 1.0f / 60;
    if (m_fadeTime >= m_fadeDuration) {
        m_fadeTime = m_fadeDuration;
        FrameKillTimer(m_frameId, 0);
    }
    // A duration of zero or less jumps to the end value and avoids the division.
    float opacity = m_fadeDuration > 0
                        ? m_fadeFrom + (m_fadeTo - m_fadeFrom) * m_fadeTime / m_fadeDuration
                        : m_fadeTo;
    // The doll's own alpha and the frame's opacity are given the same value, so the two fade in
    // step.
    FrameSendMessage(m_frameId, GM_DOLL_MSG_ALPHA, &opacity, nullptr);
    FrameSetOpacity(m_frameId, opacity);
    KeepFromBase();
}

// Runs for every frame time message, moving or not, and so also places the cell for the first time
// and after a resize of the picker.
void CCrCell::OnFrameTime(void* msg)
{
    const float seconds = msg ? *static_cast<const float*>(msg) : 0;
    SmoothCdStep(&m_offset, seconds);
    SmoothCdStep(&m_size, seconds);
    CrappearCellPlace(m_frameId, this);
}

// Handles the cell's own messages and draws the border; everything else goes through the instance
// with GmDollProc as its base, which makes the cell a doll.
int32_t CrAppearanceCellProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CR_CELL_MSG_HIGHLIGHT: {
            auto* cell = UiCtlInstanceOf<CCrCell>(hdr);
            const bool on = uintptr_t(msg) != 0;
            // Refresh sends this to each cell in use, whether its mark changed or not. Without the
            // test a repeated "off" would shrink the cell under the mouse.
            if (on != cell->m_highlighted) {
                cell->m_highlighted = on;
                CrappearCellGrow(hdr->frameId, cell, on);
            }
            return 0;
        }
        case CR_CELL_MSG_FADE: {
            const auto* fade = static_cast<const CrFadeRec*>(msg);
            if (!fade)
                return 0;
            auto* cell = UiCtlInstanceOf<CCrCell>(hdr);
            const float current = FrameGetOpacity(hdr->frameId);
            cell->m_fadeFrom = fade->from;
            cell->m_fadeTo = fade->to;
            cell->m_fadeDuration = fade->duration;
            // Finds the time at which this fade would have had the present opacity and goes on
            // from there. At opacity 0.4, a fade from 1 to 0 over 0.5 seconds starts at (0.4 - 1)
            // * 0.5 / (0 - 1) = 0.3 and has 0.2 seconds left. Equal ends would divide by zero, so
            // they start at 0.
            cell->m_fadeTime = fade->to != fade->from ? (current - fade->from) * fade->duration /
                                                            (fade->to - fade->from)
                                                      : 0;
            // An opacity that lies before the fade's starting value gives a negative time; the
            // fade then begins at its start. A time past the end is clamped by the first timer
            // tick.
            if (cell->m_fadeTime < 0)
                cell->m_fadeTime = 0;
            FrameSetTimer(hdr->frameId, 0, 1.0f / 60);
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            // The doll builds its layers first; the border goes over them.
            const int32_t result = UiCtlBoundProc<CCrCell, GmDollProc>(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The border is drawn just when bit 0 of the invalid layers is set, 2.5 beyond the
            // client rectangle on each side.
            if (built->invalidLayers & 1) {
                const FrameRect& r = built->clientRect;
                UiCtlDrawBorderArt(
                    hdr->frameId,
                    FrameRect{r.left - 2.5f, r.bottom - 2.5f, r.right + 2.5f, r.top + 2.5f},
                    CRAPPEAR_ART_CELL_BORDER, GrDims{64, 64}, 0, nullptr, GR_TEXOP_BLEND_ALPHA);
            }
            return result;
        }
        default:
            return UiCtlBoundProc<CCrCell, GmDollProc>(hdr, msg, out);
    }
}

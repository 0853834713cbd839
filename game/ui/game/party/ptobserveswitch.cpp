// The observe switch: while the player observes a game, a row of buttons,
// one per party of the observed game in its team colour with its emblem,
// and a menu button; a click picks the party the observe panel shows.
#include "game/ui/game/party/party.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grgeom.h"
#include "engine/text/text.h"
#include "game/const/constmisc.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/missionmatch.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <string>

namespace {

const float PTOBSERVE_BUTTON = 24;
// Vertical step between rows: a button's 24 plus a gap of 1. Change it together with
// PTOBSERVE_BUTTON and PTOBSERVE_GAP.
const float PTOBSERVE_ROW = 25;
const float PTOBSERVE_GAP = 1;
const float PTOBSERVE_MENU_GAP = 8;
const float PTOBSERVE_MEASURE = 32;
const float PTOBSERVE_INSET = 2;
const uint32_t PTOBSERVE_TEXT_MENU = 1234;
const uint32_t PTOBSERVE_NO_COLOR_ROW = 7;
const uint32_t PTOBSERVE_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL;
const uint32_t PTOBSERVE_COLOR = 0xffff0000;
// Taken off the first adjust value for the colour layer; PtobserveMaterial adds it back before
// raising the emblem's.
const float PTOBSERVE_COLOR_LOWER = 0.3f;
const float PTOBSERVE_EMBLEM_RAISE = 0.6f;
const unsigned PTOBSERVE_EMBLEM_WORD = 5;
const uint32_t PTOBSERVE_ART_BUTTONS = 158269;
const uint32_t PTOBSERVE_ART_HIGHLIGHT = 152636;
const uint32_t PTOBSERVE_TIP_ANCHOR = 8, PTOBSERVE_TIP_ALIGN = 1;
const uint32_t PTOBSERVE_STYLE_HOVER_ONLY = 0x10000;
// Indices into s_btnImageList. Their order must follow the art, and the count of six is repeated
// where PartyObserveButtonProc describes the list.
enum : unsigned
{
    PTOBSERVE_IMAGE_FRAME = 0,
    PTOBSERVE_IMAGE_CHECKED = 1,
    PTOBSERVE_IMAGE_PUSHED = 2,
    PTOBSERVE_IMAGE_HOVER = 3,
    PTOBSERVE_IMAGE_MENU = 4,
    PTOBSERVE_IMAGE_MENU_PUSHED = 5,
};
// Each bit is 1 shifted by the layer's number: base is layer 0, the frame layer 1 and the
// highlight layer 8. PtobserveButtonContent tests these bits and draws into those numbers.
const uint32_t PTOBSERVE_LAYER_BASE = 0x1, PTOBSERVE_LAYER_FRAME = 0x2,
               PTOBSERVE_LAYER_HIGHLIGHT = 0x100;

// Shared by all the buttons and described to UiCtlClassImageLists in PartyObserveButtonProc, so no
// single button may release them.
HFrameImageList s_btnImageList;
HFrameImageList s_highlightImageList;

class CPtObserveSwitch : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Party id of the checked button, 0 while none is selected.
    uint32_t m_selected = 0;
    std::vector<uint32_t> m_codes; // child order: the party buttons, then the menu
};

class CPtObserveButton : public UiCtlInstance
{
  public:
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;
    void OnGetBorder(void* out) override;
    void OnMeasure(void* msg) override;

    uint32_t m_partyId = 0;
    // Owned by the button and released on destruction or when a new party is set. It stays null
    // for the menu button, which is never sent a party.
    HGrMaterial m_material = nullptr;
};

void PtobserveTip(uint32_t button, const char16_t* text)
{
    if (!text)
        return;
    UiTipSetText(button, text);
    FrameSetTooltipPlacement(button, PTOBSERVE_TIP_ANCHOR, PTOBSERVE_TIP_ALIGN, FramePoint{0, 0});
}

// Moves the check mark and the selection without notifying the parent. PtobserveOnNotify sends the
// notification itself for clicks, while a caller selecting by message is expected to read the
// result back.
void PtobserveSelect(CPtObserveSwitch* sw, uint32_t partyId)
{
    if (partyId == sw->m_selected)
        return;
    // Party buttons use the party id plus one as child code, since code 0 belongs to the menu
    // button.
    if (const uint32_t old =
            sw->m_selected ? FrameGetChild(sw->m_frameId, sw->m_selected + 1) : 0) {
        CtlBtnSetChecked(old, false);
        FrameSetDepth(old, 0);
    }
    const uint32_t next = FrameGetChild(sw->m_frameId, partyId + 1);
    if (!next) {
        LOG_AT(2, "Observe switch: party %u is not in the observed game; not selected", partyId);
        return;
    }
    CtlBtnSetChecked(next, true);
    // The checked button is drawn shifted by a pixel, so its depth is set apart from its
    // neighbours', which stay at 0.
    FrameSetDepth(next, 1);
    sw->m_selected = partyId;
}

// Makes one button per distinct party, selects the first and adds the menu button at the end.
// PtObserveLayout relies on m_codes having the same order to put the wider gap before the menu.
void PtobserveCreate(CPtObserveSwitch* sw)
{
    std::vector<uint32_t> tokens;
    MissionCliCollectEntities(&tokens);
    uint32_t first = 0;
    for (const uint32_t token : tokens) {
        const uint32_t partyId = token ? MissionCliGetGameAgent(token, 0) : 0;
        // 0xFFFFFFFF must not get through: adding one would wrap it to 0, the menu's child code.
        if (!partyId || partyId == 0xFFFFFFFF) {
            LOG_AT(2, "Observe switch: team %u without a party; no button", token);
            continue;
        }
        // Two teams can resolve to the same party; the second finds the button already there and
        // is skipped.
        if (FrameGetChild(sw->m_frameId, partyId + 1))
            continue;
        const uint32_t button = FrameCreate(sw->m_frameId, PT_OBSERVE_BUTTON_STYLES, partyId + 1,
                                            PartyObserveButtonProc, nullptr, nullptr);
        if (!button)
            continue;
        // The party id itself travels in the pointer argument; the button converts it back and
        // never dereferences it.
        FrameSendMessage(button, PT_OBSERVE_BUTTON_MSG_SET_PARTY,
                         reinterpret_cast<void*>(uintptr_t(partyId)), nullptr);
        PtobserveTip(button, PtUtilGetPartyNameText(partyId));
        // Recorded only after the button was created, so a failed creation leaves no empty place
        // in the row.
        sw->m_codes.push_back(partyId + 1);
        if (!first)
            first = partyId;
    }
    if (first)
        PtobserveSelect(sw, first);
    if (const uint32_t menu = FrameCreate(sw->m_frameId, PT_OBSERVE_MENU_STYLES, 0,
                                          PartyObserveButtonProc, nullptr, nullptr)) {
        PtobserveTip(menu, TextEncodeId(PTOBSERVE_TEXT_MENU));
        sw->m_codes.push_back(0);
    }
}

void PtobserveOnNotify(CPtObserveSwitch* sw, const FrameNotifyRec& rec)
{
    if (rec.childCode == 0) {
        if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        FramePoint pos{0, 0}, size{0, 0};
        // Only the size is used from here; both corners are then converted from the button's own
        // coordinates into those of frame 0, so the receiver can place a menu without knowing this
        // frame.
        FrameGetGeometry(rec.childId, &pos, &size, nullptr, nullptr);
        const FramePoint low = FrameConvertPoint(rec.childId, FramePoint{0, 0}, 0);
        const FramePoint high = FrameConvertPoint(rec.childId, size, 0);
        // Static because the parent receives its address, which thus stays valid after the handler
        // returns. The next click on the menu button overwrites the contents.
        static PtObserveMenuRec s_menu;
        s_menu = {low.x, high.y, high.x, low.y, sw->m_selected};
        FrameNotifyParent(sw->m_frameId, PT_OBSERVE_NOTIFY_MENU, uintptr_t(&s_menu), 0);
        return;
    }
    // A party button (a radio button) reports the click that checks it.
    if (rec.notifyId != CTLBTN_NOTIFY_CHECKED)
        return;
    const uint32_t partyId = rec.childCode - 1;
    // Clicking the party already selected ends here, which spares the panel from destroying and
    // rebuilding the same roster.
    if (partyId == sw->m_selected)
        return;
    // Selection comes before the notification, so a parent that asks for the party while handling
    // it gets the new one.
    PtobserveSelect(sw, partyId);
    FrameNotifyParent(sw->m_frameId, PT_OBSERVE_NOTIFY_PARTY, partyId, 0);
}

// One flag per entry of m_codes in the same order, true for the menu. OnSize depends on this to
// match places[i] with m_codes[i].
std::vector<bool> PtobserveMenuFlags(const CPtObserveSwitch* sw)
{
    std::vector<bool> menu;
    for (uint32_t code : sw->m_codes)
        menu.push_back(code == 0);
    return menu;
}

// The button's team colour and emblem as a material of one or two layers.
HGrMaterial PtobserveMaterial(uint32_t partyId)
{
    const uint32_t row = PtObserveColorRow(MissionCliGetGameEntityValue(partyId));
    // A local copy, because the first value is changed twice below and the team colour table must
    // stay as it is.
    float values[5];
    const float* adjust = ConstColorTeamGetAdjust(row);
    std::copy(adjust, adjust + 5, values);
    HGrTexture textures[2] = {GrBuildColorTextureEx(PTOBSERVE_COLOR, PTOBSERVE_TEXTURE_FLAGS),
                              nullptr};
    // The colour layer ends up darker than the emblem. If the table's first value is 0.1, the
    // colour is adjusted with -0.2, and the emblem further down with 0.7.
    values[0] -= PTOBSERVE_COLOR_LOWER;
    if (textures[0])
        GrTextureAdjust(textures[0], values[0], values[1], values[2], values[3], values[4]);
    unsigned layers = 1;
    // The emblem is optional: without entity data or without its art, the material has the colour
    // layer alone.
    if (const auto* emblem = static_cast<const uint32_t*>(MissionCliGetGameEntityData(partyId))) {
        if (HGrTexture shared = UiCtlArtTexture(ConstEmblemGetFile(emblem[PTOBSERVE_EMBLEM_WORD]),
                                                PTOBSERVE_TEXTURE_FLAGS)) {
            // A copy of its own: the file's texture is shared.
            textures[1] = GrTextureDuplicate(shared);
            HandleClose(shared);
            GrTextureRemoveLevel(textures[1], false);
            GrTextureRemoveLevel(textures[1], false);
            GrTextureUnpack(textures[1], 1);
            // Undoes the lowering done for the colour and adds the raise, so the net change from
            // the table is +0.6. The other four values are the same for both layers.
            values[0] += PTOBSERVE_COLOR_LOWER + PTOBSERVE_EMBLEM_RAISE;
            GrTextureAdjust(textures[1], values[0], values[1], values[2], values[3], values[4]);
            layers = 2;
        }
    }
    // The colour is loaded first and the emblem blended over it by its alpha. Only the first
    // `layers` entries of these arrays count.
    const unsigned ops[2] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA};
    const uint32_t flags[2] = {0, 0};
    const int coords[2] = {0, 0}, transforms[2] = {-1, -1};
    // Without the colour texture there is no material at all, even if an emblem was loaded.
    // PtobserveButtonContent then leaves the base layer undrawn.
    HGrMaterial material = textures[0]
                               ? GrMaterialCreate(layers, textures, ops, flags, coords, transforms,
                                                  GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT)
                               : nullptr;
    // The local texture handles are closed whether or not a material was made. The second is null
    // for a party without an emblem, hence the variant that accepts null.
    for (HGrTexture texture : textures)
        HandleCloseSafe(texture);
    return material;
}

void PtobserveButtonContent(const CPtObserveButton* button, const FrameContentBuiltRec& built)
{
    const uint32_t frame = button->m_frameId;
    const bool menu = FrameTestStyles(frame, PT_OBSERVE_MENU_STYLES) != 0;
    const bool checked = CtlBtnGetChecked(frame);
    const bool pushed = CtlBtnIsPushed(frame);
    const bool hovered = FrameGetMouseFocus() == frame;
    FrameRect r = built.frameRect;
    // Moves the whole picture one pixel right and one down, as the arguments are left, bottom,
    // right and top with y growing upward. OnGetBorder shifts the border to match.
    if (checked || pushed)
        r = UiCtlRectAdd(r, 1, -1, 1, -1);
    // Only layers reported as invalid are set again; the others keep what they had.
    if (built.invalidLayers & PTOBSERVE_LAYER_BASE) {
        if (menu) {
            FrameSetLayerImage(frame, r, s_btnImageList,
                               pushed ? PTOBSERVE_IMAGE_MENU_PUSHED : PTOBSERVE_IMAGE_MENU, 0,
                               nullptr);
        } else if (button->m_material) {
            const FrameRect inner = UiCtlRectAdd(r, PTOBSERVE_INSET, PTOBSERVE_INSET,
                                                 -PTOBSERVE_INSET, -PTOBSERVE_INSET);
            FrameSetLayerMaterial(frame, inner, button->m_material, FramePoint{1, -1},
                                  FramePoint{0, 1}, 0, nullptr);
        }
    }
    if (!menu && (built.invalidLayers & PTOBSERVE_LAYER_FRAME)) {
        unsigned image = PTOBSERVE_IMAGE_FRAME;
        // Checked wins over everything. Otherwise a button with the hover-only style knows just
        // the plain and hover images, while an ordinary one prefers pushed to hover to plain.
        if (checked)
            image = PTOBSERVE_IMAGE_CHECKED;
        else if (FrameTestStyles(frame, PTOBSERVE_STYLE_HOVER_ONLY) && hovered)
            image = PTOBSERVE_IMAGE_HOVER;
        else if (!FrameTestStyles(frame, PTOBSERVE_STYLE_HOVER_ONLY))
            image = pushed    ? PTOBSERVE_IMAGE_PUSHED
                    : hovered ? PTOBSERVE_IMAGE_HOVER
                              : PTOBSERVE_IMAGE_FRAME;
        FrameSetLayerImage(frame, r, s_btnImageList, image, 1, nullptr);
    }
    // Applies to the menu button too, unlike the frame layer above.
    if ((built.invalidLayers & PTOBSERVE_LAYER_HIGHLIGHT) && hovered)
        FrameSetLayerImage(frame, r, s_highlightImageList, 0, 8, nullptr);
}

} // namespace

// Value 0 means no team colour and is sent to row 7; any other value is used as the row directly.
uint32_t PtObserveColorRow(uint32_t colorValue)
{
    return colorValue ? colorValue : PTOBSERVE_NO_COLOR_ROW;
}

// Places buttons left to right from the top row down and returns the space they cover. At width
// 100, three parties stand at x 0, 25 and 50. The menu would come at 74 + 8 = 82, past the limit
// of 76, so it wraps to x 0 one row lower. The result is 74 wide and 49 high.
FramePoint PtObserveLayout(const std::vector<bool>& menu, float width, float height,
                           std::vector<FramePoint>* places)
{
    places->clear();
    float x = 0, y = height - PTOBSERVE_BUTTON;
    float widest = 0;
    unsigned rows = menu.empty() ? 0 : 1;
    for (size_t i = 0; i < menu.size(); ++i) {
        places->push_back(FramePoint{x, y});
        widest = std::max(widest, x + PTOBSERVE_BUTTON);
        x += PTOBSERVE_BUTTON;
        if (i + 1 < menu.size()) {
            x += menu[i + 1] ? PTOBSERVE_MENU_GAP : PTOBSERVE_GAP;
            // Tests whether the next button would still fit whole. In a width under 24 nothing
            // does, so each button gets a row of its own and none is dropped. A wrapped menu
            // button loses its wider gap, as x restarts at 0.
            if (x > width - PTOBSERVE_BUTTON) {
                x = 0;
                y -= PTOBSERVE_ROW;
                ++rows;
            }
        }
    }
    // Rows after the first add 25 each, so two rows take 49. With no buttons both numbers are 0.
    return FramePoint{widest, rows ? PTOBSERVE_BUTTON + PTOBSERVE_ROW * float(rows - 1) : 0};
}

void CPtObserveSwitch::OnCreate(void*)
{
    PtobserveCreate(this);
}

void CPtObserveSwitch::OnChildNotify(void* msg)
{
    PtobserveOnNotify(this, *static_cast<const FrameNotifyRec*>(msg));
    KeepFromBase();
}

void CPtObserveSwitch::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    std::vector<FramePoint> places;
    PtObserveLayout(PtobserveMenuFlags(this), size.x, size.y, &places);
    // The buttons get a fixed 24 by 24 here; the size they report in their own OnMeasure is not
    // consulted.
    for (size_t i = 0; i < places.size(); ++i)
        if (const uint32_t child = FrameGetChild(m_frameId, m_codes[i]))
            FrameSetRect(child, places[i], FramePoint{PTOBSERVE_BUTTON, PTOBSERVE_BUTTON});
}

void CPtObserveSwitch::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    std::vector<FramePoint> places;
    // The height passed is 0, which makes the places meaningless. Only the returned size is used,
    // and it does not depend on the height.
    FrameAnswerMeasure(msg, PtObserveLayout(PtobserveMenuFlags(this), rec->maxWidth, 0, &places));
    KeepFromBase(1);
}

int32_t PartyObserveSwitchProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PT_OBSERVE_MSG_GET_PARTY:
            // The answer goes through the out pointer, so a caller without one gets a log line and
            // no write.
            if (!out) {
                LOG_AT(1, "Observe switch: party asked without an answer word");
                return 0;
            }
            *static_cast<uint32_t*>(out) = UiCtlInstanceOf<CPtObserveSwitch>(hdr)->m_selected;
            return 0;
        case PT_OBSERVE_MSG_SELECT:
            // The message is a record of 32-bit words from which one word gives the party. A null
            // record is ignored and the selection stays.
            if (msg)
                PtobserveSelect(UiCtlInstanceOf<CPtObserveSwitch>(hdr),
                                static_cast<const uint32_t*>(msg)[PT_OBSERVE_RECORD_PARTY_WORD]);
            return 0;
        default:
            return UiCtlBoundProc<CPtObserveSwitch>(hdr, msg, out);
    }
}

void CPtObserveButton::OnDestroy()
{
    UiCtlRelease(&m_material);
}

void CPtObserveButton::OnBuildContent(void* msg)
{
    PtobserveButtonContent(this, *static_cast<const FrameContentBuiltRec*>(msg));
    KeepFromBase();
}

void CPtObserveButton::OnGetBorder(void* out)
{
    // The menu button has no inset frame, so its border is left to the base class.
    if (FrameTestStyles(m_frameId, PT_OBSERVE_MENU_STYLES))
        return;
    // Pushed or checked, the border goes from 2 on each side to 3 left and top, 1 right and
    // bottom. The sums stay at 4, so the content moves without changing size.
    const float shift = CtlBtnIsPushed(m_frameId) || CtlBtnGetChecked(m_frameId) ? 1.0f : 0.0f;
    UiCtlSetBorder(out, PTOBSERVE_INSET + shift, PTOBSERVE_INSET - shift, PTOBSERVE_INSET - shift,
                   PTOBSERVE_INSET + shift);
    KeepFromBase();
}

void CPtObserveButton::OnMeasure(void* msg)
{
    // A fixed size for any parent that measures the button. The observe switch does not, and sets
    // 24 instead.
    FrameAnswerMeasure(msg, FramePoint{PTOBSERVE_MEASURE, PTOBSERVE_MEASURE});
    KeepFromBase(1);
}

int32_t PartyObserveButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Messages the image list helper handles go straight to the base, before the code below looks
    // for a button instance.
    if (UiCtlClassImageLists(
            hdr, {{&s_btnImageList,
                   {21, 14, GR_TEXFLAG_DXTL, {32, 32}, {128, 64}, PTOBSERVE_ART_BUTTONS, 6}},
                  {&s_highlightImageList,
                   {21, 14, GR_TEXFLAG_DXTL, {32, 32}, {32, 32}, PTOBSERVE_ART_HIGHLIGHT, 1}}}))
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case PT_OBSERVE_BUTTON_MSG_SET_PARTY: {
            auto* button = UiCtlInstanceOf<CPtObserveButton>(hdr);
            button->m_partyId = uint32_t(uintptr_t(msg));
            // The old material has to be released before the pointer is overwritten, or its handle
            // would be lost when a button is given another party.
            UiCtlRelease(&button->m_material);
            button->m_material = PtobserveMaterial(button->m_partyId);
            FrameInvalidate(hdr->frameId);
            return 0;
        }
        default:
            // CtlBtnProc is the base here, so clicking, pushing and checking come from the
            // standard button and this class adds only its look and size.
            return UiCtlBoundProc<CPtObserveButton, CtlBtnProc>(hdr, msg, out);
    }
}

// The guild add-service page: the services a registrar sells to the
// player's guild, each bought once. The list marks the services the guild
// owns; the info panel shows the selected one's icon, name, description and
// price; the buy button's tooltip says why a service cannot be bought.
#include "game/ui/game/vendor/vnguild.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/const/constmisc.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclinames.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/uicolor.h"
#include "game/ui/uimaterial.h"
#include "game/ui/uitip.h"
#include "game/const/const.h"

#include <string>

namespace {

// Builds a page with a list of services and an info panel, and carries a purchase from click to
// answer. One bit mask from the offer decides which entries exist, a second records which are
// owned. Selection changes in the list lead to UpdateBuy and UpdateInfo, which read the selection
// and the owned mask afresh. The panel class serves both as list entry and as info panel, and
// takes its state through frame messages to its proc. Buy marks one service as pending and
// OnAnswer ends that state on error or success, so a second purchase cannot start in between.
const uint32_t VNGSVC_TEXT_HELP = 985;
const uint32_t VNGSVC_TEXT_BUY = 982;
const uint32_t VNGSVC_TEXT_OWNED = 981;
const uint32_t VNGSVC_TEXT_MISSING_GOLD = 983;
const uint32_t VNGSVC_TEXT_ALREADY_OWNED = 984;
const uint32_t VNGSVC_TEXT_BOUGHT = 1834;
const uint32_t VNGSVC_ICON_ART = 175137;
const float VNGSVC_ICON_STEP = 0.25f; // 64 x 64 icons in a 256 x 256 file
const uint32_t VNGSVC_LIST_STYLES = CTLFRAMELIST_STYLE_SELECT_MOVES | CTLFRAMELIST_STYLE_SELECT_FIRST;
const uint32_t VNGSVC_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t VNGSVC_DETAIL = FRAME_STYLE_CONTROL_FIRST; // the panel's own style: the info panel
const uint32_t VNGSVC_INFO_STYLES = VNGSVC_DETAIL | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNGSVC_GOLD_STYLES = GOLD_DISPLAY_STYLE_AFFORD;
// Sent by a list entry to its parent, the list; the page sees it as the inner notification of the
// list's own one.
const uint32_t VNGSVC_NOTIFY_ACTIVATED = 8;

// Name text, description text and icon cell, indexed by service number, so the rows must keep the
// order of those numbers. An icon of -1 means no picture, as in row 0. The cells need not follow
// the rows: row 12 uses cell 13, while rows 13 and 14 use cells 11 and 12.
const VnGuildServiceInfo VNGSVC_INFO[VN_GUILD_SERVICE_NONE] = {
    {CONST_TEXT_NONE, CONST_TEXT_NONE, -1},
    {986, 987, 0},
    {988, 989, 1},
    {990, 991, 2},
    {992, 993, 3},
    {994, 995, 4},
    {996, 997, 5},
    {998, 999, 6},
    {1000, 1001, 7},
    {1002, 1003, 8},
    {1004, 1005, 9},
    {1006, 1007, 10},
    {79112, 79113, 13},
    {79114, 79115, 11},
    {79116, 79117, 12},
};

const FrameFormControl VNGSVC_FORM[] = {
    {VN_GUILD_SERVICE_TXT_HELP, 8, 4, 404, 20, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_SERVICE_LIST, 8, 28, 404, 256, VENDOR_FORM_ALL, 0, 0},
    {VN_GUILD_SERVICE_INFO, 8, 288, 404, 150, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_SERVICE_BTN_BUY, 220, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_GUILD_SERVICE_BTN_EXIT, 320, 446, 92, 24, VENDOR_FORM_BR, 0, 0},
};
const GrDims VNGSVC_ENTRY_SIZE = {380, 48};
// The owned label and the price share one rectangle at 256, 14; this works because SetOwned shows
// at most one of the two.
const FrameFormControl VNGSVC_ENTRY_FORM[] = {
    {VN_GUILD_SERVICE_ENTRY_SELECTION, 0, 0, 380, 48, VENDOR_FORM_ALL, 0, 0},
    {VN_GUILD_SERVICE_ENTRY_ICON, 2, 2, 44, 44, VENDOR_FORM_TL, 0, 0},
    {VN_GUILD_SERVICE_ENTRY_NAME, 52, 4, 200, 40, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_SERVICE_ENTRY_OWNED, 256, 14, 120, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {VN_GUILD_SERVICE_ENTRY_GOLD, 256, 14, 120, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
};
const GrDims VNGSVC_INFO_SIZE = {404, 150};
// Uses the same child codes as the list entry, so SetService and SetOwned serve both layouts. It
// adds the description and has no selection frame.
const FrameFormControl VNGSVC_INFO_FORM[] = {
    {VN_GUILD_SERVICE_ENTRY_ICON, 2, 2, 64, 64, VENDOR_FORM_TL, 0, 0},
    {VN_GUILD_SERVICE_ENTRY_NAME, 72, 4, 200, 24, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_SERVICE_ENTRY_OWNED, 276, 4, 124, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {VN_GUILD_SERVICE_ENTRY_GOLD, 276, 4, 124, 20, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {VN_GUILD_SERVICE_ENTRY_DESC, 72, 30, 328, 116, VENDOR_FORM_ALL, 0, 0},
};

// Passes on the first value of the lookup and drops the second. Both start at 0, so the result is
// defined even if the lookup writes nothing.
uint32_t VngsvcPrice(uint32_t service)
{
    uint32_t price = 0;
    uint32_t second = 0;
    ConstGuildGetServicePrice(service, &price, &second);
    return price;
}

// A service entry of the list, or the info panel (detail style).
class CVnGuildServicePanel : public UiCtlInstance
{
  public:
    // VN_GUILD_SERVICE_NONE is one past the last valid number, so "less than NONE" is the validity
    // test used throughout.
    uint32_t m_service = VN_GUILD_SERVICE_NONE;
    bool m_owned = false;
    // Set from the frame's style at the start of OnCreate, since the choice of children, form,
    // size and name colour depends on it.
    bool m_detail = false;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void OnCreate(void* msg) override
    {
        // The message points to a slot that holds the creator's parameter: a two-word record for a
        // list entry, null for the info panel.
        void* createParam = msg ? *static_cast<void* const*>(msg) : nullptr;
        m_detail = FrameTestStyles(m_frameId, VNGSVC_DETAIL) != 0;
        const uint32_t icon =
            FrameCreate(m_frameId, 0, VN_GUILD_SERVICE_ENTRY_ICON, CtlImgProc, nullptr, nullptr);
        FrameSetMouseFlags(icon, 0, UI_CTL_MOUSE_ALL);
        const uint32_t owned =
            FrameCreate(m_frameId, 0, VN_GUILD_SERVICE_ENTRY_OWNED, CtlTextProc, nullptr, nullptr);
        CtlTextSetCoded(owned, TextEncodeId(VNGSVC_TEXT_OWNED));
        FrameSetMouseFlags(owned, 0, UI_CTL_MOUSE_ALL);
        const uint32_t name =
            FrameCreate(m_frameId, 0, VN_GUILD_SERVICE_ENTRY_NAME, CtlTextProc, nullptr, nullptr);
        FrameSetMouseFlags(name, 0, UI_CTL_MOUSE_ALL);
        if (m_detail)
            FrameSetTextStyle(name, 7);
        const uint32_t gold =
            FrameCreate(m_frameId, VNGSVC_GOLD_STYLES, VN_GUILD_SERVICE_ENTRY_GOLD, GoldDisplayProc,
                        nullptr, nullptr);
        FrameSetMouseFlags(gold, 0, UI_CTL_MOUSE_ALL);
        if (m_detail) {
            // 0x40000 is not a style the multi-line text reads; kept as the page had it.
            CtlViewCreateRec page = {0x40000, CtlTextMlProc, nullptr};
            FrameCreate(m_frameId, VNGSVC_VIEW_STYLES, VN_GUILD_SERVICE_ENTRY_DESC, UiCtlViewProc,
                        &page, nullptr);
            FrameDefineForm(m_frameId, u"VnGuildService-Info", VNGSVC_INFO_SIZE,
                            sizeof(VNGSVC_INFO_FORM) / sizeof(VNGSVC_INFO_FORM[0]),
                            VNGSVC_INFO_FORM);
        } else {
            // Only list entries get a selection frame, which is why OnMouseHover and SetSelected
            // look the child up and skip it when the result is 0.
            const uint32_t selection = FrameCreate(m_frameId, 0, VN_GUILD_SERVICE_ENTRY_SELECTION,
                                                   GmCtlSelectionProc, nullptr, nullptr);
            FrameSetDepth(selection, -1);
            FrameSetMouseFlags(selection, 0, UI_CTL_MOUSE_ALL);
            FrameDefineForm(m_frameId, u"VnGuildService-Item", VNGSVC_ENTRY_SIZE,
                            sizeof(VNGSVC_ENTRY_FORM) / sizeof(VNGSVC_ENTRY_FORM[0]),
                            VNGSVC_ENTRY_FORM);
        }
        // Must come after the children are made, because it colours the name text.
        SetSelected(false);
        if (createParam) {
            // Word 0 is the service number and word 1 the owned flag, the layout that
            // CVnGuildAddService::Create fills in. The record is read here and no pointer to it is
            // kept.
            const auto* rec = static_cast<const uint32_t*>(createParam);
            SetService(rec[0]);
            SetOwned(rec[1] != 0);
        } else {
            SetService(VN_GUILD_SERVICE_NONE);
            SetOwned(false);
        }
    }

    // A double click on an entry of the list buys its service.
    void OnMouseDown(void* msg) override
    {
        const auto* mouse = static_cast<const FrameMouseRec*>(msg);
        // The notification carries no service number; Buy works on whatever the list has selected.
        // The m_detail test keeps a double click on the info panel from buying.
        if (mouse && mouse->button == 0 && mouse->doubleClick && !m_detail)
            FrameNotifyParent(m_frameId, VNGSVC_NOTIFY_ACTIVATED, 0, 0);
    }
    void OnMouseHover(void* msg) override
    {
        if (const uint32_t selection = Child(VN_GUILD_SERVICE_ENTRY_SELECTION))
            FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_HOVER, msg, nullptr);
    }
    void OnMeasure(void* msg) override
    {
        // These are the same sizes that OnCreate gives to FrameDefineForm, so the panel asks for
        // exactly the size its form was laid out for.
        const GrDims& size = m_detail ? VNGSVC_INFO_SIZE : VNGSVC_ENTRY_SIZE;
        FrameAnswerMeasure(msg, FramePoint{float(size.x), float(size.y)});
        KeepFromBase(1);
    }

    // Fills in everything that depends on the service number alone. It does not touch the
    // visibility of the price or the owned label, so a caller that changes the service must call
    // SetOwned afterwards.
    void SetService(uint32_t service)
    {
        m_service = service;
        const VnGuildServiceInfo info = VnGuildServiceGetInfo(service);
        const uint32_t icon = Child(VN_GUILD_SERVICE_ENTRY_ICON);
        if (info.icon >= 0) {
            HGrMaterial material = UiMaterialFromArt(VNGSVC_ICON_ART, 0);
            // The file holds four icons per row: the remainder picks the column and the quotient
            // the row. Cell 13 gives column 1 and row 3, so u is 0.25 and v is 0.75.
            const float u = float(info.icon % 4) * VNGSVC_ICON_STEP;
            const float v = float(info.icon / 4) * VNGSVC_ICON_STEP;
            CtlImgSetImage(icon, material, FramePoint{64, 64},
                           FramePoint{VNGSVC_ICON_STEP, VNGSVC_ICON_STEP}, FramePoint{u, v});
            // The handle was opened in this call and is closed here, so repeated service changes
            // do not pile up open materials.
            HandleCloseSafe(material);
            FrameShow(icon, 1);
        } else {
            FrameShow(icon, 0);
        }
        CtlTextSetCoded(Child(VN_GUILD_SERVICE_ENTRY_NAME), TextEncodeId(info.name));
        // VN_GUILD_SERVICE_NONE has no price to look up, so the amount becomes 0; SetOwned keeps
        // the price hidden in that case.
        FrameSendMessage(Child(VN_GUILD_SERVICE_ENTRY_GOLD), GOLD_DISPLAY_MSG_SET_AMOUNT,
                         FrameWord(service < VN_GUILD_SERVICE_NONE ? VngsvcPrice(service) : 0),
                         nullptr);
        // The text control is the page inside the scrolling view, so it is reached through the
        // view. List entries have no such child.
        if (m_detail)
            CtlTextMlSetCoded(CtlViewGetPage(Child(VN_GUILD_SERVICE_ENTRY_DESC)),
                              TextEncodeId(info.description));
    }
    // Swaps the price for the owned label. The price also stays hidden when there is no valid
    // service, so m_service must be up to date before this runs.
    void SetOwned(bool owned)
    {
        m_owned = owned;
        FrameShow(Child(VN_GUILD_SERVICE_ENTRY_OWNED), owned ? 1 : 0);
        FrameShow(Child(VN_GUILD_SERVICE_ENTRY_GOLD),
                  !owned && m_service < VN_GUILD_SERVICE_NONE ? 1 : 0);
    }
    // Called through the list's select and deselect messages. The info panel keeps the plain text
    // colour whatever is passed.
    void SetSelected(bool selected)
    {
        if (const uint32_t selection = Child(VN_GUILD_SERVICE_ENTRY_SELECTION))
            FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_SELECTED,
                             FrameWord(selected ? 1 : 0), nullptr);
        CtlTextSetColor(Child(VN_GUILD_SERVICE_ENTRY_NAME),
                        selected && !m_detail ? UI_COLOR_LABEL : UI_COLOR_TEXT);
    }
};

// The page that owns the purchase state. Its selection lives in the list and is not stored here,
// so it is asked for each time it is needed.
class CVnGuildAddService : public CVendorPage
{
  public:
    // Bit n is set when the guild owns service n: a mask of 0x5 means services 0 and 2. It is
    // copied from the offer and then grows with each successful purchase.
    uint32_t m_owned = 0;
    // The service whose purchase awaits an answer, or VN_GUILD_SERVICE_NONE when there is none.
    // Any other value keeps the buy button disabled.
    uint32_t m_pending = VN_GUILD_SERVICE_NONE;
    // Holds the text of the buy button's tooltip; VnGuildAddServiceProc hands out a pointer into
    // it.
    std::u16string m_tip;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The list is the page inside a scrolling view. Items and selection belong to this inner
    // frame, while notifications arrive under the view's child code.
    uint32_t List() const { return CtlViewGetPage(Child(VN_GUILD_SERVICE_LIST)); }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_GUILD_ADD_SERVICE,
                   "service.service == CHAR_TRANSACTION_GUILD_ADD_SERVICE");
        m_owned = offer.guild.owned;
        const uint32_t help =
            FrameCreate(m_frameId, 0, VN_GUILD_SERVICE_TXT_HELP, CtlTextProc, nullptr, u"TxtHelp");
        CtlTextSetCoded(help, TextEncodeId(VNGSVC_TEXT_HELP));
        FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND, VN_GUILD_SERVICE_BTN_BUY, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VNGSVC_TEXT_BUY)), u"BtnBuy");
        FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND, VN_GUILD_SERVICE_BTN_EXIT, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VENDOR_TEXT_DONE)), u"BtnExit");
        CtlViewCreateRec page = {VNGSVC_LIST_STYLES, CtlFrameListSelProc, nullptr};
        FrameCreate(m_frameId, VNGSVC_VIEW_STYLES, VN_GUILD_SERVICE_LIST, UiCtlViewProc, &page,
                    u"ListServices");
        const uint32_t info = FrameCreate(m_frameId, VNGSVC_INFO_STYLES, VN_GUILD_SERVICE_INFO,
                                          VnGuildServicePanelProc, nullptr, u"Info");
        // Hidden until UpdateInfo finds a selected service to show.
        FrameShow(info, 0);
        FrameDefineForm(m_frameId, u"VnGuildAddService", VENDOR_FORM_DIMS,
                        sizeof(VNGSVC_FORM) / sizeof(VNGSVC_FORM[0]), VNGSVC_FORM);
        // Large enough for the case where every service is offered, since VnGuildServiceList
        // writes each number at most once.
        uint32_t services[VN_GUILD_SERVICE_NONE];
        const unsigned count = VnGuildServiceList(offer.guild.offered, services);
        const uint32_t list = List();
        for (unsigned i = 0; i < count; ++i) {
            // The shift brings the service's bit down to bit 0: with an owned mask of 0x8, service
            // 3 gives 1 and service 2 gives 0.
            uint32_t rec[2] = {services[i], (m_owned >> services[i]) & 1};
            // The service number doubles as the item code. Selected and OnAnswer rely on this to
            // go from a list item to a service and back.
            CtlFrameListAddItem(list, 0, services[i], VnGuildServicePanelProc, rec);
        }
        // With nothing selected, for instance when no service is offered, the button and the info
        // panel get their first state here. A selection brings the same two calls through
        // OnNotify.
        if (Selected() == VN_GUILD_SERVICE_NONE) {
            UpdateBuy();
            UpdateInfo();
        }
        for (uint32_t id : {VENDOR_UI_MSG_ERROR, VENDOR_UI_MSG_DONE, ITEM_UI_MSG_GOLD})
            FrameRegisterMessage(m_frameId, id);
    }

    // Turns both "no selection" and a code outside the valid range into VN_GUILD_SERVICE_NONE. Any
    // other result is therefore fit for shifting the owned mask.
    uint32_t Selected() const
    {
        uint32_t code = 0;
        return CtlFrameListGetSelection(List(), &code) && code < VN_GUILD_SERVICE_NONE
                   ? code
                   : VN_GUILD_SERVICE_NONE;
    }

    // Works out the button state and the tooltip together. With a purchase pending or nothing
    // selected, the button is disabled and has no tooltip. It must run after each change of
    // selection, gold, m_owned or m_pending.
    void UpdateBuy()
    {
        const uint32_t button = Child(VN_GUILD_SERVICE_BTN_BUY);
        const uint32_t sel = Selected();
        const char16_t* tip = nullptr;
        bool enable = false;
        if (m_pending == VN_GUILD_SERVICE_NONE && sel != VN_GUILD_SERVICE_NONE) {
            const char16_t* name = TextEncodeId(VnGuildServiceGetInfo(sel).name);
            const uint32_t price = VngsvcPrice(sel);
            const uint32_t gold = ItemCliGetGold();
            // Ownership is tested before gold, so a player who is short of gold still reads that
            // the service is already owned.
            if ((m_owned >> sel) & 1) {
                tip =
                    TextEncode(VNGSVC_TEXT_ALREADY_OWNED, TEXT_PARAM_CODED_1, name, TEXT_PARAM_END);
            } else if (gold < price) {
                // The copy keeps the name independent of the text calls made below while the
                // tooltip is put together.
                const std::u16string serviceName = name;
                // The subtraction cannot wrap, because this branch has gold below price: a price
                // of 500 with 300 gold reports 200 missing. Gold equal to the price goes to the
                // enabling branch.
                tip = TextEncode(VNGSVC_TEXT_MISSING_GOLD, TEXT_PARAM_CODED_1, serviceName.c_str(),
                                 TEXT_PARAM_CODED_2, ItemCliFormatGold(price - gold, false),
                                 TEXT_PARAM_END);
            } else {
                enable = true;
            }
        }
        FrameEnable(button, enable ? 1 : 0);
        if (tip) {
            // Stored first, so that the button is given the text from the member and not the
            // encoder's pointer.
            m_tip = tip;
            UiTipSetText(button, m_tip.c_str());
        } else {
            m_tip.clear();
            FrameClearTooltip(button);
        }
    }

    // Shows the selected service in the panel, or hides the panel when there is none.
    void UpdateInfo()
    {
        const uint32_t info = Child(VN_GUILD_SERVICE_INFO);
        const uint32_t sel = Selected();
        if (sel == VN_GUILD_SERVICE_NONE) {
            FrameShow(info, 0);
            return;
        }
        // The service goes first: the handler of the owned message decides from the new service
        // whether the price is visible.
        FrameSendMessage(info, VN_GUILD_SERVICE_ENTRY_MSG_SERVICE, FrameWord(sel), nullptr);
        FrameSendMessage(info, VN_GUILD_SERVICE_ENTRY_MSG_OWNED, FrameWord((m_owned >> sel) & 1),
                         nullptr);
        FrameShow(info, 1);
    }

    // Reached from the button and from a double click in the list. The second way does not pass
    // through the button's enabled state, so the conditions of UpdateBuy are checked again here.
    void Buy()
    {
        const uint32_t sel = Selected();
        if (m_pending != VN_GUILD_SERVICE_NONE || sel == VN_GUILD_SERVICE_NONE ||
            ((m_owned >> sel) & 1) || VngsvcPrice(sel) > ItemCliGetGold())
            return;
        // Set before UpdateBuy, which disables the button because of it, and before the request
        // goes out, so OnAnswer already knows which service is meant.
        m_pending = sel;
        UpdateBuy();
        // A nonzero result means that no answer is to be awaited, so the pending mark is taken
        // back and the button is worked out anew.
        if (CharCliGuildAddService(sel, VngsvcPrice(sel), 0, nullptr) != 0) {
            m_pending = VN_GUILD_SERVICE_NONE;
            UpdateBuy();
        }
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_GUILD_SERVICE_LIST:
                if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED ||
                    rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED) {
                    UpdateBuy();
                    UpdateInfo();
                } else if (const FrameNotifyRec* inner = CtlFrameListItemNotify(rec)) {
                    // Here the inner notification comes from a list entry, unwrapped from the one
                    // the list sent.
                    if (inner->notifyId == VNGSVC_NOTIFY_ACTIVATED)
                        Buy();
                }
                return;
            case VN_GUILD_SERVICE_BTN_BUY:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Buy();
                return;
            case VN_GUILD_SERVICE_BTN_EXIT:
                CloseOnClick(rec);
                return;
            default:
                return;
        }
    }

    // Ends the pending purchase. Answers that arrive with nothing pending, or that belong to
    // another kind of transaction, are ignored.
    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        if (m_pending == VN_GUILD_SERVICE_NONE ||
            VnGuildAnswerKind(msgId, msg) != CHAR_TRANSACTION_GUILD_ADD_SERVICE)
            return;
        if (msgId == VENDOR_UI_MSG_ERROR) {
            const auto* e = static_cast<const VendorErrorUi*>(msg);
            // Cleared before UpdateBuy, which would otherwise leave the button disabled and the
            // player unable to try again.
            m_pending = VN_GUILD_SERVICE_NONE;
            UpdateBuy();
            VendorShowError(m_frameId, VN_GUILD_SERVICE_ERROR, e->kind, e->code);
            return;
        }
        // Kept in a local because m_pending is cleared below while the number is still needed. The
        // player may have selected another entry since, so the selection is not used here.
        const uint32_t service = m_pending;
        if (const uint32_t entry = CtlFrameListGetItemFrameId(List(), service))
            FrameSendMessage(entry, VN_GUILD_SERVICE_ENTRY_MSG_OWNED, FrameWord(1), nullptr);
        CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE,
                             TextEncode(VNGSVC_TEXT_BOUGHT, TEXT_PARAM_CODED_1,
                                        TextEncodeId(VnGuildServiceGetInfo(service).name),
                                        TEXT_PARAM_END));
        // Must precede UpdateInfo and UpdateBuy, as both read this mask: the panel then shows the
        // owned label and the button's tooltip says the service is owned.
        m_owned |= 1u << service;
        m_pending = VN_GUILD_SERVICE_NONE;
        // The info panel shows the selected service, so it changes only if that is the one just
        // bought.
        if (Selected() == service)
            UpdateInfo();
        UpdateBuy();
    }
};

} // namespace

// Any number outside the table gives a record without texts or icon, so callers may pass
// VN_GUILD_SERVICE_NONE.
VnGuildServiceInfo VnGuildServiceGetInfo(uint32_t service)
{
    if (service < VN_GUILD_SERVICE_NONE)
        return VNGSVC_INFO[service];
    return {CONST_TEXT_NONE, CONST_TEXT_NONE, -1};
}

// Unpacks the offer mask into service numbers in ascending order and returns how many were
// written. A mask of 0xA gives services 1 and 3 and a count of 2; a mask of 0 gives 0 and leaves
// the array untouched.
unsigned VnGuildServiceList(uint32_t offered, uint32_t services[VN_GUILD_SERVICE_NONE])
{
    // Bits from VN_GUILD_SERVICE_NONE upwards match no table row. They are logged, and the loop
    // below never reaches them. The shift needs VN_GUILD_SERVICE_NONE to stay below 32, the width
    // of the mask.
    if (offered >> VN_GUILD_SERVICE_NONE)
        LOG_AT(2, "Guild services: offer mask 0x%x names services past %u; ignored", offered,
               VN_GUILD_SERVICE_NONE - 1);
    unsigned count = 0;
    for (uint32_t s = 0; s < VN_GUILD_SERVICE_NONE; ++s)
        if ((offered >> s) & 1)
            services[count++] = s;
    return count;
}

// Translates the page's and the list's messages into calls on the panel; the rest goes to the
// common control handling.
int32_t VnGuildServicePanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_GUILD_SERVICE_ENTRY_MSG_OWNED:
            // The flag travels in the message pointer itself and is never dereferenced: null means
            // not owned, anything else owned.
            UiCtlInstanceOf<CVnGuildServicePanel>(hdr)->SetOwned(msg != nullptr);
            return 0;
        case VN_GUILD_SERVICE_ENTRY_MSG_SERVICE:
            UiCtlInstanceOf<CVnGuildServicePanel>(hdr)->SetService(
                uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        case CTLFRAMELIST_ITEM_DESELECT:
            UiCtlInstanceOf<CVnGuildServicePanel>(hdr)->SetSelected(false);
            return 0;
        case CTLFRAMELIST_ITEM_SELECT:
            UiCtlInstanceOf<CVnGuildServicePanel>(hdr)->SetSelected(true);
            return 0;
        default:
            return UiCtlBoundProc<CVnGuildServicePanel>(hdr, msg, out);
    }
}

int32_t VnGuildAddServiceProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // Gives the current tooltip, or null when there is none. The pointer leads into m_tip, so
        // it holds only until UpdateBuy next changes that string.
        case VN_GUILD_SERVICE_MSG_GET_TIP:
            if (out) {
                const std::u16string& tip = UiCtlInstanceOf<CVnGuildAddService>(hdr)->m_tip;
                *static_cast<const char16_t**>(out) = tip.empty() ? nullptr : tip.c_str();
            }
            return 0;
        // A change of gold can make the selected service affordable or not, so the button is
        // worked out again. The message is dropped when the frame has no instance bound to it.
        case ITEM_UI_MSG_GOLD:
            if (UiCtlBoundOrNull(hdr))
                UiCtlInstanceOf<CVnGuildAddService>(hdr)->UpdateBuy();
            return 0;
        default:
            return VendorPageProc<CVnGuildAddService>(hdr, msg, out);
    }
}

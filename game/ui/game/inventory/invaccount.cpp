#include "game/ui/game/inventory/invaccount.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlpage.h"
#include "engine/event/evtinput.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmgoldedit.h"
#include "game/ui/game/trade/gmsplit.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invelementbag.h"
#include "game/ui/game/inventory/invslot.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <string>

namespace {

// The tab table: icon and tooltip of rows 1-15.
const InvAccountTab INVACCOUNT_TABS[] = {
    {0, 47760},  {1, 47761},  {2, 47762},   {3, 47763},   {8, 87534},
    {9, 87535},  {10, 87536}, {11, 87537},  {4, 87538},   {5, 100282},
    {6, 100283}, {7, 100284}, {12, 100285}, {16, 100279}, {17, 18435},
};
const unsigned INVACCOUNT_ROW_EXTRA = 14;
const unsigned INVACCOUNT_ROW_MATERIAL = 15;
const uint32_t INVACCOUNT_ICON_UNFADED = 17;

const unsigned INVACCOUNT_PANES_BASE = 4;
const unsigned INVACCOUNT_PANES_BOUGHT_MAX = 9;

const uint32_t INVACCOUNT_PAGES_STYLES =
    CTL_PAGE_STYLE_WRAP | CTL_PAGE_STYLE_HIDE_SINGLE | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t INVACCOUNT_GOLD_STYLES = GOLD_DISPLAY_STYLE_STORAGE | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t INVACCOUNT_BUTTON_STYLES =
    FRAME_STYLE_PARENT_RELAYOUT | CTLBTN_STYLE_NO_BOX;
const uint32_t INVACCOUNT_PAGE_NO_TITLE = 0x1000;
const uint32_t INVACCOUNT_TEXT_PAGE_TITLE = 18434;
const uint32_t INVACCOUNT_TEXT_DEPOSIT = 796;
const uint32_t INVACCOUNT_TEXT_DEPOSIT_OK = 797;
const uint32_t INVACCOUNT_TEXT_DEPOSIT_PROMPT = 798;
const uint32_t INVACCOUNT_TEXT_WITHDRAW = 799;
const uint32_t INVACCOUNT_TEXT_WITHDRAW_OK = 800;
const uint32_t INVACCOUNT_TEXT_WITHDRAW_PROMPT = 801;

// Layout.
const float INVACCOUNT_BUTTON_W = 120;
const float INVACCOUNT_BUTTON_GAP = 8;
const float INVACCOUNT_GOLD_BOTTOM = 8;
const float INVACCOUNT_GOLD_RIGHT = 24;
const float INVACCOUNT_TAB_W = 43;
const float INVACCOUNT_TAB_H = 32;
const float INVACCOUNT_TAB_ICON_LEFT = 10;
const float INVACCOUNT_TAB_ICON_TOP = 4;
const unsigned INVACCOUNT_TAB_ICON_LAYER = 5;
const float INVACCOUNT_LOCKED_OPACITY = 0.5f;
const uint32_t INVACCOUNT_TAB_TIP_ANCHOR = 10;
const uint32_t INVACCOUNT_TAB_TIP_ALIGN = 5;
// A drag resting on a tab opens its page.
const uint32_t INVACCOUNT_TIMER_HOVER = 0;
const float INVACCOUNT_HOVER_SECONDS = 0.5f;

// The pages control keeps the usable panes and the extra-pane flag in its
// user data for its tabs.
const uint32_t INVACCOUNT_TABS_EXTRA = 0x100;

UiCtlSharedImages s_invaccountIcons = {UiCtlBlendedArt(
    GR_FORMAT_ARGB4444, {32, 32}, {256, 256}, INV_ACCOUNT_ART_TABS, INV_ACCOUNT_TAB_ICONS)};

// The storage bags the item client knows (0 without an own inventory).
uint32_t InvaccountBagCount()
{
    return ItemCliHasOwnInventory() ? ItemCliGetStorageBagCount() : 0;
}

void InvaccountSetButtons(uint32_t frameId)
{
    FrameEnable(FrameGetChild(frameId, INV_ACCOUNT_CHILD_DEPOSIT), GoldGetMaxDeposit() != 0);
    FrameEnable(FrameGetChild(frameId, INV_ACCOUNT_CHILD_WITHDRAW), GoldGetMaxWithdraw() != 0);
}

// Moves gold: the item client gets the two new totals.
void InvaccountMoveGold(int64_t toStorage)
{
    const int64_t character = int64_t(ItemCliGetGold()) - toStorage;
    const int64_t storage = int64_t(ItemCliGetGoldStorage()) + toStorage;
    if (character < 0 || storage < 0 || character > GOLD_CHARACTER_MAX ||
        storage > GOLD_STORAGE_MAX) {
        LOG_AT(2, "Gold move of %lld refused: it leaves %lld carried and %lld stored",
               static_cast<long long>(toStorage), static_cast<long long>(character),
               static_cast<long long>(storage));
        return;
    }
    ItemCliSendRequest7A(uint32_t(character), uint32_t(storage));
}

// A button press: one gold moves at once, more asks the amount first.
void InvaccountAskGold(uint32_t frameId, bool deposit)
{
    const uint32_t most = deposit ? GoldGetMaxDeposit() : GoldGetMaxWithdraw();
    if (!most) {
        // The button is disabled while nothing can move; the purses may
        // have changed since it was last set.
        LOG_AT(2, "Storage: nothing to %s", deposit ? "deposit" : "withdraw");
        InvaccountSetButtons(frameId);
        return;
    }
    if (most == 1) {
        InvaccountMoveGold(deposit ? 1 : -1);
        return;
    }
    const uint32_t code =
        deposit ? INV_ACCOUNT_CHILD_DEPOSIT_DIALOG : INV_ACCOUNT_CHILD_WITHDRAW_DIALOG;
    for (uint32_t old : {INV_ACCOUNT_CHILD_DEPOSIT_DIALOG, INV_ACCOUNT_CHILD_WITHDRAW_DIALOG})
        if (const uint32_t dialog = FrameGetChild(frameId, old))
            FrameDestroy(dialog);
    GmGoldSplitCreate create = {
        TextEncodeId(deposit ? INVACCOUNT_TEXT_DEPOSIT_PROMPT : INVACCOUNT_TEXT_WITHDRAW_PROMPT),
        TextEncodeId(deposit ? INVACCOUNT_TEXT_DEPOSIT_OK : INVACCOUNT_TEXT_WITHDRAW_OK)};
    const uint32_t dialog =
        FrameCreate(frameId, deposit ? GOLD_EDIT_STYLE_DEPOSIT : GOLD_EDIT_STYLE_WITHDRAW, code,
                    GmGoldSplitProc, &create, deposit ? u"GoldDeposit" : u"GoldWithdraw");
    if (dialog)
        FrameSubclass(dialog, UiCtlDlgProc, 0);
}

// A pane without a storage bag.
int32_t InvaccountPlaceholderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return FrameCallBaseProc(hdr, msg, out);
}

void InvaccountAddPage(uint32_t pages, uint32_t styles, uint32_t code, FrameProc proc,
                       uint32_t bagSlot)
{
    const uint32_t page = CtlPageAdd(pages, nullptr, styles, code, proc, &bagSlot);
    if (page && !(styles & INVACCOUNT_PAGE_NO_TITLE))
        FrameSetTitle(page, TextEncodeId(INVACCOUNT_TEXT_PAGE_TITLE));
}

void InvaccountCreatePages(uint32_t frameId, const InvAccountCreate& rec)
{
    uint32_t bagCount = InvaccountBagCount();
    if (!bagCount)
        LOG_AT(2, "Storage opened without storage bags; its panes stay empty");
    if (bagCount > INV_ACCOUNT_PANES) {
        LOG_AT(2, "Storage with %u bags; %u are shown", bagCount, INV_ACCOUNT_PANES);
        bagCount = INV_ACCOUNT_PANES;
    }
    const bool extra = rec.extra != 0;
    const unsigned usable =
        InvAccountUsablePanes(AccountCliFeatureGetCount(INV_ACCOUNT_FEATURE_PANES), extra);
    const uint32_t pages = FrameCreate(frameId, INVACCOUNT_PAGES_STYLES, INV_ACCOUNT_CHILD_PAGES,
                                       UiCtlPageProc, nullptr, u"StoragePages");
    FrameSubclass(pages, InvAccountTabProc, 0);
    FrameSetUserData(pages, usable | (extra ? INVACCOUNT_TABS_EXTRA : 0));
    const uint32_t styles = rec.material || bagCount > 1 ? INVACCOUNT_PAGE_NO_TITLE : 0;
    const uint32_t selected = PrefGetValue(PREF_VALUE_STORAGE_BAG_PAGE);
    for (uint32_t i = 0; i < INV_ACCOUNT_PANES; ++i) {
        const uint32_t bagSlot = INV_ACCOUNT_BAG_SLOT_FIRST + i;
        const bool real = i < bagCount && ItemCliBagGetId(int(bagSlot)) != 0;
        if (i < bagCount && !real)
            LOG_AT(2, "Storage bag %u of %u is missing; its pane stays empty", i, bagCount);
        InvaccountAddPage(pages, styles, i, real ? InvBagProc : InvaccountPlaceholderProc, bagSlot);
        if (!real || i >= usable)
            CtlPageDisable(pages, i);
        else if (i == selected)
            CtlPageSelect(pages, i);
    }
    if (rec.material) {
        InvaccountAddPage(pages, INV_ELEMENT_BAG_STYLE_NO_PANEL, INV_ACCOUNT_PAGE_MATERIAL,
                          InvElementBagProc, INV_ACCOUNT_BAG_SLOT_MATERIAL);
        if (selected == INV_ACCOUNT_PAGE_MATERIAL)
            CtlPageSelect(pages, INV_ACCOUNT_PAGE_MATERIAL);
    }
}

void InvaccountCreate(uint32_t frameId, const InvAccountCreate& rec)
{
    InvaccountCreatePages(frameId, rec);
    FrameCreate(frameId, INVACCOUNT_GOLD_STYLES, INV_ACCOUNT_CHILD_GOLD, GoldDisplayProc, nullptr,
                u"StorageGold");
    FrameCreate(frameId, INVACCOUNT_BUTTON_STYLES, INV_ACCOUNT_CHILD_DEPOSIT, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeId(INVACCOUNT_TEXT_DEPOSIT)), u"Deposit");
    FrameCreate(frameId, INVACCOUNT_BUTTON_STYLES, INV_ACCOUNT_CHILD_WITHDRAW, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeId(INVACCOUNT_TEXT_WITHDRAW)), u"Withdraw");
    FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_GOLD);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_GOLD_STORAGE);
    InvaccountSetButtons(frameId);
}

void InvaccountOnNotify(uint32_t frameId, const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case INV_ACCOUNT_CHILD_PAGES:
            if (rec.notifyId == CTLPAGE_NOTIFY_SELECTED)
                PrefSetValue(PREF_VALUE_STORAGE_BAG_PAGE, uint32_t(rec.param));
            break;
        case INV_ACCOUNT_CHILD_GOLD:
            // Stored gold dragged out and dropped somewhere: withdraw it.
            if (rec.notifyId == GOLD_ICON_NOTIFY_DROPPED && rec.param)
                InvaccountAskGold(frameId, false);
            break;
        case INV_ACCOUNT_CHILD_DEPOSIT:
        case INV_ACCOUNT_CHILD_WITHDRAW:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                InvaccountAskGold(frameId, rec.childCode == INV_ACCOUNT_CHILD_DEPOSIT);
            break;
        case INV_ACCOUNT_CHILD_DEPOSIT_DIALOG:
        case INV_ACCOUNT_CHILD_WITHDRAW_DIALOG:
            if (rec.notifyId == GM_SPLIT_NOTIFY_DONE && rec.param)
                InvaccountMoveGold(rec.childCode == INV_ACCOUNT_CHILD_DEPOSIT_DIALOG
                                       ? int64_t(rec.param)
                                       : -int64_t(rec.param));
            break;
        default:
            break;
    }
}

// From the bottom: the gold, the two buttons side by side, the pages.
void InvaccountPlace(uint32_t frameId, float width, float height)
{
    const float h = FrameGetFontHeight(frameId);
    float y = INVACCOUNT_GOLD_BOTTOM;
    if (const uint32_t gold = FrameGetChild(frameId, INV_ACCOUNT_CHILD_GOLD)) {
        const float w = std::max(width - INVACCOUNT_GOLD_RIGHT, 0.0f);
        const FramePoint size = FrameMeasure(gold, FramePoint{w, height});
        FrameSetRect(gold, FramePoint{0, y}, FramePoint{w, size.y});
        y += size.y;
    }
    y += h / 2;
    const float buttonsW = 2 * INVACCOUNT_BUTTON_W + INVACCOUNT_BUTTON_GAP;
    float x = std::max((width - buttonsW) / 2, 0.0f), buttonH = 0;
    for (uint32_t code : {INV_ACCOUNT_CHILD_DEPOSIT, INV_ACCOUNT_CHILD_WITHDRAW}) {
        const uint32_t button = FrameGetChild(frameId, code);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, FramePoint{INVACCOUNT_BUTTON_W, height});
        FrameSetRect(button, FramePoint{x, y}, FramePoint{INVACCOUNT_BUTTON_W, size.y});
        buttonH = std::max(buttonH, size.y);
        x += INVACCOUNT_BUTTON_W + INVACCOUNT_BUTTON_GAP;
    }
    y += buttonH + h;
    if (const uint32_t pages = FrameGetChild(frameId, INV_ACCOUNT_CHILD_PAGES))
        FrameSetRect(pages, FramePoint{0, y}, FramePoint{width, std::max(height - y, 0.0f)});
}

FramePoint InvaccountMeasure(uint32_t frameId, const FrameMeasureRec& rec)
{
    const float h = FrameGetFontHeight(frameId);
    FramePoint size{2 * INVACCOUNT_BUTTON_W + INVACCOUNT_BUTTON_GAP, INVACCOUNT_GOLD_BOTTOM};
    const FramePoint max{rec.maxWidth, rec.maxHeight};
    if (const uint32_t gold = FrameGetChild(frameId, INV_ACCOUNT_CHILD_GOLD))
        size.y += FrameMeasure(gold, max).y;
    float buttonH = 0;
    if (const uint32_t button = FrameGetChild(frameId, INV_ACCOUNT_CHILD_DEPOSIT))
        buttonH = FrameMeasure(button, FramePoint{INVACCOUNT_BUTTON_W, rec.maxHeight}).y;
    size.y += h / 2 + buttonH + h;
    if (const uint32_t pages = FrameGetChild(frameId, INV_ACCOUNT_CHILD_PAGES)) {
        const FramePoint p = FrameMeasure(pages, max);
        size.x = std::max(size.x, p.x);
        size.y += p.y;
    }
    return size;
}

// The tab's page, the usable panes and the extra-pane flag.
unsigned InvaccountTabRowOf(uint32_t tab)
{
    const uint32_t kept = FrameGetUserData(FrameGetParent(tab));
    return InvAccountTabRow(~FrameGetCode(tab), kept & (INVACCOUNT_TABS_EXTRA - 1),
                            (kept & INVACCOUNT_TABS_EXTRA) != 0);
}

bool InvaccountTabLocked(uint32_t tab)
{
    const uint32_t kept = FrameGetUserData(FrameGetParent(tab));
    return ~FrameGetCode(tab) >= (kept & (INVACCOUNT_TABS_EXTRA - 1));
}

int32_t InvaccountTabDrop(uint32_t tab, const FrameDragRec& drag)
{
    return drag.data ? InvAccountTabDropCode(~FrameGetCode(tab), drag.kind,
                                             *static_cast<const uint32_t*>(drag.data))
                     : 0;
}

void InvaccountTabCreate(uint32_t tab)
{
    UiCtlSharedImagesAcquire(&s_invaccountIcons);
    const InvAccountTab row = InvAccountGetTab(InvaccountTabRowOf(tab));
    const char16_t* tip = TextEncodeId(row.tooltip);
    UiTipSetText(tab, tip);
    FrameSetTooltipPlacement(tab, INVACCOUNT_TAB_TIP_ANCHOR, INVACCOUNT_TAB_TIP_ALIGN,
                             FramePoint{0, 0});
    FrameSetMouseFlags(tab, FRAME_MOUSE_DROP, 0);
    if (InvaccountTabLocked(tab) && row.icon != INVACCOUNT_ICON_UNFADED)
        FrameSetOpacity(tab, INVACCOUNT_LOCKED_OPACITY);
}

} // namespace

unsigned InvAccountUsablePanes(uint32_t boughtPanes, bool extraPane)
{
    return INVACCOUNT_PANES_BASE + std::min(boughtPanes, INVACCOUNT_PANES_BOUGHT_MAX) +
           (extraPane ? 1 : 0);
}

unsigned InvAccountTabRow(unsigned page, unsigned usable, bool extraPane)
{
    if (page >= INV_ACCOUNT_PAGE_MATERIAL)
        return INVACCOUNT_ROW_MATERIAL;
    if (!extraPane)
        return page + 1;
    if (page + 1 == usable)
        return INVACCOUNT_ROW_EXTRA;
    return page > usable - 1 ? page : page + 1;
}

int32_t InvAccountTabDropCode(uint32_t page, uint32_t kind, uint32_t item)
{
    if (kind != INV_DRAG_ITEM || !ItemCliFindItem(item))
        return 0;
    if (page == INV_ACCOUNT_PAGE_MATERIAL && ItemCliGetElement(item) >= ITEM_ELEMENTS)
        return 0;
    return INV_ACCOUNT_DROP_TAB;
}

InvAccountTab InvAccountGetTab(unsigned row)
{
    ASSERT_MSG(row >= 1 && row <= INVACCOUNT_ROW_MATERIAL, "row");
    return INVACCOUNT_TABS[row - 1];
}

int32_t InvAccountTabProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param)
        return 0; // the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    // The pages control itself (its tabs have negative codes): the tabs
    // take this procedure and their size. The class keeps no data: the
    // pages control sets its tabs' classes anew when the tab row shows.
    if (int32_t(FrameGetCode(frameId)) >= 0) {
        if (hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
            return 0;
        if (hdr->msgId == CTLPAGE_MSG_GET_METRICS) {
            FrameCallBaseProc(hdr, msg, out);
            auto* metrics = static_cast<CtlPageMetrics*>(out);
            if (metrics && !msg) {
                metrics->tabProc = InvAccountTabProc;
                metrics->rowHeight = INVACCOUNT_TAB_H;
            }
            return 0;
        }
        return FrameCallBaseProc(hdr, msg, out);
    }
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            InvaccountTabCreate(frameId);
            return 0;
        case FRAME_MSG_DESTROY:
            UiCtlSharedImagesRelease(&s_invaccountIcons);
            return 0;
        default:
            break;
    }
    switch (hdr->msgId) {
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{INVACCOUNT_TAB_W, INVACCOUNT_TAB_H});
            return 0;
        case FRAME_MSG_GET_MARGINS:
            // An icon and no caption: the tab's whole face is its client.
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = UiCtlPageTabProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            if (s_invaccountIcons.list &&
                (built->invalidLayers & (1u << INVACCOUNT_TAB_ICON_LAYER))) {
                const float side =
                    std::min(built->clientWidth, built->clientHeight) - INVACCOUNT_TAB_ICON_TOP;
                const float top = built->clientHeight - INVACCOUNT_TAB_ICON_TOP;
                const FrameRect rect = {INVACCOUNT_TAB_ICON_LEFT, top - side,
                                        INVACCOUNT_TAB_ICON_LEFT + side, top};
                FrameSetLayerImage(frameId, rect, s_invaccountIcons.list,
                                   InvAccountGetTab(InvaccountTabRowOf(frameId)).icon,
                                   INVACCOUNT_TAB_ICON_LAYER, nullptr);
            }
            return result;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (drag && drag->result)
                *drag->result = InvaccountTabDrop(frameId, *drag);
            return 0;
        }
        case FRAME_MSG_DROP_TARGET:
            if (msg)
                FrameSetTimer(frameId, INVACCOUNT_TIMER_HOVER, INVACCOUNT_HOVER_SECONDS);
            else
                FrameKillTimer(frameId, INVACCOUNT_TIMER_HOVER);
            return 0;
        case FRAME_MSG_TIMER: {
            const auto* timer = static_cast<const FrameTimerRec*>(msg);
            if (!timer || timer->timerId != INVACCOUNT_TIMER_HOVER)
                break;
            FrameKillTimer(frameId, INVACCOUNT_TIMER_HOVER);
            if (FrameIsEnabled(frameId))
                CtlBtnClick(frameId);
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (!drag || !InvaccountTabDrop(frameId, *drag))
                return 0;
            const uint32_t page = FrameGetChild(FrameGetParent(frameId), ~FrameGetCode(frameId));
            InvBagMoveRec rec = {*static_cast<const uint32_t*>(drag->data),
                                 uint32_t((drag->modifiers & EVENT_MOD_SHIFT) != 0)};
            if (page)
                FrameSendMessage(page, INV_BAG_MSG_MOVE_IN, &rec, nullptr);
            if (rec.split && FrameIsEnabled(frameId))
                CtlBtnClick(frameId);
            return 0;
        }
        default:
            break;
    }
    return UiCtlPageTabProc(hdr, msg, out);
}

namespace {

class CInvAccount : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* param = FrameCreateParam<InvAccountCreate>(msg);
        InvaccountCreate(m_frameId, param ? *param : InvAccountCreate{0, 0, 0});
    }
    void OnChildNotify(void* msg) override
    {
        if (msg)
            InvaccountOnNotify(m_frameId, *static_cast<const FrameNotifyRec*>(msg));
        KeepFromBase();
    }
    void OnSize(void* msg) override
    {
        if (msg) {
            const FramePoint size = FrameRectChangedSize(msg);
            InvaccountPlace(m_frameId, size.x, size.y);
        }
    }
    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        FrameAnswerMeasure(msg, InvaccountMeasure(m_frameId, *rec));
        KeepFromBase();
    }
};

} // namespace

int32_t InvAccountProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case ITEM_UI_MSG_GOLD:
        case ITEM_UI_MSG_GOLD_STORAGE:
            InvaccountSetButtons(frameId);
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            // The character's gold dropped on the window is deposited.
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (drag && drag->result)
                *drag->result =
                    drag->kind == GOLD_DRAG_KIND_CHARACTER && GoldGetMaxDeposit() ? 5 : 0;
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            if (drag && drag->kind == GOLD_DRAG_KIND_CHARACTER && GoldGetMaxDeposit())
                InvaccountAskGold(frameId, true);
            return 0;
        }
        default:
            return UiCtlBoundProc<CInvAccount, FrameDefProc>(hdr, msg, out);
    }
}

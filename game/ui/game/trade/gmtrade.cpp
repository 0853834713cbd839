// The player trade window.
#include "game/ui/game/trade/gmtrade.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemclinames.h"
#include "game/trade/tradecli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlselframe.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmgoldedit.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/trade/gmtradecart.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiurl.h"
#include "game/ui/uitext.h"
#include "game/const/const.h"

#include <algorithm>
#include <vector>

namespace {

// Runs the player trade window, from the partner's request to the closing chat lines. It starts as
// a prompt or directly as the full view, and ShowView turns the first into the second. Player
// actions send one request at a time through the trade client; Begin records it and locks the
// controls, and the granted or refused broadcast reaches End, which moves the state on and unlocks
// them. Broadcasts about the partner update flags and the partner's half of the window. Removing
// something already offered goes through a queue that first steps back to editing. Several calls
// destroy the frame, after which the object must not be used.
const uint32_t TRADEDLG_PARTNER_CHANGED = 0x1; // the partner changed an offer
// Set while the partner's offer stands, cleared when it is taken back. It decides whether the
// offer or the status line is visible and is required for accepting.
const uint32_t TRADEDLG_PARTNER_SHOWN = 0x2;   // the partner's offer is submitted

// Broadcasts of the trade client.
const uint32_t TRADEDLG_UI_CANCELLED = TRADE_UI_MSG_CANCELLED;
const uint32_t TRADEDLG_UI_PARTNER_OFFER = TRADE_UI_MSG_PARTNER_GOLD;
const uint32_t TRADEDLG_UI_COMPLETED = TRADE_UI_MSG_ENDED;
const uint32_t TRADEDLG_UI_NOTICE = TRADE_UI_MSG_PARTNER_6;
const uint32_t TRADEDLG_UI_PARTNER_TOOK_BACK = TRADE_UI_MSG_PARTNER_EMPTIED;
const uint32_t TRADEDLG_UI_FINAL = TRADE_UI_MSG_RESULT_3;
const uint32_t TRADEDLG_UI_PARTNER_STATUS = TRADE_UI_MSG_PARTNER_COMPLETE;
const uint32_t TRADEDLG_UI_REFUSED = TRADE_UI_MSG_REFUSED;
const uint32_t TRADEDLG_UI_GRANTED = TRADE_UI_MSG_GRANTED;
// OnCreate registers each of these, and OnUiMessage has a case for each; a new broadcast needs an
// entry in both places.
const uint32_t TRADEDLG_UI_MESSAGES[] = {
    TRADEDLG_UI_CANCELLED,         TRADEDLG_UI_PARTNER_OFFER, TRADEDLG_UI_COMPLETED,
    TRADEDLG_UI_NOTICE,            TRADEDLG_UI_PARTNER_TOOK_BACK, TRADEDLG_UI_FINAL,
    TRADEDLG_UI_PARTNER_STATUS,    TRADEDLG_UI_REFUSED,       TRADEDLG_UI_GRANTED,
};

// Texts.
const uint32_t TRADEDLG_TEXT_DECLINE = 19;
const uint32_t TRADEDLG_TEXT_TITLE = 1099;          // {partner}
const uint32_t TRADEDLG_TEXT_SUBMIT_AGAIN = 1102;   // the main button after submitting
const uint32_t TRADEDLG_TEXT_PARTNER_OFFER = 1104;  // {partner}
const uint32_t TRADEDLG_TEXT_PARTNER_CHANGED = 1105; // {partner, item count}
const uint32_t TRADEDLG_TEXT_PLAYER_OFFER = 1106;
const uint32_t TRADEDLG_TEXT_SUBMIT = 1107;
const uint32_t TRADEDLG_TEXT_PROMPT = 1108; // {partner}
const uint32_t TRADEDLG_TEXT_VIEW = 1109;
const uint32_t TRADEDLG_TEXT_CONFIRM_CUSTOM = 1110; // {items}
const uint32_t TRADEDLG_TEXT_WARN_MODIFIED = 40466;
const uint32_t TRADEDLG_TEXT_PARTNER_PREPARING = 73528; // {partner, item count}
const uint32_t TRADEDLG_TEXT_CONFIRM_MARKED = 77619;    // {items}
const uint32_t TRADEDLG_TEXT_CONFIRM_QUESTION = 77620;
const uint32_t TRADEDLG_WARN_FONT_FLAGS = GR_FONT_OUTLINE;

// Item data flags the window reads.
const uint32_t TRADEDLG_ITEM_MARKED = 0x40000000;
const uint32_t TRADEDLG_ITEM_STACKABLE = 0x80000;
const uint32_t TRADEDLG_NAME_PLAIN = 1;
// Used with the real quantity for stackable items; the plain form is used with quantity 0.
const uint32_t TRADEDLG_NAME_QUANTITY = 0x403;

// Styles of the children.
// 0x40000 is not a style the text control reads; kept as the prompt always had it.
const uint32_t TRADEDLG_PROMPT_STYLES = 0x40000 | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t TRADEDLG_VIEW_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_RELAYOUT;
// The buttons draw their background as "BtnView" does.
const uint32_t TRADEDLG_BUTTON_STYLES = UI_CTL_BTN_STYLE_BACKGROUND;
const uint32_t TRADEDLG_STATUS_STYLES =
    CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t TRADEDLG_GOLD_PARTNER_STYLES =
    GOLD_DISPLAY_STYLE_SINGLE | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t TRADEDLG_GOLD_EDIT_STYLES = GOLD_EDIT_STYLE_CHARACTER | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t TRADEDLG_CART_PARTNER_STYLES =
    TRADE_CART_STYLE_DISABLED | FRAME_STYLE_PARENT_RELAYOUT;
// The player's cart is the only one created enabled; the partner's is for display. Begin and
// RestoreControls later switch this one.
const uint32_t TRADEDLG_CART_PLAYER_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
// A modal box with Yes and No and icon 0; 0x200000 has no name in the message
// box and stays as the box always had it.
const uint32_t TRADEDLG_CONFIRM_STYLES = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP_ROOT |
                                         DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4 |
                                         DLG_MSG_STYLE_ICON_0 | 0x200000;
// Three of these side by side give the window's smallest width, 300, in OnMeasure.
const float TRADEDLG_BUTTON_WIDTH = 100;
// Least height of the two caption rows. It keeps the partner's row from collapsing while its
// caption and gold are hidden.
const float TRADEDLG_ROW_MIN = 14;
const float TRADEDLG_BUTTON_HEIGHT = 24;

// Drops the const for the untyped creation parameter; the text itself is neither changed nor
// copied here.
char16_t* TradedlgCoded(const char16_t* text)
{
    return const_cast<char16_t*>(text);
}

// The window's state machine. A state other than TRADE_STATE_NONE means that the view's children
// exist, and a transaction other than TRADE_TRANSACT_NONE means that a request awaits its answer.
// Methods rely on both, so a new path has to set the state before building the view and start
// requests only through Begin.
class CTradeDialog : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnCloseRequest(void* veto) override;
    // A child's notification (answered in the procedure: it may close the
    // window).
    void OnNotify(void* msg);
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Broadcasts and the view's messages; false when the frame is gone.
    bool OnUiMessage(uint32_t msgId, const void* msg);
    void ShowView();

    // The TRADEDLG_PARTNER bits. The shown bit comes and goes, but the changed bit is not cleared
    // again: once the partner has taken an offer back, the next offer carries the warning.
    uint32_t m_partnerFlags = 0;
    // Comes from the partner status broadcast and is used only in the status line, not for the
    // cart, which is filled from the client's offer.
    uint32_t m_partnerItemCount = 0;
    uint32_t m_partnerId = 0;
    // Withdrawals waiting to be sent, oldest first. An entry is an item id, or 0 for a lowered
    // gold amount that only needs the offer taken back. The front entry stays in place while its
    // removal is out.
    std::vector<uint32_t> m_revokeQueue;
    // NONE is the prompt. The view moves from EDIT over OFFERED to ACCEPTED as requests are
    // granted, FINAL locks it, and CLOSED leads End to close the window.
    ETradeState m_tradeState = TRADE_STATE_NONE;
    // The one request in flight. Begin sets it and End clears it.
    ETradeTransaction m_tradeTransaction = TRADE_TRANSACT_NONE;
    // The server began completing the trade while the prompt showed.
    bool m_finalPending = false;
    // The partner took the offer back while the player's accept was out:
    // the acceptance went with it.
    bool m_acceptOvertaken = false;

  private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    const char16_t* PartnerName() const;
    void BuildView();
    void RefreshPartner();
    void RefreshPartnerStatus();
    void EnterFinal();
    void OnMainButton();
    void OnAccept();
    void Accept();
    bool PartnerOfferShown() const;
    bool AcceptAllowed() const;
    bool OfferStands();
    void CloseQuestion();
    void ProcessRevokeQueue();
    // Callers pass the trade client's call itself as the second argument, so the request has
    // already been tried when the body runs.
    bool Begin(ETradeTransaction transaction, bool sent);
    void End(bool success);
    void RestoreControls();
    void EndCancelled();
    void EndCompleted();
    void Close();
    void AppendList(CTextBuffer* text, uint32_t gold, uint32_t count,
                    const TradeCliItem* items) const;
};

const char16_t* CTradeDialog::PartnerName() const
{
    // The name is embedded in other coded texts, so it is used only if it is present, not empty
    // and validates as coded text.
    const char16_t* name = CharCliPlayerGetName(m_partnerId);
    if (name && *name && TextValidateCoded(name))
        return name;
    // A partner the character client does not know (the server named a
    // player it never described) shows as "-".
    LOG_AT(2, "Trade window: partner %u has no name", m_partnerId);
    return TextEncodeId(UI_TEXT_NONE);
}

void CTradeDialog::OnCreate(void* msg)
{
    const auto* param = FrameCreateParam<GmMsgTradeStartRec>(msg);
    ASSERT_MSG(param, "msg.createParam");
    m_partnerId = param->player;
    // Registered in both modes: the prompt too must hear that the trade was cancelled and remember
    // what the partner has done.
    for (uint32_t id : TRADEDLG_UI_MESSAGES)
        FrameRegisterMessage(m_frameId, id);
    // With the prompt flag the player first sees the request with View and Decline; without it the
    // window opens at once in the editing view.
    if (param->prompt) {
        m_tradeState = TRADE_STATE_NONE;
        FrameCreate(m_frameId, TRADEDLG_PROMPT_STYLES, TRADE_DLG_TXT_PROMPT, CtlTextProc,
                    TradedlgCoded(TextEncode(TRADEDLG_TEXT_PROMPT, TEXT_PARAM_CODED_1, PartnerName(),
                                     TEXT_PARAM_END)),
                    u"TxtPrompt");
        FrameCreate(m_frameId, TRADEDLG_VIEW_STYLES, TRADE_DLG_BTN_VIEW, UiCtlBtnProc,
                    TradedlgCoded(TextEncodeId(TRADEDLG_TEXT_VIEW)), u"BtnView");
        FrameCreate(m_frameId, TRADEDLG_BUTTON_STYLES, TRADE_DLG_BTN_DECLINE, UiCtlBtnProc,
                    TradedlgCoded(TextEncodeId(TRADEDLG_TEXT_DECLINE)), u"BtnDecline");
    } else {
        // Set before BuildView, whose RefreshPartner asserts that the state is no longer NONE.
        m_tradeState = TRADE_STATE_EDIT;
        // Handed to the trade client whenever the view opens, here and in ShowView. The end paths
        // set it back to null.
        TradeCliSetPartnerName(CharCliPlayerGetRawName(m_partnerId));
        BuildView();
    }
    FrameSetTitle(m_frameId,
                  TextEncode(TRADEDLG_TEXT_TITLE, TEXT_PARAM_CODED_1, PartnerName(), TEXT_PARAM_END));
}

// Creates all children of the view and then fills them from flags and offers that may have arrived
// during the prompt. Both callers have set the editing state by then.
void CTradeDialog::BuildView()
{
    const uint32_t f = m_frameId;
    const char16_t* name = PartnerName();
    FrameCreate(f, TRADEDLG_BUTTON_STYLES, TRADE_DLG_BTN_MODIFY, UiCtlBtnProc, TradedlgCoded(TextEncodeId(TRADEDLG_TEXT_SUBMIT)),
                u"BtnModify");
    FrameCreate(f, TRADEDLG_BUTTON_STYLES, TRADE_DLG_BTN_CANCEL, UiCtlBtnProc,
                TradedlgCoded(TextEncodeId(UI_TEXT_CANCEL)), u"BtnCancel");
    FrameCreate(f, TRADEDLG_BUTTON_STYLES, TRADE_DLG_BTN_ACCEPT, UiCtlBtnProc,
                TradedlgCoded(TextEncodeId(UI_TEXT_ACCEPT)), u"BtnAccept");
    FrameCreate(f, 0, TRADE_DLG_TXT_PARTNER_OFFER, CtlTextProc,
                TradedlgCoded(TextEncode(TRADEDLG_TEXT_PARTNER_OFFER, TEXT_PARAM_CODED_1, name,
                                 TEXT_PARAM_END)),
                u"TxtPartnerOffer");
    FrameCreate(f, TRADEDLG_GOLD_PARTNER_STYLES, TRADE_DLG_GOLD_PARTNER, GoldDisplayProc, nullptr,
                u"GoldPartner");
    FrameCreate(f, TRADEDLG_STATUS_STYLES, TRADE_DLG_TXT_PARTNER_STATUS, CtlTextProc, nullptr,
                u"TxtPartnerModifying");
    const uint32_t warn =
        FrameCreate(f, TRADEDLG_STATUS_STYLES, TRADE_DLG_TXT_WARN_MODIFIED, UiCtlTextShyProc,
                    TradedlgCoded(TextEncodeId(TRADEDLG_TEXT_WARN_MODIFIED)), u"TxtWarnModified");
    CtlTextSetColor(warn, UI_COLOR_WARNING);
    CtlTextSetFlags(warn, TRADEDLG_WARN_FONT_FLAGS);
    // OnSize gives the warning the same rectangle as the partner's cart, hence its own depth.
    FrameSetDepth(warn, 1);
    FrameCreate(f, 0, TRADE_DLG_TXT_PLAYER_OFFER, CtlTextProc,
                TradedlgCoded(TextEncodeId(TRADEDLG_TEXT_PLAYER_OFFER)), u"TxtPlayerOffer");
    FrameCreate(f, TRADEDLG_GOLD_EDIT_STYLES, TRADE_DLG_GOLD_EDIT, GoldEditProc, nullptr,
                u"GoldEditPlayer");
    FrameCreate(f, TRADEDLG_CART_PARTNER_STYLES, TRADE_DLG_CART_PARTNER, TradeCartProc, nullptr,
                u"CartPartner");
    FrameCreate(f, TRADEDLG_CART_PLAYER_STYLES, TRADE_DLG_CART_PLAYER, TradeCartProc, nullptr,
                u"CartPlayer");
    // The warning shies away while the mouse is over the partner's cart.
    FrameSendMessage(warn, UI_CTL_TEXT_SHY_MSG_SET_WATCHED,
                     reinterpret_cast<void*>(uintptr_t(TRADE_DLG_CART_PARTNER)), nullptr);
    // Runs after all children are made, because it shows, hides and fills them by child code.
    RefreshPartner();
    // The state is EDIT at this point, so Accept starts disabled even if the partner's offer is
    // already in.
    FrameEnable(Child(TRADE_DLG_BTN_ACCEPT), AcceptAllowed());
    // While the offer is shown the status line is hidden; its text is then set when the partner
    // takes the offer back.
    if (!(m_partnerFlags & TRADEDLG_PARTNER_SHOWN))
        RefreshPartnerStatus();
}

// Turns the prompt into the view, once: the state leaves NONE, so a second call would fail the
// assertion. Reached by a click on View, which TRADE_DLG_MSG_VIEW also simulates.
void CTradeDialog::ShowView()
{
    ASSERT_MSG(m_tradeState == TRADE_STATE_NONE, "m_tradeState == TRADE_STATE_NONE");
    m_tradeState = TRADE_STATE_EDIT;
    // The prompt's controls must go, as the view's layout places only its own children.
    for (uint32_t code : {TRADE_DLG_TXT_PROMPT, TRADE_DLG_BTN_DECLINE, TRADE_DLG_BTN_VIEW})
        if (const uint32_t child = Child(code))
            FrameDestroy(child);
    BuildView();
    TradeCliSetPartnerName(CharCliPlayerGetRawName(m_partnerId));
    // The final broadcast found no cart to lock during the prompt, so it is made up for now that
    // the cart exists.
    if (m_finalPending)
        EnterFinal();
    // Prompt and view measure and place differently, so the window needs a new layout before the
    // parent hears of the change.
    FrameUpdateRect(m_frameId);
    FrameNotifyParent(m_frameId, TRADE_DLG_NOTIFY_VIEW, 0, 0);
}

// Redraws the partner's half from the flags and the trade client's current offer. It can be
// repeated at will, because the cart is cleared and refilled instead of patched.
void CTradeDialog::RefreshPartner()
{
    ASSERT_MSG(m_tradeState != TRADE_STATE_NONE, "m_tradeState != TRADE_STATE_NONE");
    const bool shown = (m_partnerFlags & TRADEDLG_PARTNER_SHOWN) != 0;
    // The status line and the offer exclude each other: one of them is visible, and they share the
    // middle row.
    FrameShow(Child(TRADE_DLG_TXT_PARTNER_STATUS), !shown);
    FrameShow(Child(TRADE_DLG_TXT_PARTNER_OFFER), shown);
    FrameShow(Child(TRADE_DLG_GOLD_PARTNER), shown);
    FrameShow(Child(TRADE_DLG_CART_PARTNER), shown);
    FrameShow(Child(TRADE_DLG_TXT_WARN_MODIFIED),
              shown && (m_partnerFlags & TRADEDLG_PARTNER_CHANGED));
    uint32_t gold = 0, count = 0;
    const TradeCliItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    FrameSendMessage(Child(TRADE_DLG_GOLD_PARTNER), GOLD_DISPLAY_MSG_SET_AMOUNT,
                     reinterpret_cast<void*>(uintptr_t(gold)), nullptr);
    const uint32_t cart = Child(TRADE_DLG_CART_PARTNER);
    FrameSendMessage(cart, TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    // A count without items would make the loop below read through null.
    ASSERT_MSG(!count || items, "partnerItems");
    for (uint32_t i = 0; i < count; ++i) {
        TradeCartItem item = {items[i].itemId, items[i].quantity};
        FrameSendMessage(cart, TRADE_CART_MSG_ADD, &item, nullptr);
    }
    // Showing and hiding changes the row heights, so the layout has to be done again.
    FrameUpdateRect(m_frameId);
}

// Needs the view's children. The wording depends on whether the partner has already changed an
// offer; both texts take the name and the item count.
void CTradeDialog::RefreshPartnerStatus()
{
    const uint32_t status = Child(TRADE_DLG_TXT_PARTNER_STATUS);
    ASSERT_MSG(status, "statusFrame");
    const uint32_t text = (m_partnerFlags & TRADEDLG_PARTNER_CHANGED)
                              ? TRADEDLG_TEXT_PARTNER_CHANGED
                              : TRADEDLG_TEXT_PARTNER_PREPARING;
    CtlTextSetCoded(status, TextEncode(text, TEXT_PARAM_CODED_1, PartnerName(),
                                       TEXT_PARAM_NUMBER_1, m_partnerItemCount, TEXT_PARAM_END));
}

// Freezes the player's side. In this state OnMainButton sends nothing and OnNotify ignores
// removals and gold changes, since neither has a use for it.
void CTradeDialog::EnterFinal()
{
    m_tradeState = TRADE_STATE_FINAL;
    FrameSendMessage(Child(TRADE_DLG_CART_PLAYER), TRADE_CART_MSG_SET_LOCKED,
                     reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameSendMessage(Child(TRADE_DLG_GOLD_EDIT), GOLD_EDIT_MSG_LISTEN, nullptr, nullptr);
}

// A request that went out starts the transaction. One the trade client
// would not send (its state no longer matches the window's, after
// messages of the server's) is logged and the controls come back; a
// withdrawal of an item the offer no longer holds is dropped.
bool CTradeDialog::Begin(ETradeTransaction transaction, bool sent)
{
    // Two requests at once could not be told apart, as the granted and refused broadcasts do not
    // say which one they answer here.
    ASSERT_MSG(m_tradeTransaction == TRADE_TRANSACT_NONE,
               "m_tradeTransaction == TRADE_TRANSACT_NONE");
    if (!sent) {
        LOG_AT(2, "Trade window: request %u not sent in state %u", transaction, m_tradeState);
        // The entry is dropped so that ProcessRevokeQueue moves on. If it stayed at the front, its
        // loop would try the same item again and again.
        if (transaction == TRADE_TRANSACT_REMOVE_ITEM && !m_revokeQueue.empty())
            m_revokeQueue.erase(m_revokeQueue.begin());
        // The prompt has none of the view's controls, so there is nothing to restore.
        if (m_tradeState != TRADE_STATE_NONE)
            RestoreControls();
        return false;
    }
    m_tradeTransaction = transaction;
    // Only declining starts a request from the prompt, and the prompt's two buttons are all there
    // is to lock.
    if (m_tradeState == TRADE_STATE_NONE) {
        FrameEnable(Child(TRADE_DLG_BTN_VIEW), 0);
        FrameEnable(Child(TRADE_DLG_BTN_DECLINE), 0);
        return true;
    }
    FrameSendMessage(Child(TRADE_DLG_CART_PLAYER), TRADE_CART_MSG_SET_DISABLED,
                     reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    // Everything that could start another request stays disabled until End brings it back through
    // RestoreControls.
    for (uint32_t code :
         {TRADE_DLG_GOLD_EDIT, TRADE_DLG_BTN_ACCEPT, TRADE_DLG_BTN_CANCEL, TRADE_DLG_BTN_MODIFY})
        FrameEnable(Child(code), 0);
    return true;
}

// Applies the server's answer to the request recorded by Begin. First the state changes, then the
// window closes, continues with the queue or unlocks. It may destroy the frame.
void CTradeDialog::End(bool success)
{
    // An answer that no request of this window is waiting for changes nothing.
    if (m_tradeTransaction == TRADE_TRANSACT_NONE)
        return;
    const uint32_t cart = Child(TRADE_DLG_CART_PLAYER);
    switch (m_tradeTransaction) {
        case TRADE_TRANSACT_CANCEL:
            if (success)
                m_tradeState = TRADE_STATE_CLOSED;
            break;
        case TRADE_TRANSACT_ACCEPT:
            // Granted after the partner took the offer back: the window
            // stays offered, as the trade client (which dropped the
            // acceptance) does.
            if (success && !m_acceptOvertaken && TradeCliIsAccepted())
                m_tradeState = TRADE_STATE_ACCEPTED;
            else if (success)
                LOG_AT(3, "Trade window: an accept granted after the partner's offer changed");
            m_acceptOvertaken = false;
            break;
        // Both lead to editing: taking back an accept withdraws the player's offer too, so no
        // separate withdrawal follows.
        case TRADE_TRANSACT_UNACCEPT:
        case TRADE_TRANSACT_WITHDRAW:
            if (success)
                m_tradeState = TRADE_STATE_EDIT;
            break;
        case TRADE_TRANSACT_ADD_ITEM:
            // The cart shows an added item before the server has agreed, so it has to be told
            // either to keep that item or to remove it.
            FrameSendMessage(cart, success ? TRADE_CART_MSG_CONFIRM : TRADE_CART_MSG_REJECT_LAST,
                             nullptr, nullptr);
            break;
        case TRADE_TRANSACT_REMOVE_ITEM:
            ASSERT_MSG(!m_revokeQueue.empty(), "m_revokeQueue.Count()");
            // The entry goes whether the removal was granted or refused, so a refused one is not
            // sent again.
            m_revokeQueue.erase(m_revokeQueue.begin());
            break;
        case TRADE_TRANSACT_SUBMIT:
            if (success)
                m_tradeState = TRADE_STATE_OFFERED;
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'm_tradeTransaction'");
            break;
    }
    // Cleared before going on, because ProcessRevokeQueue runs only without a transaction and
    // Begin asserts the same.
    m_tradeTransaction = TRADE_TRANSACT_NONE;
    // Only a granted cancel sets this state. The window is destroyed in the call, so the method
    // must return at once.
    if (m_tradeState == TRADE_STATE_CLOSED) {
        EndCancelled();
        return;
    }
    if (m_tradeState == TRADE_STATE_NONE) {
        // The prompt's refused cancel: its buttons come back.
        FrameEnable(Child(TRADE_DLG_BTN_VIEW), 1);
        FrameEnable(Child(TRADE_DLG_BTN_DECLINE), 1);
        return;
    }
    // Continues a withdrawal of several steps: after a granted return to editing, the queued
    // item's removal goes out from here.
    ProcessRevokeQueue();
    // The next step has already been sent, so the controls stay locked until its answer comes.
    if (!m_revokeQueue.empty() && m_tradeTransaction != TRADE_TRANSACT_NONE)
        return;
    RestoreControls();
}

// Sets the view's controls from the state alone, so it can follow any granted, refused or unsent
// request.
void CTradeDialog::RestoreControls()
{
    // The main button submits while editing and takes the offer back afterwards, so its caption
    // follows the state; in the remaining states it has none.
    const uint32_t caption =
        m_tradeState == TRADE_STATE_EDIT ? TRADEDLG_TEXT_SUBMIT
        : m_tradeState == TRADE_STATE_OFFERED || m_tradeState == TRADE_STATE_ACCEPTED
            ? TRADEDLG_TEXT_SUBMIT_AGAIN
            : CONST_TEXT_NONE;
    CtlBtnSetCoded(Child(TRADE_DLG_BTN_MODIFY), TextEncodeId(caption));
    const bool edit = m_tradeState == TRADE_STATE_EDIT;
    // Only the editing state lets the player change items or gold; an offer must be taken back
    // first.
    FrameSendMessage(Child(TRADE_DLG_CART_PLAYER), TRADE_CART_MSG_SET_DISABLED,
                     reinterpret_cast<void*>(uintptr_t(edit ? 0 : 1)), nullptr);
    FrameEnable(Child(TRADE_DLG_GOLD_EDIT), edit);
    FrameEnable(Child(TRADE_DLG_BTN_CANCEL), 1);
    FrameEnable(Child(TRADE_DLG_BTN_MODIFY), 1);
    FrameEnable(Child(TRADE_DLG_BTN_ACCEPT), AcceptAllowed());
}

// Sends the next single step towards what the queue asks for and leaves the rest to End. Example:
// item 7 is removed after accepting. The accept is revoked first, End sets EDIT and calls this
// again, item 7 is removed from the offer, and End drops the entry and unlocks the window.
void CTradeDialog::ProcessRevokeQueue()
{
    // A request the client would not send drops its entry; the loop goes on
    // with the next one.
    while (!m_revokeQueue.empty() && !TradeCliIsRequestPending() &&
           m_tradeTransaction == TRADE_TRANSACT_NONE) {
        switch (m_tradeState) {
            case TRADE_STATE_EDIT:
                // A 0 entry asked only for a return to editing, which has been reached, so it
                // needs no request.
                while (!m_revokeQueue.empty() && m_revokeQueue.front() == 0)
                    m_revokeQueue.erase(m_revokeQueue.begin());
                if (m_revokeQueue.empty())
                    return;
                // True means that a request is out and the answer continues the work. On false,
                // Begin has already dropped the front entry.
                if (Begin(TRADE_TRANSACT_REMOVE_ITEM, TradeCliRemoveItem(m_revokeQueue.front())))
                    return;
                break;
            case TRADE_STATE_OFFERED:
                // Items can be removed only while editing. If the way back cannot be requested,
                // the whole queue is given up.
                if (!Begin(TRADE_TRANSACT_WITHDRAW, TradeCliWithdrawOffer()))
                    m_revokeQueue.clear();
                return;
            case TRADE_STATE_ACCEPTED:
                if (!Begin(TRADE_TRANSACT_UNACCEPT, TradeCliRevokeAccept()))
                    m_revokeQueue.clear();
                return;
            default:
                return;
        }
    }
}

// One button with two meanings: it submits while editing, and in the later states it takes the
// offer or the accept back.
void CTradeDialog::OnMainButton()
{
    // A transaction the trade client forgot (its reset when the map was
    // left) still holds the window: nothing more goes out.
    if (TradeCliIsRequestPending() || m_tradeTransaction != TRADE_TRANSACT_NONE)
        return;
    switch (m_tradeState) {
        case TRADE_STATE_EDIT: {
            // Gold is read only now and goes out with the submission, while items were sent one by
            // one as they entered the cart.
            const uint32_t gold =
                FrameAsk<uint32_t>(Child(TRADE_DLG_GOLD_EDIT), GOLD_EDIT_MSG_GET_VALUE);
            Begin(TRADE_TRANSACT_SUBMIT, TradeCliSubmitOffer(gold));
            break;
        }
        case TRADE_STATE_OFFERED:
            Begin(TRADE_TRANSACT_WITHDRAW, TradeCliWithdrawOffer());
            break;
        case TRADE_STATE_ACCEPTED:
            Begin(TRADE_TRANSACT_UNACCEPT, TradeCliRevokeAccept());
            break;
        default:
            break;
    }
}

// The partner's cart holds the partner's offer exactly: every item, in its
// order and quantity (the cart shows seven, of quantities 1 to 250).
bool CTradeDialog::PartnerOfferShown() const
{
    uint32_t count = 0;
    const TradeCliItem* items = nullptr;
    TradeCliGetPartnerOffer(nullptr, &count, &items);
    // During the prompt there is no cart, so nothing is shown and nothing can be accepted.
    const uint32_t cart = Child(TRADE_DLG_CART_PARTNER);
    if (!cart)
        return false;
    // Compared before the items so that the loop asks the cart only for entries it has. An offer
    // of eight against a cart holding seven ends here; two empty sides count as equal.
    const uint32_t shown = FrameAsk<uint32_t>(cart, TRADE_CART_MSG_GET_COUNT);
    if (shown != count)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const TradeCartItem item = TradeCartGetItem(cart, i);
        if (item.itemId != items[i].itemId || item.quantity != items[i].quantity)
            return false;
    }
    return true;
}

// Accept is offered in the offered state over the partner's standing offer,
// shown whole.
bool CTradeDialog::AcceptAllowed() const
{
    // The button's rule, used wherever Accept is switched on. OfferStands checks the same
    // conditions again when an accept is about to go out.
    return m_tradeState == TRADE_STATE_OFFERED && (m_partnerFlags & TRADEDLG_PARTNER_SHOWN) &&
           PartnerOfferShown();
}

// Whether an accept may go out for what the window shows. An offer that
// changed without a word from the trade client (items after its gold) is
// shown as it stands now, marked as changed; one the cart cannot show whole
// is never accepted.
bool CTradeDialog::OfferStands()
{
    if (m_tradeState != TRADE_STATE_OFFERED || !(m_partnerFlags & TRADEDLG_PARTNER_SHOWN)) {
        LOG_AT(2, "Trade window: accept in state %u without the partner's offer; not sent",
               m_tradeState);
        return false;
    }
    if (PartnerOfferShown())
        return true;
    uint32_t count = 0;
    // Only the count is needed, for the log line.
    TradeCliGetPartnerOffer(nullptr, &count, nullptr);
    LOG_AT(2, "Trade window: the partner's offer of %u items is not what the window shows; "
              "not accepted",
           count);
    // An open question names items of the offer as it was, so it must not stay to be confirmed.
    CloseQuestion();
    m_partnerFlags |= TRADEDLG_PARTNER_CHANGED;
    RefreshPartner();
    // Checked again after the refill: Accept becomes available if the cart now holds the whole
    // offer and stays disabled if it cannot.
    FrameEnable(Child(TRADE_DLG_BTN_ACCEPT), AcceptAllowed());
    return false;
}

// At most one question is open, under a fixed child code. Calling this without one does nothing.
void CTradeDialog::CloseQuestion()
{
    if (const uint32_t open = Child(TRADE_DLG_CONFIRM))
        FrameDestroy(open);
}

// Reached from OnAccept and from the question's answer. The checks are repeated because the offer
// or the state may have changed while the question was open.
void CTradeDialog::Accept()
{
    if (m_tradeTransaction != TRADE_TRANSACT_NONE || TradeCliIsRequestPending() || !OfferStands())
        return;
    // The mark belongs to one accept; a leftover from an earlier one would make End disregard the
    // new answer.
    m_acceptOvertaken = false;
    Begin(TRADE_TRANSACT_ACCEPT, TradeCliAccept());
}

// Sends the accept at once for ordinary items. For others it opens a question instead, and the
// accept then comes from its answer.
void CTradeDialog::OnAccept()
{
    if (TradeCliIsRequestPending() || m_tradeTransaction != TRADE_TRANSACT_NONE || !OfferStands())
        return;
    uint32_t count = 0;
    const TradeCliItem* items = nullptr;
    TradeCliGetPartnerOffer(nullptr, &count, &items);
    // Items the player may not want to take unawares: customised ones (A)
    // and marked ones (B) are named in a question first.
    CTextBuffer custom, marked;
    for (uint32_t i = 0; i < count && items; ++i) {
        const ItemCliData* data = ItemCliGetData(items[i].itemId);
        // The marked flag is tested first, so an item that is both marked and custom-named appears
        // only in the marked list.
        CTextBuffer* list = data && (data->flags & TRADEDLG_ITEM_MARKED) ? &marked
                            : ItemCliHasCustomName(items[i].itemId)      ? &custom
                                                                         : nullptr;
        const char16_t* name = ItemCliGetName(items[i].itemId, TRADEDLG_NAME_PLAIN, 0);
        if (!list || !name || !*name || !TextValidateCoded(name))
            continue;
        TextBufferAppendCoded(list, name);
        if (i + 1 < count)
            TextBufferAppendId(list, UI_TEXT_LINE_BREAK);
    }
    // Nothing worth asking about was collected, so no question is shown.
    if (!custom.Count() && !marked.Count()) {
        Accept();
        return;
    }
    // The text is put together as custom items, marked items and the question itself, with two
    // line breaks after each list that is present.
    CTextBuffer question;
    if (custom.Count()) {
        TextBufferAppend(&question, TRADEDLG_TEXT_CONFIRM_CUSTOM, TEXT_PARAM_CODED_1, custom.Ptr(),
                         TEXT_PARAM_END);
        TextBufferAppendId(&question, UI_TEXT_LINE_BREAK);
        TextBufferAppendId(&question, UI_TEXT_LINE_BREAK);
    }
    if (marked.Count()) {
        TextBufferAppend(&question, TRADEDLG_TEXT_CONFIRM_MARKED, TEXT_PARAM_CODED_1, marked.Ptr(),
                         TEXT_PARAM_END);
        TextBufferAppendId(&question, UI_TEXT_LINE_BREAK);
        TextBufferAppendId(&question, UI_TEXT_LINE_BREAK);
    }
    TextBufferAppendId(&question, TRADEDLG_TEXT_CONFIRM_QUESTION);
    // A second click on Accept replaces an open question, so two boxes do not share the same child
    // code.
    CloseQuestion();
    // The answer comes back to OnNotify under TRADE_DLG_CONFIRM, where only button 6 leads to
    // Accept.
    UiCtlQuestionCreate(m_frameId, TRADEDLG_CONFIRM_STYLES, TRADE_DLG_CONFIRM,
                        TradedlgCoded(question.Ptr()), u"Confirm");
}

// Closing means cancelling the trade, which needs the server's consent. The close is therefore
// vetoed and a cancel sent; the window goes later, when End sees it granted. Cancel and Decline
// take this same path.
void CTradeDialog::OnCloseRequest(void* veto)
{
    ASSERT_MSG(veto, "breakClose");
    // Without a trade at the client (it ended meanwhile) the window goes.
    if (TradeCliIsIdle()) {
        // Returns with the veto unset, so the close goes through. The prompt never set the
        // partner's name, so only the view clears it.
        if (m_tradeState != TRADE_STATE_NONE)
            TradeCliSetPartnerName(nullptr);
        return;
    }
    *static_cast<uint32_t*>(veto) = 1;
    // With another request in flight the close is still vetoed, but no cancel goes out; the player
    // has to try again.
    if (!TradeCliIsRequestPending() && m_tradeTransaction == TRADE_TRANSACT_NONE)
        Begin(TRADE_TRANSACT_CANCEL, TradeCliCancel());
}

void CTradeDialog::OnNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    // Only meaningful for the cart's notifications; other children may send something else in
    // data, so it is read only in the cart's case.
    const auto* item = reinterpret_cast<const TradeCartItem*>(rec.data);
    switch (rec.childCode) {
        case TRADE_DLG_BTN_VIEW:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && m_tradeState == TRADE_STATE_NONE)
                ShowView();
            break;
        case TRADE_DLG_BTN_DECLINE:
        case TRADE_DLG_BTN_CANCEL:
            // Does not destroy the frame directly: FrameClose raises the close request, and
            // OnCloseRequest decides.
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameClose(m_frameId);
            break;
        case TRADE_DLG_BTN_MODIFY:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                OnMainButton();
            break;
        case TRADE_DLG_BTN_ACCEPT:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                OnAccept();
            break;
        case TRADE_DLG_CONFIRM:
            // Any other answer to the question leaves the offer unaccepted.
            if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6)
                Accept();
            break;
        case TRADE_DLG_CART_PLAYER:
            if (rec.notifyId == TRADE_CART_NOTIFY_ADDED && item) {
                // The cart already shows the new item when it notifies. If the item cannot be
                // offered now, it is taken out again to keep the cart equal to the client's offer.
                if (TradeCliIsRequestPending() || m_tradeTransaction != TRADE_TRANSACT_NONE)
                    FrameSendMessage(rec.childId, TRADE_CART_MSG_REJECT_LAST, nullptr, nullptr);
                else if (!Begin(TRADE_TRANSACT_ADD_ITEM,
                                TradeCliAddItem(item->itemId, item->quantity)))
                    FrameSendMessage(rec.childId, TRADE_CART_MSG_REJECT_LAST, nullptr, nullptr);
            } else if (rec.notifyId == TRADE_CART_NOTIFY_REMOVED && item &&
                       m_tradeState != TRADE_STATE_FINAL) {
                // Queued and not sent directly, because the offer may first have to be taken back
                // or another request may be out. In the second case End picks the entry up.
                m_revokeQueue.push_back(item->itemId);
                ProcessRevokeQueue();
            }
            break;
        case TRADE_DLG_GOLD_EDIT: {
            // While editing, gold is not yet part of an offer, so a change needs no request. A
            // queue with entries is already on its way back to editing.
            if (rec.notifyId != GOLD_EDIT_NOTIFY_VALUE || m_tradeState == TRADE_STATE_FINAL ||
                m_tradeState == TRADE_STATE_EDIT || !m_revokeQueue.empty())
                break;
            uint32_t offered = 0;
            TradeCliGetOffer(&offered, nullptr, nullptr);
            // Only a lowered amount takes the offer back: with 100 offered, 60 does and 150 does
            // not.
            if (uint32_t(rec.param) < offered) {
                m_revokeQueue.push_back(0);
                ProcessRevokeQueue();
            }
            break;
        }
        default:
            break;
    }
}

// Appends the usable item names and then the gold, separated, for the chat line. The text stays
// untouched if there is nothing to name.
void CTradeDialog::AppendList(CTextBuffer* text, uint32_t gold, uint32_t count,
                              const TradeCliItem* items) const
{
    bool any = false;
    for (uint32_t i = 0; i < count && items; ++i) {
        const ItemCliData* data = ItemCliGetData(items[i].itemId);
        // Only stackable items get their quantity into the name; an item without data counts as
        // not stackable.
        const bool stack = data && (data->flags & TRADEDLG_ITEM_STACKABLE);
        const char16_t* name =
            ItemCliGetName(items[i].itemId, stack ? TRADEDLG_NAME_QUANTITY : TRADEDLG_NAME_PLAIN,
                           stack ? items[i].quantity : 0);
        if (!name || !*name || !TextValidateCoded(name))
            continue;
        // The separator goes before every entry but the first one written, so a skipped item
        // leaves no doubled or leading separator.
        if (any)
            TextBufferAppendId(text, UI_TEXT_LIST_SEPARATOR);
        TextBufferAppendCoded(text, name);
        any = true;
    }
    if (gold) {
        if (any)
            TextBufferAppendId(text, UI_TEXT_LIST_SEPARATOR);
        TextBufferAppendCoded(text, ItemCliFormatGold(gold, false));
    }
}

void CTradeDialog::Close()
{
    const uint32_t frameId = m_frameId;
    // Destroying the frame also ends the object's use: callers may run only code that touches no
    // member after this.
    FrameDestroy(frameId);
}

// Reached by the cancelled broadcast and by End after a granted cancel. Chat line and parent
// notification come before Close, since they need the living window.
void CTradeDialog::EndCancelled()
{
    // A window still in the prompt has set no partner name and announced no view, so there is
    // nothing to take back.
    if (m_tradeState != TRADE_STATE_NONE) {
        TradeCliSetPartnerName(nullptr);
        FrameNotifyParent(m_frameId, TRADE_DLG_NOTIFY_ENDED, 0, 0);
    }
    CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE, TextEncodeId(TRADE_DLG_TEXT_CANCELLED));
    Close();
    UiPlaySoundFile(TRADE_DLG_SOUND_CANCELLED);
}

// Writes up to two chat lines, one for what was received and one for what was given, before the
// window goes.
void CTradeDialog::EndCompleted()
{
    // The trade client still holds both offers while it broadcasts.
    const char16_t* name = PartnerName();
    struct
    {
        uint32_t text;
        // Both getters have the same signature, so one loop serves both sides: the partner's offer
        // is what the player received.
        void (*get)(uint32_t*, uint32_t*, const TradeCliItem**);
    } sides[] = {{TRADE_DLG_TEXT_RECEIVED, TradeCliGetPartnerOffer},
                 {TRADE_DLG_TEXT_GIVEN, TradeCliGetOffer}};
    for (const auto& side : sides) {
        uint32_t gold = 0, count = 0;
        const TradeCliItem* items = nullptr;
        side.get(&gold, &count, &items);
        // A side that gave nothing gets no line. The check on the finished list below does the
        // same if none of its items had a usable name.
        if (!gold && !count)
            continue;
        CTextBuffer list;
        AppendList(&list, gold, count, items);
        if (!list.Count())
            continue;
        CTextBuffer text;
        TextBufferAppend(&text, side.text, TEXT_PARAM_CODED_1, name, TEXT_PARAM_CODED_2,
                         list.Ptr(), TEXT_PARAM_END);
        CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE, text.Ptr());
    }
    TradeCliSetPartnerName(nullptr);
    if (m_tradeState != TRADE_STATE_NONE)
        FrameNotifyParent(m_frameId, TRADE_DLG_NOTIFY_ENDED, 0, 0);
    Close();
    UiPlaySoundFile(TRADE_DLG_SOUND_COMPLETED);
}

// Handles the registered broadcasts in both modes. During the prompt there are no view children,
// so only flags and counts are stored and BuildView applies them later.
bool CTradeDialog::OnUiMessage(uint32_t msgId, const void* msg)
{
    const bool view = m_tradeState != TRADE_STATE_NONE;
    switch (msgId) {
        case TRADEDLG_UI_CANCELLED:
            // Destroys the window, hence the false result and no further access to members.
            EndCancelled();
            return false;
        case TRADEDLG_UI_COMPLETED:
            EndCompleted();
            return false;
        case TRADEDLG_UI_PARTNER_OFFER:
            m_partnerFlags |= TRADEDLG_PARTNER_SHOWN;
            if (!view)
                return true;
            // A question names the offer it was asked about.
            CloseQuestion();
            RefreshPartner();
            // While a request is out Accept stays locked; RestoreControls applies the same rule
            // when the answer arrives.
            if (m_tradeTransaction == TRADE_TRANSACT_NONE)
                FrameEnable(Child(TRADE_DLG_BTN_ACCEPT), AcceptAllowed());
            return true;
        case TRADEDLG_UI_NOTICE:
            CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE,
                                 TextEncode(TRADE_DLG_TEXT_NOTICE, TEXT_PARAM_CODED_1,
                                            PartnerName(), TEXT_PARAM_END));
            return true;
        case TRADEDLG_UI_PARTNER_TOOK_BACK:
            m_partnerFlags = (m_partnerFlags & ~TRADEDLG_PARTNER_SHOWN) | TRADEDLG_PARTNER_CHANGED;
            // The answer to the accept is still to come. Without this note End could take a late
            // grant for an acceptance of the offer that is gone.
            if (m_tradeTransaction == TRADE_TRANSACT_ACCEPT)
                m_acceptOvertaken = true;
            if (!view)
                return true;
            CloseQuestion();
            // The player's own offer still stands, so the state falls back one step and not to
            // editing.
            if (m_tradeState == TRADE_STATE_ACCEPTED)
                m_tradeState = TRADE_STATE_OFFERED;
            RefreshPartner();
            // Follows RefreshPartner, which has just made the status line visible, and gives it
            // the changed wording.
            RefreshPartnerStatus();
            FrameEnable(Child(TRADE_DLG_BTN_ACCEPT), 0);
            return true;
        case TRADEDLG_UI_FINAL:
            if (!view) {
                // Kept for ShowView, since there is no cart to lock yet.
                m_finalPending = true;
                return true;
            }
            EnterFinal();
            return true;
        case TRADEDLG_UI_PARTNER_STATUS:
            if (!msg) {
                LOG_AT(2, "Trade window: partner status without a record; dropped");
                return true;
            }
            m_partnerItemCount = *static_cast<const uint32_t*>(msg);
            // With the offer visible the line is hidden; the stored count is used the next time
            // the line is written.
            if (view && !(m_partnerFlags & TRADEDLG_PARTNER_SHOWN))
                RefreshPartnerStatus();
            return true;
        case TRADEDLG_UI_REFUSED:
        case TRADEDLG_UI_GRANTED: {
            // Copied first because End may destroy the window and the object with it, after which
            // m_frameId could not be read.
            const uint32_t frameId = m_frameId;
            End(msgId == TRADEDLG_UI_GRANTED);
            return FrameIsValid(frameId);
        }
        default:
            return true;
    }
}

// Rows from the top: each child's measured height at the width given.
float TradedlgRowHeight(uint32_t child, float width)
{
    // A missing or hidden child takes no room, so rows shrink with what RefreshPartner shows.
    return child && FrameIsShown(child) ? FrameMeasure(child, FramePoint{width, 0}).y : 0;
}

// Row heights from top to bottom and the gap between them. OnMeasure and OnSize both use it, so
// the requested height matches the placement.
struct TradedlgRows
{
    float partner, middle, player, cart, buttons, gap;
};

TradedlgRows TradedlgMeasureRows(uint32_t f, float width)
{
    auto child = [f](uint32_t code) { return FrameGetChild(f, code); };
    TradedlgRows rows = {};
    rows.gap = FrameGetFontHeight(f) / 2;
    rows.partner = std::max({TRADEDLG_ROW_MIN, TradedlgRowHeight(child(TRADE_DLG_TXT_PARTNER_OFFER), width),
                             TradedlgRowHeight(child(TRADE_DLG_GOLD_PARTNER), width)});
    // Of these two only one is visible at a time, so the maximum is the height of the visible one.
    // The warning lies over the cart and adds nothing.
    rows.middle = std::max(TradedlgRowHeight(child(TRADE_DLG_TXT_PARTNER_STATUS), width),
                           TradedlgRowHeight(child(TRADE_DLG_CART_PARTNER), width));
    rows.player = std::max({TRADEDLG_ROW_MIN, TradedlgRowHeight(child(TRADE_DLG_TXT_PLAYER_OFFER), width),
                            TradedlgRowHeight(child(TRADE_DLG_GOLD_EDIT), width)});
    rows.cart = TradedlgRowHeight(child(TRADE_DLG_CART_PLAYER), width);
    rows.buttons = TRADEDLG_BUTTON_HEIGHT;
    return rows;
}

void CTradeDialog::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const float width = size.x, height = size.y;
    const uint32_t f = m_frameId;
    // Skips children that do not exist and cuts negative sizes to 0, so a window smaller than its
    // content still gets valid rectangles.
    auto place = [f](uint32_t code, float x, float y, float w, float h) {
        if (const uint32_t child = FrameGetChild(f, code))
            FrameSetRect(child, FramePoint{x, y}, FramePoint{std::max(0.0f, w), std::max(0.0f, h)});
    };
    const float gap = FrameGetFontHeight(f) / 2;
    // The prompt's text stands at the top and its two buttons at the bottom corners; y runs upward
    // from the bottom edge.
    if (m_tradeState == TRADE_STATE_NONE) {
        const float prompt = TradedlgRowHeight(Child(TRADE_DLG_TXT_PROMPT), width);
        place(TRADE_DLG_TXT_PROMPT, 0, height - prompt, width, prompt);
        place(TRADE_DLG_BTN_DECLINE, 0, 0, TRADEDLG_BUTTON_WIDTH, TRADEDLG_BUTTON_HEIGHT);
        place(TRADE_DLG_BTN_VIEW, width - TRADEDLG_BUTTON_WIDTH, 0, TRADEDLG_BUTTON_WIDTH,
              TRADEDLG_BUTTON_HEIGHT);
        return;
    }
    const TradedlgRows rows = TradedlgMeasureRows(f, width);
    // y is the lower edge of the current row and moves down row by row. With height 300, a partner
    // row of 20, a gap of 8 and a middle row of 100, it goes from 280 to 172.
    float y = height - rows.partner;
    const float goldWidth = width / 2;
    place(TRADE_DLG_TXT_PARTNER_OFFER, 0, y, width - goldWidth, rows.partner);
    place(TRADE_DLG_GOLD_PARTNER, width - goldWidth, y, goldWidth, rows.partner);
    y -= gap + rows.middle;
    // Status line, cart and warning share this rectangle; visibility decides which of them is
    // seen.
    place(TRADE_DLG_TXT_PARTNER_STATUS, 0, y, width, rows.middle);
    place(TRADE_DLG_CART_PARTNER, 0, y, width, rows.middle);
    place(TRADE_DLG_TXT_WARN_MODIFIED, 0, y, width, rows.middle);
    y -= gap + rows.player;
    place(TRADE_DLG_TXT_PLAYER_OFFER, 0, y, width - goldWidth, rows.player);
    place(TRADE_DLG_GOLD_EDIT, width - goldWidth, y, goldWidth, rows.player);
    y -= gap + rows.cart;
    place(TRADE_DLG_CART_PLAYER, 0, y, width, rows.cart);
    place(TRADE_DLG_BTN_CANCEL, 0, 0, TRADEDLG_BUTTON_WIDTH, rows.buttons);
    place(TRADE_DLG_BTN_MODIFY, TRADEDLG_BUTTON_WIDTH, 0, TRADEDLG_BUTTON_WIDTH, rows.buttons);
    // Accept takes what the two fixed buttons leave: 100 at a width of 300, 200 at 400.
    place(TRADE_DLG_BTN_ACCEPT, 2 * TRADEDLG_BUTTON_WIDTH, 0, width - 2 * TRADEDLG_BUTTON_WIDTH,
          rows.buttons);
}

void CTradeDialog::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const uint32_t f = m_frameId;
    // Never narrower than the three buttons, even if less was offered.
    const float width = std::max(rec->maxWidth, 3 * TRADEDLG_BUTTON_WIDTH);
    if (m_tradeState == TRADE_STATE_NONE) {
        const float prompt = TradedlgRowHeight(Child(TRADE_DLG_TXT_PROMPT), width);
        FrameAnswerMeasure(
            msg, FramePoint{width, prompt + FrameGetFontHeight(f) / 2 + TRADEDLG_BUTTON_HEIGHT});
        return;
    }
    const TradedlgRows rows = TradedlgMeasureRows(f, width);
    // Five rows have four gaps between them. At this exact height OnSize leaves one gap between
    // the player's cart and the buttons.
    FrameAnswerMeasure(msg, FramePoint{width, rows.partner + rows.middle + rows.player + rows.cart +
                                                  rows.buttons + 4 * rows.gap});
}

// Null while no object is bound to the frame; such messages go to the bound procedure.
CTradeDialog* TradedlgOf(const FrameMsgHdr* hdr)
{
    return hdr->param && *hdr->param ? UiCtlInstanceOf<CTradeDialog>(hdr)
                                     : nullptr;
}

} // namespace

int32_t DlgTradeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    CTradeDialog* dialog = TradedlgOf(hdr);
    if (dialog && hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
        // The result is not needed here: the procedure returns without touching the object whether
        // or not the window survived.
        dialog->OnUiMessage(hdr->msgId, msg);
        return 0;
    }
    if (dialog) {
        switch (hdr->msgId) {
            case TRADE_DLG_MSG_VIEW:
                // Simulates the click so that the view opens by the same path as for the player.
                // In the view the button is gone and the message does nothing.
                if (dialog->m_tradeState == TRADE_STATE_NONE)
                    CtlBtnClick(FrameGetChild(hdr->frameId, TRADE_DLG_BTN_VIEW));
                return 0;
            case TRADE_DLG_MSG_IS_VIEW:
                FrameAnswerValue<uint32_t>(out, dialog->m_tradeState != TRADE_STATE_NONE);
                return 0;
            case TRADE_DLG_MSG_PARTNER:
                FrameAnswerValue<uint32_t>(out, dialog->m_partnerId);
                return 0;
            case TRADE_DLG_MSG_GET_STATE:
                FrameAnswerValue<uint32_t>(out, dialog->m_tradeState);
                return 0;
            case FRAME_MSG_NOTIFY:
                // Nothing touches the object after a notification that
                // closed the window.
                dialog->OnNotify(msg);
                if (!FrameIsValid(hdr->frameId))
                    return 0;
                // Only a window that survived its notification passes it on to the base procedure.
                return FrameCallBaseProc(hdr, msg, out);
            default:
                break;
        }
    }
    return UiCtlBoundProc<CTradeDialog>(hdr, msg, out);
}

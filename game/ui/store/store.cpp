/*
 * Runs the store window: a page state picks which rows of a fixed page table are on screen, and
 * page notifications and server results both work by changing that state and rebuilding the pages.
 * A session request is answered by OnOpenResult, which asks for the catalogue; OnCatalogue then
 * sets the prices and shows the start page, or the payment page when a log-in was under way.
 * Purchases, new accounts and log-ins collect typed text from the pages into a record, send it and
 * wipe it. The cart, the session state and the page state are shared by all these paths.
 */
#include "game/ui/store/store.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "game/lang/lang.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actstate.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storeaccount.h"
#include "game/ui/store/storebrowse.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storenav.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storephone.h"
#include "game/ui/store/storeprivacy.h"
#include "game/ui/store/storepromo.h"
#include "game/ui/uierror.h"
#include "game/ui/uigame.h"
#include "game/ui/uilang.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const uint32_t STORE_TEXT_LEAVE = 38537;
const uint32_t STORE_TEXT_TIMEOUT = 41252;
const uint32_t STORE_TEXT_PURCHASE = 37736;
const uint32_t STORE_TEXT_WARNING = 40542;
const uint32_t STORE_TEXT_LOGO = 33141;
const uint32_t STORE_ART_LOGO = 134737;
const uint32_t STORE_ART_TOP_BAR = 200563;
const uint32_t STORE_ART_BACKGROUND = 200556;
const float STORE_BACKGROUND_INSET = 105;
const uint32_t STORE_MUSIC_LEAVE = 0xf1145736;
const uint32_t STORE_MUSIC_MODE = 4;
// Used for the pages' cross-fades and for the window's own fade when it closes.
const float STORE_FADE_SECONDS = 0.25f;

// One child page of the window. Its index in STORE_PAGE_TABLE is also its child code, so a row has
// no code field of its own.
struct StorePageRow
{
    const char16_t* name;
    FrameProc proc;
    // Bit n set means the page is shown in state n; BuildPages tests it with 1u << state.
    uint32_t stateMask;
    int32_t depth;
    // The page takes the keyboard focus when it is shown, unless the focus is already inside it.
    bool focus;
    // The page is enabled only while the current state has a next state; other pages are enabled
    // whenever they are shown.
    bool followsNext;
    // Added once, when the page is created, since a hidden page keeps its border for the next
    // showing.
    bool border;
};

int32_t StoreBtnCancelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreBtnNextProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreBtnPrevProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreCheckoutNextProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreWarningProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreLogoProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreTopBarProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The order is fixed by the child codes that OnChildNotify switches on, so a row moved here would
// send its notifications to another page's case. BtnNext, NewNext and LoginNext share a procedure
// but are separate rows because their clicks do different things: move to the next state, create
// the account, log in. The inverted mask shows the logo in every state but the start page.
const StorePageRow STORE_PAGE_TABLE[STORE_PAGES] = {
    {u"BtnCancel", StoreBtnCancelProc, ActStateMask({4, 5}), 1, false, false, false},
    {u"BtnNext", StoreBtnNextProc, ActStateMask({3, 4}), 1, false, true, false},
    {u"BtnPrev", StoreBtnPrevProc, ActStateMask({0, 2, 3, 6}), 1, false, false, false},
    {u"BtnShopPrev", StoreBtnPrevProc, ActStateMask({9, 10}), 1, false, false, false},
    {u"Categories", StoreTabsProc, ActStateMask({7, 9, 10}), 2, false, false, false},
    {u"Checkout", StoreCheckoutProc, ActStateMask({0}), 0, true, false, true},
    {u"CheckoutNext", StoreCheckoutNextProc, ActStateMask({0}), 0, false, true, false},
    {u"Confirm", StoreConfirmProc, ActStateMask({1}), 0, true, false, true},
    {u"CreateLogin", StoreCreateLoginProc, ActStateMask({2}), 0, true, false, true},
    {u"CreateNew", StoreCreateNewProc, ActStateMask({3}), 0, true, false, true},
    {u"NewNext", StoreBtnNextProc, ActStateMask({2}), 0, false, true, false},
    {u"LinkExisting", StoreLinkExistingProc, ActStateMask({4, 5}), -1, true, false, true},
    {u"LoginNext", StoreBtnNextProc, ActStateMask({5}), 1, false, true, false},
    {u"Logo", StoreLogoProc, ~ActStateMask({8}), 5, false, false, false},
    {u"PhonePayment", StorePhonePaymentProc, ActStateMask({6}), 1, true, false, false},
    {u"Promo", StorePromoProc, ActStateMask({7}), 2, true, false, false},
    {u"NavBar", StoreNavBarProc, ActStateMask({7, 8, 9, 10}), 4, false, false, false},
    {u"StartPage", StoreStartPageProc, ActStateMask({8}), 1, true, false, false},
    {u"Store", StoreBrowseProc, ActStateMask({9, 10}), 0, false, false, false},
    {u"TopBar", StoreTopBarProc, ActStateMask({7, 8, 9, 10}), -1, false, false, false},
    {u"Warning", StoreWarningProc, ActStateMask({0, 6, 9, 10}), 0, false, false, false},
};

// Applied on top of the form Store-Base, which BuildPages sets first; a null entry leaves the base
// layout alone.
const char16_t* const STORE_STATE_FORMS[STORE_STATES] = {
    u"Store-Checkout", nullptr, u"Store-CreateNew", u"Store-CreateNew", u"Store-Link",
    u"Store-Link", u"Store-PhonePay", nullptr, nullptr, nullptr, nullptr};

// What each page state shows, in words (the log's and the traces' names).
const char* const STORE_STATE_NAMES[STORE_STATES] = {
    "checkout",       "confirmation",   "log-in creation", "account creation",
    "account choice", "account log-in", "phone payment",   "promotion",
    "start page",     "first category", "second category"};

// Backdrop index, colour and music of each state. SetTheme takes music only from a row's theme, so
// the zero music words here are not played. A backdrop index must stay below STORE_BACKDROPS, or
// all the models would fade out.
const StoreTheme STORE_STATE_THEMES[STORE_STATES] = {
    {0, {4, 16, 97}, 0},   {4, {95, 66, 22}, 0}, {0, {42, 41, 71}, 0}, {0, {4, 16, 97}, 0},
    {0, {0, 51, 153}, 0},  {0, {37, 75, 43}, 0}, {0, {0, 51, 153}, 0}, {2, {60, 25, 39}, 0},
    {0, {77, 37, 26}, 0},  {1, {95, 66, 22}, 0}, {4, {37, 75, 43}, 0},
};

const uint32_t STORE_BACKDROPS = 5;
// The backdrop: five models seen from a fixed camera, the chosen one at
// 40 % opacity.
const uint32_t STORE_BACKDROP_FILES[STORE_BACKDROPS] = {193159, 193156, 296983, 272066, 200569};
const uint32_t STORE_BACKDROP_LOAD_FLAGS = 130;
const float STORE_BACKDROP_FOV = 1.3089970f;
const float STORE_BACKDROP_FAR = 1000;
const float STORE_BACKDROP_OPACITY = 0.4f;
const uint32_t STORE_BACKDROP_CLEAR = 3;

// A small page procedure: a base control with styles and a create parameter.
int32_t StorePageBase(const FrameMsgHdr* hdr, void* msg, void* out, FrameProc base,
                      uint32_t styles, uint32_t textId)
{
    // The base and its create parameter are set before the call and the styles are added after it,
    // so whatever the call writes to the flags, the page's styles end up in them.
    if (hdr->msgId == FRAME_MSG_GET_BASE) {
        auto* rec = static_cast<FrameGetBaseRec*>(msg);
        *rec->baseProc = base;
        *rec->baseCreateParam = const_cast<char16_t*>(TextEncodeId(textId));
        FrameCallBaseProc(hdr, msg, out);
        *rec->baseFlags |= styles;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t StoreBtnCancelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorePageBase(hdr, msg, out, UiCtlBtnProc,
                         CTLBTN_STYLE_CANCEL | UI_CTL_BTN_STYLE_BACKGROUND, UI_TEXT_CANCEL);
}
// Behind three rows of the page table; what a click does is decided by the child code in
// OnChildNotify, not here.
int32_t StoreBtnNextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorePageBase(hdr, msg, out, UiCtlBtnProc,
                         CTLBTN_STYLE_DEFAULT | UI_CTL_BTN_STYLE_BACKGROUND, UI_TEXT_NEXT);
}
// Serves both BtnPrev, which goes back one state, and BtnShopPrev, which returns to the start
// page. It carries the cancel style although its caption says back.
int32_t StoreBtnPrevProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorePageBase(hdr, msg, out, UiCtlBtnProc,
                         CTLBTN_STYLE_CANCEL | UI_CTL_BTN_STYLE_BACKGROUND, UI_TEXT_BACK);
}
int32_t StoreCheckoutNextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorePageBase(hdr, msg, out, UiCtlBtnProc,
                         CTLBTN_STYLE_DEFAULT | UI_CTL_BTN_STYLE_BACKGROUND, STORE_TEXT_PURCHASE);
}
int32_t StoreWarningProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StorePageBase(hdr, msg, out, CtlTextProc, 0, STORE_TEXT_WARNING);
}

// An art panel with a caption as child 0, which reacts to the press of the mouse button rather
// than to a completed click.
int32_t StoreLogoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const uint32_t text =
                FrameCreate(hdr->frameId, CTLTEXT_STYLE_CENTER | STORE_STYLE_CHILD, 0, CtlTextProc,
                            const_cast<char16_t*>(TextEncodeId(STORE_TEXT_LOGO)), nullptr);
            FrameSetTextStyle(text, 7);
            CtlTextSetColor(text, 0xffffffff);
            return result;
        }
        case FRAME_MSG_CONTENT_BUILT:
            return StoreArtPanelBuilt(hdr, msg, out, STORE_ART_LOGO, GrDims{512, 128}, 1);
        case FRAME_MSG_RECT_CHANGED: {
            // The caption is found again by its child code 0, the code it was created with, and
            // placed anew whenever the rectangle changes.
            FrameRect margins = StoreClientRect(hdr->frameId, msg);
            FramePlace(FrameGetChild(hdr->frameId, 0), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CENTER,
                       &margins);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_BUTTON_DOWN: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // The parent answers this with CStore::Leave, which returns from the promotion or from
            // a category and does nothing in the other states. The base handles the press first,
            // so its result is already in hand when the parent changes the pages.
            FrameNotifyParent(hdr->frameId, STORE_LOGO_NOTIFY_CLICKED, 0, 0);
            StoreClickSound();
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t StoreTopBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CONTENT_BUILT:
            return StoreArtPanelBuilt(hdr, msg, out, STORE_ART_TOP_BAR, GrDims{256, 8}, 0);
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// The object behind the store window. Whoever changes m_state directly must call BuildPages
// afterwards, because the pages on screen, the theme and the Next buttons follow the state only
// through that call; ReplaceState, SetNext and GoBack do both.
class CStore : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnChildNotify(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnLanguageChange(void*) override { StoreCartRemapRegion(&m_cart); }
    void OnAppEvent(void* msg) override;
    // Asks on each render message, so a category that comes into view gets its files requested
    // without the state changes having to think of it.
    void OnFrameRender(void*) override { RequestFiles(); }
    void OnBuildContent(void* msg) override;
    void OnRender(void* msg) override;

    void BuildPages();
    void RefreshCheckout();
    void Close();
    void GoBack();
    void ReplaceState(uint32_t state);
    void SetNext(uint32_t next);
    void ClearNext();
    void SetPageNext(uint32_t pageState, uint32_t next);
    void Checkout();
    void PayByPhone();
    void Leave();
    void SetCategory(uint32_t category);
    void ShowPromo();
    void SetTheme();
    void Purchase();
    void CreateAccount();
    void AccountLogin();
    void ReopenSession();
    void ClearSecrets();
    void RequestFiles();
    void WaitDialog(uint32_t code, uint32_t styles);
    void ErrorDialog(uint32_t code, uint32_t result, bool retry);

    void OnOpenResult(uint32_t result);
    void OnCatalogue(const void* data, unsigned bytes);
    void OnPurchaseResult(const void* data, unsigned bytes);

    StoreCart m_cart;
    CUiInterfaceState m_state{STORE_STATES, STORE_STATE_LINK_EXISTING};
    // Kept from the create parameter because each reopening of the session sends it again.
    uint32_t m_sessionValue = 0;
    // PENDING lasts from sending a log-in or a new account until the catalogue arrives, and tells
    // the result handlers that the player was on the way to a payment. OPEN is what lets checkout
    // skip the account pages.
    uint32_t m_sessionState = STORE_SESSION_NONE;
    // The last validity the account page reported. It is kept apart from the next state so that
    // switching to account creation and back restores the Next button of the log-in.
    uint32_t m_loginValid = 0;
    // Remembers across the log-in which payment the player chose; OnCatalogue reads it to pick the
    // phone page or the checkout.
    uint32_t m_payByPhone = 0;
    // Acts once: the first catalogue accepted with the value 1 here shows the promotion and resets
    // it.
    uint32_t m_showPromo = 0;
    // The row whose theme overrides the state's, set by STORE_MSG_SHOW_ROW.
    uint32_t m_themeRow = STORE_ROW_NONE;
    // The backdrop being faded to, for StoreGetThemeBackdrop; drawing goes by m_weights instead.
    uint32_t m_backdrop = 0;
    CSmoothValue3 m_color{1.0f, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    // One weight for each backdrop, eased towards 1 for the chosen model and 0 for the others, so
    // two or more may be drawn during a change.
    CSmoothValue m_weights[STORE_BACKDROPS] = {{0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0},
                                               {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}};
    // Owned by the window: loaded in OnCreate and released in OnDestroy.
    HModel m_backdropModels[STORE_BACKDROPS] = {};
    // Filled and emptied within OnRender; a member so that its storage can serve every frame.
    TArray<HGrModel> m_drawList;
    // Once set, child notifications are ignored and a second Close does nothing.
    bool m_closing = false;
    // Keeps the background picture away until the first valid catalogue has arrived.
    bool m_catalogueShown = false;
    // The state the last page build showed (the log tells each change).
    uint32_t m_builtState = STORE_NEXT_NONE;
};

// Does nothing when there is no such child, so callers use it freely to free a child code before
// creating a dialog under it.
void StoreDestroyChild(uint32_t frameId, uint32_t code)
{
    if (const uint32_t child = FrameGetChild(frameId, code))
        FrameDestroy(child);
}


// The messages OnCreate registers the window for. STORE_MSG_SHOW_PROMO must be here even though
// the window sends it itself: OnCatalogue broadcasts it and the promotion opens when it comes back
// through StoreProc.
const uint32_t STORE_REGISTERED[] = {
    FRAME_MSG_TIME,         FRAME_MSG_FONTS,        FRAME_MSG_EVENT_MESSAGE,
    FRAME_MSG_RENDER,       UI_MSG_GAME_LEAVING,    STORE_MSG_CART_ADDED,
    STORE_MSG_SET_CATEGORY, STORE_MSG_GET_CART,     STORE_MSG_GET_CATEGORY,
    STORE_MSG_SHOW_ROW,     STORE_MSG_PHONE_ROW,    STORE_MSG_PHONE_SENT,
    STORE_MSG_CART_REMOVED, STORE_MSG_SHOW_PROMO,   STORE_MSG_CART_QUANTITY};

void CStore::OnCreate(void* msg)
{
    // The cart has to be initialised before the promotion flags of the create parameter are stored
    // in it.
    StoreCartInit(&m_cart);
    const auto* rec = FrameCreateParam<StoreCreateRec>(msg);
    // Without a create parameter the session value stays 0, no promotion is asked for and the cart
    // keeps its initial flags.
    if (rec) {
        m_sessionValue = rec->sessionValue;
        m_showPromo = rec->showPromo;
        StoreCartSetPromoFlags(&m_cart, rec->promoFlags);
    }
    // Paired with the release at the end of OnDestroy.
    StorePrivacyHold(true);
    const float origin[3] = {0, 0, 0};
    for (uint32_t i = 0; i < STORE_BACKDROPS; ++i) {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(STORE_BACKDROP_FILES[i], name);
        m_backdropModels[i] = ModelLoad(name, origin, STORE_BACKDROP_LOAD_FLAGS, nullptr);
    }
    // Done before the session request below, so the window is already listening when the answer
    // comes as an event message.
    for (uint32_t id : STORE_REGISTERED)
        FrameRegisterMessage(m_frameId, id);
    ReopenSession();
    unsigned reason = 0;
    // A text language the store does not allow is replaced by the default for as long as the
    // window lives. Only reason 3 also tells the player; the notice is built after the override,
    // so the language it names is the one read at that point.
    if (!UiLanguageIsAllowed(UiLanguageGet(LANGUAGE_USE_TEXT), LANGUAGE_USE_TEXT, &reason)) {
        UiLanguageOverrideDefault();
        if (reason == 3)
            UiErrorCreateFrame(
                0, 0,
                TextEncode(UI_TEXT_LANGUAGE_NEEDS_STORE, TEXT_PARAM_CODED_1,
                           TextEncodeId(LangGetNameTextId(UiLanguageGet(LANGUAGE_USE_TEXT))), 0),
                false, false);
    }
}

void CStore::OnDestroy()
{
    // Called whether or not OnCreate had to override the language.
    UiLanguageOverrideRestore();
    // What the pages report while they are wiped changes nothing now.
    m_closing = true;
    // Must come while the child pages can still be reached, and after m_closing is set.
    ClearSecrets();
    for (HModel& model : m_backdropModels)
        UiCtlRelease(&model);
    StoreFileReleaseAll();
    // Torn down outside every event context (the program's end), the
    // window has no session left to close.
    if (PropContextGet())
        GcApiStoreClose();
    SndSetMusicState(int32_t(STORE_MUSIC_MODE), int32_t(STORE_MUSIC_LEAVE));
    StoreCartFree(&m_cart);
    StorePrivacyHold(false);
}

// Tells the five pages with typed fields to forget their contents. Hidden pages are only faded out
// and disabled, not destroyed, so without this their text would stay in memory. The pages may
// report their now empty fields in answer, which is why SetPageNext and OnChildNotify accept
// reports from pages that are not showing.
void CStore::ClearSecrets()
{
    for (uint32_t code : {STORE_CHILD_CHECKOUT, STORE_CHILD_CREATE_LOGIN, STORE_CHILD_CREATE_NEW,
                          STORE_CHILD_LINK_EXISTING, STORE_CHILD_PHONE_PAYMENT})
        if (const uint32_t page = FrameGetChild(m_frameId, code))
            FrameSendMessage(page, STORE_PAGE_MSG_CLEAR_SECRETS, nullptr, nullptr);
}

// Replaces a dialog left under the same code, so at most one wait of each kind is up.
void CStore::WaitDialog(uint32_t code, uint32_t styles)
{
    StoreDestroyChild(m_frameId, code);
    StoreWaitDialog(m_frameId, code, styles);
}

// The code becomes the dialog's child code, and OnChildNotify decides by it what dismissing or
// retrying means.
void CStore::ErrorDialog(uint32_t code, uint32_t result, bool retry)
{
    StoreDestroyChild(m_frameId, code);
    // The retry dialogs ask: their first button tries again (7), the second
    // dismisses (6).
    if (retry) {
        char16_t number[16];
        // At least three digits, so 7 becomes 007; the largest 32-bit value has ten digits and
        // fits the 16 characters.
        StrPrintf(number, 16, u"%03u", result);
        const char16_t* text = TextEncode(1240, TEXT_PARAM_CODED_1, UiErrorCodeText(result),
                                          TEXT_PARAM_LITERAL_2, number, 0);
        FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT | FRAME_STYLE_POPUP_ROOT, code,
                    UiErrorQuestionProc, const_cast<char16_t*>(text), nullptr);
    } else {
        UiErrorShowCode(m_frameId, code, result);
    }
}

void CStore::ReopenSession()
{
    // The dialog is put up before the request is sent. OnOpenResult takes it down when the answer
    // comes, and cancelling it closes the store.
    StoreDestroyChild(m_frameId, STORE_CHILD_NET_WAIT);
    FrameCreate(m_frameId, 0, STORE_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
    GcApiStoreRequest(m_sessionValue);
}

void CStore::SetTheme()
{
    const uint32_t state = m_state.GetState();
    StoreTheme theme = StoreThemeOfState(state);
    StoreTheme rowTheme;
    // A row's theme wins over the state's, except on the start page, which keeps its own look
    // whatever row was shown last. A row without a theme falls back to the state's and leaves the
    // music playing as it is.
    if (state != STORE_STATE_START_PAGE && StoreThemeOfRow(m_themeRow, &rowTheme)) {
        theme = rowTheme;
        SndSetMusicState(int32_t(STORE_MUSIC_MODE), int32_t(theme.music));
    }
    // Only the targets are written; OnFrameTime moves the shown colour and weights towards them.
    // Going from backdrop 0 to 2 sets the target of weight 0 to 0 and of weight 2 to 1, and both
    // models are drawn while they cross.
    std::memcpy(m_color.target, theme.color, sizeof(theme.color));
    for (uint32_t i = 0; i < STORE_BACKDROPS; ++i)
        m_weights[i].target = i == theme.backdrop ? 1.0f : 0.0f;
    m_backdrop = theme.backdrop;
}

void CStore::OnFrameTime(void* msg)
{
    // A time message without data counts as no time passed, so the smoothing stands still.
    const float seconds = msg ? static_cast<const float*>(msg)[0] : 0;
    SmoothCdStep3(&m_color, seconds);
    for (CSmoothValue& weight : m_weights)
        SmoothCdStep(&weight, seconds);
}

void CStore::OnRender(void* msg)
{
    // The backdrop, behind the window's own layers and its pages: the
    // theme's colour over the viewport, then the backdrop models, each at
    // its weight of 40 % opacity.
    if (!msg)
        return;
    const auto& rec = *static_cast<const FrameCacheLayerRec*>(msg);
    // Both transforms are pushed before they are replaced and popped at the end, so that what is
    // drawn after the backdrop finds its own again. An early return between the two would leave
    // them on the stack.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    FrameSetPerspective(m_frameId, STORE_BACKDROP_FOV, STORE_BACKDROP_FAR, 0);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{-60, 0, 0}, GrVec3{0, 0, 0}, GrVec3{0, 0, -1});
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (unsigned i = 0; i < 3; ++i) {
        // Clamped before the conversion, because a float outside the range of a byte has no
        // defined value as uint8_t.
        const float c = std::clamp(m_color.value[i], 0.0f, 255.0f);
        bytes[i] = uint8_t(std::lround(c));
    }
    uint32_t clear = 0;
    std::memcpy(&clear, bytes, sizeof(clear));
    GrDeviceClear(nullptr, STORE_BACKDROP_CLEAR, &clear);
    for (uint32_t i = 0; i < STORE_BACKDROPS; ++i) {
        // A backdrop faded out entirely is not drawn at all.
        const float weight = std::clamp(m_weights[i].value, 0.0f, 1.0f);
        // A full weight gives 1 x 0.4 x 255 = 102 and a half weight 51. Weights below about 0.005
        // round to 0 and skip the model.
        const unsigned alpha = unsigned(std::lround(weight * STORE_BACKDROP_OPACITY * 255));
        if (!m_backdropModels[i] || !alpha)
            continue;
        m_drawList.Clear();
        ModelRender(m_backdropModels[i], rec.elapsed, &m_drawList, 0);
        const unsigned count = m_drawList.Count();
        if (!count)
            continue;
        // The opacity is set after ModelRender has filled the list and before the draw, because it
        // belongs to the collected models and not to the backdrop as a whole.
        for (unsigned k = 0; k < count; ++k)
            GrModelSetAlpha(m_drawList[k], alpha);
        GrModelsCaptureTransforms(count, m_drawList.Ptr());
        GrDeviceRenderModels(nullptr, count, m_drawList.Ptr(), 0);
        GrDeviceFlush(nullptr);
    }
    // Drops the last model's entries, so no handles stay in the list between frames.
    m_drawList.Clear();
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void CStore::OnBuildContent(void* msg)
{
    // The background picture, inset from the top in the store states; the
    // promotion and start pages have none.
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    const uint32_t state = m_state.GetState();
    if (state == STORE_STATE_PROMO || state == STORE_STATE_START_PAGE || !m_catalogueShown)
        return;
    // States from the first category on leave room at the top. The top edge is the larger
    // coordinate: with bottom 0 and top 600 the picture ends at 495, and with top 80 the limit
    // below makes it empty instead of upside down.
    const float inset = state >= STORE_STATE_STORE_START ? STORE_BACKGROUND_INSET : 0;
    FrameRect picture = built->clientRect;
    picture.top = std::max(picture.bottom, picture.top - inset);
    StoreDrawArt(m_frameId, picture, STORE_ART_BACKGROUND, GrDims{256, 256}, GrPos{0, 0},
                 GrDims{256, 256}, 0);
}

// Brings the child pages in line with m_state. A page is created the first time its state comes up
// and afterwards only faded and disabled, so it keeps what it holds when the player moves back and
// forth. Each call fades the shown pages in anew, so callers avoid it when nothing changed.
void CStore::BuildPages()
{
    const uint32_t state = m_state.GetState();
    ASSERT_MSG(m_state.ValidateState(state), "m_state.ValidateState(state)");
    if (state != m_builtState) {
        if (m_builtState == STORE_NEXT_NONE)
            LOG_AT(0, "Store page: %s", StoreStateName(state));
        else
            LOG_AT(0, "Store page: %s (from %s)", StoreStateName(state),
                   StoreStateName(m_builtState));
        m_builtState = state;
    }
    // Back to browsing: the checkout and account pages forget what was typed.
    if (state >= STORE_STATE_PROMO)
        ClearSecrets();
    SetTheme();
    // Read once for the whole loop; SetNext calls this method again when the value changes, and
    // that is how the Next buttons become enabled or disabled.
    const bool hasNext = m_state.GetNextState() != STORE_NEXT_NONE;
    for (uint32_t code = 0; code < STORE_PAGES; ++code) {
        const StorePageRow& row = STORE_PAGE_TABLE[code];
        uint32_t child = FrameGetChild(m_frameId, code);
        // In state 3, account creation, the bit is 8 and the rows BtnNext, BtnPrev, CreateNew and
        // Logo match.
        if (row.stateMask & (1u << state)) {
            if (child) {
                FrameFadeOpacity(child, 0, 1, STORE_FADE_SECONDS, 0);
            } else {
                child = FrameCreate(m_frameId, 0, code, row.proc, nullptr, row.name);
                FrameSetDepth(child, row.depth);
                FrameFadeOpacity(child, 0, 1, STORE_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
                if (row.border)
                    StoreAddPanelBorder(child, 0);
            }
            // The focus is left alone when it is already on the page or inside it. This method
            // also runs when a page reports its fields complete, and moving the focus then would
            // take it from the field being typed in.
            const uint32_t focus = FrameGetFocus();
            if (row.focus && focus != child && !FrameIsAncestor(child, focus))
                FrameSetFocus(child);
            FrameEnable(child, row.followsNext ? (hasNext ? 1 : 0) : 1);
        } else if (child) {
            // The page stays alive under its child code, so later lookups still find it. Disabling
            // it keeps it from taking input while it fades and after.
            FrameFadeOpacity(child, 1, 0, STORE_FADE_SECONDS, 0);
            FrameEnable(child, 0);
        }
    }
    if (state == STORE_STATE_LINK_EXISTING || state == STORE_STATE_LOGIN)
        FrameBroadcastMessage(STORE_MSG_LINK_SHOWN, nullptr, nullptr);
    // The base form goes first so that the state's own form can override it, and so that nothing
    // of the previous state's form is left in force where the base form sets it.
    FrameSetForm(m_frameId, u"Store-Base");
    if (STORE_STATE_FORMS[state])
        FrameSetForm(m_frameId, STORE_STATE_FORMS[state]);
    // The background picture depends on the state, so OnBuildContent has to run again.
    FrameInvalidateContent(m_frameId);
}

// Brings the Next state, the navigation bar's glow and the checkout page in line with the cart.
// Runs after each cart message and after moves that end in a store category.
void CStore::RefreshCheckout()
{
    const uint32_t state = m_state.GetState();
    const uint32_t nav = FrameGetChild(m_frameId, STORE_CHILD_NAV_BAR);
    if (!StoreCartReady(&m_cart)) {
        if (state == STORE_STATE_CHECKOUT) {
            // An emptied cart cannot stay at checkout, so the window goes back one state. If that
            // lands in a category, the method starts over for the new state; this goes one level
            // deep, because the state is then no longer checkout.
            if (!m_cart.entries.Count()) {
                m_state.GoBack();
                BuildPages();
                const uint32_t now = m_state.GetState();
                if (now == STORE_STATE_STORE_START || now == STORE_STATE_STORE_LAST) {
                    RefreshCheckout();
                    return;
                }
            }
            if (const uint32_t page = FrameGetChild(m_frameId, STORE_CHILD_CHECKOUT))
                FrameSendMessage(page, STORE_PAGE_MSG_REFRESH, nullptr, nullptr);
        }
        // Read again because the step back above may have changed it.
        const uint32_t now = m_state.GetState();
        // In the browsing states a cart that is not ready has nowhere to go next.
        if (now >= STORE_STATE_START_PAGE) {
            ClearNext();
            if (nav)
                FrameSendMessage(nav, STORE_NAV_MSG_GLOW, StoreMsgParam(0), nullptr);
        }
        return;
    }
    if (state == STORE_STATE_CHECKOUT) {
        if (const uint32_t page = FrameGetChild(m_frameId, STORE_CHILD_CHECKOUT))
            FrameSendMessage(page, STORE_PAGE_MSG_REFRESH, nullptr, nullptr);
    } else if (state >= STORE_STATE_START_PAGE) {
        if (nav)
            FrameSendMessage(nav, STORE_NAV_MSG_GLOW, StoreMsgParam(1), nullptr);
        // The next state depends on the session: an open one leads to checkout, otherwise the
        // player must first choose or enter an account.
        if (m_sessionState == STORE_SESSION_OPEN) {
            SetNext(STORE_STATE_CHECKOUT);
        } else {
            // A log-in typed earlier no longer counts: the page is reset and its last reported
            // validity is forgotten together, so the Next button cannot open on an empty form.
            m_loginValid = 0;
            if (const uint32_t link = FrameGetChild(m_frameId, STORE_CHILD_LINK_EXISTING))
                FrameSendMessage(link, STORE_PAGE_MSG_RESET, nullptr, nullptr);
            SetNext(STORE_STATE_LINK_EXISTING);
        }
    }
}

void CStore::Close()
{
    if (m_closing)
        return;
    // Set before the wipe, so the pages' reports about their emptied fields are ignored.
    m_closing = true;
    ClearSecrets();
    // No input during the fade. The window is destroyed when the fade ends, and OnDestroy does the
    // rest; the parent is told now, before that.
    FrameEnable(m_frameId, 0);
    FrameFadeOpacity(m_frameId, 1, 0, STORE_FADE_SECONDS, FRAME_FADE_DESTROY);
    FrameNotifyParent(m_frameId, STORE_NOTIFY_CLOSED, 0, 0);
}

void CStore::GoBack()
{
    m_state.GoBack();
    BuildPages();
    const uint32_t state = m_state.GetState();
    // The cart may have changed since the category was left, so its Next state and the bar's glow
    // are worked out again.
    if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST)
        RefreshCheckout();
}

void CStore::ReplaceState(uint32_t state)
{
    // The pages are rebuilt only when the state object accepts the change.
    if (m_state.ReplaceState(state))
        BuildPages();
}

void CStore::SetNext(uint32_t next)
{
    // Without this test each cart message would rebuild the pages and start their fades over.
    if (m_state.GetNextState() != next) {
        m_state.SetNextState(next);
        BuildPages();
    }
}

void CStore::ClearNext()
{
    SetNext(STORE_NEXT_NONE);
}

// A page reports whether it is complete: its own state's next follows,
// whichever state is current. A page wiped while another state shows
// (leaving checkout, a transaction's result) is incomplete when it is
// shown again.
void CStore::SetPageNext(uint32_t pageState, uint32_t next)
{
    // Only the current state's next affects what is on screen. The other branch does not call
    // BuildPages, so when BuildPages itself wipes the account pages in a browsing state, their
    // reports do not lead back into it.
    if (m_state.GetState() == pageState)
        SetNext(next);
    else
        m_state.SetNextStateOf(pageState, next);
}

// The navigation bar's way to payment by card. With an open session it goes straight to checkout;
// otherwise it goes to the account choice, and OnCatalogue brings the player to checkout after the
// log-in.
void CStore::Checkout()
{
    m_payByPhone = 0;
    if (m_sessionState == STORE_SESSION_OPEN) {
        // GoNext moves to whatever next is set, so the target has to be stored first.
        SetNext(STORE_STATE_CHECKOUT);
        m_state.GoNext();
        BuildPages();
        // A checkout page kept from an earlier visit would still show the cart of that time.
        if (const uint32_t page = FrameGetChild(m_frameId, STORE_CHILD_CHECKOUT))
            FrameSendMessage(page, STORE_PAGE_MSG_REFRESH, nullptr, nullptr);
    } else {
        m_loginValid = 0;
        SetNext(STORE_STATE_LINK_EXISTING);
        m_state.GoNext();
        BuildPages();
    }
}

void CStore::PayByPhone()
{
    // Set before the possible detour over the log-in, because OnCatalogue needs it afterwards.
    m_payByPhone = 1;
    uint32_t target = STORE_STATE_PHONE_PAYMENT;
    if (m_sessionState != STORE_SESSION_OPEN) {
        m_loginValid = 0;
        if (const uint32_t link = FrameGetChild(m_frameId, STORE_CHILD_LINK_EXISTING))
            FrameSendMessage(link, STORE_PAGE_MSG_RESET, nullptr, nullptr);
        // Without an open session the phone page has to wait; the account page comes first,
        // already reset.
        target = STORE_STATE_LINK_EXISTING;
    }
    SetNext(target);
    m_state.GoNext();
    BuildPages();
}

// The promotion returns to where its Back leads, a category to the start page. In the other
// states, checkout and the account pages among them, nothing happens.
void CStore::Leave()
{
    const uint32_t state = m_state.GetState();
    if (state == STORE_STATE_PROMO)
        GoBack();
    else if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST)
        ReplaceState(STORE_STATE_START_PAGE);
}

void CStore::SetCategory(uint32_t category)
{
    // There are two categories, 0 and 1; a larger number is logged and ignored, as it would point
    // past the last store state.
    if (category > 1) {
        LOG_AT(2, "Store category %u asked for", category);
        return;
    }
    // The promotion is left first, so that the category replaces the state beneath it and not the
    // promotion itself.
    if (m_state.GetState() == STORE_STATE_PROMO)
        m_state.GoBack();
    ReplaceState(STORE_STATE_STORE_START + category);
    RefreshCheckout();
    // Sent last, when the category's pages exist and can hear it.
    FrameBroadcastMessage(STORE_MSG_CATEGORY, StoreMsgParam(category), nullptr);
}

void CStore::ShowPromo()
{
    m_state.SetState(STORE_STATE_PROMO);
    // Back from the promotion leads to the start page, wherever the player was when it opened.
    m_state.SetPrevStateOf(STORE_STATE_PROMO, STORE_STATE_START_PAGE);
    BuildPages();
}

void CStore::RequestFiles()
{
    const uint32_t state = m_state.GetState();
    // The start page leads to both categories and asks for the files of both; a category asks only
    // for its own.
    if (state == STORE_STATE_START_PAGE) {
        StoreFileRequestCategory(ConstStoreGetCategory(0));
        StoreFileRequestCategory(ConstStoreGetCategory(1));
    } else if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST) {
        StoreFileRequestCategory(ConstStoreGetCategory(state - STORE_STATE_STORE_START));
    }
}

void CStore::Purchase()
{
    // Blocks a second click while the purchase is under way. OnPurchaseResult enables the window
    // again on success; after a failure, closing the error dialog does.
    FrameEnable(m_frameId, 0);
    StoreCheckoutRecord* record = MEM_NEW(StoreCheckoutRecord);
    // Zeroed before the page fills it, so fields the page leaves out are sent as empty text and
    // zero numbers.
    MemWipe(record, sizeof(*record));
    if (const uint32_t page = FrameGetChild(m_frameId, STORE_CHILD_CHECKOUT))
        FrameSendMessage(page, STORE_PAGE_MSG_FILL, nullptr, record);
    WaitDialog(STORE_CHILD_PURCHASE_WAIT, FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL);
    // Every text ends inside its field, whatever the page wrote.
    char16_t* texts[] = {record->securityCode, record->name,         record->address,
                         record->city,         record->stateCode,    record->otherState,
                         record->countryCode,  record->otherCountry, record->cardNumber,
                         record->postalCode,   record->expiry,       record->bank1,
                         record->bank2,        record->bank3};
    // Lengths in characters, in the order of the texts above; the two lists have to change
    // together and match the record's fields. The first entry writes a zero at index 5, which
    // leaves five characters for the security code.
    const unsigned sizes[] = {6, 64, 64, 28, 3, 28, 3, 28, 64, 12, 64, 64, 64, 10};
    for (unsigned i = 0; i < arrsize(texts); ++i)
        texts[i][sizes[i] - 1] = 0;
    GcStorePurchase purchase{};
    // Limits the count to the size of the product lists, whatever the page wrote.
    purchase.count = record->count < STORE_ENTRIES ? record->count : STORE_ENTRIES;
    // This and the text fields are pointers into the record, so the record has to outlive the call
    // that sends them.
    purchase.productIds = record->productIds;
    purchase.quantities = record->quantities;
    purchase.cardType = record->cardType;
    purchase.issueNumber = record->issueNumber;
    purchase.startMonth = record->startMonth;
    purchase.startYear = record->startYear;
    purchase.name = record->name;
    purchase.address = record->address;
    purchase.city = record->city;
    purchase.stateCode = record->stateCode;
    purchase.countryCode = record->countryCode;
    purchase.cardNumber = record->cardNumber;
    purchase.postalCode = record->postalCode;
    purchase.expiry = record->expiry;
    purchase.otherState = record->otherState;
    purchase.otherCountry = record->otherCountry;
    purchase.bank1 = record->bank1;
    purchase.bank2 = record->bank2;
    purchase.bank3 = record->bank3;
    purchase.securityCode = record->securityCode;
    if (!GcApiStorePurchase(purchase)) {
        LOG_AT(2, "Store purchase refused before sending: a payment field is too long");
        // A refused send is turned into a result of its own: word 0 is the error 1 and the
        // currency word is 0. It takes the same way as a server's refusal, so the wait dialog
        // goes, the pages are wiped and the error is shown.
        const uint32_t failed[9] = {1};
        OnPurchaseResult(failed, sizeof(failed));
    }
    // Wiped before it is freed, so card data does not stay behind in released memory.
    MemWipe(record, sizeof(*record));
    MEM_DELETE(record);
}

void CStore::CreateAccount()
{
    FrameEnable(m_frameId, 0);
    StoreAccountRecord* record = MEM_NEW(StoreAccountRecord);
    MemWipe(record, sizeof(*record));
    // Two pages fill one record between them: the personal data comes from one and the log-in from
    // the other. Either may be hidden by now, but hidden pages still exist and answer.
    for (uint32_t code : {STORE_CHILD_CREATE_NEW, STORE_CHILD_CREATE_LOGIN})
        if (const uint32_t page = FrameGetChild(m_frameId, code))
            FrameSendMessage(page, STORE_PAGE_MSG_FILL, nullptr, record);
    WaitDialog(STORE_CHILD_ACCOUNT_WAIT,
               CTLTEXT_STYLE_RIGHT | FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL);
    // Every text ends inside its field, whatever the pages wrote.
    char16_t* texts[] = {record->loginName,   record->password,   record->securityQuestion,
                         record->securityAnswer, record->firstName, record->lastName,
                         record->address1,    record->address2,   record->city,
                         record->stateCode,   record->otherState, record->countryCode,
                         record->reserved,    record->postalCode, record->phone,
                         record->email};
    // Character lengths in the order of the texts above. The last character of each field is
    // overwritten, so a loginName of 36 holds at most 35.
    const unsigned sizes[] = {36, 16, 256, 32, 28, 28, 32, 32, 28, 32, 32, 28, 28, 12, 20, 64};
    for (unsigned i = 0; i < arrsize(texts); ++i)
        texts[i][sizes[i] - 1] = 0;
    GcStoreBilling billing{};
    billing.birthYear = record->birthYear;
    billing.birthMonth = record->birthMonth;
    billing.birthDay = record->birthDay;
    billing.newsOption = record->newsOption;
    billing.loginOption = record->loginOption;
    billing.loginName = record->loginName;
    billing.password = record->password;
    billing.securityQuestion = record->securityQuestion;
    billing.securityAnswer = record->securityAnswer;
    billing.firstName = record->firstName;
    billing.lastName = record->lastName;
    billing.address1 = record->address1;
    billing.address2 = record->address2;
    billing.city = record->city;
    billing.stateCode = record->stateCode;
    billing.otherState = record->otherState;
    billing.countryCode = record->countryCode;
    billing.reserved = record->reserved;
    billing.postalCode = record->postalCode;
    billing.phone = record->phone;
    billing.email = record->email;
    // billing points into the record, which is why the wipe comes only after this call.
    GcApiStoreSetBilling(billing);
    MemWipe(record, sizeof(*record));
    MEM_DELETE(record);
    // Makes OnOpenResult and OnCatalogue treat the coming answer as the end of a log-in and go on
    // to the payment.
    m_sessionState = STORE_SESSION_PENDING;
}

// Sends the name and password of the account page. The window stays disabled until a catalogue
// arrives or an error dialog is closed.
void CStore::AccountLogin()
{
    FrameEnable(m_frameId, 0);
    StoreLoginRecord record;
    MemWipe(&record, sizeof(record));
    if (const uint32_t page = FrameGetChild(m_frameId, STORE_CHILD_LINK_EXISTING))
        FrameSendMessage(page, STORE_PAGE_MSG_FILL_LOGIN, nullptr, &record);
    WaitDialog(STORE_CHILD_ACCOUNT_WAIT, FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL);
    // Each text is cut at its last character, so the call below cannot read past the field.
    record.name[arrsize(record.name) - 1] = 0;
    record.password[arrsize(record.password) - 1] = 0;
    GcApiStoreLogin(record.name, record.password);
    // The record lies on the stack, and its password would otherwise remain there after the
    // return.
    MemWipe(&record, sizeof(record));
    m_sessionState = STORE_SESSION_PENDING;
}

void CStore::OnOpenResult(uint32_t result)
{
    // The same event answers the first request, a log-in and a new account, so both kinds of wait
    // dialog are taken down.
    StoreDestroyChild(m_frameId, STORE_CHILD_NET_WAIT);
    StoreDestroyChild(m_frameId, STORE_CHILD_ACCOUNT_WAIT);
    // The log-in or account data has been used, whether it was accepted or not, and the pages drop
    // it.
    if (m_sessionState == STORE_SESSION_PENDING)
        ClearSecrets();
    if (result == 0) {
        GcApiStoreOpen();
        // A pending session stays pending until the catalogue arrives, because OnCatalogue uses it
        // to tell a completed log-in from a first opening.
        if (m_sessionState != STORE_SESSION_PENDING)
            m_sessionState = STORE_SESSION_OPEN;
    } else if (result == STORE_OPEN_NO_ACCOUNT) {
        // Having no account is not an error: the catalogue is still asked for and the player can
        // browse. Checkout then leads to the account choice.
        GcApiStoreOpenNoAccount();
        m_sessionState = STORE_SESSION_NONE;
    } else if (result == STORE_OPEN_REFUSED) {
        // A refused log-in can only be dismissed, which enables the window again for another
        // attempt; the remaining errors below offer a retry.
        ErrorDialog(STORE_CHILD_ERROR_LOGIN, result, false);
    } else {
        ErrorDialog(STORE_CHILD_ERROR_OPEN, result, true);
    }
}

void CStore::OnCatalogue(const void* data, unsigned bytes)
{
    StoreCatalogue catalogue;
    // A catalogue that cannot be read has no result of its own, so the dialog gets 0. The prices
    // and pages are left as they were.
    if (!StoreCatalogueParse(data, bytes, &catalogue)) {
        ErrorDialog(STORE_CHILD_ERROR_CATALOGUE, 0, true);
        return;
    }
    if (catalogue.result) {
        ErrorDialog(STORE_CHILD_ERROR_CATALOGUE, catalogue.result, true);
        return;
    }
    // Prices go in before the pages are built, as the cart's readiness is judged by
    // RefreshCheckout at the end.
    StoreCartSetPrices(&m_cart, catalogue);
    m_catalogueShown = true;
    if (m_sessionState == STORE_SESSION_PENDING) {
        const uint32_t target = m_payByPhone ? STORE_STATE_PHONE_PAYMENT : STORE_STATE_CHECKOUT;
        ReplaceState(target);
        // Back from the payment page leads to the start page instead of the log-in that has just
        // been completed.
        m_state.SetPrevStateOf(target, STORE_STATE_START_PAGE);
        // Has to be set before RefreshCheckout, which chooses the next state by it.
        m_sessionState = STORE_SESSION_OPEN;
    } else {
        ReplaceState(STORE_STATE_START_PAGE);
    }
    if (m_showPromo == 1) {
        FrameBroadcastMessage(STORE_MSG_SHOW_PROMO, nullptr, nullptr);
        m_showPromo = 0;
    }
    // Log-in and account creation disabled the window before sending.
    FrameEnable(m_frameId, 1);
    RefreshCheckout();
}

void CStore::OnPurchaseResult(const void* data, unsigned bytes)
{
    // Zeroed first, so a short or missing result leaves no undefined words. A full result is nine
    // words, 36 bytes.
    uint32_t words[9] = {};
    if (!data || bytes < sizeof(words)) {
        LOG_AT(2, "Store purchase result of %u bytes is cut short", bytes);
    } else {
        std::memcpy(words, data, sizeof(words));
    }
    StoreDestroyChild(m_frameId, STORE_CHILD_PURCHASE_WAIT);
    // Whatever the outcome, the pages forget what the player typed.
    ClearSecrets();
    // The currency in word 2 must be a known one before any page shows the result; a value of
    // NET_SHOP_CURS or more makes the whole result a failure, even if word 0 says success.
    const bool valid = data && bytes >= sizeof(words) && words[2] < NET_SHOP_CURS;
    if (data && bytes >= sizeof(words) && !valid)
        LOG_AT(2, "Store purchase result refused: currency %u", words[2]);
    if (!valid || words[0] != 0) {
        // A result that was not accepted shows the code 0 and not its own first word. The window
        // stays disabled until the dialog is closed.
        ErrorDialog(STORE_CHILD_ERROR_PURCHASE, valid ? words[0] : 0, true);
        FrameBroadcastMessage(STORE_MSG_PURCHASE_DONE, StoreMsgParam(0), nullptr);
        return;
    }
    // The confirmation page is created by this rebuild when it does not exist yet, so it has to
    // come before the message that fills it.
    ReplaceState(STORE_STATE_CONFIRM);
    SetNext(STORE_NEXT_READY);
    if (const uint32_t confirm = FrameGetChild(m_frameId, STORE_CHILD_CONFIRM))
        FrameSendMessage(confirm, STORE_PAGE_MSG_FILL, const_cast<void*>(data), nullptr);
    // The cart takes the result after the confirmation page has been filled.
    StoreCartOnPurchaseResult(&m_cart, data, bytes);
    FrameEnable(m_frameId, 1);
    FrameBroadcastMessage(STORE_MSG_PURCHASE_DONE, StoreMsgParam(1), nullptr);
}

void CStore::OnAppEvent(void* msg)
{
    if (!msg)
        return;
    const auto& event = *static_cast<const FrameEventMessageRec*>(msg);
    switch (event.messageCode) {
        case GC_NOTIFY_STORE_VALUE: {
            uint32_t result = 0;
            if (!event.data || event.bytes < 4) {
                LOG_AT(2, "Store open result of %u bytes is cut short", event.bytes);
                // Any value but 0 would do to keep a cut answer from passing as a success.
                result = 0xFFFFFFFF;
            } else {
                std::memcpy(&result, event.data, 4);
            }
            OnOpenResult(result);
            break;
        }
        case GC_NOTIFY_STORE:
            OnCatalogue(event.data, event.bytes);
            break;
        case GC_NOTIFY_PURCHASE:
        // Payment by phone and by card report in the same form and share one handler.
        case GC_NOTIFY_PHONE_PAY:
            OnPurchaseResult(event.data, event.bytes);
            break;
        default:
            break;
    }
}

// Turns what the child pages and dialogs report into state changes. The cases are chosen by child
// code first, since different children may use the same notification numbers.
void CStore::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    const uint32_t state = m_state.GetState();
    const uint32_t id = rec.notifyId;
    // A window fading out still has its children, and their late reports must not rebuild pages or
    // send anything.
    if (m_closing)
        return;
    switch (rec.childCode) {
        case STORE_CHILD_BTN_CANCEL:
        case STORE_CHILD_BTN_PREV:
            if (id == CTLBTN_NOTIFY_CLICKED) {
                GoBack();
                StoreClickSound();
            }
            break;
        case STORE_CHILD_BTN_NEXT:
            // The next value may also be one of the markers for none or ready, so it is checked as
            // a real state before moving there.
            if (id == CTLBTN_NOTIFY_CLICKED && m_state.ValidateState(m_state.GetNextState())) {
                m_state.GoNext();
                BuildPages();
                StoreClickSound();
            }
            break;
        case STORE_CHILD_BTN_SHOP_PREV:
            if (id == CTLBTN_NOTIFY_CLICKED) {
                ReplaceState(STORE_STATE_START_PAGE);
                StoreClickSound();
            }
            break;
        case STORE_CHILD_CHECKOUT:
            if (id == STORE_CHECKOUT_NOTIFY_READY) {
                // A complete checkout has no further page, so its next is only the ready mark,
                // which enables the purchase button.
                SetPageNext(STORE_STATE_CHECKOUT, rec.param ? STORE_NEXT_READY : STORE_NEXT_NONE);
            } else if (id == STORE_CHECKOUT_NOTIFY_IDLE && state == STORE_STATE_CHECKOUT &&
                       !FrameGetChild(m_frameId, STORE_CHILD_TIMEOUT)) {
                // An idle checkout loses its typed data at once, before the player reacts. The
                // message box, put up only once, has a single button, and that closes the store.
                ClearSecrets();
                FrameFadeOpacity(rec.childId, 1, 0, STORE_FADE_SECONDS, 0);
                const uint32_t box =
                    UiCtlMsgBoxCreate(m_frameId,
                                      DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_5 |
                                          FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL,
                                      STORE_CHILD_TIMEOUT, TextEncodeId(STORE_TEXT_TIMEOUT));
                if (box)
                    DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_5, TextEncodeId(UI_TEXT_OK));
            }
            break;
        case STORE_CHILD_CHECKOUT_NEXT:
            if (id == CTLBTN_NOTIFY_CLICKED) {
                Purchase();
                StoreClickSound();
            }
            break;
        case STORE_CHILD_CONFIRM:
            if (id == STORE_CONFIRM_NOTIFY_CLOSE) {
                Close();
            } else if (id == STORE_CONFIRM_NOTIFY_CONTINUE) {
                // Continuing after a purchase starts afresh: the cart is emptied, the start page
                // loses its next state and the browsing page is reset if it exists.
                StoreCartClear(&m_cart);
                m_state.SetState(STORE_STATE_START_PAGE);
                if (m_state.GetNextState() != STORE_NEXT_NONE)
                    m_state.SetNextState(STORE_NEXT_NONE);
                BuildPages();
                if (const uint32_t browse = FrameGetChild(m_frameId, STORE_CHILD_STORE))
                    FrameSendMessage(browse, STORE_PAGE_MSG_RESET, nullptr, nullptr);
            }
            break;
        case STORE_CHILD_CREATE_LOGIN:
            if (id == STORE_LOGIN_NOTIFY_VALID)
                SetPageNext(STORE_STATE_CREATE_LOGIN,
                            rec.param ? STORE_NEXT_READY : STORE_NEXT_NONE);
            break;
        case STORE_CHILD_CREATE_NEW:
            // A complete form leads on to the log-in page, where the account is finally created.
            if (id == STORE_NEW_NOTIFY_VALID)
                SetPageNext(STORE_STATE_CREATE_NEW,
                            rec.param ? STORE_STATE_CREATE_LOGIN : STORE_NEXT_NONE);
            break;
        case STORE_CHILD_NEW_NEXT:
            if (id == CTLBTN_NOTIFY_CLICKED) {
                CreateAccount();
                StoreClickSound();
            }
            break;
        case STORE_CHILD_LINK_EXISTING:
            // Noted before the state test below, so that a wipe in another state also clears the
            // remembered validity.
            if (id == STORE_LINK_NOTIFY_VALID)
                m_loginValid = rec.param ? 1 : 0;
            // Outside its states the page only reports its fields (wiped).
            if (state != STORE_STATE_LINK_EXISTING && state != STORE_STATE_LOGIN)
                break;
            // Choice 0 is a new account and choice 1 an existing one.
            if (id == STORE_LINK_NOTIFY_CHOICE && rec.param == 0) {
                ReplaceState(STORE_STATE_LINK_EXISTING);
                SetNext(STORE_STATE_CREATE_NEW);
            } else if (id == STORE_LINK_NOTIFY_VALID ||
                       (id == STORE_LINK_NOTIFY_CHOICE && rec.param == 1)) {
                // A validity report counts as choosing the log-in too, so typing in its fields is
                // enough to switch to that state.
                ReplaceState(STORE_STATE_LOGIN);
                SetNext(m_loginValid ? STORE_NEXT_READY : STORE_NEXT_NONE);
            }
            break;
        case STORE_CHILD_LOGIN_NEXT:
            if (id == CTLBTN_NOTIFY_CLICKED) {
                AccountLogin();
                StoreClickSound();
            }
            break;
        case STORE_CHILD_LOGO:
        case STORE_CHILD_PROMO:
            if (id == STORE_LOGO_NOTIFY_CLICKED || id == STORE_PROMO_NOTIFY_BACK)
                Leave();
            break;
        case STORE_CHILD_PHONE_PAYMENT:
            // The phone page is left before the error is shown, and an older phone error is
            // removed first to free its code.
            if (id == STORE_PHONE_NOTIFY_FAILED) {
                GoBack();
                StoreDestroyChild(m_frameId, STORE_CHILD_ERROR_PHONE);
                UiErrorShowCode(m_frameId, STORE_CHILD_ERROR_PHONE, GC_NOTIFY_PHONE_INFO);
            }
            break;
        case STORE_CHILD_NAV_BAR:
            if (id == STORE_NAV_NOTIFY_CHECKOUT) {
                Checkout();
            } else if (id == STORE_NAV_NOTIFY_EXIT) {
                // With nothing in the cart there is nothing to lose and the store closes without
                // asking. Otherwise the question is put up once.
                if (!m_cart.entries.Count()) {
                    Close();
                } else if (!FrameGetChild(m_frameId, STORE_CHILD_LEAVE)) {
                    const uint32_t box = UiCtlMsgBoxCreate(
                        m_frameId,
                        0x200000 /* a style bit the message box leaves alone */ |
                            DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4 |
                            FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL,
                        STORE_CHILD_LEAVE, TextEncodeId(STORE_TEXT_LEAVE));
                    if (box) {
                        DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(UI_TEXT_YES));
                        DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(UI_TEXT_NO));
                    }
                }
            }
            break;
        case STORE_CHILD_STORE:
            if (id == STORE_BROWSE_NOTIFY_CART_RECT && rec.data) {
                auto* out = reinterpret_cast<float*>(rec.data);
                float rect[4] = {};
                const uint32_t nav = FrameGetChild(m_frameId, STORE_CHILD_NAV_BAR);
                if (!nav)
                    break;
                // The bar answers in its own coordinates and the browsing page needs them in its
                // own. Only the first corner is converted and the size is carried over: {10, 5,
                // 40, 25} with its corner landing at 110, 205 becomes {110, 205, 140, 225}.
                FrameSendMessage(nav, STORE_NAV_MSG_GET_CART_RECT, nullptr, rect);
                const FramePoint at = FrameConvertPoint(nav, FramePoint{rect[0], rect[1]}, rec.childId);
                out[0] = at.x;
                out[1] = at.y;
                out[2] = at.x + (rect[2] - rect[0]);
                out[3] = at.y + (rect[3] - rect[1]);
            }
            break;
        case STORE_CHILD_LEAVE:
            if (id == DLG_MSG_NOTIFY_BTN_6) {
                // The cart is emptied before the bar is told to exit, so if the bar then reports
                // an exit, the empty cart closes the store without a second question.
                StoreCartClear(&m_cart);
                if (const uint32_t nav = FrameGetChild(m_frameId, STORE_CHILD_NAV_BAR))
                    FrameSendMessage(nav, STORE_NAV_MSG_EXIT, nullptr, nullptr);
            }
            if (id == DLG_MSG_NOTIFY_BTN_6 || id == DLG_MSG_NOTIFY_BTN_4)
                StoreDestroyChild(m_frameId, STORE_CHILD_LEAVE);
            break;
        case STORE_CHILD_NET_WAIT:
            if (id == DLG_NET_WAIT_NOTIFY_CANCEL)
                Close();
            break;
        case STORE_CHILD_TIMEOUT:
            if (id == DLG_MSG_NOTIFY_BTN_5)
                Close();
            break;
        case STORE_CHILD_ERROR_OPEN:
            if (id == UI_ERROR_NOTIFY_CLOSED) {
                if (state == STORE_STATE_LINK_EXISTING || state == STORE_STATE_LOGIN)
                    Close();
                else
                    FrameEnable(m_frameId, 1);
            } else if (id == UI_ERROR_NOTIFY_CANCELLED) {
                // The pages were cleared when the result came: a new try
                // starts from the page, never from a kept copy.
                if (state == STORE_STATE_LINK_EXISTING && m_sessionState != STORE_SESSION_PENDING)
                    ReopenSession();
                else
                    FrameEnable(m_frameId, 1);
                // Reset only after the test above, which still has to know whether the failed
                // answer belonged to a log-in.
                if (m_sessionState == STORE_SESSION_PENDING)
                    m_sessionState = STORE_SESSION_NONE;
            }
            break;
        case STORE_CHILD_ERROR_CATALOGUE:
            if (id == UI_ERROR_NOTIFY_CLOSED) {
                Close();
            } else if (id == UI_ERROR_NOTIFY_CANCELLED) {
                if (m_sessionState == STORE_SESSION_OPEN)
                    GcApiStoreOpen();
                else
                    GcApiStoreOpenNoAccount();
            }
            break;
        case STORE_CHILD_ERROR_PURCHASE:
            if (id == UI_ERROR_NOTIFY_CLOSED || id == UI_ERROR_NOTIFY_CANCELLED)
                FrameEnable(m_frameId, 1);
            break;
        case STORE_CHILD_ERROR_LOGIN:
            if (id == UI_ERROR_NOTIFY_CLOSED)
                FrameEnable(m_frameId, 1);
            break;
        default:
            break;
    }
}

} // namespace

// A state outside the table gets the start page's theme, so the index never leaves the table.
StoreTheme StoreThemeOfState(uint32_t state)
{
    return STORE_STATE_THEMES[state < STORE_STATES ? state : STORE_STATE_START_PAGE];
}

// Sorts the store's rows into four themed groups, each with its own music. Returns false for rows
// in none of them, such as 18, 30 or 40, and then leaves theme untouched.
bool StoreThemeOfRow(uint32_t row, StoreTheme* theme)
{
    static const StoreTheme groups[4] = {{0, {4, 16, 97}, 0xa916deda},
                                         {1, {95, 66, 22}, 0x41bdbc26},
                                         {2, {60, 25, 39}, 0xf1145736},
                                         {3, {113, 63, 106}, 0x6838b489}};
    // The groups are not continuous ranges: row 6 is in group 0, 7 in group 1, 14 in group 3, 16
    // in group 2, and 27 is back in group 0.
    int group = -1;
    if (row <= 6 || row == 27 || (row >= 31 && row <= 36) || (row >= 43 && row <= 48))
        group = 0;
    else if ((row >= 7 && row <= 13) || row == 28)
        group = 1;
    else if (row == 16 || row == 17)
        group = 2;
    else if (row == 14 || row == 15 || row == 29)
        group = 3;
    if (group < 0)
        return false;
    *theme = groups[group];
    return true;
}

// The window's procedure. The store's own messages are answered here directly on the object; the
// rest goes to the bound procedure, which calls the virtual methods of CStore.
int32_t StoreProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            // The window fills its parent (the "Game" frame).
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // Added after the base has answered, so the style is not lost to what the base writes.
            FrameGetBaseAddStyles(msg, FRAME_STYLE_FILL_PARENT);
            return result;
        }
        default:
            break;
    }
    if (UiCtlAnswerObject(hdr, out))
        return 0;
    // The object slot is tested first, since a message may come before the object is created or
    // after it is gone; it is then passed on below instead of reaching a null object.
    if (hdr->param && *hdr->param && hdr->msgId >= STORE_MSG_FIRST && hdr->msgId <= STORE_MSG_LAST) {
        CStore* store = UiCtlInstanceOf<CStore>(hdr);
        switch (hdr->msgId) {
            case STORE_MSG_CART_ADDED:
            case STORE_MSG_CART_REMOVED:
            case STORE_MSG_CART_QUANTITY:
                store->RefreshCheckout();
                return 0;
            case STORE_MSG_GET_CART:
                // Hands out the live cart, not a copy. Pages that change it send one of the cart
                // messages above so that the window follows.
                FrameAnswerValue<StoreCart*>(out, &store->m_cart);
                return 0;
            case STORE_MSG_GET_CATEGORY: {
                const uint32_t state = store->m_state.GetState();
                // The question makes sense only while a category is showing. The answer is the
                // distance from the first store state, so the first category is 0 and the second
                // 1.
                ASSERT_MSG(state >= STORE_STATE_STORE_START,
                           "currentState >= STORE_STATE_STORE_START");
                ASSERT_MSG(state <= STORE_STATE_STORE_LAST, "currentState <= STORE_STATE_STORE_LAST");
                FrameAnswerValue<uint32_t>(out, state - STORE_STATE_STORE_START);
                return 0;
            }
            case STORE_MSG_SHOW_ROW:
                // Only the look changes: the theme is applied without rebuilding the pages.
                store->m_themeRow = StoreMsgValue(msg);
                store->SetTheme();
                return 0;
            case STORE_MSG_PHONE_ROW:
                // Only a row the row check admits is paid by phone.
                if (!StoreCartIsRowAdmitted(StoreMsgValue(msg))) {
                    LOG_AT(2, "Store phone payment of row %u refused", StoreMsgValue(msg));
                    return 0;
                }
                store->PayByPhone();
                return 0;
            case STORE_MSG_PHONE_SENT:
                FrameEnable(hdr->frameId, 0);
                // The same wait dialog as for a card purchase, so OnPurchaseResult removes it
                // whichever way was used.
                store->WaitDialog(STORE_CHILD_PURCHASE_WAIT,
                                  FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL);
                return 0;
            case STORE_MSG_SET_CATEGORY:
                store->SetCategory(StoreMsgValue(msg));
                return 0;
            case STORE_MSG_SHOW_PROMO:
                store->ShowPromo();
                return 0;
            default:
                return 0;
        }
    }
    if (hdr->msgId == UI_MSG_GAME_LEAVING) {
        // Without an object there is nothing to close, but the message still counts as handled.
        if (hdr->param && *hdr->param)
            UiCtlInstanceOf<CStore>(hdr)->Close();
        return 0;
    }
    return UiCtlBoundProc<CStore>(hdr, msg, out);
}

// Gives text for any value, never null, so it can go straight into a log line; the two next
// markers have names of their own.
const char* StoreStateName(uint32_t state)
{
    if (state < STORE_STATES)
        return STORE_STATE_NAMES[state];
    if (state == STORE_NEXT_READY)
        return "ready";
    return state == STORE_NEXT_NONE ? "none" : "unknown";
}

// A frame without a store object answers STORE_NEXT_NONE, which is no page state.
uint32_t StoreGetState(uint32_t storeFrame)
{
    CStore* store = UiCtlObjectOf<CStore>(storeFrame);
    return store ? store->m_state.GetState() : STORE_NEXT_NONE;
}

uint32_t StoreGetNextState(uint32_t storeFrame)
{
    CStore* store = UiCtlObjectOf<CStore>(storeFrame);
    return store ? store->m_state.GetNextState() : STORE_NEXT_NONE;
}

uint32_t StoreGetSessionState(uint32_t storeFrame)
{
    CStore* store = UiCtlObjectOf<CStore>(storeFrame);
    return store ? store->m_sessionState : 0;
}

// The cart belongs to the window and is freed in its OnDestroy, so the pointer must not be kept
// beyond that.
StoreCart* StoreGetCart(uint32_t storeFrame)
{
    CStore* store = UiCtlObjectOf<CStore>(storeFrame);
    return store ? &store->m_cart : nullptr;
}

uint32_t StoreGetThemeBackdrop(uint32_t storeFrame)
{
    CStore* store = UiCtlObjectOf<CStore>(storeFrame);
    return store ? store->m_backdrop : 0;
}

// The colour as it is at this moment of the fade, not the one it is heading for; all three parts
// are 0 without a store.
void StoreGetColor(uint32_t storeFrame, float color[3])
{
    CStore* store = UiCtlObjectOf<CStore>(storeFrame);
    for (unsigned i = 0; i < 3; ++i)
        color[i] = store ? store->m_color.value[i] : 0;
}

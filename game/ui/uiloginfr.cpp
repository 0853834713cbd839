// The log-in frame: the page around the log-in dialog and the steps after
// a log-in.
#include "game/ui/uilogin.h"

#include "base/os/win32/ossysinfo.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/const/constmisc.h"
#include "game/pref/pref.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actint.h"
#include "game/ui/account/actfollowup.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uiactevent.h"
#include "game/ui/uiart.h"
#include "game/ui/uierror.h"
#include "game/ui/uigame.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uimotd.h"
#include "game/ui/uiroot.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// Runs the log-in page from the first showing of the log-in dialog to the hand-over of a finished
// log-in. A success from the dialog is copied into m_record and goes through OnLoginDone,
// CheckEula, CheckMatrix and Done in that order. A step with nothing to ask calls the next one
// directly; otherwise it hides the log-in dialog, opens its own and returns. The answer arrives
// later through OnChildNotify, or for the matrix code through OnAppEvent, which takes up the chain
// where it stopped. Declining the licence or cancelling the card logs out and brings the log-in
// dialog back.
struct ActfrloginDialogRow
{
    const char16_t* name;
    FrameProc proc;
    // A text id; OpenDialog leaves the title unset when it is CONST_TEXT_NONE or above.
    uint32_t title;
};

// Indexed by the DLG_ constants, so the rows must keep that order: DLG_MATRIX_CARD is 2, takes the
// third row and becomes child 10 + 2 = 12.
const ActfrloginDialogRow ACTFRLOGIN_DIALOGS[DIALOGS] = {
    {u"Eula", ActDlgEulaProc, 292},
    {u"Login", ActDlgLoginProc, UI_TEXT_LOG_IN},
    {u"MatrixCard", ActMatrixCardProc, 58760},
    {u"Rename", ActCtlChangeEmailProc, 311},
    {u"ValidationError", ActDlgValidationErrorProc, 333},
    {u"ChooseAccount", ActDlgChooseAcctProc, 1},
    {u"SecondaryAuth", ActDlgSecondaryAuthProc, 1},
};
// Shown when a matrix challenge names a cell that is not on the card.
const uint32_t ACTFRLOGIN_RESULT_BAD_CHALLENGE = 3;

const uint32_t ACTFRLOGIN_TEXT_EMAIL_CHANGED = 315;
const uint32_t ACTFRLOGIN_TEXT_MAIL_SENT = 338;
const uint32_t ACTFRLOGIN_TEXT_RATING = 73187;
const uint32_t ACTFRLOGIN_OPTIONS_STYLES = UI_CTL_BTN_STYLE_BACKGROUND;
const uint32_t ACTFRLOGIN_RATING_TEXT_STYLES = CTLTEXT_STYLE_CENTER;
// Stands for an unknown territory, both in m_clientTerritory and in the result of
// GcApiGetAccountTerritory.
const uint32_t ACTFRLOGIN_NO_TERRITORY = 0xffffffff;
const uint32_t ACTFRLOGIN_RATING_TERRITORY = 1;
const uint32_t ACTFRLOGIN_ART_RATING = 106033;
const unsigned ACTFRLOGIN_BANNER_LAYER = 5;
const unsigned ACTFRLOGIN_ART_OP = GR_TEXOP_BLEND_ALPHA;
const uint32_t ACTFRLOGIN_ART_FLAGS = UI_CTL_IMAGE_FLAGS;
// Counts the terminating zero. It also fixes the layout of the changed-address event: 64
// characters of 2 bytes give the 128-byte step used in OnAppEvent.
const unsigned ACTFRLOGIN_ADDRESS_CHARS = 64;

struct ActfrloginBanner
{
    uint32_t file;
    GrDims dims;
    // Added to both the top and the bottom edge, so it shifts the art without scaling it.
    float offset;
};
// OnBuildContent picks a row by position: 0 for Traditional Chinese, 1 for Simplified Chinese, 2
// for the rest.
const ActfrloginBanner ACTFRLOGIN_BANNERS[3] = {
    {164309, {512, 256}, 0}, {199311, {512, 256}, 26}, {134737, {512, 128}, -18}};

// Where the children stand when the form file has no "ActFrLogin".
const FrameFormControl ACTFRLOGIN_FORM[] = {
    {ACT_FR_LOGIN_BOTTOM_BAR, 0, 704, 1024, 64,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
    {uint32_t(ACT_FR_LOGIN_DIALOG_FIRST) + DLG_LOGIN, 282, 380, 460, 270, FRAME_FORM_BOTTOM, 0, 0},
    {ACT_FR_LOGIN_MOTD, 680, 150, 330, 400, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {ACT_FR_LOGIN_OPTIONS, 860, 724, 140, 28, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
    {ACT_FR_LOGIN_HIDE_UI, 24, 724, 180, 28, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 0, 0},
    {ACT_FR_LOGIN_RATING, 24, 24, 85, 128, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {ACT_FR_LOGIN_RATING_REASON, 112, 24, 167, 128, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
    {ACT_FR_LOGIN_RATING_TEXT, 24, 156, 260, 24, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
};

// The bar is given by the page (child 0 is also the message box's code).
void ActfrloginApplyForm(uint32_t frameId, uint32_t bar)
{
    // Has to run again after a dialog is created, since the loop below places only those that
    // exist at the time of the call.
    FrameDefineForm(frameId, u"ActFrLogin", GrDims{1024, 768},
                    sizeof(ACTFRLOGIN_FORM) / sizeof(ACTFRLOGIN_FORM[0]), ACTFRLOGIN_FORM);
    // The follow-up dialogs stand where the log-in dialog stands, at their
    // own size when they ask for one.
    const uint32_t login = FrameGetChild(frameId, uint32_t(ACT_FR_LOGIN_DIALOG_FIRST) + DLG_LOGIN);
    // Without a log-in dialog there is nothing to align to, and the follow-up dialogs are left
    // where they are.
    for (uint32_t i = 0; login && i < DIALOGS; ++i)
        if (i != DLG_LOGIN)
            if (const uint32_t dialog = FrameGetChild(frameId, ACT_FR_LOGIN_DIALOG_FIRST + i)) {
                FramePosition position;
                // The log-in dialog's own position is the fallback; it stays in force when the
                // dialog measures to zero in either direction.
                FrameGetPosition(login, &position);
                FrameSetPosition(dialog, position);
                const FramePoint wanted = FrameMeasureUnbounded(dialog);
                if (wanted.x > 0 && wanted.y > 0) {
                    FramePoint pos{}, size{}, page{};
                    FrameGetGeometry(login, &pos, &size, &page, nullptr);
                    // Top to top with the log-in dialog; a taller dialog
                    // moves up rather than run under the bottom bar, and
                    // down rather than leave the page at its top.
                    FramePoint barPos{}, barSize{};
                    // A bar of 0 leaves both values zero, so the lower limit becomes the page's
                    // bottom edge. That is the case for the first OpenDialog in OnCreate, before
                    // the bar exists.
                    if (bar)
                        FrameGetGeometry(bar, &barPos, &barSize, nullptr, nullptr);
                    const float lowest = barPos.y + barSize.y;
                    // Here y grows upwards and names the dialog's bottom edge. With the log-in
                    // dialog at y 118 and 270 high, its top is at 388; a dialog 400 high would
                    // start at -12, so a bar ending at 64 lifts it to 64 and its top to 464. The
                    // bar's limit is applied last and therefore wins over the page's top.
                    const float y =
                        std::max(lowest, std::min(pos.y + size.y - wanted.y, page.y - wanted.y));
                    // Half the difference in width centres it on the log-in dialog: at x 282 and
                    // 460 wide, a dialog 500 wide starts at 262.
                    FrameSetRect(dialog, FramePoint{pos.x + (size.x - wanted.x) / 2, y}, wanted);
                }
            }
}

// The rating art's pieces, by user data: its cells (1, 85 wide) and its
// reasons (2, the left 167 columns).
const uint32_t ACTFRLOGIN_PART_RATING = 1;
const uint32_t ACTFRLOGIN_PART_REASONS = 2;

// Serves both art frames of the notice. They draw from the same file, and the user data set by
// UpdateRating after creation tells them apart; a value other than ACTFRLOGIN_PART_REASONS gets
// the 85-wide piece.
int32_t ActfrloginRatingProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActArtFrameProc(hdr, msg, out, [](uint32_t frameId, const FrameContentBuiltRec& built) {
        // The art is drawn on layer 0 only, so a rebuild of other layers needs nothing here.
        if (!(built.invalidLayers & 1u))
            return;
        const uint32_t width = FrameGetUserData(frameId) == ACTFRLOGIN_PART_REASONS ? 167 : 85;
        UiCtlDrawArt(frameId, built.clientRect, ACTFRLOGIN_ART_RATING, GrDims{256, 128},
                     GrPos{0, 0}, GrDims{width, 128}, 0, nullptr, ACTFRLOGIN_ART_OP,
                     ACTFRLOGIN_ART_FLAGS);
    });
}

// Instance behind the "ActFrLogin" frame. It holds what must outlive a single message: the log-in
// record, the pointers lent to follow-up dialogs and the territory the notice depends on.
class CActFrLogin : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnBuildContent(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnAppEvent(void* msg) override;
    void OnLanguageChange(void* msg) override;
    void OnShow(void* msg) override;

    // Returns 0 when the dialog is not open, which the callers use as the test for it.
    uint32_t Dialog(uint32_t i) const
    {
        return FrameGetChild(m_frameId, ACT_FR_LOGIN_DIALOG_FIRST + i);
    }
    uint32_t OpenDialog(uint32_t i, uint32_t styles, void* createParam);
    void DestroyDialog(uint32_t i);
    void HideLogin();
    void ShowLogin();
    void Restore();
    void OnLoginDone(const ActLoginDone& done);
    void CheckEula();
    void CheckMatrix();
    void Done();
    void UpdateRating();
    void NotifyCreate();
    void MessageBox(uint32_t code, const char16_t* text);

    // Kept as a frame id because looking up child 0 could also find the message box.
    uint32_t m_bar = 0;
    // As told by the client API or a server event; while it is unknown, m_defaultRegion is used in
    // its place.
    uint32_t m_clientTerritory = ACTFRLOGIN_NO_TERRITORY;
    uint32_t m_defaultRegion = 0;
    // The frame's own copy. The parent, the validation dialog and the matrix dialog are given
    // pointers into it, so it must not be replaced while one of them is in use.
    GcLoginResult m_record = {};
    uint32_t m_emailStatus = 0;
    // A member rather than a local, because its address is the validation dialog's creation
    // parameter.
    ActLoginDone m_done = {};
    // Old address first, new address second. Filled by the server event or by the change dialog's
    // own notification, whichever comes last.
    char16_t m_changedAddresses[2][ACTFRLOGIN_ADDRESS_CHARS] = {};
};

void CActFrLogin::OnCreate(void* msg)
{
    // The message carries a pointer to the creation parameter, which is passed on unread to the
    // log-in dialog.
    void* createParam = *static_cast<void**>(msg);
    const uint32_t hide =
        FrameCreate(m_frameId, 0, ACT_FR_LOGIN_HIDE_UI, UiCtlHideUiProc, nullptr, u"HideUi");
    CtlBtnSetChecked(hide, PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI) != 0);
    OpenDialog(DLG_LOGIN, 0, createParam);
    FrameCreate(m_frameId, ACTFRLOGIN_OPTIONS_STYLES, ACT_FR_LOGIN_OPTIONS, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncodeId(UI_TEXT_OPTIONS)), u"OptionsBtn");
    m_bar =
        FrameCreate(m_frameId, 0, ACT_FR_LOGIN_BOTTOM_BAR, ActBottomBarProc, nullptr, u"BottomBar");
    FrameSetDepth(m_bar, -1);
    // An unknown region (-1) becomes 0, so the fallback is an ordinary territory number and not
    // the unknown mark.
    const int region = OsGetDefaultRegion();
    m_defaultRegion = region == -1 ? 0 : uint32_t(region);
    FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    uint32_t territory = 0;
    // Must come before UpdateRating, which would otherwise decide from the system region even
    // though the territory is known.
    if (GcApiGetClientTerritory(&territory) == 0)
        m_clientTerritory = territory;
    UpdateRating();
    m_emailStatus = 0;
    ShowLogin();
    FrameCreate(m_frameId, 0, ACT_FR_LOGIN_MOTD, ActMotdProc, nullptr, u"Motd");
    // Repeats the layout done inside OpenDialog, this time with the bar known and the remaining
    // children in place.
    ActfrloginApplyForm(m_frameId, m_bar);
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
}

void CActFrLogin::OnBuildContent(void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    // The banner lives on layer 5, so only bit 5 (value 32) of the mask calls for drawing it.
    if (!(built->invalidLayers & (1u << ACTFRLOGIN_BANNER_LAYER)))
        return;
    const unsigned text = TextGetLanguage();
    const int system = OsGetDefaultLanguage();
    // Either the text language or the system language is enough, and Traditional Chinese is tested
    // first: Simplified text on a Traditional system still gets row 0.
    const ActfrloginBanner& banner =
        text == TEXT_LANGUAGE_CHT || system == int(TEXT_LANGUAGE_CHT)   ? ACTFRLOGIN_BANNERS[0]
        : text == TEXT_LANGUAGE_CHS || system == int(TEXT_LANGUAGE_CHS) ? ACTFRLOGIN_BANNERS[1]
                                                                        : ACTFRLOGIN_BANNERS[2];
    const float w = float(banner.dims.x), h = float(banner.dims.y);
    const float W = built->clientWidth, H = built->clientHeight;
    // Centred across and set against the client height. For the 512 by 128 banner with offset -18
    // in a 1024 by 768 client area, x runs from 256 to 768 and y from 622 to 750.
    const FrameRect rect{W / 2 - w / 2, H - h + banner.offset, W / 2 + w / 2, H + banner.offset};
    UiCtlDrawArt(m_frameId, rect, banner.file, banner.dims, GrPos{0, 0}, banner.dims,
                 ACTFRLOGIN_BANNER_LAYER, nullptr, ACTFRLOGIN_ART_OP, ACTFRLOGIN_ART_FLAGS);
}

// Creates dialog i, gives it the common dialog look by subclassing and lays out the page again.
// The dialog must not be open yet; a caller that may meet an old one destroys it first. The
// meaning of createParam depends on the dialog: a pointer for some, a plain number cast to a
// pointer for others.
uint32_t CActFrLogin::OpenDialog(uint32_t i, uint32_t styles, void* createParam)
{
    ASSERT_MSG(i < DIALOGS, "dialog < DIALOGS");
    ASSERT_MSG(!Dialog(i), "!FrameGetChild(frame, code)");
    const ActfrloginDialogRow& row = ACTFRLOGIN_DIALOGS[i];
    const uint32_t code = ACT_FR_LOGIN_DIALOG_FIRST + i;
    const uint32_t dialog = FrameCreate(m_frameId, styles, code, row.proc, createParam, row.name);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
    if (row.title < CONST_TEXT_NONE)
        FrameSetTitle(dialog, TextEncodeId(row.title));
    ActfrloginApplyForm(m_frameId, m_bar);
    return dialog;
}

// Does nothing when the dialog is not open, so callers can clean up without checking.
void CActFrLogin::DestroyDialog(uint32_t i)
{
    if (const uint32_t dialog = Dialog(i))
        FrameDestroy(dialog);
}

// Hides rather than destroys, so that ShowLogin can bring the same dialog back and OpenDialog
// still has its position to align to.
void CActFrLogin::HideLogin()
{
    const uint32_t login = Dialog(DLG_LOGIN);
    ASSERT_MSG(login, "GetDialog(frame, DLG_LOGIN)");
    FrameShow(login, 0);
    if (const uint32_t motd = FrameGetChild(m_frameId, ACT_FR_LOGIN_MOTD))
        FrameShow(motd, 0);
}

// Undoes HideLogin and also makes the fields usable and focused. It is harmless when the dialog is
// already visible, and it skips a message of the day that has not been created.
void CActFrLogin::ShowLogin()
{
    if (const uint32_t login = Dialog(DLG_LOGIN)) {
        FrameShow(login, 1);
        FrameEnable(login, 1);
        // The fields were disabled while the log-in ran: usable again.
        FrameEnable(FrameGetChild(login, ACT_DLG_LOGIN_PAGES), 1);
        FrameSendMessage(FrameGetChild(login, ACT_DLG_LOGIN_PAGES), ACT_CTL_LOGIN_MSG_FOCUS,
                         nullptr, nullptr);
    }
    if (const uint32_t motd = FrameGetChild(m_frameId, ACT_FR_LOGIN_MOTD))
        FrameShow(motd, 1);
}

// Only brings the page back. Logging out and closing the follow-up dialog are left to the caller,
// because the mail-sent case returns here while the log-in goes on.
void CActFrLogin::Restore()
{
    ShowLogin();
}

void CActFrLogin::OnLoginDone(const ActLoginDone& done)
{
    // Copied because the later steps run in other messages, long after this notification. Without
    // a record the previous one stays.
    if (done.record)
        m_record = *done.record;
    m_emailStatus = done.emailStatus;
    DestroyDialog(DLG_SECONDARY_AUTH);
    if (ActDlgValidationIsShown(m_emailStatus)) {
        HideLogin();
        // Points at the frame's copy and not at done.record, which belongs to the sender.
        m_done = ActLoginDone{&m_record, m_emailStatus};
        OpenDialog(DLG_VALIDATION_ERROR, 0, &m_done);
        return;
    }
    // Statuses other than refused or returned mail have no notice.
    if (m_emailStatus > NET_MAIL_VALIDATION_RETURNED)
        LogMsg(1, "E-mail status %u has no notice; the log-in goes on", m_emailStatus);
    CheckEula();
}

void CActFrLogin::CheckEula()
{
    const unsigned territory = GcApiGetAccountTerritory();
    if (territory != ACTFRLOGIN_NO_TERRITORY) {
        const ConstEula* eula = ConstEulaGet(territory);
        // A licence value of 0 means nothing has to be accepted. Otherwise it is compared with the
        // low byte of the record's value: 0x0103 counts as 3, so a licence value of 3 passes and 4
        // opens the dialog.
        if (eula && eula->value && eula->value != (m_record.byteValue & 0xFF)) {
            HideLogin();
            // The territory number itself travels in the pointer; the dialog must not dereference
            // it.
            OpenDialog(DLG_EULA, 0, reinterpret_cast<void*>(uintptr_t(territory)));
            return;
        }
    }
    CheckMatrix();
}

// Last step before Done. A record without a challenge finishes at once; one with a challenge waits
// for the player's code and the server's reply.
void CActFrLogin::CheckMatrix()
{
    if (m_record.extraFlag) {
        uint32_t cells[ACT_MATRIX_CELLS];
        MemCopy(cells, m_record.extra, sizeof(cells));
        // Tested before the dialog opens, since the player could not answer for a cell the card
        // does not have. The log-in ends here, and the error box is shown over the restored page.
        if (!ActMatrixCardCellsValid(cells)) {
            LogMsg(2, "Matrix challenge names a cell beyond the card (%u, %u, %u)", cells[0],
                   cells[1], cells[2]);
            GcApiLogout();
            Restore();
            UiErrorShowCode(m_frameId, ACT_FR_LOGIN_MATRIX_ERROR, ACTFRLOGIN_RESULT_BAD_CHALLENGE);
            return;
        }
        HideLogin();
        OpenDialog(DLG_MATRIX_CARD, 0, m_record.extra);
        return;
    }
    Done();
}

// Ends the chain. The page is disabled first so that it takes no more input, then the parent gets
// a pointer into this frame, valid only as long as the frame exists.
void CActFrLogin::Done()
{
    FrameEnable(m_frameId, 0);
    FrameNotifyParent(m_frameId, ACT_FR_LOGIN_NOTIFY_DONE, 0, uintptr_t(&m_record));
}

void CActFrLogin::NotifyCreate()
{
    // Same choice as in UpdateRating: the known territory first, then the system region, then 0.
    const uint32_t territory =
        m_clientTerritory == ACTFRLOGIN_NO_TERRITORY ? m_defaultRegion : m_clientTerritory;
    FrameNotifyParent(m_frameId, ACT_FR_LOGIN_NOTIFY_CREATE, territory, 0);
}

void CActFrLogin::MessageBox(uint32_t code, const char16_t* text)
{
    if (const uint32_t old = FrameGetChild(m_frameId, code))
        FrameDestroy(old);
    UiErrorCreateFrame(m_frameId, code, text, false, true);
}

// Makes the rating notice match the territory and may be called at any time. It leaves a fitting
// notice alone, otherwise removes the three pieces and builds them again only for
// ACTFRLOGIN_RATING_TERRITORY.
void CActFrLogin::UpdateRating()
{
    const uint32_t territory =
        m_clientTerritory == ACTFRLOGIN_NO_TERRITORY ? m_defaultRegion : m_clientTerritory;
    const uint32_t rating = FrameGetChild(m_frameId, ACT_FR_LOGIN_RATING);
    // The user data holds the part number, not a territory. The test works because
    // ACTFRLOGIN_PART_RATING and ACTFRLOGIN_RATING_TERRITORY are both 1; if one of them changes,
    // the notice is rebuilt on each call.
    if (rating && FrameGetUserData(rating) == territory)
        return;
    for (uint32_t code :
         {ACT_FR_LOGIN_RATING, ACT_FR_LOGIN_RATING_REASON, ACT_FR_LOGIN_RATING_TEXT})
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameDestroy(child);
    if (territory != ACTFRLOGIN_RATING_TERRITORY)
        return;
    const uint32_t cells = FrameCreate(m_frameId, 0, ACT_FR_LOGIN_RATING, ActfrloginRatingProc,
                                       nullptr, u"RatingKorea");
    FrameSetUserData(cells, ACTFRLOGIN_PART_RATING);
    const uint32_t reasons = FrameCreate(m_frameId, 0, ACT_FR_LOGIN_RATING_REASON,
                                         ActfrloginRatingProc, nullptr, u"RatingKoreaReason");
    FrameSetUserData(reasons, ACTFRLOGIN_PART_REASONS);
    const uint32_t text =
        FrameCreate(m_frameId, ACTFRLOGIN_RATING_TEXT_STYLES, ACT_FR_LOGIN_RATING_TEXT, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(ACTFRLOGIN_TEXT_RATING)), u"RatingKoreaTxt");
    FrameSetTextStyle(text, 7);
    ActfrloginApplyForm(m_frameId, m_bar);
}

void CActFrLogin::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    const uint32_t id = rec.notifyId;
    // Codes from 10 up are dialogs, so code 13 is dialog 3, DLG_RENAME. Lower codes are the page's
    // own controls and boxes, handled after this block.
    if (rec.childCode >= ACT_FR_LOGIN_DIALOG_FIRST) {
        const uint32_t dialog = rec.childCode - ACT_FR_LOGIN_DIALOG_FIRST;
        switch (dialog) {
            case DLG_LOGIN:
                if (id == ACT_DLG_LOGIN_NOTIFY_DONE && rec.data)
                    OnLoginDone(*reinterpret_cast<const ActLoginDone*>(rec.data));
                else if (id == ACT_DLG_LOGIN_NOTIFY_CREATE)
                    NotifyCreate();
                else if (id == ACT_DLG_LOGIN_NOTIFY_8)
                    FrameNotifyParent(m_frameId, ACT_FR_LOGIN_NOTIFY_8, 0, 0);
                else if (id == ACT_DLG_LOGIN_NOTIFY_CHOOSE_ACCOUNT) {
                    HideLogin();
                    // The choice of account can follow a second authentication, whose dialog must
                    // not stay open beside it.
                    DestroyDialog(DLG_SECONDARY_AUTH);
                    OpenDialog(DLG_CHOOSE_ACCOUNT, 0, nullptr);
                } else if (id == ACT_DLG_LOGIN_NOTIFY_SECOND_AUTH) {
                    HideLogin();
                    // The reason is passed on as a number in the pointer.
                    OpenDialog(DLG_SECONDARY_AUTH, 0, reinterpret_cast<void*>(rec.param));
                }
                return;
            case DLG_EULA:
                // Other notifications of the dialog must leave it open, so they are filtered out
                // before it is destroyed.
                if (id != ACT_DLG_EULA_NOTIFY_ACCEPTED && id != ACT_DLG_EULA_NOTIFY_DECLINED)
                    return;
                DestroyDialog(DLG_EULA);
                if (id == ACT_DLG_EULA_NOTIFY_ACCEPTED) {
                    GcApiSendByte(uint8_t(rec.param & 0xFF));
                    // Goes on to the matrix step and not back to CheckEula: m_record still holds
                    // the old byte, and the same licence would be asked for again.
                    CheckMatrix();
                } else if (id == ACT_DLG_EULA_NOTIFY_DECLINED) {
                    GcApiLogout();
                    Restore();
                }
                return;
            case DLG_MATRIX_CARD:
                if (id == ACT_MATRIX_NOTIFY_ANSWER && rec.data) {
                    GcApiLoginCode(reinterpret_cast<const char16_t*>(rec.data));
                    // Blocks a second answer while the first is on its way;
                    // ACT_SERVER_EVENT_MATRIX enables the dialog again.
                    FrameEnable(rec.childId, 0);
                } else if (id == ACT_MATRIX_NOTIFY_CANCELLED) {
                    DestroyDialog(DLG_MATRIX_CARD);
                    GcApiLogout();
                    Restore();
                }
                return;
            case DLG_RENAME:
                if (id != ACT_CHANGE_EMAIL_NOTIFY_CHANGED &&
                    id != ACT_CHANGE_EMAIL_NOTIFY_CANCELLED)
                    return;
                DestroyDialog(DLG_RENAME);
                GcApiLogout();
                if (id == ACT_CHANGE_EMAIL_NOTIFY_CHANGED)
                    FrameSendMessage(Dialog(DLG_LOGIN), ACT_DLG_LOGIN_MSG_CLEAR, nullptr, nullptr);
                ShowLogin();
                if (id == ACT_CHANGE_EMAIL_NOTIFY_CHANGED && rec.data) {
                    const auto* change = reinterpret_cast<const ActChangeEmailResult*>(rec.data);
                    StrCopy(m_changedAddresses[0], change->oldAddress, ACTFRLOGIN_ADDRESS_CHARS);
                    StrCopy(m_changedAddresses[1], change->newAddress, ACTFRLOGIN_ADDRESS_CHARS);
                }
                // If the notification brought no data, the text uses the addresses stored from
                // ACT_SERVER_EVENT_EMAIL_CHANGED.
                if (id == ACT_CHANGE_EMAIL_NOTIFY_CHANGED)
                    MessageBox(ACT_FR_LOGIN_MESSAGE_BOX,
                               TextEncode(ACTFRLOGIN_TEXT_EMAIL_CHANGED, TEXT_PARAM_LITERAL_1,
                                          m_changedAddresses[0], TEXT_PARAM_LITERAL_2,
                                          m_changedAddresses[1], 0));
                return;
            case DLG_VALIDATION_ERROR:
                // A range test, so it relies on the four codes lying together with CHANGE lowest
                // and MAIL_SENT highest. The last else below takes whatever is left as mail sent.
                if (id < ACT_VALIDATION_NOTIFY_CHANGE || id > ACT_VALIDATION_NOTIFY_MAIL_SENT)
                    return;
                DestroyDialog(DLG_VALIDATION_ERROR);
                if (id == ACT_VALIDATION_NOTIFY_CHANGE) {
                    HideLogin();
                    OpenDialog(DLG_RENAME, 0, nullptr);
                } else if (id == ACT_VALIDATION_NOTIFY_LOGOUT) {
                    GcApiLogout();
                    Restore();
                } else if (id == ACT_VALIDATION_NOTIFY_GO_ON) {
                    CheckEula();
                } else {
                    // No logout here: the log-in is still alive, and closing the box continues it
                    // with CheckEula.
                    Restore();
                    MessageBox(ACT_FR_LOGIN_MAIL_SENT_BOX,
                               TextEncode(ACTFRLOGIN_TEXT_MAIL_SENT, TEXT_PARAM_LITERAL_1,
                                          m_record.accountName, 0));
                }
                return;
            case DLG_CHOOSE_ACCOUNT:
            case DLG_SECONDARY_AUTH:
                // The second authentication closes with the code the choice is made with.
                static_assert(ACT_SECOND_AUTH_NOTIFY_CLOSE == ACT_CHOOSE_ACCT_NOTIFY_CHOSEN);
                if (id != ACT_CHOOSE_ACCT_NOTIFY_CHOSEN && id != ACT_CHOOSE_ACCT_NOTIFY_CANCELLED)
                    return;
                // The dialog has to be tested too, because the second authentication closes with
                // the same code and must not be taken for a chosen account. Closing it, like
                // cancelling either dialog, cancels the running transactions.
                if (dialog == DLG_CHOOSE_ACCOUNT && id == ACT_CHOOSE_ACCT_NOTIFY_CHOSEN && rec.data)
                    GcApiPortalSelectAccount(reinterpret_cast<const char16_t*>(rec.data));
                else
                    GcApiCancelTransactions(1);
                DestroyDialog(dialog);
                ShowLogin();
                return;
            default:
                return;
        }
    }
    switch (rec.childCode) {
        case ACT_FR_LOGIN_HIDE_UI:
            if (id == CTLBTN_NOTIFY_CHECKED || id == CTLBTN_NOTIFY_UNCHECKED)
                PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, id == CTLBTN_NOTIFY_CHECKED);
            return;
        case ACT_FR_LOGIN_OPTIONS:
            if (id == CTLBTN_NOTIFY_CLICKED)
                FrameBroadcastMessage(UI_MSG_TOGGLE_OPTIONS, nullptr, nullptr);
            return;
        case ACT_FR_LOGIN_MAIL_SENT_BOX:
            if (id == UI_ERROR_NOTIFY_CLOSED)
                CheckEula();
            return;
        case ACT_FR_LOGIN_MATRIX_ERROR:
            // Reached in two ways. After a refused code the card dialog is still open and is
            // closed here; after a bad challenge it was never opened, and DestroyDialog finds
            // nothing to do.
            if (id == UI_ERROR_NOTIFY_CLOSED) {
                FrameDestroy(rec.childId);
                DestroyDialog(DLG_MATRIX_CARD);
                GcApiLogout();
                Restore();
            }
            return;
        default:
            return;
    }
}

void CActFrLogin::OnAppEvent(void* msg)
{
    const auto& rec = *static_cast<const FrameEventMessageRec*>(msg);
    // Only events with sender 0 are handled.
    if (rec.senderId != 0)
        return;
    // The first four bytes of the event: the territory for one event, the result code for another.
    // They are copied out, so the data need not be aligned.
    uint32_t word = 0;
    if (rec.data && rec.bytes >= 4)
        MemCopy(&word, rec.data, 4);
    switch (rec.messageCode) {
        case ACT_SERVER_EVENT_TERRITORY:
            // A number out of range is treated as unknown, which sends UpdateRating back to the
            // system region.
            m_clientTerritory = word < GC_TERRITORIES ? word : ACTFRLOGIN_NO_TERRITORY;
            UpdateRating();
            return;
        case ACT_SERVER_EVENT_MOTD:
            // OnCreate normally made this child already; the event creates it only if it is gone.
            if (!FrameGetChild(m_frameId, ACT_FR_LOGIN_MOTD)) {
                FrameCreate(m_frameId, 0, ACT_FR_LOGIN_MOTD, ActMotdProc, nullptr, u"Motd");
                ActfrloginApplyForm(m_frameId, m_bar);
            }
            return;
        case ACT_SERVER_EVENT_EMAIL_CHANGED:
            // The addresses of the change, for the message after it.
            if (rec.data && rec.bytes >= 4 + 2 * 2 * ACTFRLOGIN_ADDRESS_CHARS)
                for (unsigned k = 0; k < 2; ++k) {
                    // The addresses follow a 4-byte word, at offsets 4 and 132, which makes the
                    // 260 bytes tested above. The last character is then forced to zero in case
                    // the field arrives full.
                    MemCopy(m_changedAddresses[k],
                            static_cast<const uint8_t*>(rec.data) + 4 + k * 128,
                            sizeof(m_changedAddresses[k]));
                    m_changedAddresses[k][ACTFRLOGIN_ADDRESS_CHARS - 1] = 0;
                }
            return;
        case ACT_SERVER_EVENT_MATRIX: {
            const uint32_t matrix = Dialog(DLG_MATRIX_CARD);
            // A reply that comes after the player cancelled the card has no dialog left and is
            // dropped.
            if (!matrix)
                return;
            FrameEnable(matrix, 1);
            if (word == 0) {
                DestroyDialog(DLG_MATRIX_CARD);
                Done();
            } else {
                // The card stays open behind the error box; closing the box then closes it and
                // logs out, so a refused code ends this log-in.
                UiErrorShowCode(m_frameId, ACT_FR_LOGIN_MATRIX_ERROR, word);
            }
            return;
        }
        default:
            return;
    }
}

void CActFrLogin::OnLanguageChange(void*)
{
    // The banner depends on the text language and has to be chosen and drawn again.
    FrameInvalidateContent(m_frameId);
}

void CActFrLogin::OnShow(void* msg)
{
    // The parameter is the show flag itself and not a pointer: non-zero when the page appears,
    // zero when it is hidden.
    if (uintptr_t(msg) != 0)
        Restore();
}

} // namespace

// Passes the password to the log-in dialog, which adds the account name from its fields. Without
// that dialog nothing happens.
void ActFrLoginSubmitPassword(uint32_t frame, const char16_t* password)
{
    if (const uint32_t dialog =
            FrameGetChild(frame, uint32_t(ACT_FR_LOGIN_DIALOG_FIRST) + DLG_LOGIN))
        FrameSendMessage(dialog, ACT_DLG_LOGIN_MSG_SUBMIT, const_cast<char16_t*>(password),
                         nullptr);
}

int32_t ActFrLoginProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case UI_PREGAME_MSG_AUTO_LOGIN: {
            // The start-up's automatic log-in: its password, once.
            const auto* login = static_cast<const UiAutoLoginRec*>(msg);
            // Handled before the instance is looked up, since it needs only the frame id. A
            // missing record or password is ignored.
            if (login && login->password)
                ActFrLoginSubmitPassword(hdr->frameId, login->password);
            return 0;
        }
        default:
            return UiCtlBoundProc<CActFrLogin, CtlDefDlgProc>(hdr, msg, out);
    }
}

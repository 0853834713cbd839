/*
 * Runs the store's three account pages: the choice between logging in and creating an account, the
 * personal details, and the new account's log-in. Edits and lists notify their page, which reads
 * the affected fields again, keeps the outcome (as a bit mask on the two creation pages) and tells
 * its parent whether the page is complete. Requests from the window come the other way, through
 * the page procs, which fill the caller's record or empty the fields. The rules for log-in names,
 * passwords, phone numbers and ages are free functions, and ages are measured against a date that
 * can be overridden.
 */
#include "game/ui/store/storeaccount.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeerror.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storeshopcart.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "net/gamelib/gmname.h"

#include <algorithm>
#include <cstring>

namespace {

// Stands for "no row picked" in what AccountSelected returns. Test for it before any index
// arithmetic: adding 1 would wrap it to 0.
const uint32_t ACCOUNT_NONE = 0xffffffffu;
const int ACCOUNT_MIN_AGE = 13;

// While this is set, StoreToday answers with s_accountDate instead of the clock; StoreSetToday
// changes both together.
bool s_accountDateSet = false;
OsDate s_accountDate{};

// Plain A to Z in either case. An accented letter counts as a non-letter, so it cannot start a
// log-in name or a password, but further into a password it meets the demand for a non-letter.
bool AccountIsLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

uint32_t AccountButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId)
{
    // The encoded text travels as the create parameter, which is an untyped non-const pointer;
    // hence the cast.
    return FrameCreate(parent, styles, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncodeId(textId)), nullptr);
}

uint32_t AccountPanel(uint32_t parent)
{
    // The panel takes child code 0 on its page. AccountPlacePanel finds it by that code, and the
    // creation pages' OnSize reads its absence as "still being made", so no other child may use 0.
    const uint32_t panel =
        FrameCreate(parent, STORE_STYLE_CHILD, 0, UiCtlPanelProc, nullptr, nullptr);
    FrameSetMouseFlags(panel, 0, UI_CTL_MOUSE_ALL);
    // The negative depth keeps the panel behind its sibling rows, whatever the order in which they
    // were created.
    FrameSetDepth(panel, -1);
    return panel;
}

uint32_t AccountStatus(uint32_t parent, uint32_t code, uint32_t textId)
{
    return FrameCreate(parent, STORE_STYLE_CHILD, code, StoreStatusLineProc,
                       const_cast<char16_t*>(TextEncodeId(textId)), nullptr);
}

uint32_t AccountSelected(uint32_t list)
{
    // An index at or past the item count means that nothing is picked, so an empty list gives
    // ACCOUNT_NONE as well.
    const uint32_t index = CtlDropListGetSelection(list);
    return index < CtlDropListGetCount(list) ? index : ACCOUNT_NONE;
}

// Places the background panel behind the rows placed so far.
void AccountPlacePanel(uint32_t page, const FrameRect& rect, float bottom)
{
    if (const uint32_t panel = FrameGetChild(page, 0)) {
        // Only the left, right and top of rect are used; the caller's bottom replaces the fourth
        // side. The vertical axis points up, so bottom is the smaller number.
        FrameRect r = StoreRect(rect.left, bottom, rect.right, rect.top);
        FramePlace(panel,
                   FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_WIDTH |
                       FRAME_MARGINS_FILL_HEIGHT,
                   &r);
    }
}

// ---------------------------------------------------------------------------
// Account choice and log-in

class CStoreLinkExisting : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        // Codes 0, 5 and 6 are the panel, the image and the heading text. Neither radio button is
        // ticked here, so both fields start disabled with dim labels until a choice arrives.
        AccountPanel(m_frameId);
        StoreCreateText(m_frameId, STORE_STYLE_CHILD, 6, 34850);
        AccountButton(m_frameId, CTLBTN_STYLE_RADIO | STORE_STYLE_CHILD, STORE_LINK_LOGIN, 34852);
        AccountButton(m_frameId, CTLBTN_STYLE_RADIO | STORE_STYLE_CHILD, STORE_LINK_CREATE, 34851);
        // The records keep 36 and 16 characters with their terminators.
        StoreCreateLabelledEdit(m_frameId, STORE_LINK_NAME,
                                STORE_STYLE_CHILD | FRAME_STYLE_DISABLED, 0, 34877, 36, false);
        StoreCreateLabelledEdit(m_frameId, STORE_LINK_PASSWORD,
                                STORE_STYLE_CHILD | FRAME_STYLE_DISABLED, CTL_EDIT_STYLE_PASSWORD,
                                UI_TEXT_PASSWORD, 16, true);
        SetLabels(UI_COLOR_DIM);
        const uint32_t image =
            FrameCreate(m_frameId, STORE_STYLE_CHILD, 5, CtlImgProc, nullptr, nullptr);
        // The image has to stay the last child made: OnSize takes its absence as the sign that the
        // page is incomplete.
        StoreImageShowArt(image, 200561, FramePoint{256, 128}, FramePoint{1, 1});
        FrameRegisterMessage(m_frameId, STORE_MSG_LINK_SHOWN);
    }
    void SetLabels(uint32_t color)
    {
        for (uint32_t code : {STORE_LINK_NAME, STORE_LINK_PASSWORD})
            FrameSendMessage(FrameGetChild(m_frameId, code), UI_CTL_EDIT_LABEL_MSG_SET_LABEL_COLOR,
                             &color, nullptr);
    }
    // With notify the player has just made the choice, so the parent is told and the name field
    // gets the focus. Without it the page is merely shown again, and neither should happen a
    // second time.
    void EnableFields(bool notify)
    {
        if (notify) {
            FrameNotifyParent(m_frameId, STORE_LINK_NOTIFY_CHOICE, 1, 0);
            // A labelled edit is a frame that holds the real edit as its child 0, so the focus
            // goes to that child and not to the row.
            if (const uint32_t name = FrameGetChild(m_frameId, STORE_LINK_NAME))
                FrameSetFocus(FrameGetChild(name, 0));
        }
        for (uint32_t code : {STORE_LINK_NAME, STORE_LINK_PASSWORD})
            FrameEnable(FrameGetChild(m_frameId, code), 1);
        SetLabels(UI_COLOR_TEXT);
        // Text typed before the player switched to "create" is still in the fields, so the parent
        // needs a fresh verdict as soon as they count again.
        Validate();
    }
    // Sends no validity notice, unlike EnableFields: the name and password play no part while a
    // new account is to be created. Their text stays in place for a later change of mind.
    void DisableFields(bool notify)
    {
        if (notify)
            FrameNotifyParent(m_frameId, STORE_LINK_NOTIFY_CHOICE, 0, 0);
        for (uint32_t code : {STORE_LINK_NAME, STORE_LINK_PASSWORD})
            FrameEnable(FrameGetChild(m_frameId, code), 0);
        SetLabels(UI_COLOR_DIM);
        // Keyboard input must not stay with an edit that was just disabled. Focus outside this
        // page is left alone.
        if (FrameIsAncestor(m_frameId, FrameGetFocus()))
            FrameSetFocus(0);
    }
    // Asks only that both fields hold something; whether the account exists is not decided here.
    // The verdict is taken before the local copies are wiped, and the wipe comes before the
    // notice, so the password does not linger on the stack while the parent reacts.
    void Validate()
    {
        char16_t name[36] = {}, password[16] = {};
        StoreEditRead(m_frameId, STORE_LINK_NAME, 36, name);
        StoreEditRead(m_frameId, STORE_LINK_PASSWORD, 16, password);
        const bool valid = name[0] && password[0];
        MemWipe(name, sizeof(name));
        MemWipe(password, sizeof(password));
        FrameNotifyParent(m_frameId, STORE_LINK_NOTIFY_VALID, valid ? 1 : 0, 0);
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // Only the button that becomes checked matters. Its partner's unchecking is ignored,
        // otherwise each switch would be handled twice.
        if (rec.childCode == STORE_LINK_LOGIN && rec.notifyId == CTLBTN_NOTIFY_CHECKED)
            EnableFields(true);
        else if (rec.childCode == STORE_LINK_CREATE && rec.notifyId == CTLBTN_NOTIFY_CHECKED)
            DisableFields(true);
        else if ((rec.childCode == STORE_LINK_NAME || rec.childCode == STORE_LINK_PASSWORD) &&
                 rec.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Validate();
    }
    // Brings the fields back in line with the ticked button without reporting a new choice. With
    // neither button ticked the fields keep the state they have.
    void Shown()
    {
        if (CtlBtnGetChecked(FrameGetChild(m_frameId, STORE_LINK_CREATE)))
            DisableFields(false);
        else if (CtlBtnGetChecked(FrameGetChild(m_frameId, STORE_LINK_LOGIN)))
            EnableFields(false);
    }
    void Collect(StoreLoginRecord* record)
    {
        // The limits equal the array sizes in StoreLoginRecord and must change together with them.
        StoreEditRead(m_frameId, STORE_LINK_NAME, 36, record->name);
        StoreEditRead(m_frameId, STORE_LINK_PASSWORD, 16, record->password);
    }
    // Empties the password (and the name): the store window learns that the
    // log-in must be typed again. The fields count only while log in is
    // chosen; choosing it later validates them anyway.
    void Clear(bool name)
    {
        StoreEditClear(m_frameId, STORE_LINK_PASSWORD);
        if (name)
            StoreEditClear(m_frameId, STORE_LINK_NAME);
        if (CtlBtnGetChecked(FrameGetChild(m_frameId, STORE_LINK_LOGIN)))
            Validate();
    }
    void OnSize(void* msg) override
    {
        const FrameRect rect = StoreClientRect(m_frameId, msg);
        const float g = StoreRowGap(m_frameId);
        FrameRect m = rect;
        const uint32_t image = FrameGetChild(m_frameId, 5);
        if (!image)
            return;
        const FramePoint imageSize = FrameMeasureUnbounded(image);
        // The image hangs from the top edge and everything else starts one gap beneath it. Going
        // down the page means subtracting from top.
        FrameRect top = StoreRect(rect.left, rect.top - imageSize.y, rect.right, rect.top);
        FramePlace(image, FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER, &top);
        m.top -= imageSize.y + g;
        FrameMarginsInset(g, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &m);
        StoreRows rows{m_frameId, m, g, 0};
        rows.Row(0, FrameGetChild(m_frameId, 6), true);
        const float panelTop = rows.m.top - g;
        // The panel reaches from one gap under the heading down to the bottom of the page, so it
        // backs the buttons and both fields whatever their height.
        FrameRect panel = StoreRect(m.left, rect.bottom, m.right, panelTop);
        AccountPlacePanel(m_frameId, panel, rect.bottom);
        // The form is at most 400 wide and centred in what is left. With 600 available it is 400
        // wide and starts 100 in; with 300 available it takes all 300 and starts at the left edge.
        const float width = std::min(400.0f, std::max(0.0f, m.right - m.left));
        const float left = m.left + std::max(0.0f, (m.right - m.left - width) / 2);
        StoreRows inner{m_frameId, StoreRect(left, rect.bottom, left + width, panelTop - 2 * g), g,
                        StoreLabelColumn(m_frameId, {STORE_LINK_NAME, STORE_LINK_PASSWORD})};
        inner.Row(0, FrameGetChild(m_frameId, STORE_LINK_CREATE), true);
        inner.Row(0, FrameGetChild(m_frameId, STORE_LINK_LOGIN), true);
        inner.Row(0, FrameGetChild(m_frameId, STORE_LINK_NAME));
        inner.Row(0, FrameGetChild(m_frameId, STORE_LINK_PASSWORD));
    }
};

// ---------------------------------------------------------------------------
// Account creation: personal details

class CStoreCreateNew : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        // Codes 17, 18, 21 and 22 are bare labels, placed by OnSize beside lists or buttons; 19
        // and 20 are texts with rows of their own. Label 22 belongs to the state list and starts
        // hidden with it.
        StoreCreateText(m_frameId, CTLTEXT_STYLE_RIGHT | STORE_STYLE_CHILD, 17, 36097);
        StoreCreateText(m_frameId, CTLTEXT_STYLE_RIGHT | STORE_STYLE_CHILD, 18, 34871);
        StoreCreateText(m_frameId, STORE_STYLE_CHILD, 19, 40398);
        FrameSetTextStyle(StoreCreateText(m_frameId, STORE_STYLE_CHILD, 20, 34873), 7);
        StoreCreateText(m_frameId, CTLTEXT_STYLE_RIGHT | STORE_STYLE_CHILD, 21, 34875);
        StoreCreateText(m_frameId, CTLTEXT_STYLE_RIGHT | STORE_STYLE_CHILD | FRAME_STYLE_HIDDEN, 22,
                        36096);
        struct Edit
        {
            uint32_t code, styles, label;
            unsigned chars;
        };
        // Each row gives the child code, the edit styles, the label text and the character limit.
        // The other-state edit is the one created hidden, until the chosen country and state call
        // for it.
        const Edit edits[] = {
            {STORE_NEW_FIRST, CTL_EDIT_STYLE_ENABLE_IME, 34867, 29},
            {STORE_NEW_LAST, CTL_EDIT_STYLE_ENABLE_IME, 34868, 29},
            {STORE_NEW_LINE1, CTL_EDIT_STYLE_ENABLE_IME, 34872, 33},
            {STORE_NEW_LINE2, CTL_EDIT_STYLE_ENABLE_IME, 1, 33},
            {STORE_NEW_CITY, CTL_EDIT_STYLE_ENABLE_IME, 36095, 29},
            {STORE_NEW_POSTAL, 0, 34887, 13},
            {STORE_NEW_OTHER_STATE, CTL_EDIT_STYLE_ENABLE_IME, 40399, 33},
            {STORE_NEW_PHONE, 0, 34874, 19},
            {STORE_NEW_EMAIL, 0, 34876, 51},
        };
        for (const Edit& e : edits)
            StoreCreateLabelledEdit(m_frameId, e.code,
                                    e.code == STORE_NEW_OTHER_STATE
                                        ? FRAME_STYLE_HIDDEN | STORE_STYLE_CHILD
                                        : STORE_STYLE_CHILD,
                                    e.styles, e.label, e.chars, true);
        // Neither newsletter answer is ticked: no news unless asked for.
        // "Yes" and "No" (texts 420 and 421 are the character sexes).
        AccountButton(m_frameId, CTLBTN_STYLE_RADIO | STORE_STYLE_CHILD, STORE_NEW_NEWS_YES,
                      UI_TEXT_YES);
        AccountButton(m_frameId, CTLBTN_STYLE_RADIO | STORE_STYLE_CHILD, STORE_NEW_NEWS_NO,
                      UI_TEXT_NO);
        // The order is that of the bits in m_mask: name, age, address, phone, e-mail. Update pairs
        // line i with bit i, so a text moved here would describe the wrong requirement.
        const uint32_t statusTexts[5] = {41043, 44248, 41046, 41045, 41044};
        for (uint32_t i = 0; i < 5; ++i)
            AccountStatus(m_frameId, STORE_NEW_STATUS_FIRST + i, statusTexts[i]);
        StoreFillCountryList(
            StoreCreateList(m_frameId, CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD, STORE_NEW_COUNTRY),
            true);
        StoreFillMonths(
            StoreCreateList(m_frameId, CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD, STORE_NEW_MONTH));
        const uint32_t days =
            StoreCreateList(m_frameId, CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD, STORE_NEW_DAY);
        // Row 0 is day 1. AgeCheck and Collect work from the row index and add 1, so the days must
        // stay in order and without a leading blank row.
        for (unsigned day = 1; day <= 31; ++day)
            CtlDropListAddItem(days, TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, day, 0), day);
        // Row 0 must be 1900, because AgeCheck and Collect add 1900 to the row index. The last
        // year is the latest in which a 13-year-old can be born: in 2010 that is 1997. Someone
        // born late in 1997 is still 12 then, so the exact date is checked as well.
        StoreFillYears(
            StoreCreateList(m_frameId, CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD, STORE_NEW_YEAR),
            1900, StoreToday().year - ACCOUNT_MIN_AGE);
        StoreFillStateList(
            StoreCreateList(m_frameId, CTL_STYLE_FOCUSABLE | STORE_STYLE_CHILD | FRAME_STYLE_HIDDEN,
                            STORE_NEW_STATE));
        // The mask is still 0 here, so all five lines start as unmet and the parent learns that
        // the page is incomplete.
        Update();
        AccountPanel(m_frameId);
        FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
        FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
        // Comes last because it ends in a layout, which does nothing until the panel and the
        // status lines exist.
        ApplyVisibility();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The state list and its label show for the US alone, and the free-text state only when the US
    // state picked is "other". A new layout follows because showing or hiding rows moves those
    // below. m_state survives a change of country, so returning to the US finds the earlier pick.
    void ApplyVisibility()
    {
        const bool us = StoreCodeIs(m_country, STORE_CODE_US);
        FrameShow(Child(STORE_NEW_STATE), us ? 1 : 0);
        FrameShow(Child(22), us ? 1 : 0);
        FrameShow(Child(STORE_NEW_OTHER_STATE),
                  us && StoreCodeIs(m_state, STORE_CODE_OTHER) ? 1 : 0);
        OnSize(nullptr);
    }
    void SetBit(uint32_t bit, bool on) { m_mask = on ? (m_mask | bit) : (m_mask & ~bit); }
    // Sends the mask to the status lines and the parent. A line gets 1 while its requirement is
    // unmet and 0 once it is met, the reverse of the bit. The parent hears 1 only at 31, with all
    // five bits set (1 + 2 + 4 + 8 + 16).
    void Update()
    {
        for (uint32_t i = 0; i < 5; ++i)
            if (const uint32_t line = Child(STORE_NEW_STATUS_FIRST + i))
                FrameSendMessage(line, STORE_STATUS_MSG_SET,
                                 StoreMsgParam((m_mask & (1u << i)) ? 0 : 1), nullptr);
        FrameNotifyParent(m_frameId, STORE_NEW_NOTIFY_VALID, m_mask == 31 ? 1 : 0, 0);
    }
    bool Empty(uint32_t code) const
    {
        const uint32_t frame = Child(code);
        const uint32_t edit = frame ? FrameGetChild(frame, 0) : 0;
        // A field that does not exist counts as empty, so a check that runs early fails instead of
        // passing.
        return !edit || CtlEditGetTextLength(edit) == 0;
    }
    // Needs all three lists picked; otherwise the bit is cleared. Changes the mask without
    // publishing it, as the name, phone and e-mail checks do, so an Update has to follow.
    void AgeCheck()
    {
        const uint32_t m = AccountSelected(Child(STORE_NEW_MONTH));
        const uint32_t d = AccountSelected(Child(STORE_NEW_DAY));
        const uint32_t y = AccountSelected(Child(STORE_NEW_YEAR));
        bool old = false;
        // Rows count from 0 while months and days count from 1. Picks of month row 5, day row 14
        // and year row 97 mean 15 June 1997.
        if (m != ACCOUNT_NONE && d != ACCOUNT_NONE && y != ACCOUNT_NONE)
            old = StoreAge(StoreToday(), 1900 + int(y), m + 1, d + 1) >= ACCOUNT_MIN_AGE;
        SetBit(0x2, old);
    }
    // The second address line and the state list are optional here. The free-text state is
    // required only while its row is shown, so visibility must be brought up to date first. Unlike
    // the other checks this one ends in Update, which is why callers run it last.
    void AddressCheck()
    {
        const bool otherStateShown = FrameIsShown(Child(STORE_NEW_OTHER_STATE));
        SetBit(0x4, !Empty(STORE_NEW_LINE1) && !Empty(STORE_NEW_CITY) && !Empty(STORE_NEW_POSTAL) &&
                        (!otherStateShown || !Empty(STORE_NEW_OTHER_STATE)) && m_country &&
                        !StoreCodeIs(m_country, STORE_CODE_NONE));
        Update();
    }
    void NameCheck() { SetBit(0x1, !Empty(STORE_NEW_FIRST) && !Empty(STORE_NEW_LAST)); }
    void PhoneCheck()
    {
        char16_t phone[20] = {};
        StoreEditRead(m_frameId, STORE_NEW_PHONE, 20, phone);
        // The text is written back only when the filter dropped something, so an acceptable entry
        // is not disturbed while the player types.
        if (StorePhoneFilter(phone))
            CtlEditSetText(FrameGetChild(Child(STORE_NEW_PHONE), 0), phone);
        // Counts digits, not characters: "555-1234" has 7 and fails, "(555) 123-456" has 9 and
        // passes.
        SetBit(0x8, StorePhoneDigits(phone) >= 9);
        MemWipe(phone, sizeof(phone));
    }
    void EmailCheck()
    {
        char16_t email[65] = {}, checked[65] = {};
        StoreEditRead(m_frameId, STORE_NEW_EMAIL, 65, email);
        // A result of 0 means the address was accepted. The checked copy is discarded; Collect
        // later reads the edit's own text.
        SetBit(0x10, GmEmailCheck(checked, email, 65, 0) == 0);
        MemWipe(email, sizeof(email));
        MemWipe(checked, sizeof(checked));
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // The lists' new selection and the edits' change.
        if (rec.notifyId != CTL_DROPLIST_NOTIFY_SELECTION &&
            rec.notifyId != CTL_EDIT_NOTIFY_CHANGED)
            return;
        switch (rec.childCode) {
            case STORE_NEW_COUNTRY:
            case STORE_NEW_STATE: {
                const bool country = rec.childCode == STORE_NEW_COUNTRY;
                StorePickCode(Child(rec.childCode), country, rec.param,
                              country ? &m_country : &m_state);
                // Has to precede AddressCheck, which asks whether the other-state row is shown. In
                // the opposite order, picking "other" would be judged with that row still hidden.
                ApplyVisibility();
                AddressCheck();
                break;
            }
            case STORE_NEW_MONTH:
            case STORE_NEW_DAY:
            case STORE_NEW_YEAR:
                AgeCheck();
                // A date has no bearing on the address; this call supplies the Update that
                // AgeCheck leaves out.
                AddressCheck();
                break;
            case STORE_NEW_FIRST:
            case STORE_NEW_LAST:
                NameCheck();
                Update();
                break;
            case STORE_NEW_LINE1:
            case STORE_NEW_LINE2:
            case STORE_NEW_CITY:
            case STORE_NEW_POSTAL:
            case STORE_NEW_OTHER_STATE:
                AddressCheck();
                break;
            case STORE_NEW_PHONE:
                PhoneCheck();
                Update();
                break;
            case STORE_NEW_EMAIL:
                EmailCheck();
                Update();
                break;
            default:
                break;
        }
    }
    void OnLanguageChange(void*) override
    {
        // The lists are emptied and filled again for the new language, and the selection is found
        // again by its code, because a row number from the old list need not mean the same entry
        // in the new one.
        const uint32_t countries = Child(STORE_NEW_COUNTRY);
        CtlDropListClear(countries);
        StoreFillCountryList(countries, m_country == nullptr);
        CtlDropListSetSelection(countries, StoreFindCode(countries, true, m_country, 0));
        const uint32_t states = Child(STORE_NEW_STATE);
        CtlDropListClear(states);
        StoreFillStateList(states);
        CtlDropListSetSelection(states, StoreFindCode(states, false, m_state, 1));
    }
    void OnEnable(void* msg) override
    {
        // A non-null msg means the page is being enabled; nothing needs doing when it is disabled.
        if (msg)
            ApplyVisibility();
    }
    // Fills the personal half of the record and leaves the log-in fields to the other creation
    // page. Nothing is validated: parts of the date that were not picked become 0.
    void Collect(StoreAccountRecord* r)
    {
        const uint32_t y = AccountSelected(Child(STORE_NEW_YEAR));
        const uint32_t m = AccountSelected(Child(STORE_NEW_MONTH));
        const uint32_t d = AccountSelected(Child(STORE_NEW_DAY));
        r->birthYear = y == ACCOUNT_NONE ? 0 : 1900 + y;
        r->birthMonth = m == ACCOUNT_NONE ? 0 : m + 1;
        r->birthDay = d == ACCOUNT_NONE ? 0 : d + 1;
        r->newsOption = CtlBtnGetChecked(Child(STORE_NEW_NEWS_YES)) ? 1 : 0;
        StoreEditRead(m_frameId, STORE_NEW_FIRST, 28, r->firstName);
        StoreEditRead(m_frameId, STORE_NEW_LAST, 28, r->lastName);
        StoreEditRead(m_frameId, STORE_NEW_LINE1, 32, r->address1);
        StoreEditRead(m_frameId, STORE_NEW_LINE2, 32, r->address2);
        StoreEditRead(m_frameId, STORE_NEW_CITY, 28, r->city);
        const uint32_t country = AccountSelected(Child(STORE_NEW_COUNTRY));
        StrCopy(r->countryCode,
                country == ACCOUNT_NONE
                    ? STORE_CODE_NONE
                    : StoreCountryCodeOf(CtlDropListGetItemData(Child(STORE_NEW_COUNTRY), country)),
                3);
        r->reserved[0] = 0;
        const uint32_t state = AccountSelected(Child(STORE_NEW_STATE));
        // Outside the US, or with no state picked, the "other" code is stored, so a state left
        // over from an earlier US choice does not reach the record.
        StrCopy(r->stateCode,
                StoreCodeIs(m_country, STORE_CODE_US) && state != ACCOUNT_NONE
                    ? StoreStateCodeOf(CtlDropListGetItemData(Child(STORE_NEW_STATE), state))
                    : STORE_CODE_OTHER,
                3);
        // With the row hidden, otherState is not written at all and keeps what the caller had
        // there, so the record should arrive zeroed.
        if (FrameIsShown(Child(STORE_NEW_OTHER_STATE)))
            StoreEditRead(m_frameId, STORE_NEW_OTHER_STATE, 32, r->otherState);
        StoreEditRead(m_frameId, STORE_NEW_POSTAL, 12, r->postalCode);
        StoreEditRead(m_frameId, STORE_NEW_PHONE, 20, r->phone);
        StoreEditRead(m_frameId, STORE_NEW_EMAIL, 64, r->email);
    }
    // Setting the texts tells nobody: every check runs again and the store
    // window learns that the details are to be typed again.
    void Clear()
    {
        // Walks the child codes as plain numbers, so an edit numbered outside this range would
        // keep its text. The birth date and the newsletter answer are not reset.
        for (uint32_t code = STORE_NEW_FIRST; code <= STORE_NEW_EMAIL; ++code)
            StoreEditClear(m_frameId, code);
        NameCheck();
        AgeCheck();
        PhoneCheck();
        EmailCheck();
        // Must stay last: its Update publishes the results of all five checks in one go.
        AddressCheck();
    }
    void OnSize(void* msg) override
    {
        // Looks for both the panel and the last status line. The status lines are made before the
        // panel, and a size message may arrive between any two of these steps.
        if (!Child(0) || !Child(STORE_NEW_STATUS_FIRST + 4))
            return; // still being made
        const FrameRect rect = StoreClientRect(m_frameId, msg);
        const float g = StoreRowGap(m_frameId);
        // One label column serves all rows, the bare labels of the lists included, so that every
        // field starts at the same x.
        StoreRows rows{
            m_frameId, rect, g,
            StoreLabelColumn(m_frameId,
                             {STORE_NEW_FIRST, STORE_NEW_LAST, STORE_NEW_LINE1, STORE_NEW_LINE2,
                              STORE_NEW_CITY, STORE_NEW_POSTAL, STORE_NEW_OTHER_STATE,
                              STORE_NEW_PHONE, STORE_NEW_EMAIL, 17, 18, 21, 22})};
        FrameMarginsInset(2 * g, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &rows.m);
        FrameMarginsInset(g, FRAME_MARGINS_TOP, &rows.m);
        rows.Row(0, Child(20), true);
        rows.Row(0, Child(STORE_NEW_FIRST));
        rows.Row(0, Child(STORE_NEW_LAST));
        rows.Row(0, Child(19), true);
        // Lists side by side after a label.
        const auto beside = [&](uint32_t label, std::initializer_list<uint32_t> lists) {
            // Each shown list starts where the previous one ended plus a gap. With left 10, column
            // 100, gap 5 and lists 80 and 60 wide, they start at 115 and 200. Hidden lists are
            // skipped.
            float x = rows.m.left + rows.column + g;
            const float top = rows.m.top;
            float height = 0;
            for (uint32_t code : lists) {
                const uint32_t f = Child(code);
                if (!f || !FrameIsShown(f))
                    continue;
                const FramePoint size = FrameMeasureUnbounded(f);
                FrameRect r = StoreRect(x, top - size.y, rows.m.right, top);
                FramePlace(f, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &r);
                x += size.x + g;
                height = std::max(height, size.y);
            }
            const uint32_t l = Child(label);
            if (l && FrameIsShown(l)) {
                FrameRect r = StoreRect(rows.m.left, top - height, rows.m.left + rows.column, top);
                FramePlace(l, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &r);
            }
            // The row is as tall as its tallest list. With every list hidden the height stays 0
            // and the row takes no space, not even a gap; that is how the state row vanishes for
            // other countries.
            if (height > 0) {
                rows.m.top -= height + g;
                rows.used += height + g;
            }
        };
        beside(18, {STORE_NEW_MONTH, STORE_NEW_DAY, STORE_NEW_YEAR});
        beside(21, {STORE_NEW_NEWS_YES, STORE_NEW_NEWS_NO});
        rows.Row(0, Child(STORE_NEW_LINE1));
        rows.Row(0, Child(STORE_NEW_LINE2));
        rows.Row(0, Child(STORE_NEW_CITY));
        beside(17, {STORE_NEW_COUNTRY});
        beside(22, {STORE_NEW_STATE});
        rows.Row(0, Child(STORE_NEW_POSTAL));
        rows.Row(0, Child(STORE_NEW_OTHER_STATE));
        rows.Row(0, Child(STORE_NEW_PHONE));
        rows.Row(0, Child(STORE_NEW_EMAIL));
        // Placed once the last field is down, so the panel ends there and the status lines sit
        // below it.
        AccountPlacePanel(m_frameId, rect, rows.m.top);
        // The status lines two to a row: 23 and 26, 24 and 27, 25.
        const float half = std::max(0.0f, (rows.m.right - rows.m.left) / 2);
        // These bare codes have to agree with STORE_NEW_STATUS_FIRST and the four after it;
        // renumbering the children means changing this table too.
        const uint32_t pairs[3][2] = {{23, 26}, {24, 27}, {25, 0}};
        for (const auto& pair : pairs) {
            float height = 0;
            for (unsigned k = 0; k < 2; ++k) {
                // 0 marks an unused slot and must be caught before the lookup, because child 0
                // exists: it is the panel, which would otherwise be placed as a status line.
                const uint32_t line = pair[k] ? Child(pair[k]) : 0;
                if (!line)
                    continue;
                const float left = rows.m.left + k * half;
                // Measured at half the page width, the width it is then given, with 1000 as a
                // roomy limit for the height.
                const FramePoint size = FrameMeasure(line, FramePoint{half, 1000});
                FrameRect r = StoreRect(left, rows.m.top - size.y, left + half, rows.m.top);
                FramePlace(line, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_WIDTH,
                           &r);
                height = std::max(height, size.y);
            }
            rows.m.top -= height + g;
        }
    }

    // Both point at codes that this class neither copies nor frees, so the strings must outlive
    // the page. Null means nothing picked yet, and StoreCodeIs is called with it from the first
    // layout on.
    const char16_t* m_country = nullptr;
    const char16_t* m_state = nullptr;
    // Met requirements: 1 name, 2 age, 4 address, 8 phone, 16 e-mail.
    uint32_t m_mask = 0;
};

// ---------------------------------------------------------------------------
// Account creation: log-in

class CStoreCreateLogin : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        StoreCreateText(m_frameId, CTLTEXT_STYLE_RIGHT | STORE_STYLE_CHILD, 7, 40396);
        FrameSetTextStyle(StoreCreateText(m_frameId, STORE_STYLE_CHILD, 8, 34873), 7);
        StoreCreateText(m_frameId, STORE_STYLE_CHILD, 9, 40395);
        StoreCreateText(m_frameId, STORE_STYLE_CHILD, 10, 40394);
        StoreCreateLabelledEdit(m_frameId, STORE_LOGIN_NAME, STORE_STYLE_CHILD,
                                CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_ALPHA, 34877, 13, false);
        // Passwords of 15 characters: the record keeps no more.
        StoreCreateLabelledEdit(m_frameId, STORE_LOGIN_PASSWORD, STORE_STYLE_CHILD,
                                CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_WHITESPACE, 34878, 16,
                                true);
        StoreCreateLabelledEdit(m_frameId, STORE_LOGIN_CONFIRM, STORE_STYLE_CHILD,
                                CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_WHITESPACE, 36098, 16,
                                true);
        StoreCreateLabelledEdit(m_frameId, STORE_LOGIN_QUESTION, STORE_STYLE_CHILD,
                                CTL_EDIT_STYLE_ENABLE_IME, 34869, 257, true);
        StoreCreateLabelledEdit(m_frameId, STORE_LOGIN_ANSWER, STORE_STYLE_CHILD,
                                CTL_EDIT_STYLE_ENABLE_IME, 34870, 33, true);
        AccountButton(m_frameId, CTLBTN_STYLE_CHECKBOX | STORE_STYLE_CHILD, STORE_LOGIN_OPTION,
                      40397);
        // In the order of the mask bits: log-in name, password, security question.
        const uint32_t statusTexts[3] = {36300, 36301, 36302};
        for (uint32_t i = 0; i < 3; ++i)
            AccountStatus(m_frameId, STORE_LOGIN_STATUS_FIRST + i, statusTexts[i]);
        Update();
        // The panel is made last, so OnSize can take child 0 as proof that all the other children
        // exist.
        AccountPanel(m_frameId);
        FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The status lines follow only while the page is enabled; a clear
    // refreshes them and tells the store window in any case.
    void Update(bool always = false)
    {
        if (!always && !FrameIsEnabled(m_frameId))
            return;
        // Same scheme as on the details page, with three requirements, so the page is complete at
        // 7 (1 + 2 + 4).
        for (uint32_t i = 0; i < 3; ++i)
            if (const uint32_t line = Child(STORE_LOGIN_STATUS_FIRST + i))
                FrameSendMessage(line, STORE_STATUS_MSG_SET,
                                 StoreMsgParam((m_mask & (1u << i)) ? 0 : 1), nullptr);
        FrameNotifyParent(m_frameId, STORE_LOGIN_NOTIFY_VALID, m_mask == 7 ? 1 : 0, 0);
    }
    void SetBit(uint32_t bit, bool on) { m_mask = on ? (m_mask | bit) : (m_mask & ~bit); }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.notifyId != CTL_EDIT_NOTIFY_CHANGED)
            return;
        // Check turns down children without a requirement, which spares the parent a pointless
        // notice.
        if (Check(rec.childCode))
            Update();
    }
    // The requirement of a field; false for another child.
    bool Check(uint32_t code)
    {
        switch (code) {
            case STORE_LOGIN_NAME: {
                char16_t name[65] = {};
                StoreEditRead(m_frameId, STORE_LOGIN_NAME, 65, name);
                SetBit(0x1, StoreLoginNameValid(name));
                break;
            }
            case STORE_LOGIN_PASSWORD:
            case STORE_LOGIN_CONFIRM: {
                char16_t password[17] = {}, confirmation[17] = {};
                // Both fields are read whichever one changed, since an edit to either can make or
                // break the match.
                StoreEditRead(m_frameId, STORE_LOGIN_PASSWORD, 17, password);
                StoreEditRead(m_frameId, STORE_LOGIN_CONFIRM, 17, confirmation);
                SetBit(0x2, StorePasswordValid(password, confirmation));
                MemWipe(password, sizeof(password));
                MemWipe(confirmation, sizeof(confirmation));
                break;
            }
            case STORE_LOGIN_QUESTION:
            case STORE_LOGIN_ANSWER: {
                const uint32_t question = FrameGetChild(Child(STORE_LOGIN_QUESTION), 0);
                const uint32_t answer = FrameGetChild(Child(STORE_LOGIN_ANSWER), 0);
                // Asks for a question of at least 3 characters and a non-empty answer. This is the
                // rule of StoreQuestionValid applied to the edits' lengths, so no copy of the
                // answer has to be wiped; change the two together.
                SetBit(0x4, question && answer && CtlEditGetTextLength(question) > 2 &&
                                CtlEditGetTextLength(answer) > 0);
                break;
            }
            default:
                return false;
        }
        return true;
    }
    // The confirmation is left out because a valid page has it equal to the password. The limits
    // follow the sizes of the record's arrays.
    void Collect(StoreAccountRecord* r)
    {
        StoreEditRead(m_frameId, STORE_LOGIN_NAME, 36, r->loginName);
        StoreEditRead(m_frameId, STORE_LOGIN_PASSWORD, 16, r->password);
        StoreEditRead(m_frameId, STORE_LOGIN_QUESTION, 256, r->securityQuestion);
        StoreEditRead(m_frameId, STORE_LOGIN_ANSWER, 32, r->securityAnswer);
        r->loginOption = CtlBtnGetChecked(Child(STORE_LOGIN_OPTION)) ? 1 : 0;
    }
    void Clear()
    {
        // Relies on the codes from STORE_LOGIN_NAME to STORE_LOGIN_ANSWER being consecutive. The
        // checkbox is left as it is.
        for (uint32_t code = STORE_LOGIN_NAME; code <= STORE_LOGIN_ANSWER; ++code)
            StoreEditClear(m_frameId, code);
        // Three codes cover all five fields: the password case also reads the confirmation, and
        // the question case the answer.
        for (uint32_t code : {STORE_LOGIN_NAME, STORE_LOGIN_PASSWORD, STORE_LOGIN_QUESTION})
            Check(code);
        Update(true);
    }
    void OnSize(void* msg) override
    {
        if (!Child(0))
            return; // still being made
        const FrameRect rect = StoreClientRect(m_frameId, msg);
        const float g = StoreRowGap(m_frameId);
        StoreRows rows{m_frameId, rect, g,
                       StoreLabelColumn(m_frameId, {STORE_LOGIN_NAME, STORE_LOGIN_PASSWORD,
                                                    STORE_LOGIN_CONFIRM, STORE_LOGIN_QUESTION,
                                                    STORE_LOGIN_ANSWER})};
        FrameMarginsInset(2 * g, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &rows.m);
        FrameMarginsInset(g, FRAME_MARGINS_TOP, &rows.m);
        rows.Row(0, Child(8), true);
        rows.m.top -= g;
        rows.Row(0, Child(STORE_LOGIN_NAME));
        rows.Row(0, Child(STORE_LOGIN_PASSWORD));
        rows.Row(0, Child(STORE_LOGIN_CONFIRM));
        rows.m.top -= g;
        rows.Row(0, Child(9), true);
        rows.m.top -= g;
        // Passes text 10 along with the question, and text 7 with the answer below, so each shares
        // its field's row instead of taking one of its own.
        rows.Row(0, Child(STORE_LOGIN_QUESTION), false, Child(10));
        rows.Row(0, Child(STORE_LOGIN_ANSWER), false, Child(7));
        rows.m.top -= g;
        rows.Row(0, Child(STORE_LOGIN_OPTION), true);
        // The panel backs the fields and the checkbox; the status lines follow two gaps beneath
        // it.
        AccountPlacePanel(m_frameId, rect, rows.m.top);
        rows.m.top -= 2 * g;
        for (uint32_t i = 0; i < 3; ++i)
            rows.Row(0, Child(STORE_LOGIN_STATUS_FIRST + i), true);
    }

    uint32_t m_mask = 0;
};

} // namespace

// Null, fewer than 5 characters or a first character that is no letter fails: "abcd" and "1abcd"
// are refused, "abcd1" passes. Later characters are not examined here; the edit's styles limit
// what can be typed.
bool StoreLoginNameValid(const char16_t* name)
{
    return name && StrLen(name) >= 5 && AccountIsLetter(name[0]);
}

// The two entries must match, be at least 8 long, begin with a letter and hold a non-letter
// further on. "password" fails for want of a non-letter; "passw0rd" passes at index 5.
bool StorePasswordValid(const char16_t* password, const char16_t* confirmation)
{
    if (!password || !confirmation || StrCmp(password, confirmation) != 0)
        return false;
    const unsigned length = StrLen(password);
    if (length < 8 || !AccountIsLetter(password[0]))
        return false;
    // Starts at 1 because index 0 is known to be a letter. Looks no further than the first 16
    // characters, so a non-letter beyond them does not help.
    for (unsigned i = 1; i < length && i < 16; ++i)
        if (!AccountIsLetter(password[i]))
            return true;
    return false;
}

bool StoreQuestionValid(const char16_t* question, const char16_t* answer)
{
    return question && answer && StrLen(question) > 2 && answer[0];
}

// Full years reached on the given day; the birthday itself counts. For a birth on 29 February
// 1996, 28 February 2009 gives 13 - 1 = 12 and 1 March 2009 gives 13.
int StoreAge(const OsDate& today, int year, unsigned month, unsigned day)
{
    int age = today.year - year;
    if (int(month) > today.month || (int(month) == today.month && int(day) > today.day))
        --age;
    return age;
}

// Drops whatever is neither a digit nor one of the allowed signs, working in place, so text must
// be a writable, zero-terminated string. Returns true if anything was dropped.
bool StorePhoneFilter(char16_t* text)
{
    static const char16_t allowed[] = u" ()+-/X\\x";
    unsigned kept = 0;
    const unsigned length = StrLen(text);
    for (unsigned i = 0; i < length; ++i) {
        const char16_t c = text[i];
        bool ok = c >= u'0' && c <= u'9';
        for (const char16_t* a = allowed; *a && !ok; ++a)
            ok = c == *a;
        if (ok)
            text[kept++] = c;
    }
    // Clears what the shift left behind. "12a3" becomes "123"; without this step the old last
    // character would remain and it would read "1233".
    for (unsigned i = kept; i < length; ++i)
        text[i] = 0;
    return kept != length;
}

// Null and empty texts both give 0. Each comparison adds 1 or 0 to the count.
unsigned StorePhoneDigits(const char16_t* text)
{
    unsigned digits = 0;
    for (; text && *text; ++text)
        digits += *text >= u'0' && *text <= u'9';
    return digits;
}

OsDate StoreToday()
{
    if (s_accountDateSet)
        return s_accountDate;
    OsDate today{};
    OsTimeToDate(TimeGet(), &today);
    return today;
}

// Copies the date, so the caller need not keep it; null goes back to the clock. A details page
// that is already open keeps the year list it was created with, while its next age check uses the
// new date.
void StoreSetToday(const OsDate* date)
{
    s_accountDateSet = date != nullptr;
    if (date)
        s_accountDate = *date;
}

int32_t StoreLinkExistingProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (auto* page = UiCtlBoundAs<CStoreLinkExisting>(hdr)) {
        switch (hdr->msgId) {
            // Message 70 clears the password here, whereas on the creation pages the same number
            // asks for the record. Message 71 is the one that fills this page's record.
            case STORE_PAGE_MSG_RESET:
                page->Clear(false);
                return 0;
            case STORE_PAGE_MSG_FILL_LOGIN:
                // Without a record the message still counts as handled and does nothing.
                if (out)
                    page->Collect(static_cast<StoreLoginRecord*>(out));
                return 0;
            case STORE_PAGE_MSG_CLEAR_SECRETS:
                page->Clear(true);
                return 0;
            case STORE_MSG_LINK_SHOWN:
                page->Shown();
                return 0;
            default:
                break;
        }
    }
    return StoreBoundProc<CStoreLinkExisting>(hdr, msg, out);
}

namespace {

// The creation pages: each fills its part of the account record and wipes
// its edits when asked.
template <class T>
int32_t AccountCreatePageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (auto* page = UiCtlBoundAs<T>(hdr)) {
        switch (hdr->msgId) {
            // The two pages write different fields of the same StoreAccountRecord, so one record
            // can be sent to both, in either order.
            case STORE_PAGE_MSG_FILL:
                if (out)
                    page->Collect(static_cast<StoreAccountRecord*>(out));
                return 0;
            case STORE_PAGE_MSG_CLEAR_SECRETS:
                // Also resets the page's mask bits and notifies the parent, so the page stops
                // counting as complete.
                page->Clear();
                return 0;
            default:
                break;
        }
    }
    return StoreBoundProc<T>(hdr, msg, out);
}

} // namespace

int32_t StoreCreateNewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return AccountCreatePageProc<CStoreCreateNew>(hdr, msg, out);
}

int32_t StoreCreateLoginProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return AccountCreatePageProc<CStoreCreateLogin>(hdr, msg, out);
}

// The bits mean different things on the two pages: complete is 31 on the details page and 7 on the
// log-in page. A result of 0 can mean that nothing is met or that the frame is neither page.
uint32_t StoreAccountGetMask(uint32_t page)
{
    if (auto* created = UiCtlObjectOf<CStoreCreateNew>(page))
        return created->m_mask;
    if (auto* login = UiCtlObjectOf<CStoreCreateLogin>(page))
        return login->m_mask;
    return 0;
}

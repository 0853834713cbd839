// The account screens on frames over the recording back end: the log-in's
// follow-up steps, the matrix card, account creation, the editor, the
// re-authentication dialog, the content page and the concise-text offer.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "game/pref/pref.h"
#include "game/ui/account/actcontent.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actedit.h"
#include "game/ui/account/actfollowup.h"
#include "game/ui/account/actscreens.h"
#include "game/ui/account/actskilloffer.h"
#include "game/ui/uiactevent.h"
#include "game/ui/uierror.h"
#include "game/ui/uiurl.h"
#include "tests/game/ui/uilogintest.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Pages asked for since the last SetUp. The list lives as long as the program, which is why the
// fixture clears it for each test.
std::vector<unsigned>& OpenedUrls()
{
    static std::vector<unsigned> s_urls;
    return s_urls;
}

// Stands for the root's confirmation: records the pages asked for.
int32_t UrlRecorderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Names FrameDefProc as the base, which is where FrameCallBaseProc below passes the messages
    // this procedure does not take.
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == UI_MSG_OPEN_URL && msg) {
        // Keeps only the page's number, so nothing points into the message once it has been
        // handled.
        OpenedUrls().push_back(static_cast<const UiOpenUrlRec*>(msg)->urlId);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Reads up to 127 characters into a zeroed buffer, so the text is terminated even when the box is
// empty.
std::u16string EditText(uint32_t edit)
{
    char16_t text[128] = {};
    CtlEditGetText(edit, 128, text);
    return text;
}

} // namespace

// Adds to the log-in page's fixture the account screens, a recorder for opened web pages, and
// helpers that act on a control or deliver an event and then run a frame, so a test can check the
// outcome at once.
class ActScreensTest : public ActLoginPageTest
{
  protected:
    void SetUp() override
    {
        ActLoginPageTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function. Without this check
        // the frames below would be built on a parent that may not exist.
        if (HasFatalFailure())
            return;
        // The screens must be registered before a test can open one by its UI_SCREEN number.
        ActRegisterScreens();
        OpenedUrls().clear();
        const uint32_t recorder =
            FrameCreate(m_parent, FRAME_STYLE_HIDDEN, 99, UrlRecorderProc, nullptr, u"Urls");
        // The recorder is a hidden child of the parent and hears of opened pages only through this
        // registration.
        FrameRegisterMessage(recorder, UI_MSG_OPEN_URL);
    }

    // Clicks as a player could: a missing or disabled button is a failure. The assertions leave
    // only this helper, so the test itself carries on after one fails.
    void Click(uint32_t button)
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(FrameIsEnabled(button));
        CtlBtnClick(button);
        Frames(1);
    }

    // Typed into a box key by key, as the keyboard does.
    void Type(uint32_t edit, const std::u16string& text)
    {
        // Emptied first, so typing into a box a second time replaces the text. The focus has to be
        // set before the keys, which name no box themselves.
        CtlEditSetText(edit, u"");
        FrameSetFocus(edit);
        for (char16_t c : text)
            Press(40, c);
        Frames(1);
    }

    // Delivers a server event to the frames registered for it. The record only points at the
    // caller's data, which therefore has to last until the frame run here is over.
    void Event(uint32_t code, const void* data, uint32_t bytes)
    {
        FrameEventMessageRec rec{0, code, bytes, data};
        FrMsgBroadcast(FRAME_MSG_EVENT_MESSAGE, &rec, nullptr);
        Frames(1);
    }

    void LoginDone(const GcLoginResult& record, uint32_t emailStatus)
    {
        // The notification carries the address of this local record, so the frame has to run
        // before the function returns.
        const ActLoginDone done{&record, emailStatus};
        FrameNotifyParent(Login(), ACT_DLG_LOGIN_NOTIFY_DONE, 0, uintptr_t(&done));
        Frames(1);
    }
};

TEST_F(ActScreensTest, MatrixCardMarksTheChallengedCellsAndTheKeypadStopsAt31)
{
    const uint32_t cells[3] = {0, 40, 80};
    // The dialog takes the three challenged cells as its creation parameter; the cast only drops
    // the const that the parameter's type does not allow.
    const uint32_t dialog = FrameCreate(m_parent, 0, 12, ActMatrixCardProc,
                                        const_cast<uint32_t*>(cells), u"MatrixCard");
    FrameSetRect(dialog, FramePoint{100, 100}, FramePoint{400, 600});
    Frames(2);
    const uint32_t card = FrameGetChild(dialog, ACT_MATRIX_CARD);
    ASSERT_TRUE(card);
    // Where cells 0, 40 and 80 stand once the header row and column are counted in.
    const uint32_t indexes[3] = {11, 55, 99};
    for (unsigned k = 0; k < 3; ++k) {
        const uint32_t cell = FrameGetChild(card, indexes[k]);
        ASSERT_TRUE(cell);
        // A cell's user data tells its look: 2 challenged, 1 header, 0 plain.
        EXPECT_EQ(FrameGetUserData(cell), 2u) << "challenged";
        TArray<char16_t> text;
        CtlTextGetText(cell, &text);
        // The challenged cells are numbered in the order of the challenge: 1, 2, 3.
        EXPECT_EQ(std::u16string(text.Ptr()), std::u16string(1, char16_t(u'1' + k)));
    }
    EXPECT_EQ(FrameGetUserData(FrameGetChild(card, 1)), 1u) << "header A";
    // Ten by ten cells, each a tenth of the card, the first row at the top.
    auto rectOf = [](uint32_t id) { return FrameLookup(id)->rect.m_frame; };
    const FrameRect whole = rectOf(card);
    const float side = (whole.right - whole.left) / 10;
    // Two corners of the top row, a cell in the middle and the last one. Cell 55 is column 5, row
    // 5, so it starts five tenths in from the left and five tenths below the top. Heights grow
    // upwards, which is why the row is subtracted.
    for (uint32_t i : {0u, 9u, 55u, 99u}) {
        const FrameRect r = rectOf(FrameGetChild(card, i));
        EXPECT_NEAR(r.right - r.left, side, 0.5f) << i;
        EXPECT_NEAR(r.left, whole.left + float(i % 10) * side, 0.5f) << i;
        EXPECT_NEAR(r.top, whole.top - float(i / 10) * (whole.top - whole.bottom) / 10, 0.5f) << i;
    }
    // Cell 12 is right beside the challenged 11 and must stay plain.
    EXPECT_EQ(FrameGetUserData(FrameGetChild(card, 12)), 0u);

    const uint32_t answer = FrameGetChild(dialog, ACT_MATRIX_ANSWER);
    const uint32_t keypad = FrameGetChild(dialog, ACT_MATRIX_KEYPAD);
    const uint32_t submit = FrameGetChild(dialog, ACT_MATRIX_SUBMIT);
    EXPECT_FALSE(FrameIsEnabled(submit));
    // At 31 characters the keypad adds nothing; at 30 it adds its digit.
    CtlEditSetText(answer, std::u16string(31, u'4').c_str());
    Click(FrameGetChild(keypad, 7));
    EXPECT_EQ(EditText(answer).size(), 31u);
    CtlEditSetText(answer, std::u16string(30, u'4').c_str());
    Click(FrameGetChild(keypad, 7));
    // The child code is the digit itself: child 7 types a 7 wherever the shuffle has put it.
    EXPECT_EQ(EditText(answer), std::u16string(30, u'4') + u"7");
    Click(FrameGetChild(keypad, ACT_MATRIX_KEY_CLEAR));
    EXPECT_EQ(EditText(answer), u"");
    // Clearing the box takes the submit button away again, as with the empty box at the start.
    EXPECT_FALSE(FrameIsEnabled(submit));

    // The keypad's digits stand in a shuffled order: a permutation.
    uint8_t order[ACT_MATRIX_DIGITS] = {};
    // Only the set of digits is checked, since the order itself changes from one keypad to the
    // next.
    ActMatrixGetKeypadOrder(keypad, order);
    std::vector<uint8_t> sorted(order, order + ACT_MATRIX_DIGITS);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // The answer goes up with notification 7 and leaves the box empty.
    Click(FrameGetChild(keypad, 3));
    // The digit typed just before is what enables this button; Click would fail on a disabled one.
    Click(submit);
    EXPECT_EQ(Received(ACT_MATRIX_NOTIFY_ANSWER).size(), 1u);
    EXPECT_EQ(EditText(answer), u"");
    // The dialog is still there after its answer has gone up. Closing it is left to the parent, so
    // cancelling still works.
    Click(FrameGetChild(dialog, ACT_MATRIX_CANCEL));
    EXPECT_EQ(Received(ACT_MATRIX_NOTIFY_CANCELLED).size(), 1u);
}

// A licence longer than its dialog: the lines stand in a view that clips
// them to the text's area and scrolls with its bar and the wheel.
TEST_F(ActScreensTest, LicenceTextScrollsAndIsClipped)
{
    // Eighty numbered lines behind a UTF-8 byte-order mark, far more than the dialog can show at
    // once.
    std::string text = "\xEF\xBB\xBF";
    for (int i = 1; i <= 80; ++i)
        text += "Clause " + std::to_string(i) + " of the licence.\r\n";
    unsigned error = 0;
    // Written under the number the dialog will ask for with territory 0 and language 0. This has
    // to be finished, and the file closed, before the dialog is created and reads it.
    HFile file =
        FileOpenStream(m_env.Archive(), ActDlgEulaGetFile(0, 0), 0, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file) << error;
    FileWrite(file, text.data(), uint32_t(text.size()));
    HandleClose(file);

    const uint32_t dialog = FrameCreate(m_parent, 0, 10, ActDlgEulaProc, nullptr, u"Eula");
    FrameSetRect(dialog, FramePoint{100, 100}, FramePoint{560, 420});
    Frames(3);
    const uint32_t view = FrameGetChild(dialog, ACT_DLG_EULA_TEXT);
    ASSERT_TRUE(view);
    const uint32_t list = CtlViewGetPage(view);
    ASSERT_TRUE(list);
    uint32_t last = 0;
    const uint32_t lastItem = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_LAST, 0, &last);
    ASSERT_TRUE(lastItem);
    // The index counts from 0, so 79 is the eightieth line. The line break at the end of the text
    // does not add an empty item.
    EXPECT_EQ(last, 79u) << "one item a line";
    // Accepting is possible right away, with the text still at its top.
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_EULA_ACCEPT)));

    const uint32_t bar = FrameGetChild(view, CTL_VIEW_CODE_VSCROLL);
    ASSERT_TRUE(bar) << "the text outgrows its area";
    CtlViewScrollData data{};
    CtlViewQueryElement3(view, &data);
    // There is something to scroll only while the range exceeds one page.
    EXPECT_GT(data.rangeMax, data.pageSize);
    EXPECT_EQ(data.pos, 0u);

    // Lines below the area are clipped away; the first line shows whole.
    auto frameRect = [](uint32_t id) { return FrameLookup(id)->rect.m_frame; };
    // Heights grow upwards here: "below" means a smaller number, and an area inside the dialog has
    // the larger bottom and the smaller top.
    const FrameRect area = FrameGetClipRect(FrameGetChild(view, CTL_VIEW_CODE_CLIP));
    const FrameRect dialogRect = frameRect(dialog);
    EXPECT_GE(area.bottom, dialogRect.bottom);
    EXPECT_LE(area.top, dialogRect.top);
    const FrameRect lastClip = FrameGetClipRect(lastItem);
    EXPECT_GE(lastClip.bottom, area.bottom) << "the lines draw within the area";
    EXPECT_LE(lastClip.top, area.top);
    // The item exists and has a place in the list, but that place starts under the area's lower
    // edge.
    EXPECT_LE(frameRect(lastItem).top, area.bottom) << "the last line is out of sight";
    const uint32_t firstItem = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, nullptr);
    const FrameRect first = frameRect(firstItem);
    // Top and bottom both lie within the area, so no part of the first line is cut off.
    EXPECT_LE(first.top, area.top);
    EXPECT_GE(first.bottom, area.bottom);

    // The wheel over the text scrolls it.
    const float x = (area.left + area.right) / 2, y = (area.bottom + area.top) / 2;
    // The mouse position is given as a fraction of a 1024 by 768 screen. The move comes first, so
    // the wheel finds the text under the pointer.
    FrameOnMouseMove(FrameMouseEvent{0, 0, x / 1024, y / 768, 0, 0});
    FrameOnMouseWheel(FrameMouseEvent{-1, 0, x / 1024, y / 768, 0, 0});
    // The scroll is given thirty frames to play out before the position is read.
    Frames(30);
    EXPECT_GT(CtlScrollGetPos(bar), 0u);
    EXPECT_GT(frameRect(firstItem).top, first.top) << "the text moved up";
}

// Both dialogs place a pair of buttons 128 wide with 16 between them, centred. In the licence
// dialog, 560 wide, the middle is at 280, so the left button runs from 144 to 272 and the right
// one from 288 to 416, counted from the dialog's left edge.
TEST_F(ActScreensTest, DialogButtonsSitSideBySideUnderTheMiddle)
{
    struct Case
    {
        const char16_t* name;
        FrameProc proc;
        FramePoint size;
        uint32_t left, right;
    } cases[] = {
        {u"ActDlgAuth", ActDlgAuthProc, {440, 190}, ACT_DLG_AUTH_BTN_LOGIN,
         ACT_DLG_AUTH_BTN_CANCEL},
        {u"Eula", ActDlgEulaProc, {560, 420}, ACT_DLG_EULA_ACCEPT, ACT_DLG_EULA_DECLINE},
    };
    auto frameRect = [](uint32_t id) { return FrameLookup(id)->rect.m_frame; };
    for (const Case& c : cases) {
        // Copies the name character by character into a narrow string for the failure message,
        // which works because the names are plain ASCII.
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        const uint32_t dialog = FrameCreate(m_parent, 0, 10, c.proc, nullptr, c.name);
        FrameSetRect(dialog, FramePoint{100, 100}, c.size);
        Frames(2);
        const FrameRect d = frameRect(dialog);
        const FrameRect l = frameRect(FrameGetChild(dialog, c.left));
        const FrameRect r = frameRect(FrameGetChild(dialog, c.right));
        EXPECT_FLOAT_EQ(l.right - l.left, 128);
        EXPECT_FLOAT_EQ(r.right - r.left, 128);
        EXPECT_FLOAT_EQ(l.bottom, r.bottom);
        EXPECT_FLOAT_EQ(l.top, r.top);
        EXPECT_FLOAT_EQ(r.left - l.right, 16) << "apart";
        EXPECT_FLOAT_EQ(l.right + 8, (d.left + d.right) / 2) << "about the middle";
        // The smaller of bottom and top is the lower edge, whichever way round the rectangle is
        // stored.
        EXPECT_FLOAT_EQ(std::min(l.bottom, l.top), std::min(d.bottom, d.top) + 8)
            << "above the lower edge";
        // Both cases use child code 10, so the first dialog must be gone before the second is
        // created.
        FrameDestroy(dialog);
        Frames(1);
    }
}

TEST_F(ActScreensTest, ChallengeBeyondTheCardLogsOutWithAnError)
{
    ASSERT_TRUE(OpenPage());
    Frames(2);
    GcLoginResult record = {};
    record.byteValue = 24; // the licence accepted
    // Marks the log-in as challenged; the three cells follow in the record's extra bytes.
    record.extraFlag = 1;
    // 3 and 7 are on the card, 81 is the first number past it. One bad cell is enough to refuse
    // the challenge.
    const uint32_t cells[3] = {3, 81, 7};
    std::memcpy(record.extra, cells, sizeof(cells));
    LoginDone(record, 0);
    EXPECT_FALSE(Dialog(DLG_MATRIX_CARD));
    // The error takes the card's place, the log-in dialog is back, and the parent is not told that
    // the log-in is done.
    EXPECT_TRUE(FrameGetChild(m_frame, ACT_FR_LOGIN_MATRIX_ERROR));
    EXPECT_TRUE(FrameIsShown(Login()));
    EXPECT_TRUE(Received(ACT_FR_LOGIN_NOTIFY_DONE).empty());
    EXPECT_EQ(Logged("beyond the card"), 1u);
}

TEST_F(ActScreensTest, UnknownEmailStatusIsLoggedAndTheLogInGoesOn)
{
    ASSERT_TRUE(OpenPage());
    Frames(2);
    GcLoginResult record = {};
    record.byteValue = 24;
    // Status 5 has no notice of its own. The log-in is completed all the same, and the log line is
    // the only trace.
    LoginDone(record, 5);
    EXPECT_FALSE(Dialog(DLG_VALIDATION_ERROR));
    EXPECT_EQ(Received(ACT_FR_LOGIN_NOTIFY_DONE).size(), 1u);
    EXPECT_EQ(Logged("E-mail status 5"), 1u);
}

TEST_F(ActScreensTest, ValidationNoticeLinksChangeTheAddressOrGoOn)
{
    ASSERT_TRUE(OpenPage());
    Frames(2);
    GcLoginResult record = {};
    record.byteValue = 24;
    // 32 bytes are the fifteen characters of the address and the terminator, two bytes each.
    std::memcpy(record.accountName, u"ann@example.org", 32);
    // Status 3 brings up the validation notice, which holds the log-in up until one of its links
    // is used.
    LoginDone(record, 3);
    const uint32_t notice = Dialog(DLG_VALIDATION_ERROR);
    ASSERT_TRUE(notice);
    // Its first link: the e-mail change control.
    FrameNotifyParent(FrameGetChild(notice, ACT_VALIDATION_CHANGE), CTLTEXTML_NOTIFY_CLICKED, 1, 0);
    Frames(1);
    EXPECT_FALSE(Dialog(DLG_VALIDATION_ERROR));
    const uint32_t rename = Dialog(DLG_RENAME);
    ASSERT_TRUE(rename);
    const uint32_t submit = FrameGetChild(rename, ACT_CHANGE_EMAIL_SUBMIT);
    EXPECT_FALSE(FrameIsEnabled(submit));
    Type(FrameGetChild(rename, ACT_CHANGE_EMAIL_EDIT1), u"bob@example.org");
    // Ends in .net where the first box has .org. Both are well formed, so the difference is the
    // only thing wrong.
    Type(FrameGetChild(rename, ACT_CHANGE_EMAIL_EDIT2), u"bob@example.net");
    Type(FrameGetChild(rename, ACT_CHANGE_EMAIL_PASSWORD), u"secret7");
    // Filled boxes are enough to enable the button; whether they agree is checked on the click.
    ASSERT_TRUE(FrameIsEnabled(submit));
    // The boxes differ: a message, and closing it empties the password.
    Click(submit);
    const uint32_t box = FrameGetChild(rename, ACT_CHANGE_EMAIL_BOX);
    ASSERT_TRUE(box);
    FrameNotifyParent(box, UI_ERROR_NOTIFY_CLOSED, 0, 0);
    Frames(1);
    // The password has to be typed again after a refusal, so its box is emptied and also gets the
    // focus.
    EXPECT_EQ(EditText(FrameGetChild(rename, ACT_CHANGE_EMAIL_PASSWORD)), u"");
    EXPECT_EQ(FrameGetFocus(), FrameGetChild(rename, ACT_CHANGE_EMAIL_PASSWORD));
    // Cancelled: logged out, the log-in dialog back.
    Click(FrameGetChild(rename, ACT_CHANGE_EMAIL_CANCEL));
    EXPECT_FALSE(Dialog(DLG_RENAME));
    // The address was not changed, so the player is back at the log-in and not on the next screen.
    EXPECT_TRUE(FrameIsShown(Login()));
}

// The e-mail change and the notice's mail sent again take their answers
// alike: the wait goes, a cancel gives the window back, success tells the
// parent and a refusal shows its error box.
TEST_F(ActScreensTest, EmailRequestsTakeTheirAnswers)
{
    GcLoginResult login = {};
    // Both records are locals of the test and outlive every window, since the notice receives only
    // a pointer to them.
    const ActLoginDone done{&login, NET_MAIL_VALIDATION_REJECTED};
    // What differs between the two windows: the procedure and its parameter, the event that
    // answers the request, the child codes of the wait and the error box, and the notification for
    // success.
    struct Window
    {
        FrameProc proc;
        const ActLoginDone* param;
        uint32_t event, wait, box, answered;
    } windows[] = {
        {ActCtlChangeEmailProc, nullptr, ACT_SERVER_EVENT_EMAIL_CHANGED, ACT_CHANGE_EMAIL_NET_WAIT,
         ACT_CHANGE_EMAIL_BOX, ACT_CHANGE_EMAIL_NOTIFY_CHANGED},
        {ActDlgValidationErrorProc, &done, ACT_SERVER_EVENT_EMAIL_RESENT, ACT_VALIDATION_NET_WAIT,
         ACT_VALIDATION_BOX, ACT_VALIDATION_NOTIFY_MAIL_SENT},
    };
    const uint32_t cancelled = 1, refused = 57;
    for (const Window& w : windows) {
        const uint32_t frame =
            FrameCreate(m_parent, 0, 20, w.proc, const_cast<ActLoginDone*>(w.param), nullptr);
        ASSERT_TRUE(frame);
        Frames(1);
        // The refusal comes last because its error box stays open; an earlier one would still be
        // there when the next answer is checked.
        for (uint32_t result : {cancelled, 0u, refused}) {
            SCOPED_TRACE(testing::Message() << w.event << " answered " << result);
            Notices().clear();
            // Puts the window into the state it has during a request, disabled with a wait frame
            // and listening for events, without sending anything.
            FrameEnable(frame, 0);
            FrameCreate(frame, FRAME_STYLE_HIDDEN, w.wait, FrameDefProc, nullptr, nullptr);
            FrameRegisterMessage(frame, FRAME_MSG_EVENT_MESSAGE);
            UiErrorRecord answer = {};
            answer.code = result;
            Event(w.event, &answer, sizeof(answer));
            EXPECT_FALSE(FrameGetChild(frame, w.wait));
            // Only a cancel enables the window again. After success the parent takes over, and
            // after a refusal the error box is in front.
            EXPECT_EQ(FrameIsEnabled(frame), result == cancelled);
            // The notices are cleared at the start of each round, so the count belongs to this
            // answer alone.
            EXPECT_EQ(Received(w.answered).size(), result == 0 ? 1u : 0u);
            EXPECT_EQ(FrameGetChild(frame, w.box) != 0, result == refused);
        }
        FrameDestroy(frame);
    }
}

TEST_F(ActScreensTest, AccountCreationPagesAndLiveChecks)
{
    const uint32_t frame = UiScreenCreate(m_parent, 0, 1, UI_SCREEN_ACCOUNT_CREATE, nullptr);
    ASSERT_TRUE(frame);
    Frames(2);
    const uint32_t next = FrameGetChild(frame, ACT_CREATE_BTN_NEXT);
    ASSERT_TRUE(FrameGetChild(frame, ACT_CREATE_CHOOSE));
    // Next stays disabled until a choice is made on the first page.
    EXPECT_FALSE(FrameIsEnabled(next)) << "nothing chosen yet";
    Click(FrameGetChild(FrameGetChild(frame, ACT_CREATE_CHOOSE), ACT_CREATE_CHOOSE_BTN));
    Click(next);
    const uint32_t page = FrameGetChild(frame, ACT_CREATE_EMAIL);
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameIsShown(page));
    // The first page is hidden rather than destroyed, which is how the way back further down finds
    // the choice still made.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(frame, ACT_CREATE_CHOOSE)));
    const uint32_t create = FrameGetChild(frame, ACT_CREATE_BTN_CREATE);
    EXPECT_FALSE(FrameIsEnabled(create));

    // The picture beside a box by its index: 0 address, 1 its repeat, 2 password, 3 its repeat,
    // the same order as the bits of ActCrEmailCheck.
    auto image = [&](unsigned i) {
        return FrameGetUserData(FrameGetChild(page, ACT_CR_ERROR_IMG_FIRST + i));
    };
    // The second box first: wrong until the first holds the same address.
    Type(FrameGetChild(page, ACT_CR_EMAIL_VERIFY_EDIT), u"ann@example.org");
    EXPECT_EQ(image(1), ACT_CR_IMAGE_WRONG);
    Type(FrameGetChild(page, ACT_CR_EMAIL_EDIT), u"ann@example.org");
    EXPECT_EQ(image(0), ACT_CR_IMAGE_RIGHT);
    // Nothing was typed into the second box this time: a change in the first one judges its repeat
    // again as well.
    EXPECT_EQ(image(1), ACT_CR_IMAGE_RIGHT);
    Type(FrameGetChild(page, ACT_CR_PASSWORD_EDIT), u"six666");
    EXPECT_EQ(image(2), ACT_CR_IMAGE_WRONG);
    Type(FrameGetChild(page, ACT_CR_PASSWORD_EDIT), u"seven77");
    EXPECT_EQ(image(2), ACT_CR_IMAGE_RIGHT);
    // Three of the four rules hold; the password's repeat is still empty.
    EXPECT_FALSE(FrameIsEnabled(create));
    Type(FrameGetChild(page, ACT_CR_PASSWORD_VERIFY_EDIT), u"seven77");
    EXPECT_EQ(image(3), ACT_CR_IMAGE_RIGHT);
    EXPECT_TRUE(FrameIsEnabled(create));

    // The page's record, read for the request.
    ActCrEmailRecord record = {};
    // The page fills in the caller's record during the call, so it can be read straight
    // afterwards.
    FrameSendMessage(page, ACT_CR_MSG_READ, &record, nullptr);
    EXPECT_EQ(std::u16string(record.email), u"ann@example.org");
    EXPECT_EQ(std::u16string(record.password), u"seven77");

    // Back to the choice: its Next still leads on.
    Click(FrameGetChild(frame, ACT_CREATE_BTN_PREV));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(frame, ACT_CREATE_CHOOSE)));
    // The earlier choice still counts, so it need not be made a second time.
    EXPECT_TRUE(FrameIsEnabled(next));
    Click(FrameGetChild(frame, ACT_CREATE_BTN_CANCEL));
    EXPECT_EQ(Received(ACT_CREATE_NOTIFY_DONE).size(), 1u);
}

TEST_F(ActScreensTest, AccountCreationResults)
{
    const uint32_t frame = UiScreenCreate(m_parent, 0, 1, UI_SCREEN_ACCOUNT_CREATE, nullptr);
    ASSERT_TRUE(frame);
    Frames(1);
    // A refusal while a request waits: an error box, the pages enabled
    // again when it closes; success: the message, then the frame's end.
    FrameCreate(frame, FRAME_STYLE_HIDDEN, ACT_CREATE_NET_WAIT, FrameDefProc, nullptr, nullptr);
    // The first word is the result: 12 refuses, while the 0 further down means the account was
    // created.
    const uint32_t refused[2] = {12, 0};
    Event(13, refused, sizeof(refused));
    const uint32_t error = FrameGetChild(frame, ACT_CREATE_ERROR);
    ASSERT_TRUE(error);
    // Closes the error box the way the box itself would, by notifying its parent.
    FrameNotifyParent(error, UI_ERROR_NOTIFY_CLOSED, 0, 0);
    Frames(1);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(frame, ACT_CREATE_BTN_CANCEL)));
    // A new wait for the second answer, as an answer belongs to a request still waiting.
    FrameCreate(frame, FRAME_STYLE_HIDDEN, ACT_CREATE_NET_WAIT, FrameDefProc, nullptr, nullptr);
    const uint32_t created[2] = {0, 0};
    Event(13, created, sizeof(created));
    const uint32_t done = FrameGetChild(frame, ACT_CREATE_DONE_BOX);
    ASSERT_TRUE(done);
    FrameNotifyParent(done, UI_ERROR_NOTIFY_CLOSED, 0, 0);
    Frames(1);
    // One notification over the whole test: the refusal sent none, and success sends it only once
    // the message is closed.
    EXPECT_EQ(Received(ACT_CREATE_NOTIFY_DONE).size(), 1u);
}

TEST_F(ActScreensTest, EditorMenuLeadsToTheAccountPage)
{
    const uint32_t frame = UiScreenCreate(m_parent, 0, 2, UI_SCREEN_ACCOUNT_EDIT, nullptr);
    ASSERT_TRUE(frame);
    Frames(2);
    // No account type: the default menu with the account-name button.
    for (uint32_t code : {ACT_EDIT_TYPE_ACCOUNT_NAME, ACT_EDIT_TYPE_PASSWORD, ACT_EDIT_TYPE_ADDRESS,
                          ACT_EDIT_BTN_CANCEL, ACT_EDIT_BORDER})
        EXPECT_TRUE(FrameIsShown(FrameGetChild(frame, code))) << code;
    // The content page belongs to another state and is not created for this one.
    EXPECT_FALSE(FrameGetChild(frame, ACT_EDIT_CONTENT));
    const uint32_t next = FrameGetChild(frame, ACT_EDIT_BTN_NEXT);
    EXPECT_FALSE(FrameIsEnabled(next)) << "no type chosen";
    // The border over the type buttons lets the mouse reach them.
    const FrameRect at = FrameGetVisibleRect(FrameGetChild(frame, ACT_EDIT_TYPE_PASSWORD));
    const FramePoint screen = FrameGetScreenSize();
    // The hit test takes fractions of the screen, so the button's centre is divided by the screen
    // size. It must find the button itself, although the border covers the same spot.
    EXPECT_EQ(FrameHitTest((at.left + at.right) / 2 / screen.x, (at.bottom + at.top) / 2 / screen.y,
                           FRAME_MOUSE_LEFT, nullptr),
              FrameGetChild(frame, ACT_EDIT_TYPE_PASSWORD));
    Click(FrameGetChild(frame, ACT_EDIT_TYPE_PASSWORD));
    Click(next);
    // Choosing a type asks for nothing yet; the page is opened by Next, and just once.
    EXPECT_EQ(OpenedUrls(), (std::vector<unsigned>{ACT_EDIT_URL_ACCOUNT}));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(frame, ACT_EDIT_TYPE_PASSWORD))) << "the frame stays";
    Click(FrameGetChild(frame, ACT_EDIT_BTN_CANCEL));
    EXPECT_EQ(Received(ACT_EDIT_NOTIFY_DONE).size(), 1u);

    // Opened for a password reset: the web page and the reset button.
    const uint32_t reset =
        UiScreenCreate(m_parent, ACT_EDIT_STYLE_RESET, 3, UI_SCREEN_ACCOUNT_EDIT, nullptr);
    Frames(1);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(reset, ACT_EDIT_PASSWORD_RESET)));
    // The reset button is shown but cannot be pressed yet.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(reset, ACT_EDIT_BTN_RESET)));
    // The type buttons are missing altogether in this mode, not merely hidden.
    EXPECT_FALSE(FrameGetChild(reset, ACT_EDIT_TYPE_PASSWORD));
}

TEST_F(ActScreensTest, ContentPageListsAndLinksToTheStore)
{
    const uint32_t page =
        FrameCreate(m_parent, 0, ACT_EDIT_CONTENT, ActEdContentProc, nullptr, u"Content");
    FrameSetRect(page, FramePoint{0, 0}, FramePoint{600, 480});
    Frames(2);
    // Each list is the page of a view that scrolls and clips it inside the
    // content page, whose catalogue is longer than the page.
    for (uint32_t code : {ACT_ED_CONTENT_LIST_MAJOR, ACT_ED_CONTENT_LIST_MINOR}) {
        // The child with this code is the view; the list itself has to be fetched from it as its
        // page.
        const uint32_t view = FrameGetChild(page, code);
        EXPECT_FALSE(CtlFrameListIsEmpty(CtlViewGetPage(view))) << code;
        FramePoint pos{}, size{}, client{};
        // Position and size are the view's, while the client size is the room its parent offers,
        // so the two checks keep the view inside the page from top to bottom.
        FrameGetGeometry(view, &pos, &size, &client, nullptr);
        EXPECT_GE(pos.y, 0.0f) << code;
        EXPECT_LE(pos.y + size.y, client.y) << code;
    }
    EXPECT_FALSE(FrameGetChild(page, ACT_ED_CONTENT_BILLING));
    const uint32_t store = FrameGetChild(page, ACT_ED_CONTENT_STORE);
    ASSERT_TRUE(store);
    // Sends the click on the text's first link as the text control would. The page passes it on to
    // its own parent and does not open the store itself.
    FrameNotifyParent(store, CTLTEXTML_NOTIFY_CLICKED, 1, 0);
    Frames(1);
    EXPECT_EQ(Received(ACT_ED_CONTENT_NOTIFY_STORE).size(), 1u);
}

TEST_F(ActScreensTest, ReauthenticationFocusAfterErrors)
{
    const uint32_t dialog = FrameCreate(m_parent, 0, 5, ActDlgAuthProc, nullptr, u"ActDlgAuth");
    FrameSetRect(dialog, FramePoint{200, 200}, FramePoint{440, 190});
    Frames(2);
    const uint32_t control = FrameGetChild(dialog, ACT_DLG_AUTH_LOGIN);
    const uint32_t login = FrameGetChild(dialog, ACT_DLG_AUTH_BTN_LOGIN);
    const uint32_t account = FrameGetChild(control, ACT_CTL_LOGIN_ACCOUNT);
    const uint32_t password = FrameGetChild(control, ACT_CTL_LOGIN_PASSWORD);
    // Logging in again is for the same account, so only the password can be typed.
    EXPECT_FALSE(FrameIsEnabled(account)) << "the logged-in account stays";
    EXPECT_FALSE(FrameIsEnabled(login));
    // A backslash account may go without a password.
    CtlEditSetText(account, u"dom\\ann");
    // The text was set by code and not typed, so the change is announced by hand for the dialog to
    // check its button again.
    FrameNotifyParent(account, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    Frames(1);
    EXPECT_TRUE(FrameIsEnabled(login));

    // Results 11 and 3039 have boxes of their own; 8 and 57 share the account box.
    struct Case
    {
        uint32_t result, box;
    } cases[] = {{11, ACT_DLG_AUTH_ERROR_PASSWORD},
                 {3039, ACT_DLG_AUTH_ERROR_3039},
                 {8, ACT_DLG_AUTH_ERROR_ACCOUNT},
                 {57, ACT_DLG_AUTH_ERROR_ACCOUNT}};
    for (const Case& c : cases) {
        // The dialog's state while a log-in is on its way, set up by hand so that the answer can
        // be delivered without a server.
        FrameEnable(dialog, 0);
        FrameCreate(dialog, FRAME_STYLE_HIDDEN, ACT_DLG_AUTH_NET_WAIT, FrameDefProc, nullptr,
                    nullptr);
        FrameRegisterMessage(dialog, FRAME_MSG_EVENT_MESSAGE);
        GcLoginResult result = {};
        result.error = c.result;
        Event(14, &result, sizeof(result));
        EXPECT_FALSE(FrameGetChild(dialog, ACT_DLG_AUTH_NET_WAIT));
        const uint32_t box = FrameGetChild(dialog, c.box);
        ASSERT_TRUE(box) << c.result;
        // Takes the focus away first. Otherwise a focus left over from the round before could pass
        // for one set by closing the box.
        FrameSetFocus(0);
        FrameNotifyParent(box, UI_ERROR_NOTIFY_CLOSED, 0, 0);
        Frames(1);
        EXPECT_FALSE(FrameGetChild(dialog, c.box));
        EXPECT_TRUE(FrameIsEnabled(dialog));
        // After a wrong password or 3039 the password box is next; after an account error it must
        // not be.
        if (c.box != ACT_DLG_AUTH_ERROR_ACCOUNT)
            EXPECT_EQ(FrameGetFocus(), password) << c.result;
        else
            EXPECT_NE(FrameGetFocus(), password) << c.result << ": the account box's turn";
    }
    // Success: notification 6.
    FrameCreate(dialog, FRAME_STYLE_HIDDEN, ACT_DLG_AUTH_NET_WAIT, FrameDefProc, nullptr, nullptr);
    FrameRegisterMessage(dialog, FRAME_MSG_EVENT_MESSAGE);
    // A zeroed record has error 0, which is success.
    GcLoginResult ok = {};
    Event(14, &ok, sizeof(ok));
    // Exactly one in the whole test, so none of the refusals above reported the log-in as done.
    EXPECT_EQ(Received(ACT_DLG_AUTH_NOTIFY_DONE).size(), 1u);
}

// A request answered "log in again" (code 14) shows the re-authentication
// dialog as its error box: logging in again asks for the request again,
// cancelling closes it, and the box goes either way. The prompt's button
// opens the same box and is usable again after a cancel.
TEST_F(ActScreensTest, LogInAgainErrorHoldsTheReauthenticationDialog)
{
    const uint32_t boxCode = 6;
    for (bool loggedIn : {true, false}) {
        SCOPED_TRACE(loggedIn);
        UiErrorRecord record = {};
        // 14 is the error code here. The 14 passed to Event below is the number of the log-in's
        // event, a separate matter.
        record.code = 14;
        const uint32_t box = UiErrorShow(m_parent, boxCode, 14, record);
        ASSERT_TRUE(box);
        Frames(2);
        const uint32_t dialog = FrameGetChild(box, UI_ERROR_AUTH_DIALOG);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(FrameIsShown(dialog));
        // Success arrives as a server event while the dialog waits; a refusal is a click on its
        // own Cancel button.
        if (loggedIn) {
            FrameCreate(dialog, FRAME_STYLE_HIDDEN, ACT_DLG_AUTH_NET_WAIT, FrameDefProc, nullptr,
                        nullptr);
            FrameRegisterMessage(dialog, FRAME_MSG_EVENT_MESSAGE);
            GcLoginResult ok = {};
            Event(14, &ok, sizeof(ok));
        } else {
            Click(FrameGetChild(dialog, ACT_DLG_AUTH_BTN_CANCEL));
        }
        // Also lets the second round use the same child code.
        EXPECT_FALSE(FrameGetChild(m_parent, boxCode)) << "the box is gone";
    }
    // Counted after both rounds. Logging in again sends the "cancelled" notification, meaning that
    // the error is withdrawn and the request may be repeated; giving up sends "closed".
    EXPECT_EQ(Received(UI_ERROR_NOTIFY_CANCELLED).size(), 1u) << "try the request again";
    EXPECT_EQ(Received(UI_ERROR_NOTIFY_CLOSED).size(), 1u);

    const uint32_t prompt =
        FrameCreate(m_parent, 0, 7, UiReauthPromptProc, nullptr, u"ReauthPrompt");
    FrameSetRect(prompt, FramePoint{100, 100}, FramePoint{300, 120});
    Frames(2);
    const uint32_t button = FrameGetChild(prompt, UI_REAUTH_PROMPT_BUTTON);
    Click(button);
    const uint32_t box = FrameGetChild(prompt, UI_REAUTH_PROMPT_DIALOG);
    ASSERT_TRUE(box);
    // Disabled while its box is open, so a second click cannot open another.
    EXPECT_FALSE(FrameIsEnabled(button));
    Click(FrameGetChild(FrameGetChild(box, UI_ERROR_AUTH_DIALOG), ACT_DLG_AUTH_BTN_CANCEL));
    EXPECT_FALSE(FrameGetChild(prompt, UI_REAUTH_PROMPT_DIALOG));
    EXPECT_TRUE(FrameIsEnabled(button));
}

TEST_F(ActScreensTest, ConciseTextOfferClearsItsFlagEitherWay)
{
    for (bool concise : {true, false}) {
        PrefSetFlag(ACT_SKILL_OFFER_PREF_PENDING, 1);
        // Starts from the opposite of what the button will choose, so the setting is right
        // afterwards only if the click changed it.
        PrefSetFlag(ACT_SKILL_OFFER_PREF_CONCISE, concise ? 0 : 1);
        const uint32_t offer = UiScreenCreate(m_parent, 0, 7, UI_SCREEN_SKILL_TEXT_OFFER, nullptr);
        ASSERT_TRUE(offer);
        Frames(1);
        // Every child lies inside the dialog at the size it asks for.
        for (uint32_t code = 0; code <= ACT_SKILL_OFFER_FULL; ++code) {
            FramePoint pos{}, size{}, client{};
            FrameGetGeometry(FrameGetChild(offer, code), &pos, &size, &client, nullptr);
            EXPECT_GE(pos.y, 0.0f) << code;
            EXPECT_LE(pos.y + size.y, client.y) << code;
        }
        Click(
            FrameGetChild(offer, concise ? ACT_SKILL_OFFER_BTN_CONCISE : ACT_SKILL_OFFER_BTN_FULL));
        // Either answer settles the offer, so it is no longer pending.
        EXPECT_EQ(PrefGetFlag(ACT_SKILL_OFFER_PREF_PENDING), 0);
        EXPECT_EQ(PrefGetFlag(ACT_SKILL_OFFER_PREF_CONCISE), concise ? 1 : 0);
        EXPECT_FALSE(FrameGetChild(m_parent, 7)) << "the offer is gone";
    }
    // Over both rounds each button has sent its own notification once and never the other's.
    EXPECT_EQ(Received(ACT_SKILL_OFFER_NOTIFY_CONCISE).size(), 1u);
    EXPECT_EQ(Received(ACT_SKILL_OFFER_NOTIFY_FULL).size(), 1u);
}

// The net-wait and time-out dialogs and the key capture field on the real
// frame system, its clock stepped by the test: the net-wait dialog shows
// itself three seconds after creation, the time-out dialog counts down once
// a second (a late timer skips ahead, never below 0), and the capture field
// binds the keys pressed.
#include "game/ui/uinetwait.h"

#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/const/programmer/constkey.h"
#include "tests/engine/controls/ctltestutil.h"

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> s_netWaitBodies;

// Sits over a dialog and records the bodies it is given.
int32_t UiNetWaitTestBodyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == DLG_MSG_MSG_SET_TEXT)
        s_netWaitBodies.push_back(static_cast<const char16_t*>(msg));
    return FrameCallBaseProc(hdr, msg, out);
}

std::u16string UiNetWaitTestBody(const char16_t* message, unsigned left)
{
    return TextEncode(DLG_TIMEOUT_TEXT_ID, TEXT_PARAM_CODED_1, message, TEXT_PARAM_NUMBER_1, left,
                      TEXT_PARAM_END);
}

// Decodes key names as "key N", answered when the test delivers them.
struct UiNetWaitTestDecodeRec
{
    FrameTextResultFunc result;
    void* param;
    std::u16string text;
};
std::vector<UiNetWaitTestDecodeRec> s_netWaitDecodes;

void UiNetWaitTestDecode(const char16_t* coded, FrameTextResultFunc result, void* param)
{
    std::u16string text = coded;
    for (unsigned key = 0; key < CONST_INPUT_KEYS; ++key)
        if (text == ConstKeyGetName(key)) {
            const std::string name = "key " + std::to_string(key);
            text.assign(name.begin(), name.end());
            break;
        }
    s_netWaitDecodes.push_back({result, param, text});
}

void UiNetWaitTestCancel(FrameTextResultFunc result, void* param)
{
    std::erase_if(s_netWaitDecodes, [&](const UiNetWaitTestDecodeRec& d) {
        return d.result == result && d.param == param;
    });
}

void UiNetWaitTestDeliver()
{
    std::vector<UiNetWaitTestDecodeRec> due;
    due.swap(s_netWaitDecodes);
    for (const UiNetWaitTestDecodeRec& d : due)
        d.result(d.param, d.text.c_str());
}

class UiNetWaitTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_netWaitBodies.clear();
        m_parent = Parent();
        FrameSetTextDecoder(UiNetWaitTestDecode, UiNetWaitTestCancel);
    }
    void TearDown() override
    {
        s_netWaitDecodes.clear();
        FrameSetTextDecoder(nullptr, nullptr);
        CtlFixture::TearDown();
    }
    std::vector<uintptr_t> NoticeParams(uint32_t child, uint32_t notifyId)
    {
        std::vector<uintptr_t> params;
        for (const CtlTest::Notice& n : CtlTest::g_notices)
            if (n.childId == child && n.notifyId == notifyId)
                params.push_back(n.param);
        return params;
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(UiNetWaitTest, TheNetWaitDialogShowsItselfAfterThreeSeconds)
{
    // The screen's edit field has the keys until the dialog shows.
    const uint32_t edit = Make(m_parent, CtlEditProc, CTL_STYLE_FOCUSABLE, 10, 10, 200, 30, 9);
    Step();
    ASSERT_NE(FrameSetFocus(edit), 0);
    const uint32_t early = Make(m_parent, DlgNetCancelProc, 0, 300, 300, 300, 150, 1);
    const uint32_t wait = Make(m_parent, DlgNetCancelProc, 0, 300, 300, 300, 150, 2);
    EXPECT_FALSE(FrameIsShown(wait));
    Step(2.9f);
    EXPECT_FALSE(FrameIsShown(early));
    EXPECT_FALSE(FrameIsShown(wait));
    EXPECT_TRUE(FrameHasFocus(edit));
    // A wait that ends before three seconds never shows its dialog.
    FrameDestroy(early);
    Step(0.1f);
    EXPECT_TRUE(FrameIsShown(wait));
    EXPECT_FALSE(FrameHasFocus(edit));
    // Its cancel button tells the waiting screen, which ends the dialog.
    const uint32_t cancel = FrameGetChild(wait, DLG_MSG_CHILD_BTN_2);
    ASSERT_NE(cancel, 0u);
    CtlBtnClick(cancel);
    EXPECT_EQ(NoticeParams(wait, DLG_NET_WAIT_NOTIFY_CANCEL).size(), 1u);
    EXPECT_TRUE(FrameIsValid(wait));
}

TEST_F(UiNetWaitTest, TheTimeOutDialogCountsDownAndAnswersAtZero)
{
    const char16_t* question = TextEncodeId(77);
    const std::u16string stored = question;
    const uint32_t dialog =
        Make(m_parent, DlgTimeoutProc, 0, 300, 300, 300, 150, 3, const_cast<char16_t*>(question));
    FrameSubclass(dialog, UiNetWaitTestBodyProc, 0);
    DlgTimeoutStart(dialog, 15);
    Step();
    Step(1);
    // The timer fires late: 2.6 seconds count as three.
    Step(2.6f);
    EXPECT_EQ(s_netWaitBodies,
              (std::vector<std::u16string>{UiNetWaitTestBody(stored.c_str(), 15),
                                           UiNetWaitTestBody(stored.c_str(), 14),
                                           UiNetWaitTestBody(stored.c_str(), 11)}));
    EXPECT_TRUE(NoticeParams(dialog, DLG_TIMEOUT_NOTIFY_EXPIRED).empty());
    // Far too late: it stops at 0, answers as its undo button and goes.
    Step(30);
    EXPECT_EQ(s_netWaitBodies.back(), UiNetWaitTestBody(stored.c_str(), 0));
    EXPECT_EQ(NoticeParams(dialog, DLG_TIMEOUT_NOTIFY_EXPIRED).size(), 1u);
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(UiNetWaitTest, TheCaptureFieldBindsTheKeysPressed)
{
    const uint32_t field = Make(m_parent, DlgKeyCaptureProc, 0, 100, 100, 200, 30, 4);
    ASSERT_NE(FrameSetFocus(field), 0);
    auto text = [field] {
        char16_t buffer[64] = {};
        CtlEditGetText(field, 64, buffer);
        return std::u16string(buffer);
    };
    // Key 18 in an empty field binds key 18.
    Key(18);
    UiNetWaitTestDeliver();
    EXPECT_EQ(text(), u"key 18");
    // In a field that shows a key it clears it.
    Key(18);
    EXPECT_EQ(text(), u"");
    // The unbound key is swallowed; any other key shows its name.
    Key(CONST_KEY_UNBOUND);
    Key(50);
    UiNetWaitTestDeliver();
    EXPECT_EQ(text(), u"key 50");
    EXPECT_EQ(NoticeParams(field, DLG_KEY_CAPTURE_NOTIFY_KEY),
              (std::vector<uintptr_t>{18, uintptr_t(-1), 50}));
}

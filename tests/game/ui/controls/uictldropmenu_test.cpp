// Drop menus: opening, filling, choosing, the guard against reopening and
// the default entry's look.
#include "game/ui/controls/uictldropmenu.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "game/ui/controls/uictllink.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

// The owner: records the menu's notifications and fills the list when it
// opens.
std::vector<CtlTest::Notice> s_dropMenuNotices;

const UiCtlDropMenuEntry DROPMENU_ALPHA{11, {nullptr, nullptr, nullptr, u"Alpha"}};
const UiCtlDropMenuEntry DROPMENU_BETA{12, {nullptr, nullptr, nullptr, u"Beta"}};
const UiCtlDropMenuEntry DROPMENU_GAMMA{13, {nullptr, nullptr, nullptr, u"Gamma"}};

int32_t DropMenuOwnerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            s_dropMenuNotices.push_back(CtlTest::Notice{rec->childId, rec->notifyId, rec->param});
            if (rec->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
                UiCtlDropMenuAdd(rec->childId, DROPMENU_ALPHA, true);
                UiCtlDropMenuAdd(rec->childId, DROPMENU_BETA, false);
                UiCtlDropMenuAddItem(rec->childId, nullptr);
                UiCtlDropMenuAdd(rec->childId, DROPMENU_GAMMA, true);
            }
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

class UiCtlDropMenuTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_dropMenuNotices.clear();
        const uint32_t owner = Make(0, DropMenuOwnerProc, 0, 0, 0, 1024, 768);
        static UiCtlDropMenuCreate create{CtlBtnProc, const_cast<char16_t*>(u"Sort")};
        m_menu = Make(owner, UiCtlDropMenuProc, 0, 100, 300, 120, 24, 5, &create);
        Step();
    }
    std::string Notices()
    {
        std::string s;
        for (const CtlTest::Notice& n : s_dropMenuNotices)
            if (n.notifyId >= FRAME_NOTIFY_EX)
                s += (s.empty() ? "" : " ") + std::to_string(n.notifyId) +
                     (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN ? ":" + std::to_string(n.param)
                                                                   : "");
        return s;
    }
    // A frame of the program: the per-frame update, then the rest.
    void NextFrame()
    {
        FrameUpdateRec update{1.0f / 60, 1.0f / 60, nullptr};
        FrMsgBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
        Step();
    }
    uint32_t List() { return FrameGetChild(m_menu, UI_CTL_DROP_MENU_CHILD_LIST); }
    // The list's items in order.
    std::vector<uint32_t> Items()
    {
        std::vector<uint32_t> items;
        for (uint32_t item = FrameGetRelative(List(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_NEXT_SIBLING, item))
            items.push_back(item);
        return items;
    }
    void ClickButton() { Click(160, 312); }
    void ClickFrame(uint32_t frameId)
    {
        const FrameRect r = Rect(frameId);
        Click((r.left + r.right) / 2, (r.bottom + r.top) / 2);
    }
    static uint32_t TextColor(uint32_t entry)
    {
        return FrameAsk<uint32_t>(FrameGetChild(entry, 1), CTLTEXT_MSG_GET_COLOR);
    }
    uint32_t m_menu = 0;
};

} // namespace

TEST_F(UiCtlDropMenuTest, OpensFillsAndReportsTheChoice)
{
    EXPECT_EQ(List(), 0u);
    const uint32_t button = UiCtlDropMenuGetButton(m_menu);
    EXPECT_EQ(button, FrameGetChild(m_menu, UI_CTL_DROP_MENU_CHILD_BUTTON));
    ClickButton();
    ASSERT_NE(List(), 0u);
    EXPECT_EQ(Notices(), "6");
    Step();
    std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(FrameHasClass(items[2], UiCtlDividerProc));
    EXPECT_EQ(FrameGetUserData(items[0]), 11u);

    // The default entry: normal, disabled (grey and never highlighted), hot.
    EXPECT_EQ(TextColor(items[0]), 0xFFF0F0F0u);
    EXPECT_EQ(TextColor(items[1]), 0xFFA0A0A0u);
    const FrameRect beta = Rect(items[1]);
    Move((beta.left + beta.right) / 2, (beta.bottom + beta.top) / 2, 0);
    Step();
    EXPECT_EQ(TextColor(items[1]), 0xFFA0A0A0u);
    const FrameRect gamma = Rect(items[3]);
    Move((gamma.left + gamma.right) / 2, (gamma.bottom + gamma.top) / 2, 0);
    Step();
    EXPECT_EQ(TextColor(items[3]), 0xFFFFEAB8u);
    EXPECT_FALSE(Layer(items[3], 0).empty()) << "the highlight";
    const FrameRect border = FrameGetMargins(items[3]);
    EXPECT_EQ(border.bottom, 2.0f);
    EXPECT_EQ(border.left, 0.0f);

    // A click on the disabled entry chooses nothing; one on Gamma reports 13.
    ClickFrame(items[1]);
    EXPECT_NE(List(), 0u);
    ClickFrame(items[3]);
    EXPECT_EQ(List(), 0u);
    EXPECT_EQ(Notices(), "6 7:13");
    EXPECT_FALSE(CtlBtnGetChecked(button)) << "the button is let up";

    // Refilling: nothing while closed; an open list is cleared and refilled.
    UiCtlDropMenuRefill(m_menu);
    EXPECT_EQ(Notices(), "6 7:13");
    ClickButton();
    Step();
    UiCtlDropMenuRefill(m_menu);
    Step();
    EXPECT_EQ(Notices(), "6 7:13 6 6");
    EXPECT_EQ(Items().size(), 4u);

    // Disabling the menu closes its list and disables the button.
    FrameEnable(m_menu, 0);
    EXPECT_EQ(List(), 0u);
    EXPECT_FALSE(FrameIsEnabled(button));
}

TEST_F(UiCtlDropMenuTest, TheClickThatClosedTheListDoesNotReopenIt)
{
    // Pressing the button again closes the list, and does not open it again.
    ClickButton();
    ASSERT_NE(List(), 0u);
    ClickButton();
    EXPECT_EQ(List(), 0u);
    NextFrame();
    EXPECT_EQ(List(), 0u);

    // The list closing itself (it lost the focus to the press on the
    // button): that press finds the guard set and leaves the list closed.
    ClickButton();
    ASSERT_NE(List(), 0u);
    FrameDestroy(List());
    const uint32_t button = UiCtlDropMenuGetButton(m_menu);
    EXPECT_EQ(FrameGetUserData(button), 1u);
    EXPECT_FALSE(CtlBtnGetChecked(button));
    ClickButton();
    EXPECT_EQ(List(), 0u);
    EXPECT_FALSE(CtlBtnGetChecked(button));
    // From the next frame on the button opens it again.
    NextFrame();
    EXPECT_EQ(FrameGetUserData(button), 0u);
    ClickButton();
    EXPECT_NE(List(), 0u);
    EXPECT_EQ(Notices(), "6 6 6") << "opened three times";
}

// The account-name page: the names offered and their order, the choose
// button against the current name, the exact retype that enables confirm,
// and the request with its answers.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/ui/game/vendor/vnacctname.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/ui/game/vendor/vnservicetest.h"

// The order by name (a name that begins another first), the own name added
// when the list lacks it, entries the log-in client does not offer left out.
TEST(VnAcctNameEntriesTest, SortedWithTheOwnName)
{
    const auto entries =
        VnAcctNameEntries({u"Zed", u"", u"Ann", u"Annabel", u"ann"}, u"Bob", u"Ann");
    std::vector<std::u16string> names;
    std::vector<uint32_t> codes;
    for (const auto& e : entries) {
        names.push_back(e.name);
        codes.push_back(e.code);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Ann", u"Annabel", u"Bob", u"Zed", u"ann"}));
    EXPECT_EQ(codes, (std::vector<uint32_t>{2, 3, 5, 0, 4}));
    EXPECT_TRUE(entries[0].current);
    EXPECT_FALSE(entries[1].current);
    // The own name in the list is not added twice.
    EXPECT_EQ(VnAcctNameEntries({u"Bob"}, u"Bob", u"").size(), 1u);
}

class VnAcctNameTest : public VnServiceTest
{
  protected:
    uint32_t OpenPage()
    {
        VendorServiceOffer offer = {};
        offer.service = CHAR_TRANSACTION_ACCOUNT_NAME;
        return Open(offer);
    }
    static uint32_t Flags(uint32_t page)
    {
        return FrameAsk<uint32_t>(page, VN_ACCT_NAME_MSG_GET_FLAGS, 99);
    }
    static void Type(uint32_t page, const char16_t* text)
    {
        const uint32_t edit =
            FrameGetChild(FrameGetChild(page, VN_ACCT_NAME_CONFIRM), VN_ACCT_CONFIRM_EDIT);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    static bool ConfirmEnabled(uint32_t page)
    {
        return Enabled(FrameGetChild(page, VN_ACCT_NAME_CONFIRM), VN_ACCT_CONFIRM_BTN_OK);
    }
};

TEST_F(VnAcctNameTest, RetypedExactlyThenSent)
{
    // The played character "Alice (Test)" without a loaded character list.
    CharCliPlay("send 0x58 7 21 0x00300000 2 0 0 \"Alice (Test)\"\nsend 0x5a 7\n");
    const uint32_t page = OpenPage();
    ASSERT_TRUE(page);
    const uint32_t list = CtlViewGetPage(FrameGetChild(page, VN_ACCT_NAME_LIST));
    uint32_t code = 99;
    ASSERT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(Enabled(page, VN_ACCT_NAME_BTN_CHOOSE));

    Click(page, VN_ACCT_NAME_BTN_CHOOSE);
    EXPECT_EQ(Flags(page), VN_ACCT_FLAG_CONFIRMING);
    EXPECT_FALSE(Enabled(page, VN_ACCT_NAME_BTN_CHOOSE));
    EXPECT_FALSE(ConfirmEnabled(page));
    Type(page, u"alice"); // the case differs
    EXPECT_FALSE(ConfirmEnabled(page));
    Type(page, u"Alicf");
    EXPECT_FALSE(ConfirmEnabled(page));
    Type(page, u"Alice");
    EXPECT_TRUE(ConfirmEnabled(page));
    // Cancel closes the dialog and sends nothing.
    Click(FrameGetChild(page, VN_ACCT_NAME_CONFIRM), VN_ACCT_CONFIRM_BTN_CANCEL);
    EXPECT_FALSE(FrameGetChild(page, VN_ACCT_NAME_CONFIRM));
    EXPECT_EQ(Flags(page), 0u);
    EXPECT_TRUE(Sent().empty());

    Click(page, VN_ACCT_NAME_BTN_CHOOSE);
    Type(page, u"Alice");
    Click(FrameGetChild(page, VN_ACCT_NAME_CONFIRM), VN_ACCT_CONFIRM_BTN_OK);
    EXPECT_EQ(Flags(page), VN_ACCT_FLAG_ISSUED);
    // The name as retyped.
    EXPECT_EQ(Sent(), (Records{Rec(0x4c, CHAR_TRANSACTION_ACCOUNT_NAME, u"Alice")}));
    EXPECT_FALSE(Enabled(page, VN_ACCT_NAME_BTN_CHOOSE));
    // Error 2 has its own text for this page; the player may choose again.
    Answer(CHAR_TRANSACTION_ACCOUNT_NAME, 2);
    EXPECT_EQ(Flags(page), 0u);
    EXPECT_TRUE(FrameGetChild(page, VN_ACCT_NAME_ERROR));
    EXPECT_TRUE(Enabled(page, VN_ACCT_NAME_BTN_CHOOSE));

    Click(page, VN_ACCT_NAME_BTN_CHOOSE);
    Type(page, u"Alice");
    Click(FrameGetChild(page, VN_ACCT_NAME_CONFIRM), VN_ACCT_CONFIRM_BTN_OK);
    Answer(CHAR_TRANSACTION_ACCOUNT_NAME);
    Step();
    EXPECT_FALSE(Window());
}

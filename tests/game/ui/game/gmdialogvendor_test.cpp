// The vendor window of the game view when its window cannot be created.
#include "game/ui/uigamescreen.h"
#include "tests/game/ui/game/gmmsgtest.h"

namespace {

// A vendor window that refuses every record it is opened with: it closes
// itself as soon as it is created.
int32_t GmDialogRefusingVendorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATED)
        FrameDestroy(hdr->frameId);
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

class GmDialogVendorTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        Create();
        UiScreenRegister(u"VendorProc", GmDialogRefusingVendorProc);
    }

    void TearDown() override
    {
        UiScreenRegister(u"VendorProc", nullptr);
        GmMsgTest::TearDown();
    }
};

TEST_F(GmDialogVendorTest, AVendorWindowThatFailsToOpenLeavesNothingBehind)
{
    GmViewVendorRec param{1, AGENT, 0, 1};
    EXPECT_EQ(DialogShow(m_view, GM_DLG_VENDOR, 1, &param), 0u);
    for (const uint32_t kind : {1u, 8u}) {
        GmViewOpenVendor(m_view, GmViewVendorRec{kind, AGENT, 0, 1});
        Step();
        EXPECT_FALSE(Dialog(GM_DLG_VENDOR)) << kind;
    }
    EXPECT_GE(Logged("could not be created"), 1u);
}

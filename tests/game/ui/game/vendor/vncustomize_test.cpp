// The customize page: the inventory filter, the customised mark, the fee
// against the carried gold, and Customize disabled until the answer.
#include "game/ui/game/vendor/vncustomize.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnplayerinventory.h"
#include "tests/game/ui/game/vendor/vnservicetest.h"

class VnCustomizeTest : public VnServiceTest
{
  protected:
    static constexpr uint32_t CUSTOMIZABLE = 0x2000000;
    uint32_t OpenCustomizer(uint32_t fee)
    {
        VendorServiceOffer offer = {};
        offer.service = CHAR_TRANSACTION_CUSTOMIZE;
        offer.value = fee;
        return Open(offer);
    }
    static void Choose(uint32_t page, uint32_t item)
    {
        FrameNotifyParent(FrameGetChild(page, VN_CUSTOMIZE_INVENTORY), VN_INV_NOTIFY_SELECTION,
                          uintptr_t(&item), 0);
    }
};

TEST_F(VnCustomizeTest, FilterFeeAndAnswer)
{
    PrefSetFlag(61, 1);
    Put({800, 0, 1, CUSTOMIZABLE});
    Put({801, 0, 2, CUSTOMIZABLE}); // a stack of two
    Put({802, 0, 1, 0});            // not customisable
    Put({803, 0, 1, CUSTOMIZABLE});
    ItemCliSetCustomName(803, u"Mine");
    EXPECT_TRUE(VnCustomizeFilter(801, 0));
    EXPECT_TRUE(VnCustomizeFilter(802, 0));
    EXPECT_FALSE(VnCustomizeFilter(800, 0));
    EXPECT_FALSE(VnCustomizeFilter(803, 0));

    SetGold(499);
    const uint32_t page = OpenCustomizer(500);
    ASSERT_TRUE(page);
    const uint32_t panel = FrameGetChild(page, VN_CUSTOMIZE_INVENTORY);
    for (uint32_t item : {800u, 801u, 802u, 803u}) {
        const uint32_t shown = FrameAsk<uint32_t>(panel, VN_INV_MSG_IS_SHOWN, 0,
                                                  reinterpret_cast<void*>(uintptr_t(item)));
        EXPECT_EQ(shown != 0, item == 800 || item == 803) << item;
    }
    const uint32_t customized = VnPlayerInventoryGetEntry(panel, 803);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(customized, VN_CUSTOMIZE_ITEM_TXT_CUSTOMIZED)));
    EXPECT_FALSE(FrameIsShown(
        FrameGetChild(VnPlayerInventoryGetEntry(panel, 800), VN_CUSTOMIZE_ITEM_TXT_CUSTOMIZED)));

    // Gold one below the fee, then enough.
    Choose(page, 800);
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_BTN_CUSTOMIZE));
    SetGold(500);
    EXPECT_TRUE(Enabled(page, VN_CUSTOMIZE_BTN_CUSTOMIZE));
    Click(page, VN_CUSTOMIZE_BTN_CUSTOMIZE);
    Click(page, VN_CUSTOMIZE_BTN_CUSTOMIZE);
    // The fee given with the chosen item, nothing received.
    EXPECT_EQ(Sent(), (Records{Rec(0x48, CHAR_TRANSACTION_CUSTOMIZE, 500, List{800}, 0, List{})}));
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_BTN_CUSTOMIZE));
    SetGold(600); // a gold change does not enable it while the request is out
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_BTN_CUSTOMIZE));
    Answer(CHAR_TRANSACTION_CUSTOMIZE, 6);
    EXPECT_TRUE(FrameGetChild(page, VN_CUSTOMIZE_ERROR));
    EXPECT_TRUE(Enabled(page, VN_CUSTOMIZE_BTN_CUSTOMIZE));

    // An item customised already can be chosen; the server decides.
    Choose(page, 803);
    EXPECT_TRUE(Enabled(page, VN_CUSTOMIZE_BTN_CUSTOMIZE));
    Choose(page, 0);
    EXPECT_FALSE(Enabled(page, VN_CUSTOMIZE_BTN_CUSTOMIZE));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_CUSTOMIZE_DETAIL)));
}

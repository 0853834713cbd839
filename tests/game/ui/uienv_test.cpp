// The UI services' providers the program installs: the item windows get
// their icons from the items' interface textures, and an item whose file id
// names nothing gets the plain stand-in, never a stop.
#include "game/ui/uienv.h"

#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/ui/uiicon.h"
#include "tests/game/ui/uitest.h"

class UiEnvTest : public UiTest
{
  protected:
    void TearDown() override
    {
        UiIconDestroy();
        UiDisconnectServices();
        ItemCliGetContext()->items.clear();
        UiTest::TearDown();
    }
};

TEST_F(UiEnvTest, ItemIconsComeFromTheItemsInterfaceTextures)
{
    ItemCliItem item;
    item.data.fileId = 0; // the server named no file
    ItemCliGetContext()->items[5] = item;
    EXPECT_EQ(UiIconGetItemTexture(5), nullptr); // before the services: no icons

    UiConnectServices(false);
    HGrTexture icon = UiIconGetItemTexture(5);
    EXPECT_NE(icon, nullptr);
    HandleClose(icon);
    EXPECT_EQ(UiIconGetPvpItemTexture(ITEM_PVP_ITEM_COUNT + 1, 0), nullptr);
}

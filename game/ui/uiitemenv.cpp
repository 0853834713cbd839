// The item image's client queries over the game's own modules, and the
// tooltip of an item shown with another count.
#include "game/ui/uiitemenv.h"

#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/composite/composite.h"
#include "game/item/itemcli.h"
#include "game/item/itemclinames.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/tips/gmtipitem.h"
#include "game/ui/uitext.h"

namespace {

bool UiitemenvData(uint32_t itemId, uint32_t* fileId, uint32_t* flags)
{
    const ItemCliData* data = ItemCliGetData(itemId);
    if (!data)
        return false;
    *fileId = data->fileId;
    *flags = data->flags;
    return true;
}

bool UiitemenvPref(unsigned pref)
{
    return PrefGetFlag(pref) != 0;
}

// The item tooltip's own record, handed to its procedure as the base's
// create parameter while the count tip is made (one tip at a time).
GmTipItemInfo s_uiitemenvBaseInfo;

// The texts of the count: the item tooltip fills them for the item's own
// quantity first.
void UiitemenvFillCount(uint32_t frameId, const UiCtlItemImageTipCount& rec)
{
    const char16_t* title = nullptr;
    const char16_t* text = nullptr;
    ItemCliGetDescription(rec.itemId, rec.nameFlags, rec.count, 0, &title, &text);
    if (const uint32_t child = FrameGetChild(frameId, GM_TIP_ITEM_TITLE))
        CtlTextMlSetCoded(child, title && *title ? title : TextEncodeId(0));
    if (const uint32_t child = FrameGetChild(frameId, GM_TIP_ITEM_TEXT))
        CtlTextMlSetCoded(child, text && *text ? text : TextEncodeId(UI_TEXT_EMPTY));
}

} // namespace

int32_t UiItemTipCountProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            const auto* count = static_cast<const UiCtlItemImageTipCount*>(rec->createParam);
            ASSERT_MSG(count, "createParam");
            s_uiitemenvBaseInfo = GmTipItemInfo{count->itemId, count->nameFlags};
            *rec->baseCreateParam = &s_uiitemenvBaseInfo;
            return FrameAnswerBase(msg, GmTipItemInfoProc);
        }
        case FRAME_MSG_CREATE: {
            const auto* count =
                FrameCreateParam<UiCtlItemImageTipCount>(msg);
            ASSERT_MSG(count, "createParam");
            UiitemenvFillCount(hdr->frameId, *count);
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

void UiItemImageInstallClientEnv()
{
    UiCtlItemImageEnv env = {};
    env.itemData = UiitemenvData;
    env.itemQuantity = ItemCliGetQuantity;
    env.compositeItemGeometry = CompositeGetItemGeometry;
    env.prefFlag = UiitemenvPref;
    env.tipItem = GmTipItemInfoProc;
    env.tipItemCount = UiItemTipCountProc;
    env.tipPvpItem = GmTipItemInfoPvpProc;
    env.tipUnlock = GmTipItemInfoUnlockProc;
    UiCtlItemImageSetEnv(&env);
}

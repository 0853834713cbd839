// The placeholder character of the doll tools.
#include "tools/dollshot/dolldress.h"

#include "game/composite/compositedata.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "tools/content/contentcomposite.h"
#include "tools/modeltool/modelpregame.h"

#include <string>

// Builds a finished doll in one pass: the item composites are written and parsed first, then the
// frame is created and placed, and the rest of its setup goes to it as messages. The parsed
// composite data is not tied to the doll's frame; dollshot clears it itself with
// CompositeDataClear after its run.
uint32_t DollshotCreateDressed(uint32_t parent, FramePoint pos, FramePoint size)
{
    // Item composites 7 and 8 are the two placeholder item models.
    const std::string composites = ContentCompositeWrite(
        ContentCompositeItems({{7, MW_PREGAME_ITEM_FILES[0]}, {8, MW_PREGAME_ITEM_FILES[1]}}));
    CompositeDataParse(composites.data(), composites.size());
    const uint32_t doll = FrameCreate(parent, DOLL_STYLE_BACKGROUND | DOLL_STYLE_CLEAR, 1,
                                      GmDollProc, nullptr, u"Doll");
    FrameSetRect(doll, pos, size);
    uint32_t appearance = 0;
    FrameSendMessage(doll, GM_DOLL_MSG_APPEARANCE, &appearance, nullptr);
    // These ids must match the ones given to ContentCompositeItems above.
    for (uint32_t part : {7u, 8u}) {
        GmDollPart rec = {part, 0};
        FrameSendMessage(doll, GM_DOLL_MSG_COMPOSITE_ITEM, &rec, nullptr);
    }
    GmDollRotate rotate = {1, 0, GM_DOLL_VIEW_NONE};
    FrameSendMessage(doll, GM_DOLL_MSG_ROTATE, &rotate, nullptr);
    GmDollColor color = {60, 70, 110, 255};
    FrameSendMessage(doll, GM_DOLL_MSG_BACK_COLOR, &color, &color);
    return doll;
}

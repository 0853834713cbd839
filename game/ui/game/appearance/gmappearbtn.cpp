// The appearance windows' text buttons and their row.
#include "game/ui/game/appearance/gmappearbtn.h"

#include "engine/controls/ctlbutton.h"
#include "engine/text/text.h"

// Creates the text buttons and places a group of them by equal division of the width; the buttons
// must exist first, since the row looks them up by child code.
uint32_t GmAppearButton(uint32_t parent, uint32_t code, uint32_t textId, const char16_t* name,
                        uint32_t styles)
{
    const uint32_t button = FrameCreate(parent, styles, code, UiCtlBtnProc, nullptr, name);
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED, const_cast<char16_t*>(TextEncodeId(textId)),
                     nullptr);
    return button;
}

void GmAppearButtonRow(uint32_t parent, const uint32_t* codes, unsigned count, float width,
                       float height)
{
    // With width 300 and three codes the share is 100, giving left edges 0, 100 and 200. A count
    // of 0 places nothing.
    const float share = width / float(count);
    for (unsigned i = 0; i < count; ++i)
        FrameSetRect(FrameGetChild(parent, codes[i]), FramePoint{float(i) * share, 0},
                     FramePoint{share, height});
}

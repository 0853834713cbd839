// Character creation's forms.
#include "tools/content/contentcreateforms.h"

std::u16string ContentCreateFormsText()
{
    // The colour page stands at the left of the body page (340 x 580): the
    // five pickers one under the other, each under its label. A picker
    // shows the slot's starting item on the left and the eight colours in
    // two rows beside it; the head's has the check box that shows the head
    // piece on the figure under its colours (without colours when the
    // profession wears no helm). The icon and the swatches go by the names
    // of their controls.
    return u"\r\n"
           u"[CharCreate-ItemColorGroup]\r\n"
           u"DefSize = 340, 580\r\n"
           u"HeadLabel = 8, 0, 200, 20, TL\r\n"
           u"Head = 0, 22, 330, 84, TL\r\n"
           u"TorsoLabel = 8, 116, 200, 20, TL\r\n"
           u"Torso = 0, 138, 330, 64, TL\r\n"
           u"LegsLabel = 8, 212, 200, 20, TL\r\n"
           u"Legs = 0, 234, 330, 64, TL\r\n"
           u"HandsLabel = 8, 308, 200, 20, TL\r\n"
           u"Hands = 0, 330, 330, 64, TL\r\n"
           u"FeetLabel = 8, 404, 200, 20, TL\r\n"
           u"Feet = 0, 426, 330, 64, TL\r\n"
           u"\r\n"
           u"[CharCreate-ItemColorGroupNoHelmColor]\r\n"
           u"DefSize = 340, 580\r\n"
           u"HeadLabel = 8, 0, 200, 20, TL\r\n"
           u"Head = 0, 22, 330, 64, TL\r\n"
           u"TorsoLabel = 8, 96, 200, 20, TL\r\n"
           u"Torso = 0, 118, 330, 64, TL\r\n"
           u"LegsLabel = 8, 192, 200, 20, TL\r\n"
           u"Legs = 0, 214, 330, 64, TL\r\n"
           u"HandsLabel = 8, 288, 200, 20, TL\r\n"
           u"Hands = 0, 310, 330, 64, TL\r\n"
           u"FeetLabel = 8, 384, 200, 20, TL\r\n"
           u"Feet = 0, 406, 330, 64, TL\r\n"
           u"\r\n"
           u"[CharCreate-ItemColorPick]\r\n"
           u"DefSize = 330, 64\r\n"
           u"UiCtlItemImage = 4, 4, 56, 56, TL\r\n"
           u"UiCtlColorPick = 72, 4, 112, 56, TL\r\n"
           u"\r\n"
           u"[CharCreate-ItemColorPickHead]\r\n"
           u"DefSize = 330, 84\r\n"
           u"UiCtlItemImage = 4, 4, 56, 56, TL\r\n"
           u"UiCtlColorPick = 72, 4, 112, 56, TL\r\n"
           u"ShowHead = 72, 66, 200, 16, TL\r\n"
           u"\r\n"
           u"[CharCreate-ItemColorNoHelmColor]\r\n"
           u"DefSize = 330, 64\r\n"
           u"UiCtlItemImage = 4, 4, 56, 56, TL\r\n"
           u"ShowHead = 72, 24, 200, 16, TL\r\n";
}

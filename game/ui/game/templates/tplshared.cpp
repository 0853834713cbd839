// The pieces the template windows share.
#include "game/ui/game/templates/tplshared.h"

#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictledit.h"
#include "game/ui/uitext.h"

// Thin wrappers that create a button, edit box or label frame with its text, limit or colour
// already set, and helpers that turn plain text into coded text and read an edit box back.
uint32_t TemplatesButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name)
{
    return FrameCreate(parent, 0, code, UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(text)),
                       name);
}

uint32_t TemplatesEdit(uint32_t parent, uint32_t code, unsigned maxChars, const char16_t* name)
{
    const uint32_t edit = FrameCreate(parent, 0, code, UiCtlEditProc, nullptr, name);
    CtlEditSetMaxChars(edit, maxChars);
    return edit;
}

uint32_t TemplatesLabel(uint32_t parent, uint32_t code, const char16_t* coded, uint32_t color,
                        const char16_t* name)
{
    const uint32_t label = FrameCreate(parent, 0, code, CtlTextProc, nullptr, name);
    CtlTextSetCoded(label, coded);
    // Colour 0 leaves the label in its default colour, so 0 itself can't be asked for as a colour.
    if (color)
        CtlTextSetColor(label, color);
    return label;
}

const char16_t* TemplatesLiteral(const char16_t* text)
{
    return TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, text, TEXT_PARAM_END);
}

std::u16string TemplatesEditText(uint32_t edit, unsigned maxChars)
{
    // The extra character leaves room for the closing zero; the resize then cuts at the first
    // zero, so "abc" with maxChars 20 shrinks from 21 characters to 3.
    std::u16string text(maxChars + 1, u'\0');
    CtlEditGetText(edit, maxChars, text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

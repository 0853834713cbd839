// Tag stack and text style of the mark-up text control. The stack and the
// current style are module-wide and unlocked: mark-up passes run one at a time.
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctltextml.h"

namespace CtlTextMl {

// Keeps the open mark-up tags in a stack and turns them into the style of a text run. Opening a
// tag pushes it with its parameters and closing one removes it; MarkupStyleForRun then copies a
// base style into the shared style and applies the open tags to it, oldest first. A later tag
// therefore overrides an earlier one that sets the same field. Link runs can also be gathered into
// a caller's list, which holds its own copies of the text.
static TArray<TagEntry> s_tagStack;
static MarkupStyle s_style;

void MarkupTagsClear()
{
    s_tagStack.Truncate(0);
}

void MarkupTagOpen(uint32_t tag, const TagParams& params)
{
    ASSERT(tag >= TAG_A && tag <= TAG_S);
    TagEntry* entry = s_tagStack.New();
    entry->tag = tag;
    entry->params = params;
}

// Searches from the newest entry down and removes the first match, wherever it lies, so crossed
// tags work: after opening B then U, closing B leaves U open. Returns false and changes nothing
// when no such tag is open.
bool MarkupTagClose(uint32_t tag)
{
    for (unsigned i = s_tagStack.Count(); i-- > 0;) {
        if (s_tagStack[i].tag == tag) {
            s_tagStack.RemoveAt(i);
            return true;
        }
    }
    return false;
}

unsigned MarkupTagCount()
{
    return s_tagStack.Count();
}

// Each of red, green and blue raised by 30, or 255 above 225; alpha kept.
static uint32_t MarkupHoverColor(uint32_t color)
{
    uint32_t result = color & 0xFF000000u;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const uint32_t channel = (color >> shift) & 0xFF;
        // 225 is the highest channel that can take 30 without carrying into its neighbour. For
        // example 0xFF10E0FF gives 0xFF2EFEFF.
        result |= (channel > 225 ? 255 : channel + 30) << shift;
    }
    return result;
}

// Builds on whatever the shared style holds. The indent depth is incremented, so a second pass
// without a fresh base would count the open indents twice.
void MarkupApplyTags()
{
    MarkupStyle& style = s_style;
    for (unsigned i = 0; i < s_tagStack.Count(); ++i) {
        const TagEntry& entry = s_tagStack[i];
        const TagParams& params = entry.params;
        const uint32_t given = params.specifiedParams;
        switch (entry.tag) {
            case TAG_A:
                style.linkFlag = 1;
                style.linkValue = (given & TAG_PARAM_VALUE) ? int32_t(params.value) : -1;
                if (given & TAG_PARAM_COLOR) {
                    style.linkColor = params.color;
                    style.linkHoverColor = MarkupHoverColor(params.color);
                }
                // Must follow the colour branch, so that an explicit hover colour replaces the
                // derived one.
                if (given & TAG_PARAM_HOVER_COLOR)
                    style.linkHoverColor = params.hoverColor;
                if (given & TAG_PARAM_TEXT)
                    StrCopy(style.linkText, params.text, TAG_TEXT_CHARS);
                else
                    style.linkText[0] = 0;
                break;
            case TAG_B:
                style.textFlags |= STYLE_FLAG_BOLD;
                break;
            case TAG_C:
                style.color = (given & TAG_PARAM_VALUE) ? int32_t(params.value) : -1;
                break;
            case TAG_FONT:
                style.font = (given & TAG_PARAM_VALUE) ? int32_t(params.value) : -1;
                break;
            case TAG_INDENT:
            case TAG_LI:
                ++style.indentDepth;
                break;
            case TAG_U:
                style.textFlags |= STYLE_FLAG_UNDERLINE;
                break;
            case TAG_S:
                style.textFlags |= STYLE_FLAG_STRIKE;
                break;
            default:
                break; // unpaired tags have no effect on the style
        }
    }
}

// The result points at the shared style, so the next call overwrites it; copy it to keep it
// longer.
const MarkupStyle* MarkupStyleForRun(const MarkupStyle& base)
{
    s_style = base;
    MarkupApplyTags();
    return &s_style;
}

MarkupStyle* MarkupGetStyle()
{
    return &s_style;
}

void MarkupCollectLink(TArray<ArrayPair>* links, const MarkupStyle& style, const char16_t* text,
                       unsigned chars)
{
    ASSERT(links);
    if (!style.linkFlag)
        return;
    ASSERT(text || !chars);
    const unsigned count = links->Count() + 1;
    unsigned capacity = links->Capacity();
    if (count > capacity) {
        unsigned growStep = links->GrowStep();
        capacity = ArrayCalcAlloc(count, capacity, &growStep);
        links->SetGrowStep(growStep);
    }
    ArrayResizePairs(links, capacity, count);
    ArrayPair& pair = (*links)[count - 1];
    // A link without a value carries -1, which is stored here as 0xFFFFFFFF.
    pair.value = uint32_t(style.linkValue);
    // Two bytes per character plus the terminator: 5 characters take 12 bytes.
    char16_t* copy = static_cast<char16_t*>(MEM_ALLOC((size_t(chars) + 1) * 2));
    if (chars)
        MemCopy(copy, text, size_t(chars) * 2);
    copy[chars] = 0;
    MEM_FREE(pair.block);
    pair.block = copy;
}

void MarkupLinksClear(TArray<ArrayPair>* links)
{
    ASSERT(links);
    for (unsigned i = links->Count(); i-- > 0;)
        MEM_FREE((*links)[i].block);
    links->Truncate(0);
}

} // namespace CtlTextMl

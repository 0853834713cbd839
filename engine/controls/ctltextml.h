// The mark-up text control's tag stack and text style: the tags open at the
// current point of the text decide the style of the next run.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

#include <cstdint>

namespace CtlTextMl {

// Tag codes. The paired tags (5 to 12) also have a closing form "</...".
enum ETag : uint32_t
{
    TAG_BR = 0,     // "<br"
    TAG_BRX = 1,    // "<brx"
    TAG_IMG = 2,    // "<img"
    TAG_P = 3,      // "<p"
    TAG_QUOTE = 4,  // "<quote"
    TAG_A = 5,      // "<a"
    TAG_B = 6,      // "<b"
    TAG_C = 7,      // "<c"
    TAG_FONT = 8,   // "<font"
    TAG_INDENT = 9, // "<indent"
    TAG_LI = 10,    // "<li"
    TAG_U = 11,     // "<u"
    TAG_S = 12,     // "<s"
    TAG_UNKNOWN = 13,
};
// In the parser's table a paired opening carries the code plus this flag, a
// closing form the code plus TAG_FLAG_CLOSE.
const uint32_t TAG_FLAG_OPEN = 0x40000000;
const uint32_t TAG_FLAG_CLOSE = 0xC0000000;

// Parameters of a tag; bit n of specifiedParams is set when parameter n was
// given: 0 "halign=", 1 "artSize=", 2 "consumeV=", 3 "fileId=", 4 "color=",
// 5 "size=", 6 "hoverColor=", 7 "textFlow=", 8 "viewPos=", 9 "viewSize=",
// 10 "=" (the tag's own value), 11 "text=".
const unsigned TAG_PARAMS = 12;
const uint32_t TAG_PARAM_COLOR = 1u << 4;
const uint32_t TAG_PARAM_HOVER_COLOR = 1u << 6;
const uint32_t TAG_PARAM_VALUE = 1u << 10;
const uint32_t TAG_PARAM_TEXT = 1u << 11;
const unsigned TAG_TEXT_CHARS = 128;

struct TagParams
{
    uint32_t specifiedParams;
    float artSize[2];
    uint32_t halign; // 1 center, 2 left, 3 right
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t textFlow;
    uint32_t color; // 0xAARRGGBB
    float size[2];
    uint32_t hoverColor;
    float viewPos[2];
    float viewSize[2];
    uint32_t value;
    char16_t text[TAG_TEXT_CHARS];
};

struct TagEntry
{
    uint32_t tag;
    TagParams params;
};

// Text flags of a style.
const uint32_t STYLE_FLAG_BOLD = 0x1;
const uint32_t STYLE_FLAG_STRIKE = 0x80;
const uint32_t STYLE_FLAG_UNDERLINE = 0x100;

struct MarkupStyle
{
    int32_t linkValue; // -1 when the innermost "<a" gives none
    uint32_t linkColor;
    uint32_t reserved; // kept from the base style
    uint32_t linkHoverColor;
    int32_t color; // -1: the control's own colour
    uint32_t textFlags;
    int32_t font; // -1: the control's own font
    uint32_t indentDepth;
    uint32_t linkFlag; // 1 inside an "<a"
    char16_t linkText[TAG_TEXT_CHARS];
};

// The module-wide tag stack (oldest first) of the current mark-up pass.
void MarkupTagsClear();
// Opens a paired tag (codes 5 to 12).
void MarkupTagOpen(uint32_t tag, const TagParams& params);
// Closes the most recent open tag of that code wherever it stands; false when
// none is open.
bool MarkupTagClose(uint32_t tag);
unsigned MarkupTagCount();

// Applies every open tag, oldest first, to the current style.
void MarkupApplyTags();
// Copies the base style into the current style and applies the open tags:
// the style of the next run of text.
const MarkupStyle* MarkupStyleForRun(const MarkupStyle& base);
MarkupStyle* MarkupGetStyle();

// The link collector: appends {the style's link value, a copy of the run's
// `chars` characters} to `links` when the style's link flag is set.
void MarkupCollectLink(TArray<ArrayPair>* links, const MarkupStyle& style, const char16_t* text,
                       unsigned chars);
// Frees every element's text and empties the list (the storage stays).
void MarkupLinksClear(TArray<ArrayPair>* links);

// ---------------------------------------------------------------------------
// The mark-up language and its layout pass

// The default style of a pass: anchor colours, no text colour (the text
// style's), the frame's own text style.
const uint32_t MARKUP_LINK_COLOR = 0xFF64BEEB;
const uint32_t MARKUP_LINK_HOVER_COLOR = 0xFF78D2FF;
const uint32_t MARKUP_LINK_BUTTON_VALUE = 256;
MarkupStyle MarkupDefaultStyle();
// The colour a run is drawn in: -1 (a "<c" without a value) is opaque white,
// a colour without alpha takes the text style's (0).
uint32_t MarkupTextColor(const MarkupStyle& style);

// Reads the parameters of one tag up to its ">" into params (all fields
// reset first); returns the characters consumed, the ">" included.
unsigned ConvertParamSeries(const char16_t* text, TagParams* params);
// One unsigned value (decimal, 0x hex, #RRGGBB, @colour name, $text style);
// false when there is none. *used receives the characters read.
bool ConvertParamUnsigned(const char16_t* text, uint32_t* value, unsigned* used);
// "(a, b)"; false (logged) on a bad form.
bool ConvertParamCoordinateFloat(const char16_t* text, float* pair, unsigned* used);

// Lays out as much of the run as fits from the line offset on and returns
// the characters used; advances the line offset {x, y from the top} and
// grows the bounds.
typedef unsigned (*MarkupSnippetFunc)(const MarkupStyle& style, const FrameRect& rect,
                                      FramePoint* lineOffset, FrameRect* bounds,
                                      const char16_t* text, unsigned count, void* param);
// Places one image: by index (material from the pass's list) or by file id
// (material null); rect is where it goes.
struct MarkupImage
{
    uint32_t index; // 0xffffffff with a file id
    uint32_t fileId;
    HGrMaterial material;
    FrameRect rect;
    FramePoint artSize, viewPos, viewSize;
};
typedef void (*MarkupImageFunc)(const MarkupImage& image, void* param);

// The list bullet drawn left of each `<li` item: a material made from the
// file, its art size, the shown part of the art and an offset. A null file
// name releases it.
void MarkupSetBullet(const char16_t* fileName, FramePoint artSize, FramePoint viewPos,
                     FramePoint viewSize, FramePoint offset);
// An image material of one layer from a texture file (texture operation 7
// with the given layer flags); null when the file cannot be read.
HGrMaterial MarkupMaterialFromFile(const char16_t* fileName, uint32_t layerFlags);

// One layout pass over a decoded text in the rectangle; the union of every
// run and image goes to boundsOut when given. Runs one at a time.
void Markup(const MarkupStyle& base, float lineHeight, const FrameRect& rect, FrameRect* boundsOut,
            const char16_t* text, const HGrMaterial* images, unsigned imageCount,
            MarkupImageFunc imageFunc, MarkupSnippetFunc snippetFunc, void* param);

// The standard snippet layout through the frame's text module: lays the run
// out in `frameId`'s text style (or the run's own), appending line models to
// `models` when given.
unsigned MarkupLayoutSnippet(uint32_t frameId, const MarkupStyle& style, const FrameRect& rect,
                             FramePoint* lineOffset, FrameRect* bounds, const char16_t* text,
                             unsigned count, TArray<HGrModel>* models);

} // namespace CtlTextMl

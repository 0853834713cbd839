// The mark-up language: tag and parameter parsing, and the layout pass that
// walks a decoded text, keeps the style state, places images and hands each
// run of plain text to a snippet callback.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"

namespace CtlTextMl {

namespace {

// Turns decoded mark-up text into styled text runs and placed images. Markup walks the string
// once: a tag's parameters are parsed by ConvertParamSeries, and the tag then changes the style
// state or moves the flow position, while plain text goes to a snippet callback that reports how
// many characters fitted. CPass carries margins, flow and bounds from step to step. Moving down
// the page lowers y. The bullet is file-wide state and has to be set before a pass for list items
// to show it.
const unsigned MARKUP_LOG_CHARS = 1024;

struct NameValue
{
    const char16_t* name;
    uint32_t value;
};

const NameValue MARKUP_TAGS[] = {
    {u"br", TAG_BR},       {u"brx", TAG_BRX},       {u"img", TAG_IMG}, {u"p", TAG_P},
    {u"quote", TAG_QUOTE}, {u"a", TAG_A},           {u"b", TAG_B},     {u"c", TAG_C},
    {u"font", TAG_FONT},   {u"indent", TAG_INDENT}, {u"li", TAG_LI},   {u"u", TAG_U},
    {u"s", TAG_S},
};

const NameValue MARKUP_COLORS[] = {
    {u"CinName", 0xFFFFD373},       {u"ItemCommon", 0xFFFFFFFF}, {u"ItemEnhance", 0xFFA0F5F8},
    {u"ItemUncommon", 0xFFB38AEC},  {u"ItemRare", 0xFFFFD24F},   {u"ItemUnique", 0xFF00FF00},
    {u"ItemUniquePvp", 0xFFED1C24}, {u"ItemDull", 0xFFA0A0A0},   {u"ItemBasic", 0xFFFFFFFF},
    {u"ItemBonus", 0xFFA0F5F8},     {u"ItemAssign", 0xFF6CC16D}, {u"ItemCustom", 0xFFA0A0A0},
    {u"ItemRestrict", 0xFFF67D4D},  {u"ItemSell", 0xFFFFFF00},   {u"Label", 0xFFFFEAB8},
    {u"Quest", 0xFF00FF00},         {u"SkillDull", 0xFFA0A0A0},  {u"Warning", 0xFFED0002},
};

enum EParamKind
{
    KIND_ALIGN,
    KIND_PAIR,
    KIND_UNSIGNED,
    KIND_COLOR,
    KIND_TEXT,
};

// The position in MARKUP_PARAMS is the parameter's number: it gives the bit in specifiedParams,
// and ConvertParamSeries and PlaceImage use it as a plain literal, such as 5 for "size=". Moving
// an entry or inserting one in the middle means changing those literals too.
struct ParamName
{
    const char16_t* name; // with its "="
    EParamKind kind;
};

// In bit order of specifiedParams.
const ParamName MARKUP_PARAMS[TAG_PARAMS] = {
    {u"halign=", KIND_ALIGN},     {u"artSize=", KIND_PAIR},      {u"consumeV=", KIND_UNSIGNED},
    {u"fileId=", KIND_UNSIGNED},  {u"color=", KIND_COLOR},       {u"size=", KIND_PAIR},
    {u"hoverColor=", KIND_COLOR}, {u"textFlow=", KIND_UNSIGNED}, {u"viewPos=", KIND_PAIR},
    {u"viewSize=", KIND_PAIR},    {u"=", KIND_UNSIGNED},         {u"text=", KIND_TEXT},
};

bool IsWhite(char16_t ch)
{
    return ch == ' ' || (ch >= 9 && ch <= 13);
}

bool IsNameChar(char16_t ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
}

int HexDigit(char16_t ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// The context of an error: the text from the point of the error, cut after
// its first ">".
void LogMarkup(const char* format, const char16_t* context, ...)
{
    char16_t cut[MARKUP_LOG_CHARS];
    unsigned n = 0;
    for (; context && context[n] && n + 1 < MARKUP_LOG_CHARS; ++n) {
        cut[n] = context[n];
        if (context[n] == '>') {
            ++n;
            break;
        }
    }
    cut[n] = 0;
    char utf8[MARKUP_LOG_CHARS * 3];
    StrToUtf8(utf8, cut, sizeof(utf8));
    char message[MARKUP_LOG_CHARS];
    va_list args;
    va_start(args, context);
    char formatted[MARKUP_LOG_CHARS];
    // Formatting runs twice: this call fills in the arguments and turns "%%s" into "%s", which the
    // snprintf below fills with the context. Arguments should be numbers, since a percent sign in
    // their text would be read as a format.
    vsnprintf(formatted, sizeof(formatted), format, args);
    va_end(args);
    // Every format ends with its context as the last %s.
    snprintf(message, sizeof(message), formatted, utf8);
    LogMsgAt(2, __FILE__, __LINE__, "%s", message);
}

// Matches a table name at the head of the text (case-insensitive), the
// longest first; returns its length or 0.
unsigned MatchName(const char16_t* text, const char16_t* name)
{
    const unsigned length = StrLen(name);
    return StrCmpI(text, name, length) == 0 ? length : 0;
}

} // namespace

MarkupStyle MarkupDefaultStyle()
{
    MarkupStyle style{};
    style.linkValue = -1;
    style.linkColor = MARKUP_LINK_COLOR;
    style.reserved = MARKUP_LINK_BUTTON_VALUE;
    style.linkHoverColor = MARKUP_LINK_HOVER_COLOR;
    style.color = 0;
    style.font = -1;
    return style;
}

uint32_t MarkupTextColor(const MarkupStyle& style)
{
    if (style.color == -1)
        return 0xFFFFFFFF;
    return uint32_t(style.color);
}

// Reads one number in any of five spellings, told apart by the first characters: "#" with six hex
// digits, "@" with a colour name, "$" with a text style tag, "0x" with hex digits, or plain
// decimal. On success used counts the characters taken, prefix included; on failure neither output
// is written. What follows the number is left for the caller to judge.
bool ConvertParamUnsigned(const char16_t* text, uint32_t* value, unsigned* used)
{
    const char16_t* p = text;
    if (*p == '#') {
        uint32_t rgb = 0;
        for (unsigned i = 1; i <= 6; ++i) {
            // The terminating null is no hex digit either, so a short value such as "#32F" fails
            // at i = 4 and nothing beyond the end is read.
            const int d = HexDigit(p[i]);
            if (d < 0) {
                LogMarkup("CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found "
                          "in some text that should be a set of six hex digits. Both upper and "
                          "lower case letters are accepted. Example of a correct number: "
                          "\"#32F00d\". Context: \"%%s\".",
                          text);
                return false;
            }
            rgb = rgb * 16 + uint32_t(d);
        }
        *value = 0xFF000000u | rgb;
        *used = 7;
        return true;
    }
    if (*p == '@') {
        unsigned n = 1;
        while (IsNameChar(p[n]))
            ++n;
        for (const NameValue& color : MARKUP_COLORS) {
            // n counts the "@" as well. Comparing lengths keeps "@Item" from matching "ItemRare".
            if (StrLen(color.name) == n - 1 && StrCmpI(p + 1, color.name, n - 1) == 0) {
                *value = color.value;
                *used = n;
                return true;
            }
        }
        return false;
    }
    if (*p == '$') {
        unsigned n = 1;
        while (IsNameChar(p[n]))
            ++n;
        char16_t name[64];
        // Up to 63 characters fit with the terminator. A bare "$" and longer names are refused
        // rather than cut, as a cut name could find another style.
        if (n - 1 >= 64 || n == 1)
            return false;
        StrCopy(name, p + 1, n);
        const int32_t style = FrTextStyleFindByTag(name);
        if (style < 0)
            return false;
        *value = uint32_t(style);
        *used = n;
        return true;
    }
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        uint32_t v = 0;
        unsigned n = 2;
        while (n < 10 && HexDigit(p[n]) >= 0)
            v = v * 16 + uint32_t(HexDigit(p[n++]));
        if (n == 2)
            return false;
        *value = v;
        *used = n;
        return true;
    }
    if (*p < '0' || *p > '9')
        return false;
    uint64_t v = 0;
    unsigned n = 0;
    while (p[n] >= '0' && p[n] <= '9') {
        // Clamping at each step keeps v * 10 well inside 64 bits however many digits follow:
        // "4294967300" ends as 4294967295.
        v = std::min<uint64_t>(v * 10 + uint64_t(p[n] - '0'), 0xffffffffu);
        ++n;
    }
    // This only logs: the digits before the separator are still accepted, so "1,234" yields 1 with
    // used at 1.
    if ((p[n] == ',' || p[n] == '.') && p[n + 1] >= '0' && p[n + 1] <= '9')
        LogMarkup("CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was "
                  "found inside of text for an unsigned integer. If this is because of a "
                  "numerical substitution being made during text decoding, please use "
                  "\"[nosep]\" to remove these digit serperators. Context: \"%%s\".",
                  text);
    *value = uint32_t(v);
    *used = n;
    return true;
}

// Both numbers go through ConvertParamUnsigned, so they cannot be negative. White space is allowed
// around each number but not before the parenthesis. "(200, 100)" gives {200, 100} with used at
// 10, parentheses included. A failure may leave pair[0] written; ConvertParamSeries parses into a
// local pair, so its params stay untouched.
bool ConvertParamCoordinateFloat(const char16_t* text, float* pair, unsigned* used)
{
    const char16_t* p = text;
    if (*p != '(') {
        LogMarkup("CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a "
                  "left parenthesis. Example: \"(200, 100)\" Context: \"%%s\".",
                  text);
        return false;
    }
    ++p;
    for (unsigned i = 0; i < 2; ++i) {
        while (IsWhite(*p))
            ++p;
        uint32_t value = 0;
        unsigned n = 0;
        if (!ConvertParamUnsigned(p, &value, &n)) {
            LogMarkup("CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were "
                      "expected, but only %u dimension(s) could be parsed out. Context: \"%%s\".",
                      text, 2u, i);
            return false;
        }
        pair[i] = float(value);
        p += n;
        while (IsWhite(*p))
            ++p;
        if (i == 0) {
            if (*p != ',') {
                LogMarkup("CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter "
                          "was expected, but could not be found. Context: \"%%s\".",
                          text);
                return false;
            }
            ++p;
        }
    }
    if (*p != ')') {
        LogMarkup("CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, "
                  "but the coordinate's end was not found after %u dimensions were parsed out. "
                  "Context: \"%%s\".",
                  text, 2u, 2u);
        return false;
    }
    *used = unsigned(p + 1 - text);
    return true;
}

// Starts right behind the tag name and returns the characters up to and including the closing ">",
// or up to the end of the text if there is none, so the caller can step over the tag in either
// case. A bad parameter is logged and skipped while the others still count. For "=3 size=(32,32)>"
// value becomes 3, size {32, 32} and the result 16.
unsigned ConvertParamSeries(const char16_t* text, TagParams* params)
{
    *params = TagParams{};
    // Zero has a meaning of its own here: it keeps ReleaseWraps from giving an image's margin
    // back.
    params->textFlow = 1;
    const char16_t* p = text;
    // Stops before white space, ">" or the end. Wherever it is used, p moves at least one
    // character, here or just before the call, which is what lets the outer loop end.
    auto skipBad = [&]() {
        while (*p && !IsWhite(*p) && *p != '>')
            ++p;
    };
    while (*p) {
        while (IsWhite(*p))
            ++p;
        if (!*p)
            break;
        if (*p == '>')
            return unsigned(p + 1 - text);
        int found = -1;
        unsigned nameLength = 0;
        for (unsigned i = 0; i < TAG_PARAMS; ++i) {
            const unsigned n = MatchName(p, MARKUP_PARAMS[i].name);
            if (n > nameLength) {
                nameLength = n;
                found = int(i);
            }
        }
        if (found < 0) {
            LogMarkup("CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. "
                      "Context: \"%%s\".",
                      p);
            skipBad();
            continue;
        }
        const uint32_t bit = 1u << found;
        // The first accepted value wins. A value that failed to parse has not set its bit, so a
        // later correct one is still taken.
        if (params->specifiedParams & bit) {
            LogMarkup("CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and "
                      "ignored. Full Context: \"%%s\".",
                      text);
            p += nameLength;
            skipBad();
            continue;
        }
        const char16_t* value = p + nameLength;
        unsigned used = 0;
        bool ok = false;
        switch (MARKUP_PARAMS[found].kind) {
            case KIND_ALIGN: {
                static const NameValue ALIGN[] = {{u"center", 1}, {u"left", 2}, {u"right", 3}};
                for (const NameValue& a : ALIGN) {
                    const unsigned n = MatchName(value, a.name);
                    if (n && !IsNameChar(value[n])) {
                        params->halign = a.value;
                        used = n;
                        ok = true;
                    }
                }
                if (!ok)
                    LogMarkup("CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name "
                              "detected. Context: \"%%s\".",
                              p);
                break;
            }
            case KIND_PAIR: {
                float pair[2] = {0, 0};
                ok = ConvertParamCoordinateFloat(value, pair, &used);
                if (!ok) {
                    LogMarkup("CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format "
                              "detected. Context: \"%%s\".",
                              p);
                    break;
                }
                float* target = found == 1   ? params->artSize
                                : found == 5 ? params->size
                                : found == 8 ? params->viewPos
                                             : params->viewSize;
                target[0] = pair[0];
                target[1] = pair[1];
                break;
            }
            case KIND_UNSIGNED:
            case KIND_COLOR: {
                uint32_t v = 0;
                ok = ConvertParamUnsigned(value, &v, &used);
                if (!ok) {
                    LogMarkup(MARKUP_PARAMS[found].kind == KIND_COLOR
                                  ? "CtlTextMl::ConvertParamSeries() ERROR: Invalid color "
                                    "detected. Context: \"%%s\"."
                                  : "CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned "
                                    "integer detected. Context: \"%%s\".",
                              p);
                    break;
                }
                switch (found) {
                    case 2:
                        params->consumeV = v;
                        break;
                    case 3:
                        params->fileId = v;
                        break;
                    case 4:
                        params->color = v;
                        break;
                    case 6:
                        params->hoverColor = v;
                        break;
                    case 7:
                        params->textFlow = v;
                        break;
                    default:
                        params->value = v;
                        break;
                }
                break;
            }
            case KIND_TEXT: {
                unsigned n = 0;
                // Takes everything up to ">", spaces included, so "text=" works only as the last
                // parameter of a tag.
                while (value[n] && value[n] != '>')
                    ++n;
                if (n >= TAG_TEXT_CHARS) {
                    LogMarkup("CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. "
                              "Context: \"%%s\".",
                              p);
                    // Goes straight to the ">" instead of through skipBad, which would stop at the
                    // first space and let the remaining words be read as parameters.
                    p = value + n;
                    continue;
                }
                MemCopy(params->text, value, n * sizeof(char16_t));
                params->text[n] = 0;
                used = n;
                ok = true;
                break;
            }
        }
        if (!ok) {
            p = value;
            skipBad();
            continue;
        }
        params->specifiedParams |= bit;
        p = value + used;
    }
    return unsigned(p - text);
}

namespace {

struct CWrap
{
    FrameRect rect;
    uint32_t textFlow;
    bool left;
};

// The running state of one Markup call. style has to be fetched anew after each tag; h stays the
// base line height and scales the indents, while LineAdvance follows the current font. left and
// right already include indents and wrapped images; rect stays as given.
struct CPass
{
    const MarkupStyle* style;
    float h;
    FrameRect rect;
    float left, right;     // the current margins
    float baseLeft;        // the left edge before indents
    FramePoint flow{0, 0}; // x from the margin, y from the top (down is negative)
    FrameRect bounds{0, 0, 0, 0};
    bool hasBounds = false;
    TArray<CWrap> wraps;
    unsigned indent = 0;

    float LineAdvance() const
    {
        const float height = style->font < 0 ? h : FrameTextStyleGetHeight(style->font);
        return height + 2;
    }
    float LineTop() const { return rect.top + flow.y; }
    void Grow(const FrameRect& r)
    {
        // Skips a rectangle with neither width nor height. Markup passes an all-zero one when a
        // snippet laid out nothing, and that would otherwise stretch the bounds to the origin.
        if (r.right <= r.left && r.top <= r.bottom)
            return;
        if (!hasBounds) {
            bounds = r;
            hasBounds = true;
            return;
        }
        bounds.left = std::min(bounds.left, r.left);
        bounds.bottom = std::min(bounds.bottom, r.bottom);
        bounds.right = std::max(bounds.right, r.right);
        bounds.top = std::max(bounds.top, r.top);
    }
    void NewLine(float advance)
    {
        flow.x = 0;
        flow.y -= advance;
        ReleaseWraps();
    }
    // Margins of wrapped images that the text has passed are given back.
    void ReleaseWraps()
    {
        // Counts down because RemoveAt shifts the entries behind i. With the rect's top at 0, an
        // image bottom at -32 and advances of 16, LineTop reaches -32 on the second new line and
        // the margin is restored there. An entry with textFlow 0 stays until Markup drops the
        // whole list.
        for (unsigned i = wraps.Count(); i-- > 0;) {
            if (LineTop() <= wraps[i].rect.bottom && wraps[i].textFlow != 0) {
                if (wraps[i].left)
                    left = baseLeft + float(indent) * 3 * h;
                else
                    right = rect.right;
                wraps.RemoveAt(i);
            }
        }
    }
    float WrapBottom() const
    {
        // Lower places have smaller y, so the maximum is the bottom met first. Markup uses it as
        // the lower limit of a run, which stops the text at the end of the image.
        float bottom = rect.bottom;
        for (unsigned i = 0; i < wraps.Count(); ++i)
            bottom = std::max(bottom, wraps[i].rect.bottom);
        return bottom;
    }
};

struct Bullet
{
    HGrMaterial material;
    FramePoint artSize, viewPos, viewSize, offset;
};
Bullet s_bullet;

const uint32_t MARKUP_TEXTURE_FLAGS = 48;
const unsigned MARKUP_TEXOP = 7;

// The bullet left of a list item's first line; a size given in the tag
// replaces the bullet's own.
void PlaceBullet(CPass* pass, const TagParams& params, MarkupImageFunc imageFunc, void* param)
{
    if (!imageFunc || !s_bullet.material)
        return;
    const FramePoint size = (params.specifiedParams & (1u << 5))
                                ? FramePoint{params.size[0], params.size[1]}
                                : s_bullet.viewSize;
    // Markup calls this before it moves pass->left for the new item, so 3 * h stands for one
    // indent step. With left 0, h 16, a width of 8 and no offset, x is 0 - 8 - 8 + 48 = 32: the
    // bullet ends at 40, half a line height before 48.
    const float x = pass->left - size.x - pass->h / 2 + 3 * pass->h + s_bullet.offset.x;
    const float bottom = pass->LineTop() - size.y + s_bullet.offset.y;
    MarkupImage image{0xffffffff,        0,
                      s_bullet.material, FrameRect{x, bottom, x + size.x, bottom + size.y},
                      s_bullet.artSize,  s_bullet.viewPos,
                      s_bullet.viewSize};
    imageFunc(image, param);
}

// Checks the tag's parameters, hands the placed image to imageFunc and adjusts the flow for the
// text after it. A tag that fails a check places nothing and leaves margins and flow as they were.
// Without imageFunc the space is still taken, so bounds and margins do not depend on the callback.
void PlaceImage(CPass* pass, const TagParams& params, const char16_t* context,
                const HGrMaterial* images, unsigned imageCount, MarkupImageFunc imageFunc,
                void* param)
{
    const uint32_t given = params.specifiedParams;
    const bool byIndex = (given & TAG_PARAM_VALUE) != 0;
    const bool byFile = (given & (1u << 3)) != 0;
    if ((given & (1u << 9)) && !(given & (1u << 1)))
        LogMarkup("CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view "
                  "size without also specifying the artwork size. Context: \"%%s\".",
                  context);
    if (byIndex && byFile)
        LogMarkup("CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an "
                  "image index and a file ID. Only one will be used. Context: \"%%s\".",
                  context);
    if (!byIndex && !byFile) {
        LogMarkup("CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an "
                  "image tag must be specified. Examples: \"img=3\" or \"img fileId=1337\". "
                  "Context: \"%%s\".",
                  context);
        return;
    }
    // Has to come before images[params.value] is read below. With no images given, it refuses
    // every index.
    if (byIndex && params.value >= imageCount) {
        LogMarkup("CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but "
                  "only %u image filenames have been specified (max image index = %u). Context: "
                  "\"%%s\".",
                  context, params.value, imageCount, imageCount ? imageCount - 1 : 0);
        return;
    }
    if (!(given & (1u << 5))) {
        LogMarkup("CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be "
                  "specified. Example: \"size=(32,32)\" Context: \"%%s\".",
                  context);
        return;
    }
    const FramePoint size{params.size[0], params.size[1]};
    // Artwork and view sizes fall back to the placement size, so "size=(32,32)" alone gives 32 by
    // 32 for all three.
    const FramePoint art =
        (given & (1u << 1)) ? FramePoint{params.artSize[0], params.artSize[1]} : size;
    const FramePoint viewSize =
        (given & (1u << 9)) ? FramePoint{params.viewSize[0], params.viewSize[1]} : size;
    const FramePoint viewPos =
        (given & (1u << 8)) ? FramePoint{params.viewPos[0], params.viewPos[1]} : FramePoint{0, 0};
    if (size.x <= 0 || size.y <= 0 || art.x <= 0 || art.y <= 0 || viewSize.x <= 0 ||
        viewSize.y <= 0) {
        LogMarkup("CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions "
                  "greater than zero. Context: \"%%s\".",
                  context);
        return;
    }
    // An image does not start in the middle of a line. This has to precede the reading of LineTop
    // and the margins, since NewLine changes the flow and may release older wraps.
    if (pass->flow.x > 0)
        pass->NewLine(pass->LineAdvance());
    // Left is the default. With margins at 0 and 200, a centred image 32 wide gets x = 100 - 16 =
    // 84.
    const uint32_t halign = (given & 1u) ? params.halign : 2;
    const float top = pass->LineTop();
    float x = pass->left;
    if (halign == 1)
        x = (pass->left + pass->right) / 2 - size.x / 2;
    else if (halign == 3)
        x = pass->right - size.x;
    const FrameRect placed{x, top - size.y, x + size.x, top};
    if (imageFunc) {
        MarkupImage image{byIndex ? params.value : 0xffffffff,
                          byIndex ? 0 : params.fileId,
                          byIndex ? images[params.value] : nullptr,
                          placed,
                          art,
                          viewPos,
                          viewSize};
        imageFunc(image, param);
    }
    pass->Grow(placed);
    // A centred image, or one with consumeV, takes its full height out of the flow, and the text
    // goes on below it with the margins unchanged. Otherwise flow.y is left alone and the next run
    // starts level with the image's top.
    if (halign == 1 || params.consumeV) {
        pass->flow.x = 0;
        pass->flow.y -= size.y;
        return;
    }
    // Text flows beside the image down to its bottom.
    if (halign == 2)
        pass->left = placed.right;
    else
        pass->right = placed.left;
    pass->wraps.Push(CWrap{placed, params.textFlow, halign == 2});
}

} // namespace

// Alternates between tags and runs of plain text until the text ends or a run no longer fits; the
// bounds are written on both ways out if asked for. The callback returns how many characters it
// placed and moves the flow it is given. The open tags live outside the pass and are cleared here,
// so a callback must not call Markup itself.
void Markup(const MarkupStyle& base, float lineHeight, const FrameRect& rect, FrameRect* boundsOut,
            const char16_t* text, const HGrMaterial* images, unsigned imageCount,
            MarkupImageFunc imageFunc, MarkupSnippetFunc snippetFunc, void* param)
{
    ASSERT(text);
    ASSERT(snippetFunc);
    MarkupTagsClear();
    CPass pass;
    pass.style = MarkupStyleForRun(base);
    pass.h = lineHeight;
    pass.rect = rect;
    pass.left = pass.baseLeft = rect.left;
    pass.right = rect.right;
    unsigned quote = 0;
    bool quoting = false;
    const char16_t* p = text;
    while (*p) {
        if (*p == '<' && !quoting) {
            const char16_t* tagStart = p;
            ++p;
            const bool closing = *p == '/';
            if (closing)
                ++p;
            unsigned n = 0;
            while (IsNameChar(p[n]))
                ++n;
            int tag = -1;
            for (const NameValue& t : MARKUP_TAGS) {
                if (StrLen(t.name) == n && StrCmpI(p, t.name, n) == 0)
                    tag = int(t.value);
            }
            // Tags below TAG_A act once and have no closing form, so "</br>" is refused like an
            // unknown name and stepped over up to its ">".
            if (tag < 0 || (closing && tag < int(TAG_A))) {
                LogMarkup("CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: "
                          "\"%%s\".",
                          tagStart);
                while (*p && *p != '>')
                    ++p;
                if (*p)
                    ++p;
                continue;
            }
            TagParams params;
            p += n;
            p += ConvertParamSeries(p, &params);
            // Read before the tag state changes, because the margin shift below needs the depth
            // the margin was set for.
            const unsigned oldIndent = pass.style->indentDepth;
            if (closing) {
                MarkupTagClose(uint32_t(tag));
            } else if (tag >= int(TAG_A)) {
                MarkupTagOpen(uint32_t(tag), params);
                if (tag == int(TAG_LI)) {
                    if (pass.flow.x > 0)
                        pass.NewLine(pass.LineAdvance());
                    PlaceBullet(&pass, params, imageFunc, param);
                }
            } else {
                switch (tag) {
                    case TAG_BR:
                        pass.NewLine(pass.LineAdvance());
                        break;
                    case TAG_BRX:
                        pass.NewLine(FrameSnapToPixel(1.5f * pass.LineAdvance()));
                        break;
                    case TAG_P:
                        pass.NewLine(2 * pass.LineAdvance());
                        break;
                    case TAG_IMG:
                        PlaceImage(&pass, params, tagStart, images, imageCount, imageFunc, param);
                        break;
                    case TAG_QUOTE:
                        quoting = true;
                        // The value counts the characters to take literally: after "<quote=5>" the
                        // next five are text even if they hold "<". Without a value the quote runs
                        // to the end of the text.
                        quote =
                            (params.specifiedParams & TAG_PARAM_VALUE) ? params.value : 0xffffffff;
                        break;
                    default:
                        break;
                }
            }
            pass.style = MarkupStyleForRun(base);
            pass.indent = pass.style->indentDepth;
            // Moves the margin by the difference only, which keeps what a wrapped image has added
            // to it. With h at 16, going from depth 1 to 0 gives -1 * 48 = -48; the casts to float
            // matter, as an unsigned difference would wrap.
            if (pass.indent != oldIndent)
                pass.left += (float(pass.indent) - float(oldIndent)) * 3 * pass.h;
            continue;
        }
        // A run of plain text.
        unsigned count = 0;
        if (quoting) {
            while (p[count] && count < quote)
                ++count;
            quote -= quote == 0xffffffff ? 0 : count;
            if (!quote || !p[count])
                quoting = false;
        } else {
            while (p[count] && p[count] != '<')
                ++count;
        }
        // Happens only for a quote of 0: p has not moved, and the same character is read again as
        // mark-up.
        if (!count) {
            quoting = false;
            continue;
        }
        unsigned done = 0;
        bool brokeHere = false;
        while (done < count) {
            brokeHere = false;
            const float wrapBottom = pass.WrapBottom();
            const FrameRect runRect{pass.left, wrapBottom, std::max(pass.left, pass.right),
                                    pass.rect.top};
            FrameRect runBounds{0, 0, 0, 0};
            const unsigned used = snippetFunc(*pass.style, runRect, &pass.flow, &runBounds,
                                              p + done, count - done, param);
            ASSERT_MSG(used <= count - done, "outputSnippetCharCount <= idealSnippetCharCount");
            pass.Grow(runBounds);
            done += used;
            // A snippet may stop in front of a line feed. It is consumed here, and brokeHere
            // records that, so a run ending in this feed does not get a second new line after the
            // loop.
            if (done < count && p[done] == '\n') {
                ++done;
                pass.NewLine(pass.LineAdvance());
                brokeHere = true;
                continue;
            }
            // The leftover text was stopped by an image, not by the bottom of the rectangle.
            // Clearing the wraps makes WrapBottom return rect.bottom next time, so this branch is
            // taken at most once per run and the loop cannot hang on a snippet that places
            // nothing.
            if (done < count && wrapBottom > pass.rect.bottom) {
                // Past a wrapped image: the margin comes back on the next line.
                pass.flow.x = 0;
                // Takes the lower of the next line and two units under the image. With the rect's
                // top at 0, flow.y at -16, an advance of 16 and an image bottom of -32, it is
                // min(-32, -34) = -34.
                pass.flow.y =
                    std::min(pass.flow.y - pass.LineAdvance(), wrapBottom - pass.rect.top - 2);
                for (unsigned i = 0; i < pass.wraps.Count(); ++i) {
                    if (pass.wraps[i].left)
                        pass.left = pass.baseLeft + float(pass.indent) * 3 * pass.h;
                    else
                        pass.right = pass.rect.right;
                }
                pass.wraps.SetCount(0);
                continue;
            }
            if (done < count) {
                if (boundsOut)
                    *boundsOut = pass.bounds;
                return; // the bottom is reached
            }
        }
        // A snippet that took the final line feed itself leaves brokeHere false, and the new line
        // is made here. For "ab\n" either way gives one new line.
        if (p[count - 1] == '\n' && !brokeHere)
            pass.NewLine(pass.LineAdvance());
        p += count;
    }
    if (boundsOut)
        *boundsOut = pass.bounds;
}

// Lays out one run for Markup through the frame's text functions, filling models or, when models
// is null, only measuring. Both calls get the same rect, style flags and flow position. The result
// is the character count they report, which Markup compares with the length of the run.
unsigned MarkupLayoutSnippet(uint32_t frameId, const MarkupStyle& style, const FrameRect& rect,
                             FramePoint* lineOffset, FrameRect* bounds, const char16_t* text,
                             unsigned count, TArray<HGrModel>* models)
{
    // No room is left under the current line top or between the margins. Returning 0 leaves the
    // run to Markup, which moves below an image or ends the pass.
    if (rect.top + lineOffset->y <= rect.bottom || rect.right <= rect.left)
        return 0;
    uint32_t chars = 0;
    FrameRect runBounds{0, 0, 0, 0};
    FrameTextParams params{FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_FLOW,
                           &runBounds, &chars, nullptr, lineOffset};
    const int32_t textStyle = style.font < 0 ? -1 : style.font; // -1: the frame's own
    // An open link's colour overrides the run's own; the measuring call takes no colour.
    const uint32_t color = style.linkFlag ? style.linkColor : MarkupTextColor(style);
    if (models)
        FrameLayoutText(frameId, text, count, rect, 0, textStyle, style.textFlags, color, &params,
                        models);
    else
        FrameMeasureText(frameId, text, count, rect, 0, textStyle, style.textFlags, &params);
    // Written only when something was laid out; otherwise Markup's zero rectangle stays and Grow
    // skips it.
    if (chars && runBounds.right >= runBounds.left)
        *bounds = runBounds;
    return chars;
}

} // namespace CtlTextMl

namespace CtlTextMl {

// Returns null if the file gives no texture. The texture handle is closed here once it has been
// passed to the material, so the caller owns only the material and has to close it.
HGrMaterial MarkupMaterialFromFile(const char16_t* fileName, uint32_t layerFlags)
{
    HGrTexture texture = GrTextureCreateFromFile(fileName, MARKUP_TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    HGrMaterial material = GrMaterialCreate(1, &texture, &MARKUP_TEXOP, &layerFlags, nullptr,
                                            nullptr, GR_MATERIAL_FLAGS_SCREEN, 0);
    HandleClose(texture);
    return material;
}

void MarkupSetBullet(const char16_t* fileName, FramePoint artSize, FramePoint viewPos,
                     FramePoint viewSize, FramePoint offset)
{
    // The old material must be closed before the reset, which drops its handle. After the reset a
    // null name leaves no bullet, and PlaceBullet then places nothing.
    if (s_bullet.material)
        HandleClose(s_bullet.material);
    s_bullet = Bullet{};
    if (!fileName)
        return;
    // If the file cannot be loaded the material is null and the sizes below have no effect, since
    // PlaceBullet checks the material first.
    s_bullet.material = MarkupMaterialFromFile(fileName, 18);
    s_bullet.artSize = artSize;
    s_bullet.viewPos = viewPos;
    s_bullet.viewSize = viewSize;
    s_bullet.offset = offset;
}

} // namespace CtlTextMl

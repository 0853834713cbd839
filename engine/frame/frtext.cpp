// Text styles and text drawing: the registered text styles, the layout that
// breaks a text into lines fitting a rectangle (with the East Asian rules of
// which characters may not begin or end a line), the text models made from
// it, and the frame side of asynchronous coded-text decoding.
#include "base/rtl/hash.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

struct TextStyle
{
    uint32_t fontIndex;
    uint32_t renderFlags;
    uint32_t color; // ARGB; alpha 0 means undefined
    // A copy owned by the table, or null; freed when the style is registered again or the styles
    // are reset.
    char16_t* tag;
};

// Stands in while no style is registered, so that text can be laid out in opaque white with font
// 0.
const TextStyle DEFAULT_STYLE = {0, 0, 0xFFFFFFFF, nullptr};

TArray<TextStyle> s_styles;

// Render bits of which at most one may stay.
const uint32_t RENDER_EXCLUSIVE = 0x01 | 0x08 | 0x10 | 0x40;
const uint32_t MAX_LINES_HEIGHT = 4194303;
const unsigned MAX_LINES = 1000;
// Wide enough that Measure gets the width of the whole text instead of a part that fits.
const float UNBOUNDED_WIDTH = 1e30f;

// Characters that may not begin a line, and that may not end one.
const char16_t NO_BEGIN[] = {
    0x21,   0x22,   0x25,   0x27,   0x29,   0x2C,   0x2E,   0x3A,   0x3B,   0x3F,   0x5D,   0x7D,
    0xB0,   0xB7,   0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
const char16_t NO_END[] = {
    0x28,   0x5B,   0x5C,   0x7B,   0xA5,   0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
// InTable searches by halves, so both tables have to stay in ascending order; this line checks
// just their lengths and has to change with them.
static_assert(arrsize(NO_BEGIN) == 71 && arrsize(NO_END) == 23);

template <size_t N>
bool InTable(const char16_t (&table)[N], char16_t ch)
{
    return std::binary_search(table, table + N, ch);
}

// The blocks from the ideographic space through the kana and unified ideographs, the Hangul
// syllables, the compatibility ideographs and the fullwidth forms. Beside such a character a line
// may break without a space.
bool IsWide(char16_t ch)
{
    return (ch >= 0x3000 && ch <= 0x9FAF) || (ch >= 0xAC00 && ch <= 0xD7A3) ||
           (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFF00 && ch <= 0xFFDC);
}

// May a line break before text[p], the line starting at text[b]?
bool BreakAllowed(const char16_t* text, unsigned b, unsigned p)
{
    const char16_t ch = text[p];
    // A break at the very start would leave the line empty, so it is allowed just where a space or
    // control character can be swallowed.
    if (p == b)
        return ch < 33;
    const char16_t before = text[p - 1];
    // Between two narrow characters there is no break. In "ab cd" the break falls before the
    // space, not before the c, since a space passes this test as the character at p but not as the
    // one before it.
    if (ch >= 33 && !IsWide(ch) && !IsWide(before))
        return false;
    if (InTable(NO_BEGIN, ch))
        return false;
    if (InTable(NO_END, before))
        return false;
    return true;
}

// Out-of-range styles are clamped, and a gap falls back to the nearest defined style below it.
// With styles 0 and 3 registered, 2 leads to 0 and 9 leads to 3. Style 0 must be defined once any
// style is. The reference points into the array, so it must not be kept across a registration or a
// reset.
const TextStyle& LookupStyle(int32_t style)
{
    if (!s_styles.Count())
        return DEFAULT_STYLE;
    int32_t s = std::clamp(style, 0, int32_t(s_styles.Count()) - 1);
    while (s > 0 && !(s_styles[unsigned(s)].color >> 24))
        --s;
    ASSERT_MSG(s_styles[unsigned(s)].color >> 24, "s_styleData[style].color.a != 0");
    return s_styles[unsigned(s)];
}

float StyleHeight(int32_t style)
{
    float height = 0;
    FrFontGet(LookupStyle(style).fontIndex, nullptr, &height, nullptr);
    return height;
}

// Points into the caller's text without a terminator of its own. The consumed count also covers
// white space swallowed at the break, so drawn is never larger than consumed.
struct Line
{
    const char16_t* text;
    unsigned drawn;
    unsigned consumed;
    float width;
};

// The lines of the layout running now (a layout sends no message, so none
// runs inside another); kept between layouts so that a steady frame
// allocates nothing.
TArray<Line> s_lines(64);

float Measure(HGrFont font, const char16_t* text, unsigned count, float height, uint32_t flags)
{
    unsigned fit = 0;
    float width = 0;
    if (count)
        GrFontMeasure(font, text, count, UNBOUNDED_WIDTH, height, flags, &fit, &width);
    return width;
}

// Fits one line of at most `left` characters into the width and moves the
// cursor past what it consumed.
Line FitLine(const char16_t** cursor, unsigned* left, float width, float indent,
             uint32_t layoutFlags, HGrFont font, float height, uint32_t renderFlags)
{
    const char16_t* text = *cursor;
    unsigned fit = 0;
    float fitWidth = 0;
    if (width - indent > 0)
        GrFontMeasure(font, text, *left, width - indent, height, renderFlags, &fit, &fitWidth);
    fit = std::min(fit, *left);
    Line line{text, fit, fit, fitWidth};
    if (!(layoutFlags & FRAME_TEXT_SINGLE_LINE)) {
        unsigned s = 0;
        while (s < fit && text[s] != u'\n')
            ++s;
        // Either all that is left fits or the text ends here, so no break is needed. Past this
        // test s is below the characters left, which makes it valid to read text[s] in the search
        // below.
        if (s >= *left || !text[s]) {
            line.drawn = line.consumed = s;
        } else {
            unsigned p = s + 1;
            bool found = false;
            // Searches backwards for the last allowed break, from the first character that did not
            // fit or from the newline. If 8 characters of "hello world" fit, the break is found at
            // the space, position 5: 5 characters are drawn and 6 consumed, and the next line
            // starts at "world".
            while (p-- > 0) {
                if (BreakAllowed(text, 0, p)) {
                    found = true;
                    break;
                }
            }
            if (found) {
                // White space at the break is swallowed; before a wide character nothing is, and
                // that character starts the next line.
                line.consumed = p + (text[p] < 33 ? 1 : 0);
                unsigned end = p;
                while (end > 0 && text[end - 1] < 33)
                    --end;
                // Nothing fits beside the text already on the line: an empty line is returned and
                // the same text is tried again on the next line, which has no indent. Without an
                // indent the word is cut where the width ends.
                line.drawn = end;
            } else if (indent > 0) {
                line.drawn = line.consumed = 0;
            } else {
                line.drawn = line.consumed = s;
            }
        }
        // The measured width was for all the characters that fit; a shorter line needs its own.
        if (line.drawn != fit)
            line.width = Measure(font, text, line.drawn, height, renderFlags);
    }
    *cursor += line.consumed;
    *left -= line.consumed;
    return line;
}

void Layout(Frame* frame, const char16_t* text, unsigned count, const FrameRect& rect,
            uint32_t layoutFlags, int32_t style, uint32_t renderFlags, uint32_t color,
            FrameTextParams* params, TArray<HGrModel>* models)
{
    ASSERT_MSG(params || models, "params || models");
    ASSERT(text);
    const TextStyle& st = LookupStyle(style == FRAME_TEXT_STYLE_DEFAULT ? frame->textStyle : style);
    HGrFont font = nullptr;
    float height = 0;
    uint32_t fontFlags = 0;
    FrFontGet(st.fontIndex, &font, &height, &fontFlags);
    ASSERT_MSG(height != 0, "fontHeight");

    // Flags of the caller, the style and the font add up, so exclusive bits can meet here. The
    // lowest of 0x01 and 0x08 wins; if neither is set, two or more bits can only be 0x10 and 0x40,
    // and 0x40 stays. For example, 0x18 becomes 0x08.
    uint32_t flags = renderFlags | st.renderFlags | fontFlags;
    // A colour with alpha 0 asks for the style's colour; FrameMeasureText relies on this when it
    // passes 0.
    const uint32_t col = (color >> 24) ? color : st.color;
    ASSERT_MSG(col >> 24, "color.a");
    if (std::popcount(flags & RENDER_EXCLUSIVE) >= 2) {
        const uint32_t keep = (flags & 0x01) ? 0x01 : (flags & 0x08) ? 0x08 : 0x40;
        flags = (flags & ~RENDER_EXCLUSIVE) | keep;
    }

    const uint32_t pflags = params ? params->flags : 0;
    const bool flowing = (pflags & FRAME_TEXT_FLOW) && params->flow;
    FrameRect r = rect;
    // The flow's y is an offset that goes down with each further line, so the text continues at
    // the height where the last call stopped. The limit at the bottom edge keeps the rectangle
    // valid.
    if (flowing)
        r.top = std::max(r.bottom, r.top + params->flow->y);
    ASSERT_MSG(r.left <= r.right && r.bottom <= r.top, "MathRectIsValid(rect)");
    const float width = r.right - r.left;
    const float rectHeight = r.top - r.bottom;

    unsigned lineLimit;
    if (layoutFlags & FRAME_TEXT_SINGLE_LINE)
        lineLimit = 1;
    else if (rectHeight > float(MAX_LINES_HEIGHT))
        lineLimit = MAX_LINES;
    else
        lineLimit = std::max(1u, unsigned(std::lround((rectHeight + 2) / (height + 2))));

    s_lines.Truncate(0);
    const char16_t* cursor = text;
    unsigned left = count;
    // Each turn adds a line, so the limit ends the loop even if a line consumes nothing.
    while (s_lines.Count() < lineLimit && left && *cursor) {
        const float indent = (flowing && !s_lines.Count()) ? params->flow->x : 0;
        s_lines.Push(FitLine(&cursor, &left, width, indent, layoutFlags, font, height, flags));
    }
    const unsigned n = s_lines.Count();

    // Counts swallowed white space too, so a caller can go on from this position.
    if ((pflags & FRAME_TEXT_WANT_CHARS) && params->chars)
        *params->chars = uint32_t(cursor - text);
    const bool wantBounds = (pflags & FRAME_TEXT_WANT_BOUNDS) && params->bounds;
    // Starts inside out, left at the right edge and bottom at the top, so that the lines can pull
    // it into shape. With no lines it stays that way.
    if (wantBounds)
        *params->bounds = FrameRect{r.right, r.top, r.left, r.bottom};
    const bool wantLines = (pflags & FRAME_TEXT_WANT_LINES) && params->lines;
    if (wantLines)
        params->lines->Reserve(params->lines->Count() + n);

    // From here y is the lower edge of a line, and y grows upwards. Two centred lines of height 18
    // in a rectangle from 0 to 100 start at 51; with a pixel unit of 1 they cover 51 to 69 and 31
    // to 49, evenly around 50.
    const float unit = FrameGetPixelUnit();
    float y;
    if (layoutFlags & FRAME_TEXT_BOTTOM)
        y = r.bottom + float(n ? n - 1 : 0) * (height + 2);
    else if (layoutFlags & FRAME_TEXT_VCENTER)
        y = (r.bottom + r.top) / 2 + (float(n) * (height + 2) - 2) / 2 - height;
    else
        y = r.top - height;
    y = std::min(y, r.top);

    for (unsigned i = 0; i < n; ++i) {
        const Line& line = s_lines[i];
        float x;
        if (layoutFlags & FRAME_TEXT_RIGHT)
            x = r.right - line.width;
        else if (layoutFlags & FRAME_TEXT_CENTER)
            x = (r.left + r.right) / 2 - line.width / 2;
        else
            x = r.left;
        // The first line goes on after the earlier text, at the flow's x; when centred it moves by
        // half of that, because the pair is centred as a whole. Afterwards x holds the end of this
        // line relative to the left edge, ready for the next call.
        if (flowing) {
            if (i == 0) {
                if (wantBounds)
                    params->bounds->left = x;
                x += (layoutFlags & FRAME_TEXT_CENTER) ? params->flow->x / 2 : params->flow->x;
            } else {
                params->flow->y -= height + 2 * unit;
            }
            params->flow->x = x + line.width - r.left;
        }
        // Snapped to whole pixels: with a unit of 0.5, 10.3 becomes 10.5. The running y itself
        // stays unrounded, so the error does not add up from line to line.
        x = MathRound(x / unit) * unit;
        const float ys = MathRound(y / unit) * unit;
        const FrameRect box{x, ys, x + line.width, ys + height};
        if (wantBounds) {
            FrameRect& b = *params->bounds;
            b.left = std::min(b.left, box.left);
            b.bottom = std::min(b.bottom, box.bottom);
            b.right = std::max(b.right, box.right);
            b.top = std::max(b.top, box.top);
        }
        if (wantLines)
            params->lines->Push(FrameTextLine{line.text, line.drawn, line.consumed, box.left,
                                              box.bottom, box.right, box.top});
        // An empty line makes no model but still takes up its height.
        if (models && line.drawn) {
            HGrModel model =
                GrFontBuildModel(font, line.text, line.drawn, height, GrVec3{x, ys, 0},
                                 GrRect{box.left, box.bottom, box.right, box.top}, col, flags);
            if (model) {
                GrModelSetTag(model, FRAME_MODEL_TAG);
                GrModelSetSort(model, FRAME_MODEL_SORT);
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(model, 0);
                // The reference passes to the list; whoever owns the list has to close it.
                models->Push(model);
            }
        }
        y -= height + 2 * unit;
    }
    HandleClose(font);
}

// ---------------------------------------------------------------------------
// Decode requests

struct CDecodeRequest
{
    uint32_t m_frameId;
    uint32_t m_key;
    CHashLink m_hashLink;
};

THashTable<CDecodeRequest, int> s_requests(LINK_OFFSET(CDecodeRequest, m_hashLink));

uint32_t RequestHash(uint32_t frameId, uint32_t key)
{
    const uint32_t words[2] = {frameId, key};
    return HashBuffer(words, sizeof(words));
}

// The request is removed and deleted before the send, because the handler may ask for the same key
// again and would otherwise cancel the request being delivered. The frame may have gone meanwhile,
// so it is looked up by id.
void DecodeDone(void* param, const char16_t* text)
{
    auto* request = static_cast<CDecodeRequest*>(param);
    const uint32_t frameId = request->m_frameId;
    FrameTextDecodedRec rec{request->m_key, text};
    s_requests.Remove(request);
    MEM_DELETE(request);
    if (FrameIsValid(frameId))
        FrameLookup(frameId)->msg.Send(FRAME_MSG_TEXT_DECODED, &rec, nullptr);
}

void CancelRequest(CDecodeRequest* request)
{
    // The decoder lets go first, identified by the same function and parameter it was given, so
    // that it does not call back with a deleted request.
    FrTextDecodeCancel(DecodeDone, request);
    s_requests.Remove(request);
    MEM_DELETE(request);
}

void TextCancel(Frame* frame)
{
    const uint32_t frameId = frame->msg.m_frameId;
    for (CDecodeRequest* request = s_requests.Head(); request;) {
        CDecodeRequest* next = s_requests.Next(request);
        if (request->m_frameId == frameId)
            CancelRequest(request);
        request = next;
    }
}

} // namespace

void FrTextInstallHooks()
{
    FrPartHooks* hooks = FrGetPartHooks();
    hooks->textCancel = TextCancel;
    hooks->textStyleHeight = StyleHeight;
}

void FrTextStyleRegister(int32_t style, uint32_t fontIndex, uint32_t renderFlags, uint32_t color,
                         const char16_t* tag)
{
    ASSERT_MSG(style >= 0, "style >= 0");
    ASSERT_MSG(color >> 24, "color.a != 0");
    // Skipped indices are filled with undefined styles of alpha 0, which LookupStyle passes over.
    // The entry is referenced after the growth, since growing may move the array.
    while (s_styles.Count() <= unsigned(style))
        *s_styles.New() = TextStyle{0, 0, 0, nullptr};
    TextStyle& entry = s_styles[unsigned(style)];
    if (entry.tag)
        MEM_FREE(entry.tag);
    entry = TextStyle{fontIndex, renderFlags, color, tag ? StrDup(tag) : nullptr};
}

// If two styles share a tag the lower index wins; -1 means that none has it.
int32_t FrTextStyleFindByTag(const char16_t* tag)
{
    ASSERT_MSG(tag, "textMlFontTag");
    for (unsigned i = 0; i < s_styles.Count(); ++i) {
        if (s_styles[i].tag && !StrCmpI(s_styles[i].tag, tag))
            return int32_t(i);
    }
    return -1;
}

void FrameSetTextStyle(uint32_t frameId, int32_t style)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    frame->textStyle = style;
    frame->msg.Send(FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

float FrameGetFontHeight(uint32_t frameId)
{
    ASSERT(frameId);
    return StyleHeight(FrameLookup(frameId)->textStyle);
}

float FrameTextStyleGetHeight(int32_t style)
{
    ASSERT_MSG(style != FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT");
    return StyleHeight(style);
}

void FrameLayoutText(uint32_t frameId, const char16_t* text, unsigned count, const FrameRect& rect,
                     uint32_t layoutFlags, int32_t style, uint32_t renderFlags, uint32_t color,
                     FrameTextParams* params, TArray<HGrModel>* models)
{
    ASSERT(frameId);
    ASSERT(text);
    Layout(FrameLookup(frameId), text, count, rect, layoutFlags, style, renderFlags, color, params,
           models);
}

void FrameTextToModels(uint32_t frameId, const char16_t* text, unsigned count,
                       const FrameRect& rect, uint32_t layoutFlags, uint32_t renderFlags,
                       uint32_t color, TArray<HGrModel>* models)
{
    ASSERT(models);
    FrameLayoutText(frameId, text, count, rect, layoutFlags, -1, renderFlags, color, nullptr,
                    models);
}

void FrameSetLayerText(uint32_t frameId, const char16_t* text, unsigned count,
                       const FrameRect& rect, uint32_t layoutFlags, int32_t style,
                       uint32_t renderFlags, uint32_t color, FrameTextParams* params,
                       TArray<HGrModel>* models, unsigned layer)
{
    ASSERT(frameId);
    ASSERT(text);
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    Frame* frame = FrameLookup(frameId);
    TArray<HGrModel> local;
    TArray<HGrModel>* list = models ? models : &local;
    // The caller's list may already hold models; those from this position on are the new ones, and
    // just they go to the layer.
    const unsigned first = list->Count();
    Layout(frame, text, count, rect, layoutFlags, style, renderFlags, color, params, list);
    const unsigned made = list->Count() - first;
    if (made)
        FrameSetLayerModels(frameId, made, list->Ptr() + first, layer);
    // Without a list of the caller's the layer's references are the only ones.
    if (!models) {
        for (unsigned i = 0; i < local.Count(); ++i)
            HandleClose(local[i]);
    }
}

void FrameSetTextRecord(uint32_t frameId, const FrameTextRec& rec)
{
    ASSERT(frameId);
    const TextStyle& style = LookupStyle(FrameLookup(frameId)->textStyle);
    FrameSetLayerText(frameId, rec.text, rec.count, rec.rect, rec.layoutFlags,
                      FRAME_TEXT_STYLE_DEFAULT, rec.renderFlags, style.color, rec.params,
                      rec.models, FRAME_TEXT_LAYER);
}

FramePoint FrameMeasureText(uint32_t frameId, const char16_t* text, unsigned count,
                            const FrameRect& rect, uint32_t layoutFlags, int32_t style,
                            uint32_t renderFlags, FrameTextParams* params)
{
    ASSERT(frameId);
    ASSERT(text);
    FrameRect localBounds{};
    // The caller's parameters are copied so that a bounds pointer can be put in without changing
    // them. The pointers in the copy are the caller's, so flow, lines and character count are
    // still written.
    FrameTextParams local{};
    if (params)
        local = *params;
    if (!(local.flags & FRAME_TEXT_WANT_BOUNDS) || !local.bounds) {
        local.flags |= FRAME_TEXT_WANT_BOUNDS;
        local.bounds = &localBounds;
    }
    Layout(FrameLookup(frameId), text, count, rect, layoutFlags, style, renderFlags, 0, &local,
           nullptr);
    // Without lines the bounds are still inside out and would give a negative size.
    if (!s_lines.Count())
        return FramePoint{0, 0};
    const FrameRect& b = *local.bounds;
    return FramePoint{b.right - b.left, b.top - b.bottom};
}

int32_t FrameSendTextMessage(uint32_t frameId, uint32_t msgId, const char16_t* text, unsigned count,
                             const FrameRect& rect, uint32_t layoutFlags, uint32_t renderFlags,
                             uint32_t color, FrameTextParams* params, TArray<HGrModel>* models)
{
    ASSERT(frameId);
    ASSERT_MSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    ASSERT(text);
    // The record lives on this stack and holds the caller's pointers, so a receiver must not keep
    // it after the message returns.
    FrameTextRec rec{text, count, rect, layoutFlags, renderFlags, color, params, models};
    return FrameSendMessage(frameId, msgId, &rec, nullptr);
}

void FrTextDecodeCoded(uint32_t frameId, const char16_t* codedString, uint32_t key)
{
    ASSERT(frameId);
    ASSERT_MSG(codedString, "string");
    FrameLookup(frameId);
    const uint32_t hash = RequestHash(frameId, key);
    // A new request replaces a running one for the same pair, whose result is then not delivered.
    // The ids are compared as well because different pairs can share a hash.
    if (CDecodeRequest* old = s_requests.FindIf(hash, [&](const CDecodeRequest* r) {
            return r->m_frameId == frameId && r->m_key == key;
        }))
        CancelRequest(old);
    CDecodeRequest* request = MEM_NEW(CDecodeRequest);
    request->m_frameId = frameId;
    request->m_key = key;
    // Added before decoding starts, since DecodeDone takes the request out of the table. It must
    // not be used after the call below, as it may already have been deleted.
    s_requests.Add(request, hash);
    FrTextDecode(codedString, DecodeDone, request);
}

void FrTextStyleReset()
{
    // The tags are plain pointers that clearing the array would not free. With the array empty,
    // LookupStyle returns the default style again.
    for (unsigned i = 0; i < s_styles.Count(); ++i) {
        if (s_styles[i].tag)
            MEM_FREE(s_styles[i].tag);
    }
    s_styles.Clear();
}

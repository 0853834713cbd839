// The mark-up text control.
#include "engine/controls/ctltextmlctl.h"

#include <algorithm>

#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltextml.h"

namespace {

// Shows mark-up text in a frame, with plain runs drawn on the frame's text layer and links and
// images made into child frames. Coded text is stored first, the decoder's answer arrives later as
// a message, and only then is there anything to lay out. The same pass over the decoded text
// serves four jobs, chosen by its callbacks: drawing, measuring, building children and collecting
// links for the parent. Drawing, measuring and child building share one layout routine, so buttons
// land in the gaps that drawing leaves. The setters change the base style or the text and then
// rebuild the children.
const uint32_t TEXTML_ANCHOR_ON_PRESS = 0x2000;
// Stands in for a missing width or height limit, so that a pass is not cut short by the rectangle.
const float TEXTML_EXTENT = 1e6f;

// One entry per link button, so a link that wraps over two lines has two entries with the same id
// and text. The button's user data is the index of its entry.
struct CAnchorParam
{
    int32_t id;
    char16_t text[CtlTextMl::TAG_TEXT_CHARS];
    uint32_t frameId;
};

// Per-frame state, made on the create message and freed on the destroy message. Anything that lets
// the parent run code may destroy the frame and this object with it, so check FrameIsValid before
// touching members after such a call.
class CTextMl : public CtlInstance<CTextMl>
{
  public:
    CTextMl()
    {
        m_base = CtlTextMl::MarkupDefaultStyle();
        m_base.linkValue = 0;
    }
    // The link strings and the image materials are owned here and are not released by their
    // arrays.
    ~CTextMl() override
    {
        CtlTextMl::MarkupLinksClear(&m_anchors);
        for (unsigned i = 0; i < m_images.Count(); ++i)
            HandleCloseSafe(m_images[i]);
    }

    bool Decoded() const { return m_start >= 0; }
    // Valid only while Decoded() holds. The pointer goes into m_text, so appending to or assigning
    // that array can leave it dangling.
    const char16_t* DecodedText() const { return m_text.Ptr() + m_start; }
    // Marks the text as undecoded and asks for a decode; the result comes back as
    // FRAME_MSG_TEXT_DECODED. Callers that keep the coded text must cut off the old decoded part
    // first, because m_start is lost here.
    void StartDecode(uint32_t key)
    {
        m_start = -1;
        FrTextDecodeCoded(m_frameId, m_text.Ptr(), key);
    }
    void Changed()
    {
        // Before the first rect change there is no size to lay out in; that message builds the
        // children itself.
        if (m_sized)
            BuildChildren(m_size.x, m_size.y);
        // Rebuilding destroys child frames, so the frame is checked again before it is used.
        if (!FrameIsValid(m_frameId))
            return;
        FrameUpdateRect(m_frameId);
        FrameInvalidateContent(m_frameId);
    }
    void Pass(float width, float height, CtlTextMl::MarkupImageFunc imageFunc,
              CtlTextMl::MarkupSnippetFunc snippet, FrameRect* bounds)
    {
        CtlTextMl::Markup(m_base, FrameGetFontHeight(m_frameId), FrameRect{0, 0, width, height},
                          bounds, DecodedText(), m_images.Ptr(), m_images.Count(), imageFunc,
                          snippet, this);
    }
    void BuildChildren(float width, float height);

    // Holds the coded text with its terminator, followed by the decoded text with its own once
    // that has arrived.
    TArray<char16_t> m_text{128};
    // Index in m_text where the decoded text begins, or -1 while none is there. Coded text of 2
    // characters takes 3 entries, so its decoded text starts at 3.
    int32_t m_start = -1;
    // When set, the parent gets to edit each decoded text before it is stored.
    bool m_filter = false;
    // The style each pass starts from; open tags change a copy of it, not this one.
    CtlTextMl::MarkupStyle m_base;
    // Link value and text pairs, filled only when the frame reports its anchors to the parent.
    TArray<ArrayPair> m_anchors{32};
    TArray<CAnchorParam> m_params{64};
    // Owned materials, addressed by index from the mark-up. An entry may be null.
    TArray<HGrMaterial> m_images{64};
    // The client size of the last rect change.
    FramePoint m_size{0, 0};
    // Tells a real size of 0 by 0 from no size yet.
    bool m_sized = false;
};

uint32_t CtltextmlctlLayoutFlags(const CTextMl* ml)
{
    return FrameTestStyles(ml->m_frameId, CTLTEXTML_STYLE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0;
}

bool ReportAnchors(const CTextMl* ml)
{
    return FrameTestStyles(ml->m_frameId, CTLTEXTML_STYLE_REPORT_ANCHORS) != 0;
}

// The runs of one pass: laid out in the text's own style, drawn or measured.
unsigned LayRun(CTextMl* ml, const CtlTextMl::MarkupStyle& style, const FrameRect& rect,
                FramePoint* lineOffset, FrameRect* bounds, const char16_t* text, unsigned count,
                bool draw, TArray<FrameTextLine>* lines)
{
    // Offsets run downwards as negative y. In a rectangle 40 high, an offset of -40 gives 0 <= 0:
    // no room is left and no characters are used. A rectangle without width ends the same way.
    if (rect.top + lineOffset->y <= rect.bottom || rect.right <= rect.left)
        return 0;
    // Layout reports through params: the characters that fitted, their bounds and, only if the
    // caller passed an array, the separate lines. The line offset is passed on as well, so the
    // next run continues where this one ended.
    uint32_t chars = 0;
    FrameRect runBounds{0, 0, 0, 0};
    FrameTextParams params{FRAME_TEXT_WANT_CHARS | FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_FLOW |
                               (lines ? FRAME_TEXT_WANT_LINES : 0u),
                           &runBounds, &chars, lines, lineOffset};
    const int32_t textStyle = style.font < 0 ? CTL_TEXT_STYLE_OWN : style.font;
    if (draw)
        FrameSetLayerText(ml->m_frameId, text, count, rect, CtltextmlctlLayoutFlags(ml), textStyle,
                          style.textFlags, CtlTextMl::MarkupTextColor(style), &params, nullptr,
                          FRAME_TEXT_LAYER);
    else
        FrameMeasureText(ml->m_frameId, text, count, rect, CtltextmlctlLayoutFlags(ml), textStyle,
                         style.textFlags, &params);
    // When nothing fitted, the caller's bounds are left as they were.
    if (chars)
        *bounds = runBounds;
    return chars;
}

unsigned DrawSnippet(const CtlTextMl::MarkupStyle& style, const FrameRect& rect,
                     FramePoint* lineOffset, FrameRect* bounds, const char16_t* text,
                     unsigned count, void* param)
{
    auto* ml = static_cast<CTextMl*>(param);
    if (style.linkFlag && ReportAnchors(ml))
        return count; // hidden: reported to the parent instead
    // Link runs are measured but not drawn, because their buttons show the text. Measuring still
    // moves the line offset, so the plain text after a link starts in the right place.
    return LayRun(ml, style, rect, lineOffset, bounds, text, count, !style.linkFlag, nullptr);
}

unsigned MeasureSnippet(const CtlTextMl::MarkupStyle& style, const FrameRect& rect,
                        FramePoint* lineOffset, FrameRect* bounds, const char16_t* text,
                        unsigned count, void* param)
{
    auto* ml = static_cast<CTextMl*>(param);
    // Consumes the run without moving the line offset, so reported links take no space. This must
    // match DrawSnippet, or the measured size would differ from what is drawn.
    if (style.linkFlag && ReportAnchors(ml))
        return count;
    return LayRun(ml, style, rect, lineOffset, bounds, text, count, false, nullptr);
}

unsigned CollectSnippet(const CtlTextMl::MarkupStyle& style, const FrameRect&, FramePoint*,
                        FrameRect*, const char16_t* text, unsigned count, void* param)
{
    auto* ml = static_cast<CTextMl*>(param);
    // Every run is passed on and the collector keeps only those with the link flag. Nothing is
    // laid out, so each run is consumed whole.
    CtlTextMl::MarkupCollectLink(&ml->m_anchors, style, text, count);
    return count;
}

// Makes one text button for each visual line of a link. Other runs are only measured, to keep the
// line offset in step with the drawing pass.
unsigned ChildSnippet(const CtlTextMl::MarkupStyle& style, const FrameRect& rect,
                      FramePoint* lineOffset, FrameRect* bounds, const char16_t* text,
                      unsigned count, void* param)
{
    auto* ml = static_cast<CTextMl*>(param);
    if (!style.linkFlag || ReportAnchors(ml))
        return MeasureSnippet(style, rect, lineOffset, bounds, text, count, param);
    TArray<FrameTextLine> lines;
    const unsigned used = LayRun(ml, style, rect, lineOffset, bounds, text, count, false, &lines);
    // The value equals the button's CTLTEXTBTN_STYLE_ON_PRESS, so links then click on the press
    // instead of the release.
    const uint32_t styles = FrameTestStyles(ml->m_frameId, CTLTEXTML_STYLE_ANCHOR_ON_PRESS)
                                ? TEXTML_ANCHOR_ON_PRESS
                                : 0;
    for (unsigned i = 0; i < lines.Count(); ++i) {
        const FrameTextLine& line = lines[i];
        // A line without drawn characters would give an empty button.
        if (!line.drawn)
            continue;
        const uint32_t button = FrameCreate(ml->m_frameId, styles, CTLTEXTML_CHILD_ANCHOR,
                                            CtlTextBtnProc, nullptr, nullptr);
        CAnchorParam* anchor = ml->m_params.New();
        anchor->id = style.linkValue;
        StrCopy(anchor->text, style.linkText, CtlTextMl::TAG_TEXT_CHARS);
        anchor->frameId = button;
        // The index stays good for the button's whole life: entries are only added until
        // BuildChildren empties the array and destroys the buttons together.
        FrameSetUserData(button, ml->m_params.Count() - 1);
        TArray<char16_t> piece;
        // The line is a stretch of the run with a length, so it is copied and terminated for the
        // button. Five drawn characters make a count of 6.
        piece.Append(line.text, line.drawn);
        piece.Push(0);
        CtlTextBtnSetText(button, piece.Ptr(), piece.Count());
        CtlTextBtnSetColor(button, style.linkColor);
        CtlTextBtnSetHoverColor(button, style.linkHoverColor);
        // This style field carries the value of CTLTEXTML_MSG_SET_ANCHOR_VALUE, which ends up as
        // the button's text layout.
        CtlTextBtnSetTextLayout(button, style.reserved);
        FrameSetRect(button, FramePoint{line.x0, line.y0},
                     FramePoint{line.x1 - line.x0, line.y1 - line.y0});
    }
    return used;
}

void ChildImage(const CtlTextMl::MarkupImage& image, void* param)
{
    auto* ml = static_cast<CTextMl*>(param);
    if (!image.material)
        return; // images by file id are drawn by the owner's subclass
    // The image record does not say whether it sits in a link, so that is read from the pass's
    // current style. This works only while a pass is running.
    const CtlTextMl::MarkupStyle* style = CtlTextMl::MarkupGetStyle();
    const bool inAnchor = style->linkFlag != 0;
    const uint32_t child = FrameCreate(
        ml->m_frameId, 0, inAnchor ? CTLTEXTML_CHILD_ANCHOR_IMAGE : CTLTEXTML_CHILD_IMAGE,
        CtlImgProc, nullptr, nullptr);
    if (inAnchor) {
        FrameSetMouseFlags(child, 17, 0);
        // Unlike a text button, an image stores the link value itself and has no entry in
        // m_params. The click handler relies on this difference.
        FrameSetUserData(child, uint32_t(style->linkValue));
    } else {
        FrameSetMouseFlags(child, 0, 0xffffffff);
    }
    // The shown part is passed as fractions of the art: a view 32 wide at x 16 in art 64 wide
    // becomes size 0.5 at position 0.25.
    CtlImgSetImage(
        child, image.material, image.artSize,
        FramePoint{image.viewSize.x / image.artSize.x, image.viewSize.y / image.artSize.y},
        FramePoint{image.viewPos.x / image.artSize.x, image.viewPos.y / image.artSize.y});
    FrameSetRect(
        child, FramePoint{image.rect.left, image.rect.bottom},
        FramePoint{image.rect.right - image.rect.left, image.rect.top - image.rect.bottom});
}

void CTextMl::BuildChildren(float width, float height)
{
    // Emptied together with the children, since the entries name their frames. A late click from
    // an old button then fails the index check in the notify handler.
    m_params.SetCount(0);
    FrameDestroyChildren(m_frameId);
    // While a decode is pending this leaves the frame without children, so links of the old text
    // do not linger.
    if (!FrameIsValid(m_frameId) || !Decoded())
        return;
    FrameRect bounds{0, 0, 0, 0};
    Pass(width, height, ChildImage, ChildSnippet, &bounds);
}

// Appends the text with its terminator and does not clear the array; the public getters empty it
// first.
void CtltextmlctlCopyOut(TArray<char16_t>* out, const char16_t* text)
{
    out->Append(text, StrLen(text) + 1);
}

// An unchanged colour returns false and skips the rebuild of all children.
bool SetColor(CTextMl* ml, uint32_t* field, const void* msg)
{
    const uint32_t color = *static_cast<const uint32_t*>(msg);
    if (*field == color)
        return false;
    *field = color;
    ml->Changed();
    return true;
}

// Answers both anchor queries. The parameter is the text of the first entry with the id; the link
// text is joined from all buttons with that id, in the order they were made. The buffer needs room
// for at least one character and stays empty when nothing matches.
void AnchorQuery(CTextMl* ml, const CtlTextMlAnchorQuery* query, char16_t* buffer, bool param)
{
    ASSERT(buffer);
    buffer[0] = 0;
    unsigned used = 0;
    for (unsigned i = 0; i < ml->m_params.Count(); ++i) {
        const CAnchorParam& anchor = ml->m_params[i];
        if (anchor.id != query->anchorId || !FrameIsValid(anchor.frameId))
            continue;
        if (param) {
            StrCopy(buffer, anchor.text, query->maxChars);
            return;
        }
        // Stops when only the terminator would fit. With maxChars 10 and a first piece of 6, the
        // next button is offered the remaining 4, starting on the old terminator.
        if (used + 1 >= query->maxChars)
            break;
        CtlTextBtnGetText(anchor.frameId, buffer + used, query->maxChars - used);
        used += StrLen(buffer + used);
    }
}

} // namespace

int32_t CtlTextMlProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Without an instance slot only the base query can be answered.
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0;
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE: {
            CTextMl* ml = CTextMl::Create(hdr, msg);
            // The create message may carry a pointer to the initial coded text; without one the
            // control starts empty.
            if (const auto* coded =
                    static_cast<const char16_t*>(msg ? *static_cast<void**>(msg) : nullptr)) {
                ml->m_text.Assign(coded, StrLen(coded) + 1);
                ml->StartDecode(0);
            }
            // Asks for the fonts message, which is handled below by decoding the text again.
            FrameRegisterMessage(frameId, FRAME_MSG_FONTS);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            CTextMl::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    // The slot exists but holds no object, before creation or after destruction, so the base
    // handles the message.
    if (!*hdr->param)
        return FrameCallBaseProc(hdr, msg, out);

    CTextMl* ml = CTextMl::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            // Text is laid out again only when its layer was invalidated. No image callback is
            // given, because images are child frames.
            if (ml->Decoded() && (rec->invalidLayers & (1u << FRAME_TEXT_LAYER))) {
                FrameRect bounds{0, 0, 0, 0};
                ml->Pass(rec->clientWidth, rec->clientHeight, nullptr, DrawSnippet, &bounds);
            }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == CTLTEXTML_CHILD_ANCHOR &&
                rec->notifyId == CTLTEXTBTN_NOTIFY_CLICKED) {
                // For text buttons the user data is an index into m_params, and the id is looked
                // up there.
                const uint32_t index = FrameGetUserData(rec->childId);
                if (index < ml->m_params.Count())
                    FrameNotifyParent(frameId, CTLTEXTML_NOTIFY_CLICKED,
                                      uintptr_t(uint32_t(ml->m_params[index].id)), rec->data);
                return 0;
            }
            if (rec->childCode == CTLTEXTML_CHILD_ANCHOR_IMAGE &&
                rec->notifyId == CTLIMG_NOTIFY_PRESSED) {
                // For images the user data is already the link value. In both cases an id of -1
                // reaches the parent as 0xFFFFFFFF, not sign-extended.
                FrameNotifyParent(frameId, CTLTEXTML_NOTIFY_CLICKED, FrameGetUserData(rec->childId),
                                  rec->param);
                return 0;
            }
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            // Kept so that Changed can rebuild the children later without a new rect message.
            ml->m_size = FramePoint{size[0], size[1]};
            ml->m_sized = true;
            ml->BuildChildren(size[0], size[1]);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            FrameRect bounds{0, 0, 0, 0};
            if (ml->Decoded()) {
                // A limit of zero or less means unlimited. A maxWidth of 0 is measured at 1e6, so
                // lines break only where the mark-up breaks them.
                ml->Pass(rec->maxWidth > 0 ? rec->maxWidth : TEXTML_EXTENT,
                         rec->maxHeight > 0 ? rec->maxHeight : TEXTML_EXTENT, nullptr,
                         MeasureSnippet, &bounds);
            }
            // Undecoded or empty text leaves the bounds at zero and answers 0 by 0.
            FrameAnswerMeasure(msg, FramePoint{std::max(0.0f, bounds.right - bounds.left),
                                               std::max(0.0f, bounds.top - bounds.bottom)});
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(frameId);
            FrameUpdateRect(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
            // A second answer for text that is already decoded is dropped, or it would be appended
            // after the first.
            if (ml->Decoded())
                return 0;
            ml->m_start = int32_t(ml->m_text.Count());
            if (ml->m_filter) {
                // The parent edits this copy in place and must leave it terminated, because it is
                // read back up to its first zero.
                TArray<char16_t> copy;
                CtltextmlctlCopyOut(&copy, rec->text);
                FrameNotifyParent(frameId, CTLTEXTML_NOTIFY_FILTER, 0, uintptr_t(&copy));
                // The parent may have destroyed the frame in its handler, and ml would be gone
                // with it.
                if (!FrameIsValid(frameId))
                    return 0;
                ml->m_text.Append(copy.Ptr(), StrLen(copy.Ptr()) + 1);
            } else {
                ml->m_text.Append(rec->text, StrLen(rec->text) + 1);
            }
            ml->Changed();
            FrameNotifyParent(frameId, CTLTEXTML_NOTIFY_DECODED, rec->key, 0);
            // The validity test must come first, since ReportAnchors reads through ml.
            if (FrameIsValid(frameId) && ReportAnchors(ml)) {
                // Cleared first so that each report holds the links of the current text only. The
                // list remains the control's property: its strings are freed at the next decode or
                // on destruction, so the parent must copy what it wants to keep.
                CtlTextMl::MarkupLinksClear(&ml->m_anchors);
                FrameRect bounds{0, 0, 0, 0};
                ml->Pass(TEXTML_EXTENT, TEXTML_EXTENT, nullptr, CollectSnippet, &bounds);
                FrameNotifyParent(frameId, CTLTEXTML_NOTIFY_ANCHORS, 0, uintptr_t(&ml->m_anchors));
            }
            return 0;
        }
        case FRAME_MSG_FONTS:
            if (ml->m_text.Count() && ml->Decoded()) {
                // Drops the decoded part and keeps the coded one. This must precede StartDecode,
                // which resets m_start to -1.
                ml->m_text.Truncate(uint32_t(ml->m_start));
                ml->StartDecode(static_cast<const uint32_t*>(msg)[1]);
                ml->Changed();
            }
            break;
        case CTLTEXTML_MSG_FLUSH:
            // Only filtered text is decoded again, to send it through the parent's filter once
            // more. If a decode is still pending nothing is needed, as its result will pass the
            // filter on arrival. The old children stay until the new text is there.
            if (ml->m_filter && ml->Decoded()) {
                ml->m_text.Truncate(uint32_t(ml->m_start));
                ml->StartDecode(0);
            }
            return 0;
        case CTLTEXTML_MSG_GET_ANCHOR_TEXT:
        case CTLTEXTML_MSG_GET_ANCHOR_PARAM:
            AnchorQuery(ml, static_cast<const CtlTextMlAnchorQuery*>(msg),
                        static_cast<char16_t*>(out), hdr->msgId == CTLTEXTML_MSG_GET_ANCHOR_PARAM);
            return 0;
        case CTLTEXTML_MSG_GET_TEXT:
            ASSERT_MSG(out, "decodedText");
            // Before decoding has finished the answer is an empty string, not an error.
            CtltextmlctlCopyOut(static_cast<TArray<char16_t>*>(out),
                                ml->Decoded() ? ml->DecodedText() : u"");
            return 0;
        case CTLTEXTML_MSG_GET_CODED:
            ASSERT_MSG(out, "codedText");
            // The copy ends at the first terminator, so the decoded text stored behind it is not
            // included.
            CtltextmlctlCopyOut(static_cast<TArray<char16_t>*>(out),
                                ml->m_text.Count() ? ml->m_text.Ptr() : u"");
            return 0;
        case CTLTEXTML_MSG_SET_ANCHOR_COLOR:
            SetColor(ml, &ml->m_base.linkColor, msg);
            return 0;
        case CTLTEXTML_MSG_SET_ANCHOR_VALUE:
            ml->m_base.reserved = uint32_t(uintptr_t(msg));
            ml->Changed();
            return 0;
        case CTLTEXTML_MSG_SET_HOVER_COLOR:
            SetColor(ml, &ml->m_base.linkHoverColor, msg);
            return 0;
        case CTLTEXTML_MSG_SET_TEXT_COLOR: {
            uint32_t color = uint32_t(ml->m_base.color);
            if (SetColor(ml, &color, msg))
                ml->m_base.color = int32_t(color);
            return 0;
        }
        case CTLTEXTML_MSG_SET_FILTER:
            // Applies from the next decode on; text already shown stays as it is until a flush or
            // new text.
            ml->m_filter = uintptr_t(msg) != 0;
            return 0;
        case CTLTEXTML_MSG_SET_TEXT_FLAGS:
            ml->m_base.textFlags = uint32_t(uintptr_t(msg));
            ml->Changed();
            return 0;
        case CTLTEXTML_MSG_SET_CODED_IMAGES: {
            const auto* rec = static_cast<const CtlTextMlCodedImagesRec*>(msg);
            ASSERT_MSG(rec->codedText, "msg.codedText");
            ASSERT_MSG(!(rec->imageCount && !rec->imageFilenames),
                       "!(msg.imageCount && !msg.imageFilenames)");
            // The old materials belong to the old text. They are closed before the array is
            // emptied, which would otherwise lose the handles.
            for (unsigned i = 0; i < ml->m_images.Count(); ++i)
                HandleCloseSafe(ml->m_images[i]);
            ml->m_images.SetCount(0);
            // A file that cannot be read keeps its index with no image.
            for (uint32_t i = 0; i < rec->imageCount; ++i) {
                ASSERT_MSG(rec->imageFilenames[i], "filename");
                ml->m_images.Push(CtlTextMl::MarkupMaterialFromFile(rec->imageFilenames[i], 410));
            }
            // Assigning replaces the whole buffer, including the decoded part of the previous
            // text.
            ml->m_text.Assign(rec->codedText, StrLen(rec->codedText) + 1);
            ml->StartDecode(0);
            ml->Changed();
            return 0;
        }
        case CTLTEXTML_MSG_SET_CODED: {
            const auto* coded = static_cast<const char16_t*>(msg);
            ASSERT_MSG(coded, "codedText");
            // Setting text without images also drops the earlier ones, so image indexes in the new
            // text find an empty list.
            for (unsigned i = 0; i < ml->m_images.Count(); ++i)
                HandleCloseSafe(ml->m_images[i]);
            ml->m_images.SetCount(0);
            ml->m_text.Assign(coded, StrLen(coded) + 1);
            ml->StartDecode(0);
            ml->Changed();
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Has an effect only while the filter is on; use it when the parent's filter would now give a
// different result.
void CtlTextMlFlush(uint32_t frameId)
{
    CtlSendValue(frameId, CTLTEXTML_MSG_FLUSH, 0);
}

void CtlTextMlGetAnchorText(uint32_t frameId, int32_t anchorId, uint32_t maxChars, char16_t* buffer)
{
    ASSERT(frameId);
    CtlTextMlAnchorQuery query{anchorId, maxChars};
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_ANCHOR_TEXT, &query, buffer);
}

void CtlTextMlGetAnchorParam(uint32_t frameId, int32_t anchorId, uint32_t maxChars,
                             char16_t* buffer)
{
    ASSERT(frameId);
    CtlTextMlAnchorQuery query{anchorId, maxChars};
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_ANCHOR_PARAM, &query, buffer);
}

void CtlTextMlGetText(uint32_t frameId, TArray<char16_t>* decodedText)
{
    ASSERT(frameId);
    ASSERT_MSG(decodedText, "decodedText");
    // The handler appends. Without this, a reused array would still begin with the previous string
    // and its terminator.
    decodedText->SetCount(0);
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_TEXT, nullptr, decodedText);
}

void CtlTextMlGetCoded(uint32_t frameId, TArray<char16_t>* codedText)
{
    ASSERT(frameId);
    ASSERT_MSG(codedText, "codedText");
    codedText->SetCount(0);
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_CODED, nullptr, codedText);
}

void CtlTextMlSetAnchorColor(uint32_t frameId, uint32_t color)
{
    ASSERT(frameId);
    // Colours travel by address because the handler reads through the message pointer.
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_ANCHOR_COLOR, &color, nullptr);
}

void CtlTextMlSetAnchorValue(uint32_t frameId, uint32_t value)
{
    // Here the value itself travels in the message pointer, unlike the colours, so the two ways of
    // sending must not be mixed.
    CtlSendValue(frameId, CTLTEXTML_MSG_SET_ANCHOR_VALUE, value);
}

void CtlTextMlSetHoverColor(uint32_t frameId, uint32_t color)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_HOVER_COLOR, &color, nullptr);
}

void CtlTextMlSetTextColor(uint32_t frameId, uint32_t color)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
}

void CtlTextMlSetFilter(uint32_t frameId, bool filter)
{
    CtlSendValue(frameId, CTLTEXTML_MSG_SET_FILTER, filter ? 1 : 0);
}

void CtlTextMlSetTextFlags(uint32_t frameId, uint32_t flags)
{
    CtlSendValue(frameId, CTLTEXTML_MSG_SET_TEXT_FLAGS, flags);
}

void CtlTextMlSetCoded(uint32_t frameId, const char16_t* codedText)
{
    ASSERT(frameId);
    ASSERT_MSG(codedText, "codedText");
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

void CtlTextMlSetCodedImages(uint32_t frameId, const char16_t* codedText, uint32_t imageCount,
                             const char16_t* const* imageFilenames)
{
    CtlTextMlCodedImagesRec rec{codedText, imageCount, imageFilenames};
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_CODED_IMAGES, &rec, nullptr);
}

// Takes no frame, because the bullet is not tied to a single control.
void CtlTextMlSetBullet(const char16_t* fileName, FramePoint artSize, FramePoint viewPos,
                        FramePoint viewSize, FramePoint offset)
{
    CtlTextMl::MarkupSetBullet(fileName, artSize, viewPos, viewSize, offset);
}

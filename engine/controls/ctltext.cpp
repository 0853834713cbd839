// The static text control.
#include "engine/controls/ctltext.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grgeom.h"

namespace {

// Draws and measures one string in a frame, either plain text or a coded string that is sent off
// for decoding and shown once the answer comes. CtlTextProc receives the frame's messages; a
// change of text marks the text layer invalid, and BuildLayer then lays the text out again. The
// state shared between them is m_text and m_start: m_start is 0 for plain text, -1 while a decode
// is pending, and otherwise the index in m_text where the decoded text starts, behind the coded
// string. The CtlText functions at the end wrap the messages for callers.
class CText : public CtlInstance<CText>
{
  public:
    ~CText() override { ReleaseModels(); }

    virtual void BuildLayer(const FrameMsgHdr* hdr, const FrameContentBuiltRec* rec);

    void ReleaseModels()
    {
        // The handles in m_models are owned here. Emptying the array after the loop keeps the next
        // build or the destructor from closing them twice.
        for (unsigned i = 0; i < m_models.Count(); ++i)
            HandleClose(m_models[i]);
        m_models.SetCount(0);
    }
    bool Shown() const { return m_start >= 0; }
    const char16_t* ShownText() const { return m_text.Ptr() + m_start; }
    // The order matters: a pending -1 stops at Shown before it is cast to unsigned or used as an
    // offset, and an empty array stops at the count. A lone terminator counts as no text.
    bool HasText() const { return Shown() && m_text.Count() > unsigned(m_start) && *ShownText(); }

    TArray<char16_t> m_text{128};
    int32_t m_start = 0;
    uint32_t m_color = 0;
    uint32_t m_textFlags = 0;
    // The model variant's laid-out text and its colour.
    TArray<HGrModel> m_models{64};
    uint32_t m_modelColor = 0xffffffff;
};

// Differs from CText in drawing alone: the layout fills m_models, which stays empty in the plain
// class.
class CTextModel : public CText
{
  public:
    void BuildLayer(const FrameMsgHdr* hdr, const FrameContentBuiltRec* rec) override;
};

// Measuring and drawing both use this mapping, so the size answered for the frame fits the layout
// drawn in it. Centre and single line together, 0x84000, give 0x11.
uint32_t LayoutFlags(uint32_t styles)
{
    uint32_t flags = 0;
    if (styles & CTLTEXT_STYLE_SINGLE_LINE)
        flags |= FRAME_TEXT_SINGLE_LINE;
    if (styles & CTLTEXT_STYLE_CENTER)
        flags |= FRAME_TEXT_CENTER;
    if (styles & CTLTEXT_STYLE_RIGHT)
        flags |= FRAME_TEXT_RIGHT;
    if (styles & CTLTEXT_STYLE_VCENTER)
        flags |= FRAME_TEXT_VCENTER;
    if (styles & CTLTEXT_STYLE_BOTTOM)
        flags |= FRAME_TEXT_BOTTOM;
    return flags;
}

void CText::BuildLayer(const FrameMsgHdr* hdr, const FrameContentBuiltRec* rec)
{
    if (!HasText() || !(rec->invalidLayers & (1u << FRAME_TEXT_LAYER)))
        return;
    const char16_t* text = ShownText();
    FrameSetLayerText(hdr->frameId, text, StrLen(text),
                      FrameRect{0, 0, rec->clientWidth, rec->clientHeight},
                      LayoutFlags(hdr->styles), CTL_TEXT_STYLE_OWN, m_textFlags, m_color, nullptr,
                      nullptr, FRAME_TEXT_LAYER);
}

void CTextModel::BuildLayer(const FrameMsgHdr* hdr, const FrameContentBuiltRec* rec)
{
    if (!HasText() || !(rec->invalidLayers & (1u << FRAME_TEXT_LAYER)))
        return;
    // The handles of the previous layout are closed first, because the call below gets the same
    // array for the new models.
    ReleaseModels();
    const char16_t* text = ShownText();
    FrameSetLayerText(hdr->frameId, text, StrLen(text),
                      FrameRect{0, 0, rec->clientWidth, rec->clientHeight},
                      LayoutFlags(hdr->styles), CTL_TEXT_STYLE_OWN, m_textFlags, m_color, nullptr,
                      &m_models, FRAME_TEXT_LAYER);
    // New models are coloured at once, since m_modelColor may have been set before they existed.
    for (unsigned i = 0; i < m_models.Count(); ++i)
        GrModelSetColor(m_models[i], m_modelColor);
}

// Copies the terminator too, so the count grows by the length plus one. What the array already
// holds stays in front, which is why the public getters empty it first.
void CopyOut(TArray<char16_t>* out, const char16_t* text)
{
    out->Append(text, StrLen(text) + 1);
}

void StartDecode(CText* text, uint32_t key)
{
    // Marked as pending before the request, so that even an answer given during the call would be
    // accepted.
    text->m_start = -1;
    FrTextDecodeCoded(text->m_frameId, text->m_text.Ptr(), key);
}

} // namespace

int32_t CtlTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0; // the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    // The first switch takes the messages that need no instance, create it or remove it; the
    // second works on an existing one. A case that breaks goes on to the base procedure, a case
    // that returns 0 ends here.
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE: {
            CText* text = nullptr;
            if (hdr->styles & CTLTEXT_STYLE_MODEL) {
                ASSERT_MSG(!*hdr->param, "!*hdr.param");
                // CText::Create would make the plain class, so this branch fills the instance slot
                // itself. It must also set m_frameId, which StartDecode uses for its request.
                text = MEM_NEW(CTextModel);
                *hdr->param = text;
                text->m_frameId = frameId;
            } else {
                text = CText::Create(hdr, msg);
            }
            // The create parameter points to a slot holding the string pointer. Either may be
            // null, and the control then starts empty.
            if (const void* coded = msg ? *static_cast<void**>(msg) : nullptr) {
                const auto* s = static_cast<const char16_t*>(coded);
                text->m_text.Assign(s, StrLen(s) + 1);
                StartDecode(text, 0);
            }
            FrameSetMouseFlags(frameId, 0, 0xffffffff);
            FrameRegisterMessage(frameId, FRAME_MSG_FONTS);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            CText::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }

    CText* text = CText::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            text->BuildLayer(hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            // A pending decode is measured like empty text: no width, and one font height in
            // single-line style, so the line keeps its height while the text is awaited.
            if (!text->HasText()) {
                FrameAnswerMeasure(msg, FramePoint{0, (hdr->styles & CTLTEXT_STYLE_SINGLE_LINE)
                                                          ? FrameGetFontHeight(frameId)
                                                          : 0});
            } else {
                const char16_t* s = text->ShownText();
                FrameAnswerMeasure(msg,
                                   FrameMeasureText(frameId, s, StrLen(s),
                                                    FrameRect{0, 0, rec->maxWidth, rec->maxHeight},
                                                    LayoutFlags(hdr->styles), CTL_TEXT_STYLE_OWN,
                                                    text->m_textFlags, nullptr));
            }
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(frameId);
            FrameUpdateRect(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
            // If plain text was set in the meantime, m_start is 0 and the late answer is not
            // taken.
            if (text->m_start != -1)
                break;
            // The coded string stays in front for later decoding. If it has 5 characters it takes
            // 6 places with its terminator, so m_start becomes 6.
            text->m_start = int32_t(text->m_text.Count());
            text->m_text.Append(rec->text, StrLen(rec->text) + 1);
            FrameInvalidateLayers(frameId, 1u << FRAME_TEXT_LAYER);
            FrameUpdateRect(frameId);
            FrameNotifyParent(frameId, CTLTEXT_NOTIFY_DECODED, rec->key, 0);
            return 0;
        }
        case FRAME_MSG_FONTS:
            if (text->m_start != 0 && text->m_text.Count()) {
                // Cuts behind the first terminator to drop the old decoded text: 5 coded and 3
                // decoded characters fill 10 places, and 6 remain. Otherwise the new answer would
                // land behind the old one.
                text->m_text.Truncate(StrLen(text->m_text.Ptr()) + 1);
                StartDecode(text, static_cast<const uint32_t*>(msg)[1]);
                FrameInvalidateLayers(frameId, 1u << FRAME_TEXT_LAYER);
            }
            break;
        case CTLTEXT_MSG_GET_CODED: {
            ASSERT_MSG(out, "codedText");
            auto* array = static_cast<TArray<char16_t>*>(out);
            CopyOut(array, text->m_text.Count() ? text->m_text.Ptr() : u"");
            return 0;
        }
        case CTLTEXT_MSG_GET_COLOR:
            ASSERT_MSG(out, "color");
            *static_cast<uint32_t*>(out) = text->m_color;
            return 0;
        case CTLTEXT_MSG_GET_TEXT: {
            ASSERT_MSG(out, "decodedText");
            auto* array = static_cast<TArray<char16_t>*>(out);
            // While a decode is pending the caller gets an empty string, not the coded one.
            CopyOut(array, text->HasText() ? text->ShownText() : u"");
            return 0;
        }
        case CTLTEXT_MSG_SET_MODEL_COLOR:
            ASSERT_MSG(FrameTestStyles(frameId, CTLTEXT_STYLE_MODEL),
                       "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
            text->m_modelColor = *static_cast<const uint32_t*>(msg);
            // Models kept from the last layout take the colour directly, so no layer is
            // invalidated.
            for (unsigned i = 0; i < text->m_models.Count(); ++i)
                GrModelSetColor(text->m_models[i], text->m_modelColor);
            return 0;
        case CTLTEXT_MSG_SET_COLOR: {
            const uint32_t color = *static_cast<const uint32_t*>(msg);
            if (color != text->m_color) {
                text->m_color = color;
                // The colour is an argument of the layout, so the layer is built again. The size
                // does not depend on it, hence no FrameUpdateRect.
                FrameInvalidateLayers(frameId, 1u << FRAME_TEXT_LAYER);
            }
            return 0;
        }
        case CTLTEXT_MSG_SET_FLAGS: {
            // The flags travel in the pointer value itself, while the colours are read through the
            // pointer.
            const uint32_t flags = uint32_t(uintptr_t(msg));
            if (flags != text->m_textFlags) {
                text->m_textFlags = flags;
                FrameInvalidateLayers(frameId, 1u << FRAME_TEXT_LAYER);
                FrameUpdateRect(frameId);
            }
            return 0;
        }
        case CTLTEXT_MSG_SET_CODED: {
            const auto* s = static_cast<const char16_t*>(msg);
            text->m_text.Assign(s, StrLen(s) + 1);
            StartDecode(text, 0);
            // The rectangle is not updated yet, because the size is known only when the decoded
            // text arrives.
            FrameInvalidateLayers(frameId, 1u << FRAME_TEXT_LAYER);
            return 0;
        }
        case CTLTEXT_MSG_SET_TEXT: {
            const auto* s = static_cast<const char16_t*>(msg);
            text->m_text.Assign(s, StrLen(s) + 1);
            // Zero also drops a pending decode, whose answer will no longer find -1.
            text->m_start = 0;
            FrameInvalidateLayers(frameId, 1u << FRAME_TEXT_LAYER);
            FrameUpdateRect(frameId);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void CtlTextGetText(uint32_t frameId, TArray<char16_t>* decodedText)
{
    ASSERT(frameId);
    ASSERT_MSG(decodedText, "decodedText");
    decodedText->SetCount(0);
    FrameSendMessage(frameId, CTLTEXT_MSG_GET_TEXT, nullptr, decodedText);
}

void CtlTextGetCoded(uint32_t frameId, TArray<char16_t>* codedText)
{
    ASSERT(frameId);
    ASSERT_MSG(codedText, "codedText");
    codedText->SetCount(0);
    FrameSendMessage(frameId, CTLTEXT_MSG_GET_CODED, nullptr, codedText);
}

void CtlTextSetColor(uint32_t frameId, uint32_t color)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
}

uint32_t CtlTextGetColor(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLTEXT_MSG_GET_COLOR);
}

void CtlTextSetModelColor(uint32_t frameId, uint32_t color)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_MODEL_COLOR, &color, nullptr);
}

void CtlTextSetFlags(uint32_t frameId, uint32_t textFlags)
{
    CtlSendValue(frameId, CTLTEXT_MSG_SET_FLAGS, textFlags);
}

void CtlTextSetCoded(uint32_t frameId, const char16_t* codedText)
{
    ASSERT(frameId);
    ASSERT_MSG(codedText, "codedText");
    // The handler copies the string into m_text and does not write to it; the cast is there
    // because messages carry a plain void pointer.
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

void CtlTextSetText(uint32_t frameId, const char16_t* text)
{
    ASSERT(frameId);
    ASSERT_MSG(text, "text");
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
}

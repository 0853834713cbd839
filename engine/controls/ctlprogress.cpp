// The progress bar and the slider.
#include "engine/controls/ctlprogress.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlinstance.h"

namespace {

// The progress bar keeps whole numbers for its value and maximum and can move the value by itself
// at a rate, driven by time messages in Run. Its drawing goes through messages to its own frame,
// so a derived bar can take over the bar, the text or the redraw. The slider keeps its position as
// a fraction from 0 to 1 and converts it to whole values on demand. SliderBuild draws the thumb
// once at the start of the track; afterwards moves shift that model. The slider notifies its
// parent when a user's action changes the whole value.
const uint32_t LAYER_BAR = 0x10;
// Layers are bits of a mask: 0x10 is bit 4 and 0x20 is bit 5, matching the layer numbers 4 and 5
// passed to FrameSendDraw below.
const uint32_t LAYER_THUMB = 0x20;
const uint32_t LAYER_TEXT = 1u << FRAME_TEXT_LAYER;

// ---------------------------------------------------------------------------
// Progress bar

class CProgress : public CtlInstance<CProgress>
{
  public:
    uint32_t m_current = 0;
    uint32_t m_max = 100;
    // Steps per second, negative to count down; 0 means the value stands still.
    float m_rate = 0;
    // Seconds passed but not yet turned into whole steps.
    float m_accum = 0;
    // The coded string as set by the caller, with its terminator, kept so that it can be decoded
    // again when the fonts change.
    TArray<char16_t> m_coded{128};
    // The text to draw, with its terminator: either the decoded form of m_coded or the text
    // generated from the values.
    TArray<char16_t> m_text{128};
};

void Invalidate(uint32_t frameId, uint32_t parts)
{
    uint32_t mask = 0;
    if (parts & CTLPROGRESS_PART_BAR)
        mask |= LAYER_BAR;
    if (parts & CTLPROGRESS_PART_TEXT)
        mask |= LAYER_TEXT;
    if (mask)
        FrameInvalidateLayers(frameId, mask);
}

// Tells the frame's most-derived procedure what changed (message 79), so that
// a derived bar redraws the layers it draws those parts in.
void Changed(uint32_t frameId, uint32_t parts)
{
    FrameSendMessage(frameId, CTLPROGRESS_MSG_INVALIDATE, reinterpret_cast<void*>(uintptr_t(parts)),
                     nullptr);
}

// parts: CTLPROGRESS_PART_VALUE and/or CTLPROGRESS_PART_MAX.
void ValueChanged(uint32_t frameId, uint32_t styles, uint32_t parts)
{
    // Generated text is made from the value and maximum, so a change of either makes the text
    // stale too.
    Changed(frameId,
            parts | ((styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK) ? CTLPROGRESS_PART_TEXT : 0));
}

void QuarterTurn(HGrModel model)
{
    // The rows send (x, y) to (-y, x), which undoes the turn made by CtlProgressRotateRect.
    static const float ROW0[4] = {0, -1, 0, 0};
    static const float ROW1[4] = {1, 0, 0, 0};
    static const float ROW2[4] = {0, 0, 1, 0};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, ROW0, ROW1, ROW2);
    GrModelSetTransform(model, 0);
    // The world transform is shared state, so it is put back to identity once the model has taken
    // it.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

void DrawBar(const FrameMsgHdr* hdr, const CtlProgressBarRec* rec)
{
    const uint32_t frameId = hdr->frameId;
    // The bar's shape decides its direction; there is no style for it.
    const bool vertical = CtlProgressRectIsVertical(rec->bar);
    if (rec->layerMask & LAYER_BAR) {
        // A maximum of 0 gives an empty bar instead of a division by zero.
        const float fraction = rec->maximum ? float(rec->current) / float(rec->maximum) : 0;
        FrameRect work = rec->bar;
        if (vertical)
            CtlProgressRotateRect(&work);
        // An upright bar is filled lying down and the model is then turned up. A bar 20 wide and
        // 100 high at half its value is filled from 0 to 50 along x, which becomes the lower 50
        // after the turn.
        const FrameRect fill{work.left, work.bottom,
                             work.left + (work.right - work.left) * fraction, work.top};
        HGrModel model = nullptr;
        FrameSendDraw(frameId, 1, 0, fill, 4, &model);
        if (model) {
            if (vertical)
                CtlProgressRotateModels(1, &model);
            // The draw hands back a handle that this function must close, whether the model was
            // turned or not.
            HandleClose(model);
        }
    }
    // Text is left out of upright bars and of bars too low for it: a font height of 20 needs a bar
    // at least 17 high.
    if ((rec->layerMask & LAYER_TEXT) && !vertical && rec->text && *rec->text &&
        rec->bar.top - rec->bar.bottom >= 0.85f * FrameGetFontHeight(frameId))
        FrameSendTextMessage(frameId, CTLPROGRESS_MSG_DRAW_TEXT, rec->text, StrLen(rec->text),
                             rec->bar, 21, 16, 0, nullptr, nullptr);
}

// Moves the value by the whole steps that have come due. Reaching 0 or the maximum stops the
// motion and notifies the parent.
void Run(CProgress* p, uint32_t styles, float seconds)
{
    const uint32_t frameId = p->m_frameId;
    // After an arrival the rate is 0 while the time message is still registered, so such calls end
    // here.
    if (p->m_rate == 0)
        return;
    // The setters do not limit the value to the maximum. Without this test the unsigned
    // subtraction below would wrap round.
    if (p->m_current > p->m_max) {
        p->m_rate = 0;
        FrameNotifyParent(frameId, CTLPROGRESS_NOTIFY_ARRIVED, 0, 0);
        return;
    }
    const float rate = std::fabs(p->m_rate);
    p->m_accum += seconds;
    // At 30 steps per second, 0.05 seconds make 1.5 steps: one is taken and the time for the other
    // half stays in m_accum, so slow rates lose nothing between frames.
    const uint32_t steps = uint32_t(std::floor(p->m_accum * rate));
    if (!steps)
        return;
    p->m_accum -= float(steps) / rate;
    // Compares the distance left with the steps instead of adding first, so neither direction can
    // overflow or pass its end.
    if (p->m_rate > 0)
        p->m_current = p->m_max - p->m_current > steps ? p->m_current + steps : p->m_max;
    else
        p->m_current = p->m_current > steps ? p->m_current - steps : 0;
    ValueChanged(frameId, styles, CTLPROGRESS_PART_VALUE);
    if (p->m_current == 0 || p->m_current == p->m_max) {
        // The rate is cleared before the parent is told, so a new rate set from its handler is not
        // overwritten.
        p->m_rate = 0;
        FrameNotifyParent(frameId, CTLPROGRESS_NOTIFY_ARRIVED, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// Slider

class CSlider : public CtlInstance<CSlider>
{
  public:
    ~CSlider() override { ReleaseThumb(); }
    void ReleaseThumb()
    {
        if (m_thumbModel)
            HandleClose(m_thumbModel);
        // Cleared so that a second release, as from the destructor, does not close the handle
        // twice.
        m_thumbModel = nullptr;
    }
    // Whole values in the range; 0 for a range of one value, which takes no steps.
    int32_t Span() const { return m_range.max - m_range.min; }
    // Rounds to the nearest whole value: in the range 10 to 20, position 0.34 is 3.4 steps and
    // gives 13.
    int32_t Value() const { return m_range.min + int32_t(std::lround(m_position * float(Span()))); }
    bool Vertical() const { return m_vertical; }
    void MoveThumb()
    {
        // Without a model there is nothing to shift, so the thumb's layer is marked for
        // rebuilding; SliderBuild then draws it and calls this again.
        if (!m_thumbModel) {
            FrameInvalidateLayers(m_frameId, LAYER_THUMB);
            return;
        }
        const float span = float(Span());
        // The thumb is shown at whole steps though the position is continuous. With a span of 4
        // and a travel of 100, position 0.3 is 1.2 steps, so the thumb stands at 25.
        const float step = std::round(m_position * span);
        const float along = span > 0 ? step * (Vertical() ? m_travel.y : m_travel.x) / span : 0;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD,
                             Vertical() ? GrVec3{0, along, 0} : GrVec3{along, 0, 0});
        GrModelSetTransform(m_thumbModel, 0);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }
    // Every change of the position passes through here. The position is held within 0 to 1, and at
    // 0 for a range without steps.
    void SetPosition(float position, bool notify)
    {
        position = std::clamp(position, 0.0f, 1.0f);
        if (Span() <= 0)
            position = 0;
        if (position == m_position)
            return;
        const int32_t before = Value();
        m_position = position;
        MoveThumb();
        // Small drags can move the position within one whole value; the parent hears only when the
        // rounded value differs. It comes last, after the thumb has moved.
        if (notify && Value() != before)
            FrameNotifyParent(m_frameId, CTLSLIDER_NOTIFY_CHANGED, uintptr_t(intptr_t(Value())), 0);
    }
    float PositionAt(float x, float y) const
    {
        const float travel = Vertical() ? m_travel.y : m_travel.x;
        if (travel <= 0)
            return 0;
        // Half the thumb is taken off so that its centre lands under the pointer. With a thumb 8
        // wide and a travel of 100, x = 54 gives 0.5. Just one coordinate counts, so callers may
        // pass 0 for the other.
        const float p = Vertical() ? (y - m_thumb.y / 2) / travel : (x - m_thumb.x / 2) / travel;
        return std::clamp(p, 0.0f, 1.0f);
    }
    // Moves n whole steps towards m_target and returns false once a step would no longer bring it
    // nearer.
    bool StepTowards(float n)
    {
        if (Span() <= 0)
            return false;
        const float d = n / float(Span());
        const float next = m_position < m_target ? m_position + d : m_position - d;
        // This ends the motion without swinging round the target. With a span of 10, from 0.5 to a
        // target of 0.73 it goes to 0.6 and 0.7 and stops, since 0.8 would be farther away.
        if (std::fabs(next - m_target) >= std::fabs(m_position - m_target))
            return false;
        SetPosition(next, true);
        return true;
    }

    // Set while the thumb itself is held; m_clicked is set instead when the press fell beside it.
    // Releasing the button clears both.
    bool m_dragging = false;
    bool m_clicked = false;
    // Distance from the thumb's centre to the pointer at the press, along the slider's direction.
    float m_grabOffset = 0;
    CtlSliderRange m_range{0, 0};
    // Fraction of the range, 0 to 1. Value derives the whole number from it, so a new range
    // changes the value while the fraction stays.
    float m_position = 0;
    float m_target = 0;
    FramePoint m_thumb{8, 16}; // width, height
    // How far the thumb can move: the client size less the thumb's. The part along the slider may
    // be zero or negative in a small frame.
    FramePoint m_travel{0, 0};
    // Owned by the slider and closed by ReleaseThumb.
    HGrModel m_thumbModel = nullptr;
    bool m_vertical = false;
};

CtlSliderMetrics SliderMetrics(uint32_t frameId)
{
    // The record given here holds the sizes used when no derived procedure answers.
    return FrameAsk<CtlSliderMetrics>(frameId, CTLSLIDER_MSG_GET_METRICS,
                                      CtlSliderMetrics{4, 16, 8});
}

void SliderBuild(CSlider* s, const FrameMsgHdr* hdr, const FrameContentBuiltRec* rec)
{
    const uint32_t frameId = hdr->frameId;
    const CtlSliderMetrics m = SliderMetrics(frameId);
    const float w = rec->clientWidth, h = rec->clientHeight;
    // Thumb size and travel are stored on each build, ahead of MoveThumb, which places the model
    // by them.
    s->m_thumb = FramePoint{m.thumbWidth, m.thumbHeight};
    s->m_travel = FramePoint{w - m.thumbWidth, h - m.thumbHeight};
    if (rec->invalidLayers & LAYER_THUMB) {
        // The old model is closed before the draw below writes a new handle into the same member.
        s->ReleaseThumb();
        // Drawn at the zero end and centred across the track; MoveThumb then shifts it to the
        // current position.
        const FrameRect thumb =
            s->Vertical()
                ? FrameRect{w / 2 - m.thumbWidth / 2, 0, w / 2 + m.thumbWidth / 2, m.thumbHeight}
                : FrameRect{0, h / 2 - m.thumbHeight / 2, m.thumbWidth, h / 2 + m.thumbHeight / 2};
        FrameSendDraw(frameId, 2, 0, thumb, 5, &s->m_thumbModel);
        s->MoveThumb();
    }
    if (rec->invalidLayers & LAYER_BAR) {
        const float t = m.trackThickness;
        const FrameRect track = s->Vertical() ? FrameRect{w / 2 - t / 2, 0, w / 2 + t / 2, h}
                                              : FrameRect{0, h / 2 - t / 2, w, h / 2 + t / 2};
        // The track does not move, so no handle is asked for.
        FrameSendDraw(frameId, 1, 0, track, 4, nullptr);
    }
}

void SliderPress(CSlider* s, const FrameMouseRec* m)
{
    const uint32_t frameId = s->m_frameId;
    FrameNotifyParent(frameId, CTLSLIDER_NOTIFY_PRESSED, 0, 0);
    // The parent may have destroyed the frame, and the instance with it, while handling the
    // notification, so s must not be touched before this check.
    if (!FrameIsValid(frameId))
        return;
    FrameRect hit;
    if (s->Vertical()) {
        const float y = s->m_position * s->m_travel.y;
        hit = FrameRect{0, y, s->m_thumb.x, y + s->m_thumb.y};
    } else {
        const float x = s->m_position * s->m_travel.x;
        hit = FrameRect{x, 0, x + s->m_thumb.x, s->m_thumb.y};
    }
    if (m->x >= hit.left && m->x < hit.right && m->y >= hit.bottom && m->y < hit.top) {
        // Keeping this offset stops the thumb from jumping under the pointer. A thumb from 50 to
        // 58 pressed at 56 has offset 2; less that, the pointer counts as 54, the thumb's present
        // centre.
        s->m_grabOffset =
            s->Vertical() ? m->y - (hit.bottom + hit.top) / 2 : m->x - (hit.left + hit.right) / 2;
        s->m_dragging = true;
        s->SetPosition(s->Vertical() ? s->PositionAt(0, m->y - s->m_grabOffset)
                                     : s->PositionAt(m->x - s->m_grabOffset, 0),
                       true);
        return;
    }
    // A press beside the thumb takes one step at once; if that moved it, a timer goes on stepping
    // after a quarter of a second.
    s->m_clicked = true;
    s->m_target = s->PositionAt(m->x, m->y);
    if (s->StepTowards(1))
        FrameSetTimer(frameId, 0, 0.25f);
}

} // namespace

int32_t CtlProgressProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0; // the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE:
            CProgress::Create(hdr, msg);
            FrameSetMouseFlags(frameId, 0, 0xffffffff);
            // A font change arrives as a message, on which the coded text is decoded again.
            FrameRegisterMessage(frameId, FRAME_MSG_FONTS);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DESTROY:
            CProgress::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    CProgress* p = CProgress::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            // Generated text is made anew at each build, so it matches the values being drawn.
            if (hdr->styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK) {
                char16_t text[64];
                if (hdr->styles & CTL_PROGRESS_STYLE_PERCENT)
                    StrPrintf(text, 64, u"%u%%",
                              p->m_max ? unsigned(uint64_t(p->m_current) * 100 / p->m_max) : 0u);
                else
                    StrPrintf(text, 64, u"%u / %u", p->m_current, p->m_max);
                p->m_text.Assign(text, StrLen(text) + 1);
            }
            CtlProgressBarRec bar{
                rec->invalidLayers, FrameRect{0, 0, rec->clientWidth, rec->clientHeight},
                rec->clientRect,    p->m_current,
                p->m_max,           p->m_text.Count() ? p->m_text.Ptr() : nullptr};
            // Sent to the frame itself so that a derived procedure may draw the bar; otherwise it
            // comes back to DrawBar through the case below.
            FrameSendMessage(frameId, CTLPROGRESS_MSG_DRAW_BAR, &bar, nullptr);
            break;
        }
        case FRAME_MSG_TIME:
            Run(p, hdr->styles, static_cast<const float*>(msg)[0]);
            return 0;
        case FRAME_MSG_MEASURE: {
            // The desired height depends on the font, which is why a change of text style below
            // also updates the rectangle.
            FrameAnswerMeasureRow(msg, 1.5f * FrameGetFontHeight(frameId));
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            Changed(frameId, CTLPROGRESS_PART_BAR | CTLPROGRESS_PART_TEXT);
            FrameUpdateRect(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            // The result of FrTextDecodeCoded arrives here; the previous text stays in place until
            // then.
            const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
            p->m_text.Assign(rec->text, StrLen(rec->text) + 1);
            Changed(frameId, CTLPROGRESS_PART_TEXT);
            return 0;
        }
        case FRAME_MSG_FONTS:
            if (p->m_coded.Count())
                FrTextDecodeCoded(frameId, p->m_coded.Ptr(), 0);
            break;
        case CTLPROGRESS_MSG_GET_CURRENT:
            ASSERT_MSG(out, "curr");
            *static_cast<uint32_t*>(out) = p->m_current;
            return 0;
        case CTLPROGRESS_MSG_GET_MAX:
            ASSERT_MSG(out, "max");
            *static_cast<uint32_t*>(out) = p->m_max;
            return 0;
        case CTLPROGRESS_MSG_SET_CURRENT:
        case CTLPROGRESS_MSG_SET_PERCENT: {
            uint32_t value = uint32_t(uintptr_t(msg));
            // The percentage becomes a value rounded down: 33 percent of a maximum of 50 is 16.
            if (hdr->msgId == CTLPROGRESS_MSG_SET_PERCENT)
                value = uint32_t(uint64_t(value) * p->m_max / 100);
            if (value != p->m_current) {
                p->m_current = value;
                ValueChanged(frameId, hdr->styles, CTLPROGRESS_PART_VALUE);
            }
            return 0;
        }
        case CTLPROGRESS_MSG_SET_MAX: {
            const uint32_t value = uint32_t(uintptr_t(msg));
            if (value != p->m_max) {
                p->m_max = value;
                ValueChanged(frameId, hdr->styles, CTLPROGRESS_PART_MAX);
            }
            return 0;
        }
        case CTLPROGRESS_MSG_SET_RATE: {
            ASSERT_MSG(msg, "incrementsPerSecond");
            const float rate = *static_cast<const float*>(msg);
            if (rate != p->m_rate) {
                // Time messages are asked for when the rate leaves 0. Between two nonzero rates
                // the registration already stands.
                if (p->m_rate == 0)
                    FrameRegisterMessage(frameId, FRAME_MSG_TIME);
                p->m_rate = rate;
                // Time gathered at the old rate must not count as steps at the new one.
                p->m_accum = 0;
                if (rate == 0)
                    FrameUnregisterMessage(frameId, FRAME_MSG_TIME);
            }
            return 0;
        }
        case CTLPROGRESS_MSG_SET_CODED: {
            // With generated text, the next build would overwrite whatever was decoded here.
            ASSERT_MSG(!(hdr->styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK),
                       "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
            const auto* coded = static_cast<const char16_t*>(msg);
            if (!coded) {
                p->m_coded.SetCount(0);
                p->m_text.SetCount(0);
                Changed(frameId, CTLPROGRESS_PART_TEXT);
            } else if (!p->m_coded.Count() || StrCmp(p->m_coded.Ptr(), coded)) {
                p->m_coded.Assign(coded, StrLen(coded) + 1);
                FrTextDecodeCoded(frameId, p->m_coded.Ptr(), 0);
            }
            return 0;
        }
        case CTLPROGRESS_MSG_DRAW_TEXT:
            FrameSetTextRecord(frameId, *static_cast<const FrameTextRec*>(msg));
            return 0;
        case CTLPROGRESS_MSG_DRAW_BAR:
            DrawBar(hdr, static_cast<const CtlProgressBarRec*>(msg));
            return 0;
        case CTLPROGRESS_MSG_INVALIDATE:
            Invalidate(frameId, uint32_t(uintptr_t(msg)));
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t CtlSliderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0; // the class messages of the procedure itself
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE: {
            CSlider* s = CSlider::Create(hdr, msg);
            s->m_vertical = (hdr->styles & CTL_SLIDER_STYLE_VERTICAL) != 0;
            // The message points at the create parameter. Without a range the slider keeps 0 to 0,
            // where it takes no steps.
            if (void* param = msg ? *static_cast<void**>(msg) : nullptr)
                s->m_range = *static_cast<const CtlSliderRange*>(param);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            CSlider::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    CSlider* s = CSlider::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_DRAW: {
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (draw->element == 1 || draw->element == 2) {
                // Element 1 is the track and 2 the thumb; a disabled slider draws its thumb in the
                // track's colour.
                const uint32_t color =
                    draw->element == 1 || !FrameIsEnabled(frameId) ? 0xffc8c8c8 : 0xff808080;
                CtlDrawSolid(frameId, draw->rect, color, draw->layer, draw->modelOut);
                return 0;
            }
            break;
        }
        case FRAME_MSG_CONTENT_BUILT:
            SliderBuild(s, hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_BUTTON_DOWN: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            if (m->button == 0) {
                SliderPress(s, m);
                // The press notifies the parent, who may destroy the frame; the base procedure
                // must then not be called for it.
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_TIMER:
            // Each step sets the timer for the next one, so the stepping ends when the target is
            // reached or the button is released. The interval is one over the span, so the whole
            // range takes about a second.
            if (static_cast<const FrameTimerRec*>(msg)->timerId == 0 && s->m_clicked &&
                s->StepTowards(1) && s->Span() > 0)
                FrameSetTimer(frameId, 0, 1.0f / float(s->Span()));
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* m = static_cast<const FrameMouseRec*>(msg);
            if (s->m_dragging)
                s->SetPosition(s->Vertical() ? s->PositionAt(0, m->y - s->m_grabOffset)
                                             : s->PositionAt(m->x - s->m_grabOffset, 0),
                               true);
            else if (m->buttonState & 1)
                s->m_target = s->PositionAt(m->x, m->y);
            break;
        }
        case FRAME_MSG_BUTTON_UP:
            if (static_cast<const FrameMouseRec*>(msg)->button == 0 &&
                (s->m_dragging || s->m_clicked)) {
                // At the end of a drag the position settles on the whole value shown: 0.3 with a
                // span of 4 becomes 0.25. The value stays the same, so no change is notified.
                if (s->m_dragging && s->Span() > 0)
                    s->SetPosition(float(s->Value() - s->m_range.min) / float(s->Span()), false);
                FrameKillTimer(frameId, 0);
                // The state is reset before the parent hears of the end, as its handler may
                // destroy the frame.
                s->m_dragging = s->m_clicked = false;
                FrameNotifyParent(frameId, CTLSLIDER_NOTIFY_ENDED, uintptr_t(intptr_t(s->Value())),
                                  0);
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_KEY_DOWN: {
            const uint32_t key = static_cast<const FrameKeyRec*>(msg)->key;
            // One key press is one whole value; a range without steps gives 0 and the key changes
            // nothing.
            const float step = s->Span() > 0 ? 1.0f / float(s->Span()) : 0;
            if (key == CTL_KEY_DOWN || key == CTL_KEY_RIGHT)
                s->SetPosition(s->m_position + step, true);
            else if (key == CTL_KEY_UP || key == CTL_KEY_LEFT)
                s->SetPosition(s->m_position - step, true);
            if (!FrameIsValid(frameId))
                return 0;
            break;
        }
        case FRAME_MSG_MEASURE: {
            const CtlSliderMetrics m = SliderMetrics(frameId);
            const float thickness =
                std::max(m.trackThickness, s->Vertical() ? m.thumbWidth : m.thumbHeight);
            // Half the thickness for each step: a span of 10 at thickness 16 asks for a length of
            // 80. A reversed range counts as 0.
            const float length = float(std::max(s->Span(), 0)) * thickness / 2;
            FrameAnswerMeasure(msg, s->Vertical() ? FramePoint{thickness, length}
                                                  : FramePoint{length, thickness});
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameUpdateRect(frameId);
            break;
        case CTLSLIDER_MSG_SET_RANGE:
            s->m_range = *static_cast<const CtlSliderRange*>(msg);
            FrameInvalidateLayers(frameId, LAYER_THUMB);
            FrameUpdateRect(frameId);
            return 0;
        case CTLSLIDER_MSG_SET_VALUE: {
            const int32_t value = int32_t(intptr_t(msg));
            ASSERT_MSG(value >= s->m_range.min, "value >= m_range.min");
            ASSERT_MSG(value <= s->m_range.max, "value <= m_range.max");
            // Values set by the program are not notified back to the parent. A range of one value
            // maps to position 0, avoiding a division by zero.
            s->SetPosition(s->Span() > 0 ? float(value - s->m_range.min) / float(s->Span()) : 0,
                           false);
            return 0;
        }
        case CTLSLIDER_MSG_GET_VALUE:
            ASSERT_MSG(out, "value");
            *static_cast<int32_t*>(out) = s->Value();
            return 0;
        case CTLSLIDER_MSG_GET_METRICS:
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Functions

uint32_t CtlProgressGetCurrent(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLPROGRESS_MSG_GET_CURRENT);
}

uint32_t CtlProgressGetMax(uint32_t frameId)
{
    return CtlGetValue(frameId, CTLPROGRESS_MSG_GET_MAX);
}

void CtlProgressSetCurrent(uint32_t frameId, uint32_t current)
{
    CtlSendValue(frameId, CTLPROGRESS_MSG_SET_CURRENT, current);
}

void CtlProgressSetIncrementsPerSecond(uint32_t frameId, float incrementsPerSecond)
{
    ASSERT(frameId);
    // A float does not travel as the pointer's value here, so its address is sent; the handler
    // copies it during the call.
    FrameSendMessage(frameId, CTLPROGRESS_MSG_SET_RATE, &incrementsPerSecond, nullptr);
}

void CtlProgressSetMax(uint32_t frameId, uint32_t maximum)
{
    CtlSendValue(frameId, CTLPROGRESS_MSG_SET_MAX, maximum);
}

void CtlProgressSetPercent(uint32_t frameId, uint32_t percent)
{
    CtlSendValue(frameId, CTLPROGRESS_MSG_SET_PERCENT, percent);
}

void CtlProgressSetCoded(uint32_t frameId, const char16_t* codedText)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTLPROGRESS_MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

void CtlProgressInvalidate(uint32_t frameId, uint32_t parts)
{
    // Goes through the message rather than straight to Invalidate, so a derived procedure can take
    // part.
    CtlSendValue(frameId, CTLPROGRESS_MSG_INVALIDATE, parts);
}

bool CtlProgressRectIsVertical(const FrameRect& rect)
{
    ASSERT_MSG(rect.left <= rect.right && rect.bottom <= rect.top, "MathRectIsValid(rect)");
    // A square counts as horizontal, since the height must exceed the width.
    return rect.top - rect.bottom > rect.right - rect.left;
}

// Lays an upright rectangle on its side by sending (x, y) to (y, -x). One from 0 to 20 across and
// 0 to 100 up becomes 0 to 100 across and -20 to 0 up. QuarterTurn turns the drawn model back.
void CtlProgressRotateRect(FrameRect* rect)
{
    ASSERT_MSG(CtlProgressRectIsVertical(*rect), "CtlProgressRectIsVertical(*rect)");
    *rect = FrameRect{rect->bottom, -rect->right, rect->top, -rect->left};
}

void CtlProgressRotateModels(unsigned count, const HGrModel* models)
{
    for (unsigned i = 0; i < count; ++i)
        QuarterTurn(models[i]);
}

void CtlSliderSetRange(uint32_t frameId, int32_t min, int32_t max)
{
    ASSERT(frameId);
    // The handler copies the range, so this local may end with the call.
    CtlSliderRange range{min, max};
    FrameSendMessage(frameId, CTLSLIDER_MSG_SET_RANGE, &range, nullptr);
}

void CtlSliderSetValue(uint32_t frameId, int32_t value)
{
    // Widening through a signed type keeps negative values intact when the handler narrows the
    // pointer back to 32 bits.
    CtlSendValue(frameId, CTLSLIDER_MSG_SET_VALUE, uintptr_t(intptr_t(value)));
}

int32_t CtlSliderGetValue(uint32_t frameId)
{
    return int32_t(CtlGetValue(frameId, CTLSLIDER_MSG_GET_VALUE));
}

// Floaters rise from their agent and fade; model numbers and model texts
// are models drawn in a frame over the agent, scaled, faded and lifted by
// their curves. Every one is placed sideways at creation so that it covers
// none created before it, and ends by itself.
#include "game/ui/game/agenttext/atfloat.h"

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frmodel.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/agentview/agentview.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/agenttext/atbase.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/uiicon.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Runs three kinds of short-lived text over agents. A create message binds an object to the frame
// and hands the record to Create; once the text is built and placed, AtfloatStart registers it for
// updates, and each update reaches Step, which moves and fades it and finally destroys the frame.
// Plain floaters follow a row of constants, models follow one of three curve sets. A model text is
// placed later than the others, when its decoded string arrives. Curve durations, digit materials
// and the icon list are shared, so AtSplineInit and AtModelNumberInit must run before models are
// created.
struct AtfloatRow
{
    float length, speed, fadeIn, fadeOut;
};
// Row 0 serves records with fast set, row 1 the rest. Length over speed gives the life: 50 / 40 =
// 1.25 s and 50 / 25 = 2 s. The fades are fractions of the length, so row 1 is opaque from 12.5 to
// 37.5 units of travel.
const AtfloatRow ATFLOAT_ROWS[2] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};
// AtFloatAlpha adds a literal 15 to undo this start, so the two must change together. With a lower
// start the alpha would come out negative, which Step takes as the end of the text.
const float ATFLOAT_START_RISE = -15;
const float ATFLOAT_SIDE_MARGIN = 4;
const float ATMODEL_SIDE_MARGIN = 10;
// At a base scale of 1 a number begins at -20 + 42.10215 = 22.10215, the height at which set 2
// holds a model text, whose own offset starts at 0.
const float ATMODEL_NUMBER_START_RISE = -20;
const float ATMODEL_UNIT_SCALE = 0.0025f;
const unsigned ATMODEL_PREF_SIZE = 7;
const uint32_t ATFLOAT_TEXT_CHILD = 2;
// Indexed by the result of AtModelNumberMaterial, so the order is that of its cases and not of the
// ids: case 2 takes 265569.
const uint32_t ATMODEL_DIGIT_ART[5] = {265565, 265566, 265569, 265567, 265568};
const uint32_t ATMODEL_LABEL_OWN = 0xffffff00;
const uint32_t ATMODEL_LABEL_OTHER = 0xffff8080;
const uint32_t ATMODEL_RELATION_FOE = 3;

const AtSplinePoint ATSPLINE_SCALE0[] = {{0, 0.7574f}};
// Starts at 0.001 and not at 0 because Step destroys the frame as soon as the alpha is exactly 0;
// a first step of no elapsed time would otherwise end the number at once.
const AtSplinePoint ATSPLINE_ALPHA0[] = {{0, 0.001f},      {0.20087f, 0.37137f}, {0.42404f, 1.0f},
                                         {0.83739f, 1.0f}, {1.08088f, 0.37137f}, {1.25f, 0.0f}};
const AtSplinePoint ATSPLINE_RISE01[] = {{0, 42.10215f}, {1.25f, 150.0f}};
const AtSplinePoint ATSPLINE_SCALE1[] = {{0, 0.7574f}, {0.07879f, 1.2301f}, {0.24889f, 0.88414f}};
const AtSplinePoint ATSPLINE_ALPHA12[] = {{0, 1.0f}, {1.12f, 1.0f}, {1.25f, 0.0f}};
const AtSplinePoint ATSPLINE_SCALE2[] = {{0, 0.43213f}, {0.21869f, 0.7574f}};
const AtSplinePoint ATSPLINE_RISE2[] = {{0, 22.10215f}};

// Set 0 moves numbers above zero, set 1 zero and negative numbers, set 2 model texts. The point
// counts are written by hand: a point added to an array above needs its count raised here as well,
// or it is ignored. The durations stay 0 until AtSplineInit fills them.
AtSplineSet s_atSplines[FLOATER_SPLINES] = {
    {{ATSPLINE_SCALE0, ATSPLINE_ALPHA0, ATSPLINE_RISE01}, {1, 6, 2}, {false, true, false}, 0},
    {{ATSPLINE_SCALE1, ATSPLINE_ALPHA12, ATSPLINE_RISE01}, {3, 3, 2}, {true, true, true}, 0},
    {{ATSPLINE_SCALE2, ATSPLINE_ALPHA12, ATSPLINE_RISE2}, {2, 3, 1}, {false, false, false}, 0},
};
bool s_atSplinesReady = false;

HGrMaterial s_atDigitMaterials[5] = {};
HFrameImageList s_atIconList = nullptr;

// Passed to GrGeosetCreate as raw vertices, so the fields must keep the layout of
// GR_FVF_POSITION_TEX1: three floats of position, then one texture pair.
struct AtfloatVertex
{
    float x, y, z, u, v;
};

// Expects four vertices per quad in the order AtfloatSetQuad writes them and joins them as
// triangles 0-1-2 and 2-1-3. The index array has room for seven quads; a larger count would write
// past its end.
HGrGeoset AtfloatQuads(const AtfloatVertex* vertices, unsigned quads)
{
    uint16_t indices[6 * (AT_MODEL_NUMBER_MAX_GLYPHS + 1)];
    for (unsigned q = 0; q < quads; ++q) {
        const uint16_t b = uint16_t(q * 4);
        const uint16_t tri[6] = {
            b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
        std::copy(tri, tri + 6, indices + q * 6);
    }
    return GrGeosetCreate(quads * 4, GR_FVF_POSITION_TEX1, vertices, quads * 6, indices, 0);
}

void AtfloatSetQuad(AtfloatVertex* v, float x0, float x1, float u0, float u1, float vTop,
                    float vBottom)
{
    // The upper v at y = 0.
    v[0] = {x0, 0, 0, u0, vBottom};
    v[1] = {x1, 0, 0, u1, vBottom};
    v[2] = {x0, 32, 0, u0, vTop};
    v[3] = {x1, 32, 0, u1, vTop};
}

// The text child of a floating text: its colour, its coded text (none shows
// empty) and its text style.
void AtfloatTextChild(uint32_t frame, uint32_t styles, uint32_t color, const char16_t* coded,
                      uint32_t textStyle)
{
    const uint32_t child =
        FrameCreate(frame, styles, ATFLOAT_TEXT_CHILD, CtlTextProc, nullptr, nullptr);
    CtlTextSetColor(child, color);
    CtlTextSetCoded(child, coded ? coded : u"");
    CtlTextSetFlags(child, 16);
    FrameSetTextStyle(child, int32_t(textStyle));
}

// A floater once placed: hidden until its first update, in the floater
// list, and deaf to the mouse.
void AtfloatStart(AtFloat* text)
{
    AtBaseHide(text);
    FrameRegisterMessage(text->m_frameId, FRAME_MSG_UPDATE);
    // Joining the list also marks the text as placed: AtfloatCommon logs the destruction of a
    // floater that was never linked.
    AtFloaterAppend(text);
    FrameEnable(text->m_frameId, 0);
}

// The rising text.
class AtFloater : public AtFloat
{
  public:
    using AtFloat::AtFloat;

    void Create(const void* record) override
    {
        const auto& rec = *static_cast<const AtFloatRec*>(record);
        m_agent = rec.agent;
        m_offsetY = ATFLOAT_START_RISE;
        m_color = rec.color;
        m_scale = 1;
        m_row = rec.fast ? 0 : 1;
        AtfloatTextChild(m_frameId,
                         CTLTEXT_STYLE_MODEL | CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_CENTER |
                             FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_FILL_PARENT,
                         m_color, rec.text, rec.textStyle);
        m_flags |= AT_FLAG_ANCHOR_HEAD;
        // Box and position come first because the sideways step has to know where the text would
        // stand. AtfloatStart comes last, so the floater joins the list after it has been moved
        // clear of the earlier ones.
        Layout();
        AtBaseSetPosition(this);
        AtFloatSideStep(this, ATFLOAT_SIDE_MARGIN);
        AtfloatStart(this);
    }

    void Step(float seconds) override
    {
        // The vertical offset doubles as the clock: AtFloatAlpha derives the fade from it, so
        // there is no separate time to keep in step. In row 0 a tenth of a second lifts the text
        // by 4 units.
        m_offsetY += ATFLOAT_ROWS[m_row].speed * seconds;
        const int alpha = AtFloatAlpha(m_row, m_offsetY);
        if (alpha < 0) {
            // Return straight after this: the destroy message makes AtfloatCommon unbind this
            // object, so its members must not be used any more.
            FrameDestroy(m_frameId);
            return;
        }
        // The fade replaces the top byte, so whatever alpha the record's colour carried has no
        // effect after the first update.
        m_color = (m_color & 0x00FFFFFF) | (uint32_t(alpha) << 24);
        CtlTextSetModelColor(FrameGetChild(m_frameId, ATFLOAT_TEXT_CHILD), m_color);
        Layout();
        AtBaseSetPosition(this);
    }

    FramePoint Measure(FramePoint limits) override
    {
        const uint32_t child = FrameGetChild(m_frameId, ATFLOAT_TEXT_CHILD);
        return child ? FrameMeasure(child, limits) : FramePoint{0, 0};
    }

    uint32_t m_color = 0;
    unsigned m_row = 1;
};

// What model numbers and model texts share.
class AtModelFloat : public AtFloat
{
  public:
    using AtFloat::AtFloat;
    ~AtModelFloat() override { HandleCloseSafe(m_model); }

    void Layout() override
    {
        // Uses the base scale without the scale curve, so the box keeps its size while the model
        // swells or shrinks inside it.
        AtBaseLayoutDims(this, m_width * m_baseScale, m_height * m_baseScale);
    }

    FramePoint Measure(FramePoint) override
    {
        return FramePoint{m_width * m_baseScale, m_height * m_baseScale};
    }

    void Step(float seconds) override
    {
        ASSERT_MSG(m_spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
        const AtSplineSet& set = s_atSplines[m_spline];
        // Time advances even without a model, so a number whose art or geometry failed still
        // reaches the end of its curves and removes its frame.
        m_time += seconds;
        // Without a model it still ends when its curves do.
        if (m_time > set.duration || !m_model) {
            if (m_time > set.duration)
                FrameDestroy(m_frameId);
            return;
        }
        // A cubic curve can swing past its points, hence the floor at 0 here and the clamp of the
        // alpha below.
        const float scale = std::max(
            0.0f, AtSplineEval(set.points[0], set.count[0], m_time, set.cubic[0]) * m_baseScale);
        m_alpha =
            std::clamp(AtSplineEval(set.points[1], set.count[1], m_time, set.cubic[1]), 0.0f, 1.0f);
        // Computed from the placed start each time and not added to the last offset, so the lift
        // does not depend on the frame rate. The rise grows with the base scale, which keeps it in
        // proportion to the model.
        m_offsetY = m_start.y +
                    m_baseScale * AtSplineEval(set.points[2], set.count[2], m_time, set.cubic[2]);
        if (m_alpha == 0 || scale == 0) {
            FrameDestroy(m_frameId);
            return;
        }
        FrameSetOpacity(m_frameId, m_alpha);
        // The world transform is shared drawing state; without the reset the scale would multiply
        // whatever was left there.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
        GrModelSetTransform(m_model, 0);
        Layout();
        AtBaseSetPosition(this);
    }

    void Register()
    {
        // Gives the model a tiny scale until the first Step puts the curve's scale in its place.
        if (m_model) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformScaleUniform(GR_TRANSFORM_WORLD, ATMODEL_UNIT_SCALE);
            GrModelSetTransform(m_model, 0);
        }
        const bool valid = AvValidate(m_agent);
        float d2 = 0;
        if (valid) {
            float eye[3], target[3], fov;
            GmCamGetView(eye, target, &fov);
            AvPoint3 p;
            AvGetPosition(&p, m_agent);
            d2 = (eye[0] - p.x) * (eye[0] - p.x) + (eye[1] - p.y) * (eye[1] - p.y) +
                 (eye[2] - p.z) * (eye[2] - p.z);
        }
        m_baseScale = AtModelFloatBaseScale(FrameGetUiScaleFactor(),
                                            PrefGetValue(ATMODEL_PREF_SIZE), valid, d2);
        m_flags |= AT_FLAG_ANCHOR_BODY;
        Layout();
        AtBaseSetPosition(this);
        // A text that registers again is already in the list and must not count itself as a
        // neighbour.
        const unsigned others = AtFloaterCount() - (m_floaterLink.IsLinked() ? 1 : 0);
        if (others > 1)
            AtFloatSideStep(this, ATMODEL_SIDE_MARGIN);
        else if (others == 1) {
            // With a single neighbour its box is looked at first. If it has none yet there is
            // nothing to step around, so the text moves aside by its own scaled width plus 10: a
            // width of 48 at scale 1 gives 58.
            AtFloat* first = AtFloaterFirst();
            if (first == this)
                first = first->m_floaterLink.Next();
            if (first && AtFloatHasRect(first))
                AtFloatSideStep(this, ATMODEL_SIDE_MARGIN);
            else
                AtFloatShift(this, false, m_width * m_baseScale + ATMODEL_SIDE_MARGIN);
        }
        // Taken after the sideways placement, since Step adds the rise to this point. An earlier
        // copy would hold the offsets from before the move.
        m_start = FramePoint{m_offsetX, m_offsetY};
        AtfloatStart(this);
    }

    FramePoint m_start{0, 0};
    HGrModel m_model = nullptr;
    float m_width = 0;
    float m_height = 0;
    float m_alpha = 1;
    uint32_t m_related = 0;
    unsigned m_spline = 0;
    float m_time = 0;
    float m_baseScale = 1;
};

class AtModelNumber : public AtModelFloat
{
  public:
    using AtModelFloat::AtModelFloat;
    // The image slot belongs to this number alone and is given back here; unsigned(-1) means none
    // was taken. The digit material is shared and stays.
    ~AtModelNumber() override
    {
        if (m_skillImage != unsigned(-1) && s_atIconList)
            FrameImageListRemoveImage(s_atIconList, m_skillImage);
    }

    void Create(const void* record) override
    {
        const auto& rec = *static_cast<const AtModelNumberRec*>(record);
        m_agent = rec.agent;
        m_kind = rec.kind;
        m_value = rec.value;
        m_icon = rec.icon;
        m_iconMode = rec.iconMode;
        m_related = rec.related;
        m_offsetY = ATMODEL_NUMBER_START_RISE;
        m_spline = m_value > 0 ? 0 : 1;
        Build();
        // Mode 2 writes a label under the digits, mode 1 makes Build add the icon beside them;
        // with icon 0 neither happens. The label must exist before Register, which lays out the
        // widened box.
        if (m_icon && m_iconMode == 2) {
            AtfloatTextChild(m_frameId,
                             CTLTEXT_STYLE_MODEL | CTLTEXT_STYLE_SINGLE_LINE |
                                 CTLTEXT_STYLE_CENTER | FRAME_STYLE_PARENT_UPDATE,
                             RelatedIsOther() ? ATMODEL_LABEL_OWN : ATMODEL_LABEL_OTHER, rec.label,
                             rec.labelTextStyle);
            // The bare digit size is kept apart because PlaceLabel runs again after decoding.
            // Starting from m_width and m_height would add the label's height a second time.
            m_modelWidth = m_width;
            m_modelHeight = m_height;
            PlaceLabel();
        }
        Register();
    }

    // The label under the digits, again once its text is decoded.
    void PlaceLabel()
    {
        const uint32_t label = FrameGetChild(m_frameId, ATFLOAT_TEXT_CHILD);
        if (!label)
            return;
        const FramePoint s = FrameMeasureUnbounded(label);
        // Centres the label on the digits: 100 wide under digits of 48 it starts at -(100 - 48) /
        // 2 = -26, and the box becomes 100 wide. Later updates pick up the new size through
        // Layout.
        FrameSetRectFlags(label, FramePoint{-(s.x - m_modelWidth) * 0.5f, -20}, s,
                          FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
        m_width = std::max(m_modelWidth, s.x);
        m_height = m_modelHeight + s.y;
    }

    bool RelatedIsOther() const
    {
        return m_related && AvValidate(m_related) &&
               AvCharGetRelation(m_related) != ATMODEL_RELATION_FOE;
    }

    void Build()
    {
        unsigned glyphs[AT_MODEL_NUMBER_MAX_GLYPHS];
        const unsigned n = AtModelNumberDigits(m_value, glyphs);
        m_width = 16.0f * float(n);
        m_height = 52;
        AtfloatVertex digits[4 * AT_MODEL_NUMBER_MAX_GLYPHS];
        for (unsigned i = 0; i < n; ++i) {
            ASSERT_MSG(glyphs[i] < FLOATER_CHARACTERS, "floaterIndex < FLOATER_CHARACTERS");
            // The art is a grid of four columns with cells a quarter wide and high. Glyph 11, the
            // plus, lies in column 3 of row 2, so u = 0.75 and v = 0.5.
            const float u = 0.25f * float(glyphs[i] % 4), v = 0.25f * float(glyphs[i] / 4);
            // Digits advance by 16 while their quads are 32 wide, so neighbours overlap by half.
            // Three glyphs start at -24, -8 and 8.
            const float x = -8.0f * float(n) + 16.0f * float(i);
            AtfloatSetQuad(digits + 4 * i, x, x + 32, u, u + 0.25f, v, v + 0.25f);
        }
        HGrGeoset geosets[2] = {AtfloatQuads(digits, n), nullptr};
        HGrMaterial materials[2] = {
            s_atDigitMaterials[AtModelNumberMaterial(m_kind, m_value, RelatedIsOther())], nullptr};
        unsigned parts = 1;
        if (m_icon && m_iconMode == 1 && s_atIconList) {
            ASSERT_MSG(m_skillImage == unsigned(-1), "m_skillImage == (unsigned)-1");
            m_skillImage = FrameImageListAllocIndex(s_atIconList);
            UiIconComposeSkill(s_atIconList, m_skillImage, m_icon, 0);
            FramePoint dims{0, 0}, pos{0, 0};
            materials[1] = FrameImageListGetImage(s_atIconList, m_skillImage, &dims, &pos);
            AtfloatVertex icon[4];
            // Works out to 8n + 10, ten units past the right edge of the digits' 16n advance; for
            // three glyphs the icon spans 34 to 66. The 42 added to the width is that gap plus the
            // icon's 32.
            const float x = m_width - 8.0f * float(n) + 10;
            AtfloatSetQuad(icon, x, x + 32, pos.x, pos.x + dims.x, pos.y, pos.y + dims.y);
            geosets[1] = AtfloatQuads(icon, 1);
            m_width += 42;
            parts = 2;
        }
        if (geosets[0] && materials[0] && (parts == 1 || (geosets[1] && materials[1])))
            m_model = GrModelCreate(parts, geosets, materials, nullptr, nullptr);
        for (HGrGeoset g : geosets)
            HandleCloseSafe(g);
        // materials[0] is left open on purpose: it is borrowed from s_atDigitMaterials, and
        // closing it would take the art from other numbers. materials[1] was obtained for this
        // build.
        HandleCloseSafe(materials[1]);
    }

    uint32_t m_icon = 0;
    float m_modelWidth = 0;
    float m_modelHeight = 0;
    unsigned m_skillImage = unsigned(-1);
    uint32_t m_iconMode = 0;
};

class AtModelText : public AtModelFloat
{
  public:
    using AtModelFloat::AtModelFloat;

    void Create(const void* record) override
    {
        const auto& rec = *static_cast<const AtModelTextRec*>(record);
        m_agent = rec.agent;
        m_kind = rec.kind;
        m_color = rec.color;
        m_textStyle = rec.textStyle;
        m_related = rec.related;
        m_value = 0;
        m_spline = 2;
        FrameSetTextStyle(m_frameId, int32_t(m_textStyle));
        const char16_t* coded = rec.text ? rec.text : u"";
        // The coded string is stored with its terminator, so the decoded one can follow it in the
        // same buffer. Both fields are set before decoding is requested, because SetText builds on
        // them.
        m_text.assign(coded, std::char_traits<char16_t>::length(coded) + 1);
        m_mark = -1;
        FrTextDecodeCoded(m_frameId, coded, 0);
    }

    void SetText(const char16_t* text)
    {
        if (!text) {
            if (m_mark >= 0)
                m_text.resize(size_t(m_mark));
            m_mark = -1;
            return;
        }
        // Marks where the decoded string begins. After a coded text of 3 units the buffer holds 4,
        // so the mark is 4; the terminator appended with the new text keeps c_str() + m_mark a
        // proper string.
        m_mark = int32_t(m_text.size());
        const size_t n = std::char_traits<char16_t>::length(text);
        m_text.append(text, n + 1);
        const char16_t* shown = m_text.c_str() + m_mark;
        const FramePoint s =
            FrameMeasureText(m_frameId, shown, unsigned(n), FrameRect{0, 0, 32.0f * float(n), 32},
                             0, -1, 0, nullptr);
        m_width = s.x;
        m_height = s.y;
        TArray<HGrModel> models;
        FrameTextToModels(m_frameId, shown, unsigned(n), FrameRect{0, 0, s.x, s.y}, 0, 64, m_color,
                          &models);
        if (!models.Count()) {
            LOG_AT(2, "A 3D text of agent %u made no model; shown without one", m_agent);
            return;
        }
        // One model is kept, so a former one is closed before it is replaced and the extra handles
        // in the list are closed too. Register comes last, as it needs the new model and its size.
        HandleCloseSafe(m_model);
        m_model = models[0];
        for (unsigned i = 1; i < models.Count(); ++i)
            HandleClose(models[i]);
        Register();
    }

    uint32_t m_color = 0;
    uint32_t m_textStyle = 0;
    std::u16string m_text;
    int32_t m_mark = -1;
};

template <typename T>
int32_t AtfloatCreate(const FrameMsgHdr* hdr, void* msg)
{
    // Bound before the record is checked, so even a dropped text has an object for later messages.
    // It stays hidden, outside the floater list and without updates.
    auto* text = UiCtlBind<T>(hdr, hdr->frameId);
    const void* rec = FrameCreateParam<void>(msg);
    if (!rec) {
        LOG_AT(2, "A text over an agent without its record was dropped");
        AtBaseHide(text);
        return 0;
    }
    text->Create(rec);
    return 0;
}

// What floaters and model floaters handle alike.
int32_t AtfloatCommon(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* text = static_cast<AtFloat*>(AtBaseGet(hdr));
    switch (hdr->msgId) {
        case FRAME_MSG_DESTROY:
            if (text && !text->m_floaterLink.IsLinked())
                LOG_AT(3, "A floater ended before it was placed");
            UiCtlUnbind(hdr);
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            if (text && rec)
                FrameAnswerMeasure(msg, text->Measure(FramePoint{rec->maxWidth, rec->maxHeight}));
            return 0;
        }
        case FRAME_MSG_UPDATE: {
            const auto* rec = static_cast<const FrameUpdateRec*>(msg);
            if (text && rec)
                text->Step(rec->smoothed);
            return 0;
        }
        default:
            break;
    }
    return AtBaseProc(hdr, msg, out);
}

int32_t AtmodelCommon(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* text = static_cast<AtModelFloat*>(AtBaseGet(hdr));
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        // The object keeps its own handle to the model: Step goes on setting its transform, and
        // the destructor closes it.
        if (text && text->m_model)
            FrameSetLayerModels(hdr->frameId, 1, &text->m_model, 1);
        return 0;
    }
    return AtfloatCommon(hdr, msg, out);
}

} // namespace

// Finds the segment around the time and blends its two end values by the fraction passed. Times
// outside the points hold the first or last value, and no points give 0. On the straight rise from
// 42.1 to 150, time 0.625 of 1.25 gives f = 0.5 and about 96.05.
float AtSplineEval(const AtSplinePoint* points, unsigned count, float time, bool cubic)
{
    if (!count)
        return 0;
    const AtSplinePoint* at = std::lower_bound(
        points, points + count, time, [](const AtSplinePoint& p, float t) { return p.time < t; });
    if (at == points + count || count == 1)
        return points[count - 1].value;
    const unsigned s = at == points ? 0 : unsigned(at - points) - 1;
    const float t0 = points[s].time, t1 = points[s + 1].time;
    const float a = points[s].value, b = points[s + 1].value;
    if (time < t0)
        return a;
    const float f = t1 == t0 ? 0 : (time - t0) / (t1 - t0);
    if (!cubic)
        return a + f * (b - a);
    // The curve passes through every point, taking its slope from the neighbours on both sides
    // (Catmull-Rom). At either end the missing neighbour is replaced by the segment's own end
    // value.
    const float p = s > 0 ? points[s - 1].value : a;
    const float n = s + 2 < count ? points[s + 2].value : b;
    return a + f * ((b - p) * 0.5f +
                    f * ((p + 2 * b - (n + 5 * a) * 0.5f) + f * ((n + 3 * a - p - 3 * b) * 0.5f)));
}

const AtSplineSet& AtSplineGet(unsigned set)
{
    ASSERT_MSG(set < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    return s_atSplines[set];
}

void AtSplineInit()
{
    if (s_atSplinesReady)
        return;
    // A set lasts as long as its longest curve. In set 2 the scale ends at 0.21869 and the rise
    // has one point at 0, so the alpha curve decides: 1.25.
    for (AtSplineSet& set : s_atSplines) {
        set.duration = 0;
        for (unsigned c = 0; c < 3; ++c)
            if (set.count[c])
                set.duration = std::max(set.duration, set.points[c][set.count[c] - 1].time);
    }
    s_atSplinesReady = true;
}

unsigned AtModelNumberDigits(int32_t value, unsigned glyphs[AT_MODEL_NUMBER_MAX_GLYPHS])
{
    if (value == 0) {
        glyphs[0] = 0;
        return 1;
    }
    // In 64 bits: the smallest integer has no 32-bit magnitude.
    const uint64_t magnitude = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
    unsigned digits = 0;
    for (uint64_t m = magnitude; m; m /= 10)
        ++digits;
    const unsigned n = std::min(digits + 1, AT_MODEL_NUMBER_MAX_GLYPHS);
    glyphs[0] = value > 0 ? AT_GLYPH_PLUS : AT_GLYPH_MINUS;
    uint64_t m = magnitude;
    // Fills from the right, lowest digit first, and leaves slot 0 to the sign. For -25 the glyphs
    // are 10, 2, 5 and the count is 3; zero was answered above with a single unsigned glyph.
    for (unsigned i = n - 1; i >= 1; --i) {
        glyphs[i] = unsigned(m % 10);
        m /= 10;
    }
    return n;
}

unsigned AtModelNumberMaterial(uint32_t kind, int32_t value, bool relatedOther)
{
    if (kind == 2)
        return 1;
    if (kind != 0)
        return 2;
    if (value > 0)
        return 0;
    return relatedOther ? 4 : 3;
}

// Multiplies three factors and never goes below 0.5. UI scale 2 gives 0.5, preference 50 gives
// 1.1, and a squared distance of 1000000 gives 1.0, together 0.55. The floor also catches far
// agents, whose distance factor turns negative.
float AtModelFloatBaseScale(float textScale, uint32_t sizePref, bool agentValid,
                            float distanceSquared)
{
    float scale = (textScale > 0 ? std::min(1.0f, 1 / textScale) : 1.0f) *
                  (float(sizePref) / 100 * 0.8f + 0.7f);
    if (agentValid)
        scale *= 1.1f - 0.3f * distanceSquared / 3000000;
    return std::max(scale, 0.5f);
}

int AtFloatAlpha(unsigned row, float rise)
{
    const AtfloatRow& r = ATFLOAT_ROWS[row ? 1 : 0];
    // Written as a negated comparison so that a rise that is not a number also ends the text.
    if (!(r.length >= rise + 15))
        return -1;
    // Travel as a fraction of the length. In row 1 a rise of -10 gives 0.1 and alpha 0.1 * 255 /
    // 0.25 = 102; a rise of 30 gives 0.9 and, on the way out, 102 again.
    const float d = (rise + 15) / r.length;
    if (d < r.fadeIn)
        return int(std::lround(d * 255 / r.fadeIn));
    if (d > r.fadeOut)
        return int(std::lround((1 - d) * 255 / (1 - r.fadeOut)));
    return 255;
}

void AtModelNumberInit()
{
    for (unsigned i = 0; i < 5; ++i) {
        // Init may not run twice without AtModelNumberDestroy between, or the materials already
        // held would be overwritten and leak.
        ASSERT_MSG(!s_atDigitMaterials[i], "!s_digitMaterials");
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(ATMODEL_DIGIT_ART[i], name);
        HGrTexture texture = GrTextureCreateFromFile(name, GR_TEXTURE_NO_MIP_LEVELS);
        if (texture) {
            const unsigned op = GR_TEXOP_BLEND_ALPHA;
            const uint32_t stage = UI_CTL_IMAGE_FLAGS;
            s_atDigitMaterials[i] = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr,
                                                     GR_MATERIAL_FLAGS_SCREEN, 11);
            HandleClose(texture);
        } else {
            LOG_AT(2, "Digit art %u cannot be loaded; its numbers show a placeholder",
                   ATMODEL_DIGIT_ART[i]);
            s_atDigitMaterials[i] = FrModelArtMaterial(name, GR_TEXOP_BLEND_ALPHA, 18);
        }
    }
    if (!s_atIconList)
        s_atIconList = UiIconCreateImage(1);
}

void AtModelNumberDestroy()
{
    for (HGrMaterial& m : s_atDigitMaterials)
        UiCtlRelease(&m);
    UiCtlRelease(&s_atIconList);
}

int32_t AtFloatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE)
        return AtfloatCreate<AtFloater>(hdr, msg);
    return AtfloatCommon(hdr, msg, out);
}

int32_t AtModelNumberProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE)
        return AtfloatCreate<AtModelNumber>(hdr, msg);
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        auto* text = static_cast<AtModelNumber*>(AtBaseGet(hdr));
        // The label was measured at creation, perhaps before its text was decoded; this notice is
        // the moment its real size is known.
        if (text && rec && rec->childCode == ATFLOAT_TEXT_CHILD &&
            rec->notifyId == CTLTEXT_NOTIFY_DECODED)
            text->PlaceLabel();
        return 0;
    }
    return AtmodelCommon(hdr, msg, out);
}

int32_t AtModelTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE)
        return AtfloatCreate<AtModelText>(hdr, msg);
    if (hdr->msgId == FRAME_MSG_TEXT_DECODED) {
        auto* text = static_cast<AtModelText*>(AtBaseGet(hdr));
        const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
        if (text && rec)
            text->SetText(rec->text);
        return 0;
    }
    return AtmodelCommon(hdr, msg, out);
}

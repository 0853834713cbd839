// The card picker.
#include "game/ui/uicardselect.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlselframe.h"
#include "game/ui/uicolor.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace {

// The smoother record of the shared critically damped step, whatever its
// name.
template <class F>
struct UicardselectFirstArg;
// Takes the pointed-to type of the function's first parameter, so CCardSmooth follows the
// declaration of SmoothCdStep. A step function without a first parameter would match no definition
// and stop the build.
template <class R, class A, class... Rest>
struct UicardselectFirstArg<R (*)(A, Rest...)>
{
    using type = std::remove_pointer_t<A>;
};
using CCardSmooth = UicardselectFirstArg<decltype(&SmoothCdStep)>::type;

// The camera stands here on the z axis and looks at the origin, so a smaller z is nearer to the
// viewer. The negative face and border depths below therefore bring those parts forward of the
// card's own plane.
const float UICARDSELECT_EYE_Z = -1.3032253f;
const float UICARDSELECT_WIDE_FOV = 1.308997f;
// This is 1 / (2 * 1.3032253), from the eye's distance to the plane z = 0. A view width times this
// is the tangent of half the angle that shows it: width 2 gives 0.767 and so the wide angle of
// 1.309. It must change together with the eye's z.
const float UICARDSELECT_FOV_SLOPE = 0.3836635f;
const float UICARDSELECT_PROJECTION_DISTANCE = 100.0f;
const float UICARDSELECT_INNER = 0.875f;
const float UICARDSELECT_FACE_DEPTH = -0.005f;
const float UICARDSELECT_BORDER_DEPTH = -0.015f;
const float UICARDSELECT_BORDER_INSET = 0.0234375f;
// Half the size of a corner piece inside the face: a corner group's origin lies this far in from
// the two face edges, and the piece reaches as far again beyond the origin.
const float UICARDSELECT_CORNER = 0.18036f;
const float UICARDSELECT_RIM = 0.0375f;
const float UICARDSELECT_HIT_TOLERANCE = 0.01f;
const float UICARDSELECT_FADE_TIME = 0.2f;
const float UICARDSELECT_FADE_SPREAD = 0.5f;
const float UICARDSELECT_SCROLL_TIME = 0.5f;
const float UICARDSELECT_SCALE_TIME = 0.1f;
const float UICARDSELECT_EDGE = 0.75f;
// 15/32 of the label box, measured from its middle. Half the box is 16/32, so text placed by this
// value keeps 1/32 of the box clear of the edge.
const float UICARDSELECT_LABEL_DROP = 0.46875f;
const uint32_t UICARDSELECT_LABEL_COLOR = 0xffffffff;
const uint32_t UICARDSELECT_CLEAR_FLAGS = 2;
// The UI language whose vertical labels stack their characters.
const unsigned UICARDSELECT_LANGUAGE_STACKED = TEXT_LANGUAGE_CHS;
const unsigned UICARDSELECT_MAX_POINTS = 64;

// Keys: down and left go back, right and up forward.
const uint32_t UICARDSELECT_KEY_FIRST = CTL_KEY_DOWN;
// The hotkey loop and the range test in OnHotkey walk from the first code to this one, and the
// forward test is a plain comparison. Both need the codes to run in the order down, left, right,
// up without a gap.
const uint32_t UICARDSELECT_KEY_LAST = CTL_KEY_UP;
const uint32_t UICARDSELECT_KEY_FORWARD = CTL_KEY_RIGHT;

// Vertex layouts.
struct CardVertex
{
    float x, y, z, u, v;
};
struct FrameVertex
{
    float x, y, z;
    // Picks which of the model's four transforms moves this vertex; see PlaceCard, which sets them
    // by the same numbers.
    uint32_t group;
    float nx, ny, nz;
    float u, v;
};
// The flags describe FrameVertex to the geometry call, which gets the vertices as raw memory, so
// the struct and this value must change together.
const uint32_t UICARDSELECT_FRAME_FVF =
    GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORD0; // 263

class CUiCardSelect;
// The pickers that exist, for the queries by frame.
TArray<CUiCardSelect*> s_pickers{4};

// The card frame model all pickers share, and the cards using it.
int s_cardCount;
// Built for the first card and released with the last one. It stays null when building fails, and
// the cards are then drawn without a frame.
HGrModel s_frameModel;

// A 32 x 32 grey spot, brightest in the middle.
HGrTexture SpotTexture()
{
    static uint32_t s_bits[32 * 32];
    for (unsigned j = 0; j < 32; ++j) {
        for (unsigned i = 0; i < 32; ++i) {
            const float u = (float(i) / 32 - 0.5f) * 2;
            const float v = (float(j) / 32 - 0.5f) * 2;
            // Falls from 1 in the middle to 0 at the circle touching the image's sides; the max
            // keeps the corners, which lie outside it, at 0. The middle pixel gets grey 200, and
            // one halfway out gets 200 * 0.25 = 50.
            const float f = std::max(0.0f, 1 - std::sqrt(u * u + v * v));
            const auto grey = uint32_t(std::floor(200 * f * f));
            s_bits[j * 32 + i] = 0xff000000u | grey << 16 | grey << 8 | grey;
        }
    }
    void* levels[1] = {s_bits};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, GrDims{32, 32}, 1, 0);
}

// The frame around a card: a nine-slice ring whose corners are four vertex
// groups, so that placing the groups at the card's corners stretches the
// edges between them. Local positions are relative to each group's origin.
HGrModel BuildFrameModel()
{
    // Each corner group reaches from its origin (a corner of the face moved
    // inwards) out past the face's edge by the rim.
    const float c = UICARDSELECT_CORNER, rim = UICARDSELECT_RIM;
    // With the origin 0.18036 inside the face's edge, the outer vertex at -0.21786 ends 0.0375
    // outside that edge, and the inner one at 0.18036 ends 0.36072 inside it. The right group is
    // the mirror image.
    const float xs[4] = {-c - rim, c, -c, c + rim}; // left group: 0, 1; right group: 2, 3
    // PlaceCard's texture transform turns these into 0, 0.25, 0.75 and 1, so a corner shows the
    // outer quarter of the art and the stretched edges share the middle half.
    const float us[4] = {-1, -0.5f, 0.5f, 1};
    FrameVertex vertices[16];
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned col = 0; col < 4; ++col) {
            const bool right = col >= 2, bottom = row >= 2;
            // Groups: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
            const uint32_t group = (bottom ? 2u : 0u) + (right ? 1u : 0u);
            FrameVertex& v = vertices[row * 4 + col];
            // The rows use the column tables negated, because y points up while the rows run from
            // the top down: row 0 gets y = +0.21786.
            v = FrameVertex{xs[col], -xs[row], 0, group, 0, 0, -1, us[col], -us[row]};
        }
    }
    uint16_t indices[8 * 6];
    unsigned n = 0;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) {
            if (row == 1 && col == 1)
                continue; // the face covers the middle
            // The cell's upper left vertex. With four vertices in a row, a + 4 is the one below
            // and a + 5 the one diagonally opposite; cell 0 gives the triangles 0 1 5 and 0 5 4.
            const auto a = uint16_t(row * 4 + col);
            const uint16_t quad[6] = {a, uint16_t(a + 1), uint16_t(a + 5),
                                      a, uint16_t(a + 5), uint16_t(a + 4)};
            std::copy(quad, quad + 6, indices + n);
            n += 6;
        }
    }
    // One transform for each corner group, in the order of the group numbers above.
    const uint32_t transforms[4] = {0, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreateGrouped(16, UICARDSELECT_FRAME_FVF, vertices, n, indices, 4,
                                             nullptr, 4, transforms, 0);
    HGrTexture textures[2] = {UiCtlArtTexture(UI_CARDSELECT_ART_FRAME, 0), SpotTexture()};
    const unsigned ops[2] = {GR_TEXOP_BLEND_ALPHA, GR_TEXOP_ADD};
    const uint32_t flags[2] = {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM};
    const int coords[2] = {0, 0};
    // Both texture stages use transform 0, so one GrModelSetTextureTransform call for a card's
    // frame serves the art and the spot.
    const int transform[2] = {0, 0};
    HGrMaterial material = GrMaterialCreate(2, textures, ops, flags, coords, transform,
                                            GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT);
    // Without a geoset the result is null, but the handles below still have to be closed.
    HGrModel model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    for (HGrTexture texture : textures)
        HandleCloseSafe(texture);
    HandleCloseSafe(material);
    HandleCloseSafe(geoset);
    return model;
}

// Counts the card even when the model could not be built, so each call needs one
// FrameModelRelease, whatever it returned. A failed build is not tried again until the count has
// gone back to 0. The caller gets a duplicate, since PlaceCard sets four corner transforms on it
// for that one card.
HGrModel FrameModelAcquire()
{
    if (s_cardCount++ == 0)
        s_frameModel = BuildFrameModel();
    return s_frameModel ? GrModelDuplicate(s_frameModel) : nullptr;
}

void FrameModelRelease()
{
    --s_cardCount;
    ASSERT_MSG(s_cardCount >= 0, "s_cardCount");
    if (s_cardCount == 0)
        UiCtlRelease(&s_frameModel);
}

} // namespace

// The rect is {left, bottom, right, top} with y upwards, while uv is {left, top, right, bottom}
// with v downwards; hence the lower vertices take uv[3]. Returns null when the geometry can't be
// made. The caller owns the model and keeps its own handle to the material.
HGrModel UiCardSelectBuildQuad(const float rect[4], float depth, HGrMaterial material,
                               const float uv[4])
{
    const CardVertex vertices[4] = {
        {rect[0], rect[1], depth, uv[0], uv[3]},
        {rect[2], rect[1], depth, uv[2], uv[3]},
        {rect[2], rect[3], depth, uv[2], uv[1]},
        {rect[0], rect[3], depth, uv[0], uv[1]},
    };
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION_TEX1, vertices, 6, indices, 0);
    if (!geoset)
        return nullptr;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

namespace {

// The glowing border: the selection frame's band around the card, inset
// a little, in front of the face; both halves of the glow follow the
// texture transform that runs it around.
static_assert(UI_CARDSELECT_ART_BORDER == UI_CTL_ANIM_SELECTION_ART,
              "the border wears the selection band's art");
HGrModel BuildBorder(const float rect[4])
{
    const UiCtlBandLook look = {GR_TEXOP_BLEND_ALPHA,
                                {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM},
                                GR_MATERIAL_DISABLE_CULLING,
                                GR_SORT_DEFAULT};
    return UiCtlBuildSelectionBand(rect, UICARDSELECT_BORDER_INSET, UICARDSELECT_BORDER_DEPTH,
                                   look);
}

// One card, created by AddCard and freed by RemoveAll. It has no destructor that lets go of the
// models, so they must be released before the card is deleted.
struct CCard
{
    HGrModel frame = nullptr;
    uint32_t flags = 0;
    HGrModel face = nullptr;
    // The face's rectangle {left, bottom, right, top} in card space, copied from the picker's
    // inner rectangle when the card is added.
    float rect[4] = {};
    CCardSmooth scale{};
    // How far the glow has run, as a part of one texture width; kept below 1.
    float borderScroll = 0;
    HGrModel border = nullptr;
    TArray<char16_t> label{16}; // coded text, then (from decodedMark on) its decoded form
    // For a stacked label, entry k is the bounds of the character drawn by labelModels[k];
    // otherwise there is one entry for each text line.
    TArray<FrameRect> glyphRects{4};
    TArray<HGrModel> labelModels{4};
    // Index in label where the decoded text starts, or -1 while there is none. The coded text
    // before it is kept so that a change of language can decode it again.
    int32_t decodedMark = -1;
    float labelOffset[3] = {};
    GrMatrix world{}; // the scaled card transform of the last update
    // True while world belongs to the current position. Cards that leave the path lose it, which
    // keeps hit tests and point queries from using an old transform.
    bool placed = false;
    bool stacked = false; // a vertical label laid out a character at a time
};

// Cards arrive through picker messages and are kept in m_cards, with their flip progress at the
// same index in m_fadeIn. OnFrameRender advances time, scrolls the row, places the cards on the
// path and finds the highlighted one; OnRender then draws what those steps left in the flags and
// transforms. Mouse and key handlers end in Select, which tells the parent and scrolls. Labels
// take a detour: SetLabel asks for decoding, OnTextDecoded stores the answer and LayLabel makes
// the models.
class CUiCardSelect : public UiCtlInstance
{
  public:
    CUiCardSelect() { s_pickers.Push(this); }
    ~CUiCardSelect() override
    {
        // Needed here so that this picker's cards are taken off the count of the shared frame
        // model.
        RemoveAll();
        for (unsigned i = 0; i < s_pickers.Count(); ++i) {
            if (s_pickers[i] == this) {
                s_pickers.RemoveAt(i);
                break;
            }
        }
    }

    void OnCreate(void* msg) override;
    void OnFrameRender(void* msg) override;
    void OnRender(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnMouseMove(void* msg) override;
    void OnHotkey(void* msg) override;
    void OnSize(void* msg) override;
    void OnTextDecoded(void* msg) override;
    void OnLanguageChange(void* msg) override;

    int32_t OnPickerMessage(uint32_t msgId, void* msg, void* out);

    unsigned Count() const { return m_cards.Count(); }
    // The card's place along the path at the present scroll. Results below 0 or above 1 mean that
    // the card is off the path and must not be passed to PlaceCard.
    float PathPos(unsigned index) const
    {
        return UiCardSelectPathPosition(Count(), unsigned(m_params.visibleCards), index,
                                        m_scroll.value);
    }
    bool OnPath(unsigned index) const
    {
        const float t = PathPos(index);
        return t >= 0.0f && t <= 1.0f;
    }
    void SetView(float aspect);
    void ApplyCamera() const;
    void PointerRay(float x, float y, GrVec3* origin, GrVec3* direction) const;
    bool HitsFace(const CCard& card, const GrVec3& origin, const GrVec3& direction) const;
    void PlaceCard(unsigned index, float t, float dt);
    void Select(unsigned index, bool doubleClick);
    void ScrollIntoView();
    int32_t NextSelectable(int32_t from, int step, unsigned passes) const;
    void RemoveAll();
    void AddCard(const UiCardSelectAddRec& rec);
    void SetLabel(const UiCardSelectLabelRec& rec);
    void LayLabel(unsigned index);
    void ClearLabelModels(CCard* card);
    void RestartFade();
    void SetSelectable(unsigned index, bool selectable);

    TArray<CCard*> m_cards{64};
    // Must stay as long as m_cards; AddCard and RemoveAll change both together, and RestartFade
    // checks it.
    TArray<CCardSmooth> m_fadeIn{16};
    float m_cardRect[4] = {};
    float m_innerRect[4] = {};
    float m_frameSize[2] = {};
    float m_fov = UICARDSELECT_WIDE_FOV;
    // Width of the world seen at z = 0, from which the path's length is derived.
    float m_viewWidth = 2;
    float m_pointer[2] = {};
    UiCardSelectParams m_params{};
    // Handles borrowed from the cards for one draw; the list does not own them.
    TArray<HGrModel> m_renderList{64};
    // The chosen card, or -1. The selected look is a separate flag on the cards, since a quiet
    // selection changes this value alone.
    int32_t m_selected = -1;
    // An offset added to the path position of every card; a larger value moves the row towards the
    // path's end, on the right.
    CCardSmooth m_scroll{};
    float m_points[UICARDSELECT_MAX_POINTS][3] = {};
    unsigned m_pointCount = 0;
    // 0 after a restart, 1 during the first update after it, 2 from the second update on.
    unsigned m_fadeState = 0;
    float m_fadeClock = 0;
    // Size of the label's layout box in text units. m_labelScaleVector holds the factors that
    // bring such units back to card space.
    float m_labelScale[2] = {1, 1};
    float m_labelScaleVector[3] = {1, 1, 1};
};

void CUiCardSelect::OnCreate(void* msg)
{
    const auto* params = FrameCreateParam<UiCardSelectParams>(msg);
    ASSERT_MSG(params, "m_params");
    m_params = *params;
    // The path formulas divide by visibleCards - 1, so a value of 1 would divide by zero.
    ASSERT_MSG(m_params.visibleCards >= 2, "m_params.visibleCards >= 2");
    const float w = m_params.cardWidth / 2, h = m_params.cardHeight / 2;
    const float outer[4] = {-w, -h, w, h};
    // The face keeps 7/8 of the card's size: a card 0.8 wide has outer edges at -0.4 and 0.4 and a
    // face from -0.35 to 0.35.
    for (unsigned i = 0; i < 4; ++i) {
        m_cardRect[i] = outer[i];
        m_innerRect[i] = outer[i] * UICARDSELECT_INNER;
    }
    m_scroll.smoothTime = UICARDSELECT_SCROLL_TIME;
    // Gives the picker a view and path points before the first OnSize brings the real shape.
    SetView(1);
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
    FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    FrameRegisterMessage(m_frameId, FRAME_MSG_CACHE_LAYER);
    for (uint32_t key = UICARDSELECT_KEY_FIRST; key <= UICARDSELECT_KEY_LAST; ++key)
        FrameRegisterHotkey(m_frameId, key, FRAME_KEY_ANY_MODIFIERS);
}

// Keeps at least 1.2 card heights in view. The wide angle shows a width of 2 and a height of 2 /
// aspect at z = 0. For a card height of 1, aspect 1.6 shows 1.25 and is kept; aspect 2 would show
// 1.0, so the width becomes 2.4 and the angle about 1.49, which shows 1.2 again. The aspect must
// be above 0; the callers pass 1 for an empty frame.
void CUiCardSelect::SetView(float aspect)
{
    const float b = 1.2f * m_params.cardHeight;
    if (2 / aspect > b) {
        m_viewWidth = 2;
        m_fov = UICARDSELECT_WIDE_FOV;
    } else {
        m_viewWidth = aspect * b;
        m_fov = 2 * std::atan(m_viewWidth * UICARDSELECT_FOV_SLOPE);
    }
    // The path reaches past the sides of the view, so its points depend on the width just set.
    m_pointCount = UiCardSelectPathPoints(m_params, m_viewWidth, m_points, UICARDSELECT_MAX_POINTS);
}

// Overwrites the top of the projection and view stacks without saving them. OnRender and
// OnMouseDown push both stacks before they get here and pop them afterwards.
void CUiCardSelect::ApplyCamera() const
{
    const float aspect =
        m_frameSize[0] > 0 && m_frameSize[1] > 0 ? m_frameSize[0] / m_frameSize[1] : 1.0f;
    // Half the view's width at the projection distance. The height is divided by the aspect, so
    // the angle in m_fov is the horizontal one.
    const float d = std::tan(m_fov / 2) * UICARDSELECT_PROJECTION_DISTANCE;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetFrustum(GR_TRANSFORM_PROJECTION, GrRect{-d, -d / aspect, d, d / aspect},
                          UICARDSELECT_PROJECTION_DISTANCE);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 0, UICARDSELECT_EYE_Z}, GrVec3{0, 0, 0},
                      GrVec3{0, 1, 0});
}

// The camera is set first because the two conversions work from the current transforms. The ray is
// in world space, ready for HitsFace.
void CUiCardSelect::PointerRay(float x, float y, GrVec3* origin, GrVec3* direction) const
{
    ApplyCamera();
    GrTransformUnproject(origin, x, y, false);
    GrTransformScreenToDirection(direction, x, y);
}

// Takes the ray into card space through the inverse of the card's last transform. There the face
// is an upright rectangle at a fixed depth, however the card is turned, and a card scaled up is
// hit over its larger area.
bool CUiCardSelect::HitsFace(const CCard& card, const GrVec3& origin, const GrVec3& direction) const
{
    if (!card.placed)
        return false;
    const GrVec3 o = GrMatrixInvTransformPoint(card.world, origin.x, origin.y, origin.z);
    const GrVec3 d = GrMatrixInvTransformVector(card.world, direction.x, direction.y, direction.z);
    // The ray runs along the face's plane, and the division below would have no usable result.
    if (std::fabs(d.z) < 1e-12f)
        return false;
    const float s = (UICARDSELECT_FACE_DEPTH - o.z) / d.z;
    // The face's plane lies behind the start of the ray.
    if (s < 0)
        return false;
    const float x = o.x + d.x * s, y = o.y + d.y * s;
    const float e = UICARDSELECT_HIT_TOLERANCE;
    return x >= card.rect[0] - e && x <= card.rect[2] + e && y >= card.rect[1] - e &&
           y <= card.rect[3] + e;
}

void CUiCardSelect::RemoveAll()
{
    for (unsigned k = 0; k < m_cards.Count(); ++k) {
        CCard* card = m_cards[k];
        ClearLabelModels(card);
        UiCtlRelease(&card->face);
        UiCtlRelease(&card->border);
        if (card->frame) {
            UiCtlRelease(&card->frame);
        }
        // Called for a card without a frame too, because FrameModelAcquire counted that card as
        // well.
        FrameModelRelease();
        MEM_DELETE(card);
    }
    // The scroll offset and the fade clock keep their values here. Cards added later flip up by
    // the running clock unless RestartFade is called.
    m_cards.Clear();
    m_fadeIn.Clear();
    m_selected = -1;
}

void CUiCardSelect::AddCard(const UiCardSelectAddRec& rec)
{
    auto* card = MEM_NEW(CCard);
    card->frame = FrameModelAcquire();
    card->flags = rec.selectable ? UI_CARDSELECT_CARD_SELECTABLE : 0;
    std::copy(m_innerRect, m_innerRect + 4, card->rect);
    card->face = UiCardSelectBuildQuad(card->rect, UICARDSELECT_FACE_DEPTH, rec.material, rec.uv);
    card->scale = CCardSmooth{};
    card->scale.smoothTime = UICARDSELECT_SCALE_TIME;
    // Value and target start equal, so a new card appears at normal size instead of growing to it.
    card->scale.value = card->scale.target = 1;
    card->border = BuildBorder(card->rect);
    m_cards.Push(card);
    // Starts at value 0, which is a card lying flat and not drawn, and heads for 1. Pushed right
    // after the card to keep the two arrays in step.
    CCardSmooth fade{};
    fade.smoothTime = UICARDSELECT_FADE_TIME;
    fade.target = 1;
    m_fadeIn.Push(fade);
}

// Releases the models before the list forgets their handles, and drops the rectangles with them,
// as the two lists describe the same layout.
void CUiCardSelect::ClearLabelModels(CCard* card)
{
    for (unsigned k = 0; k < card->labelModels.Count(); ++k) {
        HGrModel& model = card->labelModels[k];
        UiCtlRelease(&model);
    }
    card->labelModels.Clear();
    card->glyphRects.Clear();
}

// Stores the coded text and asks for its decoding with the card's index as the key; OnTextDecoded
// finds the card by that key. The old label disappears at once, and the new one shows when the
// answer has been laid out.
void CUiCardSelect::SetLabel(const UiCardSelectLabelRec& rec)
{
    ASSERT_MSG(rec.index < m_cards.Count(), "msg.index < m_cards.Count()");
    CCard* card = m_cards[rec.index];
    ClearLabelModels(card);
    const char16_t* text = rec.text ? rec.text : u"";
    // The terminator is stored too, so an empty label has a count of 1 and the decoded text can
    // follow behind it in the same array.
    card->label.Assign(text, StrLen(text) + 1);
    card->flags =
        (card->flags & ~UI_CARDSELECT_CARD_VERTICAL_LABEL) |
        ((rec.flags & UI_CARDSELECT_LABEL_VERTICAL) ? UI_CARDSELECT_CARD_VERTICAL_LABEL : 0);
    // Set before the request, so that even an answer given during the call finds the card without
    // decoded text.
    card->decodedMark = -1;
    if (*text)
        FrTextDecodeCoded(m_frameId, text, rec.index);
}

// Builds the label's models from the decoded text and works out the offset PlaceCard moves them
// by. It can be repeated at will, since it drops the previous layout first; without decoded text
// the label stays empty.
void CUiCardSelect::LayLabel(unsigned index)
{
    CCard* card = m_cards[index];
    ClearLabelModels(card);
    if (card->decodedMark < 0)
        return;
    const char16_t* text = card->label.Ptr() + card->decodedMark;
    const unsigned count = StrLen(text);
    if (!count)
        return;
    const bool vertical = card->flags & UI_CARDSELECT_CARD_VERTICAL_LABEL;
    // The colour goes into the models when they are made, so a change of the selectable flag needs
    // a new layout; SetSelectable does that.
    const uint32_t color =
        (card->flags & UI_CARDSELECT_CARD_SELECTABLE) ? UICARDSELECT_LABEL_COLOR : UI_COLOR_DIM;
    const float sx = m_labelScale[0], sy = m_labelScale[1];
    // A vertical label is laid out lying down, with the card's height as its line width, so the
    // sides of the box are swapped.
    const FrameRect box = vertical ? FrameRect{0, 0, sy, sx} : FrameRect{0, 0, sx, sy};
    card->stacked = vertical && TextGetLanguage() == UICARDSELECT_LANGUAGE_STACKED;
    if (card->stacked) {
        // One character at a time, stacked downwards.
        float total = 0;
        FrameRect last{};
        for (unsigned i = 0; i < count; ++i) {
            FrameRect bounds{};
            FrameTextParams params{FRAME_TEXT_WANT_BOUNDS, &bounds, nullptr, nullptr, nullptr};
            // The count before the call shows whether the character added a model; PlaceCard reads
            // glyphRects and labelModels by the same index.
            const unsigned before = card->labelModels.Count();
            FrameLayoutText(m_frameId, text + i, 1, box, FRAME_TEXT_CENTER, -1, 0, color, &params,
                            &card->labelModels);
            // A character that draws nothing takes its place without a run.
            if (card->labelModels.Count() > before)
                card->glyphRects.Push(bounds);
            total += bounds.top - bounds.bottom;
            last = bounds;
        }
        card->labelOffset[0] = -(last.left + last.right) / 2;
        // PlaceCard lowers the characters step by step by their heights. When all of them draw,
        // the last is down by the whole total, and this offset puts its lower edge at -15/32 of
        // the box height.
        card->labelOffset[1] = total - last.bottom - UICARDSELECT_LABEL_DROP * sy;
        card->labelOffset[2] = 0;
        return;
    }
    FrameRect bounds{};
    TArray<FrameTextLine> lines{4};
    FrameTextParams params{FRAME_TEXT_WANT_BOUNDS | FRAME_TEXT_WANT_LINES, &bounds, nullptr, &lines,
                           nullptr};
    FrameLayoutText(m_frameId, text, count, box, FRAME_TEXT_CENTER, -1, 0, color, &params,
                    &card->labelModels);
    for (unsigned k = 0; k < lines.Count(); ++k) {
        const FrameTextLine& line = lines[k];
        card->glyphRects.Push(FrameRect{line.x0, line.y0, line.x1, line.y1});
    }
    const float x0 = bounds.left, y0 = bounds.bottom, x1 = bounds.right;
    if (vertical) {
        // PlaceCard turns this label a quarter clockwise, so text x becomes downwards and text y
        // becomes rightwards. The text's start therefore lands 15/32 above the card's middle, and
        // its lower edge 15/32 to the left of it.
        card->labelOffset[0] = -UICARDSELECT_LABEL_DROP * sy - x0;
        card->labelOffset[1] = -y0 - UICARDSELECT_LABEL_DROP * sx;
    } else {
        // Centres the text and sets its lower edge near the bottom of the face: bounds from 10 to
        // 90 give an x offset of -50.
        card->labelOffset[0] = -(x0 + x1) / 2;
        card->labelOffset[1] = -y0 - UICARDSELECT_LABEL_DROP * sy;
    }
    card->labelOffset[2] = 0;
}

// An index beyond the cards is ignored. The layout is repeated to give the label its other colour.
void CUiCardSelect::SetSelectable(unsigned index, bool selectable)
{
    if (index >= m_cards.Count())
        return;
    CCard* card = m_cards[index];
    if (selectable)
        card->flags |= UI_CARDSELECT_CARD_SELECTABLE;
    else
        card->flags &= ~UI_CARDSELECT_CARD_SELECTABLE;
    LayLabel(index);
}

// Puts the cards flat again and the clock back to 0. Clearing the begun flags lets the flip sound
// play once more for each card.
void CUiCardSelect::RestartFade()
{
    ASSERT_MSG(m_fadeIn.Count() == m_cards.Count(), "m_fadeIn.Count() == m_cards.Count()");
    m_fadeState = 0;
    m_fadeClock = 0;
    for (unsigned k = 0; k < m_fadeIn.Count(); ++k) {
        CCardSmooth& fade = m_fadeIn[k];
        fade.value = 0;
        fade.target = 1;
        fade.velocity = 0;
    }
    for (unsigned k = 0; k < m_cards.Count(); ++k) {
        CCard* card = m_cards[k];
        card->flags &= ~UI_CARDSELECT_CARD_FADE_BEGUN;
    }
}

// The next selectable card from `from` in steps of `step`, looking at no
// more than `passes` cards; -1 when none.
int32_t CUiCardSelect::NextSelectable(int32_t from, int step, unsigned passes) const
{
    const auto n = int32_t(Count());
    int32_t index = from;
    for (unsigned k = 0; k < passes; ++k) {
        // Adds n after the first remainder because C++ leaves it negative for a negative index:
        // with 5 cards, stepping back from 0 gives -1, then 4. The passes must be 0 when there are
        // no cards, or this divides by zero.
        index = ((index + step) % n + n) % n;
        if (m_cards[unsigned(index)]->flags & UI_CARDSELECT_CARD_SELECTABLE)
            return index;
    }
    return -1;
}

// Plays the sound, tells the parent, then updates the look and the scroll. A double click stops
// after the notification.
void CUiCardSelect::Select(unsigned index, bool doubleClick)
{
    UiPlaySoundFile(UI_SOUND_CHOICE);
    m_selected = int32_t(index);
    // Copied because the parent may destroy this frame while it handles the notification. After
    // that call no member may be touched until the id has proved valid.
    const uint32_t frameId = m_frameId;
    FrameNotifyParent(frameId, UI_CARDSELECT_NOTIFY_SELECT, doubleClick ? 1 : 0, index);
    if (doubleClick || !FrameIsValid(frameId))
        return;
    for (unsigned k = 0; k < m_cards.Count(); ++k) {
        CCard* card = m_cards[k];
        card->flags &= ~UI_CARDSELECT_CARD_SELECTED_LOOK;
    }
    // Checked again, as the parent may have changed the cards in the meantime.
    if (index < Count())
        m_cards[index]->flags |= UI_CARDSELECT_CARD_SELECTED_LOOK;
    ScrollIntoView();
}

// Moves a selection near or beyond an end of the path inwards by aiming it at the place another
// index holds now. With 10 cards and 7 visible at scroll 0, cards 2 to 7 are on the path.
// Selecting card 7 at 0.917 takes the place of card 6 at 0.75, so the target becomes -0.167;
// selecting card 2 at 0.083 takes the place of card 3 at 0.25.
void CUiCardSelect::ScrollIntoView()
{
    if (m_selected < 0 || unsigned(m_selected) >= Count())
        return;
    int32_t first = -1;
    for (unsigned i = 0; i < Count() && first < 0; ++i)
        if (OnPath(i))
            first = int32_t(i);
    const float c = PathPos(unsigned(m_selected));
    int32_t goal;
    if (c > 0.9f)
        goal = m_params.visibleCards + first - 3;
    else if (c < 0.1f)
        goal = first + 1;
    else
        return;
    const auto V = float(m_params.visibleCards);
    // The path position of the goal index by the same formula (it may lie
    // beyond the cards).
    const float goalPos =
        0.5f - (float(Count()) - 1) * 0.5f / (V - 1) + float(goal) / (V - 1) + m_scroll.value;
    // Measured from the current value and not from the old target, because both path positions
    // were computed with the current value.
    m_scroll.target = m_scroll.value - (c - goalPos);
}

// Runs the steps in a fixed order: the scroll must be settled before the cards are placed, and a
// card must be placed before the pointer is tested against it. A null message counts as no time
// passed.
void CUiCardSelect::OnFrameRender(void* msg)
{
    const float dt = msg ? *static_cast<const float*>(msg) : 0.0f;
    const unsigned n = Count();
    const auto V = float(m_params.visibleCards);

    // 1, 2: the cards flip up one after the other.
    if (m_fadeState == 0)
        m_fadeState = 1;
    else if (m_fadeState == 1)
        m_fadeState = 2;
    else
        m_fadeClock += dt;
    // The clock first gains time in the third update after a restart, so the time of the first two
    // is not counted. No card begins before that.
    for (unsigned i = 0; i < n; ++i) {
        // Spreads the starts over half a second: of 5 cards, card 2 waits 0.25 seconds. A single
        // card starts without delay, which also avoids dividing by zero.
        const float delay = n > 1 ? UICARDSELECT_FADE_SPREAD * float(i) / float(n - 1) : 0.0f;
        if (m_fadeClock - delay > 0) {
            SmoothCdStep(&m_fadeIn[i], dt);
            if (!(m_cards[i]->flags & UI_CARDSELECT_CARD_FADE_BEGUN)) {
                m_cards[i]->flags |= UI_CARDSELECT_CARD_FADE_BEGUN;
                UiPlaySoundFile(UI_CARDSELECT_SOUND_FLIP);
            }
        }
    }

    // 3: the pointer ray.
    GrVec3 origin{}, direction{};
    PointerRay(m_pointer[0], m_pointer[1], &origin, &direction);
    const bool mouseFocus = FrameHasMouseFocus(m_frameId);

    // 4: scrolling, and edge scrolling while the row rests.
    SmoothCdStep(&m_scroll, dt);
    // Waits until the row rests, so that scrolling by the pointer doesn't fight a movement to a
    // selected card.
    if (mouseFocus && std::fabs(m_scroll.value - m_scroll.target) < 0.001f) {
        const float x = m_pointer[0];
        if (x < -UICARDSELECT_EDGE) {
            // Grows from 0 at the edge zone's start to 1 at x = -1, and is squared for a gentle
            // start. With 8 visible cards, x = -0.875 gives q = 0.5 and a speed of 0.25 path
            // lengths a second. Value and target move together, so the row still counts as resting
            // in the next update.
            const float q = (-UICARDSELECT_EDGE - x) * 4;
            m_scroll.value = m_scroll.target = m_scroll.value + q * q * (8 / V) * dt;
        } else if (x > UICARDSELECT_EDGE) {
            const float q = (x - UICARDSELECT_EDGE) * 4;
            m_scroll.value = m_scroll.target = m_scroll.value - q * q * (8 / V) * dt;
        }
    }

    // 5: the scroll limit.
    const float limit = UiCardSelectScrollLimit(n, unsigned(m_params.visibleCards));
    // A row that fits has limit 0 and is held in the middle. Setting the target along with the
    // value stops the smoother from pushing on past the limit.
    if (limit > 0) {
        if (m_scroll.value > limit)
            m_scroll.value = m_scroll.target = limit;
        else if (m_scroll.value < -limit)
            m_scroll.value = m_scroll.target = -limit;
    } else {
        m_scroll.value = m_scroll.target = 0;
    }

    // 6: each card on the path.
    const uint32_t frameId = m_frameId;
    for (unsigned i = 0; i < n && FrameIsValid(frameId); ++i) {
        CCard* card = m_cards[i];
        const float t = PathPos(i);
        if (t < 0 || t > 1) {
            card->flags &= ~UI_CARDSELECT_CARD_DRAWN;
            card->placed = false;
            continue;
        }
        PlaceCard(i, t, dt);
        // With the mouse over the picker the pointer decides; without it the selected card is
        // highlighted, so that keyboard users see their place.
        const bool highlighted =
            mouseFocus ? HitsFace(*card, origin, direction) : int32_t(i) == m_selected;
        const bool was = card->flags & UI_CARDSELECT_CARD_HIGHLIGHTED;
        if (highlighted != was) {
            card->flags ^= UI_CARDSELECT_CARD_HIGHLIGHTED;
            FrameNotifyParent(frameId, UI_CARDSELECT_NOTIFY_HIGHLIGHT, highlighted ? 1 : 0, i);
            // The first update after a restart stays silent, whichever cards turn out to be
            // highlighted there.
            if (m_fadeState != 1)
                UiPlaySoundFile(UI_CARDSELECT_SOUND_HIGHLIGHT);
        }
    }
}

// Updates one card's size, glow and transforms for a path position from 0 to 1. The highlight flag
// it reads is from the previous update, because the hit test needs the transform made here.
void CUiCardSelect::PlaceCard(unsigned index, float t, float dt)
{
    CCard* card = m_cards[index];
    const float fade = m_fadeIn[index].value;
    if (fade > 0)
        card->flags |= UI_CARDSELECT_CARD_DRAWN;
    else
        card->flags &= ~UI_CARDSELECT_CARD_DRAWN;
    // The selected look wins when a card is also highlighted.
    card->scale.target = (card->flags & UI_CARDSELECT_CARD_SELECTED_LOOK) ? 1.2f
                         : (card->flags & UI_CARDSELECT_CARD_HIGHLIGHTED) ? 1.1f
                                                                          : 1.0f;
    SmoothCdStep(&card->scale, dt);
    // Half a texture width a second, so the glow is back at its start after 2 seconds.
    card->borderScroll = std::fmod(card->borderScroll + 0.5f * dt, 1.0f);

    // The border's glow runs around the card.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{-card->borderScroll, 0, 0});
    if (card->border)
        GrModelSetTextureTransform(card->border, 0);
    // The frame's art spans the card: local -1..1 to 0..1, v downwards.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, 0.5f, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, -0.5f, 1});
    if (card->frame)
        GrModelSetTextureTransform(card->frame, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

    // Orientation along the path.
    float p[3], g[3];
    UiCardSelectPathEvaluate(m_points, m_pointCount, t, p, g);
    const float len2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    // The tangent is zero when the path has a single point, as with 2 visible cards, and at
    // exactly t = 0. The card then faces straight ahead instead of being divided by a zero length.
    if (len2 < 1e-8f) {
        g[0] = 1;
        g[1] = g[2] = 0;
    } else {
        const float r = 1 / std::sqrt(len2);
        g[0] *= r;
        g[1] *= r;
        g[2] *= r;
    }
    // Horizontal and at right angles to the path: the card's local z axis. Together with up, the
    // cross product below, a path running along x gives the plain axes, so the card's front looks
    // towards the eye.
    float side[3] = {-g[2], 0, g[0]};
    const float sideLen = std::sqrt(side[0] * side[0] + side[2] * side[2]);
    if (sideLen > 0) {
        side[0] /= sideLen;
        side[2] /= sideLen;
    }
    const float up[3] = {side[1] * g[2] - side[2] * g[1], side[2] * g[0] - side[0] * g[2],
                         side[0] * g[1] - side[1] * g[0]};
    // The columns are the images of the card's x, y and z axes and its position on the path.
    const float row0[4] = {g[0], up[0], side[0], p[0]};
    const float row1[4] = {g[1], up[1], side[1], p[1]};
    const float row2[4] = {g[2], up[2], side[2], p[2]};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    // Flips the card about its own horizontal axis: -90 degrees at fade 0, -45 at 0.5 and upright
    // at 1.
    GrTransformRotate(GR_TRANSFORM_WORLD, GrVec3{1, 0, 0},
                      fade * std::numbers::pi_v<float> / 2 - std::numbers::pi_v<float> / 2);

    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, card->scale.value);
    // Taken after the scale and before the label's transforms, so that hit tests match the card as
    // drawn.
    card->world = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    card->placed = true;
    if (card->face)
        GrModelSetTransform(card->face, 0);
    if (card->border)
        GrModelSetTransform(card->border, 0);
    // The frame's corner groups at the corners of the inner rectangle.
    if (card->frame) {
        const float c = UICARDSELECT_CORNER;
        // In the order of the group numbers, with y upwards. For a face edge at -0.35 the origin
        // is at -0.16964, and the frame's outer vertex ends at -0.3875.
        const float corners[4][2] = {{card->rect[0] + c, card->rect[3] - c},
                                     {card->rect[2] - c, card->rect[3] - c},
                                     {card->rect[0] + c, card->rect[1] + c},
                                     {card->rect[2] - c, card->rect[1] + c}};
        for (unsigned k = 0; k < 4; ++k) {
            // Pushed for each corner, as the translations would otherwise add up.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{corners[k][0], corners[k][1], 0});
            GrModelSetTransform(card->frame, k);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }

    // The label under the card's own scale.
    GrTransformScale(GR_TRANSFORM_WORLD,
                     GrVec3{m_labelScaleVector[0], m_labelScaleVector[1], m_labelScaleVector[2]});
    // Brings the text forward to the border's depth, clear of the face.
    const GrVec3 offset{card->labelOffset[0], card->labelOffset[1],
                        card->labelOffset[2] + UICARDSELECT_BORDER_DEPTH};
    if (card->stacked) {
        GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
        if (card->glyphRects.Count()) {
            const FrameRect& first = card->glyphRects[0];
            GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{(first.right - first.left) / 2, 0, 0});
        }
        for (unsigned k = 0; k < card->glyphRects.Count() && k < card->labelModels.Count(); ++k) {
            const FrameRect& run = card->glyphRects[k];
            // These moves add up on purpose: each character goes down by its own height from where
            // the one before it was placed.
            GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{0, -(run.top - run.bottom), 0});
            GrModelSetTransform(card->labelModels[k], 0);
        }
    } else {
        // Comes after the label's scale in the calls, so the scale still acts along the card's own
        // width and height, not along the turned text.
        if (card->flags & UI_CARDSELECT_CARD_VERTICAL_LABEL)
            GrTransformRotate(GR_TRANSFORM_WORLD, GrVec3{0, 0, 1}, -std::numbers::pi_v<float> / 2);
        GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
        for (unsigned k = 0; k < card->labelModels.Count(); ++k)
            GrModelSetTransform(card->labelModels[k], 0);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Draws from the flags and transforms that OnFrameRender left. The order in the list is face,
// label, border and frame for one card after the other.
void CUiCardSelect::OnRender(void* /*msg*/)
{
    m_renderList.Clear();
    for (unsigned i = 0; i < Count(); ++i) {
        const CCard* card = m_cards[i];
        if (!(card->flags & UI_CARDSELECT_CARD_DRAWN))
            continue;
        if (card->face)
            m_renderList.Push(card->face);
        for (unsigned k = 0; k < card->labelModels.Count(); ++k) {
            HGrModel model = card->labelModels[k];
            m_renderList.Push(model);
        }
        // Follows m_selected and not the selected look, so a quiet selection gets the border too.
        if (int32_t(i) == m_selected && card->border)
            m_renderList.Push(card->border);
        if (card->frame)
            m_renderList.Push(card->frame);
    }
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    ApplyCamera();
    // Comes after ApplyCamera, so that the picker's own camera is the one in place when the
    // transforms are captured.
    GrModelsCaptureTransforms(m_renderList.Count(), m_renderList.Ptr());
    const uint32_t black = 0;
    GrDeviceClear(nullptr, UICARDSELECT_CLEAR_FLAGS, &black);
    GrDeviceRenderModels(nullptr, m_renderList.Count(), m_renderList.Ptr(), 0);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    // Emptied at once, because the handles may be released by a new layout or by RemoveAll before
    // the next draw.
    m_renderList.Clear();
}

// Uses the position of the click itself with the card transforms of the last update. The lowest
// index hit wins, and a click that hits no card does nothing.
void CUiCardSelect::OnMouseDown(void* msg)
{
    const auto* rec = static_cast<const FrameMouseRec*>(msg);
    GrVec3 origin{}, direction{};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    PointerRay(rec->x, rec->y, &origin, &direction);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    for (unsigned i = 0; i < Count(); ++i) {
        if (!OnPath(i) || !HitsFace(*m_cards[i], origin, direction))
            continue;
        if (m_cards[i]->flags & UI_CARDSELECT_CARD_SELECTABLE)
            Select(i, rec->doubleClick & 1);
        else
            FrameNotifyParent(m_frameId, UI_CARDSELECT_NOTIFY_REFUSED, i, 0);
        // Leaves without touching a member again, since the parent may have destroyed the picker
        // during the notification.
        return;
    }
}

// Just remembers the position; the next OnFrameRender turns it into highlights and edge scrolling.
void CUiCardSelect::OnMouseMove(void* msg)
{
    const auto* rec = static_cast<const FrameMouseRec*>(msg);
    m_pointer[0] = rec->x;
    m_pointer[1] = rec->y;
}

void CUiCardSelect::OnHotkey(void* msg)
{
    const uint32_t key = static_cast<const FrameKeyRec*>(msg)->key;
    if (key < UICARDSELECT_KEY_FIRST || key > UICARDSELECT_KEY_LAST || !Count())
        return;
    const auto n = int32_t(Count());
    int32_t next;
    // Without a selection the search starts at the far end, so that going forward looks at card 0
    // first and going back at the last card. Looking at n cards includes the starting one, which
    // is chosen again when it is the only selectable card.
    if (key >= UICARDSELECT_KEY_FORWARD)
        next = NextSelectable(m_selected >= 0 ? m_selected : n - 1, 1, unsigned(n));
    else
        next = NextSelectable(m_selected >= 0 ? m_selected : 0, -1, unsigned(n));
    if (next >= 0)
        Select(unsigned(next), false);
}

// Recomputes the view and then the label's box, so that text is laid out at about the size it has
// on the screen.
void CUiCardSelect::OnSize(void* msg)
{
    const FramePoint client = FrameRectChangedSize(msg);
    m_frameSize[0] = client.x;
    m_frameSize[1] = client.y;
    const float aspect = client.x > 0 && client.y > 0 ? client.x / client.y : 1.0f;
    SetView(aspect);
    // The inner rectangle at the measuring depth, on the screen.
    const float distance = m_params.middleDepth - UICARDSELECT_EYE_Z;
    const float slope = std::tan(m_fov / 2);
    // In units where the view is 2 wide. A face 0.7 wide at distance 1.3 with slope 0.767 gives
    // 0.702, which is 351 pixels of a frame 1000 wide.
    const float projectedWidth = (m_innerRect[2] - m_innerRect[0]) / (distance * slope);
    const float projectedHeight = (m_innerRect[3] - m_innerRect[1]) * aspect / (distance * slope);
    // 0 stands for 1. A size of 2 halves the layout box, and since the scale vector stretches the
    // box back over the face, the text appears twice as large.
    const float size = m_params.labelSize != 0 ? m_params.labelSize : 1.0f;
    m_labelScale[0] = projectedWidth * 0.5f * m_frameSize[0] / size;
    m_labelScale[1] = projectedHeight * 0.5f * m_frameSize[1] / size;
    // An empty frame leaves the old factors in place rather than dividing by zero.
    if (m_labelScale[0] > 0 && m_labelScale[1] > 0) {
        m_labelScaleVector[0] = (m_innerRect[2] - m_innerRect[0]) / m_labelScale[0];
        m_labelScaleVector[1] = (m_innerRect[3] - m_innerRect[1]) / m_labelScale[1];
    }
    m_labelScaleVector[2] = 1;
    // The decoded text is still valid after a change of size, so it is laid out again without
    // another request.
    for (unsigned i = 0; i < Count(); ++i)
        if (m_cards[i]->decodedMark >= 0)
            LayLabel(i);
}

void CUiCardSelect::OnTextDecoded(void* msg)
{
    const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
    // The cards may have been removed since the request, so the key is checked and not assumed.
    if (rec->key >= Count() || !rec->text)
        return;
    CCard* card = m_cards[rec->key];
    // Cuts off an earlier decoded text, so that the coded one is again the end of the array.
    if (card->decodedMark >= 0)
        card->label.SetCount(unsigned(card->decodedMark));
    // For a coded text of 2 characters and its terminator the mark is 3, and the decoded text
    // starts there.
    card->decodedMark = int32_t(card->label.Count());
    const unsigned length = StrLen(rec->text);
    for (unsigned i = 0; i <= length; ++i)
        card->label.Push(rec->text[i]);
    LayLabel(rec->key);
}

// Goes back to the coded texts and asks for them again in the new language. The labels stay blank
// until the answers arrive.
void CUiCardSelect::OnLanguageChange(void* /*msg*/)
{
    for (unsigned i = 0; i < Count(); ++i) {
        CCard* card = m_cards[i];
        if (card->decodedMark >= 0) {
            card->label.SetCount(unsigned(card->decodedMark));
            card->decodedMark = -1;
        }
        ClearLabelModels(card);
        // More than the terminator alone; cards with an empty label or none are passed over.
        if (card->label.Count() > 1)
            FrTextDecodeCoded(m_frameId, card->label.Ptr(), i);
    }
}

int32_t CUiCardSelect::OnPickerMessage(uint32_t msgId, void* msg, void* out)
{
    // Some messages carry the card's index in the pointer itself, others a pointer to a record.
    // For the latter this number has no meaning and must not be used.
    const auto index = unsigned(uintptr_t(msg));
    switch (msgId) {
        case UI_CARDSELECT_MSG_ADD:
            AddCard(*static_cast<const UiCardSelectAddRec*>(msg));
            return 0;
        case UI_CARDSELECT_MSG_CLEAR:
            RemoveAll();
            return 0;
        case UI_CARDSELECT_MSG_DISABLE: {
            if (index >= Count())
                return 0;
            SetSelectable(index, false);
            if (int32_t(index) == m_selected) {
                // Disabling the selected card hands the selection to the next selectable one among
                // the others. If there is none, the disabled card stays selected.
                const int32_t next =
                    NextSelectable(int32_t(index), 1, Count() > 1 ? Count() - 1 : 0);
                if (next >= 0)
                    Select(unsigned(next), false);
            }
            return 0;
        }
        case UI_CARDSELECT_MSG_ENABLE:
            SetSelectable(index, true);
            return 0;
        case UI_CARDSELECT_MSG_GET_SELECTED:
            FrameAnswerValue<int32_t>(out, m_selected);
            return m_selected;
        case UI_CARDSELECT_MSG_IS_ON_SCREEN: {
            const uint32_t on = index < Count() && OnPath(index) ? 1 : 0;
            FrameAnswerValue<uint32_t>(out, on);
            return int32_t(on);
        }
        case UI_CARDSELECT_MSG_RESTART_FADE:
            RestartFade();
            return 0;
        // Sets the selection without a sound, a notification or a change of the selected look; the
        // row still scrolls to the card.
        case UI_CARDSELECT_MSG_SELECT_QUIET:
            if (index < Count()) {
                m_selected = int32_t(index);
                ScrollIntoView();
            }
            return 0;
        case UI_CARDSELECT_MSG_SET_MATERIAL: {
            const auto& rec = *static_cast<const UiCardSelectMaterialRec*>(msg);
            ASSERT_MSG(rec.index < Count(), "msg.index < m_cards.Count()");
            if (m_cards[rec.index]->face)
                GrModelSetMaterial(m_cards[rec.index]->face, 0, rec.material);
            return 0;
        }
        case UI_CARDSELECT_MSG_SET_LABEL:
            SetLabel(*static_cast<const UiCardSelectLabelRec*>(msg));
            return 0;
        default:
            return 0;
    }
}

// An id of 0 finds no picker. The result may be null and is valid just as long as the frame's
// object lives.
CUiCardSelect* PickerOf(uint32_t frameId)
{
    for (unsigned k = 0; k < s_pickers.Count(); ++k) {
        CUiCardSelect* picker = s_pickers[k];
        if (frameId && picker->m_frameId == frameId)
            return picker;
    }
    return nullptr;
}

} // namespace

int32_t UiCardSelectProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc, FRAME_STYLE_OWN_PROJECTION);
        case FRAME_MSG_DRAW:
            return 0; // no backdrop: what lies behind the cards stays visible
        default:
            break;
    }
    // Relies on the picker's message ids lying together from ADD to SET_LABEL; an id outside that
    // range would go to the general handler instead.
    if (hdr->msgId >= UI_CARDSELECT_MSG_ADD && hdr->msgId <= UI_CARDSELECT_MSG_SET_LABEL) {
        CUiCardSelect* picker = UiCtlBoundAs<CUiCardSelect>(hdr);
        return picker ? picker->OnPickerMessage(hdr->msgId, msg, out) : 0;
    }
    return UiCtlBoundProc<CUiCardSelect>(hdr, msg, out);
}

// Neighbours lie 1 / (visibleCards - 1) apart, and the row's middle is at 0.5 plus the scroll.
// With 5 cards and 5 visible, cards 0, 2 and 4 are at 0, 0.5 and 1. The count of visible cards
// must be at least 2.
float UiCardSelectPathPosition(unsigned count, unsigned visibleCards, unsigned index, float scroll)
{
    const float V = float(visibleCards);
    return 0.5f - (float(count) - 1) * 0.5f / (V - 1) + float(index) / (V - 1) + scroll;
}

// How far the scroll may go to either side. With 10 cards and 7 visible it is (4.5 - 1.5) / 6 =
// 0.5, which brings card 0 to 0.25.
float UiCardSelectScrollLimit(unsigned count, unsigned visibleCards)
{
    const float V = float(visibleCards);
    const float limit = ((float(count) - 1) * 0.5f - (0.5f * V - 2)) / (V - 1);
    // Rows of at most visibleCards - 2 cards don't scroll: 5 cards with 7 visible would give
    // 0.083, but the answer is 0. The unsigned subtraction needs visibleCards to be 2 or more.
    return limit >= 0 && visibleCards - 2 < count ? limit : 0.0f;
}

unsigned UiCardSelectPathPoints(const UiCardSelectParams& params, float viewWidth,
                                float (*points)[3], unsigned maxPoints)
{
    const unsigned m = std::min(unsigned(std::max(params.visibleCards, 2) - 1), maxPoints);
    // Half a card beyond the side of the view, so that a card's middle enters and leaves the path
    // out of sight. A view 2 wide and a card 0.4 wide give 1.2.
    const float e = params.cardWidth / 2 + viewWidth / 2;
    for (unsigned k = 0; k < m; ++k) {
        // A single point stands in the path's middle.
        const float g = m > 1 ? float(k) / float(m - 1) * std::numbers::pi_v<float>
                              : std::numbers::pi_v<float> / 2;
        // Follows a half circle's angle from left to right: 5 visible cards make 4 points, at 0,
        // 60, 120 and 180 degrees, with x at -e, -e/2, e/2 and e.
        points[k][0] = -e * std::cos(g);
        points[k][1] = 0;
        points[k][2] = e * (params.middleDepth - params.endDepth) * std::sin(g) + params.endDepth;
    }
    return m;
}

// A Catmull-Rom curve through the points. The neighbours of a segment shape its bends, and at the
// ends the last point stands in for the one that is lacking. With 4 points, t = 0.5 gives s = 1.5,
// so the result lies halfway between points 1 and 2.
void UiCardSelectPathEvaluate(const float (*points)[3], unsigned count, float t, float pos[3],
                              float tangent[3])
{
    ASSERT_MSG(t >= 0.0f && t <= 1.0f, "t >= 0.0f && t <= 1.0f");
    ASSERT_MSG(count > 0, "count");
    const float s = t * float(count - 1);
    const auto i0 = unsigned(std::floor(s));
    const auto i1 = unsigned(std::ceil(s));
    ASSERT_MSG(i0 < count, "i0 < count");
    ASSERT_MSG(i1 < count, "i1 < count");
    const float* p0 = points[i0 > 0 ? i0 - 1 : 0];
    const float* p1 = points[i0];
    const float* p2 = points[i1];
    const float* p3 = points[i1 + 1 < count ? i1 + 1 : i1];
    const float u = s - float(i0);
    for (unsigned k = 0; k < 3; ++k) {
        const float a = 0.5f * (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]);
        const float b = p0[k] - 2.5f * p1[k] + 2 * p2[k] - 0.5f * p3[k];
        const float c = 0.5f * (p2[k] - p0[k]);
        const float d = p1[k];
        pos[k] = ((a * u + b) * u + c) * u + d;
        // The slope along the segment, not a unit vector; PlaceCard brings it to length 1.
        tangent[k] = (3 * a * u + 2 * b) * u + c;
    }
}

// Returns false and leaves info as it was when the frame has no picker.
bool UiCardSelectGetInfo(uint32_t frameId, UiCardSelectInfo* info)
{
    const CUiCardSelect* picker = PickerOf(frameId);
    if (!picker)
        return false;
    info->cards = picker->Count();
    info->selected = picker->m_selected;
    info->scroll = picker->m_scroll.value;
    info->scrollTarget = picker->m_scroll.target;
    info->fadeState = picker->m_fadeState;
    return true;
}

// Either output may be null when the caller doesn't want it.
bool UiCardSelectGetCard(uint32_t frameId, unsigned index, uint32_t* flags, float* fadeIn)
{
    const CUiCardSelect* picker = PickerOf(frameId);
    if (!picker || index >= picker->Count())
        return false;
    if (flags)
        *flags = picker->m_cards[index]->flags;
    if (fadeIn)
        *fadeIn = picker->m_fadeIn[index].value;
    return true;
}

// 0 also stands for an unknown picker or card and for a label not yet decoded.
unsigned UiCardSelectGetLabelRuns(uint32_t frameId, unsigned index)
{
    const CUiCardSelect* picker = PickerOf(frameId);
    if (!picker || index >= picker->Count())
        return 0;
    return picker->m_cards[index]->labelModels.Count();
}

// Projects the middle of the face to the coordinates the mouse handlers receive, the reverse of
// PointerRay. Fails for a card that is not on the path at present.
bool UiCardSelectGetCardPoint(uint32_t frameId, unsigned index, float* x, float* y)
{
    const CUiCardSelect* picker = PickerOf(frameId);
    if (!picker || index >= picker->Count() || !picker->m_cards[index]->placed)
        return false;
    const CCard& card = *picker->m_cards[index];
    const GrVec3 centre = GrMatrixTransformPoint(
        card.world, GrVec3{(card.rect[0] + card.rect[2]) / 2, (card.rect[1] + card.rect[3]) / 2,
                           UICARDSELECT_FACE_DEPTH});
    const float aspect = picker->m_frameSize[0] > 0 && picker->m_frameSize[1] > 0
                             ? picker->m_frameSize[0] / picker->m_frameSize[1]
                             : 1.0f;
    // Half the width of the view at the card's depth. At or behind the eye it is not positive, and
    // there is no point to answer.
    const float slope = std::tan(picker->m_fov / 2) * (centre.z - UICARDSELECT_EYE_Z);
    if (slope <= 0)
        return false;
    *x = centre.x / slope;
    *y = centre.y * aspect / slope;
    return true;
}

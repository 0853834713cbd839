// Map overlays: creation and setters, the geometry rebuild on the terrain
// and on prop layers, and the per-frame layer animation.
#include "engine/map/overlay/overlay.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/model/model.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Height of the model above the surface it copies. z points down, so Rebuild applies it as a
// negative offset.
const float OVERLAY_LIFT = 0.5f;
const uint32_t OVERLAY_BLEND = 0x980;
const uint32_t OVERLAY_BLEND_TINT = 0x99A;
const uint32_t OVERLAY_MATERIAL_FLAGS = 64;
const unsigned OVERLAY_SORT = 4;
const float OVERLAY_TWO_PI = 6.28318530718f;

// Starting values of each layer's params, indexed by the MAP_OVERLAY_ parameter constants, so the
// order here must follow theirs.
const float s_overlayDefaults[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f,      0.1f,
                                                     0.0f, 2.0f, 0.7853982f};

// One texture layer. It holds its own duplicate of the texture handle, closed when the layer's
// texture is replaced or the overlay is destroyed.
struct OverlayLayer
{
    HGrTexture texture = nullptr;
    uint32_t flags = 0;
    float params[MAP_OVERLAY_PARAMS] = {};
};

// Declared ahead because the list points at its overlays and each overlay points back at its list.
class COverlay;

} // namespace

// The map's overlay list (an intrusive list in creation order) with the
// running time and the camera-moved flag.
struct MapOverlayList
{
    COverlay* head = nullptr;
    COverlay* tail = nullptr;
    // Clock for the layer animations, advanced once per render and set back to 0 while the list is
    // empty.
    double time = 0;
    // Makes the next render rebuild the overlays it draws, and is cleared at the end of that pass.
    bool cameraMoved = false;
};

namespace {

// One overlay, kept alive by its handle and not by the map's list, which only links it. Either
// side can go first: the destructor unlinks the overlay, and releasing the map unlinks those still
// listed. Setters mostly change fields and raise the rebuild flag; the geometry work waits for the
// next render.
class COverlay : public CRefObj
{
  public:
    ~COverlay() override;
    void ReleaseGraphics();
    void Unlink();
    void BuildMaterial();
    void Rebuild(CMap* map);
    void Animate(double time);
    void SetRectKind(const float rect[4]);
    void SetCircleKind(float radius);

    // Alpha in the top byte. This is the base colour; an alpha pulse changes only the model's
    // colour, never this value.
    uint32_t m_color = 0xFFFFFFFF;
    // Cosine and sine of the overlay's turn, so a vector of length 1 is expected.
    float m_direction[2] = {1, 0};
    // Starts with the rebuild flag so that the first render makes the geometry.
    uint32_t m_flags = MAP_OVERLAY_REBUILD;
    HGrGeoset m_geoset = nullptr;
    // Handed back to the geometry queries together with m_geoset, so that they can report whether
    // the surface changed; 0 when there is no geoset.
    uint32_t m_checksum = 0;
    std::vector<OverlayLayer> m_layers;
    HGrMaterial m_material = nullptr;
    HGrModel m_model = nullptr;
    // Plane 0 means the terrain; another plane is resolved to a layer of a prop.
    MapOverlayPosition m_position = {};
    // The circle's radius, or half the diagonal of the rect.
    float m_radius = 0;
    float m_rect[4] = {};
    // Texture units per map unit on each axis, before m_textureScale.
    float m_inverse[2] = {};
    // Reciprocal of the scale given to MapOverlaySetScale.
    float m_textureScale = 1.0f;
    // Counts the calls of Rebuild, including those that find the geometry unchanged.
    unsigned m_rebuilds = 0;
    // The list this overlay is in; null once unlinked (its map is gone).
    MapOverlayList* m_list = nullptr;
    COverlay* m_prev = nullptr;
    COverlay* m_next = nullptr;
};

// Null selects OverlayDefaultPropGeometry.
MapOverlayPropGeometryProc s_propGeometry = nullptr;

void OverlayDefaultPropGeometry(CMap* map, uint32_t plane, float x, float y, float radius,
                                HGrGeoset* geoset, uint32_t* checksum, bool* changed)
{
    int propIndex = -1, propLayer = -1;
    HModel model = nullptr;
    if (map->path && map->props && PathGetProp(map->path, plane, &propIndex, &propLayer) &&
        propIndex >= 0 && propLayer >= 0)
        model = PropsGetModel(map->props, unsigned(propIndex));
    // With no prop under the plane the old geometry is dropped. It counts as a change only if
    // there was some, which has to be noted before the handle is cleared.
    if (!model) {
        *changed = *geoset != nullptr;
        HandleCloseSafe(*geoset);
        *geoset = nullptr;
        *checksum = 0;
        return;
    }
    float altitude = 0;
    // The position has no height of its own, so the altitude on this plane completes the point for
    // the collision query.
    MapQueryAltitude(PathPoint{x, y, plane, nullptr}, radius, &altitude, nullptr);
    const float point[3] = {x, y, altitude};
    // The prop's layers are numbered from 1 in its model.
    ModelGetCollisionGeoset(model, point, unsigned(propLayer) + 1, radius, geoset, checksum,
                            changed);
    HandleClose(model);
}

// Without `create`, a map that never had an overlay returns null and no list is allocated.
MapOverlayList* MapOverlayListOf(CMap* map, bool create)
{
    if (!map->overlays && create)
        map->overlays = new MapOverlayList;
    return map->overlays;
}

COverlay* OverlayLookup(HMapOverlay overlay)
{
    COverlay* o = static_cast<COverlay*>(HandleLookup(overlay, HANDLE_KEY_MAP_OVERLAY));
    ASSERT_MSG(o, "overlay");
    return o;
}

// The model is built from a single geoset and material, so submodel 0 is all of it. Without a
// model nothing is lost: Rebuild passes m_color when it makes one.
void OverlaySetModelColor(COverlay* o, uint32_t color)
{
    if (o->m_model)
        GrModelSetSubmodelColor(o->m_model, 0, color);
}

// Replaces the top byte: 0xFF8040C0 with alpha 0x80 gives 0x808040C0.
uint32_t OverlayWithAlpha(uint32_t color, unsigned alpha)
{
    return (color & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

// Makes an overlay with layers and material but no shape. The radius, rect and inverse sizes are
// still zero, so the caller must set the rect or circle kind before the overlay is rendered.
HMapOverlay OverlayCreate(unsigned layerCount, const HGrTexture* textures,
                          const uint32_t* layerFlags)
{
    ASSERT_MSG(layerCount && textures, "layerCount && textures");
    CMap* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    COverlay* o = new COverlay;
    o->m_layers.resize(layerCount);
    for (unsigned i = 0; i < layerCount; ++i) {
        OverlayLayer& layer = o->m_layers[i];
        // The duplicate leaves the caller's handle its own to close. A null entry gives a layer
        // without a texture.
        layer.texture = textures[i] ? GrTextureDuplicate(textures[i]) : nullptr;
        layer.flags = layerFlags ? layerFlags[i] : 0;
        std::memcpy(layer.params, s_overlayDefaults, sizeof(layer.params));
    }
    o->BuildMaterial();
    MapOverlayList* list = MapOverlayListOf(map, true);
    o->m_list = list;
    // Appending at the tail keeps the list, and so the order of the models pushed each frame, in
    // creation order.
    o->m_prev = list->tail;
    if (list->tail)
        list->tail->m_next = o;
    else
        list->head = o;
    list->tail = o;
    return HandleCreate<HMapOverlay>(o, "HMapOverlay", HANDLE_KEY_MAP_OVERLAY);
}

// The point p rotated by the direction (cos, sin) about the origin.
CVec2 OverlayRotate(const float direction[2], float x, float y)
{
    // Direction (0, 1) is a quarter turn: (2, 0) becomes (0, 2).
    return {x * direction[0] - y * direction[1], x * direction[1] + y * direction[0]};
}

} // namespace

COverlay::~COverlay()
{
    Unlink();
    ReleaseGraphics();
    for (OverlayLayer& layer : m_layers)
        HandleCloseSafe(layer.texture);
    HandleCloseSafe(m_material);
}

// The checksum is cleared along with the geoset, since it describes geometry that is no longer
// held.
void COverlay::ReleaseGraphics()
{
    HandleCloseSafe(m_model);
    m_model = nullptr;
    HandleCloseSafe(m_geoset);
    m_geoset = nullptr;
    m_checksum = 0;
}

void COverlay::Unlink()
{
    // A null list means the overlay is already out, so a second call does nothing; the destructor
    // relies on this after the map has gone. For the only overlay in a list, the two lines below
    // set both head and tail to null.
    if (!m_list)
        return;
    (m_prev ? m_prev->m_next : m_list->head) = m_next;
    (m_next ? m_next->m_prev : m_list->tail) = m_prev;
    m_prev = m_next = nullptr;
    m_list = nullptr;
}

void COverlay::BuildMaterial()
{
    const unsigned count = unsigned(m_layers.size());
    std::vector<HGrTexture> textures(count);
    std::vector<unsigned> ops(count);
    std::vector<uint32_t> flags(count);
    std::vector<int> texArray(count, -1), texTransform(count);
    for (unsigned i = 0; i < count; ++i) {
        textures[i] = m_layers[i].texture;
        ops[i] = (m_layers[i].flags & MAP_OVERLAY_LAYER_STAGE) | GR_TEXOP_BLEND_ALPHA;
        flags[i] = (m_layers[i].flags & MAP_OVERLAY_LAYER_TINT) ? OVERLAY_BLEND_TINT : OVERLAY_BLEND;
        // Layer i uses texture transform i, the same index Animate sets on the model each frame.
        texTransform[i] = int(i);
    }
    // A model that is still in use has to be given the new material afterwards, as
    // MapOverlaySetLayer does.
    HandleCloseSafe(m_material);
    m_material = GrMaterialCreate(count, textures.data(), ops.data(), flags.data(), texArray.data(),
                                  texTransform.data(), OVERLAY_MATERIAL_FLAGS, OVERLAY_SORT);
}

// Needs a rect with width and height above zero, since both are divided by. For {-10, -5, 30, 25}
// the sides are 40 and 30, so the radius is 25 and the inverses are 0.025 and -1/30. The negative
// sign flips y, so the rect's high-y edge falls on texture row 0.
void COverlay::SetRectKind(const float rect[4])
{
    std::memcpy(m_rect, rect, sizeof(m_rect));
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    m_radius = 0.5f * std::sqrt(w * w + h * h);
    m_inverse[0] = 1.0f / w;
    m_inverse[1] = -1.0f / h;
    m_flags &= ~MAP_OVERLAY_CIRCLE;
    m_flags |= MAP_OVERLAY_REBUILD;
}

// The radius must be above zero. For 200 the inverse is 0.0025, so an offset of 200 lands at 0.5 +
// 0.5 = 1, the texture's edge. The symmetric rect puts the centre Animate computes at the position
// itself.
void COverlay::SetCircleKind(float radius)
{
    m_radius = radius;
    m_rect[0] = m_rect[1] = -radius;
    m_rect[2] = m_rect[3] = radius;
    m_inverse[0] = m_inverse[1] = 0.5f / radius;
    m_flags |= MAP_OVERLAY_CIRCLE | MAP_OVERLAY_REBUILD;
}

// Refreshes the geoset from a prop layer, or from the terrain as a circle or a turned quad, then
// makes a new model if the geometry changed. Each source updates m_geoset, m_checksum and
// `changed` together.
void COverlay::Rebuild(CMap* map)
{
    ++m_rebuilds;
    bool changed = false;
    const float x = m_position.x, y = m_position.y;
    if (m_position.plane) {
        MapOverlayPropGeometryProc proc =
            s_propGeometry ? s_propGeometry : OverlayDefaultPropGeometry;
        proc(map, m_position.plane, x, y, m_radius, &m_geoset, &m_checksum, &changed);
    } else if (!map->terrain) {
        // Without terrain there is no ground to copy; losing an earlier geoset is reported as a
        // change so that the model goes too.
        changed = m_geoset != nullptr;
        HandleCloseSafe(m_geoset);
        m_geoset = nullptr;
        m_checksum = 0;
    } else if (m_flags & MAP_OVERLAY_CIRCLE) {
        TrnQueryOverlayCircle(map->terrain, TrnCircle{x, y, m_radius}, &m_geoset, &m_checksum,
                              &changed);
    } else {
        const float cx[4] = {m_rect[0], m_rect[2], m_rect[2], m_rect[0]};
        const float cy[4] = {m_rect[1], m_rect[1], m_rect[3], m_rect[3]};
        CVec2 corners[4];
        // Corners turn about the position, not about the rect's centre. With direction (0, 1) and
        // position (100, 100), corner (30, -5) turns to (5, 30) and ends at (105, 130).
        for (unsigned i = 0; i < 4; ++i) {
            const CVec2 r = OverlayRotate(m_direction, cx[i], cy[i]);
            corners[i] = {x + r.x, y + r.y};
        }
        TrnQueryOverlayQuad(map->terrain, corners, &m_geoset, &m_checksum, &changed);
    }
    // Unchanged geometry keeps its model. If there is a geoset but no model, as after a failed
    // creation, it goes on and tries again.
    if (!changed && (m_model || !m_geoset))
        return;
    HandleCloseSafe(m_model);
    m_model = nullptr;
    // The model stays null here, and the render passes over overlays without one.
    if (!m_geoset || !m_material)
        return;
    const uint32_t enable = 1;
    m_model = GrModelCreate(1, &m_geoset, &m_material, &enable, &m_color);
    if (!m_model)
        return;
    // The lift is the model's whole transform, so the geoset's vertices must already be in world
    // coordinates. Push and pop leave the caller's world transform as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{0, 0, -OVERLAY_LIFT});
    GrModelSetTransform(m_model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Sets the pulsed colour and each layer's texture transform for this moment. The model must exist.
void COverlay::Animate(double time)
{
    const float t = float(time);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    for (unsigned i = 0; i < m_layers.size(); ++i) {
        const OverlayLayer& layer = m_layers[i];
        const float* p = layer.params;
        if (layer.flags & MAP_OVERLAY_LAYER_ALPHA_PULSE) {
            const float s = std::sin((t + p[MAP_OVERLAY_ALPHA_PHASE]) *
                                     p[MAP_OVERLAY_ALPHA_FREQUENCY] * OVERLAY_TWO_PI);
            // The sine moves the factor between 1 and 1 - amplitude. With alpha 255 and amplitude
            // 0.5 the result runs from 255 down to 127.5, rounded to 128.
            const float alpha =
                float(m_color >> 24) * (1.0f - (s + 1.0f) * p[MAP_OVERLAY_ALPHA_AMPLITUDE] * 0.5f);
            const long rounded = std::lround(alpha);
            // The colour belongs to the whole model, so with several pulsing layers the last one
            // decides; MapOverlayParamsValid therefore demands equal pulses.
            OverlaySetModelColor(this,
                                 OverlayWithAlpha(m_color, unsigned(rounded < 0     ? 0
                                                                    : rounded > 255 ? 255
                                                                                    : rounded)));
        }
        float c = m_direction[0], s = m_direction[1];
        // A spinning layer turns by time * speed radians in place of the overlay's direction. At a
        // speed of 0.7853982 a full turn takes 8 time units.
        if (layer.flags & MAP_OVERLAY_LAYER_SPIN) {
            c = std::cos(t * p[MAP_OVERLAY_ROTATION_SPEED]);
            s = std::sin(t * p[MAP_OVERLAY_ROTATION_SPEED]);
        }
        float sx = m_textureScale * m_inverse[0], sy = m_textureScale * m_inverse[1];
        if (layer.flags & MAP_OVERLAY_LAYER_ZOOM_PULSE) {
            const float z = std::sin((p[MAP_OVERLAY_ZOOM_PHASE] + t) *
                                     p[MAP_OVERLAY_ZOOM_FREQUENCY] * OVERLAY_TWO_PI);
            // k runs from 1 to 1 / (1 - amplitude). Larger coordinates make the image smaller: at
            // amplitude 0.5, k peaks at 2 and the image shrinks to half its size.
            const float k = 2.0f / (2.0f - (z + 1.0f) * p[MAP_OVERLAY_ZOOM_AMPLITUDE]);
            sx *= k;
            sy *= k;
        }
        // The coordinates are generated from the view-space position: view
        // point -> world point -> offset from the overlay's centre -> the
        // overlay's own frame (the inverse of its rotation) -> scaled about
        // the texture's centre. The last operation given is the first applied.
        // The rect's centre lies turned by the direction about the position,
        // as the ground under the quad was taken (Rebuild).
        const CVec2 centre = OverlayRotate(m_direction, (m_rect[0] + m_rect[2]) * 0.5f,
                                           (m_rect[1] + m_rect[3]) * 0.5f);
        // Undoes OverlayRotate: with c = 0 and s = 1, the offset (0, 2) returns to (2, 0).
        const float rows[3][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{0.5f, 0.5f, 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE, GrVec3{sx, sy, 1});
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, rows[0], rows[1], rows[2]);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE,
                             GrVec3{-m_position.x - centre.x, -m_position.y - centre.y, 0});
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(m_model, i);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

HMapOverlay MapOverlayCreate(float radius, unsigned layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags)
{
    HMapOverlay handle = OverlayCreate(layerCount, textures, layerFlags);
    // The minimum of 1 keeps the division in SetCircleKind finite for a zero or negative radius.
    OverlayLookup(handle)->SetCircleKind(std::fmax(radius, 1.0f));
    return handle;
}

HMapOverlay MapOverlayCreateRect(const float rect[4], unsigned layerCount,
                                 const HGrTexture* textures, const uint32_t* layerFlags)
{
    ASSERT_MSG(!MathRectIsEmpty(CMathRect{rect[0], rect[1], rect[2], rect[3]}),
               "!MathRectIsEmpty(rect)");
    // Each side is at least one unit long, gained by moving the high edge: {0, 0, 0.25, 5} becomes
    // {0, 0, 1, 5}.
    const float r[4] = {rect[0], rect[1], std::fmax(rect[2], rect[0] + 1.0f),
                        std::fmax(rect[3], rect[1] + 1.0f)};
    HMapOverlay handle = OverlayCreate(layerCount, textures, layerFlags);
    OverlayLookup(handle)->SetRectKind(r);
    return handle;
}

void MapOverlayUpdate(HMapOverlay overlay, const MapOverlayPosition& position,
                      const float direction[2])
{
    COverlay* o = OverlayLookup(overlay);
    // Callers may pass the same placement each frame; an exact match costs no rebuild.
    if (o->m_position.x == position.x && o->m_position.y == position.y &&
        o->m_position.plane == position.plane && o->m_direction[0] == direction[0] &&
        o->m_direction[1] == direction[1])
        return;
    o->m_position = position;
    o->m_direction[0] = direction[0];
    o->m_direction[1] = direction[1];
    o->m_flags |= MAP_OVERLAY_REBUILD;
}

bool MapOverlayParamsValid(HMapOverlay overlay)
{
    const COverlay* o = OverlayLookup(overlay);
    const OverlayLayer* pulse = nullptr;
    for (const OverlayLayer& layer : o->m_layers) {
        const float* p = layer.params;
        if (layer.flags & MAP_OVERLAY_LAYER_ALPHA_PULSE) {
            // Written as negated ranges so that NaN fails as well.
            if (!(p[MAP_OVERLAY_ALPHA_AMPLITUDE] > 0 && p[MAP_OVERLAY_ALPHA_AMPLITUDE] <= 1) ||
                !(p[MAP_OVERLAY_ALPHA_FREQUENCY] >= 0))
                return false;
            // Compares the three consecutive params that start at the alpha amplitude with those
            // of the previous pulsing layer.
            if (pulse && (std::memcmp(&pulse->params[MAP_OVERLAY_ALPHA_AMPLITUDE],
                                      &p[MAP_OVERLAY_ALPHA_AMPLITUDE], 3 * sizeof(float)) != 0))
                return false;
            pulse = &layer;
        }
        if (layer.flags & MAP_OVERLAY_LAYER_ZOOM_PULSE) {
            if (!(p[MAP_OVERLAY_ZOOM_AMPLITUDE] > 0 && p[MAP_OVERLAY_ZOOM_AMPLITUDE] <= 1) ||
                !(p[MAP_OVERLAY_ZOOM_FREQUENCY] >= 0))
                return false;
        }
    }
    return true;
}

// The whole batch is stored before it is checked, so two pulsing layers can move to a new common
// value in one call. No rebuild is needed, as Animate reads the params every frame.
void MapOverlaySetParams(HMapOverlay overlay, unsigned count, const MapOverlayParam* params)
{
    COverlay* o = OverlayLookup(overlay);
    for (unsigned i = 0; i < count; ++i) {
        const MapOverlayParam* ptr = &params[i];
        ASSERT_MSG(ptr->layerIndex < o->m_layers.size(), "ptr->layerIndex < m_layerArray.Count()");
        ASSERT_MSG(ptr->param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
        o->m_layers[ptr->layerIndex].params[ptr->param] = ptr->value;
    }
    ASSERT_MSG(MapOverlayParamsValid(overlay), "validated");
}

void MapOverlaySetLayer(HMapOverlay overlay, unsigned layerIndex, HGrTexture texture)
{
    COverlay* o = OverlayLookup(overlay);
    ASSERT_MSG(layerIndex < o->m_layers.size(), "layerIndex < m_layerArray.Count()");
    OverlayLayer& layer = o->m_layers[layerIndex];
    HandleCloseSafe(layer.texture);
    layer.texture = texture ? GrTextureDuplicate(texture) : nullptr;
    o->BuildMaterial();
    // The live model still refers to the material just replaced, so it gets the new one at once.
    if (o->m_model && o->m_material)
        GrModelSetMaterial(o->m_model, 0, o->m_material);
    o->m_flags |= MAP_OVERLAY_REBUILD;
}

HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, unsigned layerIndex)
{
    COverlay* o = OverlayLookup(overlay);
    ASSERT_MSG(layerIndex < o->m_layers.size(), "layerIndex < m_layerArray.Count()");
    HGrTexture texture = o->m_layers[layerIndex].texture;
    // The caller receives its own handle and has to close it; null stands for a layer without a
    // texture.
    return texture ? GrTextureDuplicate(texture) : nullptr;
}

void MapOverlaySetColor(HMapOverlay overlay, uint32_t color)
{
    COverlay* o = OverlayLookup(overlay);
    if (o->m_color == color)
        return;
    // Colour is not part of the geometry, so the model is recoloured directly and no rebuild is
    // asked for.
    o->m_color = color;
    OverlaySetModelColor(o, color);
}

void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha)
{
    COverlay* o = OverlayLookup(overlay);
    const uint32_t color = OverlayWithAlpha(o->m_color, alpha);
    if (o->m_color == color)
        return;
    o->m_color = color;
    OverlaySetModelColor(o, color);
}

void MapOverlaySetScale(HMapOverlay overlay, float scale)
{
    ASSERT_MSG(scale <= 1.0f, "scale <= 1.0f");
    ASSERT_MSG(scale > 0, "scale > 0");
    COverlay* o = OverlayLookup(overlay);
    // A scale of 0.5 doubles the texture coordinates about the centre, so the image covers half
    // the overlay's width.
    o->m_textureScale = 1.0f / scale;
    o->m_flags |= MAP_OVERLAY_REBUILD;
}

void MapOverlaySetRect(HMapOverlay overlay, const float rect[4])
{
    ASSERT_MSG(!MathRectIsEmpty(CMathRect{rect[0], rect[1], rect[2], rect[3]}),
               "!MathRectIsEmpty(rect)");
    // The rect is used as given; the one-unit minimum applies only at creation.
    OverlayLookup(overlay)->SetRectKind(rect);
}

void MapOverlaySetRadius(HMapOverlay overlay, float radius)
{
    ASSERT_MSG(radius > 0, "radius > 0");
    OverlayLookup(overlay)->SetCircleKind(radius);
}

void MapOverlayHide(HMapOverlay overlay)
{
    // The model and geoset are kept, and a pending rebuild waits until the overlay is drawn again.
    OverlayLookup(overlay)->m_flags |= MAP_OVERLAY_HIDDEN;
}

void MapOverlayShow(HMapOverlay overlay)
{
    OverlayLookup(overlay)->m_flags &= ~MAP_OVERLAY_HIDDEN;
}

void MapOverlayGetInfo(HMapOverlay overlay, MapOverlayInfo* info)
{
    const COverlay* o = OverlayLookup(overlay);
    info->flags = o->m_flags;
    info->radius = o->m_radius;
    std::memcpy(info->rect, o->m_rect, sizeof(info->rect));
    info->inverseSize[0] = o->m_inverse[0];
    info->inverseSize[1] = o->m_inverse[1];
    info->textureScale = o->m_textureScale;
    info->color = o->m_color;
    // This is the overlay's own handle, not a duplicate, and the next rebuild may close it.
    info->model = o->m_model;
    info->rebuilds = o->m_rebuilds;
}

void MapOverlaysCameraMoved(CMap* map)
{
    if (MapOverlayList* list = MapOverlayListOf(map, false))
        list->cameraMoved = true;
}

// Advances the clock, rebuilds what is stale, animates, and appends the models in creation order.
void MapOverlaysRender(CMap* map, float elapsed, TArray<HGrModel>* models)
{
    MapOverlayList* list = MapOverlayListOf(map, false);
    if (!list)
        return;
    list->time = list->head ? list->time + double(elapsed) : 0.0;
    for (COverlay* o = list->head; o; o = o->m_next) {
        // Overlays that are hidden or have zero base alpha cost no geometry work; their rebuild
        // flag stays set for later.
        if ((o->m_flags & MAP_OVERLAY_HIDDEN) || !(o->m_color >> 24))
            continue;
        if ((o->m_flags & MAP_OVERLAY_REBUILD) || list->cameraMoved) {
            o->m_flags &= ~MAP_OVERLAY_REBUILD;
            o->Rebuild(map);
        }
        if (o->m_model) {
            o->Animate(list->time);
            models->Push(o->m_model);
        }
    }
    list->cameraMoved = false;
}

void MapOverlaysRelease(CMap* map)
{
    MapOverlayList* list = MapOverlayListOf(map, false);
    if (!list)
        return;
    // Overlays still listed lose their ground with the map; their handles
    // stay valid until their owners close them.
    while (COverlay* o = list->head) {
        // Only the model and geoset go; layers and material last until the handle is closed.
        // Unlink moves the head on, which ends the loop, and clears m_list so that a later
        // destructor does not touch the deleted list.
        o->ReleaseGraphics();
        o->Unlink();
    }
    delete list;
    map->overlays = nullptr;
}

// Returns the procedure in effect until now, never null, so the caller can chain to it or restore
// it. Passing null brings back the default.
MapOverlayPropGeometryProc MapOverlaySetPropGeometryProc(MapOverlayPropGeometryProc proc)
{
    MapOverlayPropGeometryProc old = s_propGeometry ? s_propGeometry : OverlayDefaultPropGeometry;
    s_propGeometry = proc;
    return old;
}

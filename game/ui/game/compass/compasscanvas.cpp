// What the party puts on the compass: the party's and the heroes' move-to
// flags and pings, short pulsing rings at a point or at a called agent.
#include "game/ui/game/compass/compassint.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "game/agentview/agentview.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiart.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const uint32_t COMPASSCANVAS_PING_DOT_ART = 50468;
const uint32_t COMPASSCANVAS_PING_RING_ART = 49225;
const uint32_t COMPASSCANVAS_PING_SOUND = 63533;
const uint32_t COMPASSCANVAS_FLAG_SOUND = 50466;
const float COMPASSCANVAS_PING_LIFE = 3.0f;
const float COMPASSCANVAS_PING_DOT = 19.2f;
const uint32_t COMPASSCANVAS_STROKE_COLOR = 0xFFFFFFFF;
const uint32_t COMPASSCANVAS_PATH_COLOR = 0xFFFFFF20;
const uint32_t COMPASSCANVAS_PATH_OWNER = 0xFFFFFFFF;
const uint32_t COMPASSCANVAS_KNOT_MS = 25;
const int32_t COMPASSCANVAS_SEND_MS = 250;
const float COMPASSCANVAS_POINT_LIFE = 5.0f;

// Turns a world point into whole knot units, the form a line is sent in; the receiving side
// multiplies by COMPASS_KNOT_UNITS again. Rounding moves a point by at most half a unit per axis,
// and values past the signed 16-bit range stop at its ends.
std::array<int32_t, 2> CompasscanvasQuantise(float x, float y)
{
    const auto q = [](float v) {
        const float r = std::round(v / COMPASS_KNOT_UNITS);
        return int32_t(std::clamp(r, -32768.0f, 32767.0f));
    };
    return {q(x), q(y)};
}

} // namespace

// Starts from the flags already placed, so a compass built in the middle of a mission shows them
// without waiting for a flag message. Slot 0 is the party's flag, and the slots after it follow
// the order of the hero enumeration.
CCompassCanvas::CCompassCanvas(uint32_t frame) : m_frame(frame)
{
    m_now = TimeGetMs;
    for (uint32_t id = 0; id < COMPASS_FLAGS; ++id)
        m_freeIds.push_back(id);
    m_ribbon = GrDynasetCreate(COMPASS_VERTEX_FORMAT, 0);
    HGrMaterial material = CompassMaterialFromFile(UI_ART_DOT, true);
    m_ribbonModel = CompassDynamicModel(m_ribbon, material);
    HandleCloseSafe(material);
    uint32_t words[4];
    CharCliGetMapPoint(words);
    float point[2];
    // The first two words hold the bits of two floats, so they are copied rather than converted.
    std::memcpy(point, words, sizeof(point));
    if (std::isfinite(point[0]) && std::isfinite(point[1]))
        SetFlag(0, point[0], point[1], false);
    unsigned cursor = 0;
    unsigned slot = 1;
    while (const CharCliHeroActive* hero = CharCliHeroEnum(&cursor)) {
        if (slot >= COMPASS_FLAGS)
            break;
        if (std::isfinite(hero->flagX) && std::isfinite(hero->flagY))
            SetFlag(slot, hero->flagX, hero->flagY, false);
        // The slot advances for a hero without a flag too. With a flag on the second hero alone,
        // it must land in slot 2, where later flag messages for that hero look for it.
        ++slot;
    }
}

CCompassCanvas::~CCompassCanvas()
{
    UiCtlRelease(&m_ribbonModel);
    HandleCloseSafe(m_ribbon);
    for (CFlag& flag : m_flags)
        UiCtlRelease(&flag.model);
    for (CPing& ping : m_pings) {
        UiCtlRelease(&ping.dot);
        UiCtlRelease(&ping.ring);
    }
}

// Hands the models to their layers during a content build; CompassLayerPut ignores the call for
// layers that are not being rebuilt. A ping or flag added later therefore has to invalidate the
// content to be shown.
void CCompassCanvas::Fill(uint32_t frame)
{
    CompassLayerPut(frame, &m_ribbonModel, COMPASS_LAYER_STROKES);
    for (CPing& ping : m_pings) {
        if (ping.ring)
            CompassLayerPut(frame, &ping.ring, COMPASS_LAYER_OVER);
        if (ping.dot)
            CompassLayerPut(frame, &ping.dot, COMPASS_LAYER_OVER);
    }
    for (CFlag& flag : m_flags)
        if (flag.model)
            CompassLayerPut(frame, &flag.model, COMPASS_LAYER_OVER);
}

// Sets or clears one flag, here and through AvFlagSet or AvFlagClear. A non-finite coordinate
// means removal. The model doubles as the mark that the flag is set: Update skips slots without
// one. Update also does the placing, so only the world position is stored here.
void CCompassCanvas::SetFlag(unsigned slot, float x, float y, bool onMarker)
{
    if (slot >= COMPASS_FLAGS)
        return;
    CFlag& flag = m_flags[slot];
    if (std::isfinite(x) && std::isfinite(y)) {
        if (!flag.model)
            flag.model = CompassQuadModel(UI_ART_FLAG_ICONS);
        // The art is read as four columns by two rows. Slots 0 to 3 have their own column, higher
        // slots share column 1, and a flag on a marker takes the second row: slot 2 on a marker
        // gives image 6, so the part starts at 0.5, 0.5.
        const unsigned image = (slot < 4 ? slot : 1) + (onMarker ? 4 : 0);
        if (flag.model)
            CompassTexturePart(flag.model, float(image % 4) * 0.25f, float(image / 4) * 0.5f,
                               0.25f, 0.5f);
        UiPlaySoundFile(COMPASSCANVAS_FLAG_SOUND);
        flag.x = x;
        flag.y = y;
        AvFlagSet(slot, x, y, 0);
    } else {
        AvFlagClear(slot);
        UiCtlRelease(&flag.model);
    }
    FrameInvalidateContent(m_frame);
}

// Returns false and adds nothing when the list is full or when neither an agent nor a finite point
// is given. For an agent the passed point does not matter, since Update replaces it with the
// agent's position before placing the ping.
bool CCompassCanvas::AddPing(float x, float y, uint32_t agent, uint32_t color)
{
    if (m_pings.size() >= MAX_PINGS)
        return false;
    if (!agent && !(std::isfinite(x) && std::isfinite(y)))
        return false;
    CPing ping;
    ping.agent = agent;
    ping.color = color;
    ping.x = x;
    ping.y = y;
    ping.dot = CompassQuadModel(COMPASSCANVAS_PING_DOT_ART);
    ping.ring = CompassQuadModel(COMPASSCANVAS_PING_RING_ART);
    // Colour 0 keeps the quads invisible until the first Update has given them a place and a size.
    for (HGrModel model : {ping.dot, ping.ring})
        if (model)
            GrModelSetColor(model, 0);
    m_pings.push_back(ping);
    if (FrameIsVisible(m_frame))
        UiPlaySoundFile(COMPASSCANVAS_PING_SOUND);
    FrameInvalidateContent(m_frame);
    return true;
}

void CCompassCanvas::Update(const CompassView& view, float dt)
{
    const float side = m_square.side;
    // Pings: each second a ring grows from the point and fades.
    for (size_t i = 0; i < m_pings.size();) {
        CPing& ping = m_pings[i];
        ping.age += dt;
        if (ping.age > COMPASSCANVAS_PING_LIFE || (ping.agent && !AvValidate(ping.agent))) {
            UiCtlRelease(&ping.dot);
            UiCtlRelease(&ping.ring);
            m_pings.erase(m_pings.begin() + ptrdiff_t(i));
            FrameInvalidateContent(m_frame);
            continue;
        }
        if (ping.agent) {
            AvPoint3 point = {};
            AvGetPosition(&point, ping.agent);
            ping.x = point.x;
            ping.y = point.y;
        }
        const float f = std::fmod(ping.age, 1.0f);
        // f is the phase within the current second. At age 0.5 the ring has scale 0.5 and three
        // quarters of its alpha; at age 1.5 the same phase gives scale 0.2, because the later
        // rings grow to only 0.4.
        const float fade = 1 - f * f;
        const float alpha = float(ping.color >> 24);
        float c = ping.age >= 1 ? 0.4f * f : f;
        c = std::max(c, 0.001f);
        if (ping.agent)
            c /= 2;
        float u, v, x, y;
        CompassWorldToUnit(view, ping.x, ping.y, &u, &v);
        CompassClampToRadius(&u, &v, COMPASS_DRAW_RADIUS);
        CompassUnitToFrame(m_square, u, v, &x, &y);
        const uint32_t rgb = ping.color & 0xFFFFFF;
        if (ping.ring) {
            CompassPlaceQuad(ping.ring, x, y, c * 2 * COMPASS_DISC_RADIUS * side, 0);
            GrModelSetColor(ping.ring, uint32_t(alpha * fade) << 24 | rgb);
        }
        if (ping.dot) {
            // The dot holds its full alpha for two seconds and fades in the third: at age 2.5 it
            // is down to three quarters.
            const float dotAlpha = ping.age >= 2 ? alpha * fade : alpha;
            CompassPlaceQuad(ping.dot, x, y, side * COMPASSCANVAS_PING_DOT / 256, 0);
            GrModelSetColor(ping.dot, uint32_t(dotAlpha) << 24 | rgb);
        }
        ++i;
    }
    StepStrokes(view);
    // Flags: on the rim when out of range.
    for (CFlag& flag : m_flags) {
        if (!flag.model)
            continue;
        float u, v, x, y;
        CompassWorldToUnit(view, flag.x, flag.y, &u, &v);
        CompassClampToRadius(&u, &v, COMPASS_DISC_RADIUS);
        CompassUnitToFrame(m_square, u, v, &x, &y);
        CompassPlaceQuad(flag.model, x, y, side / 8, 0);
    }
}

// The pointer goes into the m_strokes vector, so it is good only until a stroke is added or
// erased.
CCompassCanvas::CStroke* CCompassCanvas::FindStroke(uint32_t owner, uint32_t id)
{
    for (CStroke& stroke : m_strokes)
        if (stroke.owner == owner && stroke.id == id)
            return &stroke;
    return nullptr;
}

// Gives back the id of a local line; ids from COMPASS_FLAGS up and those of other owners are not
// pooled. A freed id goes to the back of the list, so the one unused longest is taken next.
void CCompassCanvas::FreeId(const CStroke& stroke)
{
    if (stroke.owner == 0 && stroke.id < COMPASS_FLAGS)
        m_freeIds.push_back(stroke.id);
}

// Opens a local line, to be followed by ExtendStroke and EndStroke. StepStrokes sends the pending
// knots under m_currentId, so choosing a new id while some still wait would attach them to the
// wrong line.
bool CCompassCanvas::BeginStroke(float wx, float wy)
{
    // A new line waits until the last one's knots are sent.
    if (!m_pending.empty() || m_drawing)
        return false;
    if (!m_freeIds.empty()) {
        m_currentId = m_freeIds.front();
        m_freeIds.erase(m_freeIds.begin());
    } else {
        m_currentId = m_nextId++;
    }
    CStroke stroke{0, m_currentId, COMPASSCANVAS_STROKE_COLOR, {}};
    stroke.points.push_back(CStrokePoint{0, 0, wx, wy});
    stroke.points.push_back(CStrokePoint{0, 0, wx, wy});
    m_strokes.push_back(std::move(stroke));
    m_lastKnotMs = m_now();
    m_drawing = true;
    return true;
}

void CCompassCanvas::ExtendStroke(float wx, float wy)
{
    CStroke* stroke = m_drawing ? FindStroke(0, m_currentId) : nullptr;
    if (!stroke)
        return;
    const uint32_t now = m_now();
    // The unsigned difference holds across a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms,
    // enough for a new knot. Between knots, or when the line is full, the last point just moves
    // with the mouse.
    if (now - m_lastKnotMs > COMPASSCANVAS_KNOT_MS &&
        stroke->points.size() < MAX_STROKE_POINTS) {
        m_lastKnotMs = now;
        // The first added knot takes the start point along in front of it, so receivers get the
        // line from its beginning.
        if (m_pending.empty() && stroke->points.size() == 2)
            m_pending.push_back(
                CompasscanvasQuantise(stroke->points[0].x, stroke->points[0].y));
        stroke->points.push_back(CStrokePoint{0, 0, wx, wy});
        m_pending.push_back(CompasscanvasQuantise(wx, wy));
    } else {
        stroke->points.back().x = wx;
        stroke->points.back().y = wy;
    }
}

// Returns true only when the stroke turned out to be a click. The final position is queued for a
// line and a click alike and goes out with the next batch from StepStrokes.
bool CCompassCanvas::EndStroke(float wx, float wy)
{
    if (!m_drawing)
        return false;
    m_drawing = false;
    CStroke* stroke = FindStroke(0, m_currentId);
    if (!stroke)
        return false;
    stroke->points.back().x = wx;
    stroke->points.back().y = wy;
    m_pending.push_back(CompasscanvasQuantise(wx, wy));
    if (stroke->points.size() > 2 || m_pending.size() != 1)
        return false;
    // A click: a ping here, and the lone knot tells the party.
    AddPing(wx, wy, 0, COMPASS_PING_COLOR);
    // The id can be freed while its knot still waits, because BeginStroke refuses a new line until
    // m_pending is empty. FreeId reads the stroke, so it has to come before the erase.
    FreeId(*stroke);
    m_strokes.erase(m_strokes.begin() + (stroke - m_strokes.data()));
    return true;
}

// Adds received knots to a player's line. A single knot for a line not yet known is a click on the
// other side, the counterpart of EndStroke; a single knot for a known line extends it.
void CCompassCanvas::RemoteStroke(uint32_t player, uint32_t id, unsigned count,
                                  const int32_t (*knots)[2])
{
    if (!count)
        return;
    CStroke* stroke = FindStroke(player, id);
    if (!stroke && count == 1) {
        AddPing(float(knots[0][0]) * COMPASS_KNOT_UNITS, float(knots[0][1]) * COMPASS_KNOT_UNITS, 0,
                COMPASS_PING_COLOR);
        return;
    }
    if (!stroke) {
        unsigned owned = 0;
        for (const CStroke& s : m_strokes)
            owned += s.owner == player;
        if (owned >= MAX_REMOTE_STROKES) {
            LOG_AT(2, "Compass: player %u draws more than %u lines at once; line %u dropped",
                   player, MAX_REMOTE_STROKES, id);
            return;
        }
        m_strokes.push_back(CStroke{player, id, COMPASSCANVAS_STROKE_COLOR, {}});
        stroke = &m_strokes.back();
    }
    // Replayed at the drawing speed: one knot every 25 ms from now on.
    const uint32_t now = m_now();
    for (unsigned i = 0; i < count; ++i) {
        if (stroke->points.size() >= MAX_STROKE_POINTS) {
            LOG_AT(2, "Compass: a line of player %u passes %u points; the rest is dropped",
                   player, MAX_STROKE_POINTS);
            break;
        }
        // Knots of one batch get rising stamps: the third one, i = 2, is due at now + 75. Stamp 0
        // means no delay, so a sum that wraps to exactly 0 is stored as 1.
        const uint32_t stamp = now + COMPASSCANVAS_KNOT_MS * (i + 1);
        stroke->points.push_back(CStrokePoint{stamp ? stamp : 1, 0,
                                              float(knots[i][0]) * COMPASS_KNOT_UNITS,
                                              float(knots[i][1]) * COMPASS_KNOT_UNITS});
    }
}

// Replaces the shown path, so there is at most one. An empty or wholly non-finite list leaves a
// stroke without points, which StepStrokes removes; that is how a path is cleared.
void CCompassCanvas::ShowPath(unsigned count, const float (*points)[2])
{
    for (size_t i = 0; i < m_strokes.size(); ++i) {
        if (m_strokes[i].owner == COMPASSCANVAS_PATH_OWNER) {
            m_strokes.erase(m_strokes.begin() + ptrdiff_t(i));
            break;
        }
    }
    CStroke path{COMPASSCANVAS_PATH_OWNER, COMPASSCANVAS_PATH_OWNER, COMPASSCANVAS_PATH_COLOR, {}};
    const uint32_t now = m_now();
    for (unsigned i = 0; i < count && i < MAX_STROKE_POINTS; ++i)
        if (std::isfinite(points[i][0]) && std::isfinite(points[i][1]))
            path.points.push_back(CStrokePoint{now ? now : 1, 0, points[i][0], points[i][1]});
    m_strokes.push_back(std::move(path));
}

// Does three jobs in order: sends the queued local knots, ages and drops points, and rebuilds the
// ribbon from what is left. It keeps its own clock, so strokes do not use the dt of Update. The
// first call counts as no time passed.
void CCompassCanvas::StepStrokes(const CompassView& view)
{
    const uint32_t now = m_now();
    const uint32_t elapsedMs = m_stepped ? now - m_lastStepMs : 0;
    const float dt = float(elapsedMs) / 1000;
    m_stepped = true;
    m_lastStepMs = now;
    // The local line's knots go out in batches, every 250 ms.
    if (elapsedMs > 0x7FFFFFFFu || int32_t(elapsedMs) >= m_countdownMs) {
        const int32_t over =
            elapsedMs > 0x7FFFFFFFu ? 0 : (int32_t(elapsedMs) - m_countdownMs) % COMPASSCANVAS_SEND_MS;
        m_countdownMs = COMPASSCANVAS_SEND_MS - over;
        for (size_t at = 0; at < m_pending.size(); at += MAX_KNOTS_SENT) {
            const unsigned n = unsigned(std::min<size_t>(MAX_KNOTS_SENT, m_pending.size() - at));
            int32_t knots[MAX_KNOTS_SENT][2];
            for (unsigned i = 0; i < n; ++i) {
                knots[i][0] = m_pending[at + i][0];
                knots[i][1] = m_pending[at + i][1];
            }
            CharCliDrawMinimap(m_currentId, n, knots);
        }
        m_pending.clear();
    } else {
        m_countdownMs -= int32_t(elapsedMs);
    }

    m_points.clear();
    m_intensities.clear();
    m_strokeColors.clear();
    m_knotCounts.clear();
    const float side = m_square.side;
    const float half = side / 2;
    bool capped = false;
    for (size_t s = 0; s < m_strokes.size();) {
        CStroke& stroke = m_strokes[s];
        const size_t before = m_points.size() / 2;
        for (size_t i = 0; i < stroke.points.size();) {
            CStrokePoint& point = stroke.points[i];
            point.age += dt;
            if (point.age > COMPASSCANVAS_POINT_LIFE) {
                stroke.points.erase(stroke.points.begin() + ptrdiff_t(i));
                continue;
            }
            ++i;
        }
        if (stroke.points.empty()) {
            if (!(stroke.owner == 0 && m_drawing && stroke.id == m_currentId)) {
                FreeId(stroke);
                m_strokes.erase(m_strokes.begin() + ptrdiff_t(s));
                continue;
            }
        }
        // A line that would pass the total is left out whole, and the loop goes on because a
        // shorter one after it may still fit. Its points keep ageing.
        if (before + stroke.points.size() > MAX_DRAWN_POINTS) {
            capped = true;
            ++s;
            continue;
        }
        for (const CStrokePoint& point : stroke.points) {
            float u, v;
            CompassWorldToUnit(view, point.x, point.y, &u, &v);
            CompassClampToRadius(&u, &v, COMPASS_DRAW_RADIUS);
            m_points.push_back((u + 0.5f) * side);
            m_points.push_back((v + 0.5f) * side);
            // Received knots appear one after another: one due in 10 ms has intensity 0.6, one due
            // in 25 ms or more has 0. Once due, a point fades with its age and is at 0.75 after
            // 2.5 seconds. The signed difference survives a clock wrap.
            const int32_t ahead = int32_t(point.stamp - now);
            float intensity;
            if (point.stamp && ahead > 0 && stroke.owner != 0) {
                intensity = 1 - float(ahead) / float(COMPASSCANVAS_KNOT_MS);
            } else {
                const float f = point.age / COMPASSCANVAS_POINT_LIFE;
                intensity = 1 - f * f;
            }
            m_intensities.push_back(std::max(intensity, 0.0f));
        }
        const size_t added = m_points.size() / 2 - before;
        // One point makes no ribbon, so its data is taken back; m_points holds two floats per
        // point, hence before * 2.
        if (added == 1) {
            m_points.resize(before * 2);
            m_intensities.resize(before);
        } else if (added >= 2) {
            m_strokeColors.push_back(stroke.color);
            m_knotCounts.push_back(unsigned(added));
        }
        ++s;
    }
    if (capped)
        LOG_AT(2, "Compass: more than %u line points to draw; some lines are left out",
               MAX_DRAWN_POINTS);
    const unsigned points = unsigned(m_intensities.size());
    const unsigned strokes = unsigned(m_knotCounts.size());
    m_vertexCount = strokes ? CompassRibbonVertices(points, strokes) : 0;
    m_indexCount = strokes ? CompassRibbonIndices(points, strokes) : 0;
    m_ribbonVertices.resize(m_vertexCount);
    m_ribbonIndices.resize(m_indexCount);
    if (strokes)
        CompassRibbonBuild(reinterpret_cast<const float(*)[2]>(m_points.data()),
                           m_intensities.data(), m_strokeColors.data(), m_knotCounts.data(),
                           strokes, half, half, COMPASS_DRAW_RADIUS * side,
                           m_ribbonVertices.data(), m_ribbonIndices.data());
    if (!m_ribbon)
        return;
    if (m_ribbonModel)
        CompassPlaceQuad(m_ribbonModel, m_square.x0, m_square.y0, 1, 0);
    void* vertices = GrDynasetLockVertices(m_ribbon, m_vertexCount);
    if (m_vertexCount)
        std::memcpy(vertices, m_ribbonVertices.data(), m_vertexCount * sizeof(CompassVertex));
    const GrVec3 lo = {0, 0, 0};
    const GrVec3 hi = m_vertexCount ? GrVec3{256, 256, 256} : GrVec3{0, 0, 0};
    GrDynasetUnlockVertices(m_ribbon, lo, hi);
    // Indices are 16 bits wide, so the drawn points must stay few enough for every vertex to be
    // addressed.
    uint16_t* indices = GrDynasetLockIndices(m_ribbon, m_indexCount);
    if (m_indexCount)
        std::memcpy(indices, m_ribbonIndices.data(), m_indexCount * sizeof(uint16_t));
    GrDynasetUnlockIndices(m_ribbon);
}

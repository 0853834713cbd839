// What the party puts on the compass: the party's and the heroes' move-to
// flags and pings, short pulsing rings at a point or at a called agent.
#include "game/ui/game/compass/compassint.h"

#include "base/rtl/file.h"
#include "game/agentview/agentview.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const uint32_t COMPASSCANVAS_FLAG_ART = 256682; // 8 icons of 32 x 32 in 128 x 64
const uint32_t COMPASSCANVAS_PING_DOT_ART = 50468;
const uint32_t COMPASSCANVAS_PING_RING_ART = 49225;
const uint32_t COMPASSCANVAS_PING_SOUND = 63533;
const uint32_t COMPASSCANVAS_FLAG_SOUND = 50466;
const float COMPASSCANVAS_PING_LIFE = 3.0f;
const float COMPASSCANVAS_PING_DOT = 19.2f;

void CompasscanvasPlaySound(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    UiPlaySound(name, false);
}

} // namespace

CCompassCanvas::CCompassCanvas(uint32_t frame) : m_frame(frame)
{
    uint32_t words[4];
    CharCliGetMapPoint(words);
    float point[2];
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
        ++slot;
    }
}

CCompassCanvas::~CCompassCanvas()
{
    for (CFlag& flag : m_flags)
        CompassCloseModel(&flag.model);
    for (CPing& ping : m_pings) {
        CompassCloseModel(&ping.dot);
        CompassCloseModel(&ping.ring);
    }
}

void CCompassCanvas::Fill(uint32_t frame)
{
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

void CCompassCanvas::SetFlag(unsigned slot, float x, float y, bool onMarker)
{
    if (slot >= COMPASS_FLAGS)
        return;
    CFlag& flag = m_flags[slot];
    if (std::isfinite(x) && std::isfinite(y)) {
        if (!flag.model)
            flag.model = CompassQuadModel(COMPASSCANVAS_FLAG_ART);
        const unsigned image = (slot < 4 ? slot : 1) + (onMarker ? 4 : 0);
        if (flag.model)
            CompassTexturePart(flag.model, float(image % 4) * 0.25f, float(image / 4) * 0.5f,
                               0.25f, 0.5f);
        CompasscanvasPlaySound(COMPASSCANVAS_FLAG_SOUND);
        flag.x = x;
        flag.y = y;
        AvFlagSet(slot, x, y, 0);
    } else {
        AvFlagClear(slot);
        CompassCloseModel(&flag.model);
    }
    FrameInvalidateContent(m_frame);
}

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
    for (HGrModel model : {ping.dot, ping.ring})
        if (model)
            GrModelSetColor(model, 0);
    m_pings.push_back(ping);
    if (FrameIsVisible(m_frame))
        CompasscanvasPlaySound(COMPASSCANVAS_PING_SOUND);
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
            CompassCloseModel(&ping.dot);
            CompassCloseModel(&ping.ring);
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
            const float dotAlpha = ping.age >= 2 ? alpha * fade : alpha;
            CompassPlaceQuad(ping.dot, x, y, side * COMPASSCANVAS_PING_DOT / 256, 0);
            GrModelSetColor(ping.dot, uint32_t(dotAlpha) << 24 | rgb);
        }
        ++i;
    }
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

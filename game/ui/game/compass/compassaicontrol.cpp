// The compass's flag selector: the arc of buttons on the upper rim with
// which the player arms the party's flag and the flags of heroes 1 to 3,
// and clears every flag.
#include "game/ui/game/compass/compassint.h"

#include "base/rtl/rtlstr.h"
#include "engine/text/text.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uitip.h"

#include <cmath>

namespace {

// Draws the arc of flag buttons and tells which one lies under a point. HitTest holds the
// geometry; Hover keeps its answer in m_hover and m_clearHover, from which Fill picks the images
// and UpdateTip the tip. Flag states come in with each call as bit masks, bit i for button i, and
// only the hover and the current tip kind are remembered. Positions and sizes derive from
// m_square, so it must be set before drawing or hit testing.
const uint32_t COMPASSAI_BACKDROP_ART = 256680;
const uint32_t COMPASSAI_BUTTON_ART = 256681; // 64 x 64 images in a 256 x 512 sheet
const unsigned COMPASSAI_SHEET_COLUMNS = 4, COMPASSAI_SHEET_ROWS = 8;
// Over the face, whose rim would hide it.
const unsigned COMPASSAI_LAYER_CLEAR = 8;
// Above the compass's face (layer 5): models of one layer draw in no set
// order, and the buttons sit on its rim.
const unsigned COMPASSAI_LAYER_BUTTONS = 6;
// The ring: radius 0.359375 to 0.484375 of the side, squared.
const float COMPASSAI_RING_IN = 0.129150390625f, COMPASSAI_RING_OUT = 0.234619140625f;
// Intervals of the cosine along the ring, button by button, then clear-all.
const float COMPASSAI_BOUNDS[] = {-0.520667f, -0.251113f, 0.0528229f, 0.337979f, 0.619561f,
                                  0.887481f};
const uint32_t COMPASSAI_PLACED_MASK = 0xF; // flags 0..3
// The tips' texts by kind (heroes 4..6 share one, with the hero's name).
const uint32_t COMPASSAI_TIP_TEXTS[7] = {24, 51741, 50495, 51766, 50496, 50496, 50496};
// Kinds index the table above: 0 clear-all, 1 a placed flag, 2 the party flag, 3 the same for the
// leader, 4 to 6 heroes 1 to 3.
const unsigned COMPASSAI_TIP_PARTY = 2, COMPASSAI_TIP_PLACED = 1, COMPASSAI_TIP_HERO = 4;

} // namespace

CCompassSelector::CCompassSelector()
{
    m_backdrop = CompassQuadModel(COMPASSAI_BACKDROP_ART);
    for (HGrModel& button : m_buttons)
        button = CompassQuadModel(COMPASSAI_BUTTON_ART);
}

CCompassSelector::~CCompassSelector()
{
    // The models made in the constructor belong to this object and are released here.
    UiCtlRelease(&m_backdrop);
    for (HGrModel& button : m_buttons)
        UiCtlRelease(&button);
}

// The sheet holds groups of four images, one per button: 0 plain, 4 hovered, 8 placed, 12 hovered
// while placed or armed, 16 armed, 20 unavailable. Button 2, armed and placed, shows 18, or 14
// under the cursor.
unsigned CCompassSelector::ButtonImage(unsigned i, bool hovered, uint32_t armed, uint32_t placed,
                                       uint32_t available)
{
    // Unavailable wins over every other state, hover included.
    if (!(available >> i & 1))
        return 20 + i;
    const bool isPlaced = placed >> i & 1, isArmed = armed == i;
    if (hovered)
        return (isPlaced || isArmed ? 12 : 4) + i;
    return (isArmed ? 16 : isPlaced ? 8 : 0) + i;
}

unsigned CCompassSelector::ClearImage(bool hovered, uint32_t placed)
{
    if (!(placed & COMPASSAI_PLACED_MASK))
        return 26;
    return hovered ? 25 : 24;
}

void CCompassSelector::HitTest(float x, float y, uint32_t placed, unsigned* button,
                               bool* clearAll) const
{
    *button = NONE;
    *clearAll = false;
    // The negated comparison also turns away a side that is not a number.
    if (!(m_square.side > 0) || !std::isfinite(x) || !std::isfinite(y))
        return;
    // Centred units: u runs from -0.5 at the left edge to 0.5 at the right.
    const float u = (x - m_square.x0) / m_square.side - 0.5f;
    // Down from the square's top edge: the upper half is v < 0.
    const float v = (m_square.y0 + m_square.side - y) / m_square.side - 0.5f;
    const float d = u * u + v * v;
    // Squared distances are compared with squared radii, so no root is needed for points off the
    // ring. Passing this test also means d is above zero for the division below.
    if (!(d > COMPASSAI_RING_IN && d < COMPASSAI_RING_OUT && v < 0))
        return;
    // The cosine of the point's angle, rising from left to right along the arc. For u = -0.1 and v
    // = -0.4 it is about -0.243, which falls between the second and third bounds: button 1.
    const float c = u / std::sqrt(d);
    for (unsigned i = 0; i < BUTTONS; ++i) {
        if (c > COMPASSAI_BOUNDS[i] && c < COMPASSAI_BOUNDS[i + 1]) {
            *button = i;
            return;
        }
    }
    // The interval after the last flag button is clear-all, which is hit only while placed is not
    // zero.
    if (c > COMPASSAI_BOUNDS[BUTTONS] && c < COMPASSAI_BOUNDS[BUTTONS + 1] && placed)
        *clearAll = true;
}

// Wider than HitTest: it answers true for the whole upper half of the ring, including the ends
// beyond the buttons and a clear-all that has nothing to clear.
bool CCompassSelector::Claims(float x, float y, uint32_t placed) const
{
    unsigned button;
    bool clearAll;
    HitTest(x, y, placed, &button, &clearAll);
    if (button != NONE || clearAll)
        return true;
    if (!(m_square.side > 0))
        return false;
    const float u = (x - m_square.x0) / m_square.side - 0.5f;
    const float v = (m_square.y0 + m_square.side - y) / m_square.side - 0.5f;
    const float d = u * u + v * v;
    return d > COMPASSAI_RING_IN && d < COMPASSAI_RING_OUT && v < 0;
}

bool CCompassSelector::Hover(float x, float y, uint32_t placed, uint32_t available)
{
    unsigned button;
    bool clearAll;
    HitTest(x, y, placed, &button, &clearAll);
    if (button != NONE && !(available >> button & 1))
        return false;
    // The result tells whether the hover changed, so moving within one button reports nothing.
    if (button == m_hover && clearAll == m_clearHover)
        return false;
    m_hover = button;
    m_clearHover = clearAll;
    return true;
}

bool CCompassSelector::Leave()
{
    const bool changed = m_hover != NONE || m_clearHover;
    m_hover = NONE;
    m_clearHover = false;
    return changed;
}

void CCompassSelector::Fill(uint32_t frame, uint32_t armed, uint32_t placed, uint32_t available)
{
    // Frame units per unit of the 256-unit layout: at a side of 128, k is 0.5 and a 64-unit button
    // is drawn 32 wide.
    const float k = m_square.side / 256;
    // The layout counts y downwards from the top edge while the frame's y points up, hence the
    // subtraction from top below.
    const float top = m_square.y0 + m_square.side;
    if (m_backdrop) {
        CompassPlaceQuad(m_backdrop, m_square.x0 + m_square.side / 2,
                         m_square.y0 + m_square.side / 2, m_square.side, 0);
        CompassLayerPut(frame, &m_backdrop, COMPASS_LAYER_UNDER);
    }
    // One step more than the flag buttons: the last model is clear-all.
    for (unsigned i = 0; i <= BUTTONS; ++i) {
        HGrModel model = m_buttons[i];
        if (!model)
            continue;
        const bool clear = i == BUTTONS;
        const unsigned image = clear ? ClearImage(m_clearHover, placed)
                                     : ButtonImage(i, m_hover == i, armed, placed, available);
        // Flag button i spans (53 + 32 i, -1) - (117 + 32 i, 63); clear-all
        // (165, 14) - (229, 78).
        const float cx = clear ? 197 : 85 + 32.0f * float(i);
        const float cy = clear ? 46 : 31;
        CompassPlaceQuad(model, m_square.x0 + cx * k, top - cy * k, 64 * k, 0);
        // The remainder gives the column and the integer quotient the row. Image 18 is column 2,
        // row 4, so its part starts at (0.5, 0.5) and measures 0.25 by 0.125.
        CompassTexturePart(model, float(image % COMPASSAI_SHEET_COLUMNS) / COMPASSAI_SHEET_COLUMNS,
                           float(image / COMPASSAI_SHEET_COLUMNS) / COMPASSAI_SHEET_ROWS,
                           1.0f / COMPASSAI_SHEET_COLUMNS, 1.0f / COMPASSAI_SHEET_ROWS);
        CompassLayerPut(frame, &m_buttons[i], clear ? COMPASSAI_LAYER_CLEAR
                                                    : COMPASSAI_LAYER_BUTTONS);
    }
}

unsigned CCompassSelector::TipKind(uint32_t placed, bool leader) const
{
    if (m_clearHover)
        return 0;
    // Must precede the shift below, since m_hover is NONE when no flag button is hovered.
    if (m_hover >= BUTTONS)
        return TIP_NONE;
    // A placed flag gets the same tip on every button, before party and hero are told apart.
    if (placed >> m_hover & 1)
        return COMPASSAI_TIP_PLACED;
    if (m_hover == 0)
        return leader ? COMPASSAI_TIP_PARTY + 1 : COMPASSAI_TIP_PARTY;
    return COMPASSAI_TIP_HERO + m_hover - 1;
}

const char16_t* CCompassSelector::TipText(unsigned kind, const char16_t* heroName)
{
    // Keeps TIP_NONE from being used as a table index.
    if (kind >= TIP_NONE)
        return nullptr;
    // Only the hero texts take a parameter; a null name is passed as an empty string.
    if (kind >= COMPASSAI_TIP_HERO)
        return TextEncode(COMPASSAI_TIP_TEXTS[kind], TEXT_PARAM_LITERAL_1,
                          heroName ? heroName : u"", TEXT_PARAM_END);
    return TextEncodeId(COMPASSAI_TIP_TEXTS[kind]);
}

void CCompassSelector::UpdateTip(uint32_t frame, uint32_t placed, const char16_t* heroName)
{
    const unsigned kind = TipKind(placed, PartyCliIsLeader());
    if (kind == TIP_NONE) {
        if (FrameHasTooltip(frame))
            FrameClearTooltip(frame);
        // Forgotten, so the next hover sets its tip afresh.
        m_tipKind = TIP_NONE;
        return;
    }
    // Compares kinds, not buttons: moving between two placed flags keeps the tip that is showing.
    if (kind == m_tipKind && FrameHasTooltip(frame))
        return;
    m_tipKind = kind;
    // Right of the screen's first quarter the tip opens to the compass's
    // left, else to its right.
    FramePoint origin{0, 0};
    FrameGetGeometry(frame, &origin, nullptr, nullptr, nullptr);
    const uint32_t parent = FrameGetParent(frame);
    // The origin is converted through the parent before it is compared with the screen width; a
    // frame without a parent uses it as it is.
    const FramePoint root = parent ? FrameConvertPoint(parent, origin, 0) : origin;
    const float side = m_square.side;
    // The two placements mirror each other: the sides swap and the horizontal offset changes sign,
    // while the vertical one stays a tenth of the side.
    if (root.x > FrameGetScreenSize().x / 4)
        FrameSetTooltipPlacement(frame, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT,
                                 FRAME_TIP_RIGHT | FRAME_TIP_TOP, FramePoint{side / 4, side / 10});
    else
        FrameSetTooltipPlacement(frame, FRAME_TIP_BOTTOM | FRAME_TIP_RIGHT,
                                 FRAME_TIP_LEFT | FRAME_TIP_TOP, FramePoint{-side / 4, side / 10});
    const char16_t* text = TipText(kind, heroName);
    UiTipSetText(frame, text);
}

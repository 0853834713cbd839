// The performance overlay: one of the layer's performance graphs at a time,
// drawn over the finished frame as a polyline per series swept left to
// right over a scale, with a legend and the graph's toggles. Text is
// rendered once per graph into textures.
#include <cmath>
#include <cstdio>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

const uint32_t FVF_LINES = 0x44;     // XYZRHW | DIFFUSE
const uint32_t FVF_TEXTURED = 0x144; // XYZRHW | DIFFUSE | TEX1
const uint32_t WHITE = 0xFFFFFFFF, GREY = 0xFF7F7F7F, DIM = 0xFFC0C0C0;
const unsigned TEXT_WIDTH = 128, LINE_HEIGHT = 16;

// Must match FVF_LINES byte for byte: four position floats, then the colour. The positions are
// already in screen pixels.
struct Vertex
{
    float x, y, z, rhw;
    uint32_t color;
};

// The layout of FVF_TEXTURED: a Vertex followed by one pair of texture coordinates.
struct TexVertex
{
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// Lines of text in one texture, and the quads that show them.
struct Label
{
    ID3d9Texture* texture = nullptr;
    unsigned lines = 0;
    uint32_t height = 0;
    TArray<TexVertex> quads;

    ~Label()
    {
        if (texture)
            texture->Release();
    }
    // Draws the lines into an intensity buffer and copies that into the texture's alpha. It
    // expects a label that has no texture yet, since it assigns the pointer without releasing an
    // earlier one. If creation fails the texture stays null, while lines and height are already
    // set.
    void Render(ID3d9Device* device, const char16_t* const* text, unsigned count)
    {
        lines = count;
        height = LINE_HEIGHT;
        // Doubling keeps the height a power of two: ten lines need 160 rows and get 256.
        while (height < LINE_HEIGHT * count)
            height *= 2;
        if (D3d9Failed(device->CreateTexture(TEXT_WIDTH, height, 1, 0, D3D9_FMT_A8R8G8B8,
                                             D3D9_POOL_MANAGED, &texture))) {
            texture = nullptr;
            return;
        }
        TArray<uint8_t> intensity;
        intensity.SetCount(TEXT_WIDTH * height);
        MemZero(intensity.Ptr(), intensity.Count());
        device->RenderTextLines(text, count, TEXT_WIDTH, height, intensity.Ptr());
        D3d9LockedRect locked = {};
        if (D3d9Failed(texture->LockRect(0, &locked, nullptr, 0)))
            return;
        for (uint32_t y = 0; y < height; ++y) {
            // Rows are stepped by the locked pitch, which can be larger than TEXT_WIDTH * 4.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) +
                                                    size_t(y) * uint32_t(locked.pitch));
            for (uint32_t x = 0; x < TEXT_WIDTH; ++x)
                row[x] = 0x00FFFFFF | uint32_t(intensity[y * TEXT_WIDTH + x]) << 24;
        }
        texture->UnlockRect(0);
    }
    // Line `line` shown with its top-left corner at (x, y).
    void Place(unsigned line, float x, float y, uint32_t color)
    {
        float v0 = float(LINE_HEIGHT * line) / float(height ? height : 1);
        float v1 = float(LINE_HEIGHT * (line + 1)) / float(height ? height : 1);
        float x1 = x + TEXT_WIDTH, y1 = y + LINE_HEIGHT;
        // Two triangles that share the diagonal from top right to bottom left; Draw relies on six
        // vertices per quad.
        const TexVertex corners[6] = {
            {x, y, 0, 1, color, 0, v0},  {x1, y, 0, 1, color, 1, v0},  {x, y1, 0, 1, color, 0, v1},
            {x1, y, 0, 1, color, 1, v0}, {x1, y1, 0, 1, color, 1, v1}, {x, y1, 0, 1, color, 0, v1},
        };
        for (const TexVertex& c : corners)
            quads.Push(c);
    }
    void Draw(ID3d9Device* device) const
    {
        if (!quads.Count())
            return;
        device->SetTexture(0, texture);
        device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, quads.Count() / 3, quads.Ptr(),
                                sizeof(TexVertex));
    }
};

// Copies the layer's wide texts so that they outlive its description.
void Widen(const char* text, TArray<char16_t>* out)
{
    out->SetCount(0);
    for (const char* c = text; *c; ++c)
        out->Push(char16_t(*c));
    // The terminator is stored as an element, so Ptr() can be passed on as a zero-terminated
    // string.
    out->Push(0);
}

} // namespace

// One graph with its retained geometry. Samples go into a ring of columns that IDxPerfHudGraph
// overwrites in place, while the frame, grid, legend and text quads change only when Rebuild runs.
struct IDx9::DxPerfItem
{
    // The column the next sample goes to, shared by the series. It stays below perSeries, wraps to
    // 0 at the right edge and restarts after a resize.
    unsigned cursor = 0;
    // Back buffer size the geometry was built for; a mismatch makes IDxPerfHudDraw rebuild it.
    uint32_t width = 0, height = 0;
    float left = 0, bottom = 0, right = 0, top = 0;
    Label labels;
    uint32_t graphId = 0;
    Label values;
    // The scale texts depend only on the range, which is fixed when the item is created, so a
    // resize moves their quads without rendering them again.
    bool valuesRendered = false;
    Label names;
    float minimum = 0, maximum = 1;
    TArray<uint32_t> colors;
    unsigned seriesCount = 0;
    uint32_t toggles = 0;
    // Requests a rebuild at an unchanged size, as after a toggle; the samples survive it.
    bool dirty = true;
    unsigned toggleCount = 0;
    Label toggleNames;
    // Columns per series. It is 0 until the first Rebuild and on back buffers too narrow for a
    // plot, and samples are dropped while it is 0.
    unsigned perSeries = 0;
    TArray<Vertex> series; // perSeries vertices for each series
    // Vertex pairs for a line list, so the count must stay even.
    TArray<Vertex> outline;

    void Line(float x0, float y0, float x1, float y1, uint32_t color)
    {
        outline.Push({x0, y0, 0, 1, color});
        outline.Push({x1, y1, 0, 1, color});
    }
    void Box(float x0, float y0, float x1, float y1, uint32_t color)
    {
        Line(x0, y0, x1, y0, color);
        Line(x1, y0, x1, y1, color);
        Line(x1, y1, x0, y1, color);
        Line(x0, y1, x0, y0, color);
    }
};

// The items are indexed by graph id, with null for ids that have no graph. Slot 0 is never filled,
// so a current of 0 means that no graph is selected.
struct IDx9::DxPerfHud
{
    unsigned current = 0;
    ID3d9Device* device = nullptr;
    TArray<DxPerfItem*> items;
    uint32_t enabled = 1;
};

namespace {

// Lays the graph out for a w by h back buffer. The plot takes 60 percent of the height, centred:
// at 1280 by 720 it is 432 high, from y 144 to 576, and runs from x 4 to 1092. The strip to the
// right of it holds the scale, legend and toggles.
void Rebuild(DxPerfHud* hud, DxPerfItem* item, uint32_t w, uint32_t h)
{
    bool resized = w != item->width || h != item->height;
    item->width = w;
    item->height = h;
    float height = std::floor(60.0f * float(h) / 100.0f);
    item->left = 4;
    item->right = float(w) - 188;
    item->top = float((h - uint32_t(height)) / 2);
    item->bottom = item->top + height;
    item->dirty = false;
    float top = item->top, bottom = item->bottom, span = bottom - top;
    // Columns depend on the width and baselines on the height, so a new size discards the recorded
    // samples. A rebuild for a toggle skips this and keeps them.
    if (resized) {
        // One column every two pixels: a width of 1280 gives 544 columns at x 4 to 1090. The test
        // keeps the unsigned subtraction from wrapping on narrow targets.
        item->perSeries = w > 192 ? (w - 192) / 2 : 0;
        item->series.SetCount(item->perSeries * item->seriesCount);
        for (unsigned s = 0; s < item->seriesCount; ++s)
            for (unsigned j = 0; j < item->perSeries; ++j)
                item->series[s * item->perSeries + j] = {float(4 + 2 * j), bottom, 0, 1,
                                                         item->colors[s]};
        item->cursor = 0;
    }
    item->outline.SetCount(0);
    item->Box(item->left, top, item->right, bottom, WHITE);
    for (unsigned k = 1; k <= 9; ++k) {
        float y = top + float(k) * span / 10;
        item->Line(5, y, item->right, y, GREY);
    }

    if (!item->valuesRendered) {
        item->valuesRendered = true;
        char16_t text[10][32];
        const char16_t* lines[10];
        float range = item->maximum - item->minimum;
        // A range that is a multiple of ten has whole steps, so it is printed without decimals: 50
        // steps by 5, while 25 steps by 2.5 and gets two decimals.
        bool whole = std::fmod(range, 10.0f) < 0.01f;
        // Line k - 1 holds the value k tenths up the range, so the last line is the maximum and
        // the minimum itself gets no text.
        for (unsigned k = 1; k <= 10; ++k) {
            char narrow[32];
            snprintf(narrow, sizeof(narrow), whole ? "%0.0f" : "%0.2f",
                     double(item->minimum + float(k) * range / 10));
            unsigned n = 0;
            for (; narrow[n] && n < 31; ++n)
                text[k - 1][n] = char16_t(narrow[n]);
            text[k - 1][n] = 0;
            lines[k - 1] = text[k - 1];
        }
        item->values.Render(hud->device, lines, 10);
    }
    item->values.quads.SetCount(0);
    // The texts are stored lowest first but placed from the top down, hence 9 - i: the maximum
    // lands at the top edge. Subtracting 8 centres a 16-pixel line on its grid line.
    for (unsigned i = 0; i < 10; ++i)
        item->values.Place(9 - i, item->right + 1, top + float(i) * span / 10 - 8, WHITE);

    float legendLeft = float(w) - 124, legendRight = float(w) - 4;
    float legendBottom = top + float(LINE_HEIGHT * item->seriesCount);
    item->Box(legendLeft, top, legendRight, legendBottom, WHITE);
    item->names.quads.SetCount(0);
    // Names and colours share the series index, so each name appears in the colour of its curve.
    for (unsigned i = 0; i < item->seriesCount; ++i)
        item->names.Place(i, legendLeft + 2, top + float(LINE_HEIGHT * i), item->colors[i]);

    item->labels.quads.SetCount(0);
    item->labels.Place(0, item->left + 1, top - 16, WHITE);
    item->labels.Place(1, legendLeft, top - 16, WHITE);
    item->toggleNames.quads.SetCount(0);
    if (item->toggleCount) {
        // The "Toggles" label sits between the legend and the toggle box
        // (directly under the legend it would cover its last line).
        float boxTop = legendBottom + 4 + float(LINE_HEIGHT);
        // Each toggle takes a row of 20 pixels: a 16-pixel check box with a margin of two above
        // and below.
        item->Box(legendLeft, boxTop, legendRight, boxTop + float(20 * item->toggleCount), WHITE);
        for (unsigned i = 0; i < item->toggleCount; ++i) {
            float x = legendLeft + 2, y = boxTop + 2 + float(20 * i);
            item->Box(x, y, x + 16, y + 16, WHITE);
            bool on = (item->toggles >> i) & 1;
            if (on) {
                // Two strokes form the check mark inside the box.
                item->Line(x + 3, y + 8, x + 7, y + 13, WHITE);
                item->Line(x + 7, y + 13, x + 13, y + 3, WHITE);
            }
            item->toggleNames.Place(i, legendLeft + 20, y, on ? WHITE : DIM);
        }
        item->labels.Place(2, legendLeft, boxTop - 16, WHITE);
    }
}

} // namespace

DxPerfHud* IDx9::IDxPerfHudCreate(ID3d9Device* device)
{
    DxPerfHud* hud = MEM_NEW(DxPerfHud);
    hud->device = device;
    // Occupies slot 0, so that real graphs start at id 1 and 0 can stand for no selection.
    hud->items.Push(nullptr);
    return hud;
}

void IDx9::IDxPerfHudDestroy(DxPerfHud* hud)
{
    if (!hud)
        return;
    for (unsigned i = 0; i < hud->items.Count(); ++i)
        MEM_DELETE(hud->items[i]);
    MEM_DELETE(hud);
}

// Affects drawing alone; IDxPerfHudGraph goes on recording samples while the overlay is hidden.
void IDx9::IDxPerfHudEnable(DxPerfHud* hud, bool enable)
{
    hud->enabled = enable;
}

// Adds one sample per series to a graph and creates the graph's item on the first command that
// names it. The command must carry at least as many samples as the graph has series.
unsigned IDx9::IDxPerfHudGraph(DxContext* context, const DdiCmdDrawPerfGraph& cmd)
{
    DxPerfHud* hud = context->perfHud;
    if (!hud)
        return DDI_RESULT_OK;
    while (hud->items.Count() <= cmd.graphId)
        hud->items.Push(nullptr);
    DxPerfItem* item = hud->items[cmd.graphId];
    if (!item) {
        DdiPerfGraphInfo info = {};
        const DdiCallbacks& cb = DxCallbacks();
        if (cb.perfGraphGetInfo)
            cb.perfGraphGetInfo(cmd.graphId, &info);
        // A graph without series, or id 0, gets no item. That is not an error, and the description
        // is asked for again at the next command.
        if (!info.seriesCount || !cmd.graphId)
            return DDI_RESULT_OK;
        item = MEM_NEW(DxPerfItem);
        item->graphId = cmd.graphId;
        item->seriesCount = info.seriesCount;
        item->colors.Assign(info.seriesColors, info.seriesCount);
        item->minimum = info.range[0];
        item->maximum = info.range[1];
        // The toggle states live in one 32-bit word, so further toggles could not be represented.
        item->toggleCount = info.toggleCount < 32 ? info.toggleCount : 32;
        item->toggles = info.toggleState;
        item->names.Render(hud->device, info.seriesNames, info.seriesCount);
        if (item->toggleCount)
            item->toggleNames.Render(hud->device, info.toggleNames, item->toggleCount);
        TArray<char16_t> legend, toggles;
        Widen("Legend", &legend);
        Widen("Toggles", &toggles);
        const char16_t* titles[3] = {info.title ? info.title : u"", legend.Ptr(), toggles.Ptr()};
        item->labels.Render(hud->device, titles, 3);
        hud->items[cmd.graphId] = item;
        if (cb.idMarkResident)
            cb.idMarkResident(context->deviceIndex, DDI_ID_PERF_GRAPH, cmd.graphId);
    }
    // The layout is made by the first draw, so samples that arrive before a graph has been shown
    // are dropped.
    if (!item->perSeries || item->cursor >= item->perSeries)
        return DDI_RESULT_OK;
    float span = item->maximum - item->minimum;
    for (unsigned s = 0; s < item->seriesCount; ++s) {
        // Maps the sample to 0..1 over the range, and an empty range to 0. With a range of 0 to 50
        // a sample of 20 gives 0.4, which in a plot from y 144 to 576 lands at 403.2, as y grows
        // downwards.
        float a = span != 0 ? (cmd.samples[s] - item->minimum) / span : 0;
        // Written as a negation so that a NaN also becomes 0; a plain a < 0 would let it through
        // into the vertex.
        if (!(a >= 0))
            a = 0;
        if (a > 1)
            a = 1;
        item->series[s * item->perSeries + item->cursor].y =
            item->top + (1 - a) * (item->bottom - item->top);
    }
    // Advanced after the series loop, so that one command fills the same column for every series.
    if (++item->cursor >= item->perSeries)
        item->cursor = 0;
    return DDI_RESULT_OK;
}

void IDx9::IDxPerfHudFree(DxContext* context, uint32_t graphId)
{
    DxPerfHud* hud = context->perfHud;
    if (!hud || graphId >= hud->items.Count() || !hud->items[graphId])
        return;
    MEM_DELETE(hud->items[graphId]);
    // The slot must be empty before the selection below, which could otherwise settle on the
    // deleted item.
    hud->items[graphId] = nullptr;
    if (hud->current == graphId)
        IDxPerfHudSelect(hud, false);
}

// Walks the slots in a circle from the current one, skipping empty ones. The starting slot is
// tested last, so a lone graph stays selected.
void IDx9::IDxPerfHudSelect(DxPerfHud* hud, bool backwards)
{
    unsigned count = hud->items.Count();
    if (!count)
        return;
    unsigned start = hud->current < count ? hud->current : 0, i = start;
    do {
        // Both directions wrap: with four slots, going back from 0 leads to 3.
        i = backwards ? (i ? i - 1 : count - 1) : (i + 1) % count;
        if (hud->items[i]) {
            hud->current = i;
            return;
        }
    } while (i != start);
    // Reached when no slot holds a graph; 0 marks that.
    if (!hud->items[hud->current < count ? hud->current : 0])
        hud->current = 0;
}

uint32_t IDx9::IDxPerfHudGetCurrent(const DxPerfHud* hud)
{
    return hud->current;
}

// Maps '0' to '9' to bits 0 to 9 and letters from 'a' on to bit 10 and up. 'v' is bit 31, and 'w'
// to 'z' wrap round to bits 0 to 3. The new word is passed to the layer even if the bit has no
// check box.
void IDx9::IDxPerfHudToggle(DxPerfHud* hud, unsigned character)
{
    if (hud->current >= hud->items.Count() || !hud->items[hud->current])
        return;
    unsigned bit;
    if (character >= '0' && character <= '9')
        bit = character - '0';
    else if (character >= 'a' && character <= 'z')
        bit = (character - 'a' + 10) % 32;
    else
        return;
    DxPerfItem* item = hud->items[hud->current];
    item->toggles ^= 1u << bit;
    item->dirty = true;
    const DdiCallbacks& cb = DxCallbacks();
    if (cb.perfGraphSetToggles)
        cb.perfGraphSetToggles(item->graphId, item->toggles);
}

// Draws the current graph, picking one first if none is selected. It sets the vertex format and
// texture but no blend or filter states, so those must be in place beforehand.
void IDx9::IDxPerfHudDraw(DxPerfHud* hud, ID3d9Device* device)
{
    if (!hud->enabled)
        return;
    if (!hud->current)
        IDxPerfHudSelect(hud, false);
    if (!hud->current || hud->current >= hud->items.Count() || !hud->items[hud->current])
        return;
    DxPerfItem* item = hud->items[hud->current];
    ID3d9Surface* back = nullptr;
    if (D3d9Failed(device->GetBackBuffer(0, 0, &back)) || !back)
        return;
    D3d9SurfaceDesc desc = {};
    back->GetDesc(&desc);
    // GetBackBuffer adds a reference. The description has been copied by now, so the surface can
    // be given back at once.
    back->Release();
    if (desc.width != item->width || desc.height != item->height || item->dirty)
        Rebuild(hud, item, desc.width, desc.height);

    device->BeginScene();
    device->SetFVF(FVF_LINES);
    device->DrawPrimitiveUP(D3D9_PT_LINELIST, item->outline.Count() / 2, item->outline.Ptr(),
                            sizeof(Vertex));
    // A strip of n vertices has n - 1 segments. With fewer than two columns there is nothing to
    // draw, and with none the subtraction would wrap.
    for (unsigned s = 0; s < item->seriesCount && item->perSeries > 1; ++s)
        device->DrawPrimitiveUP(D3D9_PT_LINESTRIP, item->perSeries - 1,
                                item->series.Ptr() + s * item->perSeries, sizeof(Vertex));
    device->SetFVF(FVF_TEXTURED);
    item->values.Draw(device);
    item->labels.Draw(device);
    item->names.Draw(device);
    item->toggleNames.Draw(device);
    // Unbinds the last label texture, so that the device does not keep a reference to it after the
    // overlay.
    device->SetTexture(0, nullptr);
    device->EndScene();
}

// Test access to an item's geometry.
bool IDx9::IDxPerfHudGetRect(DxPerfHud* hud, uint32_t graphId, float rect[4], unsigned* perSeries,
                             float* firstY)
{
    if (graphId >= hud->items.Count() || !hud->items[graphId])
        return false;
    const DxPerfItem* item = hud->items[graphId];
    // The order is left, top, right, bottom; the values are zero until the graph has been laid out
    // by a draw.
    rect[0] = item->left;
    rect[1] = item->top;
    rect[2] = item->right;
    rect[3] = item->bottom;
    *perSeries = item->perSeries;
    *firstY = item->series.Count() ? item->series[0].y : 0;
    return true;
}

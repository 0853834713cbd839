// The world figures' placeholder art.
#include "tools/content/contentagentart.h"
#include "tools/content/contentcanvas.h"

#include "engine/gr/img/imgdds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const uint32_t AGENTART_PALE = 0xFFD8D0B8, AGENTART_GOLD = 0xFFE0C070, AGENTART_RED = 0xFFC04040;

// A disc of radius r centred in a size x size image whose alpha falls from
// `core` in the middle to nothing at its edge.
std::vector<uint8_t> AgentartBlob(unsigned size, unsigned core)
{
    CArtCanvas c(size, size);
    const float half = float(size) / 2;
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
            const float d = dx * dx + dy * dy;
            if (d < 1)
                c.Set(int(x), int(y), uint32_t(float(core) * (1 - d)) << 24);
        }
    return c.Tga();
}

// A ring 64 x 64, solid or dashed (eight dashes).
std::vector<uint8_t> AgentartRing(bool dashed)
{
    CArtCanvas c(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = 2 * x - 63, dy = 2 * y - 63;
            const int d2 = dx * dx + dy * dy;
            if (d2 < 52 * 52 || d2 > 62 * 62)
                continue;
            // Sixteen sixteenths of the turn, every other one left out.
            const float turn = std::atan2(float(dy), float(dx)) / 6.2831853f + 0.5f;
            if (dashed && int(turn * 16) % 2)
                continue;
            c.Set(x, y, AGENTART_PALE);
        }
    return c.Tga();
}

// The bar over a character's head (64 x 16): a pale frame, a clear middle
// the bar's colour fills.
std::vector<uint8_t> AgentartBar()
{
    CArtCanvas c(64, 16);
    c.Fill(0, 0, 64, 16, 0xFFFFFFFF);
    c.Outline(0, 0, 64, 16, 2, 0xFF202020);
    return c.Tga();
}

// The marker over a chosen character (32 x 32): a gold triangle pointing down.
std::vector<uint8_t> AgentartMarker()
{
    CArtCanvas c(32, 32);
    for (int y = 4; y < 28; ++y) {
        const int half = (28 - y) / 2;
        c.Fill(16 - half, y, 16 + half, y + 1, y < 6 || half < 2 ? AGENTART_RED : AGENTART_GOLD);
    }
    return c.Tga();
}

// A cube map of six flat faces (8 x 8 with its whole mip chain, ARGB),
// greys from dark below to light above: what a figure's shine reflects.
std::vector<uint8_t> AgentartCube()
{
    static const uint32_t faces[6] = {0xFF707070, 0xFF707070, 0xFFB0B0B0,
                                      0xFF303030, 0xFF808080, 0xFF808080};
    const unsigned side = 8, levels = 4; // 8, 4, 2 and 1 texels a side
    std::vector<uint8_t> texels(side * side * 4);
    const uint8_t* bits[levels] = {texels.data(), texels.data(), texels.data(), texels.data()};
    TArray<uint8_t> out(side * side * 8 + 256);
    ImgDdsWrite(bits, nullptr, GR_FORMAT_ARGB8888, ImgDims{side, side}, levels, &out);
    // The written file's header (its magic and 124 bytes), whose second caps
    // word (at 112) then names a cube with every face; the faces follow, each
    // with its levels.
    const size_t header = 128;
    std::vector<uint8_t> bytes(out.Ptr(), out.Ptr() + std::min<size_t>(out.Count(), header));
    bytes.resize(header);
    const uint32_t caps2 = 0x200 | 0xFC00;
    std::memcpy(&bytes[112], &caps2, 4);
    for (uint32_t color : faces)
        for (unsigned level = 0, n = side; level < levels; ++level, n /= 2)
            for (unsigned i = 0; i < n * n; ++i)
                for (unsigned b = 0; b < 4; ++b)
                    bytes.push_back(uint8_t(color >> (8 * b)));
    return bytes;
}

} // namespace

std::vector<ContentArtFile> ContentAgentArtBuild()
{
    return {
        {9087, AgentartBlob(64, 160)},  // the blob shadow
        {9089, AgentartRing(false)},    // the selection ring
        {9091, AgentartRing(true)},     // the dashed ring
        {87548, AgentartBlob(32, 96)},  // a footprint
        {95099, AgentartBar()},         // the bar over a head
        {104587, AgentartMarker()},     // the marker over a head
        {296939, AgentartCube()},       // the figures' reflection cube
    };
}

// The frame under the mouse and outlined rectangles.
#include "tests/engine/frame/frtestutil.h"

#include "base/rtl/handle.h"

#include <algorithm>

using FrTest::g_handlers;

TEST_F(FrameTest, TheHoverIsTheFrameUnderTheMouse)
{
    const uint32_t outer = CreateAt(0, 100, 100, 200, 200);
    const uint32_t inner = CreateAt(outer, 10, 10, 50, 50);
    Step();
    EXPECT_EQ(FrameGetHover(), 0u);
    // Mouse events carry positions as fractions of the screen, so unit positions are divided by
    // its size. Inner covers 110 to 160 on both axes: 130 lies in both frames and hits the child,
    // while 250 lies only in outer.
    const float w = FrameGetScreenSize().x, h = FrameGetScreenSize().y;
    FrameOnMouseMove(FrameMouseEvent{0, 0, 130 / w, 130 / h, 0, 0});
    Step();
    EXPECT_EQ(FrameGetHover(), inner);
    FrameOnMouseMove(FrameMouseEvent{0, 0, 250 / w, 250 / h, 0, 0});
    Step();
    EXPECT_EQ(FrameGetHover(), outer);
    FrameOnMouseLeave();
    Step();
    EXPECT_EQ(FrameGetHover(), 0u);
}

TEST_F(FrameTest, ARectIsOutlinedInItsColourAndStipple)
{
    const uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    HGrModel model = nullptr;
    // Installed before the first Step so that it sees the content being built. It captures local
    // variables by reference and must be erased before the test returns.
    g_handlers[frame] = [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CONTENT_BUILT)
            FrameSetLayerRect(frame, FrameRect{10, 20, 74, 52}, 0xFFFFFF00, 0x0F0F0F0F, 0, &model);
        return FrameCallBaseProc(hdr, msg, out);
    };
    Step();
    ASSERT_NE(model, nullptr);
    const GrRecord::ModelInfo* info = GrRecord::GetModel(model);
    // The bounds start inverted, so the first vertex replaces all four, and a model without
    // vertices would fail the checks.
    float left = 1e9f, bottom = 1e9f, right = -1e9f, top = -1e9f;
    for (const GrRecord::Vertex& v : info->vertices) {
        left = std::min(left, v.x);
        bottom = std::min(bottom, v.y);
        right = std::max(right, v.x);
        top = std::max(top, v.y);
    }
    EXPECT_EQ(left, 10.0f);
    EXPECT_EQ(bottom, 20.0f);
    EXPECT_EQ(right, 74.0f);
    EXPECT_EQ(top, 52.0f);
    const GrRecord::MaterialInfo* material = GrRecord::GetMaterialBySerial(info->materialSerial);
    ASSERT_EQ(material->textureSerials.size(), 1u);
    EXPECT_EQ(GrRecord::GetTextureBySerial(material->textureSerials[0])->dims.x, 32u);
    // The test received this model handle through the out parameter and closes it itself.
    HandleClose(model);
    g_handlers.erase(frame);
}

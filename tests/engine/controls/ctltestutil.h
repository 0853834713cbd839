// Shared fixture of the controls' tests: the real frame system on a
// 1024 x 768 screen (one unit a pixel) over the recording graphics layer,
// with one font of 10 x 20 cells (text advances 10 units a character, lines
// are 20 high), input helpers and a parent that records notifications.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/frame/frame.h"
#include "engine/frame/frparts.h"
#include "engine/gr/record/grrecord.h"

namespace CtlTest {

struct Notice
{
    uint32_t childId;
    uint32_t notifyId;
    uintptr_t param;
};

// Notifications that frames made with ParentProc received.
extern std::vector<Notice> g_notices;
// A plain container (base FrameDefProc) that records message 46.
int32_t ParentProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Content builds (message 8) a frame received since it got a CountingProc
// subclass.
unsigned Builds(uint32_t frameId);
int32_t CountingProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The notifications of one child as "id" strings separated by spaces.
std::string NoticesOf(uint32_t childId);

} // namespace CtlTest

class CtlFixture : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // One rendered frame: decodes, timers, placement, content, drawing.
    void Step(float seconds = 1.0f / 60);
    uint32_t Make(uint32_t parent, FrameProc proc, uint32_t styles, float x, float y, float w,
                  float h, uint32_t code = 0, void* createParam = nullptr);
    uint32_t Parent(float x = 0, float y = 0, float w = 1024, float h = 768);

    void Key(uint32_t key, uint32_t modifiers = 0);
    // Mouse at a screen position (units from the bottom-left).
    void Press(float x, float y, int button = 0);
    void Move(float x, float y, uint32_t buttons);
    void Release(float x, float y, int button = 0);
    void Click(float x, float y, int button = 0)
    {
        Press(x, y, button);
        Release(x, y, button);
    }

    FrameRect Rect(uint32_t frameId);
    // The models of a content layer, and the bounds of one's vertices
    // {x1, y1, x2, y2} and texture coordinates {u1, v1, u2, v2}.
    std::vector<HGrModel> Layer(uint32_t frameId, unsigned layer);
    static FrameRect Bounds(HGrModel model, bool uv);

    uint32_t m_held = 0;
};

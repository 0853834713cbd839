// Shared fixture of the tests of the texts over agents: the module made as
// the game view makes it, a plain parent frame filling the screen in the
// view's place, and agents of the recording agent view to stand under the
// texts. The graphics transforms are identities, so an agent at (x, y)
// projects to (x / d, y / d) with d its anchor's height.
#pragma once

#include "engine/frame/frrecord.h"
#include "engine/gr/gr.h"
#include "game/ui/game/agenttext.h"
#include "game/ui/game/agenttext/atbase.h"
#include "game/ui/uiicon.h"
#include "tests/game/ui/game/gmmsgtest.h"

class AgentTextTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        UiIconInitialize();
        AgentTextInit();
        m_parent = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 901, FrameDefProc, nullptr, u"AtParent");
        ASSERT_TRUE(m_parent);
        Step();
        Look(0);
    }

    void TearDown() override
    {
        FrameDestroy(m_parent);
        AgentTextDestroy();
        UiIconDestroy();
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GmMsgTest::TearDown();
    }

    // The camera moved along z: a negative shift puts the agents behind it.
    // Drawing the frames leaves transforms of their own: every pass and
    // update sets the camera's again.
    void Look(float shift)
    {
        m_shift = shift;
        m_above = false;
        Camera();
    }
    void Camera()
    {
        const float shift = m_shift;
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        if (shift != 0)
            GrTransformTranslate(GR_TRANSFORM_VIEW, GrVec3{0, 0, shift});
        if (m_above)
            GrTransformRotate(GR_TRANSFORM_VIEW, GrVec3{1, 0, 0}, 3.14159265f);
    }

    void Avoid()
    {
        Camera();
        AgentTextAvoidUpdate();
    }

    // Heads above the ground (z down, as in the world): texts over heads and
    // bodies project in front of the camera, at d = 12 for an agent of the
    // recording agent view (no height).
    void LookFromAbove()
    {
        Look(0);
        m_above = true;
        Camera();
    }

    // One update of the frames that follow it (the floaters).
    void Update(float seconds)
    {
        Camera();
        FrameUpdateRec rec{seconds, seconds, nullptr};
        FrMsgBroadcast(FRAME_MSG_UPDATE, &rec, nullptr);
        Step(seconds);
    }

    uint32_t m_parent = 0;
    float m_shift = 0;
    bool m_above = false;
};

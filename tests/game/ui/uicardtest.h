// Fixture of the card picker's and the pre-game pages' tests: the UI test
// fixture with a plain parent frame that records the notifications of its
// children, and frame steps that also run the per-frame update.
#pragma once

#include "tests/game/ui/uitest.h"

#include <vector>

class UiCardTest : public UiTest
{
  protected:
    struct Notice
    {
        uint32_t childCode;
        uint32_t notifyId;
        uintptr_t param;
        uintptr_t data;
    };

    void SetUp() override
    {
        UiTest::SetUp();
        Notices().clear();
        m_parent = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 1, ParentProc, nullptr, u"Parent");
    }

    void TearDown() override
    {
        FrameOnMouseLeave();
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        UiTest::TearDown();
    }

    // Frames of dt seconds each, with the per-frame update the frame system
    // sends before it draws.
    void Frames(unsigned count, float dt = 1.0f / 60)
    {
        for (unsigned i = 0; i < count; ++i) {
            float render = dt;
            FrMsgBroadcast(FRAME_MSG_RENDER, &render, nullptr);
            Step(dt);
        }
    }

    // The notifications of the given id received so far.
    static std::vector<Notice> Received(uint32_t notifyId)
    {
        std::vector<Notice> found;
        for (const Notice& n : Notices())
            if (n.notifyId == notifyId)
                found.push_back(n);
        return found;
    }

    static std::vector<Notice>& Notices()
    {
        static std::vector<Notice> s_notices;
        return s_notices;
    }

    static int32_t ParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (hdr->msgId == FRAME_MSG_GET_BASE)
            return FrameAnswerBase(msg, FrameDefProc);
        if (hdr->msgId == FRAME_MSG_NOTIFY) {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            Notices().push_back(Notice{rec->childCode, rec->notifyId, rec->param, rec->data});
            return 0;
        }
        return FrameCallBaseProc(hdr, msg, out);
    }

    uint32_t m_parent = 0;
};

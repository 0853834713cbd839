// Fixture of the options dialog's tests: the UI fixture with a parent frame,
// a listener of UI broadcasts, and the player's moves on the controls as
// the controls themselves report them.
#pragma once

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlprogress.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/dialog/dlgopt.h"
#include "game/ui/dialog/dlgoptlayout.h"
#include "game/ui/uilang.h"
#include "tests/game/ui/uicardtest.h"

#include <vector>

class DlgOptTest : public UiCardTest
{
  protected:
    void SetUp() override
    {
        UiCardTest::SetUp();
        Heard().clear();
        // The language rules read the account territory the test chooses.
        s_territory = 0;
        s_uiState = 5;
        UiLanguageEnv env = {};
        env.getUiState = [] { return s_uiState; };
        env.getInstallTerritory = [] { return 0; };
        env.getAccountTerritory = [] { return s_territory; };
        UiLanguageSetEnv(env);
        UiLanguageShutdown();
        UiLanguageChooseAtStart();
        // Preference changes reach the frames as in the program.
        const PrefFrameProcs procs{FrameBroadcastMessage, FrameSetKeyRemapTable};
        PrefSetFrameProcs(&procs);
    }

    // Records every broadcast of the message id (its first word).
    void Listen(uint32_t msgId)
    {
        if (!m_listener)
            m_listener = FrameCreate(0, 0, 7, ListenerProc, nullptr, u"Listener");
        FrameRegisterMessage(m_listener, msgId);
    }

    void TearDown() override
    {
        if (m_listener && FrameIsValid(m_listener))
            FrameDestroy(m_listener);
        PrefSetFrameProcs(nullptr);
        UiCardTest::TearDown();
        UiLanguageShutdown();
        UiLanguageSetEnv(UiLanguageEnv{});
    }

    static inline unsigned s_territory = 0;
    static inline unsigned s_uiState = 5;

    // The player picks the item of the value in a drop list.
    static void Choose(uint32_t list, uint32_t value)
    {
        ASSERT_TRUE(DlgOptSelectValue(list, value)) << value;
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, CtlDropListGetSelection(list), 0);
    }
    // The player checks or clears a box.
    static void Check(uint32_t box, bool on)
    {
        CtlBtnSetChecked(box, on);
        FrameNotifyParent(box, on ? CTLBTN_NOTIFY_CHECKED : CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    }
    static void Click(uint32_t button)
    {
        ASSERT_TRUE(FrameIsEnabled(button));
        FrameNotifyParent(button, CTLBTN_NOTIFY_CLICKED, 0, 0);
    }
    // The player moves a slider (changed, then ended at the value).
    static void Slide(uint32_t slider, int32_t value)
    {
        CtlSliderSetValue(slider, value);
        FrameNotifyParent(slider, CTLSLIDER_NOTIFY_CHANGED, uintptr_t(intptr_t(value)), 0);
        FrameNotifyParent(slider, CTLSLIDER_NOTIFY_ENDED, uintptr_t(intptr_t(value)), 0);
    }

    struct HeardMsg
    {
        uint32_t msgId;
        uint32_t word;
    };
    static std::vector<HeardMsg>& Heard()
    {
        static std::vector<HeardMsg> s_heard;
        return s_heard;
    }
    // The words of the message id heard so far.
    static std::vector<uint32_t> Words(uint32_t msgId)
    {
        std::vector<uint32_t> words;
        for (const HeardMsg& h : Heard())
            if (h.msgId == msgId)
                words.push_back(h.word);
        return words;
    }

    uint32_t m_listener = 0;

  private:
    static int32_t ListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (hdr->msgId == UI_MSG_PLACE_SHOW) {
            // Its word is the message itself.
            Heard().push_back({hdr->msgId, uint32_t(uintptr_t(msg))});
            return 0;
        }
        if (hdr->msgId >= FRAME_UI_MSG_FIRST) {
            Heard().push_back({hdr->msgId, msg ? *static_cast<const uint32_t*>(msg) : 0});
            return 0;
        }
        if (hdr->msgId == FRAME_MSG_GET_BASE)
            return FrameAnswerBase(msg, FrameDefProc);
        return FrameCallBaseProc(hdr, msg, out);
    }
};

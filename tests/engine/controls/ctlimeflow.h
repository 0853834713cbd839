// A fixture for controls under the scripted input method: a window on SDL's
// dummy driver whose input method the tests script; the controls' requests,
// queued on the (recording) graphics device, are carried out against the
// input method as the window's thread would, and its notices travel through
// the input queue and the event queue to the focused frame.
#pragma once

#include <string>
#include <vector>

#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/ime/ime.h"
#include "base/os/win32/osgamewnd.h"
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtint.h"
#include "platform/ime/imelayer.h"
#include "platform/sdl/sdlwnd.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/support/sdl/sdlevents.h"

class CtlImeFlowFixture : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        SdlTestUseDummyDriver();
        m_window = OsGameWindowCreate("input method", 320, 200, 0);
        ASSERT_NE(m_window, 0u) << SDL_GetError();
        EventQueueInit(&m_queue);
        ImeScriptSetLayout(IME_LAYER_LANG_JAPANESE | (IME_LAYER_LANG_JAPANESE << 16));
    }
    void TearDown() override
    {
        ImeScriptCloseCandidates();
        ImeScriptCancel();
        Pump();
        EventQueueDestroy(&m_queue);
        if (m_window)
            OsWndDestroy(m_window);
        int quit = 0;
        while (OsInputPumpMessages(&quit)) {
        }
        OsMsg msg = {};
        while (OsInputGetNextMsg(&msg)) {
            MEM_FREE(msg.data);
            msg = OsMsg{};
        }
        CtlFixture::TearDown();
    }

    // The box's requests go to the input method; its notices come back as
    // events for the focus.
    std::string Pump()
    {
        std::string ops;
        for (int round = 0; round < 4; ++round) {
            const std::vector<GrRecord::ImeCommand> commands = GrRecord::ImeCommands();
            GrRecord::ClearCommands();
            for (const GrRecord::ImeCommand& cmd : commands) {
                ops += (ops.empty() ? "" : " ") + std::to_string(cmd.subCommand);
                ImeCommand(m_window, cmd.subCommand, cmd.arg0, cmd.arg1);
            }
            OsInputToEvents(&m_queue);
            EventQueueReader reader;
            EventQueueReaderAttach(&reader, &m_queue);
            unsigned id, bytes;
            bool source;
            const void* data;
            while (EventQueueReaderPop(&reader, &id, &bytes, &source, &data)) {
                EventTrackState(id, data);
                if (id >= EVENT_IME_CAND_REFRESH && id <= EVENT_IME_COMPOSITION &&
                    id != EVENT_IME_CHAR)
                    FrKeyboardOnImeEvent(id, bytes, data);
            }
            EventQueueReaderFinish(&reader);
            if (GrRecord::ImeCommands().empty())
                break;
        }
        return ops;
    }
    OsWndId m_window = 0;
    EventQueue m_queue{};
};

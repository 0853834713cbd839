// Fixture of the log-in page's tests: the UI fixture with the page under
// the recording parent, its fields, and keys pressed as the keyboard does.
#pragma once

#include "engine/controls/ctledit.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uilogin.h"
#include "game/ui/uipregame.h"
#include "tests/game/ui/uicardtest.h"

class ActLoginPageTest : public UiCardTest
{
  protected:
    void SetUp() override
    {
        UiCardTest::SetUp();
        if (HasFatalFailure())
            return;
        ActDlgLoginSetInstallTerritoryFunc([] { return -1; });
    }

    void TearDown() override
    {
        UiCardTest::TearDown();
        ActDlgLoginSetInstallTerritoryFunc(nullptr);
    }

    uint32_t OpenPage()
    {
        m_frame = UiScreenCreate(m_parent, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_LOGIN,
                                 UI_PREGAME_PAGE_LOGIN, nullptr);
        return m_frame;
    }

    uint32_t Dialog(uint32_t i) const
    {
        return FrameGetChild(m_frame, ACT_FR_LOGIN_DIALOG_FIRST + i);
    }
    uint32_t Login() const { return Dialog(DLG_LOGIN); }
    uint32_t Control() const { return FrameGetChild(Login(), ACT_DLG_LOGIN_PAGES); }
    uint32_t Field(uint32_t code) const { return FrameGetChild(Control(), code); }

    // A key pressed and released, typing the character when one is given.
    void Press(uint32_t key, char16_t c = 0)
    {
        FrameOnKeyDown({key, 0, 0});
        if (c)
            FrameOnChar({c, 0, 0});
        FrameOnKeyUp({key, 0, 0});
    }

    // The field emptied, focused and typed into character by character.
    void TypeInto(uint32_t code, const std::u16string& text)
    {
        const uint32_t field = Field(code);
        CtlEditSetText(field, u"");
        FrameSetFocus(field);
        const uint32_t letterKey = 40; // a key without a binding
        for (char16_t c : text)
            Press(letterKey, c);
    }

    uint32_t m_frame = 0;
};

// Shared fixture of the character view's tests: the agent view started on
// an open rectangle (the base fixture gives the hit reactions their
// random generator).
#pragma once

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrandom.h"
#include "game/agentview/avchar.h"
#include "tests/game/agentview/avtest.h"

class AvCharTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        SetRect(-3000, -3000, 3000, 3000);
        Start();
    }
    static AvChar* View(uint32_t agent, uint32_t relation = 3)
    {
        return static_cast<AvChar*>(MakeChar(agent, 0, 0, relation));
    }
};

// Base of the guild window's tests: the frame system with the guild
// client's requests going out on a recording game channel, whole.
#pragma once

#include "tests/game/ui/game/chat/gmchantest.h"
#include "tests/game/ui/uitest.h"

class GuildUiTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_channel.Open();
    }
    void TearDown() override
    {
        m_channel.Close();
        UiTest::TearDown();
    }

    using Records = GmChanTest::Records;
    using List = GmChanTest::List;
    template <typename... Parts>
    static GmChanTest::Record Rec(const Parts&... parts)
    {
        return GmChanTest::Rec(parts...);
    }
    // The requests sent since the last call.
    Records Sent() { return m_channel.Sent(); }

    GmChanTest m_channel;
};

// Plays game-server script lines (the realm's script form) into the
// character client's receive rows, as the message layer hands them over,
// and records the client's UI broadcasts.
#pragma once

#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct CCharCliPlayUi
{
    uint32_t id;
    std::vector<uint8_t> bytes;
    // What the record points to, copied while it is valid (by the capture).
    std::vector<std::u16string> texts;
    std::vector<uint32_t> values;

    template <class T>
    T As() const
    {
        T value{};
        std::memcpy(&value, bytes.data(), std::min(sizeof(T), bytes.size()));
        return value;
    }
};

inline std::vector<CCharCliPlayUi>& CharCliPlayUi()
{
    static std::vector<CCharCliPlayUi> s_ui;
    return s_ui;
}

// Copies what a record points to (set by a test; null: nothing).
typedef void (*CharCliPlayCapture)(CCharCliPlayUi* ui, const void* data);
inline CharCliPlayCapture& CharCliPlayCaptureProc()
{
    static CharCliPlayCapture s_capture;
    return s_capture;
}

inline void CharCliPlayOnUi(uint32_t msgId, const void* data, unsigned bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    CharCliPlayUi().push_back({msgId, std::vector<uint8_t>(p, p + (data ? bytes : 0)), {}, {}});
    if (CharCliPlayCaptureProc() && data)
        CharCliPlayCaptureProc()(&CharCliPlayUi().back(), data);
}

// The UI messages of one id, in order.
inline std::vector<CCharCliPlayUi> CharCliPlayUiOf(uint32_t id)
{
    std::vector<CCharCliPlayUi> out;
    for (const CCharCliPlayUi& ui : CharCliPlayUi())
        if (ui.id == id)
            out.push_back(ui);
    return out;
}

inline void CharCliPlaySteps(const std::vector<RealmStep>& steps)
{
    for (const RealmStep& step : steps) {
        if (step.kind != RealmStep::SEND)
            continue;
        uint32_t id;
        std::memcpy(&id, step.bytes.data(), 4);
        bool found = false;
        for (const MsgRecvRow& row : CHAR_RECV_ROWS)
            if (row.cmds[0] == id) {
                // The message layer hands over a record of the definition's
                // full size.
                std::vector<uint8_t> record(step.bytes.begin(), step.bytes.end());
                record.resize(std::max<size_t>(record.size(), 4096));
                EXPECT_EQ(row.dispatch(record.data(), nullptr), 1);
                found = true;
            }
        EXPECT_TRUE(found) << "no row of message " << id;
    }
}

// Plays script text ("send 0x5c \"ab\"" lines).
inline void CharCliPlay(const std::string& text)
{
    std::vector<RealmStep> steps;
    std::string error;
    ASSERT_TRUE(RealmScriptParse(text, &steps, &error)) << error;
    CharCliPlaySteps(steps);
}

// Plays a script of tools/realm/scripts.
inline void CharCliPlayFile(const std::string& name)
{
    std::vector<RealmStep> steps;
    std::string error;
    ASSERT_TRUE(RealmScriptLoad(std::string(TL_REALM_SCRIPTS) + "/" + name, &steps, &error))
        << error;
    CharCliPlaySteps(steps);
}

// A test of one store of the character client: the store is reset before
// and after, and the UI messages are recorded.
class CCharCliPlayTest : public testing::Test
{
  protected:
    explicit CCharCliPlayTest(void (*reset)()) : m_reset(reset) {}
    void SetUp() override
    {
        m_reset();
        CharCliPlayUi().clear();
        CharCliSetUiObserver(CharCliPlayOnUi);
    }
    void TearDown() override
    {
        CharCliSetUiObserver(nullptr);
        CharCliPlayCaptureProc() = nullptr;
        m_reset();
    }

  private:
    void (*m_reset)();
};

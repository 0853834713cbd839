// The chat modules' tests: an event context with the preference store, a
// private user-data folder (HOME points into a scratch folder) and a clock
// the test moves.
#pragma once

#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/rtltime.h"
#include "game/chat/ctfilter.h"
#include "game/comm/commcli.h"
#include "tests/game/ui/uiprefenv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// A line the comm client posted to the chat window.
struct ChattestLine
{
    int32_t commType;
    std::u16string coded;
};
inline std::vector<ChattestLine> s_chattestLines;

class CChatTestEnv
{
  public:
    void SetUp()
    {
        m_env.SetUp();
        char16_t folder[MAX_PATH];
        InGetUserDataPath(folder, MAX_PATH);
        char posix[OS_POSIX_PATH_BYTES];
        ASSERT_TRUE(OsPathToPosix(posix, folder, sizeof(posix)));
        m_userData = posix;
        ASSERT_EQ(m_userData.rfind(m_dir.Posix(), 0), 0u) << m_userData;
        ASSERT_EQ(system(("mkdir -p '" + m_userData + "'").c_str()), 0);
        ChatFilterReset();
        s_chattestLines.clear();
        CommCliSetUiObserver([](uint32_t, const void* data) {
            const auto* rec = static_cast<const CommCliCodedTextRec*>(data);
            s_chattestLines.push_back({rec->commType, rec->codedText});
        });
    }
    void TearDown()
    {
        CommCliSetUiObserver(nullptr);
        ChatFilterReset();
        m_env.TearDown();
    }

    // Writes a UTF-16 file with a byte-order mark below the user-data folder
    // and gives it the modification time (seconds).
    void WriteUtf16(const std::string& name, const std::u16string& text, time_t mtime) const
    {
        std::string bytes = "\xFF\xFE";
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        const std::string path = m_userData + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f) << path;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::string UserData(const std::string& name = "") const
    {
        return name.empty() ? m_userData : m_userData + "/" + name;
    }
    EventContext* Context() const { return m_env.Context(); }

  private:
    CTestDir m_dir;
    CEnvOverride m_home{"HOME", m_dir.Posix().c_str()};
    CEnvOverride m_xdg{"XDG_CONFIG_HOME", nullptr};
    CUiPrefEnv m_env;
    std::string m_userData;
};

// A private folder for one test, removed with everything in it afterwards.
#pragma once

#include "base/os/win32/osansi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class CTestDir
{
  public:
    CTestDir()
    {
        // An empty TMPDIR counts as unset.
        const char* tmp = std::getenv("TMPDIR");
        m_posix = std::string(tmp && *tmp ? tmp : "/tmp") + "/tl-test-XXXXXX";
        // mkdtemp replaces the six X characters in place, so m_posix holds the real name
        // afterwards. A failure is recorded without stopping the constructor.
        if (!mkdtemp(m_posix.data()))
            ADD_FAILURE() << "mkdtemp failed";
        char16_t wide[MAX_PATH];
        OsPathFromPosix(wide, m_posix.c_str(), MAX_PATH);
        m_path = wide;
    }

    ~CTestDir()
    {
        // FTW_DEPTH visits a folder after its contents, since remove needs it empty, and FTW_PHYS
        // reports links instead of following them. A nonzero return from the callback ends the
        // walk.
        nftw(
            m_posix.c_str(),
            [](const char* path, const struct stat*, int, FTW*) {
                chmod(path, 0700);
                return remove(path);
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

    // The folder as a system path, optionally joined with a relative name.
    std::u16string Path(const std::u16string& name = u"") const
    {
        return name.empty() ? m_path : m_path + u"\\" + name;
    }
    std::string Posix(const std::string& name = "") const
    {
        return name.empty() ? m_posix : m_posix + "/" + name;
    }

    void WriteFile(const std::string& name, const std::string& text = "x") const
    {
        FILE* f = fopen(Posix(name).c_str(), "w");
        // A failed assertion leaves this helper but not the calling test, which runs on.
        ASSERT_TRUE(f) << name;
        fputs(text.c_str(), f);
        fclose(f);
    }

    // Creates one level, so parent folders must be made first.
    void MakeDir(const std::string& name) const { ASSERT_EQ(mkdir(Posix(name).c_str(), 0755), 0); }

  private:
    std::string m_posix;
    std::u16string m_path;
};

// Restores an environment variable when the test ends.
class CEnvOverride
{
  public:
    // A null value removes the variable. The old text is copied because setenv may invalidate the
    // pointer from getenv, and m_had tells an unset variable from an empty one.
    CEnvOverride(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CEnvOverride()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

  private:
    std::string m_name, m_old;
    bool m_had;
};

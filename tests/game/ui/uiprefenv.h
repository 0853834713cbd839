// The client context of the UI services' tests: a real event context on
// this thread and the real preference store over a scratch archive.
#pragma once

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

// Sets up an archive in a scratch directory as the default and an interactive event context, then
// loads the preferences over them. SetUp comes first, since both accessors return null until then,
// and TearDown undoes its work from the preferences back to the archive.
class CUiPrefEnv
{
  public:
    void SetUp()
    {
        ParamParseLine(u"");
        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        // A failed assertion leaves only this function, so the calling fixture must check
        // HasFatalFailure itself.
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        m_context =
            EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        PrefResetForTest();
        PrefLoad();
    }
    void TearDown()
    {
        PrefResetForTest();
        EventContextPostQuit();
        // Quit is only posted above; stepping goes on until the context reports false.
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
        // Cleared before the handle closes, so the default never names a closed archive.
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
    }
    EventContext* Context() const { return m_context; }
    HArchive Archive() const { return m_archive; }

  private:
    static void OnStart(const EventHdr*, const void*) {}

    CTestDir m_dir;
    HArchive m_archive = nullptr;
    EventContext* m_context = nullptr;
};

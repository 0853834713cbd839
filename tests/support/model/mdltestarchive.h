// What the model tests run in: a content archive in a temporary folder as
// the default archive, a property context, and the context clock at 100 s.
// Derived fixtures call SetUp first and TearDown last.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

class CMdlArchiveTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClock();
        TimeSetContextTime(TimeFromSeconds(100), 1000);
    }
    void TearDown() override
    {
        TimeUseRealClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
    }

    PropContext* m_context = nullptr;
    CTestDir m_dir;
    HArchive m_archive = nullptr;
};

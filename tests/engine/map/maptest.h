// Shared fixture of the map tests: a temporary default archive that map
// files written by the map tool's library are stored in, and a log capture.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapdata.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/mapfile/mapfilelib.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

class MapTest : public testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Stores bytes as a stream of a file of the default archive.
    void Put(uint32_t fileId, unsigned stream, const MapBytes& bytes);
    MapBytes Get(uint32_t fileId, unsigned stream);
    // The encoded name of a file id, the name a map is read under.
    static std::u16string Name(uint32_t fileId);
    // Log lines so far that contain the text.
    unsigned LogCount(const std::u16string& part);
    std::vector<std::u16string> LogLines();

    CTestDir m_dir;
    HArchive m_archive = nullptr;
};

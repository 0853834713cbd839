// Models for the agent view's tests, written by the model writer into the
// model tests' archive: a still character with the given sequences and
// action points, loaded under a file id.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/support/model/mdlplaceholder.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct AvTestPoint
{
    uint32_t key;
    float at[3];
};

class AvModelTest : public CMdlArchiveTest
{
  protected:
    void TearDown() override
    {
        ModelFlushUnused();
        CMdlArchiveTest::TearDown();
    }
    static std::u16string Name(uint32_t id)
    {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        return name;
    }
    void Store(uint32_t id, const MwFile& file) { MdlStoreModel(m_archive, id, file); }
    static MwFile Character(const std::vector<MwSequenceDesc>& sequences,
                            const std::vector<AvTestPoint>& points = {})
    {
        MwFile file = MwMakeCharacter(1, 1, 1);
        MwMakeStill(&file.m_skeleton);
        MwSetSequences(&file.m_skeleton, sequences);
        for (const AvTestPoint& point : points)
            MwAddActionPoint(&file.m_skeleton, point.key, point.at, 0);
        return file;
    }
    // Stores and loads a model; the caller closes it.
    HModel Load(uint32_t id, const MwFile& file) { return MdlStoreAndLoad(m_archive, id, file); }
};

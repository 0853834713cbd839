// Models for the agent view's tests, written by the model writer into the
// model tests' archive: a still character with the given sequences and
// action points, loaded under a file id.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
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
    void Store(uint32_t id, const MwFile& file)
    {
        unsigned error = 0;
        HFile out = FileOpenStream(m_archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out) << error;
        const MwBytes bytes = MwBuildFile(file);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }
    static MwFile Character(const std::vector<MwSequenceSpec>& sequences,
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
    HModel Load(uint32_t id, const MwFile& file, const float at[3] = nullptr)
    {
        Store(id, file);
        static const float origin[3] = {0, 0, 0};
        HModel model = ModelLoadDefault(Name(id).c_str(), at ? at : origin);
        EXPECT_TRUE(ModelIsLoaded(model));
        return model;
    }
};

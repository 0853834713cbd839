// Placeholders for the content files that the game names by file id (the
// flag markers' ghosts and the like): a small still model with one short
// sequence, written by the model writer into the test archive under each id.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/model/mdlbloat.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <initializer_list>

// The flag markers' ghost models.
const uint32_t MDL_PLACEHOLDER_FLAG_IDS[] = {254690, 254695, 254696, 254697};

inline void MdlStorePlaceholders(HArchive archive, std::initializer_list<uint32_t> ids)
{
    MwFile file = MwMakeCharacter(1, 1, 1);
    MwMakeStill(&file.m_skeleton);
    MwSetSequences(&file.m_skeleton, {{0, 1.0f, {}}});
    const MwBytes bytes = MwBuildFile(file);
    for (uint32_t id : ids) {
        unsigned error = 0;
        HFile out = FileOpenStream(archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out) << error;
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }
}

// Models written by the model writer into a test archive under a file id;
// and placeholders for the content files that the game names by file id
// (the flag markers' ghosts and the like): a small still model with one
// short sequence under each id.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/model.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <initializer_list>

// The flag markers' ghost models.
const uint32_t MDL_PLACEHOLDER_FLAG_IDS[] = {254690, 254695, 254696, 254697};

// Stores the file as the stored stream of a file id.
inline void MdlStoreModel(HArchive archive, uint32_t id, const MwFile& file)
{
    unsigned error = 0;
    HFile out = FileOpenStream(archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(out) << error;
    const MwBytes bytes = MwBuildFile(file);
    FileWrite(out, bytes.data(), uint32_t(bytes.size()));
    HandleClose(out);
}

// Stores the stored model under a file id and loads an instance of it at
// the origin; the caller closes it.
inline HModel MdlStoreAndLoad(HArchive archive, uint32_t id, const MwFile& file)
{
    MdlStoreModel(archive, id, file);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(id, name);
    const float origin[3] = {0, 0, 0};
    HModel model = ModelLoadDefault(name, origin);
    EXPECT_TRUE(ModelIsLoaded(model));
    return model;
}

inline void MdlStorePlaceholders(HArchive archive, std::initializer_list<uint32_t> ids)
{
    MwFile file = MwMakeCharacter(1, 1, 1);
    MwMakeStill(&file.m_skeleton);
    MwSetSequences(&file.m_skeleton, {{0, 1.0f, {}}});
    for (uint32_t id : ids)
        MdlStoreModel(archive, id, file);
}

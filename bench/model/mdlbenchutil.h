// Shared by the model benchmarks: a stored model file from the model tool's
// writer, rebuilt into its runtime form in the temporary folder.
#pragma once

#include "base/rtl/riff.h"
#include "engine/model/mdlbloat.h"
#include "tools/modeltool/modelwriter.h"

#include <filesystem>
#include <fstream>
#include <string>

// Writes `file` rebuilt as `fileName` in the temporary folder; its path.
inline std::u16string MdlBenchRuntimeFile(const MwFile& file, const char* fileName)
{
    const MwBytes stored = MwBuildFile(file);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / fileName;
    const std::u16string name = path.u16string();
    HRiff in = RiffOpen(0, unsigned(stored.size()), stored.data());
    HRiff out = RiffCreate(2);
    HRiff coll = RiffCreate(2);
    MdlBloatChunks(name.c_str(), in, out, coll);
    TArray<uint8_t> bytes;
    RiffSerialize(out, &bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.Ptr()), std::streamsize(bytes.Count()));
    HandleClose(in);
    HandleClose(out);
    HandleClose(coll);
    return name;
}

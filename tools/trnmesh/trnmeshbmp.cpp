/*
 * Encodes the pixels to BMP in memory before opening the file, so a size mismatch or failed
 * encoding leaves an existing file untouched.
 */
#include "tools/trnmesh/trnmeshbmp.h"

#include "engine/gr/img/imgbmp.h"

#include <cstdio>

bool TrnToolWriteBmp(const std::string& path, unsigned width, unsigned height,
                     const std::vector<uint32_t>& pixels)
{
    if (pixels.size() != size_t(width) * height)
        return false;
    const uint8_t* level = reinterpret_cast<const uint8_t*>(pixels.data());
    TArray<uint8_t> bytes;
    if (!ImgBmpWrite(&level, nullptr, GR_FORMAT_XRGB8888, {width, height}, 1, false, &bytes))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.Ptr(), 1, bytes.Count(), file) == bytes.Count();
    // fclose comes first so that a short write still releases the file; a failed final flush also
    // returns false.
    return std::fclose(file) == 0 && ok;
}

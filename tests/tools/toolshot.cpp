#include "tests/tools/toolshot.h"

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::string ToolshotGoldenPath(const std::string& name)
{
    return std::string(TL_SOURCE_DIR) + "/tests/tools/golden/" + name;
}

std::string ToolshotDecodeJpeg(const std::string& path, unsigned* width, unsigned* height)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return {};
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    std::string rgb;
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!tjDecompressHeader3(handle, data, (unsigned long)bytes.size(), &w, &h, &subsampling,
                             &colorspace)) {
        rgb.resize(size_t(w) * h * 3);
        if (tjDecompress2(handle, data, (unsigned long)bytes.size(),
                          reinterpret_cast<unsigned char*>(rgb.data()), w, 0, h, TJPF_RGB,
                          TJFLAG_ACCURATEDCT))
            rgb.clear();
    }
    tjDestroy(handle);
    *width = unsigned(w);
    *height = unsigned(h);
    return rgb;
}

bool ToolshotEncodeJpeg(const std::string& rgb, unsigned width, unsigned height,
                        const std::string& path)
{
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool ok =
        !tjCompress2(handle, reinterpret_cast<const unsigned char*>(rgb.data()), int(width), 0,
                     int(height), TJPF_RGB, &jpeg, &size, TJSAMP_444, 90, TJFLAG_ACCURATEDCT);
    if (ok)
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg), std::streamsize(size));
    tjFree(jpeg);
    tjDestroy(handle);
    return ok;
}

} // namespace

std::string ToolShotRgb(const std::string& picture, unsigned* width, unsigned* height)
{
    int w = 0, h = 0, format = TJPF_RGB;
    unsigned char* pixels = tjLoadImage(picture.c_str(), &w, 1, &h, &format, 0);
    if (!pixels)
        return {};
    std::string rgb(reinterpret_cast<const char*>(pixels), size_t(w) * h * 3);
    tjFree(pixels);
    *width = unsigned(w);
    *height = unsigned(h);
    return rgb;
}

ToolShotDiff ToolShotCompare(const std::string& picture, const std::string& golden)
{
    ToolShotDiff diff;
    unsigned w = 0, h = 0;
    const std::string shot = ToolShotRgb(picture, &w, &h);
    if (shot.empty()) {
        diff.why = "cannot read " + picture;
        return diff;
    }
    const char* update = std::getenv("TL_UPDATE_GOLDEN");
    if (update && *update == '1' && !ToolshotEncodeJpeg(shot, w, h, ToolshotGoldenPath(golden))) {
        diff.why = "cannot write " + golden;
        return diff;
    }
    unsigned gw = 0, gh = 0;
    const std::string gold = ToolshotDecodeJpeg(ToolshotGoldenPath(golden), &gw, &gh);
    if (gold.empty() || gw != w || gh != h) {
        diff.why = "golden image " + golden + " missing or of another size";
        return diff;
    }
    diff.loaded = true;
    diff.width = w;
    diff.height = h;
    double sum = 0;
    size_t far = 0;
    for (size_t p = 0; p < shot.size(); p += 3) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(uint8_t(shot[p + c])) - int(uint8_t(gold[p + c])));
            sum += d;
            worst = d > worst ? d : worst;
        }
        far += worst > 48 ? 1 : 0;
    }
    diff.meanError = sum / double(shot.size());
    diff.farShare = double(far) / double(size_t(w) * h);
    return diff;
}

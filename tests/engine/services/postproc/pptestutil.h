// Shared fixture of the post-processing tests: a device on the recording
// back end with a chosen capability profile and back-buffer size, and the
// controls and chain reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/grxform.h"
#include "engine/services/postproc/postproc.h"
#include "engine/services/postproc/ppcontrol.h"
#include "engine/services/postproc/ppint.h"
#include "engine/services/postproc/pppass.h"
#include "engine/gr/record/grddirecord.h"

// Capability profiles: a device with pixel shaders and render targets of any
// size, and one without pixel shaders.
const uint32_t PP_CAPS_DEFAULT = 0x40 | 0x8000 | 0x400000 | 0x800000;
// PP_CAPS_DEFAULT plus the bits 0x4000, 0x10000, 0x20000 and 0x80000.
const uint32_t PP_CAPS_PIXEL_SHADERS =
    0x40 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x80000 | 0x400000 | 0x800000;
// PP_CAPS_DEFAULT without 0x8000.
const uint32_t PP_CAPS_NO_PIXEL_SHADERS = 0x40 | 0x400000 | 0x800000;
const uint64_t PP_VIDEO_MEMORY = 256ull << 20;

// A test calls MakeDevice first and then builds models or runs the chain. The fixture keeps one
// device handle, so call MakeDevice once per test.
class CPostProcTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        DdiRecord::Install();
        DdiRecord::Reset();
        IGrTransformResetStacks();
        // Chain state outlives a single test, so it is cleared before as well as after.
        PostProcShutdown();
    }

    void TearDown() override
    {
        PostProcShutdown();
        // Models go before the device, and the device before the live count, which would otherwise
        // still include it.
        for (HGrModel model : m_models)
            HandleClose(model);
        m_models.clear();
        if (m_device)
            HandleClose(m_device);
        m_device = nullptr;
        EXPECT_EQ(DdiRecord::LiveDevices(), 0u);
        // The message is evaluated only on failure, when the list has a first entry to show.
        EXPECT_TRUE(DdiRecord::Errors().empty()) << DdiRecord::Errors().front();
        // MakeDevice changes the recording adapter for the whole process, so the default is put
        // back for the next test.
        DdiRecord::SetAdapter(PP_CAPS_DEFAULT, PP_VIDEO_MEMORY, u"Recording adapter");
        DdiRecord::Reset();
    }

    void MakeDevice(uint32_t caps, uint32_t width, uint32_t height,
                    uint64_t videoMemory = PP_VIDEO_MEMORY)
    {
        // The adapter must be described before the device is created on it.
        DdiRecord::SetAdapter(caps, videoMemory, u"Recording adapter");
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        // Leaves only this helper on failure; the calling test carries on without a device.
        ASSERT_TRUE(m_device);
        GrDeviceSetDefault(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        Resize(width, height);
    }

    void Resize(uint32_t width, uint32_t height)
    {
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    }

    uint32_t DeviceId() const { return IGrDeviceFromHandle(m_device)->m_id; }

    // A plain quad model, closed by the fixture; overlays are drawn in the
    // pass of sort group 16.
    HGrModel MakeModel(unsigned sortOrder = GR_SORT_DEFAULT)
    {
        HGrTexture texture = GrBuildColorTexture(0xFF808080);
        const unsigned op = sortOrder == 16 ? GR_TEXOP_BLEND_ALPHA : GR_TEXOP_LOAD;
        const uint32_t texFlags = 0;
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, sortOrder);
        // The handle is closed while the material still uses the texture, so the material has to
        // hold its own reference. The same goes for the material and the model below.
        HandleClose(texture);
        HGrModel model = GrBuildQuadModel(GrRect{0, 0, 1, 1}, 0, 1, material);
        HandleClose(material);
        // The capture below takes the current transforms, so they must be set first.
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{0, 0, 1, 1}, 1);
        GrModelsCaptureTransforms(1, &model);
        m_models.push_back(model);
        return model;
    }

    static GrDims TargetDims(unsigned index)
    {
        // Stays 0 by 0 when the chain has no target at this index.
        GrDims dims = {0, 0};
        if (HGrTexture target = PostProcGetTarget(index))
            GrTextureGetInfo(target, &dims, nullptr, nullptr);
        return dims;
    }

    // The passes of the last frame as (pass, source, second, dest).
    static std::vector<std::vector<unsigned>> FramePasses()
    {
        std::vector<std::vector<unsigned>> out;
        for (unsigned i = 0; i < IPostProcFramePassCount(); ++i) {
            const PostProcPassRecord& r = IPostProcFramePasses()[i];
            out.push_back({r.pass, r.source, r.second, r.dest});
        }
        return out;
    }

    HGrDevice m_device = nullptr;
    std::vector<HGrModel> m_models;
};

// Collects the log's lines while it lives.
class CPostProcLog
{
  public:
    CPostProcLog()
    {
        // The line list is shared by all instances, so a new log discards the lines of an earlier
        // one; keep one alive at a time.
        Lines().clear();
        LogRepeatClear();
        LogAddSink(Sink);
    }
    ~CPostProcLog() { LogRemoveSink(Sink); }
    CPostProcLog(const CPostProcLog&) = delete;
    CPostProcLog& operator=(const CPostProcLog&) = delete;

    // Counts lines, not occurrences: a line holding the text twice adds 1. The search is
    // case-sensitive.
    static unsigned Count(const std::string& text)
    {
        unsigned n = 0;
        for (const std::string& line : Lines())
            n += line.find(text) != std::string::npos;
        return n;
    }

  private:
    // Static because the sink is a plain function with no object to store into.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_lines;
        return s_lines;
    }
    static void Sink(int, const char16_t* text)
    {
        std::string line;
        // Characters outside ASCII become '?', so search for ASCII text only.
        for (const char16_t* c = text; *c; ++c)
            line += char(*c < 128 ? *c : '?');
        Lines().push_back(line);
    }
};

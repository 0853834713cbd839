// A map test that draws through the back end over the OpenGL layer: the
// window, a property context and a square windowed device of `size` pixels
// that is the default device; skipped where the layer cannot draw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/d3d9/gltestwindow.h"

class CMapGlTest : public testing::Test
{
  protected:
    explicit CMapGlTest(uint32_t size) : m_size(size) {}
    void SetUp() override
    {
        const std::string skip = m_window.Open();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        m_props = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_props);
        TimeSetContextTime(1, 0);
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, m_size);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, m_size);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        GrDeviceSetDefault(m_device);
    }
    void TearDown() override
    {
        if (m_device)
            HandleClose(m_device);
        if (m_props) {
            PropContextSet(nullptr);
            PropContextDestroy(m_props);
        }
        m_window.Close();
    }

    // A perspective camera at `eye` looking at `target`, seeing `far`
    // units, with fog off.
    void LookAt(const GrVec3& eye, const GrVec3& target, const GrVec3& up, float far)
    {
        const uint32_t noFog = 0;
        GrDeviceSetFog(nullptr, &noFog, 0, 0);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspectiveForDevice(GR_TRANSFORM_PROJECTION, 1.4f, far,
                                           GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    }

    // Draws the models over a frame cleared to `clear`; returns the centre
    // pixel.
    uint32_t DrawCentre(unsigned count, HGrModel* models, uint32_t clear)
    {
        GrModelsCaptureTransforms(count, models);
        GrDeviceClear(m_device, 3, &clear);
        GrDeviceRenderModels(m_device, count, models, 0);
        GrDeviceFlush(m_device);
        std::vector<uint32_t> pixels(size_t(m_size) * m_size);
        GrDeviceReadBack(m_device, GR_FORMAT_ARGB8888, GrDims{m_size, m_size}, pixels.data());
        GrDevicePresent(m_device);
        return pixels[(m_size / 2) * m_size + m_size / 2];
    }

    const uint32_t m_size;
    CGlTestWindow m_window;
    PropContext* m_props = nullptr;
    HGrDevice m_device = nullptr;
};

// A map test that draws through the back end over the OpenGL layer: the
// window, a property context and a square windowed device of `size` pixels
// that is the default device; skipped where the layer cannot draw.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/gr.h"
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

    const uint32_t m_size;
    CGlTestWindow m_window;
    PropContext* m_props = nullptr;
    HGrDevice m_device = nullptr;
};

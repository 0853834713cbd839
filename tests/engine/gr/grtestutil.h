// Shared fixture of the graphics layer tests: the recording back end stands in
// for the hardware one, and every device a test makes is closed after it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grxform.h"
#include "tests/support/grddi/ddirecord.h"

class CGrTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        DdiRecord::Install();
        DdiRecord::Reset();
        IGrTransformResetStacks();
    }

    void TearDown() override
    {
        for (HGrDevice device : m_devices)
            HandleClose(device);
        m_devices.clear();
        EXPECT_EQ(IGrDeviceGetCount(), 0u);
        EXPECT_EQ(DdiRecord::LiveDevices(), 0u);
        EXPECT_TRUE(DdiRecord::Errors().empty()) << DdiRecord::Errors().front();
    }

    // A device on the recording back end, closed by the fixture.
    HGrDevice MakeDevice(HGrDevice source = nullptr)
    {
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, source);
        if (device)
            m_devices.push_back(device);
        return device;
    }

    void CloseDevice(HGrDevice device)
    {
        std::erase(m_devices, device);
        HandleClose(device);
    }

    static uint32_t IdOf(HGrDevice device) { return IGrDeviceFromHandle(device)->m_id; }

    std::vector<HGrDevice> m_devices;
};

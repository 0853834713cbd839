// Shared fixture of the game camera's tests: a small world of agents behind
// the camera's service table (positions, facings, heights, teams, the
// controlled character's facing, preferences and the map id), with what the
// camera did to it recorded.
#pragma once

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/camera/gmcamint.h"
#include "game/ui/game/gmcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

struct GmCamTestAgent
{
    CVec3 position;
    CVec2 facing;
    float height;
    uint32_t team;
    uint32_t typeMask;
};

struct GmCamTestWorld
{
    std::map<uint32_t, GmCamTestAgent> agents;
    uint32_t controlled = 0;
    CVec2 charFacing = {1, 0};
    std::vector<CVec2> setFacings;
    std::map<uint32_t, uint8_t> opacity;
    bool cameraHidden = false;
    std::set<unsigned> prefs;
    uint32_t mapId = 1;
    bool acted = false;
    std::vector<std::u16string> texts;
};

GmCamTestWorld& GmCamTestGetWorld();
const GmCamServices* GmCamTestServices();

class GmCamTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        GmCamTestGetWorld() = GmCamTestWorld();
        // The shake draws from the context's random generator.
        m_props = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_props);
        TimeSetContextTime(1, 0);
        m_previous = GmCamSetServices(GmCamTestServices());
        GmSetCameraFov(75);
        GmSetCameraRotationSpeed(1);
        // Each test starts from the program's first camera.
        GmCamReset();
        GmCamStateInit();
        GmCamGetFirstPerson()->on = false;
        GmCamGetFirstPerson()->counter = 0;
    }
    void TearDown() override
    {
        GmCamReset();
        GmCamSetServices(m_previous);
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
    }
    GmCamTestWorld& World() { return GmCamTestGetWorld(); }
    GmCamRig& Rig() { return GmCamGetState()->rig; }
    void AddAgent(uint32_t id, CVec3 position, CVec2 facing = {1, 0}, float height = 100,
                  uint32_t team = 0, uint32_t typeMask = 0xff)
    {
        World().agents[id] = {position, facing, height, team, typeMask};
    }
    // The player's character at the origin, followed by the camera.
    void FollowPlayer(uint32_t id = 1)
    {
        AddAgent(id, {0, 0, 0});
        World().controlled = id;
        GmCamSetAgent(id);
    }
    // Runs the camera for the seconds in steps of dt; false when a step
    // produced no view.
    bool Run(float seconds, float dt = 1.0f / 60)
    {
        bool all = true;
        for (float t = 0; t < seconds - 1e-6f; t += dt)
            all = GmCamUpdate(dt, m_position, m_target, &m_fov) && all;
        return all;
    }
    float ViewDistance() const
    {
        const float dx = m_target[0] - m_position[0], dy = m_target[1] - m_position[1],
                    dz = m_target[2] - m_position[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // The angle of the camera above its target.
    float ViewPitch() const { return std::asin((m_target[2] - m_position[2]) / ViewDistance()); }
    float ViewYaw() const
    {
        return std::atan2(m_target[1] - m_position[1], m_target[0] - m_position[0]);
    }

    float m_position[3] = {};
    float m_target[3] = {};
    float m_fov = 0;
    const GmCamServices* m_previous = nullptr;
    PropContext* m_props = nullptr;
};

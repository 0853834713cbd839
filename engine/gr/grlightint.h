// Lights inside the layer: light and zone objects, the hardware slot table
// and the search for a model's lights.
#pragma once

#include <limits>

#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/services/partition.h"

const float UNATTENUATING_NEAR_DIST = std::numeric_limits<float>::infinity();

class CIGrLightZone;

class CIGrLight : public CRefObj
{
  public:
    ~CIGrLight() override;
    bool IsOmni() const { return m_type == GR_LIGHT_OMNI; }
    float GetFarDist() const { return m_far; }

    // What the zone's partition files: the record first, then its light.
    struct PartitionEntry
    {
        IPartition::Record record;
        CIGrLight* light;
    };

    CIGrLightZone* m_zone = nullptr; // one reference unless the zone owns the light
    bool m_ownedByZone = false;
    unsigned m_type = GR_LIGHT_DIRECTIONAL;
    float m_color[3] = {};
    float m_secondary[3] = {};
    GrVec3 m_position = {};
    float m_near = UNATTENUATING_NEAR_DIST;
    float m_far = UNATTENUATING_NEAR_DIST;
    uint32_t m_enabled = 1;
    uint32_t m_slot = 0;
    CIGrLight* m_prev = nullptr;
    CIGrLight* m_next = nullptr;
    bool m_listed = false;
    PartitionEntry m_partition = {{}, this};
    uint32_t m_queryStamp = 0;
};

class CIGrLightZone : public CRefObj
{
  public:
    ~CIGrLightZone() override;

    CIGrLight* m_head = nullptr;
    CIGrLight* m_tail = nullptr;
    uint32_t m_flags = 0;
    unsigned m_tiles = 0;
    IPartition* m_partition = nullptr;
    float m_rect[4] = {};
    TArray<CIGrLight*> m_owned{4}; // copies made by duplication
};

CIGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone);
CIGrLightZone* IGrLightZoneGetCurrent();
// A copy of the zone and its lights; one reference for the caller.
CIGrLightZone* IGrLightZoneDuplicate(CIGrLightZone* zone);
// The lights for one model: the extra zone, then the model's zone (or the
// current zone), then the global zone unless one of them is global or
// exclusive. False when the slots ran out.
bool IGrLightFindForModel(uint32_t deviceId, CIGrLightZone* zone, CIGrLightZone* extraZone,
                          const GrBounds& bounds, bool allowOmni, uint32_t* lightMask,
                          uint32_t* usedMask);
uint32_t IGrLightGetReservedSlots();
// Every slot forgets its light (after a flush, present or target change).
void IGrLightForgetSlots();
void IGrLightFrameStat();
// Closes the global zone and empties the slot table (tests).
void IGrLightReset();
// The light in a slot (tests and diagnostics).
CIGrLight* IGrLightGetSlot(unsigned slot);

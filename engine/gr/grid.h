// Back-end ids: every object a back end must know is an id object with a type
// and an id unique within the type. One id table per type turns ids back into
// objects; per device the layer remembers which ids the device has built, so
// that a release tells exactly those devices to drop the object.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grddi.h"

class CIGrIdObj : public CRefObj
{
  public:
    // Without an id; IGrIdAssign gives one later.
    CIGrIdObj() = default;
    // With a new id of `type`.
    explicit CIGrIdObj(unsigned type);
    ~CIGrIdObj() override;
    CIGrIdObj(const CIGrIdObj&) = delete;
    CIGrIdObj& operator=(const CIGrIdObj&) = delete;

    uint32_t GetId() const { return m_id; }
    unsigned GetType() const { return m_type; }

    uint32_t m_id = DDI_INVALID_ID;
    unsigned m_type = DDI_IDS;
};

void IGrIdAssign(CIGrIdObj* object, unsigned type);
void IGrIdRelease(CIGrIdObj* object);
// The object of a live id of `type`; an empty entry or a wrong type stops.
CIGrIdObj* IGrIdLookup(unsigned type, uint32_t id);
// True when the id names a live object of `type` (no stop).
bool IGrIdIsLive(unsigned type, uint32_t id);
// The id object behind a handle, which must be of `type`.
CIGrIdObj* IGrIdFromHandle(HandleRec* handle, uint32_t accessKey, unsigned type);

void DdiIdMarkResident(uint32_t deviceId, unsigned type, uint32_t id);
void IGrIdReleaseEverywhere(unsigned type, uint32_t id);
void IGrIdPreloadTextures(uint32_t deviceId, unsigned count, const uint32_t* textureIds,
                          uint32_t mask, int depth);
void IGrIdSendPreloads(uint32_t deviceId);
void IGrIdClearPreloads(uint32_t deviceId);
void IGrIdUpdateTexture(uint32_t textureId, const uint32_t rect[4]);
void IGrIdFreeDeviceRecord(uint32_t deviceId);
// Whether the device's residency record holds the id (for diagnostics).
bool IGrIdIsResident(uint32_t deviceId, unsigned type, uint32_t id);

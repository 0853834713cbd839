/*
 * Gives objects their ids and records, for each device, which ids it has built. A device marks an
 * id through DdiIdMarkResident; when the object is released or a texture changes, a command is
 * queued just for devices whose bit is set. The same device record gathers the textures to
 * preload, which IGrIdSendPreloads sends as one bit set and IGrIdClearPreloads empties afterwards.
 * The id tables, the device records and the per-type marks are shared by all functions here.
 */
#include "engine/gr/grid.h"

#include "base/rtl/array.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"

namespace {

const unsigned RESIDENCY_GROW_STEP = 64;

// What one device has built, and the textures its next flush preloads.
struct ResidencyRec
{
    TArray<uint32_t> bits[DDI_IDS];
    TArray<uint32_t> preload;
    unsigned preloadCount = 0;

    ResidencyRec()
    {
        for (TArray<uint32_t>& set : bits)
            set.SetGrowStep(RESIDENCY_GROW_STEP);
        preload.SetGrowStep(RESIDENCY_GROW_STEP);
    }
};

// The tables are built on first use, so id objects constructed during static initialization
// already find them. The type is not checked here; callers must do it.
TIdManagerLocked<CIGrIdObj>& IdTable(unsigned type)
{
    static TIdManagerLocked<CIGrIdObj> s_tables[DDI_IDS];
    return s_tables[type];
}

// Indexed by device id; entries stay once made.
TArray<ResidencyRec*> s_records;
// Set at the first mark of a type and not reset, so releases of a type no device has built skip
// the walk over the devices.
bool s_typeMarked[DDI_IDS];

// Creates the record when missing, for callers about to write; those that only ask use
// RecordIfAny.
ResidencyRec* RecordFor(uint32_t deviceId)
{
    while (s_records.Count() <= deviceId)
        s_records.Push(nullptr);
    if (!s_records[deviceId])
        s_records[deviceId] = MEM_NEW(ResidencyRec);
    return s_records[deviceId];
}

ResidencyRec* RecordIfAny(uint32_t deviceId)
{
    return deviceId < s_records.Count() ? s_records[deviceId] : nullptr;
}

// Grows a bit set (new words 0) to hold bit `bit`.
void CoverBit(TArray<uint32_t>* set, uint32_t bit)
{
    // Bit 70 lies in word 2, so the set needs 70 / 32 + 1 = 3 words.
    unsigned words = bit / 32 + 1;
    unsigned old = set->Count();
    if (words <= old)
        return;
    set->SetCount(words);
    for (unsigned i = old; i < words; ++i)
        (*set)[i] = 0;
}

bool TestBit(const TArray<uint32_t>& set, uint32_t bit)
{
    // A bit beyond the end counts as clear, so testing never grows the set.
    return bit / 32 < set.Count() && (set[bit / 32] >> (bit % 32) & 1);
}

} // namespace

CIGrIdObj::CIGrIdObj(unsigned type)
{
    IGrIdAssign(this, type);
}

CIGrIdObj::~CIGrIdObj()
{
    ASSERT_MSG((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS),
               "(m_id != DDI_INVALID_ID) == (m_type < DDI_IDS)");
    if (m_id != DDI_INVALID_ID)
        IGrIdRelease(this);
    ASSERT_MSG(!GetRefCount(), "!m_refCount");
}

void IGrIdAssign(CIGrIdObj* object, unsigned type)
{
    ASSERT_MSG(type < DDI_IDS, "type < DDI_IDS");
    ASSERT_MSG(object->m_id == DDI_INVALID_ID, "m_id == DDI_INVALID_ID");
    ASSERT_MSG(object->m_type == DDI_IDS, "m_type == DDI_IDS");
    object->m_id = IdTable(type).Add(object);
    object->m_type = type;
}

void IGrIdRelease(CIGrIdObj* object)
{
    ASSERT_MSG(object->m_id != DDI_INVALID_ID, "m_id != DDI_INVALID_ID");
    ASSERT_MSG(object->m_type < DDI_IDS, "m_type < DDI_IDS");
    // Devices are told while the table still holds the id. Releasing the id first could let a new
    // object take it before the old one's free commands are queued.
    IGrIdReleaseEverywhere(object->m_type, object->m_id);
    IdTable(object->m_type).Release(object->m_id);
    object->m_id = DDI_INVALID_ID;
    object->m_type = DDI_IDS;
}

bool IGrIdIsLive(unsigned type, uint32_t id)
{
    // The type is tested first because IdTable would index past its array.
    return type < DDI_IDS && IdTable(type).Validate(id);
}

CIGrIdObj* IGrIdLookup(unsigned type, uint32_t id)
{
    ASSERT_MSG(type < DDI_IDS, "type < DDI_IDS");
    if (!IdTable(type).Validate(id)) {
        LogMsg(2, "Dereferenced id object of type %u is null.\n", type);
        FATAL("ptr");
    }
    CIGrIdObj* ptr = IdTable(type).Get(id);
    ASSERT_MSG(ptr->m_type == type, "ptr->m_type == type");
    return ptr;
}

CIGrIdObj* IGrIdFromHandle(HandleRec* handle, uint32_t accessKey, unsigned type)
{
    // The cast gives null for a handle whose object is not an id object at all; the type test
    // below then tells the id objects apart.
    CIGrIdObj* ptr = dynamic_cast<CIGrIdObj*>(HandleLookup(handle, accessKey));
    ASSERT_MSG(ptr, "ptr");
    if (ptr->m_type != type) {
        LogMsg(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->m_type);
        FATAL("ptr->m_type == type");
    }
    return ptr;
}

void DdiIdMarkResident(uint32_t deviceId, unsigned type, uint32_t id)
{
    ASSERT_MSG(type < DDI_IDS, "type < DDI_IDS");
    ResidencyRec* rec = RecordFor(deviceId);
    // The word must exist before the bit is set below.
    CoverBit(&rec->bits[type], id);
    s_typeMarked[type] = true;
    rec->bits[type][id / 32] |= 1u << (id % 32);
}

bool IGrIdIsResident(uint32_t deviceId, unsigned type, uint32_t id)
{
    ResidencyRec* rec = RecordIfAny(deviceId);
    return rec && type < DDI_IDS && TestBit(rec->bits[type], id);
}

void IGrIdReleaseEverywhere(unsigned type, uint32_t id)
{
    ASSERT_MSG(type < DDI_IDS, "type < DDI_IDS");
    if (!s_typeMarked[type])
        return;
    // With three slots this visits 2 and then 1; slot 0 is left out.
    for (unsigned device = s_records.Count(); device-- > 1;) {
        ResidencyRec* rec = s_records[device];
        if (!rec || !TestBit(rec->bits[type], id))
            continue;
        // Clearing the bit means a second release sends nothing unless the device builds the id
        // again.
        rec->bits[type][id / 32] &= ~(1u << (id % 32));
        auto* cmd = static_cast<DdiCmdFreeId*>(
            IGrDeviceAllocCommandById(device, GR_QUEUE_RELEASE, sizeof(DdiCmdFreeId)));
        cmd->hdr.type = DDI_CMD_FREE_ID;
        cmd->idType = type;
        cmd->id = id;
    }
}

void IGrIdPreloadTextures(uint32_t deviceId, unsigned count, const uint32_t* textureIds,
                          uint32_t mask, int depth)
{
    ASSERT_MSG(depth >= 0, "depth >= 0");
    ResidencyRec* rec = RecordFor(deviceId);
    for (unsigned i = 0; i < count; ++i) {
        uint32_t id = textureIds[i];
        if (id == DDI_INVALID_ID)
            continue;
        // The mask selects entries only in lists shorter than 32: with 4 textures and mask 5,
        // entries 0 and 2 are taken. Longer lists are taken whole.
        if (count < 32 && !(mask >> i & 1))
            continue;
        CoverBit(&rec->preload, id);
        uint32_t bit = 1u << (id % 32);
        // A texture asked for twice is counted once.
        if (!(rec->preload[id / 32] & bit)) {
            rec->preload[id / 32] |= bit;
            ++rec->preloadCount;
        }
    }
}

// Sending does not empty the set; without IGrIdClearPreloads the next call sends the same textures
// again.
void IGrIdSendPreloads(uint32_t deviceId)
{
    ResidencyRec* rec = RecordIfAny(deviceId);
    if (!rec || !rec->preloadCount)
        return;
    unsigned words = rec->preload.Count();
    auto* cmd = static_cast<DdiCmdPreloadTextures*>(IGrDeviceAllocCommandById(
        deviceId, GR_QUEUE_RESOURCE, sizeof(DdiCmdPreloadTextures) + 4 * words));
    cmd->hdr.type = DDI_CMD_PRELOAD_TEXTURES;
    cmd->wordCount = words;
    // The words follow directly after the command structure, which is why the allocation adds 4
    // bytes for each.
    MemCopy(cmd + 1, rec->preload.Ptr(), size_t(words) * 4);
}

void IGrIdClearPreloads(uint32_t deviceId)
{
    ResidencyRec* rec = RecordIfAny(deviceId);
    if (!rec)
        return;
    // The words are zeroed but kept, so the next round need not grow the set again.
    for (unsigned i = 0; i < rec->preload.Count(); ++i)
        rec->preload[i] = 0;
    rec->preloadCount = 0;
}

void IGrIdUpdateTexture(uint32_t textureId, const uint32_t rect[4])
{
    if (!s_typeMarked[DDI_ID_TEXTURE])
        return;
    for (unsigned device = s_records.Count(); device-- > 1;) {
        ResidencyRec* rec = s_records[device];
        if (!rec || !TestBit(rec->bits[DDI_ID_TEXTURE], textureId))
            continue;
        auto* cmd = static_cast<DdiCmdUpdateTexture*>(
            IGrDeviceAllocCommandById(device, GR_QUEUE_RESOURCE, sizeof(DdiCmdUpdateTexture)));
        cmd->hdr.type = DDI_CMD_UPDATE_TEXTURE;
        cmd->textureId = textureId;
        cmd->x0 = rect[0];
        cmd->y0 = rect[1];
        cmd->x1 = rect[2];
        cmd->y1 = rect[3];
    }
}

// Drops the residency bits without queuing any free commands.
void IGrIdFreeDeviceRecord(uint32_t deviceId)
{
    // An empty record and none are the same; the slot stays.
    if (ResidencyRec* rec = RecordIfAny(deviceId)) {
        MEM_DELETE(rec);
        s_records[deviceId] = nullptr;
    }
}

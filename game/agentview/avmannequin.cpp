// Mannequins: figures in a composite appearance that the character client
// places and dresses by slot; and the flag markers of the heroes.
#include "game/agentview/avmannequin.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avtrigger.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// What a slot keeps between messages. The composite and model are set together by AvMannequinDress
// and dropped together by AvMannequinRelease, while the place and the used mark outlive both. The
// default direction is already a unit vector, so a slot dressed before it was placed still has a
// facing.
struct AvMannequin
{
    float dir[2] = {1.0f, 0.0f};
    float pos[3] = {0, 0, 0};
    void* composite = nullptr;
    HModel model = nullptr;
    bool used = false;
};

// The dressing message: composite data, dyes, composite ids and flags of
// the five pieces.
const unsigned MANNEQUIN_PIECES = 5;
const unsigned MANNEQUIN_DATA_WORDS = 2;
// Two data words plus three runs of five: 2 + 3 * 5 = 17 words at least.
const unsigned MANNEQUIN_DRESS_WORDS = MANNEQUIN_DATA_WORDS + 3 * MANNEQUIN_PIECES;
const uint32_t MANNEQUIN_SEQUENCE = 0x8985FC38;
const float MANNEQUIN_SCALE = 2.5f;
const uint32_t MANNEQUIN_DOWNLOAD_FLAGS = 16;
const unsigned MANNEQUIN_FILES_MAX = 64;

// Indexed by flag number; flags 4 to 7 share the file of flag 1.
const uint32_t AV_FLAG_FILE_IDS[AV_FLAGS] = {254690, 254695, 254696, 254697,
                                             254695, 254695, 254695, 254695};

struct AvMannequinContext
{
    std::vector<AvMannequin> records;
    const AvCompositeOps* ops = nullptr;
    std::vector<AvGhost*> flags;
};

AvMannequinContext s_mq;

// Reinterprets the bits of a message word, so 0x3F800000 becomes 1.0. A cast of the value would
// convert the number instead, and a pointer cast would break the aliasing rules.
float AvMannequinFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// The slot's record, created when missing; null (logged) for a slot the
// server may not use.
AvMannequin* AvMannequinSlot(uint32_t slot, const char* operation)
{
    if (slot >= AV_MANNEQUINS) {
        LOG_AT(2, "Agent view: mannequin %s of slot %u refused (slots below %u)", operation, slot,
               AV_MANNEQUINS);
        return nullptr;
    }
    // Growing may move the records, so a returned pointer holds only until the next call for a
    // higher slot. Slot 5 on an empty array makes six records, of which only slot 5 is marked
    // used.
    if (slot >= s_mq.records.size())
        s_mq.records.resize(slot + 1);
    AvMannequin* record = &s_mq.records[slot];
    record->used = true;
    return record;
}

// Leaves the slot bare but keeps its place, direction and used mark. Both fields are nulled, so a
// repeated call closes nothing twice.
void AvMannequinRelease(AvMannequin* record)
{
    HandleCloseSafe(record->model);
    record->model = nullptr;
    if (record->composite) {
        // A held composite can only be closed through the service, so the operations must stay
        // installed while any slot is dressed.
        ASSERT(s_mq.ops && s_mq.ops->close);
        s_mq.ops->close(record->composite);
        record->composite = nullptr;
    }
}

// Empties the entry of a ghost that ended by itself, so AvFlagClear does not destroy it again. A
// ghost that is in no entry is a fatal error.
void AvFlagGhostEnded(AvGhost* ghost)
{
    for (AvGhost*& entry : s_mq.flags) {
        if (entry == ghost) {
            entry = nullptr;
            return;
        }
    }
    FATAL("index != count");
}

} // namespace

// Only the pointer is kept: the table must outlive its use here, up to the last release of a
// composite.
void AvMannequinSetCompositeOps(const AvCompositeOps* ops)
{
    s_mq.ops = ops;
}

// Stores the place for AvMannequinDress, which reads it when it creates and poses the model; a
// place therefore has to come before the dressing it is meant for.
void AvMannequinPlace(uint32_t index, const uint32_t words[3], const uint32_t point[2])
{
    float pos[3], dir[2];
    for (unsigned i = 0; i < 3; ++i)
        pos[i] = AvMannequinFloat(words[i]);
    for (unsigned i = 0; i < 2; ++i)
        dir[i] = AvMannequinFloat(point[i]);
    // Checked before the slot is looked up, so a bad message neither creates a record nor changes
    // half of one. A NaN would otherwise reach the distance test and the model's position.
    if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2]) ||
        !std::isfinite(dir[0]) || !std::isfinite(dir[1])) {
        LOG_AT(2, "Agent view: mannequin place of slot %u with a point that is not finite", index);
        return;
    }
    AvMannequin* record = AvMannequinSlot(index, "place");
    if (!record)
        return;
    std::memcpy(record->pos, pos, sizeof(pos));
    std::memcpy(record->dir, dir, sizeof(dir));
}

void AvMannequinDress(uint32_t index, const uint32_t* words, unsigned count)
{
    if (count < MANNEQUIN_DRESS_WORDS) {
        LOG_AT(2, "Agent view: mannequin dress of slot %u with %u words", index, count);
        return;
    }
    AvMannequin* record = AvMannequinSlot(index, "dress");
    if (!record)
        return;
    // The old figure goes before the new one is tried, so a dressing that fails from here on
    // leaves the slot bare.
    AvMannequinRelease(record);
    if (!s_mq.ops || !s_mq.ops->playerCreate) {
        LOG_AT(2, "Agent view: no composites to dress mannequin %u", index);
        return;
    }
    // The words lie as data 0-1, dyes 2-6, composite ids 7-11 and flags 12-16. Words past these 17
    // are ignored.
    const uint32_t* data = words;
    const uint32_t* dyes = words + MANNEQUIN_DATA_WORDS;
    const uint32_t* ids = dyes + MANNEQUIN_PIECES;
    const uint32_t* flags = ids + MANNEQUIN_PIECES;
    HModel model = nullptr;
    void* composite = s_mq.ops->playerCreate(data, record->pos, &model);
    if (!composite || !model) {
        LOG_AT(2, "Agent view: mannequin %u: composite not made", index);
        if (composite)
            s_mq.ops->close(composite);
        return;
    }
    record->composite = composite;
    record->model = model;
    uint32_t pieces[MANNEQUIN_PIECES];
    for (unsigned i = 0; i < MANNEQUIN_PIECES; ++i) {
        // Only the low 16 bits are the id: 0x00051234 gives 0x1234. The masked ids are kept
        // because the file request below needs the same ones.
        pieces[i] = ids[i] & 0xFFFF;
        s_mq.ops->setItem(composite, pieces[i], dyes[i], flags[i] & 0xFF);
    }
    // Fetching content is optional; a service without these two operations still dresses the
    // figure.
    if (s_mq.ops->enumFiles && s_mq.ops->requestFiles) {
        uint32_t files[MANNEQUIN_FILES_MAX];
        const unsigned n =
            s_mq.ops->enumFiles(MANNEQUIN_PIECES, pieces, files, MANNEQUIN_FILES_MAX);
        if (n)
            s_mq.ops->requestFiles(std::min(n, MANNEQUIN_FILES_MAX), files,
                                   MANNEQUIN_DOWNLOAD_FLAGS);
    }
    // The model takes a unit direction; the server's may not be one.
    float forward[3] = {record->dir[0], record->dir[1], 0.0f};
    // A direction of (3, 4) has length 5 and becomes (0.6, 0.8). A zero direction cannot be
    // divided and faces along x instead.
    const float length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1]);
    if (length > 0.0f) {
        forward[0] /= length;
        forward[1] /= length;
    } else {
        forward[0] = 1.0f;
    }
    ModelSetPosition(model, record->pos, forward);
    ModelPlaySequence(model, MANNEQUIN_SEQUENCE, 0);
    ModelSetScale(model, MANNEQUIN_SCALE);
}

void AvMannequinClear(uint32_t index)
{
    if (index >= AV_MANNEQUINS) {
        LOG_AT(2, "Agent view: mannequin clear of slot %u refused (slots below %u)", index,
               AV_MANNEQUINS);
        return;
    }
    // A slot that never got a record has nothing to release. A cleared one stays used, so
    // AvMannequinGet still reports it, as not dressed.
    if (index < s_mq.records.size())
        AvMannequinRelease(&s_mq.records[index]);
}

void AvMannequinRender(const float eye[3], float seconds, TArray<HGrModel>* models)
{
    // Squared distances are compared, 25,000,000 against the sum, which saves a square root per
    // mannequin.
    const float limit = AV_MANNEQUIN_DRAW_DISTANCE * AV_MANNEQUIN_DRAW_DISTANCE;
    for (AvMannequin& record : s_mq.records) {
        if (!record.model)
            continue;
        const float dx = record.pos[0] - eye[0];
        const float dy = record.pos[1] - eye[1];
        const float dz = record.pos[2] - eye[2];
        if (dx * dx + dy * dy + dz * dz < limit)
            ModelRender(record.model, seconds, models, 0);
    }
}

void AvMannequinShutdown()
{
    // The records have no destructor that closes handles, so each is released before the array is
    // emptied.
    for (AvMannequin& record : s_mq.records)
        AvMannequinRelease(&record);
    s_mq.records.clear();
    s_mq.records.shrink_to_fit();
}

bool AvMannequinGet(unsigned slot, AvMannequinState* out)
{
    if (slot >= s_mq.records.size() || !s_mq.records[slot].used)
        return false;
    const AvMannequin& record = s_mq.records[slot];
    std::memcpy(out->dir, record.dir, sizeof(out->dir));
    std::memcpy(out->pos, record.pos, sizeof(out->pos));
    out->dressed = record.model != nullptr;
    // The handle is lent: the record still owns it and closes it at the next dress or clear.
    out->model = record.model;
    return true;
}

void AvFlagSet(uint32_t flag, float x, float y, uint32_t plane)
{
    ASSERT_MSG(flag < AV_FLAGS, "flag < AV_FLAGS");
    // The old marker goes first, even when suspension then keeps the new one from being made.
    AvFlagClear(flag);
    const AvViewAccess* access = AvViewAccessGet();
    if (access && access->isSuspended && access->isSuspended())
        return;
    if (s_mq.flags.size() <= flag)
        s_mq.flags.resize(flag + 1, nullptr);
    float point[3] = {x, y, 0.0f};
    // A failed ground lookup may have written the height, so it is set back to 0.
    if (access && access->groundZ && !access->groundZ(x, y, plane, &point[2]))
        point[2] = 0.0f;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(AV_FLAG_FILE_IDS[flag], name);
    AvGhost* ghost = AvGhostCreateFromFile(name, 0, std::numeric_limits<float>::infinity(), point,
                                           GHOST_FLAG_NO_PRELOAD);
    ASSERT_MSG(ghost, "s_flagGhostArray[flag]");
    s_mq.flags[flag] = ghost;
    // Set after the entry is stored, because AvFlagGhostEnded searches the entries and fails
    // fatally when the ghost is not among them.
    AvGhostSetEndCallback(ghost, AvFlagGhostEnded);
}

void AvFlagClear(uint32_t flag)
{
    ASSERT_MSG(flag < AV_FLAGS, "flag < AV_FLAGS");
    if (flag >= s_mq.flags.size() || !s_mq.flags[flag])
        return;
    AvGhostDestroy(s_mq.flags[flag]);
    s_mq.flags[flag] = nullptr;
}

AvGhost* AvFlagGetGhost(uint32_t flag)
{
    return flag < s_mq.flags.size() ? s_mq.flags[flag] : nullptr;
}

void AvFlagShutdown()
{
    s_mq.flags.clear();
    s_mq.flags.shrink_to_fit();
}

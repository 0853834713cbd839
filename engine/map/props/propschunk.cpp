// The props chunk: import of the Bloated stage and the conversion of the
// Stripped stage into it.
#include "engine/map/props/props.h"

#include "base/rtl/hash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/services/mstag.h"

#include <cmath>
#include <cstring>

namespace {

// Expands stripped prop data into the bloated stage and loads that stage into a CProps. PropsBloat
// decodes each prop's angles, scale and outline, has PropsBuildCollision compute the derived
// sections and writes it all to a buffer. PropsImport reads such a payload through one shared
// cursor in a fixed order: records, derived data, ids, textures, end. Ids and textures refer to
// props by index, so the records have to come first. A section that fails refuses the whole chunk.
// The getters at the end hand out the loaded data.
const double PROPS_ANGLE_UNIT = 6.2831854820251465 / 256.0;

// A cursor over a payload.
struct PropsCursor
{
    // First unread byte. It must not pass end, because Has turns the difference into an unsigned
    // size.
    const uint8_t* p;
    const uint8_t* end;

    bool Has(size_t bytes) const { return size_t(end - p) >= bytes; }
};

// Moves the cursor only on success. PropsBloat writes the header as four bytes plus one, so that
// code and PROPS_HEADER_BYTES have to change together.
bool PropsReadHeader(PropsCursor* c)
{
    if (!c->Has(PROPS_HEADER_BYTES))
        return false;
    if (MsGetU32(c->p) != PROPS_SIGNATURE)
        return false;
    const uint8_t version = c->p[4];
    if (version != PROPS_VERSION && version != PROPS_VERSION_ALT)
        return false;
    c->p += PROPS_HEADER_BYTES;
    return true;
}

// The section length is dropped here, so each reader checks its counts against the end of the
// payload, not the end of its section.
bool PropsReadTag(unsigned stage, PropsCursor* c, unsigned tag)
{
    uint32_t bytes = 0;
    return MsChunkReadTag(stage, &c->p, c->end, tag, &bytes);
}

// Returns the index of an equal name or appends a new one. Different names may share a hash, so
// the string compare decides.
unsigned PropsFindModelName(CProps* props, const std::u16string& name)
{
    const uint32_t hash = StrHashI(name.c_str());
    auto range = props->m_modelIndex.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (!StrCmpI(props->m_modelNames[it->second].c_str(), name.c_str()))
            return it->second;
    }
    props->m_modelNames.push_back(name);
    // Names and model data grow together so that one index serves both.
    props->m_modelData.emplace_back();
    const unsigned index = unsigned(props->m_modelNames.size() - 1);
    props->m_modelIndex.emplace(hash, index);
    return index;
}

// The fixed part of a record holds the name index at 0, position at 2, up at 14, forward at 26,
// scale at 38, radius at 42, flags at 46 and the outline count at 47; 8 bytes per outline point
// follow. PropsBloat writes this layout and the collision builder reads it by the same offsets, so
// all three must change together.
bool PropsReadRecords(CProps* props, PropsCursor* c, const std::vector<std::u16string>& names)
{
    if (!PropsReadTag(MAP_STAGE_BLOAT, c, PROPS_TAG_RECORDS) || !c->Has(2))
        return false;
    const unsigned count = MsGetU16(c->p);
    c->p += 2;
    props->propArray.reserve(props->propArray.size() + count);
    for (unsigned i = 0; i < count; ++i) {
        if (!c->Has(PROPS_BLOAT_RECORD_BYTES))
            return false;
        const uint8_t* r = c->p;
        const unsigned nameIndex = MsGetU16(r);
        if (nameIndex >= names.size()) {
            LOG_AT(2, "Props: prop %u names model %u of %u", i, nameIndex, unsigned(names.size()));
            return false;
        }
        auto prop = std::make_unique<IProps::Prop>();
        prop->index = i;
        // The record counts in the map's name list, the prop in m_modelNames, where repeated names
        // share one entry.
        prop->modelName = PropsFindModelName(props, names[nameIndex]);
        for (unsigned k = 0; k < 3; ++k) {
            prop->position[k] = MsGetF32(r + 2 + 4 * k);
            prop->up[k] = MsGetF32(r + 14 + 4 * k);
            prop->forward[k] = MsGetF32(r + 26 + 4 * k);
        }
        prop->scale = MsGetF32(r + 38);
        prop->radius = MsGetF32(r + 42);
        prop->flags = r[46];
        prop->outlineCount = r[47];
        c->p += PROPS_BLOAT_RECORD_BYTES;
        if (prop->outlineCount) {
            if (!c->Has(size_t(prop->outlineCount) * 8))
                return false;
            // Counted in points of two floats, and taken before the pushes: with 10 floats stored,
            // this outline starts at point 5.
            prop->firstOutline = props->m_vertexArray.Count() / 2;
            for (unsigned k = 0; k < prop->outlineCount * 2; ++k)
                props->m_vertexArray.Push(MsGetF32(c->p + 4 * k));
            c->p += size_t(prop->outlineCount) * 8;
        }
        props->propArray.push_back(std::move(prop));
    }
    return true;
}

// The section is checked and stepped over even when keep is false, because the cursor must land on
// the next tag. Elements are copied as raw bytes, so T must have the layout and size used in the
// payload.
template <typename T>
bool PropsReadDerived(PropsCursor* c, unsigned tag, bool keep, TArray<T>* out)
{
    if (!PropsReadTag(MAP_STAGE_BLOAT, c, tag) || !c->Has(4))
        return false;
    const uint32_t count = MsGetU32(c->p);
    c->p += 4;
    // Dividing the bytes left avoids a product that could overflow: with 10 bytes left and 4-byte
    // elements, a count of 3 is refused because 10 / 4 is 2.
    if (count > size_t(c->end - c->p) / sizeof(T))
        return false;
    if (keep) {
        out->Clear();
        out->SetCount(count);
        if (count)
            std::memcpy(out->Ptr(), c->p, size_t(count) * sizeof(T));
    }
    c->p += size_t(count) * sizeof(T);
    return true;
}

// Portal points are (x, y) pairs of floats.
struct PropsPortalPoint
{
    // These 8 bytes match what PropsBloat writes per point; another field would break the raw
    // copy.
    float x, y;
};

// Each entry is a 16-bit id and a 16-bit prop index. If several ids name one prop, all are kept in
// ids, but the prop points at the last.
bool PropsReadIds(unsigned stage, CProps* props, PropsCursor* c)
{
    if (!PropsReadTag(stage, c, PROPS_TAG_IDS) || !c->Has(2))
        return false;
    const unsigned count = MsGetU16(c->p);
    c->p += 2;
    if (!c->Has(size_t(count) * 4))
        return false;
    for (unsigned i = 0; i < count; ++i, c->p += 4) {
        const uint32_t id = MsGetU16(c->p);
        const unsigned index = MsGetU16(c->p + 2);
        // An id naming no prop is bad data: the chunk is refused.
        if (index >= props->propArray.size() || !props->propArray[index]) {
            LOG_AT(2, "Props: id %u names prop %u of %u", id, index,
                   unsigned(props->propArray.size()));
            return false;
        }
        auto record = std::make_unique<IProps::PropId>(IProps::PropId{id, index});
        IProps::Prop* prop = props->propArray[index].get();
        prop->id = record.get();
        if (!(prop->flags & PROP_FLAG_ID_KEEPS_LOD))
            prop->flags |= PROP_FLAG_HAS_ID;
        // The table and the prop hold plain pointers while ids owns the record. Moving the
        // unique_ptr does not move the record, so both stay valid as long as ids keeps it.
        props->idTable.emplace(HashKey32(id), record.get());
        props->ids.push_back(std::move(record));
    }
    return true;
}

bool PropsReadTextures(unsigned stage, CProps* props, PropsCursor* c,
                       const std::vector<std::u16string>& names)
{
    // The section is optional. Without its tag the cursor goes back here, so that the caller can
    // read the end tag from the same place.
    const uint8_t* at = c->p;
    if (!PropsReadTag(stage, c, PROPS_TAG_TEXTURES)) {
        c->p = at;
        return true;
    }
    if (!c->Has(3) || c->p[0] != 0)
        return false;
    const unsigned count = MsGetU16(c->p + 1);
    c->p += 3;
    for (unsigned i = 0; i < count; ++i, c->p += 4) {
        if (!c->Has(4))
            return false;
        const unsigned index = MsGetU16(c->p);
        const unsigned nameIndex = MsGetU16(c->p + 2);
        if (index >= props->propArray.size() || !props->propArray[index]) {
            LOG_AT(2, "Props: texture names prop %u of %u", index,
                   unsigned(props->propArray.size()));
            return false;
        }
        // A name index beyond the list gives the prop an empty texture name, while a bad prop
        // index refuses the chunk.
        props->propArray[index]->texture =
            nameIndex < names.size() ? names[nameIndex] : std::u16string();
    }
    return true;
}

} // namespace

// Each byte counts 1/256 of a turn, so 64 is a quarter turn. All zeros give forward (0, 1, 0) and
// up (0, 0, -1). Setting angleZ to 64 turns forward to about (1, 0, 0) and leaves up alone, since
// up depends on angleX and angleY only. The axes are perpendicular and of unit length, apart from
// rounding.
void PropAnglesToAxes(uint8_t angleX, uint8_t angleY, uint8_t angleZ, float up[3], float forward[3])
{
    const float ax = float(angleX * PROPS_ANGLE_UNIT);
    const float ay = float(angleY * PROPS_ANGLE_UNIT);
    const float az = float(angleZ * PROPS_ANGLE_UNIT);
    const float sx = std::sin(ax), cx = std::cos(ax);
    const float sy = std::sin(ay), cy = std::cos(ay);
    const float sz = std::sin(az), cz = std::cos(az);
    forward[0] = sz * cy - cz * sx * sy;
    forward[1] = cz * cx;
    forward[2] = -sz * sy - cz * sx * cy;
    up[0] = -sy * cx;
    up[1] = -sx;
    up[2] = -cy * cx;
}

// Linear and never zero: code 0 gives 0.0078125, code 128 gives 1.00390625 and code 255 about
// 1.9922. No code gives exactly 1.
float PropScaleFromCode(uint8_t code)
{
    return 0.0078125f + float(code) * 1.9921875f / 256.0f;
}

// The input is a run of zero-terminated strings closed by an empty one, so no entry is ever empty.
// A null list gives no names.
void PropsSplitNames(const char16_t* names, std::vector<std::u16string>* out)
{
    out->clear();
    if (!names)
        return;
    while (*names) {
        out->emplace_back(names);
        names += out->back().size() + 1;
    }
}

CProps* PropsImport(const float mapRect[4], unsigned dataBytes, const void* data,
                    const char16_t* names, bool keepDerived)
{
    ASSERT_MSG(dataBytes, "dataBytes");
    ASSERT_MSG(data, "data");
    std::vector<std::u16string> nameList;
    PropsSplitNames(names, &nameList);
    CProps* props = PropsCreate(mapRect);
    TArray<PropsPortalPoint> portals;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    PropsCursor c{bytes, bytes + dataBytes};
    const bool ok =
        PropsReadHeader(&c) && PropsReadRecords(props, &c, nameList) &&
        PropsReadDerived(&c, PROPS_TAG_COLLISION, keepDerived, &props->collisionPoints) &&
        PropsReadDerived(&c, PROPS_TAG_LAYER_OWNERS, keepDerived, &props->layerOwners) &&
        PropsReadDerived(&c, PROPS_TAG_PORTALS, keepDerived, &portals) &&
        PropsReadIds(MAP_STAGE_BLOAT, props, &c) &&
        PropsReadTextures(MAP_STAGE_BLOAT, props, &c, nameList) &&
        PropsReadTag(MAP_STAGE_BLOAT, &c, MS_TAG_END);
    if (!ok) {
        PropsDestroy(props);
        return nullptr;
    }
    // Placing waits until the whole chunk is accepted, so a refused one never reaches PropsPlace,
    // and ids and flags are already set.
    for (const auto& prop : props->propArray)
        PropsPlace(props, prop.get());
    if (keepDerived) {
        // Pairs become single floats: 3 portal points give 6 entries.
        props->portalPoints.SetCount(portals.Count() * 2);
        if (portals.Count())
            std::memcpy(props->portalPoints.Ptr(), portals.Ptr(), portals.Bytes());
    }
    return props;
}

// Output is written while the input is still being read, so after a false return the buffer holds
// a partial chunk that the caller must discard.
bool PropsBloat(unsigned dataBytes, const void* data, const char16_t* names, Progress* progress,
                TArray<uint8_t>* buffer)
{
    ASSERT_MSG(dataBytes, "dataBytes");
    ASSERT_MSG(data, "data");
    ASSERT_MSG(buffer, "buffer");
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    PropsCursor c{bytes, bytes + dataBytes};

    // 1. Header.
    if (!PropsReadHeader(&c))
        return false;
    MsPutU32(buffer, PROPS_SIGNATURE);
    MsPutU8(buffer, PROPS_VERSION);

    // 2. Prop records.
    if (!PropsReadTag(MAP_STAGE_STRIP, &c, PROPS_TAG_RECORDS) || !c.Has(2))
        return false;
    // The section's length is known only once the outlines are expanded, so 0 is written now and
    // patched after the collision step.
    unsigned lengthPos = 0;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PROPS_TAG_RECORDS, 0, &lengthPos, buffer);
    const unsigned count = MsGetU16(c.p);
    c.p += 2;
    MsPutU16(buffer, uint16_t(count));
    TArray<PropCollisionPoint> collisionPoints;
    TArray<uint16_t> layerOwners;
    TArray<float> portalPoints;
    if (count) {
        // An offset, not a pointer, because the buffer may move its storage as records are
        // appended.
        const unsigned recordsAt = buffer->Count();
        for (unsigned i = 0; i < count; ++i) {
            if (!c.Has(PROPS_STRIP_RECORD_BYTES))
                return false;
            // The packed record holds the name index at 0, position at 2, angles at 14 to 16,
            // scale code at 17, flags at 18 and the outline count at 19.
            const uint8_t* r = c.p;
            c.p += PROPS_STRIP_RECORD_BYTES;
            float position[3], up[3], forward[3];
            for (unsigned k = 0; k < 3; ++k)
                position[k] = MsGetF32(r + 2 + 4 * k);
            PropAnglesToAxes(r[14], r[15], r[16], up, forward);
            MsPutU16(buffer, MsGetU16(r));
            for (float v : position)
                MsPutF32(buffer, v);
            for (float v : up)
                MsPutF32(buffer, v);
            for (float v : forward)
                MsPutF32(buffer, v);
            MsPutF32(buffer, PropScaleFromCode(r[17]));
            // Placeholder for the radius; PropsBuildCollision overwrites it in the buffer.
            MsPutF32(buffer, 0.0f);
            MsPutU8(buffer, r[18]);
            const unsigned points = r[19];
            MsPutU8(buffer, uint8_t(points));
            if (!c.Has(size_t(points) * 4))
                return false;
            for (unsigned k = 0; k < points; ++k, c.p += 4) {
                // Outline points are signed 16-bit offsets from the prop, made absolute here:
                // position 1000 and a stored 0xFFF6, which is -10, give 990.
                MsPutF32(buffer, float(int16_t(MsGetU16(c.p))) + position[0]);
                MsPutF32(buffer, float(int16_t(MsGetU16(c.p + 2))) + position[1]);
            }
        }
        // Runs after the last record is written, since it walks and patches them in place. Without
        // props it is skipped, and the three sections below get a count of 0.
        if (!PropsBuildCollision(count, buffer->Count() - recordsAt, buffer->Ptr() + recordsAt,
                                 names, progress, &collisionPoints, &layerOwners, &portalPoints))
            return false;
    }
    MsChunkPatchLength(MAP_STAGE_BLOAT, lengthPos, buffer);

    // 3 to 5. Collision points, layer owners, portal points.
    MsChunkWriteTag(MAP_STAGE_BLOAT, PROPS_TAG_COLLISION, 4 + collisionPoints.Bytes(), nullptr,
                    buffer);
    MsPutU32(buffer, collisionPoints.Count());
    buffer->Append(reinterpret_cast<const uint8_t*>(collisionPoints.Ptr()),
                   collisionPoints.Bytes());
    MsChunkWriteTag(MAP_STAGE_BLOAT, PROPS_TAG_LAYER_OWNERS, 4 + layerOwners.Bytes(), nullptr,
                    buffer);
    MsPutU32(buffer, layerOwners.Count());
    for (unsigned i = 0; i < layerOwners.Count(); ++i)
        MsPutU16(buffer, layerOwners[i]);
    // Points arrive as x, y, z and are stored as x, y: 12 floats are 4 points and make a section
    // of 4 + 4 * 8 = 36 bytes.
    const unsigned portalCount = portalPoints.Count() / 3;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PROPS_TAG_PORTALS, 4 + portalCount * 8, nullptr, buffer);
    MsPutU32(buffer, portalCount);
    for (unsigned i = 0; i < portalCount; ++i) {
        MsPutF32(buffer, portalPoints[3 * i]);
        MsPutF32(buffer, portalPoints[3 * i + 1]);
    }

    // 6. Prop ids, copied.
    if (!PropsReadTag(MAP_STAGE_STRIP, &c, PROPS_TAG_IDS) || !c.Has(2))
        return false;
    // The cursor stays on the count so that one copy takes count and entries. Prop indices are
    // checked at import, in PropsReadIds.
    const unsigned idCount = MsGetU16(c.p);
    if (!c.Has(2 + size_t(idCount) * 4))
        return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, PROPS_TAG_IDS, 2 + idCount * 4, nullptr, buffer);
    buffer->Append(c.p, 2 + idCount * 4);
    c.p += 2 + size_t(idCount) * 4;

    // 7. Prop textures, when present.
    const uint8_t* at = c.p;
    if (PropsReadTag(MAP_STAGE_STRIP, &c, PROPS_TAG_TEXTURES)) {
        if (!c.Has(3) || c.p[0] != 0)
            return false;
        const unsigned textureCount = MsGetU16(c.p + 1);
        if (!c.Has(3 + size_t(textureCount) * 4))
            return false;
        MsChunkWriteTag(MAP_STAGE_BLOAT, PROPS_TAG_TEXTURES, 3 + textureCount * 4, nullptr, buffer);
        buffer->Append(c.p, 3 + textureCount * 4);
        c.p += 3 + size_t(textureCount) * 4;
    } else {
        c.p = at;
    }

    // 8. End.
    if (!PropsReadTag(MAP_STAGE_STRIP, &c, MS_TAG_END))
        return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_TAG_END, 0, nullptr, buffer);
    return true;
}

// Appends, so the caller's earlier contents stay. Portal points are x, y pairs here, not the
// triples that PropsBuildCollision gives.
void PropsGetCollision(const CProps* props, TArray<PropCollisionPoint>* collisionPoints,
                       TArray<float>* portalPoints)
{
    ASSERT_MSG(props, "props");
    ASSERT_MSG(collisionPoints, "collisionPoints");
    ASSERT_MSG(portalPoints, "portalPoints");
    collisionPoints->Append(props->collisionPoints.Ptr(), props->collisionPoints.Count());
    portalPoints->Append(props->portalPoints.Ptr(), props->portalPoints.Count());
}

// The pointer is borrowed from props. The entry at a layer number is the index of the prop that
// owns the layer.
const uint16_t* PropsGetLayerOwners(const CProps* props, unsigned* count)
{
    ASSERT_MSG(props, "props");
    ASSERT_MSG(count, "count");
    *count = props->layerOwners.Count();
    return props->layerOwners.Ptr();
}

void PropsGetPlacements(const CProps* props, std::vector<PropPlacement>* placements)
{
    ASSERT_MSG(props, "props");
    for (const auto& prop : props->propArray) {
        // Empty slots are skipped, so the result can be shorter than PropsGetCount; propIndex
        // leads back to the prop.
        if (!prop)
            continue;
        PropPlacement p;
        p.modelName = props->m_modelNames[prop->modelName].c_str();
        std::memcpy(p.position, prop->position, sizeof(p.position));
        std::memcpy(p.forward, prop->forward, sizeof(p.forward));
        std::memcpy(p.up, prop->up, sizeof(p.up));
        p.scale = prop->scale;
        // The import reads ids as 16-bit values, so 0xFFFFFFFF cannot clash with one of them.
        p.id = prop->id ? prop->id->id : 0xFFFFFFFFu;
        p.flags = prop->flags;
        p.propIndex = prop->index;
        placements->push_back(p);
    }
}

unsigned PropsGetCount(const CProps* props)
{
    ASSERT_MSG(props, "props");
    return unsigned(props->propArray.size());
}

int PropsFindById(const CProps* props, uint32_t id)
{
    ASSERT_MSG(props, "props");
    auto range = props->idTable.equal_range(HashKey32(id));
    // Different ids may share a hash key, so the id itself is compared; -1 means no match.
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->id == id)
            return int(it->second->propIndex);
    }
    return -1;
}

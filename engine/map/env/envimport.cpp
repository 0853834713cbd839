// The built-in environment record and the import of the environment chunk.
#include "base/rtl/rtllog.h"
#include "engine/map/env/environment.h"
#include "engine/map/services/mstag.h"

#include <cmath>
#include <vector>

namespace {

const float ENV_PI = 3.14159265f;

// The members not set here, all names among them, stay zero or null from the initialiser. The sun
// angle is a quarter of pi.
CEnvProps MakeDefault()
{
    CEnvProps d = {};
    d.override = 0xFFFFFFFF;
    d.cloud = {1.0f, 0.0f, 1600.0f, 4.0f, 0.5f, nullptr};
    d.bloom = {0.0f, 1.0f, 0.0f, {255, 255, 255}};
    d.fog = {{0x80, 0x80, 0x60}, 5000.0f, 15000.0f, {-1000.0f, -1000.0f}};
    d.light = {{255, 200, 200}, 0.7f, {128, 255, 255}, 0.8f, 0.7853982f};
    d.sky.domeScale = 1.0f;
    d.water.type = 1;
    d.water.flags = 7;
    for (unsigned i = 0; i < 6; ++i)
        d.water.params[i] = 1.0f;
    d.water.params[6] = 0.5f;
    d.water.params[7] = 0.0f;
    d.water.params[8] = 0.5f;
    const uint8_t absorption[4] = {0xD0, 0xB0, 0x80, 0xC0};
    const uint8_t surface[4] = {0x80, 0x80, 0x80, 0x60};
    for (unsigned i = 0; i < 4; ++i) {
        d.water.absorption[i] = absorption[i];
        d.water.surface[i] = surface[i];
    }
    return d;
}

// Filled before the main function runs; only read afterwards.
const CEnvProps s_default = MakeDefault();

// The divisor is 256, so 128 gives 0.5 and 255 gives 0.996; 1 is never reached.
float Fraction(uint8_t b)
{
    return b / 256.0f;
}

float ByteAngle(uint8_t b)
{
    return b * ENV_ANGLE_SCALE;
}

// A view into the payload, not a copy, so the payload must outlive the reader.
struct Table
{
    const uint8_t* entries = nullptr;
    unsigned count = 0;
    unsigned size = 0;
};

// A cursor over the payload that fills `env` step by step. A method returning false may leave
// `env` partly filled; the caller then discards it whole.
struct Reader
{
    const uint8_t* p;
    const uint8_t* end;
    std::vector<const char16_t*> deps;
    unsigned skyBytes = ENV_SKY_BYTES;
    Table tables[8];
    CEnvironment* env;
    bool intern = true; // false: names stay pointers into `deps`

    // Consumes the tag only by moving `p`, so the calls must follow the order of the payload.
    bool Tag(unsigned tag) { return MsChunkReadTag(MAP_STAGE_STRIP, &p, end, tag, nullptr); }

    bool ReadTable(unsigned tag, unsigned entryBytes, Table* out)
    {
        if (!Tag(tag) || end - p < 2)
            return false;
        out->count = MsGetU16(p);
        out->size = entryBytes;
        p += 2;
        // With the whole table checked here, Entry and Decode can read fixed offsets without
        // testing the end again.
        if (size_t(end - p) < size_t(out->count) * entryBytes)
            return false;
        out->entries = p;
        p += size_t(out->count) * entryBytes;
        return true;
    }

    // A string index: 0xFFFF for none; one naming nothing fails.
    bool Name(const uint8_t* at, const char16_t** out)
    {
        uint16_t index = MsGetU16(at);
        if (index == 0xFFFF) {
            *out = nullptr;
            return true;
        }
        if (index >= deps.size()) {
            LOG_AT(2, "Environment: string index %u of %u", unsigned(index),
                   unsigned(deps.size()));
            return false;
        }
        *out = deps[index];
        return true;
    }

    // Null for an index beyond the table. An empty table therefore fails every record, since even
    // index 0 needs an entry.
    const uint8_t* Entry(unsigned table, uint16_t index)
    {
        const Table& t = tables[table];
        return index < t.count ? t.entries + size_t(index) * t.size : nullptr;
    }

    // Decodes the eight table indexes at `at` into the record's groups; the
    // names are not interned yet.
    bool Decode(const uint8_t* at, CEnvProps* r)
    {
        uint16_t idx[8];
        const uint8_t* e[8];
        for (unsigned i = 0; i < 8; ++i) {
            idx[i] = MsGetU16(at + 2 * i);
            e[i] = Entry(i, idx[i]);
            if (!e[i])
                return false;
        }
        static const uint32_t bits[8] = {ENV_OVERRIDE_CLOUDS, ENV_OVERRIDE_BLOOM,
                                         ENV_OVERRIDE_FOG,    ENV_OVERRIDE_LIGHTS,
                                         ENV_OVERRIDE_NAME,   ENV_OVERRIDE_SKY,
                                         ENV_OVERRIDE_WATER,  ENV_OVERRIDE_WIND};
        // Index 0 means that the group is not overridden, though entry 0 is still decoded into it.
        // The `bits` follow the order of the tables.
        r->override = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (idx[i])
                r->override |= bits[i];

        const uint8_t* c = e[ENV_TAG_CLOUDS];
        r->cloud.opacity = Fraction(c[0]);
        r->cloud.fade = Fraction(c[1]);
        r->cloud.height = float(MsGetU32(c + 2));
        // The factor is 15/256, so the scale runs from 1 to just under 16: byte 128 gives 1 + 7.5
        // = 8.5.
        r->cloud.scale = 1 + c[6] * 0.05859375f;
        r->cloud.speed = Fraction(c[7]);
        if (!Name(c + 8, &r->cloud.texture))
            return false;

        const uint8_t* b = e[ENV_TAG_BLOOM];
        r->bloom.strength = Fraction(b[0]);
        r->bloom.param2 = Fraction(b[1]);
        r->bloom.param3 = Fraction(b[2]);
        for (unsigned i = 0; i < 3; ++i)
            r->bloom.color[i] = b[3 + i];

        const uint8_t* f = e[ENV_TAG_FOG];
        for (unsigned i = 0; i < 3; ++i)
            r->fog.color[i] = f[i];
        r->fog.start = float(MsGetU32(f + 3));
        r->fog.end = float(MsGetU32(f + 7));
        // Unlike the distances above, these two are signed and may be negative.
        r->fog.range[0] = float(int32_t(MsGetU32(f + 11)));
        r->fog.range[1] = float(int32_t(MsGetU32(f + 15)));

        const uint8_t* l = e[ENV_TAG_LIGHTS];
        for (unsigned i = 0; i < 3; ++i) {
            r->light.ambient[i] = l[i];
            r->light.sun[i] = l[4 + i];
        }
        // The intensities sit behind their three colour bytes. The sun angle is not in this table;
        // Global and Locals set it.
        r->light.ambientIntensity = Fraction(l[3]);
        r->light.sunIntensity = Fraction(l[7]);

        if (!Name(e[ENV_TAG_NAMES], &r->name))
            return false;

        const uint8_t* s = e[ENV_TAG_SKY];
        r->sky.domeScale = Fraction(s[0]);
        for (unsigned i = 0; i < ENV_SKY_SLOTS; ++i)
            if (!Name(s + 1 + 2 * i, &r->sky.textures[i]))
                return false;
        if (!Name(s + 7, &r->sky.sunTexture))
            return false;
        r->sky.hazeHeight = Fraction(s[9]);
        // Maps 16 bits to -1 up to just under 1: 0 gives -1, 32768 gives 0 and 49152 gives 0.5.
        r->sky.scroll[0] = MsGetU16(s + 10) / 32768.0f - 1;
        r->sky.scroll[1] = MsGetU16(s + 12) / 32768.0f - 1;
        r->sky.sunSize = Fraction(s[14]);
        // The short entry has no byte 15; reading it would run into the next entry or past the
        // table.
        r->sky.hazeOffset = skyBytes > ENV_SKY_BYTES_V0 ? Fraction(s[15]) : 0.0f;

        const uint8_t* w = e[ENV_TAG_WATER];
        // An unknown type fails the whole import rather than falling back to the default.
        if (w[0] > 3) {
            LOG_AT(2, "Environment: water type %u", unsigned(w[0]));
            return false;
        }
        r->water.type = w[0];
        // Only the low three bits are kept; others in the payload are dropped without an error.
        r->water.flags = MsGetU32(w + 1) & 7;
        r->water.height = MsGetF32(w + 5);
        for (unsigned i = 0; i < ENV_WATER_PARAMS; ++i)
            r->water.params[i] = MsGetF32(w + 9 + 4 * i);
        for (unsigned i = 0; i < 4; ++i) {
            r->water.absorption[i] = w[45 + i];
            r->water.surface[i] = w[49 + i];
        }
        if (!Name(w + 53, &r->water.pattern) || !Name(w + 55, &r->water.perturbation))
            return false;

        const uint8_t* d = e[ENV_TAG_WIND];
        r->wind.azimuth = ByteAngle(d[0]);
        float elevation = ByteAngle(d[1]);
        // The byte holds no sign, so angles beyond a quarter turn stand for negative ones: 6.0
        // becomes 6.0 - 6.283 = -0.283, slightly below the horizontal.
        if (elevation > ENV_PI / 2)
            elevation -= 2 * ENV_PI;
        r->wind.elevation = elevation;
        r->wind.gust = Fraction(d[2]);
        // The factor is 1000/256, so byte 128 gives 500.
        r->wind.speed = d[3] * 3.90625f;
        return true;
    }

    // Replaces the decoded names by pooled references.
    static void Intern(CEnvProps* r)
    {
        r->cloud.texture = EnvNameIntern(r->cloud.texture);
        r->name = EnvNameIntern(r->name);
        for (auto& t : r->sky.textures)
            t = EnvNameIntern(t);
        r->sky.sunTexture = EnvNameIntern(r->sky.sunTexture);
        r->water.pattern = EnvNameIntern(r->water.pattern);
        r->water.perturbation = EnvNameIntern(r->water.perturbation);
    }

    // Must run before Locals, which starts from this record and copies its sun angle.
    bool Global()
    {
        if (!Tag(ENV_TAG_GLOBAL_RECORD) || end - p < ptrdiff_t(ENV_GLOBAL_BYTES))
            return false;
        CEnvProps props = env->global.p;
        if (!Decode(p, &props))
            return false;
        // The sun angle is the byte behind the eight 16-bit table indexes.
        props.light.sunAngle = ByteAngle(p[16]);
        // Replaces the bits from Decode: the global record counts as setting all groups, even
        // those with index 0.
        props.override = 0xFFFFFFFF;
        if (intern)
            Intern(&props);
        env->global.p = props;
        p += ENV_GLOBAL_BYTES;
        return true;
    }

    bool Locals()
    {
        Table t;
        if (!ReadTable(ENV_TAG_LOCAL_RECORDS, ENV_LOCAL_BYTES, &t))
            return false;
        env->envArray.Reserve(t.count);
        for (unsigned i = 0; i < t.count; ++i) {
            const uint8_t* at = t.entries + size_t(i) * ENV_LOCAL_BYTES;
            CEnvProps props = env->global.p;
            if (!Decode(at, &props))
                return false;
            // The position is signed, the two radii are not.
            props.x = float(int32_t(MsGetU32(at + 16)));
            props.y = float(int32_t(MsGetU32(at + 20)));
            const float inner = float(MsGetU32(at + 24));
            const float outer = float(MsGetU32(at + 28));
            // The radii are kept squared, so 3000 is stored as 9,000,000; Polygons stores its
            // outer radius in the same form.
            props.inner2 = inner * inner;
            props.outer2 = outer * outer;
            props.light.sunAngle = env->global.p.light.sunAngle;
            if (intern)
                Intern(&props);
            // Allocated only once nothing can fail any more for this entry; after the push it
            // belongs to the environment. Its index is its place in the table, by which tags and
            // polygons refer to it.
            CEnvRecord* record = new CEnvRecord;
            record->p = props;
            record->index = int(i);
            env->envArray.Push(record);
        }
        return true;
    }

    bool Tags()
    {
        Table t;
        if (!ReadTable(ENV_TAG_TAGS, ENV_TAG_BYTES, &t))
            return false;
        for (unsigned i = 0; i < t.count; ++i) {
            const uint8_t* at = t.entries + size_t(i) * ENV_TAG_BYTES;
            const uint16_t index = MsGetU16(at + 2);
            // 0xFFFF stands for the global record; other numbers must name a record that Locals
            // has read.
            if (index != 0xFFFF && index >= env->envArray.Count()) {
                LOG_AT(2, "Environment: tag %u names record %u of %u", unsigned(MsGetU16(at)),
                       unsigned(index), env->envArray.Count());
                return false;
            }
            auto tag = std::make_unique<CEnvTag>();
            tag->tag = MsGetU16(at);
            tag->index = index == 0xFFFF ? ENV_TAG_GLOBAL : index;
            tag->flags = at[4];
            CEnvRecord* record = index == 0xFFFF ? &env->global : env->envArray[index];
            // The record and the tag table hold plain pointers, while `tags` owns the object.
            // Moving the unique_ptr below does not move the tag, so the pointers stay valid.
            record->tag = tag.get();
            // A repeated number names the last tag read.
            env->tagTable[tag->tag] = tag.get();
            env->tags.push_back(std::move(tag));
        }
        return true;
    }

    bool Polygons()
    {
        // The block is optional: another tag here means no polygons. At the end of the data the
        // Tag call below fails instead.
        if (p < end && *p != ENV_TAG_POLYGONS)
            return true;
        if (!Tag(ENV_TAG_POLYGONS) || end - p < 2)
            return false;
        const unsigned count = MsGetU16(p);
        p += 2;
        std::vector<CEnvRecord*> touched;
        for (unsigned i = 0; i < count; ++i) {
            if (end - p < 3)
                return false;
            const unsigned n = p[0];
            const uint16_t index = MsGetU16(p + 1);
            p += 3;
            // Each vertex is two floats, hence eight bytes.
            if (size_t(end - p) < size_t(n) * 8)
                return false;
            if (index >= env->envArray.Count()) {
                LOG_AT(2, "Environment: polygon names record %u of %u", unsigned(index),
                       env->envArray.Count());
                return false;
            }
            CEnvRecord* record = env->envArray[index];
            // A record named by several polygons collects all their vertices in one list.
            for (unsigned v = 0; v < 2 * n; ++v)
                record->polygon.Push(MsGetF32(p + 4 * v));
            p += size_t(n) * 8;
            touched.push_back(record);
        }
        // Done after all polygons are read, so the vertex lists are complete. A record touched
        // twice is computed twice with the same result.
        for (CEnvRecord* record : touched) {
            const unsigned n = record->polygon.Count() / 2;
            // A polygon without vertices leaves the circle from Locals in place.
            if (!n)
                continue;
            double sx = 0, sy = 0;
            for (unsigned v = 0; v < n; ++v) {
                sx += record->polygon[2 * v];
                sy += record->polygon[2 * v + 1];
            }
            // The mean of the vertices replaces the centre read by Locals, and the farthest vertex
            // sets the outer radius, squared. The corners of a square from 0 to 10 give the centre
            // (5, 5) and 50. The inner radius stays as read.
            record->p.x = float(sx / n);
            record->p.y = float(sy / n);
            float outer = 0;
            for (unsigned v = 0; v < n; ++v) {
                const float dx = record->polygon[2 * v] - record->p.x;
                const float dy = record->polygon[2 * v + 1] - record->p.y;
                outer = std::fmax(outer, dx * dx + dy * dy);
            }
            record->p.outer2 = outer;
        }
        return true;
    }

    bool Run()
    {
        if (end - p < 8 || MsGetU32(p) != ENV_SIGNATURE ||
            (MsGetU32(p + 4) & 0xFFFF) != ENV_VERSION)
            return false;
        // The low half of the word is the version; a nonzero high half announces the longer sky
        // entries.
        skyBytes = (MsGetU32(p + 4) >> 16) ? ENV_SKY_BYTES : ENV_SKY_BYTES_V0;
        p += 8;
        // The 0 holds the place of the sky table, whose entry size depends on the header.
        static const unsigned sizes[8] = {ENV_CLOUD_BYTES, ENV_BLOOM_BYTES, ENV_FOG_BYTES,
                                          ENV_LIGHT_BYTES, ENV_NAME_BYTES,  0,
                                          ENV_WATER_BYTES, ENV_WIND_BYTES};
        // All eight tables come before the records, which refer to them by index; each table's tag
        // equals its number.
        for (unsigned i = 0; i < 8; ++i)
            if (!ReadTable(i, i == ENV_TAG_SKY ? skyBytes : sizes[i], &tables[i]))
                return false;
        // The order is that of the payload and of the dependencies: locals build on the global
        // record, tags and polygons on the locals.
        return Global() && Locals() && Tags() && Polygons() && Tag(MS_TAG_END);
    }
};

} // namespace

const CEnvProps& EnvGetDefaultProps()
{
    return s_default;
}

// The result belongs to the caller; null data or a failed read gives null.
CEnvironment* EnvDataImport(unsigned bytes, const void* data, const char16_t* deps)
{
    Reader reader;
    // `deps` is a run of terminated strings closed by an empty one; their order gives the indexes
    // used by Name. A null list counts as empty.
    for (const char16_t* name = deps; name && *name; name += std::char_traits<char16_t>::length(name) + 1)
        reader.deps.push_back(name);
    reader.env = new CEnvironment;
    reader.p = static_cast<const uint8_t*>(data);
    reader.end = reader.p + (data ? bytes : 0);
    if (!data || !reader.Run()) {
        // Frees the records, tags and names gathered before the failure.
        EnvDestroy(reader.env);
        return nullptr;
    }
    return reader.env;
}

bool EnvDataCheck(unsigned bytes, const void* data, const char16_t* deps)
{
    // The import's reader on a scratch environment whose names are not
    // pooled: nothing shared is touched, so any thread may check.
    Reader reader;
    for (const char16_t* name = deps; name && *name;
         name += std::char_traits<char16_t>::length(name) + 1)
        reader.deps.push_back(name);
    reader.intern = false;
    reader.env = new CEnvironment;
    reader.p = static_cast<const uint8_t*>(data);
    reader.end = reader.p + (data ? bytes : 0);
    const bool ok = data && reader.Run();
    // The names here are pointers into `deps` without pooled references, so the records are
    // deleted directly and not through EnvDestroy as in the import.
    for (unsigned i = 0; i < reader.env->envArray.Count(); ++i)
        delete reader.env->envArray[i];
    reader.env->envArray.Clear();
    delete reader.env;
    return ok;
}

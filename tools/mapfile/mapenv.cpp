/*
 * Builds an environment record in memory and turns it into a byte payload. One function fills a
 * sample record with a single row in each of eight tables; the other takes such a record, the
 * sample or another, and appends its fields one by one to a byte buffer. The payload is a header,
 * then tagged sections in a fixed order, then an end byte. No section or row length is written, so
 * the order and width of the writes are themselves the format.
 */
#include "tools/mapfile/mapenv.h"

// The locals, tags and polygons tables get no rows here, and minor, global and sunAngle keep
// whatever the type gives them.
MapFileEnv MapFileEnvSample()
{
    MapFileEnv env;
    env.clouds.push_back({255, 0, 1600, 51, 128, MAP_ENV_NONE});
    env.bloom.push_back({0, 255, 0, {255, 255, 255}});
    env.fog.push_back({{0x80, 0x80, 0x60}, 5000, 15000, {-1000, -1000}});
    env.lights.push_back({{255, 200, 200}, 179, {128, 255, 255}, 205});
    env.names.push_back(MAP_ENV_NONE);
    env.sky.push_back({255, {MAP_ENV_NONE, MAP_ENV_NONE, MAP_ENV_NONE}, MAP_ENV_NONE, 0,
                       {32768, 32768}, 0, 0});
    // The empty braces initialise what is not assigned below, such as height and params[7], which
    // the payload includes all the same.
    MapFileEnvWater water = {};
    water.type = 1;
    water.flags = 7;
    for (unsigned i = 0; i < 6; ++i)
        water.params[i] = 1;
    water.params[6] = 0.5f;
    water.params[8] = 0.5f;
    const uint8_t absorption[4] = {0xD0, 0xB0, 0x80, 0xC0}, surface[4] = {0x80, 0x80, 0x80, 0x60};
    for (unsigned i = 0; i < 4; ++i) {
        water.absorption[i] = absorption[i];
        water.surface[i] = surface[i];
    }
    water.pattern = water.perturbation = MAP_ENV_NONE;
    env.water.push_back(water);
    env.wind.push_back({0, 0, 0, 0});
    return env;
}

MapBytes MapFileEnvPayload(const MapFileEnv& env)
{
    MapBytes out;
    MapFilePutU32(&out, 0x92991030);
    // The minor number fills the upper half: minor 1 gives 0x00010010, minor 0 gives 0x00000010.
    MapFilePutU32(&out, uint32_t(env.minor) << 16 | 16);
    // An empty table still writes its tag and a zero count, three bytes. The count is cut to 16
    // bits, so a table may hold at most 65535 rows.
    auto table = [&out](unsigned tag, size_t count) {
        MapFilePutU8(&out, uint8_t(tag));
        MapFilePutU16(&out, uint16_t(count));
    };
    table(0, env.clouds.size());
    for (const auto& c : env.clouds) {
        MapFilePutU8(&out, c.opacity);
        MapFilePutU8(&out, c.fade);
        MapFilePutU32(&out, c.height);
        MapFilePutU8(&out, c.scale);
        MapFilePutU8(&out, c.speed);
        MapFilePutU16(&out, c.texture);
    }
    table(1, env.bloom.size());
    for (const auto& b : env.bloom) {
        for (uint8_t v : {b.strength, b.param2, b.param3, b.color[0], b.color[1], b.color[2]})
            MapFilePutU8(&out, v);
    }
    table(2, env.fog.size());
    for (const auto& f : env.fog) {
        for (uint8_t v : f.color)
            MapFilePutU8(&out, v);
        MapFilePutU32(&out, f.start);
        MapFilePutU32(&out, f.end);
        // The cast keeps the bit pattern of a negative bound: -1000 goes out as 0xFFFFFC18.
        MapFilePutU32(&out, uint32_t(f.range[0]));
        MapFilePutU32(&out, uint32_t(f.range[1]));
    }
    table(3, env.lights.size());
    for (const auto& l : env.lights) {
        for (uint8_t v : l.ambient)
            MapFilePutU8(&out, v);
        MapFilePutU8(&out, l.ambientIntensity);
        for (uint8_t v : l.sun)
            MapFilePutU8(&out, v);
        MapFilePutU8(&out, l.sunIntensity);
    }
    table(4, env.names.size());
    for (uint16_t n : env.names)
        MapFilePutU16(&out, n);
    table(5, env.sky.size());
    for (const auto& s : env.sky) {
        MapFilePutU8(&out, s.domeScale);
        for (uint16_t t : s.textures)
            MapFilePutU16(&out, t);
        MapFilePutU16(&out, s.sunTexture);
        MapFilePutU8(&out, s.hazeHeight);
        MapFilePutU16(&out, s.scroll[0]);
        MapFilePutU16(&out, s.scroll[1]);
        MapFilePutU8(&out, s.sunSize);
        // A nonzero minor makes each sky row one byte longer, so the header's minor must agree
        // with the rows.
        if (env.minor)
            MapFilePutU8(&out, s.hazeOffset);
    }
    table(6, env.water.size());
    for (const auto& w : env.water) {
        MapFilePutU8(&out, w.type);
        MapFilePutU32(&out, w.flags);
        MapFilePutF32(&out, w.height);
        for (float p : w.params)
            MapFilePutF32(&out, p);
        for (uint8_t v : w.absorption)
            MapFilePutU8(&out, v);
        for (uint8_t v : w.surface)
            MapFilePutU8(&out, v);
        MapFilePutU16(&out, w.pattern);
        MapFilePutU16(&out, w.perturbation);
    }
    table(7, env.wind.size());
    for (const auto& w : env.wind)
        for (uint8_t v : {w.azimuth, w.elevation, w.gust, w.speed})
            MapFilePutU8(&out, v);
    // Section 8 has a tag but no count: the global indexes and the sun angle follow directly.
    MapFilePutU8(&out, 8);
    for (uint16_t i : env.global)
        MapFilePutU16(&out, i);
    MapFilePutU8(&out, env.sunAngle);
    table(9, env.locals.size());
    for (const auto& l : env.locals) {
        for (uint16_t i : l.index)
            MapFilePutU16(&out, i);
        MapFilePutU32(&out, uint32_t(l.x));
        MapFilePutU32(&out, uint32_t(l.y));
        MapFilePutU32(&out, l.inner);
        MapFilePutU32(&out, l.outer);
    }
    table(11, env.tags.size());
    for (const auto& t : env.tags) {
        MapFilePutU16(&out, t.tag);
        MapFilePutU16(&out, t.index);
        MapFilePutU8(&out, t.flags);
    }
    // The flag alone decides: when it is off, even tag 12 is left out, whatever polygons holds.
    if (env.writePolygons) {
        table(12, env.polygons.size());
        for (const auto& p : env.polygons) {
            // Points are a flat list with two floats per point, so six floats give a count of 3.
            // The list needs an even length and at most 255 points to match its one-byte count.
            MapFilePutU8(&out, uint8_t(p.points.size() / 2));
            MapFilePutU16(&out, p.envIndex);
            for (float v : p.points)
                MapFilePutF32(&out, v);
        }
    }
    MapFilePutU8(&out, 255);
    return out;
}

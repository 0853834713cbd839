/*
 * Writes shore chains one after another with no length of their own, so a reader finds the next
 * chain through the point count. That count is of x, y pairs: six floats in `points` are written
 * as 3.
 */
#include "tools/mapfile/mapshore.h"

MapBytes MapFileShorePayload(const std::vector<MapFileShoreChain>& chains, uint32_t version)
{
    MapBytes out;
    MapFilePutU32(&out, 0x53484f52);
    MapFilePutU32(&out, version);
    MapFilePutU32(&out, uint32_t(chains.size()));
    for (const MapFileShoreChain& chain : chains) {
        MapFilePutU32(&out, chain.flags);
        MapFilePutF32(&out, chain.height);
        MapFilePutF32(&out, chain.alpha);
        MapFilePutF32(&out, chain.frequency);
        MapFilePutU32(&out, uint32_t(chain.points.size() / 2));
        for (float v : chain.points)
            MapFilePutF32(&out, v);
        MapFilePutU32(&out, chain.texture);
    }
    // The end record: tag 255 and an empty payload.
    MapFilePutU8(&out, 255);
    MapFilePutU32(&out, 0);
    return out;
}

// The map view's record, shared by the view, its tile cache and fog, and
// the tests that look inside.
#pragma once

#include "base/rtl/array.h"
#include "game/ui/game/map/gmmapfrontier.h"
#include "game/ui/game/map/gmmaptile.h"
#include "game/ui/game/map/gmmapview.h"

#include <vector>

struct MapViewMarker
{
    MapPoint position; // none: unset
    float angle = 0.0f;
    HGrModel model = nullptr;
};

struct CMapView
{
    // Grid sizes of the world row; satelliteSize S texels a side.
    uint32_t parchmentCX = 0, parchmentCY = 0;
    uint32_t satelliteCX = 0, satelliteCY = 0, satelliteSize = 0;
    uint32_t chunkCX = 0, chunkCY = 0;
    CMapTileCache tileCache;
    HGrModel overlayA = nullptr, overlayB = nullptr, overlayC = nullptr;
    uint32_t flags = 0;
    bool immediateLoad = true;
    HGrModel borderModel = nullptr;
    GrRect borderExtent{}; // min x, min flipped y, max x, max flipped y
    CMapFrontier* frontier = nullptr;
    TArray<HGrModel> frontierModels;
    uint32_t visibleCols = 0, visibleRows = 0;
    HGrDynaset footprintDynaset = nullptr;
    uint32_t footprintsShown = 0;
    HGrModel footprintModel = nullptr;
    uint32_t lastFootprintCell[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    HGrModel parchmentModel = nullptr;
    MapPoint playerPos{0.0f, 0.0f};
    int32_t markerId = -1;
    MapViewMarker markers[2];
    unsigned drawMarker = 0;
    uint32_t drawMarkerAlpha = 0;
    TArray<HGrModel> drawList;
    TArray<uint32_t> drawColors; // the colour each queued model was given
    TArray<uint32_t> groupBounds;
    std::vector<MapPoint> footprintPoints;
    float clock = 0.0f;
    float m_transparency = 1.0f;
    float lastVisibleWidth = 0.0f, lastVisibleHeight = 0.0f;
    GrRect viewRect{}; // map pixels
    uint32_t world = 0;
    std::vector<HGrTexture> satelliteTextures;
    HGrModel satelliteModel = nullptr;
    int32_t firstChunkX = 0, firstChunkY = 0;
    float visibleX0 = 0.0f, visibleY0 = 0.0f;
    MapRect mapRect{};
    GrRect worldBounds{}; // min x, min flipped y, max x, max flipped y
    float zoomAmount = 1.0f;
    float markerScale = 1.0f;
    // The satellite layer's width does not match the accumulated map's: no
    // fog is written into it (logged once per mismatch).
    bool satelliteFogOff = false;
};

// The draw groups of the last render, for tests: each group's models with
// the alpha byte each was given.
struct MapViewDrawnModel
{
    HGrModel model;
    uint32_t alpha;
};
typedef void (*MapViewDrawObserver)(const std::vector<std::vector<MapViewDrawnModel>>& groups);
void MapViewSetDrawObserver(MapViewDrawObserver observer);

// How a chunk whose file is not in the archive yet is asked of the file
// servers; the view installs the content downloader, tests their own.
typedef void (*MapTileDownloadFunc)(uint32_t fileId);
void MapTileSetDownloadFunc(MapTileDownloadFunc func);

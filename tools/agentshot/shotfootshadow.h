// agentshot's shadows and footprints: the --shadows option, footprints under
// the block characters (whose model has no foot events) and the trace lines
// of footprint chunks and shadow assignments.
#pragma once

#include "base/rtl/file.h"
#include "engine/gr/grtypes.h"

#include <cstdint>
#include <vector>

// Writes an image of ARGB pixels into the archive under a file id.
typedef bool (*ShotPutImageProc)(HArchive archive, uint32_t id, GrDims dims,
                                 const std::vector<uint32_t>& pixels);
// The blob and footprint textures in the shot's archive: a white spot
// fading out (the light a blob shadow takes away) and dark prints.
bool ShotFootShadowContent(HArchive archive, ShotPutImageProc putImage);
// Takes "--shadows LEVEL" at argv[*i]; true when it was that option.
bool ShotShadowsParse(int argc, char** argv, int* i, bool* bad);
// After the agent view starts: the shadow detail level; with trace, the
// device's capability word.
void ShotShadowsStart(bool trace);
// After the frame's update: character views whose model never loads (its
// file is not in the archive) take the block model, so that they draw and
// cast shadows; a footprint goes under every character view that moved,
// left and right foot in turn.
void ShotFootprintsStep(const char16_t* blockModel);
// "  footprints chunk X Y vertices V indices I prints P" per chunk and
// "  shadow I at X Y group G texture T fade F pending P colour C lit L" per
// registered shadow, L the texels its silhouette texture holds lit.
void ShotFootShadowTrace();

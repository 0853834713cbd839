// The world of gmviewshot and of the world-frame benchmark: the game view on
// the run command's world with two characters of block models (see
// gmviewworld.cpp), run by the control sandbox.
#pragma once

#include "tools/ctlsandbox/sandbox.h"

// Writes the world's archive (gmviewshot.arc in the working folder) and makes
// it the default archive; false when it cannot be made.
bool GmViewWorldOpenContent();
void GmViewWorldCloseContent();
// Characters of the same block model added in rows ahead of the player, from
// the next start of the scene on (none by default).
void GmViewWorldSetCrowd(unsigned characters);
// A sea at `height` above the flat ground in the archive the next
// GmViewWorldOpenContent writes (none by default).
void GmViewWorldSetWater(float height);
// The sandbox program that builds the scene on the event context's start.
const Sandbox::Program& GmViewWorldProgram();

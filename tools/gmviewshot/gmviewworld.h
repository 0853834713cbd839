// The world of gmviewshot and of the world-frame benchmark: the game view on
// the run command's world with two characters of block models (see
// gmviewworld.cpp), run by the control sandbox.
#pragma once

#include "tools/ctlsandbox/sandbox.h"

// Writes the world's archive (gmviewshot.arc in the working folder) and makes
// it the default archive; false when it cannot be made.
bool GmViewWorldOpenContent();
void GmViewWorldCloseContent();
// The sandbox program that builds the scene on the event context's start.
const Sandbox::Program& GmViewWorldProgram();

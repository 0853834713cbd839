// Cinematic scripts from text: the statements of a cut-scene written one a
// line, assembled into the bytes the game server streams.
//
//   format 1                        # 1: statements carry a group byte; 0: none
//   position 3 1200 -400 0          # position token 3 at (1200, -400, 0)
//   position-ground 4 800 800       # position token 4 on the terrain
//   # name  group scene time(ms)  arguments
//   angle   0     1     0         600 170 -20 0
//   angle   0     1     2000      600 -170 -20 0x08
//   subtitle 2    1     500       "Hello" 3
//
// A statement is named by its name or its number. Statements with a header
// write the group column only under "format 1". Arguments are numbers
// (decimal or 0x hexadecimal, negative for signed fields; degrees for
// angles, whole units for distances and positions) or double-quoted texts
// (UTF-8, with \" \\ \n \t and \uXXXX). "#" starts a comment outside texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Assembles script text; false with "line N: what" in *error.
bool CinScriptAssemble(const std::string& text, std::vector<uint8_t>* out, std::string* error);

// The game-server script lines that stream bytes as message 0x103: chunks of
// at most chunkBytes (1,024 at most), then an empty one.
std::string CinScriptRealmLines(const std::vector<uint8_t>& bytes, unsigned chunkBytes = 1024);

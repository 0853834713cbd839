// The program's command-line options: one table of 37 options filling three
// stores (flags, strings, numbers) addressed by one id space. The command
// line is parsed once, early in the start-up; everything else reads it
// through the accessors.
//
// Options start with "-" or "/", names ignore case; a value follows "=",
// ":", the name itself or comes as the next argument; a flag takes "+" or
// "-". An argument "@file" reads further arguments from a UTF-16 file: the
// way to give a password (keep the file readable by its owner only, mode
// 0600), since the command line is visible to every user of the computer.
// Parsing stops at an unknown option or an unreadable file, with one log
// line naming it: what was read before it stays, the rest is ignored.
#pragma once

#include <cstdint>

const unsigned PARAM_FLAG_FIRST = 0;
const unsigned PARAM_STRING_FIRST = 36;
const unsigned PARAM_VALUE_FIRST = 48;
const unsigned PARAM_FLAGS = 36;
const unsigned PARAM_STRINGS = 12;
const unsigned PARAM_VALUES = 4;
const unsigned PARAM_STRING_CHARS = 260; // terminator included
const unsigned PARAM_OPTIONS = 37;

// Flags.
const unsigned PARAM_FLAG_BMP = 1;
const unsigned PARAM_FLAG_DIAG = 3;
const unsigned PARAM_FLAG_DSOUND = 4;
const unsigned PARAM_FLAG_IMAGE = 5;
const unsigned PARAM_FLAG_NOFQDN = 7;
const unsigned PARAM_FLAG_FQDN = 8;
const unsigned PARAM_FLAG_LODFULL = 11;
const unsigned PARAM_FLAG_MUTE = 14;
const unsigned PARAM_FLAG_NOSHADERS = 17;
const unsigned PARAM_FLAG_NOSOUND = 18;
const unsigned PARAM_FLAG_NOUI = 19;
const unsigned PARAM_FLAG_OLDFOV = 20;
const unsigned PARAM_FLAG_PERF = 21;
const unsigned PARAM_FLAG_MCE = 23;
const unsigned PARAM_FLAG_REPAIR = 24;
const unsigned PARAM_FLAG_RESETMAP = 25;
const unsigned PARAM_FLAG_SNDASIO = 26;
const unsigned PARAM_FLAG_SNDFASTBUF = 27;
const unsigned PARAM_FLAG_SNDWINMM = 28;
const unsigned PARAM_FLAG_UNINSTALL = 31;
const unsigned PARAM_FLAG_UPDATE = 32;
const unsigned PARAM_FLAG_WINDOWED = 33;
const unsigned PARAM_FLAG_PREFRESETLOCAL = 34;
const unsigned PARAM_FLAG_EXIT = 35;
// Strings.
const unsigned PARAM_STRING_AUTHSRV = 37;
const unsigned PARAM_STRING_CHARACTER = 38;
const unsigned PARAM_STRING_EMAIL = 39;
const unsigned PARAM_STRING_MAP = 40;
const unsigned PARAM_STRING_PASSWORD = 42;
// The record file of the run (-record FILE) and the record file the run
// replays instead of live input (-playback FILE).
const unsigned PARAM_STRING_RECORD = 43;
const unsigned PARAM_STRING_PLAYBACK = 44;
const unsigned PARAM_STRING_PORTALDLL = 45;
const unsigned PARAM_STRING_PORTAL = 46;
// Numbers.
const unsigned PARAM_VALUE_PORT = 48;
// The seed of the run's random numbers and of the random looks and idles of
// the figures outside the world (-seed N): a scripted run shows the same
// figures and effects every time. 0 or none: seeds from the start time.
const unsigned PARAM_VALUE_SEED = 49;
const unsigned PARAM_VALUE_FPS = 50;
// -framestep MS: the game's clock advances exactly MS milliseconds for each
// frame drawn (a scripted session's frames are the same game time on every
// machine); 0 or none: the platform clock.
const unsigned PARAM_VALUE_FRAMESTEP = 51;

// Fills the stores from the process command line; later calls do nothing.
void ParamParse();
// Clears the stores and parses a line instead (the process command line
// when line is null), whether or not ParamParse ran before.
void ParamParseLine(const char16_t* line);

int ParamGetFlag(unsigned id);
const char16_t* ParamGetString(unsigned id);
uint32_t ParamGetValue(unsigned id);
int ParamSetFlag(unsigned id, int value);
int ParamSetString(unsigned id, const char16_t* text);
// Wipes a string option (the password, once the log-in record has its
// copy): it reads as empty afterwards.
void ParamWipeString(unsigned id);

// The command-line parser: options described by a table of rows, parsed
// from the process command line or a given line, with problems reported
// through an optional callback in fixed English messages.
//
// Options begin with "-" or "/"; several that share a prefix may be written
// in one word ("-sndasiowinmm"); values follow "=" or ":", are attached
// directly ("-port6112") or come as the next argument; flags take "+" or
// "-". An argument "@name" reads further arguments from a UTF-16 file.
#pragma once

#include "base/rtl/handle.h"

HANDLE_DECLARE(HCmdParser);

// Row flags: bits 0-7 the kind, bits 8-15 the value type.
const unsigned CMD_KIND_MASK = 0xFF;
const unsigned CMD_KIND_NAMED = 0;
const unsigned CMD_KIND_OPTIONAL = 1; // any kind but 0 and 2: an optional positional argument
const unsigned CMD_KIND_REQUIRED = 2;
const unsigned CMD_TYPE_MASK = 0xFF00;
const unsigned CMD_TYPE_FLAG = 0x000;
const unsigned CMD_TYPE_FLOAT = 0x100;
const unsigned CMD_TYPE_INT = 0x200;
const unsigned CMD_TYPE_STRING = 0x300;
const unsigned CMD_TYPE_UNSIGNED = 0x400;
const unsigned CMD_FLAG_DEFAULT_ON = 0x20000;       // flags: on unless given
const unsigned CMD_FLAG_CASE_SENSITIVE = 0x1000000; // the name's case counts

// Error codes of the error callback.
const unsigned CMD_ERROR_INVALID_ARGUMENT = 0; // "Invalid argument: %s"
const unsigned CMD_ERROR_INVALID_FILE = 1;     // "Invalid file: %s"
const unsigned CMD_ERROR_INVALID_VALUE = 2;    // "Argument %s invalid value: %s"
const unsigned CMD_ERROR_TOO_FEW = 3;          // "Too few arguments"
const unsigned CMD_ERROR_TOO_MANY = 4;         // "Too many arguments: %s"

// Argument files may name further argument files this deep.
const unsigned CMD_FILE_DEPTH_MAX = 8;

struct CmdDefinition
{
    unsigned flags;
    const char16_t* name; // named options only; must outlive the parser
    unsigned id;
};

// An option's value: a flag (0 or 1), a number, or a string.
union CmdArgValue {
    uint32_t flag;
    float f;
    int32_t i;
    uint32_t u;
    const char16_t* str;
};

// (argument, user data) -> true when it took an argument no positional
// option takes.
typedef bool (*CmdExtraArgProc)(const char16_t* argument, void* userData);
// (message, error code, first text, second text, user data).
typedef void (*CmdErrorProc)(const char16_t* message, unsigned errorCode, const char16_t* text1,
                             const char16_t* text2, void* userData);

HCmdParser CmdParserCreate(const CmdDefinition* definitions, unsigned count);
// Parses the line (null: the process command line without the program).
// False after an unreadable argument file, too many or too few arguments.
// Values accumulate over several parses.
bool CmdParserParse(HCmdParser parser, CmdExtraArgProc extraArgCallback, CmdErrorProc errorCallback,
                    const char16_t* commandLine, void* userData);
// The value of the option with this id.
CmdArgValue CmdParserGetArg(HCmdParser parser, unsigned id);
// Whether a parse gave the option a value.
bool CmdParserIsSeen(HCmdParser parser, unsigned id);

// The command line and argument files: a line from the input, then an
// argument file holding the rest of the input (UTF-16, as the system writes
// them), parsed against a table of every kind of option; each value given
// is then read back.
#include "base/rtl/cmd.h"
#include "base/rtl/rtlstr.h"
#include "fuzz/fuzzcommon.h"

#include <cstring>

namespace {

enum
{
    ID_PORT = 1,
    ID_WINDOWED,
    ID_SOUND,
    ID_NAME,
    ID_SCALE,
    ID_LEVEL,
    ID_ASIO,
    ID_WINMM,
    ID_EXACT,
    ID_FIRST,
    ID_SECOND,
    ID_FAR = 1000,
};

const CmdDefinition TABLE[] = {
    {CMD_TYPE_UNSIGNED, u"port", ID_PORT},
    {CMD_TYPE_FLAG, u"windowed", ID_WINDOWED},
    {CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, u"sound", ID_SOUND},
    {CMD_TYPE_STRING, u"name", ID_NAME},
    {CMD_TYPE_FLOAT, u"scale", ID_SCALE},
    {CMD_TYPE_INT, u"level", ID_LEVEL},
    {CMD_TYPE_FLAG, u"sndasio", ID_ASIO},
    {CMD_TYPE_FLAG, u"sndwinmm", ID_WINMM},
    {CMD_TYPE_FLAG | CMD_FLAG_CASE_SENSITIVE, u"Exact", ID_EXACT},
    {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, ID_FIRST},
    {CMD_KIND_OPTIONAL | CMD_TYPE_UNSIGNED, nullptr, ID_SECOND},
    {CMD_TYPE_INT, u"far", ID_FAR},
};

bool TakeExtra(const char16_t* argument, void*)
{
    return StrLen(argument) % 2 == 0;
}

void CollectError(const char16_t* message, unsigned, const char16_t* text1, const char16_t* text2,
                  void* user)
{
    size_t* total = static_cast<size_t*>(user);
    *total += StrLen(message);
    if (text1)
        *total += StrLen(text1);
    if (text2)
        *total += StrLen(text2);
}

void ReadBack(HCmdParser parser)
{
    for (const CmdDefinition& row : TABLE) {
        if (!CmdParserIsSeen(parser, row.id))
            continue;
        const CmdArgValue value = CmdParserGetArg(parser, row.id);
        if ((row.flags & CMD_TYPE_MASK) == CMD_TYPE_STRING) {
            FUZZ_CHECK(value.str);
            (void)StrLen(value.str);
        } else if ((row.flags & CMD_TYPE_MASK) == CMD_TYPE_FLAG) {
            FUZZ_CHECK(value.flag <= 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The line runs to the first zero character; the file holds the rest.
    std::u16string line;
    size_t pos = 0;
    for (; pos + 2 <= size; pos += 2) {
        const char16_t ch = char16_t(data[pos] | data[pos + 1] << 8);
        if (!ch)
            break;
        line += ch;
    }
    pos = pos + 2 <= size ? pos + 2 : size;
    const std::string file = FuzzWriteTemp("args.txt", data + pos, size - pos);
    const std::u16string withFile = line + u" @" + FuzzSystemPath(file);

    HCmdParser parser = CmdParserCreate(TABLE, sizeof(TABLE) / sizeof(TABLE[0]));
    size_t errorChars = 0;
    CmdParserParse(parser, TakeExtra, CollectError, line.c_str(), &errorChars);
    ReadBack(parser);
    CmdParserParse(parser, nullptr, nullptr, withFile.c_str(), nullptr);
    ReadBack(parser);
    HandleClose(parser);
    return 0;
}

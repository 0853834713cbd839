/*
 * Fills three static stores (flags, strings, numbers) from the command line and hands out their
 * contents by option id. Parse is the one route in from the line: it runs the command parser over
 * s_options and copies each option that was seen into the store its type selects. The accessors
 * turn an id into a slot by subtracting the first id of their range, so an id from another range
 * fails their assert. The setters and ParamWipeString change a slot at any later time without
 * touching s_parsed.
 */
#include "game/param/param.h"

#include "base/os/win32/osstr.h"
#include "base/rtl/cmd.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <cstring>

namespace {

const unsigned FLAG = CMD_KIND_NAMED | CMD_TYPE_FLAG;
const unsigned STRING = CMD_KIND_NAMED | CMD_TYPE_STRING;
const unsigned NUMBER = CMD_KIND_NAMED | CMD_TYPE_UNSIGNED;

// A row's type and its id range must agree, because Parse picks the store by the type and then
// subtracts that store's first id. A FLAG row needs an id from 0 to 35, a STRING row 36 to 47, a
// NUMBER row 48 to 51. PARAM_OPTIONS has to grow with the table, or an added row does not compile.
const CmdDefinition s_options[PARAM_OPTIONS] = {
    {STRING, u"authsrv", PARAM_STRING_AUTHSRV},
    {FLAG, u"bmp", PARAM_FLAG_BMP},
    {STRING, u"character", PARAM_STRING_CHARACTER},
    {FLAG, u"diag", PARAM_FLAG_DIAG},
    {FLAG, u"dsound", PARAM_FLAG_DSOUND},
    {STRING, u"email", PARAM_STRING_EMAIL},
    {FLAG, u"exit", PARAM_FLAG_EXIT},
    {NUMBER, u"fps", PARAM_VALUE_FPS},
    {NUMBER, u"framestep", PARAM_VALUE_FRAMESTEP},
    {FLAG, u"fqdn", PARAM_FLAG_FQDN},
    {FLAG, u"lodfull", PARAM_FLAG_LODFULL},
    {FLAG, u"image", PARAM_FLAG_IMAGE},
    {STRING, u"map", PARAM_STRING_MAP},
    {FLAG, u"mce", PARAM_FLAG_MCE},
    {FLAG, u"mute", PARAM_FLAG_MUTE},
    {FLAG, u"oldfov", PARAM_FLAG_OLDFOV},
    {STRING, u"password", PARAM_STRING_PASSWORD},
    {FLAG, u"perf", PARAM_FLAG_PERF},
    {STRING, u"playback", PARAM_STRING_PLAYBACK},
    {NUMBER, u"port", PARAM_VALUE_PORT},
    {STRING, u"portal", PARAM_STRING_PORTAL},
    {STRING, u"portaldll", PARAM_STRING_PORTALDLL},
    {FLAG, u"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
    {STRING, u"record", PARAM_STRING_RECORD},
    {FLAG, u"repair", PARAM_FLAG_REPAIR},
    {FLAG, u"resetmap", PARAM_FLAG_RESETMAP},
    {NUMBER, u"seed", PARAM_VALUE_SEED},
    {FLAG, u"nofqdn", PARAM_FLAG_NOFQDN},
    {FLAG, u"noshaders", PARAM_FLAG_NOSHADERS},
    {FLAG, u"nosound", PARAM_FLAG_NOSOUND},
    {FLAG, u"noui", PARAM_FLAG_NOUI},
    {FLAG, u"sndasio", PARAM_FLAG_SNDASIO},
    {FLAG, u"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
    {FLAG, u"sndwinmm", PARAM_FLAG_SNDWINMM},
    {FLAG, u"uninstall", PARAM_FLAG_UNINSTALL},
    {FLAG, u"update", PARAM_FLAG_UPDATE},
    {FLAG, u"windowed", PARAM_FLAG_WINDOWED},
};

// Static storage starts zeroed, so an option that was not given reads as 0 or as an empty string;
// a number given as 0 cannot be told from one left out.
uint32_t s_flags[PARAM_FLAGS];
char16_t s_strings[PARAM_STRINGS][PARAM_STRING_CHARS];
uint32_t s_values[PARAM_VALUES];
bool s_parsed;

// Folds ASCII letters only, which is enough for comparing with the lower-case ASCII option name.
char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// A password written on the command line itself (not in an "@" file) is
// visible to every user of the computer: say so, never what it is.
void WarnPasswordOnLine(const char16_t* line)
{
    static const char16_t NAME[] = u"password";
    for (const char16_t* p = line; *p; ++p) {
        // A dash or slash counts only at the start of the line or after a space, tab or quote, so
        // the one inside "my-password" is passed over.
        if ((*p != u'-' && *p != u'/') ||
            (p != line && p[-1] != u' ' && p[-1] != u'\t' && p[-1] != u'"'))
            continue;
        unsigned n = 0;
        // The line's terminator differs from every letter of NAME, so the comparison stops there
        // and does not read past the end. It is a prefix test: "/Password=x" and "-passwordx" both
        // match.
        while (NAME[n] && Lower(p[1 + n]) == NAME[n])
            ++n;
        if (!NAME[n]) {
            LogMsg(2, "The password option on the command line is visible to other users; "
                      "give it in an @file readable only by you");
            return;
        }
    }
}

// The argument where parsing stopped gets one log line, so that a mistyped
// option is not dropped without a word. Only the option's name is shown (an
// argument that is no option is not shown at all): a value could be a secret.
void ParamReportStop(const char16_t*, unsigned errorCode, const char16_t* text, const char16_t*,
                     void*)
{
    // Here text is the file's name, not an option's value, so it may be logged in full.
    if (errorCode == CMD_ERROR_INVALID_FILE) {
        LogMsgW(2, u"Command line: the argument file '%s' cannot be read; it and the arguments "
                   u"after it are ignored",
                text ? text : u"");
        return;
    }
    if (errorCode != CMD_ERROR_TOO_MANY)
        return; // an unknown option is reported as an extra argument next
    // The argument's text is kept out of this message because it may be a value that lost its
    // option.
    if (!text || (*text != u'-' && *text != u'/')) {
        LogMsg(2, "Command line: an argument that is no option; it and the arguments after it "
                  "are ignored");
        return;
    }
    char16_t name[64];
    unsigned n = 0;
    // Copies up to the "=" or ":" that starts a value, so "-foo:bar" logs "foo". The bound keeps
    // one place for the terminator: at most 63 characters are taken.
    for (const char16_t* p = text + 1; *p && *p != u'=' && *p != u':' && n + 1 < arrsize(name); ++p)
        name[n++] = *p;
    name[n] = 0;
    LogMsgW(2, u"Command line: unknown option '%s'; it and the arguments after it are ignored",
            name);
}

// Options are applied in table order, not in the order they were typed. Stores of options that
// were not seen are left alone, which is why ParamParseLine clears them first.
void Parse(const char16_t* line)
{
    HCmdParser parser = CmdParserCreate(s_options, PARAM_OPTIONS);
    ASSERT_MSG(parser, "parser");
    // The result is not tested: after a stop, the options read up to that point are still taken
    // over by the loop below.
    CmdParserParse(parser, nullptr, ParamReportStop, line, nullptr);
    for (const CmdDefinition& row : s_options) {
        if (!CmdParserIsSeen(parser, row.id))
            continue;
        CmdArgValue value = CmdParserGetArg(parser, row.id);
        switch (row.flags & CMD_TYPE_MASK) {
            case CMD_TYPE_FLAG:
                // A flag can be seen and still be off, so its value is stored rather than a plain
                // 1.
                ParamSetFlag(row.id, value.flag ? 1 : 0);
                break;
            case CMD_TYPE_STRING:
                ParamSetString(row.id, value.str ? value.str : u"");
                break;
            case CMD_TYPE_UNSIGNED:
                // The subtraction is unsigned, so an id below the range wraps to a huge number and
                // fails the same test as one above it.
                ASSERT(row.id - PARAM_VALUE_FIRST < arrsize(s_values));
                s_values[row.id - PARAM_VALUE_FIRST] = value.u;
                break;
            default:
                ErrAssert("No valid case for switch variable 'ptr->flags & CMD_TYPE_MASK'",
                          __FILE__, __LINE__);
        }
    }
    // Closed only after the loop has copied the strings into the stores, so no store depends on
    // the parser.
    HandleClose(parser);
    // Scans just the line itself, so a password that came from an "@" file raises no warning.
    WarnPasswordOnLine(line ? line : OsGetCommandLine());
}

} // namespace

void ParamParse()
{
    if (s_parsed)
        return;
    s_parsed = true;
    Parse(nullptr);
}

void ParamParseLine(const char16_t* line)
{
    std::memset(s_flags, 0, sizeof(s_flags));
    // The string slots may hold a password, hence MemWipe here and plain memset for the other two
    // stores.
    MemWipe(s_strings, sizeof(s_strings));
    std::memset(s_values, 0, sizeof(s_values));
    // Keeps a later ParamParse from reading the process command line over this result.
    s_parsed = true;
    Parse(line);
}

int ParamGetFlag(unsigned id)
{
    ASSERT_MSG(id - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0])),
               "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    return int(s_flags[id - PARAM_FLAG_FIRST]);
}

// Returns a pointer into the store, not a copy: a later set or wipe of the same id changes the
// text the caller is holding.
const char16_t* ParamGetString(unsigned id)
{
    ASSERT_MSG(id - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0])),
               "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    return s_strings[id - PARAM_STRING_FIRST];
}

uint32_t ParamGetValue(unsigned id)
{
    ASSERT_MSG(id - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0])),
               "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
    return s_values[id - PARAM_VALUE_FIRST];
}

// Any nonzero value is stored as 1, so readers may compare with 1.
int ParamSetFlag(unsigned id, int value)
{
    ASSERT_MSG(id - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0])),
               "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    s_flags[id - PARAM_FLAG_FIRST] = value ? 1 : 0;
    return 1;
}

// The text must not come from the same slot: the wipe runs before the copy, so passing
// ParamGetString(id) back in would store an empty string.
int ParamSetString(unsigned id, const char16_t* text)
{
    ASSERT_MSG(id - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0])),
               "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    // The whole slot first: a shorter text leaves nothing of the old one.
    MemWipe(s_strings[id - PARAM_STRING_FIRST], sizeof(s_strings[0]));
    // The limit counts the terminator, which leaves 259 characters for the text.
    StrCopy(s_strings[id - PARAM_STRING_FIRST], text, PARAM_STRING_CHARS);
    return 1;
}

void ParamWipeString(unsigned id)
{
    ASSERT_MSG(id - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0])),
               "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    MemWipe(s_strings[id - PARAM_STRING_FIRST], sizeof(s_strings[0]));
}

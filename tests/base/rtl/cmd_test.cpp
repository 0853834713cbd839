// The command-line parser: option words, values, flags, positional
// arguments, errors and argument files.
#include "base/rtl/cmd.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/rtlstr.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    ID_FAR = 1000, // beyond the id index: found by searching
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

struct CError
{
    unsigned code;
    std::u16string message;
    std::u16string text1;
};

void CollectError(const char16_t* message, unsigned code, const char16_t* text1, const char16_t*,
                  void* user)
{
    static_cast<std::vector<CError>*>(user)->push_back({code, message, text1});
}

std::vector<std::u16string> s_extra;

bool TakeExtra(const char16_t* arg, void*)
{
    s_extra.push_back(arg);
    return true;
}

class Cmd : public testing::Test
{
  protected:
    void SetUp() override { m_parser = CmdParserCreate(TABLE, unsigned(std::size(TABLE))); }
    void TearDown() override { HandleClose(m_parser); }
    // A fresh parser.
    void Reset()
    {
        TearDown();
        SetUp();
    }

    bool Parse(const std::u16string& line, CmdExtraArgProc extra = nullptr)
    {
        m_errors.clear();
        return CmdParserParse(m_parser, extra, CollectError, line.c_str(), &m_errors);
    }
    uint32_t U(unsigned id) { return CmdParserGetArg(m_parser, id).u; }
    int32_t I(unsigned id) { return CmdParserGetArg(m_parser, id).i; }
    uint32_t Flag(unsigned id) { return CmdParserGetArg(m_parser, id).flag; }
    std::u16string Str(unsigned id) { return CmdParserGetArg(m_parser, id).str; }

    HCmdParser m_parser;
    std::vector<CError> m_errors;
};

} // namespace

TEST_F(Cmd, InitialValues)
{
    EXPECT_EQ(Flag(ID_WINDOWED), 0u);
    EXPECT_EQ(Flag(ID_SOUND), 1u);
    EXPECT_EQ(Str(ID_NAME), u"");
    EXPECT_EQ(U(ID_PORT), 0u);
    EXPECT_FALSE(CmdParserIsSeen(m_parser, ID_PORT));
}

TEST_F(Cmd, ValuesFollowEqualsColonTheNameOrComeNext)
{
    for (const char16_t* line : {u"a -port 6112", u"a -port=6112", u"a -port:6112", u"a -port6112",
                                 u"a /PORT 6112", u"-Port=6112 a"}) {
        Reset();
        EXPECT_TRUE(Parse(line)) << std::string(line, line + StrLen(line));
        EXPECT_EQ(U(ID_PORT), 6112u);
        EXPECT_TRUE(m_errors.empty());
    }
    // Left pending at the end: unset, and the parse succeeds.
    Reset();
    EXPECT_TRUE(Parse(u"a -port"));
    EXPECT_FALSE(CmdParserIsSeen(m_parser, ID_PORT));
    // A pending option takes the next argument whatever it looks like.
    EXPECT_TRUE(Parse(u"a -level -5 -scale=1.5 -name \"two words\" -far=0x10"));
    EXPECT_EQ(I(ID_LEVEL), -5);
    EXPECT_FLOAT_EQ(CmdParserGetArg(m_parser, ID_SCALE).f, 1.5f);
    EXPECT_EQ(Str(ID_NAME), u"two words");
    EXPECT_EQ(I(ID_FAR), 16);
    EXPECT_TRUE(Parse(u"a -level=010"));
    EXPECT_EQ(I(ID_LEVEL), 8);
}

TEST_F(Cmd, Flags)
{
    struct
    {
        const char16_t* line;
        uint32_t windowed;
        uint32_t sound;
    } cases[] = {
        {u"a -windowed", 1, 1},       {u"a -windowed-", 0, 1},  {u"a -windowed+", 1, 1},
        {u"a -windowed=-", 0, 1},     {u"a -windowed:+", 1, 1}, {u"a -sound", 0, 0},
        {u"a -windowed-sound", 0, 0}, {u"a /sound+", 0, 1},     {u"a -windowed=", 1, 1},
    };
    for (auto& c : cases) {
        Reset();
        EXPECT_TRUE(Parse(c.line));
        EXPECT_EQ(Flag(ID_WINDOWED), c.windowed) << std::string(c.line, c.line + StrLen(c.line));
        EXPECT_EQ(Flag(ID_SOUND), c.sound) << std::string(c.line, c.line + StrLen(c.line));
    }
    Reset();
    // Options that share a prefix in one word.
    EXPECT_TRUE(Parse(u"a -sndasiowinmm"));
    EXPECT_EQ(Flag(ID_ASIO), 1u);
    EXPECT_EQ(Flag(ID_WINMM), 1u);
    EXPECT_TRUE(Parse(u"a -soundwindowed"));
    EXPECT_EQ(Flag(ID_SOUND), 0u);
    EXPECT_EQ(Flag(ID_WINDOWED), 1u);
    // A flag value that is neither + nor -: reported, the parse goes on.
    EXPECT_TRUE(Parse(u"a -windowed=yes"));
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0].code, CMD_ERROR_INVALID_VALUE);
    EXPECT_EQ(m_errors[0].message, u"Argument windowed invalid value: yes");
}

TEST_F(Cmd, Errors)
{
    // An unknown option, then no positional place for it.
    EXPECT_FALSE(Parse(u"a 5 -x"));
    ASSERT_EQ(m_errors.size(), 2u);
    EXPECT_EQ(m_errors[0].code, CMD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(m_errors[0].message, u"Invalid argument: x");
    EXPECT_EQ(m_errors[1].code, CMD_ERROR_TOO_MANY);
    EXPECT_EQ(m_errors[1].message, u"Too many arguments: -x");
    // An unknown option still fills a free positional place.
    EXPECT_TRUE(Parse(u"-x"));
    EXPECT_EQ(Str(ID_FIRST), u"-x");
    // Case counts only for options that ask for it.
    EXPECT_TRUE(Parse(u"a 1 -Exact"));
    EXPECT_EQ(Flag(ID_EXACT), 1u);
    EXPECT_FALSE(Parse(u"a 1 -exact"));

    EXPECT_FALSE(Parse(u""));
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0].message, u"Too few arguments");

    EXPECT_TRUE(Parse(u"a -level=12abc"));
    EXPECT_EQ(I(ID_LEVEL), 12); // stored, and reported
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0].message, u"Argument level invalid value: 12abc");

    // Without callbacks nothing is reported and the result is the same.
    EXPECT_FALSE(CmdParserParse(m_parser, nullptr, nullptr, u"a 5 -x", nullptr));
}

TEST_F(Cmd, PositionalAndExtraArguments)
{
    EXPECT_TRUE(Parse(u"\"first arg\" 42"));
    EXPECT_EQ(Str(ID_FIRST), u"first arg");
    EXPECT_EQ(U(ID_SECOND), 42u);
    s_extra.clear();
    EXPECT_TRUE(Parse(u"one 2 three four", TakeExtra));
    EXPECT_EQ(s_extra, (std::vector<std::u16string>{u"three", u"four"}));
}

TEST_F(Cmd, ArgumentFiles)
{
    CTestDir dir;
    // UTF-16 with the byte-order mark, as the system writes them.
    std::u16string text = u"\xFEFF-port 77 \"file arg\"\r\n-windowed";
    std::ofstream(dir.Posix("args.txt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
    std::u16string line = u"@" + dir.Path(u"args.txt") + u" 9";
    EXPECT_TRUE(Parse(line));
    EXPECT_EQ(U(ID_PORT), 77u);
    EXPECT_EQ(Str(ID_FIRST), u"file arg");
    EXPECT_EQ(Flag(ID_WINDOWED), 1u);
    EXPECT_EQ(U(ID_SECOND), 9u);

    EXPECT_FALSE(Parse(u"a @" + dir.Path(u"missing.txt")));
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0].code, CMD_ERROR_INVALID_FILE);
    EXPECT_EQ(m_errors[0].text1, dir.Path(u"missing.txt"));

    // A file that names itself ends, with an error, instead of recursing.
    std::u16string self = u"\xFEFF@" + dir.Path(u"self.txt");
    std::ofstream(dir.Posix("self.txt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(self.data()), std::streamsize(self.size() * 2));
    EXPECT_FALSE(Parse(u"a @" + dir.Path(u"self.txt")));
    ASSERT_FALSE(m_errors.empty());
    EXPECT_EQ(m_errors.back().code, CMD_ERROR_INVALID_FILE);

    // A file-id name with no archive to read it from is an invalid file.
    char16_t name[] = {u'@', 0x100, 0x100, 0};
    EXPECT_FALSE(Parse(std::u16string(u"a ") + name));
}

TEST_F(Cmd, ValuesAccumulateOverParses)
{
    EXPECT_TRUE(Parse(u"a -port 1"));
    EXPECT_TRUE(Parse(u"b -windowed"));
    EXPECT_EQ(U(ID_PORT), 1u);
    EXPECT_EQ(Flag(ID_WINDOWED), 1u);
    EXPECT_EQ(Str(ID_FIRST), u"b");
}

//===========================================================================
// The process's command line, rebuilt from its argument list.
//===========================================================================

namespace {

std::string Block(const std::vector<std::string>& args)
{
    std::string block;
    for (const std::string& arg : args)
        block += arg + '\0';
    return block;
}

std::u16string Wide(const std::string& utf8)
{
    std::vector<char16_t> wide(utf8.size() + 1);
    StrAnsiToWide(wide.data(), utf8.c_str(), unsigned(wide.size()));
    return wide.data();
}

// Every argument of the line, as the parser splits it (a parser without
// options hands each one to the extra-argument callback).
std::vector<std::u16string> Split(const char16_t* line)
{
    HCmdParser parser = CmdParserCreate(nullptr, 0);
    s_extra.clear();
    EXPECT_TRUE(CmdParserParse(parser, TakeExtra, nullptr, line, nullptr));
    HandleClose(parser);
    return s_extra;
}

const char* CHILD_ENV = "TL_CMDLINE_CHILD";

// Runs this test program with the arguments after the filter, with the
// child check of the given kind; returns its exit status.
int RunChild(const char* kind, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"/proc/self/exe",
                                    "--gtest_filter=OsGetCommandLine.ChildCheck"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (!pid) {
        setenv(CHILD_ENV, kind, 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Arguments that the parser splits at, or that used to be cut.
const std::vector<std::string> HOSTILE = {
    "a b",          "",           "tab\there",         "cr\rx",          "lf\nx",
    "sub\x1A" "x",  "-windowed",  "/port=1",           "caf\xC3\xA9",    " lead",
    "trail ",       "-x -y",      std::string(40000, 'w'),               "last",
};

} // namespace

TEST(OsBuildCommandLine, TheParserReadsBackEveryArgument)
{
    std::string block = Block(HOSTILE);
    char16_t* refused = nullptr;
    char16_t* line = OsBuildCommandLine(block.data(), unsigned(block.size()), &refused);
    EXPECT_EQ(refused, nullptr);
    std::vector<std::u16string> expected;
    for (const std::string& arg : HOSTILE)
        expected.push_back(Wide(arg));
    EXPECT_EQ(Split(line), expected);
    MEM_FREE(line);

    // A double quote cannot be part of an argument the parser reads: the
    // line ends before such an argument, which is given back.
    block = Block({"ok", "x\" -uninstall \"", "after"});
    line = OsBuildCommandLine(block.data(), unsigned(block.size()), &refused);
    EXPECT_EQ(std::u16string(line), u"ok");
    ASSERT_TRUE(refused);
    EXPECT_EQ(std::u16string(refused), u"x\" -uninstall \"");
    MEM_FREE(line);
    MEM_FREE(refused);

    // The program's token only keeps its place.
    block = Block({"/opt/a\"b c/prog", "-x"});
    line = OsBuildCommandLine(block.data(), unsigned(block.size()), &refused);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(std::u16string(line), u"\"/opt/ab c/prog\" -x");
    MEM_FREE(line);
}

TEST(OsGetCommandLine, ChildCheck)
{
    // Runs only as the child of the test below.
    const char* kind = std::getenv(CHILD_ENV);
    if (!kind)
        GTEST_SKIP();
    HCmdParser parser = CmdParserCreate(nullptr, 0);
    s_extra.clear();
    std::vector<CError> errors;
    bool ok = CmdParserParse(parser, TakeExtra, CollectError, nullptr, &errors);
    HandleClose(parser);
    std::vector<std::u16string> expected = {u"--gtest_filter=OsGetCommandLine.ChildCheck"};
    if (std::string(kind) == "whole") {
        EXPECT_TRUE(ok);
        for (const std::string& arg : HOSTILE)
            expected.push_back(Wide(arg));
        EXPECT_EQ(s_extra, expected);
    } else {
        EXPECT_FALSE(ok);
        expected.push_back(u"before");
        EXPECT_EQ(s_extra, expected);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().message, u"Invalid argument: say \"hi\"");
    }
}

TEST(OsGetCommandLine, ThePartsOfTheProcessLineAreItsArguments)
{
    EXPECT_EQ(RunChild("whole", HOSTILE), 0);
    EXPECT_EQ(RunChild("refused", {"before", "say \"hi\"", "-after"}), 0);
}

// Command-line options through the project's command-line parser.
#include "game/param/param.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "game/main/main.h"
#include "game/pref/pref.h"
#include "tests/base/rtl/logcapture.h"
#include "tests/support/secret/freedscan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

std::mutex s_mutex;
std::vector<std::u16string> s_log;

void Sink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_log.push_back(text);
}

// A UTF-16 argument file with a byte-order mark.
std::string WriteArgFile(const std::u16string& text)
{
    char path[] = "/tmp/tl-param-XXXXXX";
    int fd = mkstemp(path);
    std::string bytes = "\xff\xfe";
    for (char16_t c : text) {
        bytes += char(c & 0xff);
        bytes += char(c >> 8);
    }
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    return path;
}

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

} // namespace

TEST(Param, ValueSyntaxes)
{
    for (const char16_t* line :
         {u"-email=a@b.c", u"-email:a@b.c", u"-email a@b.c", u"/email a@b.c", u"-EMAIL=a@b.c"}) {
        ParamParseLine(line);
        EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), u"a@b.c") << (char*)line;
    }
    ParamParseLine(u"-fps 0x3c");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 60u);
    ParamParseLine(u"-fps=60 -windowed -mute- -map m1 -port 80 -portaldll x.dll");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 60u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 0);
    // Accepted and stored only.
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_MAP)), u"m1");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_PORT), 80u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PORTALDLL)), u"x.dll");
    // Ids without a row keep their start values.
    EXPECT_EQ(ParamGetFlag(0), 0);
    EXPECT_EQ(std::u16string(ParamGetString(36)), u"");
    EXPECT_EQ(ParamGetValue(49), 0u);
}

// Parsing stops at an unknown option, an argument that is no option, or an
// unreadable argument file, each with one log line; a value that may be a
// secret is never shown.
TEST(Param, ParsingStopsAtAnUnknownOptionWithOneLogLine)
{
    const struct
    {
        const char16_t* line;
        const char* logged; // null: the line must not show the secret
    } cases[] = {
        {u"-windowed -nosuchoption -mute", "unknown option 'nosuchoption'; it and the arguments"},
        {u"-windowed /pw=hunter2 -mute", "unknown option 'pw'"},
        {u"-windowed hunter2 -mute", "an argument that is no option"},
        {u"-windowed @/nonexistent/args.txt -mute", "argument file"},
    };
    for (const auto& c : cases) {
        CLogCapture log;
        ParamSetFlag(PARAM_FLAG_WINDOWED, 0);
        ParamSetFlag(PARAM_FLAG_MUTE, 0);
        ParamParseLine(c.line);
        EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1);
        EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 0);
        EXPECT_EQ(log.Count("Command line: "), 1u) << c.logged;
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        EXPECT_FALSE(log.Contains("hunter2"));
    }
}

TEST(Param, LongStringsAreCut)
{
    std::u16string longName(300, u'n');
    ParamParseLine((u"-character " + longName).c_str());
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_CHARACTER)), longName.substr(0, 259));
    ParamSetString(PARAM_STRING_EMAIL, longName.c_str());
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)).size(), 259u);
}

TEST(Param, ArgumentFilesAndThePassword)
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_log.clear();
    }
    LogAddSink(Sink);
    LogRepeatClear();
    std::string file = WriteArgFile(u"-windowed -mute -password hunter2");
    ParamParseLine((u"@" + Wide(file)).c_str());
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 1);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PASSWORD)), u"hunter2");
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        EXPECT_TRUE(s_log.empty());
    }
    // On the command line itself the password still works, with a warning
    // that never holds the password.
    LogRepeatClear();
    ParamParseLine(u"-email a@b.c /PASSWORD=hunter2");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PASSWORD)), u"hunter2");
    LogRemoveSink(Sink);
    std::remove(file.c_str());
    std::lock_guard<std::mutex> lock(s_mutex);
    ASSERT_EQ(s_log.size(), 1u);
    EXPECT_NE(s_log[0].find(u"@file"), std::u16string::npos);
    for (const std::u16string& line : s_log)
        EXPECT_EQ(line.find(u"hunter2"), std::u16string::npos);
}

TEST(Param, ThePasswordIsWipedOnceTheLogInRecordHasIt)
{
    static const char16_t MARKER[] = u"Qx7markerPW94";
    // The value as the next argument and attached to the option's name.
    const std::string file = WriteArgFile(u"-windowed -password Qx7markerPW94 -email a@b.c "
                                          u"-passwordQx7markerPW94");
    // The argument file's own read buffer belongs to the file layer, as the
    // file does: held open here, it outlives the check of the parser's
    // copies.
    unsigned error = 0;
    HFile held = FileOpen(Wide(file).c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(held) << error;
    const std::u16string path = u"@" + Wide(file);
    // The record's other fields come from the preferences' defaults.
    PrefResetForTest();
    PrefLoad();

    // No copy inside the watch may reach the heap: views only.
    const std::u16string_view marker = MARKER;
    FreedScanStart({marker});
    ParamParseLine(path.c_str());
    EXPECT_TRUE(ParamGetString(PARAM_STRING_PASSWORD) == marker);
    EXPECT_TRUE(std::u16string_view(ParamGetString(PARAM_STRING_EMAIL)) == u"a@b.c");
    MainLoginRecord record;
    MainFillLoginRecord(&record);
    EXPECT_TRUE(record.password == marker);
    // The option's whole slot is empty once the record has its copy.
    const char16_t* slot = ParamGetString(PARAM_STRING_PASSWORD);
    const char16_t zeros[PARAM_STRING_CHARS] = {};
    EXPECT_EQ(std::memcmp(slot, zeros, sizeof(zeros)), 0);
    MemWipe(&record, sizeof(record));
    // A shorter text over a longer one leaves nothing of the longer.
    ParamSetString(PARAM_STRING_PASSWORD, MARKER);
    ParamSetString(PARAM_STRING_PASSWORD, u"ab");
    EXPECT_TRUE(std::u16string_view(slot) == u"ab");
    EXPECT_EQ(std::memcmp(slot + 2, zeros, sizeof(zeros) - 4), 0);
    ParamWipeString(PARAM_STRING_PASSWORD);
    const unsigned freed = FreedScanStop();
    PrefResetForTest();
    HandleClose(held);
    std::remove(file.c_str());
    if (!FreedScanAvailable())
        GTEST_SKIP() << "no allocation hooks to watch the freed copies";
    EXPECT_EQ(freed, 0u) << "freed blocks held the password";
}

TEST(Param, SettersAndIdChecks)
{
    ParamParseLine(u"");
    EXPECT_EQ(ParamSetFlag(PARAM_FLAG_FQDN, 5), 1);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_FQDN), 1);
    EXPECT_DEATH(ParamGetFlag(36), "flag - PARAM_FLAG_FIRST <");
    EXPECT_DEATH(ParamGetString(48), "string - PARAM_STRING_FIRST <");
    EXPECT_DEATH(ParamGetValue(52), "value - PARAM_VALUE_FIRST <");
    EXPECT_DEATH(ParamGetValue(3), "value - PARAM_VALUE_FIRST <");
}

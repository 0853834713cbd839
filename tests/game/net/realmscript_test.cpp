// Game-server scripts read against the realm's game channel: every step
// kind, the fields of the base messages, and a bad line of each kind
// reported with its number.
#include "tools/realm/realmscript.h"

#include "game/net/cli/gcgamecmd.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Packs each word as four bytes in the host's byte order, the form in which a SEND step keeps its
// record: the message id first, then one word per scalar field. On a little-endian host {13, 42}
// becomes 0d 00 00 00 2a 00 00 00.
std::string RealmscriptWords(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    // The length is passed explicitly because most small words hold zero bytes, which a C-string
    // append would stop at.
    for (uint32_t w : words)
        bytes.append(reinterpret_cast<const char*>(&w), 4);
    return bytes;
}

} // namespace

// One script covers the step kinds, and the checks below go by index. Its fifteen lines give
// thirteen steps because the comment line and the blank line add none, so a line added in the
// middle shifts every later index.
TEST(RealmScript, StepsAndFieldsOfTheBaseMessages)
{
    const std::string text = "# a comment line\n"
                             "\n"
                             "send 12   # ping\n"
                             "wait 9\n"
                             "send 13 0x2A\n"
                             "send 10 7 -1\n"
                             "send 13 1.5\n"
                             "send 14 1 2 \"say \\\"hi\\\" \\u00e9\" \"a # b\"\n"
                             "delay 250\n"
                             "raw 0c00 ff\n"
                             "close\n"
                             "travel 101\n"
                             "chat-travel\n"
                             "guild-answer 25\n"
                             "login-notices\n";
    std::vector<RealmStep> steps;
    std::string error;
    ASSERT_TRUE(RealmScriptParse(text, &steps, &error)) << error;
    // Fatal on a mismatch, since the checks below index up to steps[12].
    ASSERT_EQ(steps.size(), 13u);
    EXPECT_EQ(steps[0].kind, RealmStep::SEND);
    EXPECT_EQ(steps[0].bytes, RealmscriptWords({GC_GAME_MSG_PING}));
    EXPECT_EQ(steps[1].kind, RealmStep::WAIT);
    EXPECT_EQ(steps[1].id, GC_GAME_MSG_FPS);
    EXPECT_EQ(steps[2].bytes, RealmscriptWords({GC_GAME_MSG_LATENCY, 42}));
    // A negative number is stored as its two's complement word, so -1 becomes 0xFFFFFFFF.
    EXPECT_EQ(steps[3].bytes, RealmscriptWords({GC_GAME_MSG_TRANS_RESULT, 7, 0xFFFFFFFF}));
    // The same field took 0x2A as an integer above. Written with a decimal point, the value is
    // stored as the bits of a float, here 0x3FC00000.
    EXPECT_EQ(steps[4].bytes,
              RealmscriptWords({GC_GAME_MSG_LATENCY, std::bit_cast<uint32_t>(1.5f)}));
    // Text fields are the record's fixed areas, as the step helper builds them.
    EXPECT_EQ(steps[5].bytes, RealmStepText(1, 2, u"say \"hi\" \u00e9", u"a # b").bytes);
    EXPECT_EQ(steps[6].kind, RealmStep::DELAY);
    EXPECT_EQ(steps[6].id, 250u);
    EXPECT_EQ(steps[7].kind, RealmStep::RAW);
    // The groups "0c00" and "ff" are joined into one run of bytes. The explicit length 3 keeps the
    // zero byte in the expected string.
    EXPECT_EQ(steps[7].bytes, std::string("\x0c\x00\xff", 3));
    EXPECT_EQ(steps[8].kind, RealmStep::CLOSE);
    EXPECT_EQ(steps[9].kind, RealmStep::TRAVEL);
    EXPECT_EQ(steps[9].id, 101u);
    EXPECT_EQ(steps[10].kind, RealmStep::CHAT_TRAVEL);
    EXPECT_EQ(steps[11].kind, RealmStep::GUILD_REPLY);
    EXPECT_EQ(steps[11].id, 25u);
    EXPECT_EQ(steps[12].kind, RealmStep::LOGIN_NOTICES);
}

TEST(RealmScript, ABadLineIsReportedWithItsNumber)
{
    // The numeric cases sit just outside their ranges where it matters: -2147483649 is one below
    // the lowest signed 32-bit value, 65536 one above 16 bits and 256 one above 8 bits.
    struct Case
    {
        const char* line;
        // A fragment of the expected message, looked for after the line prefix has been checked.
        const char* error;
    } cases[] = {
        {"jump 3", "unknown step \"jump\""},
        {"send", "send needs a message id"},
        {"send 126", "the game server sends no message 126"},  // a gap of its ids
        {"send 19 40", "the game server sends no message 19"}, // the client's message
        {"send x", "\"x\" is not a message id"},
        {"send 13", "message 13, field 1 is missing"},
        {"send 13 1 2", "message 13, 1 value too many"},
        {"send 13 5000000000", "message 13, field 1: 5000000000 does not fit in 4 bytes"},
        {"send 13 -2147483649", "does not fit in 4 bytes"},
        {"send 13 12abc", "\"12abc\" is not a number"},
        {"send 13 1.5.2", "\"1.5.2\" is not a float"},
        {"send 13 \"42\"", "field 1 takes no quoted text"},
        {"send 14 1 2 hello \"x\"", "field 3: text is written in double quotes"},
        {"send 14 1 2 \"unended", "text without its closing quote"},
        {"send 14 1 2 \"\\q\" \"\"", "unknown escape \\q"},
        {"send 14 1 2 \"\\u00\" \"\"", "\\u needs four hexadecimal digits"},
        {"wait 500", "the client sends no message 500"},
        {"wait", "wait takes one number"},
        {"delay -5", "\"-5\" is not a whole number"},
        {"delay 1.5", "\"1.5\" is not a whole number"},
        {"raw 0c0", "odd number of hexadecimal digits"},
        {"raw zz", "\"zz\" is not hexadecimal bytes"},
        {"raw", "raw needs at least one byte"},
        {"walk", "walk needs an agent number"},
        {"walk 1 2", "walk takes one agent number"},
        {"answer x send 13 1", "answer needs an agent number"},
        {"answer 2 13 1", "answer takes an agent number and a send line"},
        {"answer 2 send", "answer needs a message id"},
        {"answer 2 send 126", "the game server sends no message 126"},
        {"answer 2 send 13", "message 13, field 1 is missing"},
        {"close now", "close takes nothing"},
        {"travel", "travel takes one number"},
        {"travel 65536", "\"65536\" is not a whole number of 16 bits"}, // the hand-off's field
        {"chat-travel 3", "chat-travel takes nothing"},
        {"login-notices now", "login-notices takes nothing"},
        {"guild-answer 256", "\"256\" is not a whole number of 8 bits"}, // the result's field
        {"end", "end without its repeat"},
        {"repeat -1", "repeat takes one whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<RealmStep> steps;
        std::string error;
        // The bad line is always the third, after a valid step and a comment, so the number is
        // right only if comment lines are counted too.
        EXPECT_FALSE(RealmScriptParse(std::string("send 12\n# two\n") + c.line + "\nsend 12\n",
                                      &steps, &error));
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Text at the field's limit, and one character over it.
    std::vector<RealmStep> steps;
    std::string error;
    const std::string longest(GC_GAME_TEXT_CHARS - 1, 'w');
    EXPECT_TRUE(RealmScriptParse("send 14 1 2 \"" + longest + "\" \"\"", &steps, &error)) << error;
    EXPECT_FALSE(RealmScriptParse("send 14 1 2 \"" + longest + "w\" \"\"", &steps, &error));
    // Fields are counted from 1 after the message id, so the first text, following the values 1
    // and 2, is field 3.
    EXPECT_NE(error.find("field 3: at most 255 characters"), std::string::npos) << error;
}

TEST(RealmScript, RepeatsUnrollTheirSteps)
{
    std::vector<RealmStep> steps;
    std::string error;
    ASSERT_TRUE(RealmScriptParse("send 12\n"
                                 "repeat 2\n"
                                 "  delay 5\n"
                                 "  repeat 3   # nested\n"
                                 "    send 13 1\n"
                                 "  end\n"
                                 "end\n"
                                 "repeat 0\n"
                                 "  send 12\n"
                                 "end\n",
                                 &steps, &error))
        << error;
    std::string kinds;
    for (const RealmStep& step : steps)
        kinds += step.kind == RealmStep::SEND ? 's' : step.kind == RealmStep::DELAY ? 'd' : '?';
    // The outer block runs twice, each time giving one delay and three sends: 1 + 2 * (1 + 3) = 9
    // steps. The block repeated 0 times adds nothing.
    EXPECT_EQ(kinds, "sdsssdsss");
    EXPECT_FALSE(RealmScriptParse("send 12\nrepeat 2\nsend 12\n", &steps, &error));
    // An unclosed block is reported at the line that opened it, not at the end of the script.
    EXPECT_EQ(error, "line 2: repeat without its end");
    EXPECT_FALSE(RealmScriptParse("repeat 1000001\nsend 12\nend\n", &steps, &error));
    // 1000001 rounds of one step pass the limit by one, and the error names the line of the end,
    // not of the repeat.
    EXPECT_EQ(error, "line 3: more than 1000000 steps");
}

TEST(RealmScript, AFileErrorNamesTheFileAndLine)
{
    // A writable array, because mkstemp replaces the X characters in place.
    char path[] = "/tmp/realmscript-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path) << "send 12\nsend 13 1 2\n";
    std::vector<RealmStep> steps;
    std::string error;
    EXPECT_FALSE(RealmScriptLoad(path, &steps, &error));
    EXPECT_EQ(error, std::string(path) + ":2: message 13, 1 value too many");
    std::remove(path);
    EXPECT_FALSE(RealmScriptLoad(path, &steps, &error));
    // The path alone is named here, since no line was read.
    EXPECT_EQ(error, std::string(path) + ": cannot be read");
}

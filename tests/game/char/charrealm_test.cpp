// The realm's step builders for the character messages give the records the
// script reader packs from the same fields (both by the client's tables).
#include "tools/realm/realmchar.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each case pairs a step made by a builder with a script line spelling out the same message; the
// loop parses the line and compares the two byte strings, so neither side needs hand-written
// bytes.
TEST(CharRealm, StepBuildersMatchTheScriptReader)
{
    const uint32_t words[5] = {1, 2, 3, 4, 0x100};
    // Fifteen different values, so that two stats packed in the wrong order change the bytes.
    const uint32_t stats[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // A line lists every field, including those its builder fills in itself, such as the 0 before
    // "Alice" in 0x58. The preference block passes length 3 because its middle byte is zero and
    // would otherwise end the string.
    const struct
    {
        RealmStep step;
        const char* line;
    } cases[] = {
        {RealmStepCharMonsterClass(9, words, 3, 12, u"Guard"),
         "send 0x55 9 1 2 3 4 0x100 3 12 \"Guard\""},
        {RealmStepCharPlayerName(7, u"Alice"), "send 0x57 7 \"Alice\""},
        {RealmStepCharPlayer(7, 1, 0x300000, 2, 0x800, u"Alice"),
         "send 0x58 7 1 0x300000 2 0x800 0 \"Alice\""},
        {RealmStepCharLocalPlayer(7), "send 0x5a 7"},
        {RealmStepCharTeamToken(0x7465616d), "send 0xf1 0x7465616d"},
        {RealmStepCharStats(stats), "send 0xe8 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},
        {RealmStepCharStatDelta(9, -2), "send 0xed 9 -2"},
        {RealmStepCharStatus(1, 0x10), "send 0xef 1 0x10"},
        {RealmStepCharPrefBlock(std::string("\x03\x00\x07", 3)), "send 0xb4 030007"},
        {RealmStepCharCreate(1, 0x30000007, 10.0f, -20.0f, 0x7465616d, 1000),
         "send 32 1 0x30000007 1 1 10.0 -20.0 0 1.0 0.0 1 200.0 1.0 20.0 0x7465616d 20.0 "
         "0 0 1000 0 0.0 0.0 inf inf 0 0 inf inf 0"},
    };
    for (const auto& c : cases) {
        std::vector<RealmStep> steps;
        std::string error;
        ASSERT_TRUE(RealmScriptParse(c.line, &steps, &error)) << c.line << ": " << error;
        // Stops the test before steps[0] is read from an empty vector.
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].kind, RealmStep::SEND);
        EXPECT_EQ(steps[0].bytes, c.step.bytes) << c.line;
    }
}

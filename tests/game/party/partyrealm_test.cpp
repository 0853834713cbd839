// The realm's step builders for the party messages give the records the
// script reader packs from the same fields (both by the client's tables).
#include "tools/realm/realmparty.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each case pairs a step built by a typed helper with a script line carrying the same fields. The
// line is parsed and its packed bytes must equal the builder's, so a changed field order or width
// on one side alone shows up here.
TEST(PartyRealm, StepBuildersMatchTheScriptReader)
{
    // Fields not set here must come out as zeros and an empty string in the script line: values[3]
    // = 4 is the fourth number after the kind, and more[2] = 9 the third after the empty string.
    RealmPartyListing listing;
    listing.id = 7;
    listing.kind = 2;
    listing.values[3] = 4;
    listing.name = u"Seekers";
    listing.more[2] = 9;
    listing.valueI = 0x10000;
    const struct
    {
        RealmStep step;
        const char* line;
    } cases[] = {
        {RealmStepPartyDescribeBegin(5), "send 0x1d1 5"},
        {RealmStepPartyDescribeEnd(5), "send 0x1d2 5"},
        {RealmStepPartyPlayer(5, 7, 2), "send 0x1ca 5 7 2"},
        {RealmStepPartyHero(5, 8, 300, 1, 0), "send 0x1c1 5 8 300 1 0"},
        {RealmStepPartyHenchman(5, 301, u"Merc", 1, 2), "send 0x1be 5 301 \"Merc\" 1 2"},
        {RealmStepPartyOwn(5, 1), "send 0x1b1 5 1"},
        {RealmStepPartyLink(6, true), "send 0x1c4 6"},
        {RealmStepPartyLink(7, false), "send 0x1c3 7"},
        {RealmStepPartyBattle(0, 1, u"Arena", 100, 1, 9), "send 0x1b2 0 1 \"Arena\" 100 1 9"},
        {RealmStepPartyCode(0x1e3, 9), "send 0x1e3 9"},
        {RealmStepPartyState(2, 1, u"Go"), "send 0x1d8 2 1 \"Go\""},
        {RealmStepPartyListing(listing), "send 0x1dc 7 2 0 0 0 4 0 \"Seekers\" \"\" 0 0 9 0x10000"},
    };
    for (const auto& c : cases) {
        std::vector<RealmStep> steps;
        std::string error;
        ASSERT_TRUE(RealmScriptParse(c.line, &steps, &error)) << c.line << ": " << error;
        // Must stop the test on failure, since steps[0] is read next.
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].kind, RealmStep::SEND);
        EXPECT_EQ(steps[0].bytes, c.step.bytes) << c.line;
    }
}

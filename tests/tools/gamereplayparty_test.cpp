// The party client played by the replay tool against the realm's game
// server: the UI messages a party description, the own party, its lists,
// marks, battle entries and states give, and the party messages that do not
// fit, which are dropped while the connection stays up.
#include "tests/tools/tooltest.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

class GameReplayParty : public CToolTest
{
  protected:
    // The "ui ID WORD" lines of the party's UI messages (0x10000112 to
    // 0x1000013c), in order over all frames.
    std::vector<std::string> PlayUi(const std::string& script)
    {
        const std::vector<std::string> args = {
            "--script", std::string(TL_SOURCE_DIR) + "/tools/realm/scripts/" + script, "--frames",
            "3", "--char"};
        std::string out;
        EXPECT_EQ(ToolRunReplay(args, "", &out), 0) << out;
        std::vector<std::string> ui;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            unsigned id = 0;
            if (std::sscanf(line.c_str(), "  ui 0x%x", &id) == 1 && id >= 0x10000112 &&
                id <= 0x1000013c)
                ui.push_back(line.substr(5));
        }
        return ui;
    }
};

} // namespace

TEST_F(GameReplayParty, ADescribedOwnPartyItsListsMarksBattlesAndStates)
{
    const std::vector<std::string> expected = {
        "0x10000112 5", // own party 5
        "0x10000120 -", // the leader
        "0x1000011e 6", // party 6 asks to join
        "0x1000011f 7", // party 7 is asked
        "0x10000113 7", // marks: 7, 8, then 8 again
        "0x10000113 8", "0x10000113 8",
        "0x10000114 -", // one battle entry shown, the registered one quietly
        "0x10000128 1", // the battle request holds the membership lock
        "0x10000116 1",
        "0x1000012e 1", // the game state starts; the same state again is quiet
        "0x1000012e 0",
        "0x10000114 -", // the battle request ends: entries gone, lock open
        "0x10000116 0", "0x10000128 0",
        "0x1000012f 6", // party 6 leaves the incoming list
        "0x10000121 7", // player 10 joins party 7, outside a description
        "0x10000119 0", // henchman 302 joins the own party, hero 300 leaves
        "0x1000011d 0", "0x10000130 0", // and one more member is counted
    };
    EXPECT_EQ(PlayUi("party-demo.txt"), expected);
}

TEST_F(GameReplayParty, MessagesThatDoNotFitAreDropped)
{
    const std::vector<std::string> expected = {
        "0x10000115 88",  "0x10000117 200", "0x1000012a 88", "0x10000138 200",
        "0x10000138 80",                                    // 0x1e3: code 80 with result 9
        "0x1000013c 200", "0x10000114 -",   "0x10000116 0", // 0x1b9 without 0x1b8: no lock message
        "0x10000130 4", // the party described once still takes its value
    };
    EXPECT_EQ(PlayUi("party-bad.txt"), expected);
}

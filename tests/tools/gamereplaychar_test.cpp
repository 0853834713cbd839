// The character client played by the replay tool against the realm's game
// server: classes, players and characters appear, the controlled character
// walks on a written map, the requests keep to their guards, stats are
// published once per step, preference uploads wait for a character, and bad
// server values are dropped while the connection stays up.
#include "tests/tools/tooltest.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CReplayCharAgent
{
    float x = 0, y = 0;
};

struct CReplayCharFrame
{
    std::vector<std::string> av; // "AvCreateChar 2 536870913"
    std::vector<std::string> ui; // "0x10000066 9"
    std::vector<unsigned> sent;  // client message ids
    std::map<std::string, int> results;
    std::map<unsigned, CReplayCharAgent> agents;
    std::string state;
};

std::vector<CReplayCharFrame> ReplayCharFrames(const std::string& out)
{
    std::vector<CReplayCharFrame> frames;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("frame ", 0) == 0) {
            frames.emplace_back();
            continue;
        }
        if (frames.empty() || line.size() < 3)
            continue;
        CReplayCharFrame& f = frames.back();
        const std::string body = line.substr(2);
        std::istringstream words(body);
        std::string word;
        words >> word;
        const std::string rest = body.size() > word.size() ? body.substr(word.size() + 1) : "";
        if (word == "av") {
            f.av.push_back(rest);
        } else if (word == "ui") {
            f.ui.push_back(rest);
        } else if (word == "sent") {
            f.sent.push_back(unsigned(std::stoul(rest)));
        } else if (word == "result") {
            const size_t eq = rest.rfind(" = ");
            f.results[rest.substr(0, eq)] = std::stoi(rest.substr(eq + 3));
        } else if (word == "char") {
            f.state = rest;
        } else if (word == "agent") {
            unsigned id = 0;
            CReplayCharAgent a;
            if (std::sscanf(rest.c_str(), "%u %f %f", &id, &a.x, &a.y) == 3)
                f.agents[id] = a;
        }
    }
    return frames;
}

unsigned ReplayCharCount(const std::vector<CReplayCharFrame>& frames, unsigned id)
{
    unsigned n = 0;
    for (const CReplayCharFrame& f : frames)
        for (unsigned s : f.sent)
            n += s == id;
    return n;
}

class GameReplayChar : public CToolTest
{
  protected:
    std::vector<CReplayCharFrame> Play(const std::string& script, unsigned frames,
                                       const std::vector<std::string>& commands, bool map = false,
                                       std::string* output = nullptr)
    {
        std::vector<std::string> args = {"--script",
                                         script[0] == '/' ? script
                                                          : std::string(TL_SOURCE_DIR) +
                                                                "/tools/realm/scripts/" + script,
                                         "--frames", std::to_string(frames), "--char"};
        for (const std::string& c : commands)
            args.insert(args.end(), {"--do", c});
        std::string out;
        EXPECT_EQ(ToolRunReplay(args, map ? Path("content.dat") : "", &out), 0) << out;
        if (output)
            *output = out;
        return ReplayCharFrames(out);
    }
};

bool ReplayCharHas(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

// The distance the agent went in one frame.
float ReplayCharStep(const std::vector<CReplayCharFrame>& frames, size_t frame, unsigned agent)
{
    const CReplayCharAgent& a = frames[frame - 1].agents.at(agent);
    const CReplayCharAgent& b = frames[frame].agents.at(agent);
    return std::hypot(b.x - a.x, b.y - a.y);
}

} // namespace

// Monster classes and players arrive before their characters: each agent of
// definition 1 gets a character view of its class (a player's with its
// player id), the local player's becomes the controlled character, and an
// agent that leaves loses its view.
TEST_F(GameReplayChar, ClassesPlayersAndCharactersAppear)
{
    const std::vector<CReplayCharFrame> frames = Play("char-appear.txt", 14, {});
    ASSERT_EQ(frames.size(), 14u);
    const std::vector<std::string>& av = frames[0].av;
    EXPECT_TRUE(ReplayCharHas(av, "AvCreatePlayerChar 1 805306375 7"));
    EXPECT_TRUE(ReplayCharHas(av, "AvCreateChar 2 536870913"));
    EXPECT_TRUE(ReplayCharHas(av, "AvCreateChar 3 536870914"));
    EXPECT_TRUE(ReplayCharHas(av, "AvCreatePlayerChar 4 805306376 8"));
    EXPECT_TRUE(ReplayCharHas(av, "AvSetControlledAgent 1"));
    EXPECT_TRUE(ReplayCharHas(av, "AvCharSetProfessions 1 3 2")); // from the appearance
    // The game server sends the level character select shows (20, with its
    // experience) once the local player's character stands.
    EXPECT_EQ(frames[0].state, "controlled=1 local=7 players=9 classes=3 stats=146000,0,0,0,0,0,0,0,"
                               "0,20,0,0,0,0,0");
    bool removed = false;
    for (const CReplayCharFrame& f : frames)
        removed |= ReplayCharHas(f.av, "AvRemoveChar 3");
    EXPECT_TRUE(removed);
    EXPECT_EQ(frames.back().agents.count(3), 0u);
    EXPECT_EQ(frames.back().agents.count(4), 1u);
}

// On the sample map's east room: a goal walk moves the predicted agent at
// once at full speed and sends 0x3c; walking by keys sends 0x3b and moves at
// 0.66 of full speed backwards and 0.75 sideways; a position report goes out
// once per move of 1 or more; turning while standing sends 0x3e once per
// new pair.
TEST_F(GameReplayChar, TheControlledCharacterWalks)
{
    const std::vector<CReplayCharFrame> frames =
        Play("char-walk.txt", 42,
             {"3 walk-goal 1260 -300", "5 position", "6 position", "13 walk-dir -1 0 30 -1 0",
              "21 walk-dir 0 1 30 0 1", "30 position", "31 position", "32 position",
              "34 rotate 0.5", "36 rotate 0", "37 rotate 0", "40 walk-goal 99999 0"},
             true);
    ASSERT_EQ(frames.size(), 42u);
    // frames[n - 1] is frame n.
    const float full = 200.0f * 0.033f;
    EXPECT_EQ(frames[2].sent, std::vector<unsigned>{0x3c});
    EXPECT_NEAR(ReplayCharStep(frames, 3, 1), full, 0.15); // positions print to 0.1
    EXPECT_NEAR(frames[11].agents.at(1).x, 1260.0f, 0.05); // arrived
    EXPECT_NEAR(frames[11].agents.at(1).y, -300.0f, 0.05);
    // Two reports while walking: it moved more than 1 between them.
    EXPECT_EQ(frames[4].sent, std::vector<unsigned>{0x45});
    EXPECT_EQ(frames[5].sent, std::vector<unsigned>{0x45});
    EXPECT_EQ(frames[12].sent, std::vector<unsigned>{0x3b});
    EXPECT_NEAR(ReplayCharStep(frames, 14, 1), 0.66f * full, 0.15);  // positions print to 0.1
    EXPECT_LT(frames[14].agents.at(1).x, frames[13].agents.at(1).x); // backwards
    EXPECT_EQ(frames[20].sent, std::vector<unsigned>{0x3b});
    EXPECT_NEAR(ReplayCharStep(frames, 22, 1), 0.75f * full, 0.15);  // positions print to 0.1
    EXPECT_GT(frames[22].agents.at(1).y, frames[21].agents.at(1).y); // sideways
    // Standing: the first report goes out, the next two not.
    EXPECT_EQ(frames[29].sent, std::vector<unsigned>{0x45});
    EXPECT_TRUE(frames[30].sent.empty());
    EXPECT_TRUE(frames[31].sent.empty());
    // Turning while standing, and its release, once each.
    EXPECT_EQ(frames[33].sent, std::vector<unsigned>{0x3e});
    EXPECT_EQ(frames[35].sent, std::vector<unsigned>{0x3e});
    EXPECT_TRUE(frames[36].sent.empty());
    // A goal outside the map is refused: nothing is sent.
    EXPECT_TRUE(frames[39].sent.empty());
    EXPECT_EQ(ReplayCharCount(frames, 0x45), 3u);
}

// A walk almost straight into a wall slides along it at 0.33 of full speed,
// never slower.
TEST_F(GameReplayChar, AWalkAlongAWallKeepsAThirdOfItsSpeed)
{
    const std::vector<CReplayCharFrame> frames =
        Play("char-wall.txt", 16, {"3 walk-dir 0.995 0.0998 100 1 0"}, true);
    ASSERT_EQ(frames.size(), 16u);
    const float full = 200.0f * 0.033f;
    EXPECT_NEAR(ReplayCharStep(frames, 3, 1), full, 0.15); // towards the wall
    EXPECT_EQ(frames.back().agents.at(1).x, 2304.0f);
    EXPECT_NEAR(ReplayCharStep(frames, 15, 1), 0.33f * full, 0.15); // along it
}

// Every guard class answers as documented: on an outpost the requests of
// game maps return the map's kind and send nothing; with a dead controlled
// character the living guards return ~(status >> 4); and the target test
// answers its table of types.
TEST_F(GameReplayChar, RequestsKeepToTheirGuards)
{
    const std::vector<CReplayCharFrame> frames = Play("char-guards.txt", 14,
                                                      {"2 map 0",
                                                       "2 request dialog 5",
                                                       "2 request action1 2 1",
                                                       "2 request hero-flag 2 10 10",
                                                       "2 request hero-add 3",
                                                       "2 skill-use 0 2",
                                                       "2 request effect 4",
                                                       "2 request controlled",
                                                       "2 auto-facing 1",
                                                       "2 aim 0 1",
                                                       "3 map 1",
                                                       "3 request hero-flag 2 10 10",
                                                       "3 request hero-add 3",
                                                       "3 request item-split 9 1",
                                                       "3 request action0 2 0",
                                                       "3 can-target 0 1",
                                                       "3 can-target 0 2",
                                                       "3 can-target 2 1",
                                                       "3 can-target 3 2",
                                                       "3 can-target 3 6",
                                                       "3 can-target 4 1",
                                                       "3 can-target 5 6",
                                                       "3 can-target 5 7",
                                                       "3 can-target 16 6",
                                                       "3 can-target 9 3",
                                                       "3 can-target 9 2",
                                                       "3 can-target 12 6",
                                                       "3 can-target 13 1",
                                                       "3 can-target 14 5",
                                                       "3 can-target 18 5",
                                                       "3 can-target 19 2",
                                                       "3 can-target 8 2",
                                                       "3 can-target 10 2",
                                                       "3 can-target 1 8",
                                                       "3 can-target 15 8",
                                                       "12 request dialog 5",
                                                       "12 request action2 2 0",
                                                       "12 request agent 2",
                                                       "12 skill-use 0 2",
                                                       "12 request effect 4",
                                                       "12 request action0 2 0"});
    ASSERT_EQ(frames.size(), 14u);
    const auto& outpost = frames[1].results;
    EXPECT_EQ(outpost.at("dialog"), 0);
    EXPECT_EQ(outpost.at("action1"), 0);
    EXPECT_EQ(outpost.at("hero-flag"), 0); // the map's kind: nothing sent
    EXPECT_EQ(outpost.at("hero-add"), 0);
    EXPECT_EQ(outpost.at("skill-use"), 0);
    EXPECT_EQ(outpost.at("effect"), 0);
    EXPECT_EQ(outpost.at("controlled"), 0);
    // 0x39, 0x31 with its ally call 0x21, 0x1c, 0x27, 0x2c; no 0x18, no 0x44.
    EXPECT_EQ(frames[1].sent, (std::vector<unsigned>{0x39, 0x31, 0x21, 0x1c, 0x27, 0x2c}));
    EXPECT_TRUE(ReplayCharHas(frames[1].ui, "0x1000004f 1")); // stopped first

    const auto& game = frames[2].results;
    EXPECT_EQ(game.at("hero-flag"), 0);
    EXPECT_EQ(game.at("hero-add"), 1); // not on a game map
    EXPECT_EQ(game.at("item-split"), 0);
    EXPECT_EQ(game.at("action0"), 0);
    EXPECT_EQ(frames[2].sent, (std::vector<unsigned>{0x18, 0x2a, 0x24}));
    const std::map<std::string, int> targets = {
        {"can-target 0 1", 1},  {"can-target 0 2", 0},  {"can-target 2 1", 0},
        {"can-target 3 2", 1},  {"can-target 3 6", 0},  {"can-target 4 1", 0},
        {"can-target 5 6", 1},  {"can-target 5 7", 0},  {"can-target 16 6", 1},
        {"can-target 9 3", 1},  {"can-target 9 2", 0},  {"can-target 12 6", 1},
        {"can-target 13 1", 0}, {"can-target 14 5", 1}, {"can-target 18 5", 1},
        {"can-target 19 2", 0}, {"can-target 8 2", 0},  {"can-target 10 2", 0},
        {"can-target 1 8", 0},  {"can-target 15 8", 0},
    };
    for (const auto& [name, expect] : targets)
        EXPECT_EQ(game.at(name), expect) << name;

    // Facing its aim by itself: one turn, reported once, 250 ms on.
    EXPECT_EQ(outpost.at("aim"), 0);
    EXPECT_EQ(ReplayCharCount(frames, 0x3e), 1u);
    EXPECT_TRUE(frames[8].sent.empty());
    // Dead (status 0x10): ~(0x10 >> 4) for the living guards, nothing sent.
    const auto& dead = frames[11].results;
    EXPECT_EQ(dead.at("dialog"), ~1);
    EXPECT_EQ(dead.at("action2"), ~1);
    EXPECT_EQ(dead.at("agent"), ~1);
    EXPECT_EQ(dead.at("skill-use"), ~1);
    EXPECT_EQ(dead.at("effect"), 0); // needs a character, alive or not
    EXPECT_EQ(dead.at("action0"), 0);
    EXPECT_EQ(frames[11].sent, (std::vector<unsigned>{0x27, 0x24}));
}

// 0xe8 announces the changed stats that were not 0; two 0xed in one step are
// published together once, a later one on its own; stat 15 is dropped.
// The realm's game server builds the own inventory through the item
// client's tables: the sword is equipped and shows, gold and storage gold
// change, and the malformed messages at the end change nothing.
TEST_F(GameReplayChar, TheRealmBuildsTheOwnInventory)
{
    const std::vector<CReplayCharFrame> frames = Play("item-inventory.txt", 3, {});
    std::vector<std::string> ui;
    for (const CReplayCharFrame& f : frames)
        ui.insert(ui.end(), f.ui.begin(), f.ui.end());
    EXPECT_TRUE(ReplayCharHas(ui, "0x100000ed 1 5 0 1")); // sword equipped, shown
    EXPECT_TRUE(ReplayCharHas(ui, "0x100000ea 1 1000"));  // gold
    EXPECT_TRUE(ReplayCharHas(ui, "0x100000eb 1 250"));   // storage gold
}

TEST_F(GameReplayChar, StatsArePublishedOncePerStep)
{
    const std::vector<CReplayCharFrame> frames = Play("char-stats.txt", 8, {});
    ASSERT_EQ(frames.size(), 8u);
    std::vector<std::string> ui;
    unsigned queued = 0;
    for (const CReplayCharFrame& f : frames) {
        ui.insert(ui.end(), f.ui.begin(), f.ui.end());
        for (const std::string& call : f.av)
            queued += call == "AvCharQueueCallback";
    }
    EXPECT_EQ(ui, (std::vector<std::string>{"0x10000066 14", "0x10000066 9", "0x10000066 3"}));
    EXPECT_EQ(queued, 2u);
    std::string last;
    for (const CReplayCharFrame& f : frames)
        if (!f.state.empty())
            last = f.state;
    EXPECT_EQ(last.substr(last.find("stats=")), "stats=1,2,3,5,5,6,7,8,9,13,11,12,13,14,16");
}

// The server's preference block is taken; the client's uploads go out only
// while its character is in play.
TEST_F(GameReplayChar, PreferenceUploadsWaitForACharacter)
{
    const std::vector<CReplayCharFrame> frames =
        Play("char-prefs.txt", 8,
             {"1 pref-flag 11", "2 pref-flag 11", "2 prefs 16", "5 prefs 16", "8 prefs 16"});
    ASSERT_EQ(frames.size(), 8u);
    // The block turns the character's flag 11 (key 36) off.
    EXPECT_EQ(frames[0].results.at("pref-flag 11"), 1);
    EXPECT_EQ(frames[1].results.at("pref-flag 11"), 0);
    EXPECT_EQ(ReplayCharCount(frames, 0x43), 1u);
    EXPECT_EQ(frames[4].sent, std::vector<unsigned>{0x43});
}

// Out-of-order account messages, ids above their limits, stat 15, a hint
// with the client's bit, creation keys of no known class and an override of
// an unknown class are all dropped; the connection stays up and the last
// message is handled.
TEST_F(GameReplayChar, BadServerValuesAreDropped)
{
    std::string out;
    const std::vector<CReplayCharFrame> frames = Play("char-bad.txt", 3, {}, false, &out);
    ASSERT_EQ(frames.size(), 3u);
    // The first 0x30, the list of 0x84 and the last 0x31.
    EXPECT_EQ(frames[0].ui,
              (std::vector<std::string>{frames[0].ui[0], "0x100000b6 1", frames[0].ui[2]}));
    EXPECT_EQ(frames[0].av, std::vector<std::string>{"AvCreateChar 4 536870913"});
    EXPECT_EQ(frames[0].state,
              "controlled=0 local=0 players=0 classes=2 stats=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    for (const char* logged :
         {"0x31 before the account-name data", "0x30: the account-name data exists already",
          "player id 5000000 above the limit", "monster class 16384 above the limit",
          "0xed: stat 15", "hint id 0x10000001", "refused by definition 1",
          "0xad: monster class 9 is not known", "0x83: more than 1024 values collected"})
        EXPECT_NE(out.find(logged), std::string::npos) << logged;
}

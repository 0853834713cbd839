// The replay tool plays the realm's agent scripts over loopback in lock step
// with the client's agent worlds; the frames it prints are checked here.
#include "tests/tools/tooltest.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CReplayAgent
{
    float x = 0, y = 0, dx = 0, dy = 0;
    unsigned plane = 0;
};

struct CReplayFrame
{
    unsigned sync = 0, predicted = 0;
    std::vector<std::string> notes; // "move-arrived 1"
    std::vector<unsigned> sent;
    std::map<unsigned, CReplayAgent> agents;
};

std::vector<CReplayFrame> ReplayFrames(const std::string& out)
{
    std::vector<CReplayFrame> frames;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "frame") {
            frames.emplace_back();
            continue;
        }
        if (frames.empty())
            continue;
        CReplayFrame& f = frames.back();
        if (word == "notify") {
            std::string code, agentWord;
            unsigned agent = 0;
            words >> code >> agentWord >> agent;
            f.notes.push_back(code + " " + std::to_string(agent));
        } else if (word == "sent") {
            unsigned id = 0;
            words >> id;
            f.sent.push_back(id);
        } else if (word == "time") {
            std::sscanf(line.c_str(), " time sync=%u predicted=%u", &f.sync, &f.predicted);
        } else if (word == "agent") {
            unsigned id = 0;
            CReplayAgent a;
            if (std::sscanf(line.c_str(), " agent %u %f %f plane %u facing %f %f", &id, &a.x, &a.y,
                            &a.plane, &a.dx, &a.dy) == 6)
                f.agents[id] = a;
        }
    }
    return frames;
}

std::string ReplayScript(const std::string& name)
{
    return std::string(TL_SOURCE_DIR) + "/tools/realm/scripts/" + name;
}

unsigned ReplayCount(const std::vector<CReplayFrame>& frames, const std::string& note)
{
    unsigned n = 0;
    for (const CReplayFrame& f : frames)
        for (const std::string& s : f.notes)
            n += s == note;
    return n;
}

class GameReplayTool : public CToolTest
{
  protected:
    // Runs a script on an open world, or on the map tool's sample map.
    std::vector<CReplayFrame> Play(const std::string& script, unsigned frames,
                                   unsigned frameMs = 33, bool map = false,
                                   std::string* output = nullptr,
                                   const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"--script",   ReplayScript(script),
                                         "--frames",   std::to_string(frames),
                                         "--frame-ms", std::to_string(frameMs)};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string out;
        EXPECT_EQ(ToolRunReplay(args, map ? Path("content.dat") : "", &out), 0) << out;
        if (output)
            *output = out;
        return ReplayFrames(out);
    }
};

} // namespace

// 100 units at 200 units/s and half speed take 1,000 ms: the predicted twin
// is where that puts it at every frame, and it arrives once. Lock step makes
// every run print the same frames.
TEST_F(GameReplayTool, AMoveTakesItsTimeAndArrivesOnce)
{
    std::string first, second;
    const std::vector<CReplayFrame> frames = Play("agent-move.txt", 40, 33, false, &first);
    ASSERT_EQ(frames.size(), 40u);
    for (const CReplayFrame& f : frames) {
        ASSERT_EQ(f.agents.count(1), 1u);
        const float expect = std::min(100.0f, float(f.predicted - 1000) / 10);
        EXPECT_NEAR(f.agents.at(1).x, expect, 0.05) << "at " << f.predicted;
        EXPECT_EQ(f.agents.at(1).y, 0.0f);
    }
    EXPECT_EQ(ReplayCount(frames, "create 1"), 1u);
    ASSERT_EQ(ReplayCount(frames, "move-arrived 1"), 1u);
    for (size_t i = 0; i < frames.size(); ++i)
        if (!frames[i].notes.empty() && frames[i].notes[0] == "move-arrived 1") {
            EXPECT_GE(frames[i].predicted, 2000u);
            EXPECT_LT(frames[i - 1].predicted, 2000u);
        }
    Play("agent-move.txt", 40, 33, false, &second);
    EXPECT_EQ(first, second);
}

// The same move on a map file loaded through the map: the open east room of
// the map tool's sample; an agent walking onto the obstacle stops short of
// it, one walking past steps round it.
TEST_F(GameReplayTool, OnAMapObstaclesStopOrTurnTheAgents)
{
    const std::vector<CReplayFrame> moved = Play("agent-move.txt", 40, 33, true);
    ASSERT_EQ(moved.size(), 40u);
    EXPECT_NEAR(moved.back().agents.at(1).x, 100.0f, 0.05);

    const std::vector<CReplayFrame> frames = Play("agent-blocked.txt", 60, 33, true);
    ASSERT_EQ(frames.size(), 60u);
    const CReplayAgent& blocked = frames.back().agents.at(1);
    EXPECT_EQ(blocked.x, 1536.0f);
    EXPECT_GT(blocked.y, 200.0f);
    EXPECT_LE(blocked.y, 384.0f - 96 - 20); // the obstacle's edge less the radius
    EXPECT_EQ(frames[frames.size() - 2].agents.at(1).y, blocked.y); // standing
    EXPECT_EQ(ReplayCount(frames, "move-stopped 1"), 1u);
    // The other left its straight line (facing east-north-east) to go round.
    const CReplayAgent& start = frames[0].agents.at(2);
    const CReplayAgent& round = frames.back().agents.at(2);
    EXPECT_GT(start.dx, 0.0f);
    EXPECT_NE(round.dx / round.dy, start.dx / start.dy);
}

// Frames of 32 ms: the predicted clock runs at 32/32 level with the server,
// 33/32 with the server 300 ms ahead, 31/32 with it behind. A silence of
// 1,250 ms sends message 10 once; the clock then slows to a stop; the first
// frame after the next time message sends 11 once.
TEST_F(GameReplayTool, TheClockRateAndTheSilenceRamp)
{
    const std::vector<CReplayFrame> frames = Play("agent-clock.txt", 160, 32);
    ASSERT_EQ(frames.size(), 160u);
    std::map<unsigned, unsigned> steps; // predicted ms per frame -> frames
    size_t sent10 = 0, sent11 = 0, lastTime = 0;
    unsigned tens = 0, elevens = 0, stood = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        const unsigned step = frames[i].predicted - frames[i - 1].predicted;
        if (!sent10)
            ++steps[step];
        if (frames[i].sync != frames[i - 1].sync)
            lastTime = i;
        stood += sent10 && !sent11 && step == 0;
        for (unsigned id : frames[i].sent) {
            if (id == 10) {
                ++tens;
                sent10 = i;
                // The first frame with 1,250 ms or more of silence (the
                // frame of the last time message counts its own 32 ms).
                EXPECT_GE((i - lastTime + 1) * 32, 1250u);
                EXPECT_LT((i - lastTime) * 32, 1250u);
            } else if (id == 11) {
                ++elevens;
                sent11 = i;
                EXPECT_EQ(lastTime, i); // in the frame the time came back
            }
        }
    }
    EXPECT_GE(steps[32], 4u);
    EXPECT_GE(steps[33], 5u);
    EXPECT_GE(steps[31], 5u);
    EXPECT_EQ(tens, 1u);
    EXPECT_EQ(elevens, 1u);
    EXPECT_GT(sent11, sent10);
    EXPECT_GT(stood, 3u); // standing still from 3,250 ms of silence
}

// Message 34 for agent 0 removes every agent of both worlds without moving
// either clock; the id is then free for a new agent.
TEST_F(GameReplayTool, ClearAllRemovesEveryAgentAndKeepsTheClocks)
{
    const std::vector<CReplayFrame> frames = Play("agent-clear.txt", 8);
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[3].notes, std::vector<std::string>{"server-event 2"});
    EXPECT_EQ(frames[4].notes, (std::vector<std::string>{"destroy 2", "destroy 1"}));
    EXPECT_EQ(frames[4].sync, frames[3].sync);
    EXPECT_TRUE(frames[4].agents.empty());
    EXPECT_EQ(frames[5].notes, std::vector<std::string>{"create 1"});
    EXPECT_EQ(frames[5].agents.at(1).x, -500.0f);
}

// Bad values from the server are logged and dropped; the connection stays
// up and a good move afterwards still arrives.
TEST_F(GameReplayTool, BadServerValuesAreDroppedAndTheConnectionStays)
{
    std::string out;
    const std::vector<CReplayFrame> frames = Play("agent-bad.txt", 40, 33, false, &out);
    ASSERT_EQ(frames.size(), 40u);
    for (const char* logged : {
             "agent id 0 outside 1..65535",
             "agent id 1, which is in use",
             "agent id 70000 outside 1..65535",
             "definition 9",
             "bad radii",
             "Agent message 32 for agent 2: point outside the world",
             "Agent message 32 for agent 2: facing rule 16",
             "Agent message 41 for agent 1: point outside the world",
             "Agent message 42 for agent 1: point outside the world",
             "Agent message 44 for agent 1: point outside the world",
             "Agent message 37 for agent 1: facing rule 16",
             "Agent message 43 for agent 1: facing rule 16",
             "Agent message 43 for agent 1: move speed out of range",
             "rotation rate not above 0",
             "maximum speed out of range",
             "negative time",
             "agent 77, which does not exist",
             "changes its visibility while it moves",
         })
        EXPECT_NE(out.find(logged), std::string::npos) << logged;
    EXPECT_EQ(ReplayCount(frames, "create 1"), 1u);
    EXPECT_EQ(ReplayCount(frames, "create 2"), 0u);
    EXPECT_EQ(ReplayCount(frames, "move-arrived 1"), 1u);
    EXPECT_NEAR(frames.back().agents.at(1).x, 100.0f, 0.05);
}

TEST_F(GameReplayTool, BadArgumentsAndScripts)
{
    Write("bad.txt", "send 31 1000\nsend 32 1 2 3\n");
    std::string out;
    EXPECT_EQ(ToolRunWithErrors("gamereplay",
                                {"--script", Path("bad.txt"), "--rect", "0", "0", "10", "10"},
                                &out),
              2);
    EXPECT_NE(out.find(Path("bad.txt") + ":2: message 32, field 4 is missing"), std::string::npos)
        << out;
    EXPECT_EQ(ToolRun("gamereplay", {"--script", Path("bad.txt")}), 2); // no map or rectangle
}

// Agents touch at their radii plus the definition's spacing (20 + 20 + 56),
// or, of one definition and one team, at twice the smaller team radius.
TEST_F(GameReplayTool, AgentsStopAtTheirContactDistance)
{
    const std::vector<CReplayFrame> frames = Play("agent-contact.txt", 60);
    ASSERT_EQ(frames.size(), 60u);
    EXPECT_NEAR(frames.back().agents.at(1).x, 300.0f - 96, 0.05);
    EXPECT_NEAR(frames.back().agents.at(3).x, 300.0f - 20, 0.05);
    EXPECT_EQ(ReplayCount(frames, "move-stopped 1"), 1u);
    EXPECT_EQ(ReplayCount(frames, "move-stopped 3"), 1u);
}

// A predicted twin more than 25 walking units from where the server's twin
// was at the predicted time jumps there; one 25 or fewer away is steered.
TEST_F(GameReplayTool, TheTrackTeleportsFarTwinsAndSteersNearOnes)
{
    const std::vector<CReplayFrame> frames = Play("agent-track.txt", 30);
    ASSERT_EQ(frames.size(), 30u);
    size_t jump = 0;
    for (size_t i = 1; i < frames.size() && !jump; ++i)
        if (frames[i - 1].agents.at(1).x - frames[i].agents.at(1).x > 25)
            jump = i;
    ASSERT_NE(jump, 0u);
    // Onto the server's stopping point: 330 ms at 200 units/s.
    EXPECT_EQ(frames[jump].agents.at(1).x, 66.0f);
    EXPECT_EQ(frames.back().agents.at(1).x, 66.0f);
    // Agent 2 turns in the same frame without going back.
    const CReplayAgent& before = frames[jump - 1].agents.at(2);
    const CReplayAgent& after = frames[jump].agents.at(2);
    EXPECT_EQ(before.y, 500.0f);
    EXPECT_GT(after.y, 500.0f);
    EXPECT_GT(after.x, before.x);
    EXPECT_LT(after.x - before.x, 5.0f);
    EXPECT_GT(frames.back().agents.at(2).y, after.y);
}

// The player's own moves: a server movement within 100 units of the
// recorded prediction keeps it; one far from it (and 400 walking units from
// the predicted twin) ends it and re-synchronises every agent.
TEST_F(GameReplayTool, TheControlledAgentsHistoryMatchOrAResync)
{
    const std::vector<CReplayFrame> kept =
        Play("agent-history.txt", 20, 33, false, nullptr, {"--move", "3", "1", "300", "0"});
    ASSERT_EQ(kept.size(), 20u);
    for (size_t i = 3; i < kept.size(); ++i) {
        EXPECT_TRUE(kept[i].notes.empty()) << i;
        EXPECT_NEAR(kept[i].agents.at(1).x, 6.6f * float(i - 1), 0.05) << i;
    }

    const std::vector<CReplayFrame> frames =
        Play("agent-resync.txt", 50, 33, false, nullptr, {"--move", "10", "1", "0", "2000"});
    ASSERT_EQ(frames.size(), 50u);
    EXPECT_EQ(ReplayCount(frames, "move-stopped 1"), 1u);
    EXPECT_EQ(ReplayCount(frames, "move-stopped 2"), 1u);
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].notes.empty())
            continue;
        EXPECT_EQ(frames[i].notes, (std::vector<std::string>{"move-stopped 1", "move-stopped 2"}));
        // The player's agent walked north; the server's twin is south.
        EXPECT_GT(frames[i - 1].agents.at(1).y, 100.0f);
        EXPECT_LT(frames[i].agents.at(1).y, -200.0f);
        EXPECT_GT(frames[i].agents.at(2).x, frames[i - 1].agents.at(2).x);
    }
}

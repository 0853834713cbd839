// Support for the tool tests: a temporary folder per test and a runner that
// starts a built tool with an argument list (no shell).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A fixture owning a temporary folder, removed with everything in it when the
// test ends.
class CToolTest : public testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    void Write(const std::string& name, const std::string& data) const;
    // The file's bytes; empty when it does not exist.
    std::string Read(const std::string& name) const;

    std::string m_dir;
};

// A tool test that also runs a server tool in the background on a free port.
// The server ends when the test asks it to (or at the end of the test), with
// a generous time limit of its own as a last resort.
class CServerToolTest : public CToolTest
{
  protected:
    // Starts `tool` with `args` plus its port, port-file and stop-file
    // arguments; the port once it listens, 0 when it did not start.
    unsigned StartServer(const std::string& tool, std::vector<std::string> args);
    // Asks the server to end and waits for it.
    void StopServer();
    void TearDown() override;

    std::thread m_server;
    std::string m_serverOut;
    int m_serverResult = -1;
    std::atomic<bool> m_serverEnded{false};
};

// Starts the built tool `tool` with `args` and waits for it. Standard error is
// discarded; standard output is returned in `output` when given, else
// discarded. Returns the exit code, or -1 when the tool could not start or did
// not exit normally.
int ToolRun(const std::string& tool, const std::vector<std::string>& args,
            std::string* output = nullptr);
// As ToolRun, with standard error in `output` too (after standard output's
// lines as they came).
int ToolRunWithErrors(const std::string& tool, const std::vector<std::string>& args,
                      std::string* output);

// Runs gamereplay with `args` on the map tool's sample map (written into
// the archive first) or, with no archive, on an open world rectangle
// (-3000, -3000) to (3000, 3000); as ToolRunWithErrors.
int ToolRunReplay(std::vector<std::string> args, const std::string& archive, std::string* output);

// scripts/console-screenshots.sh against the live instance: the console's
// window logs in, and the events view is written as an image and as the
// list it shows, with the event the event manager received.

#include "EnterpriseEvhost.h"
#include "EvhostTestWire.h"
#include "KvLoopback.h"
#include "KvProgram.h"
#include "TalvosFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    return cells;
}

TEST(ConsoleScreenshots, TheEventsViewShowsTheInstancesEventsInSixColumns) {
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    const uint32_t computer = server.AgentComputerId();
    ASSERT_NE(computer, 0u) << "the agent did not register";
    auto client = server.EvhostClient();
    ASSERT_NE(client, nullptr);
    SendReport(*client, computer,
               {MakeEvent("disk full on the screenshot computer", 5, 3, static_cast<int>(std::time(nullptr)))});

    const fs::path dir = server.Root() / "screenshots";
    const std::string buildDir = std::string("BUILD_DIR=") + KV_BUILD_DIR;
    const kvtest::ProgramResult run = kvtest::RunProgram({"/usr/bin/env", "INSTANCE_DIR=" + server.Root().string(),
                                                          buildDir, "/bin/bash", KV_SCREENSHOT_SCRIPT, dir.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_GT(fs::file_size(dir / "events.png"), 0u);
    ASSERT_TRUE(fs::exists(dir / "messages.txt"));
    EXPECT_EQ(kvtest::ReadTextFile((dir / "messages.txt").string()), "");

    const std::vector<std::string> lines = Lines(kvtest::ReadTextFile((dir / "events.txt").string()));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Cells(lines[0]).size(), 6u) << lines[0];
    bool found = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = Cells(lines[i]);
        EXPECT_EQ(cells.size(), 6u) << lines[i];
        if (cells.size() == 6 && cells[4] == "disk full on the screenshot computer") found = true;
    }
    EXPECT_TRUE(found) << kvtest::ReadTextFile((dir / "events.txt").string());
}

}  // namespace

// scripts/console-screenshots.sh against the live instance: the console's
// window logs in, and each view (the agent computer's group, the events, the
// computer's product information, the reports) is written as an image and
// as the list it shows, with the instance's computer, event and product.

#include "EnterpriseEvhost.h"
#include "EvhostTestWire.h"
#include "KvLoopback.h"
#include "KvProgram.h"
#include "TalvosFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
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

// The name of the agent's computer, as the agent registered it.
std::string AgentComputerName(const TalvosFixture& server) {
    const std::string ini = kvtest::ReadTextFile((server.Root() / "agent-data/agent.ini").string());
    std::smatch match;
    static const std::regex displayName("(^|\n)display_name=([^\r\n]+)");
    return std::regex_search(ini, match, displayName) ? match[2].str() : std::string();
}

// The script against the fixture's instance, with extra environment.
kvtest::ProgramResult RunScript(const TalvosFixture& server, const fs::path& dir,
                                const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv = {"/usr/bin/env", "INSTANCE_DIR=" + server.Root().string(),
                                     std::string("BUILD_DIR=") + KV_BUILD_DIR};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {"/bin/bash", KV_SCREENSHOT_SCRIPT, dir.string()});
    return kvtest::RunProgram(argv);
}

TEST(ConsoleScreenshots, EachViewIsWrittenAsAnImageAndAsTheListItShows) {
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    const uint32_t computer = server.AgentComputerId();
    ASSERT_NE(computer, 0u) << "the agent did not register";
    const std::string computerName = AgentComputerName(server);
    ASSERT_FALSE(computerName.empty());
    auto client = server.EvhostClient();
    ASSERT_NE(client, nullptr);
    SendReport(*client, computer,
               {MakeEvent("disk full on the screenshot computer", 5, 3, static_cast<int>(std::time(nullptr)))});

    const fs::path dir = server.Root() / "screenshots";
    const kvtest::ProgramResult run = RunScript(server, dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(fs::exists(dir / "messages.txt"));
    EXPECT_EQ(kvtest::ReadTextFile((dir / "messages.txt").string()), "");

    // Each view: its column count and a cell one of its rows must hold
    // (column -1: no row is required).
    struct ViewCase {
        std::string name;
        size_t titles;
        int column;
        std::string cell;
    };
    const std::vector<ViewCase> views = {
        {"groups", 7, 0, computerName},
        {"events", 6, 4, "disk full on the screenshot computer"},
        // The instance's repository names the agent's product 3.
        {"products", 2, 0, "Orlani Dxr Agent"},
        {"reports", 6, -1, ""},
    };
    for (const ViewCase& view : views) {
        SCOPED_TRACE(view.name);
        ASSERT_TRUE(fs::exists(dir / (view.name + ".png")));
        EXPECT_GT(fs::file_size(dir / (view.name + ".png")), 0u);
        const std::string text = kvtest::ReadTextFile((dir / (view.name + ".txt")).string());
        EXPECT_EQ(text.find('\r'), std::string::npos) << "LF line ends";
        const std::vector<std::string> lines = Lines(text);
        ASSERT_GE(lines.size(), 1u);
        const std::vector<std::string> titles = Cells(lines[0]);
        EXPECT_EQ(titles.size(), view.titles) << lines[0];
        for (const std::string& title : titles) EXPECT_FALSE(title.empty()) << lines[0];
        bool found = view.column < 0;
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> cells = Cells(lines[i]);
            EXPECT_LE(cells.size(), view.titles) << lines[i];
            if (view.column >= 0 && cells.size() > static_cast<size_t>(view.column) && cells[view.column] == view.cell)
                found = true;
        }
        EXPECT_TRUE(found) << "no row with \"" << view.cell << "\" in column " << view.column << ":\n" << text;
    }

    // The agent's pages, the whole sheet framing the plug-in's 660 x 440
    // dialog, from the plug-in that the console downloaded from the server.
    for (const char* image : {"agent-general.png", "agent-communication.png"}) {
        SCOPED_TRACE(image);
        const std::string png = kvtest::ReadTextFile((dir / image).string());
        ASSERT_GE(png.size(), 24u);
        ASSERT_EQ(png.compare(12, 4, "IHDR"), 0);
        const auto number = [&png](size_t at) {
            uint32_t value = 0;
            for (size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(png[i]);
            return value;
        };
        EXPECT_GE(number(16), 660u);
        EXPECT_GE(number(20), 440u);
    }
    EXPECT_TRUE(kvtest::ReadTextFile((server.Root() / "console-data/GuiPlugins/3/GuiPlugin.dll").string()) ==
                kvtest::ReadTextFile(KV_AGENT_SETUP_PLUG));
}

// A view that does not end within its limit leaves its files missing, and
// the script says so and fails; the other images are still taken.
TEST(ConsoleScreenshots, AViewOverItsTimeLimitIsMissingAndTheScriptFails) {
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    const fs::path dir = server.Root() / "screenshots-late";
    const kvtest::ProgramResult run = RunScript(server, dir, {"VIEW_TIMEOUT=0.01"});
    EXPECT_NE(run.exitCode, 0) << run.output;
    for (const char* view : {"groups", "events", "products", "reports"}) {
        EXPECT_FALSE(fs::exists(dir / (std::string(view) + ".png"))) << view;
        EXPECT_NE(run.output.find("the " + std::string(view) + " view was not taken"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(std::string(view) + ".txt was not written"), std::string::npos) << run.output;
    }
    EXPECT_TRUE(fs::exists(dir / "tree.png"));
    EXPECT_TRUE(fs::exists(dir / "messages.txt"));
}

// A limit that is no number of seconds is refused before anything runs.
TEST(ConsoleScreenshots, ALimitThatIsNoNumberOfSecondsIsRefused) {
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    for (const char* limit : {"0", "-5", "abc", "1;true", "0.0"}) {
        const fs::path dir = server.Root() / "screenshots-refused";
        const kvtest::ProgramResult run = RunScript(server, dir, {std::string("VIEW_TIMEOUT=") + limit});
        EXPECT_NE(run.exitCode, 0) << limit;
        EXPECT_NE(run.output.find("VIEW_TIMEOUT must be a number"), std::string::npos) << limit << run.output;
        EXPECT_FALSE(fs::exists(dir / "login.png")) << limit;
    }
}

}  // namespace

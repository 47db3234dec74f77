// A product from its package to a computer, all real: the package is
// imported through the console's upload into the in-process server's
// repository, the real agent registers with that server, and a console's
// InstallComputers runs the server's setup job, which asks the agent to
// install; the agent fetches the package from the server and runs the
// package's (fixture) setup library. What the setup library reports decides
// the job's end, as the computer's log and software list show.

#include "ConsoleOpsTestSupport.h"
#include "ProductPackageFixture.h"

#include "CAgentTestInstance.h"
#include "CScopedEnv.h"

#include "jobs/CServerJobBase.h"
#include "nodes/CNodeContainer.h"
#include "repository/CSoftwareRepository.h"
#include "service/ServerGlobals.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::Text;
using namespace setuptest;

// The fixture plug-in's product: once the setup is done the product's
// plug-in is what the agent runs for it.
constexpr uint32_t kProduct = 101;
constexpr char kGuid[] = "c0a8e5d2-41b7-4f3e-9a6d-2e8b7f1c0d94";

class SetupJobInstall : public consoletest::AdminConsoleTest {
protected:
    void SetUp() override {
        AdminConsoleTest::SetUp();
        if (HasFatalFailure()) return;
        // The server's import extracts with the archive library beside it,
        // the agent's installation with the one beside the agent.
        const fs::path library = consoletest::ConsoleTestServer::ServerDir() / "libKvPack.so";
        if (!fs::exists(library)) fs::copy_file(KVPACK_LIBRARY_FILE, library);
        fs::copy_file(KVPACK_LIBRARY_FILE, fs::path(agent.InstallDir()) / "libKvPack.so");
        // The job waits at most a minute for the agent's report.
        ComputerJobTimings timings = GetComputerJobTimings();
        timings.installWaitMs = 60000;
        timings.pollMs = 20;
        SetComputerJobTimings(timings);

        std::string why;
        const std::string package =
            MakeProductPackage(consoletest::ConsoleTestServer::Root() / "stage", kProduct, "Lab product", why);
        ASSERT_FALSE(package.empty()) << why;
        CSoapSoftware added{};
        ASSERT_EQ(UploadPackage(*admin, package, added), SOAP_OK) << admin->FaultText();
        ASSERT_EQ(added.mulId, kProduct);

        agent.SetServerUrl("http://127.0.0.1:" + std::to_string(server->SyncPort()));
        ASSERT_TRUE(agent.Start()) << agent.Diagnostics();
        pc = WaitForComputerOfGuid(Container(), Utf8ToWide(kGuid));
        ASSERT_NE(pc, CNodeContainer::kNoNode) << "the agent did not register\n" << agent.Diagnostics();
        // Registered with the agent (the registration records it right after
        // the computer) and without the product.
        ASSERT_TRUE(WaitUntil([&] { return Container().NodeHasSoftwareID(pc, 3, true, true); }));
        ASSERT_FALSE(Container().NodeHasSoftwareID(pc, kProduct, true, true));
        // The registration is complete once the agent has the id the server
        // gave it and the server has the agent's port: before, the job's
        // probe finds no agent and the job leaves the installation pending.
        ASSERT_TRUE(agent.WaitForLog("Registered with the server as agent")) << agent.Diagnostics();
        ASSERT_TRUE(WaitUntil([&] {
            return GetComputerAgentPort(Container(), pc, server->Manager().GetServerConfig()) ==
                   static_cast<uint32_t>(agent.Port());
        }));
    }
    void TearDown() override {
        SetComputerJobTimings(ComputerJobTimings());
        AdminConsoleTest::TearDown();
    }

    // What the setup library does (its setup data, inherited from the root)
    // and where it reports (the product's configuration data).
    void SetSetupMode(const std::wstring& mode) {
        CConfigTree setup;
        setup.AddChild(L"fixture")->AddChild(L"mode", mode);
        ASSERT_TRUE(Container().SetNodesSetupData({0}, kProduct, setup));
        CConfigTree configuration;
        configuration.AddChild(L"fixture")->AddChild(L"report", Utf8ToWide(Report().string()));
        ASSERT_TRUE(Container().SetNodesConfigData({0}, kProduct, configuration));
    }

    fs::path Report() const { return fs::path(agent.Root()) / "setup-report.txt"; }

    // A console's InstallComputers; the jobs that the registration started
    // hold the computer for a while (30005), so it asks again until they end.
    unsigned int Install() {
        std::vector<unsigned int> ids{pc};
        CSoapNodeIDs nodes{};
        nodes.pulNodeIDs = ids.data();
        nodes.__sizepulNodeIDs = 1;
        unsigned int ret = 99;
        WaitUntil([&] {
            EXPECT_EQ(soap_call_InstallComputers(soap(), endpoint(), "", Text(""), Text(""), nodes, kProduct, ret),
                      SOAP_OK)
                << admin->FaultText();
            return ret != 30005;
        });
        return ret;
    }

    // The computer's own log as the server wrote it.
    std::string NodeLog() {
        std::wstring name;
        if (!Container().GetNodeLogFileName(pc, name) || name.empty()) return std::string();
        for (const auto& file : fs::recursive_directory_iterator(consoletest::ConsoleTestServer::DataDir()))
            if (file.is_regular_file() && file.path().filename() == WideToUtf8(name)) return ReadAll(file.path());
        return std::string();
    }

    // The agent's local command channel is named machine-wide: one of this
    // process's own, which the agent inherits, keeps the test's command from
    // reaching an agent of another test.
    CScopedEnv channel{"ORLANI_AGENT_CHANNEL", "setup-job-" + std::to_string(getpid())};
    CAgentTestInstance agent{kGuid};
    uint32_t pc = CNodeContainer::kNoNode;
};

TEST_F(SetupJobInstall, TheAgentRunsThePackagesSetupAndTheProductArrives) {
    SetSetupMode(L"report");
    EXPECT_EQ(Install(), 0u);

    // The setup library ran in the agent, from the package the server sent.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Report()) && !ReadAll(Report()).empty(); }))
        << agent.Diagnostics() << NodeLog();
    std::vector<std::string> lines;
    std::istringstream report(ReadAll(Report()));
    for (std::string line; std::getline(report, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << ReadAll(Report());
    EXPECT_EQ(lines[0], "SetupFixture");
    EXPECT_EQ(lines[2], std::to_string(kProduct));
    EXPECT_EQ(lines[3], kSetupLibrary);
    EXPECT_EQ(lines[4], kInstaller);

    // The product's own setup ends by installing its plug-in into the agent,
    // which tells the server of the new product: that ends the job.
    const kvtest::ProgramResult plugin =
        kvtest::RunProgram({"env", "ORLANI_REGISTRY=" + agent.RegistryPath(), AGENT_PROGRAM_FILE, "--install-plugin",
                            "fixture", AGENT_FIXTURE_PLUGIN_FILE});
    ASSERT_EQ(plugin.exitCode, 0) << plugin.output << agent.Diagnostics();
    ASSERT_TRUE(WaitUntil([&] { return NodeLog().find("[7327]") != std::string::npos; })) << NodeLog();
    EXPECT_TRUE(Container().NodeHasSoftwareID(pc, kProduct, true, true));
    std::vector<NodeErrorStateInfo> errors;
    Container().GetNodeErrorStateInfo(pc, kProduct, errors);
    EXPECT_TRUE(errors.empty()) << NodeLog();
}

TEST_F(SetupJobInstall, ASetupThatFailsEndsTheJobWithItsText) {
    SetSetupMode(L"fail:the disk is full");
    EXPECT_EQ(Install(), 0u);

    // The agent reports the failure to the server; the job fails with the
    // setup's own text.
    ASSERT_TRUE(WaitUntil([&] { return NodeLog().find("the disk is full") != std::string::npos; }))
        << agent.Diagnostics() << NodeLog();
    ASSERT_TRUE(WaitUntil([&] { return !Container().IsNodeBusy(pc); }));
    EXPECT_FALSE(Container().NodeHasSoftwareID(pc, kProduct, true, true));
    // The agent's report was reset; what stays is the failed job's own
    // error, with the setup's text.
    std::vector<NodeErrorStateInfo> errors;
    Container().GetNodeErrorStateInfo(pc, kProduct, errors);
    ASSERT_EQ(errors.size(), 1u) << NodeLog();
    EXPECT_EQ(errors[0].entry.text, L"Installation of Lab product: the disk is full");
    EXPECT_EQ(NodeLog().find("[7327]"), std::string::npos) << NodeLog();
    EXPECT_FALSE(fs::exists(Report()));
}

}  // namespace

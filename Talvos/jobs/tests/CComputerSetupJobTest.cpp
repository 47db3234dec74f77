// The setup job over a small software repository (a product with an
// installer and an OS list, and a package that is only files): what it
// decides from the computer's state and software, what it keeps for later,
// and how it fails. No agent answers here.

#include "jobs/CComputerSetupJob.h"

#include "ServerJobTestSupport.h"

#include "repository/CSoftwareRepository.h"
#include "service/CKvServerConfiguration.h"

#include "corlibw/FileUtils.h"

using namespace jobtest;

namespace {

constexpr uint32_t kFilesPackage = 65535;
constexpr uint32_t kWin7 = 0x03060100;
constexpr uint32_t kWinXpProfessional = 0x03020102;

// A repository index with the product 120 (installer, Windows XP
// Professional only), the agent 3 and a package of plain files.
const wchar_t* const kSoftwareIni =
    L"[Software0]\r\nName=Scanner\r\nID=120\r\nMaxCount=100000\r\nWithInstaller=True\r\n"
    L"TemplateFile=\r\nInstaller=setup.zip\r\nPlugin=\r\nReportLib=\r\nGuiPlugin=\r\nStatic=False\r\n"
    L"OsVersion=WINXPPROF\r\nVersion=1.0\r\nIcon=\r\nFile0=setup.zip\r\n"
    L"[Software1]\r\nName=Agent\r\nID=3\r\nMaxCount=100000\r\nWithInstaller=True\r\n"
    L"TemplateFile=\r\nInstaller=agent.zip\r\nPlugin=\r\nReportLib=\r\nGuiPlugin=\r\nStatic=False\r\n"
    L"OsVersion=ALL\r\nVersion=1.0\r\nIcon=\r\nFile0=agent.zip\r\n"
    L"[Software2]\r\nName=Lab tools\r\nID=65535\r\nMaxCount=4294967295\r\nWithInstaller=False\r\n"
    L"TemplateFile=\r\nInstaller=\r\nPlugin=\r\nReportLib=\r\nGuiPlugin=\r\nStatic=False\r\n"
    L"OsVersion=ALL\r\nVersion=\r\nIcon=\r\nFile0=tools.txt\r\n";

class SetupJobTest : public ServerJobTest {
protected:
    void SetUp() override {
        ServerJobTest::SetUp();
        const fs::path data = temp.path() / "data";
        WriteFile(data / "Software" / "Software.ini", EncodeText(kSoftwareIni, TextEncoding::Utf16LE));
        WriteFile(data / "Software" / "65535" / "tools.txt", "tools");
        settings = std::make_unique<CKvServerConfiguration>(Utf8ToWide(data.string()));
        repository = std::make_unique<CSoftwareRepository>(*settings);
        ASSERT_TRUE(repository->LoadIni());
        ASSERT_TRUE(repository->HasSoftware(kProduct));
        ASSERT_FALSE(repository->GetWithInstaller(kFilesPackage));
        SetSoftwareRepository(repository.get());
        SetSoftwareRepositoryQueries(repository.get());
    }
    void TearDown() override {
        SetSoftwareRepositoryQueries(nullptr);
        SetSoftwareRepository(nullptr);
        repository.reset();
        ServerJobTest::TearDown();
    }

    std::unique_ptr<CKvServerConfiguration> settings;
    std::unique_ptr<CSoftwareRepository> repository;
};

struct SetupCase {
    const char* name;
    uint32_t softwareId;
    int32_t startState;
    const wchar_t* netName;
    std::vector<uint32_t> recorded;
    uint32_t osVersion;
    bool uninstall;
    bool modify;
    bool chained;
    bool agentFirst;
    // Expected:
    bool succeeded;
    int32_t finalState;
    std::vector<std::wstring> pending;
    // In the error text when the job failed; in the node log otherwise.
    std::wstring text;
};

const SetupCase kSetupCases[] = {
    // The reachable computer has the product: nothing is asked of the agent.
    {"InstalledProductNeedsNothing",
     kProduct,
     20001,
     kReachableName,
     {3, kProduct},
     kWinXpProfessional,
     false,
     false,
     false,
     false,
     true,
     20001,
     {},
     L""},
    {"UnsupportedOsNeedsNothing",
     kProduct,
     20001,
     kReachableName,
     {3},
     kWin7,
     false,
     false,
     false,
     false,
     true,
     20001,
     {},
     L""},
    // The agent is recorded but away: the installation waits for it.
    {"UnreachableWithAgentKeepsTheInstall",
     kProduct,
     20002,
     kUnreachableName,
     {3},
     kWinXpProfessional,
     false,
     false,
     false,
     false,
     true,
     20007,
     {L"Setup:install"},
     L"[2500]"},
    {"UnreachableWithAgentKeepsTheRemoval",
     kProduct,
     20002,
     kUnreachableName,
     {3, kProduct},
     kWinXpProfessional,
     true,
     false,
     false,
     false,
     true,
     20007,
     {L"Setup:remove"},
     L"[2501]"},
    {"UnreachableWithAgentKeepsTheChange",
     kProduct,
     20002,
     kUnreachableName,
     {3, kProduct},
     kWinXpProfessional,
     false,
     true,
     false,
     false,
     true,
     20007,
     {L"Setup:modify"},
     L""},
    {"AChangeOfAPackageNotThereNeedsNothing",
     kProduct,
     20002,
     kUnreachableName,
     {3},
     kWinXpProfessional,
     false,
     true,
     false,
     false,
     true,
     20002,
     {},
     L""},
    // Nothing can be done for a computer without a recorded agent.
    {"UnreachableWithoutAgentFails",
     kProduct,
     20005,
     kUnreachableName,
     {},
     kWinXpProfessional,
     false,
     false,
     false,
     true,
     false,
     20005,
     {},
     L"[2504]"},
    {"TheAgentOnAnUnreachableComputerThatHasOneFails",
     3,
     20002,
     kUnreachableName,
     {3},
     kWinXpProfessional,
     false,
     false,
     false,
     false,
     false,
     20002,
     {},
     L"[2504]"},
    // Work from a pending operation is never kept for later again.
    {"ChainedInstallOnAnAbsentAgentFails",
     kProduct,
     20002,
     kUnreachableName,
     {3},
     kWinXpProfessional,
     false,
     false,
     true,
     false,
     false,
     20002,
     {},
     L"[2521]"},
    {"ChainedRemovalOnAnAbsentAgentFails",
     kProduct,
     20002,
     kUnreachableName,
     {3, kProduct},
     kWinXpProfessional,
     true,
     false,
     true,
     false,
     false,
     20002,
     {},
     L"[2504]"},
    {"ChainedChangeOnAnUnreachableComputerFails",
     kProduct,
     20002,
     kUnreachableName,
     {3, kProduct},
     kWinXpProfessional,
     false,
     true,
     true,
     false,
     false,
     20002,
     {},
     L"[2504]"},
    // The agent is missing on a computer that answers (the state says so).
    {"AgentMissingWithoutAgentFirstFails",
     kProduct,
     20003,
     kReachableName,
     {},
     kWinXpProfessional,
     false,
     false,
     false,
     false,
     false,
     20003,
     {},
     L"[7407]"},
    // The agent is deployed first; no installer reaches a computer without
    // address (both installers are asked, the last answer is 7285).
    {"AgentMissingWithAgentFirstDeploysIt",
     kProduct,
     20003,
     kUnreachableName,
     {},
     kWinXpProfessional,
     false,
     false,
     false,
     true,
     false,
     20003,
     {},
     L";[7285]"},
    {"TheAgentItselfIsDeployed",
     3,
     20003,
     kUnreachableName,
     {},
     kWinXpProfessional,
     false,
     false,
     false,
     false,
     false,
     20003,
     {},
     L";[7285]"},
};

class SetupJobTable : public SetupJobTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupJobTable, TheStateAndTheRecordedSoftwareDecide) {
    const SetupCase& c = GetParam();
    const uint32_t pc = Computer(c.netName, c.startState, c.recorded);
    container->SetOsVersion(pc, c.osVersion);
    CComputerSetupJob job(nullptr, 7, pc, c.netName, c.softwareId, c.softwareId, CConfigTree(), c.uninstall, L"root",
                          L"secret", c.chained, c.agentFirst, nullptr, c.modify);
    job.Run();

    EXPECT_EQ(makers.Made(), c.pending);
    EXPECT_EQ(StateOf(pc), c.finalState);
    const std::vector<NodeErrorStateInfo> errors = Errors(pc, c.softwareId);
    const std::string log = NodeLog(pc);
    EXPECT_EQ(log.find("secret"), std::string::npos) << "the password is never logged";
    if (c.succeeded) {
        EXPECT_TRUE(errors.empty()) << WideToUtf8(errors.empty() ? L"" : errors.front().entry.text);
        if (!c.text.empty()) {
            EXPECT_NE(log.find(WideToUtf8(c.text)), std::string::npos) << log;
        }
        if (c.pending.empty() && c.text.empty()) {
            EXPECT_EQ(log.find("[2500]"), std::string::npos) << log;
        }
        return;
    }
    ASSERT_EQ(errors.size(), 1u);
    const std::wstring& text = errors.front().entry.text;
    EXPECT_NE(text.find(c.text), std::wstring::npos) << WideToUtf8(text);
    EXPECT_EQ(text.rfind(job.GetJobText() + L": ", 0), 0u) << WideToUtf8(text);
    EXPECT_NE(log.find(WideToUtf8(c.text)), std::string::npos) << "the failure is in the node log: " << log;
}

INSTANTIATE_TEST_SUITE_P(ComputerSetupJob, SetupJobTable, ::testing::ValuesIn(kSetupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupJobTest, DeployingTheAgentFirstDropsTheComputersPendingOperations) {
    const uint32_t pc = Computer(kUnreachableName, 20003, {});
    container->AddPendingOperation(pc, std::make_unique<RecordedOperation>(kProduct, L"Old"));
    CComputerSetupJob(nullptr, 7, pc, kUnreachableName, kProduct, kProduct, CConfigTree(), false, L"", L"", false, true,
                      nullptr, false)
        .Run();
    EXPECT_FALSE(container->HasPendingOperations(pc));
    const std::string log = NodeLog(pc);
    EXPECT_NE(log.find("[2500]"), std::string::npos) << log;
    EXPECT_NE(log.find("[2502]"), std::string::npos) << log;
}

TEST_F(SetupJobTest, JobTextsAndKindsFollowThePackage) {
    const uint32_t pc = Computer(kUnreachableName, 20002, {3});
    CComputerSetupJob install(nullptr, 7, pc, kUnreachableName, kProduct, kProduct, CConfigTree(), false, L"", L"",
                              false, false, nullptr, false);
    EXPECT_EQ(install.GetJobText(), L"Installation of Scanner");
    EXPECT_EQ(install.GetJobKind(), CServerJobBase::kJobKindSetup);
    CComputerSetupJob removal(nullptr, 7, pc, kUnreachableName, kProduct, kProduct, CConfigTree(), true, L"", L"",
                              false, false, nullptr, false);
    EXPECT_EQ(removal.GetJobText(), L"Removal of Scanner");
    // A package of files is set up for a product: the text names the product.
    const SetupFileParameters file{L"tools.txt", L""};
    CComputerSetupJob files(nullptr, 7, pc, kUnreachableName, kFilesPackage, kProduct, CConfigTree(), false, L"", L"",
                            false, false, &file, false);
    EXPECT_EQ(files.GetJobText(), L"Setup of Scanner");
    EXPECT_EQ(files.GetJobKind(), CServerJobBase::kJobKindFileSetup);
    Posts();
    files.Run();
    EXPECT_EQ(OfCode(Posts(), 28).size(), 1u) << "a files job posts change 28";
}

TEST(ParameterText, SectionsAndKeysInTheirOrder) {
    CConfigTree pullMode;
    CConfigTree* general = pullMode.SetChild(L"general", L"");
    general->SetChild(L"use_pull_mode", L"true");
    general->SetChild(L"port", L"5");
    EXPECT_EQ(ToParameterText(pullMode), L"[general]$port=5$use_pull_mode=true");

    CConfigTree two;
    two.SetChild(L"a", L"")->SetChild(L"k", L"v w");
    two.SetChild(L"b", L"");
    EXPECT_EQ(ToParameterText(two), L"[a]$k=v w$[b]");
    EXPECT_EQ(ToParameterText(CConfigTree()), L"");
}

}  // namespace

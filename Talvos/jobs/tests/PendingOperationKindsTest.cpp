// The five kinds of pending operations over a real node tree and software
// repository: their stored form in the node file, their comparisons, texts
// and software ids, and what an agent in pull mode receives for each.

#include "jobs/CComputerJobs.h"
#include "jobs/CPendingOperationKinds.h"

#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CPendingOperations.h"
#include "nodes/ExpatXMLStorage.h"
#include "nodes/tests/NodeTestSupport.h"
#include "repository/CSoftwareRepository.h"
#include "service/CKvServerConfiguration.h"
#include "service/ServerGlobals.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nodetest::MessageIdOf;
using nodetest::ReadFile;
using nodetest::TempDir;
using nodetest::WriteFile;

constexpr uint32_t kComputer = 1001;
constexpr uint32_t kInstallerPackage = 7;  // comes with an installer

std::string GoldenFile(const std::string& name) { return ReadFile(fs::path(KV_TEST_SOURCE_DIR) / "golden" / name); }

CConfigTree CommandItem(const std::wstring& name,
                        const std::vector<std::pair<std::wstring, std::wstring>>& parameters) {
    CConfigTree item;
    CConfigTree* command = item.AddChild(name);
    for (const auto& [key, value] : parameters) command->AddChild(key, value);
    return item;
}

// A node tree with one computer (1001, "PC1") holding configuration and
// setup data, and a repository with a package with an installer (7) and a
// set of files, both registered as the server's.
class PendingOperationKinds : public ::testing::Test {
protected:
    PendingOperationKinds() {
        nodetest::UseServerMessages();
        RegisterPendingOperationKinds();
        fs::create_directories(dir.path() / "data" / "Software");
        configuration = std::make_unique<CKvServerConfiguration>(Utf8ToWide((dir.path() / "data").string()));
        repository = std::make_unique<CSoftwareRepository>(*configuration);
        CSoftwarePackageInfo scanner;
        scanner.SetId(kInstallerPackage);
        scanner.SetName(L"Scanner");
        scanner.SetInstaller(L"setup.zip");
        scanner.GetFiles() = {L"setup.zip"};
        CSoftwarePackageInfo tools;
        tools.SetName(L"Tools");
        tools.SetWithInstaller(false);
        tools.GetFiles() = {L"b.txt", L"a.txt"};
        uint32_t id = 0;
        EXPECT_TRUE(repository->AddSoftware(scanner, id));
        EXPECT_TRUE(repository->AddSoftware(tools, filesPackage));  // the repository numbers file sets
        SetSoftwareRepository(repository.get());

        container.AddComputerNode(0, L"PC1", L"PC1", kComputer, L"", false);
        CConfigTree config;
        config.AddChild(L"scan")->AddChild(L"depth", L"3");
        container.SetNodesConfigData({kComputer}, kInstallerPackage, config);
        CConfigTree setup;
        setup.AddChild(L"install")->AddChild(L"dir", L"/opt/scanner");
        container.SetNodesSetupData({kComputer}, kInstallerPackage, setup);
    }
    ~PendingOperationKinds() override { SetSoftwareRepository(nullptr); }

    CPendingOperations& List() {
        return static_cast<CComputerNode*>(container.FindNode(kComputer))->GetPendingOperations();
    }
    bool Add(std::unique_ptr<CPendingOperation> operation) {
        return container.AddPendingOperation(kComputer, std::move(operation));
    }
    PendingOpRecord Wire(const CPendingOperation& operation) {
        PendingOpRecord out;
        operation.ToWire(out);
        return out;
    }

    TempDir dir;
    std::unique_ptr<CKvServerConfiguration> configuration;
    std::unique_ptr<CSoftwareRepository> repository;
    CNodeContainer container{0};
    CComputerJobs makers;
    uint32_t filesPackage = 0;
};

TEST_F(PendingOperationKinds, TheNodeFileWithEveryKindReadsBackByteForByte) {
    const std::string golden = GoldenFile("NodesPending.xml");
    WriteFile(dir.path() / "Nodes.xml", golden);
    {
        CriticalSectionLock hold(container.GetTreeLock());
        container.Clear();
        ExpatXMLStorage(container).Load(dir.wfile("Nodes.xml"));
    }
    ASSERT_NE(container.FindNode(kComputer), nullptr);
    std::vector<PendingOperationRecord> records;
    List().GetRecords(records, L"PC1", nullptr);
    const std::vector<std::pair<uint32_t, uint32_t>> idsAndProducts = {
        {1, 3}, {2, 5}, {3, 5}, {4, kInstallerPackage}, {5, 0xFFFFFFFF}, {6, 12}, {7, 9}};
    ASSERT_EQ(records.size(), idsAndProducts.size());
    const std::vector<std::wstring> texts = {L"Configuration", L"Command",    L"Update", L"Removal",
                                             L"Server tasks",  L"Setup file", L"Future"};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].id, idsAndProducts[i].first);
        EXPECT_EQ(records[i].productId, idsAndProducts[i].second);
        EXPECT_EQ(records[i].kindText, texts[i]) << i;
    }
    EXPECT_EQ(records[1].detailsText, L"Command scan");
    EXPECT_EQ(records[0].created, static_cast<uint32_t>(-2));

    PendingOpRecord first;
    ASSERT_TRUE(List().GetFirstAsWire(first));
    EXPECT_EQ(first.type, 1);
    EXPECT_EQ(ExpatXMLStorage(container).SaveToString(), golden);
}

TEST_F(PendingOperationKinds, EachKindTellsAPullAgentItsTypeAndData) {
    const CConfigTree command = CommandItem(L"scan", {{L"path", L"/home"}, {L"deep", L"1"}});

    struct Case {
        const char* what;
        std::unique_ptr<CPendingOperation> operation;
        int32_t type;
    };
    std::vector<Case> cases;
    cases.push_back({"config", makers.MakeConfigOperation(kInstallerPackage), 1});
    cases.push_back({"command", makers.MakeCommandOperation(5, command), 2});
    cases.push_back({"update", makers.MakeUpdateCommandOperation(5), 5});
    const uint32_t scanner = kInstallerPackage;
    cases.push_back({"install", makers.MakeInstallOperation(scanner, scanner, true, nullptr, false), 3});
    cases.push_back({"removal", makers.MakeInstallOperation(scanner, scanner, false, nullptr, true), 4});
    const SetupFileParameters file{L"b.txt", L"--quiet"};
    cases.push_back({"file", makers.MakeInstallOperation(filesPackage, filesPackage, true, &file, false), 6});
    cases.push_back({"tasks", makers.MakeSyncServerTasksOperation(), 7});
    for (Case& c : cases) {
        ASSERT_NE(c.operation, nullptr) << c.what;
        c.operation->Stamp(0, kComputer, L"PC1");
        c.operation->SetId(40);
        const PendingOpRecord wire = Wire(*c.operation);
        EXPECT_EQ(wire.type, c.type) << c.what;
        EXPECT_EQ(wire.pendingOpID, 40u) << c.what;
        EXPECT_EQ(wire.productid, c.operation->GetProductID()) << c.what;
        const bool withConfig = c.type == 1 || c.type == 3 || c.type == 4;
        EXPECT_EQ(wire.configData.sections.size(), withConfig ? 1u : 0u) << c.what;
        EXPECT_EQ(wire.setupData.sections.size(), c.type == 3 || c.type == 4 ? 1u : 0u) << c.what;
        EXPECT_EQ(wire.commandData.name, c.type == 2 ? L"scan" : L"") << c.what;
        EXPECT_EQ(wire.fileList.empty(), c.type != 6) << c.what;
    }
    EXPECT_EQ(cases.back().operation->GetProductID(), 0xFFFFFFFFu);

    const PendingOpRecord config = Wire(*cases[0].operation);
    ASSERT_EQ(config.configData.sections.size(), 1u);
    EXPECT_EQ(config.configData.sections[0].name, L"scan");
    ASSERT_EQ(config.configData.sections[0].parameters.size(), 1u);
    EXPECT_EQ(config.configData.sections[0].parameters[0].name, L"depth");
    EXPECT_EQ(config.configData.sections[0].parameters[0].value, L"3");

    const PendingOpRecord commandWire = Wire(*cases[1].operation);
    EXPECT_EQ(commandWire.commandData.parameters,
              (std::vector<CommandParameterRecord>{{L"deep", L"1"}, {L"path", L"/home"}}));

    const PendingOpRecord install = Wire(*cases[3].operation);
    EXPECT_EQ(install.setupData.sections[0].name, L"install");
    EXPECT_EQ(install.setupData.sections[0].parameters[0].value, L"/opt/scanner");

    const PendingOpRecord copy = Wire(*cases[5].operation);
    EXPECT_EQ(copy.fileName, L"b.txt");
    EXPECT_EQ(copy.fileParams, L"--quiet");
    EXPECT_EQ(copy.fileList, (std::vector<std::wstring>{repository->GetPackageFilePath(filesPackage, L"b.txt"),
                                                        repository->GetPackageFilePath(filesPackage, L"a.txt")}));

    // The update address comes from the update mirror; without one it is empty.
    EXPECT_EQ(Wire(*cases[2].operation).updateUrl, L"");

    // A package the repository does not hold cannot be described.
    CInstallOperation unknown(99, 99, true, L"", L"", false);
    try {
        Wire(unknown);
        ADD_FAILURE() << "no failure for an unknown package";
    } catch (const Exception& e) {
        EXPECT_EQ(MessageIdOf(e), 6004);
    }
}

TEST_F(PendingOperationKinds, DuplicatesIdsAndTheOlderKeys) {
    // A second configuration of the same product is dropped; the first keeps its id.
    ASSERT_TRUE(Add(makers.MakeConfigOperation(5)));
    EXPECT_FALSE(Add(makers.MakeConfigOperation(5)));
    // Other kinds for the same product are not duplicates.
    EXPECT_TRUE(Add(makers.MakeUpdateCommandOperation(5)));
    EXPECT_TRUE(Add(makers.MakeCommandOperation(5, CommandItem(L"scan", {}))));
    EXPECT_FALSE(Add(makers.MakeCommandOperation(5, CommandItem(L"scan", {}))));
    EXPECT_TRUE(Add(makers.MakeCommandOperation(5, CommandItem(L"scan", {{L"deep", L"1"}}))));
    // Two setups that differ only in the modify flag are the same.
    EXPECT_TRUE(Add(makers.MakeInstallOperation(kInstallerPackage, kInstallerPackage, true, nullptr, false)));
    EXPECT_FALSE(Add(makers.MakeInstallOperation(kInstallerPackage, kInstallerPackage, true, nullptr, true)));
    EXPECT_TRUE(Add(makers.MakeInstallOperation(kInstallerPackage, kInstallerPackage, false, nullptr, false)));
    EXPECT_TRUE(Add(makers.MakeSyncServerTasksOperation()));
    EXPECT_FALSE(Add(makers.MakeSyncServerTasksOperation()));
    EXPECT_EQ(List().GetIds(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));

    // Ids 3 and 7 give 8; no "ID" gives 0xFFFFFFFF and then 0; "SoftwareID" 12
    // without "ProductID" is the product and is saved as "ProductID".
    const struct {
        std::vector<std::pair<const wchar_t*, const wchar_t*>> first;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> second;
        std::vector<uint32_t> idsAfterAdd;
        uint32_t secondProduct;
    } cases[] = {
        {{{L"ID", L"3"}, {L"ProductID", L"5"}}, {{L"ID", L"7"}, {L"ProductID", L"6"}}, {3, 7, 8}, 6},
        {{{L"ID", L"3"}, {L"ProductID", L"5"}}, {{L"ProductID", L"6"}}, {3, 0xFFFFFFFF, 0}, 6},
        {{{L"ID", L"3"}, {L"ProductID", L"5"}}, {{L"ID", L"4"}, {L"SoftwareID", L"12"}}, {3, 4, 5}, 12},
    };
    for (const auto& c : cases) {
        CConfigTree stored;
        CConfigTree* a = stored.AddChild(L"PendingOp", L"Config");
        for (const auto& [key, value] : c.first) a->AddChild(key, value);
        CConfigTree* b = stored.AddChild(L"PendingOp", L"Config");
        for (const auto& [key, value] : c.second) b->AddChild(key, value);
        CPendingOperations list(0);
        list.Load(kComputer, L"PC1", stored);
        EXPECT_TRUE(list.Add(makers.MakeConfigOperation(77), kComputer, L"PC1"));
        EXPECT_EQ(list.GetIds(), c.idsAfterAdd);
        CConfigTree saved;
        list.Save(saved);
        auto second = std::next(saved.GetChildren().begin());
        EXPECT_EQ(second->second->GetChild(L"ProductID")->GetString(), std::to_wstring(c.secondProduct));
        EXPECT_FALSE(second->second->HasKey(L"SoftwareID"));
    }
}

TEST_F(PendingOperationKinds, WaitingSetupsChangeTheSoftwareTheComputerIsTakenToHave) {
    const struct {
        const char* what;
        uint32_t softwareId;
        uint32_t productId;
        bool install;
        std::wstring fileName;
        std::vector<uint32_t> before;
        std::vector<uint32_t> after;
    } cases[] = {
        {"install of 7", 7, 7, true, L"", {3, 5}, {3, 5, 7}},
        {"install of 7 present", 7, 7, true, L"", {3, 7}, {3, 7}},
        {"removal of 5", 5, 5, false, L"", {3, 5, 7}, {3, 7}},
        {"removal of 5 absent", 5, 5, false, L"", {3, 7}, {3, 7}},
        {"removal of the agent", 3, 3, false, L"", {3, 5, 7}, {}},
        {"removal of the agent absent", 3, 3, false, L"", {5}, {5}},
        {"a file of 12 for 5", 12, 5, true, L"a.txt", {3}, {3}},
    };
    for (const auto& c : cases) {
        CInstallOperation operation(c.softwareId, c.productId, c.install, c.fileName, L"", false);
        std::vector<uint32_t> ids = c.before;
        operation.AdjustSoftwareIDs(ids);
        EXPECT_EQ(ids, c.after) << c.what;
    }
    EXPECT_EQ(CInstallOperation(12, 5, true, L"", L"", false).GetSetupSoftwareID(), 12u);
    EXPECT_EQ(CInstallOperation(12, 5, true, L"a.txt", L"", false).GetSetupSoftwareID(), 5u);

    // Through the computer: its software ids while the operations wait.
    ASSERT_TRUE(Add(makers.MakeInstallOperation(kInstallerPackage, kInstallerPackage, true, nullptr, false)));
    std::vector<uint32_t> ids;
    container.GetNodeSoftwareIDs(kComputer, ids, true, false);
    EXPECT_NE(std::find(ids.begin(), ids.end(), kInstallerPackage), ids.end());
}

TEST_F(PendingOperationKinds, TextsOfTheKinds) {
    const struct {
        std::unique_ptr<CPendingOperation> operation;
        const wchar_t* kind;
        const wchar_t* details;
    } cases[] = {
        {std::make_unique<CConfigOperation>(5), L"Configuration", L""},
        {std::make_unique<CCommandOperation>(5, CommandItem(L"scan", {{L"deep", L"1"}})), L"Command", L"Command scan"},
        {std::make_unique<CCommandOperation>(5, CConfigTree()), L"Command", L""},
        {std::make_unique<CUpdateCommandOperation>(5), L"Update", L"Update the product"},
        {std::make_unique<CInstallOperation>(7, 7, true, L"", L"", false), L"Installation", L""},
        {std::make_unique<CInstallOperation>(7, 7, false, L"", L"", false), L"Removal", L""},
        {std::make_unique<CInstallOperation>(12, 12, true, L"a.txt", L"-q", false), L"Setup file", L""},
        {std::make_unique<CSyncServerTasksOperation>(), L"Server tasks", L"Send the server tasks"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.operation->GetKindText(), c.kind);
        EXPECT_EQ(c.operation->GetDetailsText(), c.details) << c.operation->GetKindName();
    }
}

TEST_F(PendingOperationKinds, StoredSetupsReadTheirKeys) {
    const struct {
        std::vector<std::pair<const wchar_t*, const wchar_t*>> keys;
        bool install;
        bool modify;
        uint32_t softwareId;
        const wchar_t* fileName;
        const wchar_t* kindText;
    } cases[] = {
        {{{L"Install", L"Install"}, {L"Modify", L"true"}, {L"SoftwareID", L"7"}}, true, true, 7, L"", L"Installation"},
        {{{L"Install", L"install"}, {L"Modify", L"TRUE"}, {L"SoftwareID", L"7"}}, false, false, 7, L"", L"Removal"},
        {{{L"SoftwareID", L"4294967295"}}, false, false, 0xFFFFFFFF, L"", L"Removal"},
        {{{L"Install", L"Install"}, {L"SoftwareID", L"12"}, {L"FileName", L"a.txt"}, {L"FileParams", L"-q"}},
         true,
         false,
         12,
         L"a.txt",
         L"Setup file"},
    };
    for (const auto& c : cases) {
        CConfigTree item(L"Setup");
        for (const auto& [key, value] : c.keys) item.AddChild(key, value);
        CInstallOperation operation;
        operation.Load(item);
        EXPECT_EQ(operation.IsInstall(), c.install);
        EXPECT_EQ(operation.IsModify(), c.modify);
        EXPECT_EQ(operation.GetSoftwareID(), c.softwareId);
        EXPECT_EQ(operation.GetFileName(), c.fileName);
        EXPECT_EQ(operation.GetKindText(), c.kindText);
        // Without "ProductID" the older "SoftwareID" is the product as well.
        EXPECT_EQ(operation.GetProductID(), c.softwareId);
    }
}

TEST_F(PendingOperationKinds, AnInstallationOfAPackageThatIsGoneWaitsWhileThoseBehindItAreHandedOut) {
    CSoftwarePackageInfo extra;
    extra.SetId(42);
    extra.SetName(L"Extra");
    extra.SetInstaller(L"extra.zip");
    extra.GetFiles() = {L"extra.zip"};
    uint32_t extraId = 0;
    ASSERT_TRUE(repository->AddSoftware(extra, extraId));
    ASSERT_TRUE(Add(makers.MakeInstallOperation(extraId, extraId, true, nullptr, false)));
    ASSERT_TRUE(Add(makers.MakeConfigOperation(kInstallerPackage)));
    ASSERT_TRUE(repository->RemoveSoftware(extraId));

    // Twice in a row: the operation behind the stale one, the same each time.
    for (int poll = 0; poll < 2; ++poll) {
        PendingOpRecord wire;
        ASSERT_NO_THROW(ASSERT_TRUE(List().GetFirstAsWire(wire))) << poll;
        EXPECT_EQ(wire.type, 1) << poll;
        EXPECT_EQ(wire.pendingOpID, 2u) << poll;
    }
    ASSERT_TRUE(List().RemoveById(2));  // the agent took it
    PendingOpRecord none;
    ASSERT_NO_THROW(EXPECT_FALSE(List().GetFirstAsWire(none)));
    EXPECT_EQ(none.type, 0);
    EXPECT_EQ(List().GetIds(), std::vector<uint32_t>{1}) << "the installation is kept";

    // The package back under its id: the installation is handed out again.
    ASSERT_TRUE(repository->AddSoftware(extra, extraId));
    ASSERT_EQ(extraId, 42u);
    PendingOpRecord wire;
    ASSERT_TRUE(List().GetFirstAsWire(wire));
    EXPECT_EQ(wire.type, 3);
    EXPECT_EQ(wire.pendingOpID, 1u);
}

TEST_F(PendingOperationKinds, AnUnknownKindBetweenTwoIsKeptAndNeverHandedOut) {
    CConfigTree stored;
    CConfigTree* config = stored.AddChild(L"PendingOp", L"Config");
    config->AddChild(L"ID", L"1");
    config->AddChild(L"ProductID", Num2Str(kInstallerPackage));
    CConfigTree* bogus = stored.AddChild(L"PendingOp", L"Bogus");
    bogus->AddChild(L"ID", L"2");
    bogus->AddChild(L"Secret", L"as stored");
    CConfigTree* command = stored.AddChild(L"PendingOp", L"Command");
    command->AddChild(L"ID", L"3");
    command->AddChild(L"ProductID", L"5");
    command->AddChild(L"Command")->AddChild(L"scan")->AddChild(L"deep", L"1");
    List().Load(kComputer, L"PC1", stored);
    EXPECT_EQ(List().GetIds(), (std::vector<uint32_t>{1, 2, 3}));

    PendingOpRecord wire;
    ASSERT_TRUE(List().GetFirstAsWire(wire));
    EXPECT_EQ(wire.type, 1);
    EXPECT_EQ(wire.configData.sections.size(), 1u);
    ASSERT_TRUE(List().RemoveById(1));  // the agent took it
    ASSERT_TRUE(List().GetFirstAsWire(wire));
    EXPECT_EQ(wire.type, 2);
    EXPECT_EQ(wire.pendingOpID, 3u);
    EXPECT_EQ(wire.commandData, (CommandRecord{L"scan", {{L"deep", L"1"}}}));
    ASSERT_TRUE(List().RemoveById(3));
    PendingOpRecord none;
    EXPECT_FALSE(List().GetFirstAsWire(none));
    EXPECT_EQ(none.type, 0);

    CConfigTree saved;
    List().Save(saved);
    CConfigTree expected;
    expected.AddChild(L"PendingOp")->CopyFrom(*bogus);
    EXPECT_TRUE(saved == expected);
}

TEST_F(PendingOperationKinds, AnOperationWhoseJobIsRefusedStaysPending) {
    // No executor takes jobs here: each kind's job is refused and the
    // operation waits in its place, nothing lost.
    CConfigTree command = CommandItem(L"scan", {});
    ASSERT_TRUE(Add(makers.MakeConfigOperation(kInstallerPackage)));
    ASSERT_TRUE(Add(makers.MakeCommandOperation(5, command)));
    ASSERT_TRUE(Add(makers.MakeInstallOperation(kInstallerPackage, kInstallerPackage, false, nullptr, false)));
    ASSERT_TRUE(Add(makers.MakeSyncServerTasksOperation()));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(List().ExecuteFirst());
        EXPECT_EQ(List().GetIds(), (std::vector<uint32_t>{1, 2, 3, 4}));
    }
    // A configuration with nothing to push is dropped instead.
    CPendingOperations list(0);
    list.Add(makers.MakeConfigOperation(5), kComputer, L"PC1");
    EXPECT_TRUE(list.ExecuteFirst());
    EXPECT_FALSE(list.HasOperations());
}

}  // namespace

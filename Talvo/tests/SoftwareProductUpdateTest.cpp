// A package node's product update against a server of the test: the update
// of the package's product goes to the root group (the whole tree), a
// refusal is shown with the server's text, and without a connection nothing
// is sent; the real server accepts the update of the agent's product.

#include "CRootGroupNode.h"
#include "CSoftwareNode.h"
#include "CSoftwareRepositoryNode.h"
#include "CStaticNode.h"
#include "ConsoleHarness.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"
#include "SoftwareResources.h"
#include "TalvosFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string Bytes(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += "<pchData>" + std::to_string(c) + "</pchData>";
    return out;
}

// The repository's answer: two packages.
std::string TwoPackages() {
    std::string entries;
    for (const auto& [id, name] : {std::pair<int, const char*>{3, "Agent"}, {17, "Mail guard"}})
        entries += "<Config Name=\"Software\"><Config Name=\"ID\">" + std::to_string(id) +
                   "</Config><Config Name=\"Name\">" + name +
                   "</Config><Config Name=\"WithInstaller\">1</Config><Config Name=\"Installer\">setup.sh</Config>"
                   "<Config Name=\"Static\">0</Config><Config Name=\"Version\">2.1</Config></Config>";
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" + entries + "</Config>";
    return "<CSoapDynamicByteArray>" + Bytes(xml) + "<ulError>0</ulError></CSoapDynamicByteArray>";
}

// The number in the request's element of that name; -1 when absent.
long long Value(const std::string& request, const std::string& element) {
    const std::string open = "<" + element + ">";
    const size_t at = request.find(open);
    return at == std::string::npos ? -1 : std::stoll(request.substr(at + open.size()));
}

// A root group with one computer; the login's other answers.
std::string RootGroup() {
    const std::string root = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"0\">Group"
                             "<Config Name=\"NodeInfoTagName\">Test Root</Config></Config></Config>";
    return "<GetNodeInfoResponse><cSoapArray>" + FaultServer::Base64(root) + "</cSoapArray></GetNodeInfoResponse>";
}

struct SoftwareProductUpdateTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        ScriptLogin(server);
        server.On("GetNodeInfo", RootGroup());
        server.On("GetAllSoftware", TwoPackages());
        server.On("GetNodesSoftwareInfo",
                  "<CSoftwareInfoResponse><return><ulError>0</ulError></return></CSoftwareInfoResponse>");
        server.On("UpdateProduct", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(mutex);
            sent.push_back(request);
            return answer;
        });
        console = std::make_unique<TestConsole>();
        ASSERT_EQ(console->Connect(L"someone", L"pw"), S_OK);
        repository = console->root().GetSoftwareRepositoryNode();
        ASSERT_NE(repository, nullptr);
        ASSERT_EQ(console->host.Expand(repository->GetScopeItem()), S_OK);
        ASSERT_NE(repository->FindChild(17), nullptr);
        console->services.boxes.clear();
    }
    void TearDown() override { console.reset(); }
    std::vector<std::string> Sent() {
        std::lock_guard<std::mutex> lock(mutex);
        return sent;
    }

    CTestTempDir dir;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    std::unique_ptr<TestConsole> console;
    CSoftwareRepositoryNode* repository = nullptr;
    std::mutex mutex;
    std::string answer = "<empty/>";
    std::vector<std::string> sent;
};

TEST_F(SoftwareProductUpdateTest, TheProductIsUpdatedBelowTheRootGroupAndARefusalIsShown) {
    struct Case {
        const char* name;
        std::string answer;
        const wchar_t* shown;  // a piece of the one box, or null for none
    };
    const std::vector<Case> cases = {
        {"accepted", "<empty/>", nullptr},
        {"refused", FaultServer::Fault("Server", "the node is not known to the server", 7080),
         L"the node is not known to the server"},
    };
    CRootGroupNode* rootGroup = console->root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(mutex);
            answer = c.answer;
            sent.clear();
        }
        console->services.boxes.clear();
        CSoftwareNode* node = repository->FindChild(17);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(console->host.View(0).RunScopeCommand(node->GetScopeItem(), kProductUpdateCommand), S_OK);
        const std::vector<std::string> requests = Sent();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(Value(requests[0], "ulNodeID"), static_cast<long long>(rootGroup->GetNodeId()));
        EXPECT_EQ(Value(requests[0], "ulNodeID"), 0) << "the root group holds every computer";
        EXPECT_EQ(Value(requests[0], "ulProductID"), 17);
        const auto& boxes = console->services.boxes;
        if (c.shown) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.find(c.shown), std::wstring::npos) << WideToUtf8(boxes[0].text);
        } else {
            for (const RecordedBox& box : boxes) ADD_FAILURE() << WideToUtf8(box.text);
        }
        EXPECT_EQ(repository->FindChild(17), node) << "the package stays";
    }
}

TEST_F(SoftwareProductUpdateTest, WithoutAConnectionNothingIsSent) {
    CSoftwareNode* node = repository->FindChild(3);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(console->root().GetServerConnection()->Logoff());
    bool handled = false;
    EXPECT_EQ(node->ProcessCommand(kProductUpdateCommand, handled, CCT_SCOPE), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(console->services.boxes.empty());
}

TEST(SoftwareProductUpdateLiveTest, TheServerAcceptsTheUpdateOfTheAgentsProductOverTheWholeTree) {
    LoadTestCatalogue();
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    server.WriteConsoleSettings();
    ASSERT_NE(server.AgentComputerId(), 0u) << "the agent's computer is in the tree";
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", Utf8ToWide(TalvosFixture::kAdminPassword)), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));
    CServerConnection& connection = *console.root().GetServerConnection();
    // The instance's repository holds the agent's own package.
    CSoftwareRepositoryNode* repository = console.root().GetSoftwareRepositoryNode();
    ASSERT_NE(repository, nullptr);
    ASSERT_EQ(console.host.Expand(repository->GetScopeItem()), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return repository->FindChild(3) != nullptr; }));
    console.services.boxes.clear();

    CSoftwareNode* agent = repository->FindChild(3);
    EXPECT_EQ(console.host.View(0).RunScopeCommand(agent->GetScopeItem(), kProductUpdateCommand), S_OK);
    for (const RecordedBox& box : console.services.boxes) ADD_FAILURE() << WideToUtf8(box.text);
    EXPECT_TRUE(connection.IsConnected());
}

}  // namespace

// A console's upload of one file to computers (PrepareCopyFileToComputers,
// then CopyFileToComputers with the file as attachment on the same
// connection) through the in-process server: the file becomes a temporary
// entry of the server's own repository, and the server's setup job copies it
// into the product's folder on the real agent (its fixture plug-in, product
// 101, journals the files it is given).

#include "ConsoleOpsTestSupport.h"

#include "CAgentTestInstance.h"

#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "repository/CSoftwareRepository.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"
#include "sessions/CKvSessionManager.h"
#include "soapruntime/SoapContext.h"

#include "corlibw/StringConv.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::MessageIdOfFault;
using consoletest::Text;

constexpr char kGuid[] = "4e0c2b71-9d3a-4f56-a8e1-6b7c0d2f9a13";
constexpr uint32_t kFixtureProduct = 101;
constexpr uint32_t kFirstFileSet = 65535;

xsd__base64Binary Attachment(struct soap* soap, const std::string& bytes) {
    xsd__base64Binary data{};
    data.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    data.__size = static_cast<int>(bytes.size());
    data.type = const_cast<char*>("application/octet-stream");
    data.options = soap_dime_option(soap, 0, "File");
    return data;
}

class ComputerOpsFileCopy : public consoletest::AdminConsoleTest {
protected:
    void SetUp() override {
        AdminConsoleTest::SetUp();
        if (HasFatalFailure()) return;
        pc = Container().AddComputerNode(0, L"PC1", L"127.0.0.1", CNodeContainer::kNoNode, L"", false);
        ASSERT_NE(pc, CNodeContainer::kNoNode);
        ASSERT_TRUE(Container().SetComputerUUID(pc, Utf8ToWide(kGuid)));
        Container().SetNodeSoftwareID(pc, 3, false);
        Container().SetNodeSoftwareID(pc, kFixtureProduct, false);
        Container().SetAgentAvailable(pc, true);
        agent.AddFixturePlugin();
        agent.Set("general", "vek_id", std::to_string(pc));
        ASSERT_TRUE(agent.Start()) << agent.Diagnostics();
        server->Manager().GetServerConfig().manual_set(L"server.communication", L"agentport",
                                                       std::to_wstring(agent.Port()));
    }

    CSoftwareRepository& Repository() { return *GetSoftwareRepository(); }

    std::string Journal() const { return shelltest::ReadFile(fs::path(agent.JournalDir()) / "FixturePlugin.journal"); }

    // The path the fixture plug-in was given for a file of that name, once
    // the job has delivered it (bounded wait); empty when it never came.
    std::string DeliveredPath(const std::string& name) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string journal = Journal();
            for (size_t at = journal.find("installFiles "); at != std::string::npos;
                 at = journal.find("installFiles ", at + 1)) {
                const size_t end = journal.find('\n', at);
                const std::string path = journal.substr(at + 13, end == std::string::npos ? end : end - at - 13);
                if (fs::path(path).filename() == name) return path;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::string();
    }

    // The two steps on the administrator's connection; the status of the
    // second (or of the first when it failed).
    int Upload(const std::string& name, const std::string& bytes, const std::vector<unsigned int>& nodes,
               unsigned int& fileId, uint32_t product = kFixtureProduct) {
        const int prepared = soap_call_PrepareCopyFileToComputers(soap(), endpoint(), "", product, Text(name), fileId);
        if (prepared != SOAP_OK) return prepared;
        empty out{};
        return soap_call_CopyFileToComputers(soap(), endpoint(), "", nodes, product, fileId, Text(name),
                                             Attachment(soap(), bytes), &out);
    }

    CAgentTestInstance agent{kGuid};
    uint32_t pc = 0;
};

TEST_F(ComputerOpsFileCopy, TheUploadedFileArrivesInTheProductsFolderOfTheComputer) {
    std::string content(300000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7u + 0x3Du) & 0xFFu);
    unsigned int fileId = 0;
    ASSERT_EQ(Upload("lab tools.bin", content, {pc}, fileId), SOAP_OK) << admin->FaultText();

    // A temporary entry of its own in the repository, holding the file.
    ASSERT_GE(fileId, kFirstFileSet);
    ASSERT_TRUE(Repository().IsTempSoftware(fileId));
    const CSoftwarePackageInfo entry = Repository().GetSoftware(fileId);
    EXPECT_EQ(entry.GetName(), L"Temporary Software Entry");
    EXPECT_EQ(entry.GetMaxCount(), 0xFFFFFFFFu);
    EXPECT_FALSE(entry.GetWithInstaller());
    EXPECT_EQ(entry.GetFiles(), std::list<std::wstring>{L"lab tools.bin"});
    EXPECT_EQ(shelltest::ReadFile(WideToUtf8(Repository().GetPackageFilePath(fileId, L"lab tools.bin"))), content);

    // The job copies it to the agent, into the product's folder; nothing is
    // run there.
    const std::string delivered = DeliveredPath("lab tools.bin");
    ASSERT_FALSE(delivered.empty()) << Journal() << agent.Diagnostics();
    EXPECT_TRUE(shelltest::ReadFile(delivered) == content) << delivered;
    EXPECT_EQ(agent.ReadLog().find("executeFile"), std::string::npos);

    // A second upload gets an entry of its own.
    unsigned int second = 0;
    ASSERT_EQ(Upload("readme.txt", "read me", {pc}, second), SOAP_OK) << admin->FaultText();
    EXPECT_NE(second, fileId);
    const std::string readme = DeliveredPath("readme.txt");
    ASSERT_FALSE(readme.empty()) << Journal();
    EXPECT_EQ(shelltest::ReadFile(readme), "read me");
    EXPECT_EQ(Repository().GetSoftware(fileId).GetFiles(), std::list<std::wstring>{L"lab tools.bin"});
}

TEST_F(ComputerOpsFileCopy, RefusedCopiesAnswerAFaultAndSendNothing) {
    unsigned int prepared = 0;
    ASSERT_EQ(soap_call_PrepareCopyFileToComputers(soap(), endpoint(), "", kFixtureProduct, Text("spare.txt"),
                                                   prepared),
              SOAP_OK)
        << admin->FaultText();
    struct Row {
        const char* what;
        std::vector<unsigned int> nodes;
        std::function<unsigned int()> fileId;
        std::string name;
        int message;
    };
    const std::vector<Row> rows = {
        // No upload was prepared under that name in the entry.
        {"a file that was never uploaded", {pc}, [&] { return prepared; }, "other.txt", 7115},
        // The agent's own package, not a temporary entry.
        {"a package that is no temporary entry", {pc}, [] { return 3u; }, "spare.txt", 7115},
        {"an unknown entry", {pc}, [] { return 4000000u; }, "spare.txt", 7115},
        // No right on a node that does not exist.
        {"an unknown computer", {pc + 1000}, [&] { return prepared; }, "spare.txt", 7371},
    };
    for (const Row& row : rows) {
        empty out{};
        EXPECT_NE(soap_call_CopyFileToComputers(soap(), endpoint(), "", row.nodes, kFixtureProduct, row.fileId(),
                                                Text(row.name), Attachment(soap(), "data"), &out),
                  SOAP_OK)
            << row.what;
        EXPECT_EQ(MessageIdOfFault(admin->FaultText()), row.message) << row.what << ": " << admin->FaultText();
        // A fault leaves the connection and its session.
        admin->Clean();
    }
    // While a job holds the computer the copy is refused as busy.
    const auto hold = [&](bool on) {
        CriticalSectionLock tree(Container().GetTreeLock());
        auto* computer = static_cast<CComputerNode*>(Container().FindNode(pc));
        on ? computer->Hold() : computer->Release();
    };
    hold(true);
    empty out{};
    EXPECT_NE(soap_call_CopyFileToComputers(soap(), endpoint(), "", {pc}, kFixtureProduct, prepared, Text("spare.txt"),
                                            Attachment(soap(), "data"), &out),
              SOAP_OK);
    EXPECT_EQ(admin->FaultCode(), 30005) << admin->FaultText();
    admin->Clean();
    hold(false);

    // None of them reached the agent: the next good upload is the only file
    // it ever got.
    unsigned int good = 0;
    ASSERT_EQ(Upload("good.txt", "good", {pc}, good), SOAP_OK) << admin->FaultText();
    ASSERT_FALSE(DeliveredPath("good.txt").empty()) << Journal() << server->Log() << agent.ReadLog();
    EXPECT_EQ(Journal().find("spare.txt"), std::string::npos) << Journal();
    EXPECT_EQ(Journal().find("other.txt"), std::string::npos) << Journal();
}

}  // namespace

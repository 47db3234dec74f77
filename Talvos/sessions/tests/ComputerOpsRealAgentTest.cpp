// The console operations that reach a computer's agent, through the agent
// connections the server registers at its start, against the real agent
// program: the computer's log list (at the agent's registered port; a failed
// call named in the computer's log), a file from the agent, and the
// synchronous command's check of the agent.

#include "ConsoleOpsTestSupport.h"

#include "CAgentTestInstance.h"

#include "CTestTempDir.h"

#include "nodes/CComputerNode.h"
#include "nodes/IAgentConnection.h"
#include "service/CServerServiceConfig.h"
#include "service/CXmlStorage.h"

#include "DataTypes/CConfigTree.h"

#include "corlibw/StringConv.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using consoletest::Text;

constexpr char kGuid[] = "0d9f6c3e-5b1a-4e27-8c44-7a2b9e1f3d60";

class ComputerOpsRealAgent : public consoletest::AdminConsoleTest {
protected:
    void SetUp() override {
        AdminConsoleTest::SetUp();
        if (HasFatalFailure()) return;
        // The factory of the server's start, not a test's.
        ASSERT_NE(GetAgentConnectionFactory(), nullptr);
        pc = Container().AddComputerNode(0, L"PC1", L"127.0.0.1", CNodeContainer::kNoNode, L"", false);
        ASSERT_NE(pc, CNodeContainer::kNoNode);
        ASSERT_TRUE(Container().SetComputerUUID(pc, Utf8ToWide(kGuid)));
        Container().SetNodeSoftwareID(pc, 3, false);
        Container().SetAgentAvailable(pc, true);
        // The agent knows its computer's id, as after a registration.
        agent.AddFixturePlugin();
        agent.Set("general", "vek_id", std::to_string(pc));
        ASSERT_TRUE(agent.Start()) << agent.Diagnostics();
        server->Manager().GetServerConfig().manual_set(L"server.communication", L"agentport",
                                                       std::to_wstring(agent.Port()));
    }

    CAgentTestInstance agent{kGuid};
    uint32_t pc = 0;
};

TEST_F(ComputerOpsRealAgent, TheComputersLogListComesFromItsAgent) {
    LogFileArrayResponse reply{};
    ASSERT_EQ(soap_call_GetLogFilesList(soap(), endpoint(), "", pc, reply), SOAP_OK) << admin->FaultText();
    ASSERT_NE(reply.return_.array, nullptr);
    bool fixtureLog = false;
    for (const LogFile& file : *reply.return_.array)
        fixtureLog |= file.name == "/var/log/fixture.log" && file.productid == 101 && file.size == 1234;
    EXPECT_TRUE(fixtureLog);
}

TEST_F(ComputerOpsRealAgent, TheLogListIsAskedAtThePortTheAgentRegisteredWith) {
    {
        CriticalSectionLock tree(Container().GetTreeLock());
        static_cast<CComputerNode*>(Container().FindNode(pc))->SetPort(static_cast<uint16_t>(agent.Port()));
    }
    // Nothing listens at the configured agent port.
    server->Manager().GetServerConfig().manual_set(L"server.communication", L"agentport",
                                                   std::to_wstring(kvtest::FreeLoopbackPort()));
    LogFileArrayResponse reply{};
    ASSERT_EQ(soap_call_GetLogFilesList(soap(), endpoint(), "", pc, reply), SOAP_OK) << admin->FaultText();
    ASSERT_NE(reply.return_.array, nullptr);
    bool fixtureLog = false;
    for (const LogFile& file : *reply.return_.array) fixtureLog |= file.name == "/var/log/fixture.log";
    EXPECT_TRUE(fixtureLog);
}

TEST_F(ComputerOpsRealAgent, AnAgentThatCannotBeAskedIsNamedInTheComputersLog) {
    CTestTempDir logs("nodelogs");
    {
        CriticalSectionLock tree(Container().GetTreeLock());
        Container().InitLogFiles(*Container().FindNode(pc), logs.WPath());
    }
    agent.Stop();
    // Still marked available: the server asks, and the call fails.
    LogFileArrayResponse reply{};
    ASSERT_EQ(soap_call_GetLogFilesList(soap(), endpoint(), "", pc, reply), SOAP_OK) << admin->FaultText();
    EXPECT_TRUE(!reply.return_.array || reply.return_.array->empty());
    std::string text;
    for (const auto& file : std::filesystem::directory_iterator(logs.Path()))
        text += kvtest::ReadTextFile(file.path().string());
    // The node log may be UTF-16: its characters without the zero bytes.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    EXPECT_NE(text.find("127.0.0.1:" + std::to_string(agent.Port())), std::string::npos) << text;
}

TEST_F(ComputerOpsRealAgent, AFileOfTheAgentArrivesAsAnAttachment) {
    std::string content(70000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 13u + 0xF5u) & 0xFFu);
    const std::string remote = agent.DataDir() + "/logs/product.bin";
    ASSERT_TRUE(kvtest::WriteTextFile(remote, content));
    CBinaryRet reply{};
    ASSERT_EQ(soap_call_GetFileFromAgent(soap(), endpoint(), "", pc, 0, Text(remote), reply), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(reply.mulError, 0u);
    ASSERT_EQ(reply.mcData.__size, static_cast<int>(content.size()));
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(reply.mcData.__ptr), content.size()) == content);
}

TEST_F(ComputerOpsRealAgent, TheSynchronousCommandFindsTheAgentAnswering) {
    CConfigTree command;
    command.AddChild(L"Scan")->AddChild(L"Depth", L"full");
    std::string data;
    ASSERT_TRUE(CXmlStorage::SaveToString(command, data));
    CSoapDynamicByteArray bytes{};
    bytes.pchData = reinterpret_cast<unsigned char*>(data.data());
    bytes.__sizepchData = static_cast<int>(data.size());
    CSoapDynamicByteArray answer{};
    // The agent answers with the computer's id; no command runs at once.
    ASSERT_EQ(soap_call_SendTempSync(soap(), endpoint(), "", pc, 101, bytes, answer), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(answer.ulError, 1208u);

    // Another computer's id in the agent's answer: the check fails.
    agent.Stop();
    agent.Set("general", "vek_id", std::to_string(pc + 1000));
    ASSERT_TRUE(agent.Start()) << agent.Diagnostics();
    server->Manager().GetServerConfig().manual_set(L"server.communication", L"agentport",
                                                   std::to_wstring(agent.Port()));
    EXPECT_NE(soap_call_SendTempSync(soap(), endpoint(), "", pc, 101, bytes, answer), SOAP_OK);
    EXPECT_EQ(consoletest::MessageIdOfFault(admin->FaultText()), 4506) << admin->FaultText();
}

}  // namespace

// The real agent started by the test fixture: it serves on its port with the
// GUID the test gave, refuses another GUID, writes agent.ini and its log in
// its own installation, and stops and comes back on a restart.

#include "CAgentTestInstance.h"

#include "EnterpriseAgent.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Agent:alive with the GUID as userData; the fault's text when it fails.
int Alive(CAgentTestInstance& agent, const char* guid, xsd__uint& id, std::string* fault = nullptr) {
    EnterpriseAgent client(server_namespaces);
    const std::string endpoint = agent.Endpoint();
    client.endpoint = endpoint.c_str();
    client.SetUserData(guid);
    const int rc = client.alive(id);
    if (fault && rc != SOAP_OK && soap_fault_string(client.soap)) *fault = soap_fault_string(client.soap);
    return rc;
}

TEST(AgentTestInstanceTest, ServesWithItsGuidAndComesBackAfterARestart) {
    CAgentTestInstance agent("3d6f0c2e-guid-of-the-test");
    agent.AddFixturePlugin();
    ASSERT_TRUE(agent.Start());
    EXPECT_TRUE(agent.Runs());
    EXPECT_NE(0, agent.Port());
    EXPECT_EQ("3d6f0c2e-guid-of-the-test", agent.ConfigValue("general", "guid"));
    EXPECT_EQ(std::to_string(agent.Port()), agent.ConfigValue("communication", "port"));
    EXPECT_EQ(agent.ServerUrl(), agent.ConfigValue("communication", "server_uri"));

    xsd__uint id = 99;
    EXPECT_EQ(SOAP_OK, Alive(agent, "3d6f0c2e-guid-of-the-test", id)) << agent.Diagnostics();
    std::string fault;
    EXPECT_NE(SOAP_OK, Alive(agent, "another-guid", id, &fault));
    EXPECT_NE(std::string::npos, fault.find("does not carry this agent's guid")) << fault;

    const int firstPort = agent.Port();
    EXPECT_EQ(0, agent.Stop()) << agent.Diagnostics();
    EXPECT_FALSE(agent.Runs());
    EXPECT_TRUE(agent.WaitForLog("service was stopped"));

    agent.SetGuid("second-guid");
    agent.SetPort(firstPort);
    ASSERT_TRUE(agent.Restart());
    EXPECT_EQ(firstPort, agent.Port());
    EXPECT_EQ(SOAP_OK, Alive(agent, "second-guid", id)) << agent.Diagnostics();
    EXPECT_NE(SOAP_OK, Alive(agent, "3d6f0c2e-guid-of-the-test", id));
}

TEST(AgentTestInstanceTest, StartFailsWhenTheGivenPortIsTaken) {
    int taken = 0;
    const int holder = kvtest::ListenOnLoopback(taken, 1);
    ASSERT_GE(holder, 0);
    CAgentTestInstance agent;
    agent.SetPort(taken);
    EXPECT_FALSE(agent.Start());
    ::close(holder);
    EXPECT_FALSE(agent.Runs());
    EXPECT_NE(std::string::npos, agent.ReadLog().find("Cannot listen on 127.0.0.1 port " + std::to_string(taken)))
        << agent.Diagnostics();
}

}  // namespace

#include "core/AgentFirewall.h"
#include "core/CNoFirewallManager.h"

#include "AgentTestEnvironment.h"

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A firewall that answers as scripted and writes down what it was asked.
class RecordingFirewall : public IFirewallManager {
public:
    bool RemoveRuleOrApp(const std::wstring& imagePath, const std::wstring& ruleName,
                         std::wstring& errorText) override {
        calls.push_back("remove entry " + WideToUtf8(ruleName) + " of " + WideToUtf8(imagePath));
        if (entryThrows) throw Exception(L"the firewall service stopped", 5);
        if (!rulesReadable) errorText = L"Firewall rule settings couldn't be accessed.";
        return rulesReadable;
    }
    bool HasCurrentProfile() override {
        calls.push_back("profile");
        return hasProfile;
    }
    bool IsPortEnabled(int32_t port, int protocol, bool& enabled) override {
        calls.push_back("port enabled " + std::to_string(port) + "/" + std::to_string(protocol));
        enabled = portOpen;
        return portQuestionAnswered;
    }
    bool RemovePort(int32_t port, int protocol) override {
        calls.push_back("remove port " + std::to_string(port) + "/" + std::to_string(protocol));
        if (portThrows) throw std::runtime_error("the port list is locked");
        return portRemoved;
    }

    bool rulesReadable = true;
    bool entryThrows = false;
    bool hasProfile = true;
    bool portQuestionAnswered = true;
    bool portOpen = true;
    bool portRemoved = true;
    bool portThrows = false;
    std::vector<std::string> calls;
};

std::string ProgramFile() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

// The log texts of the port's removal.
const char* const PORT_TEXTS[] = {
    "Firewall state couldn't be checked",
    "Could not check if the incoming connection port is activated in the firewall",
    "Windows XP SP2 Firewall is activated, Removing incoming permissions",
    "Successful removed application from incoming communication",
    "Removing the application from incoming communications was not successful",
};

class FirewallTest : public ::testing::Test {
protected:
    // agent.ini of the data directory with the agent's SOAP port.
    FirewallTest() {
        AgentConfig written(env.data + L"/agent.ini", false);
        written.SetPort(7031);
        written.saveToFile();
        config = AgentConfig(env.data + L"/agent.ini", true);
    }

    std::string Added(const std::string& before) const { return env.LogText().substr(before.size()); }

    AgentTestEnvironment env;
    AgentConfig config{env.data + L"/agent.ini", false};
};

TEST_F(FirewallTest, UninstallRemovesTheEntryThenAgentIniPort) {
    RecordingFirewall firewall;
    RemoveAgentFirewallEntries(firewall, config);
    const std::vector<std::string> expected{
        "remove entry Orlani Dxr Agent (Outgoing) of " + ProgramFile(),
        "profile",
        "port enabled 7031/6",
        "remove port 7031/6",
    };
    EXPECT_EQ(expected, firewall.calls);
}

TEST_F(FirewallTest, TheEntryNameFollowsTheMessageTable) {
    const std::wstring messages = env.root + L"/renamed_msg.kvr";
    WriteFileAtomic(messages, "1000=Renamed Agent\n");
    GetAgentMessageTable().Load(messages);
    EXPECT_EQ(L"Renamed Agent (Outgoing)", GetAgentFirewallEntryName());

    RecordingFirewall firewall;
    RemoveAgentFirewallEntries(firewall, config);
    ASSERT_FALSE(firewall.calls.empty());
    EXPECT_EQ("remove entry Renamed Agent (Outgoing) of " + ProgramFile(), firewall.calls.front());
}

TEST_F(FirewallTest, PortRemovalByTheFirewallsAnswers) {
    struct Case {
        const char* name;
        bool hasProfile;
        bool questionAnswered;
        bool portOpen;
        bool removed;
        std::vector<std::string> expectedCalls;
        const char* expectedText;  // null: none of the port texts
    };
    const Case cases[] = {
        {"no firewall manager", false, true, true, true, {"profile"}, PORT_TEXTS[0]},
        {"question fails", true, false, true, true, {"profile", "port enabled 7031/6"}, PORT_TEXTS[1]},
        {"port not open", true, true, false, true, {"profile", "port enabled 7031/6"}, nullptr},
        {"port removed",
         true,
         true,
         true,
         true,
         {"profile", "port enabled 7031/6", "remove port 7031/6"},
         PORT_TEXTS[3]},
        {"removal fails",
         true,
         true,
         true,
         false,
         {"profile", "port enabled 7031/6", "remove port 7031/6"},
         PORT_TEXTS[4]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFirewall firewall;
        firewall.hasProfile = c.hasProfile;
        firewall.portQuestionAnswered = c.questionAnswered;
        firewall.portOpen = c.portOpen;
        firewall.portRemoved = c.removed;
        const std::string before = env.LogText();
        EXPECT_TRUE(RemoveFirewallIncomingPort(firewall, config.GetPort()));
        EXPECT_EQ(c.expectedCalls, firewall.calls);

        const std::string added = Added(before);
        const bool open = c.hasProfile && c.questionAnswered && c.portOpen;
        for (const char* text : PORT_TEXTS) {
            const bool expected =
                (c.expectedText && std::string(text) == c.expectedText) || (open && std::string(text) == PORT_TEXTS[2]);
            EXPECT_EQ(expected, added.find(text) != std::string::npos) << text << "\n" << added;
        }
    }
}

TEST_F(FirewallTest, UnreadableRulesAreLoggedAndThePortIsStillRemoved) {
    RecordingFirewall firewall;
    firewall.rulesReadable = false;
    const std::string before = env.LogText();
    EXPECT_FALSE(RemoveFirewallApplication(firewall, GetAgentFirewallEntryName()));
    EXPECT_NE(std::string::npos, Added(before).find("Error while disabling application Orlani Dxr Agent (Outgoing) in "
                                                    "firewall: Firewall rule settings couldn't be accessed."));

    firewall.calls.clear();
    RemoveAgentFirewallEntries(firewall, config);
    ASSERT_EQ(4u, firewall.calls.size());
    EXPECT_EQ("remove port 7031/6", firewall.calls.back());
}

TEST_F(FirewallTest, AFirewallThatThrowsDoesNotStopTheUninstallation) {
    RecordingFirewall firewall;
    firewall.entryThrows = true;
    firewall.portThrows = true;
    const std::string before = env.LogText();
    EXPECT_NO_THROW(RemoveAgentFirewallEntries(firewall, config));
    // The port's step ran although the entry's threw.
    ASSERT_FALSE(firewall.calls.empty());
    EXPECT_EQ("remove port 7031/6", firewall.calls.back());
    const std::string added = Added(before);
    EXPECT_NE(std::string::npos, added.find("the firewall service stopped")) << added;
    EXPECT_NE(std::string::npos, added.find("the port list is locked")) << added;
}

TEST_F(FirewallTest, WithoutAFirewallManagerTheUninstallationLogsAndGoesOn) {
    CNoFirewallManager firewall;
    EXPECT_TRUE(RemoveFirewallApplication(firewall, GetAgentFirewallEntryName()));
    const std::string before = env.LogText();
    EXPECT_NO_THROW(RemoveAgentFirewallEntries(firewall, config));
    const std::string added = Added(before);
    EXPECT_NE(std::string::npos, added.find(PORT_TEXTS[0])) << added;
    EXPECT_EQ(std::string::npos, added.find("Error while disabling application")) << added;
}

}  // namespace

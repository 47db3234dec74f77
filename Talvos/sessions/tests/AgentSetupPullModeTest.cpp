// A console's change of the agent's configuration reaches the server half of
// the agent's set-up parameters: new agents are set up in the pull mode that
// the root configures.
#include "NodeOpsTestSupport.h"

#include "corlibw/IniFile.h"
#include "service/ServerPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nodeops::NodeOpsTest;

// Sends configuration changes for node 0 over SOAP to the server of the fixture and reads the pull
// mode back from the response file on disk. The file is read straight after the call returns, so
// the server must have rewritten it before it answers.
constexpr uint32_t kAgentProduct = 3;

// Borrows the text without copying it: the string must outlive the call that uses the result.
CSoapDynamicByteArray Bytes(const std::string& text) {
    CSoapDynamicByteArray data{};
    data.pchData = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
    data.__sizepchData = static_cast<int>(text.size());
    return data;
}

std::wstring StoredPullMode() {
    return GetPrivateProfileStringW(L"{98741983-85E9-4BC9-85AA-B4A39BB04FC5}-Parameters", L"pullmode", L"<absent>",
                                    GetDataFilePath(L"agent/installvekagent.iss"));
}

class AgentSetupPullMode : public NodeOpsTest {};

TEST_F(AgentSetupPullMode, FollowsTheRootsAgentConfiguration) {
    EXPECT_EQ(StoredPullMode(), L"false");
    // The stored value starts as false, so true comes first: both steps then need a real write.
    const std::vector<std::wstring> values = {L"true", L"false"};
    for (const std::wstring& expected : values) {
        const std::string xml = "<Config><Config Name=\"agent.general\"><Config Name=\"use_pull_mode\">" +
                                std::string(expected.begin(), expected.end()) + "</Config></Config></Config>";
        // Preset to a value other than 0, so that the 0 checked below must come from the answer.
        unsigned int error = 99;
        ASSERT_EQ(soap_call_SetNodesConfigData(soap(), endpoint(), "", std::vector<unsigned int>{0}, kAgentProduct,
                                               Bytes(xml), error),
                  SOAP_OK)
            << admin->FaultText();
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(StoredPullMode(), expected) << xml;
    }
}

}  // namespace

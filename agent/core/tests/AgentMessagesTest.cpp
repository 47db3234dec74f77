// The agent's message file and the agent's helper over its message table.

#include "core/AgentMessages.h"
#include "core/tests/AgentTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AgentMessageTableTest : public ::testing::Test {
protected:
    AgentTestEnvironment env;
};

// The agent's message file holds every message that the agent uses, each
// with the parameters its users pass.
TEST_F(AgentMessageTableTest, AgentMessageFileHasEveryMessage) {
    const struct {
        uint32_t id;
        int parameters;
    } messages[] = {
        {1000, 0}, {1001, 0}, {1002, 0}, {1003, 2}, {1010, 0}, {1011, 0}, {1012, 0}, {1013, 0}, {1014, 0}, {1015, 0},
        {1016, 0}, {1017, 0}, {1018, 0}, {1019, 0}, {1020, 0}, {1021, 0}, {1022, 0}, {1023, 0}, {1024, 0}, {1025, 0},
        {1026, 0}, {1027, 0}, {1028, 0}, {1032, 0}, {1034, 0}, {1039, 1}, {1040, 1}, {1042, 1}, {1043, 0}, {1044, 1},
        {1045, 1}, {1046, 0}, {1047, 0}, {1048, 0}, {1049, 0}, {1050, 0}, {1051, 0}, {1060, 2}, {1062, 1}, {1064, 2},
        {1065, 1}, {1066, 1}, {1067, 1}, {1069, 2}, {1070, 1}, {1080, 1}, {1081, 1}, {1082, 2}, {1083, 1}, {1084, 1},
        {1087, 1}, {1088, 0}, {1089, 1}, {1090, 0}, {1091, 0}, {1092, 0}, {1093, 0}, {1094, 0}, {1095, 0}, {1096, 0},
        {1097, 0}, {1098, 0}, {1099, 0}, {1100, 0}, {1101, 0}, {1102, 0}, {1103, 0}, {1104, 0}, {1105, 0}, {1106, 0},
        {1109, 2}, {1111, 1}, {1112, 0}, {1113, 0}, {1114, 0}, {1115, 0}, {1117, 2}, {1119, 2}, {1121, 0}, {1122, 0},
        {1125, 2}, {1126, 0}, {1127, 1}, {1128, 1}, {1129, 1},
    };
    const CKvMsgTable& table = GetAgentMessageTable();
    for (const auto& m : messages) {
        std::wstring raw;
        ASSERT_TRUE(table.Find(m.id, raw)) << m.id;
        EXPECT_FALSE(raw.empty()) << m.id;
        for (int p = 1; p <= 5; ++p) {
            const bool used = raw.find(L"%" + std::to_wstring(p)) != std::wstring::npos;
            EXPECT_EQ(p <= m.parameters, used) << "message " << m.id << " parameter %" << p;
        }
    }
}

TEST_F(AgentMessageTableTest, AgentMessageNamesWhatTheTableLacks) {
    EXPECT_EQ(L"Loading plug-in a from b", AgentMessage(1060, {L"a", L"b"}));
    EXPECT_EQ(L"Message 4242: x, y", AgentMessage(4242, {L"x", L"y"}));
    EXPECT_EQ(L"Message 4242", AgentMessage(4242));
}

}  // namespace

#include "nodes/AgentStates.h"

#include <gtest/gtest.h>

namespace {

struct StateRow {
    int32_t state;
    bool reachable;
    bool unreachable;
    bool agentReachable;
    bool agentInstalled;
    int32_t busy;
    int32_t plain;
};

// Every code the server knows, with its classes and both forms.
const StateRow kStates[] = {
    {-1, false, false, false, false, 20007, -1},      {19999, false, false, false, false, 20007, 19999},
    {20000, true, false, true, true, 20008, 20000},   {20001, true, false, false, true, 20006, 20001},
    {20002, false, true, false, true, 20007, 20002},  {20003, true, false, false, false, 20006, 20003},
    {20004, false, false, false, true, 20007, 20004}, {20005, false, true, false, false, 20007, 20005},
    {20006, true, false, false, true, 20006, 20001},  {20007, false, true, false, true, 20007, 20002},
    {20008, true, false, true, true, 20008, 20000},
};

TEST(AgentStatesTest, ClassesAndFormsOfEveryCode) {
    for (const auto& row : kStates) {
        SCOPED_TRACE(row.state);
        EXPECT_EQ(IsComputerReachableState(row.state), row.reachable);
        EXPECT_EQ(IsComputerUnreachableState(row.state), row.unreachable);
        EXPECT_EQ(IsAgentReachableState(row.state), row.agentReachable);
        EXPECT_EQ(IsAgentInstalledState(row.state), row.agentInstalled);
        EXPECT_EQ(ToBusyAgentState(row.state), row.busy);
        EXPECT_EQ(FromBusyAgentState(row.state), row.plain);
    }
}

TEST(AgentStatesTest, BusyFormOfAStableStateComesBackToAStableState) {
    // 20001 and 20003 share the busy form 20006, which goes back to 20001.
    for (int32_t state : {20000, 20001, 20002}) EXPECT_EQ(FromBusyAgentState(ToBusyAgentState(state)), state);
    EXPECT_EQ(FromBusyAgentState(ToBusyAgentState(20003)), 20001);
    EXPECT_EQ(FromBusyAgentState(ToBusyAgentState(20005)), 20002);
}

}  // namespace

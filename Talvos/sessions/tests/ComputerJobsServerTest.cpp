// The computer jobs belong to the running server: its start registers them
// for the node tree, its stop takes them away again.

#include "ConsoleOpsTestSupport.h"

#include "jobs/CComputerJobs.h"
#include "nodes/IComputerJobs.h"

namespace {

using consoletest::AdminConsoleTest;

class ComputerJobsServerTest : public AdminConsoleTest {};

TEST_F(ComputerJobsServerTest, TheStartRegistersTheComputerJobsAndTheStopTakesThemAway) {
    EXPECT_NE(dynamic_cast<CComputerJobs*>(GetComputerJobs()), nullptr);
    server->Stop();
    EXPECT_EQ(GetComputerJobs(), nullptr);
}

}  // namespace

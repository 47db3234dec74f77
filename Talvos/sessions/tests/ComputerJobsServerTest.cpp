// The computer jobs belong to the running server: its start registers them
// for the node tree, its stop takes them away again; a server started after
// another in the same process runs its jobs again.

#include "ConsoleOpsTestSupport.h"

#include "jobs/CComputerJobs.h"
#include "nodes/IComputerJobs.h"
#include "service/ServerGlobals.h"

namespace {

using consoletest::AdminConsoleTest;

class ComputerJobsServerTest : public AdminConsoleTest {};

TEST_F(ComputerJobsServerTest, TheStartRegistersTheComputerJobsAndTheStopTakesThemAway) {
    EXPECT_NE(dynamic_cast<CComputerJobs*>(GetComputerJobs()), nullptr);
    server->Stop();
    EXPECT_EQ(GetComputerJobs(), nullptr);
    EXPECT_TRUE(IsServerShuttingDown()) << "jobs queued during the stop do nothing";

    // The next server of the process: its jobs are not stopped by the
    // shutdown of the one before.
    server.reset();
    Start();
    EXPECT_NE(dynamic_cast<CComputerJobs*>(GetComputerJobs()), nullptr);
    EXPECT_FALSE(IsServerShuttingDown());
}

}  // namespace

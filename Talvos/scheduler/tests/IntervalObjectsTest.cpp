// The interval grid and the server's housekeeping objects: the node-tree
// saver, the error-state ager and the virtual-group checker.

#include "SchedulerTestSupport.h"

#include "scheduler/CIntervalErrorStateAger.h"
#include "scheduler/CIntervalNodeDataSaver.h"
#include "scheduler/CIntervalVirtualGroupChecker.h"

#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CNodeErrorStateManager.h"

#include "service/CServerServiceConfig.h"

#include <ctime>

namespace schedtest {
namespace {

// Checks how interval objects choose their next run and what the housekeeping objects do in one.
// The grid tests use fixed numbers and a fake clock; the housekeeping tests call Execute directly,
// without a scheduler, on a container holding one computer. The grid starts at the previous run,
// and the next run is its first point later than both that run and now.
TEST(IntervalGrid, TheNextRunIsTheFirstGridPointAfterThePreviousRunAndNow) {
    struct Row {
        const char* name;
        int64_t previous, now;
        uint32_t interval;
        int64_t next;
    };
    // In the first row 9000 seconds have passed, 2.5 intervals, so the third point is next: 36000
    // + 3 * 3600 = 46800. A point equal to now is already over: at 120 with interval 60 the answer
    // is 180.
    const Row rows[] = {
        {"a run that lasted two and a half intervals", 36000, 45000, 3600, 46800},
        {"the previous run equal to now", 5000, 5000, 60, 5060},
        {"now before the previous run (a start ahead)", 5000, 100, 60, 5060},
        {"exactly on a later grid point", 0, 120, 60, 180},
        {"no interval", 5000, 6000, CIntervalObjectBase::kNoInterval, -1},
        {"interval 0 is not valid", 5000, 6000, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CIntervalObjectBase::NextOnGrid(row.previous, row.now, row.interval), row.next);
        FakeClock clock(row.now);
        CountingObject object("grid", row.interval, &clock);
        // The object's own answer, with now taken from its clock, must agree with the static
        // calculation.
        EXPECT_EQ(object.GetNextRunTime(row.previous), row.next);
    }
}

TEST(IntervalGrid, AnObjectAddedWithoutStartRunsOneIntervalAfterItWasAdded) {
    FakeClock clock(7000);
    CScheduler scheduler(&clock, 60000);
    auto* object = new CountingObject("added", 30, &clock);
    scheduler.AddObject(object);
    // Adding the object sets its first run: 7000 + 30.
    EXPECT_EQ(object->GetNextRun(), 7030);
}

class HousekeepingTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseServerMessages();
        pc = container.AddComputerNode(0, L"PC1", L"pc1", 0xFFFFFFFFu, L"", false);
        // A fatal failure in SetUp makes gtest skip the test body, so Errors can rely on the node
        // being there.
        ASSERT_NE(pc, 0xFFFFFFFFu);
    }
    CNodeErrorStateManager& Errors() { return static_cast<CComputerNode&>(*container.FindNode(pc)).GetErrorStates(); }
    size_t ErrorCount() {
        std::vector<NodeErrorEntry> entries;
        Errors().CollectErrors(entries, ERROR_ANY);
        return entries.size();
    }

    CTestTempDir dir{"housekeeping"};
    CapturedLog log;
    CNodeContainer container{0};
    uint32_t pc = 0;
};

TEST_F(HousekeepingTest, TheAgerDropsOldErrorStatesByTheMaximumAgeReadAtEachRun) {
    CServerServiceConfig config(dir.WPath("vek.conf"));
    config.manual_set(L"server.general", L"autoremove_errorstates_check_interval", L"1");
    CIntervalErrorStateAger ager(container, config);
    EXPECT_EQ(ager.GetInterval(), 1u);
    // The ager takes no clock, so the error times have to be set against the real time.
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    Errors().AddError(5, L"old", 1, now - 600);
    Errors().AddError(5, L"young", 1, now);

    // Missing, empty, not a number, 0, negative: nothing is dropped.
    for (const wchar_t* value : {L"", L"abc", L"0", L"-5"}) {
        SCOPED_TRACE(WideToUtf8(value));
        // Changed after the ager was built: the maximum age has to be read again in each Execute.
        config.manual_set(L"server.general", L"autoremove_errorstates_maxage", value);
        ager.Execute();
        EXPECT_EQ(ErrorCount(), 2u);
    }
    EXPECT_TRUE(log.Contains("autoremove_errorstates_maxage"));

    config.manual_set(L"server.general", L"autoremove_errorstates_maxage", L"60");
    ager.Execute();
    // With a limit of 60 seconds the state aged 600 goes and the one just added stays.
    EXPECT_EQ(ErrorCount(), 1u);
}

TEST_F(HousekeepingTest, TheAgersIntervalIs3600WhenTheSettingIsMissingOrZero) {
    CServerServiceConfig config(dir.WPath("vek.conf"));
    EXPECT_EQ(CIntervalErrorStateAger(container, config).GetInterval(), 3600u);
    // 0 counts as not set, whereas the 1 in the test above is taken as it is.
    config.manual_set(L"server.general", L"autoremove_errorstates_check_interval", L"0");
    EXPECT_EQ(CIntervalErrorStateAger(container, config).GetInterval(), 3600u);
    EXPECT_EQ(CIntervalVirtualGroupChecker(&config).GetInterval(), 3600u);
}

TEST_F(HousekeepingTest, TheSaverWritesAChangedTreeAndLogsAFailedSaveAtError) {
    CIntervalNodeDataSaver zero(0, container, nullptr, dir.WPath("Nodes.xml"));
    // An interval of 0 is replaced by 1800, and the log names the setting.
    EXPECT_EQ(zero.GetInterval(), 1800u);
    EXPECT_TRUE(log.Contains("NodeSaveInterval"));

    CIntervalNodeDataSaver saver(2, container, nullptr, dir.WPath("Nodes.xml"));
    container.SetModified(true);
    saver.Execute();
    EXPECT_TRUE(std::filesystem::exists(dir / "Nodes.xml"));
    EXPECT_FALSE(container.IsModified());

    // A directory in place of the file: the save fails, the run ends.
    CIntervalNodeDataSaver failing(2, container, nullptr, dir.WPath("blocked"));
    // The inner directory keeps "blocked" from being empty, so it can neither be written as a file
    // nor be replaced by one.
    std::filesystem::create_directories(dir / "blocked" / "inner");
    container.SetModified(true);
    failing.Execute();
    // The mark is cleared only by a save that worked, so a later run still sees the tree as
    // changed.
    EXPECT_TRUE(container.IsModified());
    // The exception's display text, at error level, without a source position.
    EXPECT_TRUE(log.Contains("] error \"The node data could not be read or stored.\";[1504]\n")) << log.Text();
}

}  // namespace
}  // namespace schedtest

// The scheduler's lists and scans on a clock of the test: what starts when,
// in which order, and what a run by hand or a removal does to the schedule.

#include "SchedulerTestSupport.h"

#include <future>

namespace schedtest {
namespace {

constexpr int kFastScanMs = 5;

TEST(Scheduler, ARunNowDuringARunGivesOneMoreRunThenTheOldSchedule) {
    FakeClock clock(1000);
    Gate gate;
    RecordingScheduler scheduler(&clock, kFastScanMs);
    auto* object = new CountingObject("a", 100, &clock, &gate);
    scheduler.AddObject(object);
    EXPECT_EQ(object->GetNextRun(), 1100);

    gate.Close();
    clock.Set(1101);
    ASSERT_TRUE(WaitFor([&] { return object->Inside(); }));
    object->SetRunNow();
    gate.Open();
    // The flagged run ends: the schedule stays at 1100, which has passed, so
    // it runs once more; that run gives the next point of the grid.
    ASSERT_TRUE(WaitFor([&] { return object->Runs() == 2 && !object->IsRunning() && object->GetNextRun() == 1200; }));
    clock.Set(1150);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * kFastScanMs));
    EXPECT_EQ(object->Runs(), 2);
}

// A run-now asked for while a run by hand is ending is not swallowed by it.
TEST(Scheduler, ARunNowDuringARunByHandGivesOneMoreRun) {
    FakeClock clock(1000);
    Gate gate;
    RecordingScheduler scheduler(&clock, kFastScanMs);
    auto* object = new CountingObject("by hand", 100000, &clock, &gate);
    scheduler.AddObject(object);
    gate.Close();
    object->SetRunNow();
    ASSERT_TRUE(WaitFor([&] { return object->Inside(); }));
    EXPECT_TRUE(object->IsRunByHand());
    object->SetRunNow();
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return object->Runs() == 2 && !object->IsRunning() && !object->IsRunNow(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * kFastScanMs));
    EXPECT_EQ(object->Runs(), 2);
    EXPECT_EQ(object->GetNextRun(), 101000);  // neither run moved the schedule
}

TEST(Scheduler, ARunNowOfAnObjectWithoutScheduleRunsItOnceAndItWaitsAgain) {
    FakeClock clock(1000);
    RecordingScheduler scheduler(&clock, kFastScanMs);
    auto* object = new CountingObject("never", CIntervalObjectBase::kNoInterval, &clock);
    scheduler.AddObject(object);
    EXPECT_EQ(object->GetNextRun(), -1);
    clock.Advance(100000);
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * kFastScanMs));
    EXPECT_EQ(object->Runs(), 0);

    object->SetRunNow();
    ASSERT_TRUE(WaitFor([&] { return object->Runs() == 1 && !object->IsRunNow(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * kFastScanMs));
    EXPECT_EQ(object->Runs(), 1);
    EXPECT_EQ(object->GetNextRun(), -1);
}

TEST(Scheduler, AnImmediateObjectStartsBeforeTheNextScan) {
    FakeClock clock(1000);
    // A scan a minute: only the addition itself can start the object.
    RecordingScheduler scheduler(&clock, 60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto* object = new CountingObject("now", CIntervalObjectBase::kNoInterval, &clock, nullptr, true);
    scheduler.AddObject(object);
    EXPECT_TRUE(WaitFor([&] { return object->Runs() == 1; }, 5000));
}

TEST(Scheduler, DueObjectsStartInTheOrderOfTheirRunsTiesInListOrder) {
    FakeClock clock(1000);
    RecordingScheduler fast(&clock, kFastScanMs);
    std::vector<CountingObject*> objects;
    const std::vector<std::pair<std::string, int64_t>> rows = {
        {"late", 1300}, {"tie1", 1200}, {"early", 1100}, {"tie2", 1200}};
    for (const auto& [name, next] : rows) {
        auto* object = new CountingObject(name, 1000, &clock);
        object->SetNextRun(next);
        objects.push_back(object);
    }
    // None is due yet; then the clock passes them all before one scan.
    for (CountingObject* object : objects) fast.AddObject(object);
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * kFastScanMs));
    EXPECT_TRUE(fast.Started().empty());
    clock.Set(5000);
    ASSERT_TRUE(WaitFor([&] { return fast.Started().size() == 4; }));
    EXPECT_EQ(fast.Started(), (std::vector<std::string>{"early", "tie1", "tie2", "late"}));
}

TEST(Scheduler, MissedRunsAreSkippedAndTheGridStaysAligned) {
    FakeClock clock(1000);
    RecordingScheduler scheduler(&clock, kFastScanMs);
    auto* object = new CountingObject("saver", 10, &clock);
    scheduler.AddObject(object);
    ASSERT_EQ(object->GetNextRun(), 1010);
    clock.Set(1995);  // 98 runs missed
    ASSERT_TRUE(WaitFor([&] { return object->Runs() == 1 && object->GetNextRun() == 2000; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * kFastScanMs));
    EXPECT_EQ(object->Runs(), 1);
}

TEST(Scheduler, RemovingARunningObjectDoesNotDelayAnotherOneDueMeanwhile) {
    FakeClock clock(1000);
    Gate hung;
    RecordingScheduler scheduler(&clock, kFastScanMs);
    auto* stuck = new CountingObject("stuck", 100, &clock, &hung);
    auto* other = new CountingObject("other", 300, &clock);
    scheduler.AddObject(stuck);
    scheduler.AddObject(other);
    hung.Close();
    clock.Set(1101);
    ASSERT_TRUE(WaitFor([&] { return stuck->Inside(); }));

    // The removal waits for the hung run to end...
    auto removal = std::async(std::launch::async, [&] { return scheduler.RemoveObject(stuck); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * kFastScanMs));
    // ...while the other object still runs when it is due.
    clock.Set(1301);
    EXPECT_TRUE(WaitFor([&] { return other->Runs() == 1; }));
    EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    hung.Open();
    EXPECT_TRUE(removal.get());
}

TEST(Scheduler, RemovingAnObjectItDoesNotHoldAnswersFalseAndLeavesIt) {
    FakeClock clock(1000);
    RecordingScheduler scheduler(&clock, kFastScanMs);
    CountingObject stranger("stranger", 10, &clock);
    EXPECT_FALSE(scheduler.RemoveObject(&stranger));
    auto* held = new CountingObject("held", 10, &clock);
    scheduler.AddObject(held);
    EXPECT_TRUE(scheduler.RemoveObject(held));
    EXPECT_FALSE(scheduler.RemoveObject(&stranger));
}

}  // namespace
}  // namespace schedtest

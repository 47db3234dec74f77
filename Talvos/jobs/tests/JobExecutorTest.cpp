/*
 * Checks how the executor queues, runs, stops and lets go of jobs, both with a fixed set of
 * workers and with workers made on demand, and then tests the thread registry by itself. The jobs
 * note their progress in a shared record and can be held at a gate, which pins the workers in a
 * known state while counts are examined. Tests poll those counters because workers advance at
 * their own pace. Destruction is counted apart from completion, since the executor owns a job from
 * AddJob on and must delete it whether or not it ran. The count of live workers spans executors,
 * so tests that rely on it first wait for it to reach zero.
 */
#include "jobs/CJobExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Waits, in short steps, until the condition holds; false after the limit.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // limit of zero. The default limit only bounds a hang; it is no expected duration.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A gate the jobs wait at until the test opens it.
class Gate {
public:
    void Open() {
        {
            // Set under the mutex, so that a waiter that has just found the gate closed cannot
            // miss the notification before it sleeps.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate lets a job through that arrives after the opening, and sends a spurious
        // wakeup back to sleep. The gate never closes again.
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// What the jobs of one test record. Shared, so that a job outliving the
// executor (and the test's locals) still writes into live memory.
struct Record {
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> destroyed{0};
    // Jobs inside Run right now; maxRunning keeps the highest value this has reached.
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    // Guards order while jobs run. Tests read order without it, after the executor is gone.
    std::mutex orderMutex;
    std::vector<int> order;
    Gate gate;
};

class RecordingJob : public CJobBase {
public:
    RecordingJob(std::shared_ptr<Record> record, int number, bool waitAtGate = false, bool throws = false)
        : m_record(std::move(record)), m_number(number), m_waitAtGate(waitAtGate), m_throws(throws) {}
    // Counts jobs that never ran as well, which is how the tests see that queued or refused jobs
    // are not leaked.
    ~RecordingJob() override { m_record->destroyed.fetch_add(1); }

    void Run() override {
        {
            std::lock_guard<std::mutex> lock(m_record->orderMutex);
            m_record->order.push_back(m_number);
        }
        const int now = m_record->running.fetch_add(1) + 1;
        int seen = m_record->maxRunning.load();
        // Raises the peak without a lock. A failed exchange reloads seen: with now 2 and seen 1,
        // if another job has stored 2 meanwhile, seen becomes 2 and the loop ends.
        while (now > seen && !m_record->maxRunning.compare_exchange_weak(seen, now)) {
        }
        // Raised after the peak is updated and before the gate, so a test that sees N started jobs
        // knows that they are in maxRunning.
        m_record->started.fetch_add(1);
        if (m_waitAtGate) m_record->gate.Wait();
        // Lowered before finished is raised. Once a test sees a whole batch finished, none of it
        // can still add to the peak of the next batch.
        m_record->running.fetch_sub(1);
        m_record->finished.fetch_add(1);
        // Thrown after the counters, so a throwing job still counts as finished.
        if (m_throws) throw std::runtime_error("job failure");
    }

private:
    std::shared_ptr<Record> m_record;
    int m_number;
    bool m_waitAtGate;
    bool m_throws;
};

TEST(JobExecutor, JobsStartInTheOrderTheyWereAdded) {
    for (bool dynamic : {false, true}) {
        auto record = std::make_shared<Record>();
        {
            // One worker makes the start order definite. The block ends the executor before the
            // checks below: finished is raised inside Run, before the job is deleted, so destroyed
            // could otherwise still read 199.
            CJobExecutor executor(1, dynamic);
            for (int i = 0; i < 200; ++i) ASSERT_TRUE(executor.AddJob(new RecordingJob(record, i)));
            ASSERT_TRUE(PollUntil([&] { return record->finished.load() == 200; })) << dynamic;
        }
        std::vector<int> expected(200);
        for (int i = 0; i < 200; ++i) expected[i] = i;
        EXPECT_EQ(record->order, expected) << dynamic;
        EXPECT_EQ(record->destroyed.load(), 200);
    }
}

TEST(JobExecutor, RunsAtMostThreadCountJobsAtOnce) {
    struct Case {
        bool dynamic;
        int32_t threads;
        int jobs;
    };
    // With the gate closed, 3 of 7 jobs start and 4 stay queued; in the dynamic case 2 of 5 start
    // and 3 stay queued.
    for (const Case& c : {Case{false, 3, 7}, Case{true, 2, 5}}) {
        auto record = std::make_shared<Record>();
        CJobExecutor executor(c.threads, c.dynamic);
        for (int i = 0; i < c.jobs; ++i) executor.AddJob(new RecordingJob(record, i, true));
        ASSERT_TRUE(PollUntil([&] { return record->started.load() == c.threads; }));
        // Every worker is held by a job: the rest stay queued, and no more
        // workers than the count were made.
        EXPECT_EQ(executor.GetQueuedJobCount(), static_cast<size_t>(c.jobs - c.threads));
        EXPECT_EQ(executor.GetThreadCount(), c.threads);
        record->gate.Open();
        ASSERT_TRUE(PollUntil([&] { return record->finished.load() == c.jobs; }));
        // Equal, not just at most: the gate held that many jobs at the same time.
        EXPECT_EQ(record->maxRunning.load(), c.threads);
    }
}

TEST(JobExecutor, DynamicWorkersLeaveWhenTheQueueIsEmptyAndComeBackWithTheNextJob) {
    auto record = std::make_shared<Record>();
    CJobExecutor executor(2, true);
    EXPECT_EQ(executor.GetThreadCount(), 0);
    for (int i = 0; i < 5; ++i) executor.AddJob(new RecordingJob(record, i, true));
    EXPECT_LE(executor.GetThreadCount(), 2);
    record->gate.Open();
    // The thread count is polled too, because a worker leaves some time after its last job has
    // finished.
    ASSERT_TRUE(PollUntil([&] { return record->finished.load() == 5 && executor.GetThreadCount() == 0; }));
    // No worker is left at this point, so adding the job has to make a new one or it would never
    // run.
    executor.AddJob(new RecordingJob(record, 5));
    ASSERT_TRUE(PollUntil([&] { return record->finished.load() == 6; }));
}

TEST(JobExecutor, WaitUntilIdleDoesNotWaitForARunningJob) {
    auto record = std::make_shared<Record>();
    CJobExecutor executor(1, false);
    executor.AddJob(new RecordingJob(record, 0, true));
    ASSERT_TRUE(PollUntil([&] { return record->started.load() == 1; }));
    // Idle means an empty queue here: the only job has already been taken by the worker.
    executor.WaitUntilIdle();  // returns although the job still runs
    EXPECT_EQ(record->finished.load(), 0);
    // Opened before the executor goes out of scope, since its destructor waits for the running
    // job.
    record->gate.Open();
}

TEST(JobExecutor, WaitUntilIdleReturnsOnceTheQueuedJobsAreTaken) {
    auto record = std::make_shared<Record>();
    CJobExecutor executor(1, false);
    for (int i = 0; i < 3; ++i) executor.AddJob(new RecordingJob(record, i, true));
    ASSERT_TRUE(PollUntil([&] { return record->started.load() == 1; }));
    // Needs a thread of its own: this one blocks in WaitUntilIdle, and the two queued jobs cannot
    // be taken until the gate opens.
    std::thread opener([&] {
        PollUntil([&] { return executor.GetQueuedJobCount() == 2; });
        record->gate.Open();
    });
    executor.WaitUntilIdle();
    EXPECT_EQ(executor.GetQueuedJobCount(), 0u);
    EXPECT_GE(record->started.load(), 3);
    opener.join();
}

TEST(JobExecutor, StopWaitsForRunningJobsAndQueuedJobsAreDestroyedUnrun) {
    auto record = std::make_shared<Record>();
    auto executor = std::make_unique<CJobExecutor>(2, false);
    for (int i = 0; i < 5; ++i) executor->AddJob(new RecordingJob(record, i, true));
    ASSERT_TRUE(PollUntil([&] { return record->started.load() == 2; }));

    // The running jobs end only after the stop was requested: the workers
    // then leave without taking the three queued jobs.
    std::atomic<bool> stopped{false};
    // An unlimited stop blocks until the workers leave, and they are held at the gate that this
    // thread has yet to open.
    std::thread stopper([&] { stopped = executor->StopRegisteredThreads(CKvThreadIDManager::kInfinite, false); });
    ASSERT_TRUE(PollUntil([&] { return executor->IsStopRequested(); }));
    record->gate.Open();
    stopper.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(executor->GetThreadCount(), 0);
    EXPECT_EQ(executor->GetQueuedJobCount(), 3u);

    // Destroys the three jobs still queued: two run and three unrun make five destroyed, with
    // started still at 2.
    executor.reset();
    EXPECT_EQ(record->started.load(), 2);
    EXPECT_EQ(record->destroyed.load(), 5);
}

TEST(JobExecutor, DestructorWaitsForTheRunningJobs) {
    auto record = std::make_shared<Record>();
    auto executor = std::make_unique<CJobExecutor>(2, false);
    for (int i = 0; i < 5; ++i) executor->AddJob(new RecordingJob(record, i, true));
    ASSERT_TRUE(PollUntil([&] { return record->started.load() == 2; }));
    std::thread opener([&] {
        // Opens the gate while the destructor waits (the queue is emptied
        // only after the workers have gone).
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        record->gate.Open();
    });
    executor.reset();
    opener.join();
    // The number of jobs run is not fixed. Should the gate open before the stop is requested,
    // workers may take queued jobs too. What must hold is that every started job finished and all
    // five were destroyed.
    EXPECT_EQ(record->finished.load(), record->started.load());
    EXPECT_EQ(record->destroyed.load(), 5);
}

TEST(JobExecutor, StopWithATimeoutOfZeroChecksOnce) {
    auto record = std::make_shared<Record>();
    CJobExecutor executor(1, false);
    executor.AddJob(new RecordingJob(record, 0, true));
    ASSERT_TRUE(PollUntil([&] { return record->started.load() == 1; }));
    EXPECT_FALSE(executor.StopRegisteredThreads(0, false));
    // Not forced: the worker stays registered and ends after its job.
    EXPECT_EQ(executor.GetThreadCount(), 1);
    record->gate.Open();
    // The stop request outlives the call that timed out, so the worker leaves after its job and
    // does not wait for another.
    ASSERT_TRUE(PollUntil([&] { return executor.GetThreadCount() == 0; }));
    EXPECT_TRUE(executor.StopRegisteredThreads(0, false));
}

TEST(JobExecutor, AStopEndsIdleWorkersAndRefusesLaterJobs) {
    for (bool dynamic : {false, true}) {
        auto record = std::make_shared<Record>();
        CJobExecutor executor(4, dynamic);
        EXPECT_EQ(executor.GetThreadCount(), dynamic ? 0 : 4);
        EXPECT_TRUE(executor.StopRegisteredThreads(CKvThreadIDManager::kInfinite, false));
        EXPECT_EQ(executor.GetThreadCount(), 0);
        EXPECT_FALSE(executor.AddJob(new RecordingJob(record, 0)));
        // A refused job is deleted by AddJob, so the caller must not delete it after a false
        // result.
        EXPECT_EQ(record->destroyed.load(), 1);
        EXPECT_EQ(record->started.load(), 0);
        EXPECT_FALSE(executor.AddJob(nullptr));
    }
}

TEST(JobExecutor, AJobThatThrowsIsDestroyedAndTheWorkerGoesOn) {
    auto record = std::make_shared<Record>();
    CJobExecutor executor(1, false);
    executor.AddJob(new RecordingJob(record, 0, false, true));
    executor.AddJob(new RecordingJob(record, 1));
    // Waits for destroyed, the last step of a job. With a single worker, job 1 can only run if
    // that worker survived the exception of job 0.
    ASSERT_TRUE(PollUntil([&] { return record->destroyed.load() == 2; }));
    EXPECT_EQ(record->finished.load(), 2);
    EXPECT_EQ(executor.GetThreadCount(), 1);
}

// Each job is added right when the workers may be leaving: every job must
// still run, and never more than the limit run at once.
TEST(JobExecutor, DynamicAddAndLeaveRacesNeverLeaveAJobUnrun) {
    auto record = std::make_shared<Record>();
    CJobExecutor executor(2, true);
    int added = 0;
    for (int cycle = 0; cycle < 2000; ++cycle) {
        // Batches of 1, 2 and 3 jobs in turn: fewer than, as many as and more than the two workers
        // allowed.
        const int batch = 1 + cycle % 3;
        for (int i = 0; i < batch; ++i) executor.AddJob(new RecordingJob(record, cycle));
        added += batch;
        // Does not wait for the workers to leave, so the next batch arrives just when they find
        // the queue empty.
        ASSERT_TRUE(PollUntil([&] { return record->finished.load() == added; })) << "cycle " << cycle;
        // (A worker that is leaving may still be registered for a moment;
        // it runs nothing more.)
        ASSERT_LE(record->maxRunning.load(), 2);
    }
    // Several adders at once.
    std::vector<std::thread> adders;
    for (int t = 0; t < 4; ++t) {
        adders.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                executor.AddJob(new RecordingJob(record, i));
                // The occasional yield varies how the four adders interleave.
                if (i % 7 == 0) std::this_thread::yield();
            }
        });
    }
    for (auto& adder : adders) adder.join();
    added += 4 * 500;
    // The cycles add 3999 jobs (666 rounds of 6, then 1 and 2) and the adders 2000, so 5999 must
    // be destroyed.
    ASSERT_TRUE(PollUntil([&] { return record->destroyed.load() == added; })) << record->finished.load();
    EXPECT_EQ(record->finished.load(), added);
    EXPECT_LE(record->maxRunning.load(), 2);
}

// A job that never returns: the forced stop gives up on its worker (false),
// the executor goes, and the worker, once the job returns, ends without
// touching anything freed and without running the job queued behind it.
TEST(JobExecutor, AForcedStopLetsGoAWorkerWhoseJobNeverReturns) {
    for (bool dynamic : {false, true}) {
        // Workers of earlier executors may still be ending.
        ASSERT_TRUE(PollUntil([] { return CJobExecutor::GetLiveWorkerCount() == 0; }));
        const int32_t liveBefore = 0;
        auto record = std::make_shared<Record>();
        auto executor = std::make_unique<CJobExecutor>(1, dynamic);
        executor->AddJob(new RecordingJob(record, 0, true));
        executor->AddJob(new RecordingJob(record, 1));
        // Job 0 must have left the queue before the stop; otherwise it could be destroyed unrun
        // like job 1.
        ASSERT_TRUE(PollUntil([&] { return record->started.load() == 1; }));

        // False reports that a worker had not ended in time. The force still takes it off the
        // registry, so the thread count is 0 although its thread runs on.
        EXPECT_FALSE(executor->StopRegisteredThreads(200, true));
        EXPECT_EQ(executor->GetThreadCount(), 0);
        executor.reset();
        EXPECT_EQ(record->destroyed.load(), 1);  // the queued job, unrun

        record->gate.Open();
        // The executor is gone and no longer counts the worker, so the static live count is what
        // shows its end. The worker deletes job 0 on the way, which brings destroyed to 2.
        ASSERT_TRUE(PollUntil([&] { return CJobExecutor::GetLiveWorkerCount() == liveBefore; }));
        EXPECT_EQ(record->started.load(), 1);
        EXPECT_EQ(record->destroyed.load(), 2);
    }
}

TEST(JobExecutor, TheDestructorGivesUpOnAStuckJobAfterItsStopTimeout) {
    ASSERT_TRUE(PollUntil([] { return CJobExecutor::GetLiveWorkerCount() == 0; }));
    const int32_t liveBefore = 0;
    auto record = std::make_shared<Record>();
    auto executor = std::make_unique<CJobExecutor>(2, false);
    executor->SetStopTimeout(100);
    executor->AddJob(new RecordingJob(record, 0, true));
    ASSERT_TRUE(PollUntil([&] { return record->started.load() == 1; }));
    // Must return while the gate is still closed; a destructor that waited for the job without
    // limit would hang the test here.
    executor.reset();
    record->gate.Open();
    ASSERT_TRUE(PollUntil([&] { return CJobExecutor::GetLiveWorkerCount() == liveBefore; }));
    EXPECT_EQ(record->destroyed.load(), 1);
}

class NotedRegistry : public CKvThreadIDManager {
public:
    // Called in this destructor, so it runs while the two vectors still exist.
    ~NotedRegistry() override { ForgetOwner(); }
    void OnThreadAdded(uint32_t id) override { added.push_back(id); }
    void OnThreadRemoved(uint32_t id) override { removed.push_back(id); }
    std::vector<uint32_t> added;
    std::vector<uint32_t> removed;
};

TEST(ThreadIDManager, RegistersReplacesAndRemovesThreads) {
    NotedRegistry registry;
    // The threads let go outlive the test's locals: what they use is shared.
    auto gate = std::make_shared<Gate>();
    auto waiter = [gate] { gate->Wait(); };
    EXPECT_TRUE(registry.AddThread(7, std::thread(waiter)));
    EXPECT_TRUE(registry.AddThread(7, std::thread(waiter)));  // same id: the first is let go
    EXPECT_TRUE(registry.AddThread(8, std::thread(waiter)));
    // Id 7 was added twice but holds one entry, so with id 8 there are two.
    EXPECT_EQ(registry.GetThreadCount(), 2);
    EXPECT_FALSE(registry.RemoveThread(9));
    EXPECT_EQ(registry.GetThreadCount(), 2);
    EXPECT_TRUE(registry.RemoveThread(7));
    EXPECT_FALSE(registry.RemoveThread(7));
    EXPECT_EQ(registry.GetThreadCount(), 1);
    EXPECT_EQ(registry.added, (std::vector<uint32_t>{7, 7, 8}));
    // Replacing the first thread of id 7 caused no removal callback; only the explicit
    // RemoveThread did.
    EXPECT_EQ(registry.removed, (std::vector<uint32_t>{7}));
    EXPECT_FALSE(registry.IsStopRequested());
    // Thread 8 is still registered, so a timeout of zero fails at once, but the stop request stays
    // set.
    EXPECT_FALSE(registry.StopRegisteredThreads(0, false));
    EXPECT_TRUE(registry.IsStopRequested());
    EXPECT_TRUE(registry.RemoveThread(8));
    // Succeeds although the threads still wait at the gate: the registry goes by its entries, not
    // by whether a thread has ended.
    EXPECT_TRUE(registry.StopRegisteredThreads(0, false));
    gate->Open();
}

TEST(ThreadIDManager, AnUnlimitedStopWaitsUntilTheLastThreadLeaves) {
    // The threads hold the registry as well, because they still call it while the stop is
    // returning and the test moves on.
    auto registry = std::make_shared<CKvThreadIDManager>();
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto left = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 3; ++i) {
        registry->StartThread([registry, release, left](uint32_t id) {
            while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // A thread takes itself off the list with the id it was given; until then the
            // unlimited stop keeps waiting for it.
            registry->RemoveThread(id);
            left->fetch_add(1);
        });
    }
    EXPECT_EQ(registry->GetThreadCount(), 3);
    std::thread releaser([&] {
        // Released only after the stop was requested, so the stop finds all three threads
        // registered and really has to wait.
        PollUntil([&] { return registry->IsStopRequested(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // across several polls
        release->store(true);
    });
    EXPECT_TRUE(registry->StopRegisteredThreads(CKvThreadIDManager::kInfinite, false));
    EXPECT_EQ(registry->GetThreadCount(), 0);
    releaser.join();
    // An empty registry says that the threads have signed off, not that they are done; left is
    // raised after RemoveThread has returned.
    ASSERT_TRUE(PollUntil([&] { return left->load() == 3; }));
}

}  // namespace

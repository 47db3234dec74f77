// The database queue over a real (SQLite) event database.

#include "CTestDatabase.h"

#include "evhost/CDbQueue.h"

#include "corlibw/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

// Gives each test a CDbQueue over an SQLite event database of its own. Work goes in through the
// queue, by WriteEvents or Execute, while results are mostly read straight from the same IEventDB,
// past the queue. The tests rely on both calls returning only when their work is finished or has
// failed, so no test sleeps or polls. The database has to outlive the queue, which is built on a
// reference to it.
class EvhostQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = IEventDB::New(m_database.ConnectionString());
        m_queue = std::make_unique<CDbQueue>(L"test queue", *m_db);
        ASSERT_TRUE(m_queue->Start());
    }
    void TearDown() override {
        // The queue is stopped and destroyed before the database it refers to is released. The
        // null checks matter because gtest runs TearDown even when SetUp failed part of the way.
        if (m_queue) m_queue->Stop(-1);
        m_queue.reset();
        if (m_db) m_db->Release();
    }
    static CDbEvent MakeDbEvent(uint32_t actor, int time, const std::wstring& msg) {
        CDbEvent event;
        event.actorId = actor;
        event.issueTime = time;
        event.msg = msg;
        return event;
    }
    CTestDatabase m_database{ETestBackend::SQLite};
    IEventDB* m_db = nullptr;
    std::unique_ptr<CDbQueue> m_queue;
};

TEST_F(EvhostQueueTest, EveryBatchOfConcurrentWritersIsCommittedWhenTheirCallsReturn) {
    constexpr int kWriters = 8;
    constexpr int kBatches = 25;
    constexpr int kEvents = 20;
    std::atomic<int> acknowledged{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The writer number is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        writers.emplace_back([&, w] {
            for (int b = 0; b < kBatches; ++b) {
                std::vector<CDbEvent> batch;
                for (int e = 0; e < kEvents; ++e)
                    batch.push_back(MakeDbEvent(
                        w, 1700000000 + b, std::to_wstring(w) + L"/" + std::to_wstring(b) + L"/" + std::to_wstring(e)));
                // Each event has its own text, such as 3/7/19 for writer 3, batch 7, event 19. In
                // all 8 * 25 * 20 = 4000 events are written.
                m_queue->WriteEvents(batch);
                acknowledged += kEvents;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(acknowledged.load(), kWriters * kBatches * kEvents);
    const std::vector<CDbEventInfo> stored = m_db->QueryEvents(CDbEventQuery{});
    std::set<std::wstring> messages;
    for (const CDbEventInfo& info : stored) messages.insert(info.event.msg);
    EXPECT_EQ(stored.size(), static_cast<size_t>(kWriters * kBatches * kEvents));
    // The set drops repeated texts, so equal sizes mean that no event was stored twice. Together
    // with the total above, this also rules out a lost event hidden by a duplicate.
    EXPECT_EQ(messages.size(), stored.size());
}

TEST_F(EvhostQueueTest, AFailureReachesOnlyItsOwnCaller) {
    std::atomic<bool> otherDone{false};
    std::thread other([&] {
        m_queue->WriteEvents({MakeDbEvent(1, 1700000000, L"other")});
        otherDone = true;
    });
    try {
        // The exception thrown inside the work has to leave Execute in the calling thread with its
        // code and text intact, while the other thread's write goes through.
        m_queue->Execute([](IEventDB&) { throw Exception(L"work failed", 42); });
        FAIL() << "the failure of the work did not come back";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 42);
        EXPECT_EQ(e.text(), L"work failed");
    }
    // Without this join the delete below could run ahead of the other write and count 0 instead of
    // 1.
    other.join();
    EXPECT_TRUE(otherDone);
    uint32_t deleted = 0;
    m_queue->Execute([&](IEventDB& db) { deleted = db.DeleteAllEvents(); });
    EXPECT_EQ(deleted, 1u);
}

TEST_F(EvhostQueueTest, AStoppedQueueRefusesWork) {
    m_queue->WriteEvents({MakeDbEvent(1, 1700000000, L"before the stop")});
    // TearDown stops the queue once more, so Stop has to bear a second call.
    m_queue->Stop(-1);
    try {
        m_queue->WriteEvents({MakeDbEvent(1, 1700000001, L"after the stop")});
        FAIL() << "a stopped queue took a write";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), CDbQueue::kErrorStopped);
    }
    // The database stays usable after the queue has stopped. The one event is the write made
    // before the stop; the refused one left nothing behind.
    EXPECT_EQ(m_db->QueryEvents(CDbEventQuery{}).size(), 1u);
}

}  // namespace

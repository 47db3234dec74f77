#include "nodes/CAsyncReplyQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A one-item tree whose item is named by the id.
std::unique_ptr<CNodeInfoTree> Tree(uint32_t id) {
    auto tree = std::make_unique<CNodeInfoTree>();
    ConsoleNodeRecord record;
    record.nodeId = id;
    record.displayName = L"n" + std::to_wstring(id);
    tree->AddNode(record);
    return tree;
}

uint32_t IdOf(CNodeInfoTree& tree) {
    if (!tree.First()) return 0xFFFFFFFF;
    return tree.GetNodeID();
}

TEST(CAsyncReplyQueueTest, LowerPrioritiesAreTakenFirstAndEachInArrivalOrder) {
    CAsyncReplyQueue queue(1000u);
    for (uint32_t id = 1; id <= 10; ++id) queue.Post(CAsyncReplyQueue::PriorityChange, Tree(id));
    queue.PostWakeUp();
    queue.PostReply(Tree(100));
    queue.PostReply(Tree(101));
    EXPECT_EQ(queue.Count(), 13u);

    std::vector<uint32_t> order;
    while (auto tree = queue.TakeNext()) order.push_back(IdOf(*tree));
    const std::vector<uint32_t> expected{100, 101, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFFFFFF};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(CAsyncReplyQueueTest, WaitNextGivesPostedTreesAndAWakeUpMarkerWhenNothingCame) {
    CAsyncReplyQueue queue(30u);
    queue.Post(CAsyncReplyQueue::PriorityChange, Tree(7));
    auto first = queue.WaitNext();
    ASSERT_TRUE(first);
    EXPECT_EQ(IdOf(*first), 7u);

    // Nothing posted: after the wait time the reader gets an empty tree, not null.
    auto marker = queue.WaitNext();
    ASSERT_TRUE(marker);
    EXPECT_FALSE(marker->First());
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(CAsyncReplyQueueTest, WaitTimeComesFromTheKeepAliveSetting) {
    CAsyncReplyQueue withoutConfig(static_cast<const CServerServiceConfig*>(nullptr));
    EXPECT_EQ(withoutConfig.GetWaitTime(), 10000u);
}

TEST(CAsyncReplyQueueTest, CloseReleasesAWaitingReaderAndEmptiesTheQueue) {
    CAsyncReplyQueue queue(60000u);
    std::atomic<bool> gotNull{false};
    std::atomic<bool> started{false};
    std::thread reader([&] {
        started = true;
        // Nothing is posted: only the close request ends this wait.
        gotNull = queue.WaitNext() == nullptr;
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Post(CAsyncReplyQueue::PriorityReply, nullptr);  // ignored
    queue.Close();
    reader.join();
    EXPECT_TRUE(gotNull);
    queue.Post(CAsyncReplyQueue::PriorityChange, Tree(1));
    EXPECT_TRUE(queue.IsCloseRequested());
    EXPECT_EQ(queue.WaitNext(), nullptr);
}

TEST(CAsyncReplyQueueTest, CloseWithoutReaderDropsWhatWaits) {
    CAsyncReplyQueue queue(60000u);
    queue.PostReply(Tree(1));
    queue.Post(CAsyncReplyQueue::PriorityChange, Tree(2));
    queue.Close();
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(CAsyncReplyQueueTest, ManyWritersOneReaderLoseNothing) {
    CAsyncReplyQueue queue(2000u);
    constexpr int kWriters = 4;
    constexpr int kEach = 250;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i)
                queue.Post(i % 2 ? CAsyncReplyQueue::PriorityChange : CAsyncReplyQueue::PriorityReply,
                           Tree(static_cast<uint32_t>(w * kEach + i)));
        });
    std::vector<bool> seen(kWriters * kEach, false);
    int received = 0;
    while (received < kWriters * kEach) {
        auto tree = queue.WaitNext();
        ASSERT_TRUE(tree);
        const uint32_t id = IdOf(*tree);
        if (id == 0xFFFFFFFF) continue;  // a wake-up marker
        ASSERT_LT(id, seen.size());
        EXPECT_FALSE(seen[id]);
        seen[id] = true;
        ++received;
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(queue.Count(), 0u);
}

}  // namespace

/*
 * Checks a guard object that puts a hold on a computer node, reports stop requests made to it and
 * can take its lock. What the guard does is read from the node itself and from a second thread,
 * before and after the guard's scope ends. The container must outlive the guards, since it owns
 * the node they act on.
 */
#include "nodes/CNodeStateManager.h"

#include "nodes/CNodeContainer.h"

#include "NodeTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class CNodeStateManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nodetest::UseServerMessages(); }

    void SetUp() override {
        group = container.InsertGroupNode(0, L"G", NODE_ID_NONE, L"");
        computerId = container.AddComputerNode(group, L"PC", L"pc", NODE_ID_NONE, L"", false);
        // The cast relies on the id coming from AddComputerNode. The container owns the node.
        computer = static_cast<CComputerNode*>(container.FindNode(computerId));
    }

    static bool TakenByAnotherThread(CriticalSection& lock) {
        bool taken = false;
        // Only another thread can tell whether the lock is held, because its owner may take it
        // again. The join comes before `taken` is read.
        std::thread([&] {
            taken = lock.Lock(0);
            if (taken) lock.Unlock();
        }).join();
        return taken;
    }

    CNodeContainer container{0};
    uint32_t group = 0;
    uint32_t computerId = 0;
    CComputerNode* computer = nullptr;
};

TEST_F(CNodeStateManagerTest, AHoldLastsAsLongAsTheManager) {
    {
        CNodeStateManager first(this, computerId);
        CNodeStateManager second(this, computerId);
        EXPECT_EQ(computer->GetHoldCount(), 2);
        EXPECT_TRUE(container.FindNode(0)->IsHeldInSubtree());
        EXPECT_FALSE(first.IsStopRequested());
        computer->RequestStop();
        EXPECT_TRUE(first.IsStopRequested());
    }
    EXPECT_EQ(computer->GetHoldCount(), 0);
    // The request ends with the last hold, so a later user of the node doesn't start out stopped.
    EXPECT_FALSE(computer->IsStopRequested());
    EXPECT_FALSE(container.FindNode(0)->IsHeldInSubtree());
}

TEST_F(CNodeStateManagerTest, TheNodeLockIsHeldUntilDestruction) {
    {
        CNodeStateManager manager(this, computerId);
        manager.LockNode();
        manager.LockNode();  // taking it again keeps one hold
        EXPECT_FALSE(TakenByAnotherThread(computer->GetNodeLock()));
    }
    EXPECT_TRUE(TakenByAnotherThread(computer->GetNodeLock()));
}

TEST_F(CNodeStateManagerTest, AComputerThatDoesNotExistIsAStopRequest) {
    // The second id exists but belongs to a group, which must count like a missing computer.
    for (uint32_t id : {uint32_t{987654}, group}) {
        SCOPED_TRACE(id);
        CNodeStateManager manager(this, id);
        EXPECT_TRUE(manager.IsStopRequested());
        manager.LockNode();  // nothing to lock
    }
    EXPECT_EQ(computer->GetHoldCount(), 0);
}

}  // namespace

// The core's deferred destruction of nodes that left the tree: a retired
// node is marked removed at once and destroyed by a task queued to the
// user-interface thread, never while a node's handler is on the stack.

#include "CHelperNode.h"
#include "ReentrancyConsole.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A node that says when it goes, optionally the owner of retired nodes of
// its own (a group holding its removed children).
class Probe : public CHelperNode {
public:
    explicit Probe(int& gone) : CHelperNode(nullptr), m_gone(gone) {}
    ~Probe() override { ++m_gone; }
    CRetiredNodes children;

private:
    int& m_gone;
};

struct RetiredNodesTest : ::testing::Test {
    void SetUp() override {
        previous = GetConsoleServices();
        SetConsoleServices(&services);
    }
    void TearDown() override {
        services.Pump();
        SetConsoleServices(previous);
    }
    ReentrancyServices services;
    IConsoleServices* previous = nullptr;
};

TEST_F(RetiredNodesTest, ARetiredNodeIsMarkedRemovedAndGoesWithTheQueuedPurge) {
    int gone = 0;
    CRetiredNodes holder;
    auto node = std::make_unique<Probe>(gone);
    Probe* raw = node.get();
    holder.Retire(std::move(node));
    EXPECT_TRUE(raw->IsRemovedNode());
    EXPECT_EQ(gone, 0) << "not inside the call that retired it";
    EXPECT_EQ(holder.Count(), 1u);
    EXPECT_EQ(CRetiredNodes::TotalCount(), 1u);
    services.Pump();
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(CRetiredNodes::TotalCount(), 0u);
    holder.Retire(nullptr);
    EXPECT_EQ(holder.Count(), 0u);
}

// Retired while a handler of its own, or of any other node, runs; a purge
// that a modal loop inside the handler runs leaves it; the end of the
// outermost handler queues the purge that takes it.
TEST_F(RetiredNodesTest, NoNodeGoesWhileAHandlerIsOnTheStack) {
    for (bool own : {true, false}) {
        SCOPED_TRACE(own ? "its own handler" : "another node's handler");
        int gone = 0;
        int otherGone = 0;
        CRetiredNodes holder;
        auto node = std::make_unique<Probe>(gone);
        Probe other(otherGone);
        Probe* raw = node.get();
        {
            CHelperNode::NodeBusyScope outer(own ? static_cast<CHelperNode&>(*raw) : other);
            EXPECT_TRUE(CHelperNode::AnyNodeBusy());
            EXPECT_EQ(raw->IsBusyNode(), own);
            {
                CHelperNode::NodeBusyScope inner(other);
                holder.Retire(std::move(node));
                CRetiredNodes::SchedulePurge();
                services.Pump();
            }
            EXPECT_EQ(gone, 0) << "an inner handler ended, the outer still runs";
            services.Pump();
            holder.Purge();
            EXPECT_EQ(gone, 0);
            EXPECT_TRUE(raw->IsRemovedNode());
        }
        EXPECT_FALSE(CHelperNode::AnyNodeBusy());
        EXPECT_EQ(gone, 0) << "not inside the handler's own return";
        services.Pump();
        EXPECT_EQ(gone, 1);
        EXPECT_EQ(otherGone, 0);
    }
}

// A node that goes takes its own retired nodes with it; a holder that goes
// destroys what it holds, and a purge queued before finds it gone.
TEST_F(RetiredNodesTest, HoldersThatGoTakeTheirNodesAndQueuedPurgesPassThemOver) {
    int gone = 0;
    {
        CRetiredNodes holder;
        auto parent = std::make_unique<Probe>(gone);
        parent->children.Retire(std::make_unique<Probe>(gone));
        parent->children.Retire(std::make_unique<Probe>(gone));
        holder.Retire(std::move(parent));
        EXPECT_EQ(CRetiredNodes::TotalCount(), 3u);
        services.Pump();
        EXPECT_EQ(gone, 3);
        EXPECT_EQ(CRetiredNodes::TotalCount(), 0u);
    }
    {
        auto holder = std::make_unique<CRetiredNodes>();
        holder->Retire(std::make_unique<Probe>(gone));
        holder.reset();
        EXPECT_EQ(gone, 4) << "the holder's end destroys what it holds";
        services.Pump();
    }
    EXPECT_EQ(CRetiredNodes::TotalCount(), 0u);
}

// An owner that frees a node against the rule while a scope of the node
// lives: the scope's end writes nothing of the freed node.
TEST_F(RetiredNodesTest, AScopeOutlivingItsNodeWritesNothingOfIt) {
    int gone = 0;
    auto node = std::make_unique<Probe>(gone);
    {
        CHelperNode::NodeBusyScope busy(*node);
        EXPECT_TRUE(node->IsBusyNode());
        node.reset();
        EXPECT_EQ(gone, 1);
    }
    EXPECT_FALSE(CHelperNode::AnyNodeBusy());
}

}  // namespace

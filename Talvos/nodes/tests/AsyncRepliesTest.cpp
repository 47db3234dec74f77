#include "nodes/AsyncReplies.h"

#include "DataTypes/CConfigTreeItemErrorHelper.h"

#include "NodeServiceDoubles.h"

#include <functional>

namespace nodetest {
namespace {

class AsyncRepliesTest : public NodeTreeTest {};

struct BuilderCase {
    const char* what;
    std::function<void()> post;
    int32_t code;
    uint32_t entity;
    uint32_t parent;
    int32_t kind;
};

TEST_F(AsyncRepliesTest, ServerWideChangeCodes) {
    const BuilderCase cases[] = {
        {"tasks", [] { PostNodeChangedNotification(1234); }, 7, 1234, kNoNodeId, NodeKindUnknown},
        {"package added", [] { PostSoftwareChangeNotification(9, 0); }, 8, 9, kNoNodeId, NodeKindUnknown},
        {"package removed", [] { PostSoftwareChangeNotification(9, 1); }, 9, 9, kNoNodeId, NodeKindUnknown},
        {"package modified", [] { PostSoftwareChangeNotification(9, 2); }, 19, 9, kNoNodeId, NodeKindUnknown},
        {"template added", [] { PostReportTemplateChangeNotification(4, 0); }, 10, 4, kNoNodeId, NodeKindUnknown},
        {"template removed", [] { PostReportTemplateChangeNotification(4, 1); }, 11, 4, kNoNodeId, NodeKindUnknown},
        {"template modified", [] { PostReportTemplateChangeNotification(4, 2); }, 12, 4, kNoNodeId, NodeKindUnknown},
        {"report added", [] { PostReportChangeNotification(4, 66, false); }, 13, 66, 4, NodeKindUnknown},
        {"report removed", [] { PostReportChangeNotification(4, 66, true); }, 14, 66, 4, NodeKindUnknown},
        {"account added", [] { PostAccountChangeNotification(3, 0); }, 15, 3, kNoNodeId, NodeKindUnknown},
        {"account removed", [] { PostAccountChangeNotification(3, 1); }, 16, 3, kNoNodeId, NodeKindUnknown},
        {"account modified", [] { PostAccountChangeNotification(3, 2); }, 17, 3, kNoNodeId, NodeKindUnknown},
        {"rights", [] { PostPermissionsChangeNotification(); }, 18, kNoNodeId, kNoNodeId, NodeKindUnknown},
        {"agent defaults", [] { PostAgentDefaultsMergedNotification(); }, 25, 0, kNoNodeId, NodeKindUnknown},
        {"mirror", [] { PostMirrorInitialisedNotification(); }, 26, 0, kNoNodeId, NodeKindUnknown},
        {"text", [] { PostNodeTextNotification(1001, L"Neu"); }, 27, 1001, 0, NodeKindUnknown},
        {"state", [] { PostNodeStateNotification(1001, 20008, nullptr, L"PC1"); }, 2, 1001, kNoNodeId,
         NodeKindComputer},
        {"info", [] { PostNodeInfoNotification(1001, 5); }, 2, 1001, kNoNodeId, NodeKindUnknown},
        {"error", [] { PostNodeErrorNotification(1001, 5, 2, 1, L"disk full"); }, 20, 1001, kNoNodeId, NodeKindUnknown},
    };
    for (const BuilderCase& c : cases) {
        c.post();
        const std::vector<Posted> posted = Notices();
        ASSERT_EQ(posted.size(), 1u) << c.what;
        const ConsoleNodeRecord& r = posted[0].record;
        EXPECT_EQ(r.dataType, c.code) << c.what;
        EXPECT_EQ(r.nodeId, c.entity) << c.what;
        EXPECT_EQ(r.parentId, c.parent) << c.what;
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_FALSE(r.hasChildren) << c.what;
    }
}

TEST_F(AsyncRepliesTest, ServerWideDefaultsAndTheFieldsOfEachBuilder) {
    PostNodeChangedNotification(7);
    std::vector<Posted> posted = Notices();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record.error, 3u);
    EXPECT_EQ(posted[0].record.softwareId, 0xFFFFFFFFu);
    EXPECT_EQ(posted[0].record.nodeStatus, 19999u);

    PostNodeTextNotification(7, L"Lager Nord");
    EXPECT_EQ(Notices().at(0).record.displayName, L"Lager Nord");

    PostNodeErrorNotification(7, 5, 2, 1, L"disk full");
    posted = Notices();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record.error, 5u);       // the product
    EXPECT_EQ(posted[0].record.softwareId, 2u);  // the error id
    CConfigTreeItemErrorHelper error(&posted[0].item);
    EXPECT_EQ(error.GetErrorLevel(), 1u);
    EXPECT_EQ(error.GetProductID(), 5u);
    EXPECT_EQ(error.GetErrorID(), 2u);
    EXPECT_EQ(error.GetErrorString(), L"disk full");
}

TEST_F(AsyncRepliesTest, NodeStateCarriesTheNodesProductsAndTheDetail) {
    const uint32_t pc = Computer(0, L"PC1", 20000);
    container->SetNodeSoftwareID(pc, 3, false);
    container->SetNodeSoftwareID(pc, 12, false);
    Notices();
    CConfigTree detail;
    detail.AddChild(L"ClientService", L"Installed");
    PostNodeStateNotification(pc, 20008, &detail, L"PC1-NET");
    const std::vector<Posted> posted = Notices();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record.nodeStatus, 20008u);
    EXPECT_EQ(posted[0].record.netName, L"PC1-NET");
    EXPECT_EQ(posted[0].record.softwareIds, (std::vector<uint32_t>{3, 12}));
    EXPECT_EQ(KeyOf(posted[0], L"ClientService"), L"Installed");

    PostNodeInfoNotification(pc, 12);
    const std::vector<Posted> info = Notices();
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].record.softwareId, 12u);
    EXPECT_EQ(info[0].record.softwareIds, (std::vector<uint32_t>{3, 12}));
}

TEST_F(AsyncRepliesTest, UnknownChangesPostNothing) {
    PostAccountChangeNotification(3, 3);
    PostSoftwareChangeNotification(3, -1);
    PostReportTemplateChangeNotification(3, 7);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(AsyncRepliesTest, EveryQueueGetsItsOwnCopyAndNoSessionMeansNothingPosted) {
    auto second = std::make_shared<CAsyncReplyQueue>(50u);
    AsyncReplyQueueList both{queues.queue, second};
    PostToAsyncReplyQueues(MakeServerChangeTree(7, 1, kNoNodeId), both);
    auto a = queues.queue->TakeNext();
    auto b = second->TakeNext();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->GetTree(), b->GetTree());
    EXPECT_TRUE(*a->GetTree() == *b->GetTree());

    // Broadcast priority is 1: a direct reply posted later still comes first.
    PostNodeChangedNotification(1);
    queues.queue->PostReply(MakeServerChangeTree(0, 99, 0));
    auto next = queues.queue->TakeNext();
    ASSERT_TRUE(next && next->First());
    EXPECT_EQ(next->GetNodeID(), 99u);
    Notices();

    SetAsyncReplyQueueSource(nullptr);
    PostNodeChangedNotification(1);
    EXPECT_EQ(queues.queue->Count(), 0u);
}

}  // namespace
}  // namespace nodetest

/*
 * Builds small trees in the fixture's container and checks ids, paths, name and UUID lookups, the
 * order of collections and the modified flags in memory. The last test lets six threads work on
 * the container, the virtual groups, the IP filters and a notification queue together. The tests
 * share process-wide state: the id counter, the current container, the current IP filters and one
 * modified flag. Tests that depend on exact new ids therefore run in a child process, and a flag
 * or pointer set outside the container has to be reset by the test.
 */
#include "nodes/CNodeContainer.h"

#include "nodes/CGroupIpFilters.h"

#include "NodeServiceDoubles.h"

#include "service/ServerGlobals.h"

#include <atomic>
#include <thread>

namespace nodetest {
namespace {

class CNodeContainerTest : public NodeTreeTest {};

TEST_F(CNodeContainerTest, AFreshContainerHoldsTheRootAlone) {
    EXPECT_EQ(GetNodeContainer(), container.get());
    EXPECT_EQ(container->CountComputers(), 0u);
    EXPECT_EQ(container->FindNode(0), &container->GetRoot());
    std::wstring name;
    ASSERT_TRUE(container->GetNodeName(0, name));
    EXPECT_EQ(name, L"Network");
    // The id path includes the node itself, so the root's is {0}. The text path leaves out both
    // the node and the root and is therefore empty here.
    CNodeContainer::IdList path;
    container->GetNodePath(0, path);
    EXPECT_EQ(path, CNodeContainer::IdList{0});
    // Filled beforehand so that a call which leaves the text untouched is noticed.
    std::wstring text = L"x";
    container->GetNodePathText(0, text);
    EXPECT_EQ(text, L"");
    // 77 shows that a failed call does not write to its output.
    uint32_t parent = 77;
    EXPECT_FALSE(container->GetParentId(0, parent));
    EXPECT_EQ(parent, 77u);
    EXPECT_FALSE(container->IsModified());
}

TEST_F(CNodeContainerTest, NewIdsStartAt1000AndFollowTheLargestLoadedId) {
    // The id counter is process-wide: run in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Groups and computers draw from one counter: Berlin gets 1000 and the computer 1001. The
    // explicit id 5000 lifts the counter, so the next free id is 5001 and not 1002.
    EXPECT_EXIT(
        {
            const uint32_t berlin = container->InsertGroupNode(0, L"Berlin", CNodeContainer::kNoNode, L"");
            const uint32_t pc = container->AddComputerNode(berlin, L"PC", L"pc", CNodeContainer::kNoNode, L"", false);
            container->InsertGroupNode(0, L"Loaded", 5000, L"");
            const uint32_t next = container->InsertGroupNode(0, L"After", CNodeContainer::kNoNode, L"");
            LeaveChild(berlin == 1000 && pc == 1001 && next == 5001);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CNodeContainerTest, LookupsOfNamesPathsAndChildren) {
    const uint32_t berlin = Group(0, L"Berlin");
    const uint32_t mitte = Group(berlin, L"Mitte");
    const uint32_t pc = Computer(mitte, L"pc-01");
    const uint32_t other = Computer(0, L"PC-02");

    std::wstring text;
    container->GetNodePathText(pc, text);
    EXPECT_EQ(text, L"Berlin/Mitte");
    container->GetNodePathText(other, text);
    EXPECT_EQ(text, L"");
    CNodeContainer::IdList path;
    container->GetNodePath(pc, path);
    // The path runs upwards, from the node to the root, which is the reverse of the text path.
    EXPECT_EQ(path, (CNodeContainer::IdList{pc, mitte, berlin, 0}));

    std::wstring netName;
    EXPECT_TRUE(container->GetNodeNetName(pc, netName));
    EXPECT_EQ(netName, L"PC-01");  // stored upper-cased
    // Groups have no network name, so the call answers false for an id that does exist.
    EXPECT_FALSE(container->GetNodeNetName(berlin, netName));

    uint32_t found = 0;
    EXPECT_TRUE(container->FindChildByName(berlin, L"MITTE", found));
    EXPECT_EQ(found, mitte);
    EXPECT_FALSE(container->FindChildByName(berlin, L"Nord", found));
    EXPECT_TRUE(container->FindComputerByNetName(L"pc-02", found));
    EXPECT_EQ(found, other);

    // Lists direct children alone, so Mitte and the computer in it do not appear under the root.
    CNodeContainer::ChildList children;
    ASSERT_TRUE(container->GetChildren(0, children));
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], std::make_pair(berlin, std::wstring(L"Berlin")));
    EXPECT_EQ(children[1], std::make_pair(other, std::wstring(L"PC-02")));
    EXPECT_FALSE(container->GetChildren(4711, children));

    EXPECT_TRUE(container->IsComputer(pc));
    EXPECT_FALSE(container->IsComputer(berlin));
    EXPECT_NE(container->GetComputerNode(pc), nullptr);
    EXPECT_EQ(container->GetComputerNode(berlin), nullptr);
    EXPECT_EQ(container->CountComputers(), 2u);
}

TEST_F(CNodeContainerTest, UnknownIdsAnswerFalseOrThrow7080) {
    std::wstring text = L"kept";
    EXPECT_FALSE(container->GetNodeName(4711, text));
    // The text still reads "kept", so callers may set a default before asking.
    EXPECT_EQ(text, L"kept");
    EXPECT_FALSE(container->GetNodeLogFileName(4711, text));
    EXPECT_FALSE(container->SetNodeLogFileName(4711, L"x"));
    EXPECT_EQ(container->FindNode(4711), nullptr);
    CNodeContainer::IdList ids;
    // Path and collection calls throw for an unknown id, while the plain getters above return
    // false; a caller has to be ready for the right one.
    EXPECT_EQ(ThrownMessage([&] { container->GetNodePath(4711, ids); }), 7080);
    EXPECT_EQ(ThrownMessage([&] { container->GetNodePathText(4711, text); }), 7080);
    EXPECT_EQ(ThrownMessage([&] { container->CollectComputerIds(4711, ids, false); }), 7080);
    // One unknown id is enough for false, although 0 in the same list exists. Unlike
    // CollectComputerIds, this call reports it by its result.
    EXPECT_FALSE(container->CollectSubtree({0, 4711}, ids, false));
}

TEST_F(CNodeContainerTest, IndexesCountComputersOnlyAndEveryOccurrence) {
    const uint32_t a = Computer(0, L"twin");
    const uint32_t group = Group(0, L"Lager");
    // Shares the network name with the first computer but not the display name, so the two indexes
    // can be told apart below.
    const uint32_t b = container->AddComputerNode(group, L"Twin 2", L"TWIN", CNodeContainer::kNoNode, L"", false);
    EXPECT_TRUE(container->NetNameExists(L"Twin"));
    EXPECT_FALSE(container->NodeNameExists(L"lager"));  // groups are not indexed
    uint32_t found = 0;
    // FindNodeByName does find groups, so it and NodeNameExists may give different answers for the
    // same name.
    EXPECT_TRUE(container->FindNodeByName(L"LAGER", found));
    EXPECT_EQ(found, group);

    CNodeContainer::IdList removed;
    ASSERT_TRUE(container->DeleteNode(a, removed));
    // The index has to count how often a name occurs. A plain set would lose "twin" with the first
    // deletion although the second computer still has it.
    EXPECT_TRUE(container->NetNameExists(L"twin"));  // b still bears it
    EXPECT_FALSE(container->NodeNameExists(L"twin"));
    ASSERT_TRUE(container->DeleteNode(b, removed));
    EXPECT_FALSE(container->NetNameExists(L"twin"));

    const uint32_t c = Computer(0, L"uuid-pc");
    container->SetComputerUUID(c, L"{ABC}");
    EXPECT_TRUE(container->FindNodeByUUID(L"{ABC}", found));
    EXPECT_EQ(found, c);
    EXPECT_FALSE(container->FindNodeByUUID(L"{abc}", found));  // exact, not case-folded
    container->ClearComputerUUID(c);
    EXPECT_FALSE(container->FindNodeByUUID(L"{ABC}", found));
}

TEST_F(CNodeContainerTest, FindNodeByNameTakesTheSmallestId) {
    // The larger id is inserted first, so neither the order of insertion nor the position among
    // the children can explain the result.
    const uint32_t first = container->InsertGroupNode(0, L"Same", 2000, L"");
    container->InsertGroupNode(0, L"same", 1500, L"");
    uint32_t found = 0;
    ASSERT_TRUE(container->FindNodeByName(L"SAME", found));
    EXPECT_EQ(found, 1500u);
    EXPECT_NE(found, first);
}

TEST_F(CNodeContainerTest, CollectionsGoDepthFirstWithGroupsBeforeTheirChildren) {
    // A holds a1, B and a2 in this order, and B holds b1. The walk enters B where it stands, so b1
    // comes before a2.
    const uint32_t a = Group(0, L"A");
    const uint32_t a1 = Computer(a, L"a1");
    const uint32_t b = Group(a, L"B");
    const uint32_t b1 = Computer(b, L"b1");
    const uint32_t a2 = Computer(a, L"a2");
    CNodeContainer::IdList ids;
    // With true the groups are collected too, the starting group A among them; with false just the
    // computers remain, in the same order.
    container->CollectComputerIds(a, ids, true);
    EXPECT_EQ(ids, (CNodeContainer::IdList{a, a1, b, b1, a2}));
    ids.clear();
    container->CollectComputerIds(a, ids, false);
    EXPECT_EQ(ids, (CNodeContainer::IdList{a1, b1, a2}));
    ids.clear();
    // Several starting nodes are walked in the order given, and a computer may be one of them.
    EXPECT_TRUE(container->CollectSubtree({b, a2}, ids, true));
    EXPECT_EQ(ids, (CNodeContainer::IdList{b, b1, a2}));
}

TEST_F(CNodeContainerTest, ModifiedFlagAndStartupMessages) {
    EXPECT_FALSE(container->IsModified());
    // Resets the process-wide flag, so that the check below sees only what the new group does.
    TestAndClearNodesModified();
    Group(0, L"x");
    EXPECT_TRUE(container->IsModified());
    EXPECT_TRUE(TestAndClearNodesModified());  // what the interval saver looks at
    container->SetModified(false);
    EXPECT_FALSE(container->IsModified());

    container->AddStartupMessage(L"one");
    container->AddStartupMessage(L"two");
    EXPECT_EQ(container->GetStartupMessages(), (std::vector<std::wstring>{L"one", L"two"}));
    container->ClearStartupMessages();
    EXPECT_TRUE(container->GetStartupMessages().empty());
    EXPECT_EQ(container->GetJobContext(), 5u);
}

// Readers, writers, status changes with virtual groups, IP filters,
// broadcasts and a console draining its queue all at once: every thread must
// get through (the locks are always taken tree -> map / handler / filters /
// queue).
TEST_F(CNodeContainerTest, ConcurrentReadersAndWritersDoNotDeadlock) {
    const uint32_t base = Group(0, L"Base");
    std::vector<uint32_t> computers;
    for (int i = 0; i < 20; ++i) computers.push_back(Computer(base, L"pc" + std::to_wstring(i), 20000));
    VirtualGroupFilterInfo errors;
    errors.meFilterType = eFilterErrorState;
    errors.mcFilterName = L"Errors";
    // An error filter below Base draws the handler into the work whenever a thread sets or resets
    // an error on one of these computers.
    Handler().AddVirtualGroup(errors, base);

    // The filters get group names from the container through this callback, so a call into the
    // filters can lead back into the tree.
    CGroupIpFilters filters(temp.wfile("IpFilter.ini"),
                            [this](uint32_t id, std::wstring& name) { return container->GetNodeName(id, name); });
    SetGroupIpFilters(&filters);
    const uint32_t filtered = Group(0, L"Filtered");
    filters.SetFilterString(filtered, L"10.1.1.1");

    std::atomic<bool> stop{false};
    // Counts the rounds of all threads together; the main thread waits for 2000 in total. A
    // deadlock shows as a test that never ends, not as a failed expectation.
    std::atomic<int> rounds{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // a reader
        while (!stop) {
            uint32_t id = 0;
            container->FindNodeByName(L"pc7", id);
            container->NetNameExists(L"PC3");
            CNodeContainer::IdList ids;
            container->CollectComputerIds(0, ids, true);
            CNodeContainer::ChildList children;
            container->GetChildren(base, children);
            ++rounds;
        }
    });
    threads.emplace_back([&] {  // a writer changing the shape
        // Each round removes what it made: round 0 creates tmp0 with one computer, renames that,
        // moves the group to the root and deletes both. The final count relies on this.
        for (int i = 0; !stop; ++i) {
            const uint32_t g = Group(base, L"tmp" + std::to_wstring(i));
            // The remainder keeps the last part between 0 and 249. Addresses repeat after 250
            // rounds, when the group that had them is long deleted, and none of them meets
            // 10.1.1.1.
            filters.SetFilterString(g, L"10.2.0." + std::to_wstring(i % 250));
            const uint32_t pc = Computer(g, L"tmp-pc" + std::to_wstring(i));
            container->RenameNode(pc, L"renamed" + std::to_wstring(i));
            container->MoveNode(g, 0);
            CNodeContainer::IdList removed;
            container->DeleteNode(g, removed);
            ++rounds;
        }
    });
    threads.emplace_back([&] {  // agents and jobs changing states and errors
        for (int i = 0; !stop; ++i) {
            const uint32_t pc = computers[static_cast<size_t>(i) % computers.size()];
            container->SetComputerStatus(pc, i % 2 ? 20000 : 20002, true, nullptr);
            const uint32_t error = container->AddNodeError(pc, 5, L"e", 1, true);
            // Passes on the id that AddNodeError returned, so the round resets the very error it
            // has set.
            container->ResetErrorState(pc, 5, error);
            ++rounds;
        }
    });
    threads.emplace_back([&] {  // virtual-group requests (handler lock, then tree lock inside)
        while (!stop) {
            std::vector<uint32_t> ids{computers[0]};
            Handler().ResolveNodeIds(ids);
            CNodeInfoTree tree;
            Handler().GetVirtualGroupChildren(Handler().GetContainerId(), tree);
            ++rounds;
        }
    });
    threads.emplace_back([&] {  // an administrator setting a filter that overlaps (message 7706)
        while (!stop) {
            try {
                // Expected to throw each time. The exception has to be caught inside the thread,
                // since one that left the thread function would end the process.
                filters.SetFilterString(base, L"10.1.1.1");
            } catch (const CKvLocalizedException&) {
            }
            uint32_t group = 0;
            filters.FindGroupForAddress(L"10.1.1.1", group);
            ++rounds;
        }
    });
    threads.emplace_back([&] {  // a console fetching its notifications
        while (!stop) {
            // Can block while the queue is empty, so setting stop alone would not end this thread.
            queues.queue->WaitNext();
            ++rounds;
        }
    });
    while (rounds < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Must come before the wake-up. Otherwise the console thread could wake, still read false and
    // wait again, and join would never return.
    stop = true;
    queues.queue->PostWakeUp();
    // The threads hold references to locals of this test, so all of them must have ended before it
    // returns.
    for (auto& thread : threads) thread.join();
    // The global pointer leads to a local object. It is cleared after the last thread has ended
    // and before filters is destroyed.
    SetGroupIpFilters(nullptr);
    // The 20 computers from the start; none of the writer's temporary ones may be left.
    EXPECT_EQ(container->CountComputers(), computers.size());
    // Still empty, so a refused filter leaves no trace on the group.
    EXPECT_EQ(filters.GetFilterString(base), L"");
}

}  // namespace
}  // namespace nodetest

#include "nodes/CVirtualGroupsHandler.h"

#include "nodes/NodeIdCounter.h"

#include "NodeServiceDoubles.h"

#include "corlibw/IniFile.h"

namespace nodetest {
namespace {

class CVirtualGroupsHandlerTest : public NodeTreeTest {
protected:
    void SetUp() override {
        NodeTreeTest::SetUp();
        site = Group(0, L"Site");
        pc1 = Computer(site, L"pc1", 20000);
        pc2 = Computer(site, L"pc2", 20000);
        outside = Computer(0, L"outside", 20000);
        Notices();
    }
    static VirtualGroupFilterInfo Info(const std::wstring& name, EVirtualGroupFilterType type = eFilterErrorState) {
        VirtualGroupFilterInfo info;
        info.meFilterType = type;
        info.mcFilterName = name;
        return info;
    }
    std::wstring File() { return temp.wfile("VirtualGroups.ini"); }
    uint32_t site = 0, pc1 = 0, pc2 = 0, outside = 0;
};

TEST_F(CVirtualGroupsHandlerTest, TheFirstGroupBringsTheContainerAndTheLastTakesItAway) {
    EXPECT_EQ(Handler().GetContainerId(), CVirtualGroupsHandler::kNoContainerId);
    container->AddNodeError(pc1, 5, L"e", 1, false);
    const uint32_t id = Handler().AddVirtualGroup(Info(L"Errors"), site);
    EXPECT_EQ(Handler().GetContainerId(), CVirtualGroupsHandler::kContainerId);
    std::vector<Posted> posted = Notices();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].record.nodeId, CVirtualGroupsHandler::kContainerId);
    EXPECT_EQ(posted[0].record.kind, NodeKindVirtualGroupContainer);
    EXPECT_EQ(posted[0].record.parentId, 0u);
    EXPECT_EQ(posted[0].record.displayName, L"Virtual groups");
    EXPECT_EQ(posted[1].record.nodeId, id);
    EXPECT_EQ(posted[1].record.kind, NodeKindVirtualGroup);
    EXPECT_EQ(posted[1].record.parentId, CVirtualGroupsHandler::kContainerId);
    EXPECT_EQ(posted[1].record.dataType, 5);
    EXPECT_EQ(KeyOf(posted[1], L"VirtualGroupBase"), L"Site");
    EXPECT_EQ(KeyOf(posted[1], L"VirtualGroupFilterType"), L"Operating system");  // message 7687

    std::vector<uint32_t> ids{id};
    Handler().ResolveNodeIds(ids);
    EXPECT_EQ(ids, std::vector<uint32_t>{pc1});

    Handler().DeleteVirtualGroup(id);
    posted = Notices();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].record.nodeId, id);
    EXPECT_EQ(posted[0].record.dataType, 6);
    EXPECT_EQ(posted[1].record.nodeId, CVirtualGroupsHandler::kContainerId);
    EXPECT_EQ(posted[1].record.dataType, 6);
    EXPECT_EQ(Handler().GetContainerId(), CVirtualGroupsHandler::kNoContainerId);
    EXPECT_FALSE(fs::exists(temp.path() / "VirtualGroups.ini"));
    EXPECT_EQ(ThrownMessage([&] { Handler().DeleteVirtualGroup(id); }), 7670);
}

TEST_F(CVirtualGroupsHandlerTest, NamesAreUniqueWithoutRegardToCase) {
    const uint32_t id = Handler().AddVirtualGroup(Info(L"Errors"), site);
    EXPECT_EQ(ThrownMessage([&] { Handler().AddVirtualGroup(Info(L"ERRORS"), 0); }), 7674);
    EXPECT_EQ(ThrownMessage([&] { Handler().RenameVirtualGroup(id, L"errors"); }), 7674);
    const uint32_t second = Handler().AddVirtualGroup(Info(L"Second"), 0);
    EXPECT_EQ(ThrownMessage([&] { Handler().ModifyVirtualGroup(Info(L"errors"), second); }), 7674);
    Handler().RenameVirtualGroup(id, L"Fehler");
    std::wstring name;
    Handler().GetVirtualGroupName(id, name);
    EXPECT_EQ(name, L"Fehler");
    EXPECT_EQ(ThrownMessage([&] { Handler().RenameVirtualGroup(4711, L"x"); }), 7670);
    EXPECT_EQ(ThrownMessage([&] { Handler().AddVirtualGroup(Info(L"nowhere"), 4711); }), 7673);
    EXPECT_EQ(Handler().GetGroupCount(), 2u);
}

TEST_F(CVirtualGroupsHandlerTest, ResolvingListsOfIds) {
    container->AddNodeError(pc2, 5, L"e", 1, false);
    const uint32_t errors = Handler().AddVirtualGroup(Info(L"Errors"), site);
    const uint32_t empty = Handler().AddVirtualGroup(Info(L"None", eFilterNone), site);
    struct Case {
        const char* what;
        std::vector<uint32_t> ids;
        long message;
        std::vector<uint32_t> resolved;
    };
    const Case cases[] = {
        {"ordinary ids", {pc1, site}, -1, {pc1, site}},
        {"one group", {errors}, -1, {pc2}},
        {"a group without members", {empty}, -1, {}},
        {"two groups", {errors, empty}, 7672, {}},
        {"group and computer", {errors, pc1}, 7671, {}},
        {"computer and group", {pc1, errors}, 7671, {}},
        {"the container", {CVirtualGroupsHandler::kContainerId}, 7672, {}},
        {"empty", {}, -1, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> ids = c.ids;
        try {
            Handler().ResolveNodeIds(ids);
            EXPECT_EQ(c.message, -1) << c.what;
            EXPECT_EQ(ids, c.resolved) << c.what;
        } catch (const CKvLocalizedException& e) {
            EXPECT_EQ(MessageIdOf(e), c.message) << c.what;
            EXPECT_EQ(e.code(), CVirtualGroupsHandler::kListErrorCode) << c.what;
        }
    }
    uint32_t first = errors;
    Handler().MapToFirstMember(first);
    EXPECT_EQ(first, pc2);
    uint32_t none = empty;
    Handler().MapToFirstMember(none);
    EXPECT_EQ(none, empty);
    EXPECT_TRUE(Handler().IsVirtualGroup(errors));
    EXPECT_TRUE(Handler().IsVirtualGroup(CVirtualGroupsHandler::kContainerId));
    EXPECT_FALSE(Handler().IsVirtualGroup(pc1));
}

TEST_F(CVirtualGroupsHandlerTest, MembersFollowErrorStatesAndConsolesSeeJoinAndLeave) {
    const uint32_t id = Handler().AddVirtualGroup(Info(L"Errors"), site);
    Notices();
    const uint32_t errorId = container->AddNodeError(pc1, 5, L"virus", 1, true);
    bool joined = false;
    for (const Posted& p : Notices())
        joined |= p.record.dataType == 5 && p.record.nodeId == pc1 && p.record.parentId == id;
    EXPECT_TRUE(joined);
    std::vector<uint32_t> ids{id};
    Handler().ResolveNodeIds(ids);
    EXPECT_EQ(ids, std::vector<uint32_t>{pc1});

    // An error outside the base node's subtree changes nothing.
    container->AddNodeError(outside, 5, L"virus", 1, true);
    ids = {id};
    Handler().ResolveNodeIds(ids);
    EXPECT_EQ(ids, std::vector<uint32_t>{pc1});
    Notices();

    container->ResetErrorState(pc1, 5, errorId);
    bool left = false;
    for (const Posted& p : Notices())
        left |= p.record.dataType == 6 && p.record.nodeId == pc1 && p.record.parentId == id;
    EXPECT_TRUE(left);
    ids = {id};
    Handler().ResolveNodeIds(ids);
    EXPECT_TRUE(ids.empty());
}

TEST_F(CVirtualGroupsHandlerTest, WholeReevaluationAfterMovesAndTheChildrenForConsoles) {
    VirtualGroupFilterInfo product = Info(L"With 5", eFilterProduct);
    product.mulProductID = 5;
    product.mbFilterInstalledProduct = true;
    container->SetNodeSoftwareID(outside, 5, false);
    const uint32_t id = Handler().AddVirtualGroup(product, site);
    container->MoveNode(outside, site);
    Handler().ReevaluateNode(site, true);
    std::vector<uint32_t> ids{id};
    Handler().ResolveNodeIds(ids);
    EXPECT_EQ(ids, std::vector<uint32_t>{outside});

    CNodeInfoTree rootChildren;
    Handler().GetVirtualGroupChildren(0, rootChildren);
    ASSERT_TRUE(rootChildren.First());
    EXPECT_EQ(rootChildren.GetNodeID(), CVirtualGroupsHandler::kContainerId);
    EXPECT_EQ(rootChildren.GetNodeKind(), NodeKindVirtualGroupContainer);

    CNodeInfoTree groups;
    Handler().GetVirtualGroupChildren(CVirtualGroupsHandler::kContainerId, groups);
    ASSERT_TRUE(groups.First());
    EXPECT_EQ(groups.GetNodeID(), id);
    EXPECT_TRUE(groups.HasChildren());
    EXPECT_EQ(groups.GetCurrentItem()->GetChild(L"VirtualGroupFilterType")->GetString(), L"Product installed");

    CNodeInfoTree members;
    Handler().GetVirtualGroupChildren(id, members);
    EXPECT_EQ(members.GetDescribedParentID(), id);
    ASSERT_TRUE(members.First());
    EXPECT_EQ(members.GetNodeID(), outside);
    EXPECT_EQ(members.GetParentID(), id);
    EXPECT_EQ(ThrownMessage([&] {
                  CNodeInfoTree t;
                  Handler().GetVirtualGroupChildren(4711, t);
              }),
              7670);

    Notices();
    container->RenameNode(site, L"Site renamed");
    Handler().RefreshVirtualGroupsOfBase(site);
    const std::vector<Posted> posted = Notices();
    ASSERT_EQ(posted.size(), 2u);  // the rename (27) and the group's refresh (2)
    EXPECT_EQ(posted[1].record.nodeId, id);
    EXPECT_EQ(KeyOf(posted[1], L"VirtualGroupBase"), L"Site renamed");
}

TEST_F(CVirtualGroupsHandlerTest, RenamingMovingAndDeletingKeepTheMembersCurrent) {
    const uint32_t id = Handler().AddVirtualGroup(
        [] {
            VirtualGroupFilterInfo info = Info(L"Kassen", eFilterWildcardSearch);
            info.mcSearchCriteria = L"kasse*";
            return info;
        }(),
        site);
    auto members = [&] {
        std::vector<uint32_t> ids{id};
        Handler().ResolveNodeIds(ids);
        return ids;
    };
    EXPECT_TRUE(members().empty());
    container->RenameNode(pc1, L"Kasse 1");
    EXPECT_EQ(members(), std::vector<uint32_t>{pc1});
    container->SetNetName(pc2, L"KASSE-2");
    EXPECT_EQ(members(), (std::vector<uint32_t>{pc1, pc2}));
    container->MoveNode(pc1, 0);
    EXPECT_EQ(members(), std::vector<uint32_t>{pc2});
    container->RenameNode(outside, L"kasse-draussen");
    container->MoveNode(outside, site);
    EXPECT_EQ(members(), (std::vector<uint32_t>{pc2, outside}));
    CNodeContainer::IdList removed;
    container->DeleteNode(pc2, removed);
    EXPECT_EQ(members(), std::vector<uint32_t>{outside});
}

TEST_F(CVirtualGroupsHandlerTest, TheFileRoundTripsEveryField) {
    VirtualGroupFilterInfo wildcard = Info(L"Kassen \"Nord\"", eFilterWildcardSearch);
    wildcard.mcSearchCriteria = L" kasse* ";
    const uint32_t first = Handler().AddVirtualGroup(wildcard, site);
    VirtualGroupFilterInfo silent = Info(L"Silent", eFilterAgentNotification);
    silent.mulLastNotificationPeriod = 86400;
    const uint32_t second = Handler().AddVirtualGroup(silent, 0);

    IniFile file(File());
    EXPECT_EQ(file.GetEncoding(), TextEncoding::Utf16LE);
    // Groups in base-node order: the root's first.
    EXPECT_EQ(file.GetString(L"Group 0", L"NodeID"), Num2Str(second));
    EXPECT_EQ(file.GetString(L"Group 0", L"ProductID"), L"-1");
    EXPECT_EQ(file.GetString(L"Group 1", L"BaseNodeID"), Num2Str(site));
    EXPECT_EQ(file.GetKeyNames(L"Group 1"),
              (std::vector<std::wstring>{L"BaseNodeID", L"NodeID", L"FilterType", L"ProductID", L"Installed", L"Name",
                                         L"ModuleErrorFilterType", L"SearchPattern", L"LastNotificationPeriod"}));

    SetVirtualGroupsHandler(nullptr);
    handler.reset();
    CVirtualGroupsHandler reloaded(*container, File());
    VirtualGroupFilterInfo back;
    reloaded.GetVirtualGroupFilter(first, back);
    EXPECT_EQ(back.meFilterType, eFilterWildcardSearch);
    EXPECT_EQ(back.mcFilterName, L"Kassen \"Nord\"");
    EXPECT_EQ(back.mcSearchCriteria, L" kasse* ");
    EXPECT_EQ(back.mulProductID, 0xFFFFFFFFu);
    EXPECT_EQ(back.meModuleErrorFilterType, 0xFFFFFFFFu);
    reloaded.GetVirtualGroupFilter(second, back);
    EXPECT_EQ(back.meFilterType, eFilterAgentNotification);
    EXPECT_EQ(back.mulLastNotificationPeriod, 86400u);
    EXPECT_EQ(reloaded.GetGroupCount(), 2u);
    EXPECT_TRUE(container->GetStartupMessages().empty());
}

TEST_F(CVirtualGroupsHandlerTest, AStoredGroupRaisesTheIdCounterAndGapsEndTheFile) {
    IniFile file;
    auto write = [&](const std::wstring& section, uint32_t base, uint32_t id, const std::wstring& name) {
        file.WriteString(section, L"BaseNodeID", Num2Str(base));
        file.WriteString(section, L"NodeID", Num2Str(id));
        file.WriteString(section, L"FilterType", L"0");
        file.WriteString(section, L"Name", name);
    };
    write(L"Group 0", site, 5000, L"first");
    write(L"Group 2", site, 5002, L"after the gap");
    file.Save(File());
    CVirtualGroupsHandler loaded(*container, File());
    EXPECT_EQ(loaded.GetGroupCount(), 1u);
    EXPECT_GE(PeekNextNodeId(), 5001u);
    EXPECT_TRUE(loaded.IsVirtualGroup(5000));
    EXPECT_FALSE(loaded.IsVirtualGroup(5002));
}

TEST_F(CVirtualGroupsHandlerTest, AGroupWhoseBaseNodeIsGoneIsSkippedReportedAndDroppedAtTheNextSave) {
    const uint32_t kept = Handler().AddVirtualGroup(Info(L"kept"), site);
    const uint32_t stale = Handler().AddVirtualGroup(Info(L"stale"), pc2);
    SetVirtualGroupsHandler(nullptr);
    handler.reset();
    // The node file was repaired: pc2 no longer exists.
    CNodeContainer::IdList removed;
    container->DeleteNode(pc2, removed);

    CVirtualGroupsHandler loaded(*container, File());  // must not throw
    EXPECT_EQ(loaded.GetGroupCount(), 1u);
    EXPECT_TRUE(loaded.IsVirtualGroup(kept));
    EXPECT_FALSE(loaded.IsVirtualGroup(stale));
    const std::vector<std::wstring> messages = container->GetStartupMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"[7673]"), std::wstring::npos);
    // Still in the file until something is written.
    EXPECT_TRUE(IniFile(File()).HasSection(L"Group 1"));
    loaded.RenameVirtualGroup(kept, L"kept renamed");
    IniFile after(File());
    EXPECT_FALSE(after.HasSection(L"Group 1"));
    EXPECT_EQ(after.GetString(L"Group 0", L"Name"), L"kept renamed");
}

TEST_F(CVirtualGroupsHandlerTest, AModifiedGroupIsWrittenAtOnceAndReevaluated) {
    container->AddNodeError(pc1, 5, L"e", 1, false);
    const uint32_t id = Handler().AddVirtualGroup(Info(L"Group"), site);
    Notices();
    VirtualGroupFilterInfo product = Info(L"Group", eFilterProduct);
    product.mulProductID = 7;
    product.mbFilterInstalledProduct = false;
    Handler().ModifyVirtualGroup(product, id);
    // The file holds the change without any further save.
    IniFile file(File());
    EXPECT_EQ(file.GetString(L"Group 0", L"FilterType"), L"2");
    EXPECT_EQ(file.GetString(L"Group 0", L"ProductID"), L"7");
    // Everybody lacks product 7: pc2 joins, pc1 stays.
    const std::vector<Posted> posted = Notices();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record.nodeId, pc2);
    EXPECT_EQ(posted[0].record.dataType, 5);
    EXPECT_EQ(ThrownMessage([&] { Handler().ModifyVirtualGroup(product, 4711); }), 7670);
}

TEST_F(CVirtualGroupsHandlerTest, DeletingTheBaseNodeDeletesItsGroupsAndTimedGroupsFollowTheClock) {
    Handler().AddVirtualGroup(Info(L"on pc1"), pc1);
    VirtualGroupFilterInfo silent = Info(L"Silent", eFilterAgentNotification);
    silent.mulLastNotificationPeriod = 0;
    const uint32_t timed = Handler().AddVirtualGroup(silent, site);
    CNodeContainer::IdList removed;
    container->DeleteNode(pc1, removed);
    EXPECT_EQ(Handler().GetGroupCount(), 1u);

    // pc2 answered just now: a second later it is silent for longer than 0 s.
    std::vector<uint32_t> ids{timed};
    Handler().ResolveNodeIds(ids);
    const size_t before = ids.size();
    ComputerNode(pc2).EnsureSpecificData().GetChild(L"Status")->SetChild(L"LastAvail", L"1000");
    Handler().ReevaluateTimeDependent();
    ids = {timed};
    Handler().ResolveNodeIds(ids);
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(ids, std::vector<uint32_t>{pc2});
}

}  // namespace
}  // namespace nodetest

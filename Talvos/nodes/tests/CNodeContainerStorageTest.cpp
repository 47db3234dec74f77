/*
 * Saves the fixture's node tree to Nodes.xml in a temporary directory, loads it into a new
 * container and checks that names, ids, states, configuration and logs come back. Other tests
 * damage or delete the file to see how loading falls back to a backup or to a bare root. The last
 * three feed host lists to ImportHosts, which only compares, and to AddRemoveComputers, which
 * changes the tree. Where BuildTree is used it has to run first, because it fills the ids, and the
 * result of Reload has to go back into container before that is used again.
 */
#include "nodes/CNodeContainer.h"

#include "nodes/CStorage.h"

#include "NodeServiceDoubles.h"

#include "service/CKvNodeException.h"
#include "service/ServerGlobals.h"

namespace nodetest {
namespace {

// Sets neither kind nor nodeId, so the entry keeps the defaults of ImportHostEntry, and
// AddRemoveComputers takes such an entry as an addition.
ImportHostEntry Host(const std::wstring& groupPath, const std::wstring& displayName, const std::wstring& netName) {
    ImportHostEntry entry;
    entry.groupPath = groupPath;
    entry.displayName = displayName;
    entry.netName = netName;
    return entry;
}

// Path and network name stay empty. The case of the display name need not match the tree: one test
// removes "Laptop" where the computer is called "laptop".
ImportHostEntry Removal(const std::wstring& displayName, uint32_t nodeId) {
    ImportHostEntry entry;
    entry.kind = ImportHostEntry::Remove;
    entry.displayName = displayName;
    entry.nodeId = nodeId;
    return entry;
}

class CNodeContainerStorageTest : public NodeTreeTest {
protected:
    // The same file that the tests read, damage and delete through temp.path() / "Nodes.xml"; its
    // backups lie beside it as Nodes.xml.sic0 and so on.
    std::wstring NodesFile() { return temp.wfile("Nodes.xml"); }

    // Berlin (1 computer with data and an error) and Hamburg/Altona below the root.
    void BuildTree() {
        berlin = Group(0, L"Berlin");
        pc = Computer(berlin, L"PC-1", 20000);
        // Software, error and configuration are all stored under the same id 3, so a test can ask
        // for them again with that id after loading.
        container->SetNodeSoftwareID(pc, 3, false);
        container->AddNodeError(pc, 3, L"disk full", 1, false);
        CConfigTree config;
        // The blanks around the value belong to it. The reload test expects " false " back, so
        // trimming on the way out or in would fail there.
        config.AddChild(L"agent.general")->AddChild(L"use_pull_mode", L" false ");
        // Stored at the group and not at PC-1, so reading it through the computer also exercises
        // inheritance.
        container->SetNodesConfigData({berlin}, 3, config);
        hamburg = Group(0, L"Hamburg");
        altona = Group(hamburg, L"Altona");
    }

    // Leaves the member container null until the caller assigns the returned one, so no fixture
    // helper that needs the tree may run in between.
    std::unique_ptr<CNodeContainer> Reload(bool* intact = nullptr) {
        // The old container is destroyed before the next one is built, so the two never exist side
        // by side.
        container.reset();
        auto loaded = std::make_unique<CNodeContainer>(5);
        const bool result = loaded->Load(NodesFile(), logs);
        // False does not mean an unusable container: after a repair from a backup the tree is
        // there and only this result and a startup message tell of it.
        if (intact) *intact = result;
        return loaded;
    }

    // Before BuildTree these are 0, which is also the id of the root, so a test that forgets the
    // call would work on the root without noticing.
    uint32_t berlin = 0, pc = 0, hamburg = 0, altona = 0;
};

TEST_F(CNodeContainerStorageTest, SaveAndLoadGiveBackTheTree) {
    BuildTree();
    ASSERT_TRUE(container->Save(NodesFile()));
    EXPECT_FALSE(container->IsModified());
    bool intact = false;
    container = Reload(&intact);
    EXPECT_TRUE(intact);
    EXPECT_TRUE(container->GetStartupMessages().empty());
    // Reading the file changed nothing worth writing back.
    EXPECT_FALSE(container->IsModified());
    // This flag is separate from IsModified and reading it resets it. Building the tree raised it,
    // so it has to be down again by now.
    EXPECT_FALSE(TestAndClearNodesModified());

    std::wstring text;
    // pc still holds the id from before the reload, so this and the lookups below also prove that
    // ids survive the file.
    container->GetNodePathText(pc, text);
    EXPECT_EQ(text, L"Berlin");
    EXPECT_TRUE(container->NetNameExists(L"pc-1"));
    EXPECT_TRUE(container->NodeNameExists(L"PC-1"));
    CConfigTree detail;
    EXPECT_EQ(container->GetNodeStatus(pc, detail), 20000);
    EXPECT_TRUE(ComputerNode(pc).IsAgentAvailable());  // derived from the stored state
    std::vector<NodeErrorStateInfo> errors;
    // The error was filed under 3 and is found with 0xFFFFFFFF, so that value does not filter it
    // out.
    container->GetNodeErrorStateInfo(pc, 0xFFFFFFFF, errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].entry.text, L"disk full");
    CConfigTree effective;
    // The value lies on Berlin and is read through PC-1, so both the stored data and the link to
    // the parent must be right.
    container->GetNodeConfigData(pc, 3, effective, false);
    EXPECT_EQ(effective.GetChild(L"agent.general")->GetChild(L"use_pull_mode")->GetString(), L" false ");
    uint32_t found = 0;
    EXPECT_TRUE(container->FindChildByName(hamburg, L"Altona", found));
    EXPECT_EQ(found, altona);
    EXPECT_EQ(container->CountComputers(), 1u);

    // Every node has its own log file in the log directory now.
    std::wstring logName;
    container->GetNodeLogFileName(pc, logName);
    EXPECT_FALSE(logName.empty());
    EXPECT_TRUE(fs::exists(temp.path() / "logs" / WideToUtf8(logName)));
}

TEST_F(CNodeContainerStorageTest, LoadedIdsRaiseTheCounter) {
    container->InsertGroupNode(0, L"Far", 5000, L"");
    container->Save(NodesFile());
    // The id counter belongs to the process. In this style the child is started afresh and runs
    // the test from its beginning, so ids used by earlier tests do not count.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // What the child changes in memory, container included, never reaches the parent, so the
    // result travels as the exit code. 5001 is one above the 5000 of "Far".
    EXPECT_EXIT(
        {
            container = Reload();
            const uint32_t next = container->InsertGroupNode(0, L"Next", CNodeContainer::kNoNode, L"");
            LeaveChild(next == 5001);
        },
        ::testing::ExitedWithCode(0), "");
}

// The name indexes of a loaded tree hold the names the nodes' stored data
// gives, where the elements' attributes say otherwise, and nothing else; the
// node logs are started, the one that was there is kept.
TEST_F(CNodeContainerStorageTest, ALoadedTreeIsIndexedByItsStoredNamesAndStartsItsLogs) {
    // The group names a log file and the computer does not, which gives both log cases in one
    // load. The digits in the log name are the group's id in hexadecimal: 6000 is 1770.
    WriteFile(temp.path() / "Nodes.xml",
              "<?xml version=\"1.0\"?>\n"
              "<GroupNode ID=\"0\">\n"
              "<GroupNode ID=\"6000\" NodeName=\"OldGroup\" LogFile=\"KV00001770.log\">"
              "<Config><Config Name=\"specific\"><Config Name=\"name\">NewGroup</Config></Config></Config>"
              "<ComputerNode ID=\"6001\" NodeName=\"OldPc\">"
              "<Config><Config Name=\"specific\"><Config Name=\"name\">NewPc</Config>"
              "<Config Name=\"NetName\">NEWNET</Config></Config></Config></ComputerNode>"
              "</GroupNode>\n"
              "</GroupNode>\n");
    // Without the digest the load would treat this handwritten file as damaged, as the test
    // without a valid backup shows.
    CStorage::AppendDigest(NodesFile());
    // Has to exist before the load. The content is a marker: a log that was created anew or
    // truncated would no longer read "kept".
    WriteFile(temp.path() / "logs" / "KV00001770.log", "kept\n");
    bool intact = false;
    container = Reload(&intact);
    ASSERT_TRUE(intact);
    // Display name and network name of the computer differ, so a name filed in the wrong index
    // shows up. "newnet", for example, must be found by network name and missed by node name.
    const struct {
        const wchar_t* name;
        bool node;  // found by FindNodeByName, as which id
        uint32_t id;
        bool netName;  // found by FindComputerByNetName
    } cases[] = {
        {L"newgroup", true, 6000, false}, {L"OldGroup", false, 0, false}, {L"NEWPC", true, 6001, false},
        {L"oldpc", false, 0, false},      {L"newnet", false, 0, true},    {L"OldPc", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        uint32_t id = CNodeContainer::kNoNode;
        EXPECT_EQ(container->FindNodeByName(c.name, id), c.node);
        if (c.node) {
            EXPECT_EQ(id, c.id);
        }
        uint32_t byNet = CNodeContainer::kNoNode;
        EXPECT_EQ(container->FindComputerByNetName(c.name, byNet), c.netName);
        if (c.netName) {
            EXPECT_EQ(byNet, 6001u);
        }
    }
    EXPECT_TRUE(container->NodeNameExists(L"NewPc"));
    EXPECT_FALSE(container->NodeNameExists(L"OldPc"));
    // The rename has to remove the entry under which the load filed the node. Had that been
    // "OldPc", "NewPc" could not be cleared properly.
    EXPECT_TRUE(container->RenameNode(6001, L"Renamed"));
    uint32_t id = 0;
    EXPECT_FALSE(container->FindNodeByName(L"NewPc", id)) << "a renamed loaded node leaves no old entry";
    EXPECT_TRUE(container->FindNodeByName(L"renamed", id));

    EXPECT_EQ(ReadFile(temp.path() / "logs" / "KV00001770.log"), "kept\n");
    const std::wstring pcLog = container->FindNode(6001)->GetLogFileName();
    ASSERT_FALSE(pcLog.empty());
    EXPECT_TRUE(fs::exists(temp.path() / "logs" / WideToUtf8(pcLog))) << "a node without a log gets a new file";
}

TEST_F(CNodeContainerStorageTest, ANodeWhoseLogNamesAreAllTakenLoadsWithoutALog) {
    // 5000 is 1388 in hexadecimal, hence the file names below. Two letters from A to Z make 26
    // times 26, or 676, files.
    const uint32_t far = container->InsertGroupNode(0, L"Far", 5000, L"");
    container->Save(NodesFile());
    // Every name the node's log could get (AA to ZZ before the id) exists.
    for (char first = 'A'; first <= 'Z'; ++first)
        for (char second = 'A'; second <= 'Z'; ++second)
            WriteFile(temp.path() / "logs" / (std::string{first, second} + "00001388.log"), "");
    bool intact = false;
    // A missing log must cost neither the node nor the load. The check has to be an ASSERT: after
    // a throw container would be null and the lines below would use it.
    ASSERT_NO_THROW(container = Reload(&intact));
    EXPECT_TRUE(intact);
    std::wstring name;
    EXPECT_TRUE(container->GetNodeName(far, name));
    EXPECT_EQ(name, L"Far");
}

TEST_F(CNodeContainerStorageTest, ASecondSaveWithoutAChangeWritesNothing) {
    BuildTree();
    container->Save(NodesFile());
    // Time and content are both kept, because rewriting the same bytes would change the time
    // alone.
    const auto written = fs::last_write_time(temp.path() / "Nodes.xml");
    const std::string bytes = ReadFile(temp.path() / "Nodes.xml");
    // If this backup exists again after the second Save, that Save has touched the backups
    // although nothing had changed.
    fs::remove(temp.path() / "Nodes.xml.sic1");
    container->Save(NodesFile());
    EXPECT_EQ(ReadFile(temp.path() / "Nodes.xml"), bytes);
    EXPECT_EQ(fs::last_write_time(temp.path() / "Nodes.xml"), written);
    EXPECT_FALSE(fs::exists(temp.path() / "Nodes.xml.sic1"));

    // The counterpart: after a real change Save must write again, so the equality above cannot
    // come from a Save that does nothing.
    container->RenameNode(hamburg, L"Hamburg-Nord");
    container->Save(NodesFile());
    EXPECT_NE(ReadFile(temp.path() / "Nodes.xml"), bytes);
}

TEST_F(CNodeContainerStorageTest, ADamagedFileIsRepairedFromTheNewestBackup) {
    BuildTree();
    container->Save(NodesFile());  // backup 0 holds this tree
    std::string bytes = ReadFile(temp.path() / "Nodes.xml");
    // The position is used as an index below, so the test must stop if the name is not found.
    const size_t at = bytes.find("Hamburg");
    ASSERT_NE(at, std::string::npos);
    // "Xamburg" leaves the XML well formed, so the parser has nothing to object to and only the
    // digest can reveal the change.
    bytes[at] = 'X';  // one changed byte above the trailer
    WriteFile(temp.path() / "Nodes.xml", bytes);

    bool intact = true;
    container = Reload(&intact);
    EXPECT_FALSE(intact);
    const std::vector<std::wstring> messages = container->GetStartupMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"[7090]"), std::wstring::npos);
    uint32_t found = 0;
    // Finding "Hamburg" and not the altered name shows that the tree came from the backup.
    EXPECT_TRUE(container->FindNodeByName(L"Hamburg", found));
    EXPECT_TRUE(container->IsModified());  // written anew at the next save
}

TEST_F(CNodeContainerStorageTest, WithoutAValidBackupTheRootStaysAloneWithItsRights) {
    BuildTree();
    container->Save(NodesFile());
    // Covers the backups 0 to 5. Removing a file that does not exist is no error, so it does not
    // matter how many were written.
    for (int n = 0; n < 6; ++n) fs::remove(temp.path() / ("Nodes.xml.sic" + std::to_string(n)));
    // Well formed, but without a digest, which is enough to make it invalid.
    WriteFile(temp.path() / "Nodes.xml", "<?xml version=\"1.0\"?>\n<GroupNode ID=\"0\"></GroupNode>\n");

    bool intact = true;
    container = Reload(&intact);
    EXPECT_FALSE(intact);
    const std::vector<std::wstring> messages = container->GetStartupMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"[7089]"), std::wstring::npos);
    EXPECT_EQ(container->CountComputers(), 0u);
    CNodeContainer::ChildList children;
    container->GetChildren(0, children);
    EXPECT_TRUE(children.empty());
    // The test grants 42 nothing, so a yes here comes from the rights the root has after the
    // failed load.
    EXPECT_TRUE(container->HasPermission(42, {0}, L"INSTALL_PRODUCTS"));
    EXPECT_TRUE(container->IsModified());
}

TEST_F(CNodeContainerStorageTest, AFirstStartWithoutAnyFileIsClean) {
    bool intact = false;
    // No file and no backup counts as intact and gives no message, unlike a file that is there but
    // invalid.
    container = Reload(&intact);
    EXPECT_TRUE(intact);
    EXPECT_TRUE(container->GetStartupMessages().empty());
    EXPECT_TRUE(container->HasPermission(42, {0}, L"INSTALL_PRODUCTS"));
    // The root's new rights are data worth writing.
    EXPECT_TRUE(container->IsModified());
    // Works only because the flag is set: an unmodified container writes nothing, and there would
    // be no file to check.
    container->Save(NodesFile());
    EXPECT_TRUE(CStorage::CheckDigest(NodesFile(), false));
}

TEST_F(CNodeContainerStorageTest, ImportComparisonFindsHostsInPlaceElsewhereAndNew) {
    BuildTree();
    const uint32_t moved = Computer(altona, L"PC-2");
    // Four hosts give three results. PC-1 is in place, whatever the case and slashes of its path,
    // and gives none; PC-2 gives two, its present place and the wanted one; PC-3 gives one, and
    // its repetition none.
    const std::vector<ImportHostEntry> hosts = {
        Host(L"/berlin/", L"pc-1", L"PC-1"),      // PC-1 exactly where it is
        Host(L"Berlin", L"other name", L"pc-2"),  // PC-2 lives in Hamburg/Altona
        Host(L"Berlin", L"PC-3", L"PC-3"),        // a new host
        Host(L"Berlin", L"PC-3 again", L"PC-3"),  // the same network name twice
    };
    std::vector<ImportHostEntry> out;
    container->ImportHosts(hosts, out);
    ASSERT_EQ(out.size(), 3u);
    // The first result describes the computer as it stands in the tree, so path and display name
    // are the tree's and not those of the list.
    EXPECT_EQ(out[0].state, ImportHostEntry::InTree);
    EXPECT_EQ(out[0].nodeId, moved);
    EXPECT_EQ(out[0].groupPath, L"Hamburg/Altona");
    EXPECT_EQ(out[0].displayName, L"PC-2");
    EXPECT_EQ(out[1].state, ImportHostEntry::NotInTree);
    EXPECT_EQ(out[1].displayName, L"other name");
    EXPECT_EQ(out[1].nodeId, 0xFFFFFFFFu);
    EXPECT_EQ(out[2].displayName, L"PC-3");
    EXPECT_EQ(container->CountComputers(), 2u);  // nothing changed
}

TEST_F(CNodeContainerStorageTest, AddRemoveComputersCreatesGroupsMovesAndDeletes) {
    BuildTree();
    const uint32_t leaving = Computer(altona, L"old-pc");
    const uint32_t travelling = Computer(altona, L"laptop");
    // Takes out what the setup posted, so the loop further down looks at the notices of the bulk
    // change.
    Notices();
    container->AddRemoveComputers(
        {
            Host(L"Nord/Lager", L"Scanner", L"scanner"),  // into groups that do not exist yet
            Removal(L"old-pc", leaving),
            Removal(L"Laptop", travelling),  // paired with the next addition: a move
            Host(L"Nord", L"laptop", L"laptop"),
        },
        true);

    uint32_t lager = 0;
    ASSERT_TRUE(container->ResolveGroupPath(L"Nord/Lager", lager));
    uint32_t scanner = 0;
    ASSERT_TRUE(container->FindChildByName(lager, L"Scanner", scanner));
    EXPECT_TRUE(container->NetNameExists(L"SCANNER"));
    EXPECT_EQ(container->FindNode(leaving), nullptr);
    std::wstring path;
    container->GetNodePathText(travelling, path);
    EXPECT_EQ(path, L"Nord");
    uint32_t laptop = 0;
    EXPECT_TRUE(container->FindComputerByNetName(L"laptop", laptop));
    // The id is unchanged, so the computer was moved and not deleted and added again.
    EXPECT_EQ(laptop, travelling);
    EXPECT_EQ(container->CountComputers(), 3u);  // PC-1, Scanner, laptop

    // The new computer alone gets an info job; the moved one does not.
    const std::vector<JobCall> info = jobs.Calls(L"info");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].nodeId, scanner);
    bool leftNotice = false;
    for (const Posted& p : Notices())
        leftNotice |= p.record.dataType == 6 && p.record.nodeId == leaving && p.record.parentId == altona;
    EXPECT_TRUE(leftNotice);

    // Without the move flag the paired removal is skipped and nothing doubles.
    const uint32_t stays = Computer(altona, L"desk");
    // The addition finds "desk" already in the tree and creates nothing, so the count rises from 3
    // to 4 only through the Computer call above.
    container->AddRemoveComputers({Removal(L"desk", stays), Host(L"Nord", L"desk", L"desk")}, false);
    container->GetNodePathText(stays, path);
    EXPECT_EQ(path, L"Hamburg/Altona");
    EXPECT_EQ(container->CountComputers(), 4u);
}

TEST_F(CNodeContainerStorageTest, AHeldComputerStopsTheBulkChangeWithTheEarlierEntriesApplied) {
    BuildTree();
    const uint32_t held = Computer(altona, L"held");
    // The order matters: the addition comes first and must survive the failure of the removal
    // behind it, as nothing is rolled back.
    const std::vector<ImportHostEntry> entries = {Host(L"Neu", L"first", L"first"), Removal(L"held", held)};
    ComputerNode(held).Hold();
    bool thrown = false;
    try {
        container->AddRemoveComputers(entries, false);
    } catch (const CKvNodeException& e) {
        // Only noted here and checked later, so that Release runs before any expectation.
        thrown = e.code == 30005;
    }
    ComputerNode(held).Release();
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(container->NetNameExists(L"first"));
    EXPECT_NE(container->FindNode(held), nullptr);
}

}  // namespace
}  // namespace nodetest

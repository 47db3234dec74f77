#include "nodes/ExpatXMLStorage.h"

#include "nodes/CStorage.h"

#include "NodeTreeFixture.h"

#include "corlibw/Exception.h"

#include <gtest/gtest.h>

namespace {

using nodetest::ReadFile;
using nodetest::TempDir;
using nodetest::WriteFile;

class ExpatXMLStorageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nodetest::UseServerMessages(); }

    // Loads the bytes as the node file into a fresh container.
    void LoadBytes(CNodeContainer& target, const std::string& bytes) {
        WriteFile(dir / "Nodes.xml", bytes);
        CriticalSectionLock hold(target.GetTreeLock());
        target.Clear();
        ExpatXMLStorage(target).Load(path);
    }

    static const CConfigTree* Data(CNodeContainer& container, uint32_t id,
                                   std::initializer_list<const wchar_t*> steps) {
        CNodeBase* node = container.FindNode(id);
        if (!node) return nullptr;
        const CConfigTree* tree = &node->GetDataTree();
        for (const wchar_t* step : steps) {
            tree = tree->GetChild(step);
            if (!tree) return nullptr;
        }
        return tree;
    }

    TempDir dir;
    std::wstring path = dir.wfile("Nodes.xml");
};

TEST_F(ExpatXMLStorageTest, WritesTheGoldenFile) {
    CNodeContainer container(0);
    nodetest::BuildBasicTree(container);
    ExpatXMLStorage storage(container);
    EXPECT_EQ(storage.SaveToString(), nodetest::GoldenFile("NodesBasic.xml"));
    storage.Save(path);
    EXPECT_EQ(ReadFile(dir / "Nodes.xml"), nodetest::GoldenFile("NodesBasic.xml"));
}

TEST_F(ExpatXMLStorageTest, ReadsTheGoldenFileBackExactly) {
    const std::string golden = nodetest::GoldenFile("NodesBasic.xml");
    CNodeContainer container(0);
    LoadBytes(container, golden);

    CNodeBase* berlin = container.FindNode(1000);
    ASSERT_NE(berlin, nullptr);
    EXPECT_EQ(berlin->GetName(), L"Berlin \"Mitte\" & 'S\u00fcd' <1>");
    EXPECT_EQ(berlin->GetLogFileName(), L"KV000003e8.log");
    EXPECT_EQ(berlin->GetParent(), container.FindNode(0));
    const CConfigTree* section = Data(container, 1000, {L"inheritable", L"inheritableconfig", L"3", L"agent.general"});
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->GetString(), L"sect");
    EXPECT_EQ(section->GetChild(L"comment")->GetString(), L"a > b & c < d \"q\" 'a'");
    EXPECT_EQ(section->GetChild(L"pass \"word\"")->GetString(), L" pw ");
    EXPECT_EQ(section->GetChild(L"empty")->GetString(), L"");
    CNodeBase* pc = container.FindNode(1001);
    ASSERT_NE(pc, nullptr);
    EXPECT_TRUE(pc->IsComputer());
    EXPECT_EQ(pc->GetParent(), berlin);
    std::vector<uint32_t> ids;
    pc->GetSoftwareIDs(ids, true, true);
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(container.FindNode(0)->GetLogFileName(), L"KV00000000.log");
    EXPECT_GE(PeekNextNodeId(), 1003u);

    EXPECT_EQ(ExpatXMLStorage(container).SaveToString(), golden);
}

TEST_F(ExpatXMLStorageTest, TheTrailerIsWithheldFromTheParser) {
    const std::string golden = nodetest::GoldenFile("NodesBasic.xml");
    WriteFile(dir / "Nodes.xml", golden);
    CStorage::AppendDigest(path);
    const std::string withTrailer = ReadFile(dir / "Nodes.xml");
    ASSERT_NE(withTrailer, golden);
    CNodeContainer container(0);
    LoadBytes(container, withTrailer);
    EXPECT_EQ(ExpatXMLStorage(container).SaveToString(), golden);
    EXPECT_EQ(ReadFile(dir / "Nodes.xml"), withTrailer);  // the file is not changed by loading
}

TEST_F(ExpatXMLStorageTest, ValuesReadBackExactly) {
    // Each value is stored on a leaf and on a node with children.
    const std::wstring values[] = {
        L"plain",
        L" leading",
        L"trailing ",
        L"  both  ",
        L"\ttab",
        L"line\nbreak",
        L"ends with break\n",
        L"ends like indentation\n      ",
        L"&<>\"'",
        L"\u00e4\u00f6\u00fc \u20ac",
        L"x ",
    };
    CNodeContainer container(0);
    CConfigTree data;
    CConfigTree* specific = data.AddChild(L"specific");
    specific->AddChild(L"name", L"Network");
    int n = 0;
    for (const auto& value : values) {
        specific->AddChild(L"leaf" + std::to_wstring(n), value);
        specific->AddChild(L"branch" + std::to_wstring(n), value)->AddChild(L"child", L"c");
        ++n;
    }
    container.LoadNodeData(0, data);
    const std::string bytes = ExpatXMLStorage(container).SaveToString();

    CNodeContainer loaded(0);
    LoadBytes(loaded, bytes);
    const CConfigTree* read = Data(loaded, 0, {L"specific"});
    ASSERT_NE(read, nullptr);
    n = 0;
    for (const auto& value : values) {
        SCOPED_TRACE(n);
        EXPECT_EQ(read->GetChild(L"leaf" + std::to_wstring(n))->GetString(), value);
        EXPECT_EQ(read->GetChild(L"branch" + std::to_wstring(n))->GetString(), value);
        EXPECT_EQ(read->GetChild(L"branch" + std::to_wstring(n))->GetChild(L"child")->GetString(), L"c");
        ++n;
    }
    EXPECT_EQ(ExpatXMLStorage(loaded).SaveToString(), bytes);
}

TEST_F(ExpatXMLStorageTest, AFileLaidOutByAnotherHandLoads) {
    const std::string bytes = "<?xml version=\"1.0\"?>\r\n"
                              "<GroupNode ID=\"0\" NodeName=\"Net\" LogFile=\"r.log\" Extra=\"ignored\">\r\n"
                              "<Config><Config Name=\"specific\">\t<Config Name=\"name\">Net</Config>\r\n"
                              "<Config Name=\"sect\">value<Config Name=\"k\">v</Config>\r\n\t</Config>"
                              "</Config></Config>\r\n"
                              "<Unknown><GroupNode ID=\"77\"/></Unknown>\r\n"
                              "<GroupNode ID=\"5000\" NodeName=\"G\"><ComputerNode ID=\"5001\" NodeName=\"C\">"
                              "<Config><Config Name=\"specific\"><Config Name=\"NetName\">c1</Config>"
                              "<Config>nameless</Config></Config></Config></ComputerNode></GroupNode>\r\n"
                              "</GroupNode>\r\n";
    CNodeContainer container(0);
    LoadBytes(container, bytes);
    EXPECT_EQ(container.FindNode(0)->GetLogFileName(), L"r.log");
    const CConfigTree* sect = Data(container, 0, {L"specific", L"sect"});
    ASSERT_NE(sect, nullptr);
    EXPECT_EQ(sect->GetString(), L"value");
    EXPECT_EQ(sect->GetChild(L"k")->GetString(), L"v");
    EXPECT_EQ(container.FindNode(77), nullptr);
    ASSERT_NE(container.FindNode(5001), nullptr);
    EXPECT_EQ(container.FindNode(5001)->GetParent(), container.FindNode(5000));
    EXPECT_EQ(static_cast<CComputerNode*>(container.FindNode(5001))->GetNetName(), L"c1");
    EXPECT_EQ(Data(container, 5001, {L"specific", L""})->GetString(), L"nameless");
    EXPECT_GE(PeekNextNodeId(), 5002u);
}

TEST_F(ExpatXMLStorageTest, MalformedFilesAreRefused) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n";
    const std::string cases[] = {
        head + "<GroupNode ID=\"0\">",  // not closed
        head + "<!DOCTYPE x [<!ENTITY e \"boom\">]><GroupNode ID=\"0\"></GroupNode>",
        head + "<ComputerNode ID=\"0\"></ComputerNode>",
        head + "<GroupNode ID=\"3\"></GroupNode>",
        head + "<GroupNode ID=\"0\"><GroupNode ID=\"0\"/></GroupNode>",
        head + "<GroupNode ID=\"0\"><GroupNode ID=\"9000\"/><GroupNode ID=\"9000\"/></GroupNode>",
        head + "<GroupNode ID=\"0\"><ComputerNode ID=\"9001\"><GroupNode ID=\"9002\"/></ComputerNode></GroupNode>",
        head + "<GroupNode ID=\"x1\"></GroupNode>",
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        CNodeContainer container(0);
        EXPECT_THROW(LoadBytes(container, bytes), Exception);
    }
}

TEST_F(ExpatXMLStorageTest, CharactersXmlCannotCarryAreLeftOut) {
    CNodeContainer container(0);
    CConfigTree data;
    data.AddChild(L"specific")->AddChild(L"name", std::wstring(L"bad\x01name\x1f!"));
    container.LoadNodeData(0, data);
    const std::string bytes = ExpatXMLStorage(container).SaveToString();
    CNodeContainer loaded(0);
    LoadBytes(loaded, bytes);
    EXPECT_EQ(loaded.FindNode(0)->GetName(), L"badname!");
}

TEST_F(ExpatXMLStorageTest, AMissingFileLeavesTheRootWithItsDefaultRights) {
    CNodeContainer container(0);
    {
        CriticalSectionLock hold(container.GetTreeLock());
        container.Clear();
        ExpatXMLStorage(container).Load(dir.wfile("absent.xml"));
    }
    EXPECT_TRUE(container.FindNode(0)->GetChildren().empty());
    EXPECT_EQ(container.FindNode(0)->GetPermissions().GetUserRights(12).ToString(), L"All");
}

TEST_F(ExpatXMLStorageTest, Escaping) {
    EXPECT_EQ(ExpatXMLStorage::EscapeAttribute(L"&<>\"'x"), "&amp;&lt;>&quot;&apos;x");
    EXPECT_EQ(ExpatXMLStorage::EscapeText(L"&<>\"'x"), "&amp;&lt;&gt;\"'x");
    EXPECT_EQ(ExpatXMLStorage::EscapeText(L"&amp;"), "&amp;amp;");
}

}  // namespace

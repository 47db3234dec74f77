// The product items of the events node's filter menu, against a server of
// the test that holds a software repository (the real server has none to
// list yet): one item per package, its command 15000 + the package's id,
// checked while its filter is in force, and that filter asks for the
// product's events.

#include "CEventsNode.h"
#include "ConsoleHarness.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"
#include "mmc/CHeadlessMenu.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

// The name sits in a NodeInfoTagName child of entry 0. SetUp sends the text base64 encoded inside
// cSoapArray.
const std::string kRootTree = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"0\">Group"
                              "<Config Name=\"NodeInfoTagName\">Fault Root</Config></Config></Config>";

// A byte list as the wire carries it: one element per byte.
std::string Bytes(const std::string& text) {
    // Bytes are taken as unsigned, so one above 127 becomes a number from 128 to 255 and not a
    // negative one. "A" gives <pchData>65</pchData>.
    std::string out;
    for (unsigned char c : text) out += "<pchData>" + std::to_string(c) + "</pchData>";
    return out;
}

// The name goes into the XML unescaped, so it must hold no markup characters.
std::string Package(int id, const std::string& name) {
    return "<Config Name=\"Software\"><Config Name=\"ID\">" + std::to_string(id) + "</Config><Config Name=\"Name\">" +
           name +
           "</Config><Config Name=\"WithInstaller\">1</Config><Config Name=\"Static\">0</Config>"
           "<Config Name=\"Version\">1.0</Config></Config>";
}

// Members are built in this order: the server listens before SetUp writes its port into the
// console's files, and the registry path needs the directory. The console is a local of the test
// body, so it is gone before them.
struct EventProductFilter : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        // InitServer4 is left without an answer, so the console gets the schema's client fault for
        // it and logs in with this older form.
        server.On("InitServer3", "<InitServer3Response><ulSessionID>77</ulSessionID></InitServer3Response>");
        server.On("GetUserPermissions",
                  "<GetUserPermissionsResponse><cPermissions>All</cPermissions></GetUserPermissionsResponse>");
        server.On("GetNodeInfo", "<GetNodeInfoResponse><cSoapArray>" + FaultServer::Base64(kRootTree) +
                                     "</cSoapArray></GetNodeInfoResponse>");
        server.On("InitAsyncServer", "<empty/>");
        // The first reply already carries the terminate flag and no data, so no change from the
        // channel disturbs the menu.
        server.On("GetAsyncReplyDime",
                  "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
        server.On("DeInitServer", "<DeInitServerResponse><ulErrorCode>0</ulErrorCode></DeInitServerResponse>");
        // Ids 17 and 21 give the commands 15017 and 15021. Id 1001 would give 16001, which is past
        // the range of the product filters.
        const std::string packages = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" + Package(17, "Mail guard") +
                                     Package(21, "Web filter") + Package(1001, "Out of range") + "</Config>";
        server.On("GetAllSoftware",
                  "<CSoapDynamicByteArray>" + Bytes(packages) + "<ulError>0</ulError></CSoapDynamicByteArray>");
        server.On("noFilter", "<Get-Evhost:noFilterResponse xmlns:Get-Evhost=\"http://tempuri.org/Get-Evhost.xsd\">"
                              "<return></return></Get-Evhost:noFilterResponse>");
        // Runs on a thread of the server and stores the request before the answer goes out, so a
        // caller that has its reply finds it in asked.
        server.On("filterProductID", [this](const std::string& request) {
            asked.push_back(request);
            return std::string("<Get-Evhost:filterProductIDResponse "
                               "xmlns:Get-Evhost=\"http://tempuri.org/Get-Evhost.xsd\"><return></return>"
                               "</Get-Evhost:filterProductIDResponse>");
        });
    }

    CTestTempDir dir;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    std::vector<std::string> asked;
};

TEST_F(EventProductFilter, EachPackageGivesAnItemAndItsFilterAsksForTheProduct) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    const HSCOPEITEM events = console.host.FindChild(console.host.Root(), FormatText(7173));
    ASSERT_NE(events, 0u);
    CHeadlessView& view = console.host.View(0);

    // Builds the menu anew on each call, so the check marks are those of the moment. The entries
    // are copied and stay valid after the menu is gone.
    auto productItems = [&] {
        std::vector<CHeadlessMenu::Entry> items;
        // The menu must outlive the walk over its entries.
        const CHeadlessMenu menu = view.ScopeMenu(events);
        for (const auto& entry : menu.Entries())
            if (entry.commandId >= CEventsNode::kFirstProductFilter &&
                entry.commandId <= CEventsNode::kLastProductFilter)
                items.push_back(entry);
        return items;
    };
    auto items = productItems();
    // A package whose command would leave the range has no item.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].commandId, 15017);
    EXPECT_EQ(items[0].name, L"Mail guard");
    EXPECT_EQ(items[1].commandId, 15021);
    EXPECT_EQ(items[1].name, L"Web filter");
    for (const auto& item : items) EXPECT_EQ(item.flags & MF_CHECKED, 0) << item.commandId;

    ASSERT_EQ(view.SelectScope(events), S_OK);
    ASSERT_EQ(view.RunScopeCommand(events, 15021), S_OK);
    // Exactly one request: selecting the node and running the command together ask for the product
    // once.
    ASSERT_EQ(asked.size(), 1u);
    // The brackets make the whole element value match, so the 21 inside a number such as 15021
    // would not count.
    EXPECT_NE(asked[0].find(">21<"), std::string::npos) << asked[0];
    // The entries taken before hold the old flags, so the menu has to be read again.
    items = productItems();
    ASSERT_EQ(items.size(), 2u);
    // Choosing product 21 checks its own item and leaves the one of product 17 unchecked.
    EXPECT_EQ(items[0].flags & MF_CHECKED, 0);
    EXPECT_NE(items[1].flags & MF_CHECKED, 0);
    EXPECT_TRUE(console.services.boxes.empty());
}

}  // namespace

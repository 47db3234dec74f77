#include "plugins/CPluginCommands.h"

#include "plugins/tests/PluginCommandsTestRig.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const std::wstring kFixture = Utf8ToWide(FixturePlugin_FILE);
const std::wstring kFixtureV2200 = Utf8ToWide(FixturePluginV2200_FILE);

using Plugins = std::map<std::wstring, std::wstring>;

class PluginCommandsTest : public ::testing::Test {
protected:
    PluginCommandsRig rig;
};

TEST_F(PluginCommandsTest, RegisterAndUnregisterChangeOnlyAgentIni) {
    rig.commands.RegisterPlugin(L"demo", kFixture);
    EXPECT_EQ((Plugins{{L"demo", kFixture}}), rig.PluginsOnDisk());
    EXPECT_EQ(std::vector<int32_t>{3}, rig.ProductIds());
    EXPECT_TRUE(rig.server.Calls().empty());

    rig.commands.UnregisterPlugin(L"demo");
    EXPECT_TRUE(rig.PluginsOnDisk().empty());
    EXPECT_TRUE(rig.server.Calls().empty());
}

TEST_F(PluginCommandsTest, InstallRegistersLoadsReportsStartsAndTellsTheServer) {
    rig.commands.InstallPlugin(L"demo", kFixture);

    EXPECT_EQ((Plugins{{L"demo", kFixture}}), rig.PluginsOnDisk());
    EXPECT_EQ((std::vector<int32_t>{3, 101}), rig.ProductIds());
    EXPECT_TRUE(rig.Runs(101));
    EXPECT_EQ(2610, rig.host.oldest.load()) << "the oldest version is computed again after the load";
    // The reports go out before the start, the product list last.
    EXPECT_EQ((std::vector<std::string>{"notifyVersionInfo 4711"}), rig.server.CallsOf("notifyVersionInfo"));
    EXPECT_EQ((std::vector<std::string>{"notifyStatus 4711"}), rig.server.CallsOf("notifyStatus "));
    const std::vector<std::string> calls = rig.server.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("notifyProductsChange 4711 3,101", calls.back());
    EXPECT_EQ(1u, PluginCommandsRig::CountOf(rig.Journal("FixturePlugin"), "start"));
}

TEST_F(PluginCommandsTest, LoadSendsTheReportsOnlyInPullModeOrForNewPlugins) {
    struct Case {
        const char* name;
        std::wstring library;
        bool pullMode;
        bool reports;
    };
    const std::vector<Case> cases = {
        {"2610 push", kFixture, false, true},
        {"2200 push", kFixtureV2200, false, false},
        {"2200 pull", kFixtureV2200, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.config.SetPullModeEnabled(c.pullMode);
        rig.server.ClearCalls();
        rig.commands.LoadPlugin(L"demo", c.library);
        EXPECT_EQ(2u, rig.ProductIds().size());
        EXPECT_EQ(c.reports ? 1u : 0u, rig.server.CallsOf("notifyVersionInfo").size());
        EXPECT_EQ(c.reports ? 1u : 0u, rig.server.CallsOf("notifyStatus ").size());
        EXPECT_TRUE(rig.PluginsOnDisk().empty()) << "load does not register";
        rig.commands.UnloadPlugin(L"demo");
        EXPECT_EQ(std::vector<int32_t>{3}, rig.ProductIds());
    }
}

TEST_F(PluginCommandsTest, UnloadStopsThePluginBeforeItGoes) {
    rig.commands.LoadPlugin(L"demo", kFixture);
    rig.commands.UnloadPlugin(L"demo");
    const std::vector<std::string> journal = rig.Journal("FixturePlugin");
    const auto stop = std::find(journal.begin(), journal.end(), "stop -1");
    const auto destroy = std::find(journal.begin(), journal.end(), "destroy");
    ASSERT_NE(journal.end(), stop);
    ASSERT_NE(journal.end(), destroy);
    EXPECT_LT(stop, destroy);
    EXPECT_EQ(std::vector<int32_t>{3}, rig.ProductIds());
}

TEST_F(PluginCommandsTest, LoadingTwiceStartsThePluginOnce) {
    rig.commands.LoadPlugin(L"demo", kFixture);
    rig.commands.LoadPlugin(L"demo", kFixture);
    EXPECT_EQ(1u, PluginCommandsRig::CountOf(rig.Journal("FixturePlugin"), "start"));
    EXPECT_TRUE(rig.Runs(101));
}

TEST_F(PluginCommandsTest, APluginThatDoesNotLoadFailsTheCommand) {
    const std::wstring missing = rig.env.root + L"/libMissing.so";
    try {
        rig.commands.InstallPlugin(L"broken", missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(-1, e.code());
        EXPECT_NE(std::wstring::npos, e.text().find(L"broken")) << WideToUtf8(e.text());
    }
    EXPECT_EQ(std::vector<int32_t>{3}, rig.ProductIds());
    EXPECT_TRUE(rig.server.CallsOf("notifyProductsChange").empty()) << "the product set did not change";
    EXPECT_TRUE(rig.server.CallsOf("notifyVersionInfo").empty());
}

// The product's events are deleted under the id the plug-in had before it
// was unloaded, never under the "no such plug-in" id.
TEST_F(PluginCommandsTest, UninstallDeletesTheEventsOfTheRemovedProduct) {
    rig.commands.InstallPlugin(L"demo", kFixtureV2200);
    EXPECT_EQ(2200, rig.host.oldest.load());
    rig.server.ClearCalls();

    rig.commands.UninstallPlugin(L"demo");

    EXPECT_EQ((std::vector<std::string>{"deleteProductEvents 4711 110"}), rig.evhost.CallsOf("deleteProductEvents"));
    EXPECT_EQ((std::vector<std::string>{"notifyProductsChange 4711 3"}), rig.server.CallsOf("notifyProductsChange"));
    EXPECT_TRUE(rig.PluginsOnDisk().empty());
    EXPECT_EQ(std::vector<int32_t>{3}, rig.ProductIds());
    // Only the agent itself is left: its version counts again, and with it
    // the reports go out.
    EXPECT_EQ(PLUGIN_INTERFACE_VERSION, rig.host.oldest.load());
    EXPECT_EQ(1u, rig.server.CallsOf("notifyVersionInfo").size());
    EXPECT_EQ(1u, PluginCommandsRig::CountOf(rig.Journal("FixturePluginV2200"), "stop -1"));
}

TEST_F(PluginCommandsTest, UninstallOfAPluginThatIsNotLoadedDeletesNoEvents) {
    rig.commands.RegisterPlugin(L"demo", kFixture);
    rig.commands.UninstallPlugin(L"demo");
    EXPECT_TRUE(rig.evhost.CallsOf("deleteProductEvents").empty());
    EXPECT_EQ((std::vector<std::string>{"notifyProductsChange 4711 3"}), rig.server.CallsOf("notifyProductsChange"));
    EXPECT_TRUE(rig.PluginsOnDisk().empty());
}

TEST_F(PluginCommandsTest, UninstallStillTellsTheServerWhenTheEventManagerFails) {
    rig.commands.InstallPlugin(L"demo", kFixture);
    rig.server.ClearCalls();
    rig.evhost.Script("deleteProductEvents", FakeAnswer::ServerFault);

    EXPECT_NO_THROW(rig.commands.UninstallPlugin(L"demo"));

    EXPECT_EQ(1u, rig.evhost.CallsOf("deleteProductEvents").size());
    EXPECT_EQ((std::vector<std::string>{"notifyProductsChange 4711 3"}), rig.server.CallsOf("notifyProductsChange"));
    EXPECT_TRUE(rig.LogHas("could not be deleted at the event manager"));
}

TEST_F(PluginCommandsTest, ChangeGroupTellsTheServerAndPassesItsFailureOn) {
    rig.commands.ChangeGroup(L"sales");
    EXPECT_EQ((std::vector<std::string>{"notifyGroupChange 4711 sales"}), rig.server.CallsOf("notifyGroupChange"));
    EXPECT_TRUE(rig.LogHas("Assign client to group \"sales\""));

    rig.server.Script("notifyGroupChange", FakeAnswer::ServerFault);
    try {
        rig.commands.ChangeGroup(L"sales");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("scripted failure of notifyGroupChange")) << e.what();
    }
}

TEST_F(PluginCommandsTest, ExecuteRunsTheCommandsByTheirChannelNames) {
    struct Step {
        const wchar_t* command;
        std::wstring argument1;
        std::wstring argument2;
        Plugins onDisk;
        std::vector<int32_t> loaded;
    };
    const std::vector<Step> steps = {
        {L"register-plugin", L"demo", kFixture, {{L"demo", kFixture}}, {3}},
        {L"load-plugin", L"demo", kFixture, {{L"demo", kFixture}}, {3, 101}},
        {L"unload-plugin", L"demo", L"", {{L"demo", kFixture}}, {3}},
        {L"unregister-plugin", L"demo", L"", {}, {3}},
        {L"install-plugin", L"demo", kFixture, {{L"demo", kFixture}}, {3, 101}},
        {L"uninstall-plugin", L"demo", L"", {}, {3}},
        {L"change-group", L"sales", L"", {}, {3}},
        // Names are compared exactly; anything else does nothing.
        {L"Register-Plugin", L"other", kFixture, {}, {3}},
        {L"no-such-command", L"other", kFixture, {}, {3}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(WideToUtf8(step.command));
        rig.commands.Execute(step.command, step.argument1, step.argument2);
        EXPECT_EQ(step.onDisk, rig.PluginsOnDisk());
        EXPECT_EQ(step.loaded, rig.ProductIds());
    }
    EXPECT_EQ(1u, rig.server.CallsOf("notifyGroupChange").size());
}

TEST_F(PluginCommandsTest, NamesAndPathsThatAgentIniCannotKeepAreRefused) {
    struct Case {
        const char* what;
        std::wstring name;
        std::wstring path;
    };
    const std::vector<Case> cases = {
        {"empty name", L"", kFixture},
        {"name with =", L"a=b", kFixture},
        {"name with a line feed", L"a\nb", kFixture},
        {"empty path", L"demo", L""},
        {"path with a line feed", L"demo", L"/x\n[general]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(rig.commands.RegisterPlugin(c.name, c.path), Exception);
        EXPECT_THROW(rig.commands.InstallPlugin(c.name, c.path), Exception);
        EXPECT_TRUE(rig.PluginsOnDisk().empty());
        EXPECT_EQ(std::vector<int32_t>{3}, rig.ProductIds());
    }
}

TEST_F(PluginCommandsTest, MissingPartsOfTheAgentFailTheCommands) {
    rig.host.container = nullptr;
    EXPECT_THROW(rig.commands.LoadPlugin(L"demo", kFixture), Exception);
    EXPECT_THROW(rig.commands.UninstallPlugin(L"demo"), Exception);
    rig.host.server = nullptr;
    EXPECT_THROW(rig.commands.ChangeGroup(L"sales"), Exception);
}

}  // namespace

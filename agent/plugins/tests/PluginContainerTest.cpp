#include "plugins/PluginContainer.h"

#include "plugins/PluginHostCallbacks.h"
#include "plugins/tests/RecordingPluginHost.h"

#include "core/AgentMessages.h"
#include "core/tests/AgentTestEnvironment.h"
#include "core/tests/PluginJournal.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring Fixture(const char* path) { return Utf8ToWide(path); }

class AgentPluginContainerTest : public ::testing::Test {
protected:
    AgentPluginContainerTest() : host(env.data + L"/agent.ini") {}

    // The calls that a fixture library recorded, in order.
    std::vector<std::string> Journal(const char* library) const { return journal.Lines(library); }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool LogHas(const std::wstring& text) const { return env.LogText().find(WideToUtf8(text)) != std::string::npos; }

    static PluginCommand Command(const std::string& name, std::vector<PluginParameter> parameters = {}) {
        return PluginCommand{std::move(parameters), name};
    }
    // Calls a product's plug-in the way the agent's operations do: under the
    // container's lock from the look-up through the call.
    static void Run(PluginContainer& container, int32_t productId, const PluginCommand& command) {
        CriticalSectionLock hold(container);
        container.GetPluginByProductId(productId)->commandProduct(command);
    }
    static std::vector<int32_t> Ids(PluginContainer& container) {
        std::vector<int32_t> ids;
        container.GetProductIds(ids);
        return ids;
    }

    AgentTestEnvironment env;
    RecordingPluginHost host;
    PluginJournal journal{env.root + L"/journal"};
};

TEST_F(AgentPluginContainerTest, WithoutPluginsOnlyTheAgentItselfIsLoaded) {
    PluginContainer container(host);
    EXPECT_EQ(NO_PLUGIN_INTERFACE_VERSION, container.GetOldestInterfaceVersion());
    container.loadAllPlugins(host.config);
    EXPECT_EQ(std::vector<int32_t>{3}, Ids(container));
    EXPECT_EQ(3, container.GetProductIdByName(L"Dxr Agent"));
    EXPECT_EQ(env.install + L"/nofile", container.GetPluginPath(3));
    EXPECT_EQ("Dxr Agent", container.GetPluginByProductId(3)->m_productName);
    EXPECT_EQ(2610, container.GetOldestInterfaceVersion()) << "the built-in plug-in counts when it is alone";
}

TEST_F(AgentPluginContainerTest, FixtureIsLoadedListedStartedStoppedAndUnloaded) {
    host.config.SetPlugin(L"fixture", Fixture(FixturePlugin_FILE));
    {
        PluginContainer container(host);
        container.loadAllPlugins(host.config);
        EXPECT_EQ((std::vector<int32_t>{3, 101}), Ids(container));
        EXPECT_EQ(101, container.GetProductIdByName(L"fixture"));
        EXPECT_EQ(-1, container.GetProductIdByName(L"Fixture")) << "names compare exactly";
        EXPECT_TRUE(container.HasProduct(101));
        EXPECT_EQ(Fixture(FixturePlugin_FILE), container.GetPluginPath(101));
        EXPECT_EQ(2610, container.GetInterfaceVersion(101));
        EXPECT_TRUE(LogHas(AgentMessage(1060, {L"fixture", Fixture(FixturePlugin_FILE)})));

        container.StartPlugins();
        EXPECT_TRUE(container.GetEntries().at(101).started);
        EXPECT_TRUE(container.GetEntries().at(3).started);
        EXPECT_TRUE(LogHas(AgentMessage(1127, {L"fixture"})));
        container.StopPlugins();
        EXPECT_TRUE(LogHas(AgentMessage(1128, {L"fixture"})));
        container.UnloadPlugins();
        EXPECT_TRUE(Ids(container).empty());
        EXPECT_TRUE(LogHas(AgentMessage(1070, {L"fixture"})));
    }
    EXPECT_EQ((std::vector<std::string>{"PluginFactory3 2610", "construct", "start", "stop -1", "destroy"}),
              Journal("FixturePlugin"));
}

TEST_F(AgentPluginContainerTest, EachFactoryFormIsCalledWithItsArguments) {
    const struct {
        const char* library;
        const char* file;
        std::string factoryCall;  // without the directory and name
    } cases[] = {
        {"FixturePlugin", FixturePlugin_FILE, "PluginFactory3 2610"},
        {"FixturePluginV2605", FixturePluginV2605_FILE, "PluginFactory2 {dir} {name} 2610"},
        {"FixturePluginV1650", FixturePluginV1650_FILE, "PluginFactory {dir} {name}"},
    };
    PluginContainer container(host);
    for (const auto& c : cases) {
        const CPathString path(Fixture(c.file));
        container.LoadPlugin(Utf8ToWide(c.library), path);
        std::string expected = c.factoryCall;
        const size_t dir = expected.find("{dir}");
        if (dir != std::string::npos) expected.replace(dir, 5, WideToUtf8(path.GetPath()));
        const size_t name = expected.find("{name}");
        if (name != std::string::npos) expected.replace(name, 6, WideToUtf8(path.GetName()));
        const auto journal = Journal(c.library);
        ASSERT_FALSE(journal.empty()) << c.library;
        EXPECT_EQ(expected, journal.front()) << c.library;
    }
    EXPECT_EQ((std::vector<int32_t>{101, 103, 104}), Ids(container));
}

TEST_F(AgentPluginContainerTest, FailedLoadsLeaveNoEntryAndTheOthersLoad) {
    const std::wstring missing = env.root + L"/missing.so";
    const struct {
        const wchar_t* name;
        std::wstring path;
        std::wstring reason;
    } cases[] = {
        {L"a-missing", missing, AgentMessage(1062, {missing})},
        {L"b-nofactory", Fixture(FixturePluginNoFactory_FILE),
         AgentMessage(1064, {Fixture(FixturePluginNoFactory_FILE), L"PluginFactory"})},
        {L"c-null", Fixture(FixturePluginNullFactory_FILE),
         AgentMessage(1065, {Fixture(FixturePluginNullFactory_FILE)})},
        {L"d-old", Fixture(FixturePluginV1599_FILE), AgentMessage(1069, {L"d-old", Fixture(FixturePluginV1599_FILE)})},
    };
    for (const auto& c : cases) host.config.SetPlugin(c.name, c.path);
    host.config.SetPlugin(L"z-fixture", Fixture(FixturePlugin_FILE));
    PluginContainer container(host);
    container.loadAllPlugins(host.config);
    EXPECT_EQ((std::vector<int32_t>{3, 101}), Ids(container));
    for (const auto& c : cases) {
        EXPECT_TRUE(LogHas(AgentMessage(1119, {c.path, c.reason}))) << WideToUtf8(c.name) << "\n" << env.LogText();
        EXPECT_EQ(-1, container.GetProductIdByName(c.name));
    }
    // The object that a too old plug-in's factory made was destroyed.
    EXPECT_TRUE(Has(Journal("FixturePluginV1599"), "destroy"));
}

TEST_F(AgentPluginContainerTest, NameOrProductIdThatIsServedAlready) {
    PluginContainer container(host);
    container.LoadPlugin(L"fixture", Fixture(FixturePlugin_FILE));
    container.LoadPlugin(L"fixture", Fixture(FixturePluginV2200_FILE));
    EXPECT_TRUE(LogHas(L"Plugin already loaded"));
    EXPECT_TRUE(Journal("FixturePluginV2200").empty()) << "nothing loaded for a known name";

    container.LoadPlugin(L"same-id", Fixture(FixturePluginSameId_FILE));
    EXPECT_EQ(std::vector<int32_t>{101}, Ids(container));
    EXPECT_EQ(L"fixture", container.GetEntries().at(101).name);
    EXPECT_EQ((std::vector<std::string>{"PluginFactory3 2610", "construct", "destroy"}),
              Journal("FixturePluginSameId"));
}

TEST_F(AgentPluginContainerTest, LookUpOfAnUnknownProduct) {
    PluginContainer container(host);
    container.loadAllPlugins(host.config);
    const std::wstring expected = AgentMessage(1062, {L"77"});
    for (auto call :
         {+[](PluginContainer& c) { c.GetPluginByProductId(77); }, +[](PluginContainer& c) { c.GetPluginPath(77); },
          +[](PluginContainer& c) { c.GetInterfaceVersion(77); }}) {
        try {
            call(container);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(expected, e.text());
            EXPECT_EQ(-1, e.code());
        }
    }
    EXPECT_FALSE(container.HasProduct(77));
    EXPECT_EQ(-1, container.GetProductIdByName(L"nothing"));
}

TEST_F(AgentPluginContainerTest, CallbacksFitTheInterfaceVersion) {
    const struct {
        const char* library;
        const char* file;
        bool notifyConfiguration;
        bool event, status, configuration, error, versions, log;
    } cases[] = {
        {"FixturePlugin", FixturePlugin_FILE, true, true, true, true, true, true, true},
        {"FixturePluginV2605", FixturePluginV2605_FILE, true, true, true, true, true, true, false},
        {"FixturePluginV2200", FixturePluginV2200_FILE, true, true, true, true, true, false, false},
        {"FixturePluginV1650", FixturePluginV1650_FILE, true, true, false, true, true, false, false},
        {"FixturePlugin", FixturePlugin_FILE, false, true, true, false, true, true, true},
    };
    for (const auto& c : cases) {
        host.config.SetValue(L"general", L"notify_configuration_change_enable", c.notifyConfiguration ? L"" : L"false");
        PluginContainer container(host);
        container.LoadPlugin(L"p", Fixture(c.file));
        ASSERT_EQ(1u, container.GetEntries().size()) << c.library;
        const PluginCallbacks& cb = container.GetEntries().begin()->second.plugin->m_callbacks;
        const std::string what = std::string(c.library) + (c.notifyConfiguration ? "" : " without notification");
        EXPECT_EQ(c.event, cb.OnPluginEvent != nullptr) << what;
        EXPECT_EQ(c.status, cb.OnPluginStatusChanged != nullptr) << what;
        EXPECT_EQ(c.configuration, cb.OnPluginConfigurationChanged != nullptr) << what;
        EXPECT_EQ(c.error, cb.OnPluginError != nullptr) << what;
        EXPECT_EQ(c.versions, cb.OnPluginVersionsChanged != nullptr) << what;
        EXPECT_EQ(c.log, cb.OnPluginLogMessage != nullptr) << what;
    }
}

TEST_F(AgentPluginContainerTest, OldestInterfaceVersion) {
    const struct {
        std::vector<std::pair<const wchar_t*, const char*>> plugins;
        int32_t oldest;
    } cases[] = {
        {{}, 2610},
        {{{L"a", FixturePlugin_FILE}}, 2610},
        {{{L"a", FixturePluginV2200_FILE}}, 2200},
        {{{L"a", FixturePlugin_FILE}, {L"b", FixturePluginV1650_FILE}, {L"c", FixturePluginV2605_FILE}}, 1650},
    };
    for (const auto& c : cases) {
        PluginContainer container(host);
        container.loadAllPlugins(host.config);
        for (const auto& [name, file] : c.plugins) container.LoadPlugin(name, Fixture(file));
        EXPECT_EQ(c.oldest, container.GetOldestInterfaceVersion()) << c.plugins.size();
    }
}

TEST_F(AgentPluginContainerTest, EventsAndStatesArriveThroughTheCallbacks) {
    PluginContainer container(host);
    container.LoadPlugin(L"fixture", Fixture(FixturePlugin_FILE));
    container.StartPlugins();
    host.clockOffset = -30;

    // An event, on the plug-in's calling thread, every field copied and the
    // issue time shifted by the clock offset.
    Run(container, 101,
        Command("raise-event", {{"actor", "scanner"},
                                {"level", "3"},
                                {"type", "1019"},
                                {"subtype", "4"},
                                {"issue-time", "1700000000"},
                                {"msg", "Virus found"},
                                {"msg-index", "110"},
                                {"p1", "one"},
                                {"p5", "five"},
                                {"attribute", "2"},
                                {"p6", "six"},
                                {"p8", "eight"}}));
    // And one from the plug-in's own thread.
    Run(container, 101, Command("raise-event", {{"thread", "worker"}, {"msg", "from worker"}, {"issue-time", "100"}}));
    ASSERT_TRUE(host.WaitForCall("QueueEvent"));
    for (int i = 0; i < 3000 && host.Events().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto events = host.Events();
    ASSERT_EQ(2u, events.size());
    PluginEvent expected;
    expected.productId = 101;
    expected.productName = "Fixture 101";
    expected.actorName = "scanner";
    expected.eventLevel = 3;
    expected.eventType = 1019;
    expected.eventSubtype = 4;
    expected.issueTime = 1700000000 - 30;
    expected.reserved = 99;
    expected.msg = "Virus found";
    expected.msgIndex = 110;
    expected.p1 = "one";
    expected.p5 = "five";
    expected.eventAttribute = 2;
    expected.p6 = "six";
    expected.p8 = "eight";
    EXPECT_EQ(expected, events[0]);
    EXPECT_EQ("from worker", events[1].msg);
    EXPECT_EQ(70, events[1].issueTime);

    // States: the one product's change while not all plug-ins report whole ...
    host.Clear();
    host.oldest = 2200;
    Run(container, 101, Command("raise-status", {{"status", "7"}}));
    host.config.SetPullModeEnabled(true);
    Run(container, 101, Command("raise-status", {{"status", "8"}}));
    host.config.SetPullModeEnabled(false);
    Run(container, 101, Command("raise-versions-changed"));
    // ... and whole reports when they all do.
    host.oldest = 2600;
    Run(container, 101, Command("raise-status", {{"status", "9"}}));
    Run(container, 101, Command("raise-versions-changed"));
    Run(container, 101, Command("raise-config-changed", {{"renew", "1"}}));
    Run(container, 101, Command("raise-error", {{"level", "2"}, {"text", "Datei gesperrt: \xC3\xA4"}}));
    EXPECT_EQ((std::vector<std::string>{"NotifyStatusChange 42 101 7", "NotifyStatus", "NotifyVersionInfo",
                                        "NotifyConfigurationChange 42 101 true",
                                        "NotifyError 42 101 2 Datei gesperrt: \xC3\xA4"}),
              host.Calls());
    EXPECT_EQ(L"Datei gesperrt: \u00e4", host.errorTexts.back());

    // Log lines of levels 0 to 4 reach the agent's log, others are dropped.
    Run(container, 101, Command("raise-log", {{"level", "3"}, {"text", "fixture warns"}}));
    Run(container, 101, Command("raise-log", {{"level", "5"}, {"text", "fixture shouts"}}));
    EXPECT_TRUE(LogHas(L"fixture warns"));
    EXPECT_FALSE(LogHas(L"fixture shouts"));
    container.StopPlugins();
}

TEST_F(AgentPluginContainerTest, CallbackOnTheCallingThreadUnderTheLockDoesNotDeadlock) {
    PluginContainer container(host);
    host.container = &container;
    host.oldest = 2610;
    container.LoadPlugin(L"fixture", Fixture(FixturePlugin_FILE));
    container.StartPlugins();
    // The whole report takes the container's lock on the thread that holds
    // it already for the plug-in call.
    auto call = std::async(std::launch::async, [&] {
        Run(container, 101, Command("raise-status", {{"status", "1"}}));
    });
    ASSERT_EQ(std::future_status::ready, call.wait_for(std::chrono::seconds(30))) << "deadlock";
    call.get();
    EXPECT_EQ(std::vector<std::string>{"NotifyStatus"}, host.Calls());

    // From the plug-in's own thread the report waits until the lock is free.
    host.Clear();
    {
        CriticalSectionLock hold(container);
        container.GetPluginByProductId(101)->commandProduct(Command("raise-versions-changed", {{"thread", "worker"}}));
        EXPECT_FALSE(host.WaitForCall("NotifyVersionInfo", std::chrono::seconds(0)));
    }
    EXPECT_TRUE(host.WaitForCall("NotifyVersionInfo"));
    container.StopPlugins();
}

TEST_F(AgentPluginContainerTest, FailingCallbackTargetDoesNotReachThePlugin) {
    class ThrowingHost : public RecordingPluginHost {
    public:
        using RecordingPluginHost::RecordingPluginHost;
        void NotifyStatusChange(uint32_t, int32_t, int32_t) override { throw Exception(L"server unreachable", 5); }
    };
    ThrowingHost throwing(env.data + L"/agent.ini");
    throwing.oldest = 2200;
    PluginContainer container(throwing);
    container.LoadPlugin(L"fixture", Fixture(FixturePlugin_FILE));
    Run(container, 101, Command("raise-status", {{"status", "3"}}));
    EXPECT_TRUE(Has(Journal("FixturePlugin"), "called OnPluginStatusChanged"));
    EXPECT_TRUE(LogHas(L"OnPluginStatusChanged failed: server unreachable"));
}

TEST_F(AgentPluginContainerTest, PluginThatThrowsInStartIsUnloadedAndTheHostGoesOn) {
    host.config.SetPlugin(L"a-fixture", Fixture(FixturePlugin_FILE));
    host.config.SetPlugin(L"b-thrower", Fixture(FixturePluginThrowsInStart_FILE));
    PluginContainer container(host);
    container.loadAllPlugins(host.config);
    ASSERT_EQ((std::vector<int32_t>{3, 101, 102}), Ids(container));
    container.StartPlugins();
    EXPECT_EQ((std::vector<int32_t>{3, 101}), Ids(container));
    // Stopped before its library went away (its worker thread had started).
    EXPECT_EQ((std::vector<std::string>{"PluginFactory3 2610", "construct", "start", "stop -1", "destroy"}),
              Journal("FixturePluginThrowsInStart"));
    // The plug-in's Exception arrived as the common library's type.
    EXPECT_TRUE(LogHas(AgentMessage(1066, {Fixture(FixturePluginThrowsInStart_FILE)}) + L": fixture start failure"))
        << env.LogText();
    // The other plug-in runs on.
    EXPECT_TRUE(container.GetEntries().at(101).started);
    Run(container, 101, Command("set-status", {{"status", "5"}}));
    container.StopPlugins();
    container.UnloadPlugins();
}

TEST_F(AgentPluginContainerTest, PluginWhoseStartReturnsFalseStaysLoadedAndIsNotStopped) {
    PluginContainer container(host);
    container.LoadPlugin(L"starts-not", Fixture(FixturePluginStartFails_FILE));
    container.StartPlugin(L"starts-not");
    EXPECT_TRUE(container.HasProduct(108));
    EXPECT_FALSE(container.GetEntries().at(108).started);
    EXPECT_TRUE(LogHas(AgentMessage(1066, {Fixture(FixturePluginStartFails_FILE)})));
    container.StopPlugin(L"starts-not");
    container.UnloadPlugin(L"starts-not");
    const auto journal = Journal("FixturePluginStartFails");
    EXPECT_FALSE(Has(journal, "stop -1"));
    EXPECT_TRUE(Has(journal, "destroy"));
}

TEST_F(AgentPluginContainerTest, RunningPluginIsStoppedBeforeItIsUnloaded) {
    PluginContainer container(host);
    container.LoadPlugin(L"fixture", Fixture(FixturePlugin_FILE));
    container.StartPlugin(L"fixture");
    container.UnloadPlugin(L"fixture");
    EXPECT_EQ((std::vector<std::string>{"PluginFactory3 2610", "construct", "start", "stop -1", "destroy"}),
              Journal("FixturePlugin"));
    // Once stopped, a plug-in is not stopped again by its unload.
    container.LoadPlugin(L"again", Fixture(FixturePluginV2200_FILE));
    container.StartPlugins();
    container.StopPlugins();
    container.UnloadPlugins();
    EXPECT_EQ((std::vector<std::string>{"PluginFactory3 2610", "construct", "start", "stop -1", "destroy"}),
              Journal("FixturePluginV2200"));
}

TEST_F(AgentPluginContainerTest, PluginThatDoesNotStopStaysLoaded) {
    {
        PluginContainer container(host);
        container.LoadPlugin(L"stops-not", Fixture(FixturePluginStopFails_FILE));
        container.StartPlugins();
        container.StopPlugins();
        EXPECT_TRUE(LogHas(AgentMessage(1067, {Fixture(FixturePluginStopFails_FILE)})));
        container.UnloadPlugins();
        EXPECT_TRUE(Ids(container).empty());
    }
    // Its worker thread still runs in the library, which therefore was
    // neither destroyed nor unloaded.
    const auto journal = Journal("FixturePluginStopFails");
    EXPECT_FALSE(Has(journal, "destroy"));
    EXPECT_FALSE(Has(journal, "destroy with worker running"));
    EXPECT_TRUE(LogHas(L"stays loaded"));
}

TEST_F(AgentPluginContainerTest, CallbacksAfterTheContainerAreDropped) {
    { PluginContainer container(host); }
    OnPluginStatusChanged(101, 1);
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_TRUE(LogHas(L"OnPluginStatusChanged: no plug-in host is available"));
}

}  // namespace

// The operations that the agent serves, called over loopback on a running
// agent with real fixture plug-ins: the request check (guid in the SOAP
// header, pull-mode refusal before it), the product operations, the answers
// of the operations that this version of the agent does not have yet, and
// the answers to elements that are not the agent's.

#include "core/tests/CAgentTestSupport.h"

#include "core/AgentMessages.h"
#include "core/CommandHandlers.h"

#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifndef AGENT_FIXTURE_PLUGIN_FILE
#error "AGENT_FIXTURE_PLUGIN_FILE must name the fixture plug-in"
#endif
#ifndef AGENT_FIXTURE_PLUGIN_V1650_FILE
#error "AGENT_FIXTURE_PLUGIN_V1650_FILE must name the fixture plug-in of interface 1650"
#endif

namespace {

using Call = std::function<int(EnterpriseAgent&)>;

struct Operation {
    const char* name;
    bool refusedInPullMode;
    Call call;
};

xsd__uint g_fixtureProduct = 101;

// One call of every implemented operation that a running agent with the
// fixture plug-in answers.
std::vector<Operation> AnsweredOperations() {
    return {
        {"alive", false,
         [](EnterpriseAgent& a) {
             xsd__uint id;
             return a.alive(id);
         }},
        {"getOSVersionInfo", false,
         [](EnterpriseAgent& a) {
             OSVersionInfoResponse r;
             return a.getOSVersionInfo(r);
         }},
        {"listsInstalledProducts", false,
         [](EnterpriseAgent& a) {
             BasicProductArrayResponse r;
             return a.listsInstalledProducts(r);
         }},
        {"getAllLogFilesList", false,
         [](EnterpriseAgent& a) {
             LogFileArrayResponse r;
             return a.getAllLogFilesList(r);
         }},
        {"doServerSync", false,
         [](EnterpriseAgent& a) {
             struct empty e;
             return a.doServerSync(&e);
         }},
        {"getProductVersions", true,
         [](EnterpriseAgent& a) {
             VersionInfoArrayResponse r;
             return a.getProductVersions(r);
         }},
        {"getProductVersionInfo", true,
         [](EnterpriseAgent& a) {
             VersionInfoArrayResponse r;
             return a.getProductVersionInfo(&g_fixtureProduct, r);
         }},
        {"getProductStatus", true,
         [](EnterpriseAgent& a) {
             std::vector<ProductStatus> v;
             return a.getProductStatus(v);
         }},
        {"getModuleStatus", true,
         [](EnterpriseAgent& a) {
             std::vector<ModuleStatus> v;
             return a.getModuleStatus(&g_fixtureProduct, v);
         }},
        {"commandProduct", true,
         [](EnterpriseAgent& a) {
             Command c;
             c.name = "noop";
             struct empty e;
             return a.commandProduct(&g_fixtureProduct, &c, &e);
         }},
        {"getProductConfig", true,
         [](EnterpriseAgent& a) {
             ConfigurationResponse r;
             return a.getProductConfig(&g_fixtureProduct, r);
         }},
        {"setProductConfig", true,
         [](EnterpriseAgent& a) {
             Configuration c;
             struct empty e;
             return a.setProductConfig(&g_fixtureProduct, &c, &e);
         }},
        {"updateProduct", true,
         [](EnterpriseAgent& a) {
             char source[] = "http://updates";
             struct empty e;
             return a.updateProduct(&g_fixtureProduct, source, &e);
         }},
        {"uninstallProduct", true,
         [](EnterpriseAgent& a) {
             Configuration c;
             struct empty e;
             return a.uninstallProduct(&g_fixtureProduct, &c, &e);
         }},
    };
}

// The product installation: it needs a server, so it fails against the
// agent of these tests even with a good guid.
std::vector<Operation> InstallationOperations() {
    return {
        {"installProduct", true,
         [](EnterpriseAgent& a) {
             Configuration install, product;
             struct empty e;
             return a.installProduct(&g_fixtureProduct, &install, &product, &e);
         }},
    };
}

// The operations whose work this version of the agent does not have.
std::vector<Operation> UnavailableOperations() {
    return {
        {"setTasks", true,
         [](EnterpriseAgent& a) {
             TaskArray tasks;
             tasks.array = nullptr;
             struct empty e;
             return a.setTasks(&tasks, &e);
         }},
    };
}

// The plug-in operations: the local command channel's commands, served.
std::vector<Operation> PluginOperations() {
    return {
        {"registerPlugin", false,
         [](EnterpriseAgent& a) {
             struct empty e;
             return a.registerPlugin("p", "/x.so", &e);
         }},
        {"unregisterPlugin", false,
         [](EnterpriseAgent& a) {
             struct empty e;
             return a.unregisterPlugin("p", &e);
         }},
        {"loadPlugin", false,
         [](EnterpriseAgent& a) {
             struct empty e;
             return a.loadPlugin("p", "/x.so", &e);
         }},
        {"unloadPlugin", false,
         [](EnterpriseAgent& a) {
             struct empty e;
             return a.unloadPlugin("p", &e);
         }},
        {"installPlugin", false,
         [](EnterpriseAgent& a) {
             struct empty e;
             return a.installPlugin("p", "/x.so", &e);
         }},
        {"uninstallPlugin", false,
         [](EnterpriseAgent& a) {
             struct empty e;
             return a.uninstallPlugin("p", &e);
         }},
        {"notifyGroupChange", false,
         [](EnterpriseAgent& a) {
             struct empty e;
             return a.notifyGroupChange("g", &e);
         }},
    };
}

std::string RefusedText() { return WideToUtf8(AgentMessage(1084, {L"127.0.0.1"})); }
std::string PullModeText() { return WideToUtf8(AgentMessage(1112)); }

class CommandHandlersTest : public ::testing::Test {
protected:
    void StartAgent(bool pullMode = false) {
        f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
        f.AddPlugin(L"old", AGENT_FIXTURE_PLUGIN_V1650_FILE);
        f.config.SetPullModeEnabled(pullMode);
        f.Start();
        ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
    }

    RunningAgentFixture f;
};

TEST_F(CommandHandlersTest, GuidCheck) {
    StartAgent();
    const struct {
        const char* name;
        const char* guid;  // null: no header
        bool accepted;
    } cases[] = {
        {"the agent's guid", "G1", true}, {"other letter case", "g1", false}, {"no header", nullptr, false},
        {"empty guid", "", false},        {"longer guid", "G10", false},      {"prefix only", "G", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = f.Client(c.guid);
        xsd__uint id = 0;
        const int status = client->alive(id);
        if (c.accepted) {
            EXPECT_EQ(SOAP_OK, status) << RunningAgentFixture::FaultText(*client);
            EXPECT_EQ(4711u, id);
        } else {
            EXPECT_NE(SOAP_OK, status);
            EXPECT_EQ(RefusedText(), RunningAgentFixture::FaultText(*client));
        }
        // The version and ping need no guid at all.
        xsd__uint version = 0;
        EXPECT_EQ(SOAP_OK, client->getInterfaceVersion(version)) << RunningAgentFixture::FaultText(*client);
        EXPECT_EQ(2100u, version);
        struct empty out;
        EXPECT_EQ(SOAP_OK, client->ping(&out)) << RunningAgentFixture::FaultText(*client);
    }
}

TEST_F(CommandHandlersTest, EveryOperationRefusesAnotherAgentsGuid) {
    StartAgent();
    std::vector<Operation> operations = AnsweredOperations();
    for (Operation& o : UnavailableOperations()) operations.push_back(o);
    for (Operation& o : InstallationOperations()) operations.push_back(o);
    for (Operation& o : PluginOperations()) operations.push_back(o);
    const size_t journalled = f.journal.Lines("FixturePlugin").size();
    for (const Operation& o : operations) {
        SCOPED_TRACE(o.name);
        auto client = f.Client("G2");
        EXPECT_NE(SOAP_OK, o.call(*client));
        EXPECT_EQ(RefusedText(), RunningAgentFixture::FaultText(*client));
    }
    // Nothing reached the plug-in.
    EXPECT_EQ(journalled, f.journal.Lines("FixturePlugin").size());
}

TEST_F(CommandHandlersTest, PullModeRefusesBeforeTheGuidCheck) {
    StartAgent(true);
    for (const Operation& o : AnsweredOperations()) {
        SCOPED_TRACE(o.name);
        auto good = f.Client("G1");
        const int status = o.call(*good);
        if (o.refusedInPullMode) {
            EXPECT_NE(SOAP_OK, status);
            EXPECT_EQ(PullModeText(), RunningAgentFixture::FaultText(*good));
            auto wrong = f.Client("G2");
            EXPECT_NE(SOAP_OK, o.call(*wrong));
            EXPECT_EQ(PullModeText(), RunningAgentFixture::FaultText(*wrong));
        } else {
            EXPECT_EQ(SOAP_OK, status) << RunningAgentFixture::FaultText(*good);
        }
    }
}

TEST_F(CommandHandlersTest, EveryImplementedOperationAnswersInPushMode) {
    StartAgent();
    for (const Operation& o : AnsweredOperations()) {
        SCOPED_TRACE(o.name);
        auto client = f.Client("G1");
        EXPECT_EQ(SOAP_OK, o.call(*client)) << RunningAgentFixture::FaultText(*client);
    }
    EXPECT_TRUE(f.LogHas(WideToUtf8(AgentMessage(1014) + AgentMessage(1002))));
}

TEST_F(CommandHandlersTest, OperationsOfALaterVersionSayTheyAreNotAvailable) {
    StartAgent();
    for (const Operation& o : UnavailableOperations()) {
        SCOPED_TRACE(o.name);
        auto client = f.Client("G1");
        EXPECT_NE(SOAP_OK, o.call(*client));
        EXPECT_NE(std::string::npos, RunningAgentFixture::FaultText(*client).find("is not available"))
            << RunningAgentFixture::FaultText(*client);
    }
}

TEST_F(CommandHandlersTest, ServedPluginLoadsTakeOnlySignedLibraries) {
    StartAgent();
    const std::string library = AGENT_FIXTURE_PLUGIN_FILE;
    const std::string refused = WideToUtf8(AgentMessage(1083, {Utf8ToWide(library)}));
    const struct {
        const char* name;
        std::function<int(EnterpriseAgent&)> call;
    } cases[] = {
        {"registerPlugin",
         [&](EnterpriseAgent& a) {
             struct empty e;
             return a.registerPlugin("late", library, &e);
         }},
        {"loadPlugin",
         [&](EnterpriseAgent& a) {
             struct empty e;
             return a.loadPlugin("late", library, &e);
         }},
        {"installPlugin",
         [&](EnterpriseAgent& a) {
             struct empty e;
             return a.installPlugin("late", library, &e);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = f.Client("G1");
        EXPECT_NE(SOAP_OK, c.call(*client));
        EXPECT_EQ(refused, RunningAgentFixture::FaultText(*client));
    }
    // Nothing of it reached agent.ini.
    AgentConfig stored(f.env.data + L"/" + AgentConfig::FILE_NAME, true);
    EXPECT_EQ(0u, stored.GetPlugins().count(L"late"));
}

TEST_F(CommandHandlersTest, ProductQueriesAnswerThePluginsData) {
    StartAgent();
    auto client = f.Client("G1");

    BasicProductArrayResponse products;
    ASSERT_EQ(SOAP_OK, client->listsInstalledProducts(products));
    ASSERT_NE(nullptr, products.return_.array);
    std::vector<uint32_t> ids;
    for (const BasicProduct& p : *products.return_.array) {
        ids.push_back(p.product_id);
        EXPECT_TRUE(p.product_name.empty() && p.plugin_name.empty() && p.setup_name.empty());
    }
    EXPECT_EQ((std::vector<uint32_t>{3, 101, 103}), ids);

    VersionInfoArrayResponse versions;
    ASSERT_EQ(SOAP_OK, client->getProductVersions(versions));
    ASSERT_NE(nullptr, versions.return_.array);
    ASSERT_EQ(3u, versions.return_.array->size());
    EXPECT_EQ(101u, (*versions.return_.array)[1].progid);
    EXPECT_EQ("1.2.3.4", (*versions.return_.array)[1].version);

    VersionInfoArrayResponse modules;
    ASSERT_EQ(SOAP_OK, client->getProductVersionInfo(&g_fixtureProduct, modules));
    ASSERT_NE(nullptr, modules.return_.array);
    EXPECT_EQ(2u, modules.return_.array->size());

    // States only of plug-ins of interface 1700 or later: not of the one of 1650.
    std::vector<ProductStatus> states;
    ASSERT_EQ(SOAP_OK, client->getProductStatus(states));
    std::vector<int32_t> stateIds;
    for (const ProductStatus& s : states) stateIds.push_back(s.product_id);
    EXPECT_EQ((std::vector<int32_t>{3, 101}), stateIds);

    std::vector<ModuleStatus> moduleStates;
    ASSERT_EQ(SOAP_OK, client->getModuleStatus(&g_fixtureProduct, moduleStates));
    ASSERT_EQ(1u, moduleStates.size());
    EXPECT_EQ(101, moduleStates[0].product_id);

    LogFileArrayResponse logs;
    ASSERT_EQ(SOAP_OK, client->getAllLogFilesList(logs));
    ASSERT_NE(nullptr, logs.return_.array);
    bool fixtureLog = false;
    for (const LogFile& l : *logs.return_.array) fixtureLog = fixtureLog || l.name == "/var/log/fixture.log";
    EXPECT_TRUE(fixtureLog);

    xsd__uint unknown = 999;
    std::vector<ModuleStatus> none;
    EXPECT_NE(SOAP_OK, client->getModuleStatus(&unknown, none));
    EXPECT_EQ(WideToUtf8(AgentMessage(1062, {L"999"})), RunningAgentFixture::FaultText(*client));
}

TEST_F(CommandHandlersTest, ConfigurationCommandsUpdateAndRemoval) {
    StartAgent();
    auto client = f.Client("G1");

    Configuration sent;
    sent.name = "fixture-config";
    sent.sections = soap_new_std__vectorTemplateOfSection(client->soap);
    Section section;
    section.name = "main";
    section.parameters = soap_new_std__vectorTemplateOfParameter(client->soap);
    Parameter parameter;
    parameter.name = "level";
    parameter.value = "high";
    section.parameters->push_back(parameter);
    sent.sections->push_back(section);
    struct empty out;
    ASSERT_EQ(SOAP_OK, client->setProductConfig(&g_fixtureProduct, &sent, &out))
        << RunningAgentFixture::FaultText(*client);
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "setProductConfig fixture-config sections=1"));
    ConfigurationResponse read;
    ASSERT_EQ(SOAP_OK, client->getProductConfig(&g_fixtureProduct, read));
    EXPECT_EQ("fixture-config", read.return_.name);
    ASSERT_NE(nullptr, read.return_.sections);
    ASSERT_EQ(1u, read.return_.sections->size());
    ASSERT_NE(nullptr, (*read.return_.sections)[0].parameters);
    EXPECT_EQ("high", (*(*read.return_.sections)[0].parameters)[0].value);

    Command command;
    command.name = "scan-now";
    ASSERT_EQ(SOAP_OK, client->commandProduct(&g_fixtureProduct, &command, &out));
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "commandProduct scan-now"));
    // A failing command reaches the server as the plug-in's failure.
    command.name = "fail";
    EXPECT_NE(SOAP_OK, client->commandProduct(&g_fixtureProduct, &command, &out));
    EXPECT_EQ("fixture command failure", RunningAgentFixture::FaultText(*client));

    // Updates only for plug-ins of interface 2200 or later.
    char source[] = "http://updates/x";
    ASSERT_EQ(SOAP_OK, client->updateProduct(&g_fixtureProduct, source, &out));
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "update http://updates/x"));
    xsd__uint old = 103;
    EXPECT_NE(SOAP_OK, client->updateProduct(&old, source, &out));
    EXPECT_EQ(WideToUtf8(AgentMessage(1087, {L"Fixture 103"})), RunningAgentFixture::FaultText(*client));
    EXPECT_FALSE(f.journal.Has("FixturePluginV1650", "update http://updates/x"));

    // Removal: an old plug-in is left alone (the setup folder stays); a
    // current one removes its product and its own setup folder goes, the
    // other products' folders stay.
    const std::wstring setup = f.env.data + L"/SETUP";
    CreateDir(setup + L"/101");
    CreateDir(setup + L"/103");
    Configuration removal;
    removal.name = "remove";
    ASSERT_EQ(SOAP_OK, client->uninstallProduct(&old, &removal, &out)) << RunningAgentFixture::FaultText(*client);
    EXPECT_TRUE(DirExists(setup + L"/103"));
    EXPECT_TRUE(DirExists(setup + L"/101"));
    ASSERT_EQ(SOAP_OK, client->uninstallProduct(&g_fixtureProduct, &removal, &out))
        << RunningAgentFixture::FaultText(*client);
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "uninstall remove"));
    EXPECT_FALSE(DirExists(setup + L"/101"));
    EXPECT_TRUE(DirExists(setup + L"/103"));
}

TEST_F(CommandHandlersTest, ServerSyncRequestIsSeenByTheLoopInPullMode) {
    StartAgent(true);
    auto client = f.Client("G1");
    const auto attempts = [&] {
        const std::string log = f.env.LogText();
        size_t count = 0;
        const std::string done = WideToUtf8(AgentMessage(1101) + AgentMessage(MSG_DONE));
        for (size_t at = log.find(done); at != std::string::npos; at = log.find(done, at + 1)) ++count;
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] { return attempts() == 1; }));
    struct empty out;
    ASSERT_EQ(SOAP_OK, client->doServerSync(&out));
    EXPECT_TRUE(WaitUntil([&] { return attempts() == 2; }));
}

TEST_F(CommandHandlersTest, SetTasksReachesTheScheduler) {
    f.Start([](TestAgent& agent) {
        CAgentParts parts;
        parts.createTaskScheduler = [](CAgent&) { return std::make_unique<RecordingTaskScheduler>(); };
        agent.SetParts(std::move(parts));
    });
    ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
    auto client = f.Client("G1");
    TaskArray tasks;
    tasks.array = soap_new_std__vectorTemplateOfTask(client->soap);
    tasks.array->resize(2);
    struct empty out;
    ASSERT_EQ(SOAP_OK, client->setTasks(&tasks, &out)) << RunningAgentFixture::FaultText(*client);
    auto& scheduler = static_cast<RecordingTaskScheduler&>(f.agent->GetTaskScheduler());
    const std::vector<std::string> calls = scheduler.Calls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "SetTasks 2"));
}

// A request read from a text, served by the agent's operations: what the
// runtime's dispatcher returns and what the answer says.
struct ServedText {
    int status = -1;
    std::string answer;
};

ServedText Serve(CommandHandlers& handlers, const std::string& body) {
    struct soap* soap = soap_new1(SOAP_C_UTFSTRING);
    soap_set_namespaces(soap, agent_namespaces);
    WireHandlers::Bind(soap, &handlers);
    std::istringstream in("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "xmlns:Agent=\"urn:EnterpriseAgent\" xmlns:Server=\"urn:EnterpriseServer\">"
                          "<SOAP-ENV:Body>" +
                          body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
    std::ostringstream out;
    soap->is = &in;
    soap->os = &out;
    ServedText served;
    served.status = soap_serve(soap);
    served.answer = out.str();
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
    return served;
}

TEST_F(CommandHandlersTest, ElementsThatAreNotTheAgentsOperations) {
    f.config.saveToFile();
    TestAgent agent;
    CommandHandlers handlers(agent);
    const struct {
        const char* body;
        int status;
        const char* answerHas;
    } cases[] = {
        {"<Agent:noSuchOperation/>", SOAP_NO_METHOD, "noSuchOperation"},
        {"<Server:registerAgent><info/></Server:registerAgent>", SOAP_FAULT, "<errorcode>12</errorcode>"},
        {"<Server:notifyError><agentid>1</agentid><productid>3</productid><level>2</level></Server:notifyError>",
         SOAP_FAULT, "<errorcode>12</errorcode>"},
        {"<Agent:getInterfaceVersion/>", SOAP_OK, "2100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const ServedText served = Serve(handlers, c.body);
        EXPECT_EQ(c.status, served.status);
        EXPECT_NE(std::string::npos, served.answer.find(c.answerHas)) << served.answer;
    }
}

}  // namespace

// The server-settings node and its dialog: the dialog's entries, defaults
// and mirror list, the node's editing cycle (what it sends, which restart it
// asks for, what it does on failures, the package synchronisation) on the
// headless host, and a save through the real dialog against the real server.

#include "CEnterpriseConfigRootNode.h"
#include "CEnterpriseSettingsDlg.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "DialogTestSupport.h"
#include "FaultServer.h"
#include "KvLoopback.h"
#include "ScriptedLogin.h"
#include "ServerSettingsMessageIds.h"
#include "TalvosFixture.h"

#include "service/CServerServiceConfig.h"

#include "CfgPageKit/CCfgPageBaseDlg.h"
#include "CfgPageKit/CSettingsMainDlg.h"
#include "CfgPageKit/CSpinEdit.h"
#include "DataTypes/CConfigTree.h"
#include "KvCommon/CXmlStorage.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Message boxes with their flags, answered by text; other calls go to the
// console's own services.
struct BoxRecorder : IConsoleServices {
    // Keeps a reference only, so the wrapped services have to outlive the recorder. The tests pass
    // `console.services` of a console that is declared earlier.
    explicit BoxRecorder(TestServices& inner) : inner(inner) {}
    int MessageBox(intptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned flags) override {
        // Each box is noted here and also passed on, so the inner services keep their own record
        // of it. What they return is dropped, because only `answer` decides what the caller sees.
        boxes.push_back({text, caption});
        // The parameter hides the member of the same name, hence `this->`.
        this->flags.push_back(flags);
        inner.MessageBox(owner, text, caption, flags);
        return answer;
    }
    void PostToUiThread(std::function<void()> task) override { inner.PostToUiThread(std::move(task)); }
    bool RunLoginDialog(CStaticNode& root, std::wstring& server, std::wstring& login, std::wstring& password,
                        bool& changed) override {
        return inner.RunLoginDialog(root, server, login, password, changed);
    }
    TestServices& inner;
    // `boxes` and `flags` get one entry each per call, so the same index in both belongs to the
    // same box.
    std::vector<RecordedBox> boxes;
    std::vector<unsigned> flags;
    // Fixed for the life of the recorder unless a test sets it: a run that shows several boxes
    // gets the same answer to each of them.
    int answer = IDOK;
};

// Builds the XML through the same tree and storage classes the program has, so no test carries
// hand-written configuration text. It uses EXPECT because ASSERT cannot return from a function
// that has a result.
std::string ConfigurationXml(const CPluginConfigData& data) {
    CConfigTree tree;
    tree.LoadFromSectionMap(data);
    std::string xml;
    EXPECT_TRUE(CXmlStorage::SaveToString(tree, xml));
    return xml;
}

// A byte array as the wire carries it: one item per byte.
std::string Bytes(const std::string& text) {
    std::string out;
    // The loop variable is unsigned so that bytes above 127 are written as positive numbers. "no"
    // becomes <pchData>110</pchData><pchData>111</pchData>.
    for (unsigned char c : text) out += "<pchData>" + std::to_string(c) + "</pchData>";
    return out;
}

std::string StaticConfigAnswer(const CPluginConfigData& data) {
    return "<CCompleteConfigData><mpcInheritableData><mcCompleteData>" + Bytes(ConfigurationXml(data)) +
           "</mcCompleteData><ulErrorCode>0</ulErrorCode></mpcInheritableData></CCompleteConfigData>";
}

// The text between <element> and </element> of a request.
std::string ElementText(const std::string& request, const std::string& element) {
    // Finds the first opening tag that has no attributes. A request without one gives an empty
    // string, which the recorded lists then show as an empty entry.
    const size_t open = request.find("<" + element + ">");
    if (open == std::string::npos) return {};
    // The 2 stands for the angle brackets around the name. For "<iEntityID>-1</iEntityID>" the tag
    // starts at 0 and the name has 9 characters, so the text begins at 11 and is 2 characters
    // long.
    const size_t begin = open + element.size() + 2;
    return request.substr(begin, request.find("</" + element + ">", begin) - begin);
}

// The test's own server with the answers a login needs, for what the real
// server cannot give here: a restart (it would stop the server the other
// tests of this program share), refused calls, and update mirrors. The real
// server lists only mirrors configured through the mirror settings, which the
// console has no call for, and reports a mirror running only while the
// maker's mirror program answers it, which is not part of this build.
struct FaultConsole {
    // The files are written first, since they need the directory and the port the server already
    // has. The login answers come next, then the three calls whose requests are kept for the tests
    // to look at.
    FaultConsole() {
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        registry = std::make_unique<CScopedEnv>("ORLANI_REGISTRY",
                                                (std::filesystem::path(dir.Path()) / "registry.ini").string());
        ScriptLogin(server);
        // Accepts the store and keeps the request. A test that wants a refusal calls On again for
        // the same name, and that later answer has to take the place of this one.
        server.On("SetStaticConfig", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(mutex);
            stored.push_back(request);
            return std::string("<empty/>");
        });
        // Records which part was to restart instead of stopping anything. The entity is kept as
        // text, so that "-1" can be compared as it was sent.
        server.On("RestartServer", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(mutex);
            restarts.push_back(ElementText(request, "iEntityID"));
            return std::string("<empty/>");
        });
        // Keeps the mirror names in the order of the calls, one entry per call, which lets a test
        // check both the choice of mirrors and their order.
        server.On("SynchronizeGuxPackages", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(mutex);
            synchronised.push_back(ElementText(request, "serverName"));
            return std::string("<empty/>");
        });
    }
    // Sets the configuration that the node reads when it is selected. A case that needs a bad
    // answer calls On for GetStaticConfig after this, not before, or this one would replace it.
    void Serve(const CPluginConfigData& configuration) {
        server.On("GetStaticConfig", StaticConfigAnswer(configuration));
    }
    // Returns a copy made under the lock, so the caller can compare it while the answer functions
    // may still add entries.
    std::vector<std::string> Restarts() {
        std::lock_guard<std::mutex> lock(mutex);
        return restarts;
    }
    size_t StoredCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return stored.size();
    }
    std::vector<std::string> Synchronised() {
        std::lock_guard<std::mutex> lock(mutex);
        return synchronised;
    }

    // Declared first and therefore destroyed last: the registry setting below points to a file
    // inside this directory.
    CTestTempDir dir{"settings-node"};
    FaultServer server;
    std::unique_ptr<CScopedEnv> registry;
    // Guards the three lists below. The answer functions lock it to write and the accessors lock
    // it to read, so go through the accessors from a test.
    std::mutex mutex;
    std::vector<std::string> stored, restarts, synchronised;
};

struct ServerSettingsNodeTest : ::testing::Test {
    void SetUp() override {
        // The application and the message catalogue have to be there before a test builds a dialog
        // or calls FormatText, as nearly every expected text comes from the catalogue.
        DialogTestApp();
        LoadTestCatalogue();
    }
    // The dialog function is static state of the node class. A ScriptedDialog installs one that
    // points to an object on the test's stack, so it has to be removed before the next test can
    // select the node.
    void TearDown() override { CEnterpriseConfigRootNode::SetSettingsDialog({}); }
};

// The node's scope item of a logged-in console.
HSCOPEITEM SettingsItem(TestConsole& console) {
    // The item is looked up by the text it shows, directly under the root. Callers compare the
    // result with HSCOPEITEM{} to see that it was found.
    return console.host.FindChild(console.host.Root(), FormatText(MSG_SERVER_SETTINGS_NODE));
}

// A dialog of the test that answers the button and the configuration that
// `edit` makes of the old one.
struct ScriptedDialog {
    int button = IDOK;
    // May stay empty, in which case the dialog hands back the configuration it was given.
    std::function<void(CPluginConfigData&)> edit;
    // Counts the calls, so a test can tell a dialog that was cancelled (1) from one that was never
    // reached (0).
    int runs = 0;
    CPluginConfigData shown;
    void Install() {
        // The installed function captures `this`, so the object must stay in place, neither moved
        // nor destroyed, until the node has been shown.
        CEnterpriseConfigRootNode::SetSettingsDialog(
            [this](CManagementCenter*, CServerConnection&, const CPluginConfigData& old, CPluginConfigData& edited) {
                ++runs;
                shown = old;
                // The edited configuration starts as a full copy of the old one, so an `edit` has
                // to name only what differs. The edit is made even when `button` is IDCANCEL,
                // which shows that the node ignores the result of a cancelled dialog.
                edited = old;
                if (edit) edit(edited);
                return button;
            });
    }
};

// Holds a section of each sort the node tells apart: the plain names "communication" and "soap",
// the prefixes "server." and "evhost.", and "gux.update", which is not compared. The cases below
// count on these values: setting enable_pull_sync to "true" is a change only because it is "false"
// here.
const CPluginConfigData kStored = {
    {L"communication", {{L"smtp_server", L"mail.example.org"}}},
    {L"soap", {{L"ssl_use_clientauth", L"false"}}},
    {L"server.general", {{L"enable_pull_sync", L"false"}, {L"gux_automatic_package_sync", L"true"}}},
    {L"server.communication", {{L"use_agent_hostname", L"false"}}},
    {L"evhost.general", {{L"max_event_age", L"2592000"}}},
    {L"gux.update", {{L"automatic_mode", L"true"}}},
};

// Calls the comparison directly, without server or console. It has two results that do not depend
// on each other: the restart kind follows from what differs, while the sections to send follow
// from their names alone. The unchanged case therefore asks for no restart and still sends five of
// the six sections.
TEST_F(ServerSettingsNodeTest, ChangedSectionsDecideTheRestartAndEveryRuledSectionIsSent) {
    using Node = CEnterpriseConfigRootNode;
    struct Case {
        const char* name;
        std::function<void(CPluginConfigData&)> edit;
        Node::RestartKind kind;
    };
    // Some cases mark the borders of the rule. A missing key counts the same as an empty one, so
    // adding smtp_password with an empty value changes nothing, while emptying smtp_server, which
    // had a value, does. "SOAP" is matched whatever its case, but "Server.general" does not match
    // the prefix "server.".
    const Case cases[] = {
        {"unchanged", [](CPluginConfigData&) {}, Node::kRestartNone},
        {"server key", [](CPluginConfigData& d) { d[L"server.general"][L"enable_pull_sync"] = L"true"; },
         Node::kRestartServer},
        {"new server key", [](CPluginConfigData& d) { d[L"server.general"][L"minimize_refresh"] = L"false"; },
         Node::kRestartServer},
        {"new server section", [](CPluginConfigData& d) { d[L"server.other"][L"x"] = L"1"; }, Node::kRestartServer},
        {"removed key", [](CPluginConfigData& d) { d[L"server.communication"].clear(); }, Node::kRestartServer},
        {"event manager", [](CPluginConfigData& d) { d[L"evhost.rule1"][L"enable"] = L"true"; },
         Node::kRestartEventManager},
        {"mail", [](CPluginConfigData& d) { d[L"communication"][L"smtp_server"] = L"other"; }, Node::kRestartAll},
        {"soap in other case", [](CPluginConfigData& d) { d[L"SOAP"][L"x"] = L"1"; }, Node::kRestartAll},
        {"server and event manager",
         [](CPluginConfigData& d) {
             // One change under "server." alone would ask for the server and one under "evhost."
             // alone for the event manager. Together they give the kind for all.
             d[L"server.general"][L"enable_pull_sync"] = L"true";
             d[L"evhost.general"][L"max_event_age"] = L"86400";
         },
         Node::kRestartAll},
        {"prefix is case-sensitive", [](CPluginConfigData& d) { d[L"Server.general"][L"x"] = L"1"; },
         Node::kRestartNone},
        {"a key added empty", [](CPluginConfigData& d) { d[L"communication"][L"smtp_password"] = L""; },
         Node::kRestartNone},
        {"a new section of empty keys", [](CPluginConfigData& d) { d[L"evhost.rule9"][L"level"] = L""; },
         Node::kRestartNone},
        {"a key emptied", [](CPluginConfigData& d) { d[L"communication"][L"smtp_server"] = L""; }, Node::kRestartAll},
        {"mirror sections are not compared",
         [](CPluginConfigData& d) {
             // Both edits touch sections outside the rule, so they lead to no restart and do not
             // appear among the sections to send either.
             d[L"gux.update"][L"automatic_mode"] = L"false";
             d[L"guxtemp.section"][L"gux_server_list"] = L"m1 x,";
         },
         Node::kRestartNone},
    };
    for (const Case& c : cases) {
        // Each case edits its own copy, so no case sees the changes of another.
        CPluginConfigData edited = kStored;
        c.edit(edited);
        CPluginConfigData changes;
        EXPECT_EQ(Node::CollectChangedSections(kStored, edited, changes), c.kind) << c.name;
        std::vector<std::wstring> sent;
        for (const auto& [name, section] : changes) {
            sent.push_back(name);
            // The section is sent with its unchanged keys too. For the removed key this means that
            // "server.communication" goes out as an empty section.
            EXPECT_EQ(section, edited.at(name)) << c.name << ": the whole section goes";
        }
        std::vector<std::wstring> expected;
        // The expected names are worked out again from the edited map, so new sections such as
        // "server.other" are included. Comparing the vectors also checks that the sections come in
        // the order of the map.
        for (const auto& [name, section] : edited)
            if (name == L"communication" || name == L"soap" || name == L"SOAP" || name.rfind(L"server.", 0) == 0 ||
                name.rfind(L"evhost.", 0) == 0)
                expected.push_back(name);
        // Fails as well when a section outside the rule, such as "gux.update", is sent.
        EXPECT_EQ(sent, expected) << c.name;
    }
}

// Runs the node from its selection to the last request. The question is asked before anything is
// stored: Cancel therefore leaves the server untouched, No stores without a restart, and Yes
// stores and then restarts the part that the changes call for.
TEST_F(ServerSettingsNodeTest, TheCycleAsksForTheRestartItsChangesNeedAndRestartsOnlyAfterYes) {
    struct Case {
        const char* name;
        std::function<void(CPluginConfigData&)> edit;
        // A message id, turned into text only when it is compared, so the table does not depend on
        // the language of the catalogue.
        uint32_t question;  // 0: none
        int answer;
        bool stored;
        const char* restart;  // null: none
    };
    auto server = [](CPluginConfigData& d) { d[L"server.general"][L"enable_pull_sync"] = L"true"; };
    auto events = [](CPluginConfigData& d) { d[L"evhost.general"][L"drop_old_events"] = L"true"; };
    auto mail = [](CPluginConfigData& d) { d[L"communication"][L"smtp_server"] = L"mx.example.org"; };
    // The unchanged case answers Yes on purpose: if a question were asked after all, a restart
    // would follow and be seen. It is stored nevertheless, since a dialog closed with OK is saved
    // even without a change.
    const Case cases[] = {
        {"unchanged", [](CPluginConfigData&) {}, 0, IDYES, true, nullptr},
        {"server, yes", server, MSG_RESTART_SERVER_QUESTION, IDYES, true, "0"},
        {"event manager, yes", events, MSG_RESTART_EVENT_MANAGER_QUESTION, IDYES, true, "1"},
        {"mail, yes", mail, MSG_RESTART_ALL_QUESTION, IDYES, true, "-1"},
        {"server, no", server, MSG_RESTART_SERVER_QUESTION, IDNO, true, nullptr},
        {"server, cancel", server, MSG_RESTART_SERVER_QUESTION, IDCANCEL, false, nullptr},
    };
    for (const Case& c : cases) {
        // A new server for each case, so the counts of stored requests and restarts start from
        // zero. The console comes after it and is thus closed before its server goes away.
        FaultConsole fault;
        fault.Serve(kStored);
        TestConsole console;
        ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
        // Put in place only after the login, so boxes that belong to connecting are not counted
        // among those of the node.
        BoxRecorder boxes(console.services);
        boxes.answer = c.answer;
        SetConsoleServices(&boxes);
        ScriptedDialog dialog;
        dialog.edit = c.edit;
        dialog.Install();
        const HSCOPEITEM item = SettingsItem(console);
        ASSERT_NE(item, HSCOPEITEM{}) << c.name;
        // The whole cycle (read, dialog, question, store, restart) has run when this call returns,
        // so the checks below need no waiting.
        EXPECT_EQ(console.host.View(0).SelectScope(item), S_OK) << c.name;
        // The console's services go back in before `boxes` goes out of scope, as the pointer set
        // above would otherwise be left dangling.
        SetConsoleServices(&console.services);

        EXPECT_EQ(dialog.runs, 1) << c.name << (boxes.boxes.empty() ? "" : WideToUtf8(boxes.boxes[0].text));
        // Compares the complete map, which shows that the configuration came through XML, the byte
        // array and the parser without loss or additions.
        EXPECT_EQ(dialog.shown, kStored) << c.name << ": the dialog gets the server's configuration";
        if (c.question) {
            // An ASSERT, because the lines after it read entry 0.
            ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes.boxes[0].text, FormatText(c.question)) << c.name;
            EXPECT_EQ(boxes.boxes[0].caption, FormatText(MSG_QUESTION_CAPTION)) << c.name;
            EXPECT_EQ(boxes.flags[0], 0x23u) << c.name;
        } else {
            EXPECT_TRUE(boxes.boxes.empty()) << c.name;
        }
        // One request carries all sections: the count is 1 for each stored case, however many
        // sections have changed.
        EXPECT_EQ(fault.StoredCount(), c.stored ? 1u : 0u) << c.name;
        EXPECT_EQ(fault.Restarts(), c.restart ? std::vector<std::string>{c.restart} : std::vector<std::string>{})
            << c.name;
    }
}

// Each case breaks the cycle at one step. The set-up is chosen so that going on regardless would
// show: the answer Yes would bring a restart, and the edit would start a synchronisation on a
// mirror that is running.
TEST_F(ServerSettingsNodeTest, TheCycleStopsOnFailuresAndOnCancel) {
    struct Case {
        const char* name;
        std::function<void(FaultConsole&)> prepare;
        int button;
        int runs;
        // An entry of 0 means that a box has to appear at this place but its text is not checked.
        // The restart question is not listed, as the loop takes it out first.
        std::vector<uint32_t> boxes;  // message ids
    };
    const Case cases[] = {
        {"dialog cancelled", [](FaultConsole&) {}, IDCANCEL, 1, {}},
        {"configuration refused",
         [](FaultConsole& f) { f.server.On("GetStaticConfig", FaultServer::Fault("Server", "no access", 7)); },
         IDOK,
         0,
         {0}},  // the connection's own report
        {"configuration that does not parse",
         [](FaultConsole& f) {
             f.server.On("GetStaticConfig", "<CCompleteConfigData><mpcInheritableData><mcCompleteData>" +
                                                Bytes("not xml") +
                                                "</mcCompleteData><ulErrorCode>0</ulErrorCode></mpcInheritableData>"
                                                "</CCompleteConfigData>");
         },
         IDOK,
         0,
         {0}},  // the connection's own report
        {"storing refused",
         [](FaultConsole& f) { f.server.On("SetStaticConfig", FaultServer::Fault("Server", "read-only", 7)); },
         IDOK,
         1,
         {0, MSG_SERVER_SETTINGS_NOT_STORED}},
    };
    for (const Case& c : cases) {
        // The mirror answers below are needed although no synchronisation is expected: without a
        // running mirror the empty list at the end would prove nothing.
        FaultConsole fault;
        // Switching the synchronisation on would start it after a store.
        fault.server.On("GetGuxs", "<GetGuxsResponse><servers>m1</servers></GetGuxsResponse>");
        fault.server.On("GetGuxIsRunning",
                        "<GetGuxIsRunningResponse><isRunning>true</isRunning></GetGuxIsRunningResponse>");
        CPluginConfigData stored = kStored;
        // Overrides the "true" of kStored, so that the edit below really switches the
        // synchronisation on.
        stored[L"server.general"][L"gux_automatic_package_sync"] = L"false";
        fault.Serve(stored);
        // Has to come after the configuration is served, so that the answers of the case replace
        // the normal ones.
        c.prepare(fault);
        TestConsole console;
        ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
        BoxRecorder boxes(console.services);
        boxes.answer = IDYES;
        SetConsoleServices(&boxes);
        ScriptedDialog dialog;
        dialog.button = c.button;
        dialog.edit = [](CPluginConfigData& d) { d[L"server.general"][L"gux_automatic_package_sync"] = L"true"; };
        dialog.Install();
        EXPECT_EQ(console.host.View(0).SelectScope(SettingsItem(console)), S_OK) << c.name;
        SetConsoleServices(&console.services);
        // 0 when the configuration could not be read: the node does not open the dialog without
        // one.
        EXPECT_EQ(dialog.runs, c.runs) << c.name;
        std::vector<std::wstring> texts;
        for (const RecordedBox& box : boxes.boxes) texts.push_back(box.text);
        // The restart question comes first where the dialog confirmed.
        if (c.button == IDOK && c.runs == 1) {
            // In the refused store three boxes are recorded: the question, the connection's report
            // and the node's own message. The question is checked and removed here, which leaves
            // the two that the table lists.
            ASSERT_FALSE(texts.empty()) << c.name;
            EXPECT_EQ(texts.front(), FormatText(MSG_RESTART_SERVER_QUESTION)) << c.name;
            texts.erase(texts.begin());
        }
        // The sizes must match before the loop uses one index for both lists.
        ASSERT_EQ(texts.size(), c.boxes.size()) << c.name;
        for (size_t i = 0; i < texts.size(); ++i)
            if (c.boxes[i] != 0) {
                EXPECT_EQ(texts[i], FormatText(c.boxes[i])) << c.name;
            }
        if (c.boxes.size() == 2) {
            // Only the refused store expects two boxes. The last one is the node's message, shown
            // after the connection has reported its error.
            EXPECT_EQ(boxes.boxes.back().caption, FormatText(MSG_SERVER_SETTINGS_NOT_STORED_CAPTION));
            EXPECT_EQ(boxes.flags.back(), 0x10u);
        }
        // Yes was answered, so an empty list means that the restart waits for a successful store
        // and is not sent on the answer alone.
        EXPECT_TRUE(fault.Restarts().empty()) << c.name;
        EXPECT_TRUE(fault.Synchronised().empty()) << c.name;
    }
}

TEST_F(ServerSettingsNodeTest, WithoutConnectionOrDialogTheNodeSaysSo) {
    PrivateRegistry registry;
    TestServices services;
    SetConsoleServices(&services);
    // Built by hand without a login, so the node has no connection to read from. The services are
    // set before this, so that the message has a place to go.
    CManagementCenter snapIn;
    CEnterpriseConfigRootNode node(&snapIn);
    ScriptedDialog dialog;
    dialog.Install();
    EXPECT_EQ(node.OnShow(nullptr, true), S_OK);
    // The connection is checked before the dialog: a scripted dialog is installed here and must
    // not be called.
    EXPECT_EQ(dialog.runs, 0);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(MSG_NO_CONNECTION_FOR_REPOSITORY));
    EXPECT_EQ(services.boxes[0].caption, FormatText(MSG_ERROR_CAPTION));
    EXPECT_EQ(node.OnShow(nullptr, false), S_OK) << "leaving the node does nothing";
    // Still the one box of the first call, so leaving the node adds no message.
    EXPECT_EQ(services.boxes.size(), 1u);
    SetConsoleServices(nullptr);
}

// The synchronisation starts only on the step from "false" to "true", whatever the case of the
// letters. It must not start again when it was on already, and an empty old value does not count
// as "false".
TEST_F(ServerSettingsNodeTest, SwitchingTheSynchronisationOnStartsItOnEveryRunningMirror) {
    struct Case {
        const wchar_t* before;
        const wchar_t* after;
        std::vector<std::string> synchronised;
    };
    const Case cases[] = {
        {L"false", L"true", {"m1", "m3"}}, {L"FALSE", L"True", {"m1", "m3"}}, {L"true", L"true", {}},
        {L"false", L"false", {}},          {L"true", L"false", {}},           {L"", L"true", {}},
    };
    for (const Case& c : cases) {
        FaultConsole fault;
        CPluginConfigData stored = kStored;
        // The old value is set in what the server serves, not in the dialog, since the node
        // compares the edited value with the one it has read.
        stored[L"server.general"][L"gux_automatic_package_sync"] = c.before;
        fault.Serve(stored);
        fault.server.On("GetGuxs", "<GetGuxsResponse><servers>m1</servers><servers>m2</servers><servers>m3</servers>"
                                   "<servers>m4</servers></GetGuxsResponse>");
        // Of the four mirrors m2 is not running and m4 answers with a fault. Both are passed over,
        // which leaves m1 and m3 in the order of the list.
        fault.server.On("GetGuxIsRunning", [](const std::string& request) {
            const std::string name = ElementText(request, "guxName");
            if (name == "m4") return FaultServer::Fault("Server", "gone", 7);
            return "<GetGuxIsRunningResponse><isRunning>" + std::string(name == "m2" ? "false" : "true") +
                   "</isRunning></GetGuxIsRunningResponse>";
        });
        TestConsole console;
        ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
        // No is enough here: the settings are stored and the synchronisation follows without a
        // restart of the server.
        console.services.answer = IDNO;
        ScriptedDialog dialog;
        // Captures the case by reference, which holds because the dialog runs within the same turn
        // of the loop.
        dialog.edit = [&](CPluginConfigData& d) { d[L"server.general"][L"gux_automatic_package_sync"] = c.after; };
        dialog.Install();
        console.host.View(0).SelectScope(SettingsItem(console));
        EXPECT_EQ(fault.Synchronised(), c.synchronised) << WideToUtf8(c.before) << " -> " << WideToUtf8(c.after);
        // Each case stores once, also those in which the value stays the same.
        EXPECT_EQ(fault.StoredCount(), 1u);
        if (!c.synchronised.empty()) {
            // The synchronisation follows the store.
            const std::vector<std::string> received = fault.server.Received();
            const auto store = std::find(received.begin(), received.end(), "SetStaticConfig");
            const auto sync = std::find(received.begin(), received.end(), "SynchronizeGuxPackages");
            // A missing store would be the end iterator and fail here. A missing synchronisation
            // would pass this line, but the comparison of the mirror names above catches it.
            EXPECT_LT(store, sync);
        }
    }
}

// The dialog's entries in order: title, whether it has a page, its parent.
TEST_F(ServerSettingsNodeTest, TheDialogShowsSixEntriesWithTheServerPagesUnderTheirGroup) {
    TestServices services;
    SetConsoleServices(&services);
    // Both arguments may be null for looking at the entries and defaults: no connection is used
    // until the mirror list is to be read.
    CEnterpriseSettingsDlg dialog(nullptr, nullptr);
    CSettingsMainDlg* host = dialog.MainDialog();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->windowTitle().toStdWString(), FormatText(MSG_SETTINGS_DIALOG_TITLE));
    const CDlgPageInfoArray* list = host->GetDlgPageInfoArray();
    ASSERT_NE(list, nullptr);
    struct Entry {
        int title;
        int templateId;  // 0: no page
        // An index into the same table. Entries 2 and 3 name entry 1, the group that has no page
        // of its own.
        int parent;      // index, -1: top level
    };
    const Entry expected[] = {{115, 503, -1}, {113, 0, -1},   {109, 499, 1},
                              {110, 500, 1},  {114, 504, -1}, {108, 505, -1}};
    // Must hold before the loop, which reads the list by the indices of the table.
    ASSERT_EQ(list->GetSize(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const CKvCDlgPageInfo* entry = list->GetAt(i);
        EXPECT_EQ(entry->title, FormatText(expected[i].title)) << i;
        EXPECT_EQ(entry->page ? entry->page->GetTemplateId() : 0, expected[i].templateId) << i;
        // Compares pointers: a parent has to be the very entry in this list, not another one with
        // the same title.
        EXPECT_EQ(entry->parent, expected[i].parent < 0 ? nullptr : list->GetAt(expected[i].parent)) << i;
    }
    EXPECT_EQ(list->GetAt(1)->number, 101);
    EXPECT_EQ(list->GetAt(0)->page->GetDataSectionName(), L"communication");
    SetConsoleServices(nullptr);
}

// Defaults are filled in key by key, not section by section. A section that is there in part gets
// only the keys it lacks, one that is missing gets them all, and an unknown one is left alone.
TEST_F(ServerSettingsNodeTest, DefaultsCompleteTheConfigurationAndKeepWhatIsThere) {
    TestServices services;
    SetConsoleServices(&services);
    CEnterpriseSettingsDlg dialog(nullptr, nullptr);
    // Three different starts: a known section with a value that differs from the expected defaults
    // elsewhere, one with an empty value, and one the dialog does not know.
    dialog.SetConfiguration({{L"server.communication", {{L"use_agent_hostname", L"true"}}},
                             {L"gux.smtp", {{L"smtp_level", L""}}},
                             {L"custom", {{L"k", L"v"}}}});
    dialog.FillDefaults();
    const CPluginConfigData& data = dialog.Configuration();
    // This section was not given at all, so the comparison covers all its keys and would also fail
    // on an extra one.
    const CPluginConfigSection general = {{L"enable_pull_sync", L"false"},
                                          {L"minimize_refresh", L"false"},
                                          {L"gux_automatic_package_sync", L"true"},
                                          {L"autoremove_errorstates_enable", L"false"},
                                          {L"autoremove_errorstates_maxage", L"604800"}};
    EXPECT_EQ(data.at(L"server.general"), general);
    EXPECT_EQ(data.at(L"server.communication").at(L"use_agent_hostname"), L"true");
    EXPECT_EQ(data.at(L"server.communication").at(L"update_hostname_from_agent"), L"true");
    EXPECT_EQ(data.at(L"gux.smtp").at(L"smtp_level"), L"") << "a present empty value stays";
    EXPECT_EQ(data.at(L"gux.smtp").at(L"smtp_enable"), L"false");
    EXPECT_EQ(data.at(L"evhost.general").at(L"max_event_age"), L"2592000");
    EXPECT_EQ(data.at(L"gux.communication").size(), 5u);
    EXPECT_EQ(data.at(L"communication").size(), 3u);
    EXPECT_EQ(data.at(L"soap").at(L"ssl_use_clientauth"), L"false");
    EXPECT_EQ(data.at(L"custom").at(L"k"), L"v");
    size_t keys = 0;
    for (const auto& [name, section] : data)
        if (name != L"custom") keys += section.size();
    // Counts across the known sections, including the two keys that were given, so a default added
    // or dropped anywhere shows here. Change it together with the defaults.
    EXPECT_EQ(keys, 22u);
    EXPECT_TRUE(data.find(L"guxtemp.section") == data.end()) << "no connection, no mirror list";
    SetConsoleServices(nullptr);
}

// The dialog joins two answers of the server into one string: the names of all mirrors and the
// settings of the root. If either call fails, or there are no mirrors, the string is not written.
TEST_F(ServerSettingsNodeTest, TheMirrorListMarksTheMirrorsChosenForTheRoot) {
    struct Case {
        const char* name;
        std::string guxs;  // answer of GetGuxs
        bool rootFails;
        std::wstring list;  // empty: no section
    };
    // Each mirror adds its name, a blank, its mark and a comma, so the text also ends with a
    // comma.
    const std::wstring expected = L"m1 " + FormatText(MSG_SETTINGS_MIRROR_SELECTED) + L",m2 " +
                                  FormatText(MSG_SETTINGS_MIRROR_NOT_SELECTED) + L",";
    // In the first case m1 is chosen because the root's settings name it. "M2x" must not count as
    // m2, and being the default mirror does not mark m2 either.
    const Case cases[] = {
        {"two mirrors", "<GetGuxsResponse><servers>m1</servers><servers>m2</servers></GetGuxsResponse>", false,
         expected},
        {"no mirror", "<GetGuxsResponse></GetGuxsResponse>", false, L""},
        {"mirrors refused", FaultServer::Fault("Server", "no mirrors", 7), false, L""},
        {"root settings refused", "<GetGuxsResponse><servers>m1</servers></GetGuxsResponse>", true, L""},
    };
    for (const Case& c : cases) {
        FaultConsole fault;
        fault.server.On("GetGuxs", c.guxs);
        fault.server.On("GetVekDefaultGux",
                        "<GetVekDefaultGuxResponse><defaultGux>m2</defaultGux></GetVekDefaultGuxResponse>");
        fault.server.On("GetAutomaticUpdateModeNodeSettings",
                        c.rootFails ? FaultServer::Fault("Server", "refused", 7)
                                    : "<AutomaticUpdateModeSettings><m-selectedServer>m1</m-selectedServer>"
                                      "<m-serverNames>M2x</m-serverNames><m-serverNames>m1</m-serverNames>"
                                      "<m-inherit>false</m-inherit><m-testModeActivated>false</m-testModeActivated>"
                                      "<m-useTestMode>false</m-useTestMode></AutomaticUpdateModeSettings>");
        TestConsole console;
        ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
        // Takes the connection of the console, so the console must be logged in and must outlive
        // the dialog.
        CEnterpriseSettingsDlg dialog(nullptr, console.root().GetServerConnection());
        // Starts with an old list to tell "written anew" from "left alone". Defaults are not
        // filled in here, so the list does not depend on that step.
        dialog.SetConfiguration({{L"guxtemp.section", {{L"gux_server_list", L"stale,"}}}});
        const CPluginConfigData& data = dialog.Configuration();
        // An empty `list` in the table stands for the old value: "stale," has to be there still
        // when nothing could be read.
        EXPECT_EQ(data.at(L"guxtemp.section").at(L"gux_server_list"), c.list.empty() ? L"stale," : c.list) << c.name;
    }
}

// Drives the real window twice with the same change, once closed with OK and once with Cancel.
// Only the first run may hand back a configuration.
TEST_F(ServerSettingsNodeTest, TheDialogHandsBackWhatItsPagesStoredOnlyAfterOk) {
    TestServices services;
    SetConsoleServices(&services);
    for (const bool confirm : {true, false}) {
        CEnterpriseSettingsDlg dialog(nullptr, nullptr);
        dialog.SetConfiguration({{L"server.general", {{L"autoremove_errorstates_maxage", L"604800"}}},
                                 {L"communication", {{L"smtp_server", L"mail.example.org"}}}});
        dialog.FillDefaults();
        bool found = false;
        // Registered before DoModal, because that call does not return until the window is closed.
        // `found` shows afterwards that the function has really run.
        WhenModal<CSettingsMainDlg>(
            [confirm](CSettingsMainDlg& window) {
                auto* hours = window.findChild<CSpinEdit*>("1273");
                ASSERT_NE(hours, nullptr);
                // The configuration holds seconds and the page shows hours: 604800 / 3600 = 168.
                EXPECT_EQ(hours->value(), 168);
                hours->setValue(2);
                // The controls are found by their object names, which are numbers as text. "1" is
                // the button that confirms and "2" the one that cancels.
                window.findChild<QPushButton*>(confirm ? "1" : "2")->click();
                // A page that refused its data keeps the dialog open.
                if (window.isVisible()) window.reject();
            },
            &found);
        EXPECT_EQ(dialog.DoModal(), confirm ? IDOK : IDCANCEL);
        EXPECT_TRUE(found);
        CPluginConfigData edited;
        // After Cancel the call returns false, so the value that was typed in does not reach the
        // caller.
        EXPECT_EQ(dialog.GetConfiguration(edited), confirm);
        if (confirm) {
            // The 2 hours set above come back as 2 * 3600 = 7200 seconds.
            EXPECT_EQ(edited[L"server.general"][L"autoremove_errorstates_maxage"], L"7200");
            // No rule section was in the configuration given to the dialog. These values come from
            // a page that writes its rules on OK, even when nobody has touched them.
            EXPECT_EQ(edited[L"evhost.rule1"][L"level"], L"1");
            EXPECT_EQ(edited[L"evhost.rule10"][L"level"], L"-1");
        }
    }
    SetConsoleServices(nullptr);
}

// The real dialog on the real server and its event manager: the server keeps
// its own sections, the event manager the "evhost.*" ones.
TEST_F(ServerSettingsNodeTest, ASaveThroughTheDialogReachesTheServersConfiguration) {
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    // Before the login, since the console that follows takes its settings from what is written
    // here.
    server.WriteConsoleSettings();
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", L"console-test-secret"), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    CConfigTree before;
    ASSERT_TRUE(connection.GetStaticConfig(0, before)) << WideToUtf8(connection.LastError());

    BoxRecorder boxes(console.services);
    // No, because this server instance is shared: the settings are to be stored while the server
    // runs on.
    boxes.answer = IDNO;
    SetConsoleServices(&boxes);
    // Installs the real dialog in place of a scripted one. The fixture's TearDown removes it
    // again.
    CEnterpriseConfigRootNode::SetSettingsDialog(&CEnterpriseSettingsDlg::Run);
    bool found = false;
    WhenModal<CSettingsMainDlg>(
        [](CSettingsMainDlg& window) {
            // The changes reach both parts: the mail server and the age limit belong to the
            // server, and OK also writes the rule sections that go to the event manager.
            window.findChild<QLineEdit*>("1220")->setText("mail.example.org");
            window.findChild<QCheckBox*>("1272")->setChecked(true);
            window.findChild<CSpinEdit*>("1273")->setValue(2);
            window.findChild<QCheckBox*>("1210")->setChecked(true);
            window.findChild<QPushButton*>("1")->click();
            if (window.isVisible()) window.reject();
        },
        &found);
    EXPECT_EQ(console.host.View(0).SelectScope(SettingsItem(console)), S_OK);
    // Comes before the ASSERT, which could otherwise leave the test with the local recorder still
    // installed.
    SetConsoleServices(&console.services);
    ASSERT_TRUE(found);

    std::vector<std::wstring> texts;
    for (const RecordedBox& box : boxes.boxes) texts.push_back(box.text);
    // Server and event manager sections changed: the question for all; No.
    ASSERT_NE(std::find(texts.begin(), texts.end(), FormatText(MSG_RESTART_ALL_QUESTION)), texts.end());
    // The question precedes the store, so a report of a failed store would come after it. With the
    // question as the last box there was none.
    EXPECT_EQ(texts.back(), FormatText(MSG_RESTART_ALL_QUESTION)) << "both parts were stored";

    // Opens the server's file directly, so these checks do not rely on the reply of the server
    // that has just taken the change.
    CServerServiceConfig stored(Utf8ToWide((server.ServerDataDir() / "vek.conf").string()));
    EXPECT_EQ(stored.find_value(L"server.general", L"autoremove_errorstates_maxage"), L"7200");
    EXPECT_EQ(stored.find_value(L"server.general", L"autoremove_errorstates_enable"), L"true");
    EXPECT_EQ(stored.find_value(L"communication", L"smtp_server"), L"mail.example.org");
    EXPECT_EQ(stored.find_value(L"evhost.rule1", L"level"), L"") << "the event manager's sections are its own";
    // The event manager restarts on its new settings; until it answers
    // again the server leaves its sections out of the reply.
    CPluginConfigData read;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reads at least once, even if the time has run out already, so `read` holds a real reply for
    // the checks below.
    do {
        CConfigTree after;
        ASSERT_TRUE(connection.GetStaticConfig(0, after));
        // Emptied each time, so that every reply is judged on its own sections alone.
        read.clear();
        after.SaveToSectionMap(read);
        if (read.count(L"evhost.rule1")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    // The [] operator creates a missing entry with an empty value, so an absent section fails the
    // comparison instead of throwing.
    EXPECT_EQ(read[L"server.general"][L"autoremove_errorstates_maxage"], L"7200");
    EXPECT_EQ(read[L"server.general"][L"gux_automatic_package_sync"], L"true") << "its default was stored";
    EXPECT_EQ(read[L"evhost.rule1"][L"level"], L"1") << "the event manager keeps the rule the page wrote";
}

// What one run of the real dialog through the node showed.
struct DialogRun {
    std::vector<RecordedBox> boxes;
    std::vector<unsigned> flags;
    // Stays false if the window never opened, for example because the node stopped with a message.
    // Callers check it before they trust the rest.
    bool dialogShown = false;
};

// Selects the node with the real dialog, which `edit` changes before OK; the
// restart question is answered with `answer`.
DialogRun RunRealDialog(TestConsole& console, int answer, const std::function<void(CSettingsMainDlg&)>& edit) {
    DialogRun run;
    BoxRecorder boxes(console.services);
    boxes.answer = answer;
    SetConsoleServices(&boxes);
    CEnterpriseConfigRootNode::SetSettingsDialog(&CEnterpriseSettingsDlg::Run);
    // Has to be set up before the node is selected, since the selection blocks for as long as the
    // window is open.
    WhenModal<CSettingsMainDlg>(
        [&edit](CSettingsMainDlg& window) {
            edit(window);
            window.findChild<QPushButton*>("1")->click();
            // If a page refuses its data, the window stays open after OK. Closing it lets the test
            // go on and fail in its checks instead of hanging.
            if (window.isVisible()) window.reject();
        },
        &run.dialogShown);
    EXPECT_EQ(console.host.View(0).SelectScope(SettingsItem(console)), S_OK);
    SetConsoleServices(&console.services);
    // Copied out, because the recorder ends with this function.
    run.boxes = boxes.boxes;
    run.flags = boxes.flags;
    return run;
}

// The server's configuration 0 as the console reads it.
CPluginConfigData ReadSettings(CServerConnection& connection) {
    CConfigTree tree;
    // An EXPECT, so a failed read marks the test as failed and still returns a map, which then has
    // no sections.
    EXPECT_TRUE(connection.GetStaticConfig(0, tree)) << WideToUtf8(connection.LastError());
    CPluginConfigData read;
    tree.SaveToSectionMap(read);
    return read;
}

// Brings the instance's settings to what the dialog writes, so that a later
// change of one setting changes only its section. The mail page takes no
// empty mail server, and it writes the mail password's key (empty) where the
// server holds none, while the server keeps no empty password: the server
// gets both first. Then one save through the dialog answered No, and the
// event manager back with the rules it was given (until it answers after its
// own restart, the server's reply leaves its sections out).
void CompleteTheSettings(TestConsole& console) {
    CServerConnection& connection = *console.root().GetServerConnection();
    const CPluginConfigData read = ReadSettings(connection);
    const auto mail = read.find(L"communication");
    // A rule section together with a mail server and a mail password shows that the settings are
    // complete. The function can thus be called by each test in any order and does its work only
    // once.
    if (read.count(L"evhost.rule10") && mail != read.end() && mail->second.count(L"smtp_password") &&
        mail->second.count(L"smtp_server") && !mail->second.at(L"smtp_server").empty())
        return;
    CConfigTree mailSettings;
    mailSettings.LoadFromSectionMap(
        {{L"communication",
          {{L"smtp_server", L"mail.example.org"}, {L"smtp_password", Utf8ToWide(EncodeStringA("mail-secret"))}}}});
    // Sent straight through the connection, without the node, so that the dialog opened next finds
    // a mail server it accepts.
    ASSERT_TRUE(connection.SetStaticConfig(0, mailSettings)) << WideToUtf8(connection.LastError());
    // Changes nothing itself: pressing OK is enough to make the pages write their defaults and
    // rules.
    const DialogRun run = RunRealDialog(console, IDNO, [](CSettingsMainDlg&) {});
    ASSERT_TRUE(run.dialogShown);
    // Nothing to store is no failure: what ran before may have stored it all.
    for (const RecordedBox& box : run.boxes) {
        ASSERT_NE(box.text, FormatText(MSG_SERVER_SETTINGS_NOT_STORED));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The last rule serves as the sign that the event manager answers again with its settings.
    // Without this wait the next save would find its sections missing and write them as a change,
    // and the question would be the one for all.
    while (!ReadSettings(connection).count(L"evhost.rule10")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the event manager did not take its settings";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// A change of the server's own settings only (the age limit of error
// states) saved through the real dialog, the restart question answered with
// `answer`: what the dialog showed and the age in seconds the server is to
// keep. The age differs from the one stored before, so that the save is a
// change whatever ran before.
struct ServerOnlySave : DialogRun {
    std::wstring seconds;
};

ServerOnlySave SaveServerOnlyChange(TestConsole& console, int answer, int hours) {
    ServerOnlySave save;
    CompleteTheSettings(console);
    int chosen = 0;
    // Assigns only the base part, so `seconds` can be filled in afterwards. `chosen` is captured
    // by reference and is set by the time the call returns, as the dialog has been closed by then.
    static_cast<DialogRun&>(save) = RunRealDialog(console, answer, [hours, &chosen](CSettingsMainDlg& window) {
        auto* age = window.findChild<CSpinEdit*>("1273");
        ASSERT_NE(age, nullptr);
        // Moves to the next hour when the wish is stored already. With 13 asked for and 13 stored
        // it sets 14, which is 50400 seconds; with any other value stored it sets 13, which is
        // 46800.
        chosen = age->value() == hours ? hours + 1 : hours;
        age->setValue(chosen);
    });
    save.seconds = std::to_wstring(chosen * 3600);
    return save;
}

void ExpectOnlyTheServerRestartQuestion(const ServerOnlySave& save) {
    // Exactly one box: a second would be the report of a failed store. An ASSERT that fails here
    // leaves only this function, and the calling test goes on.
    ASSERT_EQ(save.boxes.size(), 1u) << WideToUtf8(save.boxes.empty() ? L"" : save.boxes.back().text);
    EXPECT_EQ(save.boxes[0].text, FormatText(MSG_RESTART_SERVER_QUESTION));
    EXPECT_EQ(save.boxes[0].caption, FormatText(MSG_QUESTION_CAPTION));
    EXPECT_EQ(save.flags[0], 0x23u);
}

std::wstring StoredAge(const TalvosFixture& server) {
    // Built anew for each call, so it takes the file as it is now and not as an earlier check
    // found it.
    CServerServiceConfig stored(Utf8ToWide((server.ServerDataDir() / "vek.conf").string()));
    return stored.find_value(L"server.general", L"autoremove_errorstates_maxage");
}

// The age limit the server answers in its configuration 0; empty when it
// did not answer.
std::wstring AnsweredAge(CServerConnection& connection) {
    // Not const, because [] may have to add the missing entry that yields the empty text.
    CPluginConfigData read = ReadSettings(connection);
    return read[L"server.general"][L"autoremove_errorstates_maxage"];
}

// The process id before and after is what shows that the server kept running. The file and the
// answer of the open session show that the change was taken over without a restart.
TEST_F(ServerSettingsNodeTest, NoToTheRestartQuestionStoresTheChangeAndTheServerRunsOn) {
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    server.WriteConsoleSettings();
    const pid_t before = server.InstancePid("talvos");
    ASSERT_GT(before, 0);
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", Utf8ToWide(TalvosFixture::kAdminPassword)), S_OK);

    // The two tests ask for different hours, but do not rely on it: the helper picks another value
    // if this one is stored.
    const ServerOnlySave save = SaveServerOnlyChange(console, IDNO, 13);
    ASSERT_TRUE(save.dialogShown);
    ExpectOnlyTheServerRestartQuestion(save);
    EXPECT_EQ(StoredAge(server), save.seconds);
    // The same server, and the same session on it, answers with the change.
    EXPECT_EQ(AnsweredAge(*console.root().GetServerConnection()), save.seconds);
    EXPECT_EQ(server.InstancePid("talvos"), before);
}

TEST_F(ServerSettingsNodeTest, YesToTheRestartQuestionReplacesTheServerProcess) {
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    server.WriteConsoleSettings();
    const pid_t before = server.InstancePid("talvos");
    ASSERT_GT(before, 0);
    // Declared outside the block, since the values are compared after the first console is gone.
    ServerOnlySave save;
    {
        // Closed at the end of the block, so no session of the old server is left when the new one
        // is awaited.
        TestConsole console;
        ASSERT_EQ(console.Connect(L"Administrator", Utf8ToWide(TalvosFixture::kAdminPassword)), S_OK);
        save = SaveServerOnlyChange(console, IDYES, 11);
    }
    ASSERT_TRUE(save.dialogShown);
    ExpectOnlyTheServerRestartQuestion(save);
    // The change must be in the file by now, whichever of the two processes is running, because
    // the store comes before the restart.
    EXPECT_EQ(StoredAge(server), save.seconds);

    // The old process ends and another one of this instance takes its place.
    const auto gone = [before] { return ::kill(before, 0) != 0 && errno == ESRCH; };
    // Signal 0 in the function above sends nothing and only asks whether the process exists; ESRCH
    // means it does not. Any other error, such as a missing permission, does not count as gone.
    pid_t after = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        after = server.InstancePid("talvos");
        // A new process id alone is not enough, because a process exists before it listens.
        // Waiting for both ports keeps the login below from coming too early.
        if (gone() && after > 0 && after != before && kvtest::LoopbackAccepts(server.SyncPort()) &&
            kvtest::LoopbackAccepts(server.AsyncPort()))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The three checks tell the ways of failing apart: the old process did not end, no new one
    // came, or the id is still the old one. Ports that stay closed show up as a failed login.
    ASSERT_TRUE(gone()) << "the old server still runs:\n" << server.ServerLog();
    ASSERT_GT(after, 0) << "no server of the instance runs after the restart:\n" << server.ServerLog();
    ASSERT_NE(after, before) << "the server was not restarted:\n" << server.ServerLog();

    // The new server takes a login and answers with the stored change.
    TestConsole console;
    // A second login with a new console, as the first session ended with the old process. If it
    // fails, the last message box is printed as the reason.
    ASSERT_EQ(console.Connect(L"Administrator", Utf8ToWide(TalvosFixture::kAdminPassword)), S_OK)
        << WideToUtf8(console.services.boxes.empty() ? L"" : console.services.boxes.back().text);
    EXPECT_EQ(AnsweredAge(*console.root().GetServerConnection()), save.seconds);
    EXPECT_EQ(StoredAge(server), save.seconds);
}

}  // namespace

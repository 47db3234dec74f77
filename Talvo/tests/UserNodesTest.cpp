// The user management node and its account items: the list, the columns and
// images, the account commands through scripted dialogs, the asynchronous
// changes; against the test's scripted server and against the real server.

#include "CServerConnection.h"
#include "CStaticNode.h"
#include "CUserManagementNode.h"
#include "CUserNode.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "ScriptedConsole.h"
#include "SnapInUtilities.h"
#include "TalvosFixture.h"

#include "corlibw/StringConv.h"
#include "corlibw/TimeUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Account {
    uint32_t id;
    std::string name;
    uint32_t lastLogin = 0xFFFFFFFF;
    bool disabled = false;
    int32_t status = 0;
    std::string permissions = "All";
};

std::string Accounts(const std::vector<Account>& accounts) {
    std::string body = "<CSoapUserAccountListResponse><return>";
    for (const Account& a : accounts)
        body += "<list>" + Element("muiAccountID", std::to_string(a.id)) + Element("mcName", a.name) +
                Element("mcRealName", a.name + " real") + Element("mcDescription", a.name + " notes") +
                Element("mcEmail", a.name + "@example.test") + Element("mulLastLogin", std::to_string(a.lastLogin)) +
                Element("mbDisabled", a.disabled ? "true" : "false") + Element("mcUserPermissions", a.permissions) +
                Element("meStatus", std::to_string(a.status)) + "</list>";
    return body + "</return></CSoapUserAccountListResponse>";
}

std::string CurrentAccount(uint32_t id) {
    return "<GetCurrentUserAccountIDResponse>" + Element("iAccountID", std::to_string(id)) +
           "</GetCurrentUserAccountIDResponse>";
}

// What the scripted account dialogs were given and answer.
struct ScriptedDialogs {
    ScriptedDialogs() {
        UserAccountDialogs dialogs;
        dialogs.accountSheet = [this](UserAccountRecord& account, bool isBuiltIn, const std::wstring& sheetTitle,
                                      const std::vector<std::wstring>& names) {
            ++sheets;
            builtIn = isBuiltIn;
            title = sheetTitle;
            existingNames = names;
            given = account;
            if (duringSheet) duringSheet();
            if (!sheetAnswer) return false;
            account.name = newName;
            account.email = L"new@example.test";
            return true;
        };
        dialogs.password = [this](std::wstring& text) {
            ++passwords;
            text = password;
            return passwordAnswer;
        };
        CUserNode::SetDialogs(dialogs);
    }
    ~ScriptedDialogs() { CUserNode::SetDialogs({}); }

    bool sheetAnswer = true;
    bool passwordAnswer = true;
    std::wstring newName = L"newcomer";
    std::wstring password = L"pass-of-newcomer";
    std::function<void()> duringSheet;
    int sheets = 0;
    int passwords = 0;
    bool builtIn = false;
    std::wstring title;
    std::vector<std::wstring> existingNames;
    UserAccountRecord given;
};

struct UserNodesTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        ASSERT_TRUE(console.connected);
        console.server.On("GetUserAccounts", Accounts({{0, "Administrator", 0, false, 1}, {4, "anna"}, {5, "bert"}}));
        console.server.On("GetCurrentUserAccountID", CurrentAccount(0));
        console.server.On("DeleteUserAccount", "<empty/>");
        console.server.On("AddUserAccount", "<empty/>");
        console.server.On("ModifyUserAccount", "<empty/>");
        console.server.On("SetAccountPassword", "<empty/>");
        users = console.console->root().GetUserManagementNode();
        ASSERT_NE(users, nullptr);
    }
    // The node selected in the first view; its items.
    std::vector<CUserNode*> Show() {
        EXPECT_EQ(console.view().SelectScope(users->GetScopeItem()), S_OK);
        return users->Users(&console.view());
    }
    std::string LastRequest(const std::string& operation) {
        std::string last;
        for (const auto& [name, body] : requests)
            if (name == operation) last = body;
        return last;
    }
    void Record(const std::string& operation) {
        console.server.On(operation, [this, operation](const std::string& body) {
            requests.emplace_back(operation, body);
            return std::string("<empty/>");
        });
    }

    ScriptedConsole console;
    CUserManagementNode* users = nullptr;
    std::vector<std::pair<std::string, std::string>> requests;
};

TEST_F(UserNodesTest, TheListShowsEveryAccountWithItsColumns) {
    const auto items = Show();
    CHeadlessView& view = console.view();
    ASSERT_EQ(view.Results().size(), 3u);
    ASSERT_EQ(items.size(), 3u);
    const std::vector<std::pair<uint32_t, int>> titles = {
        {7343, 109}, {7344, 210}, {7345, 195}, {7346, 112}, {7347, 100}};
    ASSERT_EQ(view.Columns().size(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(view.Columns()[i].title, FormatText(titles[i].first));
        EXPECT_EQ(view.Columns()[i].width, titles[i].second);
    }
    EXPECT_EQ(view.ResultText(1, 0), L"anna");
    EXPECT_EQ(view.ResultText(1, 1), L"anna real");
    EXPECT_EQ(view.ResultText(1, 2), L"anna notes");
    EXPECT_EQ(view.ResultText(1, 3), L"anna@example.test");
    EXPECT_EQ(view.ResultText(1, 4), FormatText(MSG_USER_NEVER_LOGGED_IN));
    EXPECT_EQ(view.ResultText(0, 4),
              SnapIn::FormatDateTime(denormalizeTime(0)) + L" " + FormatText(MSG_USER_LOGGED_IN));

    // Shown again, the list is the server's anew, not twice.
    console.server.On("GetUserAccounts", Accounts({{4, "anna"}}));
    Show();
    EXPECT_EQ(view.Results().size(), 1u);
    EXPECT_EQ(users->Users(&view).size(), 1u);
}

TEST_F(UserNodesTest, AFailedFetchLeavesTheListAsItWas) {
    Show();
    console.server.On("GetUserAccounts", FaultServer::Fault("Server", "database gone", 1));
    EXPECT_FALSE(users->Fill(&console.view(), CUserManagementNode::kAllAccounts));
    EXPECT_EQ(console.view().Results().size(), 3u);
    EXPECT_EQ(users->Users(&console.view()).size(), 3u);
    EXPECT_EQ(console.console->services.boxes.size(), 1u);
}

struct ImageCase {
    bool disabled;
    bool current;
    int scope;
    int result;
};

TEST(UserNodeImagesTest, DisabledBeforeCurrentBeforeOther) {
    const ImageCase cases[] = {
        {false, false, 30, 38},
        {false, true, 31, 39},
        {true, false, 32, 40},
        {true, true, 32, 40},
    };
    for (const ImageCase& c : cases) {
        UserAccountRecord account;
        account.disabled = c.disabled;
        CUserNode node(nullptr, account, c.current);
        EXPECT_EQ(node.ScopeData().nImage, c.scope) << c.disabled << c.current;
        EXPECT_EQ(node.ResultData().nImage, c.result) << c.disabled << c.current;
    }
}

TEST_F(UserNodesTest, TheLoggedInAccountIsMarkedAsTheCurrentUser) {
    console.server.On("GetCurrentUserAccountID", CurrentAccount(4));
    const auto items = Show();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[0]->IsCurrentUser());
    EXPECT_TRUE(items[1]->IsCurrentUser());
    EXPECT_EQ(items[1]->ResultData().nImage, 39);
    // Without an answer about the current account nobody is it.
    console.server.On("GetCurrentUserAccountID", FaultServer::Fault("Server", "no", 1));
    for (CUserNode* user : Show()) EXPECT_FALSE(user->IsCurrentUser());
}

TEST_F(UserNodesTest, DeleteAsksAndSendsOnlyOnYes) {
    Record("DeleteUserAccount");
    CUserNode* anna = Show()[1];
    auto& services = console.console->services;
    services.answer = IDNO;
    EXPECT_EQ(anna->OnDelete(&console.view()), S_FALSE);
    EXPECT_TRUE(requests.empty());
    services.answer = IDYES;
    EXPECT_EQ(anna->OnDelete(&console.view()), S_OK);
    EXPECT_NE(LastRequest("DeleteUserAccount").find(">4<"), std::string::npos);
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_EQ(services.boxes[0].text, FormatText(MSG_USER_DELETE_QUESTION));
    EXPECT_EQ(services.boxes[0].caption, FormatText(MSG_QUESTION_CAPTION));
    console.server.On("DeleteUserAccount", FaultServer::Fault("Server", "refused", 1));
    EXPECT_EQ(anna->OnDelete(&console.view()), S_FALSE);
}

TEST_F(UserNodesTest, AddingTakesTheSheetThenThePasswordAndSendsBoth) {
    Record("AddUserAccount");
    ScriptedDialogs dialogs;
    Show();
    HRESULT hr = console.view().RunScopeCommand(users->GetScopeItem(), CUserManagementNode::kAddUserCommand);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(dialogs.title, FormatText(MSG_USER_ADD_TITLE));
    EXPECT_FALSE(dialogs.builtIn);
    EXPECT_EQ(dialogs.existingNames, (std::vector<std::wstring>{L"Administrator", L"anna", L"bert"}));
    EXPECT_TRUE(dialogs.given.name.empty());
    EXPECT_EQ(dialogs.given.lastLogin, CUserManagementNode::kNeverLoggedIn);
    const std::string sent = LastRequest("AddUserAccount");
    EXPECT_NE(sent.find("newcomer"), std::string::npos);
    EXPECT_NE(sent.find("new@example.test"), std::string::npos);
    EXPECT_NE(sent.find("pass-of-newcomer"), std::string::npos);

    // Cancelling either dialog sends nothing.
    requests.clear();
    dialogs.passwordAnswer = false;
    users->AddAccount();
    dialogs.sheetAnswer = false;
    users->AddAccount();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(dialogs.sheets, 3);
    EXPECT_EQ(dialogs.passwords, 2);
}

struct ChangeCase {
    size_t row;
    bool builtIn;
    std::vector<std::wstring> existing;
};

TEST_F(UserNodesTest, ChangingLeavesTheAccountsOwnNameOutOfTheTakenNames) {
    console.server.On("GetUserAccounts", Accounts({{0, "Administrator"}, {4, "anna"}, {5, "bert"}, {6, "anna"}}));
    Record("ModifyUserAccount");
    ScriptedDialogs dialogs;
    const auto items = Show();
    const ChangeCase cases[] = {
        {0, true, {L"anna", L"bert", L"anna"}},
        {1, false, {L"Administrator", L"bert"}},
        {2, false, {L"Administrator", L"anna", L"anna"}},
    };
    for (const ChangeCase& c : cases) {
        requests.clear();
        CUserNode* user = items[c.row];
        EXPECT_EQ(user->OnDblClick(&console.view()), S_OK);
        EXPECT_EQ(dialogs.builtIn, c.builtIn) << c.row;
        EXPECT_EQ(dialogs.existingNames, c.existing) << c.row;
        EXPECT_EQ(dialogs.title, FormatText(MSG_USER_CHANGE_TITLE, {user->Account().name}));
        EXPECT_EQ(dialogs.given.accountId, user->GetAccountId());
        const std::string sent = LastRequest("ModifyUserAccount");
        EXPECT_NE(sent.find(">" + std::to_string(user->GetAccountId()) + "<"), std::string::npos) << sent;
        EXPECT_NE(sent.find("newcomer"), std::string::npos);
    }
    // Cancelled: nothing sent; the Properties verb runs the same sheet.
    requests.clear();
    dialogs.sheetAnswer = false;
    EXPECT_EQ(items[1]->CreatePropertyPages(nullptr, 0, nullptr, CCT_RESULT), S_FALSE);
    EXPECT_EQ(items[1]->QueryPagesFor(CCT_RESULT), S_OK);
    EXPECT_EQ(dialogs.sheets, 4);
    EXPECT_TRUE(requests.empty());
}

TEST_F(UserNodesTest, AnItemWhoseSheetIsOpenOutlivesAFreshList) {
    Record("ModifyUserAccount");
    ScriptedDialogs dialogs;
    CUserNode* anna = Show()[1];
    // The list is shown afresh while the sheet runs (as a change arriving
    // then does); the item's own sheet still ends with its account.
    dialogs.duringSheet = [&] { Show(); };
    EXPECT_TRUE(anna->RunChangeSheet());
    EXPECT_NE(LastRequest("ModifyUserAccount").find(">4<"), std::string::npos);
    const auto listed = users->Users(&console.view());
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), anna), 0);
}

TEST_F(UserNodesTest, ThePasswordCommandSendsTheNewPassword) {
    Record("SetAccountPassword");
    ScriptedDialogs dialogs;
    CUserNode* bert = Show()[2];
    EXPECT_EQ(console.view().SelectResults({2}), S_OK);
    EXPECT_EQ(console.view().RunSelectionCommand(CUserNode::kSetPasswordCommand), S_OK);
    const std::string sent = LastRequest("SetAccountPassword");
    EXPECT_NE(sent.find(">5<"), std::string::npos);
    EXPECT_NE(sent.find("pass-of-newcomer"), std::string::npos);
    requests.clear();
    dialogs.passwordAnswer = false;
    bert->SetPassword();
    EXPECT_TRUE(requests.empty());
}

TEST_F(UserNodesTest, WithoutTheDialogsTheCommandsSaySoAndSendNothing) {
    Record("AddUserAccount");
    Record("ModifyUserAccount");
    Record("SetAccountPassword");
    CUserNode* anna = Show()[1];
    users->AddAccount();
    anna->RunChangeSheet();
    anna->SetPassword();
    EXPECT_TRUE(requests.empty());
    ASSERT_EQ(console.console->services.boxes.size(), 3u);
    for (const RecordedBox& box : console.console->services.boxes)
        EXPECT_EQ(box.text, FormatText(MSG_USER_DIALOGS_MISSING));
}

TEST_F(UserNodesTest, TheItemOffersDeleteAndProperties) {
    Show();
    CHeadlessView& view = console.view();
    ASSERT_EQ(view.SelectResults({1}), S_OK);
    EXPECT_TRUE(view.VerbStates(MMC_VERB_DELETE) & ENABLED);
    EXPECT_TRUE(view.VerbStates(MMC_VERB_PROPERTIES) & ENABLED);
}

struct ChangeKindCase {
    int32_t kind;
    uint32_t account;
    bool expanded;
    bool refreshed;
};

TEST_F(UserNodesTest, AccountChangesShowTheListAfresh) {
    const ChangeKindCase cases[] = {
        {CUserManagementNode::kAccountAdded, 99, false, false}, {CUserManagementNode::kAccountAdded, 99, true, true},
        {CUserManagementNode::kAccountChanged, 4, true, true},  {CUserManagementNode::kAccountChanged, 99, true, false},
        {CUserManagementNode::kAccountRemoved, 5, false, true}, {CUserManagementNode::kAccountRemoved, 99, true, false},
    };
    Show();
    for (const ChangeKindCase& c : cases) {
        if (c.expanded) console.console->host.Expand(users->GetScopeItem());
        const size_t before = console.Count("GetUserAccounts");
        users->OnAccountChange(c.kind, c.account, console.console->snapIn->Console());
        EXPECT_EQ(console.Count("GetUserAccounts") > before, c.refreshed) << c.kind << " " << c.account;
    }
}

// Against the real server, as its administrator.
TEST(UserNodesLiveTest, AnAccountAddedThroughTheNodeIsListedAndGoesAgain) {
    LoadTestCatalogue();
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    server.WriteConsoleSettings();
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", L"console-test-secret"), S_OK);
    CUserManagementNode* users = console.root().GetUserManagementNode();
    ASSERT_NE(users, nullptr);
    CHeadlessView& view = console.host.View(0);
    console.host.Expand(users->GetScopeItem());
    ASSERT_EQ(view.SelectScope(users->GetScopeItem()), S_OK);
    const int admin = view.FindResult(L"Administrator");
    ASSERT_GE(admin, 0);
    EXPECT_TRUE(users->Users(&view)[static_cast<size_t>(admin)]->IsCurrentUser());
    EXPECT_EQ(view.Results()[static_cast<size_t>(admin)].image, 39);
    // Logged in at present: the last login is followed by the mark.
    const std::wstring lastLogin = view.ResultText(static_cast<size_t>(admin), 4);
    const std::wstring mark = L" " + FormatText(MSG_USER_LOGGED_IN);
    ASSERT_GT(lastLogin.size(), mark.size());
    EXPECT_EQ(lastLogin.substr(lastLogin.size() - mark.size()), mark);
    EXPECT_NE(lastLogin, FormatText(MSG_USER_NEVER_LOGGED_IN) + mark);

    ScriptedDialogs dialogs;
    const std::wstring name = L"user" + std::to_wstring(::getpid());
    dialogs.newName = name;
    dialogs.password = L"Secret-" + std::to_wstring(::getpid());
    users->AddAccount();
    // The server's notice of the new account shows the list afresh.
    ASSERT_TRUE(console.services.PumpUntil([&] { return view.FindResult(name) >= 0; }));
    const int added = view.FindResult(name);
    EXPECT_EQ(view.ResultText(static_cast<size_t>(added), 3), L"new@example.test");
    EXPECT_EQ(view.ResultText(static_cast<size_t>(added), 4), FormatText(MSG_USER_NEVER_LOGGED_IN));
    std::vector<UserAccountRecord> accounts;
    ASSERT_TRUE(console.root().GetServerConnection()->GetUserAccounts(accounts));
    EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(), [&](const auto& a) { return a.name == name; }));

    console.services.answer = IDYES;
    EXPECT_EQ(users->Users(&view)[static_cast<size_t>(added)]->OnDelete(&view), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return view.FindResult(name) < 0; }));
    for (const RecordedBox& box : console.services.boxes)
        if (box.text != FormatText(MSG_USER_DELETE_QUESTION)) ADD_FAILURE() << WideToUtf8(box.text);
}

TEST(UserNodesMessagesTest, EveryMessageHasAText) {
    LoadTestCatalogue();
    for (uint32_t id : kUserMessageIds) EXPECT_FALSE(FormatText(id, {L"1"}).empty()) << "no text for " << id;
}

}  // namespace

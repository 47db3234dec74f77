// The account sheet, the node permissions dialog and the account chooser
// under the offscreen platform, controls found by their ids.

#include "CSetPasswordDlg.h"
#include "CUserCheckList.h"
#include "CUserGroupChooseUserDlg.h"
#include "CUserGroupPermissionsDlg.h"
#include "CUserNode.h"
#include "CUserPropertyPageGeneral.h"
#include "CUserPropertyPagePermissions.h"
#include "CUserPropertySheet.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "DialogTestSupport.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "CUserManagementNode.h"
#include "PermissionCatalogue.h"
#include "TalvosFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct UserDialogsTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        SetConsoleServices(&services);
    }
    void TearDown() override {
        SetConsoleServices(nullptr);
        CUserNode::SetDialogs({});
    }
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> texts;
        for (const RecordedBox& box : services.boxes) texts.push_back(box.text);
        return texts;
    }
    static UserAccountRecord Anna() {
        UserAccountRecord account;
        account.accountId = 4;
        account.name = L"anna";
        account.realName = L"Anna A.";
        account.description = L"operator";
        account.email = L"anna@example.test";
        account.permissions.FromString(L"All");
        return account;
    }

    TestServices services;
};

struct LeaveCase {
    std::wstring name;
    std::wstring email;
    std::vector<std::wstring> existing;
    std::wstring message;  // empty: the page may be left
};

TEST_F(UserDialogsTest, LeavingTheGeneralPageChecksNameEmailAndTakenNamesInThatOrder) {
    const LeaveCase cases[] = {
        {L"", L"", {}, FormatText(MSG_USER_NAME_EMPTY, {L""})},
        {L"", L"bad", {}, FormatText(MSG_USER_NAME_EMPTY, {L""})},
        {L"bert", L"bad", {L"bert"}, FormatText(MSG_USER_BAD_EMAIL, {L"bad"})},
        {L"bert", L"b@example", {}, FormatText(MSG_USER_BAD_EMAIL, {L"b@example"})},
        {L"bert", L"b@example.DE", {}, FormatText(MSG_USER_BAD_EMAIL, {L"b@example.DE"})},
        {L"bert", L"", {L"anna", L"bert"}, FormatText(MSG_USER_NAME_TAKEN, {L"bert"})},
        {L"bert", L"", {L"anna"}, L""},
        {L"bert", L"bert.b-c_d@mail.example.test", {L"anna"}, L""},
        {L"bert", L"b@10.0.0.1.de", {}, L""},
    };
    for (const LeaveCase& c : cases) {
        services.boxes.clear();
        UserAccountRecord account = Anna();
        CUserPropertySheet sheet(account, false, L"title");
        sheet.SetExistingNames(c.existing);
        Control<QLineEdit>(sheet, "270")->setText(QString::fromStdWString(c.name));
        Control<QLineEdit>(sheet, "273")->setText(QString::fromStdWString(c.email));
        const bool left = sheet.Apply();
        EXPECT_EQ(left, c.message.empty()) << WideToUtf8(c.name + L" " + c.email);
        EXPECT_EQ(BoxTexts(), c.message.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.message})
            << WideToUtf8(c.name + L" " + c.email);
        EXPECT_EQ(sheet.GetAccount().name, left ? std::wstring(c.name) : std::wstring(L"anna"));
        for (const RecordedBox& box : services.boxes) EXPECT_EQ(box.caption, FormatText(MSG_ERROR_CAPTION));
    }
}

TEST_F(UserDialogsTest, TheSheetEditsItsOwnCopyAndHasNoApplyButton) {
    const UserAccountRecord original = Anna();
    CUserPropertySheet sheet(original, false, L"Account anna");
    EXPECT_EQ(sheet.windowTitle(), "Account anna");
    EXPECT_EQ(sheet.PageCount(), 2);
    EXPECT_EQ(sheet.Page(0)->TemplateId(), 422);
    EXPECT_EQ(sheet.Page(1)->TemplateId(), 423);
    QPushButton* apply = sheet.SheetButton(12321);
    EXPECT_TRUE(apply == nullptr || apply->isHidden());
    EXPECT_EQ(Control<QLineEdit>(sheet, "271")->text(), "Anna A.");
    EXPECT_EQ(Control<QLineEdit>(sheet, "272")->text(), "operator");
    Control<QLineEdit>(sheet, "271")->setText("Anna B.");
    Control<QCheckBox>(sheet, "385")->setChecked(true);
    ASSERT_TRUE(sheet.Apply());
    EXPECT_EQ(sheet.GetAccount().realName, L"Anna B.");
    EXPECT_TRUE(sheet.GetAccount().disabled);
    EXPECT_EQ(original.realName, L"Anna A.");
    // The permissions page was never opened: the account keeps "All".
    EXPECT_EQ(sheet.GetAccount().permissions.ToString(), L"All");
}

TEST_F(UserDialogsTest, ThePermissionsPageStoresTheCheckedNames) {
    CUserPropertySheet sheet(Anna(), false, L"title");
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(1));
    auto* list = Control<CUserCheckList>(sheet, "396");
    PermissionCatalogue catalogue;
    GetUserPermissionCatalogue(catalogue);
    ASSERT_EQ(list->EntryCount(), static_cast<int>(catalogue.size()));
    // "All" checks every entry.
    for (int i = 0; i < list->EntryCount(); ++i) EXPECT_TRUE(list->IsChecked(i)) << i;
    EXPECT_TRUE(list->isEnabled());
    for (int i = 0; i < list->EntryCount(); ++i) list->SetChecked(i, false);
    list->SetChecked(0, true);
    list->SetChecked(3, true);
    ASSERT_TRUE(sheet.Apply());
    CUserPermissions expected;
    expected.Add(catalogue[0].name);
    expected.Add(catalogue[3].name);
    EXPECT_EQ(sheet.GetAccount().permissions.ToString(), expected.ToString());
}

TEST_F(UserDialogsTest, TheBuiltInAccountIsRenamedButNeverDisabledNorGivenOtherPermissions) {
    UserAccountRecord builtIn = Anna();
    builtIn.accountId = 0;
    builtIn.name = L"Administrator";
    CUserPropertySheet sheet(builtIn, true, L"title");
    sheet.show();
    EXPECT_FALSE(Control<QCheckBox>(sheet, "385")->isEnabled());
    Control<QCheckBox>(sheet, "385")->setChecked(true);
    Control<QLineEdit>(sheet, "270")->setText("Chief");
    Control<QLineEdit>(sheet, "272")->setText("the first account");
    ASSERT_TRUE(sheet.SetActivePage(1));
    auto* list = Control<CUserCheckList>(sheet, "396");
    EXPECT_FALSE(list->isEnabled());
    list->SetChecked(0, false);
    ASSERT_TRUE(sheet.Apply());
    EXPECT_EQ(sheet.GetAccount().name, L"Chief");
    EXPECT_EQ(sheet.GetAccount().description, L"the first account");
    EXPECT_FALSE(sheet.GetAccount().disabled);
    EXPECT_EQ(sheet.GetAccount().permissions.ToString(), L"All");
}

TEST_F(UserDialogsTest, TheInstalledDialogsRunModallyAndHandBackWhatWasEntered) {
    CUserPropertySheet::Install();
    const UserAccountDialogs& dialogs = CUserNode::Dialogs();
    ASSERT_TRUE(dialogs.accountSheet && dialogs.password);

    UserAccountRecord account = Anna();
    bool found = false;
    WhenModal<CUserPropertySheet>(
        [](CUserPropertySheet& sheet) {
            Control<QLineEdit>(sheet, "273")->setText("new@example.test");
            sheet.SheetButton(1)->click();
        },
        &found);
    EXPECT_TRUE(dialogs.accountSheet(account, false, L"Account anna", {L"bert"}));
    EXPECT_TRUE(found);
    EXPECT_EQ(account.email, L"new@example.test");

    // A name another account has keeps the sheet open until Cancel.
    WhenModal<CUserPropertySheet>([](CUserPropertySheet& sheet) {
        Control<QLineEdit>(sheet, "270")->setText("bert");
        sheet.SheetButton(1)->click();
        EXPECT_TRUE(sheet.isVisible());
        sheet.SheetButton(2)->click();
    });
    EXPECT_FALSE(dialogs.accountSheet(account, false, L"Account anna", {L"bert"}));
    EXPECT_EQ(account.name, L"anna");
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{FormatText(MSG_USER_NAME_TAKEN, {L"bert"})});

    std::wstring password;
    WhenModal<CSetPasswordDlg>([](CSetPasswordDlg& dialog) {
        Control<QLineEdit>(dialog, "270")->setText("s3cret");
        Control<QLineEdit>(dialog, "271")->setText("s3cret");
        Control<QPushButton>(dialog, "1")->click();
    });
    EXPECT_TRUE(dialogs.password(password));
    EXPECT_EQ(password, L"s3cret");
    WhenModal<CSetPasswordDlg>([](CSetPasswordDlg& dialog) { Control<QPushButton>(dialog, "2")->click(); });
    EXPECT_FALSE(dialogs.password(password));
}

// The node permissions dialog.
struct NodePermissionsTest : UserDialogsTest {
    std::vector<UserAccountRecord> accounts = [] {
        std::vector<UserAccountRecord> list(3);
        list[0].accountId = 0;
        list[0].name = L"Administrator";
        list[1].accountId = 4;
        list[1].name = L"anna";
        list[2].accountId = 5;
        list[2].name = L"bert";
        return list;
    }();
    PermissionCatalogue catalogue = [] {
        PermissionCatalogue list;
        GetNodePermissionCatalogue(list);
        return list;
    }();
    static std::vector<std::wstring> Names(CUserCheckList& list) {
        std::vector<std::wstring> names;
        for (int i = 0; i < list.EntryCount(); ++i) names.push_back(list.topLevelItem(i)->text(0).toStdWString());
        return names;
    }
    static void Select(CUserCheckList& list, int row) {
        list.clearSelection();
        if (row >= 0) list.topLevelItem(row)->setSelected(true);
    }
};

TEST_F(NodePermissionsTest, TheAccountListNamesEveryEntryOfTheNode) {
    CUserGroupPermissionsDlg dialog({{0xFFFFFFFF, L"BROWSE_NODES"}, {4, L"All"}, {77, L""}, {0, L"All"}}, false,
                                    accounts, false);
    auto& list = *Control<CUserCheckList>(dialog, "397");
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{FormatText(MSG_USER_ALL_USERS), L"anna", L"", L"Administrator"}));
    auto& checks = *Control<CUserCheckList>(dialog, "398");
    EXPECT_EQ(checks.EntryCount(), static_cast<int>(catalogue.size()));
    EXPECT_FALSE(checks.isEnabled());

    Select(list, 0);
    EXPECT_TRUE(checks.isEnabled());
    EXPECT_TRUE(checks.IsChecked(0));
    EXPECT_FALSE(checks.IsChecked(1));
    Select(list, 1);
    for (int i = 0; i < checks.EntryCount(); ++i) EXPECT_TRUE(checks.IsChecked(i)) << i;
    Select(list, 3);
    EXPECT_FALSE(checks.isEnabled()) << "the built-in account's permissions are fixed";
}

TEST_F(NodePermissionsTest, LeavingAnAccountStoresItsChecksAndOkStoresTheLastOne) {
    std::vector<CNodeUserPermissionRecord> table = {{4, L"BROWSE_NODES"}, {5, L""}, {0, L"All"}};
    bool inherited = false;
    WhenModal<CUserGroupPermissionsDlg>([&](CUserGroupPermissionsDlg& dialog) {
        auto& list = *Control<CUserCheckList>(dialog, "397");
        auto& checks = *Control<CUserCheckList>(dialog, "398");
        Select(list, 0);
        checks.SetChecked(1, true);
        Select(list, 1);
        EXPECT_FALSE(checks.IsChecked(0));
        checks.SetChecked(2, true);
        Select(list, 2);
        checks.SetChecked(0, false);
        Control<QPushButton>(dialog, "1")->click();
    });
    ASSERT_TRUE(CUserGroupPermissionsDlg::Run(table, inherited, accounts, 4, false));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].permissions, catalogue[0].name + L"," + catalogue[1].name);
    EXPECT_EQ(table[1].permissions, catalogue[2].name);
    EXPECT_EQ(table[2].permissions, L"All");
    EXPECT_FALSE(inherited);

    // Cancel hands nothing back.
    WhenModal<CUserGroupPermissionsDlg>([&](CUserGroupPermissionsDlg& dialog) {
        Control<QCheckBox>(dialog, "385")->setChecked(true);
        Control<QPushButton>(dialog, "2")->click();
    });
    EXPECT_FALSE(CUserGroupPermissionsDlg::Run(table, inherited, accounts, 4, false));
    EXPECT_FALSE(inherited);
}

TEST_F(NodePermissionsTest, InheritingDisablesTheListsAndStoresTheShownAccount) {
    CUserGroupPermissionsDlg dialog({{4, L""}}, false, accounts, false);
    auto& list = *Control<CUserCheckList>(dialog, "397");
    auto& checks = *Control<CUserCheckList>(dialog, "398");
    auto& inherit = *Control<QCheckBox>(dialog, "385");
    Select(list, 0);
    checks.SetChecked(4, true);
    inherit.setChecked(true);
    EXPECT_FALSE(list.isEnabled());
    EXPECT_FALSE(checks.isEnabled());
    EXPECT_FALSE(Control<QPushButton>(dialog, "404")->isEnabled());
    EXPECT_TRUE(list.SelectedData().empty());
    EXPECT_EQ(dialog.GetPermissions()[0].permissions, catalogue[4].name);
    EXPECT_TRUE(dialog.GetInherited());
    inherit.setChecked(false);
    EXPECT_TRUE(list.isEnabled());
    EXPECT_TRUE(Control<QPushButton>(dialog, "404")->isEnabled());

    // The root has no parent to inherit from.
    CUserGroupPermissionsDlg root({{4, L"All"}}, true, accounts, true);
    EXPECT_FALSE(Control<QCheckBox>(root, "385")->isEnabled());
    EXPECT_FALSE(root.GetInherited());
    EXPECT_TRUE(Control<CUserCheckList>(root, "397")->isEnabled());
}

struct AddCase {
    std::vector<CNodeUserPermissionRecord> table;
    std::wstring granted;
};

TEST_F(NodePermissionsTest, AddedAccountsGetTheAllUsersPermissionsOrAll) {
    const AddCase cases[] = {
        {{{0xFFFFFFFF, L"BROWSE_NODES,REPORTS"}, {0, L"All"}}, L"BROWSE_NODES,REPORTS"},
        {{{0, L"All"}}, L"All"},
    };
    for (const AddCase& c : cases) {
        CUserGroupPermissionsDlg dialog(c.table, false, accounts, false);
        std::vector<std::wstring> offered;
        WhenModal<CUserGroupChooseUserDlg>([&](CUserGroupChooseUserDlg& choose) {
            auto& available = *Control<CUserCheckList>(choose, "401");
            offered = Names(available);
            EXPECT_FALSE(Control<QPushButton>(choose, "1")->isEnabled());
            available.topLevelItem(1)->setSelected(true);
            Control<QPushButton>(choose, "318")->click();
            EXPECT_TRUE(Control<QPushButton>(choose, "1")->isEnabled());
            Control<QPushButton>(choose, "1")->click();
        });
        Control<QPushButton>(dialog, "404")->click();
        EXPECT_EQ(offered, (std::vector<std::wstring>{L"anna", L"bert"})) << "accounts the node lists are not offered";
        ASSERT_EQ(dialog.GetPermissions().size(), c.table.size() + 1);
        EXPECT_EQ(dialog.GetPermissions().back().accountId, 5u);
        EXPECT_EQ(dialog.GetPermissions().back().permissions, c.granted);
        EXPECT_EQ(Names(*Control<CUserCheckList>(dialog, "397")).back(), L"bert");
    }
}

TEST_F(NodePermissionsTest, TheChooserMovesEntriesBothWays) {
    CUserGroupChooseUserDlg choose(accounts);
    auto& available = *Control<CUserCheckList>(choose, "401");
    auto& chosen = *Control<CUserCheckList>(choose, "402");
    EXPECT_EQ(available.headerItem()->text(0).toStdWString(), FormatText(MSG_USER_CHOOSE_COLUMN));
    available.topLevelItem(0)->setSelected(true);
    available.topLevelItem(2)->setSelected(true);
    Control<QPushButton>(choose, "318")->click();
    EXPECT_EQ(Names(available), std::vector<std::wstring>{L"anna"});
    EXPECT_EQ(Names(chosen), (std::vector<std::wstring>{L"Administrator", L"bert"}));
    EXPECT_EQ(choose.GetChosen(), (std::vector<uint32_t>{0, 5}));
    chosen.clearSelection();
    chosen.topLevelItem(0)->setSelected(true);
    Control<QPushButton>(choose, "319")->click();
    EXPECT_EQ(choose.GetChosen(), (std::vector<uint32_t>{5}));
    chosen.topLevelItem(0)->setSelected(true);
    Control<QPushButton>(choose, "319")->click();
    EXPECT_TRUE(choose.GetChosen().empty());
    EXPECT_FALSE(Control<QPushButton>(choose, "1")->isEnabled());
}

// Against the real server, as its administrator, with the dialogs the
// console installs.
struct UserDialogsLiveTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        TalvosFixture& server = TalvosFixture::Get();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
        console = std::make_unique<TestConsole>();
        ASSERT_EQ(console->Connect(L"Administrator", L"console-test-secret"), S_OK);
        console->services.boxes.clear();
        CUserPropertySheet::Install();
        users = console->root().GetUserManagementNode();
        ASSERT_NE(users, nullptr);
        console->host.Expand(users->GetScopeItem());
        ASSERT_EQ(view().SelectScope(users->GetScopeItem()), S_OK);
    }
    void TearDown() override {
        CUserNode::SetDialogs({});
        console.reset();
    }
    CHeadlessView& view() { return console->host.View(0); }
    CServerConnection& connection() { return *console->root().GetServerConnection(); }
    size_t AccountsNamed(const std::wstring& name) {
        std::vector<UserAccountRecord> accounts;
        EXPECT_TRUE(connection().GetUserAccounts(accounts));
        return static_cast<size_t>(
            std::count_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.name == name; }));
    }
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> texts;
        for (const RecordedBox& box : console->services.boxes) texts.push_back(box.text);
        return texts;
    }

    std::unique_ptr<TestConsole> console;
    CUserManagementNode* users = nullptr;
};

TEST_F(UserDialogsLiveTest, TheSheetAndAPasswordAddAnAccountAndRefuseBadInput) {
    const std::wstring name = L"sheet" + std::to_wstring(::getpid());
    const QString qname = QString::fromStdWString(name);
    bool sheetSeen = false;
    bool passwordSeen = false;
    WhenModal<CUserPropertySheet>(
        [&](CUserPropertySheet& sheet) {
            EXPECT_EQ(sheet.windowTitle().toStdWString(), FormatText(MSG_USER_ADD_TITLE));
            EXPECT_TRUE(Control<QCheckBox>(sheet, "385")->isEnabled());
            Control<QLineEdit>(sheet, "270")->setText(qname);
            Control<QLineEdit>(sheet, "271")->setText("Sheet User");
            Control<QLineEdit>(sheet, "273")->setText("sheet@example.test");
            sheet.SheetButton(1)->click();
        },
        &sheetSeen);
    WhenModal<CSetPasswordDlg>(
        [](CSetPasswordDlg& dialog) {
            Control<QLineEdit>(dialog, "270")->setText("Sheet-Secret-1");
            Control<QLineEdit>(dialog, "271")->setText("Sheet-Secret-1");
            Control<QPushButton>(dialog, "1")->click();
        },
        &passwordSeen, 200000);
    users->AddAccount();
    EXPECT_TRUE(sheetSeen);
    EXPECT_TRUE(passwordSeen);
    EXPECT_EQ(AccountsNamed(name), 1u);
    ASSERT_TRUE(console->services.PumpUntil([&] { return view().FindResult(name) >= 0; }));
    EXPECT_EQ(view().ResultText(static_cast<size_t>(view().FindResult(name)), 1), L"Sheet User");
    EXPECT_TRUE(console->services.boxes.empty());

    // The same name again and a bad e-mail address are refused on the page;
    // Cancel then adds nothing.
    WhenModal<CUserPropertySheet>([&](CUserPropertySheet& sheet) {
        Control<QLineEdit>(sheet, "270")->setText(qname);
        sheet.SheetButton(1)->click();
        Control<QLineEdit>(sheet, "270")->setText(qname + "2");
        Control<QLineEdit>(sheet, "273")->setText("not-an-address");
        sheet.SheetButton(1)->click();
        EXPECT_TRUE(sheet.isVisible());
        sheet.SheetButton(2)->click();
    });
    users->AddAccount();
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{FormatText(MSG_USER_NAME_TAKEN, {name}),
                                                     FormatText(MSG_USER_BAD_EMAIL, {L"not-an-address"})}));
    EXPECT_EQ(AccountsNamed(name), 1u);
    EXPECT_EQ(AccountsNamed(name + L"2"), 0u);

    // The built-in account's sheet offers neither the disabled flag nor its
    // permissions.
    const int admin = view().FindResult(L"Administrator");
    ASSERT_GE(admin, 0);
    CUserNode* builtIn = nullptr;
    for (CUserNode* user : users->Users(&view()))
        if (user->GetAccountId() == 0) builtIn = user;
    ASSERT_NE(builtIn, nullptr);
    bool builtInSeen = false;
    WhenModal<CUserPropertySheet>(
        [](CUserPropertySheet& sheet) {
            EXPECT_FALSE(Control<QCheckBox>(sheet, "385")->isEnabled());
            EXPECT_FALSE(Control<CUserCheckList>(sheet, "396")->isEnabled());
            sheet.SheetButton(2)->click();
        },
        &builtInSeen);
    EXPECT_EQ(builtIn->OnDblClick(&view()), S_OK);
    EXPECT_TRUE(builtInSeen);
}

TEST_F(UserDialogsLiveTest, AnAccountAddedToANodesPermissionsGetsAllThere) {
    UserAccountRecord account;
    account.name = L"perm" + std::to_wstring(::getpid());
    account.lastLogin = 0xFFFFFFFF;
    ASSERT_TRUE(connection().AddUserAccount(account, L"Perm-Secret-1"));
    std::vector<UserAccountRecord> accounts;
    ASSERT_TRUE(connection().GetUserAccounts(accounts));
    const auto added =
        std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.name == account.name; });
    ASSERT_NE(added, accounts.end());
    uint32_t group = 0;
    ASSERT_TRUE(connection().InsertGroupNode(0, L"Permissions " + std::to_wstring(::getpid()), group));
    std::vector<CNodeUserPermissionRecord> table;
    bool inherited = false;
    ASSERT_TRUE(connection().GetNodeUserPermissions(group, table, inherited));
    EXPECT_TRUE(inherited);
    const bool hasAllUsers =
        std::any_of(table.begin(), table.end(), [](const auto& p) { return p.accountId == 0xFFFFFFFF; });

    WhenModal<CUserGroupChooseUserDlg>(
        [&](CUserGroupChooseUserDlg& choose) {
            auto& offered = *Control<CUserCheckList>(choose, "401");
            for (int i = 0; i < offered.EntryCount(); ++i)
                if (offered.topLevelItem(i)->text(0).toStdWString() == account.name)
                    offered.topLevelItem(i)->setSelected(true);
            Control<QPushButton>(choose, "318")->click();
            Control<QPushButton>(choose, "1")->click();
        },
        nullptr, 200000);
    WhenModal<CUserGroupPermissionsDlg>([](CUserGroupPermissionsDlg& dialog) {
        Control<QCheckBox>(dialog, "385")->setChecked(false);
        Control<QPushButton>(dialog, "404")->click();
        Control<QPushButton>(dialog, "1")->click();
    });
    ASSERT_TRUE(CUserGroupPermissionsDlg::Run(table, inherited, accounts, 0, false));
    EXPECT_FALSE(inherited);
    ASSERT_TRUE(connection().SetNodeUserPermissions(group, table, inherited));

    std::vector<CNodeUserPermissionRecord> stored;
    ASSERT_TRUE(connection().GetNodeUserPermissions(group, stored, inherited));
    EXPECT_FALSE(inherited);
    const auto entry =
        std::find_if(stored.begin(), stored.end(), [&](const auto& p) { return p.accountId == added->accountId; });
    ASSERT_NE(entry, stored.end());
    if (!hasAllUsers) {
        EXPECT_EQ(entry->permissions, L"All");
    }
    EXPECT_TRUE(connection().DeleteNode(group));
    EXPECT_TRUE(connection().DeleteUserAccount(added->accountId));
    EXPECT_TRUE(console->services.boxes.empty());
}

}  // namespace

// The copy-files command of the computer and group menus and its server
// wrapper against the test's own server, which answers and records every
// request: the entry in the menus, the dialog answered through the file
// chooser, the exact requests that register the files as a temporary
// software entry and copy them, the refusals and faults that stop the
// sequence, and the configuration verb's choice of the node's profile.

#include "CCopyFilesToComputersDlg.h"
#include "CDynamicPropertySheet.h"
#include "CNodeContextMenuManager.h"
#include "CServerConnection.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "CopyFilesMessageIds.h"
#include "DialogServices.h"
#include "DialogTestSupport.h"
#include "FaultServer.h"
#include "RecordedCalls.h"
#include "ScriptedLogin.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "DataTypes/CConfigTree.h"
#include "KvCommon/CXmlStorage.h"
#include "KvLoopback.h"
#include "corlibw/StringConv.h"

#include "mmc/CHeadlessMenu.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kSequence[] = {"InsertTempSoftware",      "PrepareSendTempSoftware", "SendTempSoftware",
                                     "PrepareSendTempSoftware", "SendTempSoftware",        "TempSoftwareComplete",
                                     "CopyFilesToComputers"};

// The text of one element of a request ("" when it has none).
std::string Element(const std::string& request, const std::string& name) {
    const std::string open = "<" + name + ">";
    const size_t at = request.find(open);
    if (at == std::string::npos) return std::string();
    const size_t end = request.find("</" + name + ">", at);
    return end == std::string::npos ? std::string() : request.substr(at + open.size(), end - at - open.size());
}

// Every text of the repeated element, in order.
std::vector<std::string> Elements(const std::string& request, const std::string& name) {
    std::vector<std::string> values;
    const std::string open = "<" + name + ">";
    for (size_t at = request.find(open); at != std::string::npos; at = request.find(open, at + 1)) {
        const size_t end = request.find("</" + name + ">", at);
        if (end == std::string::npos) break;
        values.push_back(request.substr(at + open.size(), end - at - open.size()));
    }
    return values;
}

std::string TreeBytes(const CPluginConfigData& data) {
    CConfigTree tree;
    tree.LoadFromSectionMap(data);
    std::string text;
    EXPECT_TRUE(CXmlStorage::SaveToString(tree, text));
    std::string out;
    for (unsigned char c : text) out += "<pchData>" + std::to_string(c) + "</pchData>";
    return out;
}

struct CopyFilesVerbTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        DialogTestApp();
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        ScriptLogin(server);
        server.On("GetAutomaticUpdateModeNodeSettings",
                  "<AutomaticUpdateModeSettings><m-inherit>true</m-inherit></AutomaticUpdateModeSettings>");
        server.On("GetNodesCommands", "<CNodeCommands><mulRet>0</mulRet></CNodeCommands>");
        server.On("GetNodesSoftwareInfo",
                  "<CSoftwareInfoResponse><return><mpcSoftwareNodesUnion>3</mpcSoftwareNodesUnion>"
                  "<mpcSoftwareNodesIntersection>3</mpcSoftwareNodesIntersection>"
                  "<mbComputerOnline>true</mbComputerOnline><ulError>0</ulError></return></CSoftwareInfoResponse>");
        ScriptCopy();
        fs::create_directories(dir / "local" / "other");
        kvtest::WriteTextFile((dir / "local" / "setup.sh").string(), "#!/bin/sh\necho copied\n");
        kvtest::WriteTextFile((dir / "local" / "data.bin").string(), "payload-of-data.bin");
        kvtest::WriteTextFile((dir / "local" / "other" / "data.bin").string(), "another data.bin");
        SetOpenFilesChooser([this](QWidget*, const QString&) { return chosen; });
        CCopyFilesToComputersDlg::Install();
    }
    // The server's answers of the copy's requests: each step accepted.
    void ScriptCopy() {
        Record("InsertTempSoftware", "<CSoapNodeIDAndError><ulNewNodeID>4711</ulNewNodeID>"
                                     "<ulErrorCode>0</ulErrorCode></CSoapNodeIDAndError>");
        Record("PrepareSendTempSoftware",
               "<PrepareSendTempSoftwareResponse><ulRet>0</ulRet></PrepareSendTempSoftwareResponse>");
        Record("SendTempSoftware", "<SendTempSoftwareResponse><ulRet>0</ulRet></SendTempSoftwareResponse>");
        Record("TempSoftwareComplete", "<TempSoftwareCompleteResponse><ulRet>0</ulRet></TempSoftwareCompleteResponse>");
        Record("CopyFilesToComputers", "<CopyFilesToComputersResponse><ulRet>0</ulRet></CopyFilesToComputersResponse>");
    }
    void TearDown() override {
        CNodeContextMenuManager::SetCopyFilesRunner(nullptr);
        SetOpenFilesChooser(nullptr);
    }
    // Answers the operation and notes its request.
    void Record(const std::string& operation, const std::string& answer) { recorded.Answer(server, operation, answer); }
    std::vector<std::string> Operations() { return recorded.Operations(); }
    std::vector<std::string> RequestsOf(const std::string& operation) { return recorded.RequestsOf(operation); }
    std::wstring Local(const char* name) const { return Utf8ToWide((dir / "local" / name).string()); }
    QString LocalQ(const char* name) const { return QString::fromStdWString(Local(name)); }

    // The dialog as a user fills it: the files added, the one to run
    // selected (by its row; -1 none), the target and the parameters typed,
    // then OK.
    struct Filling {
        QStringList files;
        int runRow = -1;
        QString target;
        QString parameters;
    };
    void FillAndConfirm(const Filling& filling, bool* shown) {
        WhenModal<CCopyFilesToComputersDlg>(
            [this, filling](CCopyFilesToComputersDlg& dialog) {
                chosen = filling.files;
                Control<QPushButton>(dialog, "185")->click();
                auto* list = Control<QListWidget>(dialog, "184");
                if (filling.runRow >= 0) {
                    list->item(filling.runRow)->setSelected(true);
                    Control<QCheckBox>(dialog, "329")->click();
                    Control<QLineEdit>(dialog, "274")->setText(filling.parameters);
                }
                Control<QLineEdit>(dialog, "286")->setText(filling.target);
                Control<QPushButton>(dialog, "1")->click();
            },
            shown);
    }

    CTestTempDir dir;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    RecordedCalls recorded;
    std::optional<QStringList> chosen;
};

bool HasEntry(const CHeadlessMenu& menu, long id) {
    for (const auto& entry : menu.Entries())
        if (entry.commandId == id) return true;
    return false;
}

TEST_F(CopyFilesVerbTest, ComputersAndGroupsOfferTheCommandProductsAndVirtualGroupsDoNot) {
    for (long id : CopyFilesMessageIds()) {
        EXPECT_FALSE(FormatText(static_cast<uint32_t>(id), {L"x"}).empty()) << "no catalogue text for " << id;
    }
    {
        // Without a connection there is no entry.
        TestConsole offline;
        CNodeContextMenuManager manager(offline.snapIn, 42, 3, false);
        CHeadlessMenu none;
        CMenuPlaceholder empty(&none, 1, 0, std::wstring());
        ASSERT_EQ(manager.AddMenuItems(empty, {42}), S_OK);
        EXPECT_FALSE(HasEntry(none, CNodeContextMenuManager::kCopyFilesCommand));
    }
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    const struct {
        int32_t iconKind;
        bool offered;
    } cases[] = {{3, true}, {4, true}, {5, false}, {6, false}, {9, false}, {10, false}};
    for (const auto& c : cases) {
        CNodeContextMenuManager manager(console.snapIn, 42, c.iconKind, false);
        CHeadlessMenu menu;
        CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
        ASSERT_EQ(manager.AddMenuItems(placeholder, {42}), S_OK);
        EXPECT_EQ(HasEntry(menu, CNodeContextMenuManager::kCopyFilesCommand), c.offered) << c.iconKind;
        bool handled = true;
        if (!c.offered) {
            // An id the menu does not hold is not taken (nothing is shown).
            EXPECT_EQ(manager.ProcessNodeVerb(CNodeContextMenuManager::kCopyFilesCommand, {42}, handled), S_OK);
            EXPECT_FALSE(handled) << c.iconKind;
        }
    }
    CNodeContextMenuManager computer(console.snapIn, 42, 3, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(computer.AddMenuItems(placeholder, {42}), S_OK);
    for (const auto& entry : menu.Entries()) {
        if (entry.commandId == CNodeContextMenuManager::kCopyFilesCommand) {
            EXPECT_EQ(entry.name, FormatText(MSG_COPY_FILES_VERB));
        }
    }
}

TEST_F(CopyFilesVerbTest, OkRegistersTheFilesAsATemporaryEntryAndCopiesThemWithTheCommandLine) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 42, 4, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {42, 43}), S_OK);
    console.services.boxes.clear();

    bool shown = false;
    FillAndConfirm({{LocalQ("data.bin"), LocalQ("setup.sh")}, 1, "tools\\bin\\", "-q --now"}, &shown);
    bool handled = false;
    ASSERT_EQ(manager.ProcessNodeVerb(CNodeContextMenuManager::kCopyFilesCommand, {42, 43}, handled), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);
    EXPECT_EQ(Operations(), std::vector<std::string>(std::begin(kSequence), std::end(kSequence)));

    // The entry: a plain file set named for the purpose, for any number of
    // computers, with no files yet (each upload adds its own).
    const std::string insert = RequestsOf("InsertTempSoftware").at(0);
    EXPECT_EQ(Element(insert, "mcName"), "Temporary Software Entry");
    EXPECT_EQ(Element(insert, "mbWithInstaller"), "false");
    EXPECT_EQ(Element(insert, "mulMaxCount"), "4294967295");
    EXPECT_TRUE(Elements(insert, "mcFiles").empty());

    // Each file: armed under its name in the new entry, then its bytes as
    // the next request's attachment.
    const std::vector<std::string> prepared = RequestsOf("PrepareSendTempSoftware");
    const std::vector<std::string> sent = RequestsOf("SendTempSoftware");
    ASSERT_EQ(prepared.size(), 2u);
    ASSERT_EQ(sent.size(), 2u);
    const char* names[] = {"data.bin", "setup.sh"};
    const char* contents[] = {"payload-of-data.bin", "#!/bin/sh\necho copied\n"};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Element(prepared[i], "ulSoftwareNodeID"), "4711");
        EXPECT_EQ(Element(prepared[i], "szFileName"), names[i]);
        EXPECT_EQ(Element(sent[i], "ulSoftwareNodeID"), "4711");
        EXPECT_EQ(Element(sent[i], "szFileName"), names[i]);
        EXPECT_NE(sent[i].find(contents[i]), std::string::npos) << "the file travels as the attachment";
        EXPECT_NE(sent[i].find("Setup File"), std::string::npos) << "the attachment's option names its kind";
        EXPECT_NE(sent[i].find("application/octet-stream"), std::string::npos);
    }
    EXPECT_EQ(Element(RequestsOf("TempSoftwareComplete").at(0), "ulSoftwareNodeID"), "4711");

    // The copy: the command's nodes, the agent's folder, the entry, the
    // target directory and the file to run joined by a backslash, and the
    // parameters.
    const std::string copy = RequestsOf("CopyFilesToComputers").at(0);
    EXPECT_EQ(Elements(copy, "pulNodeIDs"), (std::vector<std::string>{"42", "43"}));
    EXPECT_EQ(Element(copy, "ulProductID"), "3");
    EXPECT_EQ(Element(copy, "ulTempSoftwareID"), "4711");
    EXPECT_EQ(Element(copy, "pcFileName"), "tools\\bin\\setup.sh");
    EXPECT_EQ(Element(copy, "pcCommandLine"), "-q --now");
}

TEST_F(CopyFilesVerbTest, WithoutAFileToRunTheCommandLineNamesTheFolderOnly) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 42, 3, false);
    const struct {
        const char* what;
        QString target;
        const char* fileName;
    } cases[] = {{"a folder", "drop", "drop\\"}, {"the product's folder itself", "", "\\"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorded.Clear();
        bool shown = false;
        FillAndConfirm({{LocalQ("data.bin")}, -1, c.target, QString()}, &shown);
        manager.RunCopyFiles({42});
        EXPECT_TRUE(shown);
        const std::vector<std::string> copies = RequestsOf("CopyFilesToComputers");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(Element(copies[0], "pcFileName"), c.fileName);
        EXPECT_EQ(Element(copies[0], "pcCommandLine"), "");
        EXPECT_EQ(RequestsOf("SendTempSoftware").size(), 1u);
    }
}

TEST_F(CopyFilesVerbTest, CancelAndARefusedTargetSendNothing) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 42, 3, false);
    console.services.boxes.clear();

    bool shown = false;
    WhenModal<CCopyFilesToComputersDlg>(
        [this](CCopyFilesToComputersDlg& dialog) {
            chosen = QStringList{LocalQ("data.bin")};
            Control<QPushButton>(dialog, "185")->click();
            Control<QPushButton>(dialog, "2")->click();
        },
        &shown);
    manager.RunCopyFiles({42});
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Operations().empty());

    // A target that climbs out of the product's folder is refused with 7199
    // and the dialog stays, whatever follows the dots; cancelled then, it
    // sends nothing.
    shown = false;
    std::vector<bool> stayed;
    WhenModal<CCopyFilesToComputersDlg>(
        [this, &stayed](CCopyFilesToComputersDlg& dialog) {
            chosen = QStringList{LocalQ("data.bin")};
            Control<QPushButton>(dialog, "185")->click();
            for (const char* target : {"..\\tools", "../tools", "..", "tools\\..\\..\\etc"}) {
                Control<QLineEdit>(dialog, "286")->setText(target);
                Control<QPushButton>(dialog, "1")->click();
                stayed.push_back(dialog.isVisible() && dialog.result() != IDOK);
            }
            Control<QPushButton>(dialog, "2")->click();
        },
        &shown);
    manager.RunCopyFiles({42});
    EXPECT_TRUE(shown);
    EXPECT_EQ(stayed, (std::vector<bool>{true, true, true, true}));
    ASSERT_EQ(console.services.boxes.size(), 4u);
    for (const auto& box : console.services.boxes) {
        EXPECT_EQ(box.text, FormatText(7199));
    }
    EXPECT_TRUE(Operations().empty());
}

// The sequence stops at the first refused step, and the user hears of it.
TEST_F(CopyFilesVerbTest, ARefusedOrFailedStepStopsTheSequenceAndIsReported) {
    const struct {
        const char* operation;
        std::string answer;
        size_t sent;  // requests of kSequence that went out
        std::wstring box;
    } cases[] = {
        {"InsertTempSoftware",
         "<CSoapNodeIDAndError><ulNewNodeID>0</ulNewNodeID><ulErrorCode>7404</ulErrorCode></CSoapNodeIDAndError>", 1,
         FormatText(MSG_SERVER_REFUSED, {L"InsertTempSoftware", L"7404"})},
        {"InsertTempSoftware", FaultServer::Fault("Server", "Access denied for this user", 7371), 1,
         L"Access denied for this user"},
        {"PrepareSendTempSoftware",
         "<PrepareSendTempSoftwareResponse><ulRet>1208</ulRet></PrepareSendTempSoftwareResponse>", 2,
         FormatText(MSG_SERVER_REFUSED, {L"PrepareSendTempSoftware", L"1208"})},
        {"SendTempSoftware", "<SendTempSoftwareResponse><ulRet>1208</ulRet></SendTempSoftwareResponse>", 3,
         FormatText(MSG_SERVER_REFUSED, {L"SendTempSoftware", L"1208"})},
        {"SendTempSoftware", FaultServer::Fault("Server", "The repository is busy", 7404), 3,
         L"The repository is busy"},
        {"TempSoftwareComplete", FaultServer::Fault("Server", "The repository is busy", 7404), 6,
         L"The repository is busy"},
        {"TempSoftwareComplete", "<TempSoftwareCompleteResponse><ulRet>5</ulRet></TempSoftwareCompleteResponse>", 6,
         FormatText(MSG_SERVER_REFUSED, {L"TempSoftwareComplete", L"5"})},
        {"CopyFilesToComputers", "<CopyFilesToComputersResponse><ulRet>1208</ulRet></CopyFilesToComputersResponse>", 7,
         FormatText(MSG_SERVER_REFUSED, {L"CopyFilesToComputers", L"1208"})},
        {"CopyFilesToComputers", FaultServer::Fault("Server", "A job holds the computer", 30005), 7,
         L"A job holds the computer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + ": " + c.answer);
        TestConsole console;
        ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
        CServerConnection& connection = *console.root().GetServerConnection();
        recorded.Clear();
        // Only the case's step answers otherwise; the rest as in SetUp.
        const std::string operation = c.operation;
        const std::string answer = c.answer;
        Record(operation, answer);
        console.services.boxes.clear();
        EXPECT_FALSE(connection.CopyFilesToComputers(3, {Local("data.bin"), Local("setup.sh")}, {42}, L"\\", L""));
        EXPECT_EQ(Operations(), std::vector<std::string>(std::begin(kSequence), std::begin(kSequence) + c.sent));
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_NE(console.services.boxes[0].text.find(c.box), std::wstring::npos)
            << WideToUtf8(console.services.boxes[0].text);
        ScriptCopy();
    }
}

TEST_F(CopyFilesVerbTest, LocalFilesAreCheckedBeforeTheServerHearsOfTheCopy) {
    {
        // Not logged in: false at once, nothing sent, nothing shown.
        TestConsole offline;
        ServerConnectionSettings settings;
        settings.useSsl = false;
        settings.syncPort = server.Port();
        CServerConnection connection(settings);
        std::wstring error;
        ASSERT_TRUE(connection.Setup(error)) << WideToUtf8(error);
        std::vector<std::pair<std::wstring, std::wstring>> profiles;
        EXPECT_FALSE(connection.CopyFilesToComputers(3, {Local("data.bin")}, {42}, L"\\", L""));
        EXPECT_FALSE(connection.GetProfileInfo(3, profiles));
        EXPECT_TRUE(server.Received().empty());
        EXPECT_TRUE(offline.services.boxes.empty());
    }
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    const fs::path unreadable = dir / "local" / "secret.bin";
    kvtest::WriteTextFile(unreadable.string(), "not for you");
    ::chmod(unreadable.c_str(), 0);
    const bool rootReadsAll = ::access(unreadable.c_str(), R_OK) == 0;
    const struct {
        const char* what;
        std::vector<std::wstring> files;
        std::wstring box;
    } cases[] = {
        {"two files of one name",
         {Local("data.bin"), Local("setup.sh"), Local("other/data.bin")},
         FormatText(MSG_COPY_FILES_SAME_NAME, {L"data.bin"})},
        {"a missing file", {Local("data.bin"), Local("gone.bin")}, FormatText(MSG_FILE_NOT_READ, {Local("gone.bin")})},
        {"a directory", {Local("other")}, FormatText(MSG_FILE_NOT_READ, {Local("other")})},
        {"an unreadable file",
         {Utf8ToWide(unreadable.string())},
         FormatText(MSG_FILE_NOT_READ, {Utf8ToWide(unreadable.string())})},
        {"no file", {}, FormatText(7030)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (rootReadsAll && std::string(c.what) == "an unreadable file") continue;
        console.services.boxes.clear();
        EXPECT_FALSE(connection.CopyFilesToComputers(3, c.files, {42}, L"\\", L""));
        EXPECT_TRUE(Operations().empty());
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_EQ(console.services.boxes[0].text, c.box);
    }
}

// ---- the configuration verb and the node's profile ---------------------------------

ConfigurationRecord Sections(std::initializer_list<const wchar_t*> names) {
    ConfigurationRecord description;
    for (const wchar_t* name : names) {
        ConfigurationSectionRecord section;
        section.name = name;
        section.label = name;
        ConfigurationParameterRecord parameter;
        parameter.name = L"value";
        section.parameters.push_back(parameter);
        description.sections.push_back(section);
    }
    return description;
}

std::vector<std::wstring> NamesOf(const ConfigurationRecord& description) {
    std::vector<std::wstring> names;
    for (const auto& section : description.sections) names.push_back(section.name);
    return names;
}

TEST(ConfigurationProfileTest, TheNodesProfileIsTheOneItsOwnKeysUseElseTheFirst) {
    using Profiles = std::vector<std::pair<std::wstring, std::wstring>>;
    const Profiles both = {{L"Std", L"Standard"}, {L"Other", L"Another"}};
    const struct {
        const char* what;
        Profiles profiles;
        CPluginConfigData own;
        std::vector<std::wstring> kept;
    } cases[] = {
        {"no own keys: the first profile", both, {}, {L"general", L"[std].net", L"[std].scan", L"[unlisted].x"}},
        {"own keys of the second profile",
         both,
         {{L"[other].net", {{L"value", L"1"}}}},
         {L"general", L"[Other].net", L"[unlisted].x"}},
        {"own keys outside the profiles count for none",
         both,
         {{L"general", {{L"value", L"1"}}}},
         {L"general", L"[std].net", L"[std].scan", L"[unlisted].x"}},
        {"an empty own section counts for none",
         both,
         {{L"[other].net", {}}},
         {L"general", L"[std].net", L"[std].scan", L"[unlisted].x"}},
        {"a listed profile without sections is passed over",
         {{L"gone", L"Gone"}, {L"other", L"Another"}, {L"std", L"Standard"}},
         {},
         {L"general", L"[Other].net", L"[unlisted].x"}},
        {"no profiles: everything stays",
         {},
         {},
         {L"general", L"[std].net", L"[Other].net", L"[std].scan", L"[unlisted].x"}},
        {"repeated entries of the server's list",
         {{L"std", L"A"}, {L"std", L"A"}, {L"other", L"B"}, {L"std", L"A"}},
         {{L"[OTHER].net", {{L"value", L"x"}}}},
         {L"general", L"[Other].net", L"[unlisted].x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigurationRecord description =
            Sections({L"general", L"[std].net", L"[Other].net", L"[std].scan", L"[unlisted].x"});
        CConfigTree own;
        own.LoadFromSectionMap(c.own);
        CNodeContextMenuManager::AdaptToProfile(description, c.profiles, own);
        EXPECT_EQ(NamesOf(description), c.kept);
    }
}

// What the configuration verb hands to its sheet.
ConfigurationRecord g_shownDescription;
int g_sheets = 0;
int RecordSheet(CStaticNode&, const CNodeContextMenuManager::ProductSheetRequest&,
                const ConfigurationRecord& description, const CConfigTree&, const CConfigTree&, CConfigTree&) {
    ++g_sheets;
    g_shownDescription = description;
    return 2;
}

std::string WireSection(const std::string& name) {
    return "<sections><parameters><id>1</id><type>0</type><name>value</name><label>Value</label><value>v</value>"
           "<help></help><err></err><flags>1</flags><position><x>0</x><y>0</y></position><listelements>"
           "</listelements><min-val>4294967295</min-val><max-val>4294967295</max-val><validation></validation>"
           "<subsection></subsection></parameters><name>" +
           name + "</name><label>" + name + "</label><help></help><profileLabel></profileLabel></sections>";
}

std::string ConfigAnswer(const std::vector<std::string>& sections, const CPluginConfigData& own) {
    std::string wire;
    for (const std::string& name : sections) wire += WireSection(name);
    return "<CCompleteConfigData><mpcInheritableData><mcParentCompleteData>" + TreeBytes({{L"general", {}}}) +
           "</mcParentCompleteData><mcCompleteData>" + TreeBytes({{L"general", {}}}) +
           "</mcCompleteData><mcDeltaData>" + TreeBytes(own) +
           "</mcDeltaData><ulErrorCode>0</ulErrorCode></mpcInheritableData><mpcTemplate>" + wire +
           "<name>cfg</name><flags>2</flags></mpcTemplate></CCompleteConfigData>";
}

TEST_F(CopyFilesVerbTest, TheConfigurationSheetShowsTheSectionsOfTheNodesProfile) {
    CNodeContextMenuManager::SetProductSheetRunner(&RecordSheet);
    Record("GetProfileInfo", "<GetProfileInfoResponse><ret><profileName>Std</profileName><profileLabel>Standard"
                             "</profileLabel></ret><ret><profileName>Other</profileName><profileLabel>Another"
                             "</profileLabel></ret></GetProfileInfoResponse>");
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 42, 3, false);
    const struct {
        const char* what;
        std::vector<std::string> sections;
        CPluginConfigData own;
        bool asksProfiles;
        std::vector<std::wstring> shown;
    } cases[] = {
        {"the first profile", {"general", "[Std].net", "[Other].net"}, {}, true, {L"general", L"[Std].net"}},
        {"the profile of the own keys",
         {"general", "[Std].net", "[Other].net", "[Other].scan"},
         {{L"[Other].scan", {{L"value", L"1"}}}},
         true,
         {L"general", L"[Other].net", L"[Other].scan"}},
        {"no profile sections: no question", {"general", "net"}, {}, false, {L"general", L"net"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorded.Clear();
        server.On("GetNodeConfigData", ConfigAnswer(c.sections, c.own));
        g_sheets = 0;
        console.services.boxes.clear();
        manager.RunConfiguration(3, L"Agent", {42});
        EXPECT_EQ(g_sheets, 1);
        EXPECT_EQ(NamesOf(g_shownDescription), c.shown);
        const std::vector<std::string> asked = RequestsOf("GetProfileInfo");
        EXPECT_EQ(asked.size(), c.asksProfiles ? 1u : 0u);
        if (!asked.empty()) {
            EXPECT_EQ(Element(asked[0], "ulSoftwareNodeID"), "3");
        }
        EXPECT_TRUE(console.services.boxes.empty());
    }

    // A failed question is reported and shows no sheet.
    server.On("GetProfileInfo", FaultServer::Fault("Server", "The template cannot be read", 7468));
    server.On("GetNodeConfigData", ConfigAnswer({"[Std].net"}, {}));
    g_sheets = 0;
    console.services.boxes.clear();
    manager.RunConfiguration(3, L"Agent", {42});
    EXPECT_EQ(g_sheets, 0);
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_NE(console.services.boxes[0].text.find(L"The template cannot be read"), std::wstring::npos);
    CNodeContextMenuManager::SetProductSheetRunner(nullptr);
}

}  // namespace

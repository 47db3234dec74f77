// The software repository and its package nodes against a server of the
// test that answers with chosen packages: the tree and its columns, the
// package changes of kinds 8, 9 and 19, adding a package with the copy of
// older product settings, update and delete, the package icons, the
// configuration-control host with a control of the test, and the update
// wait dialog.

#include "CConsoleResources.h"
#include "CSoftwareIconManager.h"
#include "CSoftwareNode.h"
#include "CSoftwareRepositoryNode.h"
#include "CSoftwareRepositoryResultViewer.h"
#include "CUpdateSoftwareWaitDialog.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"
#include "SoftwareControlHost.h"
#include "SoftwareMessageIds.h"
#include "SoftwareResources.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

namespace {

// The repository and its package nodes run here against a scripted server whose replies are built
// from members of the fixture. A test fills those members, connects a console, which fetches the
// list as the repository is expanded, and then runs commands or hands in package changes as the
// real server would report them. The requests are recorded and compared with what the command
// should have sent. Dialogs are replaced by functions or, for the wait dialog, driven by timers
// while a reply is held back. The members are guarded by a mutex because the server's handlers use
// them too.
std::string Bytes(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += "<pchData>" + std::to_string(c) + "</pchData>";
    return out;
}

// A package as the scripted server lists it. The last three fields have defaults, so a test that
// writes only id, name and installer gets a visible package with a setup and no icon file.
struct Package {
    uint32_t id;
    std::string name;
    std::string installer;
    bool withInstaller = true;
    bool isStatic = false;
    std::string icons = std::string();
};

std::string Entry(const Package& p) {
    // The values go into the XML unescaped, so the names used in the tests must not contain markup
    // characters.
    return "<Config Name=\"Software\"><Config Name=\"ID\">" + std::to_string(p.id) + "</Config><Config Name=\"Name\">" +
           p.name + "</Config><Config Name=\"WithInstaller\">" + (p.withInstaller ? "1" : "0") +
           "</Config><Config Name=\"Installer\">" + p.installer + "</Config><Config Name=\"Static\">" +
           (p.isStatic ? "1" : "0") + "</Config><Config Name=\"Icons\">" + p.icons +
           "</Config><Config Name=\"Version\">2.1</Config></Config>";
}

// The numbers of the elements of that name in a request, in order.
std::vector<uint32_t> Values(const std::string& request, const std::string& element) {
    std::vector<uint32_t> values;
    // The number is read from just behind the opening tag and the reading stops at the next tag:
    // "<ulID>17</ulID>" gives 17. An element that does not start with a number throws, which fails
    // the test.
    const std::string open = "<" + element + ">";
    for (size_t at = request.find(open); at != std::string::npos; at = request.find(open, at + 1))
        values.push_back(static_cast<uint32_t>(std::stoul(request.substr(at + open.size()))));
    return values;
}

// An icon file holding one square image per size (PNG entries).
std::string IconFile(const std::vector<int>& sizes, QRgb colour = qRgb(40, 80, 120)) {
    std::vector<QByteArray> images;
    for (int size : sizes) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        images.push_back(png);
    }
    std::string out;
    // Writes the low byte first, as the icon format wants it: 32 in two bytes becomes 0x20 0x00.
    const auto word = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The file header: a reserved 0, type 1 for icons and the number of images.
    word(0, 2);
    word(1, 2);
    word(static_cast<uint32_t>(sizes.size()), 2);
    // The images follow the header of 6 bytes and the directory of 16 bytes per image. With two
    // sizes the first image starts at 6 + 32 = 38, and each later one where the image before it
    // ends.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Width and height have one byte each, which is enough for the sizes of up to 48 pixels
        // used here.
        word(static_cast<uint32_t>(sizes[i]), 1);
        word(static_cast<uint32_t>(sizes[i]), 1);
        word(0, 1);
        word(0, 1);
        // One colour plane and 32 bits per pixel, then the length of the PNG data and its offset
        // from the start of the file.
        word(1, 2);
        word(32, 2);
        word(static_cast<uint32_t>(images[i].size()), 4);
        word(offset, 4);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const QByteArray& png : images) out.append(png.constData(), static_cast<size_t>(png.size()));
    return out;
}

MmcBitmap Overlay(int size) {
    MmcBitmap bitmap;
    bitmap.width = bitmap.height = size;
    // Everything but the top left pixel has the transparent colour. After overlaying, pixel 0,0
    // must be red and any other pixel must still show the icon below.
    bitmap.pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size), kIconTransparentColour);
    bitmap.pixels[0] = RGB(255, 0, 0);
    return bitmap;
}

// Holds the server, the data it answers with and the requests it got. Lists are built anew for
// each request, so changing packages affects the next fetch and not what a console has already
// loaded. Such changes are made under the mutex.
struct SoftwareNodesTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        WriteScriptedConsoleFiles(dir.Path(), server.Port(), "/");
        // The permissions are read when a login asks for them, so a test can set another value
        // before it connects.
        ScriptLogin(server, [this] { return permissions; });
        server.On("GetAllSoftware", [this](const std::string&) {
            std::lock_guard<std::mutex> lock(mutex);
            std::string entries;
            for (const Package& p : packages) entries += Entry(p);
            // The list is a complete XML document of its own, carried in the reply byte by byte as
            // numbers.
            const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" + entries + "</Config>";
            return "<CSoapDynamicByteArray>" + Bytes(xml) + "<ulError>0</ulError></CSoapDynamicByteArray>";
        });
        server.On("GetNodesSoftwareInfo", [this](const std::string&) {
            std::lock_guard<std::mutex> lock(mutex);
            std::string body = "<CSoftwareInfoResponse><return>";
            for (uint32_t id : installed)
                body += "<mpcSoftwareNodesUnion>" + std::to_string(id) + "</mpcSoftwareNodesUnion>";
            return body + "<ulError>0</ulError></return></CSoftwareInfoResponse>";
        });
        server.On("GetCheckSoftwareFile", [this](const std::string& request) {
            // Record takes the mutex itself and has to return before the lock below is taken;
            // std::mutex is not recursive, and the other order would block the handler for good.
            Record("GetCheckSoftwareFile", request);
            std::lock_guard<std::mutex> lock(mutex);
            return "<GetCheckSoftwareFileResponse><cFile>" + FaultServer::Base64(iconBytes) +
                   "</cFile></GetCheckSoftwareFileResponse>";
        });
        // For these operations only the request matters, so they share one handler with an empty
        // reply. The handler keeps a pointer to a string literal, which stays valid.
        for (const char* operation : {"CopyProductSettings", "RemoveProductSettings", "PrepareAddSoftwarePackage",
                                      "UpdateSoftware", "UpdateAll"})
            server.On(operation, [this, operation](const std::string& request) {
                Record(operation, request);
                return std::string("<empty/>");
            });
        server.On("DeleteSoftware", [this](const std::string& request) {
            Record("DeleteSoftware", request);
            return std::string("<DeleteSoftwareResponse><ulRet>0</ulRet></DeleteSoftwareResponse>");
        });
        // The reply names the id in addedId and always the name "New package", whatever file was
        // sent. BoxIds counts on that name. The list of packages does not change by it; a test
        // adds the package there itself.
        server.On("AddSoftwarePackage", [this](const std::string& request) {
            Record("AddSoftwarePackage", request);
            std::lock_guard<std::mutex> lock(mutex);
            return "<CSoapSoftware><mulId>" + std::to_string(addedId) +
                   "</mulId><mcName>New package</mcName><mbWithInstaller>true</mbWithInstaller></CSoapSoftware>";
        });
        // The content is no archive; it only has to be a file that can be read and sent.
        kvtest::WriteTextFile((dir / "package.zip").string(), "PK package bytes");
    }
    // The dialogs and the hosted control are registered for the whole process, and their functions
    // refer to locals of a test. They are reset so that the next test does not call into them.
    void TearDown() override {
        SetSoftwareDialogs({});
        RegisterHostedControl(kSoftwareConfigClassId, nullptr);
    }

    void Record(const std::string& operation, const std::string& request) {
        std::lock_guard<std::mutex> lock(mutex);
        // The operation name and a space come first, and Sent looks for both at the start. So
        // "AddSoftwarePackage" does not also find "PrepareAddSoftwarePackage".
        requests.push_back(operation + " " + request);
    }
    // The sent requests of that operation.
    std::vector<std::string> Sent(const std::string& operation) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> found;
        for (const std::string& request : requests)
            if (request.rfind(operation + " ", 0) == 0) found.push_back(request);
        return found;
    }

    // A logged-in console with the repository expanded.
    struct Console {
        // A constructor cannot use the fatal assertions, so the result is kept in connected, which
        // the tests check before they go on.
        explicit Console(SoftwareNodesTest& /*test*/) {
            connected = console.Connect(L"someone", L"pw") == S_OK;
            repository = console.root().GetSoftwareRepositoryNode();
            if (repository) console.host.Expand(repository->GetScopeItem());
            // Boxes shown during the login and the expanding are dropped; what a test finds later
            // comes from its own steps.
            console.services.boxes.clear();
        }
        CHeadlessView& view() { return console.host.View(0); }
        // The names as the host's tree shows them, not as the repository holds them, so hidden
        // packages are missing here.
        std::vector<std::wstring> Names() {
            std::vector<std::wstring> names;
            for (HSCOPEITEM child : console.host.Children(repository->GetScopeItem()))
                names.push_back(console.host.DisplayName(child));
            return names;
        }
        std::vector<uint32_t> BoxIds() {
            // Boxes are recorded as text, so the ids are found by formatting each candidate
            // message with the names used in the tests, or with none, and comparing. A box that
            // matches no candidate is left out. An empty result therefore does not prove that no
            // box came up; tests that need this look at the boxes themselves.
            std::vector<uint32_t> ids;
            for (const RecordedBox& box : console.services.boxes)
                for (uint32_t id : {7795u, 7165u, 7799u, 7796u, 7757u, 7154u, 7155u, 8212u})
                    if (box.text == FormatText(id, {L"New package"}) || box.text == FormatText(id, {L"Mail guard"}) ||
                        box.text == FormatText(id))
                        ids.push_back(id);
            return ids;
        }
        TestConsole console;
        bool connected = false;
        CSoftwareRepositoryNode* repository = nullptr;
    };

    CTestTempDir dir;
    FaultServer server;
    // Uses dir in its initialiser and has to be declared after it.
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    std::string permissions = "All";
    std::mutex mutex;
    // One package of each sort: static and so not shown, with a setup, and without one. Tests
    // reach the second as packages[1].
    std::vector<Package> packages = {
        {3, "Agent", "", true, true}, {17, "Mail guard", "setup.sh"}, {18, "Web filter", "", false}};
    std::vector<uint32_t> installed;
    std::string iconBytes;
    uint32_t addedId = 800;
    std::vector<std::string> requests;
};

TEST_F(SoftwareNodesTest, ExpandingListsThePackagesButTheStaticOnesWithTheirColumns) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.repository, nullptr);
    EXPECT_EQ(live.repository->GetMenuID(), 172);
    EXPECT_EQ(live.Names(), (std::vector<std::wstring>{L"Mail guard", L"Web filter"}));
    // The repository holds all three packages, while the tree above shows two.
    ASSERT_EQ(live.repository->Children().size(), 3u) << "the static package is kept, not shown";

    ASSERT_EQ(live.view().SelectScope(live.repository->GetScopeItem()), S_OK);
    ASSERT_EQ(live.view().Columns().size(), 3u);
    EXPECT_EQ(live.view().Columns()[0].title, FormatText(MSG_SOFTWARE_COLUMN_NAME));
    EXPECT_EQ(live.view().Columns()[1].title, FormatText(MSG_SOFTWARE_COLUMN_SETUP));
    EXPECT_EQ(live.view().Columns()[2].title, FormatText(MSG_SOFTWARE_COLUMN_VERSION));

    CSoftwareNode* mail = live.repository->FindChild(17);
    CSoftwareNode* web = live.repository->FindChild(18);
    ASSERT_TRUE(mail && web);
    EXPECT_EQ(mail->GetResultPaneColInfo(0), L"Mail guard");
    EXPECT_EQ(mail->GetResultPaneColInfo(1), L"setup.sh");
    EXPECT_EQ(mail->GetResultPaneColInfo(2), L"2.1");
    // The package has no setup file, so the column shows a fixed text instead of staying empty.
    EXPECT_EQ(web->GetResultPaneColInfo(1), FormatText(MSG_SOFTWARE_NO_SETUP)) << "no setup file";
    EXPECT_EQ(mail->GetPackageProductId(), 17u) << "the source of a paste onto a computer";
    EXPECT_EQ(mail->GetMenuID(), 196);
    EXPECT_TRUE(live.console.services.boxes.empty());
    EXPECT_TRUE(Sent("GetCheckSoftwareFile").empty()) << "no package names an icon file";
}

TEST_F(SoftwareNodesTest, PackageChangesAddRenameAndRemoveNodesAndUnknownIdsAreIgnored) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CSoftwareRepositoryNode& repository = *live.repository;
    {
        std::lock_guard<std::mutex> lock(mutex);
        packages.push_back({40, "Backup", "backup.sh"});
        // Package 17 gets its new name on the server only; the console learns of it when a change
        // for 17 arrives.
        packages[1].name = "Mail guard 2";
    }
    repository.OnSoftwareChange(8, 40, live.console.snapIn->Console());
    // The change for 40 adds just that package. "Mail guard" keeps its old name, although the
    // server already has the new one.
    EXPECT_EQ(live.Names(), (std::vector<std::wstring>{L"Mail guard", L"Web filter", L"Backup"}));
    repository.OnSoftwareChange(8, 40, nullptr);
    EXPECT_EQ(live.Names().size(), 3u) << "a package already listed is not added twice";

    // Kind 19 reads the package again and renames the node in place, so its position in the tree
    // stays.
    repository.OnSoftwareChange(19, 17, nullptr);
    EXPECT_EQ(repository.FindChild(17)->GetPackageRecord().name, L"Mail guard 2");
    EXPECT_EQ(live.Names(), (std::vector<std::wstring>{L"Mail guard 2", L"Web filter", L"Backup"}));

    // Kind 9 takes the package out of the tree, the nodes and the package list.
    repository.OnSoftwareChange(9, 18, nullptr);
    EXPECT_EQ(live.Names(), (std::vector<std::wstring>{L"Mail guard 2", L"Backup"}));
    EXPECT_EQ(repository.FindChild(18), nullptr);
    EXPECT_EQ(repository.FindPackage(18), nullptr) << "the package list follows";

    // The server has no package 4242 and the tree has none either, so none of the three kinds may
    // do anything. The kind 77 below is unknown and is ignored even for a package that exists.
    for (int32_t kind : {8, 9, 19}) repository.OnSoftwareChange(kind, 4242, nullptr);
    repository.OnSoftwareChange(77, 17, nullptr);
    EXPECT_EQ(live.Names(), (std::vector<std::wstring>{L"Mail guard 2", L"Backup"}));
    EXPECT_TRUE(live.console.services.boxes.empty());
}

TEST(SoftwareMigrationTable, HoldsSeventeenRowsEachWithBothOlderIdsInOneWord) {
    struct Case {
        uint32_t newId;
        std::optional<uint32_t> word;
    };
    // The first older id is in the low half of the word and the second in the high half:
    // 0x02BC01F4 is 700 * 65536 + 500. The shift binds tighter than the bitwise or, so 501 | 701u
    // << 16 needs no brackets. 799 and 814 lie on either side of the first block of ids, and 852
    // and 857 in the gap of the second.
    const std::vector<Case> cases = {{800, 0x02BC01F4},       {801, 501 | 701u << 16}, {807, 507 | 707u << 16},
                                     {813, 513 | 713u << 16}, {850, 600 | 750u << 16}, {851, 601 | 751u << 16},
                                     {858, 608 | 758u << 16}, {799, std::nullopt},     {814, std::nullopt},
                                     {852, std::nullopt},     {857, std::nullopt},     {500, std::nullopt}};
    for (const Case& c : cases) {
        const SoftwareMigrationRow* row = FindMigrationRow(c.newId);
        // Fails in both directions: for a row that is missing and for one that should not be
        // there.
        ASSERT_EQ(row != nullptr, c.word.has_value()) << c.newId;
        if (!row) continue;
        EXPECT_EQ(row->olderIds, *c.word) << c.newId;
        EXPECT_EQ(row->FirstOlder(), *c.word & 0xFFFF);
        EXPECT_EQ(row->SecondOlder(), *c.word >> 16);
    }
    EXPECT_EQ(SoftwareMigrationTable().size(), 17u);
}

TEST_F(SoftwareNodesTest, AddingAPackageAsksAboutOlderSettingsAndSendsTheWholeWord) {
    // The field answer is given to every message box, and migration is the choice in the migration
    // dialog: 1 copies the older settings, 2 removes the present ones and 0 leaves them.
    struct Case {
        const char* name;
        uint32_t added;
        std::vector<Package> before;  // besides the fixture's packages
        int answer;
        int migration;
        std::vector<uint32_t> boxes;
        std::vector<std::pair<uint32_t, uint32_t>> copies;
        std::vector<uint32_t> removals;
    };
    // 500 and 700 are the two older ids in the table's row for 800. A package 800 that is already
    // listed turns the add into an update.
    const Package older500{500, "Old mail", "a.sh"};
    const Package older700{700, "Older mail", "b.sh"};
    const Package replaced800{800, "New package", "c.sh"};
    // A new package with an older one at hand asks with box 7799, an update without one asks with
    // 7796, and an update with one opens the migration dialog instead of a box. A copy names the
    // whole word from the table as its source, 0x02BC01F4, even when just one of the two older
    // packages is there.
    const std::vector<Case> cases = {
        {"new, first older at hand, Yes", 800, {older500}, IDYES, 0, {7799}, {{0x02BC01F4, 800}}, {}},
        {"new, second older at hand, Yes", 800, {older700}, IDYES, 0, {7799}, {{0x02BC01F4, 800}}, {}},
        {"new, older at hand, No", 800, {older500}, IDNO, 0, {7799}, {}, {}},
        {"new, no older package", 800, {}, IDYES, 0, {}, {}, {}},
        {"new, not in the table", 900, {older500}, IDYES, 0, {}, {}, {}},
        {"update, no older package, Yes keeps", 800, {replaced800}, IDYES, 0, {7796}, {}, {}},
        {"update, no older package, No removes", 800, {replaced800}, IDNO, 0, {7796}, {}, {800}},
        {"update, older at hand, copy", 800, {replaced800, older700}, IDOK, 1, {}, {{0x02BC01F4, 800}}, {}},
        {"update, older at hand, remove", 800, {replaced800, older700}, IDOK, 2, {}, {}, {800}},
        {"update, older at hand, nothing", 800, {replaced800, older700}, IDOK, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The list is set up afresh for each case; the console made further down fetches it as
            // the repository is expanded.
            packages = {{3, "Agent", "", true, true}, {17, "Mail guard", "setup.sh"}};
            packages.insert(packages.end(), c.before.begin(), c.before.end());
            addedId = c.added;
            requests.clear();
        }
        int migrations = 0;
        SoftwareDialogs dialogs;
        dialogs.choosePackageFile = [this](const std::wstring& filter, const std::wstring& title) {
            EXPECT_EQ(filter, FormatText(MSG_SOFTWARE_PACKAGE_FILTER));
            EXPECT_EQ(title, FormatText(MSG_SOFTWARE_PACKAGE_TITLE));
            return std::optional<std::wstring>(dir.WPath("package.zip"));
        };
        dialogs.migration = [&migrations, &c] {
            ++migrations;
            return c.migration;
        };
        SetSoftwareDialogs(dialogs);
        Console live(*this);
        ASSERT_TRUE(live.connected);
        // Set after the login, just before the command whose questions it answers.
        live.console.services.answer = c.answer;
        ASSERT_EQ(live.view().RunScopeCommand(live.repository->GetScopeItem(), kAddSoftwarePackageCommand), S_OK);
        EXPECT_EQ(Sent("AddSoftwarePackage").size(), 1u);
        EXPECT_EQ(live.BoxIds(), c.boxes);
        std::vector<std::pair<uint32_t, uint32_t>> copies;
        // Each copy request gives one pair of source word and target id. The call at(0) throws if
        // the element is missing, so a malformed request cannot pass as an empty one.
        for (const std::string& request : Sent("CopyProductSettings"))
            copies.emplace_back(Values(request, "ulSoftwareNodeIDSrc").at(0),
                                Values(request, "ulSoftwareNodeIDDest").at(0));
        EXPECT_EQ(copies, c.copies);
        std::vector<uint32_t> removals;
        for (const std::string& request : Sent("RemoveProductSettings"))
            removals.push_back(Values(request, "ulSoftwareID").at(0));
        EXPECT_EQ(removals, c.removals);
        // In this table only the update cases with an older package list two extra packages, so
        // the count is enough to tell them. A new case with two packages of another sort would
        // need a different test here.
        const bool updateWithOlder = c.before.size() == 2;
        EXPECT_EQ(migrations, updateWithOlder ? 1 : 0);
    }
}

TEST_F(SoftwareNodesTest, TheAddedPackageIsSelectedWhenTheServerReportsIt) {
    SoftwareDialogs dialogs;
    dialogs.choosePackageFile = [this](const std::wstring&, const std::wstring&) {
        return std::optional<std::wstring>(dir.WPath("package.zip"));
    };
    SetSoftwareDialogs(dialogs);
    Console live(*this);
    ASSERT_TRUE(live.connected);
    ASSERT_EQ(live.view().RunScopeCommand(live.repository->GetScopeItem(), kAddSoftwarePackageCommand), S_OK);
    // The reply to the add only leaves a note of the id. The node can be selected once the
    // server's change has brought it.
    EXPECT_EQ(live.repository->GetSelectAfterAdd(), std::optional<uint32_t>(800));

    // Another package's arrival selects nothing.
    {
        std::lock_guard<std::mutex> lock(mutex);
        packages.push_back({41, "Other", "o.sh"});
        packages.push_back({800, "New package", "n.sh"});
    }
    // The note must survive the arrival of 41, or the package added by the user would no longer be
    // selected.
    live.repository->OnSoftwareChange(8, 41, live.console.snapIn->Console());
    EXPECT_NE(live.view().SelectedScope(), live.repository->FindChild(41)->GetScopeItem());
    live.repository->OnSoftwareChange(8, 800, live.console.snapIn->Console());
    CSoftwareNode* added = live.repository->FindChild(800);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(live.view().SelectedScope(), added->GetScopeItem());
    // The note is used up, so a later change for 800 does not move the selection again.
    EXPECT_FALSE(live.repository->GetSelectAfterAdd().has_value());

    // A cancelled file dialog sends nothing.
    SoftwareDialogs cancelled;
    // An empty optional stands for a cancelled dialog. The count checked below is still 1, from
    // the first add.
    cancelled.choosePackageFile = [](const std::wstring&, const std::wstring&) {
        return std::optional<std::wstring>();
    };
    SetSoftwareDialogs(cancelled);
    ASSERT_EQ(live.view().RunScopeCommand(live.repository->GetScopeItem(), kAddSoftwarePackageCommand), S_OK);
    EXPECT_EQ(Sent("AddSoftwarePackage").size(), 1u);
}

TEST_F(SoftwareNodesTest, UpdateRunsTheWaitDialogOnlyWhenAPackageCanBeUpdated) {
    struct Call {
        bool onePackage;
        uint32_t id;
    };
    std::vector<Call> calls;
    SoftwareDialogs dialogs;
    // Takes the place of the wait dialog and notes what it was asked to update; no update is sent.
    dialogs.updateWait = [&calls](CServerConnection&, bool onePackage, uint32_t id) {
        calls.push_back({onePackage, id});
    };
    SetSoftwareDialogs(dialogs);
    {
        // The agent package and one without a setup: nothing to update.
        std::lock_guard<std::mutex> lock(mutex);
        // Package 3 has a setup file here and is not static, yet it does not count as updatable,
        // and 18 has no setup. So the command ends with the message 7757 and no wait dialog.
        packages = {{3, "Agent", "agent.sh", true, false}, {18, "Web filter", "", false}};
    }
    {
        Console live(*this);
        ASSERT_TRUE(live.connected);
        live.view().RunScopeCommand(live.repository->GetScopeItem(), kUpdateSoftwareCommand);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(live.BoxIds(), std::vector<uint32_t>{7757});
        ASSERT_EQ(live.console.services.boxes.size(), 1u);
        EXPECT_EQ(live.console.services.boxes[0].caption, FormatText(MSG_SOFTWARE_SERVER_CAPTION));
    }
    {
        // The first console is gone by now; the next one fetches the list with the updatable
        // package in it.
        std::lock_guard<std::mutex> lock(mutex);
        packages.push_back({17, "Mail guard", "setup.sh"});
    }
    Console live(*this);
    ASSERT_TRUE(live.connected);
    live.view().RunScopeCommand(live.repository->GetScopeItem(), kUpdateSoftwareCommand);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].onePackage);
    // An update of everything passes 0 as the id, while the command of a node passes its own id.
    EXPECT_EQ(calls[0].id, 0u);
    live.view().RunScopeCommand(live.repository->FindChild(17)->GetScopeItem(), kUpdatePackageCommand);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].onePackage);
    EXPECT_EQ(calls[1].id, 17u);
    EXPECT_TRUE(live.console.services.boxes.empty());
}

TEST_F(SoftwareNodesTest, DeleteAsksFirstWhenInstalledThenWhetherToDelete) {
    struct Case {
        bool installed;
        int answer;
        std::vector<uint32_t> boxes;
        bool sent;
    };
    // The same answer goes to each box. No to the first question, asked because the package is
    // installed, ends the delete before the second one; Yes has to be given to both before
    // anything is sent.
    const std::vector<Case> cases = {{true, IDYES, {7795, 7165}, true},
                                     {true, IDNO, {7795}, false},
                                     {false, IDYES, {7165}, true},
                                     {false, IDNO, {7165}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.installed) + " " + std::to_string(c.answer));
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Package 3 is installed in each case, which shows that only the package being deleted
            // decides about the first question.
            installed = c.installed ? std::vector<uint32_t>{3, 17} : std::vector<uint32_t>{3};
            requests.clear();
        }
        Console live(*this);
        ASSERT_TRUE(live.connected);
        live.console.services.answer = c.answer;
        CSoftwareNode* node = live.repository->FindChild(17);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->OnDelete(&live.view()), S_OK);
        EXPECT_EQ(live.BoxIds(), c.boxes);
        for (const RecordedBox& box : live.console.services.boxes)
            EXPECT_EQ(box.caption, FormatText(MSG_SOFTWARE_QUESTION_CAPTION));
        const auto sent = Sent("DeleteSoftware");
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(Values(sent[0], "ulID"), std::vector<uint32_t>{17});
        }
        // The delete sends a request and leaves the tree alone; the removal comes later as a
        // change of kind 9.
        EXPECT_EQ(live.repository->FindChild(17), node) << "the node goes when the server reports it";
    }
}

TEST_F(SoftwareNodesTest, ChangesDuringAnUpdateApplyInOrderAfterItAndTheUpdatedNodeGoesAfterItsCommand) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CSoftwareRepositoryNode& repository = *live.repository;
    CSoftwareNode* node = repository.FindChild(17);
    ASSERT_NE(node, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex);
        packages.push_back({40, "Backup", "backup.sh"});
    }
    bool heldBack = false;
    SoftwareDialogs dialogs;
    // This function runs in the middle of the update command, so the changes handed in here arrive
    // as they would while the real dialog keeps the event loop running.
    dialogs.updateWait = [&](CServerConnection&, bool, uint32_t) {
        // The changes arrive while the update runs.
        const size_t before = Sent("GetAllSoftware").size();
        repository.OnSoftwareChange(8, 40, nullptr);
        repository.OnSoftwareChange(9, 17, nullptr);
        repository.OnSoftwareChange(9, 40, nullptr);
        // While the update runs, the changes are only noted: the node for 17 stays and is not
        // marked as removed, 40 is not added and no list is fetched. Fetching would need the
        // connection that the update is using.
        heldBack = repository.IsUpdating() && repository.FindChild(17) == node && !node->IsRemovedNode() &&
                   repository.FindChild(40) == nullptr && Sent("GetAllSoftware").size() == before;
    };
    SetSoftwareDialogs(dialogs);
    bool handled = false;
    node->ProcessCommand(kUpdatePackageCommand, handled, CCT_SCOPE);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(heldBack) << "nothing applied while the connection is busy";
    EXPECT_FALSE(repository.IsUpdating());
    const auto& changes = repository.ReceivedChanges();
    ASSERT_GE(changes.size(), 3u);
    using Changes = std::vector<std::pair<int32_t, uint32_t>>;
    const Changes expected = {{8, 40}, {9, 17}, {9, 40}};
    // Only the last three entries are compared, so changes noted before the update do not matter.
    EXPECT_EQ(Changes(changes.end() - 3, changes.end()), expected) << "in arrival order";
    EXPECT_EQ(repository.FindChild(17), nullptr);
    EXPECT_EQ(repository.FindChild(40), nullptr);
    // The two are 17 and 40, which was added and removed again in the same round. The command is a
    // method of the node for 17, so deleting that node before it returns would leave the method
    // running on freed memory.
    EXPECT_EQ(repository.RetiredCount(), 2u) << "neither removed node goes inside the node's own command";
    // The retired nodes are deleted from the event loop, when no command of theirs is running any
    // more.
    live.console.services.Pump();
    EXPECT_EQ(repository.RetiredCount(), 0u);
    EXPECT_EQ(live.Names(), std::vector<std::wstring>{L"Web filter"});
}

TEST_F(SoftwareNodesTest, ThePackageIconComesFromTheServerAndADamagedOneKeepsTheBuiltInImages) {
    DialogTestApp();
    // Registers the manager that loads icons for packages; without it the nodes would have nothing
    // to turn the fetched file into images.
    CSoftwareIconManager::Install();
    struct Case {
        const char* name;
        std::string file;
        bool own;
    };
    const std::vector<Case> cases = {
        {"both sizes", IconFile({16, 32}), true}, {"damaged", "not an icon at all", false}, {"empty", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Removes the file an earlier case has stored, so that the check for it below speaks for
        // this case alone.
        std::filesystem::remove(dir / "data/Software_17.ico", ignored);
        {
            std::lock_guard<std::mutex> lock(mutex);
            packages[1].icons = "mail.ico";
            iconBytes = c.file;
            requests.clear();
        }
        Console live(*this);
        ASSERT_TRUE(live.connected);
        // Three packages are listed, but only 17 names an icon file, so a single request goes out.
        const auto sent = Sent("GetCheckSoftwareFile");
        ASSERT_EQ(sent.size(), 1u) << "only the package that names an icon file";
        EXPECT_EQ(Values(sent[0], "ulSoftwareID"), std::vector<uint32_t>{17});
        EXPECT_EQ(Values(sent[0], "iWhichFile"), std::vector<uint32_t>{1});
        CSoftwareNode* node = live.repository->FindChild(17);
        ASSERT_NE(node, nullptr);
        const int32_t builtIn = CNodeIconHelper::FirstImageOfKind(CSoftwareNode::kIconKind);
        if (c.own) {
            EXPECT_TRUE(std::filesystem::exists(dir / "data/Software_17.ico"));
            // Five variants less the three that need an overlay leave the plain and the brightened
            // one.
            EXPECT_EQ(node->GetImageIndexes().small.size(), 5u - 3u) << "no overlays registered: variants 0 and 1";
            // The tree takes the small image and the result list the large one.
            EXPECT_EQ(node->ScopeData().nImage, node->GetImageIndexes().small.at(0));
            EXPECT_EQ(node->ResultData().nImage, node->GetImageIndexes().large.at(0));
        } else {
            // A file that holds no icon gives no images of its own, and the node falls back to the
            // built-in ones without a box.
            EXPECT_TRUE(node->GetImageIndexes().small.empty());
            EXPECT_EQ(node->ScopeData().nImage, builtIn);
        }
        EXPECT_EQ(live.repository->FindChild(18)->ScopeData().nImage, builtIn + 1) << "no setup: variant 1";
        EXPECT_TRUE(live.console.services.boxes.empty());
    }
}

TEST_F(SoftwareNodesTest, AChangedPackageKeepsItsIconWhenTheFetchFailsAndDropsADamagedOne) {
    DialogTestApp();
    CSoftwareIconManager::Install();
    {
        std::lock_guard<std::mutex> lock(mutex);
        packages[1].icons = "mail.ico";
        iconBytes = IconFile({16, 32});
    }
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CSoftwareNode* node = live.repository->FindChild(17);
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(node->GetImageIndexes().small.empty());
    const int32_t own = node->ScopeData().nImage;
    const int32_t builtIn = CNodeIconHelper::FirstImageOfKind(CSoftwareNode::kIconKind);

    // Replaces the handler of the fixture, so the next fetch ends in a fault. The package is
    // unchanged, and a passing fault should not cost it the icon it already shows.
    server.On("GetCheckSoftwareFile", FaultServer::Fault("Server", "no file", 1));
    live.repository->OnSoftwareChange(19, 17, nullptr);
    EXPECT_EQ(node->ScopeData().nImage, own) << "a failed fetch keeps the icons";
    EXPECT_TRUE(live.console.services.boxes.empty()) << "logged, no box";

    server.On("GetCheckSoftwareFile", "<GetCheckSoftwareFileResponse><cFile>" + FaultServer::Base64("damaged") +
                                          "</cFile></GetCheckSoftwareFileResponse>");
    // Now the fetch succeeds but brings bytes that are no icon. This differs from the fault above:
    // the server's file is known to be bad, so the old images go.
    live.repository->OnSoftwareChange(19, 17, nullptr);
    EXPECT_TRUE(node->GetImageIndexes().small.empty());
    EXPECT_EQ(node->ScopeData().nImage, builtIn) << "a damaged icon leaves the built-in images";
}

TEST(SoftwareIconManager, VariantsFollowTheSizesAndOverlaysThatLoad) {
    DialogTestApp();
    CTestTempDir dir;
    struct Case {
        const char* name;
        std::vector<int> sizes;
        bool overlays;
        size_t small;
        size_t large;
    };
    // Five variants come from a size with both overlays and two without them. Each size stands on
    // its own, and a 48 pixel image is not scaled to fill in for a missing one, so it gives none.
    const std::vector<Case> cases = {{"both sizes, overlays", {16, 32}, true, 5, 5},
                                     {"only 16 pixels", {16}, true, 5, 0},
                                     {"only 32 pixels", {32}, false, 0, 2},
                                     {"overlays missing", {16, 32}, false, 2, 2},
                                     {"another size only", {48}, true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConsoleResources& resources = CConsoleResources::Instance();
        if (c.overlays) {
            resources.SetIcon(CSoftwareIconManager::kFirstOverlay, Overlay(16));
            resources.SetIcon(CSoftwareIconManager::kSecondOverlay, Overlay(32));
        } else {
            // The second overlay is registered and the first is an empty bitmap: one missing
            // overlay is enough to drop all three overlaid variants.
            resources.SetIcon(CSoftwareIconManager::kFirstOverlay, MmcBitmap());
            resources.SetIcon(CSoftwareIconManager::kSecondOverlay, Overlay(16));
        }
        const std::string path = (dir / "icon.ico").string();
        kvtest::WriteTextFile(path, IconFile(c.sizes));
        CSoftwareIconManager manager(Utf8ToWide(path), nullptr, nullptr);
        EXPECT_EQ(manager.SmallIndexes().size(), c.small);
        EXPECT_EQ(manager.LargeIndexes().size(), c.large);
        EXPECT_TRUE(manager.SmallIcons().empty() && manager.LargeIcons().empty()) << "freed once listed";
        if (c.small && c.large) {
            // When both sizes are there, a variant must have the same index in the small and the
            // large list, as a node can then use one number for both.
            for (const auto& [variant, index] : manager.SmallIndexes()) {
                EXPECT_EQ(manager.LargeIndexes().at(variant), index) << "one index for both sizes";
            }
        }
    }
    // Empty bitmaps count as no overlay, which puts the shared resources back for the tests that
    // expect two variants.
    CConsoleResources::Instance().SetIcon(CSoftwareIconManager::kFirstOverlay, MmcBitmap());
    CConsoleResources::Instance().SetIcon(CSoftwareIconManager::kSecondOverlay, MmcBitmap());
}

TEST(SoftwareIconManager, TheVariantsAreBrightenedAndOverlaid) {
    DialogTestApp();
    CConsoleResources::Instance().SetIcon(CSoftwareIconManager::kFirstOverlay, Overlay(16));
    CConsoleResources::Instance().SetIcon(CSoftwareIconManager::kSecondOverlay, Overlay(16));
    auto icon = std::make_shared<QImage>(16, 16, QImage::Format_ARGB32);
    icon->fill(qRgb(40, 80, 120));
    const auto variants = CSoftwareIconManager::MakeVariants(icon, 16);
    ASSERT_EQ(variants.size(), 5u);
    EXPECT_EQ(variants.at(0)->pixel(5, 5), qRgb(40, 80, 120));
    // Variant 1 is the icon brightened by 50 in each channel: 40, 80, 120 becomes 90, 130, 170.
    EXPECT_EQ(variants.at(1)->pixel(5, 5), qRgb(90, 130, 170));
    for (int32_t variant : {2, 3, 4}) {
        // Overlay() draws just this one pixel; at 5,5 its transparent colour lets the unbrightened
        // icon show.
        EXPECT_EQ(variants.at(variant)->pixel(0, 0), qRgb(255, 0, 0)) << variant;
        EXPECT_EQ(variants.at(variant)->pixel(5, 5), qRgb(40, 80, 120)) << "the icon shows through";
    }
    CConsoleResources::Instance().SetIcon(CSoftwareIconManager::kFirstOverlay, MmcBitmap());
    CConsoleResources::Instance().SetIcon(CSoftwareIconManager::kSecondOverlay, MmcBitmap());
}

TEST(SoftwareBuiltInImages, KindsNineAndTenHaveTheirTablesAndOthersNone) {
    struct Case {
        int32_t kind;
        std::vector<int32_t> small;
        std::vector<int32_t> large;
    };
    // The large index is the small one plus 8 everywhere except in the second place of kind 10,
    // where 22 goes with 36. The tables therefore cannot be replaced by a fixed distance.
    const std::vector<Case> cases = {{9, {34, 34, 45, 35, 46}, {42, 42, 53, 43, 54}},
                                     {10, {36, 22, 47, 37, 48}, {44, 36, 55, 45, 56}},
                                     {8, {}, {}},
                                     {11, {}, {}}};
    for (const Case& c : cases) {
        const SoftwareImageIndexes images = BuiltInSoftwareImages(c.kind);
        std::vector<int32_t> small, large;
        for (const auto& [variant, index] : images.small) small.push_back(index);
        for (const auto& [variant, index] : images.large) large.push_back(index);
        EXPECT_EQ(small, c.small) << c.kind;
        EXPECT_EQ(large, c.large) << c.kind;
    }
}

// A software-configuration control of the test: records each dispatch call
// and answers as scripted.
class FakeConfigControl : public COcxHelperBase {
public:
    struct Call {
        int32_t id;
        std::vector<std::wstring> arguments;
    };
    bool Invoke(int32_t id, const std::vector<std::wstring>& arguments, std::wstring& result) override {
        // Recorded before the range check, so a test also sees calls with an id that is then
        // refused.
        calls.push_back({id, arguments});
        if (id < kFirstDispatchId || id > kLastDispatchId) return false;
        result = answer;
        return true;
    }
    bool InvokeByRef(int32_t id, std::vector<std::wstring>& arguments, std::wstring& result) override {
        // Goes through Invoke, so the call is recorded with the arguments as they came in, before
        // any are filled. Dispatch id 3 hands back the scripted texts, at most as many as the
        // caller gave room for, and none when the scripted answer is "0".
        if (!Invoke(id, arguments, result)) return false;
        if (id == 3 && answer != L"0")
            for (size_t i = 0; i < arguments.size() && i < filled.size(); ++i) arguments[i] = filled[i];
        return true;
    }
    using COcxHelperBase::FireEvent;
    std::vector<Call> calls;
    std::wstring answer = L"1";
    std::vector<std::wstring> filled;
};

TEST(SoftwareConfigHelper, DrivesTheControlByDispatchIdsAndFollowsItsEvents) {
    LoadTestCatalogue();
    FakeConfigControl* control = nullptr;
    // The helper owns the control that the factory makes; the raw pointer is kept only to look at
    // the calls and is valid while the helper holds the control. The factory refers to a local, so
    // it is unregistered at the end.
    RegisterHostedControl(kSoftwareConfigClassId, [&control] {
        auto made = std::make_unique<FakeConfigControl>();
        control = made.get();
        return made;
    });
    struct Target : ISoftwareConfigTarget {
        void TakeOverControlConfig() override { ++saves; }
        int saves = 0;
    } target;
    console::CSoftwarePackageInfo record;
    record.id = 17;
    record.name = L"Mail guard";
    record.version = L"2.1";
    record.templateFile = L"/srv/mail.tpl";

    CKvSoftwareConfigHelper helper(record);
    EXPECT_FALSE(helper.HasControl());
    // Loading needs a control, so it fails before CreateControl has been called.
    EXPECT_EQ(helper.LoadControl(), E_FAIL) << "no control yet";
    ASSERT_TRUE(helper.CreateControl(kSoftwareConfigClassId));
    ASSERT_NE(control, nullptr);
    CKvSoftwareConfigHelper::SetCurrentSoftwareNode(&target);

    EXPECT_EQ(helper.LoadControl(), S_OK);
    // Loading makes two calls in this order: id 1 with "1", then id 2 with name, version, setup
    // and template file.
    ASSERT_EQ(control->calls.size(), 2u);
    EXPECT_EQ(control->calls[0].id, 1);
    EXPECT_EQ(control->calls[0].arguments, std::vector<std::wstring>{L"1"});
    EXPECT_EQ(control->calls[1].id, 2);
    EXPECT_EQ(control->calls[1].arguments,
              (std::vector<std::wstring>{L"Mail guard", L"2.1", FormatText(MSG_SOFTWARE_NO_SETUP), L"/srv/mail.tpl"}))
        << "an empty setup field goes as the no-setup text";

    struct EventCase {
        const char* name;
        std::wstring templateBack;
        std::vector<int32_t> ids;
        std::wstring saved;
    };
    // Event 2 makes the helper read the control with id 3 and then report back with id 1: "1" when
    // the template file is the one it had, "0" when it differs.
    const std::vector<EventCase> events = {{"unchanged", L"/srv/mail.tpl", {3, 1}, L"1"},
                                           {"changed", L"/srv/other.tpl", {3, 1}, L"0"}};
    for (const EventCase& e : events) {
        SCOPED_TRACE(e.name);
        control->calls.clear();
        // The fourth text is the template file, the one the helper compares with the value before.
        control->filled = {L"a", L"text", L"c", e.templateBack};
        EXPECT_TRUE(helper.HandleControlEvent(2));
        ASSERT_EQ(control->calls.size(), e.ids.size());
        for (size_t i = 0; i < e.ids.size(); ++i) EXPECT_EQ(control->calls[i].id, e.ids[i]);
        EXPECT_EQ(control->calls.back().arguments, std::vector<std::wstring>{e.saved});
        EXPECT_EQ(helper.GetRecord().templateFile, e.templateBack);
        EXPECT_EQ(helper.GetRecord().maxCount, 123u);
        EXPECT_TRUE(helper.GetRecord().withInstaller);
        // Puts the first template file back, so the next case again starts from /srv/mail.tpl.
        helper.RestoreTemplateFile();
    }

    control->calls.clear();
    // Other events are not handled here and make no call to the control. Event 1 does not go this
    // way either; it reaches the current node when the control fires it.
    for (int32_t other : {0, 3, 7}) EXPECT_FALSE(helper.HandleControlEvent(other));
    EXPECT_TRUE(control->calls.empty());
    EXPECT_EQ(target.saves, 0);
    control->FireEvent(1);
    EXPECT_EQ(target.saves, 1) << "event 1 is the node's save";

    // A control that answers zero changes nothing and refuses the load.
    control->answer = L"0";
    control->filled = {L"x", L"y", L"z", L"/elsewhere"};
    std::wstring text;
    // The scripted texts would change the template file, so the unchanged record shows that a
    // refused read is not taken over even in part.
    EXPECT_FALSE(helper.ReadControl(text));
    EXPECT_EQ(helper.GetRecord().templateFile, L"/srv/mail.tpl");
    EXPECT_EQ(helper.LoadControl(), E_FAIL);
    // The current node is held in a static pointer that refers to the local target, so it has to
    // be cleared before the target goes.
    CKvSoftwareConfigHelper::SetCurrentSoftwareNode(nullptr);
    RegisterHostedControl(kSoftwareConfigClassId, nullptr);
}

TEST_F(SoftwareNodesTest, ThePackagePaneHostsTheControlOrShowsTheSummaryWithoutOne) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CSoftwareNode* node = live.repository->FindChild(17);
    ASSERT_NE(node, nullptr);

    ASSERT_EQ(live.view().SelectScope(node->GetScopeItem()), S_OK);
    // With no control registered for the class id, the pane falls back to a list with the package
    // as its single row and says so in the status text.
    EXPECT_EQ(live.view().PaneKind(), EResultPaneKind::List);
    ASSERT_EQ(live.view().Results().size(), 1u);
    EXPECT_EQ(live.view().ResultText(0, 0), L"Mail guard");
    EXPECT_EQ(live.view().ResultText(0, 1), L"setup.sh");
    EXPECT_EQ(live.view().ResultText(0, 2), L"2.1");
    EXPECT_EQ(live.view().StatusText(), FormatText(MSG_SOFTWARE_NO_CONTROL));
    EXPECT_EQ(node->GetConfigHelper(), nullptr);
    struct Verb {
        MMC_CONSOLE_VERB verb;
        int enabled;
        int hidden;
    };
    // Copy is enabled but hidden, so both states are read; they start at -1 to show that the view
    // really filled them in.
    for (const Verb& v : {Verb{MMC_VERB_DELETE, 1, 0}, Verb{MMC_VERB_COPY, 1, 1}, Verb{MMC_VERB_CUT, 1, 0}}) {
        int enabled = -1;
        int hidden = -1;
        live.view().GetVerbState(v.verb, ENABLED, &enabled);
        live.view().GetVerbState(v.verb, HIDDEN, &hidden);
        EXPECT_EQ(enabled, v.enabled) << v.verb;
        EXPECT_EQ(hidden, v.hidden) << v.verb;
    }

    FakeConfigControl* control = nullptr;
    RegisterHostedControl(kSoftwareConfigClassId, [&control] {
        auto made = std::make_unique<FakeConfigControl>();
        control = made.get();
        return made;
    });
    // The kind of pane is chosen when a node is selected, so the selection has to leave the node
    // and come back before the new control is used.
    ASSERT_EQ(live.view().SelectScope(live.repository->GetScopeItem()), S_OK);
    ASSERT_EQ(live.view().SelectScope(node->GetScopeItem()), S_OK);
    EXPECT_EQ(live.view().PaneKind(), EResultPaneKind::Control);
    EXPECT_EQ(live.view().ViewType(), kSoftwareConfigClassId);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->calls.size(), 2u);
    EXPECT_EQ(control->calls[1].arguments.at(0), L"Mail guard");
    EXPECT_EQ(CKvSoftwareConfigHelper::GetCurrentSoftwareNode(), node);
    ASSERT_EQ(live.view().SelectScope(live.repository->GetScopeItem()), S_OK);
    // Leaving the node clears the pointer; otherwise a save event from the control could reach a
    // node that is not shown or no longer exists.
    EXPECT_EQ(CKvSoftwareConfigHelper::GetCurrentSoftwareNode(), nullptr);
}

// Runs the event loop until the condition holds (at most 20 s).
bool ProcessUntil(const std::function<bool()>& condition) {
    // The steady clock is used, so a change of the system time cannot shorten or lengthen the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The short sleep gives the worker and the server time to run instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, so a condition that came true at the last moment still counts and a timeout
    // gives false.
    return condition();
}

TEST_F(SoftwareNodesTest, TheWaitDialogHoldsOkAndEscapeWhileTheCallRunsAndSaysOnceWhenItIsDone) {
    DialogTestApp();
    struct Case {
        bool onePackage;
        const char* operation;
        uint32_t done;
    };
    for (const Case& c : {Case{true, "UpdateSoftware", 7154}, Case{false, "UpdateAll", 7155}}) {
        SCOPED_TRACE(c.operation);
        Console live(*this);
        ASSERT_TRUE(live.connected);
        // Holds the reply before the dialog starts its call, so the checks below cannot be
        // overtaken by a fast answer.
        server.Hold(c.operation);
        CUpdateSoftwareWaitDialog dialog(*live.console.root().GetServerConnection(), c.onePackage, 17, nullptr);
        auto* ok = Control<QPushButton>(dialog, "1");
        auto* bar = Control<QProgressBar>(dialog, "324");
        ASSERT_TRUE(ok && bar);
        EXPECT_EQ(dialog.objectName(), "343");
        dialog.show();
        // The dialog is only shown and not run as modal, so its start-up step, which starts the
        // worker and the timer, is called by hand.
        dialog.OnInitDialog();
        ASSERT_TRUE(dialog.WorkerStarted());
        // Waits until the request has arrived at the server; from here on the call is certainly in
        // progress.
        ASSERT_TRUE(ProcessUntil([&] { return server.Waiting(c.operation) == 1; }));
        EXPECT_TRUE(dialog.IsRunning());
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_TRUE(dialog.IsTimerActive());
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);

        // Escape, the close box and OK do not end it.
        dialog.reject();
        QCloseEvent close;
        // Sends the event directly to see whether the dialog accepts it; a refused close event
        // leaves the window open.
        QCoreApplication::sendEvent(&dialog, &close);
        EXPECT_FALSE(close.isAccepted());
        ok->click();
        EXPECT_TRUE(dialog.isVisible());

        // One step a tick, wrapping from 100 to 0.
        bar->setValue(99);
        // No events are processed between these steps, so the dialog's own timer cannot add a
        // tick: 99 goes to 100, then 0, then 1.
        dialog.OnTimer();
        EXPECT_EQ(bar->value(), 100);
        dialog.OnTimer();
        EXPECT_EQ(bar->value(), 0);
        dialog.OnTimer();
        EXPECT_EQ(bar->value(), 1);
        EXPECT_TRUE(live.console.services.boxes.empty());

        server.Release(c.operation);
        ASSERT_TRUE(ProcessUntil([&] { return !dialog.IsRunning(); }));
        EXPECT_TRUE(ok->isEnabled());
        // The message depends on the kind of update: 7154 for one package and 7155 for all of
        // them.
        EXPECT_EQ(live.BoxIds(), std::vector<uint32_t>{c.done});
        ASSERT_EQ(live.console.services.boxes.size(), 1u);
        EXPECT_EQ(live.console.services.boxes[0].caption, FormatText(MSG_SOFTWARE_SERVER_CAPTION));
        // The first tick after the end fills the bar wherever it stood and stops the timer.
        dialog.OnTimer();
        EXPECT_EQ(bar->value(), 100) << "a full bar once the call ended";
        EXPECT_FALSE(dialog.IsTimerActive());
        const auto sent = Sent(c.operation);
        ASSERT_EQ(sent.size(), 1u);
        if (c.onePackage) {
            EXPECT_EQ(Values(sent[0], "ulSoftwareNodeID"), std::vector<uint32_t>{17});
        }
        ok->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(live.console.services.boxes.size(), 1u) << "said once";
    }
}

TEST_F(SoftwareNodesTest, AFailedUpdateShowsTheServersFaultOnlyAndTheModalRunJoinsTheWorker) {
    DialogTestApp();
    Console live(*this);
    ASSERT_TRUE(live.connected);
    // Replaces the empty reply of the fixture by a fault, whose text has to reach the user.
    server.On("UpdateAll", FaultServer::Fault("Server", "the mirror is not reachable", 5));
    CUpdateSoftwareWaitDialog dialog(*live.console.root().GetServerConnection(), false, 0, nullptr);
    bool found = false;
    // The reply is held until Escape has been tried, so the dialog is surely still running at that
    // moment.
    server.Hold("UpdateAll");
    bool rejectedWhileRunning = false;
    WhenModal<CUpdateSoftwareWaitDialog>(
        [this, &rejectedWhileRunning](CUpdateSoftwareWaitDialog& running) {
            // Escape while the reply is held does nothing.
            running.reject();
            rejectedWhileRunning = running.IsRunning() && running.isVisible();
            server.Release("UpdateAll");
            // The worker ends some time after the release, so a timer looks for that and then
            // presses OK. It is a child of the dialog and goes with it.
            auto* closer = new QTimer(&running);
            QObject::connect(closer, &QTimer::timeout, &running, [&running] {
                if (!running.IsRunning()) running.findChild<QPushButton*>("1")->click();
            });
            closer->start(1);
        },
        &found);
    // Blocks in the dialog's own event loop; the function above runs inside it. The result 1 is
    // that of OK.
    EXPECT_EQ(dialog.DoModal(), 1) << "ended by OK, not by the Escape";
    EXPECT_TRUE(found);
    EXPECT_TRUE(rejectedWhileRunning);
    EXPECT_FALSE(dialog.IsRunning());
    ASSERT_EQ(live.console.services.boxes.size(), 1u);
    EXPECT_NE(live.console.services.boxes[0].text.find(L"the mirror is not reachable"), std::wstring::npos);
    // None of the known messages was shown, so the single box is the one with the fault.
    EXPECT_TRUE(live.BoxIds().empty()) << "no success message";
}

TEST_F(SoftwareNodesTest, ARemovalDuringTheWaitDialogAppliesOnceTheDialogEndedAndTheNodeGoesAfterItsCommand) {
    DialogTestApp();
    // Puts the real wait dialog in place of the replaceable function, so the node's command opens
    // it by itself.
    CUpdateSoftwareWaitDialog::Install();
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CSoftwareRepositoryNode& repository = *live.repository;
    CSoftwareNode* node = repository.FindChild(17);
    ASSERT_NE(node, nullptr);
    server.Hold("UpdateSoftware");
    bool found = false;
    bool removedWhileRunning = false;
    WhenModal<CUpdateSoftwareWaitDialog>(
        [&](CUpdateSoftwareWaitDialog& running) {
            auto* step = new QTimer(&running);
            // The stage is shared by all ticks and outlives this function, which returns before
            // the timer first fires; a plain local would be gone by then. The locals of the test
            // are taken by reference, which holds because the command below returns only after the
            // dialog has ended.
            auto stage = std::make_shared<int>(0);
            QObject::connect(step, &QTimer::timeout, &running, [&, stage, step] {
                // Waits for the request to reach the server, so the removal falls in the middle of
                // the call and not before it.
                if (*stage == 0 && server.Waiting("UpdateSoftware") == 1) {
                    // The server's removal arrives while the call runs; it
                    // waits for the end of the update.
                    repository.OnSoftwareChange(9, 17, nullptr);
                    // The removal is held back: the node still answers with its id while the
                    // repository counts as updating.
                    removedWhileRunning = running.IsRunning() && !node->IsRemovedNode() &&
                                          node->GetPackageProductId() == 17 && repository.IsUpdating();
                    server.Release("UpdateSoftware");
                    *stage = 1;
                } else if (*stage == 1 && !running.IsRunning()) {
                    // Stopped before the click, so no further tick presses the button of a dialog
                    // that is closing.
                    step->stop();
                    running.findChild<QPushButton*>("1")->click();
                }
            });
            step->start(1);
        },
        &found);
    bool handled = false;
    node->ProcessCommand(kUpdatePackageCommand, handled, CCT_SCOPE);
    EXPECT_TRUE(found);
    EXPECT_TRUE(removedWhileRunning);
    EXPECT_EQ(repository.FindChild(17), nullptr) << "applied once the dialog ended";
    EXPECT_EQ(live.BoxIds(), std::vector<uint32_t>{7154});
    // The removal was applied as the dialog ended, but still inside the node's command, so the
    // node is retired and not deleted.
    EXPECT_EQ(repository.RetiredCount(), 1u) << "kept until the command returned";
    // Runs the postponed deletion, which is why the count is 0 afterwards.
    live.console.services.Pump();
    EXPECT_EQ(repository.RetiredCount(), 0u);
    EXPECT_EQ(live.Names(), std::vector<std::wstring>{L"Web filter"});
}

TEST_F(SoftwareNodesTest, APackageRemovedWhileItsSummaryIsShownLeavesNoRowBehind) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CSoftwareNode* node = live.repository->FindChild(17);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(live.view().SelectScope(node->GetScopeItem()), S_OK);
    ASSERT_EQ(live.view().Results().size(), 1u);
    // The summary row belongs to the node being removed, so the view has to let go of it along
    // with the tree entry.
    live.repository->OnSoftwareChange(9, 17, live.console.snapIn->Console());
    EXPECT_EQ(live.repository->FindChild(17), nullptr);
    // The view may show something else after the removal, so the test does not count rows but
    // looks for the old name in each of them.
    for (size_t row = 0; row < live.view().Results().size(); ++row)
        EXPECT_NE(live.view().ResultText(row, 0), L"Mail guard");
    EXPECT_EQ(live.Names(), std::vector<std::wstring>{L"Web filter"});
}

}  // namespace

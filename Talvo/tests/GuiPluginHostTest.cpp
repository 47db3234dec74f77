// The console's host of the products' GUI plug-ins: the start-up scan, the
// loader's refusals with the console's texts, the window check and the
// guarded calls over the fixture plug-ins of the test tree, the flat
// unpacking of a dependency archive, and the downloads from the real server.

#include "CFrontendGuiPluginManager.h"
#include "CStaticNode.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "DialogTestSupport.h"
#include "PluginHostMessageIds.h"
#include "TalvosFixture.h"

#include "KvArchiveWriter.h"
#include "corlibw/Exception.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path FixturePlugin(const std::string& name) {
    return fs::path(KV_GUI_HOST_FIXTURE_DIR) / ("libGuiHost_" + name + ".so");
}
fs::path FixtureLibrary(bool signedFile) {
    return fs::path(KV_GUI_HOST_FIXTURE_DIR) / (signedFile ? "libGuiHostLibrary.so" : "libGuiHostLibrary_unsigned.so");
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Entries of a zip archive: a name ending in "/" is a directory.
void WriteZip(const fs::path& path, const kvtest::ArchiveEntries& entries) {
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const auto& [name, content] : entries) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        const bool directory = !name.empty() && name.back() == '/';
        archive_entry_set_filetype(e, directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, directory ? 0755 : 0644);
        archive_entry_set_size(e, directory ? 0 : static_cast<la_int64_t>(content.size()));
        archive_write_header(a, e);
        if (!directory) archive_write_data(a, content.data(), content.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

std::wstring W(const fs::path& path) { return Utf8ToWide(path.string()); }

// A console data directory of the test's own, the archive library from the
// build, the fixtures' journal; message boxes recorded.
struct GuiPluginHostTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        DialogTestApp();
        fs::create_directories(Data());
        kvtest::WriteTextFile((dir / "registry.ini").string(),
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nGUIDataPath=" +
                                  Data().string() + "\nGUIPath=" + std::string(KV_KVPACK_DIRECTORY) + "\n");
        registry = std::make_unique<CScopedEnv>("ORLANI_REGISTRY", (dir / "registry.ini").string());
        journal = std::make_unique<CScopedEnv>("GUI_HOST_FIXTURE_JOURNAL", (dir / "journal").string());
        SetConsoleServices(&services);
    }
    void TearDown() override {
        kind.reset();
        SetConsoleServices(nullptr);
    }
    fs::path Data() const { return dir / "data"; }
    fs::path ProductDir(uint32_t id) const { return Data() / "GuiPlugins" / std::to_string(id); }
    void Install(uint32_t id, const fs::path& file) {
        fs::create_directories(ProductDir(id));
        fs::copy_file(file, ProductDir(id) / "GuiPlugin.dll", fs::copy_options::overwrite_existing);
    }
    void UseKind(const std::string& name) {
        kind.reset();  // restores the old value first
        kind = std::make_unique<CScopedEnv>("GUI_HOST_FIXTURE_KIND", name);
    }
    std::vector<std::string> Journal() const { return Lines(dir / "journal"); }
    void ClearJournal() { fs::remove(dir / "journal"); }
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> texts;
        for (const RecordedBox& box : services.boxes) {
            EXPECT_EQ(box.caption, FormatText(MSG_ERROR_CAPTION));
            texts.push_back(box.text);
        }
        return texts;
    }

    CTestTempDir dir;
    TestServices services;
    std::unique_ptr<CScopedEnv> registry;
    std::unique_ptr<CScopedEnv> journal;
    std::unique_ptr<CScopedEnv> kind;
};

TEST_F(GuiPluginHostTest, TheStartUpScanBindsWhatVerifiesAndLoadsAndSkipsTheRest) {
    Install(11, FixturePlugin("v1"));
    Install(12, FixturePlugin("unsigned"));
    Install(13, FixturePlugin("configdialogonly"));
    fs::create_directories(ProductDir(14));  // no plug-in in it
    fs::create_directories(ProductDir(15));
    kvtest::WriteTextFile((ProductDir(15) / "GuiPlugin.dll").string(), "not an ELF object");
    // A directory whose name is no number is product 0.
    fs::create_directories(Data() / "GuiPlugins" / "extra");
    fs::copy_file(FixturePlugin("v2"), Data() / "GuiPlugins" / "extra" / "GuiPlugin.dll");

    CFrontendGuiPluginManager manager(nullptr);
    EXPECT_TRUE(manager.HasPlugin(11));
    for (uint32_t refused : {12u, 13u, 14u, 15u}) EXPECT_FALSE(manager.HasPlugin(refused)) << refused;
    CPluginConfigData defaults;
    ASSERT_TRUE(manager.GetConfigDefaults(0, defaults));
    EXPECT_EQ(defaults[L"fixture"][L"version"], L"2");
    // The digests are learnt at the first request, not at the scan.
    EXPECT_EQ(manager.GetStoredPluginDigest(11), L"");
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(GuiPluginHostTest, RefusedPluginsNameTheFileAndTheEntryPointsInTheConsolesWords) {
    const fs::path text = dir / "text.so";
    kvtest::WriteTextFile(text.string(), "not an ELF object");
    const struct {
        fs::path file;
        uint32_t message;
        std::vector<std::wstring> names;
    } cases[] = {
        {FixturePlugin("configdialogonly"), MSG_PLUGIN_PAIRING, {L"getConfigDefaults", L"getConfigDialog"}},
        {FixturePlugin("modifyonly"), MSG_PLUGIN_PAIRING, {L"getSetupDefaults", L"getModifyDialog"}},
        {FixturePlugin("nodestroy"), MSG_PLUGIN_MISSING_EXPORT, {L"destroy"}},
        // destroy is there, destroyCommands is not.
        {FixturePlugin("nodestroycommands"), MSG_PLUGIN_MISSING_EXPORT, {L"destroyCommands"}},
        {FixturePlugin("unsigned"), MSG_PLUGIN_NOT_LOADED, {}},
        {text, MSG_PLUGIN_NOT_LOADED, {}},
    };
    CFrontendGuiPluginManager manager(nullptr);
    uint32_t id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        try {
            manager.AddPlugin(++id, W(c.file));
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(static_cast<uint32_t>(e.code()), c.message);
            if (c.message == MSG_PLUGIN_NOT_LOADED) {
                // The reason follows the path.
                const std::wstring prefix = FormatText(c.message, {W(c.file), L""});
                EXPECT_EQ(e.text().substr(0, prefix.size()), prefix);
                EXPECT_GT(e.text().size(), prefix.size());
            } else {
                std::vector<std::wstring> parameters = {W(c.file)};
                parameters.insert(parameters.end(), c.names.begin(), c.names.end());
                EXPECT_EQ(e.text(), FormatText(c.message, parameters));
            }
        }
        EXPECT_FALSE(manager.HasPlugin(id));
    }
    // A plug-in without any entry point is accepted and offers nothing.
    manager.AddPlugin(40, W(FixturePlugin("none")));
    EXPECT_TRUE(manager.HasPlugin(40));
    for (int which = 0; which < kGuiExportCount; ++which)
        EXPECT_FALSE(manager.HasEntryPoint(40, static_cast<GuiPluginExport>(which)));
    QWidget* dialog = nullptr;
    CGuiPluginCallbacks* callbacks = nullptr;
    GuiPluginDialogInfo info;
    EXPECT_FALSE(manager.GetConfigDialog(40, &dialog, &callbacks, {}, {}, &info));
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(GuiPluginHostTest, TheWindowCheckAndTheGuardedCallsOfEveryDialogKind) {
    Install(7, FixturePlugin("v1"));
    CFrontendGuiPluginManager manager(nullptr);
    ASSERT_TRUE(manager.HasPlugin(7));
    const struct {
        const char* kind;
        std::wstring shown;  // empty: accepted
        bool destroyed;      // the plug-in got its dialog back
    } cases[] = {
        {"", L"", false},
        {"visible", FormatText(MSG_PLUGIN_WINDOW_VISIBLE), true},
        {"dialog", FormatText(MSG_PLUGIN_WINDOW_NOT_CHILD), true},
        {"tool", FormatText(MSG_PLUGIN_WINDOW_NOT_CHILD), true},
        {"parented", FormatText(MSG_PLUGIN_WINDOW_NOT_CHILD), true},
        {"null", FormatText(MSG_PLUGIN_NO_WINDOW), true},
        {"throw", L"the fixture refuses to make its dialog", false},
        {"other", FormatText(MSG_PLUGIN_UNEXPECTED), false},
    };
    for (const auto& c : cases) {
        for (bool commands : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + (commands ? " (command dialog)" : " (configuration dialog)"));
            UseKind(c.kind);
            ClearJournal();
            services.boxes.clear();
            QWidget* dialog = nullptr;
            CGuiPluginCallbacks* callbacks = nullptr;
            CGuiPluginCommandCallbacks* commandCallbacks = nullptr;
            GuiPluginDialogInfo info;
            const bool made = commands ? manager.GetCommandsDialog(7, &dialog, &commandCallbacks, L"run", {}, &info)
                                       : manager.GetConfigDialog(7, &dialog, &callbacks, {{L"s", {{L"k", L"base"}}}},
                                                                 {{L"s", {{L"k", L"own"}}}}, &info);
            EXPECT_EQ(made, c.shown.empty());
            if (c.shown.empty()) {
                EXPECT_TRUE(services.boxes.empty());
                ASSERT_NE(dialog, nullptr);
                EXPECT_TRUE(dialog->isHidden());
                EXPECT_EQ(info.width, 320);
                EXPECT_TRUE(info.ShowDefaultsCheck);
                if (!commands) {
                    CPluginConfigData data;
                    ASSERT_TRUE(callbacks->getConfiguration(data));
                    EXPECT_EQ(data[L"s"][L"k"], L"own");
                }
                // Reparented into a host window, it is taken out before the
                // plug-in deletes it; the host window then goes on its own.
                auto host = std::make_unique<QWidget>();
                dialog->setParent(host.get());
                QPointer<QWidget> watched(dialog);
                EXPECT_TRUE(commands ? manager.DestroyPluginCommandsDialog(7, dialog, commandCallbacks)
                                     : manager.DestroyPluginDialog(7, dialog, callbacks));
                EXPECT_TRUE(watched.isNull());
                EXPECT_TRUE(host->children().isEmpty());
            } else {
                EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{c.shown});
            }
            const std::string destroy = commands ? "destroyCommands" : "destroy";
            std::vector<std::string> expected;
            if (c.shown.empty()) expected = {destroy};
            if (c.destroyed) expected = {std::string(c.kind) == "null" ? destroy + " null" : destroy};
            EXPECT_EQ(Journal(), expected);
        }
    }
    // A command the plug-in does not know gives no dialog and no box.
    UseKind("");
    services.boxes.clear();
    QWidget* dialog = nullptr;
    CGuiPluginCommandCallbacks* commandCallbacks = nullptr;
    GuiPluginDialogInfo info;
    EXPECT_FALSE(manager.GetCommandsDialog(7, &dialog, &commandCallbacks, L"unknown", {}, &info));
    EXPECT_TRUE(services.boxes.empty());
    // Without a plug-in for the product: nothing, no box.
    EXPECT_FALSE(manager.GetCommandsDialog(8, &dialog, &commandCallbacks, L"run", {}, &info));
    EXPECT_FALSE(manager.DestroyPluginDialog(8, nullptr, nullptr));
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(GuiPluginHostTest, TheArchiveIsUnpackedFlatAndOnlyFilesOfItsOwnAreWritten) {
    const fs::path product = ProductDir(5);
    Install(5, FixturePlugin("v1"));
    const std::string plugin = ReadBytes(product / "GuiPlugin.dll");
    kvtest::WriteTextFile((product / "x.so.tmp").string(), "older copy");
    WriteZip(product / "GuiPluginDepends.zip", {{"lib/", ""},
                                                {"lib/x.so", ReadBytes(FixtureLibrary(true))},
                                                {"GuiPlugin.dll", "replaced plug-in"},
                                                {"docs/GuiPluginDepends.zip.tmp", "replaced archive"},
                                                {"a/..", "climbs"},
                                                {"a/.", "dot"},
                                                {"docs/readme.txt", "read me"}});
    CFrontendGuiPluginManager manager(nullptr);
    EXPECT_TRUE(manager.ExtractPluginDepends(W(product / "GuiPluginDepends.zip")).empty());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(product)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"GuiPlugin.dll", "GuiPluginDepends.zip", "readme.txt", "x.so", "x.so.tmp"}));
    EXPECT_EQ(ReadBytes(product / "GuiPlugin.dll"), plugin);
    EXPECT_TRUE(ReadBytes(product / "x.so") == ReadBytes(FixtureLibrary(true)));
    EXPECT_EQ(ReadBytes(product / "readme.txt"), "read me");
    EXPECT_FALSE(fs::exists(Data() / "GuiPlugins" / "a"));

    // An unsigned library is removed again and reported; the other entries
    // are written.
    WriteZip(product / "GuiPluginDepends.zip",
             {{"lib/x.so", ReadBytes(FixtureLibrary(false))}, {"notes.txt", "notes"}});
    const std::vector<std::wstring> refused = manager.ExtractPluginDepends(W(product / "GuiPluginDepends.zip"));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].substr(0, W(product / "x.so").size() + 2), W(product / "x.so") + L": ");
    EXPECT_FALSE(fs::exists(product / "x.so"));
    EXPECT_TRUE(fs::exists(product / "notes.txt"));

    // A damaged archive is an error.
    kvtest::WriteTextFile((product / "GuiPluginDepends.zip").string(), "PK\x03\x04 damaged");
    EXPECT_THROW(manager.ExtractPluginDepends(W(product / "GuiPluginDepends.zip")), Exception);
    EXPECT_TRUE(services.boxes.empty());
}

// ---- against the real server ----

const std::wstring kAdminPassword = L"console-test-secret";

struct GuiPluginDownloadTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        DialogTestApp();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
        fs::remove_all(server.ConsoleDataDir() / "GuiPlugins");
        journal = std::make_unique<CScopedEnv>("GUI_HOST_FIXTURE_JOURNAL", (dir / "journal").string());
        console = std::make_unique<TestConsole>();
        ASSERT_EQ(console->Connect(L"Administrator", kAdminPassword), S_OK);
        console->services.boxes.clear();
    }
    void TearDown() override { console.reset(); }
    CServerConnection& Connection() { return *console->root().GetServerConnection(); }
    fs::path ProductDir(uint32_t id) const { return server.ConsoleDataDir() / "GuiPlugins" / std::to_string(id); }

    // Imports a package of the product with the fixture as its GUI plug-in;
    // with depends entries the package (which they join) becomes the
    // plug-in's dependency archive on the server.
    void Import(uint32_t id, const std::string& fixture, const kvtest::ArchiveEntries& depends = {}) {
        ImportFile(id, FixturePlugin(fixture), depends);
    }
    void ImportFile(uint32_t id, const fs::path& plugin, const kvtest::ArchiveEntries& depends = {}) {
        const fs::path upload = dir / ("upload-" + std::to_string(++m_uploads));
        fs::create_directories(upload);
        const std::string descriptor = "ID=" + std::to_string(id) + "\nNAME=Host fixture " + std::to_string(id) +
                                       "\nPLUGIN=agentplug.so\nARCHIVE=install.zip\nGUIPLUGIN=libGuiHost.so\nOS=ALL\n";
        kvtest::ArchiveEntries entries = {
            {"product.pkg", descriptor}, {"agentplug.so", "agent plug-in"}, {"libGuiHost.so", ReadBytes(plugin)}};
        if (!depends.empty()) entries.push_back({"GUI-HOST-DEPENDS", ""});
        entries.insert(entries.end(), depends.begin(), depends.end());
        WriteZip(upload / "package.zip", entries);
        console::CSoftwarePackageInfo added;
        bool replaced = false;
        ASSERT_TRUE(Connection().AddSoftwarePackage(W(upload / "package.zip"), added, replaced))
            << WideToUtf8(Connection().LastError());
        console->services.boxes.clear();
    }
    // A new version of one of the server's files of the product (a new file:
    // the server may have the old one loaded).
    void ReplaceServerFile(uint32_t id, const std::string& name, const std::string& bytes) {
        const fs::path folder = server.ServerDataDir() / "Software" / std::to_string(id);
        kvtest::WriteTextFile((folder / "replacement").string(), bytes);
        fs::rename(folder / "replacement", folder / name);
    }
    std::wstring Defaults(CFrontendGuiPluginManager& manager, uint32_t id) {
        CPluginConfigData defaults;
        if (!manager.GetConfigDefaults(id, defaults)) return L"(none)";
        return defaults[L"fixture"][L"version"];
    }
    bool RequestDialog(CFrontendGuiPluginManager& manager, uint32_t id) {
        QWidget* dialog = nullptr;
        CGuiPluginCallbacks* callbacks = nullptr;
        GuiPluginDialogInfo info;
        if (!manager.GetConfigDialog(id, &dialog, &callbacks, {}, {}, &info)) return false;
        EXPECT_TRUE(manager.DestroyPluginDialog(id, dialog, callbacks));
        return true;
    }
    std::vector<std::wstring> Boxes() const {
        std::vector<std::wstring> texts;
        for (const RecordedBox& box : console->services.boxes) texts.push_back(box.text);
        return texts;
    }

    TalvosFixture& server = TalvosFixture::Get();
    CTestTempDir dir;
    std::unique_ptr<CScopedEnv> journal;
    std::unique_ptr<TestConsole> console;
    int m_uploads = 0;
};

ino_t InodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(GuiPluginDownloadTest, TheFirstRequestDownloadsAndBindsTheSecondSendsItsDigestAndANewVersionIsSeen) {
    Import(1301, "v1");
    CFrontendGuiPluginManager manager(&Connection());
    EXPECT_FALSE(manager.HasPlugin(1301));
    ASSERT_TRUE(RequestDialog(manager, 1301)) << (Boxes().empty() ? L"" : Boxes().front());
    const fs::path plugin = ProductDir(1301) / "GuiPlugin.dll";
    EXPECT_TRUE(ReadBytes(plugin) == ReadBytes(FixturePlugin("v1")));
    EXPECT_EQ(manager.GetStoredPluginDigest(1301), GuiPluginFileDigest(W(plugin)));
    EXPECT_EQ(Defaults(manager, 1301), L"1");

    // Nothing new: the file stays the one written before.
    const ino_t before = InodeOf(plugin);
    ASSERT_TRUE(RequestDialog(manager, 1301));
    EXPECT_EQ(InodeOf(plugin), before);
    EXPECT_FALSE(fs::exists(ProductDir(1301) / "GuiPlugin.dll.tmp"));

    // A later console binds the file on disk at its start and learns its
    // digest at the first request: again nothing is downloaded.
    {
        CFrontendGuiPluginManager later(&Connection());
        EXPECT_TRUE(later.HasPlugin(1301));
        ASSERT_TRUE(RequestDialog(later, 1301));
        EXPECT_EQ(InodeOf(plugin), before);
        EXPECT_EQ(later.GetStoredPluginDigest(1301), manager.GetStoredPluginDigest(1301));
    }

    // The server's new version is downloaded and its answers are seen at
    // once, without a restart.
    ReplaceServerFile(1301, "libGuiHost.so", ReadBytes(FixturePlugin("v2")));
    ASSERT_TRUE(RequestDialog(manager, 1301)) << (Boxes().empty() ? L"" : Boxes().front());
    EXPECT_TRUE(ReadBytes(plugin) == ReadBytes(FixturePlugin("v2")));
    EXPECT_EQ(Defaults(manager, 1301), L"2");
    EXPECT_TRUE(Boxes().empty());

    // A download that does not verify is refused and removed; the plug-in
    // bound before stays.
    ReplaceServerFile(1301, "libGuiHost.so", ReadBytes(FixturePlugin("unsigned")));
    EXPECT_FALSE(RequestDialog(manager, 1301));
    const std::vector<std::wstring> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::wstring prefix = FormatText(MSG_PLUGIN_NOT_LOADED, {W(plugin) + L".tmp", L""});
    EXPECT_EQ(boxes[0].substr(0, prefix.size()), prefix);
    EXPECT_FALSE(fs::exists(ProductDir(1301) / "GuiPlugin.dll.tmp"));
    EXPECT_TRUE(ReadBytes(plugin) == ReadBytes(FixturePlugin("v2")));
    EXPECT_EQ(Defaults(manager, 1301), L"2");
}

TEST_F(GuiPluginDownloadTest, TheDependencyArchiveIsUnpackedAndAnUnsignedLibraryInItKeepsThePluginUnbound) {
    Import(1302, "v1",
           {{"lib/", ""}, {"lib/x.so", ReadBytes(FixtureLibrary(true))}, {"GuiPlugin.dll", "not the plug-in"}});
    CFrontendGuiPluginManager manager(&Connection());
    ASSERT_TRUE(RequestDialog(manager, 1302)) << (Boxes().empty() ? L"" : Boxes().front());
    EXPECT_TRUE(ReadBytes(ProductDir(1302) / "x.so") == ReadBytes(FixtureLibrary(true)));
    EXPECT_TRUE(ReadBytes(ProductDir(1302) / "GuiPlugin.dll") == ReadBytes(FixturePlugin("v1")));
    EXPECT_FALSE(manager.GetStoredDependsDigest(1302).empty());
    EXPECT_TRUE(Boxes().empty());

    // Only the archive changed: unpacked, and the plug-in bound again.
    WriteZip(dir / "second.zip", {{"lib/x.so", ReadBytes(FixtureLibrary(true))}, {"notes.txt", "second"}});
    ReplaceServerFile(1302, "GuiPluginDepends.zip", ReadBytes(dir / "second.zip"));
    ASSERT_TRUE(RequestDialog(manager, 1302)) << (Boxes().empty() ? L"" : Boxes().front());
    EXPECT_EQ(ReadBytes(ProductDir(1302) / "notes.txt"), "second");
    EXPECT_EQ(Defaults(manager, 1302), L"1");
    EXPECT_EQ(manager.GetStoredDependsDigest(1302), GuiPluginFileDigest(W(ProductDir(1302) / "GuiPluginDepends.zip")));

    // An unsigned library in the next archive: 7467 naming it, the library
    // removed, the plug-in not bound again.
    WriteZip(dir / "next.zip", {{"lib/x.so", ReadBytes(FixtureLibrary(false))}});
    ReplaceServerFile(1302, "GuiPluginDepends.zip", ReadBytes(dir / "next.zip"));
    EXPECT_FALSE(RequestDialog(manager, 1302));
    const std::vector<std::wstring> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::wstring prefix = FormatText(MSG_PLUGIN_NOT_LOADED, {W(ProductDir(1302) / "x.so"), L""});
    EXPECT_EQ(boxes[0].substr(0, prefix.size()), prefix);
    EXPECT_FALSE(fs::exists(ProductDir(1302) / "x.so"));
    EXPECT_FALSE(manager.HasEntryPoint(1302, kGuiGetConfigDialog));
}

TEST_F(GuiPluginDownloadTest, TheAgentsPluginComesFromTheServerAndPassesTheConsolesChecks) {
    // The server loads it for the product's defaults (without a display),
    // the console downloads it and shows its dialogs.
    ImportFile(1303, KV_AGENT_SETUP_PLUG);
    CFrontendGuiPluginManager manager(&Connection());
    QWidget* dialog = nullptr;
    CGuiPluginCallbacks* callbacks = nullptr;
    GuiPluginDialogInfo info;
    CPluginConfigData defaults;
    ASSERT_TRUE(manager.GetConfigDialog(1303, &dialog, &callbacks, {}, {}, &info))
        << (Boxes().empty() ? L"" : Boxes().front());
    EXPECT_EQ(info.width, 660);
    EXPECT_EQ(info.height, 440);
    EXPECT_FALSE(info.Resizable);
    EXPECT_TRUE(info.ShowDefaultsCheck);
    EXPECT_TRUE(manager.DestroyPluginDialog(1303, dialog, callbacks));
    ASSERT_TRUE(manager.GetConfigDefaults(1303, defaults));
    EXPECT_EQ(defaults[L"agent.general"].size(), 7u);
    EXPECT_EQ(defaults[L"communication"][L"ssl_server_auth_enable"], L"false");

    QWidget* command = nullptr;
    CGuiPluginCommandCallbacks* commandCallbacks = nullptr;
    ASSERT_TRUE(manager.GetCommandsDialog(1303, &command, &commandCallbacks, L"update", {}, &info));
    EXPECT_EQ(command->size(), QSize(450, 370));
    EXPECT_TRUE(manager.DestroyPluginCommandsDialog(1303, command, commandCallbacks));
    // A command it does not know: no dialog, which the window check refuses.
    EXPECT_FALSE(manager.GetCommandsDialog(1303, &command, &commandCallbacks, L"reboot", {}, &info));
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{FormatText(MSG_PLUGIN_NO_WINDOW)});
}

TEST_F(GuiPluginDownloadTest, TheRootMakesANewHostAtEveryLoginAndDropsItAtTheLogoff) {
    console.reset();
    CStaticNode::SetPluginHostFactory(&MakeFrontendGuiPluginManager);
    console = std::make_unique<TestConsole>();
    EXPECT_EQ(console->root().GetPluginHost(), nullptr);
    ASSERT_EQ(console->Connect(L"Administrator", kAdminPassword), S_OK);
    ASSERT_NE(console->root().GetPluginHost(), nullptr);
    // The first host downloads and binds a plug-in.
    Import(1304, "v1");
    ASSERT_TRUE(console->root().GetPluginHost()->UpdatePlugin(1304));
    EXPECT_TRUE(console->root().GetPluginHost()->HasPlugin(1304));
    console->root().Logoff();
    EXPECT_EQ(console->root().GetPluginHost(), nullptr);
    ASSERT_EQ(console->Connect(L"Administrator", kAdminPassword), S_OK);
    ASSERT_NE(console->root().GetPluginHost(), nullptr);
    // The new host binds what is on disk at its start.
    EXPECT_TRUE(console->root().GetPluginHost()->HasPlugin(1304));
    CStaticNode::SetPluginHostFactory(nullptr);
}

}  // namespace

#include "RepositoryTestSupport.h"

#include "KvProgram.h"

#include "corlibw/CGuiPluginException.h"
#include "corlibw/FileUtils.h"
#include "service/Md5Digest.h"
#include "signature/CSignatureFormat.h"

#include <cstdlib>

using namespace repotest;

namespace {

std::wstring FixturePath(const std::string& name) {
    return Utf8ToWide((fs::path(KV_GUI_FIXTURE_DIR) / ("libGuiFixture_" + name + ".so")).string());
}

// The message id of the manager's refusal, with the text.
std::pair<long, std::wstring> AddFailure(CGuiPluginManager& manager, const std::wstring& path) {
    try {
        manager.AddPlugin(1, path);
    } catch (const Exception& e) {
        return {MessageIdOf(e), e.text()};
    }
    return {-1, L""};
}

}  // namespace

class GuiPlugins : public RepositoryTest {};

TEST_F(GuiPlugins, PairingRules) {
    const struct {
        const char* fixture;
        long failure;  // -1: loads
        const wchar_t* first;
        const wchar_t* second;
    } cases[] = {
        {"setuponly", 7465, L"getSetupDefaults", L"getSetupDialog"},
        {"modifyonly", 7465, L"getSetupDefaults", L"getModifyDialog"},
        {"confignodialog", 7465, L"getConfigDefaults", L"getConfigDialog"},
        {"commandsnodialog", 7465, L"getCommands", L"getCommandsDialog"},
        {"nodestroy", 7466, L"destroy", nullptr},
        {"nodestroycommands", 7466, L"destroyCommands", nullptr},
        {"nomodify", -1, nullptr, nullptr},
        {"none", -1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        CGuiPluginManager manager;
        const auto [failure, text] = AddFailure(manager, FixturePath(c.fixture));
        EXPECT_EQ(failure, c.failure) << c.fixture;
        EXPECT_EQ(manager.HasPlugin(1), c.failure < 0) << c.fixture;
        if (c.failure < 0) continue;
        EXPECT_NE(text.find(FixturePath(c.fixture)), std::wstring::npos) << c.fixture;
        EXPECT_NE(text.find(c.first), std::wstring::npos) << c.fixture;
        if (c.second) {
            EXPECT_NE(text.find(c.second), std::wstring::npos) << c.fixture;
        }
    }
    // Without preparePluginDepends the call answers false.
    CGuiPluginManager manager;
    manager.AddPlugin(1, FixturePath("nodepends"));
    EXPECT_FALSE(manager.PreparePluginDepends(1, L"/tmp/a.zip", (m_dir.wpath() + L"/d.zip")));
}

TEST_F(GuiPlugins, TheCompletePluginAnswers) {
    CGuiPluginManager manager;
    manager.AddPlugin(7, FixturePath("complete"));
    manager.AddPlugin(7, FixturePath("none"));  // a known id keeps its plug-in
    std::wstring path;
    ASSERT_TRUE(manager.QueryPluginPath(7, path));
    EXPECT_EQ(path, FixturePath("complete"));
    // The digest is the one md5sum prints for the file.
    const kvtest::ProgramResult md5sum = kvtest::RunProgram({"md5sum", WideToUtf8(FixturePath("complete"))});
    ASSERT_EQ(md5sum.exitCode, 0) << md5sum.output;
    EXPECT_EQ(WideToUtf8(manager.GetPluginDigest(7)), md5sum.output.substr(0, md5sum.output.find(' ')));
    EXPECT_EQ(manager.GetPluginDigest(8), L"");
    EXPECT_FALSE(manager.QueryPluginPath(8, path));

    CPluginConfigData defaults;
    ASSERT_TRUE(manager.GetConfigDefaults(7, defaults));
    EXPECT_EQ(defaults[L"scanner"][L"level"], L"3");
    bool hasSetup = false;
    CPluginConfigData setup;
    ASSERT_TRUE(manager.GetSetupDefaults(7, setup, hasSetup));
    EXPECT_TRUE(hasSetup);
    GuiPluginCommandList commands;
    ASSERT_TRUE(manager.GetCommands(7, commands));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands.front().label, L"Scan now");

    const std::wstring depends = m_dir.wpath() + L"/GuiPluginDepends.zip";
    EXPECT_TRUE(manager.PreparePluginDepends(7, L"/x/scanner.zip", depends));
    EXPECT_TRUE(FileExists(depends));
    try {
        manager.PreparePluginDepends(7, L"/x/throw.zip", depends);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.text(), L"the fixture was asked to fail");
        EXPECT_EQ(e.code(), -1);
    }

    manager.UnloadModule(7);
    defaults.clear();
    EXPECT_FALSE(manager.GetConfigDefaults(7, defaults));
    EXPECT_TRUE(defaults.empty());
    manager.LoadModule(7);
    EXPECT_TRUE(manager.GetConfigDefaults(7, defaults));
    manager.RemovePlugin(7);
    EXPECT_FALSE(manager.HasPlugin(7));
}

TEST_F(GuiPlugins, RefusedFilesNeverRun) {
    const fs::path marker = m_dir.path() / "marker";
    setenv("GUI_FIXTURE_MARKER", marker.c_str(), 1);
    const std::string signedBytes = GuiFixtureBytes("marker");
    std::string altered = signedBytes;
    altered[altered.size() / 2] ^= 0x55;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"altered", altered},
        {"signature block cut off",
         signedBytes.substr(0, signedBytes.rfind(std::string(CSignatureFormat::kStartMarker)))},
        {"unsigned", ArchiveBytes(m_dir.path() / "x.zip", {{"a", "not a library"}})},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const fs::path copy = m_dir.path() / (std::string(c.what) + ".so");
        WriteFile(copy, c.bytes);
        CGuiPluginManager manager;
        const auto [failure, text] = AddFailure(manager, Utf8ToWide(copy.string()));
        EXPECT_EQ(failure, 7467) << c.what;
        EXPECT_NE(text.find(L"signature"), std::wstring::npos) << c.what;
        EXPECT_FALSE(fs::exists(marker)) << c.what;
    }
    // The signed original loads, and its code runs.
    CGuiPluginManager manager;
    manager.AddPlugin(1, FixturePath("marker"));
    EXPECT_TRUE(fs::exists(marker));
    unsetenv("GUI_FIXTURE_MARKER");
}

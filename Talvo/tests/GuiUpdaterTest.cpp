// The console's self-update: the updater's argument vector as the program
// receives it (a stand-in kvupdate records it), and the root's command when
// the program is missing.

#include "CGuiUpdater.h"
#include "CIniConfigData.h"
#include "CStaticNode.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "PluginHostMessageIds.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvProgram.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace {

// An installation directory and a data directory named by a registry of the
// test's own; with a stand-in updater that writes its arguments, each ended
// by a NUL byte, to argv.txt beside itself.
class UpdaterInstallation {
public:
    // The directories come first because the registry file and the script are written into them.
    // Leaving out the updater or the GUIPath value gives the two kinds of broken installation the
    // tests need.
    explicit UpdaterInstallation(bool withUpdater = true, bool withGuiPath = true) {
        std::filesystem::create_directories(Install());
        std::filesystem::create_directories(Data());
        std::string registry =
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nGUIDataPath=" + Data().string() + "\n";
        // The value ends in a slash, while the expected arguments have the directory without one
        // and a single slash before update.conf, so the updater code has to cope with the ending.
        if (withGuiPath) registry += "GUIPath=" + Install().string() + "/\n";
        kvtest::WriteTextFile((m_dir / "registry.ini").string(), registry);
        // Kept as a member so that the variable points to this registry for as long as the
        // installation lives.
        m_env = std::make_unique<CScopedEnv>("ORLANI_REGISTRY", (m_dir / "registry.ini").string());
        if (withUpdater) {
            const std::string script = (Install() / "kvupdate").string();
            // The arguments go to a .part file that is renamed when complete, so a reader that
            // waits for argv.txt never finds half a list. The NUL after each one keeps blanks and
            // quotes inside an argument intact.
            kvtest::WriteTextFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.part\"\n"
                                          "mv \"$0.part\" \"$(dirname \"$0\")/argv.txt\"\n");
            ::chmod(script.c_str(), 0755);
        }
    }
    // The blank in the name makes a path that is split at blanks show up as extra arguments.
    std::filesystem::path Install() const { return m_dir / "install dir"; }
    std::filesystem::path Data() const { return m_dir / "data"; }

    // The arguments the stand-in received (argv[1] on); empty when it did
    // not run within the bound.
    std::vector<std::string> ReceivedArguments() const {
        const std::filesystem::path file = Install() / "argv.txt";
        // The updater is a process of its own, so its file appears some time after Run returns.
        // The wait is at most 1000 steps of 10 ms, about ten seconds.
        for (int i = 0; i < 1000 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // If the file never appeared, the stream fails to open, the loop reads nothing and the
        // list stays empty.
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> arguments;
        std::string argument;
        while (std::getline(in, argument, '\0')) arguments.push_back(argument);
        return arguments;
    }

private:
    CTestTempDir m_dir{"guiupdater"};
    // Declared after m_dir and therefore destroyed before it, so the variable is dealt with while
    // the directory is still there.
    std::unique_ptr<CScopedEnv> m_env;
};

class GuiUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { LoadTestCatalogue(); }
};

}  // namespace

TEST_F(GuiUpdaterTest, TheUpdaterReceivesOneArgumentPerOption) {
    struct Case {
        const char* what;
        bool useProxy;
        const wchar_t* proxyUrl;
        bool useLogin;
        const wchar_t* password;
        std::vector<std::string> proxyArguments;  // before the fixed ones
    };
    // The first row has a login and a URL set, yet expects no proxy argument, since the proxy
    // switch governs them all. A URL without a port gives 8080, and scheme and trailing slash are
    // dropped from the host. The last password would change if a shell ever read it.
    const Case cases[] = {
        {"no proxy", false, L"http://proxy.example:3128", true, L"unused", {}},
        {"proxy with port",
         true,
         L"http://proxy.example:3128",
         false,
         L"",
         {"--proxy-host=proxy.example", "--proxy-port=3128"}},
        {"proxy without port", true, L"proxy.example", false, L"", {"--proxy-host=proxy.example", "--proxy-port=8080"}},
        {"password with quote and blanks",
         true,
         L"http://10.0.0.9/",
         true,
         L"se\"cr et' $(x)",
         {"--proxy-host=10.0.0.9", "--proxy-port=8080", "--proxy-username=proxy user",
          "--proxy-password=se\"cr et' $(x)"}},
    };
    for (const Case& c : cases) {
        // A new installation for each case, so the argv.txt of an earlier case can't be taken for
        // this one's.
        UpdaterInstallation installation;
        CIniConfigData settings;
        settings.SetUseProxy(c.useProxy);
        settings.SetProxyUrl(c.proxyUrl);
        settings.SetUseProxyLogin(c.useLogin);
        settings.SetProxyLogin(L"proxy user");
        settings.SetProxyPass(c.password);
        // With updates from the mirror switched off no server address is needed, which allows the
        // null connection below.
        settings.SetUpdateFromGux(false);
        CGuiUpdater updater(settings, nullptr);
        // Stops the test at once, because after a failed start ReceivedArguments would wait its
        // full time.
        ASSERT_TRUE(updater.Run()) << c.what;
        // The proxy options come first and the five fixed ones follow. Comparing the whole list
        // checks order and number as well as the text.
        std::vector<std::string> expected = c.proxyArguments;
        const std::string install = installation.Install().string();
        for (const std::string& fixed :
             {"--config=" + install + "/update.conf", "--install-dir=" + install,
              std::string("--product-file=vek/english/idx/vek_gui.idx"),
              "--log=" + installation.Data().string() + "/logs/updategui.log", std::string("--depend")})
            expected.push_back(fixed);
        EXPECT_EQ(installation.ReceivedArguments(), expected) << c.what;
    }
}

TEST_F(GuiUpdaterTest, NothingStartsWithoutInstallationPathOrUpdateAddress) {
    {
        // The updater is there but the registry has no GUIPath. The block ends this installation
        // before the next one sets the same variable.
        UpdaterInstallation installation(true, false);
        CIniConfigData settings;
        settings.SetUpdateFromGux(false);
        EXPECT_FALSE(CGuiUpdater(settings, nullptr).Run());
    }
    // Updating from the mirror needs the server's address; without a
    // connection there is none, and nothing is started.
    UpdaterInstallation installation;
    CIniConfigData settings;
    settings.SetUpdateFromGux(true);
    EXPECT_FALSE(CGuiUpdater(settings, nullptr).Run());
    // Gives an updater started by mistake time to leave its file. The file is looked for directly,
    // since ReceivedArguments would wait about ten seconds for one that should not come.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(installation.Install() / "argv.txt"));
}

TEST_F(GuiUpdaterTest, AMissingUpdaterIsReportedInABox) {
    UpdaterInstallation installation(false);
    {
        CIniConfigData settings;
        settings.SetUpdateFromGux(false);
        // A missing program throws, unlike a missing path or address, for which Run returns false.
        EXPECT_THROW(CGuiUpdater(settings, nullptr).Run(), Exception);
    }
    TestConsole console;
    // The root has settings of its own, apart from the local ones above.
    console.root().Settings().SetUpdateFromGux(false);
    const CHeadlessMenu menu = console.host.View(0).ScopeMenu(console.host.Root());
    const CHeadlessMenu::Entry* entry = menu.Find(FormatText(MSG_UPDATE_COMMAND));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->commandId, CStaticNode::kUpdateCommand);
    // Boxes raised while the console was set up must not count below.
    console.services.boxes.clear();
    // Through the command the same failure doesn't reach the caller as an exception: it returns
    // S_FALSE and one error box names the program.
    EXPECT_EQ(console.host.View(0).RunScopeCommand(console.host.Root(), CStaticNode::kUpdateCommand), S_FALSE);
    ASSERT_EQ(console.services.boxes.size(), 1U);
    EXPECT_EQ(console.services.boxes[0].caption, FormatText(MSG_ERROR_CAPTION));
    EXPECT_NE(console.services.boxes[0].text.find(L"kvupdate"), std::wstring::npos)
        << WideToUtf8(console.services.boxes[0].text);
}

TEST_F(GuiUpdaterTest, TheCatalogueHasTheHostsTexts) {
    // Each text is tried with none to three arguments, because the number it takes is not known
    // here. An id fails only if all four results are empty.
    for (uint32_t id : PluginHostMessageIds())
        EXPECT_FALSE(FormatText(id).empty() && FormatText(id, {L"1"}).empty() && FormatText(id, {L"1", L"2"}).empty() &&
                     FormatText(id, {L"1", L"2", L"3"}).empty())
            << "no text for " << id;
}

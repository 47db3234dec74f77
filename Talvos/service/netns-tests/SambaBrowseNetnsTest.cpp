// The Samba browser against a real browse master: nmbd and smbd with a
// private configuration on an interface with a broadcast address, inside
// the test's own network namespace (scripts/netns-run.sh). nmbd wins the
// election of its workgroup after some seconds; the browse list is asked
// for until it names the workgroup and the server (bounded waits).

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvNetns.h"

#include "service/CSambaNetworkBrowser.h"

#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkgroup = "KVBROWSE";
constexpr const char* kServer = "KVMASTER";
constexpr const char* kInterface = "kvbrowse0";

bool Run(const std::wstring& program, const std::wstring& arguments) { return RunProcess(program, arguments, -1) == 0; }

// An interface with a broadcast address: a dummy one where the kernel has
// them, else one end of a veth pair.
bool MakeBroadcastInterface() {
    const std::wstring name = Utf8ToWide(kInterface);
    if (!Run(L"ip", L"link add " + name + L" type dummy") &&
        !Run(L"ip", L"link add " + name + L" type veth peer name " + name + L"p"))
        return false;
    Run(L"ip", L"link set " + name + L"p up");
    return Run(L"ip", L"addr add 10.93.0.1/24 broadcast 10.93.0.255 dev " + name) &&
           Run(L"ip", L"link set " + name + L" up");
}

// One browse master for all cases (its election takes a while).
class SambaBrowseMaster : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!KvInsideTestNamespace()) return;
        s_dir = new CTestTempDir("kvbrowse");
        s_ready = MakeBroadcastInterface();
        if (!s_ready) return;
        const fs::path root = s_dir->Path();
        // smbd reads the browse list (cache/browse.dat) as the anonymous
        // connection's guest account: the directories must be searchable.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const char* sub : {"lock", "state", "cache", "pid", "private", "log", "ncalrpc", "home/.smb",
                                "client/lock", "client/state", "client/cache"})
            fs::create_directories(root / sub);
        const fs::path conf = root / "smb.conf";
        std::ofstream(conf) << "[global]\n"
                            << "workgroup = " << kWorkgroup << "\n"
                            << "netbios name = " << kServer << "\n"
                            << "server string = the browse master\n"
                            << "interfaces = " << kInterface << "\n"
                            << "bind interfaces only = yes\n"
                            << "local master = yes\npreferred master = yes\ndomain master = yes\nos level = 65\n"
                            // Browse lists are served over SMB1 only.
                            << "server min protocol = NT1\n"
                            << "lock directory = " << (root / "lock").string() << "\n"
                            << "state directory = " << (root / "state").string() << "\n"
                            << "cache directory = " << (root / "cache").string() << "\n"
                            << "pid directory = " << (root / "pid").string() << "\n"
                            << "private dir = " << (root / "private").string() << "\n"
                            << "ncalrpc dir = " << (root / "ncalrpc").string() << "\n"
                            << "log file = " << (root / "log").string() << "/log.%m\n"
                            << "load printers = no\ndisable spoolss = yes\n";
        // The client reads the user's configuration after the system's: its
        // own state directories, and no cache of name lookups (a browse
        // before the election would otherwise keep failing from the cache).
        // Its workgroup is not the master's: the master is found by the
        // browse masters' broadcast name.
        std::ofstream(root / "home/.smb/smb.conf") << "[global]\n"
                                                   << "workgroup = ELSEWHERE\n"
                                                   << "name cache timeout = 0\n"
                                                   << "lock directory = " << (root / "client/lock").string() << "\n"
                                                   << "state directory = " << (root / "client/state").string()
                                                   << "\n"
                                                   << "cache directory = " << (root / "client/cache").string()
                                                   << "\n";
        s_home = new CScopedEnv("HOME", (root / "home").string());
        for (const char* daemon : {"nmbd", "smbd"})
            s_daemons.push_back(StartDetachedProcess({Utf8ToWide(daemon), L"-F", L"--no-process-group", L"-s",
                                                      Utf8ToWide(conf.string())},
                                                     std::wstring()));
    }

    static void TearDownTestSuite() {
        for (pid_t pid : s_daemons) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        s_daemons.clear();
        delete s_home;
        s_home = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override {
        KV_REQUIRE_TEST_NAMESPACE();
        ASSERT_TRUE(s_ready) << "no interface with a broadcast address could be made";
    }

    // The end of nmbd's log, for a failure's message.
    static std::string NmbdLog() {
        std::ifstream in(fs::path(s_dir->Path()) / "log/log.nmbd");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
    }

    // Asks for the children until one of that remote name is among them, at
    // most for the given seconds (one try a second).
    bool WaitForChild(const NetResourceRecord& parent, const std::wstring& remoteName, int seconds,
                      NetResourceRecord& found) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            std::vector<NetResourceRecord> children;
            if (m_browser.EnumerateChildren(&parent, children)) {
                for (const NetResourceRecord& child : children) {
                    if (child.remoteName == remoteName) {
                        found = child;
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return false;
    }

    static inline CTestTempDir* s_dir = nullptr;
    static inline CScopedEnv* s_home = nullptr;
    static inline std::vector<pid_t> s_daemons;
    static inline bool s_ready = false;
    CSambaNetworkBrowser m_browser{Utf8ToWide(KV_SMBBROWSE)};
};

TEST_F(SambaBrowseMaster, ListsItsWorkgroupAndServer) {
    const NetResourceRecord provider = CSambaNetworkBrowser::ProviderRecord();
    NetResourceRecord workgroup;
    ASSERT_TRUE(WaitForChild(provider, Utf8ToWide(kWorkgroup), 150, workgroup))
        << "the browse master never listed its workgroup; nmbd's log:\n" << NmbdLog();
    EXPECT_EQ(workgroup.displayType, NetResourceRecord::kDisplayDomain);
    EXPECT_EQ(workgroup.usage, NetResourceRecord::kUsageContainer);

    NetResourceRecord server;
    ASSERT_TRUE(WaitForChild(workgroup, L"\\\\" + Utf8ToWide(kServer), 90, server))
        << "the browse master never listed itself; nmbd's log:\n" << NmbdLog();
    EXPECT_EQ(server.displayType, NetResourceRecord::kDisplayServer);
    EXPECT_EQ(server.comment, L"the browse master");

    NetResourceRecord resource;
    std::wstring error;
    ASSERT_EQ(m_browser.GetResourceInformation(Utf8ToWide(kWorkgroup), resource, error),
              INetworkBrowser::Lookup::Found)
        << WideToUtf8(error);
    EXPECT_EQ(resource.remoteName, Utf8ToWide(kWorkgroup));
    EXPECT_EQ(m_browser.GetResourceInformation(L"NOSUCHGROUP", resource, error), INetworkBrowser::Lookup::NotFound);
}

TEST_F(SambaBrowseMaster, AWorkgroupWithoutMasterListsNothing) {
    // Nobody is master of this workgroup: no list, nothing made up.
    NetResourceRecord other;
    other.displayType = NetResourceRecord::kDisplayDomain;
    other.usage = NetResourceRecord::kUsageContainer;
    other.remoteName = L"NOBODYHOME";
    std::vector<NetResourceRecord> children;
    m_browser.EnumerateChildren(&other, children);
    EXPECT_TRUE(children.empty());
}

}  // namespace

#pragma once
// A real NetBIOS browse master for tests run in their own network namespace
// (scripts/netns-run.sh): nmbd and smbd with a private configuration on an
// interface with a broadcast address, serving workgroup KVBROWSE as server
// KVMASTER. nmbd wins the election of its workgroup after some seconds;
// tests ask for the browse list with bounded waits. The Samba client of the
// test process reads a configuration of its own (HOME is set for the life of
// the object): its workgroup is not the master's, so the master is found by
// the browse masters' broadcast name.

#include "CScopedEnv.h"
#include "CTestTempDir.h"

#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <csignal>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

class CTestBrowseMaster {
public:
    static constexpr const char* kWorkgroup = "KVBROWSE";
    static constexpr const char* kServer = "KVMASTER";
    static constexpr const char* kComment = "the browse master";

    // Needs root inside the test's own namespace; Ready() tells whether the
    // interface could be made and the daemons started.
    CTestBrowseMaster() : m_dir("kvbrowse") {
        m_ready = MakeBroadcastInterface();
        if (!m_ready) return;
        namespace fs = std::filesystem;
        const fs::path root = m_dir.Path();
        // smbd reads the browse list (cache/browse.dat) as the anonymous
        // connection's guest account: the directories must be searchable.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const char* sub : {"lock", "state", "cache", "pid", "private", "log", "ncalrpc", "home/.smb",
                                "client/lock", "client/state", "client/cache"})
            fs::create_directories(root / sub);
        m_conf = (root / "smb.conf").string();
        std::ofstream(m_conf) << "[global]\n"
                              << "workgroup = " << kWorkgroup << "\n"
                              << "netbios name = " << kServer << "\n"
                              << "server string = " << kComment << "\n"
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
        // The client's own state directories, and no cache of name lookups (a
        // browse before the election would otherwise keep failing from the
        // cache).
        std::ofstream(root / "home/.smb/smb.conf") << "[global]\n"
                                                   << "workgroup = ELSEWHERE\n"
                                                   << "name cache timeout = 0\n"
                                                   << "lock directory = " << (root / "client/lock").string() << "\n"
                                                   << "state directory = " << (root / "client/state").string() << "\n"
                                                   << "cache directory = " << (root / "client/cache").string() << "\n";
        m_home = std::make_unique<CScopedEnv>("HOME", (root / "home").string());
        for (const char* daemon : {"nmbd", "smbd"})
            m_daemons.push_back(StartDetachedProcess(
                {Utf8ToWide(daemon), L"-F", L"--no-process-group", L"-s", Utf8ToWide(m_conf)}, std::wstring()));
    }

    ~CTestBrowseMaster() {
        for (pid_t pid : m_daemons) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    CTestBrowseMaster(const CTestBrowseMaster&) = delete;
    CTestBrowseMaster& operator=(const CTestBrowseMaster&) = delete;

    bool Ready() const { return m_ready; }
    // The master's configuration (its workgroup is KVBROWSE).
    const std::string& SmbConf() const { return m_conf; }

    // The end of nmbd's log, for a failure's message.
    std::string NmbdLog() const {
        std::ifstream in(std::filesystem::path(m_dir.Path()) / "log/log.nmbd");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
    }

private:
    static constexpr const char* kInterface = "kvbrowse0";

    static bool Run(const std::wstring& arguments) { return RunProcess(L"ip", arguments, -1) == 0; }

    // An interface with a broadcast address: a dummy one where the kernel has
    // them, else one end of a veth pair.
    static bool MakeBroadcastInterface() {
        const std::wstring name = Utf8ToWide(kInterface);
        if (!Run(L"link add " + name + L" type dummy") &&
            !Run(L"link add " + name + L" type veth peer name " + name + L"p"))
            return false;
        Run(L"link set " + name + L"p up");
        return Run(L"addr add 10.93.0.1/24 broadcast 10.93.0.255 dev " + name) && Run(L"link set " + name + L" up");
    }

    CTestTempDir m_dir;
    std::string m_conf;
    std::unique_ptr<CScopedEnv> m_home;
    std::vector<pid_t> m_daemons;
    bool m_ready = false;
};

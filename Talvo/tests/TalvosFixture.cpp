#include "TalvosFixture.h"

#include "KvCertificate.h"
#include "KvLoopback.h"
#include "corlibw/StringConv.h"
#include "service/CServerServiceConfig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the program with the environment of the process to its end; its
// exit code (-1 when it could not run).
int Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stops the shared server when the test program ends.
class StopAtEnd : public ::testing::Environment {
public:
    void TearDown() override {
        delete s_fixture;
        s_fixture = nullptr;
    }
    static TalvosFixture* s_fixture;
};
TalvosFixture* StopAtEnd::s_fixture = nullptr;

}  // namespace

TalvosFixture& TalvosFixture::Get() {
    if (!StopAtEnd::s_fixture) {
        StopAtEnd::s_fixture = new TalvosFixture();
        ::testing::AddGlobalTestEnvironment(new StopAtEnd());
    }
    return *StopAtEnd::s_fixture;
}

TalvosFixture::TalvosFixture() { m_ok = Start(); }

TalvosFixture::~TalvosFixture() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
}

std::string TalvosFixture::ServerLog() const {
    return kvtest::ReadTextFile((ServerDataDir() / "logs/server.txt").string());
}

void TalvosFixture::WriteConsoleSettings(const std::string& extra) const {
    Write(ConsoleDataDir() / "Talvo.ini", "[Server]\nServerName=127.0.0.1\nServerLogin=Administrator\n"
                                          "OverridePorts=True\nSyncPort=" +
                                              std::to_string(m_syncPort) +
                                              "\nAsyncPort=" + std::to_string(m_asyncPort) + "\nUseSSL=True\n" + extra);
}

bool TalvosFixture::Start() {
    const fs::path serverDir = Root() / "server";
    fs::create_directories(serverDir);
    fs::create_directories(ServerDataDir() / "ssl");
    fs::create_directories(ConsoleDataDir());
    fs::copy_file(KV_SERVER_MESSAGE_FILE, serverDir / "messages.txt");
    const fs::path programDir = fs::path(KV_TALVOS_PROGRAM).parent_path();
    for (const auto& entry : fs::directory_iterator(programDir)) {
        const std::string name = entry.path().filename().string();
        // The program, its libraries and the report layout with its archive.
        if (name == "talvos" || name.rfind("ReportTemplate.", 0) == 0 ||
            (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos))
            fs::create_symlink(entry.path(), serverDir / name);
    }
    Write(RegistryFile(), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n"
                          "ServerPath=" +
                              serverDir.string() + "\nServerDataPath=" + ServerDataDir().string() +
                              "\nGUIPath=" + programDir.string() + "\nGUIDataPath=" + ConsoleDataDir().string() + "\n");
    ::setenv("ORLANI_REGISTRY", RegistryFile().c_str(), 1);

    fs::path serverPem, certificate, otherPem, otherCertificate;
    if (!kvtest::MakeSelfSignedCertificate(Root() / "keys", "", serverPem, certificate) ||
        !kvtest::MakeSelfSignedCertificate(Root() / "other", "", otherPem, otherCertificate)) {
        m_error = "the openssl command could not make a certificate";
        return false;
    }
    fs::copy_file(serverPem, ServerDataDir() / "ssl" / "server.pem");
    fs::copy_file(certificate, ConsoleDataDir() / "cacert.pem");

    std::srand(static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Below the ephemeral range, so that no connection of another test
        // takes the port between the choice and the server's bind.
        const int port = 20000 + 2 * (std::rand() % 6000);
        const int async = port + 1;
        if (!kvtest::CanBindLoopback(port) || !kvtest::CanBindLoopback(async)) continue;
        m_syncPort = port;
        m_asyncPort = async;
        if (Run({KV_TALVOS_PROGRAM, "--interface=127.0.0.1", "--server_port=" + std::to_string(port),
                 "--async_port=" + std::to_string(async)}) != 0) {
            m_error = "talvos did not take its ports";
            return false;
        }
        if (!std::filesystem::exists(ServerDataDir() / "talvos.ini")) {
            CServerServiceConfig config(Utf8ToWide((ServerDataDir() / "vek.conf").string()));
            config.manual_set(L"soap", L"use_ssl", L"true");
            config.manual_set(L"soap", L"ssl_key_file", L"server.pem");
            config.saveToFile();
            if (Run({KV_TALVOS_PROGRAM, std::string("--createaccount=Administrator,") + kAdminPassword}) != 0) {
                m_error = "talvos did not make the account";
                return false;
            }
        }
        std::vector<std::string> argv = {KV_TALVOS_PROGRAM};
        std::vector<char*> args = {argv[0].data(), nullptr};
        if (::posix_spawn(&m_pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            m_error = "talvos could not be started";
            return false;
        }
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            if (kvtest::LoopbackAccepts(port) && kvtest::LoopbackAccepts(async)) {
                WriteConsoleSettings();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    m_error = "talvos did not listen: " + ServerLog();
    return false;
}

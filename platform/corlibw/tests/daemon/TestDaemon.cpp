// A tiny daemon for the tests of the service frame. Its data directory is
// the environment variable KV_TEST_DAEMON_DIR; it leaves marker files there
// so that the tests can see what the frame called:
//   running    (pid) once Run began      stopped   once Run returned
//   onstop     OnStop was called         paused / resumed  Suspend / Resume
// A file "restart-request" in the directory makes the running daemon restart
// itself through "<program> --restart". A file "fail-start" makes the
// start-up (OnInit) wait a moment and then fail. A file "slow-start" makes
// the start-up take as many milliseconds as it holds; a file "start-wait"
// sets how many milliseconds --start waits for the start-up. "--unitdir=DIR"
// chooses the unit directory of --install and --remove.

#include "corlibw/CKvLogger.h"
#include "corlibw/CNTService.h"
#include "corlibw/Exception.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <limits.h>
#include <unistd.h>

namespace {

std::string g_dir;

void Mark(const char* name, const std::string& content = "") { std::ofstream(g_dir + "/" + name) << content; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The number a marker file holds; 0 when it is missing.
long Number(const char* name) {
    std::ifstream in(g_dir + "/" + name);
    long value = 0;
    in >> value;
    return value;
}

class CTestDaemon : public CNTService {
public:
    CTestDaemon() : CNTService(L"Kv Test Daemon", L"Kv Test Daemon Display", L"A daemon for the tests", nullptr) {
        SetDataDirectory(Utf8ToWide(g_dir));
        if (Exists(g_dir + "/start-wait")) SetStartWait(std::chrono::milliseconds(Number("start-wait")));
    }

    bool HandleCommands(int argc, const wchar_t* const* argv) override {
        bool handled = CNTService::HandleCommands(argc, argv);
        const std::wstring option = L"--unitdir=";
        for (int i = 1; i < argc; ++i) {
            const std::wstring arg = argv[i];
            if (arg.compare(0, option.size(), option) == 0) {
                SetUnitDirectory(arg.substr(option.size()));
                handled = true;
            }
        }
        return handled;
    }

    bool OnInit(int, const wchar_t* const*) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(Number("slow-start")));
        if (!Exists(g_dir + "/fail-start")) return true;
        // Long enough for a starter to see the pid file locked first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        throw Exception(L"the test daemon's start-up fails", 3);
    }

    void Run() override {
        Mark("running", std::to_string(getpid()));
        while (CheckRun()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::string request = g_dir + "/restart-request";
            if (Exists(request)) {
                unlink(request.c_str());
                char self[PATH_MAX];
                const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
                if (n > 0) RunProcess(L"\"" + Utf8ToWide(std::string(self, n)) + L"\" --restart", 0);
            }
        }
        Mark("stopped");
    }

    void OnStop() override { Mark("onstop"); }
    void Suspend() override { Mark("paused"); }
    void Resume() override { Mark("resumed"); }
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = getenv("KV_TEST_DAEMON_DIR");
    if (!dir || !*dir) {
        fprintf(stderr, "KV_TEST_DAEMON_DIR is not set\n");
        return 2;
    }
    g_dir = dir;
    try {
        CKvLogger::instance().initlog(Utf8ToWide(g_dir + "/daemon.log"),
                                      CKvLoggerConfiguration(KvLogDebug, L"", 0, true));
        CTestDaemon daemon;
        daemon.ProcessCmd(argc, argv);
        return 0;
    } catch (const Exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return e.code() == 0 ? 1 : e.code() & 0xff;
    }
}

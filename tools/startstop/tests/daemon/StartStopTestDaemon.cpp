// A tiny daemon for the tests of the start and stop utilities. The tests
// copy it under the names of the system's service programs (agent, evhost,
// talvos, gux); a copy takes its identity from its own file:
//   - every invocation appends "<name> <arguments>" ("<name> run" for the
//     daemon itself) to the file "journal" beside it;
//   - a file "<name>.<verb>.exit" beside it (verb without its dashes, e.g.
//     "talvos.checkstatus.exit") holding a number makes that verb exit with
//     the number at once, without doing anything;
//   - otherwise the service frame runs the verbs for real, with the service
//     "StartStop Test <name>" and its pid file in "<name>.data" beside it.

#include "corlibw/CNTService.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace {

std::string g_dir;
std::string g_name;

void Journal(int argc, char** argv) {
    std::string line = g_name;
    if (argc <= 1) line += " run";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    line += "\n";
    const int fd = open((g_dir + "/journal").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, line.data(), line.size()) < 0) perror("journal");
    close(fd);
}

// The scripted exit code of the verb, or -1 when there is none.
int ScriptedExit(int argc, char** argv) {
    if (argc < 2) return -1;
    std::string verb = argv[1];
    while (!verb.empty() && verb.front() == '-') verb.erase(0, 1);
    std::ifstream in(g_dir + "/" + g_name + "." + verb + ".exit");
    int code = -1;
    if (in >> code) return code;
    return -1;
}

class CStartStopTestDaemon : public CNTService {
public:
    CStartStopTestDaemon()
        : CNTService(Utf8ToWide("StartStop Test " + g_name).c_str(), Utf8ToWide("StartStop Test " + g_name).c_str()) {
        SetDataDirectory(Utf8ToWide(g_dir + "/" + g_name + ".data"));
    }
    void Run() override {
        while (CheckRun()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

}  // namespace

int main(int argc, char** argv) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 2;
    const std::string path(self, static_cast<size_t>(n));
    g_dir = path.substr(0, path.rfind('/'));
    g_name = path.substr(path.rfind('/') + 1);

    Journal(argc, argv);
    const int scripted = ScriptedExit(argc, argv);
    if (scripted >= 0) return scripted;
    try {
        CStartStopTestDaemon daemon;
        daemon.ProcessCmd(argc, argv);
        return 0;
    } catch (const Exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// gux_test_mirror: the test mirror as a program of its own, for tests that
// run the server as a process (never installed, never started by the
// instance scripts).
//
//   gux_test_mirror --directory DIR [--password-file FILE]
//
// Serves both endpoints over https on 127.0.0.1 with a certificate it makes
// in DIR. When it listens it writes DIR/ports ("sync <port>" and
// "async <port>", one a line, renamed into place whole); every request it
// receives is appended to DIR/requests.log as one line "operation<TAB>
// userData<TAB>parameters". The password GUX:initialize2 must bring is the
// first line of the password file (without one: the test mirror's default).
// Ends on SIGTERM or SIGINT with exit code 0; bad arguments give 2, a
// failed start 1.

#include "GuxTestMirror.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include <pthread.h>

namespace {

int Usage() {
    std::cerr << "usage: gux_test_mirror --directory DIR [--password-file FILE]\n";
    return 2;
}

// Text without line breaks, so that a request stays on its line.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path directory;
    std::filesystem::path passwordFile;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc) return Usage();
        if (argument == "--directory")
            directory = argv[++i];
        else if (argument == "--password-file")
            passwordFile = argv[++i];
        else
            return Usage();
    }
    if (directory.empty()) return Usage();

    // The signals are taken by sigwait below, in no other thread.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        std::filesystem::create_directories(directory);
        GuxTestMirror mirror(directory);
        if (!passwordFile.empty()) {
            std::ifstream in(passwordFile);
            if (!in) {
                std::cerr << "gux_test_mirror: the password file " << passwordFile << " cannot be read\n";
                return 1;
            }
            std::string password;
            std::getline(in, password);
            mirror.SetPassword(password);
        }
        std::mutex logLock;
        std::ofstream log(directory / "requests.log", std::ios::app);
        mirror.SetRequestObserver([&](const GuxTestMirror::Request& request) {
            std::lock_guard<std::mutex> lock(logLock);
            log << OneLine(request.operation) << '\t' << OneLine(request.userData) << '\t' << OneLine(request.detail)
                << std::endl;
        });
        const std::filesystem::path ports = directory / "ports";
        const std::filesystem::path partial = directory / "ports.partial";
        {
            std::ofstream out(partial);
            out << "sync " << mirror.SyncPort() << "\nasync " << mirror.AsyncPort() << "\n";
            if (!out.flush()) {
                std::cerr << "gux_test_mirror: " << partial << " cannot be written\n";
                return 1;
            }
        }
        std::filesystem::rename(partial, ports);
        std::cout << "gux_test_mirror serves " << mirror.SyncUrl() << " and " << mirror.AsyncUrl() << std::endl;
        int signal = 0;
        sigwait(&stop, &signal);
        mirror.SetRequestObserver(nullptr);
    } catch (const std::exception& e) {
        std::cerr << "gux_test_mirror: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

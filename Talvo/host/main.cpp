// talvo: the console's host. With --list-root it logs in without a window
// (the settings of Talvo.ini, the login name of --login when given, the
// password from the first line of --password-file, "-" for standard input),
// prints the display names of the root's children, one per line, logs off
// and exits 0; a refused login exits 1 with the box text on standard
// error, a password file that cannot be read exits 2.

#include "CListRootServices.h"
#include "CSnapInLibrary.h"

#include "corlibw/StringConv.h"
#include "mmc/CHeadlessHost.h"
#include "mmc/CHeadlessView.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

int RunWindow(int argc, char** argv);

namespace {

std::optional<std::string> OptionValue(const std::string& argument, const char* name) {
    const std::string prefix = std::string(name) + "=";
    if (argument.rfind(prefix, 0) != 0) return std::nullopt;
    return argument.substr(prefix.size());
}

// The first line of the file ("-": standard input); nullopt when it cannot
// be read or is empty.
std::optional<std::string> ReadPassword(const std::string& file) {
    std::string line;
    if (file == "-") {
        if (!std::getline(std::cin, line)) return std::nullopt;
    } else {
        std::ifstream in(file);
        if (!in || !std::getline(in, line)) return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

int ListRoot(const std::string& passwordFile, const std::string& login) {
    std::optional<std::string> password = ReadPassword(passwordFile);
    if (!password) {
        std::fprintf(stderr, "talvo: the password file %s cannot be read or is empty\n", passwordFile.c_str());
        return 2;
    }
    CListRootServices services(Utf8ToWide(login), Utf8ToWide(*password));
    password->assign(password->size(), '\0');
    CSnapInLibrary library;
    std::string error;
    if (!library.Load(CSnapInLibrary::ProgramDirectory(), &services, error)) {
        std::fprintf(stderr, "talvo: %s\n", error.c_str());
        return 1;
    }
    int exitCode = 0;
    {
        CHeadlessHost host(library.SnapIn());
        if (FAILED(host.Start())) {
            std::fprintf(stderr, "talvo: the console could not start\n");
            return 1;
        }
        host.Expand(host.Root());
        const HRESULT hr = host.View(0).RunScopeCommand(host.Root(), kTalvoConnectCommand);
        services.Drain();
        if (hr != S_OK) {
            exitCode = 1;
        } else {
            for (HSCOPEITEM child : host.Children(host.Root()))
                std::printf("%s\n", WideToUtf8(host.DisplayName(child)).c_str());
            std::fflush(stdout);
        }
        host.Stop();
        services.Drain();
    }
    library.ReleaseSnapIn();
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    bool listRoot = false;
    std::string passwordFile, login;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--list-root") {
            listRoot = true;
        } else if (auto value = OptionValue(argument, "--password-file")) {
            passwordFile = *value;
        } else if (auto value = OptionValue(argument, "--login")) {
            login = *value;
        }
    }
    if (listRoot) {
        if (passwordFile.empty()) {
            std::fprintf(stderr, "talvo: --list-root needs --password-file=FILE\n");
            return 2;
        }
        return ListRoot(passwordFile, login);
    }
    return RunWindow(argc, argv);
}

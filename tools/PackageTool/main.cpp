// PackageTool check <package>
// PackageTool upload [--server URL] [--user NAME] --password-file FILE <package>
//
// check: reads the package as the server would (descriptor found and
// complete, the files it names present, the libraries the server loads
// signed) and prints the entry it would become. upload: the same check,
// then the upload to a running server on one logged-in connection; prints
// the added id and name. The password is read from the file (its first
// line), never from the command line.

#include "CPackageCheck.h"
#include "CPackageUpload.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizer.h"
#include "service/CKvLocalizedException.h"
#include "service/ComponentTable.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::cerr << "usage: PackageTool check <package>\n"
                 "       PackageTool upload [--server URL] [--user NAME] --password-file FILE <package>\n";
    return 2;
}

std::wstring ProgramDirectory() {
    const std::wstring program = GetProgramFilePath();
    return program.substr(0, program.rfind(L'/'));
}

std::string Describe(const Exception& e) {
    if (const auto* localized = dynamic_cast<const CKvLocalizedException*>(&e))
        return WideToUtf8(localized->LocalizeText(localized->text()));
    return WideToUtf8(e.text());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    const std::string command = args[0];
    std::string server = "http://127.0.0.1:7000";
    std::string user = "Administrator";
    std::string passwordFile;
    std::string package;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--server" && i + 1 < args.size())
            server = args[++i];
        else if (args[i] == "--user" && i + 1 < args.size())
            user = args[++i];
        else if (args[i] == "--password-file" && i + 1 < args.size())
            passwordFile = args[++i];
        else if (package.empty() && args[i].rfind("--", 0) != 0)
            package = args[i];
        else
            return Usage();
    }
    if (package.empty() || (command != "check" && command != "upload")) return Usage();
    if (command == "upload" && passwordFile.empty()) return Usage();

    // The server's messages, so that refusals read as the server writes them.
    const std::wstring directory = ProgramDirectory();
    if (GetLocalizer().Load(directory + L"/messages.txt")) {
        SetMessageLocalizer(&GetLocalizer());
        SetExceptionLocalizer(&GetLocalizer());
    }

    CSoftwarePackageInfo entry;
    try {
        CPackageCheck check(directory + L"/libKvPack.so");
        entry = check.Check(Utf8ToWide(package));
    } catch (const Exception& e) {
        std::cerr << "PackageTool: " << package << " is refused: " << Describe(e) << "\n";
        return 1;
    }
    std::cout << "package " << entry.GetId() << " \"" << WideToUtf8(entry.GetName()) << "\" version \""
              << WideToUtf8(entry.GetVersion()) << "\", files:";
    for (const std::wstring& file : entry.GetFiles()) std::cout << " " << WideToUtf8(file);
    std::cout << "\n";
    if (command == "check") return 0;

    std::string password;
    try {
        password = ReadFileBytes(Utf8ToWide(passwordFile));
    } catch (const Exception& e) {
        std::cerr << "PackageTool: the password file " << passwordFile << " cannot be read\n";
        return 1;
    }
    password = password.substr(0, password.find_first_of("\r\n"));
    uint32_t id = 0;
    std::string name, error;
    CPackageUpload upload(server);
    if (!upload.Upload(user, password, Utf8ToWide(package), id, name, error)) {
        std::cerr << "PackageTool: the upload failed: " << error << "\n";
        return 1;
    }
    std::cout << "added " << id << " " << name << "\n";
    return 0;
}

// VekExecute: runs one command with placeholders expanded in its arguments
// and exits with the command's exit code.
// Command line: VekExecute <program> [<argument> ...]

#include "CShellFolders.h"
#include "VekExecuteMain.h"

#include "corlibw/StringConv.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToWide(argv[i]));
    CShellFolders folders;
    return RunVekExecute(arguments, std::cout, folders);
}

#pragma once
// The body of VekExecute: expands the placeholders of its arguments, starts
// the command they make (CCommandLine), waits for it and gives the child's
// exit code. Texts for the user go to out.

#include <ostream>
#include <string>
#include <vector>

class CShellFolders;

// The usage text that a call without arguments writes.
std::string VekExecuteUsage();

// arguments: the program's arguments without its own name. Gives the exit
// code of the process (VekExitCode.h): the child's exit code, or the code of
// the failure after its message was written to out as it stands.
int RunVekExecute(const std::vector<std::wstring>& arguments, std::ostream& out, CShellFolders& folders);

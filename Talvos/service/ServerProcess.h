#pragma once
// The server's child processes, run by corlibw's process runner (argv only,
// never a shell):
//   RunProcessWithPipes (application, arguments, input, timeout ms, exit code,
//     output, errors): redirected standard handles, the input (ANSI code page,
//     then one zero byte) written while the outputs are drained, the child
//     killed at the time-out (false then);
//   RunProcess (program, arguments, wait): the exit code.

#include "corlibw/Process.h"

#include <string>

// Appends to text what waits in a pipe (a descriptor) without blocking,
// converted from the ANSI code page; stops at the end of what waits, at the
// end of the file or at an error.
void ReadPipeText(int pipe, std::wstring& text);

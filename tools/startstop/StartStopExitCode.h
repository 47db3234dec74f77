#pragma once
// Exit codes of the start and stop utilities (agentup, agentdown, allup,
// alldown). A run that completes exits 0, whatever the targets answered. A
// run ended by an Exception exits with the Exception's code, or with -1 when
// that code is 0. A process exit code is one byte here (0-255), so this is
// the one place where such a code becomes the exit code:
//   1 .. 255      -> the code itself
//   -255 .. -1    -> 256 + code (-1, a target that cannot be started, is 255)
//   0             -> 255 (taken as -1)
//   any other     -> 1, failure (cut to its low byte it could read as 0)

#include <cstdint>

constexpr int ToStartStopExitCode(int64_t code) {
    if (code == 0) code = -1;
    if (code >= 1 && code <= 255) return static_cast<int>(code);
    if (code >= -255 && code <= -1) return static_cast<int>(256 + code);
    return 1;
}

#pragma once
// Process exit codes. A program's exit code on this platform is one byte
// (0-255), while the server's results are 32-bit codes: -1 for a failure,
// Windows error codes, message ids. This is the one place where such a code
// becomes an exit code:
//   0 .. 255      -> the code itself
//   -255 .. -1    -> 256 + code (-1 gives 255, as the platform shows exit(-1))
//   any other     -> 1, failure (a larger code cut to its low byte could
//                    read as 0, success: 256 would)

#include <cstdint>

constexpr int KV_EXIT_SUCCESS = 0;
constexpr int KV_EXIT_FAILURE = 1;

constexpr int ToProcessExitCode(int64_t code) {
    if (code >= 0 && code <= 255) return static_cast<int>(code);
    if (code >= -255 && code < 0) return static_cast<int>(256 + code);
    return KV_EXIT_FAILURE;
}

#pragma once
// Exit codes of VekExecute.
//
// The program's own failures carry the codes below in their Exception. A
// process exit code is one byte here (0-255), so this is the one place where
// those codes become exit codes; everything else the program returns is the
// child's own exit code, unchanged.
//
//   code    exit  meaning
//   -1      255   no argument given, or the wait for the child failed
//   -1000   250   the Windows-directory placeholder cannot be resolved
//   -1001   251   the system-directory placeholder cannot be resolved
//   -1002   252   the common application-data placeholder cannot be resolved
//   -1003   253   the child process failed to start
//
// A child killed by a signal gives 128 + the signal number, which stays
// below 250. A child that itself exits with 250-253 or 255 cannot be told
// apart from a failure of VekExecute.

#include <cstdint>

constexpr int32_t VEK_ERROR_GENERAL = -1;
constexpr int32_t VEK_ERROR_WINDOWS_DIR = -1000;
constexpr int32_t VEK_ERROR_SYSTEM_DIR = -1001;
constexpr int32_t VEK_ERROR_COMMON_APPDATA_DIR = -1002;
constexpr int32_t VEK_ERROR_PROCESS_START = -1003;

// The exit code for a code of the table above; a code in 0..255 (the
// child's) stays as it is, any other code gives 1.
constexpr int ToVekExitCode(int32_t code) {
    switch (code) {
    case VEK_ERROR_GENERAL: return 255;
    case VEK_ERROR_WINDOWS_DIR: return 250;
    case VEK_ERROR_SYSTEM_DIR: return 251;
    case VEK_ERROR_COMMON_APPDATA_DIR: return 252;
    case VEK_ERROR_PROCESS_START: return 253;
    default: return code >= 0 && code <= 255 ? static_cast<int>(code) : 1;
    }
}

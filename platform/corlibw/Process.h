#pragma once
// The one process runner of the system. Command lines are written the way
// Windows programs write them; they are split into an argv by the Windows
// quote rules and started with posix_spawn. No shell ever sees them, so the
// text of a command line cannot run anything but its own program.

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

// Splits a whole command line. The first token is the program: a quoted
// program ends at the next double quote (backslashes in it are literal), an
// unquoted one at the first blank or tab. The rest is split as by
// SplitArguments. Leading blanks are skipped.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);

// Splits arguments by the Windows rules: blanks and tabs outside quotes
// separate; 2n backslashes before a double quote give n backslashes and the
// quote opens or closes a quoted run, 2n+1 give n backslashes and a literal
// quote; backslashes before anything else are literal; inside a quoted run
// two more quotes after the closing one give a literal quote. "" is an empty
// argument.
std::vector<std::wstring> SplitArguments(const std::wstring& arguments);
// The argument in double quotes, written so that SplitArguments gives back
// exactly the text: backslashes are doubled before an escaped quote and
// before the closing one.
std::wstring QuoteArgument(const std::wstring& argument);

// Starts the program of a command line (split by SplitCommandLine).
// wait 0 returns 0 at once (the child is reaped in the background); -1 waits
// for the end and gives its exit code (128 + signal number when a signal
// ended it); a positive wait waits up to that many milliseconds and gives the
// exit code, or -1 when the program still runs.
// Throws Exception (code -1) "Application <program> couldn't be started. Make
// sure the filename is correct." when the program cannot be started.
// A program name ending in ".exe" that does not exist is tried without it.
int RunProcess(const std::wstring& commandLine, int wait);
// The same with the program given apart: blanks in it need no quotes (blanks,
// tabs, line feeds and double quotes at its ends are dropped), and the
// arguments are split by SplitArguments.
int RunProcess(const std::wstring& program, const std::wstring& arguments, int wait);

// Starts application with arguments (application empty: the first argument
// is the program) with its standard input, output and error redirected.
// input, converted to the ANSI code page and followed by one zero byte, is
// fed to its standard input, which is closed afterwards; with an empty input
// the program reads from an empty standard input. Everything the program
// writes while it runs is appended to output and errors. Gives true with
// exitCode set when the program ended within timeoutMs milliseconds; false
// when it ran longer (it is then killed; a time-out of 0 or less kills it at
// once) or its exit code could not be read. Throws Exception (code -1)
// "Application <name> couldn't be started. A pipe couldn't be created." or
// "... couldn't be started. Make sure the filename is correct.".
bool RunProcessWithPipes(const std::wstring& application, const std::wstring& arguments, const std::wstring& input,
                         int timeoutMs, uint32_t& exitCode, std::wstring& output, std::wstring& errors);

// Starts argv[0] (looked up in PATH when it has no "/") with the arguments
// in a session of its own: no controlling terminal, outside the caller's
// process group, standard input, output and error on /dev/null, in
// workingDirectory (empty: the caller's). Gives the child's pid; the caller
// waits for it or lets it go. Throws as RunProcess when it cannot start.
pid_t StartDetachedProcess(const std::vector<std::wstring>& argv, const std::wstring& workingDirectory);

// One run of a program given as an argument vector, for callers that hand a
// secret to the program or must bound what it prints.
struct ArgvRun {
    // argv[0] is looked up in PATH when it has no "/".
    std::vector<std::wstring> argv;
    // Bytes fed to standard input, which is closed afterwards (empty: an
    // empty standard input).
    std::string input;
    // Bytes the program can read from descriptor 3 (empty: no descriptor 3;
    // the program inherits no other descriptor of the caller).
    // They never appear in its argument vector or environment.
    std::string secret;
    int timeoutMs = 0;
    // Bytes kept of each output; what the program writes beyond is read and
    // dropped.
    size_t outputLimit = 64 * 1024;
};

// Runs the program in a session of its own (no controlling terminal, its own
// process group) with its outputs collected, as UTF-8 bytes, into output and
// errors. True with exitCode set when it ended within the time-out; at the
// time-out its whole process group is killed and the answer is false. Throws
// as RunProcessWithPipes when it cannot start.
bool RunArgvWithPipes(const ArgvRun& run, uint32_t& exitCode, std::string& output, std::string& errors);

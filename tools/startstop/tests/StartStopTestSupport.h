#pragma once
// Helpers of the start and stop utilities' tests: a utility run as a real
// process, the journal the test daemons keep of the verbs they were called
// with, and where such a daemon keeps its pid file.

#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace startstoptest {

struct ToolResult {
    uint32_t exitCode = 0;
    std::string errors;
};

// Runs a utility and waits for its end; a run that does not end in time
// fails the test.
inline ToolResult RunTool(const std::string& program) {
    ToolResult result;
    std::wstring output, errors;
    EXPECT_TRUE(RunProcessWithPipes(Utf8ToWide(program), L"", L"", 120000, result.exitCode, output, errors))
        << program << " did not end";
    result.errors = WideToUtf8(errors);
    return result;
}

// The verbs the test daemons of a directory were called with, in order
// (their own "run" lines left out).
inline std::vector<std::string> ReadJournal(const std::string& dir) {
    std::ifstream in(dir + "/journal");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (line.size() < 4 || line.compare(line.size() - 4, 4, " run") != 0) lines.push_back(line);
    return lines;
}

// The pid file of the test daemon installed in dir under name.
inline std::wstring TestDaemonPidFile(const std::string& dir, const std::string& name) {
    return Utf8ToWide(dir + "/" + name + ".data/startstop-test-" + name + ".pid");
}

}  // namespace startstoptest

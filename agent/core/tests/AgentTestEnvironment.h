#pragma once
// A hermetic agent installation for tests: a temporary directory with an
// install directory (holding the message file) and a data directory, a
// registry file that names both, the agent's paths read afresh, the message
// table loaded, and the process logger writing into a file of its own.

#include "core/AgentMessages.h"
#include "core/AgentUtils.h"

#include "CTestTempDir.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

#ifndef AGENT_MESSAGE_FILE_SOURCE
#error "AGENT_MESSAGE_FILE_SOURCE must name the agent's message file"
#endif

class AgentTestEnvironment {
public:
    explicit AgentTestEnvironment(bool withRegistry = true) : m_directory("agent-test"), root(m_directory.WPath()) {
        install = root + L"/install";
        data = root + L"/data";
        CreateDir(install);
        CreateDir(data);
        CopyFileW(Utf8ToWide(AGENT_MESSAGE_FILE_SOURCE), install + L"/" + AGENT_MESSAGE_FILE);
        registry = root + L"/registry.ini";
        ::setenv("ORLANI_REGISTRY", WideToUtf8(registry).c_str(), 1);
        if (withRegistry) {
            SetRegKeyValue(HKEY_LOCAL_MACHINE, AGENT_REGISTRY_KEY, AGENT_REGISTRY_PATH_VALUE, install);
            SetRegKeyValue(HKEY_LOCAL_MACHINE, AGENT_REGISTRY_KEY, AGENT_REGISTRY_DATA_PATH_VALUE, data);
        }
        ResetAgentPaths();
        GetAgentMessageTable().Load(install + L"/" + AGENT_MESSAGE_FILE);
        logFile = root + L"/test.log";
        CKvLogger::instance().initlog(logFile, CKvLoggerConfiguration(KvLogDebug));
    }

    ~AgentTestEnvironment() { ResetAgentPaths(); }

    AgentTestEnvironment(const AgentTestEnvironment&) = delete;
    AgentTestEnvironment& operator=(const AgentTestEnvironment&) = delete;

    // What the logger wrote so far.
    std::string LogText() const { return FileExists(logFile) ? ReadFileBytes(logFile) : std::string(); }

    // A small executable shell script.
    void WriteScript(const std::wstring& path, const std::string& body) const {
        WriteFileAtomic(path, "#!/bin/sh\n" + body);
        ::chmod(WideToUtf8(path).c_str(), 0755);
    }

private:
    CTestTempDir m_directory;  // removed with all it holds after the destructor's body

public:
    std::wstring root;
    std::wstring install;
    std::wstring data;
    std::wstring registry;
    std::wstring logFile;
};

#pragma once
// What a console session gives its node manager: the session's job
// executors and job context, its directories, the user it works for, its
// log-file helper and its network browser's entries. The session side
// implements it (its session data); tests use a recording double.

#include "service/CLogFileRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class CJobExecutor;

// One entry of the session's browsed network (a domain, a workgroup or a
// computer).
struct NetworkBrowseEntry {
    uint32_t id = 0;
    std::wstring displayName;
    std::wstring netName;
    // A domain or workgroup whose children can be listed.
    bool isContainer = false;
};

class INodeSessionData {
public:
    virtual ~INodeSessionData() = default;

    virtual CJobExecutor* GetComputerInfoJobExecutor() = 0;
    virtual CJobExecutor* GetComputerConfigJobExecutor() = 0;
    virtual CJobExecutor* GetComputerSetupJobExecutor() = 0;
    // The context handed to the jobs the session starts.
    virtual uint32_t GetJobContext() = 0;

    // The session's "logs" directory (new nodes' own logs) and temporary
    // directory (files fetched from agents).
    virtual std::wstring GetLogsPath() = 0;
    virtual std::wstring GetTempPath() = 0;
    // The account the session works for (its rights decide what jobs may do).
    virtual uint32_t GetUserId() = 0;

    // The node's own log file (node 0: the session's); empty when it has none.
    virtual std::wstring GetNodeLogFileName(uint32_t nodeId) = 0;
    // The path of one of a computer's log files; false when there is none.
    virtual bool GetNodeLogFilePath(uint32_t nodeId, const std::wstring& name, std::wstring& path) = 0;
    virtual bool GetLogFilesList(uint32_t nodeId, std::vector<CLogFileRecord>& files) = 0;

    // The browsed network.
    virtual bool FindBrowseEntry(uint32_t entryId, NetworkBrowseEntry& entry) = 0;
    // False when the children cannot be had.
    virtual bool GetChildBrowseEntries(uint32_t entryId, std::vector<NetworkBrowseEntry>& children) = 0;
};

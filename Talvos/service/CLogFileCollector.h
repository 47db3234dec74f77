#pragma once
// The log files that the console can list and fetch: those of the server
// itself (node id 0) that exist, or the list that a computer's agent gives.
//
// The server's list, in this order: the event manager's log, the server's
// update log, then for every package of the software repository that is not
// static its update-kit log and its update-files log. Titles are texts of the
// server's message table.

#include "service/CLogFileRecord.h"
#include "service/IAgentLogFileClient.h"
#include "service/ILogFileCollectorSources.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CKvLocalizer;

class CLogFileCollector {
public:
    // agentPort: the agent port of the server configuration, for computers
    // whose agent never named its own. localizer: the table of the titles
    // (the server's message localizer; none gives empty titles).
    CLogFileCollector(ILogFileCollectorSources& sources, IAgentLogFileClient& agents, int32_t agentPort,
                      const CKvLocalizer* localizer);

    // Node 0: the session's log file; a computer: its own log file; else "".
    std::wstring GetNodeLogFileName(uint32_t nodeId);
    // Appends the records of the node's log files. Node 0 and a node whose
    // agent is not reachable give true (the latter with nothing added); a
    // missing node or one that is no computer gives false; for a computer,
    // the result of asking its agent (false with a warning in the node's log
    // when that fails).
    bool CollectLogFiles(uint32_t nodeId, std::vector<CLogFileRecord>& out);
    // Fills the list of (path, title) pairs of the server's log files.
    void CollectServerLogFiles();

    const std::vector<std::pair<std::wstring, std::wstring>>& GetServerLogFiles() const { return m_files; }

private:
    std::wstring Title(uint32_t messageId) const;

    ILogFileCollectorSources& m_sources;
    IAgentLogFileClient& m_agents;
    int32_t m_agentPort;
    const CKvLocalizer* m_localizer;
    std::vector<std::pair<std::wstring, std::wstring>> m_files;
};

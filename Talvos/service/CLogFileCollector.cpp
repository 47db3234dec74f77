#include "service/CLogFileCollector.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/ServerPaths.h"

#include <limits>

#include <sys/stat.h>

namespace {

constexpr uint32_t kEvhostLogTitle = 7587;
constexpr uint32_t kUpdateLogTitle = 7203;
constexpr uint32_t kUpdateKitLogTitle = 7206;
constexpr uint32_t kUpdateFilesLogTitle = 7207;

// Size and modification time of an existing regular file.
bool StatFile(const std::wstring& path, uint32_t& size, int32_t& date) {
    struct stat st {};
    if (::stat(WideToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The record carries 32 bits: a larger file shows the largest size
    // rather than a wrapped, small one.
    const auto bytes = static_cast<uint64_t>(st.st_size);
    size = bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(bytes);
    date = static_cast<int32_t>(st.st_mtime);
    return true;
}

}  // namespace

CLogFileCollector::CLogFileCollector(ILogFileCollectorSources& sources, IAgentLogFileClient& agents, int32_t agentPort,
                                     const CKvLocalizer* localizer)
    : m_sources(sources), m_agents(agents), m_agentPort(agentPort), m_localizer(localizer) {}

std::wstring CLogFileCollector::Title(uint32_t messageId) const {
    return m_localizer ? m_localizer->FormatText(messageId) : std::wstring();
}

std::wstring CLogFileCollector::GetNodeLogFileName(uint32_t nodeId) {
    if (nodeId == 0) return m_sources.GetSessionLogFileName();
    ILogFileCollectorSources::Computer computer;
    if (!m_sources.FindComputer(nodeId, computer)) return std::wstring();
    return computer.logFileName;
}

void CLogFileCollector::CollectServerLogFiles() {
    m_files.emplace_back(GetEvhostLogPath(), Title(kEvhostLogTitle));
    m_files.emplace_back(GetServerUpdateLogPath(), Title(kUpdateLogTitle));
    for (const ILogFileCollectorSources::Package& package : m_sources.ListSoftwarePackages()) {
        if (package.isStatic) continue;
        m_files.emplace_back(GetProductUpdateKitLogPath(package.id), Title(kUpdateKitLogTitle) + L" " + package.name);
        m_files.emplace_back(GetProductUpdateFilesLogPath(package.id),
                             Title(kUpdateFilesLogTitle) + L" " + package.name);
    }
}

bool CLogFileCollector::CollectLogFiles(uint32_t nodeId, std::vector<CLogFileRecord>& out) {
    if (nodeId == 0) {
        m_files.clear();
        CollectServerLogFiles();
        for (const auto& [path, title] : m_files) {
            CLogFileRecord record;
            if (!StatFile(path, record.size, record.date)) continue;
            record.owner = title;
            record.name = path;
            record.productid = 0;
            out.push_back(record);
        }
        return true;
    }
    if (!m_sources.AllAgentsAvailable(nodeId)) return true;
    ILogFileCollectorSources::Computer computer;
    if (!m_sources.FindComputer(nodeId, computer)) return false;
    try {
        // The agent listens where it said at its registration; the
        // configured agent port when it never said.
        const int32_t port = computer.agentPort > 0 ? computer.agentPort : m_agentPort;
        return m_agents.GetAllLogFilesList(computer.netName, port, computer.uuid, out);
    } catch (const CKvLocalizedException& e) {
        if (computer.log) computer.log->log(KvLogWarning, e.GetDisplayText(), nullptr, -1);
        return false;
    }
}

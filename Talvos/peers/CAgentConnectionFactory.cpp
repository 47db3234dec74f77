#include "peers/CAgentConnectionFactory.h"

#include "peers/CClientServiceConnection.h"

#include "nodes/CNodeBase.h"
#include "service/CKvLocalizedException.h"
#include "service/CLogFileRecord.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <filesystem>
#include <functional>

namespace {

class CAgentConnection : public IAgentConnection {
public:
    CAgentConnection(const CServerServiceConfig& config, const std::wstring& netName, uint32_t port,
                     const std::wstring& uuid)
        : m_connection(config, netName, port, uuid) {}

    bool IsAlive(uint32_t nodeId) override { return m_connection.IsAlive(nodeId); }

    bool GetFile(const std::wstring& remoteName, const std::wstring& localPath) override {
        const std::filesystem::path wanted(WideToUtf8(localPath));
        return Guarded(L"the file " + remoteName, [&] {
            std::wstring written;
            if (!m_connection.GetFile(CNodeBase::kAgentProductId, remoteName, Utf8ToWide(wanted.parent_path().string()),
                                      written))
                return false;
            // The download is named after the remote file; the caller may
            // have chosen another name in that directory.
            if (written != localPath) std::filesystem::rename(WideToUtf8(written), wanted);
            return true;
        });
    }

    bool GetProductVersions(std::vector<NodeVersionInfo>& products, std::vector<NodeVersionInfo>& modules) override {
        return Guarded(L"the product versions", [&] {
            if (!m_connection.GetProductVersions(products)) return false;
            for (const int32_t productId : ProductIds(products)) {
                if (!m_connection.GetProductVersionInfo(static_cast<uint32_t>(productId), modules)) return false;
            }
            return true;
        });
    }

    bool QueryProductStatus(std::vector<NodeProductStatus>& products, std::vector<NodeModuleStatus>& modules) override {
        return Guarded(L"the product states", [&] {
            if (!m_connection.QueryAgentNodeInfo(products)) return false;
            for (const NodeProductStatus& product : products) {
                if (!m_connection.QueryProductStatus(product.productId, modules)) return false;
            }
            return true;
        });
    }

    bool GetLogFilesList(std::vector<CLogFileRecord>& files) override {
        // The agent's fault goes to the caller, which logs it with the
        // computer; failures of this side are logged here.
        return Guarded(
            L"the list of log files", [&] { return m_connection.GetAllLogFilesList(files); },
            /*passAgentFaults=*/true);
    }

private:
    // Each product once, in the order the agent named them.
    static std::vector<int32_t> ProductIds(const std::vector<NodeVersionInfo>& versions) {
        std::vector<int32_t> ids;
        for (const NodeVersionInfo& version : versions) {
            if (version.productId < 0) continue;
            bool seen = false;
            for (const int32_t id : ids) seen |= id == version.productId;
            if (!seen) ids.push_back(version.productId);
        }
        return ids;
    }

    // The call's answer; a failure of the agent or of a file is logged and
    // gives false, except an agent's failure that the caller takes itself.
    bool Guarded(const std::wstring& what, const std::function<bool()>& call, bool passAgentFaults = false) {
        try {
            return call();
        } catch (const CKvLocalizedException& e) {
            if (passAgentFaults) throw;
            KVLOG(KvLogWarning, L"Asking the agent at " << AnsiToWide(m_connection.GetEndpoint()) << L" for " << what
                                                        << L" failed: " << e.GetDisplayText());
        } catch (const Exception& e) {
            KVLOG(KvLogWarning, L"Asking the agent at " << AnsiToWide(m_connection.GetEndpoint()) << L" for " << what
                                                        << L" failed: " << e.text());
        } catch (const std::filesystem::filesystem_error& e) {
            KVLOG(KvLogWarning, L"The file from the agent at " << AnsiToWide(m_connection.GetEndpoint())
                                                               << L" cannot be stored: " << Utf8ToWide(e.what()));
        }
        return false;
    }

    CClientServiceConnection m_connection;
};

}  // namespace

CAgentConnectionFactory::CAgentConnectionFactory(const CServerServiceConfig* config) : m_config(config) {}

std::unique_ptr<IAgentConnection> CAgentConnectionFactory::Open(const std::wstring& netName, int32_t port,
                                                                const std::wstring& uuid) {
    const CServerServiceConfig* config = m_config ? m_config : GetServerConfig();
    if (!config || netName.empty() || port <= 0 || port > 65535) return nullptr;
    return std::make_unique<CAgentConnection>(*config, netName, static_cast<uint32_t>(port), uuid);
}

#pragma once
// The server's SOAP client of one computer's agent: the agent's URL from the
// host, port and the server's SSL setting, the agent's GUID as the header's
// userData of every request, time-outs in multiples of the agent default
// time-out, failures as CKvLocalizedException, downloads streamed to disk.
// One connection per task (a job run, a console operation, a probe), owned
// by the thread that made it.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CServerServiceConfig;
class CConfigTree;
struct BasicProductRecord;
struct NodeVersionInfo;
struct CLogFileRecord;
struct CommandRecord;
struct NodeProductStatus;
struct NodeModuleStatus;
struct ServerTaskData;
struct soap;

// "http" or "https" + "://" + host, then ":" + port unless the port is 0.
class CUrlFormatter {
public:
    CUrlFormatter(bool plainHttp, const std::wstring& host, uint32_t port);
    virtual ~CUrlFormatter() = default;
    std::wstring Format() const;

private:
    bool m_plainHttp;
    std::wstring m_host;
    uint32_t m_port;
};

// A configuration item (sections below the root, keys below them) as a
// configuration record: one parameter per key, numbered in its section; the
// form in which configurations go to agents.
struct ConfigurationRecord;
ConfigurationRecord ConfigurationFromTree(const CConfigTree& tree);

// Clears the context's user pointer and its DIME streaming callbacks.
void ClearSoapAttachmentState(struct soap* soap);

class CClientServiceConnection {
public:
    CClientServiceConnection(const CServerServiceConfig& config, const std::wstring& host, uint32_t port,
                             const std::wstring& agentGuid);
    CClientServiceConnection(const CClientServiceConnection&) = delete;
    CClientServiceConnection& operator=(const CClientServiceConnection&) = delete;
    virtual ~CClientServiceConnection();

    // n seconds, or |n| times the agent default time-out when negative; the
    // connect time-out is connect_timeout when keepConnectDefault is true.
    void SetTimeouts(int32_t n, bool keepConnectDefault);
    // After a failed call: throws the agent's fault as CKvLocalizedException
    // when the context holds one with a text, else returns.
    void ThrowSoapError();

    const std::string& GetEndpoint() const;
    struct soap* GetSoap();

    // Probes: never throw.
    bool GetInterfaceVersion();
    bool IsAlive(uint32_t expected);

    bool GetOSVersionInfo(std::wstring& name, uint32_t& id);
    bool ListInstalledProducts(std::vector<BasicProductRecord>& products);
    bool GetProductVersions(std::vector<NodeVersionInfo>& versions);
    bool GetProductVersionInfo(uint32_t productId, std::vector<NodeVersionInfo>& versions);
    bool GetAllLogFilesList(std::vector<CLogFileRecord>& files);
    bool UpdateProduct(uint32_t productId, const std::wstring& updateUri);
    bool ExecuteFile(uint32_t productId, const std::wstring& subdirectory, const std::wstring& fileName,
                     const std::wstring& commandLine);
    // Streams the agent's file into localDirectory + the remote name's file
    // part; 7115 when that file cannot be created (nothing is sent then).
    bool GetFile(uint32_t productId, const std::wstring& remoteName, const std::wstring& localDirectory,
                 std::wstring& localPath);

    // Transfer operations of the jobs.
    bool DoServerSync();
    bool SetTasks(const std::list<ServerTaskData>& tasks);
    bool CommandProduct(uint32_t productId, const CommandRecord& command);
    bool SendCommand(uint32_t productId, const CConfigTree& command);
    bool GetProductConfig(uint32_t productId, CConfigTree& configuration);
    bool SetProductConfig(uint32_t productId, const CConfigTree& configuration);
    bool InstallProduct(uint32_t productId, const CConfigTree& setup, const CConfigTree& configuration);
    bool InstallProductSetupOnly(uint32_t productId, const CConfigTree& setup);
    bool UninstallProduct(uint32_t productId, const CConfigTree& setup);
    bool CopyFiles(uint32_t productId, const std::vector<std::wstring>& files, const std::wstring& program,
                   const std::wstring& parameters);
    bool QueryAgentNodeInfo(std::vector<NodeProductStatus>& products);
    bool QueryProductStatus(uint32_t productId, std::vector<NodeModuleStatus>& modules);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

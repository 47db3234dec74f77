#pragma once
// The server's client connection to one computer's agent, as the node tree
// uses it (the peer clients subsystem supplies it): the liveness check, a
// file fetch, and the agent's live product versions and states.
//
// Connections are opened and used without the node tree's lock held: the
// callers copy what they need from the node first and apply the answers
// under the lock again afterwards.

#include "nodes/CComputerNode.h"
#include "service/CLogFileRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IAgentConnection {
public:
    virtual ~IAgentConnection() = default;
    // True when the agent answers with the expected value for the node id.
    virtual bool IsAlive(uint32_t nodeId) = 0;
    // Fetches a file of the agent into a local path; false on failure.
    virtual bool GetFile(const std::wstring& remoteName, const std::wstring& localPath) = 0;
    // Product and module versions; false when the agent does not answer.
    virtual bool GetProductVersions(std::vector<NodeVersionInfo>& products, std::vector<NodeVersionInfo>& modules) = 0;
    // Product and module states; false when the agent does not answer.
    virtual bool QueryProductStatus(std::vector<NodeProductStatus>& products,
                                    std::vector<NodeModuleStatus>& modules) = 0;
    // The log files the agent's products offer, appended; the agent's
    // answer. A failed call throws CKvLocalizedException (the caller names
    // it in the computer's own log). A connection that cannot ask for them
    // answers false (the default).
    virtual bool GetLogFilesList(std::vector<CLogFileRecord>& files);
};

class IAgentConnectionFactory {
public:
    virtual ~IAgentConnectionFactory() = default;
    // A connection to the agent at the network name and port that expects
    // the computer's UUID; null when none can be made.
    virtual std::unique_ptr<IAgentConnection> Open(const std::wstring& netName, int32_t port,
                                                   const std::wstring& uuid) = 0;
};

void SetAgentConnectionFactory(IAgentConnectionFactory* factory);
IAgentConnectionFactory* GetAgentConnectionFactory();

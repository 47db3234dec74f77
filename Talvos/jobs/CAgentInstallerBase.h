#pragma once
// What an agent installer knows of its one target computer, and where its
// progress goes: every report becomes display name + " Setup: " + text in
// the computer's node log. The SSH and the Windows installer derive from it.

#include "service/CIpAddress.h"
#include "service/CKvVekMessage.h"

#include <string>

class CAgentInstallerPaths;
class CKvLogger;

struct AgentInstallTarget {
    CAgentInstallerPaths* paths = nullptr;  // not owned
    CKvLogger* nodeLog = nullptr;           // not owned; null: reports go nowhere
    std::wstring netName;
    CIpAddress address;
    std::wstring displayName;
    std::wstring agentGuid;
    std::wstring login;
    std::wstring credential;     // password, or the SSH key-file form
    std::wstring setupConfig;    // parameter-text form "[s]$k=v$..."
    std::wstring productConfig;  // same form
};

class CAgentInstallerBase : public CKvVekMessage {
public:
    explicit CAgentInstallerBase(const AgentInstallTarget& target);
    ~CAgentInstallerBase() override;

    void OnLevelMessage(int level, const std::wstring& text) override;
    virtual bool CanInstall() = 0;
    virtual void Install() = 0;

    const AgentInstallTarget& Target() const { return m_target; }

protected:
    AgentInstallTarget m_target;
};

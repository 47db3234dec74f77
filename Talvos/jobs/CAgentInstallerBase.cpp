#include "jobs/CAgentInstallerBase.h"

#include "corlibw/CKvLogger.h"
#include "service/ComponentTable.h"

CAgentInstallerBase::CAgentInstallerBase(const AgentInstallTarget& target)
    : CKvVekMessage(GetMessageLocalizer()), m_target(target) {}

CAgentInstallerBase::~CAgentInstallerBase() = default;

void CAgentInstallerBase::OnLevelMessage(int level, const std::wstring& text) {
    if (m_target.nodeLog == nullptr) return;
    m_target.nodeLog->log(level, m_target.displayName + L" Setup: " + text, nullptr, -1);
}

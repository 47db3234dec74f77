#pragma once
// The registration of the agent with a given id (its UUID text).

#include "sessions/CEventID.h"

#include <string>

class CAgentConnectEventID : public CEventID {
public:
    explicit CAgentConnectEventID(std::wstring agentId) : m_agentId(std::move(agentId)) {}

    bool IsLess(const CEventID& other) const override {
        return m_agentId < static_cast<const CAgentConnectEventID&>(other).m_agentId;
    }
    bool IsEqual(const CEventID& other) const override {
        return m_agentId == static_cast<const CAgentConnectEventID&>(other).m_agentId;
    }
    std::unique_ptr<CEventID> Clone() const override { return std::make_unique<CAgentConnectEventID>(*this); }

    const std::wstring& GetAgentId() const { return m_agentId; }

private:
    std::wstring m_agentId;
};

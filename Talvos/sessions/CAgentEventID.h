#pragma once
// An event of a computer's agent as a whole (the agent went away).

#include "sessions/CEventID.h"

#include <cstdint>

class CAgentEventID : public CEventID {
public:
    explicit CAgentEventID(uint32_t computerId) : m_computerId(computerId) {}

    bool IsLess(const CEventID& other) const override {
        return m_computerId < static_cast<const CAgentEventID&>(other).m_computerId;
    }
    bool IsEqual(const CEventID& other) const override {
        return m_computerId == static_cast<const CAgentEventID&>(other).m_computerId;
    }
    std::unique_ptr<CEventID> Clone() const override { return std::make_unique<CAgentEventID>(*this); }

    uint32_t GetComputerId() const { return m_computerId; }

private:
    uint32_t m_computerId;
};

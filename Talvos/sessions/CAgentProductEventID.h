/*
 * Ordered and comparable key made of a computer and a product; a listener for it is found by
 * CAgentsManager::NotifyError, which builds an equal key from the report.
 */
#pragma once
// An event of one product on a computer (the agent reported its error).

#include "sessions/CEventID.h"

#include <cstdint>
#include <tuple>

class CAgentProductEventID : public CEventID {
public:
    CAgentProductEventID(uint32_t computerId, uint32_t productId) : m_computerId(computerId), m_productId(productId) {}

    // The static_cast checks nothing, so other must be a CAgentProductEventID as well. Computers
    // are compared first: (3, 9) sorts before (4, 1).
    bool IsLess(const CEventID& other) const override {
        const auto& o = static_cast<const CAgentProductEventID&>(other);
        return std::tie(m_computerId, m_productId) < std::tie(o.m_computerId, o.m_productId);
    }
    bool IsEqual(const CEventID& other) const override {
        const auto& o = static_cast<const CAgentProductEventID&>(other);
        return m_computerId == o.m_computerId && m_productId == o.m_productId;
    }
    std::unique_ptr<CEventID> Clone() const override { return std::make_unique<CAgentProductEventID>(*this); }

    uint32_t GetComputerId() const { return m_computerId; }
    uint32_t GetProductId() const { return m_productId; }

private:
    uint32_t m_computerId;
    uint32_t m_productId;
};

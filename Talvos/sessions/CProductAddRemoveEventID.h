/*
 * Serves as a comparable, cloneable key made of a computer, a product and a direction, used
 * through the CEventID interface.
 */
#pragma once
// A product added to (flag 1) or removed from (flag 0) a computer.

#include "sessions/CEventID.h"

#include <cstdint>
#include <tuple>

class CProductAddRemoveEventID : public CEventID {
public:
    CProductAddRemoveEventID(uint32_t computerId, uint32_t productId, bool added)
        : m_computerId(computerId), m_productId(productId), m_added(added ? 1 : 0) {}

    bool IsLess(const CEventID& other) const override {
        // The cast is unchecked, so the caller must pass only another CProductAddRemoveEventID.
        const auto& o = static_cast<const CProductAddRemoveEventID&>(other);
        // The flag decides before the ids: the removal of product 1 from computer 9 sorts before
        // its addition to computer 2, because 0 < 1. IsEqual must compare the same three fields to
        // agree with this order.
        return std::tie(m_added, m_computerId, m_productId) < std::tie(o.m_added, o.m_computerId, o.m_productId);
    }
    bool IsEqual(const CEventID& other) const override {
        const auto& o = static_cast<const CProductAddRemoveEventID&>(other);
        return m_added == o.m_added && m_computerId == o.m_computerId && m_productId == o.m_productId;
    }
    std::unique_ptr<CEventID> Clone() const override { return std::make_unique<CProductAddRemoveEventID>(*this); }

    uint32_t GetComputerId() const { return m_computerId; }
    uint32_t GetProductId() const { return m_productId; }
    bool IsAdded() const { return m_added != 0; }

private:
    uint32_t m_computerId;
    uint32_t m_productId;
    uint8_t m_added;
};

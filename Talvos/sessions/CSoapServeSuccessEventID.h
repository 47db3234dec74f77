#pragma once
// The end of one serve on a connection: true when it ended with status 0.

#include "sessions/CEventID.h"

#include <cstdint>

class CSoapServeSuccessEventID : public CEventID {
public:
    explicit CSoapServeSuccessEventID(bool success) : m_success(success ? 1 : 0) {}

    bool IsLess(const CEventID& other) const override {
        return m_success < static_cast<const CSoapServeSuccessEventID&>(other).m_success;
    }
    bool IsEqual(const CEventID& other) const override {
        return m_success == static_cast<const CSoapServeSuccessEventID&>(other).m_success;
    }
    std::unique_ptr<CEventID> Clone() const override { return std::make_unique<CSoapServeSuccessEventID>(*this); }

    bool IsSuccess() const { return m_success != 0; }

private:
    uint8_t m_success;
};

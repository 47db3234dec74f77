#pragma once
// The base of the server's network interfaces: an interface belongs to the
// session manager that built it and is neither copied nor moved.

#include "service/IServerInterface.h"

class CKvSessionManager;

class CBaseInterface : public IServerInterface {
public:
    explicit CBaseInterface(CKvSessionManager& owner) : m_owner(owner) {}
    ~CBaseInterface() override = default;

    CBaseInterface(const CBaseInterface&) = delete;
    CBaseInterface& operator=(const CBaseInterface&) = delete;

    CKvSessionManager& GetOwner() const { return m_owner; }

protected:
    CKvSessionManager& m_owner;
};

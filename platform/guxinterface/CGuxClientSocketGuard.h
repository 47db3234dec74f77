#pragma once
// Lets another thread cut off the connections of a client context: every
// connection the context opens is registered, Abort shuts the open one down
// (shutdown(), never close() from another thread, so the runtime closes it
// as usual) and refuses every later connect. The guard uses the context's
// user pointer; it lives as long as the context.

#include <stdsoap2.h>

#include <mutex>

class CGuxClientSocketGuard {
public:
    explicit CGuxClientSocketGuard(struct soap* soap);
    CGuxClientSocketGuard(const CGuxClientSocketGuard&) = delete;
    CGuxClientSocketGuard& operator=(const CGuxClientSocketGuard&) = delete;

    void Abort();
    bool IsAborted() const;

private:
    static SOAP_SOCKET GuardedOpen(struct soap* soap, const char* endpoint, const char* host, int port);

    struct soap* m_soap;
    mutable std::mutex m_mutex;
    bool m_aborted = false;
    SOAP_SOCKET (*m_open)(struct soap*, const char*, const char*, int) = nullptr;
};
